/*
 * Scores and searches unit-selection candidates on bridge events. Init resolves the configuration
 * and voice once; ProcessProto then wraps the incoming utterance in a new event and calls the
 * concrete class's virtual method, which forwards to HybridSynthesizer, or just fails in the
 * Tamblor case. A target-cost stage leaves its results on the shared utterance, and the join-cost
 * stage searches over them and releases them, so the two must run in that order. If the costs or
 * the search fail, the base class releases the utterance's data and returns null.
 */
#include "zovoru/tts/engine/pipeline/synthesizer/kelvo1_cost_stages.h"

#include <string>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/hybrid/hybrid_synthesizer.h"
#include "zovoru/kelvo/engine/unit_selection/core/specialized_unit_selection_voice-inl.h"
#include "zovoru/tts/engine/controller/api/session_params.pb.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/resources/resource_reference_params.pb.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res Kelvo1UnitSelectionStage::Init(const vrella::Params& params) {
  const ResourceReferenceParams& refs =
      params.GetExtension(ResourceReferenceParams::id);
  vrella::ResourceManager* mgr = resource_manager();
  if (mgr == nullptr) {
    return Res(TTS_INITIALIZATION_ERROR, "No resource manager");
  }
  Res res = mgr->GetResource(refs.treemap_config_ref(), &config_);
  if (res.code() != 0) return res;
  res = mgr->GetResource(refs.kelvo1_usel_voice_ref(), &voice_resource_);
  if (res.code() != 0) return res;
  // The null test must come first, because AcceptsVoice takes a reference. Passing this check is
  // also what lets voice() and the subclasses use the voice later without testing it again.
  if (voice_resource_->voice() == nullptr ||
      !AcceptsVoice(*voice_resource_->voice())) {
    return Res(
        TTS_INITIALIZATION_ERROR,
        StrCat(name(), " needs a ", VoiceClassName(), " unit-selection voice"));
  }
  // Cleared first so that a repeated Init without diagnostics doesn't keep an earlier copy:
  // RequestParams takes any non-null value here as the session's switch.
  diagnostics_params_.reset();
  if (params.GetExtension(SessionParams::id).generate_diagnostics()) {
    diagnostics_params_.reset(new kelvo::TreeMap);
    // The copy is deep so that setting "diag" below can't reach the shared configuration.
    diagnostics_params_->DeepCopy(config_->tree_map);
    diagnostics_params_->Set("diag",
                             new kelvo::Val(kelvo::Val::MakeBool(true)));
  }
  return Res();
}

kelvo::UnitSelectionVoice* Kelvo1UnitSelectionStage::voice() const {
  // The voice is shared read-only; the per-utterance calls made through it
  // change only the utterance they are given.
  return const_cast<kelvo::UnitSelectionVoice*>(voice_resource_->voice());
}

const kelvo::TreeMap* Kelvo1UnitSelectionStage::RequestParams(
    const kelvo::LinguisticUtterance& utterance,
    std::unique_ptr<kelvo::TreeMap>* own) const {
  // The session's copy already has "diag" true, so it serves every utterance and no per-request
  // copy is needed.
  if (diagnostics_params_ != nullptr) return diagnostics_params_.get();
  const kelvo::TreeMap& shared = config_->tree_map;
  // A copy is made only when it would change something: utterance true and configuration false
  // gives a copy, while true with true, or a false utterance, gives the shared tree.
  if (!utterance.features().PathIsTrue("diag") || shared.PathIsTrue("diag")) {
    return &shared;
  }
  // The returned pointer refers to what *own holds, so the caller must keep `own` alive for as
  // long as it uses the parameters.
  own->reset(new kelvo::TreeMap);
  (*own)->DeepCopy(shared);
  (*own)->Set("diag", new kelvo::Val(kelvo::Val::MakeBool(true)));
  return own->get();
}

std::unique_ptr<Kelvo1ControllerEvent> Kelvo1UnitSelectionStage::SharedEvent(
    const Kelvo1ControllerEvent& in) const {
  if (in.linguistic_utterance == nullptr) {
    LOG(ERROR) << name() << ": the bridge event has no linguistic utterance";
    return nullptr;
  }
  // Copies the event but not the utterance, so what a stage writes through the new event also
  // shows in `in`.
  return std::make_unique<Kelvo1ControllerEvent>(in);
}

std::unique_ptr<Kelvo1ControllerEvent> Kelvo1TargetCostBase::ProcessProto(
    const Kelvo1ControllerEvent& in) {
  std::unique_ptr<Kelvo1ControllerEvent> out = SharedEvent(in);
  if (out == nullptr) return nullptr;
  kelvo::LinguisticUtterance* utterance = out->linguistic_utterance.get();
  // The fast features go onto the utterance before the costs are computed, and the release on
  // failure below covers both.
  voice()->ComputeFastModelFeatures(utterance, config_->linguistic_attributes);
  // Declared outside the condition so that a per-request copy outlives the call that reads it.
  std::unique_ptr<kelvo::TreeMap> own;
  if (!ComputeTargetCosts(*RequestParams(*utterance, &own), utterance)) {
    // Nothing half-scored goes on: what the costs left is released.
    voice()->ReleaseUtteranceData(utterance);
    LOG(ERROR) << name() << ": the target costs could not be computed";
    return nullptr;
  }
  return out;
}

