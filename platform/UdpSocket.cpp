/*
 * Wraps the POSIX UDP calls for IPv4. Endpoints are kept in host byte order and are turned into
 * sockaddr_in only at the system boundary, by the two helpers in the anonymous namespace. Every
 * member works on the one descriptor fd_, which is -1 while closed, so Open must come before Bind,
 * SendTo or ReceiveFrom. ReceiveFrom waits with poll against a fixed deadline and then reads
 * without blocking.
 */
#include "platform/UdpSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>

namespace {

sockaddr_in ToSockaddr(const Ipv4Endpoint& endpoint) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(endpoint.address);
  sa.sin_port = htons(endpoint.port);
  return sa;
}

// The inverse of ToSockaddr, back to host byte order.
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
  // No port is given to the resolver; the caller's port is set on the result, so only the address
  // comes from getaddrinfo.
  if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || result == nullptr) return false;
  bool found = false;
  // Only the first entry of the list is looked at; if it is not a full IPv4 address the answer is
  // false, and later entries are not tried.
  if (result->ai_family == AF_INET && result->ai_addrlen >= sizeof(sockaddr_in)) {
    const auto* sa = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
    endpoint.address = ntohl(sa->sin_addr.s_addr);
    endpoint.port = port;
    found = true;
  }
  // The list is freed on both paths, after the address has been copied out.
  freeaddrinfo(result);
  return found;
}

UdpSocket::~UdpSocket() { Close(); }

bool UdpSocket::Open() {
  // Closing first keeps the earlier descriptor from leaking when Open is called twice.
  Close();
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  return fd_ >= 0;
}

void UdpSocket::Close() {
  // Setting -1 afterwards makes a second Close, or the destructor after Close, do nothing.
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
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
  // Success means the system took every byte of the one datagram.
  return sendto(fd_, data, length, 0, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) ==
         static_cast<ssize_t>(length);
}

int64_t UdpSocket::ReceiveFrom(void* buffer, size_t size, Ipv4Endpoint& from, int64_t timeoutMs) {
  if (fd_ < 0) return -1;
  // poll() bounds the wait; the socket keeps no receive time-out of its own.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<int64_t>(timeoutMs, 0));
  while (true) {
    // Rounding up keeps a remainder under one millisecond from becoming a 0 poll that returns
    // before the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd entry{fd_, POLLIN, 0};
    // The clamp keeps a past deadline at 0 and keeps a very long one within poll's int argument.
    const int ready = poll(&entry, 1, static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT32_MAX)));
    // After a signal, the wait starts again with only the time that is left.
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return -1;
    if (ready == 0) return kReceiveTimedOut;
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    // MSG_TRUNC makes the call return the datagram's real length, so that a datagram
    // that did not fit is seen as such instead of arriving silently cut.
    const ssize_t received =
        recvfrom(fd_, buffer, size, MSG_TRUNC | MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sa), &length);
    // EAGAIN here means the datagram that poll saw was gone by the time of the read, so the loop
    // waits again with what is left of the time.
    if (received < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (received < 0) return -1;
    // A sender of any other family leaves `from` as a default Ipv4Endpoint.
    from = sa.sin_family == AF_INET ? FromSockaddr(sa) : Ipv4Endpoint{};
    return received;
  }
}

int UdpSocket::DiscardQueued() {
  if (fd_ < 0) return 0;
  int count = 0;
  char byte;
  while (true) {
    // A one-byte buffer is enough: each recv consumes one whole datagram of any length, and
    // MSG_DONTWAIT makes an empty queue fail instead of block.
    const ssize_t received = recv(fd_, &byte, sizeof byte, MSG_TRUNC | MSG_DONTWAIT);
    if (received < 0 && errno == EINTR) continue;
    // An empty queue and any other error both end the loop and return the count so far.
    if (received < 0) return count;
    ++count;
  }
}
