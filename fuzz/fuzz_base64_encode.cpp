// Feeds arbitrary bytes to the Base64 encoder, with every inner loop the processor has. Besides
// crashes and sanitizer reports it checks that each loop writes the same text, of the length that
// the byte count fixes, and that the strict decoder reads that text back to the same bytes (the
// decoder accepts one text per byte string, so the round trip pins the encoding down).

#include <cstdint>
#include <cstdlib>
#include <string>

#include "base64_internal.h"
#include "web/base64.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using web::base64_detail::Loop;
  const std::string text = web::base64_encode(data, size);
  check(text.size() == (size + 2) / 3 * 4);
  for (Loop loop : {Loop::scalar, Loop::ssse3, Loop::avx2}) {
    if (!web::base64_detail::supported(loop)) continue;
    check(web::base64_detail::encode(data, size, loop) == text);
    const auto decoded = web::base64_detail::decode(text, loop);
    check(decoded.has_value());
    check(decoded->size() == size &&
          (size == 0 || decoded->compare(0, size, reinterpret_cast<const char*>(data), size) == 0));
  }
  return 0;
}
