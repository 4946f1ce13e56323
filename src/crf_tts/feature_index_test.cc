/*
 * Tests the CRF feature index from template expansion through id assignment, pruning and both
 * model formats to decoding. Encoder indexes hand out ids, borrow double weights and write models,
 * and decoder indexes read those models back. A model read from memory keeps using the caller's
 * bytes, so each byte string here has to outlive the model built on it. The last test joins the
 * parts: it picks its own ids and weights for expanded strings, then compares lattice costs,
 * Viterbi and n-best results with sums it computes itself.
 */
#include "crf_tts/feature_index.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "crf_tts/allocator.h"
#include "crf_tts/crf_testutil.h"
#include "crf_tts/tagger.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace crf_tts {
namespace {

using ::testing::HasSubstr;
using testutil::ConvertModel;
using testutil::ReadFile;
using testutil::TempPath;
using testutil::TextModel;
using testutil::WriteFile;

// The model reads its dictionary and weight codes in place, so `bytes` must be a string that
// outlives the result; passing a temporary would leave the model pointing at freed memory.
std::unique_ptr<Model> ModelFromBytes(const std::string& bytes) {
  return std::unique_ptr<Model>(
      createModelFromBuffer("", bytes.data(), bytes.size()));
}

// A model of three columns whose rows the tests expand templates over.
class TemplateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TextModel m = testutil::WorkedModel();
    // Columns 0 to 2 become valid, which makes %x[0,3] the first column index that has to be
    // refused.
    m.xsize = 3;
    bytes_ = ConvertModel(m, 1.0);
    model_ = ModelFromBytes(bytes_);
    ASSERT_NE(model_, nullptr);
    // The cast gives access to featureIndex() and to the TaggerImpl that expandTemplate takes.
    tagger_.reset(static_cast<TaggerImpl*>(model_->createTagger()));
    tagger_->addLine("cat a x");
    tagger_->addLine("dog b y");
    tagger_->addLine("eel c z");
    index_ = tagger_->featureIndex();
  }

  // The order of these members matters, as they are destroyed in reverse: the tagger goes first,
  // then the model that created it, then the bytes that model reads in place.
  std::string bytes_;
  std::unique_ptr<Model> model_;
  std::unique_ptr<TaggerImpl> tagger_;
  FeatureIndex* index_ = nullptr;
};

// Rows outside the sentence expand to a marker that counts from its edge: offset 1 at row 2 lands
// on row 3, one past the end, and gives _B+1, while offset 3 gives _B+3. The offset itself is
// limited: -8 passes, but 9 at row 0 fails although row 9 would be only seven places past the end.
// A number left out counts as 0, so %x[,2] at row 1 reads y.
TEST_F(TemplateTest, ExpandsMacrosAndPlaceholders) {
  struct Case {
    const char* templ;
    size_t pos;
    const char* expected;  // null: the expansion fails
  } cases[] = {
      {"U00:%x[0,0]", 0, "U00:cat"},
      {"U01:%x[-1,0]", 0, "U01:_B-1"},
      {"U02:%x[1,0]", 2, "U02:_B+1"},
      {"U03:%x[3,0]", 2, "U03:_B+3"},
      {"U04:%x[-8,1]", 0, "U04:_B-8"},
      {"U08:%x[0,1]/%x[1,1]", 1, "U08:b/c"},
      {"U09:%x[,2]", 1, "U09:y"},
      {"U10:%x[1,]", 0, "U10:dog"},
      {"U11:%x[0,1", 0, "U11:a"},  // cut by the template's end
      {"B", 1, "B"},
      {"U04:%x[9,0]", 0, nullptr},
      {"U05:%x[-9,0]", 0, nullptr},
      {"U06:%x[0,3]", 0, nullptr},
      {"U06:%y[0,0]", 0, nullptr},
      {"U07:%x[0]", 0, nullptr},
      {"U07:%", 0, nullptr},
      {"U07:%x[99999999999999,0]", 0, nullptr},
  };
  // A failed expansion is judged by its result alone; what it leaves in `out` is not checked.
  for (const Case& c : cases) {
    std::string out;
    const bool ok = index_->expandTemplate(&out, c.templ, c.pos, *tagger_);
    if (c.expected == nullptr) {
      EXPECT_FALSE(ok) << c.templ;
    } else {
      EXPECT_TRUE(ok) << c.templ;
      EXPECT_EQ(out, c.expected) << c.templ;
    }
  }
}

