/*
 * Ranks models by target cost while scoring states only for the candidates that are cheapest so
 * far. Settings come from the parameter tree; each model then gets a pooled candidate that enters
 * the heap at cost zero. The top candidate gains one state's cost and is moved to its new place,
 * until a fully scored one reaches the top and is emitted. The candidate pool is reused by
 * successive rankings, so one scorer must not run two at once.
 */
#include "zovoru/kelvo/engine/hybrid/tamblor/tamblor_model_scoring.h"

#include <utility>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {

namespace {

// Candidates allocated at construction; ComputeModelScores adds more for a longer model list.
constexpr int kInitialPoolSize = 2000;

// An integer value converted, anything else read as a float.
float NumberOf(const Val& value) {
  if (value.type == Val::INT)
    return static_cast<float>(value.payload.int_value);
  return value.payload.float_value;
}

// Null stands both for a missing name and for a value that is not a feature set, so callers need a
// single test.
const TreeMap* SetOf(const TreeMap& tree, const std::string& name) {
  if (!tree.Contains(name)) return nullptr;
  const Val* value = tree.Get(name);
  return value->type == Val::FEATS ? value->AsFeats() : nullptr;
}

// Callers test this before NumberOf, which would read any other value type as a float.
bool IsNumber(const TreeMap& tree, const std::string& name) {
  if (!tree.Contains(name)) return false;
  const int type = tree.Get(name)->type;
  return type == Val::INT || type == Val::FLOAT;
}

std::string StringOf(const TreeMap& tree, const std::string& name) {
  if (!tree.Contains(name) || tree.Get(name)->type != Val::STRING) return "";
  return tree.Get(name)->AsString();
}

}  // namespace

// ---------------------------------------------------------------------------
// Candidate heap.

bool ModelCandidateHeap::Precedes(const ModelCandidate* a,
                                  const ModelCandidate* b) {
  // At equal cost an unfinished candidate goes ahead of a finished one, so ties are fully scored
  // before any is emitted. The position then decides, which keeps tied models in their input
  // order.
  if (a->score != b->score) return a->score < b->score;
  if (a->states_scored != b->states_scored) {
    return a->states_scored < b->states_scored;
  }
  return a->position < b->position;
}

void ModelCandidateHeap::Place(ModelCandidate* candidate, int slot) {
  heap_[slot] = candidate;
  candidate->heap_position = slot;
}

void ModelCandidateHeap::SiftUp(int slot) {
  while (slot > 0) {
    const int parent = (slot - 1) / 2;
    // Slots 3 and 4 have parent 1. A tie with the parent ends the climb.
    if (!Precedes(heap_[slot], heap_[parent])) break;
    ModelCandidate* moved = heap_[parent];
    Place(heap_[slot], parent);
    Place(moved, slot);
    slot = parent;
  }
}

void ModelCandidateHeap::SiftDown(int slot) {
  const int n = size();
  while (true) {
    int best = slot;
    for (int child = 2 * slot + 1; child <= 2 * slot + 2 && child < n;
         ++child) {
      // The second child is compared with the winner so far, so the smaller of the two moves up.
      // Swapping with the larger one would leave it above its sibling.
      if (Precedes(heap_[child], heap_[best])) best = child;
    }
    if (best == slot) return;
    ModelCandidate* moved = heap_[best];
    Place(heap_[slot], best);
    Place(moved, slot);
    slot = best;
  }
}

bool ModelCandidateHeap::Holds(const ModelCandidate* candidate) const {
  const int slot = candidate->heap_position;
  // The stored slot alone proves nothing, since the candidate may belong to another heap; the slot
  // must also point back to it.
  return slot >= 0 && slot < size() && heap_[slot] == candidate;
}

void ModelCandidateHeap::Push(ModelCandidate* candidate) {
  heap_.push_back(candidate);
  // Set before sifting, because SiftUp writes the slot only when a swap takes place.
  candidate->heap_position = size() - 1;
  SiftUp(size() - 1);
}

