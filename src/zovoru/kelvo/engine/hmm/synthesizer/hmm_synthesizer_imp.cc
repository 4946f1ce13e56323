/*
 * Turns an utterance's labelled target items into speech: decision trees map each label to leaves,
 * the leaves index PDFs in the voice's pools, and the PDFs become parameter tracks and then
 * samples. Whole and buffered synthesis share one order: create the state, set up the models,
 * modify durations, ask whether the frame count is admitted, write the timing, then generate. The
 * order matters because admission and timing both read the final durations. The synthesis state
 * carries the parameters, the models and the buffered position between steps, while the
 * synthesizer object holds only a pointer to the voice.
 */
#include "zovoru/kelvo/engine/hmm/synthesizer/hmm_synthesizer_imp.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "base/logging.h"
#include "strings/stringprintf.h"
#include "zovoru/kelvo/engine/common/core/frame_allowance.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/tree_map_features.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/hmm/core/voice_converter.h"
#include "zovoru/kelvo/engine/hmm/decision_trees/fast_spec_query.h"
#include "zovoru/kelvo/engine/hmm/labels/patt_match_question.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/f0_generator.h"
#include "zovoru/kelvo/engine/hmm/voice_modification/hmm_voice_modification.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

// The string under `name`, or "" when absent or not a string.
std::string StringParam(const TreeMap* params, const char* name) {
  // Callers read "" as "not asked for", so a missing key, a value of another type and null
  // parameters all switch the matching output off without an error.
  if (params == nullptr || !params->Contains(name)) return "";
  const Val* value = params->Get(name);
  return value->type == Val::STRING ? value->AsString() : "";
}

void SetFloat(TreeMap* map, const char* name, float value) {
  map->Set(name, new Val(Val::MakeFloat(value)));
}

// Writes "start" and "end" (seconds) on every target item from its model's
// duration, "mid" too for half-phone units, and the phoneme ends derived
// from them. Whole and buffered synthesis write the same timing, which the
// word timepoints are built from.
void WriteTiming(const SynthesisControlParams& cfg, const UtteranceHmm& hmm,
                 LinguisticUtterance* utterance) {
  // Items and models are paired by position, since SetupModels appends one model per target item
  // in list order; the loop ends with the shorter of the two.
  LinguisticItem* item = utterance->Specification()->head();
  float t = 0.0f;
  const float rate = static_cast<float>(cfg.sample_rate);
  for (size_t i = 0; item != nullptr && i < hmm.models.size();
       ++i, item = item->next()) {
    SetFloat(item, "start", t);
    // Frames are multiplied into samples as integers, so only the division by the rate rounds.
    // With 24000 Hz and 120 samples a frame, 40 frames are 4800 samples, or 0.2 s; a following
    // model of 20 frames then runs from 0.2 to 0.3.
    const uint32 samples = static_cast<uint32>(hmm.models[i]->duration()) *
                           static_cast<uint32>(cfg.frame_period);
    const float end = t + static_cast<float>(samples) / rate;
    SetFloat(item, "end", end);
    if (!cfg.phone_units) {
      // This holds the whole length of the item; the halving is the factor 0.5 in the next
      // statement. An item from 0.2 to 0.3 gets its "mid" at 0.25.
      const float half = end - t;
      SetFloat(item, "mid", static_cast<float>(t + half * 0.5));
    }
    // The next start is this very value, so neighbouring items share a boundary with no gap or
    // overlap from rounding.
    t = end;
  }
  // Has to follow the loop, because the phoneme ends are derived from the "end" or "mid" values it
  // has just written.
  if (cfg.phone_units) {
    utterance->SetPhonemeEndsFromSpecificationEnds();
  } else {
    utterance->SetPhonemeEndsFromSpecificationMids();
  }
}

// Copies a parameter key into the options when the parameters hold it.
void CopyOption(const TreeMap* params, const char* name, bool as_float,
                TreeMap* options) {
  // An absent key stays absent in the options instead of being given a default here.
  if (params == nullptr || !params->Contains(name)) return;
  const Val* value = params->Get(name);
  // An integer such as 1 is stored as 1.0 for the options marked as floats, so that both spellings
  // of a number reach the converter as one type. Values of other types are copied unchanged.
  if (as_float && value->type == Val::INT) {
    options->Set(name,
                 new Val(Val::MakeFloat(static_cast<float>(value->AsInt()))));
    return;
  }
  options->Set(name, new Val(*value));
}

// A track as a list of frames, each the list of its channel values; owned
// by the map it is stored in.
Val* TrackValue(const Track& track) {
  // The nesting is kept even for a single channel: an F0 track of three frames becomes three lists
  // of one value each.
  std::vector<Val> frames;
  frames.reserve(track.num_frames());
  for (int f = 0; f < track.num_frames(); ++f) {
    std::vector<float> values(track.num_channels());
    for (int c = 0; c < track.num_channels(); ++c) {
      values[c] = track.value(f, c);
    }
    frames.push_back(Val::MakeFloatList(values));
  }
  return new Val(Val::MakeValList(frames));
}

