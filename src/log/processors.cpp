/*
 * Turns the texts in which Linux cgroups state a CPU quota into a count of processors. It works on
 * text and numbers alone and opens no file, so the caller reads the files and passes their
 * contents. The readers for both cgroup versions parse with NumberOf and end in QuotaProcessors,
 * and CgroupPath tells which group's files to read.
 */
#include "log/processors.h"

#include <charconv>
#include <limits>

namespace kavlor {

namespace {

// The whole of text as a decimal number, or none.
std::optional<long long> NumberOf(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that does not fit, so end must reach the end of the
  // text: "100x" gives none. "-1" is read as a number, and QuotaProcessors turns it down.
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return {};
  return value;
}

}  // namespace

std::optional<unsigned> QuotaProcessors(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return {};
  const long long whole = quota / period;
  if (whole < 1) return 1u;
  if (whole > std::numeric_limits<unsigned>::max()) return std::numeric_limits<unsigned>::max();
  return static_cast<unsigned>(whole);
}

std::optional<unsigned> CpuMaxProcessors(std::string_view cpu_max) {
  const std::size_t blank = cpu_max.find(' ');
  if (blank == std::string_view::npos) return {};
  const std::optional<long long> quota = NumberOf(cpu_max.substr(0, blank));
  const std::optional<long long> period = NumberOf(cpu_max.substr(blank + 1));
  if (!quota || !period) return {};  // "max" is no quota
  return QuotaProcessors(*quota, *period);
}

std::optional<unsigned> CfsQuotaProcessors(std::string_view quota, std::string_view period) {
  const std::optional<long long> q = NumberOf(quota);
  const std::optional<long long> p = NumberOf(period);
  if (!q || !p) return {};
  return QuotaProcessors(*q, *p);
}

std::optional<std::string> CgroupPath(std::string_view proc_cgroup, std::string_view controller) {
  while (!proc_cgroup.empty()) {
    const std::size_t end = proc_cgroup.find('\n');
    std::string_view line = proc_cgroup.substr(0, end);
    // The text moves on before the line is tested, so that each continue below still brings the
    // loop nearer its end.
    proc_cgroup.remove_prefix(end == std::string_view::npos ? proc_cgroup.size() : end + 1);
    const std::size_t first = line.find(':');
    // Without a first colon, second is npos too, and one test skips the line. Later colons belong
    // to the path.
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    std::string_view names = line.substr(first + 1, second - first - 1);
    const std::string_view path = line.substr(second + 1);
    if (controller.empty()) {
      if (line.substr(0, first) == "0" && names.empty()) return std::string(path);
      continue;
    }
    while (!names.empty()) {
      const std::size_t comma = names.find(',');
      // The whole name must match, so "cpu" is not found in "cpuset" or "name=cpu".
      if (names.substr(0, comma) == controller) return std::string(path);
      names.remove_prefix(comma == std::string_view::npos ? names.size() : comma + 1);
    }
  }
  return {};
}

}  // namespace kavlor
