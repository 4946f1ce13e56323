/*
 * Picks among a word's lexicon pronunciations by summing linear model weights, then rewrites the
 * utterance's syllables and phonemes to match the winner. Init must run before Apply, since it
 * stores the lexicon and fills the weight table and the set of word ids that Apply consults. Apply
 * walks the inner words from right to left; a candidate's context becomes feature strings, their
 * weights add up to one score per pronunciation, and the best position is mapped back to a
 * pronunciation id. A word's links are checked before it is changed, because the rewriting indexes
 * the streams through them.
 */
#include "zovoru/tts/engine/textnorm/select_variants/select_variants.h"

#include "base/logging.h"
#include "zovoru/tts/engine/textnorm/base/diagnostics_log.h"

namespace zovoru {
namespace tts {

namespace {

// An absent link becomes -1, so callers can tell it from a link to item 0.
int Link(bool present, int value) { return present ? value : -1; }
int FirstChild(const Links& links) {
  return Link(links.has_first_child(), links.first_child());
}
int LastChild(const Links& links) {
  return Link(links.has_last_child(), links.last_child());
}

// Whether the item's child range lies within a stream of `size` items.
bool ChildRangeValid(const Links& links, int size) {
  // Both bounds are inclusive: with size 5 the range 3 to 4 passes and 3 to 5 fails. A missing
  // link is -1 and fails one of the first two tests.
  const int first = FirstChild(links);
  const int last = LastChild(links);
  return first >= 0 && last >= first && last < size;
}

// Empty pieces are kept, so there is one more piece than there are colons: "wordid:" gives
// "wordid" and "". Init depends on this count.
std::vector<std::string> SplitAtColons(const std::string& name) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    const size_t colon = name.find(':', start);
    if (colon == std::string::npos) {
      pieces.push_back(name.substr(start));
      return pieces;
    }
    pieces.push_back(name.substr(start, colon - start));
    start = colon + 1;
  }
}

bool IsFunctionSyntax(int syntax) {
  return syntax == LexiconProto::Entry::FUNCTION_NR ||
         syntax == LexiconProto::Entry::FUNCTION_AR ||
         syntax == LexiconProto::Entry::FOREIGN_FUNCTION_AR;
}

}  // namespace

bool SelectVariants::Init(const Lexicon* lexicon,
                          const ClassificationModel& model) {
  lexicon_ = lexicon;
  for (const auto& feature : model.feature()) {
    // Assignment means that the last of several features with the same name supplies the weights.
    // Position k in the list belongs to the k-th pronunciation id of a word.
    feature_weights_[feature.name()] =
        std::vector<float>(feature.weight().begin(), feature.weight().end());
    const std::vector<std::string> pieces = SplitAtColons(feature.name());
    // Only names tied to a word make it a candidate: "wordid:lead" and "lead:prev_spelling:tan"
    // both add "lead". A general name such as "phrase_final:1" adds weight but selects no word.
    if (pieces.size() == 2 && pieces[0] == "wordid") {
      modelled_word_ids_.insert(pieces[1]);
    } else if (pieces.size() == 3) {
      modelled_word_ids_.insert(pieces[0]);
    }
  }
  return true;
}

bool SelectVariants::Apply(Utterance* utterance,
                           bool diagnostics_enabled) const {
  TextnormDiagnostics* diagnostics =
      GetTextnormDiagnostics(utterance, diagnostics_enabled);
  LinguisticStructureHelper view(utterance);
  const int n = view.structure().words_size();
  // A false answer means that the middle word has several pronunciations but is no function word;
  // it then goes through the loop below like any other.
  if (n == 3 && SelectSingleWordVariant(1, &view, diagnostics)) return true;
  if (n < 3) return true;
  // The first and last words are not visited, because the features need a neighbour on each side.
  for (int index = n - 2; index >= 1; --index) {
    const Word& word = view.structure().words(index);
    if (word.variant_forced()) {
      if (diagnostics != nullptr) {
        DiagnosticsLog(name(), diagnostics)
            .Append("Skipping word [")
            .AppendWord(word)
            .Append("] with forced variant.");
      }
      continue;
    }
    if (IsFunctionSyntax(word.lexical_syntax())) {
      if (diagnostics != nullptr) {
        DiagnosticsLog(name(), diagnostics)
            .Append("Skipping word [")
            .AppendWord(word)
            .Append("] because lexical_syntax is ")
            .Append(LexiconProto_Entry_Syntax_Name(word.lexical_syntax()));
      }
      continue;
    }
    if (modelled_word_ids_.count(word.id()) > 0) {
      SelectVariant(index, &view, diagnostics);
    }
  }
  return true;
}

