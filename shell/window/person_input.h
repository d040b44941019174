#pragma once

// What the person's own input in the web views allows a page: handing an address to the desktop,
// and opening the print dialog. The engine marks everything a page does inside one click handler
// as the person's, so the engine's flag alone would let one click start many programs; here each
// press of a key or mouse button, or touch, allows one hand-off and one print request at most.
// Pure; the window layer feeds it the presses and asks it on the main thread.

#include <chrono>
#include <cstdint>

namespace shell {

class PersonInput {
 public:
  using Clock = std::chrono::steady_clock;

  // The engine says nothing of a gesture with a print request, so only a press this recent can
  // have started one; it is the span for which browsers count a click as still active.
  static constexpr std::chrono::seconds print_span{5};

  // A press reached a web view.
  void pressed(Clock::time_point at) noexcept;

  // A hand-off to the desktop that rests on the person's gesture: true when a press has come
  // since the last hand-off, and that press is then spent.
  bool take_for_handoff() noexcept;

  // A print request: true when the latest press came at most print_span before `now` and has
  // started no print yet; it is then spent for printing (not for a hand-off).
  bool take_for_print(Clock::time_point now) noexcept;

 private:
  // Presses are numbered from 1; a use remembers the number of the press it spent.
  std::uint64_t presses_ = 0;
  Clock::time_point latest_{};
  std::uint64_t handed_off_ = 0;
  std::uint64_t printed_ = 0;
};

}  // namespace shell