// The tree set of a stream with the state count the voice's models have;
// logs `missing` or `mismatch` otherwise.
template <typename TreeSet>
const TreeSet* StreamTrees(const DecisionTreeRegistry<TreeSet>& registry,
                           ModelType type, int num_states, const char* missing,
                           const char* mismatch) {
  const TreeSet* set = registry.GetTreeSet(type);
  if (set == nullptr) {
    KELVO_LOG_ERROR("%s", missing);
    return nullptr;
  }
  // State s is looked up in tree s, so a set with fewer or more trees than the models have states
  // cannot be used with them.
  if (set->num_trees() != num_states) {
    KELVO_LOG_ERROR("%s", mismatch);
    return nullptr;
  }
  return set;
}

// The questions the log-F0 and mel-cepstrum trees asked for every target
// item, under "f0" and "mcp"; only text-format trees can tell them.
std::unique_ptr<QuestionAnswerMap> TraceTrees(
    const RegularDecisionTreeRegistry& trees,
    const LinguisticUtterance& utterance) {
  std::unique_ptr<QuestionAnswerMap> map(new QuestionAnswerMap);
  (*map)["f0"].reset(new std::vector<ModelQuestionAnswers>);
  (*map)["mcp"].reset(new std::vector<ModelQuestionAnswers>);
  // The keys match the two lists created above; a stream whose trees the voice lacks leaves its
  // list empty.
  const struct {
    const char* key;
    ModelType type;
  } streams[] = {{"f0", MODEL_TYPE_LF0}, {"mcp", MODEL_TYPE_MCP}};
  for (const LinguisticItem* item = utterance.Specification()->head();
       item != nullptr; item = item->next()) {
    if (!item->Contains("hmm_label") ||
        item->Get("hmm_label")->type != Val::STRING) {
      continue;
    }
    const std::string name = item->Get("hmm_label")->AsString();
    for (const auto& stream : streams) {
      const RegularDecisionTreeSet* set = trees.GetTreeSet(stream.type);
      if (set == nullptr) continue;
      ModelQuestionAnswers record(name, set->num_trees());
      for (int s = 0; s < set->num_trees(); ++s) {
        std::vector<std::string> questions;
        std::vector<bool> answers;
        int32 leaf = 0;
        // Only the questions and answers are kept. The leaf is a required output of the call and
        // is dropped, as SetupModels does the lookups that choose the PDFs.
        set->FindPdfIndexWithTrace(&trees, name, static_cast<uint16>(s), &leaf,
                                   &questions, &answers);
        AppendStateAnswers(&record, questions, answers);
      }
      (*map)[stream.key]->push_back(record);
    }
  }
  return map;
}

// Overload resolution on the voice's registry type picks this version for compact trees. Its null
// result makes Synthesize skip the HMM diagnostics altogether.
std::unique_ptr<QuestionAnswerMap> TraceTrees(
    const CompactDecisionTreeRegistry& /*trees*/,
    const LinguisticUtterance& /*utterance*/) {
  return nullptr;
}

// The answer of an utterance that says nothing: no samples at the voice's
// rate, an empty F0 track.
void SayNothing(const SynthesisControlParams& cfg, UtteranceData* request) {
  Wave wave;
  wave.set_sample_rate(cfg.sample_rate);
  request->waveform->Reset(nullptr);
  request->waveform->CopyFrom(wave);
  request->parametric_track->Resize(0, 1);
}

}  // namespace

bool AdmitUtteranceFrames(const SynthesisControlParams& cfg,
                          const UtteranceHmm& hmm, const char* what) {
  // Each model's duration is at most INT32_MAX frames (Model); their sum
  // is counted in 64 bits, whatever the utterance's length.
  int64_t frames = 0;
  // The frames that the voice's speaking-rate factor added to the means:
  // the utterance's speech is that much longer than the voice's own.
  int64_t added = 0;
  // Null models and durations of zero or less add nothing to either sum.
  for (const Model* model : hmm.models) {
    if (model != nullptr && model->duration() > 0) {
      frames += model->duration();
      added += model->factor_frames();
    }
  }
  // The length of one frame in seconds: 120 samples at 24000 Hz give 0.005. A rate of zero or less
  // gives 0 in place of a division by zero.
  const double frame_seconds = cfg.sample_rate > 0
                                   ? static_cast<double>(cfg.frame_period) /
                                         static_cast<double>(cfg.sample_rate)
                                   : 0.0;
  // The stretch is all frames over the frames without the added ones: 600 frames of which 200 were
  // added give 600 / 400 = 1.5. When nothing was added, or the added frames would leave no
  // positive divisor, it is 1.
  const double voice_stretch =
      added > 0 && added < frames
          ? static_cast<double>(frames) / static_cast<double>(frames - added)
          : 1.0;
  return AdmitFrames(frames, frame_seconds, what, voice_stretch);
}

template <typename Traits>
Pdf2ZovoruConverter::Dimensions HmmSynthesizerImp<Traits>::Dimensions() const {
  Pdf2ZovoruConverter::Dimensions dims;
  const PdfPools<Traits>& pools = voice_->pdf_pools();
  dims.mcp = pools.mcp_dimension;
  dims.me = pools.me_dimension;
  dims.lf0 = pools.lf0_pool.dimension();
  // The only dimension setting that comes from the storage kind and not from the pools, so it is
  // fixed at compile time for each instantiation.
  dims.weight_voicing = Traits::kCompressionType == 0;
  return dims;
}

