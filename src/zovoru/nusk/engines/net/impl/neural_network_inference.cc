/*
 * Builds the layers of a network, checks that their connections form a graph that can be computed
 * in one pass, and runs batches through it. The base class's Init calls the Create functions,
 * which store layers by id, and then FinishInit, which finds the input and output layers and
 * checks the graph. A caller fills slots through MutableInput, calls Run and reads GetOutput;
 * ClearBatch forgets the filled slots. Run hands outputs along the connections, and
 * ShardedLayerComputation splits each layer's work over threads.
 */
#include "zovoru/nusk/engines/net/impl/neural_network_inference.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include "base/logging.h"
#include "strings/stringprintf.h"
#include "zovoru/nusk/engines/net/impl/neural_network_layers.h"
#include "zovoru/nusk/engines/net/network_config_validator.h"
#include "zovoru/vrella3/core/future.h"
#include "zovoru/vrella3/core/thread.h"

namespace nusk {
namespace {

using vrella::SUCCESS;

// One bound shard call, run by a pool worker.
class ShardedLayerCompute : public vrella::Runnable {
 public:
  explicit ShardedLayerCompute(std::function<void()> fn_perform_compute)
      : fn_perform_compute_(std::move(fn_perform_compute)) {}
  Res Run() override {
    fn_perform_compute_();
    return Res();
  }

