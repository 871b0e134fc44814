#include "app/options.h"

#include <string_view>

#include "app/run.h"
#include "bulletin/display_ansi.h"
#include "bulletin/display_file.h"
#include "bulletin/display_html.h"
#include "bulletin/display_terminal.h"
#include "config/drives.h"
#include "config/ini_store.h"
#include "console/progress.h"
#include "files/files.h"
#include "files/path_resolver.h"
#include "text/failure.h"

namespace kavlor {

std::string ReadDisplayFile(const PathResolver& paths, const std::string& path) {
  ScopedWhere where("reading " + path);
  try {
    InputFile file = InputFile::Open(paths, path);
    std::string bytes;
    char buffer[64 * 1024];
    while (std::size_t got = file.Read(buffer, sizeof buffer)) bytes.append(buffer, got);
    return bytes;
  } catch (const RunEnded& end) {
    if (end.message() == msg::kFileNotFound || end.message() == msg::kPathNotFound) {
      throw RunEnded::ErrorExit("Error: Display file " + ShownPath(paths, path) +
                                " does not exist.");
    }
    throw;
  }
}

namespace {

[[noreturn]] void Usage(std::string_view option, std::string_view operands) {
  throw RunEnded::ErrorExit("Usage: kavlor " + std::string(option) + " " + std::string(operands));
}

constexpr std::string_view kBoardIni = "KAVLOR.INI";

// Loading an INI file for its paths shows no progress.
class NoSpinner final : public Spinner {
 public:
  void Spin() override {}
};

// True when a display option's FILE names a board's INI file rather than a display file.
bool NamesIniFile(std::string_view path) {
  return path.size() >= 4 && UpperCase(path.substr(path.size() - 4)) == ".INI";
}

// The board whose display files are shown: its INI file, and the paths of a run with the same
// drives (KAVLOR_DRIVES, then its [Drives]), so that a DOS path reads as the run wrote it.
struct Board {
  IniStore ini;
  PathResolver paths;
};

// Loads the board that FILE names, or the one of the current directory.
Board LoadBoard(const std::string& file) {
  PathResolver paths{ParseDriveList(EnvironmentDrives()), {}};
  std::string ini_path = NamesIniFile(file) ? file : std::string(kBoardIni);
  IniStore ini;
  NoSpinner spinner;
  if (NamesIniFile(file)) {
    if (!FileHasContent(paths, ini_path)) {
      throw RunEnded::ErrorExit("Error: Initialization file " + ShownPath(paths, ini_path) +
                                " does not exist.");
    }
    ScopedWhere where("loading " + ini_path);
    LoadIniFile(ini, paths, ini_path, spinner);
  } else {
    // The INI file of the current directory only lends its drives: one that cannot be read
    // is the run's concern, not the display's.
    try {
      if (FileHasContent(paths, ini_path)) LoadIniFile(ini, paths, ini_path, spinner);
    } catch (const RunEnded&) {
      ini = IniStore();
    }
  }
  paths.drives = ReadDrives(ini, EnvironmentDrives(), HomeDirectory());
  return {std::move(ini), std::move(paths)};
}

// The display files that FILE stands for: the bulletins a board's INI file names (the
// caller history, then the new-user bulletin when it is on and there), or FILE itself.
std::vector<std::string> DisplayFilesOf(const std::string& file, const Board& board,
                                        bool every_bulletin) {
  if (!NamesIniFile(file)) return {file};
  const IniStore& ini = board.ini;
  std::string output = IniValue(ini, "PCH_Bulletin", "OutputFile", "");
  if (output.empty()) {
    throw RunEnded::ErrorExit("Sorry, you must specify 'OutputFile' in the " + file + " file ...");
  }
  std::vector<std::string> files = {output};
  std::string new_users = IniValue(ini, "NU_Bulletin", "NewUserBulletinFile", "");
  bool on = UpperCase(IniValue(ini, "NU_Bulletin", "CreateNewUserBulletin", "No")).find('Y') !=
            std::string::npos;
  if (every_bulletin && on && !new_users.empty() && FileHasContent(board.paths, new_users)) {
    files.push_back(new_users);
  }
  return files;
}

}  // namespace

bool RunDisplayOption(const std::vector<std::string>& args, const DisplayOutput& output,
                      const CalendarDate& today) {
  if (args.empty()) return false;
  const std::string& option = args[0];
  if (option == "--show") {
    if (args.size() != 2) Usage(option, "FILE");
    Board board = LoadBoard(args[1]);
    for (const std::string& path : DisplayFilesOf(args[1], board, true)) {
      DisplayFile file = ParseDisplayFile(ReadDisplayFile(board.paths, path));
      output.standard_output.Write(TerminalText(file, output.colour_terminal));
    }
    return true;
  }
  if (option == "--ansi") {
    if (args.size() != 2 && args.size() != 3) Usage(option, "FILE [OUT]");
    Board board = LoadBoard(args[1]);
    std::string path = DisplayFilesOf(args[1], board, false).front();
    DisplayFile file = ParseDisplayFile(ReadDisplayFile(board.paths, path));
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
    ReplacementFile out = ReplacementFile::Begin(board.paths, args[2]);
    out.Write(art);
    out.Commit();
    return true;
  }
  if (option == "--html") {
    if (args.size() != 2 && args.size() != 3) Usage(option, "FILE [TITLE]");
    Board board = LoadBoard(args[1]);
    std::string path = DisplayFilesOf(args[1], board, false).front();
    DisplayFile file = ParseDisplayFile(ReadDisplayFile(board.paths, path));
    HtmlPageOptions page;
    page.title = args.size() == 3 ? args[2] : path;
    page.generated = output.generated;
    output.standard_output.Write(HtmlPage(file, page));
    return true;
  }
  return false;
}

}  // namespace kavlor
