/*
 * Publishes a page and a JSON file over old content in a temporary directory and reads back the
 * result, then checks that a failed publication leaves the old page as it was.
 */
#include "app/publish.h"

#include <gtest/gtest.h>

#include "testing/json_schema.h"
#include "testing/temp_dir.h"
#include "text/failure.h"

namespace kavlor {
namespace {

using testing::TempDir;

TEST(PublishTest, HtmlPageOfTheBulletinReplacesTheOldPage) {
  TempDir dir;
  std::string bulletin = dir.Write("PCH.BBS", "@X1EHi\r\n");
  std::string page = dir.Write("pch.html", "old page");
  // Byte CD in code page 437 is the double horizontal line, U+2550, which the page must hold in
  // UTF-8.
  PublishHtmlPage({}, bulletin, page, "Callers \xCD", {});
  std::string html = dir.Read("pch.html");
  EXPECT_NE(html.find("<title>Callers \u2550</title>"), std::string::npos) << html;
  // @X1E gives background 1 and foreground E, hence the classes b1 and fE.
  EXPECT_NE(html.find("<span class=\"kavlor-fE kavlor-b1\">Hi</span>"), std::string::npos) << html;
}

TEST(PublishTest, JsonOfTheListsReplacesTheOldFile) {
  TempDir dir;
  std::string json = dir.Write("callers.json", "old");
  CallerLists lists;
  lists.CallerList = {BlankSession()};
  lists.NewUserList = {BlankSession()};
  PublishCallerJson({}, lists, "T", {{12, 24, 2026}, 1, 2, 3}, json);
  // The expected opening is exactly 16 bytes long, counting the line end and two blanks.
  EXPECT_EQ(dir.Read("callers.json").substr(0, 16), "{\n  \"version\": 1")
      << dir.Read("callers.json");
  EXPECT_EQ(testing::CallerJsonSchemaFaults(dir.Read("callers.json")), "");
}

TEST(PublishTest, AMissingBulletinLeavesThePageAlone) {
  TempDir dir;
  std::string page = dir.Write("pch.html", "old page");
  try {
    PublishHtmlPage({}, dir.File("NONE.BBS"), page, "", {});
    // Reached only when the call above returns instead of throwing.
    ADD_FAILURE() << "no failure";
  } catch (const RunEnded& end) {
    EXPECT_EQ(end.status(), ExitStatus::kErrorExit) << end.message();
  }
  EXPECT_EQ(dir.Read("pch.html"), "old page");
}

}  // namespace
}  // namespace kavlor
