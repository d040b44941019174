// The URL Pattern Standard's "parse a constructor string": a state machine over lenient tokens that
// finds where each component's pattern begins and ends in "https://user@*.example.com:*/p?q#h".

#include "urlpattern_internal.h"
#include "web/url.h"
#include "web/utf8.h"

namespace web {
namespace {

using urlpattern::Token;
using urlpattern::TokenType;

// The states a constructor string moves through. component_of maps every state except init,
// authority and done to a field of the result. The authority state is tentative: it only looks
// ahead, then rewinds into username or hostname.
enum class State : std::uint8_t {
  init,
  protocol,
  authority,
  username,
  password,
  hostname,
  port,
  pathname,
  search,
  hash,
  done,
};

// A fold over the listed states that is true when `state` equals any of them.
template <typename... States>
bool is_one_of(State state, States... states) {
  return ((state == states) || ...);
}

// Walks the tokens once, with rewinds. component_start_ marks the first token of the current
// component, and each change_state writes the input text from there up to the current token into
// the component of the state being left.
class ConstructorStringParser {
 public:
  // Only a view of the input is kept, so the input must outlive the parser: make_component_string
  // slices it by the tokens' byte offsets.
  ConstructorStringParser(std::string_view input, std::vector<Token> tokens)
      : input_(input), tokens_(std::move(tokens)) {}

  std::expected<UrlPatternInit, Error> run() {
    while (token_index_ < tokens_.size()) {
      // change_state and rewind set the increment to 0, so the loop re-examines the token where
      // the new component starts instead of stepping past it.
      token_increment_ = 1;
      if (tokens_[token_index_].type == TokenType::end) {
        if (state_ == State::init) {
          // No protocol terminator: a relative pattern, starting at a hash, a search or a path.
          rewind();
          // For example, "/p?q" never meets ":". At the end it rewinds to token 0, and "/" is
          // neither prefix, so it rescans from 0 as a pathname, and the "?" then switches to
          // search.
          if (is_hash_prefix()) {
            change_state(State::hash, 1);
          } else if (is_search_prefix()) {
            change_state(State::search, 1);
          } else {
            change_state(State::pathname, 0);
          }
          token_index_ += token_increment_;
          continue;
        }
        if (state_ == State::authority) {
          // No "@" came, so there is no username or password.
          rewind_and_set_state(State::hostname);
          token_index_ += token_increment_;
          continue;
        }
        // Entering done writes the last component, ending at the end token's offset.
        change_state(State::done, 0);
        break;
      }
      // Component boundaries never fall inside "{...}".
      if (tokens_[token_index_].type == TokenType::open) {
        ++group_depth_;
        token_index_ += token_increment_;
        continue;
      }
      if (group_depth_ > 0) {
        // The closing "}" is not skipped: it falls through to step(). Since it is not a character
        // token, it matches none of the prefixes.
        if (tokens_[token_index_].type == TokenType::close) {
          --group_depth_;
        } else {
          token_index_ += token_increment_;
          continue;
        }
      }
      // Only the protocol state can fail, when compiling the protocol text fails.
      if (auto stepped = step(); !stepped) return std::unexpected(std::move(stepped.error()));
      token_index_ += token_increment_;
    }
    // A host without a port means the default port, not any port.
    if (result_.hostname && !result_.port) result_.port = "";
    return std::move(result_);
  }

