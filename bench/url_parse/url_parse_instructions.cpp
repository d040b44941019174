// Parses the mix once per call of a measured function, for callgrind to count the instructions
// (which the machine's load does not move). Run through instructions.py, which starts callgrind
// with collection on inside one function at a time:
//   url_parse_instructions MODE [CLASS]
// MODE is "ours" (web::Url::parse), "full" (the full parser alone) or "glib" (g_uri_parse, with
// its release); CLASS limits the addresses to one kind of host (ipv4, ipv6, idna, other).
// Every mode parses the addresses once before the measured pass, so that one-time set-up (ICU's
// data, the parser's scratch record) is not counted.

#include <glib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mixed_urls.h"
#include "url_internal.h"
#include "web/url.h"

namespace {

std::size_t parse_ours(const std::string& url) {
  return web::Url::parse(url).has_value();
}

std::size_t parse_full(const std::string& url) {
  return web::UrlBuilder::parse_full(url, nullptr).has_value();
}

std::size_t parse_glib(const std::string& url) {
  // NOLINTBEGIN(cppcoreguidelines-no-malloc)
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return 0;
  g_uri_unref(uri);
  return 1;
  // NOLINTEND(cppcoreguidelines-no-malloc)
}

template <std::size_t (*parse)(const std::string&)>
[[gnu::noinline]] std::size_t parse_all(const std::vector<std::string>& urls) {
  std::size_t parsed = 0;
  for (const auto& url : urls) parsed += parse(url);
  return parsed;
}

// The functions callgrind counts in; the pass before is not counted.
[[gnu::noinline]] std::size_t measure_ours(const std::vector<std::string>& urls) {
  return parse_all<parse_ours>(urls);
}
[[gnu::noinline]] std::size_t measure_full(const std::vector<std::string>& urls) {
  return parse_all<parse_full>(urls);
}
[[gnu::noinline]] std::size_t measure_glib(const std::vector<std::string>& urls) {
  return parse_all<parse_glib>(urls);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s ours|full|glib [ipv4|ipv6|idna|other]\n", argv[0]);
    return 2;
  }
  std::vector<std::string> urls = mixed_urls::load(MIXED_URLS);
  if (argc > 2) {
    std::erase_if(urls, [&](const std::string& url) {
      return std::strcmp(mixed_urls::name(mixed_urls::classify(url)), argv[2]) != 0;
    });
  }
  std::size_t bytes = 0;
  for (const auto& url : urls) bytes += url.size();
  const std::string mode = argv[1];
  std::size_t parsed = 0;
  if (mode == "ours") {
    parse_all<parse_ours>(urls);
    parsed = measure_ours(urls);
  } else if (mode == "full") {
    parse_all<parse_full>(urls);
    parsed = measure_full(urls);
  } else if (mode == "glib") {
    parse_all<parse_glib>(urls);
    parsed = measure_glib(urls);
  } else {
    return 2;
  }
  std::printf("addresses %zu bytes %zu parsed %zu\n", urls.size(), bytes, parsed);
  return 0;
}
