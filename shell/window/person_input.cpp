#include "window/person_input.h"

namespace shell {

void PersonInput::pressed(Clock::time_point at) noexcept {
  ++presses_;
  latest_ = at;
}

bool PersonInput::take_for_handoff() noexcept {
  if (handed_off_ == presses_) return false;
  handed_off_ = presses_;
  return true;
}

bool PersonInput::take_for_print(Clock::time_point now) noexcept {
  if (printed_ == presses_ || now - latest_ > print_span) return false;
  printed_ = presses_;
  return true;
}

}  // namespace shell