 private:
  std::expected<void, Error> step() {
    switch (state_) {
      case State::init:
        // Rewinds to the start (token 0), so the protocol state rescans the same tokens and stops
        // at this same ":".
        if (is_non_special_pattern_char(token_index_, ":")) rewind_and_set_state(State::protocol);
        break;
      case State::protocol:
        if (is_non_special_pattern_char(token_index_, ":")) {
          if (auto computed = compute_protocol_matches_special_scheme(); !computed) return computed;
          State next_state = State::pathname;
          std::size_t skip = 1;
          if (next_is_authority_slashes()) {
            next_state = State::authority;
            skip = 3;
          } else if (protocol_matches_special_scheme_) {
            next_state = State::authority;
          }
          change_state(next_state, skip);
        }
        break;
      case State::authority:
        // An "@" means the text since "//" holds user info, so it is rescanned as a username. A
        // path, search or hash start first means there is none, so it is rescanned as a hostname.
        if (is_non_special_pattern_char(token_index_, "@")) {
          rewind_and_set_state(State::username);
        } else if (is_pathname_start() || is_search_prefix() || is_hash_prefix()) {
          rewind_and_set_state(State::hostname);
        }
        break;
      case State::username:
        if (is_non_special_pattern_char(token_index_, ":")) {
          change_state(State::password, 1);
        } else if (is_non_special_pattern_char(token_index_, "@")) {
          change_state(State::hostname, 1);
        }
        break;
      case State::password:
        if (is_non_special_pattern_char(token_index_, "@")) change_state(State::hostname, 1);
        break;
      case State::hostname:
        // Tracks brackets so that the colons of an IPv6 literal such as "[::1]:8080" are not read
        // as the port separator. Only the colon after "]" starts the port.
        if (is_non_special_pattern_char(token_index_, "[")) {
          ++hostname_ipv6_bracket_depth_;
        } else if (is_non_special_pattern_char(token_index_, "]")) {
          --hostname_ipv6_bracket_depth_;
        } else if (is_non_special_pattern_char(token_index_, ":") &&
                   hostname_ipv6_bracket_depth_ == 0) {
          change_state(State::port, 1);
        } else {
          leave_for_path_search_or_hash();
        }
        break;
      case State::port:
        // Every token stays in the port until a path, search or hash start.
        leave_for_path_search_or_hash();
        break;
      case State::pathname:
        if (is_search_prefix()) {
          change_state(State::search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::hash, 1);
        }
        break;
      case State::search:
        if (is_hash_prefix()) change_state(State::hash, 1);
        break;
      case State::hash:
      case State::done:
        break;
    }
    return {};
  }

  // A "/" belongs to the pathname, so the skip is 0; the "?" and "#" prefixes are skipped with 1.
  void leave_for_path_search_or_hash() {
    if (is_pathname_start()) {
      change_state(State::pathname, 0);
    } else if (is_search_prefix()) {
      change_state(State::search, 1);
    } else if (is_hash_prefix()) {
      change_state(State::hash, 1);
    }
  }

  // Returns a pointer into result_, or null for states that fill no component.
  std::optional<std::string>* component_of(State state) {
    switch (state) {
      case State::protocol:
        return &result_.protocol;
      case State::username:
        return &result_.username;
      case State::password:
        return &result_.password;
      case State::hostname:
        return &result_.hostname;
      case State::port:
        return &result_.port;
      case State::pathname:
        return &result_.pathname;
      case State::search:
        return &result_.search;
      case State::hash:
        return &result_.hash;
      case State::init:
      case State::authority:
      case State::done:
        break;
    }
    return nullptr;
  }

  void change_state(State new_state, std::size_t skip) {
    if (std::optional<std::string>* component = component_of(state_)) {
      *component = make_component_string();
    }
    if (state_ != State::init && new_state != State::done) {
      // Components between the last one written and the next one are empty, not wildcards.
      if (is_one_of(state_, State::protocol, State::authority, State::username, State::password) &&
          is_one_of(new_state, State::port, State::pathname, State::search, State::hash) &&
          !result_.hostname) {
        result_.hostname = "";
      }
      if (is_one_of(state_, State::protocol, State::authority, State::username, State::password,
                    State::hostname, State::port) &&
          is_one_of(new_state, State::search, State::hash) && !result_.pathname) {
        result_.pathname = protocol_matches_special_scheme_ ? "/" : "";
      }
      if (is_one_of(state_, State::protocol, State::authority, State::username, State::password,
                    State::hostname, State::port, State::pathname) &&
          new_state == State::hash && !result_.search) {
        result_.search = "";
      }
    }
    state_ = new_state;
    token_index_ += skip;
    // After the skip, the new component starts at the token after its prefix.
    component_start_ = token_index_;
    token_increment_ = 0;
  }