 private:
  std::function<void()> fn_perform_compute_;
};

}  // namespace

ShardedLayerComputation::ShardedLayerComputation(int32 num_shards)
    : num_shards_(std::max(num_shards, 1)) {
  // The calling thread computes one shard itself, so the pool needs one worker fewer than there
  // are shards; with a single shard there is no pool.
  if (num_shards_ >= 2) {
    pool_.reset(new vrella::ThreadPool(num_shards_ - 1, true));
    CHECK(SUCCESS == pool_->Start());
  }
}

ShardedLayerComputation::~ShardedLayerComputation() {}

// Computes the frames of one layer one after another, and each frame stage by stage. The shards of
// a stage are all waited for before the next stage starts, so a stage can rely on the complete
// result of the one before it.
void ShardedLayerComputation::Compute(int32 num_frames,
                                      StagedNeuralNetworkLayerInference* layer,
                                      int32 batch_size,
                                      const int32* batch_active,
                                      LayerInferenceLog* log) {
  for (int32 i = 0; i < num_frames; ++i) {
    // A reverse layer goes from the last frame to the first: of 4 frames, i = 0 takes frame 3 and
    // i = 3 takes frame 0.
    const int32 frame =
        (layer->layer_mode() & kReverseLayerMode) != 0 ? num_frames - 1 - i : i;
    for (int32 stage = 0; stage < layer->NumStages(); ++stage) {
      // Empty with a single shard; both loops over j then do nothing and the null pool_ is not
      // touched.
      std::vector<std::unique_ptr<vrella::Future>> futures(num_shards_ - 1);
      for (int32 j = 0; j + 1 < num_shards_; ++j) {
        futures[j].reset(new vrella::Future);
        const int32 shards = num_shards_;
        // Captured by value, as j changes while workers are still running. The workers get a null
        // log, so the log is used by the calling thread's shard alone and needs no locking between
        // shards.
        std::function<void()> fn_perform_compute =
            [layer, stage, batch_size, batch_active, j, shards, frame]() {
              layer->ComputeStage(stage, batch_size, batch_active, j, shards,
                                  frame, nullptr);
            };
        CHECK(SUCCESS == pool_->ScheduleWithFuture(
                             new ShardedLayerCompute(fn_perform_compute),
                             futures[j].get()));
      }
      // Runs the last shard here while the workers do the others: with 4 shards they take 0 to 2
      // and this call takes 3.
      layer->ComputeStage(stage, batch_size, batch_active, num_shards_ - 1,
                          num_shards_, frame, log);
      // The pool holds raw pointers to these futures, so each must be waited for before the vector
      // goes out of scope.
      for (int32 j = 0; j + 1 < num_shards_; ++j) {
        CHECK(SUCCESS == futures[j]->Wait());
      }
    }
  }
  // Comes after the last frame, not after each one, because the inputs are set once for all
  // frames.
  layer->ClearInputs();
}

// num_frames sets both the current frame count and max_num_frames_, the count up to which
// SetNumFrames can keep the input buffer. A thread count below 1 is taken as 1.
NeuralNetworkInference::NeuralNetworkInference(int32 max_batch_size,
                                               int32 num_threads,
                                               int32 num_frames)
    : max_batch_size_(max_batch_size),
      num_threads_(std::max(num_threads, 1)),
      max_num_frames_(num_frames),
      num_frames_(num_frames),
      sharded_computation_(new ShardedLayerComputation(num_threads_)) {
  CHECK(0 < max_batch_size);
  CHECK(0 <= num_frames);
  batch_active_.assign(max_batch_size_, 0);
}

// Logging runs with one thread: Compute gives the log to the last shard only, and with one shard
// that is the whole layer.
NeuralNetworkInference::NeuralNetworkInference(int32 max_batch_size,
                                               int32 num_frames,
                                               NetworkInferenceLog* log)
    : NeuralNetworkInference(max_batch_size, 1, num_frames) {
  log_ = CHECK_NOTNULL(log);
}

NeuralNetworkInference::~NeuralNetworkInference() {
  layers_.clear();
  sharded_computation_.reset();
}

// Refuses one layer while Init goes on with the rest. Init ignores the null returned, so
// creation_failed_ carries the refusal to FinishInit. The connections are deleted here because the
// Create functions own them and no layer will take them over.
NeuralNetworkLayerData* NeuralNetworkInference::RefuseLayer(
    int32 id, const std::string& reason,
    std::vector<Connection*>* connections) {
  LOG(ERROR) << StringPrintf("Cannot create layer %d: %s", static_cast<int>(id),
                             reason.c_str());
  for (Connection* c : *connections) delete c;
  connections->clear();
  creation_failed_ = true;
  return nullptr;
}

NeuralNetworkLayerData* NeuralNetworkInference::AddLayer(
    int32 id, std::unique_ptr<StagedNeuralNetworkLayerInference> layer) {
  // Fetched before the move, which leaves the unique_ptr null.
  NeuralNetworkLayerData* data = layer.get();
  const auto emplace_ret = layers_.emplace(id, std::move(layer));
  // A duplicate id ends the process; it is not turned into a refusal.
  CHECK(emplace_ret.second == true) << "Conflicting layer id exists.";
  return data;
}

// The other Create functions follow the same steps: a missing or invalid configuration refuses the
// layer with a record, an unsupported weight type ends the process, and otherwise the weight type
// and the dot-product range choose the class.
NeuralNetworkLayerData* NeuralNetworkInference::CreateLstmLayer(
    const LstmLayerConfig* config, int32 id, int32 layer_mode,
    std::vector<Connection*>* connections) {
  std::string error = "no configuration";
  if (config == nullptr) return RefuseLayer(id, error, connections);
  if (config->weight_type != TYPE_FLOAT && config->weight_type != TYPE_UINT8) {
    LOG(FATAL) << "Unsupported LSTM layer implementation for weights of type: "
               << config->weight_type;
  }
  // Comes before the ranges below are read and before a layer is built on the configuration.
  if (!ValidateLstmLayerConfig(*config, &error)) {
    return RefuseLayer(id, error, connections);
  }
  StagedNeuralNetworkLayerInference* layer;
  if (config->weight_type == TYPE_FLOAT) {
    layer = new LstmLayerFloat(config, max_batch_size_, connections, layer_mode,
                               num_frames_);
  } else if (config->input_to_input_dot_input_max[0] >
             config->input_to_input_dot_input_min[0]) {
    // Chosen when the first range is not empty, its max above its min, such as -2 to 3; with 0 and
    // 0 the plain uint8 class is used.
    layer = new LstmLayerUint8Optimized(config, max_batch_size_, connections,
                                        layer_mode, num_frames_);
  } else {
    layer = new LstmLayerUint8(config, max_batch_size_, connections, layer_mode,
                               num_frames_);
  }
  return AddLayer(id,
                  std::unique_ptr<StagedNeuralNetworkLayerInference>(layer));
}

NeuralNetworkLayerData* NeuralNetworkInference::CreateDnnLayer(
    const DnnLayerConfig* config, int32 id, int32 layer_mode,
    std::vector<Connection*>* connections) {
  std::string error = "no configuration";
  if (config == nullptr) return RefuseLayer(id, error, connections);
  if (config->weight_type != TYPE_FLOAT && config->weight_type != TYPE_UINT8) {
    LOG(FATAL) << "Unsupported DNN layer implementation for weights of type: "
               << config->weight_type;
  }
  if (!ValidateDnnLayerConfig(*config, &error)) {
    return RefuseLayer(id, error, connections);
  }
  StagedNeuralNetworkLayerInference* layer;
  if (config->weight_type == TYPE_FLOAT) {
    layer = new DnnLayerFloat(config, max_batch_size_, connections, layer_mode,
                              num_frames_);
  } else if (config->weight_dot_input_max[0] >
             config->weight_dot_input_min[0]) {
    // Here the first weight_dot_input range decides between the two uint8 classes.
    layer = new DnnLayerUint8Optimized(config, max_batch_size_, connections,
                                       layer_mode, num_frames_);
  } else {
    layer = new DnnLayerUint8(config, max_batch_size_, connections, layer_mode,
                              num_frames_);
  }
  return AddLayer(id,
                  std::unique_ptr<StagedNeuralNetworkLayerInference>(layer));
}

NeuralNetworkLayerData* NeuralNetworkInference::CreateRecurrentLayer(
    const RecurrentLayerConfig* config, int32 id, int32 layer_mode,
    std::vector<Connection*>* connections) {
  std::string error = "no configuration";
  if (config == nullptr) return RefuseLayer(id, error, connections);
  if (config->weight_type != TYPE_FLOAT && config->weight_type != TYPE_UINT8) {
    LOG(FATAL)
        << "Unsupported Recurrent layer implementation for weights of type: "
        << config->weight_type;
  }
  if (!ValidateRecurrentLayerConfig(*config, &error)) {
    return RefuseLayer(id, error, connections);
  }
  StagedNeuralNetworkLayerInference* layer;
  if (config->weight_type == TYPE_FLOAT) {
    layer = new RecurrentLayerFloat(config, max_batch_size_, connections,
                                    layer_mode, num_frames_);
  } else if (config->weight_dot_input_max[0] >
             config->weight_dot_input_min[0]) {
    // Uses the same weight_dot_input test as the DNN layer.
    layer = new RecurrentLayerUint8Optimized(
        config, max_batch_size_, connections, layer_mode, num_frames_);
  } else {
    layer = new RecurrentLayerUint8(config, max_batch_size_, connections,
                                    layer_mode, num_frames_);
  }
  return AddLayer(id,
                  std::unique_ptr<StagedNeuralNetworkLayerInference>(layer));
}

NeuralNetworkLayerData* NeuralNetworkInference::CreateConvolutionLayer(
    const ConvolutionLayerConfig* config, int32 id, int32 layer_mode,
    std::vector<Connection*>* connections) {
  std::string error = "no configuration";
  if (config == nullptr) return RefuseLayer(id, error, connections);
  if (config->weight_type != TYPE_FLOAT && config->weight_type != TYPE_UINT8) {
    LOG(FATAL)
        << "Unsupported Convolution layer implementation for weights of type: "
        << config->weight_type;
  }
  if (!ValidateConvolutionLayerConfig(*config, &error)) {
    return RefuseLayer(id, error, connections);
  }
  StagedNeuralNetworkLayerInference* layer;
  if (config->weight_type == TYPE_FLOAT) {
    layer = new ConvolutionLayerFloat(config, max_batch_size_, connections,
                                      layer_mode, num_frames_);
  } else if (config->filters_dot_input_max > config->filters_dot_input_min) {
    // The filter range is compared directly, not through a first element as in the other layer
    // kinds.
    layer = new ConvolutionLayerUint8Optimized(
        config, max_batch_size_, connections, layer_mode, num_frames_);
  } else {
    layer = new ConvolutionLayerUint8(config, max_batch_size_, connections,
                                      layer_mode, num_frames_);
  }
  return AddLayer(id,
                  std::unique_ptr<StagedNeuralNetworkLayerInference>(layer));
}

// Makes a zeroed buffer that holds the frames of each batch slot back to back: 10 inputs, 4 frames
// and 2 slots give 80 floats. The cast comes first so that the product is computed in size_t and
// not in 32 bits.
void NeuralNetworkInference::AllocateInput(int32 frames) {
  input_buffer_.assign(
      static_cast<size_t>(n_inputs_) * frames * max_batch_size_, 0.0f);
}

bool NeuralNetworkInference::FinishInit() {
  // Tested first, since CheckGraph would otherwise report connections to a refused layer as going
  // to a missing one.
  if (creation_failed_) return false;
  AllocateInput(num_frames_);
  if (layers_.empty()) {
    LOG(ERROR) << "The network has no layers";
    return false;
  }
  // Both hold plain pointers into layers_, so they are rebuilt from the layers present now.
  input_layers_.clear();
  output_layer_ = nullptr;
  for (auto& entry : layers_) {
    StagedNeuralNetworkLayerInference* layer = entry.second.get();
    if ((layer->layer_mode() & kInputLayerMode) != 0) {
      input_layers_.push_back(layer);
    }
    if ((layer->layer_mode() & kOutputLayerMode) != 0) {
      // A second output layer ends the process, while having none is refused with a record below.
      CHECK(output_layer_ == nullptr);
      output_layer_ = layer;
    }
  }
  if (output_layer_ == nullptr) {
    LOG(ERROR) << "The network has no output layer";
    return false;
  }
  return CheckGraph();
}

// Makes sure that Run can work without checks of its own: each connection leads to an existing
// layer that lists its id and takes as many values as the source gives, each input id is delivered
// exactly once, and there is no cycle. The first problem found is logged and refuses the network.
bool NeuralNetworkInference::CheckGraph() {
  // (target layer, connection id) -> number of deliveries.
  std::map<std::pair<int32, int32>, int> supplied;
  // Counts incoming connections per layer. The network's own input is left out, so that input
  // layers start the walk below at zero.
  std::map<int32, int> in_degree;
  for (auto& entry : layers_) {
    StagedNeuralNetworkLayerInference* layer = entry.second.get();
    const std::vector<int32>& ids = layer->input_ids();
    // A repeated id makes the set smaller than the list: {3, 3} gives 1 against 2. Deliveries are
    // counted by id, so a single one would otherwise satisfy both entries.
    if (std::set<int32>(ids.begin(), ids.end()).size() != ids.size()) {
      LOG(ERROR) << StringPrintf("Layer %d lists an input id twice",
                                 entry.first);
      return false;
    }
    if ((layer->layer_mode() & kInputLayerMode) != 0) {
      if (ids.size() != 1) {
        LOG(ERROR) << StringPrintf(
            "Input layer %d needs exactly one input connection id",
            entry.first);
        return false;
      }
      if (layer->n_inputs() != n_inputs_) {
        LOG(ERROR) << StringPrintf(
            "Input layer %d takes %d inputs, the network has %d", entry.first,
            layer->n_inputs(), n_inputs_);
        return false;
      }
      // The network's input counts as the one delivery of this id, so the check of supplied treats
      // input layers like the others.
      supplied[std::make_pair(entry.first, ids[0])]++;
    }
    // Adding zero creates the entry; a layer with no incoming connection would otherwise be absent
    // and never become ready.
    in_degree[entry.first] += 0;
  }
  for (auto& entry : layers_) {
    StagedNeuralNetworkLayerInference* source = entry.second.get();
    for (const Connection* c : source->output_connections()) {
      const auto target_it = layers_.find(c->to);
      if (target_it == layers_.end()) {
        LOG(ERROR) << StringPrintf(
            "Connection %d of layer %d goes to a missing layer %d", c->id,
            entry.first, c->to);
        return false;
      }
      StagedNeuralNetworkLayerInference* target = target_it->second.get();
      const std::vector<int32>& ids = target->input_ids();
      // An input layer is fed by the network alone, so a connection to it is refused even when the
      // id matches.
      if ((target->layer_mode() & kInputLayerMode) != 0 ||
          std::find(ids.begin(), ids.end(), c->id) == ids.end()) {
        LOG(ERROR) << StringPrintf(
            "Layer %d does not take connection %d from layer %d", c->to, c->id,
            entry.first);
        return false;
      }
      if (source->n_outputs() != target->n_inputs()) {
        LOG(ERROR) << StringPrintf(
            "Connection %d delivers %d values to layer %d, which takes %d",
            c->id, source->n_outputs(), c->to, target->n_inputs());
        return false;
      }
      supplied[std::make_pair(static_cast<int32>(c->to),
                              static_cast<int32>(c->id))]++;
      in_degree[c->to]++;
    }
  }
  for (auto& entry : layers_) {
    for (int32 id : entry.second->input_ids()) {
      // An id that nothing delivers gets a fresh zero here; 2 or more means that several sources
      // feed the same input.
      const int n = supplied[std::make_pair(entry.first, id)];
      if (n != 1) {
        LOG(ERROR) << StringPrintf("Layer %d receives input %d %d times",
                                   entry.first, id, n);
        return false;
      }
    }
  }
  if (output_layer_->n_outputs() != n_outputs_) {
    LOG(ERROR) << StringPrintf(
        "The output layer gives %d values, the network has %d",
        output_layer_->n_outputs(), n_outputs_);
    return false;
  }
  // Every layer must be computed at most once per run: no cycles.
  std::deque<int32> ready;
  // Takes out layers that wait for nothing and lowers the counts of their targets. Layers on a
  // cycle never reach zero: if 1 feeds 2, and 2 and 3 feed each other, visited stops at 1 of 3.
  for (const auto& d : in_degree) {
    if (d.second == 0) ready.push_back(d.first);
  }
  size_t visited = 0;
  while (!ready.empty()) {
    const int32 id = ready.front();
    ready.pop_front();
    ++visited;
    for (const Connection* c : layers_[id]->output_connections()) {
      if (--in_degree[c->to] == 0) ready.push_back(c->to);
    }
  }
  if (visited != layers_.size()) {
    LOG(ERROR) << "The layer graph has a cycle";
    return false;
  }
  return true;
}

bool NeuralNetworkInference::IsRecurrent() const {
  for (const auto& entry : layers_) {
    if (entry.second->IsRecurrent()) return true;
  }
  return false;
}

void NeuralNetworkInference::ResetState() {
  for (auto& entry : layers_) entry.second->ResetState();
}

void NeuralNetworkInference::ResetBatchState(int32 index) {
  CHECK(0 <= index);
  CHECK(max_batch_size_ > index);
  for (auto& entry : layers_) entry.second->ResetBatchState(index);
}

// Marks the slots unused but leaves their values in input_buffer_, so a slot taken again holds the
// old numbers until they are overwritten.
void NeuralNetworkInference::ClearBatch() {
  std::fill(batch_active_.begin(), batch_active_.end(), 0);
  batch_size_ = 0;
}

float* NeuralNetworkInference::MutableInput(int32 index) {
  CHECK(0 <= index);
  CHECK(max_batch_size_ > index);
  // The batch reaches up to the highest index used, whatever lies below: asking for index 3 alone
  // gives a size of 4 with one active slot.
  if (index >= batch_size_) batch_size_ = index + 1;
  batch_active_[index] = 1;
  // Slots are spaced by the current frame count: with 5 frames of 10 inputs, index 2 starts at
  // float 100. A pointer obtained before SetNumFrames changes the count no longer fits the layout.
  return input_buffer_.data() +
         static_cast<size_t>(index) * num_frames_ * n_inputs_;
}

// Uses the slot layout of MutableInput with n_outputs_ values per frame. It needs a successful
// Init, as output_layer_ is null before that, and points into the layer's output instead of
// copying it.
const float* NeuralNetworkInference::GetOutput(int32 index) const {
  CHECK(0 <= index);
  CHECK(max_batch_size_ > index);
  CHECK(output_layer_ != nullptr);
  return output_layer_->output() +
         static_cast<size_t>(index) * num_frames_ * n_outputs_;
}

bool NeuralNetworkInference::SetNumFrames(int32 num_frames, bool reset) {
  CHECK(0 <= num_frames);
  // The buffer changes only when the old or the new count lies above the maximum. With a maximum
  // of 10, going from 4 to 8 keeps it, 8 to 12 sizes it for 12, and 12 to 5 brings it back to 10.
  // A change also zeroes inputs already written.
  if (num_frames != num_frames_ &&
      (num_frames > max_num_frames_ || num_frames_ > max_num_frames_)) {
    AllocateInput(std::max(max_num_frames_, num_frames));
  }
  num_frames_ = num_frames;
  for (auto& entry : layers_) {
    // On false, num_frames_ and the layers before the failing one already have the new count.
    if (!entry.second->SetNumFrames(num_frames, reset)) return false;
  }
  return true;
}

bool NeuralNetworkInference::Run() {
  // An empty batch computes nothing and does not use up a step number.
  if (batch_size_ == 0) return true;
  CHECK(!layers_.empty());
  NetworkInferenceStepLog* step_log = nullptr;
  if (logging_enabled_ && log_ != nullptr) {
    step_log = log_->add_inference_step_log();
    step_log->set_inference_step(inference_step_);
    // Advances only for runs that are logged, so the logged steps are numbered without gaps.
    ++inference_step_;
  }
  std::deque<StagedNeuralNetworkLayerInference*> queue;
  const auto compute = [&](StagedNeuralNetworkLayerInference* layer) {
    LayerInferenceLog* layer_log =
        step_log != nullptr ? step_log->add_layer_log() : nullptr;
    sharded_computation_->Compute(num_frames_, layer, batch_size_,
                                  batch_active_.data(), layer_log);
    // Queued after its computation, so the output is complete when the loop below passes it on.
    queue.push_back(layer);
  };
  for (StagedNeuralNetworkLayerInference* layer : input_layers_) {
    // Input layers all read the same buffer; CheckGraph has made sure that each has exactly one
    // input id.
    layer->SetInput(input_buffer_.data(), layer->input_ids()[0]);
    compute(layer);
  }
  while (!queue.empty()) {
    StagedNeuralNetworkLayerInference* source = queue.front();
    queue.pop_front();
    for (const Connection* c : source->output_connections()) {
      StagedNeuralNetworkLayerInference* target = layers_.at(c->to).get();
      target->SetInput(source->output(), c->id);
      // The delivery that completes the inputs triggers the computation: a layer with two sources
      // waits after the first and is computed after the second. As each input arrives once and
      // there is no cycle, no layer is computed twice in a run.
      if (target->HasAllInputs()) compute(target);
    }
  }
  return true;
}

}  // namespace nusk
