#include "context/page_table.h"

#include <brotli/decode.h>

#include <memory>
#include <string>

#include "shell/fatal.h"

namespace context {
namespace {

// Requests may name a page with or without its leading "/"; the table's keys always have one.
std::string with_leading_slash(std::string_view path) {
  std::string key;
  if (!path.starts_with('/')) key.push_back('/');
  key.append(path);
  return key;
}

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const noexcept { BrotliDecoderDestroyInstance(state); }
};

// The streams were written by our own build, so one that does not decode is a broken build, not
// a condition a caller could handle.
std::vector<std::uint8_t> decompress(std::span<const std::uint8_t> stream) {
  const std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) shell::fatal("cannot create a Brotli decoder");

  std::vector<std::uint8_t> out;
  const std::uint8_t* next_in = stream.data();
  std::size_t available_in = stream.size();
  for (;;) {
    // With no output buffer of our own the decoder keeps what it produced until asked; taking it
    // right away avoids sizing a buffer for a page whose length was never stored.
    std::size_t available_out = 0;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, nullptr, nullptr);
    while (BrotliDecoderHasMoreOutput(decoder.get())) {
      std::size_t chunk_size = 0;
      const std::uint8_t* chunk = BrotliDecoderTakeOutput(decoder.get(), &chunk_size);
      out.insert(out.end(), chunk, chunk + chunk_size);
    }
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
      shell::fatal("an embedded page ends before its Brotli stream does");
    }
    shell::fatal(std::string("an embedded page does not decode: ") +
                 BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
  }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> EmbeddedPageTable::get(std::string_view path) const {
  const auto* stream = data_.pages.find(with_leading_slash(path));
  if (stream == nullptr) return std::nullopt;
  return decompress(*stream);
}

std::vector<std::string_view> EmbeddedPageTable::list() const {
  std::vector<std::string_view> paths;
  paths.reserve(data_.pages.entries.size());
  for (const auto& entry : data_.pages.entries) paths.push_back(entry.key);
  return paths;
}

std::vector<std::string_view> EmbeddedPageTable::csp_hashes(std::string_view path) const {
  std::vector<std::string_view> hashes(data_.global_hashes.begin(), data_.global_hashes.end());
  if (const auto* own = data_.page_hashes.find(with_leading_slash(path))) {
    hashes.insert(hashes.end(), own->begin(), own->end());
  }
  return hashes;
}

EmbeddedPageTable make_embedded_page_table() {
  return EmbeddedPageTable(detail::embedded_page_data);
}

}  // namespace context
