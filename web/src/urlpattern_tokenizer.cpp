// The URL Pattern Standard's tokenizer, over UTF-8 with byte positions.

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "urlpattern_internal.h"

namespace web::urlpattern {

char32_t next_code_point(std::string_view text, std::size_t& index) noexcept {
  UChar32 c;
  auto i = static_cast<std::int32_t>(index);
  U8_NEXT(text.data(), i, static_cast<std::int32_t>(text.size()), c);
  index = static_cast<std::size_t>(i);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

bool is_valid_name_code_point(char32_t code_point, bool first) noexcept {
  const auto c = static_cast<UChar32>(code_point);
  if (c == '$' || c == '_') return true;
  // Names are nearly always ASCII, where the two properties are the letters (and the digits).
  if (c < 0x80) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return letter || (!first && c >= '0' && c <= '9');
  }
  if (first) return u_hasBinaryProperty(c, UCHAR_ID_START);
  return c == 0x200C || c == 0x200D || u_hasBinaryProperty(c, UCHAR_ID_CONTINUE);
}

namespace {

class Tokenizer {
 public:
  Tokenizer(std::string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  std::expected<std::vector<Token>, Error> run() {
    tokens_.reserve(input_.size() + 1);  // a token takes at least one byte, the end none
    while (index_ < input_.size()) {
      seek_and_get_next_code_point(index_);
      switch (code_point_) {
        case '*':
          add_token_with_default_position_and_length(TokenType::asterisk);
          continue;
        case '+':
        case '?':
          add_token_with_default_position_and_length(TokenType::other_modifier);
          continue;
        case '\\':
          escaped_character();
          continue;
        case '{':
          add_token_with_default_position_and_length(TokenType::open);
          continue;
        case '}':
          add_token_with_default_position_and_length(TokenType::close);
          continue;
        case ':':
          name();
          continue;
        case '(':
          regexp();
          continue;
        default:
          add_token_with_default_position_and_length(TokenType::character);
      }
    }
    if (!error_.message.empty()) return std::unexpected(std::move(error_));
    add_token_with_default_length(TokenType::end, index_, index_);
    return std::move(tokens_);
  }

 private:
  void get_next_code_point() { code_point_ = next_code_point(input_, next_index_); }

  void seek_and_get_next_code_point(std::size_t index) {
    next_index_ = index;
    get_next_code_point();
  }

  void add_token(TokenType type, std::size_t next_position, std::size_t value_position,
                 std::size_t value_length) {
    tokens_.push_back({type, index_, input_.substr(value_position, value_length)});
    index_ = next_position;
  }

  void add_token_with_default_length(TokenType type, std::size_t next_position,
                                     std::size_t value_position) {
    add_token(type, next_position, value_position, next_position - value_position);
  }

  void add_token_with_default_position_and_length(TokenType type) {
    add_token_with_default_length(type, next_index_, index_);
  }

  // Strict tokenizing stops at the first error; lenient tokenizing marks the spot and goes on.
  void tokenizing_error(std::size_t next_position, std::size_t value_position,
                        std::string_view what) {
    if (policy_ == TokenizePolicy::strict) {
      error_.message = std::string(what) + " at byte " + std::to_string(index_);
      index_ = input_.size();
      return;
    }
    add_token_with_default_length(TokenType::invalid_character, next_position, value_position);
  }

  void escaped_character() {
    if (next_index_ == input_.size()) {
      tokenizing_error(next_index_, index_, "pattern ends with a lone \"\\\"");
      return;
    }
    const std::size_t escaped_index = next_index_;
    get_next_code_point();
    add_token_with_default_length(TokenType::escaped_character, next_index_, escaped_index);
  }

  void name() {
    std::size_t name_position = next_index_;
    const std::size_t name_start = name_position;
    while (name_position < input_.size()) {
      seek_and_get_next_code_point(name_position);
      if (!is_valid_name_code_point(code_point_, name_position == name_start)) break;
      name_position = next_index_;
    }
    if (name_position <= name_start) {
      tokenizing_error(name_start, index_, "\":\" without a group name");
      return;
    }
    add_token_with_default_length(TokenType::name, name_position, name_start);
  }

  void regexp() {
    int depth = 1;
    std::size_t regexp_position = next_index_;
    const std::size_t regexp_start = regexp_position;
    auto fail = [&](std::string_view what) { tokenizing_error(regexp_start, index_, what); };
    while (regexp_position < input_.size()) {
      seek_and_get_next_code_point(regexp_position);
      if (code_point_ > 0x7F) return fail("non-ASCII character in a regexp group");
      if (regexp_position == regexp_start && code_point_ == '?') {
        return fail("regexp group starts with \"?\"");
      }
      if (code_point_ == '\\') {
        if (next_index_ == input_.size()) return fail("regexp group ends with a lone \"\\\"");
        get_next_code_point();
        if (code_point_ > 0x7F) return fail("non-ASCII character in a regexp group");
        regexp_position = next_index_;
        continue;
      }
      if (code_point_ == ')') {
        if (--depth == 0) {
          regexp_position = next_index_;
          break;
        }
      } else if (code_point_ == '(') {
        ++depth;
        if (next_index_ == input_.size()) return fail("unclosed regexp group");
        const std::size_t temporary_position = next_index_;
        get_next_code_point();
        // Capturing groups inside a regexp group would shift the numbering of the others.
        if (code_point_ != '?') return fail("capturing group inside a regexp group");
        next_index_ = temporary_position;
      }
      regexp_position = next_index_;
    }
    if (depth != 0) return fail("unclosed regexp group");
    const std::size_t regexp_length = regexp_position - regexp_start - 1;
    if (regexp_length == 0) return fail("empty regexp group");
    add_token(TokenType::regexp, regexp_position, regexp_start, regexp_length);
  }

  std::string_view input_;
  TokenizePolicy policy_;
  std::vector<Token> tokens_;
  std::size_t index_ = 0;
  std::size_t next_index_ = 0;
  char32_t code_point_ = 0;
  Error error_;
};

}  // namespace

std::expected<std::vector<Token>, Error> tokenize(std::string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

}  // namespace web::urlpattern
