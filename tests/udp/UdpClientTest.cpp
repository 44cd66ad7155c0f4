/*
 * These tests drive UdpApiClient against a scripted TestServer on loopback and compare both return
 * values and the whole captured stdout with the exact text the client prints. Each fixture writes
 * the test settings into a temporary config home and passes its path to Init; each server records
 * every datagram it decodes and every session key it issues, so a test can see what the client
 * sent and which key it took. Scripts must be set before the client call they shape, since the
 * server consumes one scripted reply per request as it arrives. Late answers are put into the
 * client's socket by ReleaseHeld, then WaitForAnswersSent, then WaitUntilQueuedAt, before the
 * client's next step.
 */
#include <gtest/gtest.h>

#include "tests/udp/TestConfig.h"
#include "tests/udp/TestServer.h"
#include "udp/UdpApiClient.h"

// Every test that talks to a server gets one on a loopback address of its own (see
// TestServer.h), so that the tests can run in parallel.

namespace {

using Reply = TestServer::Reply;

// The client's wait ends at this deadline exactly; it leaves room for a loaded machine.
// A late answer is held back by the server until the test lets it go.
constexpr int kTimeoutMs = 1000;
// The credentials every server is built with unless a test passes others; the server derives its
// session key and proof from them, so a server with a different key makes the client's proof check
// fail.
const std::string kUser = "alice";
const std::string kApiKey = "s3cr3t-key";

// Tests compare whole outputs, so a change of wording or of a newline in any of these messages
// breaks many tests at once.
const std::string kWaiting = "Waiting for response from Tolma... (Ctrl-C to abort)\n";
// Printed when a wait ends without an acceptable answer: silence, a wrong size or a foreign sender
// all end here.
const std::string kNoAnswer =
    "None or unexpected response from server. Possible reasons:\n"
    " - The request timed out. Try again (later).\n"
    " - The server is down/not reachable. Check Tolma news/forum/irc channel.\n";
// Printed for a wrong proof, but only when the caller asks for reasons; renewals and
// StartSession(false) stay quiet.
const std::string kSessionFailed =
    "Failed to start session. Possible reasons:\n"
    " - Wrong user name and/or API key. The API key is NOT your normal Tolma password.\n"
    " - This client version has been disabled. Check for new version @ Tolma wiki.\n";
// Printed after each report try that times out, and between renewal tries; the tests below trace
// how many appear for a given retry count.
const std::string kTimeout = "Timeout...\n";

// Tests that send several reports append a counter so that each decoded report can be matched to
// its send.
const std::string kReport = "<file><size>1234</size><crc>0a1b2c3d</crc></file>";

// Runs f with stdout captured through gtest's internal capture and returns everything printed, so
// one comparison checks both wording and the number of lines.
template <typename F>
std::string Output(F&& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

// Builds the expected output of several identical tries, e.g. three timeout lines for three failed
// report tries.
std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

class UdpClient : public testing::Test {
 protected:
  void SetUp() override {
    // Aborting here keeps a test from running when no temporary home exists, since the settings
    // would then never be written.
    ASSERT_FALSE(home.dir().empty());
    home.WriteSettings(TestSettingsText());
  }

  std::unique_ptr<TestServer> Serve(const std::string& user = kUser, const std::string& key = kApiKey) {
    auto server = std::make_unique<TestServer>(user, key, TestSharedValues());
    // Only an EXPECT, so a server that found no free address still comes back and the test fails
    // later on its waits.
    EXPECT_TRUE(server->started()) << "no free loopback address for port 9002";
    return server;
  }

  int Init(UdpApiClient& client, const TestServer& server, bool wait = false, const std::string& user = kUser,
           const std::string& key = kApiKey) {
    // Local port 0 lets the system pick the client's port. With wait false the reports go out as
    // type 3, which the server never answers; with true they go as type 4 and are retried until
    // answered.
    return client.Init(user, key, server.host(), 0, kTimeoutMs, wait, home.settingsPath());
  }

  // An answer meant for an earlier request lies in the client's socket (it was sent to
  // the sender of datagram `queuedFor`): the next start must wait for its own answer
  // and take the second key issued.
  void ExpectNextStartSkipsQueuedAnswer(UdpApiClient& client, TestServer& server, size_t queuedFor) {
    // Waiting for the stale datagram first means the check below cannot pass merely because the
    // stale answer had not arrived yet.
    ASSERT_TRUE(TestServer::WaitUntilQueuedAt(server.Datagrams()[queuedFor].from));
    int rc = -1;
    EXPECT_EQ(Output([&] { rc = client.StartSession(true); }), kWaiting);
    EXPECT_EQ(rc, 1);
    ASSERT_EQ(server.IssuedKeys().size(), 2u);
    // In the late-session case the queued datagram is a genuine answer carrying key 0, so taking
    // it would show up here as IssuedKeys()[0].
    EXPECT_EQ(client.sessionKey(), server.IssuedKeys()[1]) << "the queued answer must not be taken";
  }

  TempConfigHome home;
};

TEST_F(UdpClient, LoginSendsTheInitRequestAndTakesTheSessionKey) {
  auto server = Serve();
  UdpApiClient client;
  int rc = 0;
  EXPECT_EQ(Output([&] { rc = Init(client, *server); }), kWaiting);
  EXPECT_EQ(rc, 1);
  EXPECT_TRUE(client.hasSession());
  ASSERT_TRUE(server->WaitForDatagrams(1));
  const auto datagrams = server->Datagrams();
  ASSERT_EQ(datagrams.size(), 1u);
  EXPECT_EQ(datagrams[0].type, 2);
  EXPECT_EQ(datagrams[0].tag, client.sessionTag());
  EXPECT_GE(client.sessionTag(), 1);
  EXPECT_LE(client.sessionTag(), 254);
  EXPECT_EQ(datagrams[0].initText, "alice|kestro|3|linux");
  // The 20-byte init text gets PKCS padding up to two 16-byte blocks, hence 32.
  EXPECT_EQ(datagrams[0].payload.size(), 32u);
  ASSERT_EQ(server->IssuedKeys().size(), 1u);
  EXPECT_EQ(client.sessionKey(), server->IssuedKeys()[0]);

  // A second start is refused silently while the first one stands.
  EXPECT_EQ(Output([&] { rc = Init(client, *server); }), "");
  // A second Init on an initialised client returns 0 and prints nothing; the first session and its
  // key stay in place.
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(client.initialised());
}

// name becomes the test's suffix; genuine says whether the client must accept the scripted reply.
struct AnswerCase {
  const char* name;
  Reply reply;
  bool genuine;
};

class UdpClientAnswers : public UdpClient, public testing::WithParamInterface<AnswerCase> {};

// Sizes around the 32 bytes of proof and salt and the 1,024-byte receive buffer, and
// answers from a sender other than the server's address and port.
TEST_P(UdpClientAnswers, OnlyAFullAnswerFromTheServerCounts) {
  const AnswerCase& c = GetParam();
  auto server = Serve();
  server->ScriptSessions({c.reply});
  UdpApiClient client;
  int rc = -1;
  const std::string out = Output([&] { rc = Init(client, *server); });
  EXPECT_EQ(rc, c.genuine ? 1 : 0);
  EXPECT_EQ(out, c.genuine ? kWaiting : kWaiting + kNoAnswer);
  EXPECT_EQ(client.hasSession(), c.genuine);
  EXPECT_TRUE(client.initialised()) << "a failed start still needs its shutdown";
}

// Reply is brace-filled as kind, size, delayMs. 31 and 1025 bytes fail while 32 and 1024 pass, so
// both size bounds are inclusive.
INSTANTIATE_TEST_SUITE_P(
    Answers, UdpClientAnswers,
    testing::Values(AnswerCase{"Bytes31", {Reply::Answer, 31, 0}, false},
                    AnswerCase{"Bytes32", {Reply::Answer, 32, 0}, true},
                    AnswerCase{"Bytes1024", {Reply::Answer, 1024, 0}, true},
                    AnswerCase{"Bytes1025", {Reply::Answer, 1025, 0}, false},
                    AnswerCase{"Silent", {Reply::Silent, 0, 0}, false},
                    AnswerCase{"OtherPort", {Reply::FromOtherPort, 0, 0}, false},
                    AnswerCase{"OtherAddress", {Reply::FromOtherAddress, 0, 0}, false}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST_F(UdpClient, WrongProofIsExplainedOnlyWhenAsked) {
  auto server = Serve();
  server->ScriptSessions({{Reply::WrongProof}});
  UdpApiClient client;
  int rc = -1;
  EXPECT_EQ(Output([&] { rc = Init(client, *server); }), kWaiting + kSessionFailed);
  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(client.hasSession());

  // The script holds only one entry, so this request gets the server's default genuine answer.
  EXPECT_EQ(Output([&] { rc = client.StartSession(true); }), kWaiting);
  ASSERT_EQ(rc, 1);
  const udpcrypto::Block key = client.sessionKey();

  // Without reasons only the waiting line shows, and the session stays as it was.
  server->ScriptSessions({{Reply::WrongProof}});
  // A wrong proof during a restart returns 0 but leaves the earlier session and key untouched.
  EXPECT_EQ(Output([&] { rc = client.StartSession(false); }), kWaiting);
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(client.hasSession());
  EXPECT_EQ(client.sessionKey(), key);
}

TEST_F(UdpClient, WrongApiKeyFailsTheProof) {
  // Same salt, different key: the proof the server sends does not match what the client computes,
  // which the client reports as a session failure rather than as no answer.
  auto server = Serve(kUser, "another-key");
  UdpApiClient client;
  int rc = -1;
  EXPECT_EQ(Output([&] { rc = Init(client, *server); }), kWaiting + kSessionFailed);
  EXPECT_EQ(rc, 0);
}

TEST_F(UdpClient, NameAndKeyLengthsAreCheckedFirst) {
  struct Case {
    size_t user, key;
  };
  // User names of 2 and 11 and keys of 3 and 129 are rejected, while 3..10 and 4..128 pass below.
  // The empty host shows that the check comes before any socket work, and initialised() stays
  // false.
  for (Case c : {Case{2, 4}, Case{11, 4}, Case{3, 3}, Case{3, 129}}) {
    UdpApiClient client;
    int rc = -1;
    const std::string out = Output([&] {
      rc = client.Init(std::string(c.user, 'u'), std::string(c.key, 'k'), "", 0, kTimeoutMs, false,
                       home.settingsPath());
    });
    EXPECT_EQ(out, "Name/apipass to short/long.\n") << c.user << " " << c.key;
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(client.initialised());
  }
  // The limits themselves are accepted and logged in with.
  for (Case c : {Case{3, 128}, Case{10, 4}}) {
    const std::string user(c.user, 'u'), key(c.key, 'k');
    auto server = Serve(user, key);
    UdpApiClient client;
    int rc = -1;
    EXPECT_EQ(Output([&] { rc = Init(client, *server, false, user, key); }), kWaiting);
    EXPECT_EQ(rc, 1) << c.user << " " << c.key;
  }
}

TEST_F(UdpClient, SetUpFailuresLeaveTheClientToShutdown) {
  UdpApiClient client;
  int rc = -1;
  // An empty host fails after setup has begun, so initialised() is true and Shutdown is still
  // owed.
  EXPECT_EQ(Output([&] { rc = client.Init(kUser, kApiKey, "", 0, kTimeoutMs, false, home.settingsPath()); }),
            "Failed to initialize socket.\n");
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(client.initialised());
  client.Shutdown();

  // A local port that is taken: the bind failure counts because a port was asked for.
  UdpSocket holder;
  Ipv4Endpoint taken;
  // Binding port 0 gets a system-chosen port, and holder keeps it bound, so the client's bind to
  // it must fail.
  ASSERT_TRUE(holder.Open() && holder.Bind({0, 0}) && holder.LocalEndpoint(taken));
  UdpApiClient other;
  const std::string expected = "Bind to port " + std::to_string(taken.port) + " failed.\n";
  EXPECT_EQ(Output([&] {
              rc = other.Init(kUser, kApiKey, "127.0.0.1", taken.port, kTimeoutMs, false, home.settingsPath());
            }),
            expected);
  EXPECT_EQ(rc, 0);
  UdpApiClient beyond;
  EXPECT_EQ(Output([&] {
              // 70000 lies outside the 16-bit port range; the message repeats the number as it was
              // given.
              rc = beyond.Init(kUser, kApiKey, "127.0.0.1", 70000, kTimeoutMs, false, home.settingsPath());
            }),
            "Bind to port 70000 failed.\n");
  EXPECT_EQ(rc, 0);
}

TEST_F(UdpClient, MissingSettingsStopTheStartBeforeAnythingIsSent) {
  auto server = Serve();
  TempConfigHome empty;
  UdpApiClient client;
  int rc = -1;
  // A fresh home has no settings file; the error names this path and the three lines it expects.
  const std::string path = empty.settingsPath();
  EXPECT_EQ(Output([&] { rc = client.Init(kUser, kApiKey, server->host(), 0, kTimeoutMs, false, path); }),
            "ERROR: no valid UDP settings in " + path +
                " (it needs the lines 'init_key = ', 'init_iv = ' and 'report_iv = ', each followed by the"
                " service's 32 hex digits)\n");
  EXPECT_EQ(rc, 0);
  // The short limit shows that no init request left the client.
  EXPECT_FALSE(server->WaitForDatagrams(1, 100));
  // Without an init request a session cannot start.
  EXPECT_EQ(Output([&] { rc = client.StartSession(true); }), "ERROR: no init\n");
}

TEST_F(UdpClient, ReportWithoutAnswerIsSentOnce) {
  auto server = Serve();
  UdpApiClient client;
  ASSERT_EQ(Output([&] { Init(client, *server); }), kWaiting);
  bool sent = false;
  // Six retries are given but a type 3 report awaits no answer, so it goes once and prints
  // nothing.
  EXPECT_EQ(Output([&] { sent = client.SendReport(kReport.data(), static_cast<int>(kReport.size()), 6); }), "");
  EXPECT_TRUE(sent);
  ASSERT_TRUE(server->WaitForDatagrams(2));
  // A 300 ms window with no third datagram shows there was no resend.
  EXPECT_FALSE(server->WaitForDatagrams(3, 300));
  const auto d = server->Datagrams()[1];
  EXPECT_EQ(d.type, 3);
  EXPECT_EQ(d.tag, client.sessionTag());
  ASSERT_TRUE(d.decoded);
  EXPECT_EQ(d.report, kReport);
  EXPECT_EQ(d.keyIndex, 0);
}

TEST_F(UdpClient, ReportWithAnswerIsResentUntilAnswered) {
  auto server = Serve();
  UdpApiClient client;
  ASSERT_EQ(Output([&] { Init(client, *server, true); }), kWaiting);
  // Silent, a foreign port and an oversized answer fail the first three tries; the fourth gets a
  // genuine 1-byte answer, giving three timeout lines and five datagrams with the init request.
  server->ScriptReports({{Reply::Silent}, {Reply::FromOtherPort}, {Reply::Answer, 1025, 0}, {Reply::Answer}});
  bool sent = false;
  EXPECT_EQ(Output([&] { sent = client.SendReport(kReport.data(), static_cast<int>(kReport.size()), 6); }),
            Repeat(kTimeout, 3));
  EXPECT_TRUE(sent);
  ASSERT_TRUE(server->WaitForDatagrams(5));
  const auto datagrams = server->Datagrams();
  ASSERT_EQ(datagrams.size(), 5u);
  for (size_t i = 1; i < 5; ++i) {
    EXPECT_EQ(datagrams[i].type, 4);
    // Resends carry the sealed bytes of the first send rather than encrypting the report again.
    EXPECT_EQ(datagrams[i].payload, datagrams[1].payload) << "resends carry the same bytes";
    EXPECT_EQ(datagrams[i].report, kReport);
  }
}

TEST_F(UdpClient, ReportAgainstSilenceUsesUpTheRetries) {
  auto server = Serve();
  UdpApiClient client;
  ASSERT_EQ(Output([&] { Init(client, *server, true); }), kWaiting);
  // More silent replies are scripted than the client will use, so every try fails.
  server->ScriptReports(std::vector<Reply>(10, Reply{Reply::Silent}));
  bool sent = true;
  EXPECT_EQ(Output([&] { sent = client.SendReport(kReport.data(), static_cast<int>(kReport.size()), 6); }),
            Repeat(kTimeout, 6));
  EXPECT_FALSE(sent);
  // With six retries there are six report datagrams after the init request, each followed by one
  // timeout line, and no eighth datagram.
  ASSERT_TRUE(server->WaitForDatagrams(7));
  EXPECT_FALSE(server->WaitForDatagrams(8, 100));

  // No retries still sends the report once.
  EXPECT_EQ(Output([&] { sent = client.SendReport(kReport.data(), static_cast<int>(kReport.size()), 0); }),
            kTimeout);
  EXPECT_FALSE(sent);
  EXPECT_TRUE(server->WaitForDatagrams(8));
  EXPECT_FALSE(server->WaitForDatagrams(9, 100));
}

TEST_F(UdpClient, NoReportWithoutSession) {
  auto server = Serve();
  // The only session request goes unanswered, so the client has no session.
  server->ScriptSessions({{Reply::Silent}});
  UdpApiClient client;
  Output([&] { Init(client, *server, true); });
  bool sent = true;
  // With no session, SendReport fails quietly and nothing goes on the wire.
  EXPECT_EQ(Output([&] { sent = client.SendReport(kReport.data(), static_cast<int>(kReport.size()), 6); }), "");
  EXPECT_FALSE(sent);
  EXPECT_FALSE(server->WaitForDatagrams(2, 200));
}

// What the file loop does: a renewal before every 16th report.
TEST_F(UdpClient, RenewalBeforeReportSixteenSwitchesToTheNewKey) {
  auto server = Serve();
  UdpApiClient client;
  ASSERT_EQ(Output([&] { Init(client, *server); }), kWaiting);
  // count % 16 is 0 only at 16, so one renewal falls between reports 15 and 16: 1 init + 15
  // reports + 1 renewal + 1 report = 18 datagrams.
  for (int count = 1; count <= 16; ++count) {
    if (count % 16 == 0) {
      bool renewed = false;
      EXPECT_EQ(Output([&] { renewed = client.RenewSession(6); }), kWaiting);
      ASSERT_TRUE(renewed);
    }
    const std::string report = kReport + std::to_string(count);
    ASSERT_TRUE(client.SendReport(report.data(), static_cast<int>(report.size()), 6));
  }
  ASSERT_TRUE(server->WaitForDatagrams(18));
  const auto datagrams = server->Datagrams();
  ASSERT_EQ(server->IssuedKeys().size(), 2u);
  EXPECT_NE(server->IssuedKeys()[0], server->IssuedKeys()[1]) << "a fresh salt gives a fresh key";
  EXPECT_EQ(client.sessionKey(), server->IssuedKeys()[1]);
  int report = 0;
  for (size_t i = 0; i < datagrams.size(); ++i) {
    EXPECT_EQ(datagrams[i].tag, client.sessionTag()) << "one tag for the whole process";
    if (datagrams[i].type == 2) {
      // The renewal's payload equals the first init request, so the client resends the request it
      // encrypted once.
      EXPECT_EQ(datagrams[i].payload, datagrams[0].payload) << "the init request is encrypted once";
      continue;
    }
    ++report;
    ASSERT_TRUE(datagrams[i].decoded) << report;
    EXPECT_EQ(datagrams[i].report, kReport + std::to_string(report));
    // Reports 1..15 open with the first issued key, report 16 with the second.
    EXPECT_EQ(datagrams[i].keyIndex, report < 16 ? 0 : 1) << report;
  }
  EXPECT_EQ(datagrams[16].type, 2) << "the renewal comes before report 16";
  EXPECT_EQ(report, 16);
}

TEST_F(UdpClient, RenewalAgainstSilenceKeepsTheOldKey) {
  auto server = Serve();
  UdpApiClient client;
  ASSERT_EQ(Output([&] { Init(client, *server); }), kWaiting);
  const udpcrypto::Block key = client.sessionKey();
  // Seven silent replies cover one try plus six retries.
  server->ScriptSessions(std::vector<Reply>(7, Reply{Reply::Silent}));
  bool renewed = true;
  EXPECT_EQ(Output([&] { renewed = client.RenewSession(6); }),
            kWaiting + kNoAnswer + Repeat(kTimeout + kWaiting + kNoAnswer, 6));
  EXPECT_FALSE(renewed);
  ASSERT_TRUE(server->WaitForDatagrams(8));
  EXPECT_EQ(client.sessionKey(), key);
  ASSERT_TRUE(client.SendReport(kReport.data(), static_cast<int>(kReport.size()), 6));
  ASSERT_TRUE(server->WaitForDatagrams(9));
  // Datagram 8 follows the init request and seven renewal tries, and it still opens with the first
  // key.
  EXPECT_EQ(server->Datagrams()[8].keyIndex, 0);
  EXPECT_EQ(server->Datagrams()[8].report, kReport);
}

TEST_F(UdpClient, RenewalSucceedingOnItsLastTry) {
  auto server = Serve();
  UdpApiClient client;
  ASSERT_EQ(Output([&] { Init(client, *server); }), kWaiting);
  // Try one gets silence and prints the no-answer text; try two gets a wrong proof and prints no
  // reasons; try three gets the default genuine answer, taking the third try of RenewSession(2).
  server->ScriptSessions({{Reply::Silent}, {Reply::WrongProof}});
  bool renewed = false;
  EXPECT_EQ(Output([&] { renewed = client.RenewSession(2); }),
            kWaiting + kNoAnswer + kTimeout + kWaiting + kTimeout + kWaiting);
  EXPECT_TRUE(renewed);
  ASSERT_EQ(server->IssuedKeys().size(), 2u);
  EXPECT_EQ(client.sessionKey(), server->IssuedKeys()[1]);

  // With no retries there is exactly one try.
  server->ScriptSessions({{Reply::Silent}, {Reply::Silent}});
  EXPECT_EQ(Output([&] { renewed = client.RenewSession(0); }), kWaiting + kNoAnswer);
  EXPECT_FALSE(renewed);
}

// An answer that came after its wait is thrown away before the next request, so the
// next start takes its own answer.
TEST_F(UdpClient, LateSessionAnswerIsDrainedBeforeTheNextStart) {
  auto server = Serve();
  // The held reply makes Init time out; the following request is answered normally.
  server->ScriptSessions({{Reply::Held}, {Reply::Answer}});
  UdpApiClient client;
  int rc = -1;
  EXPECT_EQ(Output([&] { rc = Init(client, *server); }), kWaiting + kNoAnswer);
  EXPECT_EQ(rc, 0);
  // The answer goes out once the wait is over, and lies in the client's socket.
  ASSERT_TRUE(server->WaitForDatagrams(1));
  server->ReleaseHeld();
  // One answer counts here because the held answer is the first genuine one the server's socket
  // sends.
  ASSERT_TRUE(server->WaitForAnswersSent(1));
  ExpectNextStartSkipsQueuedAnswer(client, *server, 0);
}

TEST_F(UdpClient, LateReportAnswerDoesNotSpoilTheSessionStart) {
  auto server = Serve();
  UdpApiClient client;
  ASSERT_EQ(Output([&] { Init(client, *server, true); }), kWaiting);
  const udpcrypto::Block key = client.sessionKey();
  // A held 1-byte answer; one retry means one send and one timeout line.
  server->ScriptReports({{Reply::Held, 1}});
  bool sent = true;
  EXPECT_EQ(Output([&] { sent = client.SendReport(kReport.data(), static_cast<int>(kReport.size()), 1); }),
            kTimeout);
  EXPECT_FALSE(sent);
  ASSERT_TRUE(server->WaitForDatagrams(2));
  server->ReleaseHeld();
  // Two answers sent: the session answer from Init and the released report answer, which went to
  // the sender of datagram 1.
  ASSERT_TRUE(server->WaitForAnswersSent(2));
  // The one byte that was meant for the report is queued; it is not the session answer.
  ASSERT_NO_FATAL_FAILURE(ExpectNextStartSkipsQueuedAnswer(client, *server, 1));
  // The fresh key differs because the new answer carries a new salt.
  EXPECT_NE(client.sessionKey(), key);
}

// Datagrams from another port or address are dropped and the wait goes on: the
// server's own answer, later in the same wait, is taken.
TEST_F(UdpClient, StrangersDatagramsAreDroppedAndTheWaitGoesOn) {
  auto server = Serve();
  // The genuine 32-byte answer comes 100 ms late, and 300 strays from the other port and the other
  // address, in turn, arrive as soon as the request does; the client must drop them all and still
  // take the answer within its wait.
  server->ScriptSessions({{Reply::Answer, 32, 100, false, 300, 0}});
  UdpApiClient client;
  int rc = -1;
  EXPECT_EQ(Output([&] { rc = Init(client, *server, true); }), kWaiting);
  EXPECT_EQ(rc, 1);
  ASSERT_EQ(server->IssuedKeys().size(), 1u);
  EXPECT_EQ(client.sessionKey(), server->IssuedKeys()[0]);

  // The same pattern for a report: the 1-byte answer follows 300 strays, and with no retries one
  // try must be enough.
  server->ScriptReports({{Reply::Answer, 1, 100, false, 300, 0}});
  bool sent = false;
  EXPECT_EQ(Output([&] { sent = client.SendReport(kReport.data(), static_cast<int>(kReport.size()), 0); }), "");
  EXPECT_TRUE(sent);
}

// The sender check stays: strays alone, however many, are no answer.
TEST_F(UdpClient, StrangersDatagramsAreNeverTakenAsTheAnswer) {
  auto server = Serve();
  UdpApiClient client;
  ASSERT_EQ(Output([&] { Init(client, *server, true); }), kWaiting);
  // No genuine answer, only 200 strays, so the single try times out.
  server->ScriptReports({{Reply::Silent, 0, 0, false, 200, 0}});
  bool sent = true;
  EXPECT_EQ(Output([&] { sent = client.SendReport(kReport.data(), static_cast<int>(kReport.size()), 0); }),
            kTimeout);
  EXPECT_FALSE(sent);
}

// A peer that answers twice leaves one answer queued; it is not taken for the answer
// to the next request.
TEST_F(UdpClient, RepeatedAnswersAreNotTakenForTheNextOne) {
  auto server = Serve();
  UdpApiClient client;
  ASSERT_EQ(Output([&] { Init(client, *server, true); }), kWaiting);
  // Every report answer goes out twice back to back; the second copy is left unread in the
  // client's socket.
  server->SetDefaultReportReply({Reply::Answer, 1, 0, true});
  bool sent = false;
  EXPECT_EQ(Output([&] { sent = client.SendReport(kReport.data(), static_cast<int>(kReport.size()), 0); }), "");
  EXPECT_TRUE(sent);
  // The session answer, the report's answer and its repeat, which lies in the socket.
  ASSERT_TRUE(server->WaitForAnswersSent(3));
  ExpectNextStartSkipsQueuedAnswer(client, *server, 1);
}

TEST_F(UdpClient, ShutdownEndsEverythingAndTwiceDoesNothing) {
  auto server = Serve();
  UdpApiClient client;
  ASSERT_EQ(Output([&] { Init(client, *server); }), kWaiting);
  EXPECT_EQ(Output([&] { client.Shutdown(); }), "");
  EXPECT_FALSE(client.initialised());
  EXPECT_FALSE(client.hasSession());
  // Shutdown zeroes the session key rather than only dropping the session flag.
  EXPECT_EQ(client.sessionKey(), udpcrypto::Block{}) << "the session key is wiped";
  EXPECT_EQ(Output([&] { client.Shutdown(); }), "");
  EXPECT_FALSE(client.SendReport(kReport.data(), static_cast<int>(kReport.size()), 6));
  bool renewed = true;
  // RenewSession(1) makes two tries, each stopped by the missing init, with a timeout line between
  // them.
  EXPECT_EQ(Output([&] { renewed = client.RenewSession(1); }), "ERROR: no init\n" + kTimeout + "ERROR: no init\n");
  EXPECT_FALSE(renewed);
  // The short wait shows nothing but the first init request ever reached the server.
  EXPECT_FALSE(server->WaitForDatagrams(2, 200));

  // A shut-down client can be started again.
  EXPECT_EQ(Output([&] { Init(client, *server); }), kWaiting);
  EXPECT_TRUE(client.hasSession());
}

}  // namespace
