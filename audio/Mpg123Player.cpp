#include "audio/Mpg123Player.h"

#include <mpg123.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "KestroConfig.h"
#include "platform/FileHandle.h"
#include "platform/WorkerThreads.h"

namespace {

bool g_started = false;

struct Handle {
  mpg123_handle* h = nullptr;
  ~Handle() {
    if (h != nullptr) {
      mpg123_close(h);
      mpg123_delete(h);
    }
  }
};

// Quiet (the library would write to standard error), without gapless trimming (it
// drops samples at both ends), and signed 16-bit at any rate and channel count.
bool Configure(mpg123_handle* h) {
  if (mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0) != MPG123_OK) return false;
  mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  if (mpg123_format_none(h) != MPG123_OK) return false;
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i) mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  return true;
}

// The library reads through our file layer: a buffered read-only handle, so its
// small reads of headers and frame bodies are served from memory.
mpg123_ssize_t ReadFromFile(void* file, void* buffer, size_t count) {
  const int64_t got = static_cast<FileHandle*>(file)->Read(buffer, count);
  return got < 0 ? -1 : static_cast<mpg123_ssize_t>(got);
}

off_t SeekInFile(void* file, off_t offset, int whence) {
  const FileHandle::Origin origin = whence == SEEK_CUR   ? FileHandle::Origin::Current
                                    : whence == SEEK_END ? FileHandle::Origin::End
                                                         : FileHandle::Origin::Begin;
  return static_cast<off_t>(static_cast<FileHandle*>(file)->Seek(offset, origin));
}

// One step of the decode: a new format, a block of audio, or the end (the stream's
// end, or an error the library could not pass over).
struct Step {
  enum class Kind { Format, Audio, End } kind = Kind::End;
  long rate = 0;
  int channels = 0;
  bool usable = false;  // a format the library could report as signed 16-bit
  size_t offset = 0;    // of the audio bytes in the batch
  size_t bytes = 0;
};

// Decodes one step. For audio, `audio` and `bytes` point into the library's buffer,
// valid until the next call.
Step DecodeStep(mpg123_handle* h, unsigned char*& audio) {
  Step step;
  for (;;) {
    off_t frame = 0;
    size_t bytes = 0;
    audio = nullptr;
    const int result = mpg123_decode_frame(h, &frame, &audio, &bytes);
    if (result == MPG123_NEW_FORMAT) {
      int encoding = 0;
      step.kind = Step::Kind::Format;
      step.usable = mpg123_getformat(h, &step.rate, &step.channels, &encoding) == MPG123_OK &&
                    encoding == MPG123_ENC_SIGNED_16;
      return step;
    }
    if (result != MPG123_OK) return step;
    if (bytes == 0) continue;
    step.kind = Step::Kind::Audio;
    step.bytes = bytes;
    return step;
  }
}

// Takes the steps on the caller's thread and calls the output: open on the first
// format, play for each block, and the rule that a change of rate or channels ends
// the stream. The fingerprint is of one stream.
class Dispatch {
 public:
  explicit Dispatch(const AudioOutput& output) : output_(output) {}

  // False once the decode must end.
  bool Take(const Step& step, const unsigned char* audio) {
    switch (step.kind) {
      case Step::Kind::Format:
        if (!step.usable) return false;
        if (opened_) return step.rate == info_.sampleRate && step.channels == info_.channels;
        info_.sampleRate = static_cast<int>(step.rate);
        info_.channels = step.channels;
        if (output_.open(output_.user, info_) != 0) return false;  // not opened: no close follows
        opened_ = true;
        return true;
      case Step::Kind::Audio:
        return opened_ && output_.play(output_.user, info_, audio, step.bytes) == 0;
      case Step::Kind::End:
        break;
    }
    return false;
  }

  void Finish() {
    if (opened_) output_.close(output_.user, info_);
  }

 private:
  const AudioOutput& output_;
  AudioInfo info_;
  bool opened_ = false;
};

