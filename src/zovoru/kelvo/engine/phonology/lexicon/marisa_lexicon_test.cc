/*
 * Checks the trie lexicon from build to query, along with the header reader, the pronunciation
 * coder and the extraction of word ids from parameters. The fixture compiles a small combined
 * lexicon, saves it and loads it back through LoadLexicon, so its queries run on the stored form
 * and not on the object that was built. Tests of failures capture the log and compare messages as
 * well as results. Several tests also write their files out as fuzzing seeds.
 */
#include "zovoru/kelvo/engine/phonology/lexicon/marisa_lexicon.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/fuzz_seed_testutil.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/phonology/lexicon/params_word_id_extractor.h"
#include "zovoru/kelvo/engine/phonology/lexicon/pronunciation_coder.h"

namespace zovoru {
namespace kelvo {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testutil::Kind;
using testutil::LogCapture;
using testutil::Saved;
using testutil::Source;

// A parse error is recorded as a non-fatal failure showing the text, and the tree is still
// returned, so callers can dereference the result.
std::unique_ptr<TreeMap> Params(const std::string& text) {
  std::unique_ptr<TreeMap> params(new TreeMap);
  EXPECT_TRUE(TreeMap::StringToTreeMap(text, params.get())) << text;
  return params;
}

// The explicit ids point to text_norm.special, whose one string holds two ids parted by two
// spaces. This makes "one" and "two" fixed ids, and the extractor adds "sil" by itself.
const char kParams[] =
    "phone_defs.all_with_stress { \"s\" \"i\" \"l\" \"b\" \"e\" \"k\" \"a\" } "
    "; text_norm.all_explicit_wordids { \"text_norm.special\" } ; "
    "text_norm.special { \"one  two\" } ;";

// Each word covers a case. "one" and "same" have the same pronunciation and so share a key; "bee1"
// and "bee2" share the spelling "bee", which makes them fixed ids although no parameter names
// them; "many" has four pronunciations; "two" has a "." between its phones.
const char kCombined[] =
    "header: \"CombinedLexicon\"\n"
    "w { id: \"sil\" p { id: \"x.0\" v: \"s i l\" } c: \"\" }\n"
    "w { id: \"one\" p { id: \"x.0\" v: \"a\" } s { id: \"s\" v: \"won\" } "
    "c: \"\" }\n"
    "w { id: \"two\" p { id: \"x.0\" v: \"b . e\" } s { id: \"s\" v: \"too\" "
    "} c: \"\" }\n"
    "w { id: \"bee1\" p { id: \"x.0\" v: \"b e\" } s { id: \"s\" v: \"bee\" "
    "} c: \"\" }\n"
    "w { id: \"bee2\" p { id: \"x.0\" v: \"b e e\" } s { id: \"s\" v: "
    "\"bee\" } c: \"\" }\n"
    "w { id: \"many\" p { id: \"x.0\" v: \"a\" } p { id: \"x.1\" v: \"b\" } "
    "p { id: \"x.2\" v: \"e\" } p { id: \"x.3\" v: \"k a\" } s { id: \"s\" "
    "v: \"lots\" } c: \"\" }\n"
    "w { id: \"same\" p { id: \"x.0\" v: \"a\" } s { id: \"s\" v: \"eh\" } "
    "c: \"\" }\n";

// Holds a lexicon that has gone through Build, Save and LoadLexicon, plus the combined lexicon and
// the id map it came from.
class MarisaLexiconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    params_ = Params(kParams);
    Source source(Kind::kMemory, kCombined);
    ASSERT_TRUE(combined_.Load(source.get()));
    MarisaLexicon built;
    // Prunes "gone", a spelling no entry has, and builds strictly, so a fixed id without an entry
    // would fail the setup.
    ASSERT_TRUE(built.Build(*params_, combined_, {"gone"}, &word_ids_, false));
    file_ = Saved([&](tts::FileResource* f) { return built.Save(f); });
    source_.reset(new Source(Kind::kMemory, file_));
    lexicon_.reset(LoadLexicon(source_->get()));
    // A fatal check, because every test dereferences lexicon_.
    ASSERT_NE(lexicon_, nullptr);
    ASSERT_EQ(lexicon_->type(), COMPRESSED_SPELLINGS_MARISA);
  }

  // Gives the numeric form of a word id. The map covers every combined entry, fixed ones included,
  // and at() throws for a word that is not there.
  std::string NumericId(const std::string& word_id) {
    return std::to_string(word_ids_.at(word_id));
  }