template <typename Traits>
HmmSynthesisState* HmmSynthesizerImp<Traits>::CreateSynthesisState(
    const TreeMap* params, LinguisticUtterance* utterance) {
  std::unique_ptr<HmmSynthesisState> state(
      new HmmSynthesisState(voice_, const_cast<TreeMap*>(params), utterance));
  if (!state->Initialize()) {
    KELVO_LOG_ERROR("Failed to initialize synthesis state");
    return nullptr;
  }
  // A null utterance is refused here, which is why Synthesize and InitBuffered can use the
  // utterance without a check of their own once they hold a state. The parameters are checked
  // against the utterance only after the state has been initialised.
  if (utterance == nullptr || !state->params()->UpdateAndCheck(*utterance)) {
    KELVO_LOG_ERROR("Failed to update and check synthesis parameters");
    return nullptr;
  }
  return state.release();
}

template <typename Traits>
void HmmSynthesizerImp<Traits>::WriteItemTiming(
    const SynthesisControlParams& cfg, const UtteranceHmm& hmm,
    LinguisticUtterance* utterance) {
  WriteTiming(cfg, hmm, utterance);
}

template <typename Traits>
bool HmmSynthesizerImp<Traits>::SetupModels(
    SynthesisControlParams* cfg, LinguisticUtterance* utterance,
    UtteranceHmm* hmm, const ZovoruMorphingTransform* transform,
    const std::vector<CustomModel>* custom_models, bool copycat,
    bool mixed_excitation) {
  VoiceConverter voice_converter(cfg, transform,
                                 &voice_->regression_class_mapping());
  ENSURE(voice_converter.Initialize());
  const PdfPools<Traits>& pools = voice_->pdf_pools();
  const typename Traits::TreeRegistry& trees = voice_->decision_trees();
  const int num_states = pools.num_states;
  const LinguisticStream* spec = utterance->Specification();
  const int num_items = spec->size();
  // The custom models are indexed by item position further down, so their number must equal the
  // number of items before the loop starts.
  if (custom_models != nullptr &&
      static_cast<int>(custom_models->size()) != num_items) {
    KELVO_LOG_ERROR("Invalid number of custom models, got %d, expected %d",
                    static_cast<int>(custom_models->size()), num_items);
    return false;
  }
  // Two ways to set durations follow. Normally each model gets its durations inside the loop. With
  // a total length, the loop only sums the means and variances, and a second pass sets the
  // durations once the factor is known.
  const bool total_length_mode = cfg->total_length_secs != 0.0f;
  // One remainder is passed to every duration call of the utterance, in item order, so what one
  // model leaves in it is seen by the next.
  float remainder = 0.0f;
  float sum_means = 0.0f;
  float sum_variances = 0.0f;
  Pdf pdf;
  int i = 0;
  for (LinguisticItem* item = spec->head(); item != nullptr;
       item = item->next(), ++i) {
    if (!item->Contains("hmm_label") ||
        item->Get("hmm_label")->type != Val::STRING) {
      KELVO_LOG_ERROR("HTS model names not present in the utterance");
      return false;
    }
    const std::string name = item->Get("hmm_label")->AsString();
    std::unique_ptr<Model> model(new Model(num_states, cfg, &voice_converter));
    model->set_name(name);
    model->set_morph_type(copycat ? GetMorphType(*item) : 0);
    const auto* dur_set = trees.GetTreeSet(MODEL_TYPE_DUR);
    if (dur_set == nullptr) {
      KELVO_LOG_ERROR("Duration trees not loaded");
      return false;
    }
    // Stays null for voices whose trees do not use a query engine. Where it is used, one engine is
    // prepared per item and serves all of that item's lookups.
    std::unique_ptr<TrieSpecQuery> query_engine;
    if (Traits::kUsesQueryEngine) {
      query_engine = std::make_unique<TrieSpecQuery>(&trees.query_data());
      const std::string& model_name = name;
      ENSURE(query_engine->Initialize(model_name));
    }
    // The regular trees ask their questions of one predictee per model,
    // which prepares the name for pattern matching once for all of them.
    std::optional<PattMatchPredictee> predictee;
    // The predictee is given the address of `name`, so `name` must stay alive and unchanged for as
    // long as lookups are made in this pass of the loop.
    if constexpr (!Traits::kUsesQueryEngine) predictee.emplace(&name);
    auto find = [&](const typename Traits::TreeSet* set, int state,
                    int32* leaf) {
      // The branch not taken is discarded at compile time, so each kind of tree set needs only the
      // one FindPdfIndex form that its traits select.
      if constexpr (Traits::kUsesQueryEngine) {
        return set->FindPdfIndex(&trees, name, static_cast<uint16>(state), leaf,
                                 query_engine.get());
      } else {
        return set->FindPdfIndex(*predictee, static_cast<uint16>(state), leaf);
      }
    };
    int32 leaf = 0;
    // The duration trees are asked once per model, as state 0. The single PDF found holds a mean
    // and a variance for each of the model's states.
    if (!find(dur_set, 0, &leaf)) {
      KELVO_LOG_ERROR("Could not find duration for model \"%s\"", name.c_str());
      return false;
    }
    // Leaves count from one and PDFs from zero, here and in the lookups below: leaf 7 selects PDF
    // 6.
    const int32 dur_pdf = leaf - 1;
    const bool edge = item == spec->head() || item == spec->tail();
    // No duration can be set yet, because the factor depends on the sums over all items. Each
    // state remembers its duration PDF so that the second pass need not search the trees again.
    if (total_length_mode) {
      std::vector<std::pair<float, float>> durations;
      if (!pools.GetDurations(dur_pdf, &durations)) {
        KELVO_LOG_ERROR(
            "Encountered invalid duration data. Voice may be "
            "corrupt");
        return false;
      }
      for (int s = 0; s < num_states; ++s) {
        model->states()[s].duration_pdf = dur_pdf;
        sum_means += durations[s].first;
        sum_variances += durations[s].second;
      }
    } else {
      const TreeMap* uf = FindFeatureSet(*item, "uf");
      if (!SetStateDurations(model.get(), pools, dur_pdf, uf, &remainder,
                             edge)) {
        KELVO_LOG_ERROR(
            "Encountered invalid duration data. Voice may be corrupt");
        return false;
      }
      // Replaces the duration just set, for the first and the last item only. It belongs to the
      // normal mode: with a total length, neither this setting nor the item's "uf" features
      // influence the durations.
      if (cfg->sils_duration > 0.0f && edge) {
        // Whole frames in a second, with any fraction dropped. At 24000 Hz and 120 samples a frame
        // this is 200, so a setting of 250 ms gives 200 * 0.25 = 50 frames.
        const int32 per_second = cfg->sample_rate / cfg->frame_period;
        const double silence = static_cast<double>(
            static_cast<float>(per_second) * (cfg->sils_duration / 1000.0f));
        // A length that the frame count cannot hold is refused before it
        // is converted.
        if (!(silence <= double{INT32_MAX})) {
          KELVO_LOG_ERROR("The silence of %g ms is longer than a model may be",
                          static_cast<double>(cfg->sils_duration));
          return false;
        }
        const uint32 frames = static_cast<uint32>(silence);
        if (!model->SetTotalDuration(frames, dur_pdf, uf, &remainder)) {
          return false;
        }
      }
      // Counted after the silence override, so that the total takes the length the model really
      // keeps. In total-length mode the second pass does this counting.
      hmm->AddFrames(model->duration());
    }
    // A custom model stands in for the log-F0, cepstrum and mixed excitation lookups. The duration
    // lookup above has run in either case.
    if (custom_models != nullptr) {
      if (!model->CopyCustomModel((*custom_models)[i])) {
        KELVO_LOG_ERROR("Failed to copy custom models");
        return false;
      }
    } else {
      const auto* lf0_set = StreamTrees(trees, MODEL_TYPE_LF0, num_states,
                                        "log(F0) trees not loaded",
                                        "Mismatching models and trees for LF0");
      if (lf0_set == nullptr) return false;
      for (int s = 0; s < num_states; ++s) {
        Model::State& st = model->states()[s];
        bool voiced = false;
        float weight = 0.0f;
        // The order of the two calls matters: `leaf` is shared by all lookups of the item, so it
        // may be used only after this search has succeeded; otherwise it could still hold an
        // earlier state's result.
        if (!find(lf0_set, s, &leaf) ||
            !pools.GetF0Pdf(s, leaf - 1, &st.lf0_pdf, &voiced, &weight)) {
          KELVO_LOG_ERROR("Could not find log F0 for model \"%s\"",
                          name.c_str());
          return false;
        }
        st.voiced = voiced;
        st.voicing_weight = weight;
        st.lf0_pdf_index = leaf - 1;
        // Runs after the pool has filled the state's PDF, which the converter then receives for
        // change in place, along with the zero-based index, the state and the model name.
        if (!voice_converter.TransformLf0Pdf(leaf - 1, s, name, &st.lf0_pdf)) {
          KELVO_LOG_ERROR("Failed to initialize F0 PDF!");
          return false;
        }
      }
      const auto* mcp_set =
          StreamTrees(trees, MODEL_TYPE_MCP, num_states, "MCP trees not loaded",
                      "Mismatching models and trees for MCP");
      if (mcp_set == nullptr) return false;
      for (int s = 0; s < num_states; ++s) {
        Model::State& st = model->states()[s];
        if (!find(mcp_set, s, &leaf) ||
            !pools.mcp_pool.GetPdf(s, leaf - 1, &st.mcp_pdf)) {
          KELVO_LOG_ERROR("Could not find cepstrum for model \"%s\"",
                          name.c_str());
          return false;
        }
        st.mcp_pdf_index = leaf - 1;
        if (!voice_converter.TransformMcpPdf(leaf - 1, s, name, &st.mcp_pdf)) {
          KELVO_LOG_ERROR("Failed to initialize spectral PDF!");
          return false;
        }
      }
      // Voices without mixed excitation need no trees for it. When it is asked for, missing trees
      // or a wrong tree count fail the whole set-up, as with the other two streams.
      if (mixed_excitation) {
        const auto* me_set =
            StreamTrees(trees, MODEL_TYPE_ME, num_states, "ME trees not loaded",
                        "Mismatching models and trees for ME");
        if (me_set == nullptr) return false;
        for (int s = 0; s < num_states; ++s) {
          Model::State& st = model->states()[s];
          if (!find(me_set, s, &leaf) ||
              !pools.me_pool.GetPdf(s, leaf - 1, &st.me_pdf)) {
            KELVO_LOG_ERROR("Could not find mixed excitation for model \"%s\"",
                            name.c_str());
            return false;
          }
          st.me_pdf_index = leaf - 1;
          if (!voice_converter.TransformMePdf(leaf - 1, s, name, &st.me_pdf)) {
            KELVO_LOG_ERROR("Failed to initialize mixed excitation PDF!");
            return false;
          }
        }
      }
    }
    // Until this point an early return deletes the model; from here the utterance's list holds the
    // raw pointer.
    hmm->models.push_back(model.release());
    hmm->num_states += num_states;
  }
  if (total_length_mode && cfg->total_length_secs > 0.0f &&
      !hmm->models.empty()) {
    // The requested length in frames: 2 seconds at 24000 Hz with 120 samples a frame make 400.
    const float target = cfg->total_length_secs *
                         static_cast<float>(cfg->sample_rate) /
                         static_cast<float>(cfg->frame_period);
    // With a target of 400 frames, 90 models of five states are refused, since their 450 states
    // cannot fit. The models are cleared before the failure is returned.
    if (static_cast<float>(hmm->num_states) > target) {
      KELVO_LOG_ERROR("Specified utterance length is too short");
      // Where the engine's records are kept from the page, this one says
      // why the utterance makes no sound: each state lasts a frame at
      // least.
      LOG(ERROR) << StringPrintf(
          "The HMM synthesizer stopped: the utterance of %d states is longer "
          "than the voice allows: its parameter \"hmms.total_length_secs\" "
          "makes every utterance %g seconds long, %d frames of one state at "
          "least",
          hmm->num_states, static_cast<double>(cfg->total_length_secs),
          static_cast<int>(target));
      hmm->Clear();
      return false;
    }
    // Without variance no factor can stretch the models to the target.
    if (!(sum_variances > 0.0f)) {
      KELVO_LOG_ERROR(
          "Cannot fit the utterance length: the duration "
          "variances sum to %f",
          sum_variances);
      return false;
    }
    // Solves sum_means + factor * sum_variances = target. With a target of 400, means of 340 and
    // variances of 120, the factor is 0.5. A target below the means gives a negative factor, which
    // shortens the speech. It must be stored before the pass below sets the durations.
    cfg->dur_factor = (target - sum_means) / sum_variances;
    const int num_models = static_cast<int>(hmm->models.size());
    for (int m = 0; m < num_models; ++m) {
      Model* model = hmm->models[m];
      // The first pass stored the same index in every state, so the first one is enough.
      const int32 dur_pdf =
          model->states().empty() ? 0 : model->states()[0].duration_pdf;
      if (!SetStateDurations(model, pools, dur_pdf, nullptr, &remainder,
                             m == 0 || m == num_models - 1)) {
        KELVO_LOG_ERROR("Failed to setup duration for model");
        return false;
      }
      hmm->AddFrames(model->duration());
    }
  }
  return true;
}

