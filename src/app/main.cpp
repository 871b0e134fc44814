#include <new>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/process.h"
#include "app/run.h"
#include "console/console.h"

int main(int argc, char** argv) {
  kavlor::PrepareProcess();
  std::unique_ptr<kavlor::Console> console = kavlor::MakeProcessConsole();
  kavlor::ExitStatus status = kavlor::ExitStatus::kNormal;
  try {
    kavlor::StandardOutput standard_output;
    kavlor::DisplayOutput display{standard_output, kavlor::ColourTerminalOutput()};
    if (!kavlor::RunDisplayOption(std::vector<std::string>(argv + 1, argv + argc), display,
                                  kavlor::SystemDate())) {
      kavlor::Run(kavlor::CommandTail(argc, argv), *console, kavlor::SystemDate());
    }
  } catch (const kavlor::RunEnded& end) {
    status = kavlor::ReportRunEnd(end, *console, kavlor::PersonPresent());
  } catch (const std::bad_alloc&) {
    status = kavlor::ReportRunEnd(kavlor::RunEnded::Failure("Out of memory", {}), *console,
                                  kavlor::PersonPresent());
  }
  console->Restore();
  return static_cast<int>(status);
}
