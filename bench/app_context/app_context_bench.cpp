// The application context is built once at every start, before the first window: its time is
// start-up time. The parts of the access tables are timed on their own in acl_decision_bench.

#include <benchmark/benchmark.h>

#include <cstddef>

#include "context/app_context.h"

namespace {

// How much the context holds, so that a change in its time can be told from a change in its size.
void count_contents(benchmark::State& state, const shell::AppContext& built) {
  std::size_t permissions = 0, sets = 0, allowed_grants = 0, denied_grants = 0;
  for (const auto& [key, manifest] : built.access.manifests) {
    permissions += manifest.permissions.size();
    sets += manifest.permission_sets.size() + (manifest.default_set ? 1 : 0);
  }
  for (const auto& [command, grants] : built.access.allowed) allowed_grants += grants.size();
  for (const auto& [command, grants] : built.access.denied) denied_grants += grants.size();
  state.counters["manifests"] = static_cast<double>(built.access.manifests.size());
  state.counters["permissions"] = static_cast<double>(permissions);
  state.counters["sets"] = static_cast<double>(sets);
  state.counters["allowed_cmds"] = static_cast<double>(built.access.allowed.size());
  state.counters["grants"] = static_cast<double>(allowed_grants + denied_grants);
}

// The context lives for the whole run and is never freed at start-up, so freeing it is left
// out of the time.
void BM_BuildAppContext(benchmark::State& state) {
  for (auto _ : state) {
    shell::AppContext built = context::build_app_context(context::make_embedded_page_table());
    benchmark::DoNotOptimize(built);
    state.PauseTiming();
    { auto freed = std::move(built); }
    state.ResumeTiming();
  }
  count_contents(state, context::build_app_context(context::make_embedded_page_table()));
}
BENCHMARK(BM_BuildAppContext)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

}  // namespace
