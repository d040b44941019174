// Parses every input of the URL Standard's conformance data, against its base where it has one,
// with our parser and with GLib's g_uri_parse, so that the two can be compared in one run.

#include <benchmark/benchmark.h>
#include <glib.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "web/url.h"

namespace {

struct Case {
  std::string input;
  std::optional<std::string> base;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = [] {
    std::vector<Case> result;
    std::ifstream file(std::string(WPT_DIR) + "/urltestdata.json");
    if (!file) {
      std::fprintf(stderr, "cannot open urltestdata.json in %s\n", WPT_DIR);
      return result;
    }
    for (const auto& test : nlohmann::json::parse(file)) {
      if (!test.is_object()) continue;
      Case c{test["input"], std::nullopt};
      if (!test["base"].is_null()) c.base = test["base"].get<std::string>();
      result.push_back(std::move(c));
    }
    return result;
  }();
  return all;
}

std::size_t input_bytes() {
  std::size_t bytes = 0;
  for (const auto& c : cases()) bytes += c.input.size();
  return bytes;
}

void report(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input_bytes()));
  state.counters["per_url"] = benchmark::Counter(
      static_cast<double>(cases().size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_WebUrlParse(benchmark::State& state) {
  // Bases are parsed once, outside the timed loop, as a caller holding a base URL would.
  std::vector<std::optional<web::Url>> bases;
  for (const auto& c : cases()) {
    std::optional<web::Url> base;
    if (c.base) {
      if (auto parsed = web::Url::parse(*c.base)) base = std::move(*parsed);
    }
    bases.push_back(std::move(base));
  }
  for (auto _ : state) {
    for (std::size_t i = 0; i < cases().size(); ++i) {
      auto url = web::Url::parse(cases()[i].input, bases[i] ? &*bases[i] : nullptr);
      benchmark::DoNotOptimize(url);
    }
  }
  report(state);
}

void BM_GUriParse(benchmark::State& state) {
  std::vector<GUri*> bases;
  for (const auto& c : cases())
    bases.push_back(c.base ? g_uri_parse(c.base->c_str(), G_URI_FLAGS_NONE, nullptr) : nullptr);
  for (auto _ : state) {
    for (std::size_t i = 0; i < cases().size(); ++i) {
      GError* error = nullptr;
      const char* input = cases()[i].input.c_str();
      GUri* uri = bases[i] ? g_uri_parse_relative(bases[i], input, G_URI_FLAGS_NONE, &error)
                           : g_uri_parse(input, G_URI_FLAGS_NONE, &error);
      benchmark::DoNotOptimize(uri);
      if (uri) g_uri_unref(uri);
      if (error) g_error_free(error);
    }
  }
  for (GUri* base : bases)
    if (base) g_uri_unref(base);
  report(state);
}

BENCHMARK(BM_WebUrlParse)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_GUriParse)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
