/*
 * Flattens an utterance into strings by walking its linked lists: words link down to syllables and
 * up to tokens, and syllables link down to phonemes. Most functions collect the parts in a vector
 * and join them at the end, so separators stand only between parts. The phoneme functions build on
 * one another, from syllable to range to word or whole utterance. Sentence text comes from the
 * markup instead and needs the lexicon for words without a token name.
 */
#include "zovoru/tts/engine/utterance/utterance_string_util.h"

#include <algorithm>

#include "base/logging.h"
#include "strings/join.h"
#include "zovoru/tts/engine/phonology/base/lexical_word.h"

namespace zovoru {
namespace tts {
namespace {

std::string Join(const std::vector<std::string>& parts, StringPiece separator) {
  return JoinWithSeparator(parts.begin(), parts.end(), separator);
}

}  // namespace

// Presence is tested before the value, because an unset in_domain would otherwise read as its
// default and pass for a decision.
bool IsOutOfDomain(const Utterance& utterance) {
  if (!utterance.has_statistical_concatenative_data() ||
      !utterance.statistical_concatenative_data().has_in_domain()) {
    return true;
  }
  return !utterance.statistical_concatenative_data().in_domain();
}

std::string GetSyllablePhonemes(const Utterance& utterance,
                                const Syllable& syllable) {
  const LinguisticStructure& s = utterance.linguistic();
  std::vector<std::string> parts;
  const int last = syllable.links().last_child();
  // The range is clamped to the phoneme list at both ends. With 9 phonemes, links 5 to 40 give
  // phonemes 5 to 8, and a last child of -1 gives none.
  for (int i = std::max(syllable.links().first_child(), 0);
       i <= last && i < s.phonemes_size(); ++i) {
    const Phoneme& phoneme = s.phonemes(i);
    std::string part = phoneme.name();
    // An unset stress (-1) gets no digit: "a-1" would read back as the
    // phoneme "a-" with stress 1.
    if (phoneme.vowel() && syllable.stress() != UNSPECIFIED_STRESS) {
      part += std::to_string(static_cast<int>(syllable.stress()));
    }
    parts.push_back(part);
  }
  return Join(parts, " ");
}

std::string GetSyllabifiedPhonemes(const Utterance& utterance, int first,
                                   int last) {
  const LinguisticStructure& s = utterance.linguistic();
  // Unlike phoneme links, a bad syllable range is refused as a whole: with 5 syllables, 0 to 5
  // gives an empty string and not the five that exist.
  if (last < first || last >= s.syllables_size() || first < 0) return "";
  std::vector<std::string> parts;
  for (int i = first; i <= last; ++i) {
    parts.push_back(GetSyllablePhonemes(utterance, s.syllables(i)));
  }
  return Join(parts, " . ");
}

std::string GetSyllabifiedPhonemes(const Utterance& utterance) {
  // Without syllables this passes 0 and -1, which the range check turns into an empty string.
  return GetSyllabifiedPhonemes(utterance, 0,
                                utterance.linguistic().syllables_size() - 1);
}

std::string GetSyllabifiedPhonemes(const Utterance& utterance,
                                   const Word& word) {
  return GetSyllabifiedPhonemes(utterance, word.links().first_child(),
                                word.links().last_child());
}

std::vector<std::string> GetWordIds(const Utterance& utterance) {
  std::vector<std::string> ids;
  for (const Word& word : utterance.linguistic().words()) {
    ids.push_back(word.id());
  }
  return ids;
}

std::string GetWordIdString(const Utterance& utterance) {
  return Join(GetWordIds(utterance), " ");
}

// Sources are tried in turn, and an empty one falls through to the next just like an absent one.
// The cut at "_" applies to whichever source was used: the id "the_det" gives "the", and a text
// that starts with "_" becomes empty.
std::string GetWordText(const Word& word, const Token& token, bool semiotic) {
  if (word.id() == "sil") return "";
  std::string text;
  if (!semiotic && token.has_name()) text = token.name();
  if (text.empty() && word.has_spelling()) text = word.spelling();
  if (text.empty()) text = word.id();
  const size_t underscore = text.find('_');
  if (underscore != std::string::npos) text.resize(underscore);
  return text;
}

std::string GetWordsText(const Utterance& utterance, bool add_spaces) {
  const LinguisticStructure& s = utterance.linguistic();
  std::vector<std::string> texts;
  for (const Word& word : s.words()) {
    // -1 stands for an absent link, so the single range check below covers both a missing and an
    // out-of-range parent.
    const int parent = word.links().has_parent() ? word.links().parent() : -1;
    // A word without a token has no text to give.
    if (parent < 0 || parent >= s.tokens_size()) continue;
    const Token& token = s.tokens(parent);
    std::string text;
    // There is no default case: a type not listed leaves the text empty, and the word is then
    // dropped.
    switch (token.type()) {
      case Token::WORD:
      case Token::HOMOGRAPH:
      case Token::EXL:
        text = GetWordText(word, token, false);
        break;
      case Token::SEMIOTIC_CLASS:
      case Token::WORD_NEEDS_VERBALIZATION:
        // The token's name is passed over here, so that each word under the token gives its own
        // spelling or id.
        text = GetWordText(word, token, true);
        break;
      case Token::PUNCT:
        // Taken as it is, without the cut at "_" or the test for a pause word.
        text = token.name();
        break;
    }
    // Dropping empty texts before the join keeps pause words from leaving doubled blanks.
    if (!text.empty()) texts.push_back(text);
  }
  return Join(texts, add_spaces ? " " : "");
}

std::string GetWordsText(const Utterance& utterance) {
  return GetWordsText(utterance, true);
}

// Parts gather in a local vector and *text is assigned only after the last one succeeds, which is
// what keeps it unchanged on failure. A sentence without say elements succeeds with an empty
// string.
bool GetSentenceText(const Utterance& utterance, const Lexicon& lexicon,
                     std::string* text) {
  std::vector<std::string> parts;
  for (const Say& say : utterance.sentence().say()) {
    if (say.has_text()) {
      parts.push_back(say.text());
      continue;
    }
    if (say.word_sequence_size() == 0) {
      LOG(ERROR) << "Could not find text or word_sequence fields on Say proto: "
                 << say.DebugString();
      return false;
    }
    for (const MarkupWord& markup : say.word_sequence()) {
      // A token name makes the lookup unnecessary, so such a word may have an id that the lexicon
      // lacks.
      if (markup.has_token_name()) {
        parts.push_back(markup.token_name());
        continue;
      }
      LexicalWord word;
      if (!lexicon.GetWord(markup.id(), &word)) {
        LOG(ERROR) << "Could not find word id in lexicon: " << markup.id();
        return false;
      }
      parts.push_back(word.GetFirstSpelling());
    }
  }
  *text = Join(parts, " ");
  return true;
}

}  // namespace tts
}  // namespace zovoru
