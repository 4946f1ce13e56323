// A morphological lexicon that is read from, and written to, a pack file.
#ifndef ZOVORU_TTS_ENGINE_NLP_MORPHOLOGY_MORPHOLOGICAL_LEXICON_H_
#define ZOVORU_TTS_ENGINE_NLP_MORPHOLOGY_MORPHOLOGICAL_LEXICON_H_

#include "nlp/morphology/lexicon.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace tts {
namespace nlp {
namespace morphology {

class MorphologicalLexicon : public ::nlp::morphology::Lexicon {
 public:
  virtual bool Load(FileResource* resource) = 0;
  virtual bool Save(FileResource* resource) const = 0;
};

}  // namespace morphology
}  // namespace nlp
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_NLP_MORPHOLOGY_MORPHOLOGICAL_LEXICON_H_
