/*
 * Checks the tagger end to end on small models with hand-computed scores: text rows go in, and the
 * Viterbi, forward-backward and n-best results are compared with exact costs, probabilities and
 * rendered text. ConvertModel() builds each model in memory, and the tests open it through a
 * buffer, a file resource or a path before creating taggers from it. Many expected values rest on
 * one worked model with tags A and B. Models are declared before their taggers, so they are
 * destroyed after them, as the shared index requires.
 */
#include "crf_tts/tagger.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/fuzz_seed_testutil.h"
#include "crf_tts/crf_testutil.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace crf_tts {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testutil::ConvertModel;
using testutil::TempPath;
using testutil::TextModel;
using testutil::WorkedModel;
using testutil::WriteFile;
using zovoru::kelvo::testutil::Le32;
using zovoru::kelvo::testutil::LogCapture;

// A model opened from an in-memory file resource, as the accent labeler
// opens its model; the bytes outlive the model, the resource does not.
class WorkedModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes_ = ConvertModel(WorkedModel(), 2.0);
    ASSERT_FALSE(bytes_.empty());
    zovoru::tts::MemoryFileResourceImpl<zovoru::tts::SimpleFileResource> fr(
        bytes_.data(), static_cast<int64>(bytes_.size()));
    model_.reset(createModelFromFileResource(&fr));
    ASSERT_NE(model_, nullptr) << getLastError();
  }

  // Returns a tagger that has already decoded the sentence w0 w1. Both settings come before
  // decode(), since they decide whether forward-backward and the n-best search run.
  std::unique_ptr<Tagger> NewTagger(unsigned nbest, unsigned verbosity) {
    std::unique_ptr<Tagger> tagger(model_->createTagger());
    tagger->setNbestCount(nbest);
    tagger->setVerbosity(verbosity);
    EXPECT_TRUE(tagger->addLine("w0"));
    EXPECT_TRUE(tagger->addLine("w1"));
    EXPECT_TRUE(tagger->decode());
    return tagger;
  }

  // Declared before model_ so that it is destroyed after it.
  std::string bytes_;
  std::unique_ptr<Model> model_;
};

// Costs for A and B are 1.0 and 2.0 on w0 and 0.5 each on w1; the transition A to B adds 1.0, B to
// B adds -1.0 and the other two add 0. So B A gives 2.0 + 0 + 0.5 and A B gives 1.0 + 1.0 + 0.5,
// both 2.5, and only the tie rule decides.
TEST_F(WorkedModelTest, ViterbiPicksTheBestSequenceAndBreaksTiesLow) {
  EXPECT_STREQ(model_->getTemplate(), "U00:%x[0,0]\nB\n");
  std::unique_ptr<Tagger> tagger = NewTagger(0, 0);
  EXPECT_DOUBLE_EQ(tagger->nodeCost(0, 0), 1.0);
  EXPECT_DOUBLE_EQ(tagger->nodeCost(0, 1), 2.0);
  EXPECT_DOUBLE_EQ(tagger->nodeCost(1, 1), 0.5);
  EXPECT_DOUBLE_EQ(tagger->previousTransitionCost(1, 1, 1), -1.0);
  EXPECT_DOUBLE_EQ(tagger->nextTransitionCost(0, 0, 1), 1.0);
  // Both row-1 nodes reach 2.5; the tie at the last row goes to tag 0.
  EXPECT_DOUBLE_EQ(tagger->bestCost(1, 0), 2.5);
  EXPECT_DOUBLE_EQ(tagger->bestCost(1, 1), 2.5);
  ASSERT_EQ(tagger->rowCount(), 2u);
  // Traced back from tag A in row 1: coming from B gives 2.0 + 0 + 0.5 = 2.5, coming from A only
  // 1.0 + 0 + 0.5 = 1.5.
  EXPECT_STREQ(tagger->outputTagName(0), "B");
  EXPECT_STREQ(tagger->outputTagName(1), "A");
  EXPECT_EQ(tagger->resultTag(0), 1u);
  EXPECT_STREQ(tagger->render(), "w0\tB\nw1\tA\n\n");
}

