/*
 * Loads short audio cues and mixes those that are playing into the caller's output buffers. A WAVE
 * file passes from LoadWavFile through LoadWavBytes and ParseWavChunks to AddEarcon, which
 * converts it once to the output's channel count and rate, so that FillAudioBuffer only has to add
 * samples. The index AddEarcon returns is the handle for Play, Stop and IsPlaying. One mutex
 * guards the list of cues and their play state, so control calls and the audio callback may come
 * from different threads.
 */
#include "zovoru/client/synthesis_service/earcon_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/logging.h"
#include "zovoru/client/synthesis_service/resampler.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/riff_chunks.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace zovoru_client_synthesis_service {

namespace {

// Anything shorter is refused before parsing, which also lets the header comparisons in
// LoadWavBytes read the first 12 bytes without a check of their own.
const int64 kMinWavBytes = 40;
const uint32 kMinFmtBytes = 16;
const uint32 kMaxFmtBytes = 1024;
// Rates a cue may have: below and above these, the conversion to the
// output's rate would make cues of millions of times their size.
const uint32 kMinWavRate = 1000;
const uint32 kMaxWavRate = 192000;

// The parts of a WAVE file that make a cue.
struct WavContents {
  // Zero means that no "fmt " chunk has been accepted yet; the "data" branch and LoadWavBytes both
  // test for it.
  int32 channels = 0;
  int32 sample_rate = 0;
  std::vector<int16> samples;  // Interleaved frames of all data chunks.
};

// Walks the chunks after the RIFF header: the last "fmt " chunk before a
// "data" chunk gives its layout, and the frames of every "data" chunk are
// gathered in order. False when a chunk runs past the end of the bytes, the
// format is not 16-bit PCM with one or two channels at 1000 to 192000 Hz, or
// a data chunk does not hold whole frames.
bool ParseWavChunks(const std::string& bytes, WavContents* wav) {
  zovoru::tts::MemoryFileResourceImpl<zovoru::tts::SimpleFileResource> file(
      bytes.data(), static_cast<int64>(bytes.size()));
  // The RIFF tag, the size and the WAVE tag take 12 bytes; the first chunk starts right after
  // them.
  if (!file.Seek(0, 12)) return false;
  zovoru::tts::RiffChunkWalker walker(&file);
  zovoru::tts::RiffChunk chunk;
  for (;;) {
    const zovoru::tts::RiffChunkWalker::Status status = walker.Next(&chunk);
    if (status == zovoru::tts::RiffChunkWalker::kEnd) return true;
    if (status == zovoru::tts::RiffChunkWalker::kTruncated) return false;
    if (chunk.Is("fmt ")) {
      zovoru::tts::WaveFormat format;
      if (chunk.size < kMinFmtBytes || chunk.size > kMaxFmtBytes ||
          !walker.ReadFormat(chunk, &format)) {
        return false;
      }
      const uint32 channels = format.channels;
      const uint32 rate = format.sample_rate;
      // The redundant fields must agree with the rest: stereo at 44100 Hz needs block_align 4 and
      // byte_rate 2 * 16 * 44100 / 8 = 176400. The product is taken in 64 bits because the rate's
      // range is tested only afterwards, and a huge rate could wrap in 32.
      if (format.format_tag != zovoru::tts::WaveFormat::kPcm ||
          (channels != 1 && channels != 2) || format.bits_per_sample != 16 ||
          format.block_align != channels * 2 ||
          format.byte_rate != static_cast<uint64>(channels) * 16 * rate / 8 ||
          rate < kMinWavRate || rate > kMaxWavRate) {
        return false;
      }
      wav->channels = static_cast<int32>(channels);
      wav->sample_rate = static_cast<int32>(rate);
      continue;
    }
    if (chunk.Is("data")) {
      // Without a layout the bytes cannot be divided into frames, so a "data" chunk ahead of any
      // "fmt " chunk fails the file.
      if (wav->channels == 0) return false;
      const uint32 frame_bytes = 2u * static_cast<uint32>(wav->channels);
      if (chunk.size % frame_bytes != 0) return false;
      const uint64 frames = chunk.size / frame_bytes;
      // Counts the samples already gathered as well as the new ones, because several data chunks
      // add up. The limit is on frames, which AddEarcon takes as an int32, and it is tested before
      // the resize allocates anything.
      const uint64 total = wav->samples.size() + frames * wav->channels;
      if (total / wav->channels >
          static_cast<uint64>(std::numeric_limits<int32>::max())) {
        return false;
      }
      if (frames > 0) {
        const size_t old_size = wav->samples.size();
        wav->samples.resize(total);
        // Stored little-endian, as this machine is.
        memcpy(wav->samples.data() + old_size, bytes.data() + chunk.body,
               frames * wav->channels * sizeof(int16));
      }
    }
    // Reached by data chunks and by chunks of unknown kinds alike, so extra metadata in a file
    // does no harm.
    if (!walker.Skip(chunk)) return false;
  }
}

}  // namespace