template <typename Traits>
std::unique_ptr<QuestionAnswerMap>
HmmSynthesizerImp<Traits>::TraceDecisionTrees(
    const LinguisticUtterance& utterance) {
  return TraceTrees(voice_->decision_trees(), utterance);
}

template <typename Traits>
bool HmmSynthesizerImp<Traits>::UpdateUtteranceFromModels(
    const UtteranceHmm& hmm, const Track& f0_track,
    LinguisticUtterance* utterance, float frame_shift) {
  // Must come before the state count is read from the first model, which an empty list does not
  // have.
  if (hmm.models.empty()) return true;
  // With three states, the five names are filled by repeating means: state 0 gives the first and
  // left-middle values, state 1 the middle and right-middle ones, and state 2 only the last. With
  // five states each name has a state of its own.
  static const char* const kThree[3][2] = {
      {"f0_first", "f0_leftmid"}, {"f0_mid", "f0_rightmid"}, {"f0_last", ""}};
  static const char* const kFive[5] = {"f0_first", "f0_leftmid", "f0_mid",
                                       "f0_rightmid", "f0_last"};
  const int first_states = hmm.models[0]->num_states();
  int row = 0;
  LinguisticItem* item = utterance->Specification()->head();
  for (const Model* model : hmm.models) {
    if (item == nullptr) break;
    item->AddFeatureSet("uf");
    TreeMap* uf = FindFeatureSet(*item, "uf");
    if (uf == nullptr) {
      KELVO_LOG_ERROR("The item's \"uf\" feature is not a feature set");
      return false;
    }
    uf->Set("unit_name", new Val(Val::MakeString(CentrePhone(model->name()))));
    // Frames times the frame length in seconds: 40 frames of 0.005 s are stored as 0.2.
    SetFloat(uf, "duration",
             static_cast<float>(model->duration()) * frame_shift);
    if (first_states != 3 && first_states != 5) {
      KELVO_LOG_ERROR("Invalid number of states, 5 or 3 are supported");
      return false;
    }
    const int num_states = static_cast<int>(model->states().size());
    // The F0 rows follow one another state by state and model by model, so `row` runs on across
    // the whole utterance. With durations 4, 10 and 6, the second state averages rows 4 to 13. A
    // state without frames gets a mean of 0.
    for (int s = 0; s < num_states; ++s) {
      const int n = static_cast<int>(model->states()[s].duration);
      float sum = 0.0f;
      for (int r = row; r < row + n && r < f0_track.num_frames(); ++r) {
        sum += f0_track.value(r, 0);
      }
      row += n;
      const float mean = n > 0 ? sum / static_cast<float>(n) : 0.0f;
      // The limits on `s` keep the index inside the name tables even if a later model has more
      // states than the first.
      if (first_states == 3 && s < 3) {
        SetFloat(uf, kThree[s][0], mean);
        if (s < 2) SetFloat(uf, kThree[s][1], mean);
      } else if (first_states == 5 && s < 5) {
        SetFloat(uf, kFive[s], mean);
      }
    }
    item = item->next();
  }
  return true;
}

