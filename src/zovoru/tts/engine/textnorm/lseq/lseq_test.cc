// The letter-sequence features, the ranker and the classifier.
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/nlp/maxent_ranker/ranker_model_util.h"
#include "zovoru/tts/engine/phonology/base/phonology_testutil.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"
#include "zovoru/tts/engine/textnorm/lseq/linear_ranker.h"
#include "zovoru/tts/engine/textnorm/lseq/lseq_classifier.h"
#include "zovoru/tts/engine/textnorm/lseq/lseq_feature_extractor.h"
#include "zovoru/tts/engine/textnorm/utils/spelling_lexicon_testutil.h"
#include "zovoru/tts/engine/textnorm/utils/textnorm_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using grm_archive_testing::Closure;
using grm_archive_testing::Cross;
using grm_archive_testing::Fst;
using grm_archive_testing::GrammarArchive;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using textnorm_testing::FromText;
using textnorm_testing::SpellingLexicon;

// Both the number of weights in a test model and the modulus ModelFor applies to a feature's hash,
// so a computed position falls in 0 to 10006.
constexpr int kModelSize = 10007;

// A model of kModelSize zero weights with `weight` at the position of each
// chosen feature (placed by its fingerprint); the chosen features must not
// share a position.
CompactRankerModel ModelFor(const std::vector<std::string>& features,
                            float weight = 10) {
  CompactRankerModel model;
  // A model without a hash name is refused on loading, as RankerModelsAndCandidates checks, so
  // each test model names one.
  model.set_hash_function("FarmHash32");
  for (int i = 0; i < kModelSize; ++i) model.add_weight(0);
  // Positions taken so far. Two chosen features on one position would make a test's expected score
  // wrong without a hint at the cause, so a clash is reported here with the feature's name.
  // Listing the same feature twice counts as a clash too.
  std::vector<uint32> used;
  for (const std::string& feature : features) {
    const uint32 position = CompactRankerScorer::Hash(feature) % kModelSize;
    for (uint32 other : used) EXPECT_NE(other, position) << feature;
    used.push_back(position);
    model.set_weight(static_cast<int>(position), weight);
  }
  return model;
}

// "ABSTRACTIFY": a to x, b to y, other lower-case letters to c, upper-case
// letters to C, digits to 0, "é" stays. "LONGER" writes one byte more than it
// reads.
void AddRules(GrammarArchive* archive) {
  // The rule has no piece for "-", so a word such as "a-b" cannot be rewritten; the failure tests
  // rely on that.
  std::vector<Fst> pieces = {Cross("a", "x"), Cross("b", "y"),
                             Cross("\xC3\xA9", "\xC3\xA9")};
  // Starts at 'c' because a and b already have pieces of their own; every input character then has
  // exactly one output.
  for (char c = 'c'; c <= 'z'; ++c)
    pieces.push_back(Cross(std::string(1, c), "c"));
  for (char c = 'A'; c <= 'Z'; ++c)
    pieces.push_back(Cross(std::string(1, c), "C"));
  for (char c = '0'; c <= '9'; ++c)
    pieces.push_back(Cross(std::string(1, c), "0"));
  // The closure repeats the one-character pieces, so a word of any length is rewritten character
  // by character: "abcd" becomes "xycc".
  archive->Add("ABSTRACTIFY", Closure(grm_archive_testing::Union(pieces)));
  archive->Add("LONGER", Cross("ab", "abc"));
}

// Loads the grammar of AddRules into grammar_ before each test. The extractor and ranker tests
// hand its address to Setup, and the classifier fixture builds on it.
class LseqFeaturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The archive is needed only while loading; the tests work with grammar_ alone.
    GrammarArchive archive;
    AddRules(&archive);
    ASSERT_TRUE(archive.LoadInto(&grammar_));
  }
  GrmManager grammar_;
};

