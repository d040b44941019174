// The application context is built once at every start, before the first window: its time is
// start-up time. The parts of the access tables are timed on their own in acl_decision_bench.

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "context/access.h"
#include "context/app_context.h"
#include "context/manifests.h"
#include "shell/acl/expansion.h"
#include "web/wildcard.h"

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

// The program builds its context once, in a process that has built nothing before: whatever the
// libraries set up on first use (the regular-expression engine's character data) and the first
// touch of fresh heap and code pages are paid then, and a loop in one process pays them only
// once. Each iteration therefore runs this program again with the flag below; the new process
// builds one context, and writes the time that took to the given descriptor.
constexpr std::string_view BUILD_ONCE_FLAG = "--build-once-to-fd=";
constexpr std::string_view WITHOUT_ORIGINS_ONCE_FLAG = "--build-without-origins-once-to-fd=";

std::int64_t ns_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                              start)
      .count();
}

int report_to(int fd, std::int64_t ns) {
  return write(fd, &ns, sizeof ns) == sizeof ns ? 0 : 1;
}

int build_once(int fd) {
  auto start = std::chrono::steady_clock::now();
  shell::AppContext built = context::build_app_context(context::make_embedded_page_table());
  benchmark::DoNotOptimize(built);
  return report_to(fd, ns_since(start));
}

// The access tables as the context builds them, but with every remote origin grant made a local
// page one, so that no URL pattern is compiled: what a fresh process pays for the context once its
// origin patterns cost nothing. (The application's six own grant lists are left out as well:
// 6 of the 127 keys.)
int build_without_origins_once(int fd) {
  auto start = std::chrono::steady_clock::now();
  namespace acl = shell::acl;
  acl::ManifestTable manifests = context::build_manifest_table();
  auto window = web::compile_wildcard_pattern("main");
  if (!window) return 1;
  const acl::GrantList run(1 + context::REMOTE_ORIGIN_PATTERNS.size(),
                           std::make_shared<const acl::CommandGrant>(acl::CommandGrant{
                               .origin = acl::LocalPage{}, .window_patterns = {*window}}));
  auto expanded = acl::expand_granted_permissions(manifests, context::GRANTED_PERMISSIONS, run);
  if (!expanded) return 1;
  benchmark::DoNotOptimize(manifests);
  benchmark::DoNotOptimize(expanded);
  return report_to(fd, ns_since(start));
}

std::optional<std::int64_t> time_in_a_fresh_process(std::string_view once_flag) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  std::string flag = std::string(once_flag) + std::to_string(fds[1]);
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    execl("/proc/self/exe", "app_context_bench", flag.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::int64_t ns = 0;
  bool read_all = child > 0 && read(fds[0], &ns, sizeof ns) == sizeof ns;
  close(fds[0]);
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  if (!read_all || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return ns;
}

void time_fresh_processes(benchmark::State& state, std::string_view once_flag) {
  for (auto _ : state) {
    auto ns = time_in_a_fresh_process(once_flag);
    if (!ns) {
      state.SkipWithError("the fresh process did not report its time");
      break;
    }
    state.SetIterationTime(static_cast<double>(*ns) / 1e9);
  }
}

void BM_BuildAppContextInAFreshProcess(benchmark::State& state) {
  time_fresh_processes(state, BUILD_ONCE_FLAG);
}
BENCHMARK(BM_BuildAppContextInAFreshProcess)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_AccessTablesWithoutOriginPatternsInAFreshProcess(benchmark::State& state) {
  time_fresh_processes(state, WITHOUT_ORIGINS_ONCE_FLAG);
}
BENCHMARK(BM_AccessTablesWithoutOriginPatternsInAFreshProcess)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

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

int main(int argc, char** argv) {
  using Once = int (*)(int);
  for (auto [flag, once] :
       {std::pair<std::string_view, Once>{BUILD_ONCE_FLAG, build_once},
        std::pair<std::string_view, Once>{WITHOUT_ORIGINS_ONCE_FLAG, build_without_origins_once}}) {
    if (argc == 2 && std::string_view(argv[1]).starts_with(flag))
      return once(std::stoi(std::string(std::string_view(argv[1]).substr(flag.size()))));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