ModelCandidate* ModelCandidateHeap::Pop() {
  CHECK(!heap_.empty()) << "Pop on an empty candidate heap";
  ModelCandidate* candidate = heap_.front();
  Remove(candidate);
  return candidate;
}

void ModelCandidateHeap::Adjust(ModelCandidate* candidate) {
  CHECK(Holds(candidate)) << "candidate not in the heap";
  const int slot = candidate->heap_position;
  // One changed key can break the order towards the parent or towards the children, but not both,
  // so a single sift is enough.
  if (slot > 0 && Precedes(candidate, heap_[(slot - 1) / 2])) {
    SiftUp(slot);
  } else {
    SiftDown(slot);
  }
}

void ModelCandidateHeap::Remove(ModelCandidate* candidate) {
  CHECK(Holds(candidate)) << "candidate not in the heap";
  const int slot = candidate->heap_position;
  candidate->heap_position = -1;
  // The last candidate fills the hole. It may come from another subtree and be smaller than the
  // hole's parent, so Adjust has to choose the direction. It must be placed first, or the Holds
  // check in Adjust would fail. When the removed candidate was itself last, there is no hole to
  // fill.
  ModelCandidate* last = heap_.back();
  heap_.pop_back();
  if (last == candidate) return;
  Place(last, slot);
  Adjust(last);
}

// ---------------------------------------------------------------------------
// Settings.

SimilarityType ToSimilarityType(int32 value) {
  if (value >= 0 && value <= 3) return static_cast<SimilarityType>(value);
  KELVO_LOG(LogError, "Incorrect similarity type %d", value);
  return kSimilarityTypeInvalid;
}

bool GetModelScoringParams(const TreeMap& params,
                           const std::vector<int32>& streams,
                           ModelScoringParams* scoring) {
  *scoring = ModelScoringParams();
  const TreeMap* tamblor = SetOf(params, "tamblor");
  if (tamblor == nullptr || !IsNumber(*tamblor, "model_score_type")) {
    KELVO_LOG(LogError, "Missing setting tamblor.model_score_type");
    return false;
  }
  // A float setting is truncated, so 2.7 selects type 2.
  scoring->similarity_type =
      static_cast<int32>(NumberOf(*tamblor->Get("model_score_type")));
  const TreeMap* target_weights = SetOf(params, "target_weights");
  // This set is required even if it has no stream_weights; in that case each stream keeps its
  // default weight of 1.
  if (target_weights == nullptr) {
    KELVO_LOG(LogError, "Missing setting target_weights");
    return false;
  }
  const TreeMap* weights = SetOf(*target_weights, "stream_weights");
  if (weights == nullptr) return true;
  for (int32 stream : streams) {
    const std::string name = TamblorStreamName(stream);
    if (name.empty() || !IsNumber(*weights, name)) {
      KELVO_LOG(LogError, "Missing stream weight for stream %d", stream);
      return false;
    }
    scoring->stream_weights[stream] = NumberOf(*weights->Get(name));
  }
  return true;
}

bool GetModelPruningParams(const TreeMap& params, int32 num_search_units,
                           ModelPruningParams* pruning) {
  *pruning = ModelPruningParams();
  // Filled in before the early return below, because the unit limit in the ranking applies even
  // with pruning off.
  pruning->max_units = num_search_units;
  const TreeMap* tamblor = SetOf(params, "tamblor");
  const TreeMap* set =
      tamblor == nullptr ? nullptr : SetOf(*tamblor, "model_pruning");
  if (set == nullptr) return true;
  if (!IsNumber(*set, "max_score") || !IsNumber(*set, "min_units") ||
      !IsNumber(*set, "max_units")) {
    KELVO_LOG(LogError,
              "tamblor.model_pruning needs max_score, min_units and max_units");
    return false;
  }
  pruning->enabled = true;
  pruning->max_score = NumberOf(*set->Get("max_score"));
  pruning->min_units = static_cast<int32>(NumberOf(*set->Get("min_units")));
  pruning->max_units = static_cast<int32>(NumberOf(*set->Get("max_units")));
  return true;
}

