#pragma once
// The message schedule of the vector paths: words 4g to 4g + 3 of a block ("group g")
// from the groups before it, in a vector of four 32-bit words. `V` gives the
// operations of the file's own instruction set on its vector type, each of which
// works within every 128-bit half, so that a 256-bit vector carries two blocks.
// Included only by the vector paths' files; each instantiates it with a `V` of its
// own, so every copy is built for the instructions of its file.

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
