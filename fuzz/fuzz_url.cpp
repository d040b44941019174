// Feeds arbitrary bytes to the URL parser: with and without a base, through every getter, the
// canonicalisers and domain_to_ascii. Ill-formed UTF-8 and NULs come with the bytes; now and
// then the input is repeated up to a megabyte. Besides crashes and sanitizer reports it checks
// that href parses back to itself, as the URL Standard promises, and that the one-pass reading of
// common addresses, alone and with the full parser going on where it stops, gives what the full
// parser gives.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "url_internal.h"
#include "web/url.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void read_everything(const web::Url& url) {
  const std::string& href = url.href();
  check(href.starts_with(url.scheme()) && href[url.scheme().size()] == ':');
  check(url.protocol() == std::string(url.scheme()) + ":");
  check(url.host().has_value() || url.host_text().empty());
  if (url.host()) check(url.host()->text == url.host_text());
  check(!url.port() || url.port() != web::default_port(url.scheme()));
  check(url.port_or_default() == (url.port() ? url.port() : web::default_port(url.scheme())));
  check(url.is_special() == web::is_special_scheme(url.scheme()));
  check(!(url.is_special() && url.has_opaque_path()));
  const auto segments = web::get_url_path_segments(url);
  check(segments.has_value() != url.has_opaque_path());
  check(url.hostname() == url.host_text());
  (void)url.username();
  (void)url.password();
  (void)url.host_and_port();
  (void)url.port_text();
  (void)url.pathname();
  (void)url.query();
  (void)url.fragment();
  (void)url.search();
  (void)url.hash();
  (void)url.origin();

  const auto again = web::Url::parse(href);
  check(again.has_value() && again->href() == href);
}

bool same(const web::Url& a, const web::Url& b) {
  return a.href() == b.href() && a.scheme() == b.scheme() && a.username() == b.username() &&
         a.password() == b.password() && a.host() == b.host() && a.port() == b.port() &&
         a.pathname() == b.pathname() && a.query() == b.query() && a.fragment() == b.fragment() &&
         a.is_special() == b.is_special() && a.has_opaque_path() == b.has_opaque_path();
}

// Where the plain reading takes an address, it must agree with the full parser in every part;
// where it stops, the full parser goes on from there, and that too must come out as from the
// start.
void compare_with_full_parser(std::string_view input, const web::Url* base) {
  const auto full = web::UrlBuilder::parse_full(input, base);
  const auto parsed = web::Url::parse(input, base);
  check(parsed.has_value() == full.has_value());
  check(parsed ? same(*parsed, *full) : parsed.error().message == full.error().message);
  const auto plain = web::UrlBuilder::parse_plain(input);
  if (!plain) return;
  check(full.has_value());
  check(same(*plain, *full));
}

void canonicalise(std::string_view value, std::string_view protocol) {
  namespace c = web::canonical;
  (void)c::protocol(value);
  (void)c::username(value);
  (void)c::password(value);
  (void)c::hostname(value);
  (void)c::ipv6_hostname(value);
  (void)c::port(value, protocol);
  (void)c::pathname(value);
  (void)c::opaque_pathname(value);
  (void)c::search(value);
  (void)c::hash(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const bool with_base = provider.ConsumeBool();
  // Rare: a megabyte takes a second or so under the sanitizers and the coverage hooks.
  const bool huge = provider.ConsumeIntegral<std::uint16_t>() == 0xa55a;
  const bool strict = provider.ConsumeBool();
  std::string base_text = with_base ? provider.ConsumeRandomLengthString(256) : std::string();
  std::string input = provider.ConsumeRemainingBytesAsString();
  if (huge && !input.empty()) {
    while (input.size() < (1u << 20)) input += input;
  }

  const auto plain = web::Url::parse(input);
  if (plain) read_everything(*plain);
  compare_with_full_parser(input, nullptr);

  if (with_base) {
    if (const auto base = web::Url::parse(base_text)) {
      read_everything(*base);
      compare_with_full_parser(input, &*base);
      if (const auto relative = web::Url::parse(input, &*base)) read_everything(*relative);
    }
  }

  if (!huge) {
    canonicalise(input, base_text);
    (void)web::domain_to_ascii(input, strict);
  }
  return 0;
}
