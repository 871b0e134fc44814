#pragma once

namespace kavlor {

// Something that shows one step of progress per unit of work; the domain's loops call it.
class Spinner {
 public:
  virtual ~Spinner() = default;
  // Advances the progress display by one step.
  virtual void Spin() = 0;
};

}  // namespace kavlor
