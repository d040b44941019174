#pragma once

// Whether a site's host accepts a TCP connection: the check made before the site is loaded, so
// that an unreachable site gets the connection error page instead of the web engine's own.
// Blocking; callable from any thread. Nothing is sent over a connection that is made.

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "shell/error.h"
#include "web/url.h"

namespace torvale {

// The time that one check may take for all of a host's addresses together.
inline constexpr std::chrono::milliseconds connect_budget{8000};

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

// A literal IPv4 or IPv6 address (IPv6 without brackets) and a port, or nothing.
std::optional<SocketAddress> ip_socket_address(std::string_view ip, std::uint16_t port);

// A literal IPv4 or IPv6 host gives that address alone; any other host goes to the system
// resolver, whose order is kept.
std::expected<std::vector<SocketAddress>, shell::Error> resolve_socket_addresses(
    const web::Host& host, std::uint16_t port);

using Resolver = std::function<std::expected<std::vector<SocketAddress>, shell::Error>(
    const web::Host& host, std::uint16_t port)>;

// Tries the addresses in order until one accepts, all within the one budget; the connection is
// closed at once. The error is the last address's ("connection timed out" once time is up).
std::expected<void, shell::Error> connect_to_any(std::span<const SocketAddress> addresses,
                                                 std::chrono::milliseconds budget = connect_budget);

// The target's host on its explicit port, else its scheme's default port.
std::expected<void, shell::Error> check_reachable(
    const web::Url& target, const Resolver& resolve = resolve_socket_addresses,
    std::chrono::milliseconds budget = connect_budget);

}  // namespace torvale
