#include "zovoru/tts/engine/pipeline/resources/phonology_resource.h"

#include <memory>
#include <string>
#include <utility>

#include "zovoru/portable/compat/file/base/compat_file.h"
#include "zovoru/tts/engine/phonology/base/phonotactic_grammar.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res PhonologyResource::LoadFromParams(const vrella::Params& params,
                                      const std::vector<std::string>& prefixes,
                                      Phonology** out) {
  return LoadMessageFileResource<PhonologyResource>(params, prefixes, out);
}

Res PhonologyResource::Initialize() {
  // No onset or coda may be longer than the file's own orders allow: the
  // syllabifier never takes one, and the phonotactic grammar of such
  // clusters may grow exponentially.
  for (const auto& code : {std::make_pair("language", &message_->language()),
                           std::make_pair("region", &message_->region())}) {
    if (code.second->size() > kMaxPhonologyCodeBytes) {
      return Res(TTS_INITIALIZATION_ERROR,
                 std::string("Failed to initialize phonology: its ") +
                     code.first + " code takes " +
                     std::to_string(code.second->size()) +
                     " bytes, more than the " +
                     std::to_string(kMaxPhonologyCodeBytes) +
                     " that it may take (every word's pronunciation is "
                     "named by it)");
    }
  }
  std::string error;
  if (!CheckClusterOrders(*message_, &error)) {
    return Res(TTS_INITIALIZATION_ERROR,
               "Failed to initialize phonology: " + error);
  }
  // The phonology keeps the record read from the file (without the fields
  // its schema does not know), not a copy, and hands it on to the
  // syllabifiers, stress assigners and generators built over it.
  std::shared_ptr<const PhonologyDefinitions> definitions(message_.release());
  phonology_.reset(new Phonology);
  if (!phonology_->Init(std::move(definitions))) {
    return Res(TTS_INITIALIZATION_ERROR, "Failed to initialize phonology");
  }
  return Res();
}

Res PhonologyResource::LoadProto(const std::string& prefix,
                                 const DataSourceParams& source) {
  const Res res =
      ProtoResource<PhonologyDefinitions>::LoadProto(prefix, source);
  if (res.code() >= 0 && phonology_ != nullptr) {
    phonology_->set_source_path(file::JoinPath(prefix, source.path()));
  }
  return res;
}

PhonologyResourceBuilder::PhonologyResourceBuilder()
    : ResourceBuilderBase("Phonology", &PhonologyResource::LoadFromParams) {}

REGISTER_CLASS(PhonologyResourceBuilder);

}  // namespace tts
}  // namespace zovoru
