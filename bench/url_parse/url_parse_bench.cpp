// Parses sets of addresses with our parser and with GLib's g_uri_parse in one run, so that the two
// can be compared: every input of the URL Standard's conformance data (against its base where it
// has one), 10,000 typical web addresses, the mix of mixed_urls.txt (whole, and by kind of host),
// one address with a 64 KiB path and one with a 4 KiB host. The repetitions of all run
// interleaved in random order, so that a change in the machine's load falls on both parsers
// alike; at the end the ratio of the medians is printed for each set (above 1: we are faster).

#include <benchmark/benchmark.h>
#include <glib.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "mixed_urls.h"
#include "web/url.h"

namespace {

struct Case {
  std::string input;
  std::optional<std::string> base;
};

std::vector<Case> wpt_cases() {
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
}

// Addresses shaped like those a browser sees: a few hosts of each kind, paths of up to five
// segments, a query on some and a fragment on a few. The seed is fixed so that every run parses
// the same set.
std::vector<Case> typical_cases() {
  static constexpr const char* hosts[] = {
      "www.example.com",      "dashboard.kelmora.com", "en.wikipedia.org",
      "api.github.com",       "cdn.jsdelivr.net",      "static.example.co.uk",
      "localhost:8080",       "192.168.1.20",          "login.microsoftonline.com",
      "news.ycombinator.com", "mail.google.com",       "docs.python.org",
      "127.0.0.1:3000",       "images.example.org",    "shop.example.de:8443"};
  static constexpr const char* words[] = {
      "index",  "about", "api",      "v2",    "users",   "settings", "assets",
      "static", "css",   "js",       "img",   "search",  "wiki",     "Main_Page",
      "blog",   "2024",  "articles", "items", "product", "checkout", "dashboard"};
  static constexpr const char* extensions[] = {"", "", "", ".html", ".js", ".png", ".css"};
  static constexpr const char* keys[] = {"q", "page", "id", "utm_source", "lang", "sort"};
  std::mt19937 random(20240611);
  auto pick = [&random](const auto& list) {
    return list[random() % (sizeof(list) / sizeof(list[0]))];
  };
  std::vector<Case> result;
  for (int i = 0; i < 10'000; ++i) {
    std::string url = random() % 4 ? "https://" : "http://";
    url += pick(hosts);
    const unsigned segments = random() % 6;
    if (segments == 0) url += '/';
    for (unsigned s = 0; s < segments; ++s) {
      url += '/';
      url += pick(words);
    }
    if (segments > 0) url += pick(extensions);
    if (random() % 10 < 3) {
      const unsigned pairs = 1 + random() % 3;
      for (unsigned p = 0; p < pairs; ++p) {
        url += p ? '&' : '?';
        url += pick(keys);
        url += '=';
        url += pick(words);
      }
    }
    if (random() % 10 == 0) {
      url += "#section-";
      url += std::to_string(random() % 20);
    }
    result.push_back({std::move(url), std::nullopt});
  }
  return result;
}

std::vector<Case> long_path_case() {
  std::string url = "https://www.example.com";
  while (url.size() < 64 * 1024) url += "/a-rather-long-segment_0123456789";
  url += "?page=2";
  return {{std::move(url), std::nullopt}};
}

std::vector<Case> long_host_case() {
  std::string url = "https://";
  while (url.size() < 4 * 1024) url += "label-0123456789.";
  url += "example.com/index.html";
  return {{std::move(url), std::nullopt}};
}

// The mix, and its addresses of each kind of host as sets of their own ("mixed_ipv4", ...).
std::map<std::string, std::vector<Case>> mixed_sets() {
  std::map<std::string, std::vector<Case>> result;
  for (auto& url : mixed_urls::load(MIXED_URLS)) {
    result[std::string("mixed_") + mixed_urls::name(mixed_urls::classify(url))].push_back(
        {url, std::nullopt});
    result["mixed"].push_back({std::move(url), std::nullopt});
  }
  return result;
}

const std::map<std::string, std::vector<Case>>& sets() {
  static const std::map<std::string, std::vector<Case>> all = [] {
    std::map<std::string, std::vector<Case>> result{{"wpt", wpt_cases()},
                                                    {"typical", typical_cases()},
                                                    {"long_path", long_path_case()},
                                                    {"long_host", long_host_case()}};
    result.merge(mixed_sets());
    return result;
  }();
  return all;
}

void report(benchmark::State& state, const std::vector<Case>& cases) {
  std::size_t bytes = 0;
  for (const auto& c : cases) bytes += c.input.size();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["per_url"] = benchmark::Counter(
      static_cast<double>(cases.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_WebUrlParse(benchmark::State& state, const std::string& set) {
  const auto& cases = sets().at(set);
  // Bases are parsed once, outside the timed loop, as a caller holding a base URL would.
  std::vector<std::optional<web::Url>> bases;
  for (const auto& c : cases) {
    std::optional<web::Url> base;
    if (c.base) {
      if (auto parsed = web::Url::parse(*c.base)) base = std::move(*parsed);
    }
    bases.push_back(std::move(base));
  }
  for (auto _ : state) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      auto url = web::Url::parse(cases[i].input, bases[i] ? &*bases[i] : nullptr);
      benchmark::DoNotOptimize(url);
    }
  }
  report(state, cases);
}

void BM_GUriParse(benchmark::State& state, const std::string& set) {
  const auto& cases = sets().at(set);
  std::vector<GUri*> bases;
  for (const auto& c : cases)
    bases.push_back(c.base ? g_uri_parse(c.base->c_str(), G_URI_FLAGS_NONE, nullptr) : nullptr);
  for (auto _ : state) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      // GLib's side is timed as a GLib caller writes it, releases included.
      // NOLINTBEGIN(cppcoreguidelines-no-malloc)
      GError* error = nullptr;
      const char* input = cases[i].input.c_str();
      GUri* uri = bases[i] ? g_uri_parse_relative(bases[i], input, G_URI_FLAGS_NONE, &error)
                           : g_uri_parse(input, G_URI_FLAGS_NONE, &error);
      benchmark::DoNotOptimize(uri);
      if (uri) g_uri_unref(uri);
      if (error) g_error_free(error);
      // NOLINTEND(cppcoreguidelines-no-malloc)
    }
  }
  for (GUri* base : bases)
    if (base) g_uri_unref(base);  // NOLINT(cppcoreguidelines-no-malloc)
  report(state, cases);
}

