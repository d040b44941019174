// Regexp groups are ECMAScript regular expressions read with the "v" flag; ICU's engine runs them.
// The two dialects agree on the structure (alternation, groups, lookaround, quantifiers, set
// operations) but not on several atoms, so every atom is rewritten into an ICU form with the
// ECMAScript meaning: "\d", "\w", "\s" and "\b" are ASCII/ECMAScript sets rather than Unicode
// ones, "." excludes only the four ECMAScript line terminators, "$" is the very end of the input,
// and literal characters are written as \x{...} so that ICU-only syntax can never come into play.
// Constructs that ECMAScript rejects (ICU-only escapes such as "\H", unknown "(?" groups, lone
// "{", quantified lookarounds) are rejected here, since ICU would accept some of them.

#include <charconv>

#include "urlpattern_internal.h"

namespace web::urlpattern {
namespace {

constexpr std::string_view kDigit = "[0-9]";
constexpr std::string_view kNotDigit = "[^0-9]";
constexpr std::string_view kWord = "[0-9A-Za-z_]";
constexpr std::string_view kNotWord = "[^0-9A-Za-z_]";
constexpr std::string_view kSpace =
    "[\\x{9}-\\x{d}\\x{20}\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}"
    "\\x{205f}\\x{3000}\\x{feff}]";
constexpr std::string_view kNotSpace =
    "[^\\x{9}-\\x{d}\\x{20}\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}"
    "\\x{205f}\\x{3000}\\x{feff}]";
constexpr std::string_view kWordBoundary =
    "(?:(?<=[0-9A-Za-z_])(?![0-9A-Za-z_])|(?<![0-9A-Za-z_])(?=[0-9A-Za-z_]))";
constexpr std::string_view kNotWordBoundary =
    "(?:(?<=[0-9A-Za-z_])(?=[0-9A-Za-z_])|(?<![0-9A-Za-z_])(?![0-9A-Za-z_]))";
constexpr std::string_view kNothing = "[^\\x{0}-\\x{10ffff}]";

// Nested character classes are parsed recursively; deeper nesting than this is refused rather
// than allowed to exhaust the stack.
constexpr int kMaxClassNesting = 64;

constexpr std::string_view kSyntaxCharacters = "^$\\.*+?()[]{}|";
constexpr std::string_view kClassSetSyntaxCharacters = "()[]{}/-\\|";
constexpr std::string_view kClassSetReservedPunctuators = "&-!#%,:;<=>@`~";
constexpr std::string_view kClassSetDoublePunctuators = "&!#$%*+,.:;<=>?@^`~";

bool contains(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_code_point(char32_t c, std::string& out) {
  char buffer[8];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::uint32_t>(c), 16);
  out += "\\x{";
  out.append(buffer, end);
  out += '}';
}

// Inside an ICU set, ASCII letters and digits stand for themselves; the rest is escaped.
void append_class_member(char32_t c, std::string& out) {
  if (c < 0x80 && (is_ascii_letter(static_cast<char>(c)) || is_digit(static_cast<char>(c)))) {
    out += static_cast<char>(c);
  } else {
    append_code_point(c, out);
  }
}

// One operand of a character class: a single character, or a set in ICU syntax. A character or a
// range is also kept without its brackets (`members`), so that a union of them is written as one
// flat ICU set: ICU parses a nested set as a set of its own, which costs every compile.
struct ClassOperand {
  bool is_character = false;
  char32_t character = 0;
  std::string set;
  std::string members;
};

class Translator {
 public:
  Translator(std::string_view source, bool capture, std::string& out)
      : source_(source), out_(out), capture_(capture) {}

