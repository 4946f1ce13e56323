#include "zovoru/tts/engine/textnorm/pronounce/english_pronounce.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "zovoru/tts/engine/textnorm/base/diagnostics_log.h"

namespace zovoru {
namespace tts {
namespace {

// The endings read by parts, longest first where one ends another.
const char* const kEndings[] = {"n't", "'s", "'re", "'ll", "'d", "'ve", "'m"};

// A pronunciation text cut into syllables of phones.
typedef std::vector<std::vector<std::string>> Syllables;

Syllables SyllablesOf(const std::string& text) {
  Syllables syllables(1);
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find(' ', at), text.size());
    const std::string phone = text.substr(at, end - at);
    if (phone == ".") {
      syllables.emplace_back();
    } else if (!phone.empty()) {
      syllables.back().push_back(phone);
    }
    at = end + 1;
  }
  return syllables;
}

std::string TextOf(const Syllables& syllables) {
  std::string text;
  for (const std::vector<std::string>& syllable : syllables) {
    if (syllable.empty()) continue;
    if (!text.empty()) text += " . ";
    for (size_t i = 0; i < syllable.size(); ++i) {
      if (i > 0) text += ' ';
      text += syllable[i];
    }
  }
  return text;
}

// A vowel carries its stress digit.
bool IsVowel(const std::string& phone) {
  return !phone.empty() && phone.back() >= '0' && phone.back() <= '9';
}

bool IsOneOf(const std::string& phone, const char* const* set, size_t n) {
  return std::find(set, set + n, phone) != set + n;
}

// The host's syllables with the ending's sound after them.
bool AddEnding(const std::string& ending, Syllables* syllables) {
  static const char* const kSibilants[] = {"s", "z", "sh", "zh", "ch", "jh"};
  static const char* const kVoiceless[] = {"p", "t", "k", "f", "th"};
  if (syllables->empty() || syllables->back().empty()) return false;
  std::vector<std::string>& last = syllables->back();
  const std::string& final = last.back();
  const bool vowel = IsVowel(final);
  // A syllable of its own takes the host's last consonant as its onset.
  const auto own_syllable = [&](std::vector<std::string> rhyme) {
    if (!vowel && std::any_of(last.begin(), last.end() - 1, IsVowel)) {
      rhyme.insert(rhyme.begin(), last.back());
      last.pop_back();
    }
    syllables->push_back(rhyme);
  };
  if (ending == "'s") {
    if (IsOneOf(final, kSibilants, std::size(kSibilants))) {
      own_syllable({"ih0", "z"});
    } else {
      last.push_back(IsOneOf(final, kVoiceless, std::size(kVoiceless)) ? "s"
                                                                       : "z");
    }
  } else if (ending == "n't") {
    last.push_back("n");
    last.push_back("t");
  } else if (ending == "'d" && (final == "t" || final == "d")) {
    own_syllable({"ih0", "d"});
  } else if (vowel || ending == "'d") {
    last.push_back(std::string(1, ending[1]));
  } else if (ending == "'re") {
    own_syllable({"er0"});
  } else {
    own_syllable({"ax0", std::string(1, ending[1])});
  }
  return true;
}

}  // namespace

void EnglishPronounce::FallbackPopulateEntry(
    Utterance* utterance, Word* word, LexicalWord* entry,
    TextnormDiagnostics* diagnostics) const {
  std::string text;
  LexicalPronunciation pronunciation(phonology()->shared_legal_vowels());
  if (ReadByParts(word->spelling(), &text) && pronunciation.FromString(text)) {
    const std::string& spelling = word->spelling();
    entry->set_spelling(phonology()->definitions().language() + ".0", spelling);
    entry->set_pronunciation(locale_variant_0(), pronunciation);
    word->set_id(lexicon()->HasWord(spelling) ? spelling + "_exl" : spelling);
    if (diagnostics != nullptr) {
      DiagnosticsLog(name(), diagnostics)
          .Append("Read [")
          .AppendWord(*word)
          .Append("] by its parts: [")
          .Append(text)
          .Append("].");
    }
    return;
  }
  Pronounce::FallbackPopulateEntry(utterance, word, entry, diagnostics);
}