void SetScoreList(const std::string& key, ScoreList* list,
                  LinguisticItem* item) {
  // The item takes over `list`, and a later call with the same key deletes it. The caller must
  // therefore not pass the list that is already stored there.
  if (item->Contains(key)) {
    Val* old = item->Get(key);
    if (old->type == Val::VOID)
      delete static_cast<ScoreList*>(old->payload.pointer);
  }
  item->Set(key, new Val(Val::VOID, list));
}

// ---------------------------------------------------------------------------
// Ranking.

TamblorModelScorer::TamblorModelScorer(const TreeMap* params,
                                       const TamblorData* data,
                                       const LinguisticAttributes* attributes,
                                       int32 num_search_units)
    : params_(params),
      data_(data),
      attributes_(attributes),
      num_search_units_(num_search_units) {
  pool_.reserve(kInitialPoolSize);
  for (int i = 0; i < kInitialPoolSize; ++i) {
    pool_.push_back(std::make_unique<ModelCandidate>());
  }
}

// Adds up weight times distance over the voice's streams. On failure *score is 0, but cost_map may
// already include the streams handled before the failing one.
bool TamblorModelScorer::ComputeStateScore(
    const std::string& base_unit_key, const TargetPdfTable& targets,
    TreeMap* cost_map, const ModelScoringParams& scoring, int32 state,
    const PackedHmmModel& model, float* score) const {
  *score = 0.0f;
  const SimilarityType type = ToSimilarityType(scoring.similarity_type);
  float divisor = 1.0f;
  if (!base_unit_key.empty()) {
    float weight = 0.0f;
    if (!data_->GetBaseUnitStateWeight(base_unit_key, state, &weight)) {
      return false;
    }
    divisor = 1.0f - weight;
    // A weight of 1 would divide by zero, and a larger one would make costs negative and upset the
    // best-first order. Writing the test in this negated form also rejects NaN.
    if (!(divisor > 0.0f)) {
      KELVO_LOG(LogError, "State weight %g of base unit '%s' is not below 1",
                weight, base_unit_key.c_str());
      return false;
    }
  }
  if (state < 0 || state >= static_cast<int32>(targets.size())) {
    KELVO_LOG(LogError, "Pdf lookup failure");
    return false;
  }
  float sum = 0.0f;
  for (int32 stream : data_->streams) {
    int32 candidate_pdf = -1;
    if (!data_->GetPackedPdfIndex(model, state, stream, &candidate_pdf)) {
      KELVO_LOG(LogError, "Pdf lookup failure");
      return false;
    }
    const std::vector<PdfDistanceTable>& tables =
        data_->distance_tables[stream];
    if (state >= static_cast<int32>(tables.size())) {
      KELVO_LOG(LogError, "failed to lookup KL PDF score");
      return false;
    }
    const PdfDistanceTable& table = tables[state];
    const int32 target_pdf = targets[state][stream];
    const float forward = table.Distance(candidate_pdf, target_pdf);
    // The types from 3 up, including the invalid value 4, add the distance with the two PDFs
    // swapped.
    const float reverse = type >= kSimilarityType3
                              ? table.Distance(target_pdf, candidate_pdf)
                              : 0.0f;
    // A negative distance marks a failed lookup. Adding it would lower the cost and push the model
    // up the ranking.
    if (forward < 0.0f || reverse < 0.0f) {
      KELVO_LOG(LogError, "failed to lookup KL PDF score");
      return false;
    }
    const float w = scoring.stream_weights[stream];
    // The base unit's state weight raises the stream weight, except for the duration stream. With
    // w = 2 and a state weight of 0.5, the other streams use 4 and duration keeps 2.
    const float weight =
        !base_unit_key.empty() && stream != kTamblorStreamDur ? w / divisor : w;
    const float stream_score = weight * (forward + reverse);
    if (cost_map != nullptr) {
      const std::string name = TamblorStreamName(stream);
      float previous = 0.0f;
      // Called once per state with the same map, this builds a total per stream: five states of
      // 0.4 end at 2.0.
      if (cost_map->Contains(name)) previous = NumberOf(*cost_map->Get(name));
      cost_map->Set(name, new Val(Val::MakeFloat(previous + stream_score)));
    }
    sum += stream_score;
  }
  *score = sum;
  return true;
}

