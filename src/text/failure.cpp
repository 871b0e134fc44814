#include "text/failure.h"

#include <utility>

namespace kavlor {

namespace {
// Only the main thread names activities (the scan's mark workers never fail through them), so
// the innermost activity is plain process state.
std::string& WhereSlot() {
  static std::string where;
  return where;
}
}  // namespace

RunEnded RunEnded::ErrorExit(std::string text, int leading_line_ends) {
  return RunEnded(ExitStatus::kErrorExit, std::move(text), {}, leading_line_ends);
}

RunEnded RunEnded::Failure(std::string_view message, std::string where) {
  return RunEnded(ExitStatus::kFailure, std::string(message), std::move(where), 0);
}

RunEnded RunEnded::Interrupted(ExitStatus status) { return RunEnded(status, "Interrupted", {}, 0); }

RunEnded RunEnded::WithFindings(Findings findings) const {
  RunEnded end = *this;
  end.findings_ = std::move(findings);
  return end;
}

void Fail(std::string_view message, std::string where) {
  if (where.empty()) where = CurrentWhere();
  throw RunEnded::Failure(message, std::move(where));
}

ScopedWhere::ScopedWhere(std::string text)
    : previous_(std::exchange(WhereSlot(), std::move(text))) {}

ScopedWhere::~ScopedWhere() { WhereSlot() = std::move(previous_); }

const std::string& CurrentWhere() { return WhereSlot(); }

}  // namespace kavlor
