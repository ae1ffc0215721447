// UDP datagrams over the loopback interface.
#include "platform/i_udp.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t LOCAL = 0x7F000001;

// Closes the descriptor when the test leaves its scope, also when a failed ASSERT returns early.
struct Socket {
  int fd = UDP_OpenSocket();
  ~Socket() { UDP_Close(fd); }
};

TEST(Udp, DatagramsCarryTheirTrueLengthAndTheSendersPort) {
  Socket a, b;
  ASSERT_GE(a.fd, 0);
  ASSERT_GE(b.fd, 0);
  // Port 0 lets the system pick a free port, so the real number has to be read back with
  // UDP_LocalPort before anyone can send to it.
  ASSERT_TRUE(UDP_Bind(a.fd, 0));
  ASSERT_TRUE(UDP_Bind(b.fd, 0));
  ASSERT_TRUE(UDP_SetNonBlocking(b.fd));
  const uint16_t pa = UDP_LocalPort(a.fd), pb = UDP_LocalPort(b.fd);
  ASSERT_NE(pa, 0);
  ASSERT_NE(pb, 0);

  uint8_t buf[216];
  size_t length = 0;
  udpaddress_t from;
  EXPECT_EQ(UDP_Receive(b.fd, buf, sizeof buf, length, from), udpreceive_t::nothing);

  std::vector<uint8_t> small(12, 7), big(300);
  // The bytes count upwards, so buf[215] == 215 below shows that a datagram cut to 216 bytes keeps
  // its beginning.
  for (size_t i = 0; i < big.size(); i++) big[i] = uint8_t(i);
  ASSERT_TRUE(UDP_Send(a.fd, {LOCAL, pb}, small.data(), small.size()));
  ASSERT_TRUE(UDP_Send(a.fd, {LOCAL, pb}, big.data(), big.size()));

  // The datagrams come in order on the loopback; a long one is cut to the
  // buffer, its length is still the true one.
  for (int tries = 0; tries < 1000 && UDP_Receive(b.fd, buf, sizeof buf, length, from) == udpreceive_t::nothing; tries++) {
  }
  EXPECT_EQ(length, 12u);
  EXPECT_EQ(buf[11], 7);
  EXPECT_EQ(from, (udpaddress_t{LOCAL, pa}));
  for (int tries = 0; tries < 1000 && UDP_Receive(b.fd, buf, sizeof buf, length, from) == udpreceive_t::nothing; tries++) {
  }
  EXPECT_EQ(length, 300u);
  EXPECT_EQ(buf[215], 215);
  // The 84 bytes cut from the long datagram (300 - 216) are gone; a further call does not hand
  // them out.
  EXPECT_EQ(UDP_Receive(b.fd, buf, sizeof buf, length, from), udpreceive_t::nothing);
}

TEST(Udp, ABoundPortCannotBeBoundTwice) {
  Socket a, b;
  ASSERT_TRUE(UDP_Bind(a.fd, 0));
  // b asks for the port the system just gave to a, so the number is certain to be in use.
  EXPECT_FALSE(UDP_Bind(b.fd, UDP_LocalPort(a.fd)));
}

TEST(Udp, AddressesAndHostNames) {
  struct {
    const char* text;
    bool ok;
    uint32_t host;
  } cases[] = {{"127.0.0.1", true, LOCAL},     {"10.1.2.3", true, 0x0A010203}, {"255.255.255.255", true, 0xFFFFFFFF},
               {"10.1.2", false, 0},           {"10.1.2.256", false, 0},       {"", false, 0},
               {"localhost", false, 0},        {"1.2.3.4 ", false, 0}};
  for (const auto& c : cases) {
    uint32_t host = 0;
    EXPECT_EQ(UDP_ParseAddress(c.text, host), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(host, c.host) << c.text;
    }
  }
  uint32_t host = 0;
  EXPECT_TRUE(UDP_ResolveHost("localhost", host));
  EXPECT_EQ(host, LOCAL);
  EXPECT_TRUE(UDP_ResolveHost("10.9.8.7", host));
  EXPECT_EQ(host, 0x0A090807u);
  // The top-level name "invalid" is reserved and never resolves, so the lookup fails with or
  // without a network.
  EXPECT_FALSE(UDP_ResolveHost("nosuchhost.invalid", host));
  EXPECT_FALSE(UDP_ResolveHost("", host));
  EXPECT_EQ(UDP_AddressText(0x0A090807), "10.9.8.7");
}

}  // namespace
