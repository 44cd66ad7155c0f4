#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/UdpSocket.h"
#include "udp/UdpSettings.h"

// The service's side of the UDP interface, on loopback, for one test: it binds
// 127.0.0.N:9002, decrypts session requests with the shared values, answers them
// with a fresh salt and its proof, and decrypts and inflates every report. What it
// answers can be scripted per datagram. It runs on its own thread until Stop() or
// its destructor.
class TestServer {
 public:
  using Block = std::array<uint8_t, 16>;

  struct Reply {
    enum Kind { Answer, Silent, WrongProof, FromOtherPort, FromOtherAddress };
    Kind kind = Answer;
    size_t size = 0;  // 0: 32 bytes for a session answer, 1 byte for a report answer
    int delayMs = 0;  // sent this much later, while the server goes on receiving
    bool twice = false;  // the answer goes out twice, back to back
    // Forged copies of the answer from the other port and the other address, in turn:
    // sent as soon as the request arrives, and right after the answer.
    int straysBefore = 0;
    int straysAfter = 0;
  };

  struct Datagram {
    uint8_t type = 0;
    uint8_t tag = 0;
    std::string payload;
    std::string initText;     // session requests: the decrypted text, empty when that failed
    bool decoded = false;     // reports: decrypted and inflated with one of the issued keys
    std::string report;       // reports: the inflated bytes
    int keyIndex = -1;        // reports: which issued session key opened it
  };

  TestServer(int n, std::string userName, std::string apiKey, const UdpSharedValues& values);
  ~TestServer();

  bool started() const { return started_; }
  const std::string& host() const { return host_; }
  void Stop();

  // Replies to the coming session requests, in order; after them every request
  // gets a genuine 32-byte answer.
  void ScriptSessions(std::vector<Reply> replies);
  // Replies to the coming type 4 reports; after them each gets the default reply
  // (a 1-byte answer unless set). Type 3 reports are never answered.
  void ScriptReports(std::vector<Reply> replies);
  void SetDefaultReportReply(Reply reply);

  // Waits until at least count datagrams have arrived; false after the time limit.
  bool WaitForDatagrams(size_t count, int timeoutMs = 2000);
  std::vector<Datagram> Datagrams();
  // Session keys of the genuine answers sent so far, in order.
  std::vector<Block> IssuedKeys();

  // The service's own computations, written from the protocol alone.
  static Block SessionKeyFor(const Block& salt, const std::string& apiKey, const std::string& userName);
  static Block ProofFor(const Block& sessionKey, const Block& reportIv);
  static bool DecryptCbc(const std::string& cipher, const Block& key, const Block& iv, std::string& plain);
  // Inflates a zlib stream that may be followed by fewer than 16 zero bytes; their
  // count goes to padding.
  static bool InflatePadded(const std::string& data, std::string& out, size_t* padding);

 private:
  struct Pending {
    std::chrono::steady_clock::time_point due;
    int from;  // 0 server socket, 1 other port, 2 other address
    Ipv4Endpoint to;
    std::string bytes;
  };

  void Loop();
  void Handle(const std::string& bytes, const Ipv4Endpoint& from);
  void Queue(const Reply& reply, std::string bytes, const Ipv4Endpoint& to);
  void SendDue();

  int n_;
  std::string host_;
  std::string userName_;
  std::string apiKey_;
  UdpSharedValues values_;
  UdpSocket socket_;
  UdpSocket otherPort_;
  UdpSocket otherAddress_;
  bool started_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Reply> sessionScript_;
  std::deque<Reply> reportScript_;
  Reply defaultReportReply_;
  std::vector<Datagram> datagrams_;
  std::vector<Block> issuedKeys_;
  std::vector<Pending> pending_;  // touched by the server thread only
};
