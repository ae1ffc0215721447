/*
 * Wraps the socket calls for IPv4 datagrams. A caller opens a descriptor, binds it and makes it
 * non-blocking, so that UDP_Receive can report an empty queue instead of waiting; UDP_WaitReadable
 * then does the waiting with a time limit. Addresses are in host byte order for callers and are
 * converted only around the system calls. The descriptor belongs to the caller until UDP_Close.
 */
#include "platform/i_udp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

sockaddr_in ToSockaddr(const udpaddress_t& a) {
  sockaddr_in s;
  std::memset(&s, 0, sizeof s);
  s.sin_family = AF_INET;
  // Port 5000 is 0x1388 and must lie in memory as the bytes 0x13, 0x88, whatever the processor's
  // byte order.
  s.sin_port = htons(a.port);
  s.sin_addr.s_addr = htonl(a.host);
  return s;
}

}  // namespace

int UDP_OpenSocket() { return ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP); }

bool UDP_Bind(int fd, uint16_t port) {
  const sockaddr_in s = ToSockaddr(udpaddress_t{INADDR_ANY, port});
  return ::bind(fd, reinterpret_cast<const sockaddr*>(&s), sizeof s) == 0;
}

bool UDP_SetNonBlocking(int fd) {
  // The present flags are read first so that setting O_NONBLOCK keeps the others.
  const int flags = ::fcntl(fd, F_GETFL, 0);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

uint16_t UDP_LocalPort(int fd) {
  sockaddr_in s;
  socklen_t n = sizeof s;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&s), &n) != 0 || s.sin_family != AF_INET) return 0;
  return ntohs(s.sin_port);
}

void UDP_Close(int fd) {
  if (fd >= 0) ::close(fd);
}

bool UDP_Send(int fd, const udpaddress_t& to, const uint8_t* data, size_t length) {
  const sockaddr_in s = ToSockaddr(to);
  for (;;) {
    const ssize_t n = ::sendto(fd, data, length, 0, reinterpret_cast<const sockaddr*>(&s), sizeof s);
    if (n >= 0) return size_t(n) == length;
    // Only an interrupted call is repeated; a full send queue on a non-blocking socket returns
    // false at once.
    if (errno != EINTR) return false;
  }
}

udpreceive_t UDP_Receive(int fd, uint8_t* data, size_t capacity, size_t& length, udpaddress_t& from) {
  for (;;) {
    sockaddr_in s;
    socklen_t n = sizeof s;
    std::memset(&s, 0, sizeof s);
    // MSG_TRUNC: the result is the datagram's true length, even when only
    // `capacity` bytes of it fit.
    const ssize_t r = ::recvfrom(fd, data, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&s), &n);
    // Zero is an empty datagram, not a closed connection. The length can exceed the capacity, so
    // callers must compare the two before reading the data.
    if (r >= 0) {
      length = size_t(r);
      from.host = s.sin_family == AF_INET ? ntohl(s.sin_addr.s_addr) : 0;
      from.port = s.sin_family == AF_INET ? ntohs(s.sin_port) : 0;
      return udpreceive_t::received;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return udpreceive_t::nothing;
    return udpreceive_t::failed;
  }
}

bool UDP_WaitReadable(int fd, int64_t nanoseconds) {
  pollfd p{fd, POLLIN, 0};
  // A negative time becomes 0, which checks once without waiting. 1500000000 splits into 1 s and
  // 500000000 ns, as the nanosecond field must stay below one second.
  const int64_t n = nanoseconds > 0 ? nanoseconds : 0;
  const timespec ts{time_t(n / 1000000000), long(n % 1000000000)};
  return ::ppoll(&p, 1, &ts, nullptr) > 0 && (p.revents & POLLIN);
}

bool UDP_ParseAddress(const std::string& text, uint32_t& host) {
  in_addr a;
  if (::inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
  host = ntohl(a.s_addr);
  return true;
}

bool UDP_ResolveHost(const std::string& name, uint32_t& host) {
  if (name.empty()) return false;
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  // Naming one socket type keeps the resolver from listing the same address once per type.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* list = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0 || !list) return false;
  bool found = false;
  for (addrinfo* i = list; i && !found; i = i->ai_next) {
    if (i->ai_family != AF_INET || !i->ai_addr) continue;
    // The address is copied out before the list is freed; if no entry fits, the caller's host
    // stays unchanged.
    host = ntohl(reinterpret_cast<const sockaddr_in*>(i->ai_addr)->sin_addr.s_addr);
    found = true;
  }
  ::freeaddrinfo(list);
  return found;
}

std::string UDP_AddressText(uint32_t host) {
  in_addr a;
  a.s_addr = htonl(host);
  char buf[INET_ADDRSTRLEN] = {};
  return ::inet_ntop(AF_INET, &a, buf, sizeof buf) ? std::string(buf) : std::string();
}