template <typename Traits>
bool HmmSynthesizerImp<Traits>::SaveLmgeDiagnostics(
    const TreeMap* params, const LmgeDiagnosticsList& diagnostics) {
  const std::string path = StringParam(params, "lmge_diag_file");
  if (path.empty()) return true;
  LogInfo("Saving LMGE diagnostics file");
  std::unique_ptr<tts::SimpleFileResource> file(
      tts::SimpleFileResource::Create(path, 1));
  if (file == nullptr) return false;
  for (size_t k = 0; k < diagnostics.size(); ++k) {
    std::string values;
    for (float value : diagnostics[k]) {
      values += StringPrintf("%e ", static_cast<double>(value));
    }
    file->Printf("(k = %d) %s\n", static_cast<int>(k), values.c_str());
  }
  return true;
}

template <typename Traits>
bool HmmSynthesizerImp<Traits>::SaveHmmDiagnostics(
    const TreeMap* params, const SynthesisControlParams& cfg,
    const UtteranceHmm& hmm, const QuestionAnswerMap& trace,
    LinguisticUtterance* utterance) {
  const HmmDebugger debugger(hmm, cfg, voice_->pdf_pools().num_states, trace);
  // The two forms exclude each other: with a file path the durations go to the file and the
  // "hmm_state_durs" feature is not set.
  const std::string durations_path = StringParam(params, "trace_durs_file");
  if (!durations_path.empty()) {
    LogInfo("Saving HMM diagnostics file");
    std::unique_ptr<tts::SimpleFileResource> file(
        tts::SimpleFileResource::Create(durations_path, 1));
    if (file == nullptr || !debugger.TraceDurations(file.get())) return false;
  } else {
    HmmDiagsProto diags;
    debugger.FillDiagnostics(&diags);
    std::string bytes;
    if (!diags.SerializeToString(&bytes)) {
      KELVO_LOG_ERROR("Failed to serialize to string");
      return false;
    }
    utterance->features()->Set("hmm_state_durs",
                               new Val(Val::MakeString(bytes)));
  }
  const std::string report_path = StringParam(params, "hmm_diag_file");
  // The report is optional, so leaving early here is a success; the durations have been delivered
  // by now.
  if (!cfg.verbose || report_path.empty()) return true;
  std::unique_ptr<tts::SimpleFileResource> file(
      tts::SimpleFileResource::Create(report_path, 1));
  return file != nullptr && debugger.PrintSettings(file.get());
}

