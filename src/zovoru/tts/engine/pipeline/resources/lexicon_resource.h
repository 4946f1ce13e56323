// The pronunciation lexicon of a voice: one lexicon file of any format,
// loaded against the phonology resource that `phonology_ref` names. The
// resource keeps the file open beside the lexicon (trie lexicons read from
// its bytes).
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_LEXICON_RESOURCE_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_LEXICON_RESOURCE_H_

#include <memory>
#include <string>

#include "zovoru/tts/engine/file/file_resource.h"
#include "zovoru/tts/engine/phonology/lexicon/lexicon.h"
#include "zovoru/tts/engine/pipeline/resources/compound_resource.h"
#include "zovoru/tts/engine/pipeline/resources/lexicon_resource_params.pb.h"
#include "zovoru/vrella3/api/resource_manager.h"

namespace zovoru {
namespace tts {

class LexiconResource
    : public CompoundResource<LexiconResource, LexiconResourceParams,
                              LexiconResource> {
 public:
  ~LexiconResource() override;

  Res Build(const vrella::Params& params,
            const LexiconResourceParams& extension,
            vrella::ResourceManager* mgr, const std::string& prefix,
            LexiconResource** out) override;

  const Lexicon* lexicon() const { return lexicon_.get(); }

 private:
  // The lexicon reads from the file: it is deleted first.
  std::unique_ptr<FileResource> file_resource_;
  std::unique_ptr<Lexicon> lexicon_;
};

typedef LexiconResource LexiconResourceResourceBuilder;

// The lexicon of the resource "combined_lexicon" of the manager (or its
// parents); null, after an ERROR record, when there is none.
const Lexicon* GetLexicon(const vrella::ResourceManager* manager);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_LEXICON_RESOURCE_H_
