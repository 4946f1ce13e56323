// The abstract synthesizer of the Kelvo engine: it holds the parameter
// tree, the lexicon and the linguistic attributes every synthesizer shares,
// declares the interface through which one request is synthesized and turns
// a request's words into the synthesis targets its voice works from.
#ifndef ZOVORU_KELVO_ENGINE_SYNTHESIZER_SYNTHESIZER_H_
#define ZOVORU_KELVO_ENGINE_SYNTHESIZER_SYNTHESIZER_H_

#include <string>

#include "zovoru/kelvo/engine/common/core/project_file.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_attributes.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_builder.h"
#include "zovoru/kelvo/engine/ling_arch/track.h"
#include "zovoru/kelvo/engine/phonology/lexicon/lexicon.h"
#include "zovoru/kelvo/engine/synthesizer/utterance_data.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {

// State of chunk-by-chunk synthesis; each synthesizer derives its own.
class BufferedSynthesisState {
 public:
  virtual ~BufferedSynthesisState() = default;
};

// Gives new, unopened file objects (the caller owns them): plain files for
// the parameter files, memory-mapped ones for lexicons and voices.
class FileResourceFactory {
 public:
  virtual ~FileResourceFactory() = default;
  virtual tts::FileResource* NewFileResource() = 0;
};

// The files and shared objects that the loaders of one project fill and
// share, so that the parameter tree and the lexicon are loaded once. The
// record owns everything in it; lexicons and voices read from memory-mapped
// files keep pointing into the file objects, which therefore live as long
// as the record.
struct ProjectResources {
  ProjectResources() = default;
  ~ProjectResources();
  ProjectResources(const ProjectResources&) = delete;
  ProjectResources& operator=(const ProjectResources&) = delete;

  tts::FileResource* data_file = nullptr;
  tts::FileResource* voice_file = nullptr;
  tts::FileResource* lexicon_file = nullptr;
  tts::FileResource* secondary_voice_file = nullptr;
  Lexicon* lexicon = nullptr;
  TreeMap* params = nullptr;
};

class Synthesizer {
 public:
  Synthesizer() = default;
  virtual ~Synthesizer();
  Synthesizer(const Synthesizer&) = delete;
  Synthesizer& operator=(const Synthesizer&) = delete;

  // Every override runs the base implementation first, then `Synthesize`.
  // The base implementation builds the request's synthesis targets:
  // pronunciations, target items, word features and, when the
  // configuration uses HMM models, the HMM context features.
  virtual bool PrepareSpecification(UtteranceData* request) = 0;
  // True when the request's utterance holds a word other than "sil".
  virtual bool HasNonSilenceWords(const UtteranceData* request) const;
  virtual bool SynthesizeWhole(UtteranceData* request) = 0;
  // The caller owns the state.
  virtual BufferedSynthesisState* InitializeBuffered(
      UtteranceData* request) = 0;
  virtual int SynthesizeChunk(UtteranceData* request, int16_t* buffer,
                              int capacity, BufferedSynthesisState* state) = 0;
  virtual bool Synthesize(UtteranceData* request, int n_best,
                          const Track* copy_track,
                          const LinguisticUtterance* copy_utterance) = 0;
  virtual int OutputSampleRate() const = 0;
  virtual bool LoadVoice(tts::FileResource* voice_file) = 0;
  // Loads the further files a derived class reads from the project besides
  // the voice; `memory_mapped` selects the memory-mapped factory for them.
  virtual bool Load(const ProjectFile& project,
                    FileResourceFactory* plain_factory,
                    FileResourceFactory* mapped_factory, bool memory_mapped,
                    ProjectResources* resources);

  // Loads a lexicon from the opened file and makes it the synthesizer's (a
  // combined lexicon is filtered by the parameters' "language"). The
  // synthesizer keeps the lexicon until ReleaseLoadedLexicon hands it on.
  bool LoadActiveLexicon(tts::FileResource* lexicon_file);
  // Takes the lexicon loaded by LoadActiveLexicon; the caller owns it.
  Lexicon* ReleaseLoadedLexicon() {
    Lexicon* lexicon = loaded_lexicon_;
    loaded_lexicon_ = nullptr;
    return lexicon;
  }

  // Builds the synthesizer the engine parameters name in
  // "synthesis_method": reads and merges the parameter files into the
  // record, compiles the linguistic attributes, loads the lexicon, the
  // derived class's files and the voice. Null after a logged error; the
  // record keeps what was stored in it. The caller owns the result.
  static Synthesizer* LoadProjectFile(const ProjectFile& project,
                                      bool memory_mapped,
                                      ProjectResources* resources,
                                      FileResourceFactory* plain_factory,
                                      FileResourceFactory* mapped_factory);

  // Gives every word of the request its pronunciation through the builder
  // and creates the target items under the phonemes (none under
  // the first phoneme of a diphone voice).
  bool FetchPronunciations(const LinguisticBuilder& builder,
                           UtteranceData* request) const;
  // The builder's target layer, the word features copied to the
  // units and the HMM context features when the configuration calls for
  // them.
  bool AddSpecification(const LinguisticBuilder& builder,
                        UtteranceData* request) const;
  // Creates the linguistic attributes once and compiles them from the
  // parameter tree.
  bool CompileLinguisticAttributes();

  // A new request (the caller owns it) whose utterance is read from a
  // WordID text with header; the utterance is null when the text is bad.
  static UtteranceData* CreateUtteranceData(const std::string& word_id_text);

  const TreeMap* params() const { return params_; }
  const Lexicon* lexicon() const { return lexicon_; }
  const LinguisticAttributes* linguistic_attributes() const {
    return linguistic_attributes_;
  }

 protected:
  // Not owned.
  const TreeMap* params_ = nullptr;
  // Not owned.
  const Lexicon* lexicon_ = nullptr;
  // Owned.
  LinguisticAttributes* linguistic_attributes_ = nullptr;

 private:
  // The lexicon made by the last successful LoadActiveLexicon, handed to
  // the project record or to the caller.
  Lexicon* loaded_lexicon_ = nullptr;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_SYNTHESIZER_SYNTHESIZER_H_
