// The pool set of a voice: the MODELS section in the standard, binary and
// quantized kinds, its optional records and bounds, compression into the
// binary and quantized kinds, and the state durations read from its duration
// pool.
#include "zovoru/kelvo/engine/hmm/pdf_pools/pdf_pools.h"

#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "base/fuzz_seed_testutil.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/fuzz_input.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

using ::zovoru::kelvo::testutil::Kind;
using ::zovoru::kelvo::testutil::LogCapture;
using ::zovoru::kelvo::testutil::Saved;
using ::zovoru::kelvo::testutil::Source;

// Two states, two PDFs each; log F0 of `f0_dims` streams.
void Fill(PdfPools<StandardHmmVoiceTraits>* pools, bool with_me,
          int f0_dims = 1) {
  pools->num_states = 2;
  // A pair's mean is base + state + 0.5 * PDF + 0.25 * dimension and its variance 0.1 * (PDF + 1),
  // so a mix-up of states, PDFs or dimensions changes a value. Duration PDF 1 of state 1 has mean
  // 3 + 1 + 0.5 = 4.5 and variance 0.2; later tests rely on these numbers.
  auto fill = [](StandardPdfPool* pool, int dims, float base) {
    pool->set_dimension(dims);
    pool->mutable_states()->assign(2, {});
    for (int s = 0; s < 2; ++s) {
      for (int j = 0; j < 2; ++j) {
        Pdf pdf;
        for (int d = 0; d < dims; ++d) {
          pdf.push_back({base + s + 0.5f * j + 0.25f * d, 0.1f * (j + 1)});
        }
        (*pool->mutable_states())[s].push_back(pdf);
      }
    }
  };
  fill(&pools->duration_pool, 1, 3.0f);
  fill(&pools->mcp_pool, 6, -1.0f);
  // Without mixed excitation the pool stays empty, and the round trip then expects a dimension of
  // 0.
  if (with_me) fill(&pools->me_pool, 3, 0.2f);
  pools->lf0_pool.set_dimension(f0_dims);
  pools->lf0_pool.mutable_states()->assign(2, {});
  for (int s = 0; s < 2; ++s) {
    for (int j = 0; j < 2; ++j) {
      F0Pdf pdf;
      pdf.pairs.assign(f0_dims, {4.5f + j, 0.02f});
      // PDF 0 is voiced and PDF 1 unvoiced in both states, which is why the tests compare the
      // voicing with j == 0.
      pdf.voiced = j == 0;
      pdf.voiced_weight = j == 0 ? 1.0f : 0.0f;
      (*pools->lf0_pool.mutable_states())[s].push_back(pdf);
    }
  }
  // Save writes the optional records and the log-F0 layout by these flags, so a test has to pass
  // the same ones to Load. Three F0 dimensions select the GTD layout.
  pools->set_flags(with_me, false, f0_dims == 3);
  // Runs last because the summary is taken from the pools filled above.
  pools->UpdateSummary();
}

class PdfPoolsTest : public ::testing::TestWithParam<Kind> {};

