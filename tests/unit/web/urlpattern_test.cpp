#include "web/url_pattern.h"

#include <gtest/gtest.h>
#include <unicode/regex.h>

#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "match_case.h"
#include "urlpattern_internal.h"
#include "web/url.h"

namespace web {

// Lets failed comparisons show the components.
void PrintTo(const UrlPatternInit& init, std::ostream* out) {
  const std::optional<std::string>* members[] = {&init.protocol, &init.username, &init.password,
                                                 &init.hostname, &init.port,     &init.pathname,
                                                 &init.search,   &init.hash};
  *out << "{";
  for (const auto* member : members) *out << (*member ? "\"" + **member + "\"" : "-") << " ";
  *out << "}";
}

}  // namespace web

namespace {

// The access grants' four remote origins, as their caller compiles them: the constructor string
// with search and hash "*" and a missing, empty or "/" path made "*".
web::UrlPattern origin_pattern(std::string_view text) {
  auto init = web::parse_constructor_string(text);
  EXPECT_TRUE(init.has_value()) << text;
  if (!init->search || init->search->empty()) init->search = "*";
  if (!init->hash || init->hash->empty()) init->hash = "*";
  if (!init->pathname || init->pathname->empty() || *init->pathname == "/") init->pathname = "*";
  auto pattern = web::UrlPattern::compile(*init);
  EXPECT_TRUE(pattern.has_value()) << text << ": " << pattern.error().message;
  return *pattern;
}

struct OriginCase {
  std::string_view pattern;
  std::string_view url;
  bool matches;
};

std::ostream& operator<<(std::ostream& out, const OriginCase& c) {
  return out << match_case::label(c.pattern, c.url);
}

class OriginPatterns : public testing::TestWithParam<OriginCase> {};

TEST_P(OriginPatterns, MatchEveryComponent) {
  const OriginCase& c = GetParam();
  const web::UrlPattern pattern = origin_pattern(c.pattern);
  auto url = web::Url::parse(c.url);
  ASSERT_TRUE(url.has_value()) << c.url;
  EXPECT_EQ(pattern.test(*url), c.matches) << c.pattern << " vs " << c.url;
  // exec() runs the regular expressions that test() can skip; both must agree.
  EXPECT_EQ(pattern.exec(*url).has_value(), c.matches) << c.pattern << " vs " << c.url;
}

INSTANTIATE_TEST_SUITE_P(
    AccessGrants, OriginPatterns,
    testing::Values(
        // 1: the default site, https only, its default port only.
        OriginCase{"https://app.kelmora.com", "https://app.kelmora.com", true},
        OriginCase{"https://app.kelmora.com", "https://app.kelmora.com/", true},
        OriginCase{"https://app.kelmora.com", "https://app.kelmora.com/terminals/42?tab=1#x", true},
        OriginCase{"https://app.kelmora.com", "https://app.kelmora.com:443/a", true},
        OriginCase{"https://app.kelmora.com", "https://APP.Kelmora.com/a", true},
        OriginCase{"https://app.kelmora.com", "https://app.kelmora.com:8443/", false},
        OriginCase{"https://app.kelmora.com", "http://app.kelmora.com", false},
        OriginCase{"https://app.kelmora.com", "https://kelmora.com", false},
        OriginCase{"https://app.kelmora.com", "https://x.app.kelmora.com", false},
        OriginCase{"https://app.kelmora.com", "https://app.kelmora.com.evil.example/", false},
        OriginCase{"https://app.kelmora.com", "https://user:pw@app.kelmora.com/", true},
        // 2: any https subdomain of the maker's domain, not the domain itself.
        OriginCase{"https://*.kelmora.com", "https://a.b.kelmora.com/x?y#z", true},
        OriginCase{"https://*.kelmora.com", "https://app.kelmora.com/", true},
        OriginCase{"https://*.kelmora.com", "https://kelmora.com", false},
        OriginCase{"https://*.kelmora.com", "https://kelmora.com/", false},
        OriginCase{"https://*.kelmora.com", "http://app.kelmora.com", false},
        OriginCase{"https://*.kelmora.com", "https://app.kelmora.com:8443/", false},
        OriginCase{"https://*.kelmora.com", "https://evilkelmora.com/", false},
        OriginCase{"https://*.kelmora.com", "https://app.kelmora.com.evil.example/", false},
        OriginCase{"https://*.kelmora.com", "wss://app.kelmora.com/", false},
        // 3 and 4: localhost on any port, over http and https respectively.
        OriginCase{"http://localhost:*", "http://localhost:5000/", true},
        OriginCase{"http://localhost:*", "http://localhost/", true},
        OriginCase{"http://localhost:*", "http://localhost:1420/index.html?q#f", true},
        OriginCase{"http://localhost:*", "https://localhost:5000/", false},
        OriginCase{"http://localhost:*", "http://127.0.0.1:5000/", false},
        OriginCase{"http://localhost:*", "http://[::1]:5000/", false},
        OriginCase{"http://localhost:*", "http://localhost.kelmora.com:5000/", false},
        OriginCase{"https://localhost:*", "https://localhost:8443/x", true},
        OriginCase{"https://localhost:*", "https://localhost/", true},
        OriginCase{"https://localhost:*", "http://localhost:5000/", false},
        OriginCase{"https://localhost:*", "https://127.0.0.1:5000/", false}),
    [](const auto& info) {
      return match_case::test_name(info.index, info.param.pattern, info.param.url);
    });

TEST(ConstructorString, SplitsTheOriginPatternsIntoComponents) {
  auto site = web::parse_constructor_string("https://app.kelmora.com");
  ASSERT_TRUE(site.has_value());
  EXPECT_EQ(*site, (web::UrlPatternInit{.protocol = "https",
                                        .hostname = "app.kelmora.com",
                                        .port = ""}));
  auto local = web::parse_constructor_string("http://localhost:*");
  ASSERT_TRUE(local.has_value());
  EXPECT_EQ(*local, (web::UrlPatternInit{.protocol = "http", .hostname = "localhost", .port = "*"}));
  // ":p" would be a named group and ":id?" an optional one, so they take an escape and a "/".
  auto full = web::parse_constructor_string("https://u\\:p@*.kelmora.com:8443/a/:id/?q=1#top");
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(*full, (web::UrlPatternInit{.protocol = "https",
                                        .username = "u",
                                        .password = "p",
                                        .hostname = "*.kelmora.com",
                                        .port = "8443",
                                        .pathname = "/a/:id/",
                                        .search = "q=1",
                                        .hash = "top"}));
  // A relative string parses, but compiling needs a protocol.
  auto relative = web::parse_constructor_string("/a/b");
  ASSERT_TRUE(relative.has_value());
  EXPECT_FALSE(relative->protocol.has_value());
  EXPECT_FALSE(web::UrlPattern::compile("/a/b").has_value());
}

TEST(UrlPatternCompile, NormalisesComponentPatterns) {
  auto pattern = web::UrlPattern::compile("https://*.Kelmora.com:443/a/(\\d+)");
  ASSERT_TRUE(pattern.has_value()) << pattern.error().message;
  EXPECT_EQ(pattern->protocol(), "https");
  EXPECT_EQ(pattern->username(), "*");
  EXPECT_EQ(pattern->hostname(), "*.kelmora.com");
  EXPECT_EQ(pattern->port(), "");  // the default port of https
  EXPECT_EQ(pattern->pathname(), "/a/(\\d+)");
  EXPECT_EQ(pattern->search(), "*");
  EXPECT_TRUE(pattern->has_regexp_groups());
  EXPECT_FALSE(web::UrlPattern::compile("https://*.kelmora.com")->has_regexp_groups());
}

TEST(UrlPatternCompile, RejectsInvalidText) {
  for (std::string_view text :
       {"https://exa mple.com", "https://example.com:99999", "ht tp://x", "https://example.com/(",
        "https://example.com/:a/:a", "https://example.com/{a", "https://example.com/\xff",
        "\xc3://x"}) {
    EXPECT_FALSE(web::UrlPattern::compile(text).has_value()) << text;
  }
  EXPECT_FALSE(web::UrlPattern::compile(web::UrlPatternInit{.hash = std::string("\xe2\x82", 2)})
                   .has_value());
}

// Regexp groups follow ECMAScript with the "v" flag, not ICU, wherever the two differ.
TEST(UrlPatternRegexp, AcceptsEcmaScriptSyntaxOnly) {
  struct Case {
    std::string_view pathname;
    bool compiles;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"/(\\d+)", true},
           {"/(a|b)", true},
           {"/([a-z]+)", true},
           {"/(\\p{L}+)", true},
           {"/(\\p{Script=Latin}+)", true},
           {"/((?<year>\\d{4})-\\k<year>)", true},
           {"/(a{2,3}?)", true},
           {"/([\\d--[5-9]])", true},
           {"/(\\u{1F600})", true},
           {"/(x\\b)", true},
           {"/(\\H)", false},  // ICU: not horizontal space; ECMAScript: invalid escape
           {"/(\\m)", false},
           {"/(\\-)", false},
           {"/(\\p{Block=Basic_Latin})", false},
           {"/(a**)", false},
           {"/(a*+)", false},  // possessive in ICU
           {"/(a{2)", false},
           {"/(a{3,2})", false},
           {"/({)", false},
           {"/(a])", false},
           {"/((?R))", false},
           {"/((?>a))", false},  // atomic in ICU
           {"/((?=a)*)", false},
           {"/([a-])", false},  // the "v" flag wants "-" escaped
           {"/([^/])", false},
           {"/([a&&&b])", false},
           {"/([ab&&c])", false},
           {"/([z-a])", false},
           {"/(\\k<nope>)", false},
           // ECMAScript allows unbounded look-behind, ICU does not.
           {"/((?<=a+)b)", false},
       }) {
    auto pattern = web::UrlPattern::compile(web::UrlPatternInit{.pathname = std::string(c.pathname)});
    EXPECT_EQ(pattern.has_value(), c.compiles) << c.pathname;
  }
}

