#pragma once

// Reading one page message of the invoke channel: the JSON text that the page-side bridge sends,
// {"cmd": command, "key": invoke key, "args": argument object}. Pure code, safe on any thread:
// large messages are read away from the main thread.

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

// The deepest nesting of objects and arrays a message may have, its own object counted. Deeper
// messages are refused before anything walks the tree recursively.
inline constexpr std::size_t max_message_depth = 512;

struct BridgeMessage {
  // The invoke key as sent; none when the message carries no key that could be read.
  std::optional<std::string> key;
  // The command as sent; empty when it is missing or not a string.
  std::string command;
  // The argument object (an empty object when the message has none), or why the message could
  // not be read. Even then the key and the command are given when the envelope's start, as the
  // page-side bridge writes it, could be read, so that the call can still be answered.
  std::expected<nlohmann::json, std::string> args;
};

// Never fails as such: every failure is described in the result. A lone UTF-16 surrogate
// escape ("\ud800", as JSON.stringify writes one) reads as U+FFFD, as the engine turns such a
// string into a well-formed one.
BridgeMessage read_bridge_message(std::string_view text);

// The same for a text followed by `message_padding` bytes of the caller's that hold zeros: the
// reader may read (never write) them, which spares it a copy of the text. The text itself must
// hold no zero byte, as one whose length strlen measured (the engine's text of a message): the
// reader does not look for one again.
inline constexpr std::size_t message_padding = 64;
BridgeMessage read_padded_bridge_message(std::string_view text);

// The rejection of a call whose message could not be read: "invalid message for command
// `{command}`: {cause}".
std::string unreadable_message_text(std::string_view command, std::string_view cause);

}  // namespace shell