// Word and tagging are padded with "#" at both ends, then cut into windows of two to five
// characters. For each start the longest window comes first, and each window yields the plain text
// and then its ABSTRACTIFY form. "ab" with "LA" is four characters when padded, so the starts give
// windows of 4, 3 and 2, then 3 and 2, then 2: six windows, twelve features, followed by the
// length and the dictionary feature.
TEST_F(LseqFeaturesTest, WindowsLengthAndDictionaryFeature) {
  // With tagging "LA" the part tagged A is "b". It is in this lexicon, hence "aswdindict:1" at the
  // end of the first list.
  SpellingLexicon lexicon({"b"});
  LseqFeatureExtractor extractor;
  EXPECT_TRUE(extractor.Setup(&grammar_, &lexicon));
  std::vector<std::string> features;
  ASSERT_TRUE(extractor.Extract("ab", "LA", "ABSTRACTIFY", &features));
  EXPECT_THAT(features,
              ElementsAre("#ab#:#LA#", "#xy#:#LA#", "#ab:#LA", "#xy:#LA",
                          "#a:#L", "#x:#L", "ab#:LA#", "xy#:LA#", "ab:LA",
                          "xy:LA", "b#:A#", "y#:A#", "len:2", "aswdindict:1"));

  features.clear();
  // A one-letter word has no mixed tagging, so the list ends with the length: three windows of
  // "#d#", two forms each, and "len:1".
  ASSERT_TRUE(extractor.Extract("d", "L", "ABSTRACTIFY", &features));
  EXPECT_THAT(features, ElementsAre("#d#:#L#", "#c#:#L#", "#d:#L", "#c:#L",
                                    "d#:L#", "c#:L#", "len:1"));

  // All one letter: no dictionary feature; windows of five where they fit.
  features.clear();
  // Padded, the word has six characters, one more than the longest window, so the first feature
  // stops at "#abcd" and leaves out the closing "#".
  ASSERT_TRUE(extractor.Extract("abcd", "AAAA", "ABSTRACTIFY", &features));
  EXPECT_EQ(features.front(), "#abcd:#AAAA");
  EXPECT_EQ(features.back(), "len:4");

  // Without a lexicon the mixed tagging still gets its dictionary feature, with the value 0, so
  // the shape of the feature list does not depend on the lexicon.
  LseqFeatureExtractor no_lexicon;
  no_lexicon.Setup(&grammar_, nullptr);
  features.clear();
  ASSERT_TRUE(no_lexicon.Extract("ab", "LA", "ABSTRACTIFY", &features));
  EXPECT_EQ(features.back(), "aswdindict:0");
}

// Each call fails at a different point: a tagging shorter than the word, a rule that changes the
// length, and a word the rule does not accept. The sizes in the messages include the two "#"
// marks, so "ab" counts as 4, "L" as 3 and the rewritten "abc" as 5.
TEST_F(LseqFeaturesTest, Failures) {
  LseqFeatureExtractor extractor;
  extractor.Setup(&grammar_, nullptr);
  std::vector<std::string> features;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(extractor.Extract("ab", "L", "ABSTRACTIFY", &features));
  EXPECT_FALSE(extractor.Extract("ab", "LA", "LONGER", &features));
  EXPECT_FALSE(extractor.Extract("a-b", "LAL", "ABSTRACTIFY", &features));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("Size mismatch between utf8_word [4] and "
                             "utf8_tagging [3]."));
  EXPECT_THAT(log, HasSubstr("Size mismatch between utf8_word [4] and "
                             "utf8_abstract [5]."));
}

// Setup accepts a missing grammar and a missing lexicon; Rewrite and IsInLexicon then answer
// false. A second Setup on the same extractor puts both in place.
TEST_F(LseqFeaturesTest, RewriteLexiconAndJoinHelpers) {
  LseqFeatureExtractor extractor;
  EXPECT_TRUE(extractor.Setup(nullptr, nullptr));
  std::string output = "kept";
  EXPECT_FALSE(extractor.Rewrite("ABSTRACTIFY", "ab", &output));
  EXPECT_FALSE(extractor.IsInLexicon("b"));
  SpellingLexicon lexicon({"b"});
  extractor.Setup(&grammar_, &lexicon);
  EXPECT_TRUE(extractor.Rewrite("ABSTRACTIFY", "ab", &output));
  EXPECT_EQ("xy", output);
  // A rule name that the grammar lacks makes Rewrite fail, just as a missing grammar does.
  EXPECT_FALSE(extractor.Rewrite("MISSING", "ab", &output));
  EXPECT_TRUE(extractor.IsInLexicon("b"));
  EXPECT_FALSE(extractor.IsInLexicon("a"));

  // One element per character, the third being three bytes long, so the indexes below count
  // elements and not bytes.
  const std::vector<std::string> parts = {"#", "a", "\xE3\x81\x82", "#"};
  const struct {
    int first, end;
    std::string joined;
  } cases[] = {{1, 3, "a\xE3\x81\x82"},
               {0, 4, "#a\xE3\x81\x82#"},
               {2, 2, ""},
               {3, 1, ""},
               {-2, 2, "#a"},
               {3, 9, "#"}};
  // The range includes first and excludes end. Bounds outside the list are cut to it, so -2 to 2
  // acts as 0 to 2 and 3 to 9 as 3 to 4, and an empty or reversed range gives "".
  for (const auto& c : cases) {
    // Starts with old text to show that JoinRange replaces its output instead of appending to it.
    std::string joined = "old";
    LseqFeatureExtractor::JoinRange(parts, c.first, c.end, &joined);
    EXPECT_EQ(c.joined, joined) << c.first << " " << c.end;
  }
}

