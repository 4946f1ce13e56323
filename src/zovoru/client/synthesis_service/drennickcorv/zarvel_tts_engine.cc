/*
 * Turns a text request into 16-bit audio for a sink, along with timepoints and utterance records.
 * SynthesizeText builds the markup and goes through its sentences; SynthesizeSentence either opens
 * a controller session that ReadSession drains event by event, or has SynthesizeUnbuffered collect
 * all events first. Both paths pass audio through a BufferRateConverter, which brings it to one
 * rate. A controller must have been set before synthesis. Stop and the synthesizing thread share
 * the stop flag and the active session pointer under stop_mutex_.
 */
#include "zovoru/client/synthesis_service/drennickcorv/zarvel_tts_engine.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "base/logging.h"
#include "timepoints/kelvo2_word_timepoints.h"
#include "zovoru/client/synthesis_service/drennickcorv/buffer_rate_converter.h"
#include "zovoru/kelvo/public/kelvo.pb.h"
#include "zovoru/tts/engine/base/message_copy.h"
#include "zovoru/tts/engine/base/proto_io.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"
#include "zovoru/tts/public/zarvel_tts_api.pb.h"

namespace zovoru_client_synthesis_service {
namespace {

using zovoru::tts::TtsControllerEvent;

// Adds the event's output utterance (or, without one, its Kelvo2 utterance)
// to the response's list of that kind.
void AppendToResponse(const TtsControllerEvent& event,
                      zovoru::SynthesisEngineSpecificResponse* response) {
  // When an event carries both forms, only the output utterance is recorded; FillSessionParams
  // asks for the Kelvo2 form as well, so both can be present.
  if (event.has_output()) {
    zovoru::tts::CopyOwningEachPart(
        event.output(),
        response->MutableExtension(zovoru::tts::zarvel_tts_response)
            ->MutableExtension(zovoru::tts::utterance_list)
            ->add_utterance());
  } else if (event.has_utterance()) {
    zovoru::tts::CopyOwningEachPart(
        event.utterance(),
        response->MutableExtension(zovoru::kelvo::kelvo_response)
            ->add_utterance());
  }
}

// Whether the utterance that the event reports holds a word other than a
// pause.
bool HasSpokenWords(const TtsControllerEvent& event) {
  // Both forms are searched: an output utterance made of pauses alone does not settle the answer
  // while a Kelvo2 utterance is there too.
  if (event.has_output()) {
    for (const auto& word : event.output().linguistic().words()) {
      if (word.id() != "sil") return true;
    }
  }
  if (event.has_utterance()) {
    for (const auto& word : event.utterance().words()) {
      if (word.id() != "sil") return true;
    }
  }
  return false;
}

// The number of whole 16-bit samples of the event's audio.
int SampleCount(const TtsControllerEvent& event) {
  // Division drops an odd last byte: 5 bytes count as 2 samples.
  return static_cast<int>(event.audio().samples().size() / 2);
}

// Copies n samples starting at sample `first` of the event's audio (16-bit
// little-endian, the machine's order) into buffer.
void CopySamples(const TtsControllerEvent& event, int first, int n,
                 short* buffer) {
  // The caller keeps first + n within SampleCount and provides room for n samples. Offsets are
  // doubled because the audio is held as bytes: sample 100 starts at byte 200.
  if (n > 0) {
    memcpy(buffer, event.audio().samples().data() + 2 * first,
           2 * static_cast<size_t>(n));
  }
}

}  // namespace

// Makes no controller: until InitFromProjectFile or SetController supplies one, SynthesizeText
// fails with -1.
ZarvelTtsEngine::ZarvelTtsEngine(const std::string& path,
                                 const std::string& prefix,
                                 const std::string& tag, bool use_pipeline_file)
    : ZarvelTtsEngineCommon("Drennick Corv", path, prefix, tag,
                            use_pipeline_file) {}

ZarvelTtsEngine::~ZarvelTtsEngine() { ReleaseController(); }

int ZarvelTtsEngine::InitFromProjectFile(zovoru::kelvo::ProjectFile* project) {
  // Held by a unique_ptr until initialization succeeds, so a failure frees it and leaves the
  // engine's present controller in place.
  std::unique_ptr<zovoru::tts::ProjectFileTtsController> controller(
      new zovoru::tts::ProjectFileTtsController);
  if (!controller->InitFromProjectFile(project, project->directory())) {
    LOG(ERROR) << "Failed to initialize controller!";
    return -1;
  }
  return SetController(controller.release());
}

// Takes ownership and drops the controller held before. A null pointer leaves the engine
// uninitialized, though the answer is still 0.
int ZarvelTtsEngine::SetController(zovoru::tts::TtsController* controller) {
  controller_.reset(controller);
  return 0;
}

bool ZarvelTtsEngine::IsInitialized() { return controller_ != nullptr; }

void ZarvelTtsEngine::ReleaseController() { controller_.reset(); }

std::string ZarvelTtsEngine::VoiceNamePrefix() { return std::string(); }

// Meant to be called while another thread synthesizes. The flag keeps further sentences from
// starting, and the cancellation reaches the session being read.
int ZarvelTtsEngine::Stop() {
  ::MutexLock lock(&stop_mutex_);
  stop_requested_ = true;
  // Called under the lock on purpose: SessionRelease needs the same lock to clear the pointer
  // before it releases the session, so the session cannot go away during this call.
  zovoru::tts::TtsController::CancelSession(active_session_);
  return 0;
}

// True when either Stop was called or the sink itself has stopped. The lock is given up before the
// sink is asked, so no sink code runs under stop_mutex_.
bool ZarvelTtsEngine::StopRequested(TtsGenericDataReceiver<short>* receiver) {
  {
    ::MutexLock lock(&stop_mutex_);
    if (stop_requested_) return true;
  }
  return receiver != nullptr && receiver->Stopped();
}

// A requested rate counts only if the voice supports setting it: a request for 16000 Hz to a 24000
// Hz voice without that support yields 24000.
int ZarvelTtsEngine::OutputSampleRate(const ZarvelTtsRequest& request) const {
  if (voice_.supports_set_sample_rate && request.sample_rate() != 0) {
    return request.sample_rate();
  }
  return voice_.sample_rate;
}

// Returns 0 on success, the code of CopyTtsRequest when that fails, and -1 for other failures. A
// stop between sentences is no failure and leaves the result as it was.
int ZarvelTtsEngine::SynthesizeText(
    const TtsRequest& request, TtsGenericDataReceiver<short>* receiver,
    short* buffer, int buffer_length, int* sample_count,
    zovoru::SynthesisEngineSpecificResponse* response, void* spare) {
  // Cleared before anything can fail, so an early return reports 0 samples.
  if (sample_count != nullptr) *sample_count = 0;
  words_spoken_ = kNoWords;
  {
    // A Stop before this synthesis concerned an earlier one.
    ::MutexLock lock(&stop_mutex_);
    stop_requested_ = false;
  }
  ZarvelTtsRequest engine_request;
  const int copied = CopyTtsRequest(request, &engine_request);
  if (copied != 0) return copied;
  if (controller_ == nullptr) {
    LOG(ERROR) << "Engine is not initialized!";
    return -1;
  }
  std::unique_ptr<zovoru::tts::Text> markup;
  engine_request.BuildMarkup(&markup);
  if (markup == nullptr) {
    LOG(ERROR) << "Failed to fetch TTS proto!";
    return -1;
  }
  zovoru::tts::SessionParams params;
  FillSessionParams(engine_request, buffer_length, &params);

  int result = 0;
  for (const zovoru::tts::Sentence& sentence : markup->sentence()) {
    // A stopped synthesis starts no further sentence.
    if (StopRequested(receiver)) break;
    int sentence_samples = 0;
    result =
        SynthesizeSentence(sentence, params, &engine_request, receiver, buffer,
                           buffer_length, &sentence_samples, response, spare);
    // Added before the result is checked, so samples counted ahead of a failure are included in
    // the total.
    if (sample_count != nullptr) *sample_count += sentence_samples;
    if (result != 0) break;
  }
  // Finish is called whether the loop ran out, was stopped or failed, and its failure turns even a
  // good result into -1.
  if (receiver != nullptr && receiver->Finish() != 0) result = -1;
  return result;
}

void ZarvelTtsEngine::FillSessionParams(const ZarvelTtsRequest& request,
                                        int buffer_length,
                                        zovoru::tts::SessionParams* params) {
  // The default, which stands unless the request's parameters carry the field. The has_ tests tell
  // an absent field from one set to false.
  params->set_buffered_mode(true);
  // Asks for audio pieces that fit the caller's buffer; ReadSession fails on an event with more
  // samples than that.
  params->set_audio_buffer_size(buffer_length);
  if (request.sample_rate() != 0) {
    params->set_output_sample_rate(static_cast<float>(request.sample_rate()));
  }
  zovoru::kelvo::RequestParams request_params;
  if (request.GetRequestParams(&request_params)) {
    if (request_params.has_buffered_mode()) {
      params->set_buffered_mode(request_params.buffered_mode());
    }
    if (request_params.has_generate_diagnostics()) {
      params->set_generate_diagnostics(request_params.generate_diagnostics());
    }
  }
  // Word times are requested only when a listener is there to receive them.
  if (request.timepoint_listener() != nullptr) {
    params->set_time_pointing(true);
  }
  params->set_also_output_kelvo2_utterance(true);
}

int ZarvelTtsEngine::SynthesizeSentence(
    const zovoru::tts::Sentence& sentence,
    const zovoru::tts::SessionParams& params, ZarvelTtsRequest* request,
    TtsGenericDataReceiver<short>* receiver, short* buffer, int buffer_length,
    int* sample_count, zovoru::SynthesisEngineSpecificResponse* response,
    void* /*spare*/) {
  // Used only in the error records below.
  const std::string input =
      zovoru::tts::PrintProtoToString(sentence, false, false);
  if (!params.buffered_mode()) {
    const int result =
        SynthesizeUnbuffered(sentence, params, receiver, buffer, buffer_length,
                             sample_count, response);
    if (result == -1) {
      LOG(ERROR) << "Failed to generate waveform using unbuffered synthesis "
                 << "for input \"" << input << "\"";
    }
    return result;
  }
  zovoru::tts::TtsSession* session =
      controller_->StartSession(sentence, params);
  // Returns before SessionRelease exists, so there is no session to release on this path.
  if (session == nullptr) {
    LOG(ERROR) << "Failed to setup synthesis for input \"" << input << "\"";
    return -1;
  }
  {
    ::MutexLock lock(&stop_mutex_);
    // Storing the session and testing the flag under one lock leaves no gap: a Stop before this
    // block has set the flag seen here, and a later one finds the session.
    active_session_ = session;
    // A Stop that came while the session was being built.
    if (stop_requested_) zovoru::tts::TtsController::CancelSession(session);
  }
  // A sink stopped before the session became active: a Stop on its way
  // finds the session above, one that came earlier is seen here.
  if (receiver != nullptr && receiver->Stopped()) {
    zovoru::tts::TtsController::CancelSession(session);
  }
  // The session goes, and no Stop finds it any more, however the reading
  // ends: a failed allocation that ends the synthesis leaves nothing of it.
  struct SessionRelease {
    ZarvelTtsEngine* engine;
    zovoru::tts::TtsSession* session;
    // The pointer is cleared before the release, so a Stop finds either a live session or none.
    // The inner scope gives up the lock before ReleaseSession is called.
    ~SessionRelease() {
      {
        ::MutexLock lock(&engine->stop_mutex_);
        engine->active_session_ = nullptr;
      }
      zovoru::tts::TtsController::ReleaseSession(session);
    }
  } release{this, session};
  const int result = ReadSession(session, request, receiver, buffer,
                                 buffer_length, sample_count, response);
  if (result == -1) {
    LOG(ERROR) << "Failed to generate waveform for input \"" << input << "\"";
  }
  return result;
}

// Handles one event per turn: records its utterance, reports timepoints, then copies, scales and
// passes on its audio. Read failures and oversized audio return -1 at once, while a failed
// timepoint or a sink error only sets `status`, which is returned at the end. `*sample_count` is
// set on each of these ways out.
int ZarvelTtsEngine::ReadSession(
    zovoru::tts::TtsSession* session, ZarvelTtsRequest* request,
    TtsGenericDataReceiver<short>* receiver, short* buffer, int buffer_length,
    int* sample_count, zovoru::SynthesisEngineSpecificResponse* response) {
  int64 previous_id = -1;
  int status = 0;
  int total = 0;
  std::unique_ptr<zovoru::tts::TimepointUtterance> tracker;
  BufferRateConverter converter(receiver, OutputSampleRate(*request),
                                buffer_length);
  // The voice's pipeline may cut the text into sentences and synthesize them
  // one after another in this session, each with times from its own start:
  // timepoints are moved by the audio of the utterances finished before.
  // The tracker of each such utterance goes on from the last position
  // reported for the one before.
  double time_offset = 0;
  double utterance_seconds = 0;
  int32 carried_position = -1;
  bool keep_going = true;
  int read;
  do {
    // The event is shared with the pipeline object that carries it: its
    // audio and utterances are read in place, never copied.
    std::shared_ptr<const TtsControllerEvent> shared;
    // An answer of 1 means that more events follow and -1 is a failure; with any other answer the
    // event is still handled and the loop then ends.
    read = controller_->ReadShared(session, &shared);
    if (shared == nullptr) {
      if (sample_count != nullptr) *sample_count = total;
      return -1;
    }
    const TtsControllerEvent& event = *shared;
    if (event.has_output() || event.has_utterance()) {
      const int64 id = event.has_output()
                           ? static_cast<int64>(event.output().id())
                           : event.utterance().id();
      // Several events may report the same utterance. Only a change of id adds it to the response,
      // so a run of events with one id is recorded once; the tracker goes too, as it holds a copy
      // of the previous utterance.
      if (id != previous_id) {
        if (response != nullptr) AppendToResponse(event, response);
        tracker.reset();
        previous_id = id;
      }
    }
    // Once a word has been found the scan is skipped for the rest of the synthesis.
    if (words_spoken_ != kSomeWords && HasSpokenWords(event)) {
      words_spoken_ = kSomeWords;
    }
    // Tested only after the utterance has been recorded, so what a failing read delivered still
    // reaches the response.
    if (read == -1) {
      if (sample_count != nullptr) *sample_count = total;
      return -1;
    }
    // Remembers whether ReportTimepoints creates the tracker in this turn: only a new one takes
    // over the carried position, as an older one has moved on by itself.
    const bool had_tracker = tracker != nullptr;
    if (ReportTimepoints(request, event, &tracker, time_offset) == -1) {
      status = -1;
    }
    if (!had_tracker && tracker != nullptr && carried_position >= 0) {
      tracker->last_position = carried_position;
    }
    if (event.has_audio()) {
      const int n = SampleCount(event);
      // Avoids a division by zero. The length follows from the buffer's own rate, before
      // conversion: 2400 samples at 24000 Hz add 0.1 s.
      if (event.audio().sample_rate() > 0) {
        utterance_seconds +=
            static_cast<double>(n) / event.audio().sample_rate();
      }
      // Must come before the copy, which would otherwise write past the end of `buffer`.
      if (n > buffer_length) {
        LOG(ERROR) << "Too many samples (" << n << ") "
                   << "for the supplied audio buffer size (" << buffer_length
                   << ")!";
        if (sample_count != nullptr) *sample_count = total;
        return -1;
      }
      // Counts samples as the event delivered them, before any change of rate, and also when there
      // is no sink.
      total += n;
      CopySamples(event, 0, n, buffer);
      if (receiver != nullptr) {
        // Scales the copy in `buffer`; the event's audio is shared with the pipeline and stays as
        // it was.
        ApplyVolume(request->volume(), buffer, n);
        // The buffer says at which rate it was made; the sink gets the
        // output rate.
        const int32 answer =
            converter.Receive(event.audio().sample_rate(), buffer, n);
        // An answer of 2 is an error and also ends the loop; an answer such as 0 ends it with the
        // status unchanged.
        if (answer == 2) status = -1;
        if (answer != 1) keep_going = false;
      }
    }
    if (event.event_type() == zovoru::tts::TTS_EVENT_AUDIO_FINISHED) {
      // The next utterance, if any, starts where this one's audio ended and
      // is read against a copy of its own.
      time_offset += utterance_seconds;
      // Starts the next sum from zero, while time_offset keeps growing: after utterances of 1.5 s
      // and 2 s the third is moved by 3.5 s.
      utterance_seconds = 0;
      if (tracker != nullptr) carried_position = tracker->last_position;
      tracker.reset();
    }
  } while (read == 1 && keep_going);
  // Hands on the tail that the resampler still holds. After the sink has asked to stop, that tail
  // is dropped instead.
  if (keep_going && receiver != nullptr) {
    const int32 answer = converter.Flush();
    if (answer == 2) status = -1;
  }
  if (sample_count != nullptr) *sample_count = total;
  return status;
}

// RunSync returns all events of the sentence together, so utterances are recorded before the first
// sample reaches the sink. Audio of any length is then cut to the size of `buffer`.
int ZarvelTtsEngine::SynthesizeUnbuffered(
    const zovoru::tts::Sentence& sentence,
    const zovoru::tts::SessionParams& params,
    TtsGenericDataReceiver<short>* receiver, short* buffer, int buffer_length,
    int* sample_count, zovoru::SynthesisEngineSpecificResponse* response) {
  std::vector<TtsControllerEvent> events;
  if (!controller_->RunSync(sentence, params, &events)) return -1;
  for (const TtsControllerEvent& event : events) {
    if (response != nullptr) AppendToResponse(event, response);
    if (words_spoken_ != kSomeWords && HasSpokenWords(event)) {
      words_spoken_ = kSomeWords;
    }
  }
  // The block loop advances by buffer_length, so a length of 0 would never move it forward.
  if (receiver != nullptr && buffer_length <= 0) {
    LOG(ERROR) << "No room for audio in a buffer of " << buffer_length
               << " samples";
    return -1;
  }
  int status = 0;
  int total = 0;
  BufferRateConverter converter(receiver, voice_.sample_rate, buffer_length);
  bool flush = true;
  for (const TtsControllerEvent& event : events) {
    if (!event.has_audio()) continue;
    const int n = SampleCount(event);
    if (receiver != nullptr) {
      for (int first = 0; first < n; first += buffer_length) {
        // The last block may be short: 2500 samples with a buffer of 1000 go out as 1000, 1000 and
        // 500.
        const int block = std::min(buffer_length, n - first);
        CopySamples(event, first, block, buffer);
        const int32 answer =
            converter.Receive(event.audio().sample_rate(), buffer, block);
        if (answer == 2) status = -1;
        if (answer != 1) {
          flush = false;
          break;
        }
        flush = true;
      }
    }
    total += n;
  }
  if (receiver != nullptr && flush && converter.Flush() == 2) status = -1;
  if (sample_count != nullptr) *sample_count = total;
  return status;
}

// Works from the output utterance when there is one, comparing it with the copy in `*tracker`, and
// otherwise from the Kelvo2 utterance and the position kept in the request. Returns -1 when times
// cannot be collected, and 0 without a listener, in which case no tracker is ever made.
int ZarvelTtsEngine::ReportTimepoints(
    ZarvelTtsRequest* request, const TtsControllerEvent& event,
    std::unique_ptr<zovoru::tts::TimepointUtterance>* tracker,
    double time_offset) {
  TtsTimepointListener* listener = request->timepoint_listener();
  if (listener == nullptr) return 0;
  std::vector<float> times;
  std::vector<int32> positions;
  if (event.has_output()) {
    // The first output event of an utterance serves as the reference for later ones and reports
    // nothing. Setting the request's position to 0 also keeps the Kelvo2 branch from sending its
    // starting point afterwards.
    if (*tracker == nullptr) {
      tracker->reset(new zovoru::tts::TimepointUtterance);
      (*tracker)->utterance = event.output();
      (*tracker)->last_position = -1;
      request->set_last_timepoint_position(0);
      return 0;
    }
    // The lists are read in pairs by one index, so unequal lengths count as a failure.
    if (!zovoru::tts::CollectPipelineWordTimepoints(
            tracker->get(), event.output(), &times, &positions) ||
        times.size() != positions.size()) {
      return -1;
    }
    for (size_t i = 0; i < times.size(); ++i) {
      // Collected times run from the start of the utterance: 0.4 s in one that begins at 3.5 s is
      // reported as 3.9 s. The sum is made in double and narrowed last.
      listener->OnTimepoint(static_cast<float>(times[i] + time_offset),
                            positions[i]);
    }
    return 0;
  }
  if (event.has_utterance()) {
    // A negative position means that nothing has been reported for this request yet, so a point at
    // time 0 and position 0 opens the series.
    if (request->last_timepoint_position() < 0) {
      listener->OnTimepoint(0.0f, 0);
      request->set_last_timepoint_position(0);
    }
    if (!zovoru::tts::CollectWordTimepoints(event.utterance(), &times,
                                            &positions) ||
        times.size() != positions.size()) {
      return -1;
    }
    for (size_t i = 0; i < times.size(); ++i) {
      // Passes on only positions beyond the last one reported, so words that come again are not
      // repeated: after position 5, the list 3, 5, 9 reports 9 alone.
      if (positions[i] > request->last_timepoint_position()) {
        listener->OnTimepoint(static_cast<float>(times[i] + time_offset),
                              positions[i]);
        request->set_last_timepoint_position(positions[i]);
      }
    }
  }
  return 0;
}

// Changes the samples in place. A volume of exactly 1 returns at once and leaves them bit for bit
// as they were.
void ZarvelTtsEngine::ApplyVolume(float volume, short* samples, int n) {
  if (volume == 1.0f) return;
  const double gain = VolumeToGain(volume, 5);
  for (int i = 0; i < n; ++i) {
    const double product = samples[i] * gain;
    // Limits the product before narrowing, as a short cannot hold a larger value: 20000 at a gain
    // of 2 gives 40000 and becomes 32767.
    if (product >= 32767.0) {
      samples[i] = 32767;
    } else if (product <= -32768.0) {
      samples[i] = -32768;
    } else {
      // The cast cuts toward zero, so -10.7 becomes -10.
      samples[i] = static_cast<short>(product);
    }
  }
}

}  // namespace zovoru_client_synthesis_service