template <typename Traits>
bool HmmSynthesizerImp<Traits>::Synthesize(
    const TreeMap* params, const ZovoruMorphingTransform* transform,
    UtteranceData* request) {
  if (request->waveform == nullptr) request->waveform = new Waveform();
  if (request->parametric_track == nullptr) {
    request->parametric_track = new Track();
  }
  // The state lives for this call only. `cfg`, `hmm` and `utterance` below are borrowed through
  // it, so whatever the caller is to keep has to be written into the request or the utterance
  // before returning.
  std::unique_ptr<HmmSynthesisState> state(
      CreateSynthesisState(params, request->linguistic_utterance));
  if (state == nullptr) return false;
  LinguisticUtterance* utterance = state->utterance();
  SynthesisControlParams* cfg = state->params();
  UtteranceHmm* hmm = state->utterance_hmm();
  const std::vector<CustomModel>* custom_models = nullptr;
  if (utterance->features()->Contains("custom_models")) {
    const Val* value = utterance->features()->Get("custom_models");
    // A void value carries no type, so whoever sets this feature must store a pointer to exactly a
    // vector of CustomModel and keep it alive during the call. A value of any other type is
    // ignored, and the trees are used.
    if (value->type == Val::VOID) {
      custom_models =
          static_cast<const std::vector<CustomModel>*>(value->payload.pointer);
    }
  }
  if (!SetupModels(cfg, utterance, hmm, transform, custom_models,
                   request->copycat, state->has_mixed_excitation())) {
    KELVO_LOG_ERROR("Failed to setup models");
    return false;
  }
  if (hmm->models.empty()) {
    // Nothing to say: no samples, an empty F0 track.
    SayNothing(*cfg, request);
    return true;
  }
  HmmVoiceModification modification(utterance, cfg, hmm);
  HmmVoiceModification* modifier = &modification;
  // Whole synthesis goes on without voice modification when it cannot be initialised: the
  // durations and the variance weight are left alone and the converter gets a null modifier.
  // InitBuffered treats the same case as a failure.
  if (!modification.Initialize()) {
    KELVO_LOG(LogWarn, "Failed to initialize HMM voice modification.");
    modifier = nullptr;
  } else if (!modification.ModifyDurations()) {
    KELVO_LOG_ERROR("Failed to modify durations");
    return false;
  } else {
    cfg->mcep_gvweight *= modification.GvWeightScale();
  }
  // Asked after ModifyDurations, so that the frames counted are those that would be made, and
  // before the timing is written or any track is filled.
  if (!AdmitUtteranceFrames(*cfg, *hmm, "Synthesis with the HMM voice")) {
    // Refused before any frame is made: the utterance says nothing.
    hmm->Clear();
    SayNothing(*cfg, request);
    return true;
  }
  WriteTiming(*cfg, *hmm, utterance);
  std::unique_ptr<QuestionAnswerMap> trace;
  if (cfg->verbose) trace = TraceDecisionTrees(*utterance);
  TreeMap options;
  options.Set("copycat", new Val(Val::MakeBool(request->copycat)));
  CopyOption(params, "f0_alpha_e", true, &options);
  CopyOption(params, "f0_alpha_m", true, &options);
  CopyOption(params, "param_state_align_dump_file", false, &options);
  CopyOption(params, "param_scale_factors_file", false, &options);
  CopyOption(params, "no_gv_for_excitation_and_f0", false, &options);
  CopyOption(params, "mcep_do_deemphasis", false, &options);
  CopyOption(params, "apply_mcep_hp_filter", false, &options);
  CopyOption(params, "param_scale_over_emphasis", true, &options);
  // A null trace means either that verbose mode is off or that the voice has no text trees; in
  // both cases no diagnostics are written, even if their file names are given.
  if (trace != nullptr &&
      !SaveHmmDiagnostics(params, *cfg, *hmm, *trace, utterance)) {
    KELVO_LOG_ERROR("Error building HMM diagnostics");
    return false;
  }
  trace.reset();
  const bool mixed = state->has_mixed_excitation();
  std::unique_ptr<Track> mcep_track;
  std::unique_ptr<Track> me_track;
  // The cepstrum track is kept when it is to be saved or when mixed excitation is used, and the
  // excitation track only in the latter case. Otherwise the converter receives null pointers for
  // them.
  if (cfg->save_gen_params || mixed) {
    mcep_track.reset(new Track);
    if (mixed) me_track.reset(new Track);
  }
  LmgeDiagnosticsList diagnostics;
  if (!Pdf2ZovoruConverter::ConvertToZovoru(
          state.get(), *voice_, Dimensions(), &options, modifier,
          request->waveform, mcep_track.get(), me_track.get(),
          request->parametric_track, &diagnostics)) {
    KELVO_LOG_ERROR("Failed to convert PDFs to speech");
    return false;
  }
  if (!SaveLmgeDiagnostics(params, diagnostics)) {
    KELVO_LOG_ERROR("Error building LMGE diagnostics");
    return false;
  }
  const float frame_shift = static_cast<float>(cfg->frame_period) /
                            static_cast<float>(cfg->sample_rate);
  // Needs the F0 track that the conversion has just filled, so it cannot be done together with the
  // timing above.
  if (!UpdateUtteranceFromModels(*hmm, *request->parametric_track, utterance,
                                 frame_shift)) {
    return false;
  }
  // Saving implies that the cepstrum track was created above, and `mixed` that the excitation
  // track was, so neither pointer is null here.
  if (cfg->save_gen_params) {
    // Copies owned by the utterance's features, released with them.
    TreeMap* features = utterance->features();
    features->Set("p_mcp", TrackValue(*mcep_track));
    if (mixed) features->Set("p_me", TrackValue(*me_track));
    features->Set("p_f0", TrackValue(*request->parametric_track));
  }
  return true;
}

