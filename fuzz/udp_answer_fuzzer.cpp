// What the UDP client does with a datagram it received: the length test, the
// session answer's proof and salt, and the reply to a report.
//
// Input: one control byte, then the datagram (from the server's address: the
// client passes over other senders before it judges a datagram). Control bit 0:
// the datagram claims to be longer than the buffer; bit 1: the harness writes the
// genuine proof for the datagram's salt over its first 16 bytes, so that the
// accepting path is reached as well.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "FuzzCheck.h"
#include "udp/UdpAnswer.h"
#include "udp/UdpApiClient.h"

namespace {

constexpr std::string_view kApiKey = "fuzzing-api-key";
constexpr std::string_view kUserName = "fuzzer";
constexpr udpcrypto::Block kReportIv = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                                        0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

udpcrypto::Block SaltOf(const uint8_t* datagram) {
  udpcrypto::Block salt;
  std::copy_n(datagram + 16, salt.size(), salt.begin());
  return salt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size - 1 > kUdpReceiveSize) return -1;
  const uint8_t control = data[0];
  const size_t length = size - 1;
  // The datagram in a buffer of exactly its size, so that any read past it shows.
  auto datagram = std::make_unique<uint8_t[]>(std::max<size_t>(length, 1));
  std::memcpy(datagram.get(), data + 1, length);

  const bool cut = control & 1;
  const int64_t received = cut ? static_cast<int64_t>(kUdpReceiveSize) + 1 + length : length;
  const int accepted = AcceptedDatagramLength(received, kUdpReceiveSize);
  FUZZ_CHECK(accepted == (cut ? -1 : static_cast<int>(length)));
  FUZZ_CHECK(AcceptedDatagramLength(-1, kUdpReceiveSize) == -1);
  FUZZ_CHECK(IsReportReply(accepted) == (accepted >= 1));
  if (accepted < 0) return 0;

  const bool forged = (control & 2) && length >= kSessionAnswerSize;
  if (forged) {
    const udpcrypto::Block proof =
        udpcrypto::SessionProof(udpcrypto::DeriveSessionKey(SaltOf(datagram.get()), kApiKey, kUserName), kReportIv);
    std::copy(proof.begin(), proof.end(), datagram.get());
  }
  const auto key = SessionKeyFromAnswer(datagram.get(), length, kApiKey, kUserName, kReportIv);
  if (length < kSessionAnswerSize) {
    FUZZ_CHECK(!key);
    return 0;
  }
  const udpcrypto::Block expected = udpcrypto::DeriveSessionKey(SaltOf(datagram.get()), kApiKey, kUserName);
  const udpcrypto::Block proof = udpcrypto::SessionProof(expected, kReportIv);
  const bool genuine = std::equal(proof.begin(), proof.end(), datagram.get());
  FUZZ_CHECK(key.has_value() == genuine);
  if (forged) FUZZ_CHECK(genuine);
  if (key) FUZZ_CHECK(*key == expected);
  // Bytes after the salt never change the outcome.
  if (length > kSessionAnswerSize)
    FUZZ_CHECK(SessionKeyFromAnswer(datagram.get(), kSessionAnswerSize, kApiKey, kUserName, kReportIv) == key);
  return 0;
}