// With three tags a 'U' string takes 3 ids and the bigram string 3 * 3 = 9, so the bases run 0, 3,
// 6, 15 and the next free id is 18. Looking up U00:b again returns 3 and raises its count to 2
// without using new ids.
TEST(EncoderIndexTest, AssignsIdsByTemplateKind) {
  EncoderFeatureIndex index;
  index.setTags({"P", "Q", "R"});
  EXPECT_EQ(index.lookupFeatureId("U00:a"), 0);
  EXPECT_EQ(index.lookupFeatureId("U00:b"), 3);
  EXPECT_EQ(index.lookupFeatureId("B"), 6);
  EXPECT_EQ(index.lookupFeatureId("U01:a"), 15);
  EXPECT_EQ(index.lookupFeatureId("U00:b"), 3);
  EXPECT_EQ(index.dictionary()["U00:b"].second, 2u);
  EXPECT_EQ(index.maxid(), 18u);

  // Costs read the double weights: path from tag 2 to tag 1 with [6, -1].
  std::vector<double> w(18, 0.0);
  // The bigram base 6 with left tag 2 and right tag 1 selects 6 + 2 * 3 + 1 = 13, and the cost
  // factor 2 turns 0.75 into the expected 1.5.
  w[13] = 0.75;
  // The unigram base 0 with tag 2 selects weight 2, giving 2 * 0.5 = 1.0.
  w[2] = 0.5;
  // The index keeps only the pointer, so `w` must stay alive and must not reallocate while costs
  // are computed.
  index.setAlpha(w.data());
  index.setCostFactor(2.0);
  Node left, right;
  left.tag = 2;
  right.tag = 1;
  const int ids[] = {6, -1};
  Path path;
  // A path holds no tags of its own; they come from the nodes linked here, so this has to precede
  // calcPathCost.
  path.connect(&left, &right);
  path.features = ids;
  index.calcPathCost(&path);
  EXPECT_DOUBLE_EQ(path.cost, 1.5);
  const int unigram[] = {0, -1};
  left.features = unigram;
  index.calcNodeCost(&left);
  EXPECT_DOUBLE_EQ(left.cost, 1.0);
}

TEST(EncoderIndexTest, ReadsTemplatesAndTrainingTags) {
  const std::string templ = TempPath("template");
  // The comment and the blank line are dropped, and the last template counts even without a
  // newline at its end.
  WriteFile(templ, "# comment\n\nU00:%x[0,0]\nB\nU01:%x[0,1]");
  const std::string train = TempPath("train");
  WriteFile(train, "a x P\nb y Q\n\n");
  EncoderFeatureIndex index;
  ASSERT_TRUE(index.OpenForTraining(templ, train));
  // Unigram templates come first in the joined text wherever they stood in the file, which moves B
  // behind U01.
  EXPECT_STREQ(index.getTemplate(), "U00:%x[0,0]\nU01:%x[0,1]\nB\n");
  // The training rows have three columns, but the last one is the tag and is not counted.
  EXPECT_EQ(index.xsize(), 2u);
  EXPECT_EQ(index.tags(), (std::vector<std::string>{"P", "Q"}));

  // The third row has two columns after rows of three, which is the "3 2" in the expected message.
  WriteFile(train, "a x P\nb y Q\nc R\n");
  EncoderFeatureIndex broken;
  EXPECT_FALSE(broken.collectTagSet(train));
  EXPECT_THAT(broken.errorText(),
              HasSubstr("[max_size == size] inconsistent column size: 3 2 "));
  EXPECT_FALSE(broken.readTemplateFile(TempPath("missing")));
  EXPECT_THAT(broken.errorText(), HasSubstr("[ifs] open failed: "));
}