// False is returned in one case only: several pronunciations on an entry that is no function word.
// A null lexicon, an unknown id or a single pronunciation counts as settled.
bool SelectVariants::SelectSingleWordVariant(
    int index, LinguisticStructureHelper* view,
    TextnormDiagnostics* diagnostics) const {
  const Word& word = view->structure().words(index);
  LexicalWord entry;
  if (lexicon_ == nullptr || !lexicon_->GetWord(word.id(), &entry)) {
    return true;
  }
  if (entry.num_pronunciations() < 2) return true;
  if (!entry.IsFunctionWord()) return false;
  if (word.variant_forced()) {
    // A variant prescribed by the input stays.
    if (diagnostics != nullptr) {
      DiagnosticsLog(name(), diagnostics)
          .Append("Skipping word [")
          .AppendWord(word)
          .Append("] with forced variant.");
    }
    return true;
  }
  const std::string first = entry.GetPronunciationIds().front();
  if (word.variant() == first) return true;
  // Checked before the variant is set, so that the id does not change on a word whose syllables
  // cannot be rewritten.
  if (!HasUsableLinks(view->structure(), index)) return true;
  view->mutable_word(index)->set_variant(first);
  SetPronunciation(index, entry.pronunciations().at(first), view, diagnostics);
  return true;
}

void SelectVariants::SelectVariant(int index, LinguisticStructureHelper* view,
                                   TextnormDiagnostics* diagnostics) const {
  const Word& word = view->structure().words(index);
  LexicalWord entry;
  if (lexicon_ == nullptr || !lexicon_->GetWord(word.id(), &entry) ||
      entry.num_pronunciations() < 2) {
    return;
  }
  if (!HasUsableLinks(view->structure(), index)) return;
  const std::vector<float> scores = ComputeScores(*view, index, entry);
  // The strict comparison lets the lowest index win a tie: scores 0.5, 2, 2 choose index 1, and a
  // word whose features all lack weights gets its first pronunciation.
  size_t best = 0;
  for (size_t k = 1; k < scores.size(); ++k) {
    if (scores[k] > scores[best]) best = k;
  }
  const std::vector<std::string> ids = entry.GetPronunciationIds();
  const std::string& chosen = ids[best];
  // An equal id ends here, without comparing or rewriting the phonemes.
  if (word.variant() == chosen) return;
  view->mutable_word(index)->set_variant(chosen);
  SetPronunciation(index, entry.pronunciations().at(chosen), view, diagnostics);
}

// Each feature is looked up twice, once under the word's id and once as shared by all words. For
// "lead" after "tan", both "lead:prev_spelling:tan" and "prev_spelling:tan" can add weights.
std::vector<float> SelectVariants::ComputeScores(
    const LinguisticStructureHelper& view, int index,
    const LexicalWord& word) const {
  std::vector<float> scores(word.num_pronunciations(), 0.0f);
  const std::string& id = view.structure().words(index).id();
  for (const std::string& feature : ExtractFeatures(view, index)) {
    AddFeatureWeights(id + ":" + feature, &scores);
    AddFeatureWeights(feature, &scores);
  }
  return scores;
}

