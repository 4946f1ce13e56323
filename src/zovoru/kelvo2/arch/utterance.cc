/*
 * Implements the parts of the utterance object that manage its record, waveform and user lexicon.
 * Input set through SetInput or AddText lands in the record, from which PopulateUserLexicon later
 * builds lexicon words. The text forms all go through ItemText, so they share one format.
 */
#include "zovoru/kelvo2/arch/utterance.h"

#include "google/protobuf/text_format.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/tts/engine/base/message_copy.h"
#include "zovoru/tts/engine/phonology/base/lexical_word.h"

namespace zovoru {
namespace kelvo {

Utterance::Utterance() = default;

Utterance::Utterance(const UtteranceP& record) {
  tts::CopyOwningEachPart(record, &uttp_);
}

Utterance::~Utterance() { delete waveform_; }

void Utterance::Clear() {
  uttp_.Clear();
  delete waveform_;
  // Without the reset, the destructor or the next set_waveform would delete the same waveform
  // again.
  waveform_ = nullptr;
}

bool Utterance::IsEmpty() const {
  // A speaker name, a waveform or lexicon entries in the input do not count, so an utterance with
  // nothing else is still empty.
  return uttp_.tokens_size() == 0 && uttp_.words_size() == 0 &&
         uttp_.syllables_size() == 0 && uttp_.phonemes_size() == 0 &&
         uttp_.specifications_size() == 0 && uttp_.frames_size() == 0 &&
         uttp_.input().say_size() == 0;
}

void Utterance::SetInput(const tts::Sentence& sentence) {
  tts::CopyOwningEachPart(sentence, uttp_.mutable_input());
}

void Utterance::AddText(const std::string& text) {
  // Creates the input if it is absent and keeps earlier say elements, so repeated calls build up
  // in order.
  uttp_.mutable_input()->add_say()->set_text(text);
}

void Utterance::set_waveform(Waveform* waveform) {
  // The utterance owns what it holds: a waveform replaced by another one is
  // deleted, not dropped.
  if (waveform_ != waveform) delete waveform_;
  // Passing the pointer already held changes nothing; passing null just drops the old waveform.
  waveform_ = waveform;
}

void Utterance::PopulateUserLexicon(const tts::Phonology& phonology) {
  user_lexicon_.SetLegalVowels(phonology.legal_vowels());
  // Reads the input as it stands now, so call this after SetInput.
  for (const tts::LexiconProto::Entry& entry : uttp_.input().entry()) {
    tts::LexicalWord word(phonology.shared_legal_vowels());
    if (!word.FromProto(entry, phonology.language(), phonology.locale())) {
      KELVO_LOG(LogWarn, "Couldn't populate user lexicon with entry: %s",
                entry.id().c_str());
      continue;
    }
    user_lexicon_.AddWord(word);
  }
}

bool Utterance::Load(const std::string& /*path*/) {
  KELVO_LOG_ERROR("Utterance loading not supported on Pellarn.");
  return false;
}

bool Utterance::Save(const std::string& /*path*/) const {
  KELVO_LOG_ERROR("Utterance saving not supported on Pellarn.");
  return false;
}

std::string Utterance::ToString() const { return ItemText(uttp_); }

std::string Utterance::InputToString() const { return ItemText(uttp_.input()); }

std::string Utterance::ItemText(const google::protobuf::Message& message) {
  google::protobuf::TextFormat::Printer printer;
  printer.SetSingleLineMode(true);
  // Prints repeated numbers as "x: 1 x: 2" instead of "x: [1, 2]".
  printer.SetUseShortRepeatedPrimitives(false);
  std::string text;
  printer.PrintToString(message, &text);
  return text;
}

}  // namespace kelvo
}  // namespace zovoru