  std::expected<RegexpTranslation, Error> run() {
    std::vector<bool> open_groups;  // true for a lookaround, which takes no quantifier
    bool quantifiable = false;
    while (position_ < source_.size()) {
      const char c = source_[position_++];
      switch (c) {
        case '|':
          out_ += '|';
          quantifiable = false;
          break;
        case '(':
          if (auto opened = open_group(open_groups); !opened) return std::unexpected(opened.error());
          quantifiable = false;
          break;
        case ')':
          if (open_groups.empty()) return fail("unmatched \")\"");
          quantifiable = !open_groups.back();
          open_groups.pop_back();
          out_ += ')';
          break;
        case '^':
          out_ += '^';
          quantifiable = false;
          break;
        case '$':
          out_ += "\\z";
          quantifiable = false;
          break;
        case '.':
          out_ += kIcuNotLineTerminator;
          quantifiable = true;
          break;
        case '*':
        case '+':
        case '?':
          if (!quantifiable) return fail("nothing to repeat");
          out_ += c;
          lazy_suffix();
          quantifiable = false;
          break;
        case '{':
          if (!quantifiable) return fail("nothing to repeat");
          if (auto counted = counted_repetition(); !counted) return std::unexpected(counted.error());
          quantifiable = false;
          break;
        case '}':
        case ']':
          return fail(std::string("lone \"") + c + "\"");
        case '[': {
          auto set = character_class(1);
          if (!set) return std::unexpected(set.error());
          out_ += *set;
          quantifiable = true;
          break;
        }
        case '\\': {
          auto assertion = atom_escape();
          if (!assertion) return std::unexpected(assertion.error());
          quantifiable = !*assertion;
          break;
        }
        default:
          --position_;
          append_literal(next_code_point(source_, position_));
          quantifiable = true;
      }
    }
    if (!open_groups.empty()) return fail("unclosed group");
    return RegexpTranslation{captures_, needs_captures_};
  }

 private:
  std::unexpected<Error> fail(std::string what) const {
    return std::unexpected(Error{"invalid regular expression \"" + std::string(source_) +
                                 "\": " + std::move(what)});
  }

  bool at(std::size_t ahead, char c) const {
    return position_ + ahead < source_.size() && source_[position_ + ahead] == c;
  }

  bool consume(std::string_view text) {
    if (source_.substr(position_).starts_with(text)) {
      position_ += text.size();
      return true;
    }
    return false;
  }

  void append_literal(char32_t c) {
    if (c < 0x80 && is_ascii_letter(static_cast<char>(c))) {
      out_ += static_cast<char>(c);
    } else {
      append_code_point(c, out_);
    }
  }

  // Without captures, every loop is made lazy: see generate_regular_expression.
  void lazy_suffix() {
    if (consume("?") || !capture_) out_ += '?';
  }

  std::expected<void, Error> open_group(std::vector<bool>& open_groups) {
    if (!at(0, '?')) {
      ++captures_;
      out_ += capture_ ? "(" : "(?:";
      open_groups.push_back(false);
      return {};
    }
    for (std::string_view lookaround : {"?=", "?!", "?<=", "?<!"}) {
      if (consume(lookaround)) {
        out_ += '(';
        out_ += lookaround;
        open_groups.push_back(true);
        return {};
      }
    }
    if (consume("?:")) {
      out_ += "(?:";
      open_groups.push_back(false);
      return {};
    }
    if (consume("?<")) {
      auto name = group_name();
      if (!name) return std::unexpected(name.error());
      ++captures_;
      // ICU checks the names (no two alike), so they stay even where nothing reads the groups.
      needs_captures_ = true;
      out_ += "(?<" + *name + ">";
      open_groups.push_back(false);
      return {};
    }
    return fail("unsupported group \"(?\"");
  }

  // Reads "name>" of a group name and gives ICU's form of it: ICU accepts only ASCII letters and
  // digits, so the name's bytes are spelt out in hexadecimal behind a letter.
  std::expected<std::string, Error> group_name() {
    std::string icu_name = "n";
    bool first = true;
    while (position_ < source_.size() && source_[position_] != '>') {
      const char c = source_[position_++];
      if ((c & 0x80) != 0 || !is_valid_name_code_point(static_cast<unsigned char>(c), first)) {
        return fail("invalid group name");
      }
      first = false;
      char buffer[2] = {"0123456789abcdef"[(c >> 4) & 0xF], "0123456789abcdef"[c & 0xF]};
      icu_name.append(buffer, 2);
    }
    if (first || !consume(">")) return fail("invalid group name");
    return icu_name;
  }

