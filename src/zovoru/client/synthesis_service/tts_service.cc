#include "zovoru/client/synthesis_service/tts_service.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "base/logging.h"
#include "unicode/uchar.h"
#include "unicode/utf8.h"

namespace zovoru_client_synthesis_service {

namespace {

// Stands in the ring for an utterance without a completion callback, so
// that the service stays busy until the utterance's audio has been played.
class PlayedMark : public Runnable {
 public:
  void Run() override { delete this; }
};

}  // namespace

Utterance::Utterance(const std::string& text, int32 voice_index,
                     const UtteranceParams& params)
    : text_(text),
      voice_index_(voice_index),
      callback_(params.callback),
      voice_(params.voice == nullptr ? nullptr : new VoiceInfo(*params.voice)),
      rate_(params.rate),
      pitch_(params.pitch),
      volume_(params.volume),
      timepoint_listener_(params.timepoint_listener) {}

Utterance::~Utterance() = default;

Runnable* Utterance::ReleaseCallback() { return callback_.release(); }

void Utterance::AdoptCallback(Runnable* callback) { callback_.reset(callback); }

TtsService::TtsService(TtsEngine* engine, AudioOutput* audio_output,
                       Threading* threading)
    : engine_(engine),
      audio_output_(audio_output),
      threading_(threading),
      timepoint_gate_(this),
      ring_writer_(this),
      earcon_manager_(nullptr),
      report_end_of_playback_(false),
      mutex_(threading->NewMutex()),
      cond_var_(threading->NewCondVar()) {}

TtsService::~TtsService() {
  StopService();
  JoinWorker();
  MutexLock lock(mutex_.get());
  DiscardQueueLocked();
  delete earcon_manager_.exchange(nullptr);
}

void TtsService::SetTimepointListener(TtsTimepointListener* listener) {
  MutexLock lock(mutex_.get());
  timepoint_listener_ = listener;
}

bool TtsService::Start() {
  {
    MutexLock lock(mutex_.get());
    // A second start must not replace the ring and the buffers that the
    // running worker uses, nor start a second worker.
    if (running_) return true;
  }
  // The worker of the last run may still be on its way out of a cancelled
  // synthesis: it uses the ring, the buffers and the engine until then.
  JoinWorker();
  if (!audio_output_->Open(this)) {
    LOG(ERROR) << "TTS Service unable to open audio output.";
    return false;
  }
  const int32 frames = audio_output_->Frames();
  const int32 channels = audio_output_->Channels();
  const int32 rate = audio_output_->SampleRate();
  const int32 ring_frames = audio_output_->BufferBytes();
  if (frames < 1 || channels < 1 || rate < 1 || ring_frames < 1) {
    LOG(ERROR) << "TTS Service cannot use an audio output of " << frames
               << " frames of " << channels << " channels at " << rate
               << " Hz with " << ring_frames << " buffer bytes.";
    return false;
  }
  frames_ = frames;
  output_channels_ = channels;
  output_rate_ = rate;
  // The buffers of a run, and the voice's load, are taken where a failure
  // can be answered: memory that cannot be had fails this start.
  try {
    ring_buffer_.reset(
        new AudioRingBuffer(threading_->NewMutex(), ring_frames, channels));
    audio_buffer_.reset(new short[static_cast<size_t>(frames_) * 2]);
    // The timepoints of a few sentences, held until their audio is in the
    // ring, take no memory of the synthesis.
    held_timepoints_.reserve(kHeldTimepoints);
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "TTS Service has no memory for the audio buffers of "
               << ring_frames << " frames; the service is not started";
    return false;
  }

  // The engine stays initialised from one run to the next (nothing shuts
  // it down): loading its voice again would only cost time.
  if (!engine_ready_) {
    if (engine_->Init() != 0) return false;
    engine_ready_ = true;
  }

  EarconManager* earcons = nullptr;
  try {
    earcons = new EarconManager(rate, channels);
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "TTS Service has no memory for its sound cues; the service "
                  "is not started";
    return false;
  }
  delete earcon_manager_.exchange(earcons);
  bool playing;
  {
    MutexLock lock(mutex_.get());
    playing = audio_output_->Start();
    playing_ = playing;
    running_ = playing;
  }
  // The output and the factory log why they fail; without playback or a
  // worker the service cannot run.
  Thread* thread = playing ? threading_->NewThread(this) : nullptr;
  if (thread == nullptr) {
    audio_output_->Stop();
    {
      MutexLock lock(mutex_.get());
      playing_ = false;
      running_ = false;
    }
    delete earcon_manager_.exchange(nullptr);
    return false;
  }
  thread_.reset(thread);
  return true;
}

bool TtsService::Speak(const std::string& text, const UtteranceParams& params) {
  // Owned from here on, also when no memory is to be had for the
  // utterance: a dropped utterance deletes it.
  std::unique_ptr<Runnable> callback(params.callback);
  int32 voice_index = 0;
  if (params.voice != nullptr) {
    voice_index = FindVoiceIndex(engine_, *params.voice);
    if (voice_index < 0) voice_index = 0;
  }
  UtteranceParams without_callback = params;
  without_callback.callback = nullptr;
  std::unique_ptr<Utterance> utterance(
      new Utterance(text, voice_index, without_callback));
  utterance->AdoptCallback(callback.release());
  // What ends the utterance behind its audio, and its place in the ring,
  // are made now: the end comes in its turn whatever memory is left when
  // the audio has been made. An utterance without a callback still keeps
  // the service busy until its audio has played.
  if (params.callback == nullptr) utterance->AdoptCallback(new PlayedMark);
  utterance->AdoptEndPlace(std::make_unique<AudioRingBuffer::CallbackPlace>());

  MutexLock lock(mutex_.get());
  if (!running_) return false;
  // The room to end every utterance that a stop could end, this one too,
  // is taken now: a stop takes no memory.
  const size_t endable = queue_.size() + 1 + (speaking_ ? 1 : 0) +
                         static_cast<size_t>(ring_buffer_->PendingCallbacks());
  if (ends_.capacity() < endable) ends_.reserve(2 * endable);
  if (!playing_) {
    // After closeAudioChannel: an output that cannot start again (no thread
    // to play on) would never play the utterance nor end it.
    // The output has logged why.
    if (!audio_output_->Start()) return false;
    playing_ = true;
  }
  queue_.push_back(std::move(utterance));
  cond_var_->SignalAll();
  return true;
}

void TtsService::Stop() {
  {
    MutexLock lock(mutex_.get());
    if (!running_) return;
    EndEverythingLocked(&ends_);
    cond_var_->SignalAll();
  }
  RunEnds(&ends_);
}

void TtsService::StopService() {
  {
    MutexLock lock(mutex_.get());
    if (!running_) return;
    audio_output_->Stop();
    playing_ = false;
    EndEverythingLocked(&ends_);
    running_ = false;
    cond_var_->SignalAll();
  }
  RunEnds(&ends_);
  // The synthesis was cancelled and the worker is on its way out; it is
  // joined by the next Start or the destruction, so that a stage that is
  // slow to notice the cancellation never holds up the caller.
  EarconManager* earcons = earcon_manager_.exchange(nullptr);
  if (earcons != nullptr) earcons->StopAll();
  delete earcons;
}

int32 TtsService::GetState() {
  MutexLock lock(mutex_.get());
  if (!running_) return 2;
  if (!queue_.empty() || speaking_) return 1;
  // Synthesized, but not yet played: the utterance is over only once its
  // callback has run (the ring waits for a callback being run).
  return ring_buffer_->PendingCallbacks() > 0 ? 1 : 0;
}

void TtsService::CloseAudioChannel() {
  {
    MutexLock lock(mutex_.get());
    if (!running_ || !queue_.empty()) return;
    // Once the output has stopped, the audio thread runs no callback; what
    // the closing cuts off ends here, or nothing would ever end it.
    audio_output_->Stop();
    playing_ = false;
    EndEverythingLocked(&ends_);
    cond_var_->SignalAll();
  }
  RunEnds(&ends_);
}

void TtsService::WaitUntilIdle() {
  MutexLock lock(mutex_.get());
  while (running_ && (!queue_.empty() || speaking_)) {
    cond_var_->Wait(mutex_.get());
  }
}

void TtsService::SetReportEndOfPlayback(bool report) {
  report_end_of_playback_.store(report);
}

int32 TtsService::LoadEarcons(const std::string& path, bool flag) {
  bool running;
  {
    MutexLock lock(mutex_.get());
    running = running_;
  }
  if (!running) {
    LOG(ERROR) << "Fatal: can't load earcons before service is running.";
    exit(0);
  }
  return earcon_manager_.load()->LoadWavFile(path, flag);
}

void TtsService::PlayEarcon(int32 index) {
  MutexLock lock(mutex_.get());
  EarconManager* earcons = earcon_manager_.load();
  if (!running_ || earcons == nullptr) return;
  if (!playing_) {
    if (!audio_output_->Start()) return;  // the output has logged why
    playing_ = true;
  }
  earcons->Play(index);
}

void TtsService::StopEarcon(int32 index) {
  MutexLock lock(mutex_.get());
  EarconManager* earcons = earcon_manager_.load();
  if (earcons != nullptr) earcons->Stop(index);
}

void TtsService::StopAllEarcons() {
  MutexLock lock(mutex_.get());
  EarconManager* earcons = earcon_manager_.load();
  if (earcons != nullptr) earcons->StopAll();
}

bool TtsService::FillBuffer(int16* buffer, int32 frames, int32 channels) {
  int32 audio_frames;
  return FillBufferCountingAudio(buffer, frames, channels, &audio_frames);
}

bool TtsService::FillBufferCountingAudio(int16* buffer, int32 frames,
                                         int32 channels, int32* audio_frames) {
  *audio_frames = 0;
  if (frames <= 0) return true;
  AudioRingBuffer* ring = ring_buffer_.get();
  if (ring == nullptr || channels != ring->channels()) {
    // Not started, or a buffer of another layout than the ring's.
    if (channels > 0) {
      memset(buffer, 0, static_cast<size_t>(frames) * channels * sizeof(int16));
    }
    return true;
  }
  *audio_frames = ring->ReadOutput(buffer, frames);
  EarconManager* earcons = earcon_manager_.load();
  if (earcons != nullptr) {
    const bool cue_was_playing = earcons->AnyPlaying();
    earcons->FillAudioBuffer(buffer, frames, channels);
    // A sound cue plays through the whole buffer.
    if (cue_was_playing || earcons->AnyPlaying()) *audio_frames = frames;
  }
  if (report_end_of_playback_.load() && ring->end_of_data() &&
      ring->BufferedFrames() == 0) {
    // Every utterance has been played: only sound cues keep the output busy.
    return earcons != nullptr && earcons->AnyPlaying();
  }
  return true;
}

void TtsService::Run() {
  // While the worker waits for its first utterance: the engine makes this
  // thread ready for its sessions (its heap, for one).
  engine_->PrepareThread();
  for (;;) {
    bool timepoints;
    bool whole = false;
    {
      MutexLock lock(mutex_.get());
      while (running_ && queue_.empty()) cond_var_->Wait(mutex_.get());
      if (!running_) {
        DiscardQueueLocked();
        return;
      }
      current_utterance_ = std::move(queue_.front());
      queue_.pop_front();
      speaking_ = true;
      // An utterance's own listener takes its timepoints.
      current_listener_ = current_utterance_->timepoint_listener() != nullptr
                              ? current_utterance_->timepoint_listener()
                              : timepoint_listener_;
      timepoints = current_listener_ != nullptr;
    }

    try {
      whole = Synthesize(*current_utterance_, timepoints);
    } catch (const std::bad_alloc&) {
      // Memory that could not be had ends this utterance, as any failed
      // synthesis does; the worker goes on with the next.
      // What was spoken before, if anything, was spoken: the record says
      // how much of the text's audio that was.
      if (frames_received_ > 0) {
        char seconds[32];
        std::snprintf(seconds, sizeof(seconds), "%.2f", seconds_received_);
        LOG(ERROR) << "No memory to be had to speak the rest of the text of "
                   << current_utterance_->text().size() << " bytes; its first "
                   << seconds << " s of audio were spoken";
      } else {
        LOG(ERROR) << "No memory to be had to speak the text of "
                   << current_utterance_->text().size()
                   << " bytes; it is not spoken";
      }
    }

    std::unique_ptr<Utterance> done;
    {
      MutexLock lock(mutex_.get());
      if (running_ && speaking_) {
        // A whole synthesis passes on the timepoints still held (those at
        // its audio's very end); any other drops them with the audio that
        // was never made.
        if (whole) PassTimepointsLocked(true);
        // Behind the utterance's audio, in the place made when it was
        // accepted: this takes no memory. (A stopped utterance's callback
        // has run already.)
        ring_buffer_->AddCallback(current_utterance_->ReleaseCallback(),
                                  current_utterance_->ReleaseEndPlace());
        // Nothing more follows for now: let the output take the last
        // part-buffer.
        ring_buffer_->MarkEndOfData();
      }
      held_timepoints_.clear();
      speaking_ = false;
      current_listener_ = nullptr;
      done = std::move(current_utterance_);
      cond_var_->SignalAll();
    }
    done.reset();
    resampler_.reset();
    resampler_rate_ = 0;
  }
}

void TtsService::EndEverythingLocked(std::vector<Runnable*>* ends) {
  ring_buffer_->Clear();
  // Utterances synthesized before, whose audio was just dropped.
  ring_buffer_->TakeCallbacks(ends);
  if (speaking_) {
    Runnable* callback = current_utterance_->ReleaseCallback();
    if (callback != nullptr) ends->push_back(callback);
    speaking_ = false;
    // No timepoint of it passes the gate from now on.
    current_listener_ = nullptr;
    engine_->Stop();
  }
  for (const std::unique_ptr<Utterance>& utterance : queue_) {
    Runnable* callback = utterance->ReleaseCallback();
    if (callback != nullptr) ends->push_back(callback);
  }
  DiscardQueueLocked();
}

void TtsService::JoinWorker() {
  {
    MutexLock lock(mutex_.get());
    if (running_) return;
  }
  if (thread_ == nullptr) return;
  thread_->Join();
  thread_.reset();
}

void TtsService::RunEnds(std::vector<Runnable*>* ends) {
  for (Runnable* callback : *ends) callback->Run();
  ends->clear();
}

void TtsService::TimepointGate::OnTimepoint(float time, int32 position) {
  MutexLock lock(service_->mutex_.get());
  if (service_->current_listener_ == nullptr) return;
  // Held until its audio is in the ring (the engine times a sentence's
  // words before it makes their audio), behind those held before.
  try {
    service_->held_timepoints_.emplace_back(time, position);
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "No memory to be had to hold a word's timepoint; it is lost";
    return;
  }
  service_->PassTimepointsLocked(false);
}

void TtsService::PassTimepointsLocked(bool all) {
  size_t passed = 0;
  for (; passed < held_timepoints_.size(); ++passed) {
    const std::pair<float, int32>& point = held_timepoints_[passed];
    // The audio at the timepoint's time has reached the ring once a frame
    // past it has.
    if (!all && static_cast<double>(point.first) * output_rate_ >=
                    static_cast<double>(frames_received_)) {
      break;
    }
    if (current_listener_ != nullptr) {
      current_listener_->OnTimepoint(point.first, point.second);
    }
  }
  held_timepoints_.erase(held_timepoints_.begin(),
                         held_timepoints_.begin() + passed);
}

bool TtsService::Stopped() {
  MutexLock lock(mutex_.get());
  return !running_ || !speaking_;
}

namespace {

// Whether the text holds a letter or a digit, of any script and any plane:
// a character of Unicode's letters (ideographs among them), marks or
// decimal digits, as the engine reads a word of letters. Punctuation,
// symbols (emoji among them), spaces, other numbers (circled or Roman
// ones) and bytes that are no UTF-8 count as none.
bool HasLettersOrDigits(const std::string& text) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t length = static_cast<int32_t>(
      std::min<size_t>(text.size(), std::numeric_limits<int32_t>::max()));
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) continue;
    if ((U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_ND_MASK)) != 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool TtsService::Synthesize(const Utterance& utterance, bool timepoints) {
  // Counted from nothing before anything may fail: the record of a text
  // that found no memory tells what of it, not of the text before, was
  // spoken.
  frames_received_ = 0;
  seconds_received_ = 0;
  TtsRequest request;
  // The request takes NUL-terminated text: a NUL inside the text becomes a
  // blank, a separator like the other control characters, so that all of
  // the text is spoken. Positions stay those of the text as given.
  std::string text = utterance.text();
  std::replace(text.begin(), text.end(), '\0', ' ');
  // Refused values stay not set: the engine's defaults apply.
  request.SetText(text.c_str());
  if (utterance.rate() != -1.0f) request.SetRate(utterance.rate());
  if (utterance.pitch() != -1.0f) request.SetPitch(utterance.pitch());
  if (utterance.volume() != -1.0f) request.SetVolume(utterance.volume());
  request.SetVoice(engine_, utterance.voice_index());
  request.SetTimepointListener(timepoints ? &timepoint_gate_ : nullptr);
  int sample_count = 0;
  // The conversion of the voice's rate is made before the engine runs: one
  // for which no memory is to be had fails the utterance before any of its
  // timepoints is reported.
  const int32 voice_rate = engine_->GetSampleRate(utterance.voice_index());
  if (voice_rate > 0 && voice_rate != output_rate_) {
    resampler_.reset(
        new Resampler(&ring_writer_, voice_rate, output_rate_, frames_));
    resampler_rate_ = voice_rate;
  }
  // A failed synthesis still gets its callback attached: the end notice
  // follows whatever happened.
  const int result = SynthesizeRequest(
      engine_, request, this, audio_buffer_.get(), frames_, &sample_count);
  // A text that made sound was spoken, unless the engine tells that no word
  // of it reached synthesis (only the silence of its pauses played).
  const int words = engine_->LastWordsSpoken();
  if (frames_received_ > 0 && words != TtsEngine::kNoWords) return result == 0;
  {
    MutexLock lock(mutex_.get());
    if (!running_ || !speaking_) return false;  // stopped: nothing was due
  }
  // A text with letters or digits, of any script, that makes no sound, or
  // no sound but its pauses, lost its words (the records before say why),
  // or, when the engine failed it, its synthesis failed (a text whose words
  // are all left out is synthesized as its pauses), or its words reached
  // synthesis and made no sound (a synthesizer that stopped them, past the
  // allowance of the text's speech, say): its end comes as for any text,
  // so that this record tells it from a text spoken.
  if (!HasLettersOrDigits(text)) return result == 0;
  if (result != 0) {
    LOG(ERROR) << "Nothing of the text of " << text.size()
               << " bytes was spoken: its synthesis failed";
    return false;
  }
  if (frames_received_ == 0 && words == TtsEngine::kSomeWords) {
    LOG(ERROR) << "Nothing of the text of " << text.size()
               << " bytes was spoken: its synthesis made no sound";
    return false;
  }
  LOG(ERROR) << "Nothing of the text of " << text.size()
             << " bytes was spoken: its words were left out";
  return false;
}

int32 TtsService::Receive(int32 sample_rate, int32 channels,
                          const short* samples, int32 frames) {
  {
    MutexLock lock(mutex_.get());
    if (!running_ || !speaking_) return 0;
  }
  if (frames <= 0) return 1;
  if (sample_rate == output_rate_) {
    return WriteToRing(channels, samples, frames);
  }
  if (sample_rate <= 0) {
    LOG(ERROR) << "TTS Service got samples at " << sample_rate << " Hz.";
    return 2;
  }
  if (resampler_ == nullptr || resampler_rate_ != sample_rate) {
    if (resampler_ != nullptr) {
      // The audio changed its rate: play what the old conversion holds.
      const int32 result = FlushResampler();
      if (result != 1) return result;
    }
    resampler_.reset(
        new Resampler(&ring_writer_, sample_rate, output_rate_, frames_));
    resampler_rate_ = sample_rate;
  }
  return resampler_->Receive(sample_rate, channels, samples, frames);
}

int32 TtsService::Finish() {
  if (resampler_ == nullptr) return 0;
  // The converter's tail: the last milliseconds of the utterance.
  const int32 result = FlushResampler();
  resampler_.reset();
  resampler_rate_ = 0;
  // Stopped (0) ends quietly, as a refused block does.
  return result == 1 ? 0 : result;
}

int32 TtsService::FlushResampler() {
  // The converter may hold more than one block once the input has ended (a
  // conversion to four times the rate holds several), and each call hands
  // out at most one: call again until a call brings nothing.
  for (int calls = 0; calls < kMaxFlushCalls; ++calls) {
    const int64 before = ring_writer_.frames();
    int32 consumed = 0;
    const int32 result = resampler_->Process(0, true, &consumed);
    if (result != 1) return result;
    if (ring_writer_.frames() == before) break;
  }
  return 1;
}

int32 TtsService::RingWriter::Receive(int32 /*sample_rate*/, int32 channels,
                                      const short* samples, int32 frames) {
  if (frames > 0) frames_ += frames;
  {
    MutexLock lock(service_->mutex_.get());
    if (!service_->running_ || !service_->speaking_) return 0;
  }
  if (frames <= 0) return 1;
  return service_->WriteToRing(channels, samples, frames);
}

int32 TtsService::WriteToRing(int32 channels, const short* samples,
                              int32 frames) {
  AudioRingBuffer* ring = ring_buffer_.get();
  const int32 out_channels = output_channels_;
  if (ring->channels() != out_channels) {
    LOG(ERROR) << "Audio output wants " << out_channels
               << " channels, but the ring buffer is " << ring->channels()
               << " channels.";
    exit(-1);
  }
  const int16* interleaved = samples;
  if (channels != out_channels) {
    if (channels != 1) {
      LOG(ERROR) << "The audio output must have at least as many channels as "
                 << "the engine. Audio Output: " << out_channels
                 << "Engine: " << channels;
      exit(1);
    }
    channel_copy_.resize(static_cast<size_t>(frames) * out_channels);
    int16* out = channel_copy_.data();
    for (int32 i = 0; i < frames; ++i) {
      for (int32 c = 0; c < out_channels; ++c) *out++ = samples[i];
    }
    interleaved = channel_copy_.data();
  }

  // One output buffer's time: the audio thread never signals, so room is
  // found by waits of that length.
  const int32 wait_ms = std::max<int32>(
      1, static_cast<int32>(static_cast<int64>(frames_) * 1000 / output_rate_));
  MutexLock lock(mutex_.get());
  int32 done = 0;
  while (done < frames) {
    // Tested before every write: after a Stop nothing more reaches the ring.
    if (!running_ || !speaking_) return 0;
    const int32 room = std::min(frames - done, ring->FreeFrames());
    if (room > 0) {
      CHECK(ring->Write(interleaved + static_cast<int64>(done) * out_channels,
                        room));
      done += room;
      // What reached the ring is what plays: the seconds reported as
      // spoken are counted here.
      frames_received_ += room;
      seconds_received_ += static_cast<double>(room) / output_rate_;
      if (!held_timepoints_.empty()) PassTimepointsLocked(false);
    } else {
      cond_var_->TimedWait(mutex_.get(), wait_ms);
    }
  }
  return 1;
}

void TtsService::DiscardQueueLocked() { queue_.clear(); }

}  // namespace zovoru_client_synthesis_service
