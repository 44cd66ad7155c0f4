#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Text forms of digests. Both write upper case; file hashing lowers them when it stores.

// RFC 4648 base32 without '=' padding: ceil(8 * count / 5) characters.
std::string ToBase32(const uint8_t* bytes, size_t count);
// Two hex digits per byte, high nibble first.
std::string ToHex(const uint8_t* bytes, size_t count);
// The same 2 * count digits into `out`, with no terminator.
void WriteHex(const uint8_t* bytes, size_t count, char* out);
