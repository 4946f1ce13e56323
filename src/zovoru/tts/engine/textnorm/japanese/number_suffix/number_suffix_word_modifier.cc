/*
 * Walks neighbouring tokens, picks each number followed by a counter, and follows their links to
 * the two words that touch at the boundary. The word ids are split into reading and accent, the
 * readings go through the verbalizer, and the ids are put together again in place. Pairs that
 * cannot be resolved are left as they were.
 */
#include "zovoru/tts/engine/textnorm/japanese/number_suffix/number_suffix_word_modifier.h"

#include "zovoru/tts/engine/textnorm/japanese/base/japanese_text_util.h"

namespace zovoru {
namespace tts {

bool NumberSuffixWordModifier::Init(
    japanese::SuffixWordVerbalizerInterface* verbalizer) {
  // Ownership passes here, so the caller must not delete the verbalizer or give it to another
  // owner.
  verbalizer_.reset(verbalizer);
  return true;
}

bool NumberSuffixWordModifier::IsNumberToken(const std::string& name,
                                             const std::string& features) {
  return japanese::IsNumeralPos(features) &&
         !japanese::IsIndefiniteNumeral(name);
}

void NumberSuffixWordModifier::ParseWordIdOrZero(const std::string& word_id,
                                                 std::string* reading,
                                                 int* accent) {
  if (!japanese::ParseWordId(word_id, reading, accent)) *accent = 0;
}

bool NumberSuffixWordModifier::Modify(Utterance* utterance) const {
  // A null utterance counts as nothing to do, not as a failure.
  if (utterance == nullptr || verbalizer_ == nullptr) return true;
  LinguisticStructure* structure = utterance->mutable_linguistic();
  const int tokens = structure->tokens_size();
  const int words = structure->words_size();
  for (int i = 0; i + 1 < tokens; ++i) {
    const Token& a = structure->tokens(i);
    const Token& b = structure->tokens(i + 1);
    if (!IsNumberToken(a.name(), a.user_features()) ||
        !japanese::IsCounterSuffixPos(b.user_features())) {
      continue;
    }
    // Presence is tested first because an unset child index would read as 0 and point at the first
    // word.
    if (!a.links().has_last_child() || !b.links().has_first_child()) continue;
    const int a_index = a.links().last_child();
    const int b_index = b.links().first_child();
    // Links that name no word are skipped.
    if (a_index < 0 || a_index >= words || b_index < 0 || b_index >= words) {
      continue;
    }
    Word* a_word = structure->mutable_words(a_index);
    Word* b_word = structure->mutable_words(b_index);
    // A silence word has no reading to rewrite, and one on either side drops the pair.
    if (a_word->id() == "sil" || b_word->id() == "sil") continue;
    std::string ra, rb;
    int na = 0, nb = 0;
    ParseWordIdOrZero(a_word->id(), &ra, &na);
    ParseWordIdOrZero(b_word->id(), &rb, &nb);
    std::string x, y;
    verbalizer_->Verbalize(a.name(), b.name(), ra, rb, b.user_features(), &x,
                           &y);
    // Each accent goes back to its own word: さん_0 and ほん_1 may become さん_0 and ぼん_1.
    a_word->set_id(x + "_" + std::to_string(na));
    b_word->set_id(y + "_" + std::to_string(nb));
  }
  return true;
}

}  // namespace tts
}  // namespace zovoru
