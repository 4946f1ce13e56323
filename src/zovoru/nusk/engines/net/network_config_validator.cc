/*
 * Decides whether a network description is consistent enough to run and explains the first problem
 * it finds. ValidateNetworkConfig walks the layer slots and passes each layer to
 * ValidateLayerConfig, which picks the validator for its type and puts the layer id in front of
 * the message. The validators are chains of small checks that stop at the first failure, so their
 * order matters: dimensions are bounded before they are multiplied, and counts are known to be
 * usable before arrays are looked at. The description is not modified, and *error is written on
 * failure alone.
 */
#include "zovoru/nusk/engines/net/network_config_validator.h"

#include <limits>
#include <set>

#include "strings/stringprintf.h"

namespace nusk {
namespace {

// Held as int64 so that comparisons with it are made in 64 bits, where the product of two 32-bit
// dimensions cannot overflow.
const int64 kMaxCount = std::numeric_limits<int32>::max();

// Returns false so that a caller can report and fail in one expression, including inside the &&
// chains below. `error` must not be null.
bool Fail(std::string* error, const std::string& message) {
  *error = message;
  return false;
}

// Takes the value as int64, so fields of different integer widths can be passed without losing
// their sign or size.
bool CheckDim(int64 value, const char* name, std::string* error) {
  if (value < 0 || value > kMaxCount) {
    return Fail(
        error, StringPrintf("%s is %lld", name, static_cast<long long>(value)));
  }
  return true;
}

// Both factors must have passed CheckDim, or be small constants, because the test has no lower
// bound: -1 x 5 would get through. Bounded factors keep the product below 2^62. For example, 46340
// x 46340 = 2147395600 is accepted and 46341 x 46341 = 2147488281 is refused.
bool CheckProduct(int64 a, int64 b, const char* what, std::string* error) {
  if (a * b > kMaxCount) {
    return Fail(error, StringPrintf("%s has too many elements", what));
  }
  return true;
}

bool CheckMatrix(const NuskMatrix* matrix, StorageType weight_type,
                 const std::string& name, std::string* error) {
  if (matrix == nullptr) return Fail(error, name + " is missing");
  // This also catches a matrix that NetworkQuantizationRecoverer::Recover left in 8 bits, since
  // the layer's weight type already says float by then.
  if (matrix->storage_type() != weight_type) {
    return Fail(error,
                StringPrintf("%s holds values of type %d, not %d", name.c_str(),
                             static_cast<int>(matrix->storage_type()),
                             static_cast<int>(weight_type)));
  }
  if (matrix->size() < 0) return Fail(error, name + " has an invalid shape");
  // An empty matrix may come without values, because there is nothing to read from it.
  if (matrix->size() > 0 && !matrix->has_values()) {
    return Fail(error, name + " has no values");
  }
  return true;
}

bool CheckMatrices(const NuskMatrix* matrices, int count,
                   StorageType weight_type, const char* name,
                   std::string* error) {
  // With a count of zero a null array is fine, and the loop below does not run.
  if (count > 0 && matrices == nullptr) {
    return Fail(error, StringPrintf("%s is missing", name));
  }
  for (int i = 0; i < count; ++i) {
    // The index goes into the name, so a message points at one matrix, as in "weight_matrices[1]
    // has no values".
    if (!CheckMatrix(&matrices[i], weight_type, StringPrintf("%s[%d]", name, i),
                     error)) {
      return false;
    }
  }
  return true;
}

// `count` is the number of elements the layer needs; at zero a null array passes. The test covers
// presence, as a bare pointer does not tell its length.
bool CheckArray(const void* array, int64 count, const char* name,
                std::string* error) {
  if (count > 0 && array == nullptr) {
    return Fail(error, StringPrintf("%s is missing", name));
  }
  return true;
}

// What every kind shares: version, weight type and the input connections
// with their per-connection ranges.
template <typename C>
bool CheckCommon(const C& c, std::string* error) {
  // A lower version still has its weights in the obsolete fields, and NeuralNetworkConfigUpdater
  // has to convert it first.
  if (c.version < 2) {
    return Fail(error, StringPrintf("configuration version %d is below 2",
                                    static_cast<int>(c.version)));
  }
  if (!NuskMatrix::IsValidStorageType(c.weight_type)) {
    return Fail(error, StringPrintf("unknown weight type %d",
                                    static_cast<int>(c.weight_type)));
  }
  // Refused here because the later checks take the count as a loop bound and would accept a
  // negative one as if there were nothing to check.
  if (c.n_input_connections < 0) {
    return Fail(error, "n_input_connections is negative");
  }
  return CheckDim(c.n_inputs, "n_inputs", error) &&
         CheckDim(c.n_outputs, "n_outputs", error) &&
         CheckArray(c.input_connection_ids, c.n_input_connections,
                    "input_connection_ids", error);
}

// The 8-bit layers read the first per-connection range.
bool CheckQuantizedInputs(StorageType weight_type, int n_input_connections,
                          std::string* error) {
  // CheckMatrices and CheckArray accept null arrays when the count is zero, so without this test
  // an 8-bit layer with no connections would pass. A float layer may have none.
  if (weight_type == TYPE_UINT8 && n_input_connections < 1) {
    return Fail(error, "an 8-bit layer needs an input connection");
  }
  return true;
}

}  // namespace

bool ValidateDnnLayerConfig(const DnnLayerConfig& c, std::string* error) {
  const int n = c.n_input_connections;
  // CheckCommon comes first because CheckProduct relies on the dimensions it has bounded. The
  // activation test relies on LINEAR and SOFTMAX being the two ends of the enumeration, so an
  // activation added outside them would be refused. The conditional expressions let Fail supply
  // its message inside the chain.
  return CheckCommon(c, error) &&
         CheckProduct(c.n_inputs, c.n_outputs, "weight_matrices", error) &&
         (c.activation >= LINEAR && c.activation <= SOFTMAX
              ? true
              : Fail(error, StringPrintf("unknown activation %d",
                                         static_cast<int>(c.activation)))) &&
         CheckQuantizedInputs(c.weight_type, n, error) &&
         CheckMatrices(c.weight_matrices, n, c.weight_type, "weight_matrices",
                       error) &&
         CheckArray(c.weight_dot_input_min, n, "weight_dot_input_min", error) &&
         CheckArray(c.weight_dot_input_max, n, "weight_dot_input_max", error) &&
         CheckArray(c.biases, c.n_outputs, "biases", error);
}

bool ValidateRecurrentLayerConfig(const RecurrentLayerConfig& c,
                                  std::string* error) {
  const int n = c.n_input_connections;
  // Besides the input weights there is a square matrix from the outputs back to the outputs, so
  // n_outputs is bounded by its own square: 46340 is the largest that passes. Just two activations
  // are accepted here, fewer than for a Dnn layer.
  return CheckCommon(c, error) &&
         CheckProduct(c.n_inputs, c.n_outputs, "weight_matrices", error) &&
         CheckProduct(c.n_outputs, c.n_outputs, "recurrent_weight_matrix",
                      error) &&
         (c.activation == LINEAR || c.activation == RECTIFIED_LINEAR
              ? true
              : Fail(error, StringPrintf("activation %d of a recurrent layer",
                                         static_cast<int>(c.activation)))) &&
         CheckQuantizedInputs(c.weight_type, n, error) &&
         CheckMatrices(c.weight_matrices, n, c.weight_type, "weight_matrices",
                       error) &&
         CheckMatrix(c.recurrent_weight_matrix, c.weight_type,
                     "recurrent_weight_matrix", error) &&
         CheckArray(c.weight_dot_input_min, n, "weight_dot_input_min", error) &&
         CheckArray(c.weight_dot_input_max, n, "weight_dot_input_max", error) &&
         CheckArray(c.biases, c.n_outputs, "biases", error);
}

bool ValidateConvolutionLayerConfig(const ConvolutionLayerConfig& c,
                                    std::string* error) {
  // The three products bound the filter weights, the responses of all filters at all positions,
  // and the input patches laid out one after another. They need the dimension checks above them to
  // have passed.
  if (!CheckCommon(c, error) ||
      !CheckDim(c.filter_dimension, "filter_dimension", error) ||
      !CheckDim(c.n_filters, "n_filters", error) ||
      !CheckDim(c.n_convolutions, "n_convolutions", error) ||
      !CheckProduct(c.n_filters, c.filter_dimension, "filter_matrix", error) ||
      !CheckProduct(c.n_filters, c.n_convolutions, "the filter responses",
                    error) ||
      !CheckProduct(c.filter_dimension, c.n_convolutions, "the patches",
                    error)) {
    return false;
  }
  // Has to precede the remainder below, which would otherwise divide by zero.
  if (c.pooling_dimension <= 0) {
    return Fail(error, StringPrintf("pooling_dimension is %d",
                                    static_cast<int>(c.pooling_dimension)));
  }
  if (c.n_convolutions % c.pooling_dimension != 0) {
    // Pooled runs would straddle two slots and write past a slot's outputs.
    return Fail(error, "n_convolutions is not a multiple of pooling_dimension");
  }
  // The filter moves one input at a time, so the last position ends at n_convolutions +
  // filter_dimension - 1: 3 positions of a filter of 5 need 7 inputs. The sum is made in 64 bits
  // because two large 32-bit values could overflow. With no convolutions nothing is read, and the
  // test is skipped.
  if (c.n_convolutions > 0 &&
      static_cast<int64>(c.n_inputs) <
          static_cast<int64>(c.n_convolutions) + c.filter_dimension - 1) {
    return Fail(error, "the convolutions reach beyond the input");
  }
  // Pooling turns each run of pooling_dimension responses into one output. Comparing products
  // avoids a rounding division: 3 filters x 8 convolutions = 24 responses, which with a pooling of
  // 4 must give 6 outputs, as 6 x 4 = 24.
  if (static_cast<int64>(c.n_outputs) * c.pooling_dimension !=
      static_cast<int64>(c.n_filters) * c.n_convolutions) {
    return Fail(error,
                "n_outputs x pooling_dimension differs from n_filters x "
                "n_convolutions");
  }
  // There is one bias per filter, not per output, since a filter is shared by all its positions.
  return CheckMatrix(c.filter_matrix, c.weight_type, "filter_matrix", error) &&
         CheckArray(c.biases, c.n_filters, "biases", error);
}

bool ValidateLstmLayerConfig(const LstmLayerConfig& c, std::string* error) {
  const int n = c.n_input_connections;
  const StorageType t = c.weight_type;
  const bool coupled = c.couple_input_forget_gates;
  // The factor 4 covers the larger of the two bias layouts and is applied to coupled layers too,
  // so n_cells may be at most 536870911.
  if (!CheckCommon(c, error) || !CheckDim(c.n_cells, "n_cells", error) ||
      !CheckProduct(c.n_inputs, c.n_cells, "the input weights", error) ||
      !CheckProduct(c.n_outputs, c.n_cells, "the recurrent weights", error) ||
      !CheckProduct(4, c.n_cells, "input_biases", error) ||
      !CheckQuantizedInputs(t, n, error)) {
    return false;
  }
  // Without a projection matrix nothing maps the cells to a different number of outputs.
  if (!c.has_projection_matrix && c.n_outputs != c.n_cells) {
    return Fail(error, "without a projection n_outputs must equal n_cells");
  }
  struct {
    const NuskMatrix* matrices;
    const float* dot_min;
    const float* dot_max;
    const char* name;
    // False for a matrix the layer does not read in its present form; such an entry is skipped, so
    // it may be null or of another type.
    bool used;
  } const kInputs[] = {
      {c.input_to_input_weight_matrices, c.input_to_input_dot_input_min,
       c.input_to_input_dot_input_max, "input_to_input_weight_matrices", true},
      {c.input_to_forget_weight_matrices, c.input_to_forget_dot_input_min,
       c.input_to_forget_dot_input_max, "input_to_forget_weight_matrices",
       !coupled},
      {c.input_to_cell_weight_matrices, c.input_to_cell_dot_input_min,
       c.input_to_cell_dot_input_max, "input_to_cell_weight_matrices", true},
      {c.input_to_output_weight_matrices, c.input_to_output_dot_input_min,
       c.input_to_output_dot_input_max, "input_to_output_weight_matrices",
       true},
  };
  for (const auto& in : kInputs) {
    if (!in.used) continue;
    // The ranges are reported under the matrices' name, so "input_to_cell_weight_matrices is
    // missing" can also mean that one of its two range arrays is absent.
    if (!CheckMatrices(in.matrices, n, t, in.name, error) ||
        !CheckArray(in.dot_min, n, in.name, error) ||
        !CheckArray(in.dot_max, n, in.name, error)) {
      return false;
    }
  }
  struct {
    const NuskMatrix* matrix;
    const char* name;
    bool used;
  } const kSingles[] = {
      {c.recurrent_to_input_weights_matrix, "recurrent_to_input_weights_matrix",
       true},
      {c.recurrent_to_forget_weights_matrix,
       "recurrent_to_forget_weights_matrix", !coupled},
      {c.recurrent_to_cell_weights_matrix, "recurrent_to_cell_weights_matrix",
       true},
      {c.recurrent_to_output_weights_matrix,
       "recurrent_to_output_weights_matrix", true},
      {c.output_weights_matrix, "output_weights_matrix",
       c.has_projection_matrix},
      {c.input_gate_weights_matrix, "input_gate_weights_matrix", true},
      {c.forget_gate_weights_matrix, "forget_gate_weights_matrix", !coupled},
      {c.output_gate_weights_matrix, "output_gate_weights_matrix", true},
  };
  for (const auto& s : kSingles) {
    if (s.used && !CheckMatrix(s.matrix, t, s.name, error)) return false;
  }
  // A coupled layer has no forget gate of its own and therefore needs three bias groups instead of
  // four: with 2 cells that is 6 values, not 8. The product is formed in 64 bits.
  return CheckArray(c.input_biases,
                    static_cast<int64>(coupled ? 3 : 4) * c.n_cells,
                    "input_biases", error) &&
         CheckArray(c.output_biases, c.n_outputs, "output_biases", error);
}

bool ValidateLayerConfig(const LayerConfig& layer, std::string* error) {
  bool ok = false;
  switch (layer.config_type) {
    case kLstmLayer:
      ok = layer.lstm() != nullptr
               ? ValidateLstmLayerConfig(*layer.lstm(), error)
               : Fail(error, "no configuration");
      break;
    case kDnnLayer:
      ok = layer.dnn() != nullptr ? ValidateDnnLayerConfig(*layer.dnn(), error)
                                  : Fail(error, "no configuration");
      break;
    case kRecurrentLayer:
      ok = layer.recurrent() != nullptr
               ? ValidateRecurrentLayerConfig(*layer.recurrent(), error)
               : Fail(error, "no configuration");
      break;
    case kConvolutionLayer:
      ok = layer.convolution() != nullptr
               ? ValidateConvolutionLayerConfig(*layer.convolution(), error)
               : Fail(error, "no configuration");
      break;
    default:
      ok = Fail(error, StringPrintf("unknown layer kind %d",
                                    static_cast<int>(layer.config_type)));
  }
  // The prefix is added here once for all layer types, giving messages such as "layer 3: biases is
  // missing".
  if (!ok) {
    *error = StringPrintf("layer %d: ", static_cast<int>(layer.id)) + *error;
  }
  return ok;
}

bool ValidateNetworkConfig(const NeuralNetworkConfig& config,
                           std::string* error) {
  std::set<int> ids;
  int outputs = 0;
  for (int32 i = 0; i < config.layers_size; ++i) {
    const LayerConfig* layer = config.layers[i];
    // Reported by slot, because an empty slot has no layer id to name.
    if (layer == nullptr) {
      return Fail(error,
                  StringPrintf("layer slot %d is empty", static_cast<int>(i)));
    }
    if (!ValidateLayerConfig(*layer, error)) return false;
    // insert returns false in `second` when the id is already in the set, so ids 0, 1, 1 fail at
    // the third layer.
    if (!ids.insert(layer->id).second) {
      return Fail(error, StringPrintf("layer id %d occurs twice",
                                      static_cast<int>(layer->id)));
    }
    // The counter is raised for output layers alone, thanks to the short-circuit. A network with
    // no output layer, or with no layers, is accepted.
    if ((layer->layer_mode & kOutputLayerMode) != 0 && ++outputs > 1) {
      return Fail(error, "more than one output layer");
    }
  }
  return true;
}

}  // namespace nusk
