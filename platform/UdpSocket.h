#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The few socket calls the client needs, over POSIX sockets. IPv4 only: the
// service's UDP interface has no other address family.

struct Ipv4Endpoint {
  uint32_t address = 0;  // host byte order
  uint16_t port = 0;

  bool operator==(const Ipv4Endpoint&) const = default;
};

// The first IPv4 address that the resolver gives for the host name, with the port.
// False when the name cannot be resolved.
bool ResolveIpv4(const std::string& host, uint16_t port, Ipv4Endpoint& endpoint);

// A UDP socket, closed by its destructor. Descriptors are close-on-exec, so a
// program we start never inherits the socket.
class UdpSocket {
 public:
  UdpSocket() = default;
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Opens a fresh socket (closing any earlier one); false when the system refuses.
  bool Open();
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  bool Bind(const Ipv4Endpoint& local);
  // The address the socket is bound to; false when unknown.
  bool LocalEndpoint(Ipv4Endpoint& local) const;

  // Sends one datagram; false when the system refuses it.
  bool SendTo(const Ipv4Endpoint& to, const void* data, size_t length);

  // Waits up to timeoutMs milliseconds (0: not at all) for one datagram and receives
  // it into the buffer. Returns the datagram's real length, which is larger than size
  // when the datagram did not fit (the system drops the rest), kReceiveTimedOut when
  // none came in time, or -1 on error. The sender goes to `from`.
  static constexpr int64_t kReceiveTimedOut = -2;
  int64_t ReceiveFrom(void* buffer, size_t size, Ipv4Endpoint& from, int64_t timeoutMs);

  // Throws away every datagram already queued on the socket, without waiting; the
  // number thrown away.
  int DiscardQueued();

 private:
  int fd_ = -1;
};
