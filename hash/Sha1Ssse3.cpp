// SHA-1 with the message schedule computed four words at a time in SSE registers; the
// steps are the plain ones. This file alone is compiled for SSSE3 (the byte swap and
// the word alignment); the caller picks it only after the CPU has said it has it.
#include <cstddef>
#include <cstdint>

#include "hash/Sha1.h"
#include "hash/Sha1VectorSchedule.h"

void Sha1BlocksSsse3(uint32_t state[5], const uint8_t* data, size_t blocks) {
  Sha1BlocksOneAtATime<1>(state, nullptr, data, blocks);
}

void Sha1BlocksTwoStatesSsse3(uint32_t first[5], uint32_t second[5], const uint8_t* data, size_t blocks) {
  Sha1BlocksOneAtATime<2>(first, second, data, blocks);
}