struct RegexpMatchCase {
  std::string_view pathname;
  std::string_view input;
  bool matches;
};

std::ostream& operator<<(std::ostream& out, const RegexpMatchCase& c) {
  return out << match_case::label(c.pathname, c.input);
}

class UrlPatternRegexpMatch : public testing::TestWithParam<RegexpMatchCase> {};

TEST_P(UrlPatternRegexpMatch, MatchesAsEcmaScriptDoes) {
  const RegexpMatchCase& c = GetParam();
  auto pattern = web::UrlPattern::compile(web::UrlPatternInit{.pathname = std::string(c.pathname)});
  ASSERT_TRUE(pattern.has_value()) << pattern.error().message;
  const web::UrlPatternInit input{.pathname = std::string(c.input)};
  EXPECT_EQ(pattern->test(input), c.matches) << c.pathname << " vs " << c.input;
  EXPECT_EQ(pattern->exec(input).has_value(), c.matches) << c.pathname << " vs " << c.input;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlPatternRegexpMatch,
    testing::Values(
        // "$" inside a group is the end of the input, "^" its start.
        RegexpMatchCase{"/(a$)", "/a", true}, RegexpMatchCase{"/(a$)b", "/ab", false},
        RegexpMatchCase{"(^/a)", "/a", true}, RegexpMatchCase{"/(^a)", "/a", false},
        // "\b" between ASCII word characters and others.
        RegexpMatchCase{"/(a\\b.*)", "/a-b", true}, RegexpMatchCase{"/(a\\b.*)", "/ab", false},
        RegexpMatchCase{"/(a\\B.*)", "/ab", true},
        // Escaped syntax characters, control and hexadecimal escapes.
        RegexpMatchCase{"/(\\x41\\u0042\\u{43})", "/ABC", true},
        RegexpMatchCase{"/(\\.x)", "/.x", true}, RegexpMatchCase{"/(\\.x)", "/ax", false},
        RegexpMatchCase{"/([\\-x])", "/-", true}, RegexpMatchCase{"/([^\\d\\s])", "/5", false},
        RegexpMatchCase{"/([^\\d\\s])", "/x", true}, RegexpMatchCase{"/([])", "/x", false},
        RegexpMatchCase{"/([^]+)", "/x/y", true},
        // Set operations of the "v" flag.
        RegexpMatchCase{"/([\\w--\\d]+)", "/abc", true},
        RegexpMatchCase{"/([\\w--\\d]+)", "/ab1", false},
        RegexpMatchCase{"/([[a-z]&&[^aeiou]]+)", "/xyz", true},
        RegexpMatchCase{"/([[a-z]&&[^aeiou]]+)", "/xyza", false},
        // Counted repetition and back references.
        RegexpMatchCase{"/(a{2,})", "/aaa", true}, RegexpMatchCase{"/(a{2,})", "/a", false},
        RegexpMatchCase{"/((?<c>[a-z])\\k<c>)", "/zz", true},
        RegexpMatchCase{"/((?<c>[a-z])\\k<c>)", "/zy", false},
        // A reference to an earlier group of the pattern, which test() cannot run without captures.
        RegexpMatchCase{"/(a|b)/(\\1)", "/b/b", true}, RegexpMatchCase{"/(a|b)/(\\1)", "/a/b", false}),
    [](const auto& info) {
      return match_case::test_name(info.index, info.param.pathname, info.param.input);
    });