// Saves a pool set, loads it again and compares, first in the standard kind and then in the binary
// kind compressed from it, with and without the mixed-excitation record.
TEST_P(PdfPoolsTest, StandardAndBinaryRoundTrips) {
  for (bool with_me : {false, true}) {
    PdfPools<StandardHmmVoiceTraits> standard;
    Fill(&standard, with_me);
    const std::string bytes =
        Saved([&](tts::FileResource* f) { return standard.Save(f); });
    // The seed starts with the flag byte that the fuzzer strips off: '\2' sets bit 1, mixed
    // excitation, and leaves the kind at standard.
    fuzz_testing::WriteFuzzSeed("zovoru/kelvo/engine/hmm/pdf_pools",
                                "pdf_pools_fuzzer",
                                with_me ? "standard_me" : "standard",
                                std::string(1, with_me ? '\2' : '\0') + bytes);
    // The extra bytes stand for whatever follows the section. Load has to stop in front of them,
    // which the Tell() check below confirms.
    Source source(GetParam(), bytes + "tail");
    PdfPools<StandardHmmVoiceTraits> loaded;
    ASSERT_TRUE(loaded.Load(source.get(), with_me, false, false));
    EXPECT_TRUE(loaded.Equals(standard, 0.0f));
    EXPECT_EQ(loaded.me_dimension, with_me ? 3 : 0);
    EXPECT_EQ(source->Tell(), static_cast<int64>(bytes.size()));

    PdfPools<BinaryHmmVoiceTraits> binary;
    ASSERT_TRUE(binary.Compress(standard, with_me, false, false));
    const std::string binary_bytes =
        Saved([&](tts::FileResource* f) { return binary.Save(f); });
    // Here bit 0 picks the binary kind, so '\3' is binary with mixed excitation and '\1' binary
    // without.
    fuzz_testing::WriteFuzzSeed(
        "zovoru/kelvo/engine/hmm/pdf_pools", "pdf_pools_fuzzer",
        with_me ? "binary_me" : "binary",
        std::string(1, with_me ? '\3' : '\1') + binary_bytes);
    // Every binary record ends on a multiple of 4 bytes.
    EXPECT_EQ(binary_bytes.size() % 4, 0u);
    Source binary_source(GetParam(), binary_bytes + "tail");
    PdfPools<BinaryHmmVoiceTraits> binary_loaded;
    ASSERT_TRUE(binary_loaded.Load(binary_source.get(), with_me, false, false));
    // (Pools read in place from memory do not own their data, so only the
    // values are compared.)
    EXPECT_EQ(binary_loaded.num_states, 2);
    EXPECT_EQ(binary_loaded.mcp_dimension, 6);
    // The position counts the padding of the last record too; a reader that left it unread would
    // stop short of this size.
    EXPECT_EQ(binary_source->Tell(), static_cast<int64>(binary_bytes.size()));
    // The binary kind keeps every value and the voicing.
    Pdf a, b;
    bool voiced = false;
    for (int s = 0; s < 2; ++s) {
      for (int j = 0; j < 2; ++j) {
        ASSERT_TRUE(standard.GetPdf(MODEL_TYPE_MCP, s, j, &a));
        ASSERT_TRUE(binary_loaded.GetPdf(MODEL_TYPE_MCP, s, j, &b));
        EXPECT_EQ(a, b);
        ASSERT_TRUE(standard.GetPdf(MODEL_TYPE_DUR, s, j, &a));
        ASSERT_TRUE(binary_loaded.GetPdf(MODEL_TYPE_DUR, s, j, &b));
        EXPECT_EQ(a, b);
        ASSERT_TRUE(binary_loaded.GetF0Pdf(s, j, &b, &voiced, nullptr));
        EXPECT_FLOAT_EQ(b[0].first, 4.5f + j);
        EXPECT_EQ(voiced, j == 0);
      }
    }
  }
}

