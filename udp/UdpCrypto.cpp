/*
 * Wraps Crypto++ for the client's wire format. The init request is AES-128-CBC with PKCS padding.
 * The session key is an MD5 over the server's salt and the user's credentials. Reports are
 * zlib-compressed, then AES-128-CBC encrypted under the session key with zero padding. The
 * functions keep no state, so they can be called in any order.
 */
#include "udp/UdpCrypto.h"

#include <algorithm>

// Must come before the Crypto++ headers so that CryptoPP::Weak::MD5 is declared.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/aes.h>
#include <crypto++/filters.h>
#include <crypto++/md5.h>
#include <crypto++/modes.h>
#include <crypto++/zlib.h>

#include "platform/Runtime.h"

namespace {

std::string EncryptCbc(const void* data, size_t length, const udpcrypto::Block& key,
                       const udpcrypto::Block& iv,
                       CryptoPP::BlockPaddingSchemeDef::BlockPaddingScheme padding) {
  std::string out;
  CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption cipher(key.data(), key.size(), iv.data());
  // The filter takes ownership of the StringSink and deletes it; MessageEnd flushes the last
  // padded block into out.
  CryptoPP::StreamTransformationFilter filter(cipher, new CryptoPP::StringSink(out), padding);
  filter.Put(static_cast<const CryptoPP::byte*>(data), length);
  filter.MessageEnd();
  return out;
}

}  // namespace

namespace udpcrypto {

std::string EncryptInitRequest(std::string_view text, const Block& key, const Block& iv) {
  // PKCS padding always adds 1 to 16 bytes, so a 20-byte text gives 32 bytes and a 16-byte text
  // also gives 32.
  return EncryptCbc(text.data(), text.size(), key, iv, CryptoPP::BlockPaddingSchemeDef::PKCS_PADDING);
}

Block DeriveSessionKey(const Block& salt, std::string_view apiKey, std::string_view userName) {
  CryptoPP::Weak::MD5 md5;
  md5.Update(salt.data(), salt.size());
  md5.Update(reinterpret_cast<const CryptoPP::byte*>(apiKey.data()), apiKey.size());
  md5.Update(salt.data(), salt.size());
  md5.Update(reinterpret_cast<const CryptoPP::byte*>(userName.data()), userName.size());
  md5.Update(salt.data(), salt.size());
  Block key;
  // An MD5 digest is exactly 16 bytes, so it fills the Block.
  md5.Final(key.data());
  return key;
}

Block SessionProof(const Block& sessionKey, const Block& reportIv) {
  // The 16-byte key is one whole block, so zero padding adds nothing and out is exactly 16 bytes.
  std::string out = EncryptCbc(sessionKey.data(), sessionKey.size(), sessionKey, reportIv,
                               CryptoPP::BlockPaddingSchemeDef::ZEROS_PADDING);
  Block proof{};
  std::copy_n(out.begin(), std::min(out.size(), proof.size()), proof.begin());
  // out held bytes derived from the key, so it is cleared before the string releases its memory.
  WipeSecret(out.data(), out.size());
  return proof;
}

std::string SealReport(const void* data, size_t length, const Block& sessionKey, const Block& reportIv) {
  std::string compressed;
  // The compressor owns its sink. If a report compresses to 40 bytes, zero padding takes the
  // ciphertext to 48.
  CryptoPP::ZlibCompressor zlib(new CryptoPP::StringSink(compressed), 6, 15);
  zlib.Put(static_cast<const CryptoPP::byte*>(data), length);
  zlib.MessageEnd();
  return EncryptCbc(compressed.data(), compressed.size(), sessionKey, reportIv,
                    CryptoPP::BlockPaddingSchemeDef::ZEROS_PADDING);
}

}  // namespace udpcrypto