TEST(UrlPatternExec, ReportsGroupsOfEachComponent) {
  auto pattern = web::UrlPattern::compile("https://*.kelmora.com/terminals/:id(\\d+)/:tab?");
  ASSERT_TRUE(pattern.has_value()) << pattern.error().message;
  auto result = pattern->exec("https://a.b.kelmora.com/terminals/42?x#y");
  ASSERT_TRUE(result.has_value());
  using Groups = std::vector<std::pair<std::string, std::optional<std::string>>>;
  EXPECT_EQ(result->hostname.input, "a.b.kelmora.com");
  EXPECT_EQ(result->hostname.groups, (Groups{{"0", "a.b"}}));
  EXPECT_EQ(result->pathname.groups, (Groups{{"id", "42"}, {"tab", std::nullopt}}));
  EXPECT_EQ(result->search.groups, (Groups{{"0", "x"}}));
  EXPECT_FALSE(pattern->exec("https://a.kelmora.com/terminals/x").has_value());
  EXPECT_FALSE(pattern->test("not a url"));
  EXPECT_FALSE(pattern->exec("not a url").has_value());
}

// Components of fixed text and "*" are matched without ICU. What they match, and the text each "*"
// captures, must be what the standard's regular expression gives: here ICU itself runs
// "^l0([^\n\r\u2028\u2029]*)l1...$" as the reference, over random patterns and inputs from a small
// alphabet, so that literals recur and overlap.
TEST(UrlPatternPlain, MatchesAndCapturesAsTheRegularExpression) {
  std::mt19937 random(11);
  auto pick = [&](std::string_view from, std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += from[random() % from.size()];
    return text;
  };
  int matched = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::size_t wildcards = random() % 4;
    std::vector<std::string> literals;
    std::string pattern_text;
    std::string reference = "^";
    for (std::size_t i = 0; i <= wildcards; ++i) {
      literals.push_back(pick("ab/", random() % 3));
      pattern_text += literals.back();
      reference += "\\Q" + literals.back() + "\\E";
      if (i < wildcards) {
        // Right after a "*", a second "*" would be read as its modifier; "(.*)" is the same group.
        pattern_text += i > 0 && literals.back().empty() ? "(.*)" : "*";
        reference += "([^\\n\\r\\x{2028}\\x{2029}]*)";
      }
    }
    reference += '$';
    const std::string input = pick("ab/", random() % 9);
    SCOPED_TRACE(pattern_text + " vs " + input);

    UParseError parse_error;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> regex(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(reference), 0, parse_error, status));
    ASSERT_TRUE(U_SUCCESS(status)) << reference;
    const icu::UnicodeString unicode_input = icu::UnicodeString::fromUTF8(input);
    std::unique_ptr<icu::RegexMatcher> matcher(regex->matcher(unicode_input, status));
    const bool expected = matcher->matches(status);

    // The hash component canonicalises none of these characters.
    auto pattern = web::UrlPattern::compile(web::UrlPatternInit{.hash = pattern_text});
    ASSERT_TRUE(pattern.has_value()) << pattern.error().message;
    const web::UrlPatternInit url{.hash = input};
    EXPECT_EQ(pattern->test(url), expected);
    auto result = pattern->exec(url);
    ASSERT_EQ(result.has_value(), expected);
    if (!expected) continue;
    ++matched;
    ASSERT_EQ(result->hash.groups.size(), wildcards);
    for (std::size_t g = 0; g < wildcards; ++g) {
      std::string group;
      matcher->group(static_cast<std::int32_t>(g + 1), status).toUTF8String(group);
      EXPECT_EQ(result->hash.groups[g].first, std::to_string(g));
      EXPECT_EQ(result->hash.groups[g].second, group) << "group " << g;
    }
  }
  EXPECT_GT(matched, 300);  // the cases above are not all misses
}