// The strings must equal the model's names exactly, since AddFeatureWeights finds them by map
// lookup. A neighbouring syllable or phoneme that does not exist gives an empty phoneme name or
// tone -1 rather than dropping the feature.
std::vector<std::string> SelectVariants::ExtractFeatures(
    const LinguisticStructureHelper& view, int index) const {
  const LinguisticStructure& structure = view.structure();
  const int n = structure.words_size();
  if (index < 1 || index >= n - 1) {
    LOG(ERROR) << "Bad word_index [" << index << "] in ExtractFeatures.";
    return {};
  }
  const Word& word = structure.words(index);
  const Word& previous = structure.words(index - 1);
  const Word& next = structure.words(index + 1);
  const int num_syllables = structure.syllables_size();
  const int num_phonemes = structure.phonemes_size();
  const auto syllable = [&](int i) -> const Syllable* {
    return i >= 0 && i < num_syllables ? &structure.syllables(i) : nullptr;
  };
  const auto phoneme_name = [&](int i) -> std::string {
    return i >= 0 && i < num_phonemes ? structure.phonemes(i).name() : "";
  };
  const int first = FirstChild(word.links());
  const int last = LastChild(word.links());
  // Neighbouring syllables are found by position in the utterance's stream, not through the links
  // of the neighbouring words.
  const Syllable* previous_syllable =
      first >= 0 ? syllable(first - 1) : nullptr;
  const Syllable* next_syllable = last >= 0 ? syllable(last + 1) : nullptr;
  const std::string previous_phoneme =
      previous_syllable != nullptr
          ? phoneme_name(LastChild(previous_syllable->links()))
          : "";
  const std::string next_phoneme =
      next_syllable != nullptr
          ? phoneme_name(FirstChild(next_syllable->links()))
          : "";
  int tone = next_syllable != nullptr ? next_syllable->stress() : -1;
  // A next syllable with stress 5 yields to the one after it if the next word has at least two
  // syllables and this syllable contains the phoneme "y". With last = 2, syllable 3 is inspected
  // and syllable 4 supplies the tone; otherwise 5 stays.
  if (tone == 5 && next_syllable != nullptr) {
    const int next_first = FirstChild(next.links());
    const int next_last = LastChild(next.links());
    bool has_y = false;
    const int from = FirstChild(next_syllable->links());
    const int to = LastChild(next_syllable->links());
    // HasUsableLinks covers only the word's own syllables, so the loop bounds p itself here; a
    // missing last link of -1 ends it at once.
    for (int p = std::max(from, 0); p >= 0 && p <= to && p < num_phonemes;
         ++p) {
      if (structure.phonemes(p).name() == "y") has_y = true;
    }
    const Syllable* second = syllable(last + 2);
    if (next_first >= 0 && next_last >= 0 && next_last - next_first + 1 >= 2 &&
        has_y && second != nullptr) {
      tone = second->stress();
    }
  }
  return {
      std::string("phrase_initial:") + (previous.id() == "sil" ? "1" : "0"),
      std::string("phrase_final:") + (next.id() == "sil" ? "1" : "0"),
      "prev_phoneme:" + previous_phoneme,
      "next_phoneme:" + next_phoneme,
      "lexical_syntax:" + LexiconProto_Entry_Syntax_Name(word.lexical_syntax()),
      "wordid:" + word.id(),
      "prev_spelling:" + previous.spelling(),
      "next_spelling:" + next.spelling(),
      "next_tone:" + std::to_string(tone),
  };
}

bool SelectVariants::AddFeatureWeights(const std::string& name,
                                       std::vector<float>* scores) const {
  auto it = feature_weights_.find(name);
  if (it == feature_weights_.end()) return false;
  // The shorter list sets the limit: with two pronunciations and three weights the third weight is
  // ignored, and a pronunciation without a weight gets nothing added.
  const size_t count = std::min(scores->size(), it->second.size());
  for (size_t k = 0; k < count; ++k) (*scores)[k] += it->second[k];
  return true;
}

