#include "tests/udp/TestServer.h"

#include <algorithm>
#include <random>

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/aes.h>
#include <crypto++/md5.h>
#include <zlib.h>

namespace {

constexpr uint16_t kServicePort = 9002;

uint32_t LoopbackAddress(int second, int n) {
  return 127u << 24 | static_cast<uint32_t>(second) << 8 | static_cast<uint32_t>(n);
}

}  // namespace

TestServer::TestServer(int n, std::string userName, std::string apiKey, const UdpSharedValues& values)
    : n_(n),
      host_("127.0.0." + std::to_string(n)),
      userName_(std::move(userName)),
      apiKey_(std::move(apiKey)),
      values_(values) {
  started_ = socket_.Open() && socket_.Bind({LoopbackAddress(0, n_), kServicePort}) &&
             otherPort_.Open() &&
             otherPort_.Bind({LoopbackAddress(0, n_), 0}) && otherAddress_.Open() &&
             otherAddress_.Bind({LoopbackAddress(1, n_), 0});
  if (started_) thread_ = std::thread([this] { Loop(); });
}

TestServer::~TestServer() { Stop(); }

void TestServer::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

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

bool TestServer::WaitForDatagrams(size_t count, int timeoutMs) {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return datagrams_.size() >= count; });
}

std::vector<TestServer::Datagram> TestServer::Datagrams() {
  std::lock_guard lock(mutex_);
  return datagrams_;
}

std::vector<TestServer::Block> TestServer::IssuedKeys() {
  std::lock_guard lock(mutex_);
  return issuedKeys_;
}

TestServer::Block TestServer::SessionKeyFor(const Block& salt, const std::string& apiKey,
                                            const std::string& userName) {
  const std::string s(salt.begin(), salt.end());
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
  if (cipher.empty() || cipher.size() % 16 != 0) return false;
  CryptoPP::AES::Decryption aes(key.data(), key.size());
  Block previous = iv;
  plain.resize(cipher.size());
  for (size_t at = 0; at < cipher.size(); at += 16) {
    Block in, out;
    std::copy_n(cipher.begin() + static_cast<std::ptrdiff_t>(at), 16, in.begin());
    aes.ProcessBlock(in.data(), out.data());
    for (size_t i = 0; i < 16; ++i) plain[at + i] = static_cast<char>(out[i] ^ previous[i]);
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
  while (rc == Z_OK) {
    char chunk[4096];
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - z.avail_out);
    if (rc == Z_BUF_ERROR && z.avail_out != 0) break;
  }
  const size_t rest = z.avail_in;
  inflateEnd(&z);
  if (rc != Z_STREAM_END || rest >= 16) return false;
  if (padding != nullptr) *padding = rest;
  return std::all_of(data.end() - static_cast<std::ptrdiff_t>(rest), data.end(),
                     [](char c) { return c == 0; });
}

void TestServer::Loop() {
  std::vector<char> buffer(70000);
  while (!stop_) {
    Ipv4Endpoint from;
    const int64_t got = socket_.ReceiveFrom(buffer.data(), buffer.size(), from, 5);
    if (got >= 0)
      Handle(std::string(buffer.data(), static_cast<size_t>(std::min<int64_t>(got, buffer.size()))), from);
    SendDue();
  }
}

void TestServer::Handle(const std::string& bytes, const Ipv4Endpoint& from) {
  Datagram d;
  if (bytes.size() >= 1) d.type = static_cast<uint8_t>(bytes[0]);
  if (bytes.size() >= 2) {
    d.tag = static_cast<uint8_t>(bytes[1]);
    d.payload = bytes.substr(2);
  }
  std::unique_lock lock(mutex_);
  if (d.type == 2) {
    std::string plain;
    if (DecryptCbc(d.payload, values_.initKey, values_.initIv, plain)) {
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
      answer.resize(reply.size == 0 ? 32 : reply.size, 'Z');
      if (reply.kind != Reply::Silent && reply.kind != Reply::WrongProof && answer.size() >= 32)
        issuedKeys_.push_back(key);
      Queue(reply, std::move(answer), from);
    }
  } else if (d.type == 3 || d.type == 4) {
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
      Queue(reply, std::string(reply.size == 0 ? 1 : reply.size, 'k'), from);
    }
  }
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
    pending_.push_back({due, from, to, bytes});
    if (reply.twice) pending_.push_back({due, from, to, bytes});
  }
  for (int i = 0; i < reply.straysAfter; ++i) pending_.push_back({due, 1 + i % 2, to, bytes});
  SendDue();
}

void TestServer::SendDue() {
  const auto now = std::chrono::steady_clock::now();
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->due > now) {
      ++it;
      continue;
    }
    UdpSocket& s = it->from == 1 ? otherPort_ : it->from == 2 ? otherAddress_ : socket_;
    s.SendTo(it->to, it->bytes.data(), it->bytes.size());
    it = pending_.erase(it);
  }
}
