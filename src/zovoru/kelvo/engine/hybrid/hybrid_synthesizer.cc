/*
 * Drives speech synthesis for one voice set that may hold a unit-selection voice with its
 * composite audio, an HMM voice, or both. Loading puts the voices and the audio into the members,
 * each with a flag that says whether the destructor deletes it. PrepareSpecification then calls
 * Synthesize, which reads "synthesis_method" and either runs the HMM voice or selects units,
 * optionally moving prosody from one to the other first. The selected units stay on the utterance
 * as "path_0" features, and SynthesizeWhole or InitializeBuffered with repeated SynthesizeChunk
 * calls turns them into samples afterwards. Failures are logged and come back as false, null, -1
 * or a failed buffered state.
 */
#include "zovoru/kelvo/engine/hybrid/hybrid_synthesizer.h"

#include <algorithm>
#include <memory>
#include <string>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/hmm/synthesizer_common/abstract_voice_factory.h"
#include "zovoru/kelvo/engine/hmm/synthesizer_common/synthesizer_common.h"
#include "zovoru/kelvo/engine/hybrid/voice_factory.h"
#include "zovoru/kelvo/engine/ling_arch/prosody_transplanter.h"
#include "zovoru/kelvo/engine/synthesizer/synthesizer_registry.h"
#include "zovoru/kelvo/engine/synthesizer/voice_info.h"
#include "zovoru/kelvo/engine/unit_selection/audio/composite_file_collection_resource.h"
#include "zovoru/kelvo/engine/unit_selection/core/unit_selection_search_manhattan.h"
#include "zovoru/kelvo/engine/unit_selection/core/unit_selection_synthesis_state.h"
#include "zovoru/kelvo/engine/unit_selection/dsp/generate_unit_wave.h"