TEST_F(WorkedModelTest, ForwardBackwardAndNbestOrder) {
  std::unique_ptr<Tagger> tagger = NewTagger(4, 1);
  // Two sequences score 2.5 and two score 1.5, so the sum is 2e^2.5 + 2e^1.5 = e^2.5 * (2 +
  // 2e^-1), whose logarithm is about 3.506.
  const double log_z = 2.5 + std::log(2 + 2 * std::exp(-1.0));
  EXPECT_NEAR(tagger->logPartition(), log_z, 1e-12);
  for (unsigned r = 0; r < 2; ++r) {
    for (unsigned t = 0; t < 2; ++t) {
      // Each tag of each row lies on one sequence of score 2.5 and one of 1.5, hence exactly half
      // of the total.
      EXPECT_NEAR(tagger->tagProbability(r, t), 0.5, 1e-12);
    }
  }
  // Within each pair of equal scores the order comes from how the agenda's heap treats ties, so
  // another kind of queue could fail here with correct scores.
  const std::vector<std::vector<unsigned>> expected = {
      {1, 0}, {0, 1}, {0, 0}, {1, 1}};
  const double scores[] = {2.5, 2.5, 1.5, 1.5};
  double total = 0;
  for (size_t k = 0; k < expected.size(); ++k) {
    // The first call delivers the Viterbi sequence itself; it does not skip past it.
    ASSERT_TRUE(tagger->nextBest()) << k;
    EXPECT_EQ(tagger->resultTag(0), expected[k][0]) << k;
    EXPECT_EQ(tagger->resultTag(1), expected[k][1]) << k;
    EXPECT_NEAR(tagger->sequenceProbability(), std::exp(scores[k] - log_z),
                1e-12);
    total += tagger->sequenceProbability();
  }
  // Two rows of two tags have no fifth sequence. The probabilities adding up to 1 show that none
  // was missed or repeated.
  EXPECT_FALSE(tagger->nextBest());
  EXPECT_NEAR(total, 1.0, 1e-12);
}

TEST_F(WorkedModelTest, RendersNbestBlocksWithProbabilities) {
  // Verbosity stays 0: the n-best count alone makes decode() compute the partition value these
  // probabilities need. 0.365529 is 1 / (2 + 2e^-1), and 0.134471 is that times e^-1.
  std::unique_ptr<Tagger> tagger = NewTagger(2, 0);
  EXPECT_STREQ(tagger->render(),
               "# 0 0.365529\nw0\tB\nw1\tA\n\n"
               "# 1 0.365529\nw0\tA\nw1\tB\n\n");
  // A second rendering continues the search.
  EXPECT_STREQ(tagger->render(),
               "# 0 0.134471\nw0\tA\nw1\tA\n\n"
               "# 1 0.134471\nw0\tB\nw1\tB\n\n");
  // All four sequences are spent, so not even an end-of-sentence newline is printed.
  EXPECT_STREQ(tagger->render(), "");

  // Without an n-best count the header carries no rank. Verbosity 2 appends the probability of the
  // chosen tag and then that of each tag in turn.
  std::unique_ptr<Tagger> verbose = NewTagger(0, 2);
  EXPECT_STREQ(verbose->render(),
               "# 0.365529\n"
               "w0\tB/0.500000\tA/0.500000\tB/0.500000\n"
               "w1\tA/0.500000\tA/0.500000\tB/0.500000\n\n");
}

TEST_F(WorkedModelTest, ResultCostIsTheNegatedPathScore) {
  // resultCost() is not part of the Tagger interface, hence the cast to the class createTagger()
  // really makes.
  std::unique_ptr<Tagger> tagger = NewTagger(0, 0);
  TaggerImpl* impl = static_cast<TaggerImpl*>(tagger.get());
  // Path B A: 2.0 for w0, 0.5 for w1 and 0 for the transition, negated.
  EXPECT_DOUBLE_EQ(impl->resultCost(), -2.5);
  EXPECT_DOUBLE_EQ(-impl->resultCost(),
                   tagger->nodeCost(0, 1) + tagger->nodeCost(1, 0) +
                       tagger->previousTransitionCost(1, 0, 1));
}

