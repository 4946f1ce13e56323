#include "zovoru/tts/engine/pipeline/textnorm/pronounce/pronounce_stream.h"

#include "zovoru/tts/engine/utterance/linguistic_structure_helper.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

bool JoinAcrossCut(const Utterance& next, Utterance* utterance) {
  const LinguisticStructure& first = utterance->linguistic();
  const LinguisticStructure& second = next.linguistic();
  if (first.tokens_size() < 1 || second.tokens_size() < 1 ||
      first.syllables_size() > 0 || first.phonemes_size() > 0 ||
      second.syllables_size() > 0 || second.phonemes_size() > 0 ||
      utterance->sentence().say_size() != next.sentence().say_size()) {
    return false;
  }
  // The words of `next` that its opening frame holds come first; every
  // other word names one of its other tokens.
  int skipped = 0;
  while (skipped < second.words_size() &&
         second.words(skipped).links().has_parent() &&
         second.words(skipped).links().parent() == 0) {
    ++skipped;
  }
  for (int w = skipped; w < second.words_size(); ++w) {
    const Links& links = second.words(w).links();
    if (!links.has_parent() || links.parent() < 1 ||
        links.parent() >= second.tokens_size()) {
      return false;
    }
  }
  for (int t = 1; t < second.tokens_size(); ++t) {
    const Links& links = second.tokens(t).links();
    if (links.has_first_child() != links.has_last_child()) return false;
    if (links.has_first_child() &&
        (links.first_child() < skipped ||
         links.last_child() >= second.words_size() ||
         links.first_child() > links.last_child() + 1)) {
      return false;
    }
  }
  Utterance joined = *utterance;
  LinguisticStructureHelper helper(&joined);
  if (!helper.RemoveToken(joined.linguistic().tokens_size() - 1)) return false;
  LinguisticStructure* structure = helper.mutable_structure();
  const int token_offset = structure->tokens_size() - 1;
  const int word_offset = structure->words_size() - skipped;
  for (int t = 1; t < second.tokens_size(); ++t) {
    Token* token = structure->add_tokens();
    *token = second.tokens(t);
    Links* links = token->mutable_links();
    links->set_own_index(t + token_offset);
    if (links->has_first_child()) {
      links->set_first_child(links->first_child() + word_offset);
      links->set_last_child(links->last_child() + word_offset);
    }
  }
  for (int w = skipped; w < second.words_size(); ++w) {
    Word* word = structure->add_words();
    *word = second.words(w);
    Links* links = word->mutable_links();
    links->set_own_index(w + word_offset);
    links->set_parent(links->parent() + token_offset);
  }
  if (next.has_diagnostics()) {
    joined.mutable_diagnostics()->MergeFrom(next.diagnostics());
  }
  *utterance = std::move(joined);
  return true;
}

REGISTER_CLASS(PronounceStream);

}  // namespace tts
}  // namespace zovoru
