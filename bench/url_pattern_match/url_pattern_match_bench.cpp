// What the access check pays per page command: a page address tested against the four remote
// origin patterns (compiled once), and a window label against the wildcard "main".

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "web/url.h"
#include "web/url_pattern.h"
#include "web/wildcard.h"

namespace {

constexpr std::string_view kPageAddress = "https://app.kelmora.com/terminals/42?tab=1#x";

// The four origins as their caller compiles them: search, hash and path made "*".
web::UrlPattern origin(std::string_view text) {
  auto init = web::parse_constructor_string(text);
  if (!init) std::abort();
  init->search = "*";
  init->hash = "*";
  init->pathname = "*";
  auto pattern = web::UrlPattern::compile(*init);
  if (!pattern) std::abort();
  return *pattern;
}

const std::array<web::UrlPattern, 4>& origins() {
  static const std::array<web::UrlPattern, 4> patterns = {
      origin("https://app.kelmora.com"), origin("https://*.kelmora.com"),
      origin("http://localhost:*"), origin("https://localhost:*")};
  return patterns;
}

const web::Url& page_url() {
  static const web::Url url = *web::Url::parse(kPageAddress);
  return url;
}

// All four, as a call from a page outside every origin would need; this page matches the first
// two.
void BM_FourOriginPatterns(benchmark::State& state) {
  for (auto _ : state) {
    int matched = 0;
    for (const web::UrlPattern& pattern : origins()) matched += pattern.test(page_url());
    benchmark::DoNotOptimize(matched);
  }
  state.counters["per_pattern_ns"] = benchmark::Counter(
      4, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FourOriginPatternsFromText(benchmark::State& state) {
  for (auto _ : state) {
    int matched = 0;
    for (const web::UrlPattern& pattern : origins()) matched += pattern.test(kPageAddress);
    benchmark::DoNotOptimize(matched);
  }
}

// The same patterns through exec(), which always runs ICU's engine and collects the groups.
void BM_FourOriginPatternsExec(benchmark::State& state) {
  for (auto _ : state) {
    int matched = 0;
    for (const web::UrlPattern& pattern : origins()) matched += pattern.exec(page_url()).has_value();
    benchmark::DoNotOptimize(matched);
  }
}

// A hostname with a regexp group takes the ICU path in test() as well.
void BM_RegexpGroupPattern(benchmark::State& state) {
  static const web::UrlPattern pattern =
      *web::UrlPattern::compile("https://:sub([a-z]+).kelmora.com/*");
  for (auto _ : state) benchmark::DoNotOptimize(pattern.test(page_url()));
}

void BM_WildcardMain(benchmark::State& state) {
  static const web::WildcardPattern pattern = *web::compile_wildcard_pattern("main");
  std::string_view label = "main";
  for (auto _ : state) {
    benchmark::DoNotOptimize(label);
    benchmark::DoNotOptimize(pattern.matches(label));
  }
}

void BM_WildcardOpenerScope(benchmark::State& state) {
  static const web::WildcardPattern pattern = *web::compile_wildcard_pattern("https://*");
  std::string_view address = kPageAddress;
  for (auto _ : state) {
    benchmark::DoNotOptimize(address);
    benchmark::DoNotOptimize(pattern.matches(address));
  }
}

BENCHMARK(BM_FourOriginPatterns)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FourOriginPatternsFromText)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FourOriginPatternsExec)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RegexpGroupPattern)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_WildcardMain)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_WildcardOpenerScope)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
