/*
 * Keeps one loaded HMM voice and passes synthesis requests to it. LoadVoice builds the voice
 * through the derived class's CreateVoice; the whole-utterance and buffered paths then reach it
 * through Speaker and have the request's transform checked by CheckedTransform. Buffered synthesis
 * runs in two stages: InitializeBuffered wraps the voice's state in a handle, and SynthesizeChunk
 * takes that handle back for each block of samples. A voice must be loaded before either path can
 * produce anything.
 */
#include "zovoru/kelvo/engine/hmm/synthesizer_common/synthesizer_common.h"

#include <algorithm>
#include <string>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/hmm/core/transform_math.h"
#include "zovoru/kelvo/engine/synthesizer/voice_info.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

namespace {

// One more than the highest regression class a PDF of the voice maps to;
// 0 when the voice has no regression classes.
int NumRegressionClasses(const RegressionClassMapping& mapping) {
  int count = 0;
  std::string key;
  for (uint32 id = 0; id < mapping.Size(); ++id) {
    uint16 value = 0;
    if (mapping.Restore(id, &key) && mapping.GetValue(key, &value)) {
      // The sum is computed as int, so class 65535 gives 65536 rather than wrapping to 0. Classes
      // 0, 2 and 5 give 6: gaps count too.
      count = std::max(count, value + 1);
    }
  }
  return count;
}

}  // namespace

SynthesizerCommon::~SynthesizerCommon() { voice_.reset(); }

bool SynthesizerCommon::PrepareSpecification(UtteranceData* request) {
  // The base runs first, so a request it refuses does not reach the replacement of its waveform
  // and track.
  if (!Synthesizer::PrepareSpecification(request)) return false;
  return Synthesize(request, 1, nullptr, nullptr);
}

bool SynthesizerCommon::Synthesize(UtteranceData* request, int /*n_best*/,
                                   const Track* /*copy_track*/,
                                   const LinguisticUtterance* /*copy*/) {
  delete request->waveform;
  request->waveform = new Waveform();
  delete request->parametric_track;
  request->parametric_track = new Track();
  return true;
}

int SynthesizerCommon::OutputSampleRate() const {
  return voice_ == nullptr ? -1 : voice_->GetSampleRate();
}

bool SynthesizerCommon::LoadVoice(tts::FileResource* voice_file) {
  VoiceInfo info(VoiceInfo::VOICE_TYPE_UNKNOWN);
  if (info.ReadHeader(voice_file) == VoiceInfo::VOICE_TYPE_UNKNOWN) {
    KELVO_LOG(LogError, "Cannot determine voice type");
    return false;
  }
  // The new voice stays local until it is loaded. A file of unknown type or with no voice to
  // create leaves the present voice in use, but a failed Load drops that one as well, and
  // OutputSampleRate then gives -1.
  std::unique_ptr<HmmVoice> voice(CreateVoice(voice_file));
  if (voice == nullptr) return false;
  if (!voice->Load(voice_file, params_)) {
    KELVO_LOG(LogError, "Failed to load HMM voice");
    voice_.reset();
    return false;
  }
  voice_ = std::move(voice);
  return true;
}

bool SynthesizerCommon::ValidateTransform(
    ZovoruMorphingTransform* transform) const {
  // This return comes before mutable_hmm_xforms, which would add an empty message to a transform
  // that has none.
  if (transform->has_frequency_warp_weight()) return true;
  HmmTransform* hmm = transform->mutable_hmm_xforms();
  // Without a voice, a transform with checksum 0 gets past this comparison, but the class count of
  // 0 further down still refuses it.
  const uint32 voice_checksum =
      voice_ == nullptr ? 0 : static_cast<uint32>(voice_->checksum());
  if (hmm->voice_checksum() != voice_checksum) {
    KELVO_LOG(LogError,
              "Voice and supplied transform mismatch (transform checksum: "
              "%x, voice checksum: %x)!",
              hmm->voice_checksum(), voice_checksum);
    return false;
  }
  if (hmm->xform_type() != TRANSFORM_CMLLR_MEANCOV) {
    KELVO_LOG(LogError, "Transform type %d is currently unsupported!",
              static_cast<int>(hmm->xform_type()));
    return false;
  }
  if (!hmm->inverted_blocks()) {
    KELVO_LOG(LogError,
              "ZovoruMorphingTransform *matrixes should be inverted!");
    return false;
  }
  // Every PDF finds its linear transform through its regression class:
  // without classes, or with a set that cannot serve each of them, every
  // utterance would fail in the middle of its model set-up.
  const int num_classes =
      voice_ == nullptr
          ? 0
          : NumRegressionClasses(voice_->regression_class_mapping());
  if (num_classes == 0) {
    KELVO_LOG(LogError,
              "The voice has no regression classes: its linear transforms "
              "cannot apply");
    return false;
  }
  return AcceptHmmTransform(num_classes, hmm);
}

HmmVoiceSynthesis* SynthesizerCommon::Speaker() const {
  if (voice_ == nullptr) {
    KELVO_LOG(LogError, "No HMM voice loaded");
    return nullptr;
  }
  // HmmVoiceSynthesis is not a base of HmmVoice, so this cross-cast succeeds only where the
  // voice's own class derives from both.
  HmmVoiceSynthesis* speaker = dynamic_cast<HmmVoiceSynthesis*>(voice_.get());
  if (speaker == nullptr) {
    KELVO_LOG(LogError, "The loaded HMM voice cannot synthesize");
  }
  return speaker;
}

const ZovoruMorphingTransform* SynthesizerCommon::CheckedTransform(
    UtteranceData* request) const {
  if (request == nullptr || request->morphing_transform == nullptr) {
    return nullptr;
  }
  if (ValidateTransform(request->morphing_transform)) {
    return request->morphing_transform;
  }
  KELVO_LOG(LogWarn, "Invalid transform. Not applying");
  // Refused once: the request goes on without it.
  delete request->morphing_transform;
  request->morphing_transform = nullptr;
  return nullptr;
}

bool SynthesizerCommon::SynthesizeWhole(UtteranceData* request) {
  HmmVoiceSynthesis* speaker = Speaker();
  // Leaving here spares the request's transform: CheckedTransform would compare it with no voice
  // at all and could delete it.
  if (speaker == nullptr) return false;
  return speaker->Synthesize(params_, CheckedTransform(request), request);
}

BufferedSynthesisState* SynthesizerCommon::InitializeBuffered(
    UtteranceData* request) {
  HmmVoiceSynthesis* speaker = Speaker();
  if (speaker == nullptr || request == nullptr) return nullptr;
  CommonHmmSynthesisState* state = speaker->InitBuffered(
      params_, CheckedTransform(request), request->linguistic_utterance);
  return state == nullptr ? nullptr : new HmmBufferedState(state);
}

int SynthesizerCommon::SynthesizeChunk(UtteranceData* request, int16_t* buffer,
                                       int capacity,
                                       BufferedSynthesisState* state) {
  HmmVoiceSynthesis* speaker = Speaker();
  // A null handle or one of another state type casts to null, and the 0 returned is the same count
  // that a finished utterance gives.
  HmmBufferedState* handle = dynamic_cast<HmmBufferedState*>(state);
  if (speaker == nullptr || handle == nullptr || handle->state() == nullptr) {
    return 0;
  }
  return speaker->BufferedFrame(request, buffer, capacity, handle->state());
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
