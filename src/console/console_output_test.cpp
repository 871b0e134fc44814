/*
 * Runs the byte sink on real descriptors. One test captures the output to see when bytes leave the
 * buffer; the other uses descriptors whose writes fail, and drives the sink and then both console
 * kinds through them.
 */
#include "console/console_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <functional>
#include <memory>
#include <string>

#include "console/console_plain.h"
#include "console/console_terminal.h"
#include "doubles/captured_output.h"
#include "doubles/console_steps.h"

namespace kavlor::testing {
namespace {

TEST(ConsoleOutputTest, HoldsBytesUntilFlushOrAFullBuffer) {
  CapturedOutput out;
  ConsoleOutput output(out.fd());
  output.Append("abc");
  EXPECT_EQ(out.All(), "");
  output.Flush();
  EXPECT_EQ(out.All(), "abc");
  // Exactly kBufferSize bytes are enough, as Append flushes at that size and not only beyond it: 3
  // + 65536 = 65539 bytes arrive.
  std::string big(ConsoleOutput::kBufferSize, 'x');
  output.Append(big);
  EXPECT_EQ(out.All().size(), 3 + big.size()) << "a full buffer is written without a flush";
  EXPECT_FALSE(output.failed());
}

// A descriptor whose writes fail, and the error it gives.
struct FailingOutput {
  const char* name;
  std::function<int()> open;
};

#ifdef _WIN32
int PipeWithoutReader() {
  int fds[2];
  if (_pipe(fds, 4096, _O_BINARY) != 0) return -1;
  _close(fds[0]);
  return fds[1];
}
#else
// Opening this Linux device succeeds, but each write to it fails with ENOSPC.
int DevFull() { return open("/dev/full", O_WRONLY); }

// With the read end closed, a write fails with EPIPE, provided SIGPIPE is ignored; otherwise the
// signal would end the test process.
int PipeWithoutReader() {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  close(fds[0]);
  return fds[1];
}
#endif

TEST(ConsoleOutputTest, FailedWritesAreDroppedWithoutStoppingTheRun) {
#ifdef _WIN32
  // No /dev/full here; DiskFullTest fills a small drive with whole runs instead.
  static const FailingOutput outputs[] = {
      {"reader gone", PipeWithoutReader},
  };
#else
  // As the process console does, so a closed pipe gives an error rather than a signal.
  signal(SIGPIPE, SIG_IGN);
  static const FailingOutput outputs[] = {
      {"disk full", DevFull},
      {"reader gone", PipeWithoutReader},
  };
#endif
  for (const auto& o : outputs) {
    int fd = o.open();
    // A descriptor that could not be set up stops the test here, so it is not mistaken for the
    // write failure under test.
    ASSERT_GE(fd, 0) << o.name;
    {
      ConsoleOutput output(fd);
      output.Append("abc");
      output.Flush();
      EXPECT_TRUE(output.failed()) << o.name;
      // Large enough to force a write by itself, but Append returns early once a write has failed.
      output.Append(std::string(2 * ConsoleOutput::kBufferSize, 'x'));
      output.Flush();
    }
    std::unique_ptr<Console> consoles[] = {std::make_unique<TerminalConsole>(fd, true),
                                           std::make_unique<PlainConsole>(fd)};
    for (auto& console : consoles) {
      EXPECT_NO_THROW({
        Play(*console, BannerSteps());
        PlayStatusLines(*console, 5000, 50000);
        console->Bell();
        console->Flush();
        console->Restore();
      }) << o.name;
    }
    // ConsoleOutput leaves its descriptor open, so the test closes it.
    close(fd);
  }
}

}  // namespace
}  // namespace kavlor::testing