std::unique_ptr<Kelvo1ControllerEvent> Kelvo1JoinCostBase::ProcessProto(
    const Kelvo1ControllerEvent& in) {
  std::unique_ptr<Kelvo1ControllerEvent> out = SharedEvent(in);
  if (out == nullptr) return nullptr;
  kelvo::LinguisticUtterance* utterance = out->linguistic_utterance.get();
  // Without an "n_best" entry the search keeps one path; an entry of 5 asks for 5.
  int n_best = 1;
  const kelvo::TreeMap& tree = config_->tree_map;
  if (tree.Contains("n_best")) {
    const kelvo::Val* value = tree.Get("n_best");
    // The type is tested before AsInt reads the value. This exit also releases the utterance's
    // data, since the target-cost stage has already filled it and no search will follow.
    if (value->type != kelvo::Val::INT) {
      voice()->ReleaseUtteranceData(utterance);
      LOG(ERROR) << name() << ": the configuration's n_best is not an integer";
      return nullptr;
    }
    n_best = static_cast<int>(value->AsInt());
  }
  std::unique_ptr<kelvo::TreeMap> own;
  // The result is held in a variable so that the release below runs whether or not a path was
  // found.
  const bool searched =
      RunSearch(*RequestParams(*utterance, &own), n_best, utterance);
  // The scores and fast features are freed as soon as the search is done.
  voice()->ReleaseUtteranceData(utterance);
  if (!searched) {
    LOG(ERROR) << name() << ": the unit-selection search found no path";
    return nullptr;
  }
  return out;
}

bool Kelvo1ManhattanDTargetCost::AcceptsVoice(
    const kelvo::UnitSelectionVoice& voice) const {
  // Casting the pointer gives null for another voice class, where a reference cast would throw;
  // Init turns the false into its error.
  return dynamic_cast<const kelvo::DVoice*>(&voice) != nullptr;
}

bool Kelvo1ManhattanDTargetCost::ComputeTargetCosts(
    const kelvo::TreeMap& params, kelvo::LinguisticUtterance* utterance) {
  return kelvo::HybridSynthesizer::ComputeManhattanTargetCosts(
      params, "D", voice(), utterance);
}

bool Kelvo1TamblorTargetCost::AcceptsVoice(
    const kelvo::UnitSelectionVoice& voice) const {
  return dynamic_cast<const kelvo::DIVoice*>(&voice) != nullptr;
}

bool Kelvo1TamblorTargetCost::ComputeTargetCosts(
    const kelvo::TreeMap& /*params*/,
    kelvo::LinguisticUtterance* /*utterance*/) {
  // Init still accepts a DI voice, so this error appears with the first event rather than at
  // start-up. Returning false makes ProcessProto release the fast features it has just computed.
  LOG(ERROR) << name()
             << ": the voice has no Tamblor data for the model-based target "
                "cost";
  return false;
}

bool Kelvo1JoinCostD::AcceptsVoice(
    const kelvo::UnitSelectionVoice& voice) const {
  return dynamic_cast<const kelvo::DVoice*>(&voice) != nullptr;
}

bool Kelvo1JoinCostD::RunSearch(const kelvo::TreeMap& params, int n_best,
                                kelvo::LinguisticUtterance* utterance) {
  return kelvo::HybridSynthesizer::RunUnitSelectionSearchD(params, voice(),
                                                           n_best, utterance);
}

bool Kelvo1JoinCostDI::AcceptsVoice(
    const kelvo::UnitSelectionVoice& voice) const {
  // The DI search takes the same voice class as the Tamblor stage, so a D voice is refused at
  // Init, before any search.
  return dynamic_cast<const kelvo::DIVoice*>(&voice) != nullptr;
}

bool Kelvo1JoinCostDI::RunSearch(const kelvo::TreeMap& params, int n_best,
                                 kelvo::LinguisticUtterance* utterance) {
  return kelvo::HybridSynthesizer::RunUnitSelectionSearchDI(params, voice(),
                                                            n_best, utterance);
}

// Only the concrete stages are registered, as the base classes are abstract. Pipelines refer to
// these class names, so renaming a class changes the name they must use.
REGISTER_CLASS(Kelvo1ManhattanDTargetCost);
REGISTER_CLASS(Kelvo1TamblorTargetCost);
REGISTER_CLASS(Kelvo1JoinCostD);
REGISTER_CLASS(Kelvo1JoinCostDI);

}  // namespace tts
}  // namespace zovoru
