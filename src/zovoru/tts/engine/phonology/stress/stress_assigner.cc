/*
 * Puts stress digits on the vowels of a pronunciation, either by a rule over phoneme tokens or
 * from marks in the spelling. For the rule, Init builds a phonology and derives vowel sets from
 * it; AssignStress then turns the pronunciation into text, the text into tokens, lets
 * FindTargetSyllable choose a syllable, marks the tokens and parses the result back. Init must
 * succeed before the rule is used, and the const methods only read the sets. The spelling route
 * needs no assigner object and edits the syllables in place. Syllables count from 1 in the rule
 * and from 0 in the spelling route.
 */
#include "zovoru/tts/engine/phonology/stress/stress_assigner.h"

#include <memory>
#include <utility>

#include "base/logging.h"
#include "strings/split.h"

namespace zovoru {
namespace tts {

namespace {

// Tokens "k", "a", ".", "t", "a" give "k a . t a" with dots and "k a t a" without; the second form
// lets a trigger reach across a syllable boundary.
std::string JoinWithBlanks(const std::vector<std::string>& tokens,
                           bool keep_dots) {
  std::string joined;
  for (const std::string& token : tokens) {
    if (!keep_dots && token == ".") continue;
    if (!joined.empty()) joined += ' ';
    joined += token;
  }
  return joined;
}

// Changes only the bytes A to Z; the bytes of non-ASCII letters pass through as they are.
std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0 &&
         prefix.size() <= text.size();
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  // The size test must come first: with a longer suffix the subtraction would wrap around and
  // compare would throw.
  return suffix.size() <= text.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

bool StressAssigner::AssignStress(const LexicalPronunciation& input,
                                  const std::string& /*spelling*/,
                                  LexicalPronunciation* output) const {
  // Copying first means the loop below edits only the output, and the test skips a needless
  // self-assignment.
  if (output != &input) *output = input;
  for (int i = 0; i < output->num_syllables(); ++i) {
    output->mutable_syllable(i)->set_stress(i == 0 ? 1 : 2);
  }
  return true;
}

bool DefaultStressAssigner::Init(const PhonologyDefinitions& definitions) {
  if (!phonology_.Init(definitions)) return false;
  return Setup();
}

bool DefaultStressAssigner::Init(
    std::shared_ptr<const PhonologyDefinitions> definitions) {
  if (!phonology_.Init(std::move(definitions))) return false;
  return Setup();
}

// Derives the tables from phonology_, which must be initialised already. With stress 1 on "a e A
// B" and stress 2 on "a e", the primary-marking vowels are A and B, and the stressable ones are
// all four. If stress 2 has no vowels, every vowel of stress 1 becomes primary-marking.
bool DefaultStressAssigner::Setup() {
  const PhonologyDefinitions& definitions = phonology_.definitions();
  stress_values_ =
      std::set<int>(phonology_.stresses().begin(), phonology_.stresses().end());
  stress_letters_.clear();
  if (definitions.has_orthographic_stress_letters()) {
    for (const std::string& letter :
         SplitAtBlanks(definitions.orthographic_stress_letters())) {
      stress_letters_.insert(letter);
    }
  }
  const std::set<std::string> primary = phonology_.GetStressDefinition(1);
  const std::set<std::string> secondary = phonology_.GetStressDefinition(2);
  primary_marking_vowels_.clear();
  for (const std::string& vowel : primary) {
    if (secondary.count(vowel) == 0) primary_marking_vowels_.insert(vowel);
  }
  stressable_vowels_ = primary;
  stressable_vowels_.insert(secondary.begin(), secondary.end());
  unstressed_vowels_ = phonology_.GetStressDefinition(0);
  primary_mark_ = "1";
  secondary_mark_ = "2";
  unstressed_mark_ = unstressed_vowels_.empty() ? "" : "0";
  return true;
}

bool DefaultStressAssigner::AssignStress(const LexicalPronunciation& input,
                                         const std::string& spelling,
                                         LexicalPronunciation* output) const {
  std::string stressed;
  // The tables are matched against whole tokens, so the input's stresses should be unset: "a" is
  // found where "a1" would not be.
  if (!AssignStressToText(input.ToString(), spelling, &stressed)) return false;
  // Parsing goes into a separate object, so a failure leaves the output alone and input and output
  // may be one object. The output's own vowel table is preferred, the input's is the fallback.
  LexicalPronunciation parsed(output->shared_legal_vowels() != nullptr
                                  ? output->shared_legal_vowels()
                                  : input.shared_legal_vowels());
  if (!parsed.FromString(stressed)) return false;
  *output = parsed;
  return true;
}

bool DefaultStressAssigner::AssignStressToText(const std::string& text,
                                               const std::string& spelling,
                                               std::string* output) const {
  std::vector<std::string> tokens;
  if (!AssignStressToTokens(SplitAtBlanks(text), spelling, &tokens)) {
    return false;
  }
  *output = JoinWithBlanks(tokens, /*keep_dots=*/true);
  return true;
}

// Tries the sources in falling priority: primary-marking vowels, stress letters in the spelling,
// then triggers. The result may lie beyond the last syllable, which the caller treats as no
// target. Only a second primary-marking vowel that cannot be lowered clears ok; working changes
// only in the text of such later vowels, never in length.
int DefaultStressAssigner::FindTargetSyllable(
    const std::vector<std::string>& tokens, const std::string& spelling,
    const std::vector<bool>& flags, int num_syllables, const std::string& text,
    const std::string& joined, std::vector<std::string>* working,
    bool* ok) const {
  *ok = true;
  int target = 0;
  // Primary-marking vowels.
  if (!primary_marking_vowels_.empty()) {
    int syllable = 1;
    for (size_t i = 0; i < tokens.size(); ++i) {
      if (tokens[i] == ".") {
        ++syllable;
        continue;
      }
      if (primary_marking_vowels_.count(tokens[i]) == 0) continue;
      if (target == 0) {
        target = syllable;
        continue;
      }
      // The first primary-marking vowel holds the target, so a later one must become an ordinary
      // stressable vowel: in "t a . A . k A" the last A turns into "a" and ends up as "a2".
      const std::string lower = AsciiLower(tokens[i]);
      if (stressable_vowels_.count(lower) == 0) {
        LOG(ERROR) << "Multiple primary marking phonemes found in " << text
                   << ", unable to normalize.";
        *ok = false;
        return 0;
      }
      (*working)[i] = lower;
    }
    if (target != 0) return target;
  }
  // Orthographic stress letters.
  for (const std::string& letter : stress_letters_) {
    if (letter.size() > spelling.size()) continue;
    if (letter.empty()) return 1;
    const size_t position = spelling.find(letter);
    if (position == std::string::npos) continue;
    if (position == 0) return 1;
    // Counts the stressable vowels in front of the letter, then finds the syllable after that many
    // vowels of the pronunciation. For "kante" with letter "n", n is 1; in "k a . t e" the "a"
    // brings n to 0 and counter to 2, so "e" takes the primary.
    int n = 0;
    for (size_t p = 0; p < position; ++p) {
      if (stressable_vowels_.count(std::string(1, spelling[p])) > 0) ++n;
    }
    if (n == 0) return 1;
    int counter = 1;
    for (size_t p = 0; p < joined.size() && n > 0; ++p) {
      if (stressable_vowels_.count(std::string(1, joined[p])) > 0) {
        // The last counted vowel moves on to the next syllable without waiting for its dot, so "k
        // a n" with n at 1 gives 2 for a single syllable.
        if (--n == 0) ++counter;
      } else if (joined[p] == '.') {
        ++counter;
      }
    }
    return counter;
  }
  // Pronunciation-initial and -final triggers.
  const auto flag = [&flags](int k) {
    return k >= 0 && k < static_cast<int>(flags.size()) && flags[k];
  };
  // The entry's position carries the meaning: entry t names syllable t + 1 for a matching start
  // and num_syllables - t for a matching end. With two syllables, an ending in entry 1 names
  // syllable 1 and in entry 0 syllable 2. Earlier entries win.
  const auto& triggers = phonology_.definitions().primary_stress_triggers();
  for (int t = 0; t < triggers.size(); ++t) {
    for (const std::string& start : triggers.Get(t).starts_with()) {
      if (start.empty() || !StartsWith(text, start)) continue;
      // The first matching start settles the starts of this entry; if its syllable is not
      // stressable, the entry's endings and then later entries still get their turn.
      if (flag(t + 1)) target = t + 1;
      break;
    }
    if (target != 0) return target;
    for (const std::string& end : triggers.Get(t).ends_with()) {
      if (end.empty() || !EndsWith(text, end)) continue;
      if (t < num_syllables && flag(num_syllables - t)) {
        target = num_syllables - t;
      }
      break;
    }
    if (target != 0) return target;
  }
  return 0;
}

// Marks in two passes: first the vowels that are only stressable or only unstressed, then those
// that are both, which can take the primary if it is still free. If nobody took it, the first
// vowel is replaced. The output is written only at the end, so a failure leaves it alone.
bool DefaultStressAssigner::AssignStressToTokens(
    const std::vector<std::string>& tokens, const std::string& spelling,
    std::vector<std::string>* output) const {
  const bool primary_in_use = stress_values_.count(1) > 0;
  int num_syllables = 1;
  // The entry at index 0 is a filler, so that vowels count from 1 as syllables do.
  std::vector<bool> flags = {false};
  int first_vowel = -1;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string& token = tokens[i];
    if (token == ".") {
      ++num_syllables;
      continue;
    }
    const bool stressable = stressable_vowels_.count(token) > 0;
    const bool unstressed = unstressed_vowels_.count(token) > 0;
    if (stressable) {
      flags.push_back(true);
    } else if (unstressed) {
      flags.push_back(false);
    }
    if ((stressable || unstressed) && first_vowel < 0) {
      first_vowel = static_cast<int>(i);
    }
  }
  const std::string text = JoinWithBlanks(tokens, /*keep_dots=*/false);
  const std::string joined = JoinWithBlanks(tokens, /*keep_dots=*/true);
  const auto ambiguous = [this](const std::string& token) {
    return unstressed_vowels_.count(token) > 0 &&
           stressable_vowels_.count(token) > 0;
  };

