/*
 * Edits unit audio according to command sets and routes such sets to the linguistic items they
 * address. DistributeWordCommands splits a word's set over its phrase, its own top level, its
 * syllables and its phonemes, with MergeIndexedCommands handling the numbered parts.
 * ApplyVoicemodCommand walks one unit's set and hands pauses to ApplyPauseCommand. That method
 * edits copies of the samples, pitch marks and voicing with the fade and push/pop helpers and
 * swaps them into the unit at the end. Marks and voicing flags stay parallel throughout, one flag
 * per mark.
 */
#include "zovoru/kelvo/engine/unit_selection/dsp/voicemod_command.h"

#include <algorithm>
#include <map>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/unit_selection/dsp/unit_audio_utils.h"

namespace sigmod {
namespace {

bool CheckFadeRange(int32 start, int32 end, size_t size) {
  if (!(start >= 0)) {
    LOG(ERROR) << "Error: !(start_index >= 0)";
    return false;
  }
  // The sign is tested before the cast, because a negative end would turn into a huge size_t.
  if (!(end >= 0 && static_cast<size_t>(end) < size)) {
    LOG(ERROR) << "Error: !(end_index < vec->size())";
    return false;
  }
  if (!(end > start)) {
    LOG(ERROR) << "Error: !(end_index > start_index)";
    return false;
  }
  return true;
}

}  // namespace

bool ApplyFadeIn(int32 start, int32 end, std::vector<int16>* samples) {
  if (!CheckFadeRange(start, end, samples->size())) return false;
  const int32 len = end - start;
  const float inverse = 1.0f / len;
  for (int32 k = 0; k <= len; ++k) {
    int16& s = (*samples)[start + k];
    s = static_cast<int16>((static_cast<float>(s) * k) * inverse);
  }
  return true;
}

// Runs the same ramp as ApplyFadeIn but counts k back from `end`, so the last sample gets gain 0
// and the one at `start` keeps its value.
bool ApplyFadeOut(int32 start, int32 end, std::vector<int16>* samples) {
  if (!CheckFadeRange(start, end, samples->size())) return false;
  const int32 len = end - start;
  const float inverse = 1.0f / len;
  for (int32 k = 0; k <= len; ++k) {
    int16& s = (*samples)[end - k];
    s = static_cast<int16>((static_cast<float>(s) * k) * inverse);
  }
  return true;
}

}  // namespace sigmod

