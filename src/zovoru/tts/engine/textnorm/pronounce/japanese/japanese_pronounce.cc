/*
 * Turns the reading in each word id into syllables and phonemes. Setup builds the splitter and has
 * to come before Apply, which first adds the syllables of all words and then the phonemes of all
 * syllables. Words, syllables and phonemes sit in flat lists joined by index ranges, so children
 * of one parent must be appended together. A bad word id stops the run with false, while a mora
 * without phonemes is only logged.
 */
#include "zovoru/tts/engine/textnorm/pronounce/japanese/japanese_pronounce.h"

#include <set>

#include "base/logging.h"
#include "zovoru/tts/engine/textnorm/japanese/base/japanese_text_util.h"
#include "zovoru/tts/engine/utterance/linguistic_structure_helper.h"
#include "zovoru/tts/engine/utterance/syllable_util.h"

namespace zovoru {
namespace tts {
namespace {

const char kLongVowelMark[] = "ー";

}  // namespace

MoraSplitter::MoraSplitter(const MoraPhonemesTable& table) : table_(table) {
  // Each rule pairs the last kana of a mora with the long vowel it takes: "きゃ" ends in "ゃ" and so
  // takes "あー". The "$" matters, since only the end of the mora decides its vowel.
  const char* const kRules[][2] = {
      {"[あかさたなはまやらわがざだばぱぁゃゎ]$", "あー"},
      {"[いゐきしちにひみりぎじぢびぴぃ]$", "いー"},
      {"[うくすつぬふむゆるゔぐずづぶぷぅゅ]$", "うー"},
      {"[えゑけせてねへめれげぜでべぺぇ]$", "えー"},
      {"[おこそとのほもよろをごぞどぼぽぉょ]$", "おー"},
      {"ん$", "ん"}};
  for (const auto& rule : kRules) {
    // RE2 objects can be neither copied nor moved, so the vector holds them through pointers.
    rules_.emplace_back(std::unique_ptr<RE2>(new RE2(rule[0])), rule[1]);
  }
  std::set<std::string> vocabulary;
  for (const auto& entry : table_) {
    // Entries with the mark stay out of the vocabulary, so that "かー" is cut into "か" and "ー" and
    // the mark can be resolved separately. They remain in table_, where GetMoraPhonemes looks up
    // the resolved "あー".
    if (entry.first.find(kLongVowelMark) == std::string::npos) {
      vocabulary.insert(entry.first);
    }
  }
  chunk_splitter_.reset(new japanese::ChunkSplitter(vocabulary));
}

void MoraSplitter::SplitIntoMorae(const std::string& reading,
                                  std::vector<std::string>* morae) const {
  if (morae == nullptr) return;
  *morae = chunk_splitter_->Split(reading);
}

void MoraSplitter::ResolveLongVowelMarks(
    std::vector<std::string>* morae) const {
  if (morae->size() < 2) return;
  // A mark in first place has no mora before it and is left as it is; GetMoraPhonemes later gives
  // it "sil".
  for (size_t i = 1; i < morae->size(); ++i) {
    if ((*morae)[i] != kLongVowelMark) continue;
    const std::string& previous = (*morae)[i - 1];
    std::string replacement = "sil";
    for (const auto& rule : rules_) {
      // The second test handles repeated marks, because the mora before may already be resolved.
      // "かーー" becomes か, あー, あー: the second mark finds "あー", which ends in no kana of the pattern
      // but equals the rule's long vowel.
      if (RE2::PartialMatch(previous, *rule.first) || previous == rule.second) {
        replacement = rule.second;
        break;
      }
    }
    (*morae)[i] = replacement;
  }
}

bool MoraSplitter::GetMoraPhonemes(const std::string& mora,
                                   std::vector<std::string>* phonemes) const {
  if (phonemes == nullptr) return false;
  if (mora == kLongVowelMark || mora == "sil") {
    // This appends, whereas a table hit replaces the list, so callers should pass an empty one.
    phonemes->push_back("sil");
    return true;
  }
  auto found = table_.find(mora);
  if (found == table_.end()) {
    LOG(ERROR) << "Error: (!( value)). message: "
               << "Could not find phonemes for mora:" << mora;
    return false;
  }
  *phonemes = found->second;
  return !phonemes->empty();
}

bool JapanesePronounceUtil::GetPronunciationAndAccent(
    const std::string& word_id, std::string* reading, int* accent) {
  // Parsing goes into locals, so the caller's reading and accent stay untouched on failure. "はし_1"
  // gives "はし" and 1, a bare "はし" gives 0.
  std::string r;
  int a = 0;
  if (japanese::ParseWordId(word_id, &r, &a)) {
    *reading = r;
    *accent = a;
    return true;
  }
  if (japanese::IsValidReading(word_id)) {
    *reading = word_id;
    *accent = 0;
    return true;
  }
  LOG(ERROR) << "Error: (!(TTSUtils::IsValidPron(word_id))). message: "
             << "Invalid pronunciation:" << word_id;
  return false;
}

bool JapanesePronounce::Setup(const Phonology* phonology,
                              const MoraPhonemesTable& table) {
  splitter_.reset(new MoraSplitter(table));
  return Pronounce::Init(phonology, nullptr, nullptr, nullptr);
}

bool JapanesePronounce::Apply(Utterance* utterance,
                              bool /*diagnostics*/) const {
  if (utterance == nullptr) {
    LOG(ERROR) << "Found null Utterance object.";
    return false;
  }
  // A second run must not add the syllables again.
  if (utterance->has_linguistic() &&
      utterance->linguistic().phonemes_size() > 0) {
    return true;
  }
  if (!AddSyllables(utterance)) return false;
  // Its result does not reach the caller: a mora missing from the table leaves a syllable without
  // phonemes and Apply still returns true.
  AddPhonemes(utterance);
  if (phonology_ != nullptr) {
    SetJapaneseMoraFeatures(utterance->mutable_linguistic());
  }
  return true;
}

bool JapanesePronounce::AddSyllables(Utterance* utterance) const {
  if (splitter_ == nullptr) {
    LOG(ERROR) << "Failed to allocate splitter. Need to initialize before "
                  "calling this function.";
    return false;
  }
  LinguisticStructureHelper helper(utterance);
  LinguisticStructure* structure = helper.mutable_structure();
  for (int i = 0; i < structure->words_size(); ++i) {
    Word* word = structure->mutable_words(i);
    std::vector<std::string> morae;
    // Silence is no reading, so it skips the parsing and becomes a single syllable of the same
    // name, with no accent set.
    if (word->id() == "sil") {
      morae.push_back("sil");
    } else {
      std::string reading;
      int accent = 0;
      if (!JapanesePronounceUtil::GetPronunciationAndAccent(
              word->id(), &reading, &accent)) {
        LOG(ERROR) << "Error: !(JapanesePronounceUtil::"
                      "GetPronunciationAndAccent( word->id(), &pron, "
                      "&accent_position))";
        return false;
      }
      word->set_pitch_accent(accent);
      splitter_->SplitIntoMorae(reading, &morae);
      splitter_->ResolveLongVowelMarks(&morae);
      // From here on the accent lives only in pitch_accent. Parsing this bare id again would give
      // accent 0.
      word->set_id(reading);
    }
    if (!word->id().empty() && morae.empty()) {
      LOG(ERROR) << "Could not find moras for word:[" << word->id() << "].";
      return false;
    }
    // The range is inclusive and starts at the current list size: after one "sil" syllable, the
    // two morae of "はし" get first child 1 and last child 2.
    const int first = structure->syllables_size();
    word->mutable_links()->set_first_child(first);
    word->mutable_links()->set_last_child(first +
                                          static_cast<int>(morae.size()) - 1);
    for (const std::string& mora : morae) {
      Syllable* syllable = helper.AppendSyllableWithoutLinks();
      syllable->mutable_links()->set_parent(i);
      syllable->set_name(mora);
    }
  }
  return true;
}

void JapanesePronounce::AddPhonemes(Utterance* utterance) const {
  LinguisticStructureHelper helper(utterance);
  LinguisticStructure* structure = helper.mutable_structure();
  // Walking the syllables in list order keeps the phonemes in spoken order. The splitter is known
  // to exist, because AddSyllables has already failed without one.
  for (int k = 0; k < structure->syllables_size(); ++k) {
    std::vector<std::string> names;
    const std::string name = structure->syllables(k).name();
    if (!splitter_->GetMoraPhonemes(name, &names)) {
      LOG(ERROR) << "Failed to find phones for:" << name;
      // The skipped syllable gets no child links from this loop.
      continue;
    }
    const int first = structure->phonemes_size();
    Syllable* syllable = structure->mutable_syllables(k);
    syllable->mutable_links()->set_first_child(first);
    syllable->mutable_links()->set_last_child(
        first + static_cast<int>(names.size()) - 1);
    for (const std::string& phoneme_name : names) {
      Phoneme* phoneme = helper.AppendPhonemeWithoutLinks();
      phoneme->mutable_links()->set_parent(k);
      phoneme->set_name(phoneme_name);
    }
  }
}

}  // namespace tts
}  // namespace zovoru
