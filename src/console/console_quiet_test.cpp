#include "console/console_quiet.h"

#include <gtest/gtest.h>

#include "console/status_line.h"
#include "doubles/recording_console.h"

namespace kavlor {
namespace {

// A quiet run shows only what needs the sysop: the alert that ends a phase, on a line of its
// own, and nothing of the phases that went well.
TEST(QuietConsoleTest, OnlyAlertsGetThrough) {
  testing::RecordingConsole inner;
  QuietConsole console(inner);
  StatusLine status(console);
  status.BeginStatus({"Reading ", "KAVLOR.INI", " file ... "});
  status.Spin();
  status.EndStatus();
  status.BeginStatus({"Reading from ", "ACTIVITY.LOG", " ... "});
  status.Spin();
  console.SelectStream(ConsoleStream::kAlerts);
  console.Write("Warning: TitleFG=Yelow is no colour name");
  console.LineEnd();
  console.Bell();
  console.SelectStream(ConsoleStream::kProgress);
  console.Write("done.");
  console.LineEnd();
  EXPECT_EQ(inner.text(), "Warning: TitleFG=Yelow is no colour name\n");
  EXPECT_EQ(inner.spins(), 0);
  EXPECT_EQ(inner.bells(), 1);
}

}  // namespace
}  // namespace kavlor
