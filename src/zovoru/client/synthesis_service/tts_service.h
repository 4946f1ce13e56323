// The synthesis service: the facade between the plug-in host and the
// synthesis engine.
//
// It keeps a first-in first-out queue of utterances, synthesizes them one at
// a time on a worker thread of its own, converts the engine's samples to the
// audio output's rate and channel layout, and writes them into a ring buffer
// that the output's audio thread drains through FillBuffer. Each utterance's
// completion callback is attached to the ring behind the utterance's audio,
// so it runs (on the audio thread) once that audio has been played. Sound
// cues are mixed into every output buffer.
//
// Every utterance that Speak accepted ends with exactly one run of its
// completion callback: once played, or at once when Stop, StopService or
// CloseAudioChannel drops it (queued, being synthesized, or still waiting in
// the ring). The callbacks run in the order the utterances were spoken,
// whichever thread runs them. A stop cancels the synthesis in progress
// through the engine (TtsEngine::Stop) and closes the utterance's
// timepoints: nothing of a stopped utterance is reported after its callback
// ran. A timepoint is passed on once the audio at its time has reached the
// ring, so none is reported of audio that is never played (a synthesis that
// fails, for want of memory say, drops those past its audio). The room to
// attach each utterance's callback behind its audio is taken by Speak, so
// that the callbacks run in the order the utterances were spoken whatever
// memory is left. The service is busy (GetState) from Speak until the last
// accepted utterance's callback has run.
//
//   Threading threading;
//   TtsService service(&engine, &audio_output, &threading);
//   service.SetTimepointListener(&listener);
//   if (!service.Start()) ...               // engine or output failed
//   UtteranceParams params;
//   params.callback = new EndNotice(id);    // handed over to the service
//   params.volume = 0.8f;
//   service.Speak("Hello there.", params);
//   ...
//   service.StopService();
//
// Threads: every public operation except FillBuffer, Run, Receive, Finish
// and Stopped is called on the control (main) thread; Run, Receive and
// Finish run on the worker thread; FillBuffer on the audio thread. Stop and
// StopService never wait for a synthesis: they cancel it, and the worker
// that StopService lets go is joined by the next Start, by JoinWorker or by
// the destruction (an owner that must not wait for it destroys the service
// on another thread).
//
// Locks: the service mutex guards the queue, the running, speaking and
// playing flags, the listeners and the current utterance's callback; its one
// condition variable serves the idle worker, the worker's waits for room in the
// ring and WaitUntilIdle, and is always signalled with SignalAll, every waiter
// re-testing its own condition. The service mutex is taken before the ring's
// (the worker writes the ring under it, so that no sample reaches the ring
// after a Stop) and before the engine's (Stop cancels the engine under it); the
// audio thread takes only the ring's lock and the sound cues' lock and never
// waits for the service. Timepoint listeners are called under the service
// mutex, so that a stop cannot overtake a timepoint on its way; like completion
// callbacks they must not call into the service.
//
// Sample rates: the engine hands over each block at the rate that block has
// (a pipeline stage may produce audio at a rate other than the voice's);
// blocks at another rate than the output's go through a resampler made for
// that rate, remade when the rate changes within an utterance.
#ifndef ZOVORU_CLIENT_SYNTHESIS_SERVICE_TTS_SERVICE_H_
#define ZOVORU_CLIENT_SYNTHESIS_SERVICE_TTS_SERVICE_H_

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/client/synthesis_service/audio_output.h"
#include "zovoru/client/synthesis_service/audio_ring_buffer.h"
#include "zovoru/client/synthesis_service/earcon_manager.h"
#include "zovoru/client/synthesis_service/resampler.h"
#include "zovoru/client/synthesis_service/threading.h"
#include "zovoru/client/synthesis_service/tts_engine.h"
#include "zovoru/client/synthesis_service/tts_generic_data_receiver.h"
#include "zovoru/client/synthesis_service/tts_request.h"

