// UDP datagrams over IPv4: one non-blocking socket bound to a local port,
// sending to and receiving from IPv4 addresses, and host name resolution.
// Every routine reports failure to its caller; none ends the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// An IPv4 socket address, both in host byte order.
struct udpaddress_t {
  uint32_t host = 0;
  uint16_t port = 0;
  bool operator==(const udpaddress_t&) const = default;
};

enum class udpreceive_t { received, nothing, failed };

// A datagram socket of AF_INET; -1 on failure, with errno set.
int UDP_OpenSocket();
// Binds to every local address at the port (0: any free port).
bool UDP_Bind(int fd, uint16_t port);
bool UDP_SetNonBlocking(int fd);
// The port the socket is bound to; 0 when unknown.
uint16_t UDP_LocalPort(int fd);
void UDP_Close(int fd);

// Sends all `length` bytes in one datagram; interrupted calls are retried.
bool UDP_Send(int fd, const udpaddress_t& to, const uint8_t* data, size_t length);
// Takes the next waiting datagram: at most `capacity` bytes into `data`,
// its true length (also when it was longer) into `length`, its sender into
// `from`. Nothing waiting gives `nothing`; interrupted calls are retried.
udpreceive_t UDP_Receive(int fd, uint8_t* data, size_t capacity, size_t& length, udpaddress_t& from);
// Waits until a datagram is waiting on the socket or `nanoseconds` have
// passed (a signal ends the wait early); true when one is waiting.
bool UDP_WaitReadable(int fd, int64_t nanoseconds);

// A dotted numeric IPv4 address ("127.0.0.1").
bool UDP_ParseAddress(const std::string& text, uint32_t& host);
// The first IPv4 address of a host name (numeric addresses too).
bool UDP_ResolveHost(const std::string& name, uint32_t& host);
// The dotted form of an address.
std::string UDP_AddressText(uint32_t host);
