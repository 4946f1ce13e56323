// The Kelvo engine's second-generation text front end: normalizes one
// sentence of markup (the Kelvo markup or the public one) through the Sorrin
// module chain into a linguistic utterance for the Kelvo engine's builder.
//
//   SharedVoiceData voice;                     // shared by the voice's users
//   TextNormalizer normalizer;
//   if (!normalizer.Load(&project, &voice, &files, &lexicon_files)) ...;
//   std::unique_ptr<UtteranceData> data(normalizer.Run(sentence));
//
// The text normalizer reads the voice parameters ("DataParamsFile") and the
// Kelvo lexicon ("ActiveLexicon") into the shared voice data, which its
// caller owns; the Sorrin system owns the module chain and a lexicon adapter
// over the Kelvo lexicon. One caller at a time.
#ifndef ZOVORU_KELVO_ENGINE_TEXT_NORMALIZER_SORRIN_TEXT_NORMALIZER_H_
#define ZOVORU_KELVO_ENGINE_TEXT_NORMALIZER_SORRIN_TEXT_NORMALIZER_H_

#include <memory>

#include "zovoru/kelvo/engine/common/core/project_file.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/phonology/lexicon/lexicon.h"
#include "zovoru/kelvo/engine/synthesizer/utterance_data.h"
#include "zovoru/kelvo/engine/text_normalizer/core/lexicon_adapter.h"
#include "zovoru/kelvo/public/drennickcorv_markup.pb.h"
#include "zovoru/kelvo2/controller/file_resource_factory.h"
#include "zovoru/kelvo2/controller/tts_system.h"
#include "zovoru/tts/public/tts_markup.pb.h"

namespace zovoru {
namespace kelvo {

// Voice data shared by the users of one voice; the caller owns it and its
// contents (the normalizer only fills null members).
struct SharedVoiceData {
  // Open while the lexicon lives: the lexicon reads from it.
  tts::FileResource* lexicon_file = nullptr;
  Lexicon* lexicon = nullptr;
  TreeMap* params = nullptr;
};

// Owns the module chain and the lexicon adapter; runs one sentence.
class Sorrin {
 public:
  Sorrin() = default;
  Sorrin(const Sorrin&) = delete;
  Sorrin& operator=(const Sorrin&) = delete;
  ~Sorrin();

  // Keeps only the Sorrin module names of the project's "modules" (in their
  // order), loads the chain over an adapter of `lexicon` and initialises the
  // adapter with `params`.
  bool Load(ProjectFile* project, FileResourceFactory* file_factory,
            FileResourceFactory* second_factory, TreeMap* params,
            Lexicon* lexicon);
  // Exactly one of the two sentences is given; fills `data`'s linguistic
  // utterance.
  bool Run(const markup::Sentence* kelvo_sentence,
           const tts::Sentence* sentence, UtteranceData* data);

  TTSSystem* tts() const { return tts_; }

 private:
  TTSSystem* tts_ = nullptr;
  LexiconAdapter* lexicon_adapter_ = nullptr;
  bool sorrin_prons_ = true;
};

class TextNormalizer {
 public:
  TextNormalizer() = default;
  TextNormalizer(const TextNormalizer&) = delete;
  TextNormalizer& operator=(const TextNormalizer&) = delete;
  virtual ~TextNormalizer();

  // Reads the parameters (again) and, when the shared data has none yet, the
  // lexicon (from `second_factory`'s file object), then loads a new Sorrin
  // system.
  bool Load(ProjectFile* project, SharedVoiceData* shared,
            FileResourceFactory* file_factory,
            FileResourceFactory* second_factory);
  // A new request bundle, owned by the caller, or null (logged). Null also
  // before a successful Load.
  UtteranceData* Run(const markup::Sentence& sentence);
  UtteranceData* Run(const tts::Sentence& sentence);
  // Loads the Kelvo lexicon from the open file; a combined lexicon keeps
  // only the pronunciations of the parameters' "language".
  bool LoadLexicon(tts::FileResource* file);

  Lexicon* lexicon() const { return lexicon_; }
  void set_lexicon(Lexicon* lexicon) { lexicon_ = lexicon; }
  TreeMap* params() const { return params_; }
  void set_params(TreeMap* params) { params_ = params; }
  Sorrin* sorrin() const { return sorrin_; }

 private:
  UtteranceData* Run(const markup::Sentence* kelvo_sentence,
                     const tts::Sentence* sentence);

  Lexicon* lexicon_ = nullptr;
  TreeMap* params_ = nullptr;
  Sorrin* sorrin_ = nullptr;
  bool loaded_ = false;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_TEXT_NORMALIZER_SORRIN_TEXT_NORMALIZER_H_
