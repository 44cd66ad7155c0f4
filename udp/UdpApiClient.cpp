#include "udp/UdpApiClient.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <crypto++/misc.h>

#include "platform/Console.h"
#include "platform/Runtime.h"

namespace {

// What the client tells the service about itself after its name and version.
constexpr const char* kClientName = "kestro";
constexpr int kClientVersion = 3;
constexpr const char* kClientText = "linux";

constexpr const char* kNoAnswerMessage =
    "None or unexpected response from server. Possible reasons:\n"
    " - The request timed out. Try again (later).\n"
    " - The server is down/not reachable. Check Tolma news/forum/irc channel.\n";
constexpr const char* kSessionFailedMessage =
    "Failed to start session. Possible reasons:\n"
    " - Wrong user name and/or API key. The API key is NOT your normal Tolma password.\n"
    " - This client version has been disabled. Check for new version @ Tolma wiki.\n";

void Say(std::string_view text) {
  ConsoleWrite(text);
  ConsoleFlush();
}

}  // namespace

int PreciseMilliseconds() {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000;
  return static_cast<int>(ms < 0 ? ms + 1000 : ms);
}

UdpApiClient::~UdpApiClient() { Shutdown(); }

int UdpApiClient::Init(std::string_view userName, std::string_view apiKey, const std::string& host,
                       int localPort, int64_t timeoutMilliseconds, bool waitForAnswer,
                       const std::string& settingsPath) {
  if (initialised_) return 0;
  if (userName.size() < 3 || userName.size() > 10 || apiKey.size() < 4 || apiKey.size() > 128) {
    Say("Name/apipass to short/long.\n");
    return 0;
  }
  // From here on a failure leaves the client initialised, so that Shutdown releases
  // what was opened.
  userName_.fill('\0');
  std::copy(userName.begin(), userName.end(), userName_.begin());
  userNameLength_ = userName.size();
  apiKey_.fill('\0');
  std::copy(apiKey.begin(), apiKey.end(), apiKey_.begin());
  apiKeyLength_ = apiKey.size();
  initialised_ = true;
  waitForAnswer_ = waitForAnswer;

  // Every wait for an answer is bounded by this; a socket that cannot be made is
  // reported where the time-out would be set on it.
  timeoutMilliseconds_ = timeoutMilliseconds < 0 ? 0 : timeoutMilliseconds;
  if (!socket_.Open()) {
    Say("setsockopt failed\n");
    return 0;
  }

  RuntimeSrand(static_cast<uint32_t>(PreciseMilliseconds()));
  sessionTag_ = static_cast<uint8_t>(RuntimeRand() % 254 + 1);

  if (!ResolveIpv4(host, kUdpServerPort, server_)) {
    Say("Failed to initialize socket.\n");
    return 0;
  }

  // A port that cannot exist fails like a refused bind; without a port of its own
  // the client goes on with whatever the system gives it.
  const bool bound = localPort <= 65535 &&
                     socket_.Bind(Ipv4Endpoint{0, static_cast<uint16_t>(localPort > 0 ? localPort : 0)});
  if (!bound && localPort > 0) {
    ConsolePrintf("Bind to port %d failed.\n", localPort);
    ConsoleFlush();
    return 0;
  }

  if (!LoadUdpSettings(settingsPath, shared_)) {
    Say(UdpSettingsProblem(settingsPath));
    return 0;
  }
  char text[sizeof userName_ + 64];
  const int length = std::snprintf(text, sizeof text, "%s|%s|%d|%s", userName_.data(), kClientName,
                                   kClientVersion, kClientText);
  initRequest_ = udpcrypto::EncryptInitRequest(std::string_view(text, static_cast<size_t>(length)),
                                               shared_.initKey, shared_.initIv);
  // Every session request resends these bytes: the key and IV are not needed again.
  WipeSecret(shared_.initKey.data(), shared_.initKey.size());
  WipeSecret(shared_.initIv.data(), shared_.initIv.size());

  return StartSession(true);
}

