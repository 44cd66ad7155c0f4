#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "udp/UdpCrypto.h"
#include "udp/UdpSettings.h"
#include "platform/UdpSocket.h"

// First byte of every datagram that the client sends.
enum UdpPacketType : uint8_t {
  kUdpSessionRequest = 2,
  kUdpReportNoAnswer = 3,
  kUdpReportWithAnswer = 4,
};

constexpr uint16_t kUdpServerPort = 9002;
// The receive buffer; a longer datagram does not fit and counts as no answer.
constexpr size_t kUdpReceiveSize = 1024;

// The millisecond field (0..999) of the current calendar time: the seed of the
// session tag.
int PreciseMilliseconds();

// The client of the service's UDP interface: login with a session key derived from
// the server's salt, reports compressed and encrypted under that key. One object
// holds the whole state; the program's free functions drive one of them.
class UdpApiClient {
 public:
  UdpApiClient() = default;
  ~UdpApiClient();
  UdpApiClient(const UdpApiClient&) = delete;
  UdpApiClient& operator=(const UdpApiClient&) = delete;

  // Starts the client and its first session; 1 on success, 0 on failure (the
  // reasons have been printed). The shared values are read from settingsPath.
  int Init(std::string_view userName, std::string_view apiKey, const std::string& host, int localPort,
           int64_t timeoutMilliseconds, bool waitForAnswer, const std::string& settingsPath);
  // Sends the init request and derives the session key; 1 on success.
  int StartSession(bool printReasons);
  // Tries up to retries + 1 times; true when a new session was made.
  bool RenewSession(int retries);
  // Submits one report; false when it did not get through.
  bool SendReport(const void* data, int length, int retries);
  // Closes the client and wipes its secrets; does nothing when it was not started.
  void Shutdown();

  // Sends one datagram to the server after throwing away whatever was queued.
  void SendPacket(uint8_t type, const void* data, size_t length);
  // One datagram from the server within the time-out: its length, or -1 on error,
  // time-out or a datagram of the server's that did not fit. Datagrams from any
  // other sender are dropped and the wait goes on for the time that is left.
  int Receive(uint8_t* buffer, size_t size);

  bool initialised() const { return initialised_; }
  bool hasSession() const { return session_; }
  uint8_t sessionTag() const { return sessionTag_; }
  const udpcrypto::Block& sessionKey() const { return sessionKey_; }

 private:
  UdpSocket socket_;
  int64_t timeoutMilliseconds_ = 0;
  Ipv4Endpoint server_;
  std::array<char, 16> userName_{};
  size_t userNameLength_ = 0;
  std::array<char, 129> apiKey_{};
  size_t apiKeyLength_ = 0;
  uint8_t sessionTag_ = 0;
  bool initialised_ = false;
  bool session_ = false;
  bool waitForAnswer_ = false;
  udpcrypto::Block sessionKey_{};
  UdpSharedValues shared_;
  std::string initRequest_;
};
