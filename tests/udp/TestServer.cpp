/*
 * Stands in for the UDP service on a random loopback address: a background thread receives
 * datagrams, records each one, decrypts session requests with the shared init values and reports
 * with the session keys it has issued, and queues scripted answers. Tests script one reply per
 * session request or per type-4 report, then wait for counts of recorded datagrams or sent answers
 * and inspect copies of the records. Answers, held ones and stray copies from a second port or
 * address wait in a pending list that the loop thread sends from as they fall due; ReleaseHeld
 * lets held ones go.
 */
#include "tests/udp/TestServer.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/aes.h>
#include <crypto++/md5.h>
#include <zlib.h>

namespace {

// The fixed port the server binds on each address it picks; the two other sockets take ports the
// system chooses.
constexpr uint16_t kServicePort = 9002;

uint32_t LoopbackAddress(uint32_t second, uint32_t third, uint32_t fourth) {
  return 127u << 24 | second << 16 | third << 8 | fourth;
}

std::string DottedText(uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string(address >> 16 & 0xFF) + "." +
         std::to_string(address >> 8 & 0xFF) + "." + std::to_string(address & 0xFF);
}

}  // namespace

TestServer::TestServer(std::string userName, std::string apiKey, const UdpSharedValues& values)
    : userName_(std::move(userName)), apiKey_(std::move(apiKey)), values_(values) {
  // 127.A.B.C for the server, 127.A.B+1.C for the other address; 127.0.x.x is left
  // to whatever else runs on the machine. A taken address is only a reason to pick
  // again.
  std::random_device random;
  // The third byte is always even (0 to 252), so the other address one higher stays within 1 to
  // 253: half 5 gives 127.a.10.c for the server and 127.a.11.c for the other address.
  std::uniform_int_distribution<uint32_t> second(1, 254), half(0, 126), fourth(1, 254);
  // Up to 100 random picks; if each one fails, started_ stays false and no thread runs.
  for (int attempt = 0; attempt < 100 && !started_; ++attempt) {
    const uint32_t a = second(random), b = 2 * half(random), c = fourth(random);
    const uint32_t address = LoopbackAddress(a, b, c);
    started_ = socket_.Open() && socket_.Bind({address, kServicePort}) && otherPort_.Open() &&
               otherPort_.Bind({address, 0}) && otherAddress_.Open() &&
               otherAddress_.Bind({LoopbackAddress(a, b + 1, c), 0});
    // Set on every try, so after the loop it names the last address tried, the bound one when
    // started_ is true.
    host_ = DottedText(address);
  }
  if (started_) thread_ = std::thread([this] { Loop(); });
}

TestServer::~TestServer() { Stop(); }

// The loop checks stop_ after each receive wait, so the join ends within about one wait.
void TestServer::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

// Handle takes these from the front, one per accepted session request; once they run out it uses a
// default Reply.
void TestServer::ScriptSessions(std::vector<Reply> replies) {
  std::lock_guard lock(mutex_);
  sessionScript_.assign(replies.begin(), replies.end());
}

void TestServer::ScriptReports(std::vector<Reply> replies) {
  std::lock_guard lock(mutex_);
  reportScript_.assign(replies.begin(), replies.end());
}

void TestServer::SetDefaultReportReply(Reply reply) {
  std::lock_guard lock(mutex_);
  defaultReportReply_ = reply;
}

// Handle notifies after recording each datagram, answered or not, so the count covers malformed
// datagrams and unanswered type-3 reports as well.
bool TestServer::WaitForDatagrams(size_t count, int timeoutMs) {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return datagrams_.size() >= count; });
}

// Counts only answers that SendTo accepted on the main socket; strays and answers from the other
// port or address are not counted.
bool TestServer::WaitForAnswersSent(size_t count, int timeoutMs) {
  std::unique_lock lock(mutex_);
  return answered_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return answersSent_ >= count; });
}

namespace {

// The bytes queued for reading on the local UDP socket of this port, as the kernel
// lists its sockets; -1 when there is none.
int64_t QueuedAt(uint16_t port) {
  std::ifstream table("/proc/net/udp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues;
    if (!(fields >> slot >> local >> remote >> state >> queues)) continue;
    const size_t colon = local.find(':'), queueColon = queues.find(':');
    if (colon == std::string::npos || queueColon == std::string::npos) continue;
    // The local field is hex IP:port, so "0100007F:1F40" is port 8000; any address with that port
    // matches, and the first such line wins.
    if (std::stoul(local.substr(colon + 1), nullptr, 16) != port) continue;
    // The queues field is tx:rx in hex; the part after the colon is the receive queue, e.g.
    // "00000000:00000340" gives 832 bytes.
    return static_cast<int64_t>(std::stoll(queues.substr(queueColon + 1), nullptr, 16));
  }
  return -1;
}

}  // namespace