TEST_P(PdfPoolsTest, QuantizedKindsMatchTheFloatPools) {
  PdfPools<StandardHmmVoiceTraits> standard;
  Fill(&standard, true);
  // Generic over the pool set type, so one body serves both code widths. A failed ASSERT returns
  // from the lambda alone, and the 8-bit check still runs after a 16-bit failure.
  auto check = [&](auto* quantized, auto* loaded, char seed_kind,
                   const char* seed_name) {
    ASSERT_TRUE(quantized->Compress(standard, true, false, false));
    const std::string bytes =
        Saved([&](tts::FileResource* f) { return quantized->Save(f); });
    fuzz_testing::WriteFuzzSeed("zovoru/kelvo/engine/hmm/pdf_pools",
                                "pdf_pools_fuzzer", seed_name,
                                std::string(1, seed_kind) + bytes);
    EXPECT_EQ(bytes.size() % 4, 0u);
    Source source(GetParam(), bytes + "tail");
    ASSERT_TRUE(loaded->Load(source.get(), true, false, false));
    EXPECT_EQ(source->Tell(), static_cast<int64>(bytes.size()));
    EXPECT_EQ(loaded->me_dimension, 3);
    // Few distinct values per dimension: the codebooks hold them exactly.
    Pdf a, b;
    bool voiced = false;
    for (ModelType type : {MODEL_TYPE_DUR, MODEL_TYPE_MCP, MODEL_TYPE_ME}) {
      for (int s = 0; s < 2; ++s) {
        for (int j = 0; j < 2; ++j) {
          ASSERT_TRUE(standard.GetPdf(type, s, j, &a));
          ASSERT_TRUE(loaded->GetPdf(type, s, j, &b));
          EXPECT_EQ(a, b) << type;
          ASSERT_TRUE(loaded->GetF0Pdf(s, j, &b, &voiced, nullptr));
          EXPECT_FLOAT_EQ(b[0].first, 4.5f + j);
          EXPECT_EQ(voiced, j == 0);
        }
      }
    }
    std::vector<std::pair<float, float>> durations;
    ASSERT_TRUE(loaded->GetDurations(1, &durations));
    // GetDurations(1) gives PDF 1 of each state, so entry 1 is state 1: 3 + 1 + 0.5 = 4.5.
    EXPECT_FLOAT_EQ(durations[1].first, 4.5f);
    // A cut anywhere is refused.
    for (size_t cut = 0; cut < bytes.size(); cut += 97) {
      // The cuts fall at 0, 97, 194 and so on, below the full size, so each input lacks at least
      // its last byte. Cut 0 lacks even the state count.
      Source truncated(GetParam(), bytes.substr(0, cut));
      // `loaded` is a pointer, so its type is stripped to the pool set itself. Each cut gets a new
      // set, untouched by an earlier failed load.
      typename std::remove_pointer<decltype(loaded)>::type broken;
      EXPECT_FALSE(broken.Load(truncated.get(), true, false, false)) << cut;
    }
  };
  PdfPools<QuantizedHmmVoiceTraits<uint16>> q16, q16_loaded;
  // 0x12 is bit 4, 16-bit codes, plus bit 1, mixed excitation; the 0x22 below has bit 5, 8-bit
  // codes, in place of bit 4.
  check(&q16, &q16_loaded, '\x12', "quantized16_me");
  PdfPools<QuantizedHmmVoiceTraits<uint8>> q8, q8_loaded;
  check(&q8, &q8_loaded, '\x22', "quantized8_me");
}

TEST_P(PdfPoolsTest, BinaryRecordPadding) {
  // 2 states, dimension 2, one PDF each: 2 + 4 + 32 bytes and 2 of padding.
  PdfPools<StandardHmmVoiceTraits> standard;
  Fill(&standard, false);
  for (auto* pool : {&standard.duration_pool, &standard.mcp_pool}) {
    pool->set_dimension(2);
    for (auto& state : *pool->mutable_states()) {
      state.resize(1);
      // Brings both pools to two pairs per PDF: the one-dimensional duration PDF gains a (1, 1)
      // pair, while the mel-cepstral one is cut from six pairs to two.
      state[0].resize(2, {1.0f, 1.0f});
    }
  }
  PdfPools<BinaryHmmVoiceTraits> binary;
  ASSERT_TRUE(binary.Compress(standard, false, false, false));
  const std::string bytes =
      Saved([&](tts::FileResource* f) { return binary.Save(f); });
  // State count, then the duration record and its two zero bytes.
  ASSERT_GE(bytes.size(), 4u + 40u);
  // The record's 38 bytes of content start after the 4-byte state count, so the padding sits at
  // offsets 42 and 43. The expected string is built by length because a plain "\0" literal would
  // compare as empty.
  EXPECT_EQ(bytes.substr(4 + 38, 2), std::string(2, '\0'));
}

