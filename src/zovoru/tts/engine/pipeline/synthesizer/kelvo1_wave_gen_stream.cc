/*
 * Turns bridge events into controller events carrying joined unit audio. Read pulls a bridge
 * object from the source, opens piece_ with the marks beside it and sets up bundle_, the request
 * the generator fills. In whole mode the same call generates and emits everything. In buffered
 * mode it emits the pronunciations and leaves state_ set, and a non-null state_ sends later calls
 * to NextChunk until the utterance finishes or fails. Init must succeed first, because it builds
 * the generator and reads the options that choose the mode.
 */
#include "zovoru/tts/engine/pipeline/synthesizer/kelvo1_wave_gen_stream.h"

#include <string>
#include <utility>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/unit_selection/audio/composite_file_collection_resource.h"
#include "zovoru/tts/engine/controller/api/session_params.pb.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/core/utterance_marks.h"
#include "zovoru/tts/engine/pipeline/resources/kelvo1_wavegen_resource_params.pb.h"
#include "zovoru/tts/engine/pipeline/synthesizer/utils.h"
#include "zovoru/vrella3/core/registry.h"
#include "zovoru/vrella3/pipeline/message_object.h"

namespace zovoru {
namespace tts {
namespace {

typedef vrella::MessageObject<TtsControllerEvent> EventObject;
typedef vrella::MessageObject<Kelvo1ControllerEvent> BridgeObject;

Res RuntimeError(const char* message) {
  return Res(TTS_RUNTIME_ERROR, message);
}

// Lends a linguistic utterance to a request for one generation call and
// takes it back, whatever happens; the request never deletes it.
class Borrow {
 public:
  // The request must outlive this object, since the destructor writes to it; bundle_ must
  // therefore not be reset while a Borrow on it is in scope.
  Borrow(kelvo::UtteranceData* request, kelvo::LinguisticUtterance* utterance)
      : request_(request) {
    request_->linguistic_utterance = utterance;
  }
  ~Borrow() { request_->linguistic_utterance = nullptr; }