bool TestServer::WaitUntilQueuedAt(const Ipv4Endpoint& client, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Both -1 (no such socket yet) and 0 keep the poll going, every 2 ms, until the deadline.
  while (QueuedAt(client.port) <= 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::vector<TestServer::Datagram> TestServer::Datagrams() {
  std::lock_guard lock(mutex_);
  return datagrams_;
}

std::string TestServer::Kinds() {
  std::string kinds;
  // Only type 2 counts as a session request; every other type, a type-3 or type-4 report or
  // anything else, shows as 'R'.
  for (const Datagram& datagram : Datagrams()) kinds += datagram.type == 2 ? 'S' : 'R';
  return kinds;
}

std::vector<TestServer::Block> TestServer::IssuedKeys() {
  std::lock_guard lock(mutex_);
  return issuedKeys_;
}

TestServer::Block TestServer::SessionKeyFor(const Block& salt, const std::string& apiKey,
                                            const std::string& userName) {
  const std::string s(salt.begin(), salt.end());
  // The salt brackets the API key and the user name; the order must match the client's derivation,
  // or reports would decrypt to nothing.
  const std::string all = s + apiKey + s + userName + s;
  Block key;
  CryptoPP::Weak::MD5().CalculateDigest(key.data(), reinterpret_cast<const CryptoPP::byte*>(all.data()),
                                        all.size());
  return key;
}

TestServer::Block TestServer::ProofFor(const Block& sessionKey, const Block& reportIv) {
  // One CBC block: the key XOR the IV, through the block cipher under the key.
  Block in, out;
  for (size_t i = 0; i < in.size(); ++i) in[i] = sessionKey[i] ^ reportIv[i];
  CryptoPP::AES::Encryption(sessionKey.data(), sessionKey.size()).ProcessBlock(in.data(), out.data());
  return out;
}

bool TestServer::DecryptCbc(const std::string& cipher, const Block& key, const Block& iv, std::string& plain) {
  // No padding is removed here: callers check it themselves, since session requests and reports
  // are padded differently.
  if (cipher.empty() || cipher.size() % 16 != 0) return false;
  CryptoPP::AES::Decryption aes(key.data(), key.size());
  Block previous = iv;
  plain.resize(cipher.size());
  for (size_t at = 0; at < cipher.size(); at += 16) {
    Block in, out;
    std::copy_n(cipher.begin() + static_cast<std::ptrdiff_t>(at), 16, in.begin());
    aes.ProcessBlock(in.data(), out.data());
    for (size_t i = 0; i < 16; ++i) plain[at + i] = static_cast<char>(out[i] ^ previous[i]);
    // Each plaintext block is XORed with the previous cipher block, the first with the IV, so 48
    // bytes decrypt as three chained blocks.
    previous = in;
  }
  return true;
}

bool TestServer::InflatePadded(const std::string& data, std::string& out, size_t* padding) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  out.clear();
  int rc = Z_OK;
  // Inflates in 4096-byte chunks until the stream ends or zlib reports an error.
  while (rc == Z_OK) {
    char chunk[4096];
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - z.avail_out);
    // A buffer error with output room left means the input ran out before the stream ended, a
    // truncated stream; the check below then fails it.
    if (rc == Z_BUF_ERROR && z.avail_out != 0) break;
  }
  const size_t rest = z.avail_in;
  inflateEnd(&z);
  // After the stream only zero padding to the block size may follow: 437 compressed bytes in a
  // 448-byte plaintext leave 11, while 16 or more fail.
  if (rc != Z_STREAM_END || rest >= 16) return false;
  if (padding != nullptr) *padding = rest;
  return std::all_of(data.end() - static_cast<std::ptrdiff_t>(rest), data.end(),
                     [](char c) { return c == 0; });
}

void TestServer::Loop() {
  // Larger than any UDP payload, so a datagram is never cut short; the min below still clamps the
  // count to the buffer.
  std::vector<char> buffer(70000);
  while (!stop_) {
    Ipv4Endpoint from;
    const int64_t got = socket_.ReceiveFrom(buffer.data(), buffer.size(), from, 5);
    if (got >= 0)
      Handle(std::string(buffer.data(), static_cast<size_t>(std::min<int64_t>(got, buffer.size()))), from);
    // Runs after every receive wait, so due and released answers go out even while no datagram
    // comes in.
    SendDue();
  }
}

