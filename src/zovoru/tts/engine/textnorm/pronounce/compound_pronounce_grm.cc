/*
 * Pronounces an unknown word as a compound of two parts that the lexicon can supply. When the base
 * class reaches its fallback, the word is split, the two pronunciations are joined and rewritten
 * by the COMPOUND grammar rule, and the result is parsed into the entry. If a step fails, the base
 * fallback takes over. Init has to run first, as it stores the split settings, the default ids and
 * the grammar that these steps read.
 */
#include "zovoru/tts/engine/textnorm/pronounce/compound_pronounce_grm.h"

#include "base/logging.h"
#include "zovoru/tts/engine/textnorm/base/diagnostics_log.h"

namespace zovoru {
namespace tts {

bool CompoundPronounceGrm::Init(
    const TextnormParams& params, const GrmManager* grammar,
    const Phonology* phonology, const Lexicon* lexicon,
    const PronunciationGenerator* generator,
    const std::map<std::string, std::string>* default_word_ids,
    const MultiLexicon* cross_lingual_lexicons) {
  if (!Pronounce::Init(phonology, lexicon, generator, cross_lingual_lexicons)) {
    return false;
  }
  min_compound_segment_length_ = params.min_compound_segment_length();
  compound_boundaries_at_hyphens_ = params.compound_boundaries_at_hyphens();
  // Only the pointer is kept, so the map must outlive this object. Null is allowed and means no
  // defaults.
  default_word_ids_ = default_word_ids;
  // Grammar and rule name are set before GrmAlgorithm::Init runs, and its result becomes the
  // result here.
  set_grm_manager(grammar);
  set_rule("COMPOUND");
  return GrmAlgorithm::Init();
}

void CompoundPronounceGrm::FallbackPopulateEntry(
    Utterance* utterance, Word* word, LexicalWord* entry,
    TextnormDiagnostics* diagnostics) const {
  if (PronounceCompound(utterance, word, entry, diagnostics)) return;
  Pronounce::FallbackPopulateEntry(utterance, word, entry, diagnostics);
}

// The steps run in order and stop at the first failure. Neither word nor entry is changed until
// FillCompoundEntry has parsed the text, so the base fallback starts from untouched values.
bool CompoundPronounceGrm::PronounceCompound(
    Utterance* /*utterance*/, Word* word, LexicalWord* entry,
    TextnormDiagnostics* diagnostics) const {
  std::vector<std::string> parts, texts;
  if (!FindSegmentation(*word, &parts, &texts, diagnostics)) return false;
  std::string rewritten;
  if (!RewritePronunciation(texts, &rewritten, diagnostics)) return false;
  return FillCompoundEntry(rewritten, word, entry, diagnostics);
}

// Takes the pronunciation listed first, whatever its variant; an entry without any gives "".
std::string CompoundPronounceGrm::FirstPronunciationText(
    const LexicalWord& entry) {
  const std::vector<std::string> ids = entry.GetPronunciationIds();
  if (ids.empty()) return "";
  return entry.pronunciation(ids.front()).ToString();
}

bool CompoundPronounceGrm::FindSegmentation(
    const Word& word, std::vector<std::string>* parts,
    std::vector<std::string>* texts, TextnormDiagnostics* diagnostics) const {
  const std::string& spelling = word.spelling();
  const int64 m = min_compound_segment_length_;
  // A quick exit that counts bytes, while the loop below counts characters. There are never fewer
  // bytes than characters, so no word long enough for two parts is lost. The signed type keeps the
  // comparison right for a negative setting.
  if (static_cast<int64>(spelling.size()) < 2 * m) return false;
  // Reads the pronunciations from *texts, so texts must be filled before this is called.
  auto found = [&](const char* what, const std::string& first,
                   const std::string& second) {
    *parts = {first, second};
    if (diagnostics != nullptr) {
      DiagnosticsLog(name(), diagnostics)
          .Append(what)
          .AppendWord(word)
          .Append("' into '")
          .Append(first)
          .Append("' with pron '")
          .Append((*texts)[0])
          .Append("' and '")
          .Append(second)
          .Append("' with pron '")
          .Append((*texts)[1])
          .Append("'.");
    }
  };
  if (compound_boundaries_at_hyphens_) {
    std::vector<std::string> pieces;
    // Splits at every hyphen and keeps empty pieces: "a-b" gives two, "a--b" gives three.
    size_t i = 0;
    while (true) {
      const size_t j = spelling.find('-', i);
      if (j == std::string::npos) {
        pieces.push_back(spelling.substr(i));
        break;
      }
      pieces.push_back(spelling.substr(i, j - i));
      i = j + 1;
    }
    // With exactly one hyphen the writer's boundary is final: if a piece cannot be looked up, no
    // other split is tried. The minimum length is not applied to the pieces here. Any other number
    // of hyphens goes on to the general search.
    if (pieces.size() == 2) {
      LexicalWord first = NewEntry(), second = NewEntry();
      if (!LookupPart(pieces[0], &first) || !LookupPart(pieces[1], &second)) {
        return false;
      }
      *texts = {FirstPronunciationText(first), FirstPronunciationText(second)};
      if ((*texts)[0].empty() || (*texts)[1].empty()) return false;
      found("Found segmentation at hyphen boundary of '", pieces[0], pieces[1]);
      return true;
    }
  }
  // Byte offsets where a UTF-8 character starts; bytes 0x80 to 0xBF continue one. Splitting only
  // at these offsets never cuts a character: "n\xC3\xA9" gives 0 and 1, not 2.
  std::vector<size_t> starts;
  for (size_t i = 0; i < spelling.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(spelling[i]);
    if (c < 0x80 || c >= 0xC0) starts.push_back(i);
  }
  const int64 n = static_cast<int64>(starts.size());
  // A length below 1 still splits inside the word.
  const int64 lowest = m < 1 ? 1 : m;
  // i is the number of characters in the first part, tried from the shortest up, and the first
  // split that works wins. With m = 3 and n = 8 it takes 3, 4 and 5. The test i < n matters when m
  // is below 1, where n - m alone would let i run past the end of starts.
  for (int64 i = lowest; i <= n - m && i < n; ++i) {
    const std::string first_part = spelling.substr(0, starts[i]);
    const std::string second_part = spelling.substr(starts[i]);
    // New entries for every split, so nothing from a failed lookup is carried over.
    LexicalWord first = NewEntry(), second = NewEntry();
    if (!LookupPart(first_part, &first) || !LookupPart(second_part, &second)) {
      continue;
    }
    if (first.GetPronunciationIds().empty() ||
        second.GetPronunciationIds().empty()) {
      continue;
    }
    *texts = {FirstPronunciationText(first), FirstPronunciationText(second)};
    if ((*texts)[0].empty() || (*texts)[1].empty()) return false;
    found("Found segmentation of '", first_part, second_part);
    return true;
  }
  return false;
}

// Looks for a default word id first and then for words with this spelling, of which the first is
// taken. A default that the lexicon lacks falls through to the spelling search. One that is found
// returns before the foreign-word check at the end, so it is accepted even if foreign.
bool CompoundPronounceGrm::LookupPart(const std::string& part,
                                      LexicalWord* entry) const {
  if (default_word_ids_ != nullptr) {
    const auto it = default_word_ids_->find(part);
    if (it != default_word_ids_->end() &&
        lexicon_->GetWord(it->second, entry)) {
      return true;
    }
  }
  if (!lexicon_->HasSpelling(part)) return false;
  std::vector<LexicalWord> words;
  if (!lexicon_->GetWordsFromSpelling(part, &words) &&
      pronunciation_generator_ != nullptr) {
    if (pronunciation_generator_->Generate(part, entry)) return true;
  }
  if (words.empty()) return false;
  *entry = words.front();
  return allow_foreign_parts_ || !entry->IsForeign();
}

bool CompoundPronounceGrm::RewritePronunciation(
    const std::vector<std::string>& texts, std::string* rewritten,
    TextnormDiagnostics* diagnostics) const {
  std::string joined;
  for (size_t i = 0; i < texts.size(); ++i) {
    // The slash marks the compound boundary for the rule: "d a1" and "t e1" become "d a1 / t e1".
    if (i > 0) joined += " / ";
    joined += texts[i];
  }
  if (!Rewrite("COMPOUND", joined, rewritten, diagnostics)) {
    LOG(ERROR) << "Error rewriting pronunciation: " << joined;
    return false;
  }
  return true;
}

bool CompoundPronounceGrm::FillCompoundEntry(
    const std::string& text, Word* word, LexicalWord* entry,
    TextnormDiagnostics* diagnostics) const {
  LexicalPronunciation pronunciation(phonology_->shared_legal_vowels());
  std::string error;
  // Parsing comes before any change to word or entry, as the caller may still go on to the base
  // fallback.
  if (!pronunciation.FromString(text, &error)) {
    LOG(ERROR) << "Compound pronunciation does not parse: \"" << text
               << "\": " << error;
    return false;
  }
  const std::string& spelling = word->spelling();
  entry->set_spelling(phonology_->definitions().language() + ".0", spelling);
  entry->set_pronunciation(locale_variant_0(), pronunciation);
  // The spelling serves as id only while no lexicon word has it. Otherwise "_exl" is added, for
  // example "news_exl", so the generated word is not taken for the lexicon's own.
  if (!lexicon_->HasWord(spelling)) {
    word->set_id(spelling);
  } else {
    word->set_id(spelling + "_exl");
    if (diagnostics != nullptr) {
      DiagnosticsLog(name(), diagnostics)
          .Append("Generated pron for compound word [")
          .Append(DebugString(*word))
          .Append("] although spelling [")
          .Append(spelling)
          .Append("] has at least one entry in the lexicon.");
    }
  }
  return true;
}

}  // namespace tts
}  // namespace zovoru