TEST_F(WorkedModelTest, PenaltiesApplyToLaterLongerSentences) {
  std::unique_ptr<Tagger> tagger(model_->createTagger());
  tagger->addLine("w0");
  // Without the penalty B would win with 2.0 against 1.0; with it A reaches 6.0.
  tagger->setPenalty(0, 0, 5.0);
  ASSERT_TRUE(tagger->decode());
  EXPECT_STREQ(tagger->outputTagName(0), "A");
  EXPECT_DOUBLE_EQ(tagger->nodeCost(0, 0), 6.0);
  // A longer sentence and a penalty beyond the first matrix.
  tagger->clearRows();
  for (int i = 0; i < 4; ++i) tagger->addLine("w1");
  tagger->setPenalty(3, 1, 10.0);
  ASSERT_TRUE(tagger->decode());
  // The penalty set for row 0 outlived clearRows() and the growth to row 3, so w1 gets 0.5 + 5.0
  // here.
  EXPECT_DOUBLE_EQ(tagger->nodeCost(0, 0), 5.5);
  EXPECT_DOUBLE_EQ(tagger->nodeCost(3, 1), 10.5);
  EXPECT_DOUBLE_EQ(tagger->penalty(3, 1), 10.0);
  // Row 7 was never set, and reading it must not go out of range.
  EXPECT_DOUBLE_EQ(tagger->penalty(7, 1), 0.0);
  EXPECT_STREQ(tagger->outputTagName(3), "B");
}

TEST_F(WorkedModelTest, TaggersOfOneModelAgreeAndShareTheCostFactor) {
  std::unique_ptr<Tagger> a = NewTagger(0, 0);
  std::unique_ptr<Tagger> b = NewTagger(0, 0);
  EXPECT_EQ(a->resultTag(0), b->resultTag(0));
  EXPECT_EQ(a->resultTag(1), b->resultTag(1));
  EXPECT_FLOAT_EQ(a->costFactor(), 2.0f);
  // Neither value may reach the shared index, so the other tagger still sees 2.0.
  a->setCostFactor(0.0f);
  a->setCostFactor(-1.0f);
  EXPECT_FLOAT_EQ(b->costFactor(), 2.0f);
  a->setCostFactor(4.0f);
  EXPECT_FLOAT_EQ(b->costFactor(), 4.0f);
  // Tagging has worked so far without the expanded array, which exists only after decodeWeights().
  EXPECT_EQ(a->weightArray(), nullptr);
  EXPECT_TRUE(model_->decodeWeights());
  ASSERT_NE(a->weightArray(), nullptr);
  // The array holds plain weights, not multiplied by the cost factor, which is 4.0 by now. Id 1 is
  // tag B on w0, whose node cost was 1.0 * 2.0 under the first factor; id 7 is the transition B to
  // B, which gave -1.0.
  EXPECT_FLOAT_EQ(a->weightArray()[1], 1.0f);
  EXPECT_FLOAT_EQ(a->weightArray()[7], -0.5f);
}

