#include "reachability.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "shell/paths.h"

namespace torvale {
namespace {

using Clock = std::chrono::steady_clock;

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int get() const noexcept { return fd_; }

 private:
  int fd_;
};

shell::Error timed_out() { return shell::Error{"connection timed out"}; }

// Waits for a non-blocking connect to finish, in steps of at least 1 ms; a wait that a signal
// cut short resumes with the time still left.
std::expected<void, shell::Error> wait_connected(int fd, Clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::unexpected(timed_out());
    pollfd entry{fd, POLLOUT, 0};
    int ready = ::poll(&entry, 1, static_cast<int>(std::max<long long>(left.count(), 1)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(shell::os_error(errno));
    }
    if (ready == 0) continue;  // the deadline is checked at the top
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
      return std::unexpected(shell::os_error(errno));
    }
    if (error != 0) return std::unexpected(shell::os_error(error));
    return {};
  }
}

std::expected<void, shell::Error> connect_one(const SocketAddress& address,
                                              Clock::time_point deadline) {
  Socket socket(::socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (socket.get() < 0) return std::unexpected(shell::os_error(errno));
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address.storage),
                address.length) == 0) {
    return {};
  }
  // EINTR leaves a non-blocking connect going on in the background, just as EINPROGRESS does.
  if (errno != EINPROGRESS && errno != EINTR) return std::unexpected(shell::os_error(errno));
  return wait_connected(socket.get(), deadline);
}

}  // namespace

std::optional<SocketAddress> ip_socket_address(std::string_view ip, std::uint16_t port) {
  std::string text(ip);
  SocketAddress out;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&out.storage);
  if (::inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    out.length = sizeof(sockaddr_in);
    return out;
  }
  out = SocketAddress{};
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&out.storage);
  if (::inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    out.length = sizeof(sockaddr_in6);
    return out;
  }
  return std::nullopt;
}

std::expected<std::vector<SocketAddress>, shell::Error> resolve_socket_addresses(
    const web::Host& host, std::uint16_t port) {
  std::string_view name = host.text;
  if (host.kind == web::HostKind::ipv4 || host.kind == web::HostKind::ipv6) {
    if (name.starts_with('[') && name.ends_with(']')) name = name.substr(1, name.size() - 2);
    auto address = ip_socket_address(name, port);
    if (!address) return std::unexpected(shell::Error{"not an IP address: " + host.text});
    return std::vector<SocketAddress>{*address};
  }

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string node(name), service = std::to_string(port);
  if (int rc = ::getaddrinfo(node.c_str(), service.c_str(), &hints, &found); rc != 0) {
    if (rc == EAI_SYSTEM) return std::unexpected(shell::os_error(errno));
    return std::unexpected(shell::Error{::gai_strerror(rc)});
  }
  std::vector<SocketAddress> addresses;
  for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
    if (entry->ai_addrlen > sizeof(sockaddr_storage)) continue;
    SocketAddress address;
    std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
    address.length = entry->ai_addrlen;
    addresses.push_back(address);
  }
  ::freeaddrinfo(found);
  return addresses;
}

std::expected<void, shell::Error> connect_to_any(std::span<const SocketAddress> addresses,
                                                 std::chrono::milliseconds budget) {
  const auto deadline = Clock::now() + budget;
  shell::Error last{"no address to connect to"};
  for (const SocketAddress& address : addresses) {
    if (Clock::now() >= deadline) return std::unexpected(timed_out());
    auto connected = connect_one(address, deadline);
    if (connected) return {};
    last = std::move(connected.error());
  }
  return std::unexpected(std::move(last));
}

std::expected<void, shell::Error> check_reachable(const web::Url& target, const Resolver& resolve,
                                                  std::chrono::milliseconds budget) {
  const auto host = target.host();
  if (!host || host->kind == web::HostKind::empty) return std::unexpected(shell::Error{"no host"});
  auto port = target.port_or_default();
  if (!port) return std::unexpected(shell::Error{"no port"});
  auto addresses = resolve(*host, *port);
  if (!addresses) return std::unexpected(std::move(addresses.error()));
  return connect_to_any(*addresses, budget);
}

}  // namespace torvale