bool TamblorModelScorer::MatchesTriphoneContext(const LinguisticItem& item,
                                                const TamblorModelInfo& model,
                                                bool is_diphone) const {
  const TreeMap* mf = SetOf(item, kModelFeaturesKey);
  const char* next_key =
      is_diphone ? "right+segment+next+name" : "segment+next+name";
  const char* prev_key =
      is_diphone ? "left+segment+prev+name" : "segment+prev+name";
  // The false returned here counts as a mismatch, so the caller adds the penalty.
  if (mf == nullptr || attributes_ == nullptr) {
    KELVO_LOG(LogError, "No model features to compare the triphone context");
    return false;
  }
  // Reduced to 16 bits to compare with the int16 phone ids of the model; an index of -1 stays -1.
  const int16 next = static_cast<int16>(
      attributes_->phone_mapping().GetIndex(StringOf(*mf, next_key)) & 0xFFFF);
  const int16 prev = static_cast<int16>(
      attributes_->phone_mapping().GetIndex(StringOf(*mf, prev_key)) & 0xFFFF);
  return next == model.right_phone && prev == model.left_phone;
}

bool TamblorModelScorer::ComputeModelScores(
    LinguisticItem* item, const std::string& base_unit_name,
    const std::vector<TamblorModelInfo>& models, bool is_diphone,
    const TargetPdfTable& targets, ScoreList* model_scores) {
  model_scores->clear();
  const TreeMap* tamblor = SetOf(*params_, "tamblor");
  // A cost of 0, also used when the setting is absent, skips the context comparison altogether.
  const float mismatch_cost =
      tamblor != nullptr && IsNumber(*tamblor, "triphone_mismatch_cost")
          ? NumberOf(*tamblor->Get("triphone_mismatch_cost"))
          : 0.0f;
  const bool diag = params_->PathIsTrue("diag");
  ModelScoringParams scoring;
  ModelPruningParams pruning;
  if (!GetModelScoringParams(*params_, data_->streams, &scoring) ||
      !GetModelPruningParams(*params_, num_search_units_, &pruning)) {
    return false;
  }
  const int m_count = static_cast<int>(models.size());
  if (m_count > pool_size()) {
    // Grows a quarter beyond the need, so 2400 models give a pool of 3000 and slightly longer
    // lists later need no new allocation.
    const int grown = m_count * 5 / 4;
    while (pool_size() < grown) {
      pool_.push_back(std::make_unique<ModelCandidate>());
    }
  }
  // The custom deleter frees the list if the function returns early, before the item has taken it
  // over.
  std::unique_ptr<ModelScoreDiagList, void (*)(ModelScoreDiagList*)>
      diagnostics(diag ? new ModelScoreDiagList(m_count) : nullptr,
                  DeleteModelScoreDiagList);
  ModelCandidateHeap heap;
  for (int m = 0; m < m_count; ++m) {
    // The pooled candidate is reset above its new values, since it may still hold the score and
    // slot of an earlier ranking.
    ModelCandidate* c = pool_[m].get();
    *c = ModelCandidate();
    c->model = &models[m];
    c->model_id = models[m].id;
    c->position = m;
    c->packed_model = data_->FindPackedModel(c->model_id);
    if (c->packed_model == nullptr) {
      KELVO_LOG(LogError, "Cannot find packed HMM model");
      return false;
    }
    heap.Push(c);
    if (diagnostics != nullptr) {
      c->cost_map = new TreeMap;
      (*diagnostics)[m].score_costs = c->cost_map;
    }
  }
  // An empty key switches off the state weighting in ComputeStateScore. Once the voice has weights
  // for any base unit, a unit without an entry fails there and its models are dropped.
  const std::string key =
      data_->base_unit_weights.empty() ? std::string() : base_unit_name;
  const int32 n = data_->num_states;
  int32 k = 0;
  uint32 units = 0;
  // A finished candidate at the top is final: the others already cost at least as much, and
  // further states can only add to that. This relies on state costs and the mismatch cost not
  // being negative. With costs per state of 1.0 and 0.1 and five states, the second model is
  // emitted at 0.5 after the first has had just one state scored.
  while (!heap.empty()) {
    ModelCandidate* c = heap.top();
    if (c->states_scored != n) {
      float state_score = 0.0f;
      if (!ComputeStateScore(key, targets, c->cost_map, scoring,
                             c->states_scored, *c->packed_model,
                             &state_score)) {
        KELVO_LOG(LogError, "Model %d left out of the ranking", c->model_id);
        heap.Remove(c);
        continue;
      }
      c->score += state_score;
      // The penalty goes in with the last state, before the candidate counts as finished, so
      // cheaper models can still overtake it. Contexts are compared only for candidates that get
      // this far.
      if (c->states_scored == n - 1) {
        float applied = 0.0f;
        if (mismatch_cost != 0.0f &&
            !MatchesTriphoneContext(*item, *c->model, is_diphone)) {
          c->score += mismatch_cost;
          applied = mismatch_cost;
        }
        // Recorded as 0 when no penalty applies, so a fully scored model has the entry in either
        // case.
        if (c->cost_map != nullptr) {
          c->cost_map->Set("triphone_mismatch_cost",
                           new Val(Val::MakeFloat(applied)));
        }
      }
      ++c->states_scored;
      // Both the score and the state count are part of the heap order, so this must follow both
      // updates.
      heap.Adjust(c);
      continue;
    }
    heap.Pop();
    model_scores->push_back(ScorePair{c->model_id, c->score});
    ++k;
    units += c->model->num_units;
    if (diagnostics != nullptr) {
      // Indexed by input position, not by rank. Models that are never emitted keep their default
      // entry apart from the cost map.
      ModelScoreDiag& entry = (*diagnostics)[c->position];
      entry.model_scale_factor = 1.0f;
      entry.score = c->score;
      entry.model_id = c->model_id;
    }
    // The limits are tested after the model is emitted, so the one that crosses them stays in the
    // list. With a limit of 100, models of 60, 10 and 60 units are all kept. A cost of 0 never
    // triggers the unit limit, so perfect matches are not cut off.
    const bool stop =
        (pruning.enabled && units > static_cast<uint32>(pruning.min_units) &&
         c->score > pruning.max_score) ||
        (c->score > 0.0f && units > static_cast<uint32>(pruning.max_units));
    if (stop) {
      item->Set("model_cutoff", new Val(Val::MakeInt(k)));
      break;
    }
  }
  if (diagnostics != nullptr) {
    // An earlier ranking's list is freed before its pointer is replaced; release() then hands the
    // new one to the item.
    if (item->Contains(kModelScoresDiagKey) &&
        item->Get(kModelScoresDiagKey)->type == Val::VOID) {
      DeleteModelScoreDiagList(static_cast<ModelScoreDiagList*>(
          item->Get(kModelScoresDiagKey)->payload.pointer));
    }
    item->Set(kModelScoresDiagKey, new Val(Val::VOID, diagnostics.release()));
  }
  return true;
}

}  // namespace kelvo

namespace tts {

// Compares against the name of each stream in turn. *id is left unchanged when none matches.
bool StreamIdFromName(const std::string& name, int32* id) {
  for (int32 stream = 0; stream < kelvo::kNumTamblorStreams; ++stream) {
    if (name == kelvo::TamblorStreamName(stream)) {
      *id = stream;
      return true;
    }
  }
  LOG(ERROR) << "Unknown stream name: " << name;
  return false;
}

}  // namespace tts
}  // namespace zovoru
