/*
 * Checks the full wording of both findings, with an empty string for no finding. The first test
 * runs log texts from memory through LineReader and LogScanner, so that its counts come from a
 * real scan. The second skips the scan and fills the two lists by hand from prepared records.
 */
#include "log/scan_finding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles/session_builder.h"
#include "log/caller_lists.h"
#include "text/byte_stream.h"

namespace kavlor {
namespace {

// A spinner that does nothing.
struct StillSpinner : Spinner {
  void Spin() override {}
};

// Exactly 40 stars make a separator; a case below shows that 39 do not.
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
  // Both counts are read after ScanLines returns, when they cover the whole log.
  std::optional<Finding> finding =
      NoSessionFinding("ACTIVITY.LOG", scanner.counts(), reader.bare_lf_count());
  return finding ? finding->text : "";
}

// Most cases spoil one step of the same good session, so that each message is reached through its
// own cause. Two are less plain: a bare CR ends a line as well as CR LF does, so that log gives no
// finding, and a log that begins with Ctrl-Z counts no line, although a separator follows.
TEST(NoSessionFindingTest, SaysWhyALogGaveNoSession) {
  const std::string on = "ANN logged on at 12/18/26 21:05 at 2400 baud on Node 1";
  const std::string off = "ANN logged off at 21:47";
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

TEST(ShownNamesFindingTest, CountsEachChangedNameOfBothListsOnce) {
  using testing::MakeSession;
  const SessionRecord plain = MakeSession({.name = "PAT EXAMPLE"});
  // Only the byte that begins a code becomes "?": ESC in this name and "@" in the next one. The
  // rest stays as text, which is why "[2J" and "X4F" appear in the messages wanted below.
  const SessionRecord escape = MakeSession({.name = "\x1B[2JWIPE"});
  const SessionRecord code = MakeSession({.name = "@X4FHACKER"});
  // In the second case one name stands three times across the two lists and counts once, which
  // also selects the singular wording. In the third, three different names count, and the first of
  // the caller list is quoted.
  static const struct {
    const char* name;
    std::vector<SessionRecord> callers;
    std::vector<SessionRecord> new_users;
    std::string want;
  } cases[] = {
      {"plain names", {plain, BlankSession()}, {BlankSession()}, ""},
      {"one name, twice in the caller list and in the new-user list",
       {escape, plain, escape},
       {escape},
       "1 caller's name in ACTIVITY.LOG holds control bytes or colour codes; it is shown with "
       "\"?\" (\"?[2JWIPE\")."},
      {"the newest caller first, a name only in the new-user list counted",
       {code, escape},
       {MakeSession({.name = "BELL\x07"})},
       "3 callers' names in ACTIVITY.LOG hold control bytes or colour codes; they are shown with "
       "\"?\" (e.g. \"?X4FHACKER\")."},
  };
  for (const auto& c : cases) {
    std::optional<Finding> finding = ShownNamesFinding("ACTIVITY.LOG", {c.callers, c.new_users});
    EXPECT_EQ(finding ? finding->text : "", c.want) << c.name;
  }
}

}  // namespace
}  // namespace kavlor
