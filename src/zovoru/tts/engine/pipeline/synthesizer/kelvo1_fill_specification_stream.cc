/*
 * Turns each pronunciations-ready controller event into a bridge event holding a newly built
 * linguistic utterance. Init reads the unit type and makes one builder, which ProcessProto reuses
 * for every event. The steps there depend on order: conversion fills the utterance, the builder
 * adds the specification to it, and word features are then copied down to the phonemes. A failed
 * step returns null, and the partly built event is dropped.
 */
#include "zovoru/tts/engine/pipeline/synthesizer/kelvo1_fill_specification_stream.h"

#include <string>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/text_normalizer/core/utterance_conversion.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/resources/resource_reference_params.pb.h"
#include "zovoru/tts/engine/pipeline/synthesizer/utils.h"
#include "zovoru/vrella3/api/resource_manager.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Kelvo1FillSpecificationStream::Kelvo1FillSpecificationStream() = default;
Kelvo1FillSpecificationStream::~Kelvo1FillSpecificationStream() = default;

Res Kelvo1FillSpecificationStream::Init(const vrella::Params& params) {
  const ResourceReferenceParams& refs =
      params.GetExtension(ResourceReferenceParams::id);
  const TreeMapConfigResource* config = nullptr;
  Res res = resource_manager()->GetResource(refs.treemap_config_ref(), &config);
  if (res.code() != 0) return res;
  // The unit type is read for every event; a configuration without it is
  // refused here instead of ending the process at the first event.
  const kelvo::TreeMap& tree = config->tree_map;
  // Contains guards Get, and the type test guards the AsString call below.
  if (!tree.Contains("unit_type") ||
      tree.Get("unit_type")->type != kelvo::Val::STRING) {
    return Res(TTS_INITIALIZATION_ERROR,
               "The voice configuration lacks the text entry \"unit_type\"");
  }
  // Members are set only after the checks, so a refused configuration leaves them unchanged.
  treemap_config_ = config;
  // Only the exact text "diphone" turns diphone units on; any other text, even "Diphone", leaves
  // them off.
  diphone_units_ = tree.Get("unit_type")->AsString() == "diphone";
  // `tree` is a reference, so the builder is given addresses inside the configuration resource,
  // not of locals that end with Init.
  builder_.reset(
      new kelvo::LinguisticBuilder(&tree, &config->linguistic_attributes));
  return Res();
}

std::unique_ptr<Kelvo1ControllerEvent>
Kelvo1FillSpecificationStream::ProcessProto(const TtsControllerEvent& in) {
  if (in.event_type() != TTS_EVENT_PRONUNCIATIONS_READY) {
    LOG(ERROR) << "Failed to add specification, pronuncations are not ready";
    return nullptr;
  }
  // The input is const and is copied whole, so the bridge event doesn't depend on it afterwards.
  auto event = std::make_unique<Kelvo1ControllerEvent>(
      new TtsControllerEvent(in), new kelvo::LinguisticUtterance);
  kelvo::LinguisticUtterance* utterance = event->linguistic_utterance.get();
  // The token data comes from what travels beside the input, not from the event itself.
  if (!kelvo::ConvertFullUtterance(diphone_units_, in.utterance(), false,
                                   utterance,
                                   TokensAcrossCutsOf(input_beside()))) {
    LOG(ERROR) << "Failed to convert kelvo2 to kelvo1 utterance";
    return nullptr;
  }
  if (!builder_->MakeSpecification(utterance, false, false)) {
    LOG(ERROR) << "Failed to fill specifications";
    return nullptr;
  }
  PropagateWordFeaturesToPhonemes(kExcludeIncludeWordFeatures, utterance);
  // Carries the source utterance's id over, so the result can still be matched to its request.
  utterance->set_runtime_id(in.utterance().id());
  return event;
}

REGISTER_CLASS(Kelvo1FillSpecificationStream);

}  // namespace tts
}  // namespace zovoru
