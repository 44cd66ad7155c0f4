/*
 * Judges received bytes apart from the socket: the usable length of a datagram, the session key
 * behind a proven answer, and whether a report's reply came.
 */
#include "udp/UdpAnswer.h"

#include <algorithm>

#include <crypto++/misc.h>

#include "platform/Runtime.h"
#include "udp/UdpCrypto.h"

namespace {

constexpr size_t kProofSize = 16;

}  // namespace

int AcceptedDatagramLength(int64_t received, size_t bufferSize) {
  // A count above the buffer means the system cut the datagram, so 1025 against 1024 gives -1.
  if (received < 0 || static_cast<uint64_t>(received) > bufferSize) return -1;
  return static_cast<int>(std::min<int64_t>(received, INT32_MAX));
}

std::optional<std::array<uint8_t, 16>> SessionKeyFromAnswer(const uint8_t* answer, size_t length,
                                                            std::string_view apiKey, std::string_view userName,
                                                            const std::array<uint8_t, 16>& reportIv) {
  if (answer == nullptr || length < kSessionAnswerSize) return std::nullopt;
  udpcrypto::Block salt;
  // The salt is the 16 bytes after the proof.
  std::copy_n(answer + kProofSize, salt.size(), salt.begin());
  udpcrypto::Block candidate = udpcrypto::DeriveSessionKey(salt, apiKey, userName);
  udpcrypto::Block proof = udpcrypto::SessionProof(candidate, reportIv);
  const bool genuine = CryptoPP::VerifyBufsEqual(proof.data(), answer, kProofSize);
  std::optional<std::array<uint8_t, 16>> key;
  if (genuine) key = candidate;
  // The candidate is wiped either way; an accepted key lives on only as the copy in key.
  WipeSecret(candidate.data(), candidate.size());
  WipeSecret(proof.data(), proof.size());
  return key;
}

bool IsReportReply(int length) { return length >= 1; }
