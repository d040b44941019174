// Reading one page message, {"cmd":…,"key":…,"args":…}, into the command's argument tree: the
// bridge's reader beside the peer, nlohmann-json's parse of the whole message and the copy of
// its arguments (how the bridge read messages before). Both read the same messages, a small
// call and calls with an argument of 1 to 32 MiB, in turns within each round, so a change of
// the machine's load falls on both alike. Prints the medians over the rounds and the ratio of
// ours to the peer's.
//
//   build/bench/bridge/bridge_message_bench [ROUNDS]        default 12
//
// The bridge reads messages over 64 KiB away from the main thread; what is timed here is what
// that reading thread spends on one message.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/bridge_message.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string message(std::size_t pad) {
  std::string text = R"({"cmd":"set_session_count","key":"0123456789abcdef0123456789abcdef",)";
  text += R"("args":{"count":0)";
  if (pad) text += R"(,"pad":")" + std::string(pad, 'x') + '"';
  return text + "}}";
}

// Microseconds per message, over enough repeats to be well above the clock's resolution.
template <class Read>
double time_per_message(const std::string& text, int repeats, Read read) {
  auto start = Clock::now();
  for (int i = 0; i < repeats; ++i) read(text);
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / repeats;
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

volatile std::size_t sink;

}  // namespace

// An exception here ends the run with its text, which is all a benchmark needs.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 12;
  const std::size_t pads[] = {0, 1u << 20, 8u << 20, 32u << 20};
  // As the bridge reads them: a small message copied, a large one where it lies, padded.
  auto ours = [](const std::string& text) {
    auto read = text.size() <= 64 * 1024 ? shell::read_bridge_message(text)
                                         : shell::read_padded_bridge_message(std::string_view(
                                               text.data(), text.size() - shell::message_padding));
    sink = read.args ? read.args->size() : 0;
  };
  auto peer = [](const std::string& text) {
    // The text ends at the padding's first NUL, as a C string.
    auto parsed = nlohmann::json::parse(text.c_str(), nullptr, false);
    nlohmann::json args = parsed["args"];
    sink = args.size();
  };
  std::printf("peer: nlohmann-json parse of the whole message and a copy of its arguments\n");
  std::printf("%-14s %14s %14s %8s\n", "argument", "peer (us)", "ours (us)", "ratio");
  for (std::size_t pad : pads) {
    std::string text = message(pad);
    if (pad) text.append(shell::message_padding, '\0');
    const int repeats = pad ? 1 : 20000;
    std::vector<double> peer_times, our_times;
    ours(text);
    peer(text);
    for (int round = 0; round < rounds; ++round) {
      // The order alternates, so neither always runs on memory the other just let go of.
      if (round % 2) {
        our_times.push_back(time_per_message(text, repeats, ours));
        peer_times.push_back(time_per_message(text, repeats, peer));
      } else {
        peer_times.push_back(time_per_message(text, repeats, peer));
        our_times.push_back(time_per_message(text, repeats, ours));
      }
    }
    double p = median(peer_times), o = median(our_times);
    std::string label = pad ? std::to_string(pad >> 20) + " MiB" : "small call";
    std::printf("%-14s %14.1f %14.1f %8.3f\n", label.c_str(), p, o, o / p);
  }
  std::printf("ratio: our median time / the peer's, %d interleaved rounds\n", rounds);
  return 0;
}