// With two tags the ids start as U00:a 0, B 2 and U00:b 6, ending at 8. A minimum of 1 drops
// nothing. A minimum of 2 drops U00:a, seen once, and numbers the rest in key order: B takes 0 to
// 3 and U00:b 4 to 5, so maxid becomes 6.
TEST(EncoderIndexTest, PruningRenumbersSurvivorsAndRemapsCache) {
  EncoderFeatureIndex index;
  index.setTags({"P", "Q"});
  index.lookupFeatureId("U00:a");  // 0
  index.lookupFeatureId("B");      // 2
  index.lookupFeatureId("U00:b");  // 6
  index.lookupFeatureId("U00:b");
  index.lookupFeatureId("B");
  Allocator allocator;
  allocator.featureCache()->appendIds({0, 6});
  allocator.featureCache()->appendIds({2});
  index.pruneRareFeatures(1, &allocator);
  EXPECT_EQ(index.maxid(), 8u);
  index.pruneRareFeatures(2, &allocator);
  EXPECT_EQ(index.dictionary().size(), 2u);
  EXPECT_EQ(index.dictionary()["B"].first, 0);
  EXPECT_EQ(index.dictionary()["U00:b"].first, 4);
  EXPECT_EQ(index.maxid(), 6u);
  const FeatureCache& cache = *allocator.featureCache();
  EXPECT_EQ(cache[0][0], 4);
  // The dropped id leaves no gap: the surviving one moves to the front and the -1 that ends the
  // list follows directly.
  EXPECT_EQ(cache[0][1], -1);
  EXPECT_EQ(cache[1][0], 0);
}

// An encoder index holding the model of the write tests.
struct Written {
  EncoderFeatureIndex index;
  // The first two weights belong to U00:x and the other four to B; the largest magnitude, 2, is
  // what the writer divides by.
  std::vector<double> weights = {0.5, -2.0, 1.0, 0.0, 0.5, 0.0};
  // Tags have to be set before the lookups, because their number decides how many ids each string
  // takes: 2 for U00:x and 4 for B, which matches the six weights. The index borrows the `weights`
  // storage, so both live in one struct.
  Written() {
    index.setTags({"A", "B"});
    index.setTemplates({"U00:%x[0,0]"}, {"B"});
    index.lookupFeatureId("U00:x");
    index.lookupFeatureId("B");
    index.setXsize(1);
    index.setAlpha(weights.data());
  }
};

TEST(BinaryModelTest, RoundTripsThroughFilesAndBuffers) {
  Written w;
  w.index.setCostFactor(3.0);
  const std::string path = TempPath("model.bin");
  ASSERT_TRUE(w.index.SaveToFile(path, false));
  const std::string bytes = ReadFile(path);
  // Both ways of opening must give the same model; `bytes` is declared outside the loop and so
  // outlives each index that reads from it.
  for (int from_file = 0; from_file < 2; ++from_file) {
    DecoderFeatureIndex d;
    ASSERT_TRUE(from_file ? d.OpenFromFile(path)
                          : d.OpenFromBuffer(bytes.data(), bytes.size()));
    EXPECT_EQ(d.tags(), w.index.tags());
    EXPECT_STREQ(d.getTemplate(), "U00:%x[0,0]\nB\n");
    // The cost factor is stored beside the weights and not multiplied into them: 0.5 reads back as
    // 0.5 / 2 = 0.25 even with a factor of 3.
    EXPECT_EQ(d.costFactor(), 3.0);
    EXPECT_EQ(d.maxid(), 6u);
    EXPECT_EQ(d.xsize(), 1u);
    EXPECT_EQ(d.lookupFeatureId("U00:x"), 0);
    EXPECT_EQ(d.lookupFeatureId("B"), 2);
    EXPECT_EQ(d.lookupFeatureId("U00:y"), -1);
    // Divided by the largest magnitude, 2: exact at 8 bits.
    const float expected[] = {0.25f, -1.0f, 0.5f, 0.0f, 0.25f, 0.0f};
    for (uint32 i = 0; i < 6; ++i) EXPECT_EQ(d.weightAt(i), expected[i]);
    EXPECT_EQ(d.weightAt(6), 0.0f);
    // From here on reads come from the decoded list, so the same values and the same 0 past the
    // end must hold as when decoding one weight at a time.
    ASSERT_TRUE(d.decodeAllWeights());
    EXPECT_EQ(d.decodedWeights().size(), 6u);
    EXPECT_EQ(d.weightAt(1), -1.0f);
    EXPECT_EQ(d.weightAt(100), 0.0f);
  }
  // Extra bytes after the weights are ignored.
  const std::string padded = bytes + "trailing";
  DecoderFeatureIndex d;
  EXPECT_TRUE(d.OpenFromBuffer(padded.data(), padded.size()));
}

