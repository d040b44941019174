#include "base/bridge_message.h"

#include <simdjson.h>

#include <cstring>
#include <memory>

namespace shell {
namespace {

using nlohmann::json;
namespace dom = simdjson::dom;

static_assert(message_padding >= simdjson::SIMDJSON_PADDING);

// simdjson counts the document itself as a level beyond the outermost container.
constexpr std::size_t parser_depth = max_message_depth + 1;

// Each thread that reads messages keeps one parser and one padded input buffer, so a stream of
// large messages does not pay for fresh memory (and its page faults) every time. What a very
// large message made them grow to is given back afterwards.
constexpr std::size_t kept_capacity = 64u << 20;

struct Reader {
  dom::parser parser;
  std::unique_ptr<char[]> input;
  std::size_t input_capacity = 0;
  // Whether the parser holds its depth limit; without it nothing is parsed.
  bool ready = false;

  Reader() { reset_parser(); }

  void reset_parser() {
    parser = dom::parser(simdjson::SIMDJSON_MAXSIZE_BYTES);
    ready = parser.allocate(1u << 16, parser_depth) == simdjson::SUCCESS;
  }

  // The text copied with the zeroed tail that simdjson reads past the end.
  const char* padded(std::string_view text) {
    if (!input || input_capacity < text.size()) {
      input.reset(new char[text.size() + simdjson::SIMDJSON_PADDING]);
      input_capacity = text.size();
    }
    std::memcpy(input.get(), text.data(), text.size());
    std::memset(input.get() + text.size(), 0, simdjson::SIMDJSON_PADDING);
    return input.get();
  }

  void give_back_if_grown() {
    if (input_capacity <= kept_capacity) return;
    input.reset();
    input_capacity = 0;
    reset_parser();
  }
};

Reader& thread_reader() {
  thread_local Reader reader;
  return reader;
}

// Builds the tree the arguments' readers take. The recursion is bounded: the parser has already
// refused anything nested more than one level deeper than the limit (it lets an empty array
// through one level deeper than any other value), and that last level is refused here.
class TreeBuilder {
 public:
  json build(dom::element element, std::size_t depth) {
    switch (element.type()) {
      case dom::element_type::OBJECT: {
        if (depth > max_message_depth) return refuse();
        json out = json::object();
        auto& fields = out.get_ref<json::object_t&>();
        // The last of two equal names wins, as in every other reader of these messages.
        for (dom::key_value_pair field : dom::object(element)) {
          fields.insert_or_assign(std::string(field.key), build(field.value, depth + 1));
        }
        return out;
      }
      case dom::element_type::ARRAY: {
        if (depth > max_message_depth) return refuse();
        dom::array items(element);
        json out = json::array();
        auto& values = out.get_ref<json::array_t&>();
        values.reserve(items.size());
        for (dom::element item : items) values.push_back(build(item, depth + 1));
        return out;
      }
      case dom::element_type::STRING:
        return json(std::string(element.get_string().value_unsafe()));
      case dom::element_type::INT64: {
        // Callers tell unsigned from signed numbers the way nlohmann-json reads them: a number
        // without a minus sign is unsigned.
        std::int64_t value = element.get_int64().value_unsafe();
        if (value >= 0) return json(static_cast<std::uint64_t>(value));
        return json(value);
      }
      case dom::element_type::UINT64:
        return json(element.get_uint64().value_unsafe());
      case dom::element_type::DOUBLE:
        return json(element.get_double().value_unsafe());
      case dom::element_type::BOOL:
        return json(element.get_bool().value_unsafe());
      case dom::element_type::NULL_VALUE:
        break;
    }
    return json(nullptr);
  }
  bool too_deep() const noexcept { return too_deep_; }

 private:
  json refuse() {
    too_deep_ = true;
    return json(nullptr);
  }
  bool too_deep_ = false;
};

// `padded`: the text is followed by message_padding zero bytes of the caller's.
std::expected<json, simdjson::error_code> parse_fast(std::string_view text, bool padded) {
  Reader& reader = thread_reader();
  if (!reader.ready) return std::unexpected(simdjson::MEMALLOC);
  dom::element root;
  const char* input = padded ? text.data() : reader.padded(text);
  auto error = reader.parser.parse(input, text.size(), false).get(root);
  std::expected<json, simdjson::error_code> result = std::unexpected(error);
  if (!error) {
    TreeBuilder builder;
    json tree = builder.build(root, 1);
    if (builder.too_deep()) {
      result = std::unexpected(simdjson::DEPTH_ERROR);
    } else {
      result = std::move(tree);
    }
  }
  reader.give_back_if_grown();
  return result;
}

// nlohmann-json's parser walks the text without recursion; it reads what simdjson does not,
// integers beyond 64 bits (as floating point), as the arguments' readers expect.
std::expected<json, std::string> parse_slow(std::string_view text) {
  bool too_deep = false;
  auto depth_guard = [&too_deep](int depth, json::parse_event_t event, json&) {
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        static_cast<std::size_t>(depth) >= max_message_depth) {
      too_deep = true;
      return false;
    }
    return true;
  };
  json value = json::parse(text, depth_guard, false);
  if (too_deep)
    return std::unexpected("nested deeper than " + std::to_string(max_message_depth) + " levels");
  if (value.is_discarded()) return std::unexpected(std::string("not valid JSON"));
  return value;
}

std::optional<unsigned> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

// The code unit of a "\uXXXX" escape that starts at `at`.
std::optional<unsigned> unicode_escape(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    auto digit = hex_digit(text[i]);
    if (!digit) return std::nullopt;
    unit = unit * 16 + *digit;
  }
  return unit;
}

