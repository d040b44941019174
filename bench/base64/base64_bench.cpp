// Decoding throughput of the save command's Base64 text, against GLib's g_base64_decode, from a
// small attachment to 11 MiB, and encoding throughput against g_base64_encode, from 64 bytes to
// 8 MiB. Ours and GLib's take turns on the same input, round after round, so that a change in the
// machine's load falls on both; the figures are medians over the rounds.
//
//   bench_base64 [ROUNDS]        default 15

#include <benchmark/benchmark.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "web/base64.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string random_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  std::mt19937 random(1);
  for (auto& b : bytes) b = static_cast<char>(random());
  return bytes;
}

const std::uint8_t* data_of(const std::string& bytes) {
  return reinterpret_cast<const std::uint8_t*>(bytes.data());
}

std::string encoded_random_bytes(std::size_t size) {
  const std::string bytes = random_bytes(size);
  return web::base64_encode(data_of(bytes), bytes.size());
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Seconds per call, over enough repetitions to fill about 20 ms.
template <typename Call>
double time_one(const std::string& input, std::size_t repetitions, Call call) {
  const auto start = Clock::now();
  for (std::size_t i = 0; i < repetitions; ++i) call(input);
  return std::chrono::duration<double>(Clock::now() - start).count() /
         static_cast<double>(repetitions);
}

void our_decode(const std::string& text) {
  auto decoded = web::base64_decode(text);
  if (!decoded) std::abort();
  benchmark::DoNotOptimize(decoded);
}

void glib_decode(const std::string& text) {
  gsize length = 0;
  guchar* decoded = g_base64_decode(text.c_str(), &length);
  benchmark::DoNotOptimize(decoded);
  g_free(decoded);  // NOLINT(cppcoreguidelines-no-malloc): timed as a GLib caller writes it
}

void our_encode(const std::string& bytes) {
  auto text = web::base64_encode(data_of(bytes), bytes.size());
  benchmark::DoNotOptimize(text);
}

void glib_encode(const std::string& bytes) {
  gchar* text = g_base64_encode(data_of(bytes), bytes.size());
  benchmark::DoNotOptimize(text);
  g_free(text);  // NOLINT(cppcoreguidelines-no-malloc): timed as a GLib caller writes it
}

// One line per input: the medians of interleaved rounds, in GB/s of `counted` bytes per call.
template <typename Ours, typename Glib>
void compare(int rounds, std::size_t size, const std::string& input, std::size_t counted, Ours ours,
             Glib glib) {
  const std::size_t repetitions = std::max<std::size_t>(1, (std::size_t{16} << 20) / input.size());
  std::vector<double> our_times, glib_times;
  for (int round = 0; round < rounds; ++round) {
    // Who goes first alternates as well.
    if (round % 2 == 0) {
      our_times.push_back(time_one(input, repetitions, ours));
      glib_times.push_back(time_one(input, repetitions, glib));
    } else {
      glib_times.push_back(time_one(input, repetitions, glib));
      our_times.push_back(time_one(input, repetitions, ours));
    }
  }
  const double our_median = median(our_times), glib_median = median(glib_times);
  const auto bytes = static_cast<double>(counted);
  std::printf("%12zu %12.2f %12.2f %13.2fx %12.1f\n", size, bytes / our_median / 1e9,
              bytes / glib_median / 1e9, glib_median / our_median, our_median * 1e9);
}

void header() {
  std::printf("%12s %12s %12s %14s %12s\n", "data bytes", "ours GB/s", "GLib GB/s",
              "GLib/ours time", "ours ns");
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  double load[1] = {0};
  if (getloadavg(load, 1) != 1) load[0] = -1;
  std::printf("Base64, %d interleaved rounds, load average %.1f\n", rounds, load[0]);
  std::printf("decode, peer: GLib g_base64_decode\n");
  header();
  for (std::size_t size : {std::size_t{1024}, std::size_t{64} << 10, std::size_t{1} << 20,
                           std::size_t{8} << 20, std::size_t{11} << 20}) {
    const std::string text = encoded_random_bytes(size);
    compare(rounds, size, text, text.size(), our_decode, glib_decode);
  }
  std::printf("GB/s counts the Base64 text read. Goal: ours >= 3 GB/s on 8 MiB.\n\n");
  std::printf("encode, peer: GLib g_base64_encode\n");
  header();
  for (std::size_t size : {std::size_t{64}, std::size_t{1024}, std::size_t{64} << 10,
                           std::size_t{1} << 20, std::size_t{8} << 20}) {
    const std::string bytes = random_bytes(size);
    compare(rounds, size, bytes, bytes.size(), our_encode, glib_encode);
  }
  std::printf(
      "GB/s counts the data bytes read. Goals: ours >= 3 GB/s on 8 MiB; GLib/ours time >= 1.0 on "
      "64 bytes.\n");
  return 0;
}
