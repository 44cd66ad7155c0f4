// The player over the mp3 decoder: the order of the output calls, that they all run
// on the caller's thread while the decoder works ahead, that a stop ends the decode
// and still closes, and that the audio arrives whole and in order.
#include <gtest/gtest.h>
#include <mpg123.h>

#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "audio/Mpg123Player.h"
#include "platform/WorkerThreads.h"

namespace {

using testsupport::FixturePath;

// The same file decoded straight through the library, in one loop on this thread,
// with the player's settings: the bytes every play call must add up to.
std::string LibraryDecode(const std::string& path) {
  std::string pcm;
  mpg123_handle* h = mpg123_new(nullptr, nullptr);
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  mpg123_format_none(h);
  mpg123_format(h, 8000, MPG123_MONO, MPG123_ENC_SIGNED_16);
  if (mpg123_open(h, path.c_str()) == MPG123_OK) {
    for (;;) {
      off_t frame = 0;
      unsigned char* audio = nullptr;
      size_t bytes = 0;
      const int result = mpg123_decode_frame(h, &frame, &audio, &bytes);
      if (result == MPG123_NEW_FORMAT) continue;
      if (result != MPG123_OK) break;
      pcm.append(reinterpret_cast<const char*>(audio), bytes);
    }
    mpg123_close(h);
  }
  mpg123_delete(h);
  return pcm;
}

// What the output saw. The callbacks are plain functions, so they record here.
struct Record {
  std::vector<std::string> calls;  // "formats", "open 8000/1", "play", "close"
  std::string audio;               // every played byte, in order
  bool otherThread = false;        // a callback ran off the caller's thread
  std::thread::id caller;
  int playsBeforeStop = -1;        // play answers -1 on this call (1-based); -1: never
  int openResult = 0;
};
Record g_record;

void Note(const std::string& call) {
  if (std::this_thread::get_id() != g_record.caller) g_record.otherThread = true;
  g_record.calls.push_back(call);
}

int Open(void*, AudioInfo& info) {
  Note("open " + std::to_string(info.sampleRate) + "/" + std::to_string(info.channels));
  return g_record.openResult;
}
int Formats(void*, AudioInfo&) {
  Note("formats");
  return kAudioFormatSigned16;
}
int Play(void*, AudioInfo&, const unsigned char* data, size_t bytes) {
  Note("play");
  g_record.audio.append(reinterpret_cast<const char*>(data), bytes);
  int plays = 0;
  for (const std::string& call : g_record.calls) plays += call == "play";
  return plays == g_record.playsBeforeStop ? -1 : 0;
}
int Close(void*, AudioInfo&) {
  Note("close");
  return 0;
}
constexpr AudioOutput kRecorder = {Open, Formats, Play, Close, nullptr};

class Mpg123Player : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(Mpg123PlayerInit()); }
  static void TearDownTestSuite() { Mpg123PlayerExit(); }
  void SetUp() override {
    g_record = Record{};
    g_record.caller = std::this_thread::get_id();
  }
  static int Count(const std::string& call) {
    int n = 0;
    for (const std::string& c : g_record.calls) n += c == call;
    return n;
  }
};

}  // namespace

// Every callback gets the output's user pointer, and while the decoder thread works
// ahead it is counted as a running worker thread (no library worker may be forked).
TEST_F(Mpg123Player, CallbacksGetTheUserPointerWhileTheDecoderThreadIsCounted) {
  struct Seen {
    int calls = 0;
    int plays = 0;
    int runningDuringPlay = -1;
  } seen;
  const AudioOutput output = {
      [](void* user, AudioInfo&) { return ++static_cast<Seen*>(user)->calls, 0; },
      [](void* user, AudioInfo&) { return ++static_cast<Seen*>(user)->calls, kAudioFormatSigned16; },
      [](void* user, AudioInfo&, const unsigned char*, size_t) {
        Seen& s = *static_cast<Seen*>(user);
        ++s.calls;
        ++s.plays;
        s.runningDuringPlay = RunningWorkerThreads();
        return 0;
      },
      [](void* user, AudioInfo&) { return ++static_cast<Seen*>(user)->calls, 0; },
      &seen};
  ASSERT_TRUE(Mpg123PlayFile(FixturePath("fp-tone-60s.mp3"), output));
  EXPECT_GT(seen.plays, 0);
  EXPECT_EQ(seen.calls, seen.plays + 3);  // formats, open, the plays, close
  EXPECT_EQ(seen.runningDuringPlay, 1);
  EXPECT_EQ(RunningWorkerThreads(), 0);
}

