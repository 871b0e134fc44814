/*
 * Passes small logs from memory through the line reader and the scanner, then compares the finding
 * with its exact wording. A change in how lines are split or counted therefore fails here just as
 * a change of the text does.
 */
#include "log/scan_finding.h"

#include <gtest/gtest.h>

#include <string>

#include "log/caller_lists.h"
#include "text/byte_stream.h"

namespace kavlor {
namespace {

// A spinner that does nothing.
struct StillSpinner : Spinner {
  void Spin() override {}
};

// The parentheses matter: braces would make a string of two characters, the one with code 40 and a
// star.
const std::string kSep(40, '*');

// The finding that a scan of the log bytes gives.
std::string FindingOf(const std::string& bytes) {
  Settings settings;
  CallerLists lists = MakeCallerLists(settings);
  MemorySource source(bytes);
  LineReader reader(source);
  LogScanner scanner(settings, lists);
  StillSpinner spinner;
  ScanLines(reader, scanner, spinner, nullptr);
  std::optional<Finding> finding =
      NoSessionFinding("ACTIVITY.LOG", scanner.counts(), reader.bare_lf_count());
  // An empty string can stand for no finding, because a finding's text begins with the log's path.
  return finding ? finding->text : "";
}

TEST(NoSessionFindingTest, SaysWhyALogGaveNoSession) {
  const std::string on = "ANN logged on at 12/18/26 21:05 at 2400 baud on Node 1";
  const std::string off = "ANN logged off at 21:47";
  // The second log ends its lines with a lone CR and still yields its session, while a lone LF
  // ends no line. The 39 stars fall one short of a separator. In the last log the Ctrl-Z comes
  // first, so the separator after it is not counted as a line.
  static const struct {
    const char* name;
    std::string log;
    std::string want;
  } cases[] = {
      {"a whole session", kSep + "\r\n" + on + "\r\n" + off + "\r\n", ""},
      {"a session without graphics mode is still found", kSep + "\r" + on + "\r" + off + "\r", ""},
      {"Unix line ends", kSep + "\n" + on + "\n" + off + "\n",
       "ACTIVITY.LOG holds no caller session: its lines end with LF only, so it reads as one "
       "line; the BBS ends each line with CR LF."},
      {"no separator", on + "\r\n" + off + "\r\n",
       "ACTIVITY.LOG holds no caller session: no line of 40 \"*\" starts a session."},
      {"a short separator", std::string(39, '*') + "\r\n" + on + "\r\n" + off + "\r\n",
       "ACTIVITY.LOG holds no caller session: no line of 40 \"*\" starts a session."},
      {"no logged on line", kSep + "\r\nANN called\r\n" + off + "\r\n",
       "ACTIVITY.LOG holds no caller session: no \"logged on\" line follows a line of 40 \"*\"."},
      {"no logged off line", kSep + "\r\n" + on + "\r\nANN hung up\r\n",
       "ACTIVITY.LOG holds no caller session: no session reached its \"logged off\" line."},
      {"only a Ctrl-Z", "\x1A" + kSep + "\r\n",
       "ACTIVITY.LOG holds no caller session: it holds no line."},
  };
  for (const auto& c : cases) EXPECT_EQ(FindingOf(c.log), c.want) << c.name;
}

}  // namespace
}  // namespace kavlor
