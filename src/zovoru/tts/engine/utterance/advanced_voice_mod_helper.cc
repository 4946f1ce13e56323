/*
 * Copies voice modifications from say elements to the words made from them, and can add a duration
 * span over the inner words of an utterance. Dispatch follows the links from word to token to say
 * and filters the advanced entries by word position. A span is a pair of entries, one on its first
 * word and one on its last, tied together by a shared id from NextSpanId.
 */
#include "zovoru/tts/engine/utterance/advanced_voice_mod_helper.h"

#include "zovoru/tts/engine/base/message_copy.h"
#include "zovoru/tts/engine/utterance/linguistic_structure_helper.h"

namespace zovoru {
namespace tts {
namespace {

// The parent position of links, or -1 when it is absent.
int32 ParentOf(const Links& links) {
  return links.has_parent() ? links.parent() : -1;
}

}  // namespace

bool AdvancedVoiceModHelper::DispatchVoiceModToWords(Utterance* utterance) {
  LinguisticStructureHelper helper(utterance);
  LinguisticStructure* structure = helper.mutable_structure();
  const Sentence& sentence = utterance->sentence();
  for (int i = 0; i < structure->words_size(); ++i) {
    Word* word = structure->mutable_words(i);
    const int32 token_index = ParentOf(word->links());
    // A missing link arrives here as -1, so one range check covers absent, negative and too large
    // positions. The word then keeps the voice_mod it had.
    if (token_index < 0 || token_index >= structure->tokens_size()) continue;
    const int32 say_index = ParentOf(structure->tokens(token_index).links());
    // A token whose parent names no say element has no source to copy from.
    if (say_index < 0 || say_index >= sentence.say_size()) continue;
    DispatchVoiceModToWord(sentence.say(say_index), i, word);
  }
  return true;
}

void AdvancedVoiceModHelper::DispatchVoiceModToWord(const Say& say,
                                                    int word_index,
                                                    Word* word) {
  if (!say.has_voicemod()) return;
  const VoiceMod& source = say.voicemod();
  VoiceMod* target = word->mutable_voice_mod();
  CopyOwningEachPart(source, target);
  // The plain factors stay from the full copy, while the advanced list is rebuilt from the entries
  // for this word, in source order.
  target->clear_advanced();
  for (const AdvancedVoiceMod& entry : source.advanced()) {
    if (entry.word_index() == word_index || entry.word_index() == -1) {
      CopyOwningEachPart(entry, target->add_advanced());
    }
  }
  // A size of 0 means that no field is set, for example when the source held nothing but entries
  // for other words. The empty record is removed so that has_voice_mod() stays false.
  if (target->ByteSizeLong() == 0) word->clear_voice_mod();
}

uint32 AdvancedVoiceModHelper::NextSpanId() const {
  // Tells "no entries" from "largest id is 0": the first gives 0, the second gives 1.
  bool found = false;
  uint32 largest = 0;
  if (!utterance_->has_linguistic()) return 0;
  for (const Word& word : utterance_->linguistic().words()) {
    if (!word.has_voice_mod()) continue;
    for (const AdvancedVoiceMod& entry : word.voice_mod().advanced()) {
      if (!found || entry.span_id() > largest) largest = entry.span_id();
      found = true;
    }
  }
  return found ? largest + 1 : 0;
}

void AdvancedVoiceModHelper::AddDurationSpan(float value) {
  if (!utterance_->has_linguistic()) return;
  LinguisticStructure* structure = utterance_->mutable_linguistic();
  const int word_count = structure->words_size();
  if (word_count < 3) return;
  // The id is taken before the new entries exist; otherwise the fresh entry, whose span_id reads
  // as 0, would be counted and the first span would get 1.
  const uint32 span_id = NextSpanId();
  AdvancedVoiceMod* start =
      structure->mutable_words(1)->mutable_voice_mod()->add_advanced();
  start->set_span_id(span_id);
  SetConstantDurationOperator(value, start);
  // With exactly 3 words, word_count - 2 is 1, so both entries land on the same word. The start
  // pointer stays valid because growing a repeated message field does not move its elements.
  AdvancedVoiceMod* end = structure->mutable_words(word_count - 2)
                              ->mutable_voice_mod()
                              ->add_advanced();
  end->set_span_id(span_id);
  SetSpanBounds(start, end);
}

// Two samples with the same value, at times 0 and 0.999, keep the factor constant. The start entry
// alone gets them; the end entry carries just the id and its bounds.
void AdvancedVoiceModHelper::SetConstantDurationOperator(
    float value, AdvancedVoiceMod* entry) {
  entry->set_factor(DURATION);
  entry->set_transform(OPERATOR);
  TimeValueFunctionSamples* first = entry->add_operator_params();
  first->set_time(0.0f);
  first->set_value(value);
  TimeValueFunctionSamples* last = entry->add_operator_params();
  last->set_time(0.999f);
  last->set_value(value);
}

void AdvancedVoiceModHelper::SetSpanBounds(AdvancedVoiceMod* start,
                                           AdvancedVoiceMod* end) const {
  const int word_count = utterance_->linguistic().words_size();
  start->set_item(WORD);
  start->set_word_index(1);
  start->set_interval(SPAN_START);
  end->set_item(WORD);
  end->set_word_index(word_count - 2);
  end->set_interval(SPAN_END);
}

}  // namespace tts
}  // namespace zovoru
