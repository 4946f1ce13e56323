// The grapheme-to-phoneme model of the engine: a weighted transducer from
// graphemes (single UTF-8 characters; conjoining jamo for Korean) to phoneme
// names, read from one FST file that carries both symbol tables. The best
// path is taken after the output has been restricted by the phonotactic
// grammar of the language's phonology.
#ifndef ZOVORU_TTS_ENGINE_PHONOLOGY_G2P_FST_G2P_H_
#define ZOVORU_TTS_ENGINE_PHONOLOGY_G2P_FST_G2P_H_

#include <memory>
#include <string>
#include <vector>

#include "base/logging.h"
#include "zovoru/tts/engine/phonology/g2p/g2p.h"
// OpenFst after the engine's logging.
#include <fst/fstlib.h>

namespace zovoru {
namespace tts {

// The transducer and its two symbol tables. Decoding keeps its machines
// local to the call.
class FstG2pDecoder {
 public:
  // Korean spellings are decomposed into jamo when the locale is exactly
  // "ko-KR".
  explicit FstG2pDecoder(const std::string& locale);

  // Reads one FST of any registered type from the file's current position.
  // A const FST from the host's in-memory file table is used in place, each
  // state checked when a decode first reaches it (a decode that meets a bad
  // one fails); anything else is kept as an immutable copy, checked whole.
  // False after an ERROR record when nothing was read or a symbol table is
  // missing.
  bool Load(FileResource* file);

  // Appends the phonemes of the best path of spelling ∘ transducer (∘
  // grammar, when given). Unknown graphemes are dropped with skip_unknown,
  // otherwise they fail the call. True also when no path exists. The
  // search charges the budget of work current on the thread (that of the
  // piece of text the word belongs to; text_work_budget.h), or a fresh one
  // outside every budget's scope, with the states and arcs it visits: false
  // once it is spent, with the piece's one record naming the model.
  bool Decode(const std::string& spelling, bool skip_unknown,
              const fst::StdFst* grammar,
              std::vector<std::string>* phonemes) const;
  bool Decode(const std::string& spelling, bool skip_unknown,
              std::vector<std::string>* phonemes) const {
    return Decode(spelling, skip_unknown, nullptr, phonemes);
  }

  // The linear acceptor of the spelling's grapheme labels into the (empty)
  // acceptor.
  bool BuildInputAcceptor(const std::string& spelling, bool skip_unknown,
                          fst::StdMutableFst* acceptor) const;

  const fst::StdFst* transducer() const { return transducer_.get(); }
  const fst::SymbolTable* grapheme_symbols() const { return graphemes_; }
  const fst::SymbolTable* phoneme_symbols() const { return phonemes_; }
  // The path of the file last loaded.
  const std::string& path() const { return path_; }

 private:
  // The name under which decodes charge the budget, which its record gives.
  std::string SpentWhat() const;

  std::unique_ptr<const fst::StdFst> transducer_;
  std::string path_;
  const fst::SymbolTable* graphemes_ = nullptr;  // owned by the transducer
  const fst::SymbolTable* phonemes_ = nullptr;   // owned by the transducer
  const bool korean_;
};

class FstG2p : public G2p {
 public:
  FstG2p() = default;
  ~FstG2p() override = default;

  // A new decoder for the phonology's locale reads the file; then the
  // phonotactic grammar is built over its phoneme table. May be called
  // again.
  bool Load(FileResource* file, const Phonology& phonology) override;
  // Clears the list, then decodes with unknown graphemes skipped and the
  // phonotactic grammar applied.
  bool Generate(const std::string& spelling,
                std::vector<std::string>* phonemes) const override;

  const FstG2pDecoder* decoder() const { return decoder_.get(); }
  std::string path() const override {
    return decoder_ != nullptr ? decoder_->path() : std::string();
  }

 private:
  std::unique_ptr<FstG2pDecoder> decoder_;
  fst::StdVectorFst grammar_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PHONOLOGY_G2P_FST_G2P_H_
