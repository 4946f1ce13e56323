/*
 * Pronounces Finnish words and applies boundary effects to the phoneme texts. Apply lets the base
 * class pronounce the utterance, reads each word back as text, has the sandhi edit neighbouring
 * texts and stores them again. PronounceCompound handles a single word: its part texts come from a
 * clitic split or from segmentation, pass through the sandhi, lose later primary stresses and fill
 * the entry. Init has to run first because it sets the clitic table and the sandhi that both paths
 * read; with a null sandhi both skip the boundary effects.
 */
#include "zovoru/tts/engine/textnorm/pronounce/finnish/finnish_pronounce.h"

#include "base/logging.h"
#include "zovoru/tts/engine/textnorm/base/diagnostics_log.h"
#include "zovoru/tts/engine/utterance/linguistic_structure_helper.h"

namespace zovoru {
namespace tts {

namespace {

// The pronunciation stored under a word: phonemes joined by blanks (vowels
// with their stress digit when set), syllables by " . ".
std::string StoredPronunciation(const LinguisticStructure& linguistic,
                                const Word& word) {
  std::string text;
  // A word without syllables gives an empty text, which the sandhi counts as neither consonant nor
  // vowel, so the word before it stays unchanged.
  if (!word.has_links() || !word.links().has_first_child()) return text;
  const int last = word.links().last_child();
  // Child links are inclusive index ranges into the structure's flat lists. The size limits and
  // the negative test keep a bad link from indexing outside them.
  for (int s = word.links().first_child();
       s <= last && s < linguistic.syllables_size(); ++s) {
    if (s < 0) continue;
    const Syllable& syllable = linguistic.syllables(s);
    if (!text.empty()) text += " . ";
    std::string phonemes;
    for (int p = syllable.links().first_child();
         p <= syllable.links().last_child() && p < linguistic.phonemes_size();
         ++p) {
      if (p < 0) continue;
      const Phoneme& phoneme = linguistic.phonemes(p);
      if (!phonemes.empty()) phonemes += " ";
      phonemes += phoneme.name();
      // Stress belongs to the syllable but is written on its vowel: phonemes k and a under stress
      // value 1 give "k a1".
      if (phoneme.vowel() && syllable.stress() != UNSPECIFIED_STRESS) {
        phonemes += std::to_string(syllable.stress());
      }
    }
    text += phonemes;
  }
  return text;
}

}  // namespace

bool FinnishPronounce::Init(
    const TextnormParams& params, const GrmManager* grammar,
    const Phonology* phonology, const Lexicon* lexicon,
    const PronunciationGenerator* generator,
    const std::map<std::string, std::string>* default_word_ids,
    const FinnishSandhi* sandhi, const MultiLexicon* cross_lingual_lexicons) {
  // When the base fails, sandhi_ and the clitic table keep what they held before.
  if (!CompoundPronounceGrm::Init(params, grammar, phonology, lexicon,
                                  generator, default_word_ids,
                                  cross_lingual_lexicons)) {
    return false;
  }
  sandhi_ = sandhi;
  BuildCliticTable();
  return true;
}

void FinnishPronounce::BuildCliticTable() {
  // Order decides the split, because FindClitic stops at the first entry that fits. "kinko" stands
  // before "ko", so "talokinko" gives host "talo" and clitic "kinko", not "talokin" and "ko".
  // Assigning the whole table keeps a repeated Init from piling up entries.
  clitic_prons_ = {
      {"kinkös", "k i0 n . k oe0 s"},
      {"kinköhän", "k i0 n . k oe0 . h ae0 n"},
      {"kinkohan", "k i0 n . k o0 . h a0 n"},
      {"käänkö", "k aee0 n . k oe0"},
      {"kinhän", "k i0 n . h ae0 n"},
      {"kinhan", "k i0 n . h a0 n"},
      {"kin", "k i0 n"},
      {"kos", "k o0 s"},
      {"pas", "p a0 s"},
      {"kohan", "k o0 . h a0 n"},
      {"kinkos", "k i0 n . k o0 s"},
      {"päs", "p ae0 s"},
      {"kös", "k oe0 s"},
      {"hän", "h ae0 n"},
      {"han", "h a0 n"},
      {"pähän", "p ae0 . h ae0 n"},
      {"kään", "k aee0 n"},
      {"kinkö", "k i0 n . k oe0"},
      {"köhän", "k oe0 . h ae0 n"},
      {"pä", "p ae0"},
      {"pa", "p a0"},
      {"kö", "k oe0"},
      {"kinko", "k i0 n . k o0"},
      {"kaan", "k aa0 n"},
      {"kaanko", "k aa0 n . k o0"},
      {"pahan", "p a0 . h a0 n"},
      {"ko", "k o0"},
  };
}

bool FinnishPronounce::FindClitic(const std::string& spelling,
                                  std::string* host, std::string* clitic,
                                  std::string* pronunciation) const {
  for (const auto& entry : clitic_prons_) {
    const std::string& ending = entry.first;
    // The size test comes first so that the start position cannot wrap below zero. Equal sizes
    // pass, so a spelling that is itself an entry gives an empty host.
    if (ending.size() <= spelling.size() &&
        spelling.compare(spelling.size() - ending.size(), ending.size(),
                         ending) == 0) {
      *host = spelling.substr(0, spelling.size() - ending.size());
      *clitic = ending;
      *pronunciation = entry.second;
      return true;
    }
  }
  return false;
}

bool FinnishPronounce::PronounceCompound(
    Utterance* utterance, Word* word, LexicalWord* entry,
    TextnormDiagnostics* diagnostics) const {
  std::vector<std::string> parts(2), texts(2);
  std::string host, clitic, clitic_pron;
  // The clitic split is tried first; segmentation runs only for a spelling that no table entry
  // ends.
  if (FindClitic(word->spelling(), &host, &clitic, &clitic_pron)) {
    if (diagnostics != nullptr) {
      DiagnosticsLog(name(), diagnostics)
          .Append("Clitic found '")
          .Append(host)
          .Append("'-'")
          .Append(clitic)
          .Append("' with pron '")
          .Append(clitic_pron)
          .Append("'.");
    }
    parts = {host, clitic};
    texts[1] = clitic_pron;
    // The host is looked up through a copy, so the caller's word keeps its full id and spelling
    // for the sandhi call and FillCompoundEntry. The copy also carries over the requested variant.
    Word host_word = *word;
    host_word.set_id(host);
    host_word.set_spelling(host);
    host_word.set_type(Word::WORD);
    LexicalWord host_entry = NewEntry();
    PopulateEntry(utterance, &host_word, &host_entry, diagnostics, true);
    // The host's pronunciation for the word's variant, "default" naming the
    // first, as for every other word.
    const LexicalPronunciation* pronunciation =
        FindPronunciation(host_entry, host_word.variant());
    if (pronunciation != nullptr) {
      texts[0] = pronunciation->ToString();
    } else {
      // A host without the requested variant does not fail the word: silence takes its place and
      // the clitic is still joined to it.
      texts[0] = "sil";
      if (diagnostics != nullptr) {
        DiagnosticsLog(name(), diagnostics)
            .Append("Requested variant '")
            .Append(host_word.variant())
            .Append("' not found in word '")
            .Append(host_entry.id())
            .Append(".");
      }
    }
  } else if (!FindSegmentation(*word, &parts, &texts, diagnostics)) {
    return false;
  }
  // The sandhi sees the parts while they are still separate texts. If the host triggers
  // gemination, "s a1 . d e0" and "k i0 n" become "s a1 . d e0 k" and "k i0 n".
  if (sandhi_ != nullptr &&
      !sandhi_->ApplyWithinCompound(*word, parts, &texts, diagnostics)) {
    return false;
  }
  // Starting at 1 leaves the first part's primary stress alone; a later "k a1 . t o0" becomes "k
  // a0 . t o0".
  for (size_t i = 1; i < texts.size(); ++i) {
    for (char& c : texts[i]) {
      if (c == '1') c = '0';
    }
  }
  std::string rewritten;
  if (!RewritePronunciation(texts, &rewritten, diagnostics)) return false;
  return FillCompoundEntry(rewritten, word, entry, diagnostics);
}

bool FinnishPronounce::Apply(Utterance* utterance, bool diagnostics) const {
  LinguisticStructure* linguistic = utterance->mutable_linguistic();
  // Phonemes mark an utterance as done. Running the sandhi on it again would append the geminated
  // consonant or glottal stop a second time.
  if (linguistic->phonemes_size() > 0) return true;
  // The qualified call bypasses virtual dispatch, which would lead straight back into this method.
  if (!Pronounce::Apply(utterance, diagnostics)) return false;
  if (sandhi_ == nullptr) return true;
  TextnormDiagnostics* log = GetTextnormDiagnostics(utterance, diagnostics);
  std::vector<Word> words(linguistic->words().begin(),
                          linguistic->words().end());
  std::vector<std::string> texts;
  for (const Word& word : words) {
    texts.push_back(StoredPronunciation(*linguistic, word));
  }
  sandhi_->ApplyBetweenWords(words, &texts, log);
  LinguisticStructureHelper helper(utterance);
  // Texts and words are matched by index, so the word list must keep its length and order between
  // the collecting loop and this one.
  for (int w = 0; w < linguistic->words_size(); ++w) {
    helper.SetWordPronunciation(texts[w], linguistic->mutable_words(w));
  }
  return true;
}

}  // namespace tts
}  // namespace zovoru