// Prints what the console reporter prints, keeps the median CPU time of every benchmark, and at
// the end prints, for each set, how many times as long g_uri_parse took as we did.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        medians_[run.run_name.function_name] = run.GetAdjustedCPUTime();
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nratio of medians, g_uri_parse time / web::Url time (above 1: we are faster)\n");
    for (const auto& [set, cases] : sets()) {
      const auto ours = medians_.find("WebUrlParse/" + set);
      const auto peer = medians_.find("GUriParse/" + set);
      if (ours == medians_.end() || peer == medians_.end() || ours->second <= 0) continue;
      std::printf("  %-12s %5.2fx\n", set.c_str(), peer->second / ours->second);
    }
    // Each kind of host in the mix against the rest of it, per byte of address.
    const auto per_byte = [this](const std::string& name) {
      const auto median = medians_.find("WebUrlParse/" + name);
      std::size_t bytes = 0;
      for (const auto& c : sets().at(name)) bytes += c.input.size();
      return median == medians_.end() || bytes == 0 ? 0.0 : median->second / double(bytes);
    };
    const double other = per_byte("mixed_other");
    if (other <= 0) return;
    std::printf("\nweb::Url time per byte, each kind of host in the mix / the other hosts\n");
    for (const char* kind : {"mixed_ipv4", "mixed_ipv6", "mixed_idna"})
      if (const double time = per_byte(kind); time > 0)
        std::printf("  %-12s %5.2fx\n", kind, time / other);
  }

 private:
  std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  for (const auto& [set, cases] : sets()) {
    benchmark::RegisterBenchmark(("WebUrlParse/" + set).c_str(), BM_WebUrlParse, set)
        ->Repetitions(12)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(("GUriParse/" + set).c_str(), BM_GUriParse, set)
        ->Repetitions(12)
        ->ReportAggregatesOnly(true);
  }
  // Interleaving is on unless the command line says otherwise.
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