namespace zovoru {
namespace kelvo {
namespace {

// The constructor runs during static initialization and registers the class under this key.
// Nothing refers to the object by name, so deleting it as unused would drop the registration.
const SynthesizerRegisterer<HybridSynthesizer> kRegisterer("unit_selection");

// True when every specification item carries the selected path "path_0".
bool EveryItemHasPath(const LinguisticUtterance& utterance) {
  // The cast is there just to reach Specification() on a const utterance; the loop reads and
  // changes nothing.
  const LinguisticItem* item =
      const_cast<LinguisticUtterance&>(utterance).Specification()->head();
  for (; item != nullptr; item = item->next()) {
    // One unit without a path is enough to fail. An empty stream would pass, which is why
    // RunSearch turns away an utterance without units before it searches.
    if (!item->Contains("path_0")) return false;
  }
  return true;
}

// The first and the last unit of a word: three levels down through
// syllables and phonemes; null when a level has no daughters.
LinguisticItem* FirstUnitOfWord(const LinguisticItem* word) {
  const LinguisticItem* item = word;
  for (int level = 0; level < 3 && item != nullptr; ++level) {
    item = item->first_daughter();
  }
  // The constness goes because SetupUnitSelection sets features on the units it reaches through
  // this result.
  return const_cast<LinguisticItem*>(item);
}

// Mirror of FirstUnitOfWord along the last daughters, so that the two together bound a word's
// units, both ends included.
LinguisticItem* LastUnitOfWord(const LinguisticItem* word) {
  const LinguisticItem* item = word;
  for (int level = 0; level < 3 && item != nullptr; ++level) {
    item = item->last_daughter();
  }
  return const_cast<LinguisticItem*>(item);
}

// Runs one search with the join cost and voice type of a cost-function set. The callers pass the
// result of a dynamic_cast, so a voice of another set arrives here as null and is refused together
// with a missing one.
template <typename JoinCost, typename Voice>
bool RunSearch(const TreeMap& params, Voice* voice, int n_best,
               LinguisticUtterance* utterance) {
  if (voice == nullptr || utterance == nullptr) {
    KELVO_LOG(LogError,
              "The unit-selection search needs a voice of its "
              "cost-function set and an utterance");
    return false;
  }
  if (utterance->Specification()->head() == nullptr) {
    KELVO_LOG(LogError, "The utterance has no units to search");
    return false;
  }
  {
    // The inner scope destroys the search object before the outcome is checked; what counts
    // afterwards is what it left on the utterance.
    JoinCost search(voice, &params);
    search.RunSearch(utterance, n_best);
  }
  // Success is judged by the utterance itself: later steps read "path_0" from the units, so a
  // single unit without it makes the whole search fail.
  if (!EveryItemHasPath(*utterance)) {
    KELVO_LOG(LogError,
              "The unit-selection search left a unit without a "
              "selected path");
    return false;
  }
  return true;
}

// The Manhattan target costs of the cost-function set `name`, whose voices
// are of type Voice and must carry base types.
template <typename TargetCost, typename Voice>
bool ManhattanTargetCosts(const TreeMap& params, const char* name,
                          UnitSelectionVoice* voice,
                          LinguisticUtterance* utterance) {
  // The cast gives null both for a null voice and for a voice of another set, so the one test
  // below covers the two cases as well as a voice without base types.
  Voice* typed = dynamic_cast<Voice*>(voice);
  if (typed == nullptr || typed->GetBaseType(0) == nullptr) {
    KELVO_LOG(LogError, "The voice is not a %s voice with base types", name);
    return false;
  }
  TargetCost costs(typed, &params);
  return costs.ComputeTargetCosts(utterance);
}

// Narrows the loaded HMM voice to the interface that can synthesize. Null means that no voice is
// loaded or that it lacks this interface; either is logged here, so callers need only test the
// result.
hmm::HmmVoiceSynthesis* Speaker(hmm::HmmVoice* voice) {
  if (voice == nullptr) {
    KELVO_LOG(LogError, "No HMM voice loaded");
    return nullptr;
  }
  hmm::HmmVoiceSynthesis* speaker =
      dynamic_cast<hmm::HmmVoiceSynthesis*>(voice);
  if (speaker == nullptr) {
    KELVO_LOG(LogError, "The loaded HMM voice cannot synthesize");
  }
  return speaker;
}

}  // namespace

// The collection goes first because it was created from the composite audio. A voice or audio is
// deleted only when a load method of this object created it; one handed in through a setter stays
// with the caller.
HybridSynthesizer::~HybridSynthesizer() {
  audio_collection_.reset();
  if (owns_composite_audio_) delete composite_audio_;
  composite_audio_ = nullptr;
  if (owns_hmm_voice_) delete hmm_voice_;
  hmm_voice_ = nullptr;
  if (owns_unit_selection_voice_) delete unit_selection_voice_;
  unit_selection_voice_ = nullptr;
}

// Reads a text parameter. A null `fallback` makes the parameter required, while any other fallback
// stands in when the key or the whole parameter set is absent. A value that is present but not a
// text is an error even with a fallback, and `value` is left untouched on failure.
bool HybridSynthesizer::StringParam(const char* key, const char* fallback,
                                    std::string* value) const {
  if (params_ == nullptr || !params_->Contains(key)) {
    if (fallback == nullptr) {
      KELVO_LOG(LogError, "Parameter '%s' is missing", key);
      return false;
    }
    *value = fallback;
    return true;
  }
  const Val* val = params_->Get(key);
  if (val->type != Val::STRING) {
    KELVO_LOG(LogError, "Parameter '%s' is not a text", key);
    return false;
  }
  *value = val->AsString();
  return true;
}

// The method has no default. It is read from the parameters on each call and not cached, so
// preparation and wave generation must find the same value there to fit together.
bool HybridSynthesizer::SynthesisMethod(std::string* method) const {
  return StringParam("synthesis_method", nullptr, method);
}

bool HybridSynthesizer::CompileLinguisticAttributes() {
  return Synthesizer::CompileLinguisticAttributes();
}

// Accepts a voice while none is set, or the same one again; a different pointer, null included, is
// refused once a voice is in place. The ownership flag is not touched, so a voice set here is not
// deleted by this object.
bool HybridSynthesizer::set_hmm_voice(hmm::HmmVoice* voice) {
  if (hmm_voice_ != nullptr && voice != hmm_voice_) {
    KELVO_LOG(LogError, "The synthesizer already has an HMM voice");
    return false;
  }
  hmm_voice_ = voice;
  return true;
}

// Follows the same rule as set_hmm_voice: no replacement, and no change of ownership.
bool HybridSynthesizer::set_unit_selection_voice(UnitSelectionVoice* voice) {
  if (unit_selection_voice_ != nullptr && voice != unit_selection_voice_) {
    KELVO_LOG(LogError, "The synthesizer already has a unit-selection voice");
    return false;
  }
  unit_selection_voice_ = voice;
  return true;
}

// Besides the rule of the other setters, this keeps audio_collection_ in step with the audio,
// since wave generation reads the collection and not composite_audio_. Setting the same audio
// again rebuilds the collection.
bool HybridSynthesizer::set_composite_audio(CompositeAudio* audio) {
  if (composite_audio_ != nullptr && audio != composite_audio_) {
    KELVO_LOG(LogError, "The synthesizer already has a composite audio");
    return false;
  }
  composite_audio_ = audio;
  audio_collection_.reset(
      audio == nullptr ? nullptr : CreateCompositeAudioCollection(audio));
  return true;
}

// Loads the composite audio, which is required, and then the secondary HMM voice, which is
// optional. `memory_mapped` chooses the factory for both files. The file objects are stored in
// `resources` and remain there after the call, also when a later step fails.
bool HybridSynthesizer::Load(const ProjectFile& project,
                             FileResourceFactory* plain_factory,
                             FileResourceFactory* mapped_factory,
                             bool memory_mapped, ProjectResources* resources) {
  if (!project.HasDefinition("CompositeAudioFile")) {
    KELVO_LOG(LogError, "'CompositeAudioFile' is not defined");
    return false;
  }
  FileResourceFactory* factory = memory_mapped ? mapped_factory : plain_factory;
  if (factory == nullptr || resources == nullptr) {
    KELVO_LOG(LogError, "No file factory for the composite audio");
    return false;
  }
  const char* audio_name = project.GetValue("CompositeAudioFile");
  // `resources` holds a raw pointer, so the previous file object is deleted before the new one
  // takes its place.
  delete resources->data_file;
  resources->data_file = factory->NewFileResource();
  KELVO_LOG(LogInfo, "Loading composite audio file \"%s\" ...",
            audio_name == nullptr ? "" : audio_name);
  if (resources->data_file == nullptr ||
      !const_cast<ProjectFile&>(project).OpenResource(
          resources->data_file, "CompositeAudioFile", true)) {
    KELVO_LOG(LogError,
              "Failed to load \"CompositeAudioFile\" \"%s\" from project file",
              audio_name == nullptr ? "" : audio_name);
    return false;
  }
  if (!LoadCompositeAudio(resources->data_file)) return false;
  // A project without a secondary voice is complete at this point.
  if (!project.Contains("SecondaryVoiceFile")) return true;
  const char* voice_name = project.GetValue("SecondaryVoiceFile");
  delete resources->secondary_voice_file;
  resources->secondary_voice_file = factory->NewFileResource();
  KELVO_LOG(LogInfo, "Loading secondary voice \"%s\" ...",
            voice_name == nullptr ? "" : voice_name);
  if (resources->secondary_voice_file == nullptr ||
      !const_cast<ProjectFile&>(project).OpenResource(
          resources->secondary_voice_file, "SecondaryVoiceFile", true)) {
    KELVO_LOG(LogError,
              "Failed to load \"SecondaryVoiceFile\" \"%s\" from project file",
              voice_name == nullptr ? "" : voice_name);
    return false;
  }
  // The header check is on because the file comes from a project entry that could name a voice of
  // another type.
  if (!LoadSecondaryVoice(resources->secondary_voice_file, true)) {
    KELVO_LOG(LogError, "Failed to load HMM voice");
    return false;
  }
  return true;
}

// The audio is held by the local pointer until it has loaded, so a failure leaves the members as
// they were. On success the pointer, the ownership flag and the collection are set together.
bool HybridSynthesizer::LoadCompositeAudio(tts::FileResource* file) {
  if (composite_audio_ != nullptr) {
    KELVO_LOG(LogError, "The synthesizer already has a composite audio");
    return false;
  }
  std::unique_ptr<CompositeAudio> audio(new CompositeAudio);
  if (!audio->Load(file)) {
    KELVO_LOG(LogError, "Failed to load the composite audio");
    return false;
  }
  composite_audio_ = audio.release();
  owns_composite_audio_ = true;
  audio_collection_.reset(CreateCompositeAudioCollection(composite_audio_));
  return true;
}

// Loads an HMM voice next to whatever unit-selection voice is there. With `check_header` the
// header is read from the file first and its type tested; without it the file goes to the factory
// as it stands.
bool HybridSynthesizer::LoadSecondaryVoice(tts::FileResource* file,
                                           bool check_header) {
  if (file == nullptr) return false;
  if (check_header) {
    VoiceInfo info(VoiceInfo::VOICE_TYPE_UNKNOWN);
    const int type = info.ReadHeader(file);
    if (type == VoiceInfo::VOICE_TYPE_UNKNOWN) {
      KELVO_LOG(LogError, "Cannot determine voice type");
      return false;
    }
    // Only an HMM voice can be the secondary voice; the HMM factory would
    // misread a unit-selection voice.
    if (type != VoiceInfo::VOICE_TYPE_HMM &&
        type != VoiceInfo::VOICE_TYPE_COMPRESSED_HMM) {
      KELVO_LOG(LogError, "The secondary voice is not an HMM voice (type %d)",
                type);
      return false;
    }
  }
  if (hmm_voice_ != nullptr) {
    KELVO_LOG(LogError, "The synthesizer already has an HMM voice");
    return false;
  }
  // The voice becomes a member only after Load succeeds, so a failed attempt deletes it and leaves
  // the slot free.
  std::unique_ptr<hmm::HmmVoice> voice(
      hmm::AbstractVoiceFactory::CreateVoice(file));
  if (voice == nullptr || !voice->Load(file, params_)) return false;
  hmm_voice_ = voice.release();
  owns_hmm_voice_ = true;
  return true;
}

// Reads a file that may hold several voices one after another, at most one of each kind. Each pass
// reads a header, picks the loader by its type and loads the voice behind it. A file with a
// memory-mapped unit-selection voice followed by an HMM voice takes two passes. A voice loaded in
// an earlier pass stays in place when a later pass fails.
bool HybridSynthesizer::LoadVoice(tts::FileResource* voice_file) {
  // The attributes have to exist before the loop, because the unit-selection voice's Initialize
  // gets them by reference.
  if (!CompileLinguisticAttributes()) return false;
  if (voice_file == nullptr || params_ == nullptr) return false;
  while (true) {
    VoiceInfo info(VoiceInfo::VOICE_TYPE_UNKNOWN);
    const int type = info.ReadHeader(voice_file);
    if (type == VoiceInfo::VOICE_TYPE_UNKNOWN) {
      // An unknown type at the end of the file means that no further voice follows, which is
      // success. This also holds on the first pass, so true does not prove that a voice was
      // loaded.
      if (voice_file->Eof()) return true;
      KELVO_LOG(LogError, "Unsupported voice type");
      return false;
    }
    if (type == VoiceInfo::VOICE_TYPE_ASCII ||
        type == VoiceInfo::VOICE_TYPE_MEMORY_MAPPED) {
      if (unit_selection_voice_ != nullptr) {
        KELVO_LOG(LogError,
                  "More than one unit-selection voice in the voice file");
        return false;
      }
      const bool mapped = type == VoiceInfo::VOICE_TYPE_MEMORY_MAPPED;
      std::unique_ptr<UnitSelectionVoice> voice(
          CreateUnitSelectionVoiceFromParams(*params_, mapped));
      if (voice == nullptr) return false;
      if (!(mapped ? voice->LoadMemoryMapped(voice_file)
                   : voice->Load(voice_file))) {
        KELVO_LOG(LogError, "Failed to load unit selection voice!");
        return false;
      }
      // Loading alone is not enough for a unit-selection voice: it joins the members only after
      // Initialize has accepted the parameters and attributes as well. Until then the local
      // pointer deletes it on any return.
      if (!voice->Initialize(*params_, *linguistic_attributes_)) {
        KELVO_LOG(LogError, "Failed to initialize unit selection voice: %s",
                  voice->initialization_error().c_str());
        return false;
      }
      unit_selection_voice_ = voice.release();
      owns_unit_selection_voice_ = true;
    } else {
      // Types other than the two unit-selection layouts end up here and go to the HMM factory.
      if (hmm_voice_ != nullptr) {
        KELVO_LOG(LogError, "More than one HMM voice in the voice file");
        return false;
      }
      std::unique_ptr<hmm::HmmVoice> voice(
          hmm::AbstractVoiceFactory::CreateVoice(voice_file));
      if (voice == nullptr || !voice->Load(voice_file, params_)) {
        KELVO_LOG(LogError, "Failed to load HMM voice!");
        return false;
      }
      hmm_voice_ = voice.release();
      owns_hmm_voice_ = true;
    }
    // If the file goes on, the next pass expects a header right here, so each voice's Load has to
    // stop exactly where its own data ends.
    if (voice_file->Eof()) return true;
  }
}

// Runs the base class's preparation and then Synthesize without a reference to copy from. With the
// method "unit_selection" this ends with units chosen but no samples; those come from
// SynthesizeWhole or SynthesizeChunk. Without "n_best" the first search looks for one path.
bool HybridSynthesizer::PrepareSpecification(UtteranceData* request) {
  if (!Synthesizer::PrepareSpecification(request)) return false;
  int n_best = 1;
  if (params_ != nullptr && params_->Contains("n_best")) {
    const Val* value = params_->Get("n_best");
    if (value->type != Val::INT) {
      KELVO_LOG(LogError, "Parameter 'n_best' is not an integer");
      return false;
    }
    n_best = static_cast<int>(value->AsInt());
  }
  return Synthesize(request, n_best, nullptr, nullptr);
}

// Writes the unit-selection voice and then the HMM voice into the same file, the sequence that
// LoadVoice reads back in its loop. A voice that is absent is skipped, so with neither loaded
// nothing is written and the result is true.
bool HybridSynthesizer::Save(tts::FileResource* file) {
  if (unit_selection_voice_ != nullptr && !unit_selection_voice_->Save(file)) {
    return false;
  }
  return hmm_voice_ == nullptr || hmm_voice_->Save(file);
}

// Only the unit-selection voice has a separate memory-mapped writer here; the HMM voice is written
// as in Save.
bool HybridSynthesizer::SaveMemoryMapped(tts::FileResource* file) {
  if (unit_selection_voice_ != nullptr &&
      !unit_selection_voice_->SaveMemoryMapped(file)) {
    return false;
  }
  return hmm_voice_ == nullptr || hmm_voice_->Save(file);
}

void HybridSynthesizer::AddFastModelFeatures(UtteranceData* request) {
  if (request == nullptr) return;
  AddFastModelFeatures(request->linguistic_utterance);
}

// Works in place and returns the pointer it was given, not a copy. Without a unit-selection voice
// or attributes the utterance comes back unchanged, which is not reported as an error.
LinguisticUtterance* HybridSynthesizer::AddFastModelFeatures(
    LinguisticUtterance* utterance) {
  if (unit_selection_voice_ != nullptr && utterance != nullptr &&
      linguistic_attributes_ != nullptr) {
    unit_selection_voice_->ComputeFastModelFeatures(utterance,
                                                    *linguistic_attributes_);
  }
  return utterance;
}

// Goes through the voice because the search data on the units belongs to it. It therefore has to
// run while that voice is still alive.
void HybridSynthesizer::ClearSearchFeatures(LinguisticUtterance* utterance) {
  if (unit_selection_voice_ != nullptr && utterance != nullptr) {
    unit_selection_voice_->ReleaseUtteranceData(utterance);
  }
}

// The search data is released first, since that needs the request's utterance; after the delete it
// could not be reached.
void HybridSynthesizer::DeleteUtteranceData(UtteranceData* request) {
  if (request == nullptr) return;
  ClearSearchFeatures(request->linguistic_utterance);
  delete request;
}

// Picks the path from the method and the prosody source. "hmm" may take its prosody from unit
// selection or from a reference, and "unit_selection" from the HMM voice or a reference. A prosody
// value that no branch names is not an error: the targets are used as they are.
bool HybridSynthesizer::Synthesize(UtteranceData* request, int n_best,
                                   const Track* copy_track,
                                   const LinguisticUtterance* copy_utterance) {
  if (request == nullptr || request->linguistic_utterance == nullptr) {
    KELVO_LOG(LogError, "No utterance to synthesize");
    return false;
  }
  std::string method, hybrid_type, prosody;
  if (!SynthesisMethod(&method) ||
      !StringParam("hybrid_type", "none", &hybrid_type) ||
      !StringParam("prosody_method", "", &prosody)) {
    return false;
  }
  // A reference track passed by the caller overrides the configured prosody source.
  if (copy_track != nullptr) prosody = "copycat";
  auto copycat = [&]() -> bool {
    std::string unit_type;
    if (!StringParam("unit_type", nullptr, &unit_type)) return false;
    if (copy_utterance == nullptr) {
      KELVO_LOG(LogError, "Copy synthesis needs the reference utterance");
      return false;
    }
    ProsodyTransplanter transplanter;
    return transplanter.TransplantDiphones(
        request->linguistic_utterance, *copy_track, *copy_utterance, unit_type);
  };
  // What the search leaves on the units owns memory of the voice's; it is
  // released whatever the outcome, while the selected paths stay.
  struct ReleaseSearchFeatures {
    HybridSynthesizer* synthesizer;
    LinguisticUtterance* utterance;
    ~ReleaseSearchFeatures() { synthesizer->ClearSearchFeatures(utterance); }
  } release{this, request->linguistic_utterance};
  bool ok = false;
  if (method == "hmm") {
    if (prosody == "unit_selection") {
      // The deferred form stops once the prosody is on the targets, so that the HMM voice runs
      // just once, in the shared call below. The flag is set here because the deferred form
      // returns before it would set it.
      if (!UnitSelectionProsodyForHmm(request, n_best, true)) return false;
      request->copycat = true;
    } else if (prosody == "copycat") {
      if (!copycat()) return false;
      request->copycat = true;
    }
    ok = RunHmmSynthesis(request);
  } else if (method == "unit_selection") {
    if (prosody == "hmm") {
      // Deferred here too: the HMM run supplies the prosody, and the one unit selection follows
      // below with the changed targets.
      if (!HmmProsodyForUnitSelection(request, n_best, true)) return false;
    } else if (prosody == "copycat") {
      if (!copycat()) return false;
    }
    if (hybrid_type == "vinsak") {
      SynthesizeVinsak();
      return false;
    }
    ok = SetupUnitSelection(request, n_best);
  } else {
    KELVO_LOG(LogError, "Unknown synthesis method '%s'", method.c_str());
    return false;
  }
  return ok;
}

// Selects units, copies their prosody to the utterance's targets and, unless `defer` is set,
// synthesizes with the HMM voice. With `defer` the caller must set request->copycat and run the
// HMM voice itself, as Synthesize does.
bool HybridSynthesizer::UnitSelectionProsodyForHmm(UtteranceData* request,
                                                   int n_best, bool defer) {
  request->copycat = false;
  if (!SetupUnitSelection(request, n_best)) return false;
  std::string unit_type, copycat_type;
  if (!StringParam("unit_type", nullptr, &unit_type) ||
      !StringParam("copycat_type", "all", &copycat_type)) {
    return false;
  }
  // A transplant that copies nothing leaves the targets as they were;
  // synthesis goes on with them.
  ProsodyTransplanter transplanter;
  // A failed transplant is logged but does not end the call, whereas a failed selection or a
  // parameter of the wrong type does.
  if (!transplanter.TransplantPhones(request->linguistic_utterance,
                                     unit_type == "phone", copycat_type)) {
    KELVO_LOG(LogError, "Failed to transplant the selected units' prosody");
  }
  if (defer) return true;
  request->copycat = true;
  return RunHmmSynthesis(request);
}

// The reverse direction: a full HMM synthesis puts its prosody on the utterance, and unit
// selection then works towards it. With `defer` the selection is left to the caller. On success
// request->copycat is false again, so the mark does not reach later steps.
bool HybridSynthesizer::HmmProsodyForUnitSelection(UtteranceData* request,
                                                   int n_best, bool defer) {
  request->copycat = false;
  if (!RunHmmSynthesis(request)) return false;
  // The HMM run was needed for its prosody alone, so its samples and track are dropped. Setting
  // the pointers to null keeps the request from holding freed memory when the unit-selection
  // waveform is made.
  delete request->waveform;
  request->waveform = nullptr;
  delete request->parametric_track;
  request->parametric_track = nullptr;
  request->copycat = true;
  std::string unit_type;
  if (!StringParam("unit_type", nullptr, &unit_type)) return false;
  // The transplanter refuses phone units; unit selection then goes on
  // with the targets as they were.
  ProsodyTransplanter transplanter;
  if (!transplanter.TransplantPhones(request->linguistic_utterance,
                                     unit_type == "phone", "all")) {
    KELVO_LOG(LogError, "Failed to transplant the HMM prosody");
  }
  if (!defer && !SetupUnitSelection(request, n_best)) return false;
  request->copycat = false;
  return true;
}

// Synthesizes the whole utterance with the HMM voice. For a missing or unsuitable voice the
// general message here follows the specific one that Speaker has logged.
bool HybridSynthesizer::RunHmmSynthesis(UtteranceData* request) {
  hmm::HmmVoiceSynthesis* speaker = Speaker(hmm_voice_);
  if (speaker == nullptr || !speaker->Synthesize(params_, nullptr, request)) {
    KELVO_LOG(LogError, "HMM synthesis error");
    return false;
  }
  return true;
}

// Takes the unit type as an argument, where the copy inside Synthesize reads "unit_type" from the
// parameters.
bool HybridSynthesizer::TransplantDiphoneProsody(
    LinguisticUtterance* utterance, const Track& copy_track,
    const LinguisticUtterance& copy_utterance, const std::string& unit_type) {
  ProsodyTransplanter transplanter;
  return transplanter.TransplantDiphones(utterance, copy_track, copy_utterance,
                                         unit_type);
}

bool HybridSynthesizer::TransplantPhoneProsody(
    LinguisticUtterance* utterance, bool phone_units,
    const std::string& copycat_type) {
  ProsodyTransplanter transplanter;
  return transplanter.TransplantPhones(utterance, phone_units, copycat_type);
}

bool HybridSynthesizer::SynthesizeVinsak() {
  KELVO_LOG(LogError, "Vinsak: Currently not supported");
  return false;
}

// Gives the parameters for one utterance. Normally that is params_ itself; if the utterance asks
// for "diag" and the parameters do not, it is a deep copy in `own` with "diag" switched on, so the
// shared set stays unchanged for other utterances. The result may point into `own`, which must
// live as long as it is used. Null means that there are no parameters.
const TreeMap* HybridSynthesizer::RequestParams(
    const LinguisticUtterance& utterance, std::unique_ptr<TreeMap>* own) const {
  if (params_ == nullptr || !utterance.features().PathIsTrue("diag") ||
      params_->PathIsTrue("diag")) {
    return params_;
  }
  own->reset(new TreeMap);
  (*own)->DeepCopy(*params_);
  (*own)->Set("diag", new Val(Val::MakeBool(true)));
  return own->get();
}

// The cast yields null for a voice of another cost-function set, and RunSearch reports that.
bool HybridSynthesizer::RunUnitSelectionSearchD(
    const TreeMap& params, UnitSelectionVoice* voice, int n_best,
    LinguisticUtterance* utterance) {
  return RunSearch<JoinCostD>(params, dynamic_cast<DVoice*>(voice), n_best,
                              utterance);
}

bool HybridSynthesizer::RunUnitSelectionSearchDI(
    const TreeMap& params, UnitSelectionVoice* voice, int n_best,
    LinguisticUtterance* utterance) {
  return RunSearch<JoinCostDI>(params, dynamic_cast<DIVoice*>(voice), n_best,
                               utterance);
}

// Maps the set's name to its target cost and voice types. The names must match those in
// RunSearchOfSet, because SetupUnitSelection passes the same string to both; a new set needs a
// branch in each.
bool HybridSynthesizer::ComputeManhattanTargetCosts(
    const TreeMap& params, const std::string& cost_set,
    UnitSelectionVoice* voice, LinguisticUtterance* utterance) {
  if (cost_set == "D") {
    return ManhattanTargetCosts<ManhattanTargetCostD, DVoice>(params, "D",
                                                              voice, utterance);
  }
  if (cost_set == "DI") {
    return ManhattanTargetCosts<ManhattanTargetCostDI, DIVoice>(
        params, "DI", voice, utterance);
  }
  KELVO_LOG(LogError, "Unknown cost function set '%s' for Manhattan",
            cost_set.c_str());
  return false;
}

// Shared by the first search and by the second one for alternatives, so both run with the same
// set, voice and parameters and differ only in `n_best` and in the marks on the units.
bool HybridSynthesizer::RunSearchOfSet(const TreeMap& params,
                                       const std::string& cost_set, int n_best,
                                       LinguisticUtterance* utterance) {
  if (cost_set == "D") {
    return RunUnitSelectionSearchD(params, unit_selection_voice_, n_best,
                                   utterance);
  }
  if (cost_set == "DI") {
    return RunUnitSelectionSearchDI(params, unit_selection_voice_, n_best,
                                    utterance);
  }
  KELVO_LOG(LogError, "Unknown synthesis method: %s", cost_set.c_str());
  return false;
}

// Selects units in up to two searches. The first follows the target costs and gives each unit its
// "path_0"; the second runs only when a word asks for an alternative. The result stays on the
// utterance's units, and the request gets the index of the path to use after a second search.
bool HybridSynthesizer::SetupUnitSelection(UtteranceData* request, int n_best) {
  if (unit_selection_voice_ == nullptr) {
    KELVO_LOG(LogError, "Not a unit selection voice!");
    return false;
  }
  if (request == nullptr || request->linguistic_utterance == nullptr) {
    KELVO_LOG(LogError, "No utterance to select units for");
    return false;
  }
  // A text voice carries no search data: selection from it cannot run, and
  // going on would only fail later for want of selected units.
  if (unit_selection_voice_->voice_info().type() ==
      VoiceInfo::VOICE_TYPE_ASCII) {
    KELVO_LOG(LogError,
              "A text unit-selection voice cannot be searched; convert it to "
              "the binary layout");
    return false;
  }
  LinguisticUtterance* utterance = request->linguistic_utterance;
  // Declared in this scope because `params` may point into it, and both searches still use
  // `params`.
  std::unique_ptr<TreeMap> own_params;
  const TreeMap* params = RequestParams(*utterance, &own_params);
  if (params == nullptr) {
    KELVO_LOG(LogError, "The synthesizer has no parameters");
    return false;
  }
  AddFastModelFeatures(request);
  std::string target_cost, cost_set;
  if (!StringParam("target_cost_method", nullptr, &target_cost) ||
      !StringParam("cost_function_set", nullptr, &cost_set)) {
    return false;
  }
  if (target_cost == "manhattan") {
    if (!ComputeManhattanTargetCosts(*params, cost_set, unit_selection_voice_,
                                     utterance)) {
      KELVO_LOG(LogError, "The target costs could not be computed");
      return false;
    }
  } else if (target_cost == "tamblor") {
    KELVO_LOG(LogError, "Tamblor currently not supported on Pellarn devices!");
  } else {
    KELVO_LOG(LogError, "Unknown target cost method: %s", target_cost.c_str());
    return false;
  }
  if (!RunSearchOfSet(*params, cost_set, n_best, utterance)) return false;

  // Words that ask for an alternative rendering: their units stay free, all
  // others are fixed to the first search's choice, and a second n-best
  // search gives the alternatives.
  int64 largest_key = 0;
  LinguisticStream* words = utterance->Word();
  for (LinguisticItem* word = words->head(); word != nullptr;
       word = word->next()) {
    if (!word->Contains("alternative")) continue;
    const TreeMap* alternative = FeatureSetOfValue(word->Get("alternative"));
    int64 key = 0;
    if (alternative == nullptr || !IntAtPath(*alternative, "key", &key)) {
      KELVO_LOG(LogError, "A word's alternative has no integer key");
      return false;
    }
    // The span counts words and includes the one that carries the request. A span of 3 on the
    // second of five words reaches the fourth; one that runs past the last word stops there, and
    // values below 1 act like 1.
    int64 span = 1;
    if (alternative->Contains("span") &&
        !IntAtPath(*alternative, "span", &span)) {
      KELVO_LOG(LogError, "A word's alternative span is not an integer");
      return false;
    }
    // The second search is made once for the whole utterance, so it has to be wide enough for the
    // highest key that any word asks for.
    largest_key = std::max(largest_key, key);
    LinguisticItem* last_word = word;
    for (int64 k = 1; k < span && last_word->next() != nullptr; ++k) {
      last_word = last_word->next();
    }
    LinguisticItem* first = FirstUnitOfWord(word);
    LinguisticItem* last = LastUnitOfWord(last_word);
    // A span with no unit at one of its ends marks nothing, although its key has already been
    // counted above.
    if (first == nullptr || last == nullptr) continue;
    // Follows the unit stream rather than the words, so units of the words between the first and
    // the last one are marked too. Each gets the key of the word that made the request.
    for (LinguisticItem* unit = first; unit != nullptr; unit = unit->next()) {
      unit->Set("unit_free", new Val(Val::MakeBool(true)));
      unit->Set("nbest_use_path", new Val(Val::MakeInt(key)));
      if (unit == last) break;
    }
  }
  // Without a key above zero the first search's choice is final, and selected_path_index is not
  // touched.
  if (largest_key <= 0) return true;
  for (LinguisticItem* unit = utterance->Specification()->head();
       unit != nullptr; unit = unit->next()) {
    if (unit->PathIsTrue("unit_free")) continue;
    int64 unit_id = 0;
    // The ids must be taken from the first search's result now, as the second search writes paths
    // on the same units.
    if (!IntAtPath(*unit, "path_0.unit_id", &unit_id)) {
      KELVO_LOG(LogError, "A unit to keep has no selected unit id");
      return false;
    }
    unit->Set("unit_fix", new Val(Val::MakeInt(unit_id)));
  }
  // Keys count from 1 and path indices from 0. With keys 1 and 3 in the utterance the largest is
  // 3: the index becomes 2 and the second search looks for 4 paths, one more than the largest key.
  request->selected_path_index = static_cast<int>(largest_key - 1);
  return RunSearchOfSet(*params, cost_set, static_cast<int>(largest_key + 1),
                        utterance);
}

// Makes the samples of the whole utterance in one call. "hmm" and "vinsak" go to the HMM voice;
// other methods read the composite audio and need the units that SetupUnitSelection has selected
// before.
bool HybridSynthesizer::SynthesizeWhole(UtteranceData* request) {
  std::string method;
  if (!SynthesisMethod(&method)) return false;
  if (method == "hmm" || method == "vinsak") {
    hmm::HmmVoiceSynthesis* speaker = Speaker(hmm_voice_);
    return speaker != nullptr && speaker->Synthesize(params_, nullptr, request);
  }
  if (!GenerateUnitWaveWhole(request)) {
    LOG(ERROR) << "Error: !(gw.GenerateWhole(synth_out))";
    base_logging::ConditionFailedHook();
    return false;
  }
  return true;
}

// Needs the collection that LoadCompositeAudio or set_composite_audio creates; a unit-selection
// voice without audio can select units but not produce a waveform.
bool HybridSynthesizer::GenerateUnitWaveWhole(UtteranceData* request) {
  if (request == nullptr || request->linguistic_utterance == nullptr ||
      params_ == nullptr || audio_collection_ == nullptr) {
    KELVO_LOG(LogError,
              "Unit-selection wave generation needs an utterance, "
              "parameters and composite audio");
    return false;
  }
  GenerateUnitWave generator(*params_, audio_collection_.get(),
                             linguistic_attributes_);
  return generator.GenerateWhole(request);
}

// Gives the number of samples written, or -1 on an error, which SynthesizeChunk turns into 0 and a
// failed state. `request` must not be null; SynthesizeChunk has tested it by then.
int HybridSynthesizer::GenerateUnitWaveChunk(UtteranceData* request,
                                             int16_t* buffer, int capacity,
                                             BufferedSynthesisState* state) {
  auto* unit_state = dynamic_cast<UnitSelectionSynthesisState*>(state);
  if (unit_state == nullptr || request->linguistic_utterance == nullptr ||
      params_ == nullptr || audio_collection_ == nullptr) {
    KELVO_LOG(LogError,
              "Unit-selection wave generation needs its state, an "
              "utterance, parameters and composite audio");
    return -1;
  }
  // A new generator is built for each chunk, so progress from one chunk to the next cannot live in
  // it and has to be kept in the state that is passed along.
  GenerateUnitWave generator(*params_, audio_collection_.get(),
                             linguistic_attributes_);
  return generator.InitializeBuffered(request, buffer, capacity, unit_state);
}

// Creates the state that SynthesizeChunk needs, of the kind that fits the method. Null means that
// the request, the method or the HMM voice was not usable. The unit-selection state is created
// without looking at the audio, so missing audio first shows up in the first chunk.
BufferedSynthesisState* HybridSynthesizer::InitializeBuffered(
    UtteranceData* request) {
  std::string method;
  if (request == nullptr || !SynthesisMethod(&method)) return nullptr;
  if (method == "hmm" || method == "embedded_hmm") {
    hmm::HmmVoiceSynthesis* speaker = Speaker(hmm_voice_);
    if (speaker == nullptr) return nullptr;
    hmm::CommonHmmSynthesisState* state =
        speaker->InitBuffered(params_, nullptr, request->linguistic_utterance);
    return state == nullptr ? nullptr : new hmm::HmmBufferedState(state);
  }
  return new UnitSelectionSynthesisState;
}

// Writes the next piece of speech into `buffer` and returns its length. Zero can mean the end or
// an error; the caller tells them apart with BufferedStatus.
int HybridSynthesizer::SynthesizeChunk(UtteranceData* request, int16_t* buffer,
                                       int capacity,
                                       BufferedSynthesisState* state) {
  // Marks whichever kind of state was passed as failed, so that the failure lasts: the next call
  // sees the status and returns 0 at once. With a null state both casts give null and just the 0
  // remains.
  auto fail = [state]() {
    auto* hmm_state = dynamic_cast<hmm::HmmBufferedState*>(state);
    if (hmm_state != nullptr && hmm_state->state() != nullptr) {
      hmm_state->state()->set_status(kBufferedFailed);
    }
    auto* unit_state = dynamic_cast<UnitSelectionSynthesisState*>(state);
    if (unit_state != nullptr) {
      unit_state->status = UnitSelectionSynthesisState::kFailed;
    }
    return 0;
  };
  // Tested before the arguments, so a finished state stays finished even if a further call comes
  // with an unusable buffer.
  const int status = BufferedStatus(state);
  if (status == kBufferedFailed || status == kBufferedFinished) return 0;
  std::string method;
  if (request == nullptr || buffer == nullptr || capacity <= 0 ||
      !SynthesisMethod(&method)) {
    return fail();
  }
  if (method == "hmm" || method == "embedded_hmm" || method == "vinsak") {
    if (method == "vinsak") {
      std::string unit_type;
      if (!StringParam("unit_type", nullptr, &unit_type)) return fail();
      if (unit_type == "phone") {
        KELVO_LOG(LogError, "Phone Vinsak is not supported yet");
        return fail();
      }
    }
    auto* hmm_state = dynamic_cast<hmm::HmmBufferedState*>(state);
    hmm::HmmVoiceSynthesis* speaker = Speaker(hmm_voice_);
    if (hmm_state == nullptr || hmm_state->state() == nullptr ||
        speaker == nullptr) {
      return fail();
    }
    // The count is handed on as it is, without the test for a negative value that the
    // unit-selection path has below.
    return speaker->BufferedFrame(request, buffer, capacity,
                                  hmm_state->state());
  }
  const int written = GenerateUnitWaveChunk(request, buffer, capacity, state);
  return written < 0 ? fail() : written;
}

// Reads the status from either kind of state. A null state, a state of another kind and an HMM
// wrapper with nothing inside count as failed. The unit-selection status is returned unconverted
// and compared with the kBuffered constants in SynthesizeChunk, so its values have to agree with
// them.
int HybridSynthesizer::BufferedStatus(const BufferedSynthesisState* state) {
  auto* hmm_state = dynamic_cast<const hmm::HmmBufferedState*>(state);
  if (hmm_state != nullptr) {
    return hmm_state->state() == nullptr ? kBufferedFailed
                                         : hmm_state->state()->status();
  }
  auto* unit_state = dynamic_cast<const UnitSelectionSynthesisState*>(state);
  if (unit_state != nullptr) return unit_state->status;
  return kBufferedFailed;
}

// With exactly one voice loaded its own rate is the answer and the method is not consulted. With
// both voices, or with neither, the method decides, since the HMM voice and the composite audio
// may differ in rate. -1 stands for an unknown rate.
int HybridSynthesizer::OutputSampleRate() const {
  // The unit-selection rate comes from the recordings, not from the voice, so it is unknown until
  // the composite audio is there.
  auto audio_rate = [this]() {
    if (composite_audio_ == nullptr) {
      KELVO_LOG(LogError, "Invalid composite audio!");
      return -1;
    }
    return composite_audio_->GetSampleRate();
  };
  if (hmm_voice_ != nullptr && unit_selection_voice_ == nullptr) {
    return hmm_voice_->GetSampleRate();
  }
  if (unit_selection_voice_ != nullptr && hmm_voice_ == nullptr) {
    return audio_rate();
  }
  std::string method;
  if (!SynthesisMethod(&method)) return -1;
  if (method == "hmm") {
    return hmm_voice_ == nullptr ? -1 : hmm_voice_->GetSampleRate();
  }
  if (method == "unit_selection") return audio_rate();
  KELVO_LOG(LogError, "Unknown synthesis method");
  return -1;
}

}  // namespace kelvo
}  // namespace zovoru
