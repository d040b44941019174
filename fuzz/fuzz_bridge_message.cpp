// Feeds arbitrary bytes to the bridge's message reader: as a whole message, as the arguments in
// the envelope the page-side bridge writes, and as runs of brackets up to 20,000 deep. Besides
// crashes and sanitizer reports it checks the reader against nlohmann-json, whose parser walks
// the text without recursion:
// - what nlohmann-json reads, the reader reads alike unless it is nested too deep;
// - what the reader reads and nlohmann-json refuses holds a surrogate escape (lone ones are
//   read as U+FFFD);
// - nothing the reader gives back is nested deeper than the limit;
// - a message in the bridge's envelope that cannot be read still gives its key and command;
// - read in place with padding, as the bridge reads large messages (up to the first NUL byte,
//   as the engine gives them), it reads alike.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/bridge_message.h"

namespace {

using nlohmann::json;

void check(bool condition) {
  if (!condition) std::abort();
}

std::size_t depth_of(const json& root) {
  std::size_t deepest = 0;
  std::vector<std::pair<const json*, std::size_t>> stack{{&root, 1}};
  while (!stack.empty()) {
    auto [value, depth] = stack.back();
    stack.pop_back();
    if (!value->is_structured()) continue;
    deepest = std::max(deepest, depth);
    for (const auto& child : *value) stack.emplace_back(&child, depth + 1);
  }
  return deepest;
}

bool has_surrogate_escape(const std::string& text) {
  for (std::size_t at = text.find("\\u"); at != std::string::npos; at = text.find("\\u", at + 1)) {
    if (at + 3 < text.size() && (text[at + 2] == 'd' || text[at + 2] == 'D') &&
        std::string_view("89abcdefABCDEF").find(text[at + 3]) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

void check_against_nlohmann(const std::string& text, const shell::BridgeMessage& read) {
  if (read.args) check(depth_of(*read.args) < shell::max_message_depth);
  // nlohmann-json takes a NUL byte for the end of the text; JSON has no place for one at all.
  if (text.find('\0') != std::string::npos) {
    check(!read.args);
    return;
  }
  json reference = json::parse(text, nullptr, false);
  if (reference.is_discarded()) {
    if (read.args) check(has_surrogate_escape(text));
    return;
  }
  if (depth_of(reference) > shell::max_message_depth) {
    check(!read.args);
    return;
  }
  check(read.args.has_value());
  if (!reference.is_object()) {
    check(!read.key);
    return;
  }
  auto key = reference.find("key");
  check(key != reference.end() && key->is_string() ? read.key == key->get<std::string>()
                                                   : !read.key);
  auto command = reference.find("cmd");
  check(read.command ==
        (command != reference.end() && command->is_string() ? command->get<std::string>() : ""));
  auto args = reference.find("args");
  check(*read.args == (args != reference.end() ? *args : json::object()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  switch (provider.ConsumeIntegral<std::uint8_t>() % 3) {
    case 0: {
      std::string text = provider.ConsumeRemainingBytesAsString();
      check_against_nlohmann(text, shell::read_bridge_message(text));
      break;
    }
    case 1: {
      // The command as JSON.stringify would write it (ill-formed UTF-8 made good first).
      json command = provider.ConsumeRandomLengthString(64);
      std::string command_token = command.dump(-1, ' ', false, json::error_handler_t::replace);
      std::string text = "{\"cmd\":" + command_token +
                         ",\"key\":\"K\",\"args\":" + provider.ConsumeRemainingBytesAsString() +
                         "}";
      auto read = shell::read_bridge_message(text);
      check_against_nlohmann(text, read);
      // Read where it lies, as the bridge reads a large message, it reads alike. The engine's
      // text of a message ends at its first NUL byte.
      std::string engine_text = text.substr(0, text.find('\0'));
      auto whole =
          engine_text.size() == text.size() ? read : shell::read_bridge_message(engine_text);
      std::string padded = engine_text + std::string(shell::message_padding, '\0');
      auto in_place =
          shell::read_padded_bridge_message(std::string_view(padded.data(), engine_text.size()));
      check(in_place.key == whole.key && in_place.command == whole.command &&
            in_place.args == whole.args);
      if (!read.args) {
        check(read.key == "K");
        check(read.command == json::parse(command_token).get<std::string>());
      }
      break;
    }
    default: {
      const auto levels = provider.ConsumeIntegralInRange<std::size_t>(0, 20000);
      const bool object = provider.ConsumeBool();
      std::string inner = provider.ConsumeRemainingBytesAsString();
      std::string text;
      for (std::size_t i = 0; i < levels; ++i) text += object ? "{\"a\":" : "[";
      text += inner.empty() ? "0" : inner;
      for (std::size_t i = 0; i < levels; ++i) text += object ? "}" : "]";
      auto read = shell::read_bridge_message(text);
      if (levels > shell::max_message_depth) check(!read.args);
      if (read.args) check(depth_of(*read.args) <= shell::max_message_depth);
      break;
    }
  }
  return 0;
}
