#include <sched.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>

#include "log/processors.h"

namespace kavlor {

namespace {

// The text of a small file such as the kernel's, or an empty one.
std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The smallest quota of the cgroup at path under root and of each cgroup above it, as
// processors_of gives it for a folder; none when none of them has one.
template <typename ProcessorsOf>
std::optional<unsigned> SmallestQuota(const std::string& root, std::string path,
                                      const ProcessorsOf& processors_of) {
  std::optional<unsigned> smallest;
  for (;;) {
    while (!path.empty() && path.back() == '/') path.pop_back();
    const std::optional<unsigned> here = processors_of(root + path);
    if (here) smallest = std::min(smallest.value_or(*here), *here);
    if (path.empty()) return smallest;
    path.erase(path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
  }
}

}  // namespace

unsigned UsableProcessors() {
  unsigned usable = std::max(1u, std::thread::hardware_concurrency());
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    usable = std::max(1, CPU_COUNT(&set));
  }
  const std::string cgroups = ReadSmallFile("/proc/self/cgroup");
  std::optional<unsigned> quota;
  if (const std::optional<std::string> path = CgroupPath(cgroups, "")) {
    quota = SmallestQuota("/sys/fs/cgroup", *path, [](const std::string& folder) {
      return CpuMaxProcessors(ReadSmallFile(folder + "/cpu.max"));
    });
  }
  if (const std::optional<std::string> path = CgroupPath(cgroups, "cpu")) {
    for (const char* root : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
      const std::optional<unsigned> v1 = SmallestQuota(root, *path, [](const std::string& folder) {
        return CfsQuotaProcessors(ReadSmallFile(folder + "/cpu.cfs_quota_us"),
                                  ReadSmallFile(folder + "/cpu.cfs_period_us"));
      });
      if (v1) quota = std::min(quota.value_or(*v1), *v1);
    }
  }
  return quota ? std::min(usable, *quota) : usable;
}

}  // namespace kavlor