  // "{n}", "{n,}" or "{n,m}" after the "{".
  std::expected<void, Error> counted_repetition() {
    auto number = [&]() -> std::optional<std::uint32_t> {
      const std::size_t start = position_;
      while (position_ < source_.size() && is_digit(source_[position_])) ++position_;
      std::uint32_t value = 0;
      auto [end, ec] = std::from_chars(source_.data() + start, source_.data() + position_, value);
      if (start == position_ || ec != std::errc() || value > INT32_MAX) return std::nullopt;
      return value;
    };
    auto low = number();
    if (!low) return fail("malformed or too large counted repetition");
    const bool comma = consume(",");
    std::optional<std::uint32_t> high;
    if (comma && !at(0, '}')) {
      high = number();
      if (!high) return fail("malformed or too large counted repetition");
      if (*high < *low) return fail("numbers out of order in a counted repetition");
    }
    if (!consume("}")) return fail("malformed counted repetition");
    out_ += '{' + std::to_string(*low);
    if (comma) out_ += ',';
    if (high) out_ += std::to_string(*high);
    out_ += '}';
    lazy_suffix();
    return {};
  }

  // After a "\" outside classes; true when it was an assertion ("\b", "\B").
  std::expected<bool, Error> atom_escape() {
    if (position_ == source_.size()) return fail("\"\\\" at the end");
    const char c = source_[position_];
    switch (c) {
      case 'b':
      case 'B':
        ++position_;
        out_ += c == 'b' ? kWordBoundary : kNotWordBoundary;
        return true;
      case 'k': {
        ++position_;
        if (!consume("<")) return fail("\"\\k\" without a group name");
        auto name = group_name();
        if (!name) return std::unexpected(name.error());
        out_ += "\\k<" + *name + ">";
        needs_captures_ = true;
        return false;
      }
      default:
        break;
    }
    if (c >= '1' && c <= '9') {
      needs_captures_ = true;
      out_ += '\\';
      while (position_ < source_.size() && is_digit(source_[position_])) {
        out_ += source_[position_++];
      }
      return false;
    }
    if (auto set = class_escape()) {
      if (!*set) return std::unexpected(set->error());
      out_ += **set;
      return false;
    }
    auto character = character_escape(false);
    if (!character) return std::unexpected(character.error());
    append_literal(*character);
    return false;
  }

  // "\d", "\D", "\s", "\S", "\w", "\W", "\p{...}" and "\P{...}" (the "\" already read); nullopt
  // when the escape is none of these.
  std::optional<std::expected<std::string, Error>> class_escape() {
    switch (source_[position_]) {
      case 'd':
        ++position_;
        return std::string(kDigit);
      case 'D':
        ++position_;
        return std::string(kNotDigit);
      case 's':
        ++position_;
        return std::string(kSpace);
      case 'S':
        ++position_;
        return std::string(kNotSpace);
      case 'w':
        ++position_;
        return std::string(kWord);
      case 'W':
        ++position_;
        return std::string(kNotWord);
      case 'p':
      case 'P':
        return property_escape();
      default:
        return std::nullopt;
    }
  }

  // "\p{Name}" or "\p{Name=Value}"; ICU knows the names that ECMAScript does (and checks them).
  std::expected<std::string, Error> property_escape() {
    const char p = source_[position_++];
    if (!consume("{")) return fail("\"\\p\" without \"{\"");
    const std::size_t start = position_;
    std::size_t equals = std::string_view::npos;
    while (position_ < source_.size() && source_[position_] != '}') {
      const char c = source_[position_];
      if (c == '=' && equals == std::string_view::npos) {
        equals = position_ - start;
      } else if (!is_ascii_letter(c) && !is_digit(c) && c != '_') {
        return fail("malformed property name");
      }
      ++position_;
    }
    const std::string_view body = source_.substr(start, position_ - start);
    if (!consume("}") || body.empty()) return fail("malformed property escape");
    if (equals != std::string_view::npos) {
      const std::string_view name = body.substr(0, equals);
      const bool known = name == "General_Category" || name == "gc" || name == "Script" ||
                         name == "sc" || name == "Script_Extensions" || name == "scx";
      if (!known || equals + 1 == body.size()) return fail("unknown property");
    }
    return std::string("\\") + p + "{" + std::string(body) + "}";
  }