int UdpApiClient::StartSession(bool printReasons) {
  if (!initialised_ || initRequest_.empty()) {
    Say("ERROR: no init\n");
    return 0;
  }
  Say("Waiting for response from Tolma... (Ctrl-C to abort)\n");
  SendPacket(kUdpSessionRequest, initRequest_.data(), initRequest_.size());

  uint8_t answer[kUdpReceiveSize];
  if (Receive(answer, sizeof answer) < 32) {
    Say(kNoAnswerMessage);
    return 0;
  }
  udpcrypto::Block salt;
  std::copy_n(answer + 16, salt.size(), salt.begin());
  udpcrypto::Block candidate =
      udpcrypto::DeriveSessionKey(salt, std::string_view(apiKey_.data(), apiKeyLength_),
                                  std::string_view(userName_.data(), userNameLength_));
  udpcrypto::Block proof = udpcrypto::SessionProof(candidate, shared_.reportIv);
  const bool genuine = CryptoPP::VerifyBufsEqual(proof.data(), answer, proof.size());
  if (genuine) sessionKey_ = candidate;
  session_ = session_ || genuine;
  WipeSecret(candidate.data(), candidate.size());
  WipeSecret(proof.data(), proof.size());
  if (genuine) return 1;
  if (printReasons) Say(kSessionFailedMessage);
  return 0;
}

bool UdpApiClient::RenewSession(int retries) {
  if (StartSession(false) == 1) return true;
  while (retries > 0) {
    Say("Timeout...\n");
    --retries;
    if (StartSession(false) == 1) return true;
  }
  return false;
}

bool UdpApiClient::SendReport(const void* data, int length, int retries) {
  if (!session_ || length < 0 || (data == nullptr && length > 0)) return false;
  const std::string sealed =
      udpcrypto::SealReport(data, static_cast<size_t>(length), sessionKey_, shared_.reportIv);
  const uint8_t type = waitForAnswer_ ? kUdpReportWithAnswer : kUdpReportNoAnswer;
  // No retries still means one send: the report is submitted, just never again.
  const int sends = std::max(retries, 1);
  for (int i = 0; i < sends; ++i) {
    SendPacket(type, sealed.data(), sealed.size());
    if (!waitForAnswer_) return true;
    uint8_t answer[kUdpReceiveSize];
    if (Receive(answer, sizeof answer) >= 1) return true;
    Say("Timeout...\n");
  }
  return false;
}

void UdpApiClient::Shutdown() {
  if (!initialised_) return;
  socket_.Close();
  initialised_ = false;
  // The session key goes with the other secrets, so nothing can be sent under it.
  session_ = false;
  WipeSecret(initRequest_.data(), initRequest_.size());
  initRequest_.clear();
  initRequest_.shrink_to_fit();
  WipeSecret(userName_.data(), userName_.size());
  userNameLength_ = 0;
  WipeSecret(apiKey_.data(), apiKey_.size());
  apiKeyLength_ = 0;
  WipeSecret(sessionKey_.data(), sessionKey_.size());
  shared_.Wipe();
}

void UdpApiClient::SendPacket(uint8_t type, const void* data, size_t length) {
  // Whatever is still queued (a late or repeated answer to an earlier request, or a
  // stranger's datagram) must not be taken for the answer to this one.
  socket_.DiscardQueued();
  std::string datagram(length + 2, '\0');
  datagram[0] = static_cast<char>(type);
  datagram[1] = static_cast<char>(sessionTag_);
  if (length > 0) std::copy_n(static_cast<const char*>(data), length, datagram.begin() + 2);
  socket_.SendTo(server_, datagram.data(), datagram.size());  // the result is not examined
}

int UdpApiClient::Receive(uint8_t* buffer, size_t size) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds_);
  while (true) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    Ipv4Endpoint from;
    const int64_t received = socket_.ReceiveFrom(buffer, size, from, std::max<int64_t>(left.count(), 0));
    if (received < 0) return -1;  // time-out or error
    // Anyone may send to our port: only the server's datagrams count, and a stranger's
    // costs nothing but the time it took.
    if (!(from == server_)) continue;
    if (static_cast<uint64_t>(received) > size) return -1;
    return static_cast<int>(received);
  }
}