namespace zovoru {
namespace kelvo {

// The template bodies live in this source file, so another source file can link only against the
// instantiations listed below; a new element type needs its own line there.
template <typename T>
bool PushFront(const T& value, int32 count, std::vector<T>* vec) {
  if (count < 0) {
    LOG(ERROR) << "condition failed: number_of_items (" << count
               << ") >= 0 (0).";
    return false;
  }
  vec->insert(vec->begin(), count, value);
  return true;
}

template <typename T>
bool PopFront(int32 count, std::vector<T>* vec) {
  // Tested before the size check, so that removing nothing also succeeds on an empty vector.
  if (count == 0) return true;
  if (count < 0) {
    LOG(ERROR) << "condition failed: number_of_items (" << count
               << ") > 0 (0).";
    return false;
  }
  // A count equal to the size is refused as well, so a successful removal leaves at least one
  // element. ApplyPauseCommand relies on this to keep a pitch mark after cutting the left part.
  if (static_cast<size_t>(count) >= vec->size()) {
    LOG(ERROR) << "condition failed: number_of_items (" << count
               << ") < vec->size() (" << vec->size() << ").";
    return false;
  }
  vec->erase(vec->begin(), vec->begin() + count);
  return true;
}

template bool PushFront<int16>(const int16&, int32, std::vector<int16>*);
template bool PushFront<int32>(const int32&, int32, std::vector<int32>*);
template bool PushFront<bool>(const bool&, int32, std::vector<bool>*);
template bool PopFront<int16>(int32, std::vector<int16>*);
template bool PopFront<int32>(int32, std::vector<int32>*);
template bool PopFront<bool>(int32, std::vector<bool>*);

namespace {

// The nested set `name` of `item`, made (replacing a value of another type)
// when absent.
TreeMap* CommandSetOf(TreeMap* item, const std::string& name) {
  TreeMap* set = GetFeatureSet(*item, name);
  if (set == nullptr) {
    item->Set(name, new Val(Val::MakeFeats()));
    // Looked up again because the caller needs the set now held by the item, not the value that
    // was built for it.
    set = GetFeatureSet(*item, name);
  }
  return set;
}

void MergeInto(TreeMap* item, const std::string& name, const TreeMap& part) {
  TreeMap* set = CommandSetOf(item, name);
  if (set != nullptr) set->Merge(part);
}

}  // namespace

// Numbers the items from 0 while following next() and merges the set stored under each number.
// Numbers without an item are not looked up, so they have no effect.
void MergeIndexedCommands(const std::string& name, const TreeMap& part,
                          LinguisticItem* first, LinguisticItem* last) {
  if (first == nullptr) return;
  if (last == nullptr) {
    MergeInto(first, name, part);
    return;
  }
  int index = 0;
  for (LinguisticItem* item = first; item != nullptr; item = item->next()) {
    const std::string key = std::to_string(index);
    const TreeMap* indexed = GetFeatureSet(part, key);
    if (indexed != nullptr) MergeInto(item, name, *indexed);
    // next() runs on through the stream, past the parent's last daughter, so the walk has to stop
    // here or the following word's items would be numbered as well.
    if (item == last) break;
    ++index;
  }
}

void DistributeWordCommands(const std::string& name,
                            LinguisticUtterance* utterance) {
  for (LinguisticItem* word = utterance->Word()->head(); word != nullptr;
       word = word->next()) {
    TreeMap* command = GetFeatureSet(*word, name);
    if (command == nullptr) continue;
    if (TreeMap* phrase_part = GetFeatureSet(*command, "phrase")) {
      // The phrase is two levels above the word, and either level may be absent.
      LinguisticItem* phrase =
          word->parent() == nullptr ? nullptr : word->parent()->parent();
      if (phrase != nullptr) {
        MergeInto(phrase, name, *phrase_part);
      } else {
        KELVO_LOG(LogWarn, "A word's %s names a phrase it does not have",
                  name.c_str());
      }
      // Erased whether or not a phrase was found, so a part that could not be delivered does not
      // remain as a command of the word.
      command->Erase("phrase");
    }
    if (TreeMap* word_part = GetFeatureSet(*command, "word")) {
      // The part is nested in the very set it is merged into. It is copied first because erasing
      // "word" would leave word_part pointing at a removed set.
      TreeMap copy;
      copy.DeepCopy(*word_part);
      command->Erase("word");
      command->Merge(copy);
    }
    if (TreeMap* part = GetFeatureSet(*command, "syllable")) {
      if (word->first_daughter() != nullptr) {
        MergeIndexedCommands(name, *part, word->first_daughter(),
                             word->last_daughter());
      } else {
        KELVO_LOG(LogWarn, "A word's %s names syllables it does not have",
                  name.c_str());
      }
      command->Erase("syllable");
    }
    if (TreeMap* part = GetFeatureSet(*command, "phoneme")) {
      // Phonemes are numbered across the whole word, from the first syllable's first to the last
      // syllable's last, and do not restart at each syllable.
      LinguisticItem* first = word->first_daughter() == nullptr
                                  ? nullptr
                                  : word->first_daughter()->first_daughter();
      LinguisticItem* last = word->last_daughter() == nullptr
                                 ? nullptr
                                 : word->last_daughter()->last_daughter();
      if (first != nullptr && last != nullptr) {
        MergeIndexedCommands(name, *part, first, last);
      } else {
        KELVO_LOG(LogWarn, "A word's %s names phonemes it does not have",
                  name.c_str());
      }
      command->Erase("phoneme");
    }
    // This comes last because `command` points into the word's own features and is gone after the
    // erase.
    if (command->size() == 0) word->Erase(name);
  }
}

// Dispatches on the key names alone; keys other than the two below are passed over without an
// error. "mute" sorts before "pause_duration", so the samples are already zero when a pause is
// applied, and they stay zero if that pause fails.
bool ApplyVoicemodCommand(const TreeMap& command, UnitAudio* unit) {
  // Sorted, so that the outcome does not depend on the hash map's order.
  std::map<std::string, const Val*> keys;
  for (const auto& entry : command.map()) keys[entry.first] = entry.second;
  for (const auto& entry : keys) {
    if (entry.first == "pause_duration") {
      if (!ApplyPauseCommand(command, unit)) {
        LOG(ERROR) << "Error: !(ApplyPauseCommand(command, audio))";
        return false;
      }
    } else if (entry.first == "mute") {
      std::fill(unit->samples.begin(), unit->samples.end(), 0);
    }
  }
  return true;
}

// Treats mid_frame_centre as the border between a left and a right part and resizes each from its
// outer end, so the audio around the middle stays in place. The left part goes first and updates
// mid, the marks and the size that the right part then reads.
bool ApplyPauseCommand(const TreeMap& command, UnitAudio* unit) {
#define PAUSE_CHECK(condition, text)          \
  if (!(condition)) {                         \
    LOG(ERROR) << "Error: !(" << text << ")"; \
    return false;                             \
  }
  PAUSE_CHECK(!unit->pitchmarks.empty(), "!pitchmarks.empty()");
  PAUSE_CHECK(unit->voicing.size() == unit->pitchmarks.size(),
              "voicing.size() == pitchmarks.size()");
  PAUSE_CHECK(unit->sampling_rate > 0, "sampling_rate > 0");
  const TreeMap* pause = GetFeatureSet(command, "pause_duration");
  PAUSE_CHECK(pause != nullptr, "pause_duration is a feature set");
  const float rate = unit->sampling_rate;
  // Targets are truncated to whole samples before the comparison. At 22050 Hz the minimum is 110
  // samples, so 0.004 s (88 samples) is refused.
  const int32 minimum = static_cast<int32>(0.005f * rate);
  // The spacing of added marks, 220 samples at 22050 Hz. The floor of 1 keeps the division below
  // from dividing by zero at very low rates.
  const int32 step = std::max<int32>(static_cast<int32>(0.01f * rate), 1);
  float seconds = 0;
  // A missing number gives 0, and the `> 0` tests below then leave that side alone.
  const int32 left_target = GetNumber(*pause, "left", &seconds)
                                ? static_cast<int32>(seconds * rate)
                                : 0;
  const int32 right_target = GetNumber(*pause, "right", &seconds)
                                 ? static_cast<int32>(seconds * rate)
                                 : 0;
  // Everything is done on copies and committed only when the whole command
  // succeeded.
  std::vector<int16> samples(unit->samples);
  std::vector<int32> pitchmarks(unit->pitchmarks);
  std::vector<bool> voicing(unit->voicing.size());
  for (uint32 i = 0; i < unit->voicing.size(); ++i)
    voicing[i] = unit->voicing[i];
  int32 mid = unit->mid_frame_centre;
  if (left_target > 0) {
    PAUSE_CHECK(left_target >= minimum,
                "left_duration_target >= kMinimumSilenceDuration");
    if (left_target > mid) {
      // With mid = 1000 and a target of 4410, 3410 zeros go in front and the first 500 old samples
      // are faded in. The fade precedes the insertion because its indices count from the old
      // start, and it needs mid to be at least 2.
      const int32 added = left_target - mid;
      PAUSE_CHECK(sigmod::ApplyFadeIn(0, mid / 2, &samples),
                  "sigmod::ApplyFadeIn(0, transition_duration, &samples)");
      PAUSE_CHECK(PushFront(static_cast<int16>(0), added, &samples),
                  "PushFront( static_cast<int16>(0), added_duration, "
                  "&samples)");
      mid += added;
      // Marks are sample indices, so they move by the same amount as the audio.
      for (int32& mark : pitchmarks) mark += added;
      // Leaves a gap of step + 1 to 2 * step before the first old mark. With that mark at 3610 and
      // step 220, k is 15, the new marks run from 219 to 3299, and the gap is 311.
      const int32 k = pitchmarks[0] < step ? 0 : (pitchmarks[0] - step) / step;
      std::vector<int32> marks(k);
      for (int32 j = 0; j < k; ++j) marks[j] = (j + 1) * step - 1;
      pitchmarks.insert(pitchmarks.begin(), marks.begin(), marks.end());
      PAUSE_CHECK(PushFront(false, k, &voicing),
                  "PushFront(false, number_new_pitchmarks, &voicing)");
    } else if (left_target < mid) {
      const int32 removed = mid - left_target;
      PAUSE_CHECK(PopFront(removed, &samples),
                  "PopFront(removed_duration, &samples)");
      mid -= removed;
      for (int32& mark : pitchmarks) mark -= removed;
      // Drops marks that now lie before the start or within one step of it, but none at or after
      // mid. Cutting 559 samples from marks 200, 400, 600, 800 gives -359, -159, 41, 241; with
      // step 220 the first three go.
      const int32 bound = std::min(mid, step);
      const int32 d = static_cast<int32>(
          std::count_if(pitchmarks.begin(), pitchmarks.end(),
                        [bound](int32 mark) { return mark < bound; }));
      PAUSE_CHECK(PopFront(d, &pitchmarks),
                  "PopFront(number_deleted_pitchmarks, &pitchmarks)");
      PAUSE_CHECK(PopFront(d, &voicing),
                  "PopFront(number_deleted_pitchmarks, &voicing)");
    }
  }
  if (right_target > 0) {
    const int32 size = static_cast<int32>(samples.size());
    // The left part's change moved size and mid equally, so r is still the original length of the
    // right part.
    const int32 r = size - mid;
    PAUSE_CHECK(right_target >= minimum,
                "right_duration_target >= kMinimumSilenceDuration");
    if (right_target > r) {
      const int32 added = right_target - r;
      // The old audio fades to 0 over half the right part, so the zeros appended next join it
      // without a jump.
      PAUSE_CHECK(sigmod::ApplyFadeOut(size - r / 2, size - 1, &samples),
                  "sigmod::ApplyFadeOut( samples.size() - transition_duration, "
                  "samples.size() - 1, &samples)");
      samples.resize(static_cast<size_t>(size) + added, 0);
      const int32 new_size = static_cast<int32>(samples.size());
      int32 p = pitchmarks.back();
      // Stops while up to two steps are left before the end. From a last mark at 1800 with step
      // 220 and a new size of 3205, it adds 2019, 2239, 2459, 2679 and 2899.
      while (static_cast<int64>(p) + 2 * step < new_size) {
        pitchmarks.push_back(p + step - 1);
        voicing.push_back(false);
        p += step;
      }
    } else if (right_target < r) {
      samples.resize(static_cast<size_t>(mid) + right_target);
      // Keeps a step of audio after the last mark, yet does not remove marks up to mid. With 1441
      // samples, step 220 and mid 1000 the bound is 1221, so a mark at 1200 stays.
      const int32 bound =
          std::max(static_cast<int32>(samples.size()) - step, mid);
      while (!pitchmarks.empty() && pitchmarks.back() > bound) {
        pitchmarks.pop_back();
        voicing.pop_back();
      }
    }
  }
  // The trimming loop above can empty the list, and front() and back() below need a mark.
  PAUSE_CHECK(!pitchmarks.empty(), "!pitchmarks.empty()");
#undef PAUSE_CHECK
  unit->samples.swap(samples);
  unit->pitchmarks.swap(pitchmarks);
  // Nothing can fail from here on, so the unit takes all of its new values together.
  unit->voicing.Resize(static_cast<uint32>(voicing.size()), false);
  for (size_t i = 0; i < voicing.size(); ++i) {
    if (voicing[i]) {
      unit->voicing.Set(static_cast<uint32>(i));
    } else {
      unit->voicing.Reset(static_cast<uint32>(i));
    }
  }
  unit->mid_frame_centre = mid;
  // The derived fields are recomputed from the committed vectors; the duration runs from the first
  // mark to the end of the samples.
  unit->first_frame_centre = unit->pitchmarks.front();
  unit->last_frame_centre = unit->pitchmarks.back();
  unit->last_frame_end = static_cast<int32>(unit->samples.size()) - 1;
  unit->unit_duration =
      static_cast<int32>(unit->samples.size()) - unit->first_frame_centre;
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