  // A CharacterEscape after "\" (in a class, also "\b" and the reserved punctuators).
  std::expected<char32_t, Error> character_escape(bool in_class) {
    if (position_ == source_.size()) return fail("\"\\\" at the end");
    const char c = source_[position_++];
    switch (c) {
      case 'f':
        return U'\f';
      case 'n':
        return U'\n';
      case 'r':
        return U'\r';
      case 't':
        return U'\t';
      case 'v':
        return U'\v';
      case 'c':
        if (position_ < source_.size() && is_ascii_letter(source_[position_])) {
          return static_cast<char32_t>(source_[position_++] % 32);
        }
        return fail("malformed \"\\c\" escape");
      case '0':
        if (position_ < source_.size() && is_digit(source_[position_])) {
          return fail("octal escapes are not allowed");
        }
        return U'\0';
      case 'x': {
        auto value = hex_digits(2);
        if (!value) return fail("malformed \"\\x\" escape");
        return *value;
      }
      case 'u':
        return unicode_escape();
      default:
        break;
    }
    if (contains(kSyntaxCharacters, c) || c == '/') return static_cast<char32_t>(c);
    if (in_class && c == 'b') return U'\b';
    if (in_class && contains(kClassSetReservedPunctuators, c)) return static_cast<char32_t>(c);
    return fail(std::string("invalid escape \"\\") + c + "\"");
  }

  std::optional<char32_t> hex_digits(int count) {
    if (position_ + count > source_.size()) return std::nullopt;
    char32_t value = 0;
    for (int i = 0; i < count; ++i) {
      const int digit = hex_value(source_[position_ + i]);
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<char32_t>(digit);
    }
    position_ += count;
    return value;
  }

  // "\uXXXX", a surrogate pair of two such escapes, or "\u{X...}".
  std::expected<char32_t, Error> unicode_escape() {
    if (consume("{")) {
      char32_t value = 0;
      const std::size_t start = position_;
      while (position_ < source_.size() && hex_value(source_[position_]) >= 0) {
        value = value * 16 + static_cast<char32_t>(hex_value(source_[position_++]));
        if (value > 0x10FFFF) return fail("code point out of range");
      }
      if (start == position_ || !consume("}")) return fail("malformed \"\\u{\" escape");
      return value;
    }
    auto value = hex_digits(4);
    if (!value) return fail("malformed \"\\u\" escape");
    if (*value >= 0xD800 && *value <= 0xDBFF && source_.substr(position_).starts_with("\\u")) {
      const std::size_t before = position_;
      position_ += 2;
      auto trail = hex_digits(4);
      if (trail && *trail >= 0xDC00 && *trail <= 0xDFFF) {
        return 0x10000 + ((*value - 0xD800) << 10) + (*trail - 0xDC00);
      }
      position_ = before;
    }
    return *value;
  }