void TestServer::Handle(const std::string& bytes, const Ipv4Endpoint& from) {
  Datagram d;
  d.from = from;
  // Byte 0 is the type and byte 1 the tag; a datagram shorter than two bytes keeps an empty
  // payload and is still recorded.
  if (bytes.size() >= 1) d.type = static_cast<uint8_t>(bytes[0]);
  if (bytes.size() >= 2) {
    d.tag = static_cast<uint8_t>(bytes[1]);
    d.payload = bytes.substr(2);
  }
  std::unique_lock lock(mutex_);
  if (d.type == 2) {
    std::string plain;
    if (DecryptCbc(d.payload, values_.initKey, values_.initIv, plain)) {
      // The last byte gives the padding length, which must be 1 to 16 with every padding byte
      // equal to it; otherwise initText stays empty and the request gets no answer.
      const uint8_t pad = static_cast<uint8_t>(plain.back());
      if (pad >= 1 && pad <= 16 &&
          std::all_of(plain.end() - pad, plain.end(), [pad](char c) { return static_cast<uint8_t>(c) == pad; }))
        d.initText = plain.substr(0, plain.size() - pad);
    }
    // Only a request of the known user in the expected form gets an answer.
    if (d.initText.rfind(userName_ + "|kestro|3|", 0) == 0) {
      Reply reply;
      if (!sessionScript_.empty()) {
        reply = sessionScript_.front();
        sessionScript_.pop_front();
      }
      Block salt;
      std::random_device random;
      for (uint8_t& b : salt) b = static_cast<uint8_t>(random());
      const Block key = SessionKeyFor(salt, apiKey_, userName_);
      Block proof = ProofFor(key, values_.reportIv);
      if (reply.kind == Reply::WrongProof) proof[0] ^= 0x01;
      std::string answer(proof.begin(), proof.end());
      answer.append(salt.begin(), salt.end());
      // The 32-byte answer is the proof followed by the salt; a scripted size cuts it short or
      // fills it out with 'Z'.
      answer.resize(reply.size == 0 ? 32 : reply.size, 'Z');
      // Keys are recorded only where the client gets a usable answer; a held answer still counts,
      // since it is sent once released.
      if (reply.kind != Reply::Silent && reply.kind != Reply::WrongProof && answer.size() >= 32)
        issuedKeys_.push_back(key);
      Queue(reply, std::move(answer), from);
    }
  } else if (d.type == 3 || d.type == 4) {
    // Tries the keys issued so far, newest first, and stops at the first whose decryption inflates
    // cleanly; keyIndex is that key's index in issuedKeys_.
    for (int i = static_cast<int>(issuedKeys_.size()) - 1; i >= 0 && !d.decoded; --i) {
      std::string plain;
      if (DecryptCbc(d.payload, issuedKeys_[static_cast<size_t>(i)], values_.reportIv, plain) &&
          InflatePadded(plain, d.report, nullptr)) {
        d.decoded = true;
        d.keyIndex = i;
      }
    }
    if (d.type == 4) {
      Reply reply = defaultReportReply_;
      if (!reportScript_.empty()) {
        reply = reportScript_.front();
        reportScript_.pop_front();
      }
      // Only type 4 is answered, with one 'k' byte or the scripted size; type 3 reports get no
      // answer.
      Queue(reply, std::string(reply.size == 0 ? 1 : reply.size, 'k'), from);
    }
  }
  // Recorded under the lock and notified after unlocking, so waiting tests see the datagram
  // together with any answer already queued.
  datagrams_.push_back(std::move(d));
  lock.unlock();
  arrived_.notify_all();
}

void TestServer::Queue(const Reply& reply, std::string bytes, const Ipv4Endpoint& to) {
  const auto now = std::chrono::steady_clock::now();
  const auto due = now + std::chrono::milliseconds(reply.delayMs);
  // Strays alternate between the other port and the other address.
  for (int i = 0; i < reply.straysBefore; ++i) pending_.push_back({now, 1 + i % 2, to, bytes});
  if (reply.kind != Reply::Silent) {
    const int from = reply.kind == Reply::FromOtherPort ? 1 : reply.kind == Reply::FromOtherAddress ? 2 : 0;
    // Held answers stay in the list with the latest possible due time until ReleaseHeld.
    const auto answerDue = reply.kind == Reply::Held ? std::chrono::steady_clock::time_point::max() : due;
    pending_.push_back({answerDue, from, to, bytes});
    // The copy shares the due time and socket, so both go out in the same pass.
    if (reply.twice) pending_.push_back({answerDue, from, to, bytes});
  }
  // Strays after are due with the answer but sit behind it in the list, so they go out after it.
  for (int i = 0; i < reply.straysAfter; ++i) pending_.push_back({due, 1 + i % 2, to, bytes});
  // The loop sends what is due as soon as the datagram is recorded.
}

void TestServer::ReleaseHeld() { releaseHeld_ = true; }

void TestServer::SendDue() {
  const auto now = std::chrono::steady_clock::now();
  // The test thread only sets the flag; the loop thread clears it here and makes every held entry
  // due now, since only this thread touches pending_.
  if (releaseHeld_.exchange(false))
    for (Pending& p : pending_)
      if (p.due == std::chrono::steady_clock::time_point::max()) p.due = now;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->due > now) {
      ++it;
      continue;
    }
    UdpSocket& s = it->from == 1 ? otherPort_ : it->from == 2 ? otherAddress_ : socket_;
    // Only a successful send from the main socket counts as an answer for WaitForAnswersSent.
    const bool answer = s.SendTo(it->to, it->bytes.data(), it->bytes.size()) && it->from == 0;
    // Erased whether or not the send succeeded, so a failed send is never retried.
    it = pending_.erase(it);
    if (answer) {
      {
        std::lock_guard lock(mutex_);
        ++answersSent_;
      }
      answered_.notify_all();
    }
  }
}

ProcessClientSetUp::ProcessClientSetUp() {
  home.WriteSettings(TestSettingsText());
  // Overwrites any existing value for the whole process, so every client created in it reads the
  // test settings.
  setenv("XDG_CONFIG_HOME", home.dir().c_str(), 1);
}