bool EnglishPronounce::LexiconText(const std::string& spelling,
                                   std::string* text) const {
  std::vector<LexicalWord> words;
  if (lexicon() == nullptr) return false;
  if (!lexicon()->GetWordsFromSpelling(spelling, &words) || words.empty()) {
    // The lexicon's word of an id ("a_n", the letter a).
    LexicalWord word;
    if (spelling.find('_') == std::string::npos ||
        !lexicon()->GetWord(spelling, &word)) {
      return false;
    }
    words.push_back(word);
  }
  const std::vector<std::string> ids = words.front().GetPronunciationIds();
  if (ids.empty()) return false;
  *text = words.front().pronunciation(ids.front()).ToString();
  return !text->empty();
}

bool EnglishPronounce::HostText(const std::string& host,
                                std::string* text) const {
  // The letter a before an ending is the letter's name ("straight A's"),
  // not the article.
  if ((host == "a" || host == "A") && LexiconText("a_n", text)) return true;
  if (LexiconText(host, text)) return true;
  if (host.find('\'') != std::string::npos) return ReadByParts(host, text);
  // Through the plain generator road, so that a host read before for the
  // piece of text is not decoded again.
  Word word;
  word.set_spelling(host);
  LexicalWord entry = NewEntry();
  Pronounce::FallbackPopulateEntry(nullptr, &word, &entry, nullptr);
  const std::vector<std::string> ids = entry.GetPronunciationIds();
  if (ids.empty()) return false;
  *text = entry.pronunciation(ids.front()).ToString();
  // A host that the generator cannot read gets the silent entry.
  return !text->empty() && text->compare(0, 3, "sil") != 0;
}

bool EnglishPronounce::ReadByParts(const std::string& spelling,
                                   std::string* text) const {
  if (spelling.find('\'') == std::string::npos) return false;
  for (const char* ending : kEndings) {
    const size_t length = std::strlen(ending);
    if (spelling.size() <= length ||
        spelling.compare(spelling.size() - length, length, ending) != 0) {
      continue;
    }
    const std::string host = spelling.substr(0, spelling.size() - length);
    std::string host_text;
    // Auxiliaries may change their vowel before "n't" ("shan't" is not
    // "sha" and /n t/): only a host that the lexicon holds is read so.
    if (std::strcmp(ending, "n't") == 0 ? !LexiconText(host, &host_text)
                                        : !HostText(host, &host_text)) {
      return false;
    }
    Syllables syllables = SyllablesOf(host_text);
    if (!AddEnding(ending, &syllables)) return false;
    *text = TextOf(syllables);
    return true;
  }
  std::string bare = spelling;
  bare.erase(std::remove(bare.begin(), bare.end(), '\''), bare.end());
  std::string bare_text;
  const bool known = !bare.empty() && LexiconText(bare, &bare_text);
  // "O'" before a name is /ow/, the name read as it reads alone
  // ("O'Malley"): the lexicon's spelling without the apostrophe is kept
  // only where it begins so ("O'Brien"), not where it reads the "O" as in
  // "omelet" ("omalley" /aa1 . m ax0 . l iy0/) or as a reduced vowel
  // ("ogrady" /ax0 . g r aa1 . d iy0/). Where "o'" stands for "of"
  // ("o'clock", "jack o'lantern", "will o'the wisp", "man o'war") it is the
  // reduced vowel, then the word.
  const std::string name =
      spelling.substr(std::min<size_t>(2, spelling.size()));
  std::string lower_name = name;
  for (char& c : lower_name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  static const char* const kAfterOf[] = {"clock",   "nights",   "the",
                                         "lantern", "lanterns", "war"};
  const bool of = std::find(std::begin(kAfterOf), std::end(kAfterOf),
                            lower_name) != std::end(kAfterOf);
  if ((spelling[0] == 'o' || spelling[0] == 'O') && spelling[1] == '\'' &&
      name.size() >= 3 && name.find('\'') == std::string::npos &&
      (of || !known ||
       (bare_text.compare(0, 3, "ow0") != 0 &&
        bare_text.compare(0, 3, "ow1") != 0))) {
    std::string name_text;
    if (HostText(name, &name_text)) {
      *text = (of ? "ax0 . " : "ow0 . ") + name_text;
      return true;
    }
  }
  if (!known) return false;
  *text = bare_text;
  return true;
}

}  // namespace tts
}  // namespace zovoru
