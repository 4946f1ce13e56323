/*
 * Tests the LMGE refinement in layers, from small inputs with hand-computed results up to whole
 * runs on a synthetic voice. The lower tests drive the weight curve, the error statistics and the
 * running means directly. The run tests share the Synthetic fixture, which owns the stream,
 * models, utterance and natural track that an Lmge merely points to, so it must outlive that Lmge.
 * Their calls have a fixed order: Configure, then filling the frame records along with the first
 * generation, then Initialize, then Run.
 */
#include "zovoru/kelvo/engine/hmm/synthesizer/lmge.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/hmm/core/dynamic_window.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

using kelvo::testutil::LogCapture;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Specification items with "uf" sets holding durations (seconds) and, when
// given, join costs.
void AddUnits(const std::vector<float>& durations,
              const std::vector<float>& join_costs, LinguisticUtterance* utt) {
  // One item is appended per duration. When join_costs is the shorter list, the remaining units
  // get no "join_cost" key at all, which is how the missing-feature case is produced.
  for (size_t i = 0; i < durations.size(); ++i) {
    LinguisticItem* item = utt->Specification()->AppendItem();
    item->AddFeatureSet("uf");
    TreeMap* uf = item->Get("uf")->AsFeats();
    uf->Set("val_duration", new Val(Val::MakeFloat(durations[i])));
    if (i < join_costs.size()) {
      uf->Set("join_cost", new Val(Val::MakeFloat(join_costs[i])));
    }
  }
}

