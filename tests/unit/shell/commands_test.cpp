// A command table answers each call once: with what a synchronous entry returns, or through the
// responder an asynchronous entry was handed; and its argument readers name the entry.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/commands.h"

namespace {

using shell::Answer;
using shell::Call;
using shell::Json;
using shell::Responder;

// State that the table's entries act on: calls counts how often an entry has run, and kept holds
// the responder that the asynchronous entry stores for later.
struct Counter {
  int calls = 0;
  std::optional<Responder> kept;
};

struct Outcome {
  bool ok = false;
  Json value;
};

// Built once as a function-local static and shared by every test. The entries capture nothing, so
// each test's state lives only in the Counter it passes in.
const shell::CommandTable<Counter>& table() {
  static const auto commands =
      shell::CommandTable<Counter>()
          .sync("count",
                [](Counter& self, Call& call) -> Answer {
                  auto by = call.integer("by");
                  // A bad argument goes back as the error before calls changes, which is why the
                  // ill-typed test still sees calls at 0.
                  if (!by) return std::unexpected(by.error());
                  self.calls += static_cast<int>(*by);
                  return self.calls;
                })
          .async("later", [](Counter& self, Call&, Responder responder) {
            ++self.calls;
            self.kept = std::move(responder);
          });
  return commands;
}

// Dispatches the page's command under the name its plug-in knows it by; the answer, whenever it
// comes, lands in outcome.
bool run(Counter& self, std::string_view name, Json args, std::optional<Outcome>& outcome) {
  shell::Invoke invoke;
  // The full command carries a plug-in prefix and trailing text, but dispatch receives only name.
  // A name that includes the prefix is therefore not found, as the unknown-name test shows.
  invoke.command = "plugin:counter|" + std::string(name) + "|ignored";
  invoke.args = std::move(args);
  invoke.responder = Responder([&](bool ok, Json value) {
    outcome = Outcome{ok, std::move(value)};
  });
  // When no entry takes the call, the responder must still be unanswered. Rejecting it here keeps
  // the invoke from going unanswered.
  bool taken = table().dispatch(self, name, invoke);
  if (!taken) {
    EXPECT_FALSE(invoke.responder.answered());
    invoke.responder.reject("not taken");
  }
  return taken;
}

TEST(CommandTable, ASynchronousEntryIsAnsweredWithWhatItReturns) {
  Counter self;
  std::optional<Outcome> outcome;
  ASSERT_TRUE(run(self, "count", {{"by", 2}}, outcome));
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->ok);
  EXPECT_EQ(outcome->value, 2);
}

TEST(CommandTable, ArgumentErrorsNameTheEntryNotThePagesWholeCommand) {
  Counter self;
  std::optional<Outcome> outcome;
  ASSERT_TRUE(run(self, "count", {{"by", "2"}}, outcome));
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->ok);
  EXPECT_EQ(outcome->value,
            "invalid args `by` for command `count`: invalid type: string \"2\", expected i64");
  EXPECT_EQ(self.calls, 0);
}

TEST(CommandTable, AnAsynchronousEntryAnswersThroughTheResponderItKeeps) {
  std::optional<Outcome> outcome;
  Counter self;
  ASSERT_TRUE(run(self, "later", Json::object(), outcome));
  // The asynchronous entry has run but only stored its responder, so there is no answer until
  // resolve is called on it.
  EXPECT_FALSE(outcome);  // not yet
  ASSERT_TRUE(self.kept);
  self.kept->resolve("done");
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->ok);
  EXPECT_EQ(outcome->value, "done");
}

TEST(CommandTable, AnUnknownNameIsLeftToTheCaller) {
  Counter self;
  // Matching is exact: the empty name, a different case, a trailing space and the prefixed form
  // all miss, and none of them runs an entry.
  for (std::string_view name : {"", "Count", "count ", "plugin:counter|count"}) {
    std::optional<Outcome> outcome;
    EXPECT_FALSE(run(self, name, {{"by", 1}}, outcome)) << name;
  }
  EXPECT_EQ(self.calls, 0);
  EXPECT_EQ(table().names(), (std::vector<std::string_view>{"count", "later"}));
}

}  // namespace