EarconReceiver::EarconReceiver(int16* samples, int32 capacity_frames,
                               int32 stride, int32 channel)
    : samples_(samples),
      capacity_frames_(capacity_frames),
      stride_(stride),
      channel_(channel) {}

// Writes one channel of an interleaved buffer: with stride 2 and channel 1 the samples land at 1,
// 3, 5 and so on. Only the first channel of each incoming frame is read. Frames beyond the
// capacity are dropped, and the result is 1 while there is room left and 0 once the buffer is
// full.
int32 EarconReceiver::Receive(int32 /*sample_rate*/, int32 channels,
                              const short* samples, int32 frames) {
  const int32 n = std::max(0, std::min(capacity_frames_ - position_, frames));
  for (int32 i = 0; i < n; ++i) {
    samples_[static_cast<int64>(position_ + i) * stride_ + channel_] =
        samples[static_cast<int64>(i) * channels];
  }
  position_ += n;
  return position_ < capacity_frames_ ? 1 : 0;
}

EarconManager::EarconManager(int32 sample_rate, int32 channels)
    : sample_rate_(sample_rate), channels_(channels) {}

EarconManager::~EarconManager() = default;

int32 EarconManager::LoadWavFile(const std::string& path, bool /*flag*/) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return -1;
  // Closes the file on each of the early returns below.
  std::unique_ptr<FILE, int (*)(FILE*)> closer(file, fclose);
  if (ferror(file)) return -1;

  if (fseek(file, 0, SEEK_END) != 0) {
    LOG(ERROR) << "Error reading file.";
    return -1;
  }
  // The position at the end of the file is its size; ftell gives a negative value on failure,
  // which has to be caught before the cast to size_t.
  const long size = ftell(file);
  if (size < 0) {
    LOG(ERROR) << "Error reading file.";
    return -1;
  }
  if (size < kMinWavBytes) {
    LOG(ERROR) << "File too short to be a WAV file.";
    return -1;
  }
  std::string bytes(static_cast<size_t>(size), '\0');
  if (fseek(file, 0, SEEK_SET) != 0 ||
      fread(&bytes[0], 1, bytes.size(), file) != bytes.size()) {
    LOG(ERROR) << "Error reading file.";
    return -1;
  }
  // The whole file is in memory by now, so the handle need not stay open during parsing and
  // resampling.
  closer.reset();
  return LoadWavBytes(bytes);
}

int32 EarconManager::LoadWavBytes(const std::string& bytes) {
  if (static_cast<int64>(bytes.size()) < kMinWavBytes) {
    LOG(ERROR) << "File too short to be a WAV file.";
    return -1;
  }
  if (memcmp(bytes.data(), "RIFF", 4) != 0 ||
      memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    LOG(ERROR) << "File is not WAV format.";
    return -1;
  }
  WavContents wav;
  // A file that parses but holds no samples is refused as well, although AddEarcon itself would
  // accept zero frames.
  if (!ParseWavChunks(bytes, &wav) || wav.sample_rate == 0 ||
      wav.channels == 0 || wav.samples.empty()) {
    LOG(ERROR) << "Error reading WAV file";
    return -1;
  }
  const int32 frames = static_cast<int32>(wav.samples.size() / wav.channels);
  return AddEarcon(frames, wav.samples.data(), wav.channels, wav.sample_rate);
}

