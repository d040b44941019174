// The access decision runs for every command a page sends; the tables are built at every start.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

#include "context/access.h"
#include "context/manifests.h"
#include "acl/decision.h"

namespace {

using namespace shell::acl;

constexpr std::string_view RUN_KEY = "0123456789abcdef0123456789abcdef";

const AccessTables& tables() {
  static const AccessTables built = [] {
    auto result = context::build_access_tables();
    if (!result) {
      std::cerr << result.error().message << '\n';
      std::abort();
    }
    return std::move(*result);
  }();
  return built;
}

CommandTargets targets() {
  CommandTargets t;
  t.plugins = {"app",          "clipboard-manager",
               "dialog",       "event",
               "fs",           "image",
               "menu",         "opener",
               "path",         "resources",
               "webview",      "window",
               "window-state", "single-instance",
               "channel"};
  t.has_app_dispatcher = true;
  t.channel_fetch_command = "plugin:channel|fetch";
  return t;
}

AccessCall remote_call(std::string_view command, std::string_view page) {
  return {.command = command,
          .invoke_key = RUN_KEY,
          .origin = RemoteCall{*web::Url::parse(page)},
          .webview_label = "main",
          .window_label = "main"};
}

void decide(benchmark::State& state, std::string_view command, std::string_view page,
            std::size_t expected_grants) {
  const AccessTables& t = tables();
  const CommandTargets targets_ = targets();
  const AccessCall call = remote_call(command, page);
  for (auto _ : state) {
    Decision decision = decide_access(t, targets_, RUN_KEY, call);
    benchmark::DoNotOptimize(decision);
  }
  Decision decision = decide_access(t, targets_, RUN_KEY, call);
  const auto* delivered = std::get_if<ToPlugin>(&decision);
  std::size_t grants = delivered ? delivered->grants.size() : 0;
  if (const auto* app = std::get_if<ToApplication>(&decision)) grants = app->grants.size();
  if (grants != expected_grants) state.SkipWithError("unexpected decision");
}

// The site's clipboard bridge: five grants to test, two of which apply.
void BM_GrantedPluginCommandFromTheSite(benchmark::State& state) {
  decide(state, "plugin:clipboard-manager|read_text", BENCH_DEFAULT_SITE_URL "/terminal/3?tab=2",
         2);
}
BENCHMARK(BM_GrantedPluginCommandFromTheSite);

// Ten grants to test.
void BM_GrantedTwiceFromASubdomain(benchmark::State& state) {
  decide(state, "plugin:event|emit", "https://docs." BENCH_SITE_DOMAIN "/guide", 2);
}
BENCHMARK(BM_GrantedTwiceFromASubdomain);

void BM_OwnCommandFromTheSite(benchmark::State& state) {
  decide(state, "save_last_url", BENCH_DEFAULT_SITE_URL "/terminal/3", 2);
}
BENCHMARK(BM_OwnCommandFromTheSite);

// A page outside the origins: every grant is tested and none applies.
void BM_RefusedFromAnotherOrigin(benchmark::State& state) {
  decide(state, "plugin:clipboard-manager|read_text", "https://example.org/page", 0);
}
BENCHMARK(BM_RefusedFromAnotherOrigin);

// At start-up the tables are built once and never freed, so freeing them is left out of the time.
template <auto build>
void BM_Build(benchmark::State& state) {
  for (auto _ : state) {
    auto built = build();
    benchmark::DoNotOptimize(built);
    state.PauseTiming();
    { [[maybe_unused]] auto freed = std::move(built); }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Build<context::build_manifest_table>)
    ->Name("BM_BuildManifestTable")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Build<context::build_access_tables>)
    ->Name("BM_BuildAccessTables")
    ->Unit(benchmark::kMicrosecond);

// The four remote origins, compiled once each.
void BM_CompileOriginPatterns(benchmark::State& state) {
  for (auto _ : state)
    for (std::string_view text : context::REMOTE_ORIGIN_PATTERNS)
      benchmark::DoNotOptimize(compile_url_pattern(text));
}
BENCHMARK(BM_CompileOriginPatterns)->Unit(benchmark::kMicrosecond);

}  // namespace
