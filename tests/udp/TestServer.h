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
#include "tests/udp/TestConfig.h"
#include "udp/UdpSettings.h"

// The service's side of the UDP interface, on loopback, for one test: it binds the
// service's port 9002 on a loopback address of its own (127.A.B.C, picked at random
// and picked again while it is taken, so that tests and copies of the suite that run
// at the same time never meet), decrypts session requests with the shared values,
// answers them with a fresh salt and its proof, and decrypts and inflates every
// report. What it answers can be scripted per datagram. It runs on its own thread
// until Stop() or its destructor.
class TestServer {
 public:
  using Block = std::array<uint8_t, 16>;

  struct Reply {
    // Held: a genuine answer kept back until ReleaseHeld(), however long the client
    // waits, so that it comes late for certain.
    enum Kind { Answer, Silent, WrongProof, FromOtherPort, FromOtherAddress, Held };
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
    Ipv4Endpoint from;        // the client's socket
  };

  TestServer(std::string userName, std::string apiKey, const UdpSharedValues& values);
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
  // Sends every answer held back so far (see Reply::Held).
  void ReleaseHeld();

  // Waits until at least count datagrams have arrived; false after the time limit.
  // Where they are expected the limit only guards against a hang; a short limit
  // shows that nothing more came.
  bool WaitForDatagrams(size_t count, int timeoutMs = 30000);
  // Waits until the server's own socket has sent at least count answers (strays and
  // copies from the other sockets do not count); false after the time limit.
  bool WaitForAnswersSent(size_t count, int timeoutMs = 30000);
  // Waits until a datagram is queued on the local UDP socket of this endpoint (as the
  // server saw it as a sender), so that a test knows an answer sent late has arrived
  // before the client's next step; false after the time limit.
  static bool WaitUntilQueuedAt(const Ipv4Endpoint& client, int timeoutMs = 30000);
  std::vector<Datagram> Datagrams();
  // One letter per datagram received so far: S for a session request, R for a report.
  std::string Kinds();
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
    std::chrono::steady_clock::time_point due;  // the end of time while held
    int from;  // 0 server socket, 1 other port, 2 other address
    Ipv4Endpoint to;
    std::string bytes;
  };

  void Loop();
  void Handle(const std::string& bytes, const Ipv4Endpoint& from);
  void Queue(const Reply& reply, std::string bytes, const Ipv4Endpoint& to);
  void SendDue();

  std::string host_;
  std::string userName_;
  std::string apiKey_;
  UdpSharedValues values_;
  UdpSocket socket_;
  UdpSocket otherPort_;
  UdpSocket otherAddress_;
  bool started_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<bool> releaseHeld_{false};
  std::thread thread_;

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Reply> sessionScript_;
  std::deque<Reply> reportScript_;
  Reply defaultReportReply_;
  std::vector<Datagram> datagrams_;
  std::vector<Block> issuedKeys_;
  size_t answersSent_ = 0;
  std::condition_variable answered_;
  std::vector<Pending> pending_;  // touched by the server thread only
};

// The process's client (the program's free functions) and a test server for the user
// alice: the settings of the test values in a home of their own, which the client
// finds through XDG_CONFIG_HOME. The test logs in itself.
struct ProcessClientSetUp {
  ProcessClientSetUp();
  TempConfigHome home;
  TestServer server{"alice", "s3cr3t-key", TestSharedValues()};
};
