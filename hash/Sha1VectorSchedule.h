#pragma once
// The message schedule of the vector paths: words 4g to 4g + 3 of a block ("group g")
// from the groups before it, in a vector of four 32-bit words. `V` gives the
// operations of the file's own instruction set on its vector type, each of which
// works within every 128-bit half, so that a 256-bit vector carries two blocks.
// Included only by the vector paths' files; each instantiates it with a `V` of its
// own, so every copy is built for the instructions of its file. At the end: the
// schedule of one block at a time in 128-bit vectors, and the loop over the blocks
// that makes it while the steps of the block before run.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "hash/Sha1Steps.h"

// Groups 4 to 7: W[t] = rotl1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]). The last of the
// four needs the first, so it is computed without it and completed afterwards.
template <class V, int G>
inline typename V::Vector Sha1EarlyGroup(const typename V::Vector (&w)[20]) {
  static_assert(G >= 4 && G < 8);
  typename V::Vector v = V::Xor(w[G - 4], V::Middle(w[G - 3], w[G - 4]));  // W[t-16..] ^ W[t-14..]
  v = V::Xor(v, w[G - 2]);
  v = V::Xor(v, V::DropFirstWord(w[G - 1]));  // W[t-3..t-1], then 0
  v = V::template Rotl<1>(v);
  return V::Xor(v, V::template Rotl<1>(V::FirstWordLast(v)));  // W[t] into W[t+3]
}

// From group 8 on: W[t] = rotl2(W[t-6] ^ W[t-16] ^ W[t-28] ^ W[t-32]), which reaches
// back at least six words, so the four are independent.
template <class V, int G>
inline typename V::Vector Sha1LateGroup(const typename V::Vector (&w)[20]) {
  static_assert(G >= 8 && G < 20);
  typename V::Vector v = V::Xor(w[G - 8], w[G - 7]);
  v = V::Xor(v, w[G - 4]);
  v = V::Xor(v, V::Middle(w[G - 1], w[G - 2]));  // W[t-6..t-3]
  return V::template Rotl<2>(v);
}

// Makes group G of a file's schedule record `s`, which holds the groups made so far
// (`w`) and where W + K goes for the steps (`wk`): the first four are the block's
// words, loaded by `V::Load`, the rest come from the groups before; `V::StoreWithK`
// stores each with K of its steps added.
template <class V, int G, class Schedule>
inline void Sha1MakeGroup(Schedule& s) {
  typename V::Vector v;
  if constexpr (G < 4) {
    v = V::Load(s, G);
  } else if constexpr (G < 8) {
    v = Sha1EarlyGroup<V, G>(s.w);
  } else {
    v = Sha1LateGroup<V, G>(s.w);
  }
  s.w[G] = v;
  V::StoreWithK(s.wk, G, v, kSha1K[G / 5]);
}

// The whole schedule at once, for the first block, before any step runs.
template <class V, class Schedule, int... G>
inline void Sha1MakeGroups(Schedule& s, std::integer_sequence<int, G...>) {
  (Sha1MakeGroup<V, G>(s), ...);
}
template <class V, class Schedule>
inline void Sha1MakeSchedule(Schedule& s) {
  Sha1MakeGroups<V>(s, std::make_integer_sequence<int, 20>{});
}

// One block's schedule at a time, four words to a 128-bit vector: the SSSE3 path, and
// the AVX2 path's two chains, which run faster this way than on the schedules of two
// blocks at once. In a namespace of its own in each including file, so that each
// builds it for its own instructions.
namespace {

// The schedule of one block, made group by group (four words each) while the steps of
// the block before run: wk[t] = W[t] + K of step t.
struct Sha1OneBlockSchedule {
  const uint8_t* block;
  uint32_t* wk;
  __m128i w[20];
};

// The schedule's operations (see above) on one block's four words.
struct Sha1Sse {
  using Vector = __m128i;
  static Vector Xor(Vector a, Vector b) { return _mm_xor_si128(a, b); }
  static Vector Middle(Vector high, Vector low) { return _mm_alignr_epi8(high, low, 8); }
  static Vector DropFirstWord(Vector x) { return _mm_srli_si128(x, 4); }
  static Vector FirstWordLast(Vector x) { return _mm_slli_si128(x, 12); }
  template <int N>
  static Vector Rotl(Vector x) {
    return _mm_or_si128(_mm_slli_epi32(x, N), _mm_srli_epi32(x, 32 - N));
  }
  // Words 4g to 4g + 3 of the block, big-endian.
  static Vector Load(const Sha1OneBlockSchedule& s, int g) {
    const __m128i byteSwap = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s.block + 16 * g)), byteSwap);
  }
  static void StoreWithK(uint32_t* wk, int g, Vector v, uint32_t k) {
    _mm_store_si128(reinterpret_cast<__m128i*>(wk + 4 * g), _mm_add_epi32(v, _mm_set1_epi32(static_cast<int>(k))));
  }
};

// The blocks into `Chains` states (see Sha1BlockSteps), one block's schedule at a time.
template <int Chains>
void Sha1BlocksOneAtATime(uint32_t first[5], uint32_t second[5], const uint8_t* data, size_t blocks) {
  if (blocks == 0) return;
  alignas(16) uint32_t wk[2][80];
  Sha1OneBlockSchedule start{data, wk[0], {}};
  Sha1MakeSchedule<Sha1Sse>(start);
  for (size_t n = 0; n < blocks; ++n) {
    const uint32_t* now = wk[n & 1];
    // After the last block its own schedule is made once more, unused, so that no
    // step has to ask.
    Sha1OneBlockSchedule next{data + 64 * (n + 1 < blocks ? n + 1 : n), wk[(n + 1) & 1], {}};
    Sha1BlockSteps<Chains>(
        first, second, [now](auto step) { return now[decltype(step)::value]; },
        [&next](auto q) { Sha1MakeGroup<Sha1Sse, decltype(q)::value>(next); });
  }
}

}  // namespace