  std::unique_ptr<TreeMap> params_;
  CombinedLexicon combined_;
  std::map<std::string, uint32> word_ids_;
  std::string file_;
  // Must stay declared before lexicon_. Members are destroyed in reverse order, so the lexicon
  // goes first, while the memory its tries point into still exists.
  std::unique_ptr<Source> source_;
  std::unique_ptr<Lexicon> lexicon_;
};

TEST_F(MarisaLexiconTest, WordIdForms) {
  // The header is 22 + 10 = 32 characters, the same offset at which the body seed below is cut.
  EXPECT_EQ(file_.substr(0, 32), "DUVEDURO_ZIVA lexicon\nFormat 05\n");
  EXPECT_EQ(file_.size() % 4, 0u);
  // The fuzz target reads its input as it is and behind this header.
  fuzz_testing::WriteFuzzSeed("zovoru/kelvo/engine/phonology/lexicon",
                              "kelvo_lexicon_loader_fuzzer", "trie_lexicon",
                              file_);
  fuzz_testing::WriteFuzzSeed("zovoru/kelvo/engine/phonology/lexicon",
                              "kelvo_lexicon_loader_fuzzer",
                              "trie_lexicon_body", file_.substr(32));
  // Both words are pronounced "a", and identical pronunciation lists get one key.
  EXPECT_EQ(word_ids_.at("one"), word_ids_.at("same"));
  // "sil" has a single pronunciation, and any variant number returns it.
  EXPECT_THAT(lexicon_->GetPhones("sil", 7), ElementsAre("sil"));
  EXPECT_EQ(lexicon_->NumPronunciations("sil"), 1);
  // Fixed ids (named by the parameters, or sharing a spelling) stay text.
  EXPECT_EQ(lexicon_->GetPronunciation("two", 0), "b . e");
  EXPECT_THAT(lexicon_->GetWordIdsFromSpelling("bee"),
              ElementsAre("bee1", "bee2"));
  // "many" is neither named by the parameters nor a homograph, so its spelling leads to a number.
  EXPECT_THAT(lexicon_->GetWordIdsFromSpelling("lots"),
              ElementsAre(NumericId("many")));
  // "one" comes back as text although it shares its key with "same", because the parameters name
  // it.
  EXPECT_THAT(lexicon_->GetWordIdsFromSpelling("won"), ElementsAre("one"));
  EXPECT_THAT(lexicon_->GetWordIdsFromSpelling("nothing"), IsEmpty());
  // Non-fixed ids are known only by number.
  EXPECT_FALSE(lexicon_->HasWord("many"));
  // A fixed word can also be reached by its number, since digits go straight to the coder without
  // the fixed-id trie.
  EXPECT_EQ(lexicon_->GetPronunciation(NumericId("bee2"), 0), "b e e");
}

TEST_F(MarisaLexiconTest, MoreThanThreePronunciations) {
  const std::string many = NumericId("many");
  EXPECT_EQ(lexicon_->NumPronunciations(many), 4);
  EXPECT_THAT(lexicon_->GetPronunciations(many),
              ElementsAre("a", "b", "e", "k a"));
  EXPECT_EQ(lexicon_->GetPronunciation(many, 3), "k a");
  EXPECT_EQ(lexicon_->GetPronunciationById(many, "1"), "b");
  // An id without a leading number reads as 0 and so selects the first pronunciation.
  EXPECT_EQ(lexicon_->GetPronunciationById(many, "x"), "a");
  EXPECT_EQ(lexicon_->GetPronunciationMap(many).at("3"), "k a");
  LogCapture log;
  EXPECT_EQ(lexicon_->GetPronunciation(many, 4), "");
  EXPECT_EQ(lexicon_->GetPronunciation(many, -1), "");
  // Just one message is expected from the two calls. Variant 4 reaches the coder, which reports
  // that only 0 to 3 exist, while -1 is turned away in GetPhones before the coder is asked.
  EXPECT_THAT(log.Texts(), ElementsAre(HasSubstr("Invalid variant ID 4 "
                                                 "specified (overall 4 "
                                                 "variants found)!")));
}

