// The phonology of a voice, read from a PhonologyDefinitions message file
// (binary, else text) and initialised once; stages share it read-only.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_PHONOLOGY_RESOURCE_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_PHONOLOGY_RESOURCE_H_

#include <memory>
#include <string>
#include <vector>

#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/phonology/base/phonology_defs.pb.h"
#include "zovoru/tts/engine/pipeline/resources/proto_resource.h"
#include "zovoru/tts/engine/pipeline/resources/resource_builder_base.h"
#include "zovoru/vrella3/core/params.pb.h"
#include "zovoru/vrella3/core/res.h"

namespace zovoru {
namespace tts {

// The most bytes that a phonology's language or region code may take. The
// voice's locale made of them names the pronunciation of every word that
// verbalization and pronunciation make ("en-US.0"), so each word carries a
// copy: a code of megabytes would cost every word as much. Codes take two or
// three letters (language tags at most eight a part).
constexpr size_t kMaxPhonologyCodeBytes = 64;

class PhonologyResource : public ProtoResource<PhonologyDefinitions> {
 public:
  // The loader of "PhonologyResourceBuilder": *out receives the phonology.
  static Res LoadFromParams(const vrella::Params& params,
                            const std::vector<std::string>& prefixes,
                            Phonology** out);

  // Builds the phonology from the loaded definitions;
  // TTS_INITIALIZATION_ERROR "Failed to initialize phonology" when they are
  // refused, also when a cluster is longer than the definitions'
  // max_onset_order or max_coda_order (CheckClusterOrders) or the language
  // or region code takes more than kMaxPhonologyCodeBytes (the reason after
  // a colon).
  Res Initialize() override;

  // Loads as every message file does, and keeps the file's path in the
  // phonology, so that what refuses its clusters later (the phonotactic
  // grammar a G2P model builds over them) names the file.
  Res LoadProto(const std::string& prefix,
                const DataSourceParams& source) override;

  std::unique_ptr<Phonology> Release() { return std::move(phonology_); }

 private:
  std::unique_ptr<Phonology> phonology_;
};

// Builds the resource class "Phonology".
class PhonologyResourceBuilder : public vrella::ResourceBuilderBase<Phonology> {
 public:
  PhonologyResourceBuilder();
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_PHONOLOGY_RESOURCE_H_
