#include <gtest/gtest.h>
#include <random>

#include "tests/udp/TestConfig.h"
#include "tests/udp/TestServer.h"
#include "udp/UdpApiClient.h"

namespace {

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string Hex(const udpcrypto::Block& block) { return Hex(std::string(block.begin(), block.end())); }

udpcrypto::Block Salt() {
  udpcrypto::Block salt;
  for (uint8_t i = 0; i < 16; ++i) salt[i] = static_cast<uint8_t>(0xA0 + i);
  return salt;
}

// Expected values from openssl and md5sum, e.g.
//   printf 'alice|kestro|3|linux' | openssl enc -aes-128-cbc -K 0001..0f -iv 1011..1f | xxd -p
TEST(UdpCrypto, InitRequestIsAesCbcWithPkcsPadding) {
  const UdpSharedValues v = TestSharedValues();
  EXPECT_EQ(Hex(udpcrypto::EncryptInitRequest("alice|kestro|3|linux", v.initKey, v.initIv)),
            "ddc5aff8417500302cd739e2c78bbab029f017e7a2ff0b5f57291870bda1fb6f");
  // A text of whole blocks gets a full block of padding.
  EXPECT_EQ(Hex(udpcrypto::EncryptInitRequest("abcdefghijklmnop", v.initKey, v.initIv)),
            "b435f2fcf805716f8d617d0d90f2476829f12da122671cd37d76d9ec49c4a384");
}

// md5sum of salt "s3cr3t-key" salt "alice" salt with the salt bytes a0..af; the proof
// from openssl enc -aes-128-cbc -nopad of the key under itself with IV 2021..2f.
TEST(UdpCrypto, SessionKeyAndProof) {
  const udpcrypto::Block key = udpcrypto::DeriveSessionKey(Salt(), "s3cr3t-key", "alice");
  EXPECT_EQ(Hex(key), "e39721155bd218945fb995e755543456");
  EXPECT_EQ(Hex(udpcrypto::SessionProof(key, TestSharedValues().reportIv)), "5afab0a5e0535889bb62cf113568e42b");
  EXPECT_EQ(TestServer::SessionKeyFor(Salt(), "s3cr3t-key", "alice"), key);
  EXPECT_EQ(TestServer::ProofFor(key, TestSharedValues().reportIv),
            udpcrypto::SessionProof(key, TestSharedValues().reportIv));
}

// Compressed bytes differ between deflate implementations, so the reports are
// checked by decrypting and inflating them with zlib itself.
TEST(UdpCrypto, ReportIsZlibUnderAesCbcWithZeroPadding) {
  const udpcrypto::Block key = udpcrypto::DeriveSessionKey(Salt(), "s3cr3t-key", "alice");
  const udpcrypto::Block iv = TestSharedValues().reportIv;
  std::mt19937 random(7);
  bool sawWholeBlocks = false;
  for (size_t length : {0, 1, 15, 16, 17, 100, 1000, 70000}) {
    for (int variant = 0; variant < 40; ++variant) {
      std::string report(length + static_cast<size_t>(variant), '\0');
      // Half text-like, half random, so that both compressible and stored data occur.
      for (char& c : report)
        c = static_cast<char>(variant % 2 ? random() : "<file><size>12</size></file>"[random() % 28]);
      const std::string sealed = udpcrypto::SealReport(report.data(), report.size(), key, iv);
      ASSERT_EQ(sealed.size() % 16, 0u);
      std::string plain, inflated;
      size_t padding = 99;
      ASSERT_TRUE(TestServer::DecryptCbc(sealed, key, iv, plain));
      ASSERT_TRUE(TestServer::InflatePadded(plain, inflated, &padding)) << report.size();
      EXPECT_EQ(inflated, report);
      EXPECT_LT(padding, 16u);
      // zlib header: deflate, 32 KiB window.
      EXPECT_EQ(static_cast<uint8_t>(plain[0]), 0x78);
      sawWholeBlocks = sawWholeBlocks || padding == 0;
    }
  }
  EXPECT_TRUE(sawWholeBlocks) << "no input compressed to whole blocks; the no-extra-block case went untested";
}

TEST(UdpCrypto, SessionTagSeedIsAMillisecondField) {
  for (int i = 0; i < 100; ++i) {
    const int ms = PreciseMilliseconds();
    EXPECT_GE(ms, 0);
    EXPECT_LE(ms, 999);
  }
}

}  // namespace
