// The check of the source dictionary's slips (LexiconBuilder::MendSourceSlips):
// readings that the other forms of their word contradict.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "strings/stringpiece.h"
#include "voicedata/lexicon/lexicon_builder.h"
#include "voicedata/phonology/pronunciation_text.h"

namespace voicedata {
namespace {

// The stress of each syllable of a pronunciation text (-1 for a syllable
// without a vowel).
std::vector<int> Stresses(const std::string& text) {
  std::vector<int> stresses;
  for (const std::vector<std::string>& syllable :
       SyllablesOfPronunciation(text)) {
    int stress = -1;
    for (const std::string& phone : syllable) {
      stress = std::max(stress, StressOfPhone(phone));
    }
    stresses.push_back(stress);
  }
  return stresses;
}

int CountPrimaries(const std::string& text) {
  const std::vector<int> stresses = Stresses(text);
  return static_cast<int>(std::count(stresses.begin(), stresses.end(), 1));
}

// The syllable of the first primary stress, -1 for none.
int FirstPrimary(const std::string& text) {
  const std::vector<int> stresses = Stresses(text);
  const auto found = std::find(stresses.begin(), stresses.end(), 1);
  return found == stresses.end() ? -1
                                 : static_cast<int>(found - stresses.begin());
}

bool EndsInSOrZ(const std::string& text) {
  const std::vector<std::string> phones = PhonesOfPronunciation(text);
  return !phones.empty() && (phones.back() == "s" || phones.back() == "z");
}

// The -ed and -ing forms of a verb as English may spell them: a final e
// dropped, a final consonant doubled, a final y after a consonant as -ied.
std::vector<std::string> PastAndGerundSpellings(const std::string& verb) {
  std::vector<std::string> forms = {verb + "ed", verb + "ing"};
  if (verb.size() < 2) return forms;
  const char last = verb.back();
  const char before = verb[verb.size() - 2];
  const std::string vowels = "aeiou";
  if (last == 'e') {
    forms.push_back(verb + "d");
    forms.push_back(verb.substr(0, verb.size() - 1) + "ing");
  } else if (last == 'y' && vowels.find(before) == std::string::npos) {
    forms.push_back(verb.substr(0, verb.size() - 1) + "ied");
  } else if (vowels.find(last) == std::string::npos &&
             std::string("hwxy").find(last) == std::string::npos &&
             vowels.find(before) != std::string::npos) {
    forms.push_back(verb + last + "ed");
    forms.push_back(verb + last + "ing");
  }
  return forms;
}

}  // namespace

const char* LexiconBuilder::SlipKindName(SlipKind kind) {
  switch (kind) {
    case kSFormWithoutEnding:
      return "-s forms without the ending";
    case kNounStressedAfterVerb:
      return "nouns stressed after their verbs";
    case kVerbWithExtraStress:
      return "verbs with more primary stresses than their base";
    case kAteVerbWithoutEyT:
      return "-ate verbs without \"ey t\"";
    default:
      return "?";
  }
}

LexiconBuilder::Word* LexiconBuilder::FirstOf(const std::string& spelling,
                                              const std::string& pos) {
  const auto found = by_spelling_.find(spelling);
  if (found == by_spelling_.end()) return nullptr;
  for (size_t position : found->second) {
    if (words_[position].pos == pos) return &words_[position];
  }
  return nullptr;
}

bool LexiconBuilder::ReadsAlready(const Word& word,
                                  const std::string& text) const {
  const auto found = by_spelling_.find(word.spelling);
  if (found == by_spelling_.end()) return false;
  for (size_t position : found->second) {
    const Word& other = words_[position];
    if (&other == &word) continue;
    for (const std::string& p : other.pronunciations) {
      if (p == text) return true;
    }
  }
  return false;
}

std::vector<std::string> LexiconBuilder::ReadingsOfPastAndGerund(
    const std::string& verb, std::string* first_form) const {
  std::vector<std::string> readings;
  for (const std::string& form : PastAndGerundSpellings(verb)) {
    const auto found = by_spelling_.find(form);
    if (found == by_spelling_.end()) continue;
    for (size_t position : found->second) {
      for (const std::string& p : words_[position].pronunciations) {
        readings.push_back(p);
      }
    }
    if (first_form != nullptr && first_form->empty() && !readings.empty()) {
      *first_form = form;
    }
  }
  return readings;
}

void LexiconBuilder::LeaveSlip(SlipKind kind, const Word& word,
                               const std::string& what) {
  ++slip_counts_[kind].left;
  slips_left_.push_back("line " + std::to_string(word.line) + " (\"" +
                        word.spelling + "\", " + word.pos + "): " + what);
}

void LexiconBuilder::MendSourceSlips() {
  // The swapped readings come first, then the vowels of the -ate verbs:
  // the stresses of a verb and the endings of an -s form are checked
  // against the readings that the mends before have put right.
  MendNounsStressedAfterVerbs();
  MendAteVerbsWithoutEyT();
  MendVerbsWithExtraStress();
  MendSFormsWithoutEnding();
}

void LexiconBuilder::MendNounsStressedAfterVerbs() {
  SlipCount& count = slip_counts_[kNounStressedAfterVerb];
  for (const auto& item : by_spelling_) {
    const std::string& spelling = item.first;
    Word* noun = FirstOf(spelling, "n");
    Word* verb = FirstOf(spelling, "v");
    if (noun == nullptr || verb == nullptr) continue;
    std::string& noun_text = noun->pronunciations[0];
    std::string& verb_text = verb->pronunciations[0];
    const int noun_stress = FirstPrimary(noun_text);
    const int verb_stress = FirstPrimary(verb_text);
    if (noun_stress < 0 || verb_stress < 0 || noun_stress <= verb_stress) {
      continue;
    }
    ++count.found;
    // The readings were swapped where the other forms of the word read as
    // they would after the swap: an -s form's readings as its base's noun
    // and verb with the ending, the -ed and -ing forms of the verb stressed
    // where the dictionary's noun is.
    bool confirmed = false;
    for (const std::string& base : SFormBases(spelling)) {
      const Word* base_noun = FirstOf(base, "n");
      const Word* base_verb = FirstOf(base, "v");
      if (base_noun == nullptr || base_verb == nullptr) continue;
      confirmed =
          confirmed || (Stresses(WithSEnding(base_noun->pronunciations[0])) ==
                            Stresses(verb_text) &&
                        Stresses(WithSEnding(base_verb->pronunciations[0])) ==
                            Stresses(noun_text));
    }
    if (!confirmed) {
      const std::vector<std::string> forms = ReadingsOfPastAndGerund(spelling);
      confirmed =
          !forms.empty() && std::all_of(forms.begin(), forms.end(),
                                        [noun_stress](const std::string& p) {
                                          return FirstPrimary(p) == noun_stress;
                                        });
    }
    if (!confirmed) {
      LeaveSlip(kNounStressedAfterVerb, *noun,
                "the noun /" + noun_text +
                    "/ is stressed on a later syllable than the verb /" +
                    verb_text + "/, and no other form of the word shows " +
                    "them swapped");
      continue;
    }
    std::swap(noun_text, verb_text);
    ++count.mended;
  }
}

namespace {

// The index of the vowel of a syllable that ends in `ending` right after
// its vowel ("t", or "t s" for an -s form), -1 when it has another shape.
int VowelBeforeEnding(const std::vector<std::string>& syllable,
                      const std::vector<std::string>& ending) {
  if (syllable.size() < ending.size() + 1 ||
      !std::equal(ending.begin(), ending.end(),
                  syllable.end() - ending.size())) {
    return -1;
  }
  const size_t vowel = syllable.size() - ending.size() - 1;
  return IsVowelPhone(syllable[vowel]) ? static_cast<int>(vowel) : -1;
}

// Whether the last syllable of a pronunciation text is "ey t" (with
// `ending` after the vowel), and the stress of its vowel then.
bool EndsInEyT(const std::string& text, const std::vector<std::string>& ending,
               int* stress = nullptr) {
  const std::vector<std::vector<std::string>> syllables =
      SyllablesOfPronunciation(text);
  if (syllables.empty()) return false;
  const int vowel = VowelBeforeEnding(syllables.back(), ending);
  if (vowel < 0 || BarePhone(syllables.back()[vowel]) != "ey") return false;
  if (stress != nullptr) *stress = StressOfPhone(syllables.back()[vowel]);
  return true;
}

}  // namespace

void LexiconBuilder::MendAteVerbsWithoutEyT() {
  SlipCount& count = slip_counts_[kAteVerbWithoutEyT];
  // The verbs of "-ate" first (their -ed and -ing forms show the vowel),
  // then those of "-ates", whose base verbs are mended by then.
  for (int pass = 0; pass < 2; ++pass) {
    const std::string suffix = pass == 0 ? "ate" : "ates";
    const std::vector<std::string> ending =
        pass == 0 ? std::vector<std::string>{"t"}
                  : std::vector<std::string>{"t", "s"};
    for (Word& word : words_) {
      if (word.pos != "v" || !StringPiece(word.spelling).ends_with(suffix)) {
        continue;
      }
      std::string& text = word.pronunciations[0];
      if (EndsInEyT(text, ending)) continue;
      // A slip where the spelling's other word (its noun, its adjective)
      // does not read "ey t" either: the verb is the reading that should.
      bool other_reads_ey_t = false, other = false;
      for (size_t position : by_spelling_.find(word.spelling)->second) {
        const Word& sibling = words_[position];
        if (sibling.pos == "v") continue;
        other = true;
        for (const std::string& p : sibling.pronunciations) {
          other_reads_ey_t = other_reads_ey_t || EndsInEyT(p, ending);
        }
      }
      if (!other || other_reads_ey_t) continue;
      std::vector<std::vector<std::string>> syllables =
          SyllablesOfPronunciation(text);
      const int vowel =
          syllables.empty() ? -1 : VowelBeforeEnding(syllables.back(), ending);
      if (vowel < 0) continue;
      ++count.found;
      // The stress of the vowel as the word's other forms show it: the
      // last syllable of the base verb with the -s ending, the syllable of
      // an -ed or -ing form at the same place ("ag.gre.ga.ted").
      int stress = -1;
      if (pass == 1) {
        for (const std::string& base : SFormBases(word.spelling)) {
          const Word* base_verb = FirstOf(base, "v");
          if (base_verb != nullptr) {
            EndsInEyT(base_verb->pronunciations[0], {"t"}, &stress);
          }
        }
      } else {
        const size_t last = syllables.size() - 1;
        for (const std::string& form : ReadingsOfPastAndGerund(word.spelling)) {
          const std::vector<std::vector<std::string>> form_syllables =
              SyllablesOfPronunciation(form);
          if (form_syllables.size() <= last) continue;
          for (const std::string& phone : form_syllables[last]) {
            if (BarePhone(phone) == "ey") stress = StressOfPhone(phone);
          }
        }
      }
      syllables.back()[vowel] = "ey" + std::to_string(stress);
      const std::string mended = PronunciationOfSyllables(syllables);
      if (stress < 0 || !phonology_->IsLegalStress(stress, "ey") ||
          ReadsAlready(word, mended)) {
        LeaveSlip(kAteVerbWithoutEyT, word,
                  "the verb /" + text + "/ does not end in \"ey t\", nor " +
                      "does its other reading, and no other form of the " +
                      "word reads it");
        continue;
      }
      text = mended;
      ++count.mended;
    }
  }
}

void LexiconBuilder::MendVerbsWithExtraStress() {
  SlipCount& count = slip_counts_[kVerbWithExtraStress];
  // The verbs without a base verb first (their -ed and -ing forms are their
  // base), then the -s forms, whose base verbs are mended by then.
  for (int pass = 0; pass < 2; ++pass) {
    for (Word& word : words_) {
      if (word.pos != "v") continue;
      std::vector<std::string> base_texts;
      std::string base_name;
      for (const std::string& base : SFormBases(word.spelling)) {
        const Word* base_verb = FirstOf(base, "v");
        if (base_verb == nullptr) continue;
        base_texts.push_back(WithSEnding(base_verb->pronunciations[0]));
        base_name = base;
      }
      if (pass == 0) {
        if (!base_texts.empty()) continue;
        base_texts = ReadingsOfPastAndGerund(word.spelling, &base_name);
      }
      if (base_texts.empty()) continue;
      std::string& text = word.pronunciations[0];
      int base_primaries = 0;
      for (const std::string& base : base_texts) {
        base_primaries = std::max(base_primaries, CountPrimaries(base));
      }
      if (CountPrimaries(text) <= base_primaries) continue;
      ++count.found;
      // Unstress the syllables that every base reading leaves unstressed.
      std::vector<std::vector<std::string>> syllables =
          SyllablesOfPronunciation(text);
      for (size_t i = 0; i < syllables.size(); ++i) {
        bool unstressed = true;
        for (const std::string& base : base_texts) {
          const std::vector<int> stresses = Stresses(base);
          unstressed = unstressed && i < stresses.size() && stresses[i] == 0;
        }
        if (!unstressed) continue;
        for (std::string& phone : syllables[i]) {
          if (StressOfPhone(phone) == 1 &&
              phonology_->IsLegalStress(0, BarePhone(phone))) {
            phone = BarePhone(phone) + "0";
          }
        }
      }
      const std::string mended = PronunciationOfSyllables(syllables);
      const int primaries = CountPrimaries(mended);
      if (primaries < 1 || primaries > base_primaries ||
          ReadsAlready(word, mended)) {
        LeaveSlip(kVerbWithExtraStress, word,
                  "the verb /" + text + "/ has more primary stresses than " +
                      "its base \"" + base_name + "\" /" + base_texts[0] +
                      "/, on syllables that the base stresses too");
        continue;
      }
      text = mended;
      ++count.mended;
    }
  }
}

void LexiconBuilder::MendSFormsWithoutEnding() {
  SlipCount& count = slip_counts_[kSFormWithoutEnding];
  std::set<const Word*> seen;
  for (const auto& base : by_spelling_) {
    const auto form = by_spelling_.find(SFormSpelling(base.first));
    if (form == by_spelling_.end()) continue;
    bool base_ends = false;
    for (size_t position : base.second) {
      for (const std::string& p : words_[position].pronunciations) {
        base_ends = base_ends || EndsInSOrZ(p);
      }
    }
    if (base_ends) continue;
    for (size_t position : form->second) {
      Word& word = words_[position];
      std::string& text = word.pronunciations[0];
      if (EndsInSOrZ(text) || !seen.insert(&word).second) continue;
      ++count.found;
      // A form that reads as its base lacks only the ending.
      bool as_base = false;
      for (size_t base_position : base.second) {
        for (const std::string& p : words_[base_position].pronunciations) {
          as_base = as_base || PlainPhones(p) == PlainPhones(text);
        }
      }
      const std::string mended = WithSEnding(text);
      if (!as_base || ReadsAlready(word, mended)) {
        LeaveSlip(kSFormWithoutEnding, word,
                  "the -s form /" + text + "/ does not end in s or z, nor " +
                      "does its base \"" + base.first + "\" /" +
                      words_[base.second[0]].pronunciations[0] +
                      "/, and it does not read as the base");
        continue;
      }
      text = mended;
      ++count.mended;
    }
  }
}

}  // namespace voicedata