TEST(TaggerRowsTest, AddLineSplitsAndRefusesShortRows) {
  TextModel m = WorkedModel();
  m.xsize = 3;
  m.templates = {"U00:%x[0,2]"};
  const std::string bytes = ConvertModel(m, 1.0);
  std::unique_ptr<Model> model(
      createModelFromBuffer("", bytes.data(), bytes.size()));
  ASSERT_NE(model, nullptr) << getLastError();
  std::unique_ptr<Tagger> tagger(model->createTagger());
  // Runs of blanks and tabs count as one separator, and the trailing blank starts no fourth
  // column.
  ASSERT_TRUE(tagger->addLine("a  b\t\tc "));
  ASSERT_EQ(tagger->rowCount(), 1u);
  EXPECT_STREQ(tagger->column(0, 0), "a");
  EXPECT_STREQ(tagger->column(0, 1), "b");
  EXPECT_STREQ(tagger->column(0, 2), "c");
  // Two columns are fewer than the three required. The row count below shows that nothing was left
  // behind by the refusal.
  EXPECT_FALSE(tagger->addLine("x y"));
  EXPECT_EQ(tagger->rowCount(), 1u);
  EXPECT_FALSE(tagger->addLine("p q"));
  EXPECT_THAT(tagger->errorText(), StartsWith("third_party/crf_tts/tagger("));
  // Both messages, one after the other, with nothing between them.
  const std::string text = tagger->errorText();
  // The source position comes before this part, so only the prefix and this fixed text are
  // compared and the line number between them stays free to change.
  const std::string one = "[false] # x is small: size=2 xsize=3";
  const size_t first = text.find(one);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(text.find("third_party/crf_tts/tagger(", first),
            first + one.size());
  // The last message also ends the text: no newline follows it.
  EXPECT_EQ(text.rfind(one), text.size() - one.size());
  // More columns than the model's are kept.
  EXPECT_TRUE(tagger->addLine("1 2 3 4"));
  // Index 1, because the two refused lines took no row.
  EXPECT_STREQ(tagger->rowColumns(1)[3], "4");
}

TEST(TaggerRowsTest, OversizeTextsAndManyColumnsAreServed) {
  TextModel m = WorkedModel();
  const std::string bytes = ConvertModel(m, 2.0);
  std::unique_ptr<Model> model(
      createModelFromBuffer("", bytes.data(), bytes.size()));
  ASSERT_NE(model, nullptr);
  std::unique_ptr<Tagger> tagger(model->createTagger());
  // Longer than a text block: served from a block of its own.
  const std::string long_word(20000, 'x');
  ASSERT_TRUE(tagger->addLine(long_word.c_str()));
  EXPECT_EQ(std::string(tagger->column(0, 0)), long_word);
  std::string many;
  // Makes 18000 characters of 9000 columns; the test checks the 8192nd and makes no claim about
  // those after it.
  for (int i = 0; i < 9000; ++i) many += "c ";
  ASSERT_TRUE(tagger->addLine(many.c_str()));
  EXPECT_EQ(tagger->rowColumns(1)[8191], std::string("c"));
  // Decoding has to cope with rows much wider than the model asks for.
  ASSERT_TRUE(tagger->decode());
  EXPECT_EQ(tagger->rowCount(), 2u);
}

TEST(TaggerRowsTest, ReadSentenceStopsAtBlankLinesAndSkipsLongLines) {
  const std::string bytes = ConvertModel(WorkedModel(), 2.0);
  std::unique_ptr<Model> model(
      createModelFromBuffer("", bytes.data(), bytes.size()));
  ASSERT_NE(model, nullptr);
  std::unique_ptr<Tagger> tagger(model->createTagger());
  TaggerImpl* impl = static_cast<TaggerImpl*>(tagger.get());
  // Two sentences: w0 w1 up to the blank line, then w1, an overlong line and w0. The input ends
  // without a newline, and the last line must still count.
  std::istringstream in("w0\nw1\n\nw1\n" + std::string(8192, 'y') + "\nw0");
  ASSERT_TRUE(impl->readSentence(&in));
  EXPECT_EQ(tagger->rowCount(), 2u);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(impl->readSentence(&in));
  // A line of 8192 characters is already too long. It is reported and skipped, but it does not end
  // the sentence.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Line is too long:" + std::string(8192, 'y') + "\n");
  // Two rows, not four: readSentence() drops the rows of the sentence before.
  ASSERT_EQ(tagger->rowCount(), 2u);
  EXPECT_STREQ(tagger->column(1, 0), "w0");
  EXPECT_TRUE(in.eof());
}

