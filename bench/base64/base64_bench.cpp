// Decoding throughput of the save command's Base64 text, on 8 MiB of data.
#include <benchmark/benchmark.h>

#include <random>

#include "web/base64.h"

static void BM_Base64Decode8MiB(benchmark::State& state) {
  std::vector<std::uint8_t> bytes(8 << 20);
  std::mt19937 random(1);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  const std::string text = web::base64_encode(bytes.data(), bytes.size());
  for (auto _ : state) {
    auto decoded = web::base64_decode(text);
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Base64Decode8MiB)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
