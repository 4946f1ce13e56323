/*
 * Builds an HMM voice from a configuration resource and a voice file. The configuration is looked
 * up first, because its tree map both picks the factory and feeds the load; the file's header and
 * storage kind are then checked before a voice is made. File and voice stay in local owners until
 * loading succeeds, so each early return frees them and leaves *out untouched.
 */
#include "zovoru/tts/engine/pipeline/resources/hmm_voice_resource.h"

#include <string>

#include "base/logging.h"
#include "strings/strcat.h"
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/embedded_voice_factory.h"
#include "zovoru/kelvo/engine/hmm/synthesizer_common/abstract_voice_factory.h"
#include "zovoru/kelvo/engine/synthesizer/voice_info.h"
#include "zovoru/tts/engine/pipeline/core/data_source.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/resources/treemap_config_resource.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

HmmVoiceResource::~HmmVoiceResource() {
  voice.reset();
  file_resource.reset();
}

Res HmmVoiceResource::Build(const vrella::Params& /*params*/,
                            const HmmVoiceResourceParams& extension,
                            vrella::ResourceManager* mgr,
                            const std::string& prefix, HmmVoiceResource** out) {
  const TreeMapConfigResource* config = nullptr;
  Res res = mgr->GetResource(extension.treemap_config_ref(), &config);
  if (res.code() != 0) return res;
  const kelvo::TreeMap& tree_map = config->tree_map;
  bool embedded = false;
  if (tree_map.Contains("synthesis_method")) {
    const kelvo::Val* method = tree_map.Get("synthesis_method");
    // The type is tested first, so AsString is reached just for string values; a number under this
    // key leaves `embedded` false.
    embedded = method->type == kelvo::Val::STRING &&
               method->AsString() == "embedded_hmm";
  }
  std::unique_ptr<FileResource> file(
      OpenDataSource(prefix, extension.data_source()));
  if (file == nullptr) {
    return Res(TTS_INITIALIZATION_ERROR,
               StrCat("Cannot open \"", extension.data_source().path(),
                      "\" for reading"));
  }
  kelvo::VoiceInfo info(kelvo::VoiceInfo::VOICE_TYPE_UNKNOWN);
  const int type = info.ReadHeader(file.get());
  if (type != kelvo::VoiceInfo::VOICE_TYPE_HMM &&
      type != kelvo::VoiceInfo::VOICE_TYPE_COMPRESSED_HMM) {
    return Res(TTS_INITIALIZATION_ERROR, "Expecting HMM voice");
  }
  // A storage kind that no voice class reads is refused with its field.
  int kind = 0;
  std::string fault;
  // A false result with an empty fault is not refused here: the factory below decides, and a null
  // voice gives its own error.
  if (!kelvo::hmm::PeekVoiceCompressionKind(file.get(), &kind, &fault) &&
      !fault.empty()) {
    LOG(ERROR) << fault;
    return Res(TTS_INITIALIZATION_ERROR, fault);
  }
  std::unique_ptr<kelvo::hmm::HmmVoice> hmm_voice(
      embedded
          ? kelvo::hmm::embedded::AbstractVoiceFactory::CreateVoice(file.get())
          : kelvo::hmm::AbstractVoiceFactory::CreateVoice(file.get()));
  if (hmm_voice == nullptr) {
    return Res(TTS_INITIALIZATION_ERROR, "Failed to manufacture HMM voice");
  }
  // The callback borrows `config` by raw pointer and owns nothing, so it must be removed before
  // the voice outlives this call.
  hmm_voice->set_settings_source(
      [config](const std::string& path) { return config->SourceOf(path); });
  const bool loaded = hmm_voice->Load(file.get(), &tree_map);
  // The configuration is asked only while the voice loads.
  hmm_voice->set_settings_source(nullptr);
  if (!loaded) {
    // Where the engine's records are kept from the page, this record says
    // why (it holds paths and settings only).
    if (!hmm_voice->load_refusal().empty()) {
      LOG(ERROR) << hmm_voice->load_refusal();
    }
    return Res(TTS_INITIALIZATION_ERROR, "Failed to load HMM voice");
  }
  auto built = std::make_unique<HmmVoiceResource>();
  built->voice = std::move(hmm_voice);
  // Moving the unique_ptr leaves the FileResource at its address, so a pointer the voice took
  // during Load stays valid.
  built->file_resource = std::move(file);
  // The caller must pass *out as null or as an owned heap object, since the old value is deleted.
  delete *out;
  *out = built.release();
  return Res();
}

REGISTER_CLASS(HmmVoiceResourceResourceBuilder);

}  // namespace tts
}  // namespace zovoru
