/*
 * Hands one block at a time from the scan's thread to a marking thread through a single state.
 * Start stores the arguments and sets kBusy, Run marks and sets kIdle, and Wait sleeps until then
 * and rethrows what Mark caught. The plain members need no lock, because the release store in Set
 * and the acquire load in WaitWhile order them. Without a thread, Start only sets pending_ and
 * Wait does the marking.
 */
#include "log/mark_worker.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "log/processors.h"

namespace kavlor {

MarkWorker::MarkWorker(const KeywordMatcher& matcher, Marking marking) : matcher_(matcher) {
  if (marking == Marking::kOnItsThread) thread_ = std::thread([this] { Run(); });
}

MarkWorker::~MarkWorker() {
  if (!thread_.joinable()) return;
  // Stopping during a block would let Run's Set(kIdle) overwrite kStopping, and join would never
  // return.
  WaitWhile(kBusy);
  Set(kStopping);
  thread_.join();
}

void MarkWorker::Start(const LineBlock& block, std::size_t from, std::size_t to,
                       std::vector<MarkedLine>& out) {
  block_ = block;
  from_ = from;
  to_ = to;
  out_ = &out;
  if (thread_.joinable())
    Set(kBusy);
  else
    pending_ = true;
}

void MarkWorker::Wait() {
  if (std::exchange(pending_, false)) Mark();
  WaitWhile(kBusy);
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

std::size_t MarkWorker::WorkersFor(unsigned processors) {
  return processors <= 1 ? 0 : processors == 2 ? 1 : 2;
}

std::size_t MarkWorker::UsefulWorkers() {
  const std::size_t useful = WorkersFor(UsableProcessors());
  // Measurements compare a run with fewer workers, none too, on the same processors.
  const char* cap = std::getenv("KAVLOR_MARK_WORKERS");
  // A value that does not begin with a digit is ignored; "0" gives no worker, and "9" never raises
  // the useful count.
  if (cap == nullptr || *cap < '0' || *cap > '9') return useful;
  return std::min<std::size_t>(useful, static_cast<std::size_t>(std::strtoul(cap, nullptr, 10)));
}

void MarkWorker::Run() {
  while (WaitWhile(kIdle) == kBusy) {
    Mark();
    Set(kIdle);
  }
}

void MarkWorker::Mark() {
  try {
    out_->clear();
    matcher_.MarkLines(block_, from_, to_, *out_);
  } catch (...) {
    failure_ = std::current_exception();
  }
}

void MarkWorker::Set(State state) {
  {
    // Without the lock, the change could fall between a waiter's test of state_ and its sleep, and
    // the wake-up would be lost.
    const std::lock_guard<std::mutex> lock(mutex_);
    state_.store(state, std::memory_order_release);
  }
  changed_.notify_all();
}

MarkWorker::State MarkWorker::WaitWhile(State from) {
  // The common case, a block marked before the main thread asks, takes no lock.
  const State now = state_.load(std::memory_order_acquire);
  if (now != from) return now;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return state_.load(std::memory_order_acquire) != from; });
  return state_.load(std::memory_order_acquire);
}

}  // namespace kavlor