TEST(TaggerRowsTest, DecodeTextForms) {
  const std::string bytes = ConvertModel(WorkedModel(), 2.0);
  std::unique_ptr<Model> model(
      createModelFromBuffer("", bytes.data(), bytes.size()));
  ASSERT_NE(model, nullptr);
  std::unique_ptr<Tagger> tagger(model->createTagger());
  EXPECT_STREQ(tagger->decodeText("w0\nw1\n"), "w0\tB\nw1\tA\n\n");
  // The blank first line ends an empty sentence at once, so w0 is never read and only the closing
  // newline is rendered.
  EXPECT_STREQ(tagger->decodeText("\nw0\n"), "\n");
  const std::string expected = "w0\tB\nw1\tA\n\n";
  // The text has 11 characters, so the buffer has 13 bytes: one for the terminating zero and one
  // more that the tagger insists on.
  std::vector<char> buffer(expected.size() + 2, '#');
  // 12 bytes would hold the text and its zero, yet the call is refused. The input also lacks a
  // final newline, which the given length of 5 makes harmless.
  EXPECT_EQ(tagger->decodeText("w0\nw1", 5, buffer.data(), expected.size() + 1),
            nullptr);
  EXPECT_EQ(tagger->decodeText("w0\nw1", 5, buffer.data(), expected.size() + 2),
            buffer.data());
  EXPECT_STREQ(buffer.data(), expected.c_str());
  // The form with a buffer answers an empty sentence with null, where the plain form above returns
  // a newline.
  EXPECT_EQ(tagger->decodeText("\n", 1, buffer.data(), buffer.size()), nullptr);
}

TEST(TaggerRowsTest, TemplateFailureKeepsResultsAtTagZero) {
  TextModel m = WorkedModel();
  // Asks for the text nine rows further down, which a sentence of one row cannot supply.
  m.templates = {"U00:%x[9,0]"};
  const std::string bytes = ConvertModel(m, 2.0);
  std::unique_ptr<Model> model(
      createModelFromBuffer("", bytes.data(), bytes.size()));
  ASSERT_NE(model, nullptr);
  std::unique_ptr<Tagger> tagger(model->createTagger());
  tagger->addLine("w0");
  EXPECT_FALSE(tagger->decode());
  // addLine() already made a result entry for the row, so it can be read after a failed decode.
  EXPECT_EQ(tagger->outputTag(0), 0u);
  EXPECT_THAT(tagger->errorText(),
              HasSubstr("[feature_index_->buildFeatures(this)] "));
  tagger->clearRows();
  // With no rows there is no template to expand, so the same model now succeeds.
  EXPECT_TRUE(tagger->decode());
  EXPECT_TRUE(tagger->isEmpty());
}

TEST(ModelFactoryTest, OptionsPathsAndLastError) {
  const std::string bytes = ConvertModel(WorkedModel(), 2.0);
  const std::string path = TempPath("worked.bin");
  WriteFile(path, bytes);
  // The tagger checks below show that verbosity, n-best count and cost factor pass from the
  // model's options to a tagger created from it.
  std::unique_ptr<Model> model(
      createModel(("-m " + path + " -v 2 -n 3 -c 0.5").c_str()));
  ASSERT_NE(model, nullptr) << getLastError();
  std::unique_ptr<Tagger> tagger(model->createTagger());
  EXPECT_EQ(tagger->verbosity(), 2u);
  EXPECT_EQ(tagger->nbestCount(), 3u);
  EXPECT_FLOAT_EQ(tagger->costFactor(), 0.5f);

  // Models accept a non-positive cost factor; stand-alone taggers do not.
  std::unique_ptr<Model> zero(createModel(("-m " + path + " -c 0").c_str()));
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(createTagger(("-m " + path + " -c 0").c_str()), nullptr);
  EXPECT_STREQ(getLastError(), "cost factor must be positive");
  std::unique_ptr<Tagger> standalone(createTagger(("-m " + path).c_str()));
  ASSERT_NE(standalone, nullptr);
  // No cost factor is given here. A positive factor scales all scores alike, so the tie and its
  // outcome do not depend on it.
  EXPECT_STREQ(standalone->decodeText("w0\nw1\n"), "w0\tB\nw1\tA\n\n");

  EXPECT_EQ(createModel("-x"), nullptr);
  EXPECT_THAT(getLastError(), StartsWith("third_party/crf_tts/tagger("));
  // The failed step stands in brackets, followed by the reason that the option parser gave.
  EXPECT_THAT(getLastError(), HasSubstr("[param.open(arg, long_options)] "
                                        "unrecognized option `-x`"));
  EXPECT_EQ(createModel("-v 1"), nullptr);  // no model path
  std::string long_option = "--" + std::string(400, 'z');
  EXPECT_EQ(createModel(long_option.c_str()), nullptr);
  // The message quotes the 400-character option, so it has to be cut to fit.
  EXPECT_EQ(std::string(getLastError()).size(), 255u);
}

