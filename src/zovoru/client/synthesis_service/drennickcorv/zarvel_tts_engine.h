// The synthesis engine over the pipeline engine's controller. Each request
// becomes markup (Text) and session parameters; every sentence of the markup
// runs in a controller session of its own on the caller's thread, and each
// block of 16-bit mono samples that the pipeline emits is copied into the
// caller's staging buffer, scaled by the request's volume and handed to the
// caller's sample sink at the voice's rate. Word timepoints derived from the
// emitted utterances go to the request's timepoint listener.
//
//   ZarvelTtsEngine engine(pipeline_file, prefix, "", true);
//   if (engine.Init() != 0) ...
//   SynthesizeRequest(&engine, request, sink, buffer, frames, &count);
#ifndef ZOVORU_CLIENT_SYNTHESIS_SERVICE_DRENNICKCORV_ZARVEL_TTS_ENGINE_H_
#define ZOVORU_CLIENT_SYNTHESIS_SERVICE_DRENNICKCORV_ZARVEL_TTS_ENGINE_H_

#include <atomic>
#include <memory>
#include <string>

#include "base/port/mutex.h"
#include "timepoints/pipeline_word_timepoints.h"
#include "zovoru/client/synthesis_service/drennickcorv/zarvel_tts_engine_common.h"
#include "zovoru/client/synthesis_service/drennickcorv/zarvel_tts_request.h"
#include "zovoru/tts/engine/controller/api/project_file_tts_controller.h"
#include "zovoru/tts/engine/controller/api/session_params.pb.h"
#include "zovoru/tts/engine/controller/api/tts_controller.h"
#include "zovoru/tts/engine/controller/api/tts_controller_event.pb.h"
#include "zovoru/tts/public/tts_markup.pb.h"

namespace zovoru_client_synthesis_service {

class ZarvelTtsEngine : public ZarvelTtsEngineCommon {
 public:
  // The vendor is "Drennick Corv"; see ZarvelTtsEngineCommon.
  ZarvelTtsEngine(const std::string& path, const std::string& prefix,
                  const std::string& tag, bool use_pipeline_file);
  ~ZarvelTtsEngine() override;

  int InitFromProjectFile(zovoru::kelvo::ProjectFile* project) override;
  int SetController(zovoru::tts::TtsController* controller) override;
  bool IsInitialized() override;
  void ReleaseController() override;
  // The empty string.
  std::string VoiceNamePrefix() override;
  // Any thread: ends the synthesis in progress early (see the file
  // comment). 0.
  int Stop() override;
  // Whether the last SynthesizeText's utterances held any word other than
  // a pause.
  int LastWordsSpoken() const override { return words_spoken_.load(); }

  // Synthesizes every sentence of the request's markup, stopping at the
  // first that fails or once stopped, then ends the sink's stream (Finish).
  // 0 on success (a stopped synthesis included);
  // the non-zero result of copying the request (nothing synthesized, no
  // Finish); -1 when the engine fails or Finish does.
  int SynthesizeText(const TtsRequest& request,
                     TtsGenericDataReceiver<short>* receiver, short* buffer,
                     int buffer_length, int* sample_count,
                     zovoru::SynthesisEngineSpecificResponse* response,
                     void* spare) override;

  // Buffered sessions with audio blocks of at most `buffer_length` samples;
  // time-pointing when the request has a listener; the Kelvo2 utterance too;
  // the request's sample rate and Kelvo request parameters when set.
  static void FillSessionParams(const ZarvelTtsRequest& request,
                                int buffer_length,
                                zovoru::tts::SessionParams* params);

  // One sentence in a session of its own (or, without buffered mode, in one
  // whole run). 0 or -1.
  int SynthesizeSentence(const zovoru::tts::Sentence& sentence,
                         const zovoru::tts::SessionParams& params,
                         ZarvelTtsRequest* request,
                         TtsGenericDataReceiver<short>* receiver, short* buffer,
                         int buffer_length, int* sample_count,
                         zovoru::SynthesisEngineSpecificResponse* response,
                         void* spare);

  // Reads the session's events to the end, reporting timepoints and handing
  // on audio; stops early when the sink stops taking samples. 0 or -1.
  int ReadSession(zovoru::tts::TtsSession* session, ZarvelTtsRequest* request,
                  TtsGenericDataReceiver<short>* receiver, short* buffer,
                  int buffer_length, int* sample_count,
                  zovoru::SynthesisEngineSpecificResponse* response);

  // Runs the sentence to its end and hands each utterance's audio on in
  // blocks of at most `buffer_length` samples; no timepoints, no volume.
  int SynthesizeUnbuffered(const zovoru::tts::Sentence& sentence,
                           const zovoru::tts::SessionParams& params,
                           TtsGenericDataReceiver<short>* receiver,
                           short* buffer, int buffer_length, int* sample_count,
                           zovoru::SynthesisEngineSpecificResponse* response);

  // Reports the timepoints of one event to the request's listener: from a
  // pipeline utterance (against the first utterance of the same id, kept in
  // *tracker) or from a Kelvo2 utterance (only positions beyond the last
  // reported for the request). Times are moved by `time_offset` seconds,
  // the audio of the utterances that the session finished before this one.
  // -1, reporting nothing of the event, when the positions cannot be derived
  // (a missing text position, links that point outside their lists).
  static int ReportTimepoints(
      ZarvelTtsRequest* request, const zovoru::tts::TtsControllerEvent& event,
      std::unique_ptr<zovoru::tts::TimepointUtterance>* tracker,
      double time_offset);

  // Scales n samples in place by the gain of `volume` (a volume of exactly
  // 1 leaves them untouched), clamping to 16 bits and truncating.
  static void ApplyVolume(float volume, short* samples, int n);

  // The rate at which samples are handed to the sink: the voice's, or the
  // request's when the voice lets requests choose and one was chosen.
  int OutputSampleRate(const ZarvelTtsRequest& request) const;

 private:
  // True once the synthesis in progress should end: Stop was called since
  // it began, or its sink is stopped.
  bool StopRequested(TtsGenericDataReceiver<short>* receiver);

  std::unique_ptr<zovoru::tts::TtsController> controller_;
  // Guards stop_requested_ and active_session_, so that Stop never meets a
  // session being released.
  ::Mutex stop_mutex_;
  bool stop_requested_ = false;
  // The session being read, null between sessions.
  zovoru::tts::TtsSession* active_session_ = nullptr;
  // What LastWordsSpoken tells: set on the synthesizing thread.
  std::atomic<int> words_spoken_{kWordsUnknown};
};

}  // namespace zovoru_client_synthesis_service

#endif  // ZOVORU_CLIENT_SYNTHESIS_SERVICE_DRENNICKCORV_ZARVEL_TTS_ENGINE_H_