TEST_F(LseqFeaturesTest, RankerModelsAndCandidates) {
  // The two uniform taggings come first, then for each split point the spelled-first and the
  // word-first form. Three characters have two split points, which gives 2 + 2 * 2 = 6 candidates.
  // The order matters because Rank settles ties by it.
  EXPECT_THAT(LinearLseqRanker::GenerateCandidates("abc"),
              ElementsAre("AAA", "LLL", "LAA", "ALL", "LLA", "AAL"));
  // Two bytes but one character, so there is no split point and only the uniform taggings remain.
  EXPECT_THAT(LinearLseqRanker::GenerateCandidates("\xC3\xA9"),
              ElementsAre("A", "L"));
  EXPECT_TRUE(LinearLseqRanker::GenerateCandidates("").empty());

  LinearLseqRanker ranker("ABSTRACTIFY");
  ::testing::internal::CaptureStderr();
  // Three refusals in a row: the non-compact model type, a model without a hash name, and one
  // without weights. After them the ranker still counts as not loaded and scores everything 0.
  EXPECT_FALSE(ranker.LoadModel(LinearRankerModel()));
  CompactRankerModel unnamed = ModelFor({});
  unnamed.clear_hash_function();
  EXPECT_FALSE(ranker.LoadCompactModel(unnamed));
  // An empty weight list is refused: no feature would have a position.
  EXPECT_FALSE(ranker.LoadCompactModel(
      FromText<CompactRankerModel>(R"(hash_function: "FarmHash32")")));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("LinearLseqRanker can't load non-compact models "
                             "on Pellarn."));
  EXPECT_THAT(log, HasSubstr("Unknown hash function: \n"));
  EXPECT_FALSE(ranker.loaded());
  EXPECT_EQ(ranker.Score({"a"}), 0);

  // Features that share a slot both add its weight.
  ASSERT_TRUE(ranker.LoadCompactModel(ModelFor({"f"}, 2.5)));
  // "f" occurs twice and adds 2.5 each time, while "g" meets a zero weight: 2.5 + 2.5 + 0 = 5.
  EXPECT_FLOAT_EQ(ranker.Score({"f", "f", "g"}), 5.0);
  EXPECT_EQ(ranker.Score({}), 0);
}

// The only weight belongs to the whole padded word with tagging LA, so for "ab" that candidate
// scores 10 and the other three score 0.
TEST_F(LseqFeaturesTest, RankPicksTheBestTagging) {
  LinearLseqRanker ranker("ABSTRACTIFY");
  ranker.Setup(&grammar_, nullptr);
  ASSERT_TRUE(ranker.LoadCompactModel(ModelFor({"#ab#:#LA#"})));
  std::string tagging;
  float score = 0;
  ranker.Rank("ab", &tagging, &score);
  EXPECT_EQ(tagging, "LA");
  EXPECT_FLOAT_EQ(score, 10);
  // Ties keep the first candidate.
  ranker.Rank("cd", &tagging, &score);
  EXPECT_EQ(tagging, "AA");
  // An empty word has no candidates, so the score stays at its starting value kLowestScore. That
  // differs from the 0 given for a word whose features cannot be extracted.
  ranker.Rank("", &tagging, &score);
  EXPECT_EQ(tagging, "");
  EXPECT_EQ(score, kLowestScore);
  // A failed extraction gives up the word.
  ranker.Rank("a-b", &tagging, &score);
  EXPECT_EQ(tagging, "");
  EXPECT_EQ(score, 0);
}

// Adds a classifier to the grammar fixture. Its model holds four weights of 10, each on a window
// of five characters. "#xyzn:#LLLA" and "#xyzf:#LLLA" favour a split after xyz when n or f
// follows, "sxyz#:ALLL#" favours a split before a final xyz, and "#xyz#:#LLL#" spells the bare
// word. Words that meet none of these windows tie at 0 and get the first candidate, all A.
class LseqClassifierTest : public LseqFeaturesTest {
 protected:
  void SetUp() override {
    // The base SetUp has to run first: it fills grammar_, which classifier_.Setup receives below.
    LseqFeaturesTest::SetUp();
    ASSERT_TRUE(phonology_.Init(testing_util::TinyDefinitions()));
    // xyz spelled; xyz before a word; a word before xyz.
    ASSERT_TRUE(classifier_.Setup(
        ModelFor({"#xyz#:#LLL#", "#xyzn:#LLLA", "sxyz#:ALLL#", "#xyzf:#LLLA"}),
        phonology_, &lexicon_, &grammar_));
  }

