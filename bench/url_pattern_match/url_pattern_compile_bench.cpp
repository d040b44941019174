// Compiling URL patterns, against a peer that builds ICU regular expressions only for the
// components that need one (components of only fixed text, or only "*", need none). The peer's
// time is taken as that of compiling its expressions with ICU and nothing else, which is less than
// any such compiler can spend. Then test() on patterns of 1 to 1,024 groups, whose time per group
// should stay flat.
//
// Ours and the peer take turns, round after round, so that a change in the machine's load falls
// on both; the figures are medians over the rounds.
//
//   url_pattern_compile_bench [ROUNDS]        default 15

#include <benchmark/benchmark.h>
#include <unicode/regex.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "urlpattern_internal.h"
#include "web/url_pattern.h"

namespace {

using Clock = std::chrono::steady_clock;

struct PatternSet {
  const char* name;
  std::vector<std::string_view> patterns;
  // The ICU expressions the peer compiles for them, in ICU's syntax: ECMAScript's "." is
  // [^\n\r\u2028\u2029] there.
  std::vector<std::string_view> peer_regexes;
  // The access grants' origins take every path, query and fragment.
  bool as_origins;
};

const std::vector<PatternSet>& pattern_sets() {
  static const std::vector<PatternSet> sets = {
      {"the four origins of the access grants",
       {"https://app.kelmora.com", "https://*.kelmora.com", "http://localhost:*",
        "https://localhost:*"},
       {"^([^\\n\\r\\u2028\\u2029]*)\\.kelmora\\.com$"},
       true},
      {"https://*.kelmora.com/*",
       {"https://*.kelmora.com/*"},
       {"^([^\\n\\r\\u2028\\u2029]*)\\.kelmora\\.com$", "^(?:\\/([^\\n\\r\\u2028\\u2029]*))$"},
       false},
      {"regexp groups in host and path",
       {"https://:sub([a-z]+).kelmora.com/terminals/:id(\\d+)"},
       {"^([a-z]+)\\.kelmora\\.com$", "^\\/terminals(?:\\/([0-9]+))$"},
       false},
  };
  return sets;
}

web::UrlPattern compile(std::string_view text, bool as_origin) {
  auto init = web::parse_constructor_string(text);
  if (!init) std::abort();
  if (as_origin) {
    init->search = "*";
    init->hash = "*";
    init->pathname = "*";
  }
  auto pattern = web::UrlPattern::compile(*init);
  if (!pattern) std::abort();
  return std::move(*pattern);
}

void compile_ours(const PatternSet& set) {
  for (std::string_view text : set.patterns)
    benchmark::DoNotOptimize(compile(text, set.as_origins));
}

void compile_peer(const PatternSet& set) {
  for (std::string_view source : set.peer_regexes) {
    UParseError parse_error;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> regex(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(source), 0, parse_error, status));
    if (U_FAILURE(status)) std::abort();
    benchmark::DoNotOptimize(regex);
  }
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Seconds per call, over a fixed number of calls.
template <typename Run>
double time_per_call(std::size_t calls, Run run) {
  const auto start = Clock::now();
  for (std::size_t i = 0; i < calls; ++i) run();
  return std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(calls);
}

void compare_compiles(int rounds) {
  std::printf("\nCompile: ours against the peer's ICU compiles alone\n");
  std::printf("%-40s %8s %8s %10s %10s %11s\n", "patterns", "ours rx", "peer rx", "ours us",
              "peer us", "ours/peer");
  for (const PatternSet& set : pattern_sets()) {
    const std::size_t before = web::urlpattern::regexes_compiled();
    compile_ours(set);
    const std::size_t our_regexes = web::urlpattern::regexes_compiled() - before;
    std::vector<double> ours, peer;
    for (int round = 0; round < rounds; ++round) {
      auto run_ours = [&] { ours.push_back(time_per_call(2000, [&] { compile_ours(set); })); };
      auto run_peer = [&] { peer.push_back(time_per_call(2000, [&] { compile_peer(set); })); };
      if (round % 2 == 0) {
        run_ours();
        run_peer();
      } else {
        run_peer();
        run_ours();
      }
    }
    const double our_median = median(ours), peer_median = median(peer);
    std::printf("%-40s %8zu %8zu %10.2f %10.2f %10.2fx\n", set.name, our_regexes,
                set.peer_regexes.size(), our_median * 1e6, peer_median * 1e6,
                our_median / peer_median);
  }
}

// A path of `count` groups of one kind, and an address that it matches.
struct GroupPattern {
  web::UrlPattern pattern;
  web::UrlPatternInit input;
};

GroupPattern group_pattern(std::size_t count, bool regexp) {
  std::string pathname, path;
  for (std::size_t i = 0; i < count; ++i) {
    pathname += regexp ? "/(\\d+)" : "/:g" + std::to_string(i);
    path += "/" + std::to_string(i);
  }
  auto pattern = web::UrlPattern::compile(web::UrlPatternInit{.pathname = pathname});
  if (!pattern) std::abort();
  return {std::move(*pattern), web::UrlPatternInit{.pathname = path}};
}

void test_scaling(int rounds) {
  std::printf("\ntest() by group count (a matching address; ns per group should stay flat)\n");
  std::printf("%8s %-8s %12s %12s %8s\n", "groups", "kind", "ns per call", "ns per group",
              "matches");
  for (bool regexp : {false, true}) {
    for (std::size_t count : {1, 16, 64, 256, 1024}) {
      const GroupPattern group = group_pattern(count, regexp);
      const std::size_t calls = std::max<std::size_t>(10, 20000 / count);
      std::vector<double> times;
      times.reserve(rounds);
      bool matched = true;
      for (int round = 0; round < rounds; ++round) {
        times.push_back(time_per_call(calls, [&] { matched &= group.pattern.test(group.input); }));
      }
      const double ns = median(times) * 1e9;
      std::printf("%8zu %-8s %12.0f %12.1f %8s\n", count, regexp ? "(\\d+)" : ":name", ns,
                  ns / static_cast<double>(count), matched ? "yes" : "NO");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  double load[1] = {0};
  if (getloadavg(load, 1) != 1) load[0] = -1;
  std::printf("URL pattern compile and test, %d interleaved rounds, load average %.1f\n", rounds,
              load[0]);
  std::printf(
      "peer: ICU RegexPattern::compile of the expressions of the components that need "
      "one (rx: regular expressions built)\n");
  compare_compiles(rounds);
  test_scaling(rounds);
  return 0;
}