struct Batch {
  std::vector<Step> steps;
  std::vector<unsigned char> audio;
};

class BatchQueue {
 public:
  // False when the taker has stopped: the decoder ends.
  bool Put(Batch batch) {
    std::unique_lock lock(mutex_);
    space_.wait(lock, [&] { return stopped_ || batches_.size() < kestro_config::kDecoderBatchesAhead; });
    if (stopped_) return false;
    batches_.push_back(std::move(batch));
    ready_.notify_one();
    return true;
  }

  Batch Take() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !batches_.empty(); });
    Batch batch = std::move(batches_.front());
    batches_.pop_front();
    space_.notify_one();
    return batch;
  }

  void Stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    space_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_, space_;
  std::deque<Batch> batches_;
  bool stopped_ = false;
};

// The decoding thread: every batch ends with the last step it holds; the last batch
// ends with an End step.
void DecodeAhead(mpg123_handle* h, BatchQueue& queue) {
  Batch batch;
  for (;;) {
    if (batch.steps.empty()) batch.audio.reserve(kestro_config::kDecoderBatchBytes + 16 * 1024);
    unsigned char* audio = nullptr;
    Step step = DecodeStep(h, audio);
    if (step.kind == Step::Kind::Audio) {
      step.offset = batch.audio.size();
      batch.audio.insert(batch.audio.end(), audio, audio + step.bytes);
    }
    const bool end = step.kind == Step::Kind::End;
    batch.steps.push_back(step);
    if (end || batch.audio.size() >= kestro_config::kDecoderBatchBytes) {
      if (!queue.Put(std::move(batch)) || end) return;
      batch = Batch{};
    }
  }
}

// Decodes on a second thread while the output works on this one, so decoding and the
// output's own work overlap. False when no thread could be started.
bool PlayAhead(mpg123_handle* h, Dispatch& dispatch) {
  BatchQueue queue;
  const WorkerThreadMark mark;  // outlives the decoder thread, which is joined below
  std::thread decoder;
  try {
    decoder = std::thread(DecodeAhead, h, std::ref(queue));
  } catch (const std::system_error&) {
    return false;
  }
  for (bool going = true; going;) {
    const Batch batch = queue.Take();
    for (const Step& step : batch.steps) {
      going = dispatch.Take(step, batch.audio.data() + step.offset);
      if (!going) break;
    }
  }
  queue.Stop();
  decoder.join();
  return true;
}

}  // namespace

bool Mpg123PlayerInit() {
  if (!g_started) g_started = mpg123_init() == MPG123_OK;
  return g_started;
}

void Mpg123PlayerExit() {
  if (!g_started) return;
  mpg123_exit();
  g_started = false;
}

bool Mpg123PlayFile(const std::string& path, const AudioOutput& output) {
  if (!g_started) return false;
  AudioInfo probe;
  if (output.getFormats(output.user, probe) != kAudioFormatSigned16) return false;
  int error = MPG123_OK;
  FileHandle file;  // outlives the decoder handle that reads it
  Handle handle;
  handle.h = mpg123_new(nullptr, &error);
  if (handle.h == nullptr || !Configure(handle.h)) return false;
  if (!file.OpenForReading(path)) return false;
  file.SetReadBuffer(kestro_config::kDecoderReadBufferBytes);
  if (mpg123_replace_reader_handle(handle.h, ReadFromFile, SeekInFile, nullptr) != MPG123_OK ||
      mpg123_open_handle(handle.h, &file) != MPG123_OK)
    return false;

  Dispatch dispatch(output);
  if (!PlayAhead(handle.h, dispatch)) {
    // Without a second thread, the same steps on this one.
    for (;;) {
      unsigned char* audio = nullptr;
      const Step step = DecodeStep(handle.h, audio);
      if (!dispatch.Take(step, audio)) break;
    }
  }
  dispatch.Finish();
  return true;
}