TEST_P(PdfPoolsTest, GtdVoiceReadsBack) {
  PdfPools<StandardHmmVoiceTraits> standard;
  // Three F0 dimensions make Fill set the GTD flag, so Save uses that layout and Load below must
  // be told so with its last argument.
  Fill(&standard, false, 3);
  const std::string bytes =
      Saved([&](tts::FileResource* f) { return standard.Save(f); });
  Source source(GetParam(), bytes);
  PdfPools<StandardHmmVoiceTraits> loaded;
  ASSERT_TRUE(loaded.Load(source.get(), false, false, true));
  // The three dimensions of a GTD record count as one F0 stream.
  EXPECT_EQ(loaded.num_f0_streams, 1);
  EXPECT_TRUE(loaded.lf0_pool.Equals(standard.lf0_pool, 0.0f));
}

TEST_P(PdfPoolsTest, RefusesBadStateCounts) {
  // One negative count and three above kMaxStates (65535). Each must be refused in both kinds and
  // from each source.
  const int32 counts[] = {-1, std::numeric_limits<int32>::max(), 100000,
                          33554434};
  for (int32 count : counts) {
    std::string bytes(4, '\0');
    std::memcpy(&bytes[0], &count, 4);
    bytes += std::string(16, '\0');
    Source source(GetParam(), bytes);
    PdfPools<StandardHmmVoiceTraits> pools;
    EXPECT_FALSE(pools.Load(source.get(), false, false, false)) << count;
    Source binary_source(GetParam(), bytes);
    PdfPools<BinaryHmmVoiceTraits> binary;
    EXPECT_FALSE(binary.Load(binary_source.get(), false, false, false))
        << count;
    // A stream that cannot tell its size is held to 16-bit state counts.
    fuzz::StreamResource stream(bytes.data(), static_cast<int64>(bytes.size()));
    PdfPools<StandardHmmVoiceTraits> from_stream;
    EXPECT_FALSE(from_stream.Load(&stream, false, false, false)) << count;
  }
  // A truncated F0 record names it.
  PdfPools<StandardHmmVoiceTraits> standard;
  Fill(&standard, false);
  const std::string bytes =
      Saved([&](tts::FileResource* f) { return standard.Save(f); });
  // Declared ahead of the Load so that the message it logs is captured.
  LogCapture log;
  // This voice has no supra-segmental record, so log F0 comes last and the four missing bytes are
  // taken from it.
  Source source(GetParam(), bytes.substr(0, bytes.size() - 4));
  PdfPools<StandardHmmVoiceTraits> loaded;
  EXPECT_FALSE(loaded.Load(source.get(), false, false, false));
  EXPECT_NE(log.text().find("hmm: Failed to load mixed F0 PDFs"),
            std::string::npos);
}

// Runs each TEST_P above once over a stdio file and once over memory. The StateDurationsTest cases
// below read no file and stay outside this.
INSTANTIATE_TEST_SUITE_P(Kinds, PdfPoolsTest,
                         ::testing::Values(Kind::kStdio, Kind::kMemory),
                         ::zovoru::kelvo::testutil::KindName);

struct DurationCase {
  const char* name;
  float dur_factor;
  float mean;
  float variance;
  bool edge;
  // Frames expected in each of the three states, which all get the same mean and variance.
  std::vector<uint32> expected;
};

