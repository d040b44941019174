#pragma once

// The mix of addresses in mixed_urls.txt (10,000, one a line, written by a seeded generator: plain
// http(s) addresses and the rest a browser meets, with percent-encoding, dot segments, upper case,
// IDNA hosts, IPv4 and IPv6 hosts, credentials, ports, and a few other schemes) and the kind of
// host each has, so that a figure can be given for each kind.

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace mixed_urls {

enum class HostClass { ipv4, ipv6, idna, other };

inline const char* name(HostClass c) {
  switch (c) {
    case HostClass::ipv4:
      return "ipv4";
    case HostClass::ipv6:
      return "ipv6";
    case HostClass::idna:
      return "idna";
    case HostClass::other:
      break;
  }
  return "other";
}

// Read off the address as written: the host is what follows "//" and any credentials.
inline HostClass classify(std::string_view url) {
  const auto slashes = url.find("://");
  if (slashes == std::string_view::npos) return HostClass::other;
  std::string_view authority = url.substr(slashes + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) return HostClass::ipv6;
  const std::string_view host = authority.substr(0, authority.find(':'));
  if (host.empty()) return HostClass::other;
  if (host.find_first_not_of("0123456789.") == std::string_view::npos) return HostClass::ipv4;
  for (char c : host)
    if (static_cast<unsigned char>(c) >= 0x80) return HostClass::idna;
  if (host.starts_with("xn--") || host.find(".xn--") != std::string_view::npos)
    return HostClass::idna;
  return HostClass::other;
}

inline std::vector<std::string> load(const char* path) {
  std::vector<std::string> urls;
  std::ifstream file(path);
  if (!file) std::fprintf(stderr, "cannot open %s\n", path);
  for (std::string line; std::getline(file, line);)
    if (!line.empty()) urls.push_back(std::move(line));
  return urls;
}

}  // namespace mixed_urls
