/*
 * Serializes a neural network description to and from a tagged binary stream, and sizes and owns
 * the arrays it holds. Simple records and the four layer kinds list their fields in static tables,
 * which shared record functions use for reading, writing, defaults, allocation and release.
 * LayerConfig and NeuralNetworkConfig handle their fields by hand. Reading a network creates its
 * layers; each layer reads a kind, creates the config of that kind and lets it read itself through
 * its table. Counts and kinds must come before the data that depends on them, both in the stream
 * and when allocating.
 */
#include "zovoru/nusk/engines/net/network_config.h"

#include <cstring>
#include <limits>
#include <vector>

#include "base/logging.h"
#include "strings/stringprintf.h"
#include "zovoru/nusk/engines/net/record_fields.h"

namespace nusk {

using record::ArrayField;
using record::Count;
using record::Default;
using record::Dim;
using record::F;
using record::Field;
using record::Kind;
using record::MatrixArrayField;
using record::OptMatrixField;
using record::Prod;
using record::ScalarField;

namespace {

// Text for the per-connection arrays in the layer tables. It has the form of the check
// LayerConfig::Read makes by hand for its own array: when the array is absent, its count has to be
// zero. An absent input_connection_ids with an n_input_connections of 2 is the situation it
// describes.
const char kConnectionsMessage[] =
    "Check failed: 0 == (this->n_input_connections) ";
// Forget-gate variant. The count it quotes is the one the forget-gate rows compute, so it is zero
// when couple_input_forget_gates is set, whatever n_input_connections holds. Change this text
// together with those count functions in LstmLayerConfig::Desc.
const char kForgetMessage[] =
    "Check failed: 0 == (this->couple_input_forget_gates ? 0 : "
    "this->n_input_connections) ";

// Count and presence functions shared by the field tables of the layer
// kinds; R is the layer record.
template <typename R>
int64 InputConnectionCount(const void* p) {
  // The void pointer lets the tables hold one function type for all layer records. The cast is
  // right only if the table that names InputConnectionCount<R> is applied to an object of class R.
  return Count(static_cast<const R*>(p)->n_input_connections);
}
template <typename R>
int64 CellCount(const void* p) {
  // Sizes the legacy gate weight arrays, which hold one value per cell. PeepholeRows and
  // PeepholeCols describe the same data for the matrix fields, as n_cells by 1.
  return Count(static_cast<const R*>(p)->n_cells);
}
template <typename R>
int64 InputsByCells(const void* p) {
  // Counts elements, not bytes; the element width is a separate argument of the table row. With 40
  // inputs and 100 cells the result is 4000, which takes 16000 bytes in the 4-byte float array and
  // 4000 bytes in the uint8 array.
  const R* r = static_cast<const R*>(p);
  return Prod(r->n_inputs, r->n_cells);
}
template <typename R>
int64 OutputsByCells(const void* p) {
  // Serves two kinds of weights: the recurrent ones, which feed outputs back to the cells, and the
  // projection ones, which take cells to outputs. The products are equal, so one count does for
  // both, but the matrix shapes are transposed: compare RecurrentWeightRows with OutputWeightRows.
  const R* r = static_cast<const R*>(p);
  return Prod(r->n_outputs, r->n_cells);
}
template <typename R>
int64 InputsByOutputs(const void* p) {
  // Counts the single legacy input weight array of the dense and recurrent layers. It is the same
  // product as their WeightSize, which returns it as an int32 for one matrix of a connection.
  const R* r = static_cast<const R*>(p);
  return Prod(r->n_inputs, r->n_outputs);
}
// The version-1 weight arrays are stored only in the layer's weight type.
template <typename R, StorageType kType>
bool ObsoleteWeightsPresent(const void* p) {
  const R* r = static_cast<const R*>(p);
  // A table names this test twice, once per storage type, so at most one array of a float and
  // uint8 pair counts as present. At version 2 neither does, and the matrix fields are left to
  // carry the weights. The tables default version to 1, so a config whose version was not set
  // counts as the old layout.
  return r->weight_type == kType && r->version <= 1;
}

// Fetches the field counts and field ids, one byte each, that frame the two readers written by
// hand. On false the callers give up the whole record, because without the id they cannot tell how
// many bytes come next.
bool ReadByte(zovoru_data::InputStream* stream, uint8* value) {
  return stream->Read(value, 1);
}

}  // namespace

// FieldEnums.
const record::RecordDesc& FieldEnums::Desc() {
  typedef FieldEnums R;
  // The table is a function-local static: it is built once, on the first call, and the returned
  // reference stays usable afterwards. Activation is marked required here, whereas the dense and
  // recurrent layer tables give it a default of 1.
  static const Field kFields[] = {
      ScalarField(1, "activation", Kind::kEnum32, Default::kRequired, 0,
                  NUSK_INT(R, activation)),
  };
  // The row count is a literal here and in Connection, so it has to be changed whenever a row is
  // added. The layer tables derive theirs from the array.
  static const record::RecordDesc kDesc = {"FieldEnums", kFields, 1};
  return kDesc;
}

// Sets the field directly instead of calling record::SetDefaults as the layer configs do, so the
// starting value is decided here and not by the table row.
FieldEnums::FieldEnums() : activation(LINEAR) {}
// Read and Write hand over the same table, so a field added there is taken up on both sides and
// the two cannot drift apart. The other table-driven records rely on this too.
bool FieldEnums::Read(zovoru_data::InputStream* stream) {
  return record::ReadRecord(Desc(), this, stream);
}
bool FieldEnums::Write(zovoru_data::OutputStream* stream) const {
  return record::WriteRecord(Desc(), this, stream);
}

// Connection.
const record::RecordDesc& Connection::Desc() {
  typedef Connection R;
  // Defaults are passed as raw 64-bit values. Here -1 becomes 64 one bits, whose low 16 bits are
  // 0xFFFF, which is -1 again in a signed 16-bit field. The constructor repeats the same two
  // values, so keep both places in step.
  static const Field kFields[] = {
      ScalarField(1, "id", Kind::kI16, Default::kValue, static_cast<uint64>(-1),
                  NUSK_INT(R, id)),
      ScalarField(2, "to", Kind::kI16, Default::kValue, static_cast<uint64>(-1),
                  NUSK_INT(R, to)),
  };
  static const record::RecordDesc kDesc = {"Connection", kFields, 2};
  return kDesc;
}

// Elements made by LayerConfig::AllocateConnections start in this state, with -1 on both ends,
// until they are filled in or read.
Connection::Connection() : id(-1), to(-1) {}
bool Connection::Read(zovoru_data::InputStream* stream) {
  return record::ReadRecord(Desc(), this, stream);
}
bool Connection::Write(zovoru_data::OutputStream* stream) const {
  return record::WriteRecord(Desc(), this, stream);
}

// DnnLayerConfig.
int32 DnnLayerConfig::WeightRows(const void* owner) {
  // WeightRows, WeightCols and WeightSize are given to the weight_matrices row as callbacks that
  // take the owning config, so the shape follows whatever the config holds when they are called.
  // Inputs are the rows and outputs the columns, the reverse of the LSTM input matrices.
  return Dim(static_cast<const DnnLayerConfig*>(owner)->n_inputs);
}
int32 DnnLayerConfig::WeightCols(const void* owner) {
  return Dim(static_cast<const DnnLayerConfig*>(owner)->n_outputs);
}
int32 DnnLayerConfig::WeightSize(const void* owner) {
  const DnnLayerConfig* r = static_cast<const DnnLayerConfig*>(owner);
  // Has to stay equal to rows times columns. With 3 inputs and 5 outputs the shape is 3 by 5 and
  // the size is 15.
  return Dim(Prod(r->n_inputs, r->n_outputs));
}

const record::RecordDesc& DnnLayerConfig::Desc() {
  typedef DnnLayerConfig R;
  // The brace lists in an array row hold the ids of fields its callbacks read: for
  // OBSOLETE_weights, {7, 2, 1} are weight_type, n_outputs and n_inputs, and {17} is version.
  // Since rows refer to each other by id, ids must be unique, and they do not follow table order.
  // Fields that others depend on stand above their dependents; keep it so when adding a row.
  static const Field kFields[] = {
      ScalarField(1, "n_inputs", Kind::kI32, Default::kValue, 0,
                  NUSK_INT(R, n_inputs)),
      ScalarField(2, "n_outputs", Kind::kI32, Default::kValue, 0,
                  NUSK_INT(R, n_outputs)),
      ScalarField(3, "activation", Kind::kEnum32, Default::kValue, 1,
                  NUSK_INT(R, activation)),
      ScalarField(17, "version", Kind::kU16, Default::kValue, 1,
                  NUSK_INT(R, version)),
      ScalarField(7, "weight_type", Kind::kEnum32, Default::kValue, 0,
                  NUSK_INT(R, weight_type)),
      ArrayField(4, "OBSOLETE_weights", 4, Default::kRequired,
                 &InputsByOutputs<R>, &ObsoleteWeightsPresent<R, TYPE_FLOAT>,
                 {7, 2, 1}, {17}, nullptr, NUSK_PTR(R, OBSOLETE_weights)),
      ArrayField(6, "OBSOLETE_weights_uint8", 1, Default::kRequired,
                 &InputsByOutputs<R>, &ObsoleteWeightsPresent<R, TYPE_UINT8>,
                 {7, 2, 1}, {17}, nullptr, NUSK_PTR(R, OBSOLETE_weights_uint8)),
      ScalarField(8, "OBSOLETE_weights_range_min", Kind::kF32, Default::kValue,
                  F(0.0), NUSK_F32(R, OBSOLETE_weights_range_min)),
      ScalarField(9, "OBSOLETE_weights_range_max", Kind::kF32, Default::kValue,
                  F(0.0), NUSK_F32(R, OBSOLETE_weights_range_max)),
      ScalarField(10, "OBSOLETE_weight_dot_input_min", Kind::kF32,
                  Default::kValue, F(1.0),
                  NUSK_F32(R, OBSOLETE_weight_dot_input_min)),
      ScalarField(11, "OBSOLETE_weight_dot_input_max", Kind::kF32,
                  Default::kValue, F(0.0),
                  NUSK_F32(R, OBSOLETE_weight_dot_input_max)),
      ArrayField(
          5, "biases", 4, Default::kRequired,
          [](const void* p) -> int64 {
            // One bias per output. The row has no presence function, so unlike the legacy weights
            // the biases do not hinge on version or weight_type; n_outputs is the one field that
            // must be known first.
            const R* r = static_cast<const R*>(p);
            return Count(r->n_outputs);
          },
          nullptr, {2}, {}, nullptr, NUSK_PTR(R, biases)),
      ScalarField(12, "n_input_connections", Kind::kI16, Default::kValue, 0,
                  NUSK_INT(R, n_input_connections)),
      ArrayField(13, "input_connection_ids", 2, Default::kNullIfZero,
                 &InputConnectionCount<R>, nullptr, {12}, {},
                 kConnectionsMessage, NUSK_PTR(R, input_connection_ids)),
      MatrixArrayField(14, "weight_matrices", &InputConnectionCount<R>,
                       {12, 1, 2}, {}, kConnectionsMessage, &R::WeightRows,
                       &R::WeightCols, &R::WeightSize,
                       NUSK_PTR(R, weight_matrices)),
      ArrayField(15, "weight_dot_input_min", 4, Default::kNullIfZero,
                 &InputConnectionCount<R>, nullptr, {12}, {},
                 kConnectionsMessage, NUSK_PTR(R, weight_dot_input_min)),
      ArrayField(16, "weight_dot_input_max", 4, Default::kNullIfZero,
                 &InputConnectionCount<R>, nullptr, {12}, {},
                 kConnectionsMessage, NUSK_PTR(R, weight_dot_input_max)),
  };
  // The row count comes from the array itself, so adding a row needs no second edit.
  static const record::RecordDesc kDesc = {
      "DnnLayerConfig", kFields,
      static_cast<int>(sizeof(kFields) / sizeof(kFields[0]))};
  return kDesc;
}

// Starting values come from the table rows, which keeps a new config in line with the defaults
// declared for each field: zero dimensions, version 1 and no input connections.
DnnLayerConfig::DnnLayerConfig() { record::SetDefaults(Desc(), this); }
// Cleanup is driven by the table as well. The arrays and matrices it lists belong to the config,
// so callers must not free them on their own.
DnnLayerConfig::~DnnLayerConfig() { record::ReleaseAll(Desc(), this); }
bool DnnLayerConfig::Read(zovoru_data::InputStream* stream) {
  return record::ReadRecord(Desc(), this, stream);
}
bool DnnLayerConfig::Write(zovoru_data::OutputStream* stream) const {
  return record::WriteRecord(Desc(), this, stream);
}
// Set the dimensions, weight_type, version and n_input_connections first, because the row
// callbacks work out sizes and presence from them. Raising n_outputs afterwards does not lengthen
// what was already allocated.
bool DnnLayerConfig::AllocateAll() { return record::AllocateAll(Desc(), this); }
// The row is chosen by its name string, so the literal has to match the table exactly. The
// compiler does not catch a mismatch: renaming a row means editing its Allocate method too. This
// holds for the single-field allocators of all four layer kinds.
bool DnnLayerConfig::AllocateObsoleteWeights() {
  return record::AllocateField(Desc(), this, "OBSOLETE_weights");
}
// Counterpart of AllocateObsoleteWeights with one-byte elements. The two rows test for different
// weight types, so set weight_type before choosing which of them to call.
bool DnnLayerConfig::AllocateObsoleteWeightsUint8() {
  return record::AllocateField(Desc(), this, "OBSOLETE_weights_uint8");
}
bool DnnLayerConfig::AllocateBiases() {
  return record::AllocateField(Desc(), this, "biases");
}
// The ids take two bytes each, one per input connection. Zero connections is the null case of this
// row, so n_input_connections has to be set before the call.
bool DnnLayerConfig::AllocateInputConnectionIds() {
  return record::AllocateField(Desc(), this, "input_connection_ids");
}
// Makes one matrix per input connection, each shaped by WeightRows and WeightCols. With 2
// connections, 3 inputs and 5 outputs that is two matrices of 3 by 5.
bool DnnLayerConfig::AllocateWeightMatrices() {
  return record::AllocateField(Desc(), this, "weight_matrices");
}
// Holds one minimum per input connection; the maxima are a separate array with their own call, and
// entry i of both belongs to the same connection. The OBSOLETE_weight_dot_input fields hold just a
// single pair for the whole layer.
bool DnnLayerConfig::AllocateWeightDotInputMin() {
  return record::AllocateField(Desc(), this, "weight_dot_input_min");
}
bool DnnLayerConfig::AllocateWeightDotInputMax() {
  return record::AllocateField(Desc(), this, "weight_dot_input_max");
}

// RecurrentLayerConfig.
int32 RecurrentLayerConfig::RecurrentWeightRows(const void* owner) {
  // The recurrent weights take the layer's outputs back to its outputs, so rows and columns are
  // both n_outputs and n_inputs plays no part.
  return Dim(static_cast<const RecurrentLayerConfig*>(owner)->n_outputs);
}
int32 RecurrentLayerConfig::RecurrentWeightCols(const void* owner) {
  return Dim(static_cast<const RecurrentLayerConfig*>(owner)->n_outputs);
}
int32 RecurrentLayerConfig::RecurrentWeightSize(const void* owner) {
  const RecurrentLayerConfig* r =
      static_cast<const RecurrentLayerConfig*>(owner);
  // With 8 outputs this is 64, the same number the legacy recurrent arrays compute in the table.
  return Dim(Prod(r->n_outputs, r->n_outputs));
}
int32 RecurrentLayerConfig::WeightRows(const void* owner) {
  // Input weights use the dense layer's orientation, inputs by outputs. There is one such matrix
  // per input connection, while the recurrent matrix is single.
  return Dim(static_cast<const RecurrentLayerConfig*>(owner)->n_inputs);
}
int32 RecurrentLayerConfig::WeightCols(const void* owner) {
  return Dim(static_cast<const RecurrentLayerConfig*>(owner)->n_outputs);
}
int32 RecurrentLayerConfig::WeightSize(const void* owner) {
  const RecurrentLayerConfig* r =
      static_cast<const RecurrentLayerConfig*>(owner);
  return Dim(Prod(r->n_inputs, r->n_outputs));
}

const record::RecordDesc& RecurrentLayerConfig::Desc() {
  typedef RecurrentLayerConfig R;
  // Dot ranges default to a minimum of 1.0 and a maximum of 0.0. That is an inverted range, so an
  // unset pair differs from one holding real bounds; the weight ranges default to 0.0 on both
  // sides instead. The recurrent range, ids 16 and 17, is one pair for the layer, whereas input
  // ranges also have per-connection arrays at ids 21 and 22.
  static const Field kFields[] = {
      ScalarField(1, "n_inputs", Kind::kI32, Default::kValue, 0,
                  NUSK_INT(R, n_inputs)),
      ScalarField(2, "n_outputs", Kind::kI32, Default::kValue, 0,
                  NUSK_INT(R, n_outputs)),
      ScalarField(3, "activation", Kind::kEnum32, Default::kValue, 1,
                  NUSK_INT(R, activation)),
      ScalarField(23, "version", Kind::kU16, Default::kValue, 1,
                  NUSK_INT(R, version)),
      ScalarField(9, "weight_type", Kind::kEnum32, Default::kValue, 0,
                  NUSK_INT(R, weight_type)),
      ArrayField(4, "OBSOLETE_weights", 4, Default::kRequired,
                 &InputsByOutputs<R>, &ObsoleteWeightsPresent<R, TYPE_FLOAT>,
                 {9, 2, 1}, {23}, nullptr, NUSK_PTR(R, OBSOLETE_weights)),
      ArrayField(7, "OBSOLETE_weights_uint8", 1, Default::kRequired,
                 &InputsByOutputs<R>, &ObsoleteWeightsPresent<R, TYPE_UINT8>,
                 {9, 2, 1}, {23}, nullptr, NUSK_PTR(R, OBSOLETE_weights_uint8)),
      ScalarField(10, "OBSOLETE_weights_range_min", Kind::kF32, Default::kValue,
                  F(0.0), NUSK_F32(R, OBSOLETE_weights_range_min)),
      ScalarField(11, "OBSOLETE_weights_range_max", Kind::kF32, Default::kValue,
                  F(0.0), NUSK_F32(R, OBSOLETE_weights_range_max)),
      ScalarField(14, "OBSOLETE_weight_dot_input_min", Kind::kF32,
                  Default::kValue, F(1.0),
                  NUSK_F32(R, OBSOLETE_weight_dot_input_min)),
      ScalarField(15, "OBSOLETE_weight_dot_input_max", Kind::kF32,
                  Default::kValue, F(0.0),
                  NUSK_F32(R, OBSOLETE_weight_dot_input_max)),
      ArrayField(
          5, "biases", 4, Default::kRequired,
          [](const void* p) -> int64 {
            // As in the dense layer, one bias per output. The recurrent path has no biases of its
            // own in this table.
            const R* r = static_cast<const R*>(p);
            return Count(r->n_outputs);
          },
          nullptr, {2}, {}, nullptr, NUSK_PTR(R, biases)),
      ArrayField(
          6, "OBSOLETE_recurrent_weights", 4, Default::kRequired,
          [](const void* p) -> int64 {
            // Both factors are n_outputs, so InputsByOutputs would give the wrong length whenever
            // inputs and outputs differ. For the same reason the dependency list is {9, 2},
            // without n_inputs.
            const R* r = static_cast<const R*>(p);
            return Prod(r->n_outputs, r->n_outputs);
          },
          &ObsoleteWeightsPresent<R, TYPE_FLOAT>, {9, 2}, {23}, nullptr,
          NUSK_PTR(R, OBSOLETE_recurrent_weights)),
      ArrayField(
          8, "OBSOLETE_recurrent_weights_uint8", 1, Default::kRequired,
          [](const void* p) -> int64 {
            // Same element count as the float row; the element width and the weight type tested
            // for presence differ. For 8 outputs that is 64 bytes here against 256 for floats.
            const R* r = static_cast<const R*>(p);
            return Prod(r->n_outputs, r->n_outputs);
          },
          &ObsoleteWeightsPresent<R, TYPE_UINT8>, {9, 2}, {23}, nullptr,
          NUSK_PTR(R, OBSOLETE_recurrent_weights_uint8)),
      ScalarField(12, "OBSOLETE_recurrent_weights_range_min", Kind::kF32,
                  Default::kValue, F(0.0),
                  NUSK_F32(R, OBSOLETE_recurrent_weights_range_min)),
      ScalarField(13, "OBSOLETE_recurrent_weights_range_max", Kind::kF32,
                  Default::kValue, F(0.0),
                  NUSK_F32(R, OBSOLETE_recurrent_weights_range_max)),
      ScalarField(16, "recurrent_dot_hidden_min", Kind::kF32, Default::kValue,
                  F(1.0), NUSK_F32(R, recurrent_dot_hidden_min)),
      ScalarField(17, "recurrent_dot_hidden_max", Kind::kF32, Default::kValue,
                  F(0.0), NUSK_F32(R, recurrent_dot_hidden_max)),
      ScalarField(18, "n_input_connections", Kind::kI16, Default::kValue, 0,
                  NUSK_INT(R, n_input_connections)),
      ArrayField(19, "input_connection_ids", 2, Default::kNullIfZero,
                 &InputConnectionCount<R>, nullptr, {18}, {},
                 kConnectionsMessage, NUSK_PTR(R, input_connection_ids)),
      MatrixArrayField(20, "weight_matrices", &InputConnectionCount<R>,
                       {18, 1, 2}, {}, kConnectionsMessage, &R::WeightRows,
                       &R::WeightCols, &R::WeightSize,
                       NUSK_PTR(R, weight_matrices)),
      ArrayField(21, "weight_dot_input_min", 4, Default::kNullIfZero,
                 &InputConnectionCount<R>, nullptr, {18}, {},
                 kConnectionsMessage, NUSK_PTR(R, weight_dot_input_min)),
      ArrayField(22, "weight_dot_input_max", 4, Default::kNullIfZero,
                 &InputConnectionCount<R>, nullptr, {18}, {},
                 kConnectionsMessage, NUSK_PTR(R, weight_dot_input_max)),
      OptMatrixField(24, "recurrent_weight_matrix", {2},
                     &R::RecurrentWeightRows, &R::RecurrentWeightCols,
                     &R::RecurrentWeightSize,
                     NUSK_PTR(R, recurrent_weight_matrix)),
  };
  static const record::RecordDesc kDesc = {
      "RecurrentLayerConfig", kFields,
      static_cast<int>(sizeof(kFields) / sizeof(kFields[0]))};
  return kDesc;
}

RecurrentLayerConfig::RecurrentLayerConfig() {
  record::SetDefaults(Desc(), this);
}
RecurrentLayerConfig::~RecurrentLayerConfig() {
  record::ReleaseAll(Desc(), this);
}
bool RecurrentLayerConfig::Read(zovoru_data::InputStream* stream) {
  return record::ReadRecord(Desc(), this, stream);
}
bool RecurrentLayerConfig::Write(zovoru_data::OutputStream* stream) const {
  return record::WriteRecord(Desc(), this, stream);
}
// n_outputs has to be final before this call: it sizes the biases, both sides of the recurrent
// matrix and the columns of each input matrix.
bool RecurrentLayerConfig::AllocateAll() {
  return record::AllocateAll(Desc(), this);
}
bool RecurrentLayerConfig::AllocateObsoleteWeights() {
  return record::AllocateField(Desc(), this, "OBSOLETE_weights");
}
bool RecurrentLayerConfig::AllocateObsoleteWeightsUint8() {
  return record::AllocateField(Desc(), this, "OBSOLETE_weights_uint8");
}
bool RecurrentLayerConfig::AllocateBiases() {
  return record::AllocateField(Desc(), this, "biases");
}
// The recurrent arrays use the same presence test as the input arrays, so a version 1 config has
// both in float form or both in uint8 form, not a mix.
bool RecurrentLayerConfig::AllocateObsoleteRecurrentWeights() {
  return record::AllocateField(Desc(), this, "OBSOLETE_recurrent_weights");
}
bool RecurrentLayerConfig::AllocateObsoleteRecurrentWeightsUint8() {
  return record::AllocateField(Desc(), this,
                               "OBSOLETE_recurrent_weights_uint8");
}
bool RecurrentLayerConfig::AllocateInputConnectionIds() {
  return record::AllocateField(Desc(), this, "input_connection_ids");
}
// Covers the input weights only. The recurrent weights are a single matrix with its own call,
// AllocateRecurrentWeightMatrix.
bool RecurrentLayerConfig::AllocateWeightMatrices() {
  return record::AllocateField(Desc(), this, "weight_matrices");
}
bool RecurrentLayerConfig::AllocateWeightDotInputMin() {
  return record::AllocateField(Desc(), this, "weight_dot_input_min");
}
bool RecurrentLayerConfig::AllocateWeightDotInputMax() {
  return record::AllocateField(Desc(), this, "weight_dot_input_max");
}
NuskMatrix* RecurrentLayerConfig::AllocateRecurrentWeightMatrix() {
  // Allocation works on the member through the table, so the pointer has to be read after the
  // call, not before. The caller receives the config's own matrix to fill in; the config goes on
  // owning it.
  record::AllocateField(Desc(), this, "recurrent_weight_matrix");
  return recurrent_weight_matrix;
}

// ConvolutionLayerConfig.
int32 ConvolutionLayerConfig::FilterRows(const void* owner) {
  // Each filter takes one row of filter_dimension values, so neither n_inputs nor n_outputs enters
  // the shape.
  return Dim(static_cast<const ConvolutionLayerConfig*>(owner)->n_filters);
}
int32 ConvolutionLayerConfig::FilterCols(const void* owner) {
  return Dim(
      static_cast<const ConvolutionLayerConfig*>(owner)->filter_dimension);
}
int32 ConvolutionLayerConfig::FilterSize(const void* owner) {
  const ConvolutionLayerConfig* r =
      static_cast<const ConvolutionLayerConfig*>(owner);
  // With 16 filters of dimension 20 this gives 320, the same as the count functions of the
  // OBSOLETE_filters arrays.
  return Dim(Prod(r->n_filters, r->filter_dimension));
}

const record::RecordDesc& ConvolutionLayerConfig::Desc() {
  typedef ConvolutionLayerConfig R;
  // Filters are shared by the whole layer: there is one filter_matrix and one dot range, and
  // n_input_connections sizes only the id list. The fields n_convolutions and pooling_dimension
  // are plain stored values here; no array length in this table is derived from them.
  static const Field kFields[] = {
      ScalarField(1, "n_inputs", Kind::kI32, Default::kValue, 0,
                  NUSK_INT(R, n_inputs)),
      ScalarField(2, "n_outputs", Kind::kI32, Default::kValue, 0,
                  NUSK_INT(R, n_outputs)),
      ScalarField(17, "version", Kind::kU16, Default::kValue, 1,
                  NUSK_INT(R, version)),
      ScalarField(3, "filter_dimension", Kind::kI32, Default::kValue, 0,
                  NUSK_INT(R, filter_dimension)),
      ScalarField(4, "n_filters", Kind::kI32, Default::kValue, 0,
                  NUSK_INT(R, n_filters)),
      ScalarField(5, "n_convolutions", Kind::kI32, Default::kValue, 0,
                  NUSK_INT(R, n_convolutions)),
      ScalarField(6, "pooling_dimension", Kind::kI32, Default::kValue, 0,
                  NUSK_INT(R, pooling_dimension)),
      ScalarField(10, "weight_type", Kind::kEnum32, Default::kValue, 0,
                  NUSK_INT(R, weight_type)),
      ArrayField(
          7, "OBSOLETE_filters", 4, Default::kRequired,
          [](const void* p) -> int64 {
            // Needs weight_type, n_filters and filter_dimension, ids 10, 4 and 3, before presence
            // and length can be worked out.
            const R* r = static_cast<const R*>(p);
            return Prod(r->n_filters, r->filter_dimension);
          },
          &ObsoleteWeightsPresent<R, TYPE_FLOAT>, {10, 4, 3}, {17}, nullptr,
          NUSK_PTR(R, OBSOLETE_filters)),
      ArrayField(
          9, "OBSOLETE_filters_uint8", 1, Default::kRequired,
          [](const void* p) -> int64 {
            // Mirrors the float row, so both must keep the same product. For 16 filters of
            // dimension 20 this form takes 320 bytes and the float form 1280.
            const R* r = static_cast<const R*>(p);
            return Prod(r->n_filters, r->filter_dimension);
          },
          &ObsoleteWeightsPresent<R, TYPE_UINT8>, {10, 4, 3}, {17}, nullptr,
          NUSK_PTR(R, OBSOLETE_filters_uint8)),
      ScalarField(11, "OBSOLETE_filters_range_min", Kind::kF32, Default::kValue,
                  F(0.0), NUSK_F32(R, OBSOLETE_filters_range_min)),
      ScalarField(12, "OBSOLETE_filters_range_max", Kind::kF32, Default::kValue,
                  F(0.0), NUSK_F32(R, OBSOLETE_filters_range_max)),
      OptMatrixField(18, "filter_matrix", {4, 3}, &R::FilterRows,
                     &R::FilterCols, &R::FilterSize,
                     NUSK_PTR(R, filter_matrix)),
      ScalarField(13, "filters_dot_input_min", Kind::kF32, Default::kValue,
                  F(1.0), NUSK_F32(R, filters_dot_input_min)),
      ScalarField(14, "filters_dot_input_max", Kind::kF32, Default::kValue,
                  F(0.0), NUSK_F32(R, filters_dot_input_max)),
      ArrayField(
          8, "biases", 4, Default::kRequired,
          [](const void* p) -> int64 {
            // Biases go with the filters and not with the outputs: 16 filters mean 16 biases
            // whatever n_outputs is. The dense and recurrent layers count theirs by n_outputs.
            const R* r = static_cast<const R*>(p);
            return Count(r->n_filters);
          },
          nullptr, {4}, {}, nullptr, NUSK_PTR(R, biases)),
      ScalarField(15, "n_input_connections", Kind::kI16, Default::kValue, 0,
                  NUSK_INT(R, n_input_connections)),
      ArrayField(16, "input_connection_ids", 2, Default::kNullIfZero,
                 &InputConnectionCount<R>, nullptr, {15}, {},
                 kConnectionsMessage, NUSK_PTR(R, input_connection_ids)),
  };
  static const record::RecordDesc kDesc = {
      "ConvolutionLayerConfig", kFields,
      static_cast<int>(sizeof(kFields) / sizeof(kFields[0]))};
  return kDesc;
}

ConvolutionLayerConfig::ConvolutionLayerConfig() {
  record::SetDefaults(Desc(), this);
}
ConvolutionLayerConfig::~ConvolutionLayerConfig() {
  record::ReleaseAll(Desc(), this);
}
bool ConvolutionLayerConfig::Read(zovoru_data::InputStream* stream) {
  return record::ReadRecord(Desc(), this, stream);
}
bool ConvolutionLayerConfig::Write(zovoru_data::OutputStream* stream) const {
  return record::WriteRecord(Desc(), this, stream);
}
// Set n_filters and filter_dimension first, as they size the filters and biases, and
// n_input_connections, which sizes the id list. Setting n_inputs and n_outputs alone allocates
// nothing useful.
bool ConvolutionLayerConfig::AllocateAll() {
  return record::AllocateAll(Desc(), this);
}
bool ConvolutionLayerConfig::AllocateObsoleteFilters() {
  return record::AllocateField(Desc(), this, "OBSOLETE_filters");
}
bool ConvolutionLayerConfig::AllocateObsoleteFiltersUint8() {
  return record::AllocateField(Desc(), this, "OBSOLETE_filters_uint8");
}
NuskMatrix* ConvolutionLayerConfig::AllocateFilterMatrix() {
  // Shape comes from FilterRows and FilterCols, so the result is n_filters by filter_dimension.
  // The pointer returned is the config's own member as it stands after the call, and the config
  // remains its owner.
  record::AllocateField(Desc(), this, "filter_matrix");
  return filter_matrix;
}
bool ConvolutionLayerConfig::AllocateBiases() {
  return record::AllocateField(Desc(), this, "biases");
}
bool ConvolutionLayerConfig::AllocateInputConnectionIds() {
  return record::AllocateField(Desc(), this, "input_connection_ids");
}

// LstmLayerConfig.
int32 LstmLayerConfig::InputWeightRows(const void* owner) {
  // Cells are the rows and inputs the columns, the opposite of the dense and recurrent layers. The
  // matrices of all four input paths (input, forget, cell and output) are shaped by these
  // functions, so a change here reaches each of them.
  return Dim(static_cast<const LstmLayerConfig*>(owner)->n_cells);
}
int32 LstmLayerConfig::InputWeightCols(const void* owner) {
  return Dim(static_cast<const LstmLayerConfig*>(owner)->n_inputs);
}
int32 LstmLayerConfig::InputWeightSize(const void* owner) {
  const LstmLayerConfig* r = static_cast<const LstmLayerConfig*>(owner);
  // With 100 cells and 40 inputs the shape is 100 by 40 and the size 4000. InputsByCells gives the
  // same count with the factors swapped, which matters for the shape but not for the length.
  return Dim(Prod(r->n_cells, r->n_inputs));
}
int32 LstmLayerConfig::OutputWeightRows(const void* owner) {
  // The projection takes cell values to outputs, so outputs are the rows here. With 100 cells and
  // 30 outputs the matrix is 30 by 100, whereas the recurrent matrices are 100 by 30.
  return Dim(static_cast<const LstmLayerConfig*>(owner)->n_outputs);
}
int32 LstmLayerConfig::OutputWeightCols(const void* owner) {
  return Dim(static_cast<const LstmLayerConfig*>(owner)->n_cells);
}
int32 LstmLayerConfig::OutputWeightSize(const void* owner) {
  const LstmLayerConfig* r = static_cast<const LstmLayerConfig*>(owner);
  return Dim(Prod(r->n_outputs, r->n_cells));
}
int32 LstmLayerConfig::PeepholeRows(const void* owner) {
  // A gate has one weight per cell for the cell state, kept as a column vector.
  return Dim(static_cast<const LstmLayerConfig*>(owner)->n_cells);
}
// The owner is not needed for a fixed width, but the parameter stays so that the function fits the
// same callback type as the other shape functions.
int32 LstmLayerConfig::PeepholeCols(const void*) { return 1; }
int32 LstmLayerConfig::PeepholeSize(const void* owner) {
  // Rows times a single column is just n_cells, so there is no product to form. It has to change
  // if PeepholeCols ever returns something other than 1.
  return Dim(static_cast<const LstmLayerConfig*>(owner)->n_cells);
}
int32 LstmLayerConfig::RecurrentWeightRows(const void* owner) {
  // The recurrent input is the layer's own output, hence n_outputs columns, and each cell has a
  // row. Cells and outputs are separate fields, so do not treat this matrix as square.
  return Dim(static_cast<const LstmLayerConfig*>(owner)->n_cells);
}
int32 LstmLayerConfig::RecurrentWeightCols(const void* owner) {
  return Dim(static_cast<const LstmLayerConfig*>(owner)->n_outputs);
}
int32 LstmLayerConfig::RecurrentWeightSize(const void* owner) {
  const LstmLayerConfig* r = static_cast<const LstmLayerConfig*>(owner);
  return Dim(Prod(r->n_cells, r->n_outputs));
}

const record::RecordDesc& LstmLayerConfig::Desc() {
  typedef LstmLayerConfig R;
  // Each input path repeats one group of rows: a float and a uint8 legacy array, their range
  // scalars, then per-connection matrices with minimum and maximum arrays. The recurrent,
  // projection and gate paths are similar but have one optional matrix and a single dot range. Ids
  // do not follow table order, so check the whole table for a free one, and place a new row below
  // the fields its callbacks read.
  static const Field kFields[] =
      {
          ScalarField(1, "n_inputs", Kind::kI32, Default::kValue, 0,
                      NUSK_INT(R, n_inputs)),
          ScalarField(2, "n_outputs", Kind::kI32, Default::kValue, 0,
                      NUSK_INT(R, n_outputs)),
          ScalarField(3, "n_cells", Kind::kI32, Default::kValue, 0,
                      NUSK_INT(R, n_cells)),
          ScalarField(4, "cell_limit", Kind::kF32, Default::kValue, F(0.0),
                      NUSK_F32(R, cell_limit)),
          ScalarField(5, "has_projection_matrix", Kind::kBool, Default::kValue,
                      0, NUSK_INT(R, has_projection_matrix)),
          ScalarField(81, "n_input_connections", Kind::kI16, Default::kValue, 0,
                      NUSK_INT(R, n_input_connections)),
          ArrayField(
              82, "input_connection_ids", 2, Default::kNullIfZero,
              &InputConnectionCount<R>,
              nullptr, {81}, {}, kConnectionsMessage,
              NUSK_PTR(R, input_connection_ids)),
          ScalarField(95, "version", Kind::kU16, Default::kValue, 1,
                      NUSK_INT(R, version)),
          ScalarField(20, "weight_type", Kind::kEnum32, Default::kValue, 0,
                      NUSK_INT(R, weight_type)),
          ArrayField(
              6, "OBSOLETE_input_to_input_weights", 4, Default::kRequired,
              &InputsByCells<R>,
              &ObsoleteWeightsPresent<R, TYPE_FLOAT>,
              {20, 3, 1}, {95}, nullptr,
              NUSK_PTR(R, OBSOLETE_input_to_input_weights)),
          ArrayField(
              14, "OBSOLETE_input_to_input_weights_uint8", 1,
              Default::kRequired,
              &InputsByCells<R>,
              &ObsoleteWeightsPresent<R, TYPE_UINT8>,
              {20, 3, 1}, {95}, nullptr,
              NUSK_PTR(R, OBSOLETE_input_to_input_weights_uint8)),
          ScalarField(21, "OBSOLETE_input_to_input_weights_range_min",
                      Kind::kF32, Default::kValue, F(0.0),
                      NUSK_F32(R, OBSOLETE_input_to_input_weights_range_min)),
          ScalarField(22, "OBSOLETE_input_to_input_weights_range_max",
                      Kind::kF32, Default::kValue, F(0.0),
                      NUSK_F32(R, OBSOLETE_input_to_input_weights_range_max)),
          ScalarField(57, "OBSOLETE_input_to_input_dot_input_min", Kind::kF32,
                      Default::kValue, F(1.0),
                      NUSK_F32(R, OBSOLETE_input_to_input_dot_input_min)),
          ScalarField(58, "OBSOLETE_input_to_input_dot_input_max", Kind::kF32,
                      Default::kValue, F(0.0),
                      NUSK_F32(R, OBSOLETE_input_to_input_dot_input_max)),
          MatrixArrayField(
              83, "input_to_input_weight_matrices",
              &InputConnectionCount<R>,
              {81, 3, 1}, {}, kConnectionsMessage, &R::InputWeightRows,
              &R::InputWeightCols, &R::InputWeightSize,
              NUSK_PTR(R, input_to_input_weight_matrices)),
          ArrayField(
              84, "input_to_input_dot_input_min", 4, Default::kNullIfZero,
              &InputConnectionCount<R>,
              nullptr, {81}, {}, kConnectionsMessage,
              NUSK_PTR(R, input_to_input_dot_input_min)),
          ArrayField(
              85, "input_to_input_dot_input_max", 4, Default::kNullIfZero,
              &InputConnectionCount<R>,
              nullptr, {81}, {}, kConnectionsMessage,
              NUSK_PTR(R, input_to_input_dot_input_max)),
          ArrayField(
              33, "OBSOLETE_input_to_forget_weights", 4, Default::kRequired,
              &InputsByCells<R>,
              &ObsoleteWeightsPresent<R, TYPE_FLOAT>,
              {20, 3, 1}, {95}, nullptr,
              NUSK_PTR(R, OBSOLETE_input_to_forget_weights)),
          ArrayField(
              34, "OBSOLETE_input_to_forget_weights_uint8", 1,
              Default::kRequired,
              &InputsByCells<R>,
              &ObsoleteWeightsPresent<R, TYPE_UINT8>,
              {20, 3, 1}, {95}, nullptr,
              NUSK_PTR(R, OBSOLETE_input_to_forget_weights_uint8)),
          ScalarField(35, "OBSOLETE_input_to_forget_weights_range_min",
                      Kind::kF32, Default::kValue, F(0.0),
                      NUSK_F32(R, OBSOLETE_input_to_forget_weights_range_min)),
          ScalarField(36, "OBSOLETE_input_to_forget_weights_range_max",
                      Kind::kF32, Default::kValue, F(0.0),
                      NUSK_F32(R, OBSOLETE_input_to_forget_weights_range_max)),
          ScalarField(59, "OBSOLETE_input_to_forget_dot_input_min", Kind::kF32,
                      Default::kValue, F(1.0),
                      NUSK_F32(R, OBSOLETE_input_to_forget_dot_input_min)),
          ScalarField(60, "OBSOLETE_input_to_forget_dot_input_max", Kind::kF32,
                      Default::kValue, F(0.0),
                      NUSK_F32(R, OBSOLETE_input_to_forget_dot_input_max)),
          ScalarField(104, "couple_input_forget_gates", Kind::kBool,
                      Default::kValue, 0,
                      NUSK_INT(R, couple_input_forget_gates)),
          MatrixArrayField(
              86, "input_to_forget_weight_matrices",
              [](const void* p) -> int64 {
                // Coupled gates have no forget matrices of their own, so the count drops to 0.
                // With 2 input connections it is 2 when uncoupled and 0 when coupled. The flag, id
                // 104, therefore joins the dependencies and stands above this row.
                const R* r = static_cast<const R*>(p);
                return (r->couple_input_forget_gates
                            ? 0
                            : Count(r->n_input_connections));
              },
              {81, 3, 1}, {104}, kForgetMessage, &R::InputWeightRows,
              &R::InputWeightCols, &R::InputWeightSize,
              NUSK_PTR(R, input_to_forget_weight_matrices)),
          ArrayField(
              87, "input_to_forget_dot_input_min", 4, Default::kNullIfZero,
              [](const void* p) -> int64 {
                // Must agree with the count of the forget matrices, because each minimum belongs
                // to the matrix of the same connection.
                const R* r = static_cast<const R*>(p);
                return (r->couple_input_forget_gates
                            ? 0
                            : Count(r->n_input_connections));
              },
              nullptr, {81}, {104}, kForgetMessage,
              NUSK_PTR(R, input_to_forget_dot_input_min)),
          ArrayField(
              88, "input_to_forget_dot_input_max", 4, Default::kNullIfZero,
              [](const void* p) -> int64 {
                // The maxima follow the same rule. These three functions and kForgetMessage
                // express one condition, so change them together.
                const R* r = static_cast<const R*>(p);
                return (r->couple_input_forget_gates
                            ? 0
                            : Count(r->n_input_connections));
              },
              nullptr, {81}, {104}, kForgetMessage,
              NUSK_PTR(R, input_to_forget_dot_input_max)),
          ArrayField(
              37, "OBSOLETE_input_to_cell_weights", 4, Default::kRequired,
              &InputsByCells<R>,
              &ObsoleteWeightsPresent<R, TYPE_FLOAT>,
              {20, 3, 1}, {95}, nullptr,
              NUSK_PTR(R, OBSOLETE_input_to_cell_weights)),
          ArrayField(
              38, "OBSOLETE_input_to_cell_weights_uint8", 1, Default::kRequired,
              &InputsByCells<R>,
              &ObsoleteWeightsPresent<R, TYPE_UINT8>,
              {20, 3, 1}, {95}, nullptr,
              NUSK_PTR(R, OBSOLETE_input_to_cell_weights_uint8)),
          ScalarField(39, "OBSOLETE_input_to_cell_weights_range_min",
                      Kind::kF32, Default::kValue, F(0.0),
                      NUSK_F32(R, OBSOLETE_input_to_cell_weights_range_min)),
          ScalarField(40, "OBSOLETE_input_to_cell_weights_range_max",
                      Kind::kF32, Default::kValue, F(0.0),
                      NUSK_F32(R, OBSOLETE_input_to_cell_weights_range_max)),
          ScalarField(61, "OBSOLETE_input_to_cell_dot_input_min", Kind::kF32,
                      Default::kValue, F(1.0),
                      NUSK_F32(R, OBSOLETE_input_to_cell_dot_input_min)),
          ScalarField(62, "OBSOLETE_input_to_cell_dot_input_max", Kind::kF32,
                      Default::kValue, F(0.0),
                      NUSK_F32(R, OBSOLETE_input_to_cell_dot_input_max)),
          MatrixArrayField(
              89, "input_to_cell_weight_matrices",
              &InputConnectionCount<R>,
              {81, 3, 1}, {}, kConnectionsMessage, &R::InputWeightRows,
              &R::InputWeightCols, &R::InputWeightSize,
              NUSK_PTR(R, input_to_cell_weight_matrices)),
          ArrayField(
              90, "input_to_cell_dot_input_min", 4, Default::kNullIfZero,
              &InputConnectionCount<R>,
              nullptr, {81}, {}, kConnectionsMessage,
              NUSK_PTR(R, input_to_cell_dot_input_min)),
          ArrayField(
              91, "input_to_cell_dot_input_max", 4, Default::kNullIfZero,
              &InputConnectionCount<R>,
              nullptr, {81}, {}, kConnectionsMessage,
              NUSK_PTR(R, input_to_cell_dot_input_max)),
          ArrayField(
              41, "OBSOLETE_input_to_output_weights", 4, Default::kRequired,
              &InputsByCells<R>,
              &ObsoleteWeightsPresent<R, TYPE_FLOAT>,
              {20, 3, 1}, {95}, nullptr,
              NUSK_PTR(R, OBSOLETE_input_to_output_weights)),
          ArrayField(
              42, "OBSOLETE_input_to_output_weights_uint8", 1,
              Default::kRequired,
              &InputsByCells<R>,
              &ObsoleteWeightsPresent<R, TYPE_UINT8>,
              {20, 3, 1}, {95}, nullptr,
              NUSK_PTR(R, OBSOLETE_input_to_output_weights_uint8)),
          ScalarField(43, "OBSOLETE_input_to_output_weights_range_min",
                      Kind::kF32, Default::kValue, F(0.0),
                      NUSK_F32(R, OBSOLETE_input_to_output_weights_range_min)),
          ScalarField(44, "OBSOLETE_input_to_output_weights_range_max",
                      Kind::kF32, Default::kValue, F(0.0),
                      NUSK_F32(R, OBSOLETE_input_to_output_weights_range_max)),
          ScalarField(63, "OBSOLETE_input_to_output_dot_input_min",
                      Kind::kF32, Default::kValue, F(1.0),
                      NUSK_F32(R, OBSOLETE_input_to_output_dot_input_min)),
          ScalarField(64, "OBSOLETE_input_to_output_dot_input_max",
                      Kind::kF32, Default::kValue, F(0.0),
                      NUSK_F32(R, OBSOLETE_input_to_output_dot_input_max)),
          MatrixArrayField(
              92, "input_to_output_weight_matrices",
              &InputConnectionCount<R>,
              {81, 3, 1}, {}, kConnectionsMessage, &R::InputWeightRows,
              &R::InputWeightCols, &R::InputWeightSize,
              NUSK_PTR(R, input_to_output_weight_matrices)),
          ArrayField(
              93, "input_to_output_dot_input_min", 4, Default::kNullIfZero,
              &InputConnectionCount<R>,
              nullptr, {81}, {}, kConnectionsMessage,
              NUSK_PTR(R, input_to_output_dot_input_min)),
          ArrayField(
              94, "input_to_output_dot_input_max", 4, Default::kNullIfZero,
              &InputConnectionCount<R>,
              nullptr, {81}, {}, kConnectionsMessage,
              NUSK_PTR(R, input_to_output_dot_input_max)),
          ArrayField(
              7, "OBSOLETE_recurrent_to_input_weights", 4, Default::kRequired,
              &OutputsByCells<R>,
              &ObsoleteWeightsPresent<R, TYPE_FLOAT>,
              {20, 3, 2}, {95}, nullptr,
              NUSK_PTR(R, OBSOLETE_recurrent_to_input_weights)),
          ArrayField(
              15, "OBSOLETE_recurrent_to_input_weights_uint8", 1,
              Default::kRequired,
              &OutputsByCells<R>,
              &ObsoleteWeightsPresent<R, TYPE_UINT8>,
              {20, 3, 2}, {95}, nullptr,
              NUSK_PTR(R, OBSOLETE_recurrent_to_input_weights_uint8)),
          ScalarField(
              23, "OBSOLETE_recurrent_to_input_weights_range_min", Kind::kF32,
              Default::kValue, F(0.0),
              NUSK_F32(R, OBSOLETE_recurrent_to_input_weights_range_min)),
          ScalarField(
              24, "OBSOLETE_recurrent_to_input_weights_range_max", Kind::kF32,
              Default::kValue, F(0.0),
              NUSK_F32(R, OBSOLETE_recurrent_to_input_weights_range_max)),
          OptMatrixField(96, "recurrent_to_input_weights_matrix", {3, 2},
                         &R::RecurrentWeightRows, &R::RecurrentWeightCols,
                         &R::RecurrentWeightSize,
                         NUSK_PTR(R, recurrent_to_input_weights_matrix)),
          ScalarField(65, "recurrent_to_input_dot_input_min", Kind::kF32,
                      Default::kValue, F(1.0),
                      NUSK_F32(R, recurrent_to_input_dot_input_min)),
          ScalarField(66, "recurrent_to_input_dot_input_max", Kind::kF32,
                      Default::kValue, F(0.0),
                      NUSK_F32(R, recurrent_to_input_dot_input_max)),
          ArrayField(
              45, "OBSOLETE_recurrent_to_forget_weights", 4, Default::kRequired,
              &OutputsByCells<R>,
              &ObsoleteWeightsPresent<R, TYPE_FLOAT>,
              {20, 3, 2}, {95}, nullptr,
              NUSK_PTR(R, OBSOLETE_recurrent_to_forget_weights)),
          ArrayField(
              46, "OBSOLETE_recurrent_to_forget_weights_uint8", 1,
              Default::kRequired,
              &OutputsByCells<R>,
              &ObsoleteWeightsPresent<R, TYPE_UINT8>,
              {20, 3, 2}, {95}, nullptr,
              NUSK_PTR(R, OBSOLETE_recurrent_to_forget_weights_uint8)),
          ScalarField(
              47, "OBSOLETE_recurrent_to_forget_weights_range_min", Kind::kF32,
              Default::kValue, F(0.0),
              NUSK_F32(R, OBSOLETE_recurrent_to_forget_weights_range_min)),
          ScalarField(
              48, "OBSOLETE_recurrent_to_forget_weights_range_max", Kind::kF32,
              Default::kValue, F(0.0),
              NUSK_F32(R, OBSOLETE_recurrent_to_forget_weights_range_max)),
          OptMatrixField(97, "recurrent_to_forget_weights_matrix", {3, 2},
                         &R::RecurrentWeightRows, &R::RecurrentWeightCols,
                         &R::RecurrentWeightSize,
                         NUSK_PTR(R, recurrent_to_forget_weights_matrix)),
          ScalarField(67, "recurrent_to_forget_dot_input_min", Kind::kF32,
                      Default::kValue, F(1.0),
                      NUSK_F32(R, recurrent_to_forget_dot_input_min)),
          ScalarField(68, "recurrent_to_forget_dot_input_max", Kind::kF32,
                      Default::kValue, F(0.0),
                      NUSK_F32(R, recurrent_to_forget_dot_input_max)),
          ArrayField(
              49, "OBSOLETE_recurrent_to_cell_weights", 4, Default::kRequired,
              &OutputsByCells<R>,
              &ObsoleteWeightsPresent<R, TYPE_FLOAT>,
              {20, 3, 2}, {95}, nullptr,
              NUSK_PTR(R, OBSOLETE_recurrent_to_cell_weights)),
          ArrayField(
              50, "OBSOLETE_recurrent_to_cell_weights_uint8", 1,
              Default::kRequired,
              &OutputsByCells<R>,
              &ObsoleteWeightsPresent<R, TYPE_UINT8>,
              {20, 3, 2}, {95}, nullptr,
              NUSK_PTR(R, OBSOLETE_recurrent_to_cell_weights_uint8)),
          ScalarField(
              51, "OBSOLETE_recurrent_to_cell_weights_range_min", Kind::kF32,
              Default::kValue, F(0.0),
              NUSK_F32(R, OBSOLETE_recurrent_to_cell_weights_range_min)),
          ScalarField(
              52, "OBSOLETE_recurrent_to_cell_weights_range_max", Kind::kF32,
              Default::kValue, F(0.0),
              NUSK_F32(R, OBSOLETE_recurrent_to_cell_weights_range_max)),
          OptMatrixField(98, "recurrent_to_cell_weights_matrix", {3, 2},
                         &R::RecurrentWeightRows, &R::RecurrentWeightCols,
                         &R::RecurrentWeightSize,
                         NUSK_PTR(R, recurrent_to_cell_weights_matrix)),
          ScalarField(69, "recurrent_to_cell_dot_input_min", Kind::kF32,
                      Default::kValue, F(1.0),
                      NUSK_F32(R, recurrent_to_cell_dot_input_min)),
          ScalarField(70, "recurrent_to_cell_dot_input_max", Kind::kF32,
                      Default::kValue, F(0.0),
                      NUSK_F32(R, recurrent_to_cell_dot_input_max)),
          ArrayField(
              53, "OBSOLETE_recurrent_to_output_weights", 4, Default::kRequired,
              &OutputsByCells<R>,
              &ObsoleteWeightsPresent<R, TYPE_FLOAT>,
              {20, 3, 2}, {95}, nullptr,
              NUSK_PTR(R, OBSOLETE_recurrent_to_output_weights)),
          ArrayField(
              54, "OBSOLETE_recurrent_to_output_weights_uint8", 1,
              Default::kRequired,
              &OutputsByCells<R>,
              &ObsoleteWeightsPresent<R, TYPE_UINT8>,
              {20, 3, 2}, {95}, nullptr,
              NUSK_PTR(R, OBSOLETE_recurrent_to_output_weights_uint8)),
          ScalarField(
              55, "OBSOLETE_recurrent_to_output_weights_range_min", Kind::kF32,
              Default::kValue, F(0.0),
              NUSK_F32(R, OBSOLETE_recurrent_to_output_weights_range_min)),
          ScalarField(
              56, "OBSOLETE_recurrent_to_output_weights_range_max", Kind::kF32,
              Default::kValue, F(0.0),
              NUSK_F32(R, OBSOLETE_recurrent_to_output_weights_range_max)),
          OptMatrixField(99, "recurrent_to_output_weights_matrix", {3, 2},
                         &R::RecurrentWeightRows, &R::RecurrentWeightCols,
                         &R::RecurrentWeightSize,
                         NUSK_PTR(R, recurrent_to_output_weights_matrix)),
          ScalarField(71, "recurrent_to_output_dot_input_min", Kind::kF32,
                      Default::kValue, F(1.0),
                      NUSK_F32(R, recurrent_to_output_dot_input_min)),
          ScalarField(72, "recurrent_to_output_dot_input_max", Kind::kF32,
                      Default::kValue, F(0.0),
                      NUSK_F32(R, recurrent_to_output_dot_input_max)),
          ArrayField(
              8, "OBSOLETE_output_weights", 4, Default::kRequired,
              &OutputsByCells<R>,
              [](const void* p) {
                // The legacy projection array also requires has_projection_matrix, which
                // ObsoleteWeightsPresent does not look at, so the test is written out and field 5
                // joins the dependencies. A version 1 float layer without a projection has no such
                // array.
                const R* r = static_cast<const R*>(p);
                return r->has_projection_matrix &&
                       r->weight_type == TYPE_FLOAT && r->version <= 1;
              },
              {5, 20, 3, 2}, {95}, nullptr,
              NUSK_PTR(R, OBSOLETE_output_weights)),
          ArrayField(
              16, "OBSOLETE_output_weights_uint8", 1, Default::kRequired,
              &OutputsByCells<R>,
              [](const void* p) {
                // With a projection at version 1 or below, weight_type decides between this row
                // and the float one. The newer output_weights_matrix row does not name field 5: it
                // is an optional matrix that depends on the two dimensions alone.
                const R* r = static_cast<const R*>(p);
                return r->has_projection_matrix &&
                       r->weight_type == TYPE_UINT8 && r->version <= 1;
              },
              {5, 20, 3, 2}, {95}, nullptr,
              NUSK_PTR(R, OBSOLETE_output_weights_uint8)),
          ScalarField(25, "OBSOLETE_output_weights_range_min", Kind::kF32,
                      Default::kValue, F(0.0),
                      NUSK_F32(R, OBSOLETE_output_weights_range_min)),
          ScalarField(26, "OBSOLETE_output_weights_range_max", Kind::kF32,
                      Default::kValue, F(0.0),
                      NUSK_F32(R, OBSOLETE_output_weights_range_max)),
          OptMatrixField(100, "output_weights_matrix", {3, 2},
                         &R::OutputWeightRows, &R::OutputWeightCols,
                         &R::OutputWeightSize,
                         NUSK_PTR(R, output_weights_matrix)),
          ScalarField(79, "output_weights_dot_block_output_min", Kind::kF32,
                      Default::kValue, F(1.0),
                      NUSK_F32(R, output_weights_dot_block_output_min)),
          ScalarField(80, "output_weights_dot_block_output_max", Kind::kF32,
                      Default::kValue, F(0.0),
                      NUSK_F32(R, output_weights_dot_block_output_max)),
          ArrayField(
              9, "input_biases", 4, Default::kRequired,
              [](const void* p) -> int64 {
                // All the input biases share one array with n_cells values for each of the four
                // input paths; coupling the gates removes the forget path's share. For 100 cells
                // that is 400 values uncoupled and 300 coupled, so changing the flag after
                // allocation leaves the array at the wrong length.
                const R* r = static_cast<const R*>(p);
                return Prod(r->couple_input_forget_gates ? 3 : 4, r->n_cells);
              },
              nullptr, {3}, {104}, nullptr, NUSK_PTR(R, input_biases)),
          ArrayField(
              10, "output_biases", 4, Default::kRequired,
              [](const void* p) -> int64 {
                // Output biases follow n_outputs and not n_cells. The row has no presence
                // function, so it is not tied to has_projection_matrix.
                const R* r = static_cast<const R*>(p);
                return Count(r->n_outputs);
              },
              nullptr, {2}, {}, nullptr, NUSK_PTR(R, output_biases)),
          ArrayField(
              11, "OBSOLETE_input_gate_weights", 4, Default::kRequired,
              &CellCount<R>,
              &ObsoleteWeightsPresent<R, TYPE_FLOAT>,
              {20, 3}, {95}, nullptr, NUSK_PTR(R, OBSOLETE_input_gate_weights)),
          ArrayField(
              17, "OBSOLETE_input_gate_weights_uint8", 1, Default::kRequired,
              &CellCount<R>,
              &ObsoleteWeightsPresent<R, TYPE_UINT8>,
              {20, 3}, {95}, nullptr,
              NUSK_PTR(R, OBSOLETE_input_gate_weights_uint8)),
          ScalarField(27, "OBSOLETE_input_gate_weights_range_min", Kind::kF32,
                      Default::kValue, F(0.0),
                      NUSK_F32(R, OBSOLETE_input_gate_weights_range_min)),
          ScalarField(28, "OBSOLETE_input_gate_weights_range_max", Kind::kF32,
                      Default::kValue, F(0.0),
                      NUSK_F32(R, OBSOLETE_input_gate_weights_range_max)),
          OptMatrixField(101, "input_gate_weights_matrix", {3},
                         &R::PeepholeRows, &R::PeepholeCols, &R::PeepholeSize,
                         NUSK_PTR(R, input_gate_weights_matrix)),
          ScalarField(73, "input_gate_dot_cell_min", Kind::kF32,
                      Default::kValue, F(1.0),
                      NUSK_F32(R, input_gate_dot_cell_min)),
          ScalarField(74, "input_gate_dot_cell_max", Kind::kF32,
                      Default::kValue, F(0.0),
                      NUSK_F32(R, input_gate_dot_cell_max)),
          ArrayField(
              12, "OBSOLETE_forget_gate_weights", 4, Default::kRequired,
              &CellCount<R>,
              &ObsoleteWeightsPresent<R, TYPE_FLOAT>,
              {20, 3}, {95}, nullptr,
              NUSK_PTR(R, OBSOLETE_forget_gate_weights)),
          ArrayField(
              18, "OBSOLETE_forget_gate_weights_uint8", 1, Default::kRequired,
              &CellCount<R>,
              &ObsoleteWeightsPresent<R, TYPE_UINT8>,
              {20, 3}, {95}, nullptr,
              NUSK_PTR(R, OBSOLETE_forget_gate_weights_uint8)),
          ScalarField(29, "OBSOLETE_forget_gate_weights_range_min", Kind::kF32,
                      Default::kValue, F(0.0),
                      NUSK_F32(R, OBSOLETE_forget_gate_weights_range_min)),
          ScalarField(30, "OBSOLETE_forget_gate_weights_range_max", Kind::kF32,
                      Default::kValue, F(0.0),
                      NUSK_F32(R, OBSOLETE_forget_gate_weights_range_max)),
          OptMatrixField(102, "forget_gate_weights_matrix", {3},
                         &R::PeepholeRows, &R::PeepholeCols, &R::PeepholeSize,
                         NUSK_PTR(R, forget_gate_weights_matrix)),
          ScalarField(75, "forget_gate_dot_cell_min", Kind::kF32,
                      Default::kValue, F(1.0),
                      NUSK_F32(R, forget_gate_dot_cell_min)),
          ScalarField(76, "forget_gate_dot_cell_max", Kind::kF32,
                      Default::kValue, F(0.0),
                      NUSK_F32(R, forget_gate_dot_cell_max)),
          ArrayField(
              13, "OBSOLETE_output_gate_weights", 4, Default::kRequired,
              &CellCount<R>,
              &ObsoleteWeightsPresent<R, TYPE_FLOAT>,
              {20, 3}, {95}, nullptr,
              NUSK_PTR(R, OBSOLETE_output_gate_weights)),
          ArrayField(
              19, "OBSOLETE_output_gate_weights_uint8", 1, Default::kRequired,
              &CellCount<R>,
              &ObsoleteWeightsPresent<R, TYPE_UINT8>,
              {20, 3}, {95}, nullptr,
              NUSK_PTR(R, OBSOLETE_output_gate_weights_uint8)),
          ScalarField(31, "OBSOLETE_output_gate_weights_range_min", Kind::kF32,
                      Default::kValue, F(0.0),
                      NUSK_F32(R, OBSOLETE_output_gate_weights_range_min)),
          ScalarField(32, "OBSOLETE_output_gate_weights_range_max", Kind::kF32,
                      Default::kValue, F(0.0),
                      NUSK_F32(R, OBSOLETE_output_gate_weights_range_max)),
          OptMatrixField(103, "output_gate_weights_matrix", {3},
                         &R::PeepholeRows, &R::PeepholeCols, &R::PeepholeSize,
                         NUSK_PTR(R, output_gate_weights_matrix)),
          ScalarField(77, "output_gate_dot_cell_min", Kind::kF32,
                      Default::kValue, F(1.0),
                      NUSK_F32(R, output_gate_dot_cell_min)),
          ScalarField(78, "output_gate_dot_cell_max", Kind::kF32,
                      Default::kValue, F(0.0),
                      NUSK_F32(R, output_gate_dot_cell_max)),
      };
  static const record::RecordDesc kDesc = {
      "LstmLayerConfig", kFields,
      static_cast<int>(sizeof(kFields) / sizeof(kFields[0]))};
  return kDesc;
}

// A new config has zero dimensions, uncoupled gates, no projection and version 1. Raise the
// version before allocating if only the matrix fields are wanted, since at version 1 the legacy
// arrays still count as present.
LstmLayerConfig::LstmLayerConfig() { record::SetDefaults(Desc(), this); }
LstmLayerConfig::~LstmLayerConfig() { record::ReleaseAll(Desc(), this); }
bool LstmLayerConfig::Read(zovoru_data::InputStream* stream) {
  return record::ReadRecord(Desc(), this, stream);
}
bool LstmLayerConfig::Write(zovoru_data::OutputStream* stream) const {
  return record::WriteRecord(Desc(), this, stream);
}
// The dimensions, weight_type, version, has_projection_matrix, couple_input_forget_gates and
// n_input_connections must all be final by now, because together they decide which arrays exist
// and how long they are.
bool LstmLayerConfig::AllocateAll() {
  return record::AllocateAll(Desc(), this);
}
bool LstmLayerConfig::AllocateInputConnectionIds() {
  return record::AllocateField(Desc(), this, "input_connection_ids");
}
// The old layout keeps one inputs-by-cells array per path for the whole layer. It counts as
// present for float weights at version 1 or below; AllocateInputToInputWeightMatrices makes the
// per-connection form.
bool LstmLayerConfig::AllocateObsoleteInputToInputWeights() {
  return record::AllocateField(Desc(), this, "OBSOLETE_input_to_input_weights");
}
bool LstmLayerConfig::AllocateObsoleteInputToInputWeightsUint8() {
  return record::AllocateField(Desc(), this,
                               "OBSOLETE_input_to_input_weights_uint8");
}
// With 2 connections, 100 cells and 40 inputs this makes two matrices of 100 by 40. The minimum
// and maximum arrays of the path run parallel to it, with one entry per connection.
bool LstmLayerConfig::AllocateInputToInputWeightMatrices() {
  return record::AllocateField(Desc(), this, "input_to_input_weight_matrices");
}
bool LstmLayerConfig::AllocateInputToInputDotInputMin() {
  return record::AllocateField(Desc(), this, "input_to_input_dot_input_min");
}
bool LstmLayerConfig::AllocateInputToInputDotInputMax() {
  return record::AllocateField(Desc(), this, "input_to_input_dot_input_max");
}
// Coupling the gates does not affect the legacy forget arrays: their presence test looks at weight
// type and version alone. Only the per-connection forget fields have a count that drops to zero.
bool LstmLayerConfig::AllocateObsoleteInputToForgetWeights() {
  return record::AllocateField(Desc(), this,
                               "OBSOLETE_input_to_forget_weights");
}
bool LstmLayerConfig::AllocateObsoleteInputToForgetWeightsUint8() {
  return record::AllocateField(Desc(), this,
                               "OBSOLETE_input_to_forget_weights_uint8");
}
// Set couple_input_forget_gates before this call. When it is on, the count is 0 however many
// connections there are, and the same goes for the forget minima and maxima.
bool LstmLayerConfig::AllocateInputToForgetWeightMatrices() {
  return record::AllocateField(Desc(), this, "input_to_forget_weight_matrices");
}
bool LstmLayerConfig::AllocateInputToForgetDotInputMin() {
  return record::AllocateField(Desc(), this, "input_to_forget_dot_input_min");
}
bool LstmLayerConfig::AllocateInputToForgetDotInputMax() {
  return record::AllocateField(Desc(), this, "input_to_forget_dot_input_max");
}
bool LstmLayerConfig::AllocateObsoleteInputToCellWeights() {
  return record::AllocateField(Desc(), this, "OBSOLETE_input_to_cell_weights");
}
bool LstmLayerConfig::AllocateObsoleteInputToCellWeightsUint8() {
  return record::AllocateField(Desc(), this,
                               "OBSOLETE_input_to_cell_weights_uint8");
}
// The count here is plain n_input_connections. Coupling the input and forget gates does not touch
// the cell path or the output path.
bool LstmLayerConfig::AllocateInputToCellWeightMatrices() {
  return record::AllocateField(Desc(), this, "input_to_cell_weight_matrices");
}
bool LstmLayerConfig::AllocateInputToCellDotInputMin() {
  return record::AllocateField(Desc(), this, "input_to_cell_dot_input_min");
}
bool LstmLayerConfig::AllocateInputToCellDotInputMax() {
  return record::AllocateField(Desc(), this, "input_to_cell_dot_input_max");
}
bool LstmLayerConfig::AllocateObsoleteInputToOutputWeights() {
  return record::AllocateField(Desc(), this,
                               "OBSOLETE_input_to_output_weights");
}
bool LstmLayerConfig::AllocateObsoleteInputToOutputWeightsUint8() {
  return record::AllocateField(Desc(), this,
                               "OBSOLETE_input_to_output_weights_uint8");
}
// Despite the name this is the input to the output gate path, shaped n_cells by n_inputs like the
// other three. The weights from cells to outputs are in output_weights_matrix.
bool LstmLayerConfig::AllocateInputToOutputWeightMatrices() {
  return record::AllocateField(Desc(), this, "input_to_output_weight_matrices");
}
bool LstmLayerConfig::AllocateInputToOutputDotInputMin() {
  return record::AllocateField(Desc(), this, "input_to_output_dot_input_min");
}
bool LstmLayerConfig::AllocateInputToOutputDotInputMax() {
  return record::AllocateField(Desc(), this, "input_to_output_dot_input_max");
}
// The length is n_outputs times n_cells, since these weights act on the fed-back outputs; n_inputs
// has no influence.
bool LstmLayerConfig::AllocateObsoleteRecurrentToInputWeights() {
  return record::AllocateField(Desc(), this,
                               "OBSOLETE_recurrent_to_input_weights");
}
bool LstmLayerConfig::AllocateObsoleteRecurrentToInputWeightsUint8() {
  return record::AllocateField(Desc(), this,
                               "OBSOLETE_recurrent_to_input_weights_uint8");
}
NuskMatrix* LstmLayerConfig::AllocateRecurrentToInputWeightsMatrix() {
  // The new matrix is stored in the member, which is read only after the call. It is n_cells by
  // n_outputs and does not depend on n_input_connections, as the feedback path is not split by
  // connection.
  record::AllocateField(Desc(), this, "recurrent_to_input_weights_matrix");
  return recurrent_to_input_weights_matrix;
}
bool LstmLayerConfig::AllocateObsoleteRecurrentToForgetWeights() {
  return record::AllocateField(Desc(), this,
                               "OBSOLETE_recurrent_to_forget_weights");
}
bool LstmLayerConfig::AllocateObsoleteRecurrentToForgetWeightsUint8() {
  return record::AllocateField(Desc(), this,
                               "OBSOLETE_recurrent_to_forget_weights_uint8");
}
NuskMatrix* LstmLayerConfig::AllocateRecurrentToForgetWeightsMatrix() {
  // This row does not list couple_input_forget_gates among its dependencies, so coupling changes
  // neither its shape nor its count, unlike the forget matrices on the input side.
  record::AllocateField(Desc(), this, "recurrent_to_forget_weights_matrix");
  return recurrent_to_forget_weights_matrix;
}
bool LstmLayerConfig::AllocateObsoleteRecurrentToCellWeights() {
  return record::AllocateField(Desc(), this,
                               "OBSOLETE_recurrent_to_cell_weights");
}
bool LstmLayerConfig::AllocateObsoleteRecurrentToCellWeightsUint8() {
  return record::AllocateField(Desc(), this,
                               "OBSOLETE_recurrent_to_cell_weights_uint8");
}
NuskMatrix* LstmLayerConfig::AllocateRecurrentToCellWeightsMatrix() {
  // Uses the recurrent shape as well, so n_cells and n_outputs must be set before the call.
  record::AllocateField(Desc(), this, "recurrent_to_cell_weights_matrix");
  return recurrent_to_cell_weights_matrix;
}
bool LstmLayerConfig::AllocateObsoleteRecurrentToOutputWeights() {
  return record::AllocateField(Desc(), this,
                               "OBSOLETE_recurrent_to_output_weights");
}
bool LstmLayerConfig::AllocateObsoleteRecurrentToOutputWeightsUint8() {
  return record::AllocateField(Desc(), this,
                               "OBSOLETE_recurrent_to_output_weights_uint8");
}
NuskMatrix* LstmLayerConfig::AllocateRecurrentToOutputWeightsMatrix() {
  record::AllocateField(Desc(), this, "recurrent_to_output_weights_matrix");
  return recurrent_to_output_weights_matrix;
}
// Counts as present only with has_projection_matrix set, float weights and version 1 or below, so
// the flag must be set before the call along with the dimensions.
bool LstmLayerConfig::AllocateObsoleteOutputWeights() {
  return record::AllocateField(Desc(), this, "OBSOLETE_output_weights");
}
bool LstmLayerConfig::AllocateObsoleteOutputWeightsUint8() {
  return record::AllocateField(Desc(), this, "OBSOLETE_output_weights_uint8");
}
NuskMatrix* LstmLayerConfig::AllocateOutputWeightsMatrix() {
  // The result is n_outputs by n_cells, the transpose of the recurrent matrices, so code that
  // fills both must not share one index order.
  record::AllocateField(Desc(), this, "output_weights_matrix");
  return output_weights_matrix;
}
// The length is three or four times n_cells, so both n_cells and couple_input_forget_gates have to
// be set first.
bool LstmLayerConfig::AllocateInputBiases() {
  return record::AllocateField(Desc(), this, "input_biases");
}
bool LstmLayerConfig::AllocateOutputBiases() {
  return record::AllocateField(Desc(), this, "output_biases");
}
bool LstmLayerConfig::AllocateObsoleteInputGateWeights() {
  return record::AllocateField(Desc(), this, "OBSOLETE_input_gate_weights");
}
bool LstmLayerConfig::AllocateObsoleteInputGateWeightsUint8() {
  return record::AllocateField(Desc(), this,
                               "OBSOLETE_input_gate_weights_uint8");
}
NuskMatrix* LstmLayerConfig::AllocateInputGateWeightsMatrix() {
  // Gives an n_cells by 1 matrix, one weight per cell. The forget and output gate matrices are
  // made the same way, from the same shape functions.
  record::AllocateField(Desc(), this, "input_gate_weights_matrix");
  return input_gate_weights_matrix;
}
bool LstmLayerConfig::AllocateObsoleteForgetGateWeights() {
  return record::AllocateField(Desc(), this, "OBSOLETE_forget_gate_weights");
}
bool LstmLayerConfig::AllocateObsoleteForgetGateWeightsUint8() {
  return record::AllocateField(Desc(), this,
                               "OBSOLETE_forget_gate_weights_uint8");
}
NuskMatrix* LstmLayerConfig::AllocateForgetGateWeightsMatrix() {
  record::AllocateField(Desc(), this, "forget_gate_weights_matrix");
  return forget_gate_weights_matrix;
}
bool LstmLayerConfig::AllocateObsoleteOutputGateWeights() {
  return record::AllocateField(Desc(), this, "OBSOLETE_output_gate_weights");
}
bool LstmLayerConfig::AllocateObsoleteOutputGateWeightsUint8() {
  return record::AllocateField(Desc(), this,
                               "OBSOLETE_output_gate_weights_uint8");
}
NuskMatrix* LstmLayerConfig::AllocateOutputGateWeightsMatrix() {
  record::AllocateField(Desc(), this, "output_gate_weights_matrix");
  return output_gate_weights_matrix;
}

// LayerConfig.
namespace {

// Indexed by config_type when reporting errors, so the order must follow the kind values, which
// LayerConfig::Write limits to 0 through 3. A new kind needs an entry here, a case in NewConfig
// and a wider limit in Write.
const char* const kMemberNames[] = {"lstm", "dnn", "recurrent", "convolution"};

// Turns a kind taken from the stream into a new config holding its defaults, owned by the caller.
// An unknown kind gives null instead of an error here, which lets LayerConfig::Read report it
// before it replaces the config it already holds.
zovoru_data::DataStruct* NewConfig(int32 kind) {
  switch (kind) {
    case kLstmLayer:
      return new LstmLayerConfig;
    case kDnnLayer:
      return new DnnLayerConfig;
    case kRecurrentLayer:
      return new RecurrentLayerConfig;
    case kConvolutionLayer:
      return new ConvolutionLayerConfig;
    default:
      return nullptr;
  }
}

}  // namespace

// The type starts as dense, but no config object is created here. Call one of the mutable methods,
// or Read, before filling in layer settings.
LayerConfig::LayerConfig()
    : config_type(kDnnLayer), layer_mode(0), id(-1), n_connections(0) {}

// The layer owns both its config object and its connection array, so pointers obtained from the
// accessors end with it. The config is a single object and the connections are an array, hence the
// two forms of delete.
LayerConfig::~LayerConfig() {
  delete config_;
  delete[] connections;
}

// Takes ownership of config and frees the previous one. The argument must not be the object
// already held, since that is deleted before the pointer is stored.
void LayerConfig::SetConfig(int32 kind, zovoru_data::DataStruct* config) {
  delete config_;
  config_ = config;
  // The value -1 lies outside the 0 to 3 that Write accepts, so without a config no valid
  // config_type can match it. That keeps Write from calling through a null config_.
  config_kind_ = config == nullptr ? -1 : kind;
}

// Both tags have to agree. config_type is the stored field, while config_kind_ records what
// config_ actually points to. If the type has been changed without replacing the object, the
// result is null instead of a cast to the wrong class. The other three accessors apply the same
// test.
LstmLayerConfig* LayerConfig::lstm() const {
  return config_type == kLstmLayer && config_kind_ == kLstmLayer
             ? static_cast<LstmLayerConfig*>(config_)
             : nullptr;
}
DnnLayerConfig* LayerConfig::dnn() const {
  return config_type == kDnnLayer && config_kind_ == kDnnLayer
             ? static_cast<DnnLayerConfig*>(config_)
             : nullptr;
}
RecurrentLayerConfig* LayerConfig::recurrent() const {
  return config_type == kRecurrentLayer && config_kind_ == kRecurrentLayer
             ? static_cast<RecurrentLayerConfig*>(config_)
             : nullptr;
}
ConvolutionLayerConfig* LayerConfig::convolution() const {
  return config_type == kConvolutionLayer && config_kind_ == kConvolutionLayer
             ? static_cast<ConvolutionLayerConfig*>(config_)
             : nullptr;
}
// Starts over on each call: the previous config is deleted even if it was already an LSTM one, and
// pointers to it become invalid. Use lstm() to reach existing settings. config_type has to be set
// before the return, because lstm() checks it.
LstmLayerConfig* LayerConfig::mutable_lstm() {
  config_type = kLstmLayer;
  SetConfig(kLstmLayer, new LstmLayerConfig);
  return lstm();
}
// Also replaces a dense config that was already filled in. The returned object holds only
// defaults, so its dimensions have to be set before anything is allocated in it.
DnnLayerConfig* LayerConfig::mutable_dnn() {
  config_type = kDnnLayer;
  SetConfig(kDnnLayer, new DnnLayerConfig);
  return dnn();
}
// Switching an existing layer to this kind drops its old config but leaves the id, the layer mode
// and the connections as they are.
RecurrentLayerConfig* LayerConfig::mutable_recurrent() {
  config_type = kRecurrentLayer;
  SetConfig(kRecurrentLayer, new RecurrentLayerConfig);
  return recurrent();
}
ConvolutionLayerConfig* LayerConfig::mutable_convolution() {
  config_type = kConvolutionLayer;
  SetConfig(kConvolutionLayer, new ConvolutionLayerConfig);
  return convolution();
}

// Discards the old array and its contents, so set n_connections first and fill in the elements
// afterwards. The result is true on each path that returns.
bool LayerConfig::AllocateConnections() {
  delete[] connections;
  // Zero connections is represented by a null pointer, not an empty array. New elements come from
  // the Connection constructor, with id and to both -1.
  connections = n_connections == 0 ? nullptr : new Connection[n_connections];
  return true;
}

// Parses a field count and then that many fields, each led by a one-byte id. Fields may come in
// various orders, as long as config_type precedes config and n_connections precedes connections.
// On failure the object keeps whatever was read up to that point, so its contents should not be
// used after a false result.
bool LayerConfig::Read(zovoru_data::InputStream* stream) {
  uint8 field_count;
  if (!ReadByte(stream, &field_count)) {
    LOG(ERROR) << "Failed to read field_count for LayerConfig";
    return false;
  }
  // Indexed by field id. Ids run from 1 to 6, so entry 0 stays unused. The flags enforce the order
  // of dependent fields and show afterwards which fields need a default.
  bool seen[7] = {};
  for (int k = 0; k < field_count; ++k) {
    uint8 field_id;
    if (!ReadByte(stream, &field_id)) {
      LOG(ERROR) << "Failed to read field_id for LayerConfig";
      return false;
    }
    uint64 bits = 0;
    switch (field_id) {
      case 2:
        if (seen[1]) {
          // The configuration read under the first kind must keep it.
          LOG(ERROR) << "config_type occurs again after config";
          return false;
        }
        if (!record::ReadLe(stream, 4, &bits)) {
          LOG(ERROR) << "Failed to read config_type";
          return false;
        }
        // Going through uint32 first gives the four bytes back their signed meaning: 0xFFFFFFFF
        // becomes -1. The value is not checked here; a kind that does not exist is rejected when
        // the config field arrives and NewConfig returns null.
        config_type = static_cast<int32>(static_cast<uint32>(bits));
        break;
      case 6:
        if (!record::ReadLe(stream, 4, &bits)) {
          LOG(ERROR) << "Failed to read layer_mode";
          return false;
        }
        layer_mode = static_cast<int32>(static_cast<uint32>(bits));
        break;
      case 3:
        if (!record::ReadLe(stream, 2, &bits)) {
          LOG(ERROR) << "Failed to read id";
          return false;
        }
        // The two bytes 0xFFFF become -1, the same value an absent id receives at the end.
        id = static_cast<int16>(static_cast<uint16>(bits));
        break;
      case 4:
        // The array was allocated for the earlier count. If a count of 1 were followed by a count
        // of 5 after the array, later loops over n_connections would run past its end.
        if (seen[5]) {
          LOG(ERROR) << "n_connections occurs again after connections";
          return false;
        }
        if (!record::ReadLe(stream, 2, &bits)) {
          LOG(ERROR) << "Failed to read n_connections";
          return false;
        }
        n_connections = static_cast<uint16>(bits);
        break;
      case 5: {
        // The elements carry no count of their own, so without n_connections the reader cannot
        // tell where the array stops.
        if (!seen[4]) {
          LOG(ERROR) << "n_connections has not been set yet, but is a "
                        "dependency for connections.";
          return false;
        }
        // Also frees connections left from an earlier read or from an earlier occurrence of this
        // field in the same record.
        AllocateConnections();
        for (size_t i = 0; i < n_connections; ++i) {
          if (!connections[i].Read(stream)) {
            LOG(ERROR) << StringPrintf(
                "Failed to read element %zu of a struct array", i);
            LOG(ERROR) << "Failed to read connections";
            return false;
          }
        }
        break;
      }
      case 1: {
        // The kind decides which class parses the bytes that follow, so the body cannot be read
        // before it.
        if (!seen[2]) {
          LOG(ERROR) << "config_type has not been set yet, but is a "
                        "dependency for config.";
          return false;
        }
        zovoru_data::DataStruct* config = NewConfig(config_type);
        if (config == nullptr) {
          LOG(ERROR) << StringPrintf("%d is not a valid union id for %s",
                                     config_type, "config");
          return false;
        }
        // Ownership passes to the layer before the body is read. If the read then fails, the
        // half-filled config is still freed, by the destructor or by the next SetConfig.
        SetConfig(config_type, config);
        if (!config->Read(stream)) {
          LOG(ERROR) << StringPrintf("Failed to read %s.%s", "config",
                                     kMemberNames[config_type]);
          return false;
        }
        break;
      }
      default:
        LOG(ERROR) << StringPrintf("Unknown field id %d in %s\n", field_id,
                                   "LayerConfig");
        return false;
    }
    // Reached only after a field with a known id has been read in full, since unknown ids and
    // failures return earlier. The index therefore stays within the seven entries.
    seen[field_id] = true;
  }
  // A kind and a config body are mandatory. A record with a field count of 0 gets this far without
  // a read error and is rejected here.
  if (!seen[2]) {
    LOG(ERROR) << "config_type has not been set yet.";
    return false;
  }
  if (!seen[1]) {
    LOG(ERROR) << "Not implemented yet";
    return false;
  }
  // Resets fields the stream left out, so a reused object does not keep values from an earlier
  // read. n_connections has to be settled before the check on the missing array that follows.
  if (!seen[6]) layer_mode = 0;
  if (!seen[3]) id = -1;
  if (!seen[4]) n_connections = 0;
  if (!seen[5]) {
    // Leaving out the array is accepted only for a count of zero. A record that gives
    // n_connections as 2 and has no connections field is rejected.
    if (n_connections != 0) {
      LOG(ERROR) << "Check failed: 0 == (this->n_connections) ";
      return false;
    }
    // The count is zero at this point, so this frees an array from earlier use and leaves the
    // pointer null.
    AllocateConnections();
  }
  return true;
}

// Emits all six fields, including those at their defaults, in an order Read accepts: config_type
// before config, n_connections before connections. Besides the config body and the connection
// elements the record takes 19 bytes. A failure can leave a partly written record in the stream.
bool LayerConfig::Write(zovoru_data::OutputStream* stream) const {
  if (!record::WriteLe(stream, 1, 6)) {
    LOG(ERROR) << "Failed to write field_count for LayerConfig";
    return false;
  }
  if (!record::WriteLe(stream, 1, 2)) {
    LOG(ERROR) << "Failed to write field id for config_type";
    return false;
  }
  if (!record::WriteLe(stream, 4, static_cast<uint32>(config_type))) {
    LOG(ERROR) << "Failed to write config_type";
    return false;
  }
  if (!record::WriteLe(stream, 1, 1)) {
    LOG(ERROR) << "Failed to write field id for config";
    return false;
  }
  // Must come before the lookup in kMemberNames below, which has four entries and would be indexed
  // out of bounds by another value.
  if (config_type < 0 || config_type > 3) {
    LOG(ERROR) << StringPrintf("%d is not a valid union id for %s", config_type,
                               "config");
    return false;
  }
  // The kinds are compared first, so config_->Write runs only when an object of the announced kind
  // is held. A layer whose config was never created, or whose config_type was changed afterwards,
  // fails here.
  if (config_kind_ != config_type || !config_->Write(stream)) {
    LOG(ERROR) << StringPrintf("Failed to write %s.%s", "config",
                               kMemberNames[config_type]);
    return false;
  }
  // Signed values are cast to the unsigned type of their own width before they widen to 64 bits.
  // An id of -1 is held as 0xFFFF, which fits its two bytes, instead of 64 one bits. The list
  // order puts n_connections ahead of the array written after the loop.
  const struct {
    uint8 field_id;
    int width;
    uint64 value;
    const char* name;
  } kScalars[] = {
      {6, 4, static_cast<uint32>(layer_mode), "layer_mode"},
      {3, 2, static_cast<uint16>(id), "id"},
      {4, 2, n_connections, "n_connections"},
  };
  for (const auto& s : kScalars) {
    if (!record::WriteLe(stream, 1, s.field_id)) {
      LOG(ERROR) << "Failed to write field id for " << s.name;
      return false;
    }
    if (!record::WriteLe(stream, s.width, s.value)) {
      LOG(ERROR) << "Failed to write " << s.name;
      return false;
    }
  }
  if (!record::WriteLe(stream, 1, 5)) {
    LOG(ERROR) << "Failed to write field id for connections";
    return false;
  }
  // Catches a count that was set without calling AllocateConnections; the loop below would
  // otherwise index a null pointer. With a count of zero a null pointer is normal and the field is
  // just its id byte.
  if (n_connections != 0 && connections == nullptr) {
    LOG(ERROR) << "Trying to write an array with some size, but the pointer "
                  "to the array is null";
    LOG(ERROR) << "Failed to write connections";
    return false;
  }
  for (size_t i = 0; i < n_connections; ++i) {
    if (!connections[i].Write(stream)) {
      LOG(ERROR) << StringPrintf(
          "Failed to write element %zu of a struct array", i);
      LOG(ERROR) << "Failed to write connections";
      return false;
    }
  }
  return true;
}

// NeuralNetworkConfig.
NeuralNetworkConfig::NeuralNetworkConfig()
    : version(kCurrentVersion), n_inputs(0), n_outputs(0), layers_size(0) {}

// Deletes the layers too: pointers placed in the layers array belong to the network and must come
// from new.
NeuralNetworkConfig::~NeuralNetworkConfig() { DeleteLayers(); }

// Frees the layers and the pointer array and leaves an empty state that can be filled again.
// layers_size is left alone, since AllocateLayers and Read need its value straight after this
// call.
void NeuralNetworkConfig::DeleteLayers() {
  // Runs to num_slots_, the length of the array as allocated, and not to layers_size, which may
  // have been changed since. Slots that were never filled are null, and deleting null does
  // nothing.
  for (int32 i = 0; i < num_slots_; ++i) delete layers[i];
  delete[] layers;
  layers = nullptr;
  num_slots_ = 0;
}

// Makes room for layers_size pointers after dropping the old layers, so set layers_size first. It
// creates no LayerConfig objects; the caller puts them in the slots. A size of zero or less leaves
// a null array and still counts as success.
bool NeuralNetworkConfig::AllocateLayers() {
  DeleteLayers();
  if (layers_size <= 0) return true;
  // The trailing parentheses set all the slots to null. Without them DeleteLayers would delete
  // garbage pointers in slots the caller had not filled.
  layers = new LayerConfig*[layers_size]();
  num_slots_ = layers_size;
  return true;
}

// Uses the same framing as LayerConfig::Read: a count byte, then an id byte before each field. The
// layers_size and layers fields are mandatory and must come in that order, while the three 16-bit
// fields may appear anywhere or be absent. A false result can leave the object partly updated.
bool NeuralNetworkConfig::Read(zovoru_data::InputStream* stream) {
  uint8 field_count;
  if (!ReadByte(stream, &field_count)) {
    LOG(ERROR) << "Failed to read field_count for NeuralNetworkConfig";
    return false;
  }
  bool seen_version = false, seen_inputs = false, seen_outputs = false;
  bool seen_size = false, seen_layers = false;
  for (int k = 0; k < field_count; ++k) {
    uint8 field_id;
    if (!ReadByte(stream, &field_id)) {
      LOG(ERROR) << "Failed to read field_id for NeuralNetworkConfig";
      return false;
    }
    uint64 bits = 0;
    switch (field_id) {
      case 1:
      case 2:
      case 4: {
        // The three fields share one path because each is a 16-bit value without dependencies. The
        // name serves the error text only.
        const char* name = field_id == 1   ? "n_inputs"
                           : field_id == 2 ? "n_outputs"
                                           : "version";
        if (!record::ReadLe(stream, 2, &bits)) {
          LOG(ERROR) << "Failed to read " << name;
          return false;
        }
        const uint16 value = static_cast<uint16>(bits);
        if (field_id == 1) {
          n_inputs = value;
          seen_inputs = true;
        } else if (field_id == 2) {
          n_outputs = value;
          seen_outputs = true;
        } else {
          version = value;
          seen_version = true;
        }
        break;
      }
      case 252:
        // The layers already read match the earlier size. A new size would break the link between
        // layers_size and the slots that were filled.
        if (seen_layers) {
          LOG(ERROR) << "layers_size occurs again after layers";
          return false;
        }
        if (!record::ReadLe(stream, 4, &bits)) {
          LOG(ERROR) << "Failed to read layers_size";
          return false;
        }
        // The field is unsigned in the stream but signed in memory. 2147483647 is the largest
        // count accepted; 2147483648 would turn negative in the cast below.
        if (bits > static_cast<uint64>(std::numeric_limits<int32>::max())) {
          LOG(ERROR) << "Invalid element count for layers_size";
          LOG(ERROR) << "Failed to read layers_size";
          return false;
        }
        layers_size = static_cast<int32>(bits);
        seen_size = true;
        break;
      case 3: {
        // The layers are stored back to back without a count, so the size has to be known before
        // the first one is parsed.
        if (!seen_size) {
          LOG(ERROR) << "layers_size has not been set yet, but is a dependency "
                        "for layers.";
          return false;
        }
        // Clears layers from an earlier read or an earlier occurrence of the field. It also resets
        // num_slots_ to 0, so the object is consistent until the new slots are stored.
        DeleteLayers();
        // The slots grow as the layers arrive: every layer takes at least
        // one byte, so a count beyond the stream ends the read early.
        std::vector<LayerConfig*> read_layers;
        bool ok = true;
        for (int32 i = 0; i < layers_size; ++i) {
          LayerConfig* layer = new LayerConfig;
          // The layer is added before it is read, so one that fails halfway is still in the list
          // and gets handed to the network for cleanup.
          read_layers.push_back(layer);
          if (!layer->Read(stream)) {
            LOG(ERROR) << StringPrintf(
                "Failed to read element %zu of a struct array",
                static_cast<size_t>(i));
            ok = false;
            break;
          }
        }
        // Runs after a failed layer as well, so that the destructor can free what was created. If
        // the third of 5 layers fails, num_slots_ is 3 while layers_size remains 5, a mismatch
        // that Write refuses. With no layers the pointer stays null.
        if (!read_layers.empty()) {
          num_slots_ = static_cast<int32>(read_layers.size());
          layers = new LayerConfig*[num_slots_];
          std::copy(read_layers.begin(), read_layers.end(), layers);
        }
        if (!ok) {
          LOG(ERROR) << "Failed to read layers";
          return false;
        }
        seen_layers = true;
        break;
      }
      default:
        LOG(ERROR) << StringPrintf("Unknown field id %d in %s\n", field_id,
                                   "NeuralNetworkConfig");
        return false;
    }
  }
  // Absent scalars get fixed values, so nothing carries over from earlier use of the object. A
  // missing version is taken as kCurrentVersion.
  if (!seen_version) version = kCurrentVersion;
  if (!seen_inputs) n_inputs = 0;
  if (!seen_outputs) n_outputs = 0;
  // Both fields are demanded even for a network without layers, which has to state a size of 0 and
  // include an empty layers field, as Write does.
  if (!seen_size) {
    LOG(ERROR) << "layers_size has not been set yet.";
    return false;
  }
  if (!seen_layers) {
    LOG(ERROR) << "layers has not been set yet.";
    return false;
  }
  return true;
}

// Writes all five fields, with layers_size ahead of layers because Read insists on it. The count
// byte, the four scalars and the id of the layers field take 16 bytes, which is the whole output
// for a network with no layers.
bool NeuralNetworkConfig::Write(zovoru_data::OutputStream* stream) const {
  if (!record::WriteLe(stream, 1, 5)) {
    LOG(ERROR) << "Failed to write field_count for NeuralNetworkConfig";
    return false;
  }
  // Each entry pairs an id with the byte width Read expects for it: two bytes for the 16-bit
  // fields and four for layers_size. Change a width on both sides or the reader loses its place in
  // the stream.
  const struct {
    uint8 field_id;
    int width;
    uint64 value;
    const char* name;
  } kScalars[] = {
      {4, 2, version, "version"},
      {1, 2, n_inputs, "n_inputs"},
      {2, 2, n_outputs, "n_outputs"},
      {252, 4, static_cast<uint32>(layers_size), "layers_size"},
  };
  for (const auto& s : kScalars) {
    if (!record::WriteLe(stream, 1, s.field_id)) {
      LOG(ERROR) << "Failed to write field id for " << s.name;
      return false;
    }
    if (!record::WriteLe(stream, s.width, s.value)) {
      LOG(ERROR) << "Failed to write " << s.name;
      return false;
    }
  }
  if (!record::WriteLe(stream, 1, 3)) {
    LOG(ERROR) << "Failed to write field id for layers";
    return false;
  }
  // Compares against num_slots_ because layers_size can be raised after allocation, or exceed the
  // slots after a failed read. The loop below would then go beyond the array. The message is the
  // same for a null array and for too few slots.
  if (layers_size > 0 && (layers == nullptr || num_slots_ < layers_size)) {
    LOG(ERROR) << "Trying to write an array with some size, but the pointer "
                  "to the array is null";
    LOG(ERROR) << "Failed to write layers";
    return false;
  }
  for (int32 i = 0; i < layers_size; ++i) {
    // A slot that was allocated but not filled is null and is written as a single zero byte, in
    // the place where a layer's field count would stand.
    const bool ok = layers[i] != nullptr ? layers[i]->Write(stream)
                                         : record::WriteLe(stream, 1, 0);
    if (!ok) {
      // The slot is tested again to choose the message, so the log tells a layer that failed to
      // write from a null slot whose zero byte could not be written.
      LOG(ERROR) << (layers[i] != nullptr
                         ? StringPrintf(
                               "Failed to write element %zu of a struct array",
                               static_cast<size_t>(i))
                         : std::string("Failed to write out null pointer"));
      LOG(ERROR) << "Failed to write layers";
      return false;
    }
  }
  return true;
}

}  // namespace nusk
