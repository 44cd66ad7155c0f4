// The CPU checks that choose the SHA-1 paths, against what the kernel read from the
// same CPU. A wrong bit in them would otherwise go unseen: the path it guards would
// only have its tests skipped, or be run on a CPU without its instructions.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "hash/Sha1.h"

namespace {

// The words of the first "flags" line of /proc/cpuinfo (the first processor's);
// empty when there is none.
std::set<std::string> KernelCpuFlags() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::istringstream key(line.substr(0, colon));
    std::string name;
    if (!(key >> name) || name != "flags") continue;
    std::istringstream words(line.substr(colon + 1));
    std::set<std::string> flags;
    for (std::string word; words >> word;) flags.insert(word);
    return flags;
  }
  return {};
}

TEST(CpuFeaturesTest, AgreeWithTheFlagsOfTheKernel) {
#if !(defined(__linux__) && defined(__x86_64__))
  GTEST_SKIP() << "the kernel's CPU flags are read on Linux x86-64 only";
#else
  const std::set<std::string> flags = KernelCpuFlags();
  if (flags.empty()) GTEST_SKIP() << "/proc/cpuinfo has no flags line";
  const auto has = [&flags](const char* flag) { return flags.count(flag) != 0; };
  EXPECT_EQ(CpuHasSsse3(), has("ssse3"));
  EXPECT_EQ(CpuHasShaNi(), has("sha_ni") && has("ssse3") && has("sse4_1"));
  // The kernel lists avx and avx2 only when it saves their registers on a switch
  // (without XSAVE it drops them; osxsave it never lists), so its avx2 also stands
  // for the check that the OS saves them.
  EXPECT_EQ(CpuHasAvx2(), has("avx2") && has("bmi1") && has("bmi2"));
#endif
}

}  // namespace