namespace zovoru_client_synthesis_service {

// What the caller of Speak says about one utterance besides its text.
struct UtteranceParams {
  // Runs once the utterance's audio has been played (on the audio thread),
  // or at once, on the thread of Stop or StopService, when the utterance is
  // stopped or dropped; it must not call into the service or the ring.
  // Speak takes it over; when Speak refuses the utterance (service not
  // running) it is deleted without running. Null: no notice.
  Runnable* callback = nullptr;
  // A wanted voice description (not owned; Speak copies what it needs), or
  // null for the engine's first voice.
  const VoiceInfo* voice = nullptr;
  // Fractions from 0 to 1; -1 means not set (the engine's default). A value
  // outside 0 to 1 is refused by the request and counts as not set.
  float rate = -1.0f;
  float pitch = -1.0f;
  float volume = -1.0f;
  // The listener (not owned) of this utterance's timepoints, in place of the
  // service's (SetTimepointListener); null for the service's. It is called
  // (on the worker thread, under the service's lock) only until the
  // utterance's callback runs, so the callback may be the listener itself.
  TtsTimepointListener* timepoint_listener = nullptr;
};

// One queued utterance: the text, the voice index chosen by Speak and the
// caller's parameters. Owns the completion callback until it is released to
// the ring, the callback's place in the ring until the ring takes it, and
// its own copy of the voice description.
class Utterance {
 public:
  Utterance(const std::string& text, int32 voice_index,
            const UtteranceParams& params);
  Utterance(const Utterance&) = delete;
  Utterance& operator=(const Utterance&) = delete;
  // Deletes the callback when it was not released.
  virtual ~Utterance();

  const std::string& text() const { return text_; }
  int32 voice_index() const { return voice_index_; }
  float rate() const { return rate_; }
  float pitch() const { return pitch_; }
  float volume() const { return volume_; }
  const VoiceInfo* voice() const { return voice_.get(); }
  TtsTimepointListener* timepoint_listener() const {
    return timepoint_listener_;
  }
  // Hands the callback over to the caller (null when there is none).
  Runnable* ReleaseCallback();
  // Takes `callback` over in place of the one it holds (deleted).
  void AdoptCallback(Runnable* callback);
  // The place of the callback in the ring, made when the utterance was
  // accepted (null once handed over).
  void AdoptEndPlace(std::unique_ptr<AudioRingBuffer::CallbackPlace> place) {
    end_place_ = std::move(place);
  }
  std::unique_ptr<AudioRingBuffer::CallbackPlace> ReleaseEndPlace() {
    return std::move(end_place_);
  }

