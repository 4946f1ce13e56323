// The unit-selection stages of the bridge into the first-generation (Kelvo)
// engine, one step each, on the bridge event Kelvo1ControllerEvent:
//
//   "Kelvo1ManhattanDTargetCost"  target costs of the Manhattan D set
//   "Kelvo1TamblorTargetCost"     the HMM-model-based target cost (DI voice)
//   "Kelvo1JoinCostD"             the search with the D join costs
//   "Kelvo1JoinCostDI"            the search with the DI join costs
//
// A pipeline puts a target-cost stage after a stage that makes bridge events
// with target items, a join-cost stage after it and the wave-generation
// stage last. Each stage changes the event's linguistic utterance in place
// and passes the same utterance on in a new event (no copy is made, so a
// stage must be the only reader of its input event).
//
// Parameters: ResourceReferenceParams `treemap_config_ref` (the voice's
// configuration) and `kelvo1_usel_voice_ref` (the unit-selection voice
// resource); the session's `generate_diagnostics` turns the costs' and the
// search's diagnostics on for this pipeline only: the stage searches with a
// copy of the configuration that has "diag" true, and the shared
// configuration is never written. An utterance whose own feature "diag" is
// true gets the same for that request.
//
// A target-cost stage leaves "fast_mf" and the candidate scores on the
// target items; a join-cost stage leaves the selected paths ("path_0", and
// "path_<k>" for an n-best search of the configuration's "n_best") and
// removes the scores and "fast_mf". A failed cost computation or search
// fails the read (TTS_RUNTIME_ERROR, "<stage>: Failed to process proto!")
// after releasing what it left on the items; nothing is passed on without
// a path.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_SYNTHESIZER_KELVO1_COST_STAGES_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_SYNTHESIZER_KELVO1_COST_STAGES_H_

#include <memory>

#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/unit_selection/core/unit_selection_voice.h"
#include "zovoru/tts/engine/pipeline/core/proto_input_stream.h"
#include "zovoru/tts/engine/pipeline/resources/kelvo1_unit_selection_voice_resource.h"
#include "zovoru/tts/engine/pipeline/resources/treemap_config_resource.h"
#include "zovoru/tts/engine/pipeline/synthesizer/kelvo1_controller_event.h"
#include "zovoru/vrella3/core/params.pb.h"

namespace zovoru {
namespace tts {

// What the cost stages share: the resources, the voice's class check and
// the parameters of a request.
class Kelvo1UnitSelectionStage
    : public ProtoInputStream<Kelvo1ControllerEvent, Kelvo1ControllerEvent> {
 public:
  // Looks up both resources (the first failure is returned unchanged),
  // refuses a voice that the stage's method cannot use
  // (TTS_INITIALIZATION_ERROR) and takes the session's diagnostics switch.
  Res Init(const vrella::Params& params) override;

 protected:
  // Whether the stage's method works on `voice`.
  virtual bool AcceptsVoice(const kelvo::UnitSelectionVoice& voice) const = 0;
  // A short name of the voice class the method needs, for the error.
  virtual const char* VoiceClassName() const = 0;

  // The voice; the per-utterance operations write only into the utterance.
  kelvo::UnitSelectionVoice* voice() const;
  // The parameters for `utterance` (see the file comment); *own holds a
  // per-request copy when one is made.
  const kelvo::TreeMap* RequestParams(
      const kelvo::LinguisticUtterance& utterance,
      std::unique_ptr<kelvo::TreeMap>* own) const;
  // The new event that shares `in`'s parts; null (logged) when `in` has no
  // linguistic utterance.
  std::unique_ptr<Kelvo1ControllerEvent> SharedEvent(
      const Kelvo1ControllerEvent& in) const;

  const TreeMapConfigResource* config_ = nullptr;
  const Kelvo1UnitSelectionVoiceResource* voice_resource_ = nullptr;
  // The configuration with "diag" true, when the session asks for
  // diagnostics.
  std::unique_ptr<kelvo::TreeMap> diagnostics_params_;
};

// A target-cost stage: the voice's fast model features, then the method's
// costs.
class Kelvo1TargetCostBase : public Kelvo1UnitSelectionStage {
 public:
  std::unique_ptr<Kelvo1ControllerEvent> ProcessProto(
      const Kelvo1ControllerEvent& in) override;

 protected:
  // The method's target costs of every target item; false after an error.
  virtual bool ComputeTargetCosts(const kelvo::TreeMap& params,
                                  kelvo::LinguisticUtterance* utterance) = 0;
};

// A join-cost stage: the search of the stage's set with "n_best" paths.
class Kelvo1JoinCostBase : public Kelvo1UnitSelectionStage {
 public:
  std::unique_ptr<Kelvo1ControllerEvent> ProcessProto(
      const Kelvo1ControllerEvent& in) override;

 protected:
  virtual bool RunSearch(const kelvo::TreeMap& params, int n_best,
                         kelvo::LinguisticUtterance* utterance) = 0;
};

class Kelvo1ManhattanDTargetCost : public Kelvo1TargetCostBase {
 protected:
  bool AcceptsVoice(const kelvo::UnitSelectionVoice& voice) const override;
  const char* VoiceClassName() const override { return "D"; }
  bool ComputeTargetCosts(const kelvo::TreeMap& params,
                          kelvo::LinguisticUtterance* utterance) override;
};

// The model-based target cost needs the voice's Tamblor data, which no
// voice resource provides yet: its reads fail with an error saying so.
class Kelvo1TamblorTargetCost : public Kelvo1TargetCostBase {
 protected:
  bool AcceptsVoice(const kelvo::UnitSelectionVoice& voice) const override;
  const char* VoiceClassName() const override { return "DI"; }
  bool ComputeTargetCosts(const kelvo::TreeMap& params,
                          kelvo::LinguisticUtterance* utterance) override;
};

class Kelvo1JoinCostD : public Kelvo1JoinCostBase {
 protected:
  bool AcceptsVoice(const kelvo::UnitSelectionVoice& voice) const override;
  const char* VoiceClassName() const override { return "D"; }
  bool RunSearch(const kelvo::TreeMap& params, int n_best,
                 kelvo::LinguisticUtterance* utterance) override;
};

class Kelvo1JoinCostDI : public Kelvo1JoinCostBase {
 protected:
  bool AcceptsVoice(const kelvo::UnitSelectionVoice& voice) const override;
  const char* VoiceClassName() const override { return "DI"; }
  bool RunSearch(const kelvo::TreeMap& params, int n_best,
                 kelvo::LinguisticUtterance* utterance) override;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_SYNTHESIZER_KELVO1_COST_STAGES_H_