// Rewrites every "\uXXXX" escape of a lone surrogate as "\ufffd", which has the same length.
// Escapes are read in order from each backslash, so an escaped backslash before a "u" is never
// taken for the start of an escape. A backslash outside a string is a syntax error either way.
bool repair_lone_surrogates(std::string_view text, std::string& repaired) {
  bool changed = false;
  for (std::size_t at = text.find('\\'); at != std::string_view::npos;) {
    std::size_t next = at + 2;
    auto unit = unicode_escape(text, at);
    if (unit && *unit >= 0xD800 && *unit <= 0xDFFF) {
      next = at + 6;
      auto low = *unit <= 0xDBFF ? unicode_escape(text, next) : std::nullopt;
      if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
        next += 6;
      } else {
        if (!changed) repaired.assign(text);
        changed = true;
        repaired.replace(at + 2, 4, "fffd");
      }
    }
    at = text.find('\\', next);
  }
  return changed;
}

std::string cause_of(simdjson::error_code error) {
  switch (error) {
    case simdjson::DEPTH_ERROR:
      return "nested deeper than " + std::to_string(max_message_depth) + " levels";
    case simdjson::UTF8_ERROR:
      return "not valid UTF-8";
    case simdjson::CAPACITY:
    case simdjson::MEMALLOC:
      return "too large to read";
    default:
      return "not valid JSON";
  }
}

std::expected<json, std::string> parse_document(std::string_view text, bool padded = false) {
  // simdjson ends a number at a NUL byte as at a blank, so "6\0x" would read as 6. JSON has no
  // place for a raw NUL byte anywhere. A padded text has none: its length was measured up to
  // the first one.
  if (!padded && text.find('\0') != std::string_view::npos)
    return std::unexpected("not valid JSON");
  auto value = parse_fast(text, padded);
  std::string repaired;
  if (!value && value.error() == simdjson::STRING_ERROR && repair_lone_surrogates(text, repaired)) {
    text = repaired;
    value = parse_fast(text, false);
  }
  if (value) return std::move(*value);
  if (value.error() == simdjson::NUMBER_ERROR) {
    // simdjson stops at the first fault it meets, so a lone surrogate may lie behind the number.
    if (repaired.empty() && repair_lone_surrogates(text, repaired)) text = repaired;
    return parse_slow(text);
  }
  return std::unexpected(cause_of(value.error()));
}

// One JSON string token starting at `at`, which is moved past it.
std::optional<std::string_view> string_token(std::string_view text, std::size_t& at) {
  if (at >= text.size() || text[at] != '"') return std::nullopt;
  for (std::size_t i = text.find_first_of("\"\\", at + 1); i != std::string_view::npos;
       i = text.find_first_of("\"\\", i)) {
    if (text[i] == '\\') {
      i += 2;
      continue;
    }
    auto token = text.substr(at, i + 1 - at);
    at = i + 1;
    return token;
  }
  return std::nullopt;
}

std::optional<std::string> string_value(std::string_view token) {
  auto value = parse_document(token);
  if (!value || !value->is_string()) return std::nullopt;
  return std::move(value->get_ref<std::string&>());
}

// The start of a message as the page-side bridge writes it, {"cmd":…,"key":…,"args":, read on
// its own when the whole message cannot be read.
void read_envelope_start(std::string_view text, BridgeMessage& message) {
  constexpr std::string_view open = "{\"cmd\":";
  constexpr std::string_view before_key = ",\"key\":";
  constexpr std::string_view before_args = ",\"args\":";
  if (!text.starts_with(open)) return;
  std::size_t at = open.size();
  auto command = string_token(text, at);
  if (!command || text.substr(at, before_key.size()) != before_key) return;
  at += before_key.size();
  auto key = string_token(text, at);
  if (!key || text.substr(at, before_args.size()) != before_args) return;
  auto command_text = string_value(*command);
  auto key_text = string_value(*key);
  if (!command_text || !key_text) return;
  message.command = std::move(*command_text);
  message.key = std::move(*key_text);
}

BridgeMessage read_message(std::string_view text, bool padded) {
  BridgeMessage message{std::nullopt, {}, json::object()};
  auto document = parse_document(text, padded);
  if (!document) {
    message.args = std::unexpected(std::move(document.error()));
    read_envelope_start(text, message);
    return message;
  }
  if (!document->is_object()) return message;
  auto& fields = document->get_ref<json::object_t&>();
  if (auto key = fields.find("key"); key != fields.end() && key->second.is_string()) {
    message.key = std::move(key->second.get_ref<std::string&>());
  }
  if (auto command = fields.find("cmd"); command != fields.end() && command->second.is_string()) {
    message.command = std::move(command->second.get_ref<std::string&>());
  }
  if (auto args = fields.find("args"); args != fields.end()) message.args = std::move(args->second);
  return message;
}

}  // namespace

BridgeMessage read_bridge_message(std::string_view text) {
  // An empty message may come as no text at all; the readers below copy and search their input.
  if (text.data() == nullptr) text = std::string_view("");
  return read_message(text, false);
}

BridgeMessage read_padded_bridge_message(std::string_view text) {
  return read_message(text, true);
}

std::string unreadable_message_text(std::string_view command, std::string_view cause) {
  std::string text = "invalid message for command `";
  text.append(command).append("`: ").append(cause);
  return text;
}

}  // namespace shell