TEST(StateDurationsTest, MeanPlusFactorTimesVariance) {
  // The duration is mean + factor * variance, at least one frame: 4 + 0.5 * 2 = 5, and 3 - 5 = -2
  // becomes 1. Rounding errors carry to the next state: 2.3 gives 2, then 2.6 gives 3, then 1.9
  // gives 2. In the ceiling case 14 frames mean that a variance of 10 was used, not 50.
  const DurationCase kCases[] = {
      {"plain", 0.0f, 2.3f, 1.0f, false, {2, 3, 2}},
      {"shortened to one frame", -1.0f, 3.0f, 5.0f, false, {1, 1, 1}},
      {"stretched", 0.5f, 4.0f, 2.0f, false, {5, 5, 5}},
      {"factor at -7 ignored", -7.0f, 4.0f, 2.0f, false, {4, 4, 4}},
      {"edge ignores the factor", 0.5f, 4.0f, 2.0f, true, {4, 4, 4}},
      {"variance floor", 1.0f, 4.0f, 0.001f, false, {4, 4, 4}},
      {"variance ceiling", 1.0f, 4.0f, 50.0f, false, {14, 14, 14}},
      {"zero mean", 0.0f, 0.0f, 1.0f, false, {1, 1, 1}},
  };
  for (const DurationCase& c : kCases) {
    SynthesisControlParams params;
    params.dur_factor = c.dur_factor;
    Model model(3, &params, nullptr);
    // Starts at zero for each case, since a remainder left by the previous one would shift the
    // rounding.
    float remainder = 0.0f;
    ASSERT_TRUE(model.SetStateDurations(
        std::vector<std::pair<float, float>>(3, {c.mean, c.variance}), 7,
        nullptr, &remainder, c.edge))
        << c.name;
    std::vector<uint32> got;
    for (const auto& state : model.states()) {
      got.push_back(state.duration);
      // The index passed in (7) is recorded in each state; with the pairs given directly, no pool
      // is consulted for it.
      EXPECT_EQ(state.duration_pdf, 7);
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(StateDurationsTest, FactorFromFeaturesCopycatAndErrors) {
  SynthesisControlParams params;
  Model model(2, &params, nullptr);
  float remainder = 0.0f;
  TreeMap uf("duration_factor 1 ;");
  ASSERT_TRUE(model.SetStateDurations({{3.0f, 1.0f}, {3.0f, 1.0f}}, 0, &uf,
                                      &remainder, false));
  // The factor of 1 comes from the features: 3 + 1 * 1 = 4 frames in each of two states.
  EXPECT_EQ(model.duration(), 8);
  // Model-level copycat doubles 50 frames.
  model.set_morph_type(Model::kMorphDuration);
  TreeMap copy("val_duration 0.5 ;");
  ASSERT_TRUE(model.SetStateDurations({{25.0f, 1.0f}, {25.0f, 1.0f}}, 0, &copy,
                                      &remainder, false));
  EXPECT_EQ(model.duration(), 100);
  LogCapture log;
  EXPECT_FALSE(model.SetStateDurations({{-1.0f, 1.0f}, {3.0f, 1.0f}}, 4,
                                       nullptr, &remainder, false));
  EXPECT_NE(log.text().find("Invalid duration PDF dur_estimate: pdf_id: 4"),
            std::string::npos);
  // One pair for a model of two states: the counts have to match.
  EXPECT_FALSE(
      model.SetStateDurations({{3.0f, 1.0f}}, 0, nullptr, &remainder, false));
  // Copycat without its data is an error, not a crash.
  TreeMap empty("other 1 ;");
  EXPECT_FALSE(model.SetStateDurations({{3.0f, 1.0f}, {3.0f, 1.0f}}, 0, &empty,
                                       &remainder, false));
}

TEST(StateDurationsTest, RemainderCarriesAcrossModels) {
  SynthesisControlParams params;
  PdfPools<StandardHmmVoiceTraits> pools;
  Fill(&pools, false);
  float remainder = 0.0f;
  Model first(2, &params, nullptr);
  // Duration PDF 1: means 3.5 (state 0) and 4.5 (state 1).
  ASSERT_TRUE(SetStateDurations(&first, pools, 1, nullptr, &remainder, false));
  // 3.5 rounds up to 4 and leaves -0.5; state 1 then gets 4.5 - 0.5 = 4 exactly, and the remainder
  // ends at 0. Without the carry the two states would not reliably add up to the 8 frames of their
  // means.
  EXPECT_EQ(first.states()[0].duration, 4u);
  EXPECT_EQ(first.states()[1].duration, 4u);
  EXPECT_FLOAT_EQ(remainder, 0.0f);
  Model missing(2, &params, nullptr);
  // The pool has PDFs 0 and 1 in each state, so GetDurations finds no index 5 and the call fails
  // before the model is asked to set anything.
  EXPECT_FALSE(
      SetStateDurations(&missing, pools, 5, nullptr, &remainder, false));
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