TEST(ModelFactoryTest, FailedOpenLeavesNoIndex) {
  ModelImpl model;
  // After a failed open each call that needs the index has to notice that there is none, and
  // answer null or false.
  EXPECT_FALSE(model.openWithOptionText("-m /nonexistent/model"));
  EXPECT_EQ(model.getTemplate(), nullptr);
  EXPECT_EQ(model.createTagger(), nullptr);
  EXPECT_FALSE(model.decodeWeights());
  const char garbage[] = "not a model";
  // sizeof counts the terminating zero too, so 12 bytes are offered.
  EXPECT_EQ(createModelFromBuffer("", garbage, sizeof(garbage)), nullptr);
}

TEST(TaggingDriverTest, TagsFilesIntoTheOutput) {
  const std::string bytes = ConvertModel(WorkedModel(), 2.0);
  const std::string model = TempPath("driver.bin");
  WriteFile(model, bytes);
  const std::string in1 = TempPath("in1.txt");
  const std::string in2 = TempPath("in2.txt");
  const std::string out = TempPath("out.txt");
  WriteFile(in1, "w0\nw1\n\nw1\n");
  WriteFile(in2, "w0");
  EXPECT_EQ(
      runTagger(("-m " + model + " -o " + out + " " + in1 + " " + in2).c_str()),
      0);
  // A blank line or the end of a file closes a sentence, so the inputs hold three. On its own w1
  // scores 0.5 for both tags and the tie goes to A, while w0 goes to B with 2.0 against 1.0.
  EXPECT_EQ(testutil::ReadFile(out), "w0\tB\nw1\tA\n\nw1\tA\n\nw0\tB\n\n");
  // The missing second input makes the run fail, but the first one has been tagged by then. The
  // output is rewritten, not appended to, so only the first file's sentences remain.
  EXPECT_EQ(runTagger(("-m " + model + " -o " + out + " " + in1 +
                       " /nonexistent/input")
                          .c_str()),
            -1);
  EXPECT_EQ(testutil::ReadFile(out), "w0\tB\nw1\tA\n\nw1\tA\n\n");
  EXPECT_EQ(runTagger("--help"), -1);
  EXPECT_EQ(runTagger("-m /nonexistent/model"), -1);
}

