#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "reachability.h"

namespace torvale {
namespace {

using namespace std::chrono_literals;

// A loopback socket on a port of its own: listening (accepts), bound only (refuses), or
// listening with its one-connection backlog already taken (the handshake never completes).
class Endpoint {
 public:
  enum class Kind { accepting, refusing, silent };

  Endpoint(const char* ip, Kind kind) {
    auto address = ip_socket_address(ip, 0);
    fd_ = ::socket(address->storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address->storage), address->length) != 0)
      return;
    if (kind != Kind::refusing && ::listen(fd_, 0) != 0) return;
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length);
    port_ = ntohs(bound.ss_family == AF_INET ? reinterpret_cast<sockaddr_in&>(bound).sin_port
                                             : reinterpret_cast<sockaddr_in6&>(bound).sin6_port);
    address_ = *ip_socket_address(ip, port_);
    if (kind == Kind::silent) {
      filler_ = ::socket(address_.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
      // A filler that did not get in leaves the backlog free: the endpoint would not be silent.
      if (::connect(filler_, reinterpret_cast<sockaddr*>(&address_.storage), address_.length) != 0)
        port_ = 0;
    }
  }
  ~Endpoint() {
    if (filler_ >= 0) ::close(filler_);
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return port_ != 0; }
  std::uint16_t port() const { return port_; }
  const SocketAddress& address() const { return address_; }

 private:
  int fd_ = -1, filler_ = -1;
  std::uint16_t port_ = 0;
  SocketAddress address_;
};

web::Url url(const std::string& text) { return *web::Url::parse(text); }

TEST(Reachability, AcceptingLoopbackListenersOnIPv4AndIPv6) {
  Endpoint v4("127.0.0.1", Endpoint::Kind::accepting);
  ASSERT_TRUE(v4.ok());
  EXPECT_TRUE(check_reachable(url("http://127.0.0.1:" + std::to_string(v4.port()) + "/x")));

  Endpoint v6("::1", Endpoint::Kind::accepting);
  if (!v6.ok()) GTEST_SKIP() << "no IPv6 loopback";
  EXPECT_TRUE(check_reachable(url("http://[::1]:" + std::to_string(v6.port()) + "/")));
}

TEST(Reachability, RefusedPortIsUnreachable) {
  Endpoint closed("127.0.0.1", Endpoint::Kind::refusing);
  ASSERT_TRUE(closed.ok());
  auto result = check_reachable(url("http://127.0.0.1:" + std::to_string(closed.port())));
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message.find("os error " + std::to_string(ECONNREFUSED)),
            std::string::npos)
      << result.error().message;
}

TEST(Reachability, LiteralHostsAreConnectedToAsTheyAre) {
  auto v6 = resolve_socket_addresses(web::Host{web::HostKind::ipv6, "[::1]"}, 8080);
  ASSERT_TRUE(v6);
  ASSERT_EQ(v6->size(), 1u);
  const auto& in6 = reinterpret_cast<const sockaddr_in6&>((*v6)[0].storage);
  EXPECT_EQ(in6.sin6_family, AF_INET6);
  EXPECT_EQ(ntohs(in6.sin6_port), 8080);
  EXPECT_TRUE(IN6_IS_ADDR_LOOPBACK(&in6.sin6_addr));

  auto v4 = resolve_socket_addresses(web::Host{web::HostKind::ipv4, "10.1.2.3"}, 443);
  ASSERT_TRUE(v4);
  ASSERT_EQ(v4->size(), 1u);
  const auto& in4 = reinterpret_cast<const sockaddr_in&>((*v4)[0].storage);
  EXPECT_EQ(in4.sin_family, AF_INET);
  EXPECT_EQ(ntohs(in4.sin_port), 443);
  EXPECT_EQ(ntohl(in4.sin_addr.s_addr), 0x0A010203u);
}

struct PortCase {
  std::string url;
  std::optional<std::uint16_t> port;  // nothing: the resolver is never asked
};

std::ostream& operator<<(std::ostream& out, const PortCase& c) { return out << c.url; }

class ResolverInput : public testing::TestWithParam<PortCase> {};

TEST_P(ResolverInput, ExplicitPortElseTheSchemesDefault) {
  std::optional<std::uint16_t> asked;
  std::string host;
  Resolver resolver = [&](const web::Host& h, std::uint16_t port)
      -> std::expected<std::vector<SocketAddress>, shell::Error> {
    asked = port;
    host = h.text;
    return std::vector<SocketAddress>{};
  };
  auto result = check_reachable(url(GetParam().url), resolver);
  EXPECT_FALSE(result);  // no address to connect to
  EXPECT_EQ(asked, GetParam().port);
  if (asked) {
    EXPECT_EQ(host, "name.test");
  }
}

INSTANTIATE_TEST_SUITE_P(Urls, ResolverInput,
                         testing::Values(PortCase{"https://name.test/", 443},
                                         PortCase{"http://name.test/", 80},
                                         PortCase{"https://name.test:8443/", 8443},
                                         PortCase{"http://name.test:443/", 443},
                                         PortCase{"ws://name.test/", 80},
                                         PortCase{"ftp://name.test/", 21},
                                         PortCase{"foo://name.test/", std::nullopt},
                                         PortCase{"file:///etc/hosts", std::nullopt},
                                         PortCase{"mailto:a@name.test", std::nullopt}));

TEST(Reachability, ResolverErrorIsUnreachable) {
  Resolver failing = [](const web::Host&, std::uint16_t)
      -> std::expected<std::vector<SocketAddress>, shell::Error> {
    return std::unexpected(shell::Error{"Name or service not known"});
  };
  auto result = check_reachable(url("https://name.test/"), failing);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "Name or service not known");
}

// "localhost" often resolves to ::1 first while a local server listens on 127.0.0.1 only.
TEST(Reachability, LaterAddressIsTriedWhenAnEarlierOneRefuses) {
  Endpoint refusing("127.0.0.1", Endpoint::Kind::refusing);
  Endpoint accepting("127.0.0.1", Endpoint::Kind::accepting);
  ASSERT_TRUE(refusing.ok() && accepting.ok());
  Resolver two = [&](const web::Host&, std::uint16_t)
      -> std::expected<std::vector<SocketAddress>, shell::Error> {
    return std::vector<SocketAddress>{refusing.address(), accepting.address()};
  };
  EXPECT_TRUE(check_reachable(url("http://two.test/"), two));

  std::vector<SocketAddress> only_refusing{refusing.address(), refusing.address()};
  EXPECT_FALSE(connect_to_any(only_refusing));
  EXPECT_FALSE(connect_to_any({}));
}

TEST(Reachability, OneBudgetCoversAllAddresses) {
  Endpoint silent("127.0.0.1", Endpoint::Kind::silent);
  Endpoint accepting("127.0.0.1", Endpoint::Kind::accepting);
  ASSERT_TRUE(silent.ok() && accepting.ok());

  auto alone = connect_to_any(std::vector{silent.address()}, 200ms);
  ASSERT_FALSE(alone);
  EXPECT_EQ(alone.error().message, "connection timed out");

  // The silent address uses up the whole budget, so the accepting one after it is not reached.
  auto then_accepting = connect_to_any(std::vector{silent.address(), accepting.address()}, 200ms);
  ASSERT_FALSE(then_accepting);
  EXPECT_EQ(then_accepting.error().message, "connection timed out");
}

}  // namespace
}  // namespace torvale