bool SelectVariants::HasUsableLinks(const LinguisticStructure& structure,
                                    int index) const {
  const Word& word = structure.words(index);
  const int num_syllables = structure.syllables_size();
  const int num_phonemes = structure.phonemes_size();
  bool usable = ChildRangeValid(word.links(), num_syllables);
  if (usable) {
    // Syllables are indexed only after the word's own range has passed.
    for (int s = FirstChild(word.links()); s <= LastChild(word.links()); ++s) {
      if (!ChildRangeValid(structure.syllables(s).links(), num_phonemes)) {
        usable = false;
        break;
      }
    }
  }
  if (!usable) {
    LOG(ERROR) << "Word " << index << " (" << word.id()
               << ") has syllable or phoneme links outside the utterance; "
                  "its variant is left as it is";
  }
  return usable;
}

// Overwrites existing syllables and phonemes in place, inserts missing ones and removes the
// surplus. Callers check the links with HasUsableLinks first and set the variant id themselves.
void SelectVariants::SetPronunciation(int index,
                                      const LexicalPronunciation& pronunciation,
                                      LinguisticStructureHelper* view,
                                      TextnormDiagnostics* diagnostics) const {
  if (diagnostics != nullptr) {
    DiagnosticsLog(name(), diagnostics)
        .Append("Setting pron [")
        .Append(pronunciation.ToString())
        .Append("] for word [")
        .AppendWord(view->structure().words(index))
        .Append("].");
  }
  Word* word = view->mutable_word(index);
  const int first = FirstChild(word->links());
  const int count = pronunciation.num_syllables();
  for (int j = 0; j < count; ++j) {
    const LexicalSyllable& lexical = pronunciation.syllable(j);
    Syllable* target = nullptr;
    // The last child is read anew each time because insertion moves it. When a word holding only
    // syllable 2 needs two, j = 0 reuses syllable 2, and j = 1 finds last 2 below 3 and inserts
    // after syllable 2.
    if (LastChild(word->links()) < first + j) {
      target = view->InsertSyllableAfter(first + j - 1);
    } else {
      target = view->mutable_syllable(first + j);
    }
    if (target == nullptr) return;  // ERROR written by the helper
    const int stress = lexical.stress();
    if (Stress_IsValid(stress)) {
      target->set_stress(static_cast<Stress>(stress));
    } else {
      LOG(ERROR) << "Stress " << stress << " of word " << word->id()
                 << " is no stress value; left unspecified";
      target->set_stress(UNSPECIFIED_STRESS);
    }
    const std::vector<std::string> names = lexical.GetPhonemes();
    const int g = FirstChild(target->links());
    for (size_t k = 0; k < names.size(); ++k) {
      Phoneme* phoneme = nullptr;
      if (LastChild(target->links()) < g + static_cast<int>(k)) {
        phoneme = view->InsertPhonemeAfter(g + static_cast<int>(k) - 1);
      } else {
        phoneme = view->mutable_phoneme(g + static_cast<int>(k));
      }
      if (phoneme == nullptr) return;
      phoneme->set_name(names[k]);
      // The vowel flag follows the new name, as the pronunciation stages
      // write it.
      if (names[k] == lexical.vowel()) {
        phoneme->set_vowel(true);
      } else {
        phoneme->clear_vowel();
      }
    }
    // A syllable keeps at least one phoneme.
    const int keep = std::max<int>(1, static_cast<int>(names.size()));
    while (LastChild(target->links()) > g + keep - 1) {
      // Without the break, a refused removal would leave the last child in place and the loop
      // would not end.
      if (!view->RemovePhoneme(LastChild(target->links()))) break;
    }
  }
  // One syllable stays even if the pronunciation has none. Going from two to one with first = 2,
  // the last child 3 exceeds 2 and is removed.
  while (LastChild(word->links()) > first + std::max(count, 1) - 1) {
    if (!view->RemoveSyllable(LastChild(word->links()))) break;
  }
}

}  // namespace tts
}  // namespace zovoru