// Components of fixed text and groups that repeat one set are tested without ICU; exec() runs the
// standard's expression in ICU, so the two must accept the same texts. Random patterns from pieces
// that overlap (sets that share characters, counted and open loops, both delimiters, characters
// outside ASCII and line terminators) against random inputs from the same characters.
TEST(UrlPatternSequence, AcceptsWhatTheRegularExpressionAccepts) {
  namespace up = web::urlpattern;
  std::mt19937 random(5);
  constexpr std::string_view pieces[] = {
      "a",        "/",          ".",         "1",         ":g",        "*",
      "(\\d+)",   "(\\d{2})",   "([a-c]+?)", "([^a]*)",   "(\\W?)",    "(.+)",
      "(\\w{1,3})", "([0-9b]{2,})", "(.)",       "{/:g}",     "([\\dx]*)", "(\\D+)"};
  constexpr std::string_view alphabet[] = {"a", "b", "1", "2", "/", ".", "-", "\xC3\xA9",
                                           "\n", "\xE2\x80\xA8"};
  auto keep = [](std::string_view text) -> std::expected<std::string, web::Error> {
    return std::string(text);
  };
  int sequences = 0, matched = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string pattern_text;
    const std::size_t count = 1 + random() % 4;
    for (std::size_t i = 0; i < count; ++i) {
      pattern_text += pieces[random() % std::size(pieces)];
      // Numbered names keep the groups apart.
      if (pattern_text.ends_with(":g")) pattern_text += std::to_string(i);
    }
    std::string input;
    for (std::size_t i = random() % 8; i > 0; --i) input += alphabet[random() % std::size(alphabet)];
    const up::Options& options = random() % 2 ? up::kPathnameOptions : up::kHostnameOptions;
    SCOPED_TRACE(pattern_text + " vs \"" + input + "\"");
    auto component = up::compile_component(pattern_text, keep, options);
    if (!component) continue;  // e.g. "*" then "+": a modifier on nothing
    if (!component->sequence) continue;
    ++sequences;
    const bool expected = up::component_exec(*component, input).has_value();
    EXPECT_EQ(up::component_test(*component, input), expected);
    matched += expected;
  }
  // Most of these patterns take the sequence path, and the inputs are not all misses.
  EXPECT_GT(sequences, 2000);
  EXPECT_GT(matched, 200);
}