TEST(BinaryModelTest, WriterLowersTheColumnCountAndRefusesDegenerateWeights) {
  Written w;
  w.index.setXsize(5);
  w.index.setMaxXsize(3);
  ASSERT_TRUE(w.index.SaveToFile(TempPath("m.bin"), false));
  // Saving changes the index itself: the declared 5 columns drop to the recorded maximum of 3.
  EXPECT_EQ(w.index.xsize(), 3u);

  // With all weights zero there is no largest magnitude to divide by, so saving has to fail.
  Written zeros;
  std::fill(zeros.weights.begin(), zeros.weights.end(), 0.0);
  EXPECT_FALSE(zeros.index.SaveToFile(TempPath("z.bin"), false));
  EncoderFeatureIndex empty;
  EXPECT_FALSE(empty.SaveToFile(TempPath("e.bin"), false));
  EXPECT_FALSE(
      Written().index.SaveToFile(TempPath("no/such/dir/m.bin"), false));
}

// Header fields of a saved model with its version, tag count and first tag
// length replaced.
class CorruptModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Written w;
    const std::string path = TempPath("c.bin");
    ASSERT_TRUE(w.index.SaveToFile(path, false));
    bytes_ = ReadFile(path);
  }
  // Copies the value in the host's byte order, which matches the file only on a little-endian
  // machine. The caller must keep offset + 4 within the string. The fixed header puts the version
  // at 0, the type at 4, the weight count at 16, the tag count at 24 and the first tag's length at
  // 28.
  static void Put32(std::string* bytes, size_t offset, uint32 value) {
    std::memcpy(&(*bytes)[offset], &value, 4);
  }
  // Only the result of opening is returned, so the index can die here, before the bytes it points
  // into.
  bool Opens(const std::string& bytes) {
    DecoderFeatureIndex d;
    return d.OpenFromBuffer(bytes.data(), bytes.size());
  }
  std::string bytes_;
};

TEST_F(CorruptModelTest, VersionsAndTruncations) {
  for (uint32 version : {100u, 150u, 199u}) {
    std::string b = bytes_;
    Put32(&b, 0, version);
    EXPECT_TRUE(Opens(b)) << version;
  }
  for (uint32 version : {99u, 200u}) {
    std::string b = bytes_;
    Put32(&b, 0, version);
    EXPECT_FALSE(Opens(b)) << version;
  }
  std::string b = bytes_;
  Put32(&b, 4, 12345);  // the type is ignored
  EXPECT_TRUE(Opens(b));
  // Tries every third proper prefix, beginning with the empty one; none may open, in contrast to
  // extra bytes at the end, which are accepted.
  for (size_t cut = 0; cut < bytes_.size(); cut += 3) {
    EXPECT_FALSE(Opens(bytes_.substr(0, cut))) << cut;
  }
}

TEST_F(CorruptModelTest, CountsBeyondTheFileAreRefused) {
  std::string b = bytes_;
  // Each tag needs at least its 4-byte length, so this count cannot fit in a file of this size.
  Put32(&b, 24, 0x7FFFFFFF);  // tag count
  EXPECT_FALSE(Opens(b));
  b = bytes_;
  // In 32-bit arithmetic this length added to the 32 bytes before it would wrap round to 16, so it
  // also covers bounds checks near the top of the range.
  Put32(&b, 28, 0xFFFFFFF0);  // first tag's length
  EXPECT_FALSE(Opens(b));
  // The weight count of the weights block (12 bytes before the codes'
  // 20-byte key and count, which end the file here).
  b = bytes_;
  const size_t words = b.size() - 8;  // one packed word holds six codes
  Put32(&b, words - 4 - 16 - 4, 1000000);
  EXPECT_FALSE(Opens(b));
  Put32(&b, words - 4 - 16 - 4, 0xFFFFFFFF);
  EXPECT_FALSE(Opens(b));
}

