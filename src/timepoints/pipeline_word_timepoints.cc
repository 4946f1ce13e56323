#include "timepoints/pipeline_word_timepoints.h"

#include "base/logging.h"

namespace zovoru {
namespace tts {
namespace {

// A link index, -1 when absent.
int32 FirstChild(const Links& links) {
  return links.has_first_child() ? links.first_child() : -1;
}
int32 LastChild(const Links& links) {
  return links.has_last_child() ? links.last_child() : -1;
}

// Whether the item has children: both ends of its range set, the first not
// negative and not past the last (an empty range is written as first = last
// + 1).
bool HasChildren(const Links& links) {
  return links.has_first_child() && links.has_last_child() &&
         links.first_child() >= 0 && links.first_child() <= links.last_child();
}

// Element `index` of a repeated field; null, after an ERROR record, when the
// index lies outside it (the utterance's links are inconsistent).
template <typename T>
const T* At(const google::protobuf::RepeatedPtrField<T>& list, int64 index,
            const char* what) {
  if (index < 0 || index >= list.size()) {
    LOG(ERROR) << "Inconsistent utterance links: " << what << " index " << index
               << " outside 0.." << list.size() - 1;
    return nullptr;
  }
  return &list.Get(static_cast<int>(index));
}

// Sets *phoneme to the first (else last) phoneme of the word's first (else
// last) syllable, or to null when the word has no syllables or that
// syllable no phonemes. False when a link points outside its list.
bool EdgePhoneme(const LinguisticStructure& structure, const Word& word,
                 bool first, const Phoneme** phoneme) {
  *phoneme = nullptr;
  if (!HasChildren(word.links())) return true;
  const int32 s = first ? FirstChild(word.links()) : LastChild(word.links());
  const Syllable* syllable = At(structure.syllables(), s, "syllable");
  if (syllable == nullptr) return false;
  if (!HasChildren(syllable->links())) return true;
  const int32 p =
      first ? FirstChild(syllable->links()) : LastChild(syllable->links());
  *phoneme = At(structure.phonemes(), p, "phoneme");
  return *phoneme != nullptr;
}

// The end time of `timing` in seconds, -1.0 when it has none.
float EndSeconds(const TimingInfo& timing) {
  return timing.has_end_seconds() ? timing.end_seconds() : -1.0f;
}

}  // namespace

float PhonemeTimepointSeconds(const Utterance& timing, const Phoneme& phoneme,
                              bool* consistent) {
  // The phoneme's first synthesis unit; a phoneme without one (the first
  // phoneme of a diphone list) has no time.
  const int32 unit = FirstChild(phoneme.links());
  if (timing.unit_selection_data().output_size() > 0) {
    if (unit < 0) return -1.0f;
    const UnitSelectionOutput::SelectedUnit* selected =
        At(timing.unit_selection_data().output(0).selected(), unit,
           "selected unit");
    if (selected == nullptr) {
      if (consistent != nullptr) *consistent = false;
      return -1.0f;
    }
    return EndSeconds(selected->timing());
  }
  if (timing.parametric_synthesis_data().output_size() > 0) {
    // One timing entry per synthesis target, in target order: the phoneme's
    // own entry is the one of its first target.
    const ParametricSynthesisOutput& output =
        timing.parametric_synthesis_data().output(0);
    // An output without timing entries gives no time.
    if (unit < 0 || output.timing_size() == 0) return -1.0f;
    const TimingInfo* entry = At(output.timing(), unit, "timing entry");
    if (entry == nullptr) {
      if (consistent != nullptr) *consistent = false;
      return -1.0f;
    }
    return EndSeconds(*entry);
  }
  return -1.0f;
}

void AddTimepoint(TimepointUtterance* record, float time, int32 position,
                  std::vector<float>* times, std::vector<int32>* positions) {
  times->push_back(time);
  positions->push_back(position);
  record->last_position = position;
}

bool CollectPipelineWordTimepoints(TimepointUtterance* record,
                                   const Utterance& timing,
                                   std::vector<float>* times,
                                   std::vector<int32>* positions) {
  if (record->last_position < 0)
    AddTimepoint(record, 0.0f, 0, times, positions);
  const LinguisticStructure& structure = record->utterance.linguistic();
  for (const Word& word : structure.words()) {
    const int32 parent = word.links().has_parent() ? word.links().parent() : -1;
    const Token* token = At(structure.tokens(), parent, "token");
    if (token == nullptr) return false;
    if (token->phrase_break()) continue;
    if (!token->has_start_index()) return false;
    const int32 start = static_cast<int32>(token->start_index());
    if (start > record->last_position) {
      const Phoneme* phoneme;
      if (!EdgePhoneme(structure, word, true, &phoneme)) return false;
      if (phoneme == nullptr) continue;
      bool consistent = true;
      const float time = PhonemeTimepointSeconds(timing, *phoneme, &consistent);
      if (!consistent) return false;
      if (time > 0.0f) AddTimepoint(record, time, start, times, positions);
    }
    if (!token->has_end_index()) return false;
    const int32 end = static_cast<int32>(token->end_index());
    if (end > record->last_position) {
      const Phoneme* phoneme;
      if (!EdgePhoneme(structure, word, false, &phoneme)) return false;
      if (phoneme == nullptr) continue;
      bool consistent = true;
      const float time = PhonemeTimepointSeconds(timing, *phoneme, &consistent);
      if (!consistent) return false;
      if (time > 0.0f) AddTimepoint(record, time, end, times, positions);
    }
  }
  return true;
}

}  // namespace tts
}  // namespace zovoru