TEST_F(MarisaLexiconTest, EmptyIdAndSpellings) {
  EXPECT_FALSE(lexicon_->HasWord(""));
  EXPECT_THAT(lexicon_->GetPronunciations(""), IsEmpty());
  EXPECT_EQ(lexicon_->NumPronunciations(""), 0);
  // "gone" has no word ids and is found only in the removed-spellings dictionary, whereas "bee" is
  // found through its ids.
  EXPECT_TRUE(lexicon_->HasSpelling("gone"));
  EXPECT_TRUE(lexicon_->HasSpelling("bee"));
  EXPECT_FALSE(lexicon_->HasSpelling("___"));

  // Without pruned spellings the removed-spellings dictionary is empty.
  MarisaLexicon plain;
  // A separate map, so that this second build leaves the fixture's word_ids_ alone.
  std::map<std::string, uint32> ids;
  ASSERT_TRUE(plain.Build(*params_, combined_, {}, &ids, false));
  EXPECT_FALSE(plain.HasSpelling("___"));
  const std::string saved =
      Saved([&](tts::FileResource* f) { return plain.Save(f); });
  // Declared before the lexicon loaded from it, so that it is destroyed after it.
  Source source(Kind::kMemory, saved);
  std::unique_ptr<Lexicon> loaded(LoadLexicon(source.get()));
  ASSERT_NE(loaded, nullptr);
  fuzz_testing::WriteFuzzSeed("zovoru/kelvo/engine/phonology/lexicon",
                              "kelvo_lexicon_loader_fuzzer",
                              "trie_lexicon_nothing_removed", saved);
}

TEST_F(MarisaLexiconTest, CompareAgainstTheSource) {
  LogCapture log;
  EXPECT_TRUE(lexicon_->Compare(combined_));
  // A trie lexicon as the argument is not compared at all: the call warns and returns true, which
  // explains the second message below.
  EXPECT_TRUE(lexicon_->Compare(*lexicon_));
  EXPECT_THAT(log.Texts(), ElementsAre("Comparing against combined lexicon ...",
                                       HasSubstr("Can only compare")));
  log.Clear();
  // The generic comparison needs word-id lists the trie cannot give.
  EXPECT_FALSE(combined_.Compare(*lexicon_));
  EXPECT_TRUE(combined_.Compare(combined_));
}

TEST_F(MarisaLexiconTest, BuildNeedsEveryFixedWord) {
  // Has both words the parameters name but no "sil", which the extractor always adds to the fixed
  // ids. That one gap makes the strict build fail and the lenient one pass.
  CombinedLexicon without_sil;
  Source source(Kind::kMemory,
                "header: \"CombinedLexicon\"\nw { id: \"one\" p { id: \"x.0\" "
                "v: \"a\" } c: \"\" }\nw { id: \"two\" p { id: \"x.0\" v: "
                "\"a\" } c: \"\" }\n");
  ASSERT_TRUE(without_sil.Load(source.get()));
  LogCapture log;
  MarisaLexicon strict;
  std::map<std::string, uint32> ids;
  EXPECT_FALSE(strict.Build(*params_, without_sil, {}, &ids, false));
  EXPECT_THAT(log.Errors(), HasSubstr("Failed to locate encoding offset for "
                                      "some words. Failing."));
  MarisaLexicon lenient;
  ids.clear();
  EXPECT_TRUE(lenient.Build(*params_, without_sil, {}, &ids, true));

  const std::string params_file = Saved([&](tts::FileResource* f) {
    // The pairs are given as b, a and written as a, b, because the map sorts them.
    return MarisaLexicon::WriteWordIdParams(f, {{"b", 2}, {"a", 1}});
  });
  EXPECT_EQ(params_file, "lex.wordid.a 1 ;\nlex.wordid.b 2 ;\n");
}

TEST_F(MarisaLexiconTest, DamagedFiles) {
  LogCapture log;
  // Every cut of the body fails cleanly.
  for (size_t size = 32; size < file_.size(); size += 3) {
    Source cut(Kind::kMemory, file_.substr(0, size));
    EXPECT_EQ(LoadLexicon(cut.get()), nullptr) << size;
  }
  EXPECT_THAT(log.Errors(),
              HasSubstr("Failed to load type 4 (compressed_spellings_marisa) "
                        "lexicon"));
  log.Clear();
  // The content is intact here; the loader refuses it only because the resource is not in memory.
  Source stdio(Kind::kStdio, file_);
  EXPECT_EQ(LoadLexicon(stdio.get()), nullptr);
  // The unsupported format leads to two messages, one from ReadType and one from LoadLexicon, so
  // the list below has three in all.
  Source six(Kind::kMemory, "DUVEDURO_ZIVA lexicon\nFormat 06\n");
  EXPECT_EQ(LoadLexicon(six.get()), nullptr);
  EXPECT_THAT(log.Texts(),
              ElementsAre("Lexicons must be loaded from persistent memory "
                          "mapped resources",
                          "Lexicon cannot be parsed: Unsupported format "
                          "\"06\"",
                          "Bad lexicon (bad type - invalid or obsolete)!"));
}