// The header's weight count is not compared with the weights held, above or
// below them: the model opens, the 6 ids held read their weights and the
// first past them reads 0, with a record.
TEST_F(CorruptModelTest, HeaderWeightCountIsNotComparedWithTheWeightsHeld) {
  const float held[] = {0.25f, -1.0f, 0.5f, 0.0f, 0.25f, 0.0f};
  // The counts lie far above, right next to and below the 6 weights held, with 6 itself as the
  // matching case.
  for (uint32 count : {0xFFFFFFFFu, 536870912u, 7u, 6u, 5u, 0u}) {
    SCOPED_TRACE(count);
    std::string b = bytes_;
    Put32(&b, 16, count);
    DecoderFeatureIndex d;
    ASSERT_TRUE(d.OpenFromBuffer(b.data(), b.size()));
    EXPECT_EQ(d.maxid(), count);
    // Created after the model has opened, and anew for each count, so it captures only the records
    // of the weight reads below.
    zovoru::kelvo::testutil::LogCapture log;
    for (uint32 i = 0; i < 6; ++i) EXPECT_EQ(d.weightAt(i), held[i]) << i;
    EXPECT_TRUE(log.empty()) << log.text();
    EXPECT_EQ(d.weightAt(6), 0.0f);
    EXPECT_EQ(log.Texts(),
              std::vector<std::string>{"Index is out of boundary(6 >= 6)."});
    // The list is sized by the weights held: even a header count of 0xFFFFFFFF gives 6 entries.
    ASSERT_TRUE(d.decodeAllWeights());
    EXPECT_EQ(d.decodedWeights().size(), 6u);
  }
}

TEST(TextModelTest, WritesTheFiveSections) {
  Written w;
  w.weights = {0.25, -1.0, 0, 0, 0, 0.5};
  // Assigning to the vector may move its storage, and the index holds a bare pointer, so the
  // pointer is handed over again.
  w.index.setAlpha(w.weights.data());
  const std::string path = TempPath("t.bin");
  ASSERT_TRUE(w.index.SaveToFile(path, true));
  // Dictionary lines follow key order and not id order, which puts "2 B" ahead of "0 U00:x". Blank
  // lines separate the sections.
  EXPECT_EQ(ReadFile(path + ".txt"),
            "version: 100\ncost-factor: 1\nmaxid: 6\nxsize: 1\n\n"
            "A\nB\n\nU00:%x[0,0]\nB\n\n2 B\n0 U00:x\n\n"
            "0.2500000000000000\n-1.0000000000000000\n0.0000000000000000\n"
            "0.0000000000000000\n0.0000000000000000\n0.5000000000000000\n");
  // Converting it back gives the same model.
  EncoderFeatureIndex back;
  ASSERT_TRUE(back.ConvertTextModel(path + ".txt", TempPath("back.bin")));
  // Byte equality means the text form carries all that the binary form needs, including the ids,
  // which are kept as written and not assigned again.
  EXPECT_EQ(ReadFile(TempPath("back.bin")), ReadFile(path));
}

TEST(TextModelTest, ConversionErrors) {
  // Each text breaks one rule: no maxid, no xsize, a header line that does not split in two, an
  // end right after the header, five weights where maxid says 6, and a feature line with no space
  // between id and string.
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {"xsize: 1\n\nA\n\nU\n\n0 U\n\n1\n", "maxid is not defined: "},
      {"maxid: 2\n\nA\n\n", "xsize is not defined: "},
      {"maxid: 6\nxsizeonly\n\n", "[size == 2] format error: "},
      {"maxid: 6\nxsize: 1\n",
       "[ifs.getline(line.get(), 8192)]  format error: "},
      {"maxid: 6\nxsize: 1\n\nA\n\nU\n\n0 U\n\n1\n2\n3\n4\n5\n",
       "[alpha.size() == maxid_]  file is broken: "},
      {"maxid: 1\nxsize: 1\n\nA\n\nU\n\nnoblank\n\n1\n",
       "[size == 2] format error: "},
  };
  for (const Case& c : cases) {
    const std::string path = TempPath("bad.txt");
    WriteFile(path, c.text);
    EncoderFeatureIndex index;
    EXPECT_FALSE(index.ConvertTextModel(path, TempPath("bad.bin")));
    EXPECT_THAT(index.errorText(), HasSubstr(c.message)) << c.text;
  }
  EncoderFeatureIndex index;
  EXPECT_FALSE(index.ConvertTextModel(TempPath("none.txt"), "x"));
  EXPECT_THAT(index.errorText(), HasSubstr("[ifs] open failed: "));
}

