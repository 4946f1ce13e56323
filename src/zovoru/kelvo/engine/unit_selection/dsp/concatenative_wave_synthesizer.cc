/*
 * Turns the selected units of an utterance into one stream of 16-bit samples, pulled one at a
 * time. Initialize loads and processes the first two units into a synthesis state. After that a
 * caller alternates HasNextSample, which moves on to the next unit and loads the one after it,
 * with GetNextSample, which mixes the current unit with the start of the next. With joint
 * smoothing, units first pass through a three-entry queue so that each is processed beside its
 * neighbours. Load errors are latched in failed_ and later turned into a failed state that ends
 * the stream.
 */
#include "zovoru/kelvo/engine/unit_selection/dsp/concatenative_wave_synthesizer.h"

#include <algorithm>
#include <set>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/unit_selection/audio/composite_file_collection_resource.h"
#include "zovoru/kelvo/engine/unit_selection/audio/statistical_audio_collection.h"
#include "zovoru/kelvo/engine/unit_selection/dsp/corrective_filter.h"
#include "zovoru/kelvo/engine/unit_selection/dsp/unit_audio_utils.h"

namespace zovoru {
namespace kelvo {
namespace {

// Stores the joint's cost in the unit's "selected" set (made when absent).
void SetJoinCost(UnitAudio* unit, float cost) {
  TreeMap* description = unit->unit_description;
  // A unit without a description has nowhere to keep a cost, so the call does nothing.
  if (description == nullptr) return;
  TreeMap* selected = GetFeatureSet(*description, "selected");
  if (selected == nullptr) {
    description->Set("selected", new Val(Val::MakeFeats()));
    selected = GetFeatureSet(*description, "selected");
  }
  selected->Set("join_cost", new Val(Val::MakeFloat(cost)));
}

}  // namespace

// Falls back to 22050 Hz without a collection or resource, so callers that divide by the rate or
// size buffers from it still get a usable number.
int CollectionSampleRate(const AudioCollection* audio) {
  if (audio == nullptr || audio->resource() == nullptr) return 22050;
  return audio->resource()->GetSampleRate();
}

// The pointers are stored as passed and nothing here frees them, so config, attributes and audio
// must outlive the synthesizer.
ConcatenativeWaveSynthesizer::ConcatenativeWaveSynthesizer(
    const tts::WavegenConfig* config, const LinguisticAttributes* attributes,
    AudioCollection* audio, const std::string& path_name)
    : config_(config),
      linguistic_attributes_(attributes),
      audio_(audio),
      path_name_(path_name) {}

ConcatenativeWaveSynthesizer::ConcatenativeWaveSynthesizer(
    const tts::WavegenConfig* config, const tts::Phonology* phonology,
    AudioCollection* audio, const std::string& path_name)
    : config_(config),
      phonology_(phonology),
      audio_(audio),
      path_name_(path_name) {}

ConcatenativeWaveSynthesizer::~ConcatenativeWaveSynthesizer() {
  // A state handed in by the caller stays the caller's; just the one made in Initialize is freed.
  if (owns_state_) delete state_;
}

bool ConcatenativeWaveSynthesizer::Initialize(
    bool use_joint_smoothing, bool use_voice_modification,
    const tts::Utterance* new_utt, LinguisticUtterance* utt,
    UnitSelectionSynthesisState* state) {
  // Has to be set before the call below, which already loads units and consults new_utt_ for
  // statistical data. The pointer is read again as later units load, so the utterance must stay
  // alive until synthesis ends.
  new_utt_ = new_utt;
  return Initialize(use_joint_smoothing, use_voice_modification, utt, state);
}

// Prepares for a new utterance, or continues one when `state` has already left kNotStarted. In
// that case the smoothing flags, loaded units, positions and compressor are kept as they are,
// while the gain and the processor are rebuilt.
bool ConcatenativeWaveSynthesizer::Initialize(
    bool use_joint_smoothing, bool use_voice_modification,
    LinguisticUtterance* utt, UnitSelectionSynthesisState* state) {
  first_unit_ = utt == nullptr ? nullptr : utt->Specification()->head();
  // ok_ is the result reported to the caller; failed_ is a latch that the loading code sets and
  // that Initialize and HasNextSample convert into Fail().
  ok_ = true;
  failed_ = false;
  if (owns_state_) delete state_;
  if (state != nullptr) {
    state_ = state;
    owns_state_ = false;
  } else {
    state_ = new UnitSelectionSynthesisState;
    owns_state_ = true;
  }
  output_gain_ = config_ != nullptr ? config_->output_gain() : 1.0f;
  if (linguistic_attributes_ != nullptr) {
    processor_.reset(new UnitAudioProcessor(config_, linguistic_attributes_));
  } else {
    processor_.reset(new UnitAudioProcessor(config_, phonology_));
  }
  if (state_->status == UnitSelectionSynthesisState::kNotStarted) {
    state_->use_joint_smoothing = use_joint_smoothing;
    state_->use_voice_modification = use_voice_modification;
    LoadFirstUnits();
    const tts::WavegenConfig::DynamicRangeCompressionType type =
        config_ != nullptr
            ? config_->dynamic_range_compression_type()
            : tts::WavegenConfig::LINEAR_DYNAMIC_RANGE_COMPRESSION;
    // A compressor that cannot be set up does not stop synthesis: it is replaced by the
    // uncompressed type. The output gain still takes effect then, because GetNextSample multiplies
    // by it before the compressor.
    if (!state_->compressor.Initialize(
            type, output_gain_,
            static_cast<float>(CollectionSampleRate(audio_)))) {
      LOG(ERROR) << "Failed to initialize dynamic range compressor. "
                 << "Not using dynamic range compression.";
      state_->compressor.Initialize(
          tts::WavegenConfig::NO_DYNAMIC_RANGE_COMPRESSION, 0.0f, 0.0f);
    }
    // LoadFirstUnits returns nothing and sets kRunning even after a failed load, so the latch must
    // be checked here to move the state to kFailed.
    if (failed_) {
      Fail();
      return false;
    }
  }
  return ok_;
}

// Ten milliseconds of context on each side of a unit, rounded down: 220 samples at 22050 Hz.
int ConcatenativeWaveSynthesizer::ContextLength() const {
  return static_cast<int>(static_cast<float>(CollectionSampleRate(audio_)) *
                          0.01f);
}

// Fills current_audio and next_audio, so that the first overlap can be mixed as soon as it is
// reached. Missing items yield null units, which is how an empty or one-unit utterance is
// represented.
void ConcatenativeWaveSynthesizer::LoadFirstUnits() {
  UnitSelectionSynthesisState* s = state_;
  if (s->use_joint_smoothing) {
    s->ClearAudioQueue();
    const int context = ContextLength();
    LinguisticItem* second =
        first_unit_ == nullptr ? nullptr : first_unit_->next();
    LinguisticItem* third = second == nullptr ? nullptr : second->next();
    // The queue slides over the units. After this loop its newest entries are units 1 and 2, from
    // which current_audio is made; pushing unit 3 gives 1, 2, 3, from which next_audio is made.
    // Each push needs its own processing call at that moment, since the next push drops the oldest
    // entry.
    for (LinguisticItem* item : {first_unit_, second}) {
      UnitAudio* unit = LoadUnitAudio(context, item);
      // The queue holds raw pointers, so the oldest unit is freed by hand before the bounded push
      // displaces it.
      delete s->unprocessed_audio_queue.front();
      PushBackBounded(unit, 1, 3, &s->unprocessed_audio_queue);
    }
    s->current_audio = processor_->ProcessQueuedUnitAudio(
        s->use_voice_modification, s->unprocessed_audio_queue);
    UnitAudio* unit = LoadUnitAudio(context, third);
    delete s->unprocessed_audio_queue.front();
    PushBackBounded(unit, 1, 3, &s->unprocessed_audio_queue);
    s->next_audio = processor_->ProcessQueuedUnitAudio(
        s->use_voice_modification, s->unprocessed_audio_queue);
  } else {
    s->current_audio = LoadUnitAudio(0, first_unit_);
    processor_->ProcessUnitAudio(s->use_voice_modification, s->current_audio);
    s->next_audio = LoadUnitAudio(
        0, first_unit_ == nullptr ? nullptr : first_unit_->next());
    processor_->ProcessUnitAudio(s->use_voice_modification, s->next_audio);
  }
  s->status = UnitSelectionSynthesisState::kRunning;
  s->output_position = 0;
  s->read_position = 0;
}

// Returns a new unit owned by the caller, or null. Null has two meanings: no item (end of the
// utterance) or a failed load; failed_ tells them apart, so callers must check it before treating
// null as the end.
UnitAudio* ConcatenativeWaveSynthesizer::LoadUnitAudio(int extra_samples,
                                                       LinguisticItem* item) {
  if (item == nullptr) return nullptr;
  std::string path = path_name_;
  if (item->Contains("nbest_use_path")) {
    const Val* use = item->Get("nbest_use_path");
    // An integer here overrides the default path for this item: 3 selects "path_3". A value of
    // another type leaves path_name_ in force.
    if (use->type == Val::INT) path = "path_" + std::to_string(use->AsInt());
  }
  // An item without its path record cannot be read: the utterance fails
  // instead of the process.
  if (GetFeatureSet(*item, path) == nullptr) {
    KELVO_LOG_ERROR("error occurred during loading unit audio: no %s record",
                    path.c_str());
    failed_ = true;
    return nullptr;
  }
  std::unique_ptr<UnitAudio> unit(new UnitAudio);
  unit->SetUnitDescription(item, path);
  if (extra_samples > 0) {
    // Sized before the read, because the statistical loader copies these buffers to its second
    // unit.
    unit->extra_samples_start.assign(extra_samples, 0);
    unit->extra_samples_end.assign(extra_samples, 0);
  }
  // The statistical loader is used when the utterance has at least one unit entry and asks for
  // per-unit handling; otherwise every unit comes from the recordings.
  const bool statistical =
      new_utt_ != nullptr && new_utt_->has_statistical_concatenative_data() &&
      new_utt_->statistical_concatenative_data().unit_specification_size() >
          0 &&
      new_utt_->statistical_concatenative_data().per_unit();
  if (statistical) {
    if (!LoadStatisticalUnitAudio(item, unit.get())) {
      KELVO_LOG_ERROR("error occurred during loading statistical unit audio");
      failed_ = true;
      return nullptr;
    }
  } else if (audio_ == nullptr ||
             !audio_->ReadSamplesAndPitchmarks(unit.get(), &state_->wave_io_)) {
    KELVO_LOG_ERROR("error occurred during loading unit audio");
    failed_ = true;
    return nullptr;
  }
  unit->sampling_rate = static_cast<float>(CollectionSampleRate(audio_));
  unit->audio_collection = audio_;
  return unit.release();
}

// Loads one unit of an utterance that mixes recorded and statistical units. An item named by an
// entry gets statistical audio; the others are read from the recordings. Join costs are rewritten
// where the source changes.
bool ConcatenativeWaveSynthesizer::LoadStatisticalUnitAudio(
    LinguisticItem* item, UnitAudio* unit_audio) {
  const tts::StatisticalConcatenativeSpecificationData& data =
      new_utt_->statistical_concatenative_data();
  const int index = LinguisticItem::Index(item);
  // The first item has no predecessor; -1 keeps it out of the lookup below, so it counts as
  // following a recorded unit.
  const int previous_index =
      item->prev() == nullptr ? -1 : LinguisticItem::Index(item->prev());
  std::set<int> statistical_ids;
  for (const auto& spec : data.unit_specification()) {
    statistical_ids.insert(spec.spec_id());
  }
  // The unit before is statistical when any entry names it.
  const bool previous_statistical =
      previous_index >= 0 && statistical_ids.count(previous_index) > 0;
  if (statistical_ids.count(index) > 0) {
    // The recorded version is read first just to measure its energy, which becomes the target for
    // the statistical audio. It shares the description and context sizes of unit_audio so that
    // both stand for the same unit.
    std::unique_ptr<UnitAudio> recorded(new UnitAudio);
    recorded->SetUnitDescription(item, "");
    recorded->unit_description = unit_audio->unit_description;
    recorded->extra_samples_start = unit_audio->extra_samples_start;
    recorded->extra_samples_end = unit_audio->extra_samples_end;
    if (audio_ == nullptr ||
        !audio_->ReadSamplesAndPitchmarks(recorded.get(), &state_->wave_io_)) {
      LOG(ERROR) << "Error: !(audio_.ReadSamplesAndPitchmarks("
                    "recorded_unit_audio.get(), &state_->wave_io_))";
      return false;
    }
    StatisticalAudioCollection statistical(new_utt_);
    // Must be set before the read below, which produces the audio.
    statistical.unit_target_energy_ =
        StatisticalAudioCollection::ComputeUnitEnergy(*recorded);
    if (!statistical.ReadSamplesAndPitchmarks(unit_audio)) {
      LOG(ERROR) << "Error: !(statistical_audio.ReadSamplesAndPitchmarks("
                    "unit_audio))";
      return false;
    }
    // A join inside a statistical run costs 0 and a change of source costs 1000. With entries for
    // items 4 and 5, item 4 gets 1000, item 5 gets 0 and item 6 gets 1000 below; item 7 keeps the
    // cost it had.
    SetJoinCost(unit_audio, previous_statistical ? 0.0f : 1000.0f);
    return true;
  }
  if (audio_ == nullptr ||
      !audio_->ReadSamplesAndPitchmarks(unit_audio, &state_->wave_io_)) {
    LOG(ERROR) << "Error: !(audio_.ReadSamplesAndPitchmarks(unit_audio, "
                  "&state_->wave_io_))";
    return false;
  }
  if (previous_statistical) SetJoinCost(unit_audio, 1000.0f);
  return true;
}

// Slides the queue by one unit. The result says whether another item followed, not whether it
// loaded: a failed load also pushes null and returns true, with failed_ set.
bool ConcatenativeWaveSynthesizer::AdvanceAudioQueue() {
  std::list<UnitAudio*>& queue = state_->unprocessed_audio_queue;
  if (queue.size() != 3) {
    KELVO_LOG_ERROR("`unprocessed_audio_queue` has incorrect size %d (!= 3)",
                    static_cast<int>(queue.size()));
    return false;
  }
  UnitAudio* newest = queue.back();
  if (newest != nullptr && newest->spec_item != nullptr &&
      newest->spec_item->next() != nullptr) {
    UnitAudio* unit = LoadUnitAudio(ContextLength(), newest->spec_item->next());
    delete queue.front();
    PushBackBounded(unit, 1, 3, &queue);
    return true;
  }
  delete queue.front();
  // Past the last item nulls are pushed instead, so the units still queued move forward and get
  // their turn: 2, 3, 4 becomes 3, 4, null.
  PushBackBounded(static_cast<UnitAudio*>(nullptr), 1, 3, &queue);
  return false;
}

// Normal end of the stream. Both callers arrive with next_audio already null, so current_audio is
// the one unit left to free.
bool ConcatenativeWaveSynthesizer::FinishUtterance() {
  state_->ClearAudioQueue();
  state_->status = UnitSelectionSynthesisState::kFinished;
  delete state_->current_audio;
  state_->current_audio = nullptr;
  ok_ = true;
  return true;
}

// Ends the stream after an error. The pointers are nulled after deletion, so a repeated call is
// harmless, and kFailed makes HasNextSample return false from then on.
void ConcatenativeWaveSynthesizer::Fail() {
  state_->ClearAudioQueue();
  delete state_->current_audio;
  state_->current_audio = nullptr;
  delete state_->next_audio;
  state_->next_audio = nullptr;
  state_->status = UnitSelectionSynthesisState::kFailed;
  ok_ = false;
  failed_ = true;
}

// Besides answering, this is the step that changes units: GetNextSample does not do so, and must
// be preceded by this call for every sample.
bool ConcatenativeWaveSynthesizer::HasNextSample() {
  UnitSelectionSynthesisState* s = state_;
  if (s == nullptr) return false;
  if (s->status != UnitSelectionSynthesisState::kRunning) return false;
  UnitAudio* cur = s->current_audio;
  if (cur == nullptr) {
    // Nothing to emit (an utterance without units, or a first unit that
    // could not be produced).
    if (failed_) {
      Fail();
    } else {
      delete s->next_audio;
      s->next_audio = nullptr;
      FinishUtterance();
    }
    return false;
  }
  if (s->read_position <= cur->last_frame_end) return true;
  const float rate = static_cast<float>(CollectionSampleRate(audio_));
  // Maps positions in the unit to positions in the output. If last_frame_end is 1000 in the first
  // unit, 1001 samples are out by now, the offset is 1 and "end" becomes 1001 / rate.
  const int offset = s->output_position - cur->last_frame_end;
  if (cur->spec_item != nullptr) {
    cur->spec_item->Set(
        "mid",
        new Val(Val::MakeFloat((cur->mid_frame_centre + offset) / rate)));
    cur->spec_item->Set(
        "end", new Val(Val::MakeFloat((cur->last_frame_end + offset) / rate)));
  }
  if (s->next_audio == nullptr) {
    if (failed_) {
      Fail();
    } else {
      FinishUtterance();
    }
    return false;
  }
  // Sample 0 of the next unit lies on last_frame_centre of this one, and the overlap has already
  // been played. With a centre of 920 and an end of 1000, reading goes on at 1001 - 920 = 81,
  // after samples 0 to 80 were mixed in. The subtraction must come before `cur` is deleted.
  s->read_position -= cur->last_frame_centre;
  delete cur;
  s->current_audio = s->next_audio;
  s->next_audio = nullptr;
  if (s->use_joint_smoothing) {
    AdvanceAudioQueue();
    s->next_audio = processor_->ProcessQueuedUnitAudio(
        s->use_voice_modification, s->unprocessed_audio_queue);
  } else {
    LinguisticItem* item = s->current_audio->spec_item;
    s->next_audio = LoadUnitAudio(0, item == nullptr ? nullptr : item->next());
    processor_->ProcessUnitAudio(s->use_voice_modification, s->next_audio);
  }
  // Checked after the swap, so a unit that fails to load stops the stream one unit early, before
  // its predecessor is played without it.
  if (failed_) {
    Fail();
    return false;
  }
  return true;
}

// Returns 0 and clears ok_ when there is no current unit or its last sample has been passed; the
// positions do not move then.
int16 ConcatenativeWaveSynthesizer::GetNextSample() {
  UnitSelectionSynthesisState* s = state_;
  const UnitAudio* cur = s == nullptr ? nullptr : s->current_audio;
  if (cur == nullptr) {
    ok_ = false;
    return 0;
  }
  const int p = s->read_position;
  if (p > cur->last_frame_end) {
    ok_ = false;
    return 0;
  }
  // Positions outside a unit's samples read as silence, so a unit shorter than the overlap adds
  // nothing beyond its end.
  auto sample_at = [](const UnitAudio* unit, int i) -> int32 {
    return i >= 0 && i < static_cast<int>(unit->samples.size())
               ? unit->samples[i]
               : 0;
  };
  // The overlap is summed in 32 bits: the gain and the compressor see the
  // true sum, not a wrapped 16-bit value.
  int32 sum = sample_at(cur, p);
  if (p >= cur->last_frame_centre && s->next_audio != nullptr) {
    sum += sample_at(s->next_audio, p - cur->last_frame_centre);
  }
  ++s->read_position;
  ++s->output_position;
  float x = s->compressor.ProcessSample(static_cast<float>(sum) * output_gain_);
  // Clamped before the cast because a float outside the 16-bit range would not convert correctly.
  // The cast drops the fraction: 12.9 gives 12 and -12.9 gives -12.
  x = std::max(-32768.0f, std::min(32767.0f, x));
  return static_cast<int16>(static_cast<int32>(x));
}

}  // namespace kelvo
}  // namespace zovoru
