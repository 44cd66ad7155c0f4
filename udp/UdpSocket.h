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

  // Bounds every receive to this many milliseconds; false when the socket refuses.
  bool SetReceiveTimeout(int64_t milliseconds);
  bool Bind(const Ipv4Endpoint& local);
  // The address the socket is bound to; false when unknown.
  bool LocalEndpoint(Ipv4Endpoint& local) const;

  // Sends one datagram; false when the system refuses it.
  bool SendTo(const Ipv4Endpoint& to, const void* data, size_t length);

  // Receives one datagram into the buffer. Returns the datagram's real length,
  // which is larger than size when the datagram did not fit (the system drops the
  // rest), or -1 on error or time-out. The sender goes to `from`.
  int64_t ReceiveFrom(void* buffer, size_t size, Ipv4Endpoint& from);

 private:
  int fd_ = -1;
};
