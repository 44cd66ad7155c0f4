/*
 * Provides a thin POSIX layer for the client's IPv4 UDP traffic. ResolveIpv4 turns a host name
 * into an endpoint. A UdpSocket is opened, given a receive time-out and optionally bound before it
 * sends and receives datagrams. Endpoints stay in host byte order and are converted only at the
 * system calls. Each socket owns one descriptor, and -1 means closed.
 */
#include "udp/UdpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Passed to Bind, address 0 with port 0 means any local address and a port chosen by the system.
sockaddr_in ToSockaddr(const Ipv4Endpoint& endpoint) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(endpoint.address);
  sa.sin_port = htons(endpoint.port);
  return sa;
}

Ipv4Endpoint FromSockaddr(const sockaddr_in& sa) {
  return Ipv4Endpoint{ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
}

}  // namespace

bool ResolveIpv4(const std::string& host, uint16_t port, Ipv4Endpoint& endpoint) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  addrinfo* result = nullptr;
  // No service is passed, so the port comes from the caller; only the first result is examined.
  if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || result == nullptr) return false;
  bool found = false;
  if (result->ai_family == AF_INET && result->ai_addrlen >= sizeof(sockaddr_in)) {
    const auto* sa = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
    endpoint.address = ntohl(sa->sin_addr.s_addr);
    endpoint.port = port;
    found = true;
  }
  // The list is freed on both paths; a first result that is not IPv4 gives false without trying
  // the next one.
  freeaddrinfo(result);
  return found;
}

UdpSocket::~UdpSocket() { Close(); }

bool UdpSocket::Open() {
  // Closing first keeps an earlier descriptor from leaking.
  Close();
  // SOCK_CLOEXEC sets close-on-exec at the moment of creation.
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  return fd_ >= 0;
}

void UdpSocket::Close() {
  if (fd_ >= 0) close(fd_);
  // Resetting to -1 makes a second Close, or the destructor after Close, do nothing.
  fd_ = -1;
}

bool UdpSocket::SetReceiveTimeout(int64_t milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(milliseconds / 1000);
  // 2500 ms becomes 2 s and 500000 µs.
  tv.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
  return setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
}

bool UdpSocket::Bind(const Ipv4Endpoint& local) {
  const sockaddr_in sa = ToSockaddr(local);
  return bind(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
}

bool UdpSocket::LocalEndpoint(Ipv4Endpoint& local) const {
  sockaddr_in sa{};
  socklen_t length = sizeof sa;
  if (getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &length) != 0 || sa.sin_family != AF_INET)
    return false;
  local = FromSockaddr(sa);
  return true;
}

bool UdpSocket::SendTo(const Ipv4Endpoint& to, const void* data, size_t length) {
  const sockaddr_in sa = ToSockaddr(to);
  // A partial send counts as a failure.
  return sendto(fd_, data, length, 0, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) ==
         static_cast<ssize_t>(length);
}

int64_t UdpSocket::ReceiveFrom(void* buffer, size_t size, Ipv4Endpoint& from) {
  sockaddr_in sa{};
  socklen_t length = sizeof sa;
  // MSG_TRUNC makes the call return the datagram's real length, so that a datagram
  // that did not fit is seen as such instead of arriving silently cut.
  ssize_t received;
  do {
    // recvfrom overwrites length, so it is reset before each retry after EINTR.
    length = sizeof sa;
    received = recvfrom(fd_, buffer, size, MSG_TRUNC, reinterpret_cast<sockaddr*>(&sa), &length);
  } while (received < 0 && errno == EINTR);
  // A time-out also ends here, with errno set to EAGAIN or EWOULDBLOCK.
  if (received < 0) return -1;
  // A sender of another address family leaves from as the zero endpoint.
  from = sa.sin_family == AF_INET ? FromSockaddr(sa) : Ipv4Endpoint{};
  return received;
}