  // The classifier is declared last and so destroyed first, before the lexicon whose address it
  // was given; grammar_ belongs to the base class and outlives both.
  Phonology phonology_;
  SpellingLexicon lexicon_{std::vector<std::string>{"news", "flowers"}};
  LseqClassifier classifier_;
};

// Six tokens go in and eight come out, because xyznews and newsxyz are each split in two.
// Splitting shifts every later token by one, so the checks below use the new positions.
TEST_F(LseqClassifierTest, ClassifiesExlTokens) {
  Utterance utterance;
  *utterance.mutable_linguistic() = FromText<LinguisticStructure>(R"(
      tokens { name: "Abc" spelling: "abc" type: EXL letters: "x" }
      tokens { name: "XYZ" spelling: "xyz" type: EXL }
      tokens { name: "xyznews" spelling: "xyznews" type: EXL start_index: 13
               end_index: 19 links { parent: 2 } }
      tokens { name: "newsxyz" spelling: "newsxyz" type: EXL }
      tokens { name: "" spelling: "" type: EXL }
      tokens { name: "xyz" spelling: "xyz" type: WORD }
      words { links { parent: 3 } })");
  EXPECT_TRUE(classifier_.Apply(&utterance, /*diagnostics=*/true));
  const LinguisticStructure& s = utterance.linguistic();
  ASSERT_EQ(s.tokens_size(), 8);
  // ASWD: stays EXL, letters cleared.
  EXPECT_EQ(s.tokens(0).DebugString(),
            FromText<Token>(R"(name: "Abc" spelling: "abc" type: EXL)")
                .DebugString());
  EXPECT_EQ(
      s.tokens(1).DebugString(),
      FromText<Token>(R"(name: "XYZ" type: SEMIOTIC_CLASS letters: "XYZ")")
          .DebugString());
  // The split follows tagging LLLAAAA. The first half takes over the parent link and the start,
  // 13; its three characters end at 15, and "news" runs from 16 to the old end, 19.
  EXPECT_EQ(s.tokens(2).DebugString(),
            FromText<Token>(R"(name: "xyz" type: SEMIOTIC_CLASS letters: "xyz"
                               start_index: 13 end_index: 15
                               links { parent: 2 })")
                .DebugString());
  EXPECT_EQ(s.tokens(3).DebugString(),
            FromText<Token>(R"(name: "news" spelling: "news" type: WORD
                               wordid: "news" start_index: 16 end_index: 19
                               links { own_index: 3 parent: 2 })")
                .DebugString());
  // newsxyz splits the other way round, tagged AAAALLL: the word comes first, at 4, and the
  // letters follow at 5.
  EXPECT_EQ(s.tokens(4).name(), "news");
  EXPECT_EQ(s.tokens(4).type(), Token::WORD);
  EXPECT_EQ(s.tokens(5).DebugString(),
            FromText<Token>(R"(name: "xyz" type: SEMIOTIC_CLASS letters: "xyz"
                               links { own_index: 5 })")
                .DebugString());
  EXPECT_EQ(s.tokens(6).type(), Token::EXL);   // empty spelling skipped
  EXPECT_EQ(s.tokens(7).type(), Token::WORD);  // never examined
  // The word's parent link followed the inserted token.
  EXPECT_EQ(s.words(0).links().parent(), 4);

  // Joins the messages of all streams, since the checks ask only that each text occurs somewhere.
  std::string notes;
  for (const auto& stream :
       utterance.diagnostics().textnorm().stream_diagnostics()) {
    for (const auto& operation : stream.operation()) {
      notes += operation.code_diagnostic() + "\n";
    }
  }
  EXPECT_THAT(notes, HasSubstr("] as ASWD, Score: 0"));
  EXPECT_THAT(notes,
              HasSubstr("] as LSEQ, setting its type to SEMIOTIC_CLASS."));
  EXPECT_THAT(notes, HasSubstr("] into [xyz] and [news] resulting in ["));
  EXPECT_THAT(notes, HasSubstr(" Score: 10"));
}

