// Linked with the driver's main into bench-only copies of kestro that hash as they do
// on a CPU without the SHA extensions: the SHA-1 path is switched before main runs.
// kestro_no_sha_ni takes the best path of this CPU that does without them,
// kestro_plain_sha1 the plain code. kestro itself has no such switch.
#include "hash/Sha1Testing.h"

namespace {

struct SwitchAtStart {
  SwitchAtStart() {
#ifdef KESTRO_BENCH_PLAIN_SHA1
    sha1_testing::UsePath("portable");
#else
    sha1_testing::UseBestPath(false);
#endif
  }
};
const SwitchAtStart switchAtStart;

}  // namespace
