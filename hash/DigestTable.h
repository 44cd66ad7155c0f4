#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "hash/DigestType.h"
#include "hash/HashResults.h"

// The one table of the digest types, in the order of their bits. Every list of
// digest types in the program is one of the index lists below it.
struct DigestDescriptor {
  DigestType type;
  std::string_view name;   // the name of its hash line and of its creq element
  char option;             // the option letter that selects it
  std::string_view title;  // its help line after the letter
  size_t textOffset;       // where HashResults keeps its text (ED2K: the first variant)
  size_t textSize;
};

inline constexpr DigestDescriptor kDigests[] = {
    {TTH, "tth", '5', "TTH   (Tiger Tree Hash)", offsetof(HashResults, tth), sizeof HashResults::tth},
    {SHA, "sha1", '3', "SHA1  (Secure Hash Algorithm 1)", offsetof(HashResults, sha1), sizeof HashResults::sha1},
    {AICH, "aich", '6', "AICH  (Advanced Intelligent Corruption Handler)", offsetof(HashResults, aich),
     sizeof HashResults::aich},
    {ED2K, "ed2k", '1', "ED2K  (eDonkey2000 hash)", offsetof(HashResults, ed2k), sizeof HashResults::ed2k},
    {CRC, "crc", '0', "CRC32 (Cyclic Redundancy Check)", offsetof(HashResults, crc), sizeof HashResults::crc},
    {MD5, "md5", '2', "MD5   (Message-Digest algorithm 5)", offsetof(HashResults, md5), sizeof HashResults::md5},
};

// A position in kDigests.
using DigestIndex = uint8_t;

constexpr DigestIndex IndexOf(DigestType type) {
  return static_cast<DigestIndex>(std::countr_zero(static_cast<uint32_t>(type)));
}

constexpr bool RowsFollowTheirBits() {
  for (size_t i = 0; i < std::size(kDigests); ++i)
    if (IndexOf(kDigests[i].type) != i) return false;
  return kDigestTypeMask == (1 << std::size(kDigests)) - 1;
}
static_assert(RowsFollowTheirBits(), "row i of the digest table is the type of bit i");

// The order in which a digest set creates and feeds its digests.
inline constexpr DigestIndex kSetOrder[] = {IndexOf(TTH), IndexOf(SHA), IndexOf(AICH),
                                            IndexOf(ED2K), IndexOf(CRC), IndexOf(MD5)};
// Threaded hashing splits the selected types in this order: the first half goes to
// the hashing thread, the rest to the thread that also prints the progress.
inline constexpr DigestIndex kThreadSplitOrder[] = {IndexOf(TTH), IndexOf(ED2K), IndexOf(CRC),
                                                    IndexOf(MD5), IndexOf(SHA), IndexOf(AICH)};
// The help lines of the hash options.
inline constexpr DigestIndex kOptionOrder[] = {IndexOf(CRC), IndexOf(ED2K), IndexOf(MD5),
                                               IndexOf(SHA), IndexOf(TTH), IndexOf(AICH)};
// The hash lines under a file's report, after the ed2k line (which has forms of its own).
inline constexpr DigestIndex kHashLineOrder[] = {IndexOf(CRC), IndexOf(MD5), IndexOf(SHA), IndexOf(TTH),
                                                 IndexOf(AICH)};
// The hash elements of a creq report's file element; AICH is not sent.
inline constexpr DigestIndex kCreqOrder[] = {IndexOf(CRC), IndexOf(ED2K), IndexOf(MD5), IndexOf(SHA),
                                             IndexOf(TTH)};

// The row of a type; null for a value that is not one type bit.
constexpr const DigestDescriptor* FindDigest(int32_t type) {
  for (const DigestDescriptor& row : kDigests)
    if (row.type == type) return &row;
  return nullptr;
}

// The text field of a row in the results.
inline char* DigestTextField(HashResults& results, const DigestDescriptor& row) {
  return reinterpret_cast<char*>(&results) + row.textOffset;
}
inline const char* DigestText(const HashResults& results, const DigestDescriptor& row) {
  return reinterpret_cast<const char*>(&results) + row.textOffset;
}
