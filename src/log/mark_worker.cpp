#include "log/mark_worker.h"

#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace kavlor {

namespace {

// How often a wait looks at the state before it sleeps, a pause between two looks (about 2 ms
// in all on the machines measured): the threads hand blocks to each other a thousand times a
// second or more, and a sleep and a wake-up each time would cost more than the wait.
constexpr int kSpins = 100000;

// Tells the processor that the thread is waiting on another.
inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
}

}  // namespace

MarkWorker::MarkWorker(const KeywordMatcher& matcher)
    : matcher_(matcher), thread_([this] { Run(); }) {}

MarkWorker::~MarkWorker() {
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
  Set(kBusy);
}

void MarkWorker::Wait() {
  WaitWhile(kBusy);
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

std::size_t MarkWorker::UsefulWorkers() {
  const unsigned threads = std::thread::hardware_concurrency();
  return threads <= 1 ? 0 : threads == 2 ? 1 : 2;
}

void MarkWorker::Run() {
  while (WaitWhile(kIdle) == kBusy) {
    try {
      out_->clear();
      matcher_.MarkLines(block_, from_, to_, *out_);
    } catch (...) {
      failure_ = std::current_exception();
    }
    Set(kIdle);
  }
}

void MarkWorker::Set(State state) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    state_.store(state, std::memory_order_release);
  }
  changed_.notify_all();
}

MarkWorker::State MarkWorker::WaitWhile(State from) {
  for (int i = 0; i < kSpins; ++i) {
    const State now = state_.load(std::memory_order_acquire);
    if (now != from) return now;
    Pause();
  }
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return state_.load(std::memory_order_acquire) != from; });
  return state_.load(std::memory_order_acquire);
}

}  // namespace kavlor
