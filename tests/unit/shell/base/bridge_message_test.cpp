/*
 * Checks read_bridge_message, which splits a bridge message into its key, command name and
 * argument JSON. When the arguments cannot be read it gives a short cause, but still returns the
 * key and command where it can find them. The cases cover the number kinds kept in the arguments,
 * defaults for missing or mistyped fields, lone surrogate escapes, the nesting limit, broken
 * input, and buffers reused from one message to the next on a thread.
 */
#include "base/bridge_message.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using nlohmann::json;
using shell::read_bridge_message;

// A message as the page-side bridge writes it.
std::string message(std::string_view command_token, std::string_view args) {
  // The order is cmd, then key, then args. command_token is spliced in as a raw JSON token, so
  // callers supply the quotes themselves and can pass a non-string or escaped command.
  std::string text = "{\"cmd\":";
  text.append(command_token).append(",\"key\":\"k1\",\"args\":").append(args).append("}");
  return text;
}

// Builds levels empty arrays, each inside the next; nested(2) is "[[]]", two levels deep.
std::string nested(std::size_t levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

TEST(BridgeMessage, ReadsTheEnvelopeAndKeepsTheNumberKindsOfTheArguments) {
  auto read = read_bridge_message(message(
      "\"plugin:window|set_title\"",
      R"({"value":"t","n":3,"m":-2,"f":2.5,"g":3.0,"big":100000000000000000000,"u":18446744073709551615,"l":[true,null,{}]})"));
  ASSERT_TRUE(read.args.has_value()) << read.args.error();
  EXPECT_EQ(read.key, "k1");
  EXPECT_EQ(read.command, "plugin:window|set_title");
  const json& args = *read.args;
  EXPECT_EQ(args["value"], "t");
  // A non-negative integer is kept unsigned and a negative one signed. Both 2.5 and 3.0 stay
  // floating point, and the largest unsigned 64-bit value is kept exactly.
  EXPECT_TRUE(args["n"].is_number_unsigned());
  EXPECT_EQ(args["n"], 3);
  EXPECT_TRUE(args["m"].is_number_integer() && !args["m"].is_number_unsigned());
  EXPECT_EQ(args["m"], -2);
  EXPECT_TRUE(args["f"].is_number_float());
  EXPECT_TRUE(args["g"].is_number_float());
  // Beyond 64 bits an integer is read as floating point, not refused.
  EXPECT_TRUE(args["big"].is_number_float());
  EXPECT_DOUBLE_EQ(args["big"].get<double>(), 1e20);
  EXPECT_EQ(args["u"].get<std::uint64_t>(), 18446744073709551615u);
  EXPECT_EQ(args["l"], json::parse("[true,null,{}]"));
}

TEST(BridgeMessage, FillsWhatTheMessageLeavesOutOrGetsWrong) {
  struct Case {
    std::string text;
    std::optional<std::string> key;
    std::string command;
    json args;
  } cases[] = {
      {R"({"key":"k1","cmd":"quit_app"})", "k1", "quit_app", json::object()},
      {R"({"cmd":7,"key":"k1","args":[1]})", "k1", "", json::array({1})},
      {R"({"cmd":"quit_app","key":5,"args":{}})", std::nullopt, "quit_app", json::object()},
      {R"({"cmd":"a","key":"x","args":{"v":1},"key":"k1"})", "k1", "a", json{{"v", 1}}},
      {R"(["k1"])", std::nullopt, "", json::object()},
      {R"("text")", std::nullopt, "", json::object()},
  };
  // A message without args gives an empty object. A non-string cmd gives an empty command, and a
  // non-string key gives no key; either way the arguments are still read. When a key repeats, the
  // last one wins. A top-level value that is not an object yields only an empty argument object,
  // and is still not an error.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = read_bridge_message(c.text);
    ASSERT_TRUE(read.args.has_value()) << read.args.error();
    EXPECT_EQ(read.key, c.key);
    EXPECT_EQ(read.command, c.command);
    EXPECT_EQ(*read.args, c.args);
  }
}

TEST(BridgeMessage, ReadsLoneSurrogateEscapesAsReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string escaped;
    std::string read;
  } cases[] = {
      {R"(a\ud800b)", "a" + fffd + "b"},
      {R"(\udc00)", fffd},
      {R"(\uD800)", fffd},
      {R"(x\ud800)", "x" + fffd},
      {R"(\ud800\u0041)", fffd + "A"},
      {R"(\udbff\udbff\udfff)", fffd + "\xF4\x8F\xBF\xBF"},
      {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},
      {R"(\udc00\ud800)", fffd + fffd},
      // An escaped backslash before "ud800" leaves plain text.
      {R"(\\ud800)", R"(\ud800)"},
      {R"(\\\ud800)", "\\" + fffd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.escaped);
    std::string token = "\"" + c.escaped + "\"";
    // The same token is used as the command, as a string value and as an object key. The big
    // integer sends the arguments through the reader that big integers need.
    auto read = read_bridge_message(message(
        token, "{\"value\":" + token + ",\"big\":100000000000000000000,\"o\":{" + token + ":1}}"));
    ASSERT_TRUE(read.args.has_value()) << read.args.error();
    EXPECT_EQ(read.key, "k1");
    EXPECT_EQ(read.command, c.read);
    EXPECT_EQ((*read.args)["value"], c.read);
    EXPECT_EQ((*read.args)["o"], json({{c.read, 1}}));
  }
}

