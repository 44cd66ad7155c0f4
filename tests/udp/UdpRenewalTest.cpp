#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/udp/TestConfig.h"
#include "tests/udp/TestServer.h"
#include "udp/UdpApi.h"

// The session renewal as the file loop drives it: before each report it asks
// UdpApiRenewSessionIfDue, and it sends the report (its number is then used) unless
// the renewal failed or the file is skipped. The process's client talks to a test
// server; its answers decide which renewals succeed.

namespace {

using Reply = TestServer::Reply;

struct RenewalCase {
  const char* name;
  int files;
  std::vector<Reply> renewals;  // the server's answers to the renewals, in order
  std::set<int> skipped;        // files skipped after the renewal check, before their send
  // For each renewal tried: the number of the report it was tried for, and whether it
  // succeeded ("16+", "16-").
  std::vector<std::string> tries;
  int finalCount;
  std::string kinds;  // the datagrams the server saw: S session request, R report
};

void PrintTo(const RenewalCase& c, std::ostream* os) { *os << c.name; }

std::string Rs(int n) { return std::string(static_cast<size_t>(n), 'R'); }

const RenewalCase kCases[] = {
    {"DueBeforeReportsSixteenAndThirtyTwo", 33, {}, {}, {"16+", "32+"}, 33,
     "S" + Rs(15) + "S" + Rs(16) + "S" + Rs(2)},
    // The failed renewal uses number 16: the next file is report 17 and goes out under
    // the login's session, and the next try is the one before report 32.
    {"AFailureAtSixteenMovesTheNextTryToThirtyTwo", 33, {{Reply::WrongProof}}, {}, {"16-", "32+"}, 33,
     "S" + Rs(15) + "S" + Rs(15) + "S" + Rs(2)},
    {"AFailureAtThirtyTwoKeepsTheSessionOfSixteen", 33, {{Reply::Answer}, {Reply::WrongProof}}, {},
     {"16+", "32-"}, 33, "S" + Rs(15) + "S" + Rs(16) + "S" + Rs(1)},
    // The renewal made for report 16 serves the next file, which takes that number.
    {"ARenewalForASkippedReportServesTheNext", 18, {}, {16}, {"16+"}, 17, "S" + Rs(15) + "S" + Rs(2)},
};

class UdpRenewal : public testing::TestWithParam<RenewalCase> {};

TEST_P(UdpRenewal, TriesFollowTheReportNumbers) {
  const RenewalCase& c = GetParam();
  ProcessClientSetUp setUp;
  TestServer& server = setUp.server;
  ASSERT_TRUE(server.started());
  testing::internal::CaptureStdout();
  ASSERT_EQ(UdpApiInit("alice", "s3cr3t-key", server.host(), 0, 1, false), 1);
  server.ScriptSessions(c.renewals);

  int32_t count = 0;
  int32_t renewedFor = 0;
  std::vector<std::string> tries;
  // Each report sent: its file and the newest session key issued when it was sent,
  // the one it must be sealed with.
  std::vector<std::pair<int, int>> sent;
  size_t seen = 1;  // datagrams the server has had: the login's so far
  for (int file = 1; file <= c.files; ++file) {
    // The last report sent is there before the renewal is asked, so that a datagram
    // that comes in during the call is the renewal's.
    ASSERT_TRUE(server.WaitForDatagrams(seen));
    const int32_t next = count + 1;
    const size_t keysBefore = server.IssuedKeys().size();
    const bool renewed = UdpApiRenewSessionIfDue(count, renewedFor, 0);
    // A try is answered, with a key or a wrong proof, before the call returns.
    const bool tried = server.Kinds().size() != seen;
    const bool gotKey = server.IssuedKeys().size() != keysBefore;
    if (tried) tries.push_back(std::to_string(next) + (gotKey ? "+" : "-"));
    seen = server.Kinds().size();
    EXPECT_EQ(renewed, !tried || gotKey) << "file " << file;
    if (!renewed || c.skipped.count(file) != 0) continue;
    ++count;
    const std::string report = "<file>" + std::to_string(file) + "</file>";
    ASSERT_TRUE(UdpApiSendReport(report.data(), static_cast<int>(report.size()), 0));
    ++seen;
    sent.emplace_back(file, static_cast<int>(server.IssuedKeys().size()) - 1);
  }
  UdpApiShutdown();
  testing::internal::GetCapturedStdout();

  EXPECT_EQ(tries, c.tries);
  EXPECT_EQ(count, c.finalCount);
  ASSERT_TRUE(server.WaitForDatagrams(c.kinds.size()));
  EXPECT_EQ(server.Kinds(), c.kinds);
  const auto datagrams = server.Datagrams();
  size_t report = 0;
  for (const auto& d : datagrams) {
    if (d.type == 2) continue;
    ASSERT_LT(report, sent.size());
    const auto [file, key] = sent[report++];
    ASSERT_TRUE(d.decoded) << "file " << file;
    EXPECT_EQ(d.report, "<file>" + std::to_string(file) + "</file>");
    EXPECT_EQ(d.keyIndex, key) << "file " << file;
  }
  EXPECT_EQ(report, sent.size());
}

INSTANTIATE_TEST_SUITE_P(Table, UdpRenewal, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<RenewalCase>& info) { return info.param.name; });

}  // namespace