TEST(LmgeWeightFunctionTest, TablesAndSegments) {
  // With scales 0, 0.5 and 1, a weight on a slope equals the table entry itself, so the expected
  // values below can be written straight from rise() and fall().
  LmgeWeightFunction logistic({0.0, 0.5, 1.0}, false);
  // The tables sample a logistic at x = -6.5 to 5.5, so they are not symmetric: rise()[0] is about
  // 0.0015 and rise()[12] about 0.9959. Hence fall() is checked as the complement of rise(), not
  // as its reverse.
  for (int i = 0; i < 13; ++i) {
    const double x = i - 6.5;
    EXPECT_NEAR(logistic.rise()[i], 1.0 / (1.0 + std::exp(-x)), 1e-12);
    EXPECT_NEAR(logistic.fall()[i], 1.0 - logistic.rise()[i], 1e-12);
  }
  // Units ending at frames 6, 18 and 24 (5 ms frames): a first segment of
  // 6 frames, one of 12 and one of 6 between real joins.
  LinguisticUtterance utt;
  AddUnits({0.03f, 0.06f, 0.03f}, {}, &utt);
  // Thirty frames are asked for although the units end at frame 24, so the tail past the last
  // boundary is covered too.
  ASSERT_TRUE(logistic.Build(30, false, *utt.Specification(), 0.005f));
  EXPECT_THAT(logistic.boundaries(), ElementsAre(0, 6, 18, 24));
  const std::vector<double>& w = logistic.weights();
  ASSERT_EQ(w.size(), 30u);
  const double r = logistic.rise()[0];
  // Segments split into thirds. In the 12-frame one each third has 4 frames, and the 13-entry
  // tables are read at 0, 3, 7 and 10, which equals k * 13 / 4 rounded for k = 0 to 3; the
  // boundary frame takes s_u in place of fall()[0]. In the 6-frame segments a third has only 2
  // frames, and the slope is the single value s_m.
  const double expected[] = {
      // Frames 0-5: the first segment opens at frame 0.
      1.0, 0.5, 0.0, 0.0, 0.0, 0.5,
      // 6-17: the boundary, then fall 3, 7, 10, four of s_l, rise 0, 3, 7,
      // 10.
      1.0, logistic.fall()[3], logistic.fall()[7], logistic.fall()[10], 0, 0, 0,
      0, r, logistic.rise()[3], logistic.rise()[7], logistic.rise()[10],
      // 18-23, then 24 and after at s_u.
      1.0, 0.5, 0.0, 0.0, 0.0, 0.5, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
  for (int f = 0; f < 30; ++f) EXPECT_NEAR(w[f], expected[f], 1e-9) << f;

  // A natural join (join cost 0 of the second unit): the first unit's end
  // frame and the second unit's opening third keep s_l.
  LinguisticUtterance joined;
  AddUnits({0.03f, 0.06f}, {1.0f, 0.0f}, &joined);
  ASSERT_TRUE(logistic.Build(20, true, *joined.Specification(), 0.005f));
  // Without the natural join, frame 6 would be a boundary at 1.0 and frame 7 would hold fall()[3],
  // about 0.97.
  EXPECT_EQ(logistic.weights()[6], 0.0);
  EXPECT_EQ(logistic.weights()[7], 0.0);
  // The last unit ends at 6 + 12 = 18 frames, and from there on the weight is s_u whatever the
  // joins were.
  EXPECT_EQ(logistic.weights()[18], 1.0);

  // Mirrored for diphone voices.
  LmgeWeightFunction mirrored({0.0, 0.5, 1.0}, true);
  ASSERT_TRUE(mirrored.Build(30, false, *utt.Specification(), 0.005f));
  for (int f = 0; f < 30; ++f) {
    EXPECT_NEAR(mirrored.weights()[f], 1.0 - expected[f], 1e-9) << f;
  }
  // Each new entry takes the weight of the old frame it names: mirrored frame 0 is 1 - 1 = 0 and
  // frame 2 is 1 - 0 = 1.
  ASSERT_TRUE(mirrored.Reindex({0, 0, 2, 2}));
  EXPECT_THAT(mirrored.weights(), ElementsAre(0.0, 0.0, 1.0, 1.0));
  // Reindexing replaced the 30-frame table by one of 4 entries, so index 4 is now one past the end
  // and is refused.
  EXPECT_FALSE(mirrored.Reindex({0, 4}));
}

// Each utterance breaks one requirement of Build: the "uf" set, a non-negative duration, or a join
// cost when join costs are in use.
TEST(LmgeWeightFunctionTest, RefusesUnusableUnits) {
  LmgeWeightFunction function({0.0, 0.5, 1.0}, false);
  LinguisticUtterance no_uf;
  no_uf.Specification()->AppendItem();
  EXPECT_FALSE(function.Build(10, false, *no_uf.Specification(), 0.005f));
  LinguisticUtterance negative;
  AddUnits({0.03f, -0.02f}, {}, &negative);
  LogCapture log;
  EXPECT_FALSE(function.Build(10, false, *negative.Specification(), 0.005f));
  // A missing join cost is an error, not the end of the process.
  LinguisticUtterance no_join;
  // Only the first unit gets a join cost, and the second argument of Build turns their use on, so
  // the lookup fails at the second unit.
  AddUnits({0.03f, 0.02f}, {1.0f}, &no_join);
  EXPECT_FALSE(function.Build(10, true, *no_join.Specification(), 0.005f));
  EXPECT_THAT(log.text(), HasSubstr("Feature 'join_cost' not defined!"));
  // Failed builds must leave the function unbuilt, so that a caller cannot go on with a partial
  // table.
  EXPECT_FALSE(function.built());
  // The middle scale must lie strictly between the outer two, since the sigmoid is derived from
  // its position. Descending scales are accepted as well.
  EXPECT_FALSE(LmgeWeightFunction::Valid({0.0, 1.0, 1.0}));
  EXPECT_FALSE(LmgeWeightFunction::Valid({0.0, 0.5}));
  EXPECT_TRUE(LmgeWeightFunction::Valid({1.0, 0.5, 0.0}));
}

// One track of `frames` frames whose every channel holds `value`.
std::unique_ptr<Track> ConstantTrack(int frames, int channels, float value) {
  auto track = std::make_unique<Track>();
  // EXPECT_TRUE is used because the fatal ASSERT macros need a function returning void.
  EXPECT_TRUE(track->Resize(frames, channels));
  for (int t = 0; t < frames; ++t) {
    for (int c = 0; c < channels; ++c) track->set_value(t, c, value);
  }
  return track;
}

TEST(LmgeAlgorithmTest, StatisticsAndUpdate) {
  // One voiced frame of weight 0: generated 1.0, natural 0.5, record mean
  // 0.75; the state's pair (0.75, 1.0).
  std::map<std::string, Track*> tracks;
  std::unique_ptr<Track> generated = ConstantTrack(2, 1, 1.0f);
  std::unique_ptr<Track> natural = ConstantTrack(2, 1, 0.5f);
  tracks["spectrum"] = generated.get();
  tracks["spectrum_natural_align"] = natural.get();
  BitVector voiced;
  voiced.Resize(2, false);
  // Only frame 0 is voiced; frame 1 stays unvoiced for the second accumulation below.
  voiced.Set(0);
  LinguisticUtterance utt;
  AddUnits({0.01f}, {}, &utt);
  LmgeWeightFunction weights({0.0, 0.5, 1.0}, false);
  // A unit ending at frame 2 of 4: frames 0 and 1 weigh 0.
  ASSERT_TRUE(weights.Build(4, false, *utt.Specification(), 0.005f));
  // Cuts the four-frame table down to the two frames that the tracks have, as weights are looked
  // up by track frame.
  ASSERT_TRUE(weights.Reindex({0, 1}));
  ASSERT_EQ(weights.weights(), std::vector<double>({0.0, 0.0}));
  std::map<std::string, MlParameterStream*> streams;
  LmgeAlgorithm algorithm(&voiced, &tracks, &streams, &weights);
  LmgeFrameRecord record;
  record.state_position = 1;
  record.pdf_index = 7;
  record.means = {0.75};
  // The error is generated minus natural, 1.0 - 0.5 = 0.5, and at weight 0 it counts in full. It
  // is filed under the record's state position 1 and PDF index 7, the keys by which UpdateStatePdf
  // later finds it.
  algorithm.AccumulateFrame("spectrum_natural_align", 1, record, *generated,
                            *natural, 0);
  EXPECT_THAT(algorithm.mean_error_sums("spectrum_natural_align")[1][7],
              ElementsAre(0.5));
  EXPECT_THAT(algorithm.variance_error_sums("spectrum_natural_align")[1][7],
              ElementsAre(0.125));
  {
    // One frame: the mean moves by the whole error, the variance by
    // e^0.125.
    Model::State state;
    state.mcp_pdf_index = 7;
    state.mcp_pdf = {{0.75f, 1.0f}};
    // The mean error is subtracted, 0.75 - 0.5 = 0.25, which pulls a mean down when generation ran
    // above the natural track. The variance is multiplied by an exponential, 1.0 * e^0.125, so it
    // stays positive whatever the sign of the error.
    ASSERT_TRUE(algorithm.UpdateStatePdf("spectrum_natural_align", 1, &state));
    EXPECT_FLOAT_EQ(state.mcp_pdf[0].first, 0.25f);
    EXPECT_NEAR(state.mcp_pdf[0].second, 1.13315, 1e-5);
  }
  // The unvoiced frame counts without adding to the sums.
  algorithm.AccumulateFrame("spectrum_natural_align", 1, record, *generated,
                            *natural, 1);
  EXPECT_EQ(algorithm.count("spectrum_natural_align", 1, 7), 2u);
  EXPECT_THAT(algorithm.mean_error_sums("spectrum_natural_align")[1][7],
              ElementsAre(0.5));

  SynthesisControlParams cfg;
  Model model(2, &cfg, nullptr);
  for (Model::State& state : model.states()) {
    state.mcp_pdf_index = 7;
    state.mcp_pdf = {{0.75f, 1.0f}};
  }
  model.states()[0].mcp_pdf_index = 3;  // in no frame record
  ASSERT_TRUE(algorithm.UpdateStatePdf("spectrum_natural_align", 1,
                                       &model.states()[1]));
  // Two frames: A / 2 and B / 2.
  EXPECT_FLOAT_EQ(model.states()[1].mcp_pdf[0].first, 0.5f);
  EXPECT_NEAR(model.states()[1].mcp_pdf[0].second, std::exp(0.0625), 1e-6);
  // A state without statistics is no error: the update succeeds and leaves its mean and variance
  // as they were.
  ASSERT_TRUE(algorithm.UpdateStatePdf("spectrum_natural_align", 0,
                                       &model.states()[0]));
  EXPECT_EQ(model.states()[0].mcp_pdf[0], std::make_pair(0.75f, 1.0f));

  // The track is registered so that the refusal cannot come from a missing track, only from a name
  // that belongs to neither stream.
  tracks["other_natural"] = natural.get();
  LogCapture log;
  EXPECT_FALSE(
      algorithm.UpdateStatePdf("other_natural", 1, &model.states()[1]));
  EXPECT_THAT(log.text(), HasSubstr("Unknown stream name \"other_natural\""));
}

TEST(LmgeDiagnosticsTest, RunningMeansOverTheIterations) {
  // Iteration 1: 4 entries summing to 8; iteration 2: 2 entries summing to
  // 6.
  std::vector<LmgeSums> snapshots(2);
  snapshots[0][0][1] = {1.0};
  snapshots[0][0][2] = {2.0};
  snapshots[0][1][1] = {2.0};
  snapshots[0][2][5] = {3.0};
  snapshots[1][0][1] = {2.5};
  snapshots[1][3][1] = {3.5};
  LmgeDiagnostics diagnostics;
  LmgeRunningMeans(snapshots, 1, &diagnostics);
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_FLOAT_EQ(diagnostics[0][0], 2.0f);
  // Entries are pooled over both iterations, (8 + 6) / (4 + 2) = 2.33. The second snapshot alone
  // would give 3, and averaging the two iteration means would give 2.5.
  EXPECT_FLOAT_EQ(diagnostics[0][1], 14.0f / 6.0f);
  // Without snapshots the result still has one row per column, each empty, and the rows of the
  // previous call are gone.
  LmgeRunningMeans({}, 3, &diagnostics);
  EXPECT_EQ(diagnostics, LmgeDiagnostics(3));
}

// A synthetic utterance for the whole refinement: two models of two states
// of 5 frames, 2 static spectral values with deltas and delta-deltas, PDF
// means 0 against a natural track of 1.0.
struct Synthetic {
  static constexpr int kStatic = 2;
  static constexpr int kVector = 3 * kStatic;
  static constexpr int kFrames = 20;

  Synthetic() {
    // One window per line, its length first: the static value, the central difference and the
    // second difference. They give the three blocks of kStatic columns that make up kVector.
    window_.reset(NewDynamicWindow("1 1.0\n3 -0.5 0.0 0.5\n3 1.0 -2.0 1.0"));
    stream_.windows = window_.get();
    stream_.num_frames = kFrames;
    stream_.vector_size = kVector;
    stream_.static_dim = kStatic;
    // Must come before the allocation, because storage_ is sized from the buffer_size it computes.
    stream_.ComputeBufferSize(kFrames, kVector, kStatic, false);
    storage_.assign(stream_.buffer_size, 0.0f);
    stream_.AttachBuffer(storage_.data(), nullptr);
    for (int m = 0; m < 2; ++m) {
      models_.push_back(std::make_unique<Model>(2, &cfg_, nullptr));
      for (int s = 0; s < 2; ++s) {
        Model::State& state = models_.back()->states()[s];
        state.duration = 5;
        // Indices 0 to 3 are unique over both models, so no two states share statistics. The four
        // states of 5 frames fill kFrames exactly.
        state.mcp_pdf_index = 2 * m + s;
        state.mcp_pdf.assign(kVector, {0.0f, 1.0f});
      }
      model_list_.push_back(models_.back().get());
    }
    voiced_.Resize(kFrames, true);
    natural_ = ConstantTrack(kFrames, kVector, 1.0f);
    // Two units of 0.05 s are 10 frames each at the 5 ms shift, matching the 20 frames of the
    // stream.
    AddUnits({0.05f, 0.05f}, {}, &utt_);
    utt_.features()->AddFeatureSet("lmge");
    // The feature holds a bare pointer; natural_ keeps ownership. A later resize of that track is
    // therefore seen through the utterance.
    utt_.features()->Get("lmge")->AsFeats()->Set(
        "spectrum", new Val(Val::VOID, natural_.get()));
  }

  // Frame PDFs and records from the states, then the first generation.
  void Prepare(Lmge* lmge) {
    // t runs on across states and models, so record t always describes stream frame t. Records are
    // appended, so calling this twice for one Lmge would leave 40 records for 20 frames.
    int t = 0;
    for (Model* model : model_list_) {
      for (int s = 0; s < 2; ++s) {
        const Model::State& state = model->states()[s];
        for (uint32 k = 0; k < state.duration; ++k, ++t) {
          LmgeFrameRecord record;
          record.state_position = s;
          record.pdf_index = state.mcp_pdf_index;
          for (int d = 0; d < kVector; ++d) {
            stream_.work.means(t, d) = state.mcp_pdf[d].first;
            // The reciprocal of the states' variance 1.0; the stream works with inverse variances
            // while the states hold variances.
            stream_.work.inverse_variances(t, d) = 1.0f;
            record.means.push_back(state.mcp_pdf[d].first);
          }
          lmge->frame_records()["spectrum"].push_back(record);
        }
      }
    }
    MlParameterGenerator generator(&cfg_);
    EXPECT_TRUE(generator.GenerateForFrames(&stream_, true, false, &voiced_));
  }

  // Mean absolute distance of the generated statics from the natural 1.0.
  double Error() const {
    double sum = 0;
    for (int t = 0; t < kFrames; ++t) {
      for (int d = 0; d < kStatic; ++d) {
        sum += std::abs(stream_.params(t, d) - 1.0);
      }
    }
    return sum / (kFrames * kStatic);
  }

  SynthesisControlParams cfg_;
  std::unique_ptr<DynamicWindow> window_;
  MlParameterStream stream_;
  std::vector<float> storage_;
  std::vector<std::unique_ptr<Model>> models_;
  std::vector<Model*> model_list_;
  BitVector voiced_;
  std::unique_ptr<Track> natural_;
  LinguisticUtterance utt_;
};

// Leaves out "lmge.iterations" and ends in a separator, so a test can append its own value or run
// with the default of 3.
constexpr char kLmgeParams[] =
    "engine_sample_rate 16000 ; lmge.s_l 0 ; lmge.s_m 0.5 ; lmge.s_u 1 ; "
    "lmge.cepstral_warping \"time\" ; lmge.swop_frame_shift 80 ; "
    "lmge.use_join_cost false ; ";

TEST(LmgeRunTest, DrawsTheTrajectoryTowardsTheNaturalTrack) {
  std::vector<double> errors;
  for (int iterations : {0, 1, 3}) {
    // Run changes the state PDFs and the stream, so every iteration count starts from a new
    // fixture; otherwise the errors would not be comparable.
    Synthetic syn;
    auto& stream_ = syn.stream_;
    auto& utt_ = syn.utt_;
    auto& voiced_ = syn.voiced_;
    auto& model_list_ = syn.model_list_;
    TreeMap params(std::string(kLmgeParams) + "lmge.iterations " +
                   std::to_string(iterations) + " ;");
    Lmge lmge(&params, &utt_, false);
    ASSERT_TRUE(lmge.Configure());
    EXPECT_EQ(lmge.iterations(), iterations);
    syn.Prepare(&lmge);
    ASSERT_TRUE(lmge.Initialize(&stream_, nullptr));
    // 80 samples at 16000 Hz are 0.005 s.
    EXPECT_FLOAT_EQ(lmge.frame_shift(), 0.005f);
    MlParameterGenerator generator(&syn.cfg_);
    LmgeDiagnostics diagnostics;
    LogCapture log;
    ASSERT_TRUE(lmge.Run(voiced_, model_list_, &generator, &diagnostics));
    errors.push_back(syn.Error());
    // The rows cover all 6 columns, deltas included, and exist even for 0 iterations, when each is
    // empty.
    ASSERT_EQ(diagnostics.size(), static_cast<size_t>(Synthetic::kVector));
    for (const auto& row : diagnostics) {
      ASSERT_EQ(row.size(), static_cast<size_t>(iterations));
    }
    if (iterations > 0) {
      // Generated below natural: the static errors are negative.
      EXPECT_LT(diagnostics[0][0], 0.0f);
      EXPECT_THAT(log.text(), HasSubstr("LMGE iteration 1"));
      EXPECT_NE(lmge.track("spectrum_natural_align"), nullptr);
    }
  }
  // Zero iterations leave the first generation alone: all means are 0, so the statics are 0 and
  // lie 1.0 away from the natural track.
  EXPECT_NEAR(errors[0], 1.0, 1e-6);
  EXPECT_LT(errors[1], 0.9 * errors[0]);
  EXPECT_LT(errors[2], errors[1]);
}

TEST(LmgeRunTest, RefusesIncompleteConfiguration) {
  Synthetic syn;
  auto& stream_ = syn.stream_;
  auto& utt_ = syn.utt_;
  const struct {
    std::string params;
    const char* message;
  } kCases[] = {
      {"engine_sample_rate 16000 ;", "Feature 'lmge' not defined!"},
      {"engine_sample_rate 16000 ; lmge.s_l 0 ; lmge.s_u 1 ;",
       "Feature 's_m' not defined!"},
      {std::string(kLmgeParams) + "lmge.iterations 11 ;", "LMGE iterations 11"},
      {std::string(kLmgeParams) + "lmge.iterations 5000 ;",
       "LMGE iterations 5000"},
      {std::string(kLmgeParams) + "lmge.iterations -1 ;", "LMGE iterations -1"},
      {"engine_sample_rate 16000 ; lmge.s_l 0 ; lmge.s_m 1 ; lmge.s_u 1 ;",
       "strictly between"},
      {"engine_sample_rate 16000 ; lmge.s_l 0 ; lmge.s_m 0.5 ; lmge.s_u 1 ; "
       "lmge.cepstral_warping \"frequency\" ;",
       "cepstral_warping"},
      {"lmge.s_l 0 ; lmge.s_m 0.5 ; lmge.s_u 1 ; lmge.cepstral_warping "
       "\"time\" ; lmge.swop_frame_shift 80 ; lmge.use_join_cost false ;",
       "Feature 'engine_sample_rate' not defined!"},
  };
  // The Lmge and the log capture are new for each case, so a message from an earlier case cannot
  // satisfy this one. Some cases lack further keys too; the named message just has to be among
  // those logged.
  for (const auto& c : kCases) {
    TreeMap params(c.params);
    Lmge lmge(&params, &utt_, false);
    LogCapture log;
    EXPECT_FALSE(lmge.Configure()) << c.params;
    EXPECT_THAT(log.text(), HasSubstr(c.message)) << c.params;
  }

  // Natural tracks missing or of the wrong width, records not covering the
  // frames.
  TreeMap params(kLmgeParams);
  // The parameters are complete here, but this utterance has no "lmge" feature set and so no
  // natural tracks.
  LinguisticUtterance bare;
  Lmge without_tracks(&params, &bare, false);
  LogCapture log;
  EXPECT_FALSE(without_tracks.Configure());
  Lmge lmge(&params, &utt_, false);
  ASSERT_TRUE(lmge.Configure());
  // The track width is still right at this point, but no frame records have been filled in for the
  // stream's 20 frames.
  EXPECT_FALSE(lmge.Initialize(&stream_, nullptr));
  EXPECT_THAT(log.text(), HasSubstr("frame records do not cover"));
  // Now the reverse: Prepare supplies all the records, while the natural track shrinks to the 2
  // static channels against the stream's 6, so the width is what fails.
  ASSERT_TRUE(syn.natural_->Resize(Synthetic::kFrames, Synthetic::kStatic));
  syn.Prepare(&lmge);
  EXPECT_FALSE(lmge.Initialize(&stream_, nullptr));
  EXPECT_THAT(log.text(), HasSubstr("must have 6 channels"));
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
