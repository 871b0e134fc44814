#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "log/keyword_matcher.h"
#include "text/line_reader.h"

namespace kavlor {

// Finds the marked lines of one block at a time on a thread of its own, so that the scan can
// take the next block and run the state machine over the one before meanwhile.
class MarkWorker {
 public:
  // Where a worker marks its block.
  enum class Marking {
    kOnItsThread,  // on a thread of its own, at once
    // On the thread that waits, in Wait: a worker that begins as late as one can, without the
    // cost of a thread, so that tests of the hand-overs neither depend on the scheduler nor
    // miss a block read after its buffer changed.
    kAtWait,
  };

  // Starts the thread, unless marking is kAtWait, which marks by matcher; matcher must
  // outlive the worker. Its waits sleep at once: a thread that spun would take the processor
  // of another where the processors are few or busy, and measured no faster where they are
  // not.
  explicit MarkWorker(const KeywordMatcher& matcher, Marking marking = Marking::kOnItsThread);
  // Waits for the block in hand, then ends the thread.
  ~MarkWorker();
  MarkWorker(const MarkWorker&) = delete;
  MarkWorker& operator=(const MarkWorker&) = delete;

  // Starts finding the marked lines of block that begin in text[from, to), as
  // KeywordMatcher::MarkLines takes them, into out, cleared first; neither block nor out may
  // change or be read until Wait. No block may be in hand.
  void Start(const LineBlock& block, std::size_t from, std::size_t to,
             std::vector<MarkedLine>& out);
  // Waits until the block of the last Start is marked; throws what the marking threw.
  void Wait();

  // How many workers gain time with processors to run on: none unless each of them can run
  // beside the scan's own thread, and no more than two, since the scan's own thread has as
  // much to do as two of them.
  static std::size_t WorkersFor(unsigned processors);
  // WorkersFor the processors that this run may use, at most as many as the environment's
  // KAVLOR_MARK_WORKERS gives, if it gives a number (for measurements).
  static std::size_t UsefulWorkers();

 private:
  enum State : unsigned { kIdle, kBusy, kStopping };

  // The thread's loop: marks each block it is given until it is told to stop.
  void Run();
  // Marks the block of the last Start, keeping what it threw for Wait.
  void Mark();
  // Sets the state and wakes the other thread if it sleeps.
  void Set(State state);
  // Waits while the state is from, and gives the state it changed to.
  State WaitWhile(State from);

  const KeywordMatcher& matcher_;
  std::atomic<State> state_{kIdle};
  std::mutex mutex_;  // held to sleep on changed_ and to change state_
  std::condition_variable changed_;
  LineBlock block_;
  std::size_t from_ = 0;
  std::size_t to_ = 0;
  std::vector<MarkedLine>* out_ = nullptr;
  std::exception_ptr failure_;
  bool pending_ = false;  // with kAtWait, a block started and not yet marked
  std::thread thread_;    // last, so that it starts when everything else is set
};

}  // namespace kavlor
