#include "zovoru/tts/engine/pipeline/synthesizer/kelvo1_hybrid_synthesizer_stream.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/hybrid/hybrid_synthesizer.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_builder.h"
#include "zovoru/kelvo/engine/text_normalizer/core/utterance_conversion.h"
#include "zovoru/tts/engine/base/message_copy.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/core/utterance_marks.h"
#include "zovoru/tts/engine/pipeline/resources/resource_reference_params.pb.h"
#include "zovoru/tts/engine/pipeline/synthesizer/utils.h"
#include "zovoru/vrella3/core/registry.h"
#include "zovoru/vrella3/pipeline/message_object.h"

namespace zovoru {
namespace tts {
namespace {

typedef vrella::MessageObject<TtsControllerEvent> EventObject;

Res RuntimeError(const char* message) {
  return Res(TTS_RUNTIME_ERROR, message);
}

// A text entry of the configuration, or null when it is missing or of
// another type.
const std::string* TextEntry(const kelvo::TreeMap& tree, const char* key) {
  if (!tree.Contains(key)) return nullptr;
  const kelvo::Val* value = tree.Get(key);
  return value->type == kelvo::Val::STRING ? &value->AsString() : nullptr;
}

}  // namespace

Kelvo1HybridSynthesizerStream::Kelvo1HybridSynthesizerStream() = default;

Kelvo1HybridSynthesizerStream::~Kelvo1HybridSynthesizerStream() {
  DropUtterance();
}

void Kelvo1HybridSynthesizerStream::DropUtterance() {
  // The state may point into the request's utterance: it goes first.
  state_.reset();
  bundle_.reset();
}

Res Kelvo1HybridSynthesizerStream::Init(const vrella::Params& params) {
  const ResourceReferenceParams& refs =
      params.GetExtension(ResourceReferenceParams::id);
  vrella::ResourceManager* mgr = resource_manager();
  if (mgr == nullptr) {
    return Res(TTS_INITIALIZATION_ERROR, "No resource manager");
  }
  Res res = mgr->GetResource(refs.treemap_config_ref(), &config_);
  if (res.code() != 0) return res;
  res =
      mgr->GetResource(refs.kelvo1_hybrid_synth_ref(), &synthesizer_resource_);
  if (res.code() != 0) return res;
  res = mgr->GetResource(refs.phonology_ref(), &phonology_);
  if (res.code() != 0) return res;
  // Both entries are read for every utterance; a configuration without them
  // is refused here rather than failing each request.
  for (const char* key : {"unit_type", "synthesis_method"}) {
    if (TextEntry(config_->tree_map, key) == nullptr) {
      return Res(
          TTS_INITIALIZATION_ERROR,
          std::string("The voice configuration lacks the text entry \"") + key +
              "\"");
    }
  }
  if (synthesizer_resource_->synthesizer == nullptr) {
    return Res(TTS_INITIALIZATION_ERROR, "The hybrid synthesizer is missing");
  }
  session_ = params.GetExtension(SessionParams::id);
  return ReadAudioEventOptions(session_, &options_);
}

Res Kelvo1HybridSynthesizerStream::Cancel() {
  canceled_.store(true);
  return SingleSourceInputStream::Cancel();
}

Res Kelvo1HybridSynthesizerStream::Read(
    std::shared_ptr<const vrella::Object>* object) {
  if (canceled_.load()) {
    // The utterance in progress is abandoned with the pipeline.
    DropUtterance();
    piece_.End();
    object->reset();
    return Res::Bare(vrella::STREAM_CANCELED);
  }
  if (options_.buffered && state_ != nullptr) return NextChunk(object);
  if (finish_pending_) {
    // The utterance whose synthesis the piece's memory refused ends with
    // no audio.
    finish_pending_ = false;
    *object = std::make_shared<const EventObject>(
        NewAudioEvent(TTS_EVENT_AUDIO_FINISHED, utterance_id_));
    return Res();
  }
  Res res = ReadSource(object);
  if (res.code() < 0) return res;
  const auto* typed = dynamic_cast<const EventObject*>(object->get());
  if (typed == nullptr) {
    object->reset();
    return Res();
  }
  const TtsControllerEvent& event = typed->proto();
  // Only announced utterances are synthesized; every other event goes on
  // as it came.
  if (event.event_type() != TTS_EVENT_PRONUNCIATIONS_READY) return Res();
  const kelvo::UtteranceP& utterance = event.utterance();
  // Keeps the input alive while *object is reused for the output.
  std::shared_ptr<const vrella::Object> input = std::move(*object);
  object->reset();
  DropUtterance();
  if (canceled_.load()) return Res::Bare(vrella::STREAM_CANCELED);
  // The frames of an utterance of a piece of text are charged to the
  // piece's allowance of speech as the synthesizer asks for them, and what
  // its synthesis takes to the piece's memory bound; one that no stage
  // numbered lasts at most what any one utterance may.
  const std::shared_ptr<const google::protobuf::Message> beside =
      vrella::BesideOf(input.get());
  // The records name the voice: the HMM voice, else the unit-selection
  // voice.
  const Kelvo1HybridSynthesizerResourceParams& voices =
      synthesizer_resource_->params;
  piece_.Begin(MarksOf(beside.get()),
               "Synthesis with the voice of \"" +
                   (voices.hmm_voice_ref().empty() ? voices.usel_voice_ref()
                                                   : voices.hmm_voice_ref()) +
                   "\"");
  // The stage's own buffer, kept from piece to piece.
  if (options_.buffered && samples_.empty()) {
    samples_.resize(options_.audio_buffer_size);
  }
  utterance_id_ = utterance.id();
  const kelvo::TokensAcrossCuts cuts = TokensAcrossCutsOf(beside.get());
  // A piece that a stage before stopped (with its record) may come without
  // a phoneme to say, or with its speech past its allowance (in a
  // synthesizer beside this one, or on an earlier utterance): it says
  // nothing, and the text goes on.
  const bool nothing_left =
      (utterance.phonemes_size() == 0 && piece_.spent()) ||
      piece_.speech_passed();
  const bool within = !nothing_left && piece_.Run([&] {
    res = Prepare(utterance, cuts);
    if (res.code() != 0) return;
    res = options_.buffered ? StartSynthesis() : SynthesizeAudio();
  });
  if (!within) {
    // Refused by the piece's memory bound (its record written), or nothing
    // left of a stopped piece: the utterance says nothing, and the next one
    // is synthesized.
    DropUtterance();
    piece_.End();
    std::unique_ptr<TtsControllerEvent> nothing =
        NewAudioEvent(options_.buffered ? TTS_EVENT_PRONUNCIATIONS_READY
                                        : TTS_EVENT_AUDIO_FINISHED,
                      utterance_id_);
    tts::CopyOwningEachPart(utterance, nothing->mutable_utterance());
    *object = std::make_shared<const EventObject>(std::move(nothing));
    finish_pending_ = options_.buffered;
    return Res();
  }
  // What goes on (the events and their audio) is made outside the
  // piece's account: it leaves the piece with them.
  if (res.code() == 0) {
    res = options_.buffered ? StartBuffered(utterance, object)
                            : WholeAudioEvent(utterance, object);
  }
  if (res.code() != 0 || !options_.buffered) {
    DropUtterance();
    piece_.End();
  }
  return res;
}

Res Kelvo1HybridSynthesizerStream::Prepare(
    const kelvo::UtteranceP& utterance, const kelvo::TokensAcrossCuts& cuts) {
  bundle_ = std::make_unique<kelvo::UtteranceData>();
  bundle_->linguistic_utterance = new kelvo::LinguisticUtterance;
  kelvo::HybridSynthesizer* synthesizer =
      synthesizer_resource_->synthesizer.get();
  const kelvo::TreeMap& tree = config_->tree_map;
  const std::string* unit_type = TextEntry(tree, "unit_type");
  const bool diphone = unit_type != nullptr && *unit_type == "diphone";
  if (synthesizer_resource_->params.use_linguistic_builder()) {
    if (!kelvo::ConvertFullUtterance(diphone, utterance, false,
                                     bundle_->linguistic_utterance, cuts)) {
      return RuntimeError("Failed to convert kelvo2 to kelvo1 utterance");
    }
    kelvo::LinguisticBuilder builder(&tree, &config_->linguistic_attributes);
    if (!synthesizer->AddSpecification(builder, bundle_.get())) {
      return RuntimeError("Failed to fill specifications");
    }
  } else if (!kelvo::Convert(utterance, *phonology_, false, true, false,
                             bundle_->linguistic_utterance)) {
    return RuntimeError("Failed to convert kelvo2 to kelvo1 utterance");
  }
  SwitchDiagnostics(session_, bundle_->linguistic_utterance);
  return Res();
}

bool Kelvo1HybridSynthesizerStream::RunSynthesis() {
  int n_best = 1;
  const kelvo::TreeMap& tree = config_->tree_map;
  if (tree.Contains("n_best")) {
    const kelvo::Val* value = tree.Get("n_best");
    if (value->type != kelvo::Val::INT) return false;
    n_best = static_cast<int>(value->AsInt());
  }
  return synthesizer_resource_->synthesizer->Synthesize(bundle_.get(), n_best,
                                                        nullptr, nullptr);
}

bool Kelvo1HybridSynthesizerStream::GatherBufferedAudio() {
  kelvo::HybridSynthesizer* synthesizer =
      synthesizer_resource_->synthesizer.get();
  // The state may point into the request's utterance: it goes before the
  // request does.
  std::unique_ptr<kelvo::BufferedSynthesisState> state(
      synthesizer->InitializeBuffered(bundle_.get()));
  if (state == nullptr) return false;
  constexpr int kChunk = 4096;
  std::vector<int16_t> chunk(kChunk);
  kelvo::Wave wave;
  wave.set_sample_rate(synthesizer->OutputSampleRate());
  std::vector<int16_t>* samples = wave.mutable_samples();
  while (kelvo::HybridSynthesizer::BufferedStatus(state.get()) !=
         kelvo::HybridSynthesizer::kBufferedFinished) {
    const int n = synthesizer->SynthesizeChunk(bundle_.get(), chunk.data(),
                                               kChunk, state.get());
    const int status = kelvo::HybridSynthesizer::BufferedStatus(state.get());
    // A chunk that brings nothing without finishing would never end.
    if (status == kelvo::HybridSynthesizer::kBufferedFailed || n < 0 ||
        n > kChunk ||
        (n == 0 && status != kelvo::HybridSynthesizer::kBufferedFinished)) {
      return false;
    }
    samples->insert(samples->end(), chunk.begin(), chunk.begin() + n);
  }
  delete bundle_->waveform;
  bundle_->waveform = new kelvo::Waveform();
  bundle_->waveform->CopyFrom(wave);
  return true;
}

Res Kelvo1HybridSynthesizerStream::SynthesizeAudio() {
  kelvo::HybridSynthesizer* synthesizer =
      synthesizer_resource_->synthesizer.get();
  const std::string* method = TextEntry(config_->tree_map, "synthesis_method");
  if (*method == "embedded_hmm") {
    // The embedded voices synthesize buffered only, and the synthesizer
    // prepares nothing for them: the whole utterance is their chunks.
    if (!GatherBufferedAudio()) return RuntimeError("Failed to generate audio");
    return Res();
  }
  if (!RunSynthesis()) return RuntimeError("Failed to run synthesis");
  // The HMM method renders the waveform (and writes the timing) in the
  // run itself; rendering it again would double the work of every
  // utterance.
  const bool rendered =
      bundle_->waveform != nullptr && bundle_->waveform->wave() != nullptr;
  if (!rendered && !synthesizer->SynthesizeWhole(bundle_.get())) {
    return RuntimeError("Failed to generate audio");
  }
  return Res();
}

Res Kelvo1HybridSynthesizerStream::WholeAudioEvent(
    const kelvo::UtteranceP& utterance,
    std::shared_ptr<const vrella::Object>* object) {
  std::unique_ptr<TtsControllerEvent> event;
  const Res res =
      MakeWholeAudioEvent(*bundle_, utterance, utterance_id_, options_, &event);
  if (res.code() != 0) return res;
  *object = std::make_shared<const EventObject>(std::move(event));
  return Res();
}

Res Kelvo1HybridSynthesizerStream::StartSynthesis() {
  kelvo::HybridSynthesizer* synthesizer =
      synthesizer_resource_->synthesizer.get();
  const std::string* method = TextEntry(config_->tree_map, "synthesis_method");
  // The two HMM methods do all their work in the buffered calls.
  if (*method != "embedded_hmm" && *method != "hmm" && !RunSynthesis()) {
    return RuntimeError("Failed to run synthesis");
  }
  state_.reset(synthesizer->InitializeBuffered(bundle_.get()));
  if (state_ == nullptr) {
    return RuntimeError("Failed to initialize buffered synthesis");
  }
  return Res();
}

Res Kelvo1HybridSynthesizerStream::StartBuffered(
    const kelvo::UtteranceP& utterance,
    std::shared_ptr<const vrella::Object>* object) {
  std::unique_ptr<TtsControllerEvent> event =
      NewAudioEvent(TTS_EVENT_PRONUNCIATIONS_READY, utterance_id_);
  tts::CopyOwningEachPart(utterance, event->mutable_utterance());
  if (options_.generate_diagnostics || options_.copy_timing) {
    if (!CopySpecificationTimingAndDiagnostics(
            *bundle_->linguistic_utterance, options_.generate_diagnostics,
            options_.copy_timing, event->mutable_utterance())) {
      return RuntimeError("Failed to copy diagnostics");
    }
  }
  pending_utterance_.reset();
  if (options_.copy_timing) {
    // The timing is final once buffered synthesis starts: every chunk
    // carries this one copy of it, shared rather than copied per chunk.
    std::shared_ptr<kelvo::UtteranceP> pending = tts::OwningCopy(utterance);
    if (!CopySpecificationTimingAndDiagnostics(*bundle_->linguistic_utterance,
                                               false, true, pending.get())) {
      return RuntimeError("Failed to copy diagnostics");
    }
    pending_utterance_ = std::move(pending);
  }
  *object = std::make_shared<const EventObject>(std::move(event));
  return Res();
}

Res Kelvo1HybridSynthesizerStream::NextChunk(
    std::shared_ptr<const vrella::Object>* object) {
  object->reset();
  kelvo::HybridSynthesizer* synthesizer =
      synthesizer_resource_->synthesizer.get();
  int n = 0;
  int status = kelvo::HybridSynthesizer::BufferedStatus(state_.get());
  if (status != kelvo::HybridSynthesizer::kBufferedFinished) {
    // Each chunk is made within the piece's allowance and memory bound.
    const bool within = piece_.Run([&] {
      n = synthesizer->SynthesizeChunk(bundle_.get(), samples_.data(),
                                       options_.audio_buffer_size,
                                       state_.get());
      status = kelvo::HybridSynthesizer::BufferedStatus(state_.get());
    });
    if (!within) {
      // Refused by the piece's memory bound (its record written): the
      // utterance ends here.
      n = 0;
      status = kelvo::HybridSynthesizer::kBufferedFinished;
    } else if (status == kelvo::HybridSynthesizer::kBufferedFailed || n < 0 ||
               n > options_.audio_buffer_size) {
      // Reported once; the next Read goes on with the next utterance.
      DropUtterance();
      piece_.End();
      return RuntimeError("Buffered synthesis failed");
    }
  }
  const bool finished = status == kelvo::HybridSynthesizer::kBufferedFinished;
  std::unique_ptr<TtsControllerEvent> event = NewAudioEvent(
      finished ? TTS_EVENT_AUDIO_FINISHED : TTS_EVENT_AUDIO_BUFFER_READY,
      utterance_id_);
  FillAudio(samples_.data(), n, synthesizer->OutputSampleRate(),
            event->mutable_audio());
  if (pending_utterance_ != nullptr) {
    *object = std::make_shared<const SharedUtteranceEventObject>(
        std::move(event), pending_utterance_);
  } else {
    *object = std::make_shared<const EventObject>(std::move(event));
  }
  if (finished) {
    DropUtterance();
    pending_utterance_.reset();
    piece_.End();
  }
  return Res();
}

REGISTER_CLASS(Kelvo1HybridSynthesizerStream);

}  // namespace tts
}  // namespace zovoru
