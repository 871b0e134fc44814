/*
 * Counts the processors open to the process on Windows. It starts from the hardware count, takes
 * the number of bits in the affinity mask instead where that can be had, and lowers the result to
 * the job's hard CPU cap. A query that fails leaves the count as it was.
 */
#include <windows.h>

#include <algorithm>
#include <bit>
#include <thread>

#include "log/processors.h"

namespace kavlor {

unsigned UsableProcessors() {
  unsigned usable = std::max(1u, std::thread::hardware_concurrency());
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) != 0 &&
      process_mask != 0) {
    usable = static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process_mask)));
  }
  // A job's hard cap on the processor time, in hundredths of a percent of the machine's.
  JOBOBJECT_CPU_RATE_CONTROL_INFORMATION rate{};
  if (QueryInformationJobObject(nullptr, JobObjectCpuRateControlInformation, &rate, sizeof rate,
                                nullptr) != 0 &&
      (rate.ControlFlags & JOB_OBJECT_CPU_RATE_CONTROL_ENABLE) != 0 &&
      (rate.ControlFlags & JOB_OBJECT_CPU_RATE_CONTROL_HARD_CAP) != 0) {
    const long long machine = std::max(1u, std::thread::hardware_concurrency());
    // CpuRate is a share of the whole machine, so it is scaled by the hardware count and not by
    // usable: 2500 on 8 processors gives 20000 / 10000, two processors.
    if (const std::optional<unsigned> quota = QuotaProcessors(rate.CpuRate * machine, 10000))
      usable = std::min(usable, *quota);
  }
  return usable;
}

}  // namespace kavlor
