/*
 * Walks the target items of an utterance and gives each one its score lists. The item's name
 * selects a base type, its label is turned into a table of PDF indexes by state and stream, and
 * the scorer fills the model list from that table. Failures have two grades: ComputeTargetCosts
 * stops the walk when a setting or a required item feature is absent, while a failure inside
 * ComputeItemScores is logged and the walk continues. When the silence setting is on,
 * ManipulateProsody also writes a duration model on the word before the item is scored.
 */
#include "zovoru/kelvo/engine/hybrid/tamblor/tamblor_target_cost.h"

#include <algorithm>
#include <utility>

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {

namespace {

// The caller must have checked IsNumber first, because any type other than INT is read as the
// float member of the payload.
float NumberOf(const Val& value) {
  if (value.type == Val::INT)
    return static_cast<float>(value.payload.int_value);
  return value.payload.float_value;
}

bool IsNumber(const TreeMap& tree, const std::string& name) {
  if (!tree.Contains(name)) return false;
  const int type = tree.Get(name)->type;
  return type == Val::INT || type == Val::FLOAT;
}

// Null stands both for an absent feature and for one that is not a string.
const std::string* StringFeature(const TreeMap& tree, const std::string& name) {
  if (!tree.Contains(name) || tree.Get(name)->type != Val::STRING) {
    return nullptr;
  }
  return &tree.Get(name)->AsString();
}

}  // namespace

// The voice, data and params are dereferenced here, so none may be null. The search unit setting
// is read once for the scorer, which is built in the initializer list, and again in the body for
// the member; both use 100 when it is not a number.
TamblorTargetCost::TamblorTargetCost(const TamblorVoiceView* voice,
                                     const TamblorData* data,
                                     std::unique_ptr<TamblorHmmInterface> hmm,
                                     const TreeMap* params)
    : params_(params),
      voice_(voice),
      tamblor_data_(data),
      hmm_interface_(std::move(hmm)),
      diphone_fallback_(params),
      scorer_(
          params, data, &voice->attributes(),
          IsNumber(*params, "num_search_units")
              ? static_cast<int32>(NumberOf(*params->Get("num_search_units")))
              : 100) {
  diphone_fallback_.Initialize();
  // Base type 0 serves as the default for names that cannot be resolved.
  if (voice_->NumBaseTypes() > 0) {
    fallback_basetype_name_ = voice_->BaseTypeName(0);
  }
  if (IsNumber(*params, "num_search_units")) {
    num_search_units_ =
        static_cast<int32>(NumberOf(*params->Get("num_search_units")));
  }
  has_supra_segmental_stream_ =
      std::find(data->streams.begin(), data->streams.end(),
                kTamblorStreamSupraSegmentalF0) != data->streams.end();
}

// Tries an exact name match first, then the diphone fallbacks in the order they are given, and
// last the default. The quiet setting silences the warnings and does not change the result.
int TamblorTargetCost::ResolveBaseType(const std::string& name,
                                       int default_base_type) const {
  auto find = [this](const std::string& wanted) {
    for (int i = 0; i < voice_->NumBaseTypes(); ++i) {
      if (voice_->BaseTypeName(i) == wanted) return i;
    }
    return -1;
  };
  const int found = find(name);
  if (found >= 0) return found;
  const bool quiet = params_->PathIsTrue("suppress_missing_basetype_warning");
  if (diphone_fallback_.is_diphone && diphone_fallback_.initialized) {
    std::vector<std::string> candidates;
    if (!diphone_fallback_.GetFallbackDiphones(name, &candidates)) {
      if (!quiet) {
        KELVO_LOG(LogWarn, "Basetype not found '%s', no fallback found.",
                  name.c_str());
      }
      return default_base_type;
    }
    // A candidate that the voice lacks is skipped. For instance, if "x-c" yields "b-c" and the
    // voice has that base type, its index is returned.
    for (const std::string& candidate : candidates) {
      const int index = find(candidate);
      if (index >= 0) {
        if (!quiet) {
          KELVO_LOG(LogWarn, "Basetype not found '%s', using fallback '%s'",
                    name.c_str(), candidate.c_str());
        }
        return index;
      }
    }
  }
  // Reached when the fallback is off, and also when it gave candidates but none is in the voice.
  if (!quiet) {
    KELVO_LOG(LogWarn, "Basetype not found '%s', fallback disabled.",
              name.c_str());
  }
  return default_base_type;
}

bool TamblorTargetCost::ComputeTargetCosts(LinguisticUtterance* utt) {
  // The settings and the voice are checked before the walk, so a refusal here leaves every item
  // untouched.
  if (!params_->Contains("unit_type")) {
    KELVO_LOG(LogError, "No unit_type in params");
    return false;
  }
  if (!params_->ContainsPath("tamblor.use_prosody_for_silences")) {
    KELVO_LOG(LogError, "Missing setting tamblor.use_prosody_for_silences");
    return false;
  }
  if (voice_->NumBaseTypes() == 0) {
    KELVO_LOG(LogError, "The voice has no base types");
    return false;
  }
  int default_base_type = -1;
  for (int i = 0; i < voice_->NumBaseTypes(); ++i) {
    if (voice_->BaseTypeName(i) == fallback_basetype_name_) {
      default_base_type = i;
      break;
    }
  }
  for (LinguisticItem* item = utt->Specification()->head(); item != nullptr;
       item = item->next()) {
    // This tests presence alone. A label that is present but not a string passes here and fails in
    // ComputeItemScores, which costs that item its ranking but does not stop the walk.
    if (!item->Contains("hmm_label")) {
      KELVO_LOG(LogError, "HMM specification is missing");
      return false;
    }
    const std::string* name = StringFeature(*item, "name");
    if (name == nullptr) {
      KELVO_LOG(LogError, "A target item has no name");
      return false;
    }
    ComputeItemTargetCost(item, ResolveBaseType(*name, default_base_type));
  }
  return true;
}

void TamblorTargetCost::ComputeItemTargetCost(LinguisticItem* item,
                                              int base_type) {
  // Both lists are attached before any scoring, so an item whose scoring fails early has empty
  // lists rather than none. This class does not free them.
  SetScoreList(kUnitScoresKey, new ScoreList, item);
  ScoreList* model_scores = new ScoreList;
  SetScoreList(kModelScoresKey, model_scores, item);
  ComputeItemScores(item, base_type, model_scores);
  const ScoreList* unit_scores =
      static_cast<const ScoreList*>(item->Get(kUnitScoresKey)->payload.pointer);
  if (unit_scores->empty() && IsNumber(*params_, "target_distance_scale")) {
    const float scale = NumberOf(*params_->Get("target_distance_scale"));
    // The factor is applied after ranking and the list is not sorted again, so a positive factor
    // keeps the best model first. A factor of 2 turns 0.75 into 1.5.
    for (ScorePair& pair : *model_scores) pair.score *= scale;
  }
}

bool TamblorTargetCost::ComputeItemScores(LinguisticItem* item, int base_type,
                                          ScoreList* model_scores) {
  if (base_type < 0) {
    KELVO_LOG(LogError, "Invalid base type");
    return false;
  }
  const int32 n = tamblor_data_->num_states;
  // Each state gets a row of five zeros, and streams that the data does not list keep 0. The clamp
  // keeps a negative state count from becoming a huge size.
  TargetPdfTable targets(std::max(n, 0), {0, 0, 0, 0, 0});
  const std::string* label = StringFeature(*item, "hmm_label");
  if (label == nullptr) {
    KELVO_LOG(LogError, "HMM specification is missing");
    return false;
  }
  std::string supra_label;
  // The syllable label is required just when the data lists the supra-segmental stream; other
  // voices may omit it.
  if (has_supra_segmental_stream_) {
    const std::string* supra =
        StringFeature(*item, "supra_segmental_syllable_label");
    if (supra == nullptr) {
      KELVO_LOG(LogError, "Pdf lookup failure");
      return false;
    }
    supra_label = *supra;
  }
  for (int32 stream : tamblor_data_->streams) {
    // The stream number is used as a column of targets below, so it must be checked before the
    // state loop.
    if (stream < 0 || stream >= kNumTamblorStreams) {
      KELVO_LOG(LogError, "Unknown stream name");
      KELVO_LOG(LogError, "Pdf lookup failure");
      return false;
    }
    for (int32 state = 0; state < n; ++state) {
      int32 pdf_index = -1;
      const std::string& query =
          stream == kTamblorStreamSupraSegmentalF0 ? supra_label : *label;
      if (!hmm_interface_->GetPdf(query, TamblorTreeIndex(stream), state,
                                  &pdf_index)) {
        KELVO_LOG(LogError, "Pdf lookup failure");
        return false;
      }
      targets[state][stream] = pdf_index;
    }
  }
  // Runs before the scorer, so an item whose silence duration cannot be worked out ends with an
  // empty model list.
  if (params_->PathIsTrue("tamblor.use_prosody_for_silences") &&
      !ManipulateProsody(*label, item)) {
    KELVO_LOG(LogError, "Failed to manipulate prosody");
    return false;
  }
  scorer_.ComputeModelScores(item, voice_->BaseTypeName(base_type),
                             voice_->BaseTypeModels(base_type),
                             voice_->is_diphone(), targets, model_scores);
  // By now the model list is filled, so the ranking stays on the item even though this returns
  // false; ComputeItemTargetCost does not look at the result.
  if (params_->PathIsTrue("unit_scoring")) {
    KELVO_LOG(LogError, "Unit scoring is not supported");
    return false;
  }
  return true;
}

// Stores the summed duration of a silence item and its successor on the word they hang from. The
// word is looked up before the label is tested, so an item without one fails even when it is not a
// silence.
bool TamblorTargetCost::ManipulateProsody(const std::string& label,
                                          LinguisticItem* item) {
  LinguisticItem* phoneme = item->parent();
  LinguisticItem* syllable = phoneme == nullptr ? nullptr : phoneme->parent();
  LinguisticItem* word = syllable == nullptr ? nullptr : syllable->parent();
  if (word == nullptr) {
    KELVO_LOG(LogError, "No word in specification");
    return false;
  }
  // A value already present wins, whether it came from elsewhere or from an earlier item of the
  // same word, and no durations are queried.
  if (word->ContainsPath("voicemod.model_dur_mean")) {
    KELVO_LOG(LogWarn, "voicemod.model_dur_mean is not overwriten");
    return true;
  }
  if (label.find("__sil+") == std::string::npos) return true;
  const float d1 = hmm_interface_->GetDuration(label);
  // The negated comparison also refuses NaN, which a plain d1 <= 0 would let through.
  if (!(d1 > 0.0f)) {
    KELVO_LOG(LogError, "Invalid duration for model name \"%s\"",
              label.c_str());
    return false;
  }
  LinguisticItem* next = item->next();
  // A silence at the very end has no second half to add, so it succeeds without setting a
  // duration.
  if (next == nullptr) return true;
  const std::string* word_name = StringFeature(*word, "name");
  if (word_name == nullptr || *word_name != "sil") {
    KELVO_LOG(LogError, "sil expected in word name, found \"%s\"",
              word_name == nullptr ? "" : word_name->c_str());
    return false;
  }
  const std::string* next_label = StringFeature(*next, "hmm_label");
  if (next_label == nullptr) {
    KELVO_LOG(LogError, "HMM specification is missing");
    return false;
  }
  const float d2 = hmm_interface_->GetDuration(*next_label);
  if (!(d2 > 0.0f)) {
    KELVO_LOG(LogError, "Invalid duration for model name \"%s\"",
              next_label->c_str());
    return false;
  }
  // A voicemod feature of another type is replaced, since the value below must be set inside a
  // feature tree.
  if (!word->Contains("voicemod") ||
      word->Get("voicemod")->type != Val::FEATS) {
    word->Set("voicemod", new Val(Val::MakeFeats()));
  }
  // Durations of 0.2 and 0.05 are stored as the list {250, 1}.
  word->Get("voicemod")
      ->AsFeats()
      ->Set("model_dur_mean",
            new Val(Val::MakeFloatList({(d1 + d2) * 1000.0f, 1.0f})));
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