// Patterns of fixed text and "*" only, such as the access grants' origins, compile no regular
// expression at all, nor do components whose groups each repeat one set of characters; exec()
// compiles one, once, for the capture groups of each such component. Other regexp groups compile
// one for test() as well.
TEST(UrlPatternCompile, BuildsRegularExpressionsOnlyWhereNeeded) {
  struct Case {
    std::string_view pattern;
    std::size_t at_compile;
    std::size_t at_first_exec;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"https://*.kelmora.com/*", 0, 0},
           {"https://app.kelmora.com/a/*/b/c?x=*#*", 0, 0},
           {"http://localhost:*", 0, 0},
           {"https://*.kelmora.com/terminals/:id", 0, 1},
           {"https://:sub([a-z]+).kelmora.com/:id(\\d+)", 0, 2},
           {"https://app.kelmora.com/terminals/:id(\\d+|x)", 1, 1},
           {"https://app.kelmora.com/terminals/:id?", 1, 1},
           // A backreference needs the captures in the test as well: one expression serves both.
           {"https://kelmora.com/(a|b)/(\\1)", 1, 0},
       }) {
    const std::size_t before = web::urlpattern::regexes_compiled();
    auto pattern = web::UrlPattern::compile(c.pattern);
    ASSERT_TRUE(pattern.has_value()) << pattern.error().message;
    EXPECT_EQ(web::urlpattern::regexes_compiled() - before, c.at_compile) << c.pattern;
    (void)pattern->test("https://app.kelmora.com/terminals/42");
    EXPECT_EQ(web::urlpattern::regexes_compiled() - before, c.at_compile) << c.pattern;
    for (int i = 0; i < 2; ++i) (void)pattern->exec("https://app.kelmora.com/terminals/42");
    EXPECT_EQ(web::urlpattern::regexes_compiled() - before, c.at_compile + c.at_first_exec)
        << c.pattern;
  }
}

