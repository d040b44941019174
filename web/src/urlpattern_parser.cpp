// The URL Pattern Standard's pattern parser (pattern string -> part list) and its inverse, the
// generation of the normalised pattern string from a part list.

#include <cctype>
#include <unordered_set>

#include "urlpattern_internal.h"

namespace web::urlpattern {
namespace {

// A regexp group whose text is exactly this becomes a full_wildcard part.
constexpr std::string_view kFullWildcardRegexp = ".*";

// An options code point as a string: '\0' is the empty string.
std::string_view code_point_text(const char& c) {
  // The view points at the referenced char itself, so the Options it comes from must outlive the
  // returned view.
  return c == '\0' ? std::string_view() : std::string_view(&c, 1);
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Tests the first code point as an IdentifierPart, not an IdentifierStart, so a leading digit
// counts too.
bool starts_with_name_code_point(std::string_view text) {
  if (text.empty()) return false;
  std::size_t i = 0;
  return is_valid_name_code_point(next_code_point(text, i), false);
}

// Consumes tokens left to right. Fixed text collects in pending_fixed_value_ and is flushed as one
// fixed_text part before each group, so neighbouring text ends up in a single part. Unnamed groups
// are named "0", "1", and so on, in order.
class PatternParser {
 public:
  PatternParser(std::vector<Token> tokens, const Options& options, EncodingCallback encode)
      : tokens_(std::move(tokens)),
        options_(options),
        encode_(encode),
        segment_wildcard_regexp_(segment_wildcard_regexp(options)) {}

  std::expected<std::vector<Part>, Error> run() {
    while (index_ < tokens_.size()) {
      // The first try is the form "char? name? regexp-or-wildcard? modifier?". Example:
      // "/:id(\d+)?" in a path gives one regexp part with prefix "/", name "id" and modifier
      // optional. If no group follows, the consumed char token is used below as fixed text.
      const Token* char_token = try_consume(TokenType::character);
      const Token* name_token = try_consume(TokenType::name);
      const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
      if (name_token || regexp_or_wildcard) {
        std::string_view prefix = char_token ? char_token->value : std::string_view();
        // Only the component's prefix code point ("/" in paths) binds to the group after it.
        if (!prefix.empty() && prefix != code_point_text(options_.prefix)) {
          pending_fixed_value_ += prefix;
          prefix = {};
        }
        if (auto added = maybe_add_part_from_pending_fixed_value(); !added) return fail(added);
        const Token* modifier = try_consume_modifier();
        auto added = add_part(prefix, name_token, regexp_or_wildcard, {}, modifier);
        if (!added) return fail(added);
        continue;
      }
      const Token* fixed_token = char_token;
      if (!fixed_token) fixed_token = try_consume(TokenType::escaped_character);
      if (fixed_token) {
        pending_fixed_value_ += fixed_token->value;
        continue;
      }
      // Braces allow text before and after the group: "{" prefix name? regexp? suffix "}"
      // modifier?.
      if (try_consume(TokenType::open)) {
        const std::string prefix = consume_text();
        name_token = try_consume(TokenType::name);
        regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
        const std::string suffix = consume_text();
        if (!try_consume(TokenType::close)) return unexpected_token("\"}\"");
        const Token* modifier = try_consume_modifier();
        auto added = add_part(prefix, name_token, regexp_or_wildcard, suffix, modifier);
        if (!added) return fail(added);
        continue;
      }
      if (auto added = maybe_add_part_from_pending_fixed_value(); !added) return fail(added);
      // Any other token, such as a stray "}" or modifier, is an error reported with its byte
      // offset. Consuming the end token moves index_ past the last token and ends the loop.
      if (!try_consume(TokenType::end)) return unexpected_token("the end of the pattern");
    }
    return std::move(parts_);
  }

 private:
  static std::unexpected<Error> fail(std::expected<void, Error>& failed) {
    return std::unexpected(std::move(failed.error()));
  }

  std::unexpected<Error> unexpected_token(std::string_view expected) const {
    return std::unexpected(Error{"expected " + std::string(expected) + " at byte " +
                                 std::to_string(tokens_[index_].index)});
  }

  // Advances only on a match, so callers can chain attempts at one position.
  const Token* try_consume(TokenType type) {
    if (tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }

  const Token* try_consume_modifier() {
    if (const Token* token = try_consume(TokenType::other_modifier)) return token;
    return try_consume(TokenType::asterisk);
  }

  const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
    const Token* token = try_consume(TokenType::regexp);
    // An asterisk counts as a wildcard only without a name: in ":name*" it is left for
    // try_consume_modifier.
    if (!name_token && !token) token = try_consume(TokenType::asterisk);
    return token;
  }

  // Gathers plain and escaped characters up to the first token of any other kind.
  std::string consume_text() {
    std::string result;
    while (true) {
      const Token* token = try_consume(TokenType::character);
      if (!token) token = try_consume(TokenType::escaped_character);
      if (!token) return result;
      result += token->value;
    }
  }

  std::expected<std::string, Error> encode(std::string_view text) const {
    // Empty text bypasses the callback and encodes to "".
    if (text.empty()) return std::string();
    return encode_(text);
  }

  std::expected<void, Error> maybe_add_part_from_pending_fixed_value() {
    if (pending_fixed_value_.empty()) return {};
    auto encoded = encode(pending_fixed_value_);
    if (!encoded) return std::unexpected(std::move(encoded.error()));
    // The pending text is cleared only after encoding succeeds.
    pending_fixed_value_.clear();
    parts_.push_back({PartType::fixed_text, std::move(*encoded)});
    return {};
  }

  std::expected<void, Error> add_part(std::string_view prefix, const Token* name_token,
                                      const Token* regexp_or_wildcard, std::string_view suffix,
                                      const Token* modifier_token) {
    Modifier modifier = Modifier::none;
    if (modifier_token) {
      if (modifier_token->value == "?") modifier = Modifier::optional;
      if (modifier_token->value == "*") modifier = Modifier::zero_or_more;
      if (modifier_token->value == "+") modifier = Modifier::one_or_more;
    }
    // "{abc}" with no group and no modifier merges into the surrounding fixed text.
    if (!name_token && !regexp_or_wildcard && modifier == Modifier::none) {
      // A plain "{text}" merges with the fixed text around it.
      pending_fixed_value_ += prefix;
      return {};
    }
    if (auto added = maybe_add_part_from_pending_fixed_value(); !added) return added;
    if (!name_token && !regexp_or_wildcard) {
      // "{text}?": fixed text under a modifier stands alone.
      if (prefix.empty()) return {};
      auto encoded = encode(prefix);
      if (!encoded) return std::unexpected(std::move(encoded.error()));
      parts_.push_back({PartType::fixed_text, std::move(*encoded), modifier});
      return {};
    }
    // Going through the regexp text first makes "(.*)" the same as "*", and "([^\/]+?)" in a path
    // the same as ":name".
    std::string regexp_value;
    if (!regexp_or_wildcard) {
      regexp_value = segment_wildcard_regexp_;
    } else if (regexp_or_wildcard->type == TokenType::asterisk) {
      regexp_value = kFullWildcardRegexp;
    } else {
      regexp_value = regexp_or_wildcard->value;
    }
    PartType type = PartType::regexp;
    // With path options the segment wildcard regexp is "[^\/]+?". So ":id" and an explicit
    // "([^\/]+?)" both become segment_wildcard parts, and "(.*)" and "*" both become full_wildcard
    // parts, with empty values.
    if (regexp_value == segment_wildcard_regexp_) {
      type = PartType::segment_wildcard;
      regexp_value.clear();
    } else if (regexp_value == kFullWildcardRegexp) {
      type = PartType::full_wildcard;
      regexp_value.clear();
    }
    std::string name;
    if (name_token) {
      name = name_token->value;
    } else {
      // The counter advances only for unnamed groups, so in ":a(x)(y)" the two regexp groups after
      // :a are named "0" and "1".
      name = std::to_string(next_numeric_name_++);
    }
    if (!is_new_name(name)) {
      return std::unexpected(Error{"duplicate group name \"" + name + "\""});
    }
    auto encoded_prefix = encode(prefix);
    if (!encoded_prefix) return std::unexpected(std::move(encoded_prefix.error()));
    auto encoded_suffix = encode(suffix);
    if (!encoded_suffix) return std::unexpected(std::move(encoded_suffix.error()));
    parts_.push_back({type, std::move(regexp_value), modifier, std::move(name),
                      std::move(*encoded_prefix), std::move(*encoded_suffix)});
    return {};
  }

  // Most patterns have a group or two, where a look through the parts costs less than a hash set;
  // a long pattern may have many groups, too many to compare one by one.
  bool is_new_name(const std::string& name) {
    constexpr std::size_t kMostCompared = 8;
    if (names_.empty()) {
      std::size_t groups = 0;
      for (const Part& part : parts_) {
        if (part.type == PartType::fixed_text) continue;
        if (part.name == name) return false;
        ++groups;
      }
      if (groups < kMostCompared) return true;
      for (const Part& part : parts_) {
        if (part.type != PartType::fixed_text) names_.insert(part.name);
      }
    }
    return names_.insert(name).second;
  }

  std::vector<Token> tokens_;
  Options options_;
  EncodingCallback encode_;
  std::string segment_wildcard_regexp_;
  std::vector<Part> parts_;
  // The names used so far; a long pattern may have many groups, too many to compare one by one.
  std::unordered_set<std::string> names_;
  std::string pending_fixed_value_;
  std::size_t index_ = 0;
  unsigned next_numeric_name_ = 0;
};

}  // namespace

std::string_view modifier_text(Modifier modifier) noexcept {
  switch (modifier) {
    case Modifier::zero_or_more:
      return "*";
    case Modifier::optional:
      return "?";
    case Modifier::one_or_more:
      return "+";
    case Modifier::none:
      break;
  }
  return {};
}

// The "." delimiter gives "[^\.]+?". With no delimiter the result is "[^]+?".
std::string segment_wildcard_regexp(const Options& options) {
  std::string result = "[^";
  if (options.delimiter != '\0') {
    // The delimiters in use ("." and "/") are both characters that the escaping covers.
    result += '\\';
    result += options.delimiter;
  }
  result += "]+?";
  return result;
}

std::expected<std::vector<Part>, Error> parse_pattern_string(std::string_view input,
                                                             const Options& options,
                                                             EncodingCallback encode) {
  auto tokens = tokenize(input, TokenizePolicy::strict);
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  return PatternParser(std::move(*tokens), options, encode).run();
}

std::string escape_pattern_string(std::string_view input) {
  std::string result;
  result.reserve(input.size());
  // Works byte by byte. UTF-8 lead and continuation bytes are all at least 0x80, so they never
  // match a syntax character.
  for (char c : input) {
    if (is_pattern_syntax(c)) result += '\\';
    result += c;
  }
  return result;
}

std::string generate_pattern_string(const std::vector<Part>& parts, const Options& options) {
  std::string result;
  const std::string_view prefix_code_point = code_point_text(options.prefix);
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const Part& part = parts[index];
    const Part* previous = index > 0 ? &parts[index - 1] : nullptr;
    const Part* next = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
    if (part.type == PartType::fixed_text) {
      if (part.modifier == Modifier::none) {
        result += escape_pattern_string(part.value);
        continue;
      }
      result += '{';
      result += escape_pattern_string(part.value);
      result += '}';
      result += modifier_text(part.modifier);
      continue;
    }
    // Generated names start with a digit and are not written out; the group's regexp or "*" stands
    // for them.
    const bool custom_name = !is_ascii_digit(part.name[0]);
    bool needs_grouping =
        !part.suffix.empty() || (!part.prefix.empty() && part.prefix != prefix_code_point);
    // ":foo" followed by text or a group that would read as part of the name needs braces.
    if (!needs_grouping && custom_name && part.type == PartType::segment_wildcard &&
        part.modifier == Modifier::none && next && next->prefix.empty() && next->suffix.empty()) {
      if (next->type == PartType::fixed_text) {
        needs_grouping = starts_with_name_code_point(next->value);
      } else {
        needs_grouping = is_ascii_digit(next->name[0]);
      }
    }
    // In a path, fixed text "a/" followed by ":b" with no prefix would read back with "/" as the
    // prefix of :b, so the group is written as "a/{:b}".
    if (!needs_grouping && part.prefix.empty() && previous &&
        previous->type == PartType::fixed_text && !prefix_code_point.empty() &&
        previous->value.ends_with(prefix_code_point)) {
      needs_grouping = true;
    }
    if (needs_grouping) result += '{';
    result += escape_pattern_string(part.prefix);
    if (custom_name) {
      result += ':';
      result += part.name;
    }
    if (part.type == PartType::regexp) {
      result += '(';
      result += part.value;
      result += ')';
    } else if (part.type == PartType::segment_wildcard && !custom_name) {
      result += '(';
      result += segment_wildcard_regexp(options);
      result += ')';
    } else if (part.type == PartType::full_wildcard) {
      // A "*" right after a group with no modifier would read as that group's modifier, so the
      // wildcard is written as "(.*)" instead.
      if (!custom_name && (!previous || previous->type == PartType::fixed_text ||
                           previous->modifier != Modifier::none || needs_grouping ||
                           !part.prefix.empty())) {
        result += '*';
      } else {
        result += '(';
        result += kFullWildcardRegexp;
        result += ')';
      }
    }
    // A suffix starting with a name code point, as in name "a" with suffix "b", gets a backslash
    // so that "{:a\b}" does not read back as a name "ab".
    if (part.type == PartType::segment_wildcard && custom_name && !part.suffix.empty() &&
        starts_with_name_code_point(part.suffix)) {
      result += '\\';
    }
    result += escape_pattern_string(part.suffix);
    if (needs_grouping) result += '}';
    result += modifier_text(part.modifier);
  }
  return result;
}

}  // namespace web::urlpattern