// mediainfo: 836 frames of 576 samples, 8 kHz mono, in fp-tone-60s.mp3.
TEST_F(Mpg123Player, WholeSongInOrderOnTheCallersThread) {
  ASSERT_TRUE(Mpg123PlayFile(FixturePath("fp-tone-60s.mp3"), kRecorder));
  ASSERT_GE(g_record.calls.size(), 4u);
  EXPECT_EQ(g_record.calls.front(), "formats");
  EXPECT_EQ(g_record.calls[1], "open 8000/1");
  EXPECT_EQ(g_record.calls.back(), "close");
  EXPECT_EQ(Count("close"), 1);
  EXPECT_EQ(Count("play"), static_cast<int>(g_record.calls.size()) - 3);
  EXPECT_EQ(g_record.audio.size(), 836u * 576 * 2);
  EXPECT_TRUE(g_record.audio == LibraryDecode(FixturePath("fp-tone-60s.mp3")));
  EXPECT_FALSE(g_record.otherThread);
}

// A stop at any point, also while the decoder waits with batches ahead, ends the
// decode at once, closes once, and what was played is the start of the whole song.
TEST_F(Mpg123Player, StopEndsTheDecodeAndStillCloses) {
  const std::string whole = LibraryDecode(FixturePath("fp-tone-120s.mp3"));
  ASSERT_EQ(whole.size(), 1669u * 576 * 2);  // mediainfo: 1669 frames
  for (int stopAt : {1, 2, 57, 300, 1500}) {
    SCOPED_TRACE(stopAt);
    SetUp();
    g_record.playsBeforeStop = stopAt;
    ASSERT_TRUE(Mpg123PlayFile(FixturePath("fp-tone-120s.mp3"), kRecorder));
    EXPECT_EQ(Count("play"), stopAt);
    EXPECT_EQ(Count("close"), 1);
    EXPECT_EQ(g_record.calls.back(), "close");
    EXPECT_TRUE(g_record.audio == whole.substr(0, g_record.audio.size()));
    EXPECT_FALSE(g_record.otherThread);
  }
}

TEST_F(Mpg123Player, RefusedOpenMeansNoPlayAndNoClose) {
  g_record.openResult = -1;
  ASSERT_TRUE(Mpg123PlayFile(FixturePath("fp-tone-60s.mp3"), kRecorder));
  EXPECT_EQ(g_record.calls, (std::vector<std::string>{"formats", "open 8000/1"}));
}

// The fingerprint is of one stream: where the rate and channels change, it ends.
// mediainfo: mp3-mono.mp3 is 40 frames of 1152 samples, 44.1 kHz mono.
TEST_F(Mpg123Player, AChangeOfRateEndsTheStream) {
  testsupport::TempDir dir;
  const std::string joined = dir.Write("joined.mp3", testsupport::ReadFile(FixturePath("mp3-mono.mp3")) +
                                                         testsupport::ReadFile(FixturePath("fp-tone-60s.mp3")));
  ASSERT_TRUE(Mpg123PlayFile(joined, kRecorder));
  EXPECT_EQ(g_record.calls[1], "open 44100/1");
  EXPECT_EQ(Count("open 8000/1"), 0);
  EXPECT_EQ(g_record.calls.back(), "close");
  EXPECT_EQ(Count("close"), 1);
  EXPECT_LE(g_record.audio.size(), 41u * 1152 * 2);
  EXPECT_GE(g_record.audio.size(), 39u * 1152 * 2);
}

TEST_F(Mpg123Player, NoAudioOpensNothing) {
  ASSERT_TRUE(Mpg123PlayFile(FixturePath("text.txt"), kRecorder));
  EXPECT_EQ(g_record.calls, (std::vector<std::string>{"formats"}));
}
