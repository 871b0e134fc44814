#include "log/mark_worker.h"

#include <chrono>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace kavlor {

namespace {

// A spinning wait looks at the state this often with a pause between two looks (about 50
// microseconds in all on the machines measured), then yields the processor between looks
// until kYieldTime has passed, and only then sleeps: the threads hand blocks to each other a
// thousand times a second or more, each after a wait for which a sleep and a wake-up would
// cost more than the wait, and the yields let another thread of a busy machine run meanwhile.
constexpr int kSpins = 2000;
constexpr std::chrono::microseconds kYieldTime{1000};

// Tells the processor that the thread is waiting on another.
inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
}

}  // namespace

MarkWorker::MarkWorker(const KeywordMatcher& matcher, bool spin)
    : matcher_(matcher), spin_(spin), thread_([this] { Run(); }) {}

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

bool MarkWorker::RunsAtOnce(std::size_t workers) {
  return workers + 1 <= std::thread::hardware_concurrency();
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
  if (spin_) {
    for (int i = 0; i < kSpins; ++i) {
      const State now = state_.load(std::memory_order_acquire);
      if (now != from) return now;
      Pause();
    }
    const auto until = std::chrono::steady_clock::now() + kYieldTime;
    do {
      const State now = state_.load(std::memory_order_acquire);
      if (now != from) return now;
      std::this_thread::yield();
    } while (std::chrono::steady_clock::now() < until);
  }
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return state_.load(std::memory_order_acquire) != from; });
  return state_.load(std::memory_order_acquire);
}

}  // namespace kavlor