  void rewind() {
    token_index_ = component_start_;
    token_increment_ = 0;
  }

  void rewind_and_set_state(State state) {
    rewind();
    state_ = state;
  }

  // An index past the end yields the last token, so lookahead such as token_index_ + 2 stays in
  // bounds.
  const Token& safe_token(std::size_t index) const {
    return index < tokens_.size() ? tokens_[index] : tokens_.back();
  }

  bool is_non_special_pattern_char(std::size_t index, std::string_view value) const {
    const Token& token = safe_token(index);
    // Needs an exact value match from a character-like token. The same text as a modifier, name or
    // regexp token does not count.
    if (token.value != value) return false;
    return token.type == TokenType::character || token.type == TokenType::escaped_character ||
           token.type == TokenType::invalid_character;
  }

  bool next_is_authority_slashes() const {
    return is_non_special_pattern_char(token_index_ + 1, "/") &&
           is_non_special_pattern_char(token_index_ + 2, "/");
  }

  bool is_pathname_start() const { return is_non_special_pattern_char(token_index_, "/"); }

  bool is_hash_prefix() const { return is_non_special_pattern_char(token_index_, "#"); }

  // A "?" is a modifier after a group and a search prefix anywhere else.
  bool is_search_prefix() const {
    if (is_non_special_pattern_char(token_index_, "?")) return true;
    // A "?" token that is not a character is a modifier token. After a name, regexp, "}" or "*" it
    // modifies that ("/:id?" stays in the path); anywhere else it starts the search.
    if (tokens_[token_index_].value != "?") return false;
    if (token_index_ == 0) return true;
    const TokenType previous = safe_token(token_index_ - 1).type;
    return previous != TokenType::name && previous != TokenType::regexp &&
           previous != TokenType::close && previous != TokenType::asterisk;
  }

  std::string make_component_string() const {
    const std::size_t start = safe_token(component_start_).index;
    const std::size_t end = tokens_[token_index_].index;
    return std::string(input_.substr(start, end - start));
  }

  // Whether the protocol can be special decides if an authority and a "/" path follow.
  std::expected<void, Error> compute_protocol_matches_special_scheme() {
    // The protocol text is compiled as a full pattern, so any error in it fails the whole
    // constructor string.
    auto protocol = urlpattern::compile_component(
        make_component_string(), &urlpattern::canonical_protocol, urlpattern::kDefaultOptions);
    if (!protocol) return std::unexpected(std::move(protocol.error()));
    if (urlpattern::protocol_component_matches_special_scheme(*protocol)) {
      // Only ever set to true, so the choice stays fixed for the rest of the parse.
      protocol_matches_special_scheme_ = true;
    }
    return {};
  }

  std::string_view input_;
  std::vector<Token> tokens_;
  UrlPatternInit result_;
  std::size_t component_start_ = 0;
  std::size_t token_index_ = 0;
  std::size_t token_increment_ = 1;
  int group_depth_ = 0;
  int hostname_ipv6_bracket_depth_ = 0;
  bool protocol_matches_special_scheme_ = false;
  State state_ = State::init;
};

}  // namespace

std::expected<UrlPatternInit, Error> parse_constructor_string(std::string_view input) {
  // The tokens' byte offsets and the code point decoding in the tokenizer assume valid UTF-8, so
  // it is checked before tokenizing.
  if (!web::is_valid_utf8(input)) {
    return std::unexpected(Error{"URL pattern is not valid UTF-8"});
  }
  auto tokens = urlpattern::tokenize(input, urlpattern::TokenizePolicy::lenient);
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  return ConstructorStringParser(input, std::move(*tokens)).run();
}

}  // namespace web
