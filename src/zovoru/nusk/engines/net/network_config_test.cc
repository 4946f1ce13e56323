/*
 * Pins down the byte format of the model records and how malformed input is refused. A record
 * starts with its field count, followed by ids and little-endian values, and arrays of plain
 * values are padded to a 16-byte position in the stream. The tests write records or spell out
 * their bytes by hand, then read them through a memory stream. The logged message shows which rule
 * refused the input, which the bare status cannot.
 */
#include "zovoru/nusk/engines/net/network_config.h"

#include <cstring>
#include <string>

#include "gtest/gtest.h"
#include "zovoru/nusk/engines/net/network_testutil.h"
#include "zovoru/nusk/engines/net/record_format.h"

namespace nusk {
namespace {

using testing_util::WriteToString;

// Read returns just a bool, so the reason for a failure is taken from stderr. gtest allows one
// capture at a time, hence it is ended here on success and failure alike.
template <typename R>
bool ReadFrom(const std::string& bytes, R* record, std::string* log) {
  MemoryInputStream stream(bytes.data(), bytes.size());
  ::testing::internal::CaptureStderr();
  const bool ok = record->Read(&stream);
  *log = ::testing::internal::GetCapturedStderr();
  return ok;
}

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

TEST(RecordFormatTest, KnownEncodings) {
  FieldEnums enums;
  enums.activation = SOFTMAX;
  EXPECT_EQ(Bytes({1, 1, 2, 0, 0, 0}), WriteToString(enums));

  // A three-byte 8-bit matrix record at position 0: 39 bytes, six padding
  // bytes after id 2.
  SerializedNuskMatrix m;
  m.version = 0;
  // AllocateValues takes its length from values_size, so the count has to be set first.
  m.values_size = 3;
  m.AllocateValues();
  m.values[0] = 7;
  m.values[1] = 8;
  m.values[2] = 9;
  m.storage_type = TYPE_UINT8;
  const std::string bytes = WriteToString(m);
  // The count byte, 3 bytes for version, 5 for values_size and the id 2 end at position 10;
  // padding moves the values to 16, and four 5-byte fields follow them: 16 + 3 + 20 = 39.
  ASSERT_EQ(39u, bytes.size());
  EXPECT_EQ(Bytes({7, 1, 0, 0, 253, 3, 0, 0, 0, 2, 0, 0,
                   0, 0, 0, 0, 7,   8, 9, 3, 1, 0, 0, 0}),
            bytes.substr(0, 24));
  // Padding follows the position in the whole stream.
  std::string shifted = "12345";
  // Writing starts at position 5, so id 2 ends at 15 and one padding byte is enough: 39 - 5 = 34
  // bytes.
  StringOutputStream out(&shifted);
  ASSERT_TRUE(m.Write(&out));
  EXPECT_EQ(5u + 34u, shifted.size());

  // A default recurrent configuration is 78 bytes and reads back.
  RecurrentLayerConfig recurrent;
  const std::string r = WriteToString(recurrent);
  EXPECT_EQ(78u, r.size());
  RecurrentLayerConfig back;
  std::string log;
  EXPECT_TRUE(ReadFrom(r, &back, &log)) << log;
  EXPECT_EQ(nullptr, back.recurrent_weight_matrix);

  // A default LSTM configuration names all 104 fields and reads back.
  LstmLayerConfig lstm;
  const std::string l = WriteToString(lstm);
  EXPECT_EQ(104, static_cast<uint8>(l[0]));
  LstmLayerConfig lstm_back;
  EXPECT_TRUE(ReadFrom(l, &lstm_back, &log)) << log;
  EXPECT_EQ(1, lstm_back.version);
  EXPECT_FLOAT_EQ(1.0f, lstm_back.input_gate_dot_cell_min);
}

// Every layer kind, version 2 in both weight types and version 1: written,
// read back and written again gives the same bytes.
TEST(RecordFormatTest, NetworksRoundTrip) {
  for (StorageType type : {TYPE_FLOAT, TYPE_UINT8}) {
    NeuralNetworkConfig config;
    testing_util::Values values(5);
    testing_util::StartNetwork(&config, 3, 4, 6);
    testing_util::MakeLstm(
        testing_util::AddLayer(&config, 0, 0, 1, 1, 1)->mutable_lstm(), 3, 2, 2,
        false, false, 0, type, &values);
    testing_util::MakeLstm(
        testing_util::AddLayer(&config, 1, 1, 0, 2, 2)->mutable_lstm(), 2, 3, 4,
        true, true, 1, type, &values);
    testing_util::MakeRecurrent(
        testing_util::AddLayer(&config, 2, 2, 0, 3, 3)->mutable_recurrent(), 4,
        6, 2, type, &values);
    testing_util::MakeConvolution(
        testing_util::AddLayer(&config, 3, 3, 0, 4, 4)->mutable_convolution(),
        3, type, &values);
    testing_util::MakeDnn(
        testing_util::AddLayer(&config, 4, 4, 0, 5, 5)->mutable_dnn(), 4, 3,
        RECTIFIED_LINEAR, 4, type, &values);
    // This layer keeps its weights in OBSOLETE_weights or OBSOLETE_weights_uint8 instead of matrix
    // records; its version is not set here and reads back as 1 below.
    DnnLayerConfig* v1 =
        testing_util::AddLayer(&config, 5, 5, 2, -1, -1)->mutable_dnn();
    v1->n_inputs = 3;
    v1->n_outputs = 4;
    v1->weight_type = type;
    ASSERT_TRUE(v1->AllocateAll());
    // 3 inputs by 4 outputs give 12 elements: 48 bytes as floats, 12 as 8-bit values. The biases
    // are 4 floats, 16 bytes.
    memset(type == TYPE_FLOAT ? static_cast<void*>(v1->OBSOLETE_weights)
                              : v1->OBSOLETE_weights_uint8,
           1, type == TYPE_FLOAT ? 48 : 12);
    memset(v1->biases, 0, 16);

    const std::string bytes = WriteToString(config);
    NeuralNetworkConfig back;
    std::string log;
    ASSERT_TRUE(ReadFrom(bytes, &back, &log)) << log;
    EXPECT_EQ(bytes, WriteToString(back));
    ASSERT_NE(nullptr, back.layers[1]->lstm());
    EXPECT_TRUE(back.layers[1]->lstm()->couple_input_forget_gates);
    EXPECT_EQ(type, back.layers[0]
                        ->lstm()
                        ->input_to_cell_weight_matrices[0]
                        .storage_type());
    EXPECT_EQ(1, back.layers[5]->dnn()->version);

    // Every truncation fails cleanly; bytes after the record are ignored.
    for (size_t n = 0; n < bytes.size(); ++n) {
      // A fresh object for each prefix: NuskMatrix::Read aborts if the matrix already holds
      // values.
      NeuralNetworkConfig cut;
      EXPECT_FALSE(ReadFrom(bytes.substr(0, n), &cut, &log)) << n;
    }
    NeuralNetworkConfig longer;
    EXPECT_TRUE(ReadFrom(bytes + "junk", &longer, &log));
  }
}

struct BadRecord {
  const char* what;
  std::string bytes;
  const char* message;
};

TEST(RecordFormatTest, MalformedRecordsFailWithTheirMessage) {
  // 0xFF, 0xFF is a 16-bit count of -1. In the last case id 13 ends at position 5, so 11 of the
  // zeros are padding up to 16 and the other 2 hold the single connection id; the second id 12
  // would then change the count to 2 behind an array of 1.
  const BadRecord kCases[] = {
      {"no fields", Bytes({0}), "OBSOLETE_weights has not been set yet."},
      {"unknown id", Bytes({1, 18}), "Unknown field id 18 in DnnLayerConfig"},
      {"id 0", Bytes({1, 0}), "Unknown field id 0 in DnnLayerConfig"},
      {"dependency", Bytes({1, 4}),
       "weight_type has not been set yet, but is a dependency for "
       "OBSOLETE_weights."},
      {"matrices before count", Bytes({1, 14}),
       "n_input_connections has not been set yet, but is a dependency for "
       "weight_matrices."},
      {"negative connections", Bytes({2, 12, 0xFF, 0xFF, 13}),
       "Invalid element count for input_connection_ids"},
      {"count changes after its array",
       Bytes(
           {3, 12, 1, 0, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 2, 0}),
       "n_input_connections occurs again after input_connection_ids"},
  };
  for (const BadRecord& c : kCases) {
    DnnLayerConfig record;
    std::string log;
    EXPECT_FALSE(ReadFrom(c.bytes, &record, &log)) << c.what;
    EXPECT_NE(std::string::npos, log.find(c.message)) << c.what << ": " << log;
  }
}

TEST(RecordFormatTest, MatrixRecordsMustFitTheirShape) {
  // A float matrix of 6 elements: 24 bytes fit, 6 do not, nor does an
  // unknown storage type.
  DnnLayerConfig dnn;
  testing_util::Values values(1);
  testing_util::MakeDnn(&dnn, 3, 2, LINEAR, 0, TYPE_FLOAT, &values);
  const std::string good = WriteToString(dnn);
  DnnLayerConfig back;
  std::string log;
  ASSERT_TRUE(ReadFrom(good, &back, &log)) << log;

  // 2 by 2 floats take 16 bytes, so the 24-byte record built below must not fit.
  DnnLayerConfig narrower;
  testing_util::MakeDnn(&narrower, 2, 2, LINEAR, 0, TYPE_FLOAT, &values);
  SerializedNuskMatrix s;
  s.values_size = 24;
  s.AllocateValues();
  memset(s.values, 0, 24);
  s.storage_type = TYPE_FLOAT;
  NuskMatrix m;
  std::string record = WriteToString(s);
  MemoryInputStream in(record.data(), record.size());
  EXPECT_FALSE(m.Read(&narrower, &DnnLayerConfig::WeightRows,
                      &DnnLayerConfig::WeightCols, &DnnLayerConfig::WeightSize,
                      &in));
  NuskMatrix fits;
  MemoryInputStream in2(record.data(), record.size());
  EXPECT_TRUE(fits.Read(&dnn, &DnnLayerConfig::WeightRows,
                        &DnnLayerConfig::WeightCols,
                        &DnnLayerConfig::WeightSize, &in2));
  // The type must be refused before the length is computed, because ElementSize ends the process
  // on an unknown type.
  s.storage_type = static_cast<StorageType>(7);
  record = WriteToString(s);
  NuskMatrix bad_type;
  MemoryInputStream in3(record.data(), record.size());
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(bad_type.Read(&dnn, &DnnLayerConfig::WeightRows,
                             &DnnLayerConfig::WeightCols,
                             &DnnLayerConfig::WeightSize, &in3));
  EXPECT_NE(std::string::npos, ::testing::internal::GetCapturedStderr().find(
                                   "Invalid storage type 7"));
}

TEST(RecordFormatTest, HugeCountsFailAtTheEndOfTheStream) {
  // values_size 0xFFFFFFF0 with a handful of bytes behind it.
  std::string matrix = Bytes({3, 253, 0xF0, 0xFF, 0xFF, 0x7F, 2});
  // Id 2 ends at position 7, padding takes 9 of the zeros and 31 remain as values, far fewer than
  // the count asks for.
  matrix += std::string(40, '\0');
  SerializedNuskMatrix m;
  std::string log;
  EXPECT_FALSE(ReadFrom(matrix, &m, &log));
  EXPECT_NE(std::string::npos, log.find("Failed to read in primitive array."));
  // Beyond 31 bits the count itself is refused.
  matrix[5] = static_cast<char>(0xFF);
  // matrix[5] is the top byte of the little-endian count, which goes from 0x7FFFFFF0 to 0xFFFFFFF0
  // and no longer fits a signed 32-bit integer.
  SerializedNuskMatrix m2;
  EXPECT_FALSE(ReadFrom(matrix, &m2, &log));
  EXPECT_NE(std::string::npos, log.find("Invalid element count for values"));

  // layers_size 2^31 - 1 with one empty layer behind it.
  const std::string network = Bytes({2, 252, 0xFF, 0xFF, 0xFF, 0x7F, 3, 0});
  NeuralNetworkConfig config;
  EXPECT_FALSE(ReadFrom(network, &config, &log));
  EXPECT_NE(std::string::npos, log.find("Failed to read layers"));
  // layers_size beyond 31 bits is refused outright.
  NeuralNetworkConfig config2;
  EXPECT_FALSE(ReadFrom(Bytes({1, 252, 0, 0, 0, 0x80}), &config2, &log));

  // Dimensions whose product is negative or beyond 32 bits.
  DnnLayerConfig dnn;
  // Ids 2 and 1 each carry 0x00010000, or 65536; their product is 2^32, which would wrap to 0 in
  // 32 bits, so the array at id 4 must be refused.
  EXPECT_FALSE(ReadFrom(
      Bytes({4, 7, 0, 0, 0, 0, 2, 0, 0, 1, 0, 1, 0, 0, 1, 0, 4}), &dnn, &log));
  EXPECT_NE(std::string::npos, log.find("Invalid element count"));
}

TEST(RecordFormatTest, LayerRecords) {
  std::string log;
  LayerConfig a;
  // Field 1 is the union and field 2 the kind that says how to read it, so field 1 cannot come
  // first.
  EXPECT_FALSE(ReadFrom(Bytes({1, 1}), &a, &log));
  EXPECT_NE(std::string::npos,
            log.find("config_type has not been set yet, but is a dependency "
                     "for config."));
  LayerConfig b;
  EXPECT_FALSE(ReadFrom(Bytes({2, 2, 4, 0, 0, 0, 1}), &b, &log));
  EXPECT_NE(std::string::npos,
            log.find("4 is not a valid union id for config"));
  LayerConfig c;
  // Kind 1 fails with the kind field alone, before any configuration is read, and with another
  // message than an invalid id such as 4.
  EXPECT_FALSE(ReadFrom(Bytes({1, 2, 1, 0, 0, 0}), &c, &log));
  EXPECT_NE(std::string::npos, log.find("Not implemented yet"));

  // A layer whose kind changes after its configuration was read.
  LayerConfig layer;
  layer.mutable_convolution();
  std::string bytes = WriteToString(layer);
  // The count byte has to take in the second id 2 appended below; otherwise the reader would stop
  // before it and never see the change.
  bytes[0] = 7;
  bytes += Bytes({2, 0, 0, 0, 0});
  LayerConfig d;
  EXPECT_FALSE(ReadFrom(bytes, &d, &log));
  EXPECT_NE(std::string::npos, log.find("config_type occurs again"));

  // Three connections: seven bytes each, back to back.
  LayerConfig e;
  e.mutable_dnn();
  e.n_connections = 3;
  e.AllocateConnections();
  const std::string written = WriteToString(e);
  // The connections end the record: 3 times 7 is 21 bytes, and skipping 14 leaves the last one,
  // two fields that each hold the 16-bit value -1.
  EXPECT_EQ(Bytes({2, 1, 0xFF, 0xFF, 2, 0xFF, 0xFF}),
            written.substr(written.size() - 21 + 14));
}

}  // namespace
}  // namespace nusk
