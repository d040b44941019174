#include "window/person_input.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace shell {
namespace {

using namespace std::chrono_literals;

// One step of a run: a press at `at`, or a hand-off or print request at `at` with its answer.
struct Step {
  enum Kind { press, handoff, print } kind;
  std::chrono::milliseconds at;
  bool allowed = false;
};

struct Case {
  std::string name;
  std::vector<Step> steps;
  friend void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
};

class PersonInputRuns : public testing::TestWithParam<Case> {};

TEST_P(PersonInputRuns, EachPressAllowsOneHandoffAndOneRecentPrint) {
  const PersonInput::Clock::time_point start{};
  PersonInput input;
  for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
    const Step& step = GetParam().steps[i];
    const auto at = start + step.at;
    switch (step.kind) {
      case Step::press:
        input.pressed(at);
        break;
      case Step::handoff:
        EXPECT_EQ(input.take_for_handoff(), step.allowed) << "step " << i;
        break;
      case Step::print:
        EXPECT_EQ(input.take_for_print(at), step.allowed) << "step " << i;
        break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, PersonInputRuns,
    testing::Values(
        Case{"NothingBeforeTheFirstPress",
             {{Step::handoff, 0ms},
              {Step::print, 0ms},
              {Step::press, 10ms},
              {Step::handoff, 20ms, true}}},
        Case{"OneClickManyRequests",
             {{Step::press, 0ms},
              {Step::handoff, 5ms, true},
              {Step::handoff, 6ms},
              {Step::handoff, 7ms},
              {Step::print, 8ms, true},
              {Step::print, 9ms}}},
        Case{"ANewPressAllowsAgain",
             {{Step::press, 0ms},
              {Step::handoff, 1ms, true},
              {Step::press, 2ms},
              {Step::press, 3ms},
              {Step::handoff, 4ms, true},
              {Step::handoff, 5ms}}},
        // A press spent on printing is still unspent for a hand-off, and the other way round.
        Case{"PrintAndHandoffSpendApart",
             {{Step::press, 0ms},
              {Step::print, 1ms, true},
              {Step::handoff, 2ms, true},
              {Step::press, 3ms},
              {Step::handoff, 4ms, true},
              {Step::print, 5ms, true}}},
        // A press long before a print request did not start it, even though no print spent it.
        Case{"APrintLongAfterThePress",
             {{Step::press, 0ms},
              {Step::print, 5001ms},
              {Step::handoff, 5002ms, true},
              {Step::press, 6000ms},
              {Step::print, 11000ms, true}}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace shell