// Models of the two tags and words w0, w1, ... whose weights are all equal,
// sparse or random load from the converter's file, and every node
// cost is the stored weight (scaled by the largest magnitude) times the cost
// factor, read on demand and after the bulk decode alike.
TEST(ModelFactoryTest, LoadsTheWeightsItWrites) {
  // The fixed seed gives the same weights on every run. The random case captures the generator by
  // reference and draws one value per id, in id order.
  std::mt19937 random(93);
  std::uniform_real_distribution<double> unit(-3.0, 3.0);
  struct Case {
    const char* name;
    int words;
    std::function<double(int)> weight;
  } cases[] = {
      {"1000 halves", 498, [](int) { return 0.5; }},
      {"sparse", 2000, [](int i) { return i % 331 == 7 ? i / 1000.0 : 0.0; }},
      {"random", 700, [&](int) { return unit(random); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextModel m;
    m.tags = {"A", "B"};
    m.templates = {"U00:%x[0,0]", "B"};
    // The transition feature takes ids 0 to 3, one for each pair of tags, so word w starts at 4 +
    // 2 * w.
    m.features = {{0, "B"}};
    for (int w = 0; w < c.words; ++w) {
      m.features.push_back({4 + 2 * w, "U00:w" + std::to_string(w)});
    }
    double largest = 0;
    for (int i = 0; i < 4 + 2 * c.words; ++i) {
      m.weights.push_back(c.weight(i));
      // Each case has some weight other than 0, so the division by this maximum below is defined.
      largest = std::max(largest, std::fabs(m.weights.back()));
    }
    const double scale = 2.0 / largest;
    const std::string bytes = ConvertModel(m, 2.0, "equal");
    ASSERT_FALSE(bytes.empty());
    zovoru::tts::MemoryFileResourceImpl<zovoru::tts::SimpleFileResource> fr(
        bytes.data(), static_cast<int64>(bytes.size()));
    std::unique_ptr<Model> model(createModelFromFileResource(&fr));
    ASSERT_NE(model, nullptr) << getLastError();
    // First, middle and last word, so that both ends of the weight array are read.
    const std::vector<int> words = {0, c.words / 2, c.words - 1};
    // The first pass reads weights on demand and the second reads them after decodeWeights(). A
    // fresh tagger each time keeps costs of the first pass out of the second.
    for (int pass = 0; pass < 2; ++pass) {
      std::unique_ptr<Tagger> tagger(model->createTagger());
      for (int w : words) tagger->addLine(("w" + std::to_string(w)).c_str());
      ASSERT_TRUE(tagger->decode());
      for (size_t r = 0; r < words.size(); ++r) {
        for (unsigned t = 0; t < 2; ++t) {
          // The tolerance is there because coded weights are only close to the original ones.
          EXPECT_NEAR(tagger->nodeCost(r, t),
                      m.weights[4 + 2 * words[r] + t] * scale, 1e-3)
              << pass << " " << words[r] << " " << t;
        }
      }
      // Also runs after the second pass, so calling it on weights that are already expanded has to
      // succeed too.
      ASSERT_TRUE(model->decodeWeights());
    }
  }
}

// The worked model with a word w2 whose weights (ids 8 and 9) lie past the
// 8 the file holds; its weights block as written or replaced by one of up to
// 2^31 - 1 weights, all 0, stored in no words (a decode key of zero widths
// reads them without a bit); the header's weight count as written, 10 or
// 2^29. Neither count is compared with the other: each model opens, from a
// buffer, an in-memory file resource and a path alike, and tags, an id past
// the weights held reading as 0 with a record. Decoding all weights expands
// a few weights, but not millions that the file holds in no bits: those are
// left coded and the decode reports it. The costs stay the same either way.
TEST(ModelFactoryTest, WeightCountsPastTheWeightsHeld) {
  TextModel m = WorkedModel();
  m.features.push_back({8, "U00:w2"});
  // w2 is known to the model, but its two ids have no weight in the file.
  const std::string written = ConvertModel(m, 2.0, "beyond");
  ASSERT_FALSE(written.empty());
  // The weights block ends the file: 8-bit codes (1 integer and 6 fraction
  // bits) of the 8 weights, then their decode key and words.
  const std::string head = Le32(1) + Le32(6);
  // Searched from the end, since the same bytes could also occur earlier in the file.
  const size_t block = written.rfind(head + Le32(8));
  ASSERT_NE(block, std::string::npos);
  // Builds a file that claims count weights and stores none of their bits: the part before the
  // block stays, then come the bit widths, the count, the key and a word count of 0.
  const auto zeros = [&](uint32 count) {
    return written.substr(0, block) + head + Le32(count) +
           std::string(16, '\0') + Le32(0);
  };
  // Takes the file by value, so the caller's bytes are not changed. The header keeps its weight
  // count at byte 16, and memcpy writes it in the host's byte order.
  const auto with_maxid = [](std::string bytes, uint32 maxid) {
    std::memcpy(&bytes[16], &maxid, 4);
    return bytes;
  };
  constexpr uint32 k2To29 = 1u << 29;
  // Stores the hardest file of this test as a starting input for the model file fuzzer: 2^29
  // weights, which would fill 2 GiB as floats.
  fuzz_testing::WriteFuzzSeed("crf_tts", "model_file_fuzzer",
                              "weight_count_past_its_bits",
                              with_maxid(zeros(k2To29), 10));
  // The decoded count follows the block and never the header: 8 weights stay 8 whether the header
  // says 8, 10 or 2^29, and 100 zeros expand to 100 under a header of 10.
  struct Case {
    uint32 zeros;  // 0: the weights block as written
    uint32 maxid;
    size_t decoded;  // 0: decoding all weights is refused
  } cases[] = {
      {0, 10, 8},      {0, k2To29, 8},      {0, 8, 8},          {100, 10, 100},
      {k2To29, 10, 0}, {k2To29, k2To29, 0}, {0x7FFFFFFF, 8, 0},
  };
  const std::string path = TempPath("beyond_case.bin");
  for (const Case& c : cases) {
    const std::string bytes =
        with_maxid(c.zeros == 0 ? written : zeros(c.zeros), c.maxid);
    WriteFile(path, bytes);
    // The weights the file holds: ids below 8 as written, or the zeros.
    const auto node_cost = [&](int id) {
      if (c.zeros != 0) return 0.0;
      return id < 8 ? 2.0 * m.weights[id] : 0.0;
    };
    // With the block as written, w2 asks for ids 8 and 9 once each, which gives two records in tag
    // order. The zero blocks hold at least 100 weights, so both ids are in range and nothing is
    // logged.
    const std::vector<std::string> past_the_weights =
        c.zeros != 0
            ? std::vector<std::string>{}
            : std::vector<std::string>{"Index is out of boundary(8 >= 8).",
                                       "Index is out of boundary(9 >= 8)."};
    // The buffer and path roads pass the cost factor as an option; the resource road takes no
    // options and must reach the same costs.
    for (int road = 0; road < 3; ++road) {
      SCOPED_TRACE(std::to_string(c.zeros) + " " + std::to_string(c.maxid) +
                   " " + std::to_string(road));
      zovoru::tts::MemoryFileResourceImpl<zovoru::tts::SimpleFileResource> fr(
          bytes.data(), static_cast<int64>(bytes.size()));
      std::unique_ptr<Model> model(
          road == 0 ? createModelFromBuffer("-c 2", bytes.data(), bytes.size())
          : road == 1 ? createModelFromFileResource(&fr)
                      : createModel(("-m " + path + " -c 2").c_str()));
      ASSERT_NE(model, nullptr) << getLastError();
      const DecoderFeatureIndex* index =
          static_cast<ModelImpl*>(model.get())->featureIndex();
      EXPECT_EQ(index->maxid(), c.maxid);
      for (int pass = 0; pass < 2; ++pass) {
        // Set up before the tagger so that it catches each record made while looking up weights.
        LogCapture log;
        std::unique_ptr<Tagger> tagger(model->createTagger());
        for (const char* word : {"w0", "w1", "w2"}) tagger->addLine(word);
        ASSERT_TRUE(tagger->decode());
        for (unsigned t = 0; t < 2; ++t) {
          EXPECT_EQ(tagger->nodeCost(0, t), node_cost(t)) << pass;
          EXPECT_EQ(tagger->nodeCost(1, t), node_cost(2 + t)) << pass;
          EXPECT_EQ(tagger->nodeCost(2, t), node_cost(8 + t)) << pass;
        }
        // The same in both passes: ids past the end are reported after the bulk decode as well.
        EXPECT_EQ(log.Texts(), past_the_weights) << pass;
        // decodeWeights() runs once, between the two passes.
        if (pass == 1) break;
        // Drops the lookup records, so that the count below covers decodeWeights() alone.
        log.Clear();
        EXPECT_EQ(model->decodeWeights(), c.decoded != 0);
        EXPECT_EQ(index->decodedWeights().size(), c.decoded);
        // A refused decode may not leave memory reserved, and a successful one may not reserve
        // more than it uses.
        EXPECT_LE(index->decodedWeights().capacity(), c.decoded);
        EXPECT_EQ(log.messages().size(), c.decoded != 0 ? 0u : 1u)
            << log.text();
      }
    }
  }
}

}  // namespace
}  // namespace crf_tts
