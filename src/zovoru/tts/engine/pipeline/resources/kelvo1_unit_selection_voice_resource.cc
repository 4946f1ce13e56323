/*
 * Builds a unit-selection voice from a memory-mapped file and a tree-map configuration that the
 * resource manager already holds. Build checks the file's header and the configuration's settings
 * before it creates the voice, then loads the voice from the file and initializes it. The finished
 * resource owns both voice and file, because the voice goes on using the file's mapping.
 */
#include "zovoru/tts/engine/pipeline/resources/kelvo1_unit_selection_voice_resource.h"

#include "zovoru/kelvo/engine/hybrid/voice_factory.h"
#include "zovoru/kelvo/engine/synthesizer/voice_info.h"
#include "zovoru/tts/engine/pipeline/core/data_source.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/resources/treemap_config_resource.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

// Spelled out so that the order does not hang on how the members are declared.
Kelvo1UnitSelectionVoiceResource::~Kelvo1UnitSelectionVoiceResource() {
  voice_.reset();
  file_resource_.reset();
}

// Until the end everything is held by local owners, and *out is touched only on success. On an
// early return the voice, declared after the file, is destroyed before it.
Res Kelvo1UnitSelectionVoiceResource::Build(
    const vrella::Params& /*params*/,
    const Kelvo1UnitSelectionVoiceResourceParams& extension,
    vrella::ResourceManager* mgr, const std::string& prefix,
    Kelvo1UnitSelectionVoiceResource** out) {
  const TreeMapConfigResource* config = nullptr;
  Res res = mgr->GetResource(extension.treemap_config_ref(), &config);
  if (res.code() != 0) return res;
  const kelvo::TreeMap& tree_map = config->tree_map;
  std::unique_ptr<FileResource> file(
      OpenDataSource(prefix, extension.data_source()));
  if (file == nullptr) {
    return Res(
        TTS_INITIALIZATION_ERROR,
        "Cannot open \"" + extension.data_source().path() + "\" for reading");
  }
  kelvo::VoiceInfo info(kelvo::VoiceInfo::VOICE_TYPE_UNKNOWN);
  // Told apart here are a header that names no known type and a known type that is not
  // memory-mapped; each has its own message.
  const int type = info.ReadHeader(file.get());
  if (type == kelvo::VoiceInfo::VOICE_TYPE_UNKNOWN) {
    return Res(TTS_INITIALIZATION_ERROR, "Unsupported voice type");
  }
  if (type != kelvo::VoiceInfo::VOICE_TYPE_MEMORY_MAPPED) {
    return Res(TTS_INITIALIZATION_ERROR,
               "Expecting memory mapped unit selection voice");
  }
  // The factory reads all four settings: each must be there.
  if (!tree_map.Contains("synthesis_method")) {
    return Res(TTS_INITIALIZATION_ERROR,
               "Synthesis method not specified in configuration");
  }
  // The error names the first key missing in this order: without both "cost_function_set" and
  // "prosody_method" it names "cost_function_set".
  for (const char* key :
       {"target_cost_method", "cost_function_set", "prosody_method"}) {
    if (!tree_map.Contains(key)) {
      return Res(TTS_INITIALIZATION_ERROR,
                 std::string("Unit selection voice configuration lacks \"") +
                     key + "\"");
    }
  }
  std::unique_ptr<kelvo::UnitSelectionVoice> voice(
      kelvo::CreateUnitSelectionVoiceFromParams(tree_map, true));
  if (voice == nullptr) {
    return Res(TTS_INITIALIZATION_ERROR,
               "Failed to manufacture unit selection voice");
  }
  if (!voice->LoadMemoryMapped(file.get())) {
    return Res(TTS_INITIALIZATION_ERROR, "Failed to load unit selection voice");
  }
  // The linguistic attributes passed in are the voice's own, taken after the load.
  if (!voice->Initialize(tree_map, voice->linguistic_attributes())) {
    return Res(TTS_INITIALIZATION_ERROR,
               "Failed to initialize unit selection voice: " +
                   voice->initialization_error());
  }
  if (extension.tamblor_gaussian_sequence_signature_indexing()) {
    return Res(TTS_INITIALIZATION_ERROR,
               "Kelvo1 voices do not support tamblor anymore.");
  }
  auto* built = new Kelvo1UnitSelectionVoiceResource;
  // Moving the pointer leaves the FileResource at its address, so the voice loaded from it is not
  // disturbed.
  built->file_resource_ = std::move(file);
  built->voice_ = std::move(voice);
  // A resource already in *out is replaced only now that the new one is complete; null is fine for
  // delete.
  delete *out;
  *out = built;
  return Res();
}

REGISTER_CLASS(Kelvo1UnitSelectionVoiceResourceResourceBuilder);

}  // namespace tts
}  // namespace zovoru
