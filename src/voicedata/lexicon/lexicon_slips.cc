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

std::string JoinSyllables(
    const std::vector<std::vector<std::string>>& syllables) {
  std::string out;
  for (const std::vector<std::string>& syllable : syllables) {
    if (!out.empty()) out += " .";
    for (const std::string& phone : syllable) {
      if (!out.empty()) out += ' ';
      out += phone;
    }
  }
  return out;
}

// The spellings of which `spelling` is the -s form (SFormSpelling).
std::vector<std::string> BasesOfSForm(const std::string& spelling) {
  const StringPiece text(spelling);
  std::vector<std::string> candidates;
  if (text.ends_with("ies")) {
    candidates.push_back(spelling.substr(0, spelling.size() - 3) + "y");
  }
  if (text.ends_with("es")) {
    candidates.push_back(spelling.substr(0, spelling.size() - 2));
  }
  if (text.ends_with("s")) {
    candidates.push_back(spelling.substr(0, spelling.size() - 1));
  }
  std::vector<std::string> bases;
  for (const std::string& base : candidates) {
    if (!base.empty() && SFormSpelling(base) == spelling) bases.push_back(base);
  }
  return bases;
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

void LexiconBuilder::LeaveSlip(SlipKind kind, const Word& word,
                               const std::string& what) {
  ++slip_counts_[kind].left;
  slips_left_.push_back("line " + std::to_string(word.line) + " (\"" +
                        word.spelling + "\", " + word.pos + "): " + what);
}

void LexiconBuilder::MendSourceSlips() {
  // The swapped readings come first: the stresses of a verb and the endings
  // of an -s form are checked against the readings that the mends before
  // have put right.
  MendNounsStressedAfterVerbs();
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
    for (const std::string& base : BasesOfSForm(spelling)) {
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
      int forms = 0, agreeing = 0;
      for (const std::string& form : PastAndGerundSpellings(spelling)) {
        const auto found = by_spelling_.find(form);
        if (found == by_spelling_.end()) continue;
        for (size_t position : found->second) {
          for (const std::string& p : words_[position].pronunciations) {
            ++forms;
            if (FirstPrimary(p) == noun_stress) ++agreeing;
          }
        }
      }
      confirmed = forms > 0 && agreeing == forms;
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

void LexiconBuilder::MendVerbsWithExtraStress() {
  SlipCount& count = slip_counts_[kVerbWithExtraStress];
  // The verbs without a base verb first (their -ed and -ing forms are their
  // base), then the -s forms, whose base verbs are mended by then.
  for (int pass = 0; pass < 2; ++pass) {
    for (Word& word : words_) {
      if (word.pos != "v") continue;
      std::vector<std::string> base_texts;
      std::string base_name;
      for (const std::string& base : BasesOfSForm(word.spelling)) {
        const Word* base_verb = FirstOf(base, "v");
        if (base_verb == nullptr) continue;
        base_texts.push_back(WithSEnding(base_verb->pronunciations[0]));
        base_name = base;
      }
      if (pass == 0) {
        if (!base_texts.empty()) continue;
        for (const std::string& form : PastAndGerundSpellings(word.spelling)) {
          const auto found = by_spelling_.find(form);
          if (found == by_spelling_.end()) continue;
          for (size_t position : found->second) {
            for (const std::string& p : words_[position].pronunciations) {
              base_texts.push_back(p);
            }
          }
          if (!base_texts.empty() && base_name.empty()) base_name = form;
        }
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
      const std::string mended = JoinSyllables(syllables);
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