// test() needs no captures, so it must hold for any number of groups; with captures, ICU's
// backtracking state grows with the group count and a long pattern ran out of stack, reporting no
// match for a matching address.
TEST(UrlPatternTest, MatchesWithManyGroups) {
  for (std::size_t count : {1, 2, 64, 1024, 4096}) {
    for (std::string_view group : {":g", "(\\d+)", "{-:g}?"}) {
      std::string pathname, matching, differing;
      for (std::size_t i = 0; i < count; ++i) {
        pathname += "/";
        if (group == ":g") {
          pathname += ":g" + std::to_string(i);
        } else if (group.starts_with("{")) {
          pathname += "{-:g" + std::to_string(i) + "}?";
        } else {
          pathname += group;
        }
        matching += "/" + std::to_string(i);
        if (group.starts_with("{")) matching.insert(matching.size() - std::to_string(i).size(), "-");
      }
      differing = matching + "/x";
      SCOPED_TRACE(std::to_string(count) + " groups like " + std::string(group));
      auto pattern = web::UrlPattern::compile(web::UrlPatternInit{.pathname = pathname});
      ASSERT_TRUE(pattern.has_value()) << pattern.error().message;
      EXPECT_TRUE(pattern->test(web::UrlPatternInit{.pathname = matching}));
      EXPECT_FALSE(pattern->test(web::UrlPatternInit{.pathname = differing}));
    }
  }
}

// A regexp group that backtracks exponentially is cut off and counts as no match, instead of
// holding the caller for minutes.
TEST(UrlPatternTest, RunawayRegexpGroupEndsAsNoMatch) {
  auto pattern = web::UrlPattern::compile(web::UrlPatternInit{.pathname = "/((?:a|a)*b)"});
  ASSERT_TRUE(pattern.has_value()) << pattern.error().message;
  const web::UrlPatternInit input{.pathname = "/" + std::string(60, 'a')};
  EXPECT_FALSE(pattern->test(input));
  EXPECT_FALSE(pattern->exec(input).has_value());
}

TEST(UrlPatternTest, CopiesShareOneMatcherAcrossThreads) {
  const web::UrlPattern original = origin_pattern("https://*.kelmora.com");
  // The copy is what is under test: it shares the original's matcher.
  const web::UrlPattern copy = original;  // NOLINT(performance-unnecessary-copy-initialization)
  auto regexp = web::UrlPattern::compile("https://:sub([a-z]+).kelmora.com");
  ASSERT_TRUE(regexp.has_value());
  auto inside = web::Url::parse("https://app.kelmora.com/x");
  auto outside = web::Url::parse("https://kelmora.com/x");
  ASSERT_TRUE(inside && outside);
  std::vector<std::thread> threads;
  threads.reserve(4);
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        const web::UrlPattern& pattern = t % 2 ? copy : original;
        if (!pattern.test(*inside) || pattern.test(*outside)) ++failures[t];
        if (!regexp->test(*inside) || regexp->test(*outside)) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