// Converts in two steps, channel count first and rate second, then appends the cue and returns its
// index, or -1 for bad sizes and rates. An unsupported channel count, in the cue or in the
// manager, ends the process instead. The samples are copied, so the caller may free its array
// afterwards.
int32 EarconManager::AddEarcon(int32 frames, const int16* samples,
                               int32 channels, int32 sample_rate) {
  // A negative count would turn into a huge size in the casts below, and sample_rate is a divisor
  // further down.
  if (frames < 0 || sample_rate <= 0) {
    LOG(ERROR) << "Cannot add an earcon of " << frames << " frames at "
               << sample_rate << " Hz";
    return -1;
  }
  const bool supported =
      (channels == 1 || channels == 2) && (channels_ == 1 || channels_ == 2);
  if (!supported) {
    LOG(ERROR) << "Fatal: unsupported number of channels";
    exit(0);
  }

  // To the output's channel count.
  std::vector<int16> converted(static_cast<size_t>(frames) * channels_);
  for (size_t i = 0; i < static_cast<size_t>(frames); ++i) {
    if (channels == channels_) {
      for (int32 c = 0; c < channels_; ++c) {
        converted[i * channels_ + c] = samples[i * channels + c];
      }
    } else if (channels == 2) {
      // C++ division truncates toward zero.
      converted[i] = static_cast<int16>(
          (static_cast<int32>(samples[2 * i]) + samples[2 * i + 1]) / 2);
    } else {
      converted[2 * i] = converted[2 * i + 1] = samples[i];
    }
  }

  // When the rates match, the converted samples are moved in as they are and no resampler runs.
  auto earcon = std::make_unique<Earcon>();
  if (sample_rate == sample_rate_) {
    earcon->frames = frames;
    earcon->samples = std::move(converted);
  } else {
    // To the output's rate, channel by channel (the resampler takes one).
    const int64 length =
        static_cast<int64>(sample_rate_) * frames / sample_rate;
    // The second limit covers the interleaved sample count, which for stereo is twice the frame
    // count.
    if (sample_rate_ <= 0 || length > std::numeric_limits<int32>::max() ||
        length * channels_ > std::numeric_limits<int32>::max()) {
      LOG(ERROR) << "Cannot bring an earcon of " << frames << " frames from "
                 << sample_rate << " Hz to " << sample_rate_ << " Hz";
      return -1;
    }
    earcon->samples.assign(static_cast<size_t>(length) * channels_, 0);
    int32 stored = static_cast<int32>(length);
    if (length > 0) {
      std::vector<int16> mono(frames);
      for (int32 c = 0; c < channels_; ++c) {
        // Picks channel c out of the interleaved frames, since each pass feeds the resampler a
        // mono signal.
        for (size_t i = 0; i < mono.size(); ++i) {
          mono[i] = converted[i * channels_ + c];
        }
        EarconReceiver receiver(earcon->samples.data(),
                                static_cast<int32>(length), channels_, c);
        // A new resampler for each channel, so nothing from one channel's signal carries over into
        // the next.
        Resampler resampler(&receiver, sample_rate, sample_rate_,
                            static_cast<int32>(length));
        resampler.Receive(sample_rate, 1, mono.data(), frames);
        resampler.Finish();
        // Read after Finish so that frames delivered there are counted. The smallest count over
        // the channels wins, which leaves only frames that every channel has filled.
        stored = std::min(stored, receiver.stored());
      }
    }
    earcon->frames = stored;
    earcon->samples.resize(static_cast<size_t>(stored) * channels_);
  }

  // Taken only now, so that a long conversion does not hold up FillAudioBuffer on another thread.
  std::lock_guard<std::mutex> lock(mutex_);
  earcons_.push_back(std::move(earcon));
  // Cues are only ever appended here, so an index stays valid for the life of the manager.
  return static_cast<int32>(earcons_.size() - 1);
}

// The caller must hold mutex_, because the list may grow on another thread. The sign is tested
// before the cast, which would turn -1 into a huge number.
bool EarconManager::ValidLocked(int32 index) const {
  return index >= 0 && static_cast<size_t>(index) < earcons_.size();
}

// Starts from the first frame even when the cue is already playing, so a second call restarts it
// and does not layer it. An unknown index is ignored.
void EarconManager::Play(int32 index) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!ValidLocked(index)) return;
  earcons_[index]->playing = true;
  earcons_[index]->position = 0;
}

// The position is left alone, but Play resets it, so a stopped cue cannot be resumed midway.
void EarconManager::Stop(int32 index) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!ValidLocked(index)) return;
  earcons_[index]->playing = false;
}

void EarconManager::StopAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& earcon : earcons_) earcon->playing = false;
}

// Turns false by itself once FillAudioBuffer has mixed the last frame; an invalid index also gives
// false.
bool EarconManager::IsPlaying(int32 index) {
  std::lock_guard<std::mutex> lock(mutex_);
  return ValidLocked(index) && earcons_[index]->playing;
}

bool EarconManager::AnyPlaying() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& earcon : earcons_) {
    if (earcon->playing) return true;
  }
  return false;
}

int32 EarconManager::NumEarcons() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int32>(earcons_.size());
}

// Adds to what the buffer already holds, so the caller must fill it with speech or silence first.
// Cues that are not playing cost nothing, and samples past a cue's end stay untouched. A channel
// count other than the manager's ends the process, because the stored cues are laid out for that
// count alone.
void EarconManager::FillAudioBuffer(int16* buffer, int32 frames,
                                    int32 channels) {
  if (channels != channels_) {
    LOG(ERROR) << "Fatal: EarconManager was initialized with " << channels_
               << " channels, but FillAudioBuffer is requesting " << channels
               << " channels.";
    exit(-1);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& earcon : earcons_) {
    if (!earcon->playing) continue;
    // In frames: a cue of 1000 mixed into buffers of 480 gives 480, 480 and 40. The lower bound of
    // 0 turns a negative frame count into no work.
    const int32 n =
        std::max(0, std::min(earcon->frames - earcon->position, frames));
    const int16* cue = earcon->samples.data() +
                       static_cast<int64>(earcon->position) * channels;
    for (int64 i = 0; i < static_cast<int64>(n) * channels; ++i) {
      const int32 sum = static_cast<int32>(buffer[i]) + cue[i];
      // Saturates instead of wrapping: 30000 + 10000 gives 32767, not a negative sample. The limit
      // applies after each cue, so a later cue adds to the already limited value.
      buffer[i] = static_cast<int16>(std::min(32767, std::max(-32768, sum)));
    }
    earcon->position += n;
    // Clears the flag in the same call that mixes the last frame. A cue of zero frames ends here
    // on its first pass.
    if (earcon->position >= earcon->frames) earcon->playing = false;
  }
}

}  // namespace zovoru_client_synthesis_service