  // A class after its "[": the "v" flag's union, intersection ("&&") or subtraction ("--").
  std::expected<std::string, Error> character_class(int depth) {
    if (depth > kMaxClassNesting) return fail("character classes nest too deeply");
    const bool negated = consume("^");
    enum class Operation { none, intersection, subtraction } operation = Operation::none;
    std::vector<ClassOperand> items;  // of a union
    bool has_range = false;
    std::string combined;  // operands of an intersection or subtraction
    while (true) {
      if (position_ == source_.size()) return fail("unclosed \"[\"");
      if (consume("]")) break;
      const bool is_and = source_.substr(position_).starts_with("&&");
      const bool is_minus = source_.substr(position_).starts_with("--");
      if (is_and || is_minus) {
        const Operation kind = is_and ? Operation::intersection : Operation::subtraction;
        if (operation == Operation::none) {
          if (items.size() != 1 || has_range) return fail("misplaced \"&&\" or \"--\"");
          combined = items[0].set;
          operation = kind;
        } else if (operation != kind) {
          return fail("\"&&\" and \"--\" mixed in one class");
        }
        position_ += 2;
        if (is_and && at(0, '&')) return fail("\"&&&\" in a class");
        auto operand = class_operand(depth);
        if (!operand) return std::unexpected(operand.error());
        combined += is_and ? "&&" : "--";
        combined += operand->set;
        continue;
      }
      if (operation != Operation::none) return fail("expected \"&&\" or \"--\"");
      auto operand = class_operand(depth);
      if (!operand) return std::unexpected(operand.error());
      if (operand->is_character && at(0, '-') && !at(1, '-')) {
        ++position_;
        auto last = class_operand(depth);
        if (!last) return std::unexpected(last.error());
        if (!last->is_character) return fail("a class range needs single characters");
        if (last->character < operand->character) return fail("class range out of order");
        std::string range;
        append_class_member(operand->character, range);
        range += '-';
        append_class_member(last->character, range);
        items.push_back({false, 0, "[" + range + "]", range});
        has_range = true;
        continue;
      }
      items.push_back(std::move(*operand));
    }
    if (operation != Operation::none) {
      std::string set = "[" + combined + "]";
      return negated ? "[^" + set + "]" : set;
    }
    if (items.empty()) return std::string(negated ? kIcuAnything : kNothing);
    std::string set = negated ? "[^" : "[";
    for (const ClassOperand& item : items) set += item.members.empty() ? item.set : item.members;
    set += ']';
    return set;
  }

  std::expected<ClassOperand, Error> class_operand(int depth) {
    if (position_ == source_.size()) return fail("unclosed \"[\"");
    const char c = source_[position_];
    if (c == '[') {
      ++position_;
      auto nested = character_class(depth + 1);
      if (!nested) return std::unexpected(nested.error());
      return ClassOperand{false, 0, std::move(*nested)};
    }
    char32_t character;
    if (c == '\\') {
      ++position_;
      if (position_ == source_.size()) return fail("\"\\\" at the end");
      if (auto set = class_escape()) {
        if (!*set) return std::unexpected(set->error());
        return ClassOperand{false, 0, std::move(**set)};
      }
      if (at(0, 'q')) return fail("\"\\q{...}\" strings are not supported");
      auto escaped = character_escape(true);
      if (!escaped) return std::unexpected(escaped.error());
      character = *escaped;
    } else {
      if (contains(kClassSetSyntaxCharacters, c)) {
        return fail(std::string("\"") + c + "\" must be escaped in a class");
      }
      if (contains(kClassSetDoublePunctuators, c) && at(1, c)) {
        return fail(std::string("reserved \"") + c + c + "\" in a class");
      }
      character = next_code_point(source_, position_);
    }
    ClassOperand operand{true, character, "[", {}};
    append_class_member(character, operand.members);
    operand.set += operand.members;
    operand.set += ']';
    return operand;
  }

  std::string_view source_;
  std::string& out_;
  std::size_t position_ = 0;
  // Without captures, plain groups are written "(?:"; backreferences and named groups need them.
  bool capture_;
  int captures_ = 0;
  bool needs_captures_ = false;
};

}  // namespace

void append_icu_literal(std::string_view text, std::string& out) {
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = next_code_point(text, i);
    if (c < 0x80 && is_ascii_letter(static_cast<char>(c))) {
      out += static_cast<char>(c);
    } else {
      append_code_point(c, out);
    }
  }
}

std::expected<RegexpTranslation, Error> translate_regexp(std::string_view source, bool capture,
                                                        std::string& out) {
  return Translator(source, capture, out).run();
}

}  // namespace web::urlpattern