 private:
  kelvo::UtteranceData* request_;
};

}  // namespace

Kelvo1WaveGenStream::Kelvo1WaveGenStream() = default;

// The generator goes first because it was given a raw pointer to the audio collection, which goes
// last.
Kelvo1WaveGenStream::~Kelvo1WaveGenStream() {
  generator_.reset();
  DropUtterance();
  held_utterance_.reset();
  audio_collection_.reset();
}

// Clearing state_ is what makes the next Read fetch a new bridge event. held_utterance_ is left
// alone: it stays until the next buffered utterance replaces it or the stream is destroyed.
void Kelvo1WaveGenStream::DropUtterance() {
  state_.reset();
  bundle_.reset();
}

Res Kelvo1WaveGenStream::Init(const vrella::Params& params) {
  const Kelvo1WaveGenResourceParams& refs =
      params.GetExtension(Kelvo1WaveGenResourceParams::id);
  vrella::ResourceManager* mgr = resource_manager();
  if (mgr == nullptr) {
    return Res(TTS_INITIALIZATION_ERROR, "No resource manager");
  }
  Res res = mgr->GetResource(refs.treemap_config_ref(), &config_);
  if (res.code() != 0) return res;
  res = mgr->GetResource(refs.composite_audio_ref(), &audio_resource_);
  if (res.code() != 0) return res;
  audio_ref_ = refs.composite_audio_ref();
  // Without recordings no unit can be read and no sample rate reported;
  // refusing here keeps a broken voice from sending audio at rate -1.
  if (audio_resource_->composite_audio == nullptr) {
    return Res(TTS_INITIALIZATION_ERROR,
               "Failed to get sample rate. Invalid composite audio!");
  }
  // On a repeated Init the old generator still points to the old collection, so it has to go
  // before the collection is replaced.
  generator_.reset();
  audio_collection_.reset(kelvo::CreateCompositeAudioCollection(
      audio_resource_->composite_audio.get()));
  // The collection and the linguistic attributes are passed as raw pointers, so audio_collection_
  // and the config_ resource must outlive the generator.
  generator_ = std::make_unique<kelvo::GenerateUnitWave>(
      config_->tree_map, audio_collection_.get(),
      &config_->linguistic_attributes);
  const SessionParams& session = params.GetExtension(SessionParams::id);
  return ReadAudioEventOptions(session, &options_);
}

int Kelvo1WaveGenStream::GetSampleRate() const {
  if (audio_resource_ == nullptr ||
      audio_resource_->composite_audio == nullptr) {
    LOG(ERROR) << "Failed to get sample rate. Invalid composite audio!";
    return -1;
  }
  return audio_resource_->composite_audio->GetSampleRate();
}

// Works on the diagnostics text that CopySpecificationTimingAndDiagnostics writes, so it has to
// run after that copy. Targets without diagnostics, with text that does not parse or without the
// path are skipped quietly; a value of another type is logged and skipped.
void Kelvo1WaveGenStream::AddUnitFilenames(kelvo::UtteranceP* utterance) const {
  const kelvo::FileCollectionResource* files =
      audio_collection_ == nullptr ? nullptr : audio_collection_->resource();
  for (kelvo::Specification& spec : *utterance->mutable_specifications()) {
    if (!spec.has_kelvo1_diagnostics()) continue;
    kelvo::TreeMap tree;
    if (!kelvo::TreeMap::StringToTreeMap(spec.kelvo1_diagnostics(), &tree) ||
        !tree.ContainsPath("path_0.filename_id")) {
      continue;
    }
    const kelvo::Val* id = tree.GetPath("path_0.filename_id");
    if (id->type != kelvo::Val::INT) {
      LOG(ERROR) << "Expected Val \"path_0.filename_id\" to be of type "
                 << "TYPE_INT";
      continue;
    }
    // Without a file collection the name is still set, but to an empty string.
    spec.set_filename(files == nullptr ? std::string()
                                       : files->GetFileName(static_cast<uint16>(
                                             static_cast<int>(id->AsInt()))));
  }
}

Res Kelvo1WaveGenStream::Read(std::shared_ptr<const vrella::Object>* object) {
  if (options_.buffered && state_ != nullptr) return NextChunk(object);
  Res res = ReadSource(object);
  if (res.code() < 0) return res;
  // An object of another type, or no object, gives a success status with a null output, so callers
  // must check the object as well as the status.
  const auto* typed = dynamic_cast<const BridgeObject*>(object->get());
  if (typed == nullptr) {
    object->reset();
    return Res();
  }
  // Keeps the input alive while *object is reused for the output.
  std::shared_ptr<const vrella::Object> input = std::move(*object);
  object->reset();
  const Kelvo1ControllerEvent& bridge = typed->proto();
  // This check comes before piece_.Begin, so returning here leaves no piece open.
  if (bridge.linguistic_utterance == nullptr) {
    return RuntimeError("Error while generating waveform");
  }
  // Kept in a member because the later chunks need the id after this bridge event is gone.
  utterance_id_ = bridge.linguistic_utterance->runtime_id();
  DropUtterance();
  // Must precede the generation, which runs through piece_.Run and is charged to the piece begun
  // here.
  piece_.Begin(MarksOf(input.get()),
               "Unit-selection wave generation with the recordings of \"" +
                   audio_ref_ + "\"");
  bundle_ = std::make_unique<kelvo::UtteranceData>();
  // A bridge without an event is still synthesized; its output then starts from an empty
  // utterance.
  const TtsControllerEvent& controller_event =
      bridge.event != nullptr ? *bridge.event
                              : TtsControllerEvent::default_instance();
  if (!options_.buffered) {
    // The lambda limits the loan: the Borrow ends when it returns, before bundle_ is reset below.
    // In one shared scope the Borrow's destructor would write into a freed request.
    res = [&]() {
      Borrow borrow(bundle_.get(), bridge.linguistic_utterance.get());
      return GenerateWhole(controller_event, object);
    }();
    bundle_.reset();
    piece_.End();
    return res;
  }
  // The input object is released when this call returns, while NextChunk still needs the
  // linguistic utterance, so a shared reference is kept.
  held_utterance_ = bridge.linguistic_utterance;
  // Allocated for the first buffered utterance and reused by the later ones.
  if (samples_.empty()) samples_.resize(options_.audio_buffer_size);
  // On success state_ stays set and the piece stays open for the chunks; on any other status both
  // are closed here, so the next Read starts afresh.
  res = StartBuffered(controller_event, object);
  if (res.code() != 0) {
    DropUtterance();
    piece_.End();
  }
  return res;
}

// Needs the linguistic utterance on loan in bundle_, because MakeWholeAudioEvent reads the end
// times from it after the generator has run.
Res Kelvo1WaveGenStream::GenerateWhole(
    const TtsControllerEvent& controller_event,
    std::shared_ptr<const vrella::Object>* object) {
  bool generated = false;
  if (!piece_.Run(
          [&] { generated = generator_->GenerateWhole(bundle_.get()); })) {
    // Refused by the piece's memory bound (its record written): the
    // utterance says nothing.
    delete bundle_->waveform;
    bundle_->waveform = new kelvo::Waveform;
    // An empty wave with the voice's rate replaces whatever was there, so MakeWholeAudioEvent
    // takes its normal path and emits a finished event with zero samples instead of an error.
    kelvo::Wave nothing;
    nothing.set_sample_rate(GetSampleRate());
    bundle_->waveform->CopyFrom(nothing);
    generated = true;
  }
  if (!generated) return RuntimeError("Error while generating waveform");
  std::unique_ptr<TtsControllerEvent> event;
  const Res res = MakeWholeAudioEvent(*bundle_, controller_event.utterance(),
                                      utterance_id_, options_, &event);
  if (res.code() != 0) return res;
  if (options_.generate_diagnostics) {
    AddUnitFilenames(event->mutable_utterance());
  }
  *object = std::make_shared<const EventObject>(std::move(event));
  return Res();
}

// Generates no audio: it creates the fresh synthesis state that the first NextChunk hands to the
// generator, and emits the utterance ahead of the sound.
Res Kelvo1WaveGenStream::StartBuffered(
    const TtsControllerEvent& controller_event,
    std::shared_ptr<const vrella::Object>* object) {
  state_ = std::make_unique<kelvo::UnitSelectionSynthesisState>();
  std::unique_ptr<TtsControllerEvent> event =
      NewAudioEvent(TTS_EVENT_PRONUNCIATIONS_READY, utterance_id_);
  *event->mutable_utterance() = controller_event.utterance();
  if (options_.generate_diagnostics || options_.copy_timing) {
    if (!CopySpecificationTimingAndDiagnostics(
            *held_utterance_, options_.generate_diagnostics,
            options_.copy_timing, event->mutable_utterance())) {
      return RuntimeError("Failed to copy diagnostics");
    }
    if (options_.generate_diagnostics) {
      AddUnitFilenames(event->mutable_utterance());
    }
    // Saved after the file names are added, so chunks that start from this copy already hold the
    // diagnostics and names.
    stored_utterance_ = event->utterance();
  }
  *object = std::make_shared<const EventObject>(std::move(event));
  return Res();
}

// Makes one generator call per read. The same state_ goes into each call for an utterance, and its
// status afterwards decides between an error, a further chunk and the final event.
Res Kelvo1WaveGenStream::NextChunk(
    std::shared_ptr<const vrella::Object>* object) {
  object->reset();
  int n = 0;
  {
    // The inner scope ends the loan before DropUtterance below can free bundle_.
    Borrow borrow(bundle_.get(), held_utterance_.get());
    if (state_->status != kelvo::UnitSelectionSynthesisState::kFinished &&
        !piece_.Run([&] {
          n = generator_->InitializeBuffered(bundle_.get(), samples_.data(),
                                             options_.audio_buffer_size,
                                             state_.get());
        })) {
      // Refused by the piece's memory bound (its record written): the
      // utterance ends here.
      n = 0;
      // Forcing the finished status turns this read into the closing event with no samples, so the
      // consumer still sees the utterance end.
      state_->status = kelvo::UnitSelectionSynthesisState::kFinished;
    }
  }
  if (state_->status == kelvo::UnitSelectionSynthesisState::kFailed) {
    // Reported once; the next read goes on with the next bridge event.
    DropUtterance();
    piece_.End();
    return RuntimeError("Buffered synthesis failed");
  }
  // The finishing call may also return samples, so the final event carries n samples like any
  // other chunk.
  const bool finished =
      state_->status == kelvo::UnitSelectionSynthesisState::kFinished;
  std::unique_ptr<TtsControllerEvent> event = NewAudioEvent(
      finished ? TTS_EVENT_AUDIO_FINISHED : TTS_EVENT_AUDIO_BUFFER_READY,
      utterance_id_);
  // The samples are copied into the event, which leaves samples_ free for the next chunk.
  FillAudio(samples_.data(), n, GetSampleRate(), event->mutable_audio());
  // Each chunk starts from the stored utterance and reads the end times again, after the
  // generation call, so values changed by it are included. Diagnostics are not copied again, hence
  // the false.
  if (options_.copy_timing) {
    *event->mutable_utterance() = stored_utterance_;
    if (!CopySpecificationTimingAndDiagnostics(*held_utterance_, false, true,
                                               event->mutable_utterance())) {
      return RuntimeError("Failed to copy diagnostics");
    }
  }
  *object = std::make_shared<const EventObject>(std::move(event));
  // Comes after the event is built; from here the next Read goes back to the source.
  if (finished) {
    DropUtterance();
    piece_.End();
  }
  return Res();
}

REGISTER_CLASS(Kelvo1WaveGenStream);

}  // namespace tts
}  // namespace zovoru