TEST(LexiconHeaderTest, ReadType) {
  struct Case {
    const char* text;
    int type;
    int64 position;  // After the call; -1 when not checked.
    // Null when the log is not checked.
    const char* error;
  };
  // A text lexicon leaves the position at 0, while a trie header is consumed: 32 characters for
  // the two-line form and 36 for the one-line form with its final space. Blank space before
  // "header:" is accepted, but a comment before it or a missing space after the colon is not. The
  // format number is compared as text, so "5" does not stand for "05".
  const Case cases[] = {
      {"header: \"CombinedLexicon\"\nw {}", COMBINED, 0, nullptr},
      {"\n\n  header:   \"CombinedLexicon\"", COMBINED, 0, nullptr},
      {"# comment\nheader: \"CombinedLexicon\"", UNDEFINED, -1,
       "Bad Header in lexicon file"},
      {"header:\"CombinedLexicon\"", UNDEFINED, -1,
       "Bad Header in lexicon file"},
      {"DUVEDURO_ZIVA lexicon\nFormat 05\nxxxx", COMPRESSED_SPELLINGS_MARISA,
       32, nullptr},
      {"DrennickCorvFile Lexicon Version 05 ", COMPRESSED_SPELLINGS_MARISA, 36,
       nullptr},
      {"DUVEDURO_ZIVA lexicon\nFormat 5\n", UNDEFINED, -1,
       "Lexicon cannot be parsed: Unsupported format \"5\""},
      {"DUVEDURO_ZIVA dictionary\nFormat 05\n", UNDEFINED, -1,
       "File is not a lexicon file"},
      {"DUVEDURO_ZIVA lexicon\nFormet 05\n", UNDEFINED, -1,
       "Bad Header in lexicon file, expected 'Format' field"},
      {"", UNDEFINED, -1, "Bad Header in lexicon file"},
  };
  for (const Case& c : cases) {
    Source source(Kind::kMemory, c.text);
    LogCapture log;
    EXPECT_EQ(Lexicon::ReadType(source.get(), false), c.type) << c.text;
    if (c.position >= 0) {
      EXPECT_EQ(source->Tell(), c.position) << c.text;
    }
    if (c.error != nullptr) {
      EXPECT_THAT(log.Texts(), ElementsAre(c.error)) << c.text;
    }
  }
  EXPECT_EQ(LexiconTypeToString(2), "undefined or obsolete!");
  EXPECT_EQ(LexiconTypeToString(-1), "undefined or obsolete!");

  // With true as the second argument the position returns to 0, unlike the ReadType calls above,
  // which leave it behind a trie header.
  Source rewound(Kind::kMemory, "DUVEDURO_ZIVA lexicon\nFormat 09\n");
  EXPECT_TRUE(Lexicon::CheckHeader(rewound.get(), true));
  EXPECT_EQ(rewound->Tell(), 0);
}

// --- Pronunciation coding.

TEST(PronunciationCoderTest, PhoneSetLimit) {
  std::string list;
  // Makes 252 distinct phones, "p0" to "p251". Adding "." still fits, but adding "q" does not, so
  // "." does not take up a place as an ordinary phone would.
  for (int i = 0; i < 252; ++i) list += " \"p" + std::to_string(i) + "\"";
  PronunciationCharMapping mapping;
  EXPECT_TRUE(mapping.Init(
      *Params("phone_defs.all_with_stress {" + list + " \".\" } ;"), 5));
  LogCapture log;
  PronunciationCharMapping too_big;
  EXPECT_FALSE(too_big.Init(
      *Params("phone_defs.all_with_stress {" + list + " \"q\" } ;"), 5));
  // A tree without a phone list fails as well, with its own message, the second one expected
  // below.
  EXPECT_FALSE(too_big.Init(TreeMap(), 5));
  EXPECT_THAT(log.Texts(), ElementsAre("Phoneset is too big!",
                                       "Failed to construct phone mapping!"));
}

