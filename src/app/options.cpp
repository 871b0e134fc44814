#include "app/options.h"

#include <string_view>

#include "bulletin/display_ansi.h"
#include "bulletin/display_file.h"
#include "bulletin/display_html.h"
#include "bulletin/display_terminal.h"
#include "files/files.h"
#include "text/failure.h"

namespace kavlor {

std::string ReadDisplayFile(const std::string& path) {
  ScopedWhere where("reading " + path);
  try {
    InputFile file = InputFile::Open(path);
    std::string bytes;
    char buffer[64 * 1024];
    while (std::size_t got = file.Read(buffer, sizeof buffer)) bytes.append(buffer, got);
    return bytes;
  } catch (const RunEnded& end) {
    if (end.message() == msg::kFileNotFound || end.message() == msg::kPathNotFound) {
      throw RunEnded::ErrorExit("Error: Display file " + path + " does not exist.");
    }
    throw;
  }
}

namespace {

[[noreturn]] void Usage(std::string_view option, std::string_view operands) {
  throw RunEnded::ErrorExit("Usage: kavlor " + std::string(option) + " " + std::string(operands));
}

}  // namespace

bool RunDisplayOption(const std::vector<std::string>& args, const DisplayOutput& output,
                      const CalendarDate& today) {
  if (args.empty()) return false;
  const std::string& option = args[0];
  if (option == "--show") {
    if (args.size() != 2) Usage(option, "FILE");
    DisplayFile file = ParseDisplayFile(ReadDisplayFile(args[1]));
    output.standard_output.Write(TerminalText(file, output.colour_terminal));
    return true;
  }
  if (option == "--ansi") {
    if (args.size() != 2 && args.size() != 3) Usage(option, "FILE [OUT]");
    DisplayFile file = ParseDisplayFile(ReadDisplayFile(args[1]));
    if (args.size() == 2 && output.terminal) {
      // The art's code page 437 bytes and its SAUCE record would come out as garbage.
      throw RunEnded::ErrorExit(
          "Error: --ansi writes code page 437 art, which a terminal does not "
          "show; look at the file with kavlor --show " +
          args[1] + ", or write the art with kavlor --ansi " + args[1] + " OUT.");
    }
    std::string art = AnsiArt(file, today);
    if (args.size() == 2) {
      output.standard_output.Write(art);
      return true;
    }
    ScopedWhere where("writing " + args[2]);
    ReplacementFile out = ReplacementFile::Begin(args[2]);
    out.Write(art);
    out.Commit();
    return true;
  }
  if (option == "--html") {
    if (args.size() != 2 && args.size() != 3) Usage(option, "FILE [TITLE]");
    DisplayFile file = ParseDisplayFile(ReadDisplayFile(args[1]));
    HtmlPageOptions page;
    page.title = args.size() == 3 ? args[2] : args[1];
    page.generated = output.generated;
    output.standard_output.Write(HtmlPage(file, page));
    return true;
  }
  return false;
}

}  // namespace kavlor