TEST_F(LseqClassifierTest, SplitPositionsCountTextPositions) {
  // "\xC3\xA9" takes two bytes but one text position.
  Utterance utterance;
  *utterance.mutable_linguistic() = FromText<LinguisticStructure>(R"(
      tokens { name: "xyzn\303\251" spelling: "xyzn\303\251" type: EXL
               start_index: 0 end_index: 4 })");
  // The word has five characters in six bytes, and "#xyzn:#LLLA" splits it after the third.
  // Positions 0 to 2 and 3 to 4 add up to the given end, 4; counting bytes would end the second
  // half at 5.
  classifier_.Apply(&utterance, false);
  const LinguisticStructure& s = utterance.linguistic();
  ASSERT_EQ(s.tokens_size(), 2);
  EXPECT_EQ(s.tokens(1).name(), "n\xC3\xA9");
  EXPECT_EQ(s.tokens(0).start_index(), 0u);
  EXPECT_EQ(s.tokens(0).end_index(), 2u);
  EXPECT_EQ(s.tokens(1).start_index(), 3u);
  EXPECT_EQ(s.tokens(1).end_index(), 4u);
}

// "xyzFlowers" is compared in lower case, where "#xyzf:#LLLA" matches; the part tagged L is then
// written in capitals. In a domain the spelled label becomes separate letters, "X Y Z", while
// "WWW" and "org" come back as written.
TEST_F(LseqClassifierTest, TelephoneAndDomainRecasing) {
  Utterance utterance;
  *utterance.mutable_linguistic() = FromText<LinguisticStructure>(R"(
      tokens { type: SEMIOTIC_CLASS
               telephone { number_part: "xyzFlowers" number_part: "XYZ1"
                           number_part: "a-b" } }
      tokens { type: SEMIOTIC_CLASS
               electronic { domain: "WWW.xyz.xyz.org" } }
      tokens { type: SEMIOTIC_CLASS electronic { domain: "xyz" } }
      tokens { type: SEMIOTIC_CLASS electronic { username: "x" } })");
  EXPECT_TRUE(classifier_.Apply(&utterance, /*diagnostics=*/true));
  const LinguisticStructure& s = utterance.linguistic();
  // Re-cased; lower-cased only (a digit); no valid tagging: unchanged.
  EXPECT_THAT(s.tokens(0).telephone().number_part(),
              ElementsAre("XYZflowers", "xyz1", "a-b"));
  EXPECT_EQ(s.tokens(1).electronic().domain(), "WWW.X Y Z.X Y Z.org");
  // A domain without a dot stays as it is, although the model would spell xyz.
  EXPECT_EQ(s.tokens(2).electronic().domain(), "xyz");
  // A token with only a username must not gain an empty domain field.
  EXPECT_FALSE(s.tokens(3).electronic().has_domain());
  // Kept as separate messages, so each check below needs one single message with the text.
  std::vector<std::string> notes;
  for (const auto& stream :
       utterance.diagnostics().textnorm().stream_diagnostics()) {
    for (const auto& operation : stream.operation()) {
      notes.push_back(operation.code_diagnostic());
    }
  }
  EXPECT_THAT(notes, ::testing::Contains(HasSubstr("Normalized telephone [")));
  EXPECT_THAT(notes, ::testing::Contains(HasSubstr("with score ")));
  EXPECT_THAT(notes, ::testing::Contains(HasSubstr("Normalized electronic [")));
}

// Uses the tiny definitions with the language set to "en-US". The model still favours spelling
// xyz, yet the domain comes back as given.
TEST_F(LseqClassifierTest, DomainsOnlyForEnglish) {
  PhonologyDefinitions definitions = testing_util::TinyDefinitions();
  definitions.set_language("en-US");
  Phonology phonology;
  ASSERT_TRUE(phonology.Init(definitions));
  LseqClassifier classifier;
  ASSERT_TRUE(classifier.Setup(ModelFor({"#xyz#:#LLL#"}), phonology, &lexicon_,
                               &grammar_));
  Utterance utterance;
  *utterance.mutable_linguistic() = FromText<LinguisticStructure>(
      R"(tokens { type: SEMIOTIC_CLASS electronic { domain: "xyz.org" } })");
  classifier.Apply(&utterance, false);
  EXPECT_EQ(utterance.linguistic().tokens(0).electronic().domain(), "xyz.org");
}

// The feature extractor accepts a null grammar, but the classifier's Setup refuses one. It also
// passes on the ranker's refusal of a model that has neither a hash name nor weights.
TEST_F(LseqClassifierTest, SetupFailures) {
  LseqClassifier classifier;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(classifier.Setup(ModelFor({}), phonology_, &lexicon_, nullptr));
  EXPECT_FALSE(
      classifier.Setup(CompactRankerModel(), phonology_, &lexicon_, &grammar_));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("Failed to load model for LinearLseqRanker."));
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
