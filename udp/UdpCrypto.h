#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Crypto of the wire format, kept apart from the socket so that it can be checked
// on its own.
namespace udpcrypto {
using Block = std::array<uint8_t, 16>;

// AES-128-CBC with PKCS #7 padding: the init request.
std::string EncryptInitRequest(std::string_view text, const Block& key, const Block& iv);
// MD5 of salt, API key, salt, user name, salt.
Block DeriveSessionKey(const Block& salt, std::string_view apiKey, std::string_view userName);
// The one block that AES-128-CBC gives for the key encrypted under itself with the
// report IV: what a genuine server sends as its proof.
Block SessionProof(const Block& sessionKey, const Block& reportIv);
// zlib (level 6, 15-bit window), then AES-128-CBC under the session key with zero
// padding up to the next full block.
std::string SealReport(const void* data, size_t length, const Block& sessionKey, const Block& reportIv);
}  // namespace udpcrypto