template <typename Traits>
HmmSynthesisState* HmmSynthesizerImp<Traits>::InitBuffered(
    const TreeMap* params, const ZovoruMorphingTransform* transform,
    LinguisticUtterance* utterance) {
  std::unique_ptr<HmmSynthesisState> state(
      CreateSynthesisState(params, utterance));
  if (state == nullptr) {
    KELVO_LOG_ERROR("Failed to initialize state");
    return nullptr;
  }
  SynthesisControlParams* cfg = state->params();
  UtteranceHmm* hmm = state->utterance_hmm();
  // Buffered synthesis takes no custom models and always reads the items' morph types, where
  // Synthesize follows the request's copycat flag.
  if (!SetupModels(cfg, utterance, hmm, transform, nullptr, true,
                   state->has_mixed_excitation())) {
    KELVO_LOG_ERROR("Failed to setup models");
    return nullptr;
  }
  // An utterance without target items has nothing to vocode: the state
  // finishes at its first frame call.
  if (hmm->models.empty()) return state.release();
  HmmVoiceModification modification(utterance, cfg, hmm);
  if (!modification.Initialize()) {
    KELVO_LOG_ERROR("Failed to initialize HMM voice modification!");
    return nullptr;
  }
  if (!modification.ModifyDurations()) {
    KELVO_LOG_ERROR("Failed to modify durations");
    return nullptr;
  }
  cfg->mcep_gvweight *= modification.GvWeightScale();
  if (!AdmitUtteranceFrames(*cfg, *hmm, "Synthesis with the HMM voice")) {
    // Refused before any frame is made: the state finishes at its first
    // frame call, with no audio.
    hmm->Clear();
    return state.release();
  }
  WriteTiming(*cfg, *hmm, utterance);
  // The parameters of the whole utterance are generated now; only the vocoding is left to
  // BufferedFrame. No options and no diagnostics list are passed in this mode.
  if (!Pdf2ZovoruConverter::GenerateParameters(state.get(), *voice_,
                                               Dimensions(), nullptr,
                                               &modification, nullptr)) {
    KELVO_LOG_ERROR("Failed to initialize parameter generator");
    return nullptr;
  }
  return state.release();
}

