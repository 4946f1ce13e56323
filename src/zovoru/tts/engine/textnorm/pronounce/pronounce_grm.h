// Grammar-driven pronunciation: the lexicon chain of Pronounce, with every
// word described as a pronunciation record (PronWord: components, each with
// a rule tag, a lexicon id and phonemes) that two optional grammar rules may
// rewrite: "PARSER_MARKUP" before the phonemes are resolved (to split a word
// into parts or give phonemes directly), "POSTLEXICAL_MARKUP" after (across
// word boundaries). A word left without phonemes whose rule is "LEFT" or
// "RIGHT" is merged into that neighbour.
//
//   PronounceGrm pronounce;
//   if (!pronounce.Init(&phonology, &lexicon, generator, &grammar,
//                       /*lexical_precedence=*/true, nullptr)) ...;
//   if (!pronounce.Apply(&utterance, false)) ...;
//
// The grammar manager is not changed: look-ahead rules that its loader did
// not expand are expanded into a private manager of this algorithm.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_PRONOUNCE_PRONOUNCE_GRM_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_PRONOUNCE_PRONOUNCE_GRM_H_

#include <memory>
#include <string>
#include <vector>

#include "zovoru/tts/engine/textnorm/pronounce/pronounce.h"
#include "zovoru/tts/engine/textnorm/pronounce/pronounce.pb.h"

namespace zovoru {
namespace tts {

class PronounceGrm : public Pronounce {
 public:
  PronounceGrm() : Pronounce("pronounce_grm") {}
  ~PronounceGrm() override = default;

  using Pronounce::Init;
  // Pronounce's Init, the pronunciation id prefix language + "-" + region +
  // ".", and the grammar (may be null). False when a look-ahead rule cannot
  // be expanded.
  bool Init(const Phonology* phonology, const Lexicon* lexicon,
            const PronunciationGenerator* generator,
            const GrmManager* grm_manager, bool lexical_precedence,
            const MultiLexicon* cross_lingual_lexicons);

  // False when a grammar changes the number of words, or a pronunciation
  // record cannot be written into the utterance (which is then unchanged by
  // the fill).
  bool Apply(Utterance* utterance, bool diagnostics) const override;

  // The rule's best rewrite of the message (same type) through its text
  // form; false when there is no grammar, the rule rejects the input or the
  // output does not parse.
  bool RewriteMessage(const std::string& rule,
                      const google::protobuf::Message& input,
                      google::protobuf::Message* output,
                      TextnormDiagnostics* diagnostics) const;

  bool ResolveComponents(Utterance* utterance,
                         const std::vector<LexicalWord>& entries,
                         PronUtterance* records,
                         TextnormDiagnostics* diagnostics) const;
  // Resolves the component at *index of the record; when the record's
  // components are replaced by one generated component, *index becomes 0.
  // True when resolved from a lexicon (or already resolved).
  bool ResolveComponent(const LexicalWord& entry, Utterance* utterance,
                        Word* word, PronWord* record, int* index,
                        TextnormDiagnostics* diagnostics) const;
  // The user lexicon's word of that id, else the standard lexicon's.
  bool GetLexiconWord(const Utterance& utterance, const std::string& id,
                      LexicalWord* entry) const;
  // The generator's entry (true), else the silent entry (false).
  bool GenerateOrSilence(const std::string& spelling, LexicalWord* entry) const;
  // Writes the records into the utterance: all or nothing.
  bool FillUtterance(Utterance* utterance, const PronUtterance& records) const;

  const std::string& pronunciation_id_prefix() const {
    return pronunciation_id_prefix_;
  }
  bool lexical_precedence() const { return lexical_precedence_; }

 private:
  // Expands the rule into the private manager when it is a look-ahead FST.
  bool ExpandLookAheadRule(const GrmManager* grm_manager,
                           const std::string& rule);

  std::string pronunciation_id_prefix_;
  bool lexical_precedence_ = true;
  // Holds the expanded rules when the shared manager kept look-ahead forms.
  std::unique_ptr<GrmManager> private_manager_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_PRONOUNCE_PRONOUNCE_GRM_H_