TEST(TextModelTest, IgnoresForeignTemplatesAndCutsFeatureStrings) {
  TextModel m;
  m.tags = {"A"};
  // A template starting with neither 'U' nor 'B' is left out of the model, so only the second one
  // is expected back.
  m.templates = {"# U", "U00:%x[0,0]"};
  // The string is cut at its first space, so the dictionary holds "a" and not "a b".
  m.features = {{0, "a b"}};
  // The key does not start with 'U', so it counts as bigram; with a single tag that is 1 * 1 = 1
  // weight.
  m.weights = {1.0};
  const std::string bytes = ConvertModel(m, 1.0);
  DecoderFeatureIndex d;
  ASSERT_TRUE(d.OpenFromBuffer(bytes.data(), bytes.size()));
  EXPECT_STREQ(d.getTemplate(), "U00:%x[0,0]\n");
  EXPECT_EQ(d.lookupFeatureId("a"), 0);
}

// Twelve templates over two columns and three tags, with weights that the
// 8-bit codes hold exactly: every node and path cost equals the sum the
// test computes itself from the expanded strings, and Viterbi and the
// n-best search agree with scoring every tag sequence.
TEST(DozenTemplateModelTest, CostsViterbiAndNbestAgreeWithBruteForce) {
  const std::vector<std::string> templates = {"U00:%x[-1,0]",
                                              "U01:%x[0,0]",
                                              "U02:%x[1,0]",
                                              "U03:%x[0,1]",
                                              "U04:%x[-1,1]/%x[0,1]",
                                              "U05:%x[0,0]/%x[0,1]",
                                              "U06:%x[2,0]",
                                              "U07:%x[-2,1]",
                                              "U08:%x[1,1]",
                                              "U09:fixed",
                                              "B",
                                              "B01:%x[0,1]"};
  const std::vector<std::vector<std::string>> rows = {
      {"the", "DT"}, {"cat", "NN"}, {"sat", "VB"}, {"down", "RB"}};
  const uint32 ysize = 3;
  // Expand with a throw-away model so the strings come from the index
  // itself, then give each a deterministic weight pattern.
  TextModel probe;
  probe.xsize = 2;
  probe.tags = {"X", "Y", "Z"};
  probe.templates = templates;
  // One known string is enough for a valid model, since the probe is used only to expand
  // templates; its three weights are one per tag.
  probe.features = {{0, "U09:fixed"}};
  probe.weights = {1, 1, 1};
  // Models read from memory use the bytes in place: keep them.
  const std::string probe_bytes = ConvertModel(probe, 1.0, "probe");
  std::unique_ptr<Model> probe_model = ModelFromBytes(probe_bytes);
  ASSERT_NE(probe_model, nullptr);
  std::unique_ptr<TaggerImpl> probe_tagger(
      static_cast<TaggerImpl*>(probe_model->createTagger()));
  for (const auto& r : rows) {
    ASSERT_TRUE(probe_tagger->addLine((r[0] + " " + r[1]).c_str()));
  }
  std::map<std::string, int> ids;
  TextModel m = probe;
  m.features.clear();
  int next = 0;
  for (size_t pos = 0; pos < rows.size(); ++pos) {
    for (const std::string& t : templates) {
      // The first row has no left neighbour, so bigram templates are not expanded there.
      if (t[0] == 'B' && pos == 0) continue;
      std::string s;
      ASSERT_TRUE(probe_tagger->featureIndex()->expandTemplate(
          &s, t.c_str(), pos, *probe_tagger));
      // Every third string stays unknown to the model.
      if (ids.count(s) || (ids.size() + pos) % 3 == 2) {
        // emplace leaves an existing entry alone, so a string met again keeps its id and only a
        // new one is marked -1.
        ids.emplace(s, -1);
        continue;
      }
      ids[s] = next;
      // Moves past the weights the string owns: 3 for a unigram one, 9 for a bigram one.
      next += s[0] == 'U' ? ysize : ysize * ysize;
    }
  }
  m.weights.assign(next, 0.0);
  // The remainder runs from 0 to 128, so the weights are multiples of 1/64 between -1 and 1.
  for (int i = 0; i < next; ++i) m.weights[i] = ((i * 37) % 129 - 64) / 64.0;
  // Holds the largest magnitude at exactly 1, so the writer's division leaves the other weights
  // unchanged.
  m.weights[0] = 1.0;
  for (const auto& kv : ids) {
    // Strings marked -1 are left out, so the decoder has to treat them as unknown and add nothing
    // for them.
    if (kv.second >= 0) m.features.push_back({kv.second, kv.first});
  }
  const std::string model_bytes = ConvertModel(m, 1.0);
  std::unique_ptr<Model> model = ModelFromBytes(model_bytes);
  ASSERT_NE(model, nullptr) << getLastError();
  std::unique_ptr<TaggerImpl> tagger(
      static_cast<TaggerImpl*>(model->createTagger()));
  for (const auto& r : rows) tagger->addLine((r[0] + "\t" + r[1]).c_str());
  // The limit is above the 81 possible sequences, so the search below ends because it has run out
  // of them.
  tagger->setNbestCount(100);
  ASSERT_TRUE(tagger->decode());

  // Adds up one weight per known string of the wanted kind. `offset` is the tag for unigram
  // strings and l * 3 + y for bigram ones: left tag 2 and tag 1 read id + 7.
  auto weight_sum = [&](bool bigram, size_t pos, uint32 offset) {
    double sum = 0;
    for (const std::string& t : templates) {
      if ((t[0] == 'B') != bigram) continue;
      std::string s;
      tagger->featureIndex()->expandTemplate(&s, t.c_str(), pos, *tagger);
      const int id = ids.count(s) ? ids[s] : -1;
      if (id >= 0) sum += m.weights[id + offset];
    }
    return sum;
  };
  const size_t n = rows.size();
  for (size_t pos = 0; pos < n; ++pos) {
    for (uint32 y = 0; y < ysize; ++y) {
      EXPECT_DOUBLE_EQ(tagger->nodeCost(pos, y), weight_sum(false, pos, y));
      if (pos == 0) continue;
      for (uint32 l = 0; l < ysize; ++l) {
        EXPECT_DOUBLE_EQ(tagger->previousTransitionCost(pos, y, l),
                         weight_sum(true, pos, l * ysize + y));
      }
    }
  }
  // Every sequence, scored from the lattice, best first.
  std::vector<std::pair<double, std::vector<unsigned>>> all;
  // Four rows of three tags give 3^4 = 81 sequences. The base-3 digits of `code` are the tags,
  // lowest digit first: 5 becomes 2, 1, 0, 0.
  for (unsigned code = 0; code < 81; ++code) {
    std::vector<unsigned> seq(n);
    unsigned c = code;
    for (size_t i = 0; i < n; ++i, c /= 3) seq[i] = c % 3;
    double s = 0;
    for (size_t i = 0; i < n; ++i) {
      s += tagger->nodeCost(i, seq[i]);
      if (i > 0) s += tagger->previousTransitionCost(i, seq[i], seq[i - 1]);
    }
    all.push_back({s, seq});
  }
  std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
    return a.first > b.first;
  });
  // Comparing tags works only while a single sequence has the top score; with a tie, the decoder
  // could rightly return another one.
  for (size_t i = 0; i < n; ++i)
    EXPECT_EQ(tagger->resultTag(i), all[0].second[i]);
  // The result cost is the negated score. The tolerance allows for sums taken in a different
  // order.
  EXPECT_NEAR(-tagger->resultCost(), all[0].first, 1e-9);
  for (size_t k = 0; k < all.size(); ++k) {
    // The first call returns the best sequence itself, which is why k starts at 0. Only scores are
    // compared, so tied sequences may come in either order.
    ASSERT_TRUE(tagger->nextBest()) << k;
    EXPECT_NEAR(-tagger->resultCost(), all[k].first, 1e-9) << k;
  }
  EXPECT_FALSE(tagger->nextBest());
}

}  // namespace
}  // namespace crf_tts