  std::vector<std::string> working = tokens;
  bool ok = true;
  int target = FindTargetSyllable(tokens, spelling, flags, num_syllables, text,
                                  joined, &working, &ok);
  if (!ok) return false;
  // A target past the end falls back to 0, which gives the primary to the first stressable vowel.
  if (target > num_syllables || target < 0) target = 0;

  bool primary_given = false;
  int syllable = 1;
  for (std::string& token : working) {
    if (token == ".") {
      ++syllable;
      continue;
    }
    const bool stressable = stressable_vowels_.count(token) > 0;
    const bool unstressed = unstressed_vowels_.count(token) > 0;
    if (stressable && !unstressed) {
      // Without a target the first stressable vowel gets "1" and later ones "2"; if the language
      // has no stress 1, each gets "2".
      if (target == 0) {
        token +=
            primary_in_use && !primary_given ? primary_mark_ : secondary_mark_;
        primary_given = true;
      } else if (syllable == target && !primary_given) {
        token += primary_mark_;
        primary_given = true;
      } else {
        token += secondary_mark_;
      }
    } else if (unstressed && !ambiguous(token)) {
      token += unstressed_mark_;
    }
  }
  // A vowel listed as both stressable and unstressed takes the primary only if none was given
  // above; the others become 0.
  for (std::string& token : working) {
    if (token == "." || !ambiguous(token)) continue;
    token += primary_in_use && !primary_given ? primary_mark_ : "0";
    primary_given = true;
  }
  // Reached when no vowel could carry the primary: "k o n" with "o" only unstressed becomes "k a1
  // n" if "a" is the legalizing vowel. The assignment replaces the whole token, including a digit
  // added above. first_vowel indexes tokens, which fits working because both have the same length.
  if (primary_in_use && !primary_given) {
    if (first_vowel < 0) {
      LOG(ERROR) << "No vowels found for pron: " << text
                 << " in stress asignnent!";
      return false;
    }
    working[first_vowel] =
        phonology_.definitions().legalizing_vowel() + primary_mark_;
  }
  *output = working;
  return true;
}

void RestoreStressedVowel(const PhonologyDefinitions& definitions,
                          const std::string& vowel_letter, int syllable_index,
                          LexicalPronunciation* pronunciation) {
  const PhonologyDefinitions::VowelPhonemeReduction* reduction = nullptr;
  // The loop runs to the end on purpose of the rule that the last entry for a letter wins: with
  // "o" listed for "e" and then for "a", a stressed "o" becomes "a".
  for (const auto& entry : definitions.vowel_phoneme_reduction()) {
    if (entry.vowel_letter() == vowel_letter) reduction = &entry;
  }
  if (reduction == nullptr || syllable_index < 0 ||
      syllable_index >= pronunciation->num_syllables()) {
    return;
  }
  LexicalSyllable* syllable = pronunciation->mutable_syllable(syllable_index);
  // The vowel changes only if it is the reduced form; the empty test keeps a syllable without a
  // vowel from matching an entry whose unstressed phoneme is empty.
  if (!syllable->vowel().empty() &&
      syllable->vowel() == reduction->unstressed_phoneme()) {
    syllable->set_vowel(reduction->stressed_phoneme());
  }
}

// Each mark comes as a vowel letter and a syllable index at the same position of two vectors. For
// "ka`to'ne" the primary is on index 1 and the secondary on index 0, so "k a . t o . n e" becomes
// "k a2 . t a1 . n e0" when "o" restores to "a".
bool ApplySpellingStress(const PhonologyDefinitions& definitions,
                         const std::string& spelling,
                         LexicalPronunciation* pronunciation) {
  std::vector<std::string> primary_letters;
  std::vector<int> primary_indexes;
  if (!FindStressMarks(definitions, spelling,
                       definitions.spelling_stress_mark(), &primary_letters,
                       &primary_indexes)) {
    return false;
  }
  if (primary_indexes.size() > 1) {
    LOG(ERROR) << "Only one primary stress is allowed while spelling "
               << spelling << " contains two.";
    return false;
  }
  std::vector<std::string> secondary_letters;
  std::vector<int> secondary_indexes;
  // The result is ignored because secondary marks are optional.
  FindStressMarks(definitions, spelling,
                  definitions.spelling_secondary_stress_mark(),
                  &secondary_letters, &secondary_indexes);
  const int num_syllables = pronunciation->num_syllables();
  // Clearing waits until the primary marks are accepted, so a spelling rejected above leaves the
  // stresses for another method to set.
  for (int i = 0; i < num_syllables; ++i) {
    pronunciation->mutable_syllable(i)->set_stress(0);
  }
  // "kato'" marks index 1, which "k a" lacks: the call fails with its syllable already at 0.
  if (primary_indexes[0] >= num_syllables) return false;
  RestoreStressedVowel(definitions, primary_letters[0], primary_indexes[0],
                       pronunciation);
  pronunciation->mutable_syllable(primary_indexes[0])->set_stress(1);
  for (size_t k = 0; k < secondary_indexes.size(); ++k) {
    // Unlike the primary, a secondary mark past the last syllable does not fail the call; it and
    // the marks after it are skipped.
    if (secondary_indexes[k] >= num_syllables) break;
    RestoreStressedVowel(definitions, secondary_letters[k],
                         secondary_indexes[k], pronunciation);
    pronunciation->mutable_syllable(secondary_indexes[k])->set_stress(2);
  }
  return true;
}

}  // namespace tts
}  // namespace zovoru
