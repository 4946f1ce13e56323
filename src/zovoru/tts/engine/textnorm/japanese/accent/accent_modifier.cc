/*
 * Builds labeler inputs from the words of an utterance and writes the returned accents back into
 * the word ids and phrase-start flags. Modify checks the "sil" frame, asks the labeler about the
 * words between, and applies the labels by position. The label count is checked before the first
 * label is applied, but a malformed label is found only on reaching its word, so earlier words
 * stay rewritten.
 */
#include "zovoru/tts/engine/textnorm/japanese/accent/accent_modifier.h"

#include <google/protobuf/text_format.h>

#include <string>

#include "base/logging.h"
#include "zovoru/tts/engine/textnorm/japanese/base/japanese_text_util.h"

namespace zovoru {
namespace tts {
namespace japanese {

AccentLabelerInput AccentModifier::MakeInput(
    const LinguisticStructure& structure, int i) {
  AccentLabelerInput input;
  input.surface = "*";
  input.features = "*";
  const Word& word = structure.words(i);
  const int parent = word.links().has_parent() ? word.links().parent() : -1;
  // A word whose token link names no token has no token text.
  if (parent >= 0 && parent < structure.tokens_size()) {
    const Token& token = structure.tokens(parent);
    const int first =
        token.links().has_first_child() ? token.links().first_child() : -1;
    const int last =
        token.links().has_last_child() ? token.links().last_child() : -1;
    // Only the first word of a token carries its text. The features describe the whole token, so
    // they are passed on only when its first and last child are the same.
    if (first == i) input.surface = token.name();
    if (first == last && token.has_user_features() &&
        !token.user_features().empty()) {
      input.features = token.user_features();
    }
  }
  std::string reading;
  int accent = 0;
  if (word.id() == "sil") {
    input.reading = "*";
    input.accent_type = "*";
  } else if (ParseWordId(word.id(), &reading, &accent)) {
    input.reading = reading;
    input.accent_type = std::to_string(accent);
  } else {
    input.reading = word.id();
    input.accent_type = "*";
  }
  return input;
}

bool AccentModifier::Modify(Utterance* utterance) const {
  if (utterance == nullptr) {
    LOG(ERROR) << "Found null Utterance object.";
    return false;
  }
  // This call creates the submessage when it is absent, so even a rejected utterance ends up with
  // one.
  LinguisticStructure* structure = utterance->mutable_linguistic();
  const int n = structure->words_size();
  if (n < 2 || structure->words(0).id() != "sil" ||
      structure->words(n - 1).id() != "sil") {
    std::string dump;
    google::protobuf::TextFormat::PrintToString(*utterance, &dump);
    LOG(ERROR) << "Utterance should begin and end with "
               << "sil"
               << "." << dump;
    return false;
  }
  // A lone word starts its phrase without the labeler being asked and keeps its id.
  if (n == 3) {
    structure->mutable_words(1)->set_pitch_accent_phrase_start(true);
    return true;
  }
  if (labeler_ == nullptr) return true;
  std::vector<AccentLabelerInput> inputs;
  for (int i = 1; i < n - 1; ++i) inputs.push_back(MakeInput(*structure, i));
  std::vector<std::string> labels;
  labeler_->Label(inputs, &labels);
  if (static_cast<int>(labels.size()) != n - 2) return true;
  for (int i = 1; i < n - 1; ++i) {
    Word* word = structure->mutable_words(i);
    // Inner silences were sent too, which keeps labels[i - 1] lined up with word i; their labels
    // are dropped unparsed.
    if (word->id() == "sil") continue;
    const std::string& label = labels[i - 1];
    std::string tag;
    int accent = 0;
    if (!ParseAccentLabel(label, &tag, &accent)) {
      LOG(ERROR) << "Malformed accent type [" << label << "]";
      return false;
    }
    std::string base;
    int unused = 0;
    // Strips the old accent so that はし_2 with a new accent 1 becomes はし_1, not はし_2_1.
    if (!ParseWordId(word->id(), &base, &unused)) base = word->id();
    word->set_id(base + "_" + std::to_string(accent));
    word->set_pitch_accent_phrase_start(tag == "B");
  }
  return true;
}

}  // namespace japanese
}  // namespace tts
}  // namespace zovoru
