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

// Element `index` of a repeated field; an index outside it is fatal.
template <typename T>
const T& At(const google::protobuf::RepeatedPtrField<T>& list, int64 index,
            const char* what) {
  CHECK(index >= 0 && index < list.size())
      << what << " index " << index << " outside 0.." << list.size() - 1;
  return list.Get(static_cast<int>(index));
}

// The phoneme at the `first` (else last) child of the word's first (else
// last) syllable; null when a link on the way is missing.
const Phoneme* EdgePhoneme(const LinguisticStructure& structure,
                           const Word& word, bool first) {
  const int32 s = first ? FirstChild(word.links()) : LastChild(word.links());
  if (s < 0) return nullptr;
  const Syllable& syllable = At(structure.syllables(), s, "syllable");
  const int32 p =
      first ? FirstChild(syllable.links()) : LastChild(syllable.links());
  if (p < 0) return nullptr;
  return &At(structure.phonemes(), p, "phoneme");
}

}  // namespace

float PhonemeTimepointSeconds(const Utterance& timing, const Phoneme& phoneme) {
  const int32 unit = FirstChild(phoneme.links());
  if (timing.unit_selection_data().output_size() > 0) {
    const UnitSelectionOutput::SelectedUnit& selected =
        At(timing.unit_selection_data().output(0).selected(), unit,
           "selected unit");
    return selected.timing().has_end_seconds() ? selected.timing().end_seconds()
                                               : -1.0f;
  }
  if (timing.parametric_synthesis_data().output_size() > 0) {
    const ParametricSynthesisOutput& output =
        timing.parametric_synthesis_data().output(0);
    // An output without timing entries gives no time.
    if (output.timing_size() == 0) return -1.0f;
    const TimingInfo& last = output.timing(output.timing_size() - 1);
    return last.has_end_seconds() ? last.end_seconds() : -1.0f;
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
    const Token& token = At(structure.tokens(), parent, "token");
    if (token.phrase_break()) continue;
    if (!token.has_start_index()) return false;
    const int32 start = static_cast<int32>(token.start_index());
    if (start > record->last_position) {
      const Phoneme* phoneme = EdgePhoneme(structure, word, true);
      if (phoneme == nullptr) continue;
      const float time = PhonemeTimepointSeconds(timing, *phoneme);
      if (time > 0.0f) AddTimepoint(record, time, start, times, positions);
    }
    if (!token.has_end_index()) return false;
    const int32 end = static_cast<int32>(token.end_index());
    if (end > record->last_position) {
      const Phoneme* phoneme = EdgePhoneme(structure, word, false);
      if (phoneme == nullptr) continue;
      const float time = PhonemeTimepointSeconds(timing, *phoneme);
      if (time > 0.0f) AddTimepoint(record, time, end, times, positions);
    }
  }
  return true;
}

}  // namespace tts
}  // namespace zovoru
