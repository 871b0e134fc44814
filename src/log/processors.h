#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavlor {

// The processors that a CPU quota of quota microseconds in every period microseconds lets a
// run keep busy at once, rounded down but at least one; none when quota is not positive.
std::optional<unsigned> QuotaProcessors(long long quota, long long period);

// QuotaProcessors of a cgroup's "cpu.max" text ("max 100000" or "150000 100000"); none for
// no quota or a text it cannot read.
std::optional<unsigned> CpuMaxProcessors(std::string_view cpu_max);

// QuotaProcessors of a cgroup v1's "cpu.cfs_quota_us" and "cpu.cfs_period_us" texts.
std::optional<unsigned> CfsQuotaProcessors(std::string_view quota, std::string_view period);

// The cgroup path that a "/proc/self/cgroup" text gives for controller: the path of the
// unified hierarchy's line ("0::/path") for an empty controller, else that of the line whose
// comma-separated controllers name it ("4:cpu,cpuacct:/path"); none without such a line.
std::optional<std::string> CgroupPath(std::string_view proc_cgroup, std::string_view controller);

// The processors this run may use at once: those its affinity allows, at most as many as
// its CPU quota keeps busy; at least one.
unsigned UsableProcessors();

}  // namespace kavlor
