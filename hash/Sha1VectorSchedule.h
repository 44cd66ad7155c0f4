#pragma once
// The message schedule of the vector paths: words 4g to 4g + 3 of a block ("group g")
// from the groups before it, in a vector of four 32-bit words. `V` gives the
// operations of the file's own instruction set on its vector type, each of which
// works within every 128-bit half, so that a 256-bit vector carries two blocks.
// Included only by the vector paths' files; each instantiates it with a `V` of its
// own, so every copy is built for the instructions of its file.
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