TEST(BridgeMessage, RefusesNestingDeeperThanTheLimitButStillGivesTheKey) {
  // With args_limit levels in the arguments, the whole message reaches max_message_depth exactly
  // and is still read; one level more is refused.
  const std::size_t args_limit = shell::max_message_depth - 1;  // the envelope is one level
  struct Case {
    std::string args;
    bool readable;
  } cases[] = {
      {nested(args_limit), true},
      {"{\"a\":" + nested(args_limit - 1) + "}", true},
      {nested(args_limit + 1), false},
      {std::string(args_limit + 1, '[') + "1" + std::string(args_limit + 1, ']'), false},
      {std::string(args_limit, '[') + "{}" + std::string(args_limit, ']'), false},
      {"{\"a\":" + nested(args_limit) + "}", false},
      {nested(100000), false},
      // Read by the slower reader, which big integers need.
      {"[100000000000000000000," + nested(args_limit - 1) + "]", true},
      {"[100000000000000000000," + nested(args_limit) + "]", false},
      {"[100000000000000000000," + nested(100000) + "]", false},
  };
  // An object counts as a level just like an array. Wrapping nested(args_limit - 1) in {"a":...}
  // lands exactly on the limit, and putting {} inside args_limit arrays goes over it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.substr(0, 40));
    auto read = read_bridge_message(message("\"plugin:window|set_title\"", c.args));
    // The key and the command are expected whatever the arguments hold, even 100000 levels deep.
    EXPECT_EQ(read.key, "k1");
    EXPECT_EQ(read.command, "plugin:window|set_title");
    EXPECT_EQ(read.args.has_value(), c.readable);
    if (!c.readable) {
      EXPECT_EQ(read.args.error(), "nested deeper than 512 levels");
    }
  }
}

// The NUL case passes an explicit length of 12, so the string keeps the NUL and the closing brace
// after it; built from a plain C string, it would stop at the NUL.
TEST(BridgeMessage, NamesTheCauseOfAnUnreadableMessageAndFindsTheKeyWhereItCan) {
  struct Case {
    std::string text;
    std::optional<std::string> key;
    std::string command;
    std::string cause;
  } cases[] = {
      {message("\"a\"", "{\"v\":\"\xFF\"}"), "k1", "a", "not valid UTF-8"},
      {message("\"a\\\"b\"", "{"), "k1", "a\"b", "not valid JSON"},
      {message("\"a\"", "{\"v\":1e400}"), "k1", "a", "not valid JSON"},
      {message("\"a\"", "{\"v\":\"\\x\"}"), "k1", "a", "not valid JSON"},
      {message("\"a\"", ""), "k1", "a", "not valid JSON"},
      {message("\"a\"", std::string("{\"count\":6\0}", 12)), "k1", "a", "not valid JSON"},
      // Not the bridge's own form: there is no telling where the key is.
      {"{\"key\":\"k1\",\"cmd\":\"a\",\"args\":{", std::nullopt, "", "not valid JSON"},
      {"{\"cmd\":\"a\",\"key\":\"k1\"", std::nullopt, "", "not valid JSON"},
      {"{\"cmd\":\"a\xFF\",\"key\":\"k1\",\"args\":{}}", std::nullopt, "", "not valid UTF-8"},
      {"", std::nullopt, "", "not valid JSON"},
  };
  // Key and command are found only when the text has the bridge's own layout of cmd, key, args. In
  // that layout they survive bad UTF-8, 1e400 (beyond the double range), a bad escape, empty args,
  // or a NUL in the arguments. Reordered fields, a text cut short, or bad UTF-8 inside cmd give
  // neither.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = read_bridge_message(c.text);
    ASSERT_FALSE(read.args.has_value());
    EXPECT_EQ(read.args.error(), c.cause);
    EXPECT_EQ(read.key, c.key);
    EXPECT_EQ(read.command, c.command);
  }
  EXPECT_EQ(shell::unreadable_message_text("a", "not valid JSON"),
            "invalid message for command `a`: not valid JSON");
}

TEST(BridgeMessage, AnEmptyMessageFirstOnAThreadIsRefused) {
  // Each thread keeps its own buffers, which the first message makes.
  std::optional<shell::BridgeMessage> read;
  // The thread is joined before read is looked at, so its assignment is visible; had the lambda
  // not run, read would stay empty and the ASSERT below would fail.
  std::thread([&read] { read = read_bridge_message(""); }).join();
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->args, std::unexpected(std::string("not valid JSON")));
  EXPECT_EQ(read->key, std::nullopt);
  // The engine hands an empty message over as no text at all: a null pointer, length 0.
  EXPECT_EQ(read_bridge_message(std::string_view()).args,
            std::unexpected(std::string("not valid JSON")));
}

// The sizes go 1 MiB, 20 MiB, 10 bytes, then 3 MiB. That way one message is read right after a
// huge one grew the buffers, and another after a tiny one.
TEST(BridgeMessage, ReadsLargeMessagesOneAfterAnother) {
  // The reader keeps its buffers between messages and gives back what a huge one took; each
  // message must read alike whatever came before it.
  for (std::size_t size :
       {std::size_t{1} << 20, std::size_t{20} << 20, std::size_t{10}, std::size_t{3} << 20}) {
    std::string text = message("\"c\"", "{\"pad\":\"" + std::string(size, 'x') + "\",\"count\":0}");
    // padded holds message_padding zero bytes after the text, but the view passed is cut back to
    // the text. read_padded_bridge_message therefore sees the same bytes as read_bridge_message,
    // with the padding lying just past the end of the view.
    std::string padded = text + std::string(shell::message_padding, '\0');
    for (auto read :
         {read_bridge_message(text),
          shell::read_padded_bridge_message(std::string_view(padded).substr(0, text.size()))}) {
      ASSERT_TRUE(read.args.has_value()) << read.args.error();
      EXPECT_EQ((*read.args)["pad"].get_ref<const std::string&>().size(), size);
      EXPECT_EQ((*read.args)["count"], 0);
    }
  }
}

}  // namespace
