// Decoding with a trained grapheme-to-phoneme model, and the word and
// phone error rates of a model on held-out words.
//
// The decoder follows the engine's reader: the spelling becomes a linear
// acceptor over the grapheme symbols (unknown characters skipped), which is
// composed with the model and, when given, with a phonotactic grammar over
// the phoneme symbols; the best path's output labels are the phonemes.
#ifndef VOICEDATA_G2P_G2P_EVALUATION_H_
#define VOICEDATA_G2P_G2P_EVALUATION_H_

#include <fst/fstlib.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace voicedata {

class G2pModelDecoder {
 public:
  // Reads a model file; false with `error` set when it cannot be read or
  // lacks a symbol table.
  bool Load(const std::string& path, std::string* error);
  // Takes a copy of a model held in memory.
  bool Set(const fst::StdFst& model, std::string* error);

  // The phonemes of the best path (empty when none); `grammar`, when not
  // null, is an acceptor over the model's phoneme labels.
  bool Decode(const std::string& spelling, const fst::StdFst* grammar,
              std::vector<std::string>* phonemes) const;

  const fst::SymbolTable* phoneme_symbols() const {
    return model_ == nullptr ? nullptr : model_->OutputSymbols();
  }

 private:
  std::unique_ptr<fst::StdConstFst> model_;
};

// The number of insertions, deletions and substitutions that turn one
// sequence into the other.
int EditDistance(const std::vector<std::string>& a,
                 const std::vector<std::string>& b);

struct G2pErrorRates {
  int words = 0;
  int word_errors = 0;
  long phones = 0;
  long phone_errors = 0;
  double word_error_rate() const {
    return words == 0 ? 0.0 : static_cast<double>(word_errors) / words;
  }
  double phone_error_rate() const {
    return phones == 0 ? 0.0 : static_cast<double>(phone_errors) / phones;
  }
};

// Scores `generate` on held-out spellings. A word is right when the output
// equals one of its pronunciations; its phone errors are the edit distance
// to the closest pronunciation, over that pronunciation's length.
G2pErrorRates EvaluateG2p(
    const std::map<std::string, std::vector<std::vector<std::string>>>& test,
    const std::function<bool(const std::string&, std::vector<std::string>*)>&
        generate);

}  // namespace voicedata

#endif  // VOICEDATA_G2P_G2P_EVALUATION_H_
