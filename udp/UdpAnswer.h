#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// How the client judges what it receives, kept apart from the socket so that any
// bytes at all can be tried on it.

// The length of a datagram received from the server that counts as its answer, or
// -1 for a failed receive (error or time-out) and a datagram longer than the buffer
// (the system cut it). Datagrams of other senders are passed over before this.
int AcceptedDatagramLength(int64_t received, size_t bufferSize);

// A session answer is 16 bytes of proof and 16 bytes of salt; anything after them
// is ignored, a shorter datagram is no answer.
constexpr size_t kSessionAnswerSize = 32;

// Gives the session key derived from the salt when the proof is the one
// only a server that knows the report IV can compute for it; nothing for a shorter
// answer or a wrong proof.
std::optional<std::array<uint8_t, 16>> SessionKeyFromAnswer(const uint8_t* answer, size_t length,
                                                            std::string_view apiKey, std::string_view userName,
                                                            const std::array<uint8_t, 16>& reportIv);

// Whether a datagram received after a report that waits for an answer is that
// answer: its content is not examined, so any datagram of at least one byte is.
bool IsReportReply(int length);