TEST(PronunciationCoderTest, Variants) {
  CombinedLexicon lexicon;
  ASSERT_TRUE(lexicon.AddEntryFromText(
      "id: \"w\" p { id: \"0\" v: \"a  b\" } p { id: \"1\" v: \"c d\" } c: "
      "\"\""));
  MarisaPronunciationCoder coder;
  std::map<std::string, uint32> ids;
  ASSERT_TRUE(coder.Build(
      *Params("phone_defs.all_with_stress { \"a\" \"b\" \"c\" \"d\" } ;"),
      lexicon, 5, &ids));
  const uint32 key = ids.at("w");
  std::vector<std::string> phones;
  ASSERT_TRUE(coder.GetPronunciation(key, 0, false, &phones));
  // With false the coder keeps the "|" that divides this variant from the next. The last variant
  // has none, so "c d" comes out the same either way.
  EXPECT_THAT(phones, ElementsAre("a", "b", "|"));
  phones.clear();
  ASSERT_TRUE(coder.GetPronunciation(key, 0, true, &phones));
  EXPECT_THAT(phones, ElementsAre("a", "b"));
  phones.clear();
  ASSERT_TRUE(coder.GetPronunciation(key, 1, false, &phones));
  EXPECT_THAT(phones, ElementsAre("c", "d"));
  LogCapture log;
  // The word has variants 0 and 1, so 2 is the first invalid number.
  EXPECT_FALSE(coder.GetPronunciation(key, 2, false, &phones));
  // The coder was built from a single word, so a key 99 higher belongs to nothing.
  EXPECT_FALSE(coder.GetPronunciation(key + 99, 0, false, &phones));
  EXPECT_THAT(log.Texts(),
              ElementsAre(HasSubstr("Invalid variant ID 2 specified (overall "
                                    "2 variants found)!"),
                          HasSubstr("Failed to restore key for word ID")));

  const std::string block =
      Saved([&](tts::FileResource* f) { return coder.Save(f); });
  EXPECT_EQ(block.size(), coder.SerializedSize());
  // The coder on its own can be read from a stdio resource, while LoadLexicon accepts only memory.
  Source source(Kind::kStdio, block);
  MarisaPronunciationCoder loaded;
  ASSERT_TRUE(loaded.Load(source.get()));
  phones.clear();
  ASSERT_TRUE(loaded.GetPronunciation(key, 1, true, &phones));
  EXPECT_THAT(phones, ElementsAre("c", "d"));

  CombinedLexicon unknown;
  ASSERT_TRUE(
      unknown.AddEntryFromText("id: \"w\" p { id: \"0\" v: \"z\" } c: \"\""));
  // The phone "z" is not in the phone set, and one phone that cannot be encoded fails the whole
  // build.
  EXPECT_FALSE(coder.Build(*Params("phone_defs.all_with_stress { \"a\" } ;"),
                           unknown, 5, &ids));
}

// --- Word ids named by the parameters.

TEST(ParamsWordIdExtractorTest, Paths) {
  // A list is split at spaces, so "a  b" gives two ids and "" gives none, while the single value
  // "c d" stays one id. Naming "sets" takes in the whole subtree below it, where the number 5 is
  // passed over. "skip" is excluded, but excluding "sil" has no effect, as the result still
  // contains it.
  std::unique_ptr<TreeMap> params = Params(
      "text_norm.all_explicit_wordids { \"lists.words\" \"sets\" } ; "
      "text_norm.exclude_wordids { \"skip\" \" sil\" \"sil\" } ; "
      "lists.words { \"a  b\" \"\" \"skip\" } ; sets.inner.x \"c d\" ; "
      "sets.n 5 ; sets.list { \"e\" } ; num 3 ;");
  std::set<std::string> ids;
  ASSERT_TRUE(ParamsWordIdExtractor(params.get()).Extract(&ids));
  EXPECT_THAT(ids, ElementsAre("a", "b", "c d", "e", "sil"));

  std::set<std::string> only_sil;
  // The tree made by Params lives until the end of this statement, so Extract has to be called
  // within it.
  ASSERT_TRUE(ParamsWordIdExtractor(
                  Params("text_norm.all_explicit_wordids { } ;").get())
                  .Extract(&only_sil));
  EXPECT_THAT(only_sil, ElementsAre("sil"));

  LogCapture log;
  std::set<std::string> none;
  // The path "num.x" tries to step below "num", which holds the plain value 3, and this fails
  // instead of being skipped.
  EXPECT_FALSE(ParamsWordIdExtractor(
                   Params("text_norm.all_explicit_wordids { \"num.x\" } ; "
                          "num 3 ;")
                       .get())
                   .Extract(&none));
  // Leaving out text_norm.all_explicit_wordids is an error, unlike the empty list above, which
  // yields "sil".
  EXPECT_FALSE(ParamsWordIdExtractor(Params("num 3 ;").get()).Extract(&none));
  EXPECT_THAT(log.Errors(),
              HasSubstr("Can't access atomic value \"num\" as a feature"));
  EXPECT_THAT(log.Errors(),
              HasSubstr("Text normalization configuration not loaded!"));
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