 private:
  const std::string text_;
  const int32 voice_index_;
  std::unique_ptr<Runnable> callback_;
  std::unique_ptr<AudioRingBuffer::CallbackPlace> end_place_;
  std::unique_ptr<VoiceInfo> voice_;
  const float rate_;
  const float pitch_;
  const float volume_;
  TtsTimepointListener* const timepoint_listener_;
};

class TtsService : public AudioProvider,
                   public Runnable,
                   public TtsGenericDataReceiver<short> {
 public:
  // The three objects stay the caller's and must outlive the service.
  TtsService(TtsEngine* engine, AudioOutput* audio_output,
             Threading* threading);
  TtsService(const TtsService&) = delete;
  TtsService& operator=(const TtsService&) = delete;
  // Stops a running service first. Queued utterances and callbacks still
  // waiting in the ring are deleted without running.
  ~TtsService() override;

  // The listener (not owned) of the timepoints of every later utterance;
  // null for none.
  void SetTimepointListener(TtsTimepointListener* listener);

  // Joins the worker of the last run, opens the audio output, makes the
  // ring buffer (BufferBytes frames) and the staging buffer, initialises the
  // engine (the first time only: it stays initialised), starts playback and
  // the worker. True when the service runs; on a running service it does
  // nothing and returns true. On failure (an ERROR record, except for an
  // engine failure, which the engine reports) the service stays not running.
  bool Start();

  // Queues `text` for synthesis (the voice: index 0, or the first voice
  // matching `params.voice`). Starts playback when it was stopped. True when
  // the utterance was queued; a service that is not running drops it,
  // deletes its callback and returns false (nothing will be reported for
  // it). Throws std::bad_alloc, the callback deleted, when no memory is to
  // be had for the utterance; what Stop, StopService and CloseAudioChannel
  // need to end it, and the worker to queue its end behind its audio, is
  // taken here, so that they take none.
  bool Speak(const std::string& text, const UtteranceParams& params);

  // Drops the buffered audio and every queued utterance and cancels the
  // current one: its synthesis is told to end (TtsEngine::Stop), it hands
  // no more samples to the ring and reports no more timepoints. The
  // callbacks of every dropped utterance (those waiting in the ring, the
  // current one, the queued ones, in that order) run before Stop returns.
  // Does not wait for the synthesis to end.
  void Stop();

  // Stops playback and ends every utterance as Stop does; the worker leaves
  // as soon as the cancelled synthesis lets it go, and is joined by the next
  // Start or the destruction, so StopService never waits for a synthesis.
  // The service can be started again.
  void StopService();

  // After StopService: waits until the worker has left (the cancelled
  // synthesis lets it go at the next step of the pipeline) and joins it.
  // The next Start and the destruction do so themselves; an owner calls it
  // before destroying the service, so that the worker never meets a service
  // being destroyed. Does nothing while the service runs.
  void JoinWorker();

  // 2 when not running; else 1 while an utterance is queued, being
  // synthesized or playing (until its callback has run to its end), 0 when
  // idle.
  int32 GetState();

  // When nothing is queued, stops playback until the next Speak and ends
  // what it cuts off as Stop does: the audio still buffered is dropped, the
  // synthesis in progress is cancelled, and their callbacks run before it
  // returns. With utterances queued it does nothing.
  void CloseAudioChannel();

  // Waits while the service runs and an utterance is queued or being
  // synthesized (its audio may still be playing).
  void WaitUntilIdle();

  // When set, FillBuffer answers whether sound cues are still playing once
  // the last utterance's audio has been played completely (else true).
  void SetReportEndOfPlayback(bool report);

  // Sound cues. LoadEarcons before Start ends the process (status 0) after
  // an ERROR record; the others do nothing when the service is not running.
  int32 LoadEarcons(const std::string& path, bool flag);
  void PlayEarcon(int32 index);
  void StopEarcon(int32 index);
  void StopAllEarcons();

  // AudioProvider, on the audio thread: whole output buffers from the ring
  // (the last part-buffer of an utterance too), silence for what the ring
  // cannot supply, sound cues mixed in.
  bool FillBuffer(int16* buffer, int32 frames, int32 channels) override;
  // The frames of utterance audio that the ring supplied (all of them while
  // a sound cue plays) are the buffer's audio.
  bool FillBufferCountingAudio(int16* buffer, int32 frames, int32 channels,
                               int32* audio_frames) override;

  // Runnable: the worker loop. Before its first utterance it lets the engine
  // prepare the worker thread (TtsEngine::PrepareThread).
  void Run() override;

  // The engine's sample sink, on the worker thread. Returns 1 when the
  // samples were taken, 0 once the utterance was stopped or the service
  // stopped (the engine then ends the sentence), 2 for samples that cannot
  // be played (a rate that is not positive). Blocks while the ring has no
  // room. A channel layout other than the output's or mono, or a ring whose
  // channel count differs from the output's, ends the process.
  int32 Receive(int32 sample_rate, int32 channels, const short* samples,
                int32 frames) override;
  // The end of the current request's samples: flushes the resampler, if
  // any. 0 on success.
  int32 Finish() override;
  // True once the current utterance was stopped (or the service stopped):
  // the engine ends its synthesis. Any thread.
  bool Stopped() override;

 private:
  // The resampler's downstream: writes into the ring.
  class RingWriter : public TtsGenericDataReceiver<short> {
   public:
    explicit RingWriter(TtsService* service) : service_(service) {}
    int32 Receive(int32 sample_rate, int32 channels, const short* samples,
                  int32 frames) override;
    int32 Finish() override { return 0; }
    // Frames received so far.
    int64 frames() const { return frames_; }

   private:
    TtsService* const service_;
    int64 frames_ = 0;
  };

  // The listener that the engine reports the current utterance's
  // timepoints to: passes them on, under the service mutex, while the
  // utterance has not been stopped.
  class TimepointGate : public TtsTimepointListener {
   public:
    explicit TimepointGate(TtsService* service) : service_(service) {}
    void OnTimepoint(float time, int32 position) override;

   private:
    TtsService* const service_;
  };

  // Most converter calls of one flush; a flush takes a few.
  static constexpr int kMaxFlushCalls = 64;
  // Timepoints held without taking memory (the words of a few sentences).
  static constexpr size_t kHeldTimepoints = 256;

  // Writes samples at the output's rate into the ring, waiting for room.
  // Worker thread.
  int32 WriteToRing(int32 channels, const short* samples, int32 frames);
  // Hands on everything resampler_ still holds: 1, or the first answer
  // other than 1 of the ring. Worker thread.
  int32 FlushResampler();
  // Synthesizes one utterance; `timepoints`: whether anybody listens to its
  // timepoints. True when all of its audio reached the ring (or it made
  // none and had nothing to say), so that its timepoints past the audio
  // written may be passed on. Worker thread.
  bool Synthesize(const Utterance& utterance, bool timepoints);
  // Passes on the held timepoints whose audio has reached the ring, all of
  // them when `all`. Under mutex_, on the worker thread.
  void PassTimepointsLocked(bool all);
  // Deletes every queued utterance. Under mutex_.
  void DiscardQueueLocked();
  // Drops the buffered audio, cancels the current utterance's synthesis and
  // empties the queue; appends the callbacks of every utterance so ended to
  // *ends, in the order the utterances were spoken. Under mutex_, with the
  // service running.
  void EndEverythingLocked(std::vector<Runnable*>* ends);
  // Runs the callbacks and empties *ends. Without mutex_.
  static void RunEnds(std::vector<Runnable*>* ends);

  TtsEngine* const engine_;
  AudioOutput* const audio_output_;
  Threading* const threading_;
  std::unique_ptr<AudioRingBuffer> ring_buffer_;
  // The worker; after StopService, until joined, the one on its way out.
  std::unique_ptr<Thread> thread_;
  // Set once the engine's Init has succeeded.
  bool engine_ready_ = false;
  // Set and reset by the worker under mutex_; the worker reads it without
  // the lock, others only under it (Stop takes its callback).
  std::unique_ptr<Utterance> current_utterance_;
  TimepointGate timepoint_gate_;
  // Worker thread only.
  std::unique_ptr<Resampler> resampler_;
  int32 resampler_rate_ = 0;  // The input rate of resampler_.
  // The frames of the utterance being synthesized that reached the ring
  // (at the output's rate), and the seconds they last.
  int64 frames_received_ = 0;
  double seconds_received_ = 0;
  RingWriter ring_writer_;
  std::vector<int16> channel_copy_;  // Mono samples spread over channels.
  // Staging buffer of frames_ × 2 samples; frames_ of them are handed to
  // the engine.
  std::unique_ptr<short[]> audio_buffer_;
  // Set by Start and released by StopService on the control thread, while
  // the output is stopped; read by FillBuffer.
  std::atomic<EarconManager*> earcon_manager_;
  int32 frames_ = 0;
  int32 output_rate_ = 0;
  int32 output_channels_ = 0;
  std::atomic<bool> report_end_of_playback_;

  const std::unique_ptr<Mutex> mutex_;
  const std::unique_ptr<CondVar> cond_var_;
  // Guarded by mutex_.
  TtsTimepointListener* timepoint_listener_ = nullptr;
  // The listener of the utterance being synthesized; null once stopped.
  TtsTimepointListener* current_listener_ = nullptr;
  // The current utterance's timepoints (time, position) whose audio has
  // not reached the ring yet: each is passed on once it has, so that no
  // timepoint is reported of audio that is never played. Room for a few
  // is taken by Start.
  std::vector<std::pair<float, int32>> held_timepoints_;
  bool playing_ = false;
  std::deque<std::unique_ptr<Utterance>> queue_;
  // Control thread: the callbacks that a stop ends, with the room for every
  // utterance it could end taken by Speak, so that a stop takes no memory.
  std::vector<Runnable*> ends_;
  bool running_ = false;
  bool speaking_ = false;
};

}  // namespace zovoru_client_synthesis_service

#endif  // ZOVORU_CLIENT_SYNTHESIS_SERVICE_TTS_SERVICE_H_