template <typename Traits>
int HmmSynthesizerImp<Traits>::BufferedFrame(HmmSynthesisState* state,
                                             int16_t* buffer, int capacity) {
  const SynthesisControlParams& cfg = *state->params();
  UtteranceParameters* up = state->generation();
  // InitBuffered can return a state for which nothing was generated, for an empty or a refused
  // utterance; both then count as zero frames.
  const int frames =
      up != nullptr && up->allocated() ? up->spectrum.num_frames : 0;
  // Without vocoding, or without frames, there is nothing to deliver.
  if (cfg.no_vocoder || frames == 0) {
    state->set_status(kBufferedFinished);
    return 0;
  }
  // Leaves the status and position untouched, so a later call with a usable buffer continues
  // normally.
  if (buffer == nullptr || capacity <= 0) return 0;
  const int period = cfg.frame_period;
  VocoderData* vocoder = state->vocoder_data();
  // `next` is the first frame not yet vocoded. `held` counts the samples already delivered from
  // the frame kept in `up->samples`, with 0 meaning that no frame is kept.
  int next = up->frame_index;
  int held = up->sample_offset;
  // Both are zero only before the first frame has been vocoded, so the filter is set up at the
  // start and not again on later calls.
  if (next == 0 && held == 0) {
    state->set_status(kBufferedRunning);
    if (!vocoder->SetUpSpectrum(cfg, up)) {
      KELVO_LOG_ERROR("Failed to set up the synthesis filter");
      state->set_status(kBufferedFailed);
      return 0;
    }
  }
  int written = 0;
  // The rest of the kept frame goes out first. A buffer smaller than that rest takes a part of it,
  // and `held` moves on until the frame is used up.
  if (held > 0) {
    const int copy = std::min(capacity, period - held);
    std::memcpy(buffer, up->samples.data() + held, copy * sizeof(int16_t));
    written = copy;
    held += copy;
    if (held >= period) held = 0;
  }
  float* excitation = vocoder->ExcitationBuffer(up);
  while (written < capacity && next < frames) {
    // Excitation is generated frame by frame in order, with a separate call for frame 0, so a
    // frame must be neither skipped nor repeated between calls.
    const bool ok = next == 0
                        ? vocoder->GenerateFirstFrameExcitation(up, excitation)
                        : vocoder->GenerateNextFrameExcitation(up, excitation);
    // A frame that fits is vocoded straight into the caller's buffer. With 120 samples a frame and
    // room for 200, frame 0 fills the first 120.
    if (written + period <= capacity) {
      if (!ok ||
          !vocoder->SynthesizeBufferedFrame(cfg, up, next, buffer + written)) {
        KELVO_LOG_ERROR("Failed to synthesize frame %d", next);
        state->set_status(kBufferedFailed);
        return written;
      }
      written += period;
    } else {
      // The frame does not fit, so it is vocoded into the state's own samples and only its start
      // is copied. In the same example frame 1 gives 80 samples, `held` becomes 80, and the next
      // call begins with the remaining 40.
      if (!ok || !vocoder->SynthesizeBufferedFrame(cfg, up, next,
                                                   up->samples.data())) {
        KELVO_LOG_ERROR("Failed to synthesize frame %d", next);
        state->set_status(kBufferedFailed);
        return written;
      }
      held = capacity - written;
      std::memcpy(buffer + written, up->samples.data(), held * sizeof(int16_t));
      written = capacity;
    }
    ++next;
  }
  // The position is stored only on this path; a failed frame returns earlier and leaves the state
  // marked as failed.
  up->frame_index = next;
  up->sample_offset = held;
  // Vocoding the last frame is not enough: while part of it is kept, the state goes on running.
  // Two frames of 120 samples read in blocks of 200 finish on the second call, which delivers 40.
  if (next >= frames && held == 0) state->set_status(kBufferedFinished);
  return written;
}

// The member templates are defined in this source file, so only the storage kinds instantiated
// here can be linked. A new kind needs a line here, matching the extern declarations in the
// header.
template class HmmSynthesizerImp<StandardHmmVoiceTraits>;
template class HmmSynthesizerImp<BinaryHmmVoiceTraits>;
template class HmmSynthesizerImp<QuantizedHmmVoiceTraits<uint16>>;
template class HmmSynthesizerImp<QuantizedHmmVoiceTraits<uint8>>;

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
