// Small stages for the tests of pipelines and the pipeline builder. Their
// parameters come from the search parameter set zovoru_decoder.
// FstSearchParams, which any definition can carry:
//
//   PtCountStream       hands out PtInt 1..max_arcs, then END_OF_STREAM; with
//                       min_arcs set, fails at that read (STREAM_BROKEN,
//                       "broken at <n>").
//   PtAddStream         adds num_word_tokens to each PtInt of its input;
//                       Init fails (INVALID_PARAMETER, "bad init") when
//                       sentence_end_symbol is "bad init".
//   PtProbeStream       passes its input through; notifies probe_reads() on
//                       every Read.
//   PtCollectStream     output stream that keeps the values written to it;
//                       with min_arcs set, that write fails (FILE_WRITE_ERROR,
//                       "disk full").
//   PtNotAStream        registered, but neither kind of stream.
//
// Every stream keeps the merged parameters it was initialised with.
#ifndef ZOVORU_VRELLA3_PIPELINE_PIPELINE_TESTUTIL_H_
#define ZOVORU_VRELLA3_PIPELINE_PIPELINE_TESTUTIL_H_

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "google/protobuf/io/tokenizer.h"
#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "zovoru/decoder2/fst_search_params.pb.h"
#include "zovoru/vrella3/pipeline/stream.h"

namespace vrella {
namespace test_stages {

// Parses a message in text form; parse errors fail the test with their text.
template <typename M>
M Parse(const std::string& text) {
  struct Collector : google::protobuf::io::ErrorCollector {
    void AddError(int line, int column, const std::string& message) override {
      errors += std::to_string(line + 1) + ":" + std::to_string(column + 1) +
                ": " + message + "\n";
    }
    std::string errors;
  } collector;
  google::protobuf::TextFormat::Parser parser;
  parser.RecordErrorsTo(&collector);
  M message;
  EXPECT_TRUE(parser.ParseFromString(text, &message)) << collector.errors;
  return message;
}

// A counter with a bounded wait, so that a broken implementation fails a
// test instead of hanging it.
class Signal {
 public:
  void Notify();
  // True once Notify was called `count` times in all.
  bool WaitFor(int count);
  int count();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int count_ = 0;
};

struct PtInt : Object {
  explicit PtInt(int v) : value(v) {}
  const int value;
};

std::shared_ptr<const Object> MakeInt(int value);

// The FstSearchParams of a stream's merged parameters.
const zovoru_decoder::FstSearchParams& SearchParams(const Params& params);

class PtCountStream : public InputStream {
 public:
  Res Init(const Params& params) override;
  Res Read(std::shared_ptr<const Object>* out) override;
  Res Finish() override;

  Params params;
  int finished = 0;

 private:
  int count_ = 0;
  int fail_at_ = 0;
  int next_ = 1;
};

class PtAddStream : public InputStream {
 public:
  Res Init(const Params& params) override;
  Res Read(std::shared_ptr<const Object>* out) override;
  Res Connect(const std::shared_ptr<InputStream>& input) override;

  Params params;

 private:
  std::shared_ptr<InputStream> input_;
  int add_ = 1;
};

class PtProbeStream : public InputStream {
 public:
  Res Read(std::shared_ptr<const Object>* out) override;
  Res Connect(const std::shared_ptr<InputStream>& input) override;

  // Notified on every Read of any probe.
  static Signal* probe_reads;

 private:
  std::shared_ptr<InputStream> input_;
};

class PtCollectStream : public OutputStream {
 public:
  Res Init(const Params& params) override;
  Res Write(const std::shared_ptr<const Object>& object) override;
  Res Close() override;

  std::vector<int> values();
  int closed();
  // Notified after every successful Write.
  Signal writes;
  Params params;

 private:
  std::mutex mu_;
  std::vector<int> values_;
  int closed_ = 0;
  int fail_at_ = 0;
  int written_ = 0;
};

class PtNotAStream : public Object {};

// Reads `stream` until it fails; the values read and the final status.
std::vector<int> ReadAll(InputStream* stream, Res* final_status);

}  // namespace test_stages
}  // namespace vrella

#endif  // ZOVORU_VRELLA3_PIPELINE_PIPELINE_TESTUTIL_H_
