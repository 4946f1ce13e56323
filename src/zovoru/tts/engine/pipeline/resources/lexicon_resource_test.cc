/*
 * Exercises phonology and lexicon resources end to end: the fixture registers small files,
 * resource definitions built as text load them into a manager, and the results are read back
 * through GetResource or GetLexicon. A phonology has to be loaded before a lexicon that refers to
 * it, so the lexicon cases begin with that step. The cases with thousands of entries check results
 * that must hold at scale: which words survive, how short an error record stays, and how much
 * memory a padded file costs.
 */
#include "zovoru/tts/engine/pipeline/resources/lexicon_resource.h"

#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/log_records_testutil.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"
#include "zovoru/tts/engine/phonology/base/phonology_testutil.h"
#include "zovoru/tts/engine/phonology/lexicon/binary_lexicon.h"
#include "zovoru/tts/engine/phonology/lexicon/flexible_lexicon.h"
#include "zovoru/tts/engine/phonology/pron_generation/pronunciation_generator.h"
#include "zovoru/tts/engine/pipeline/resources/phonology_resource.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing_util::LoadDef;
using testing_util::TestFiles;

const char kLexicon[] = R"(header: "CombinedLexicon" legal_vowels: "a1 e1"
w { id: "sat" c: "" p { id: "en-US.0" v: "s a1 t" } s { id: "en.0" v: "sat" } }
)";

class ResourceTest : public ::testing::Test {
 protected:
  // Files are registered under "voice/", while the definitions name them without it; the loader
  // joins the two, so log records show the full "voice/..." path.
  void SetUp() override {
    files_.Add("voice/phonology.txt", testing_util::TinyPhonologyText());
    // One more definition of "sil" after the tiny phonology's own text makes a file that still
    // parses but that Phonology::Init must refuse.
    files_.Add("voice/bad_phonology.txt",
               std::string(testing_util::TinyPhonologyText()) +
                   "phoneme_def { name: \"sil\" }");
    files_.Add("voice/lexicon.txt", kLexicon);
    files_.Add("voice/unknown.bin", "DUVEDURO_ZIVA lexicon\nFormat 09\n");
  }

  // Registers the phonology in mgr_ under `name`, which is what a later phonology_ref has to give.
  Res LoadPhonology(const std::string& name, const std::string& path) {
    return LoadDef(name, "Phonology",
                   "[zovoru.tts.DataSourceParams.id] { path: '" + path + "' }",
                   &mgr_);
  }
  // The resource name is fixed because GetLexicon looks up no other. `source` is pasted into the
  // params as it stands, so an empty string gives params without a data source.
  Res LoadLexicon(const std::string& phonology, const std::string& source) {
    return LoadDef("combined_lexicon", "LexiconResource",
                   "[zovoru.tts.LexiconResourceParams.id] { phonology_ref: '" +
                       phonology + "' " + source + " }",
                   &mgr_);
  }

  // Declared before mgr_ and therefore destroyed after it, so the manager goes while the files are
  // still registered.
  TestFiles files_;
  vrella::ResourceManager mgr_;
};

TEST_F(ResourceTest, PhonologyResource) {
  ASSERT_TRUE(LoadPhonology("phonology", "phonology.txt").ok());
  const Phonology* phonology = nullptr;
  ASSERT_TRUE(mgr_.GetResource("phonology", &phonology).ok());
  EXPECT_EQ(phonology->locale(), "en-US");
  EXPECT_EQ(phonology->GetPhoneId("t"), 8);

  ::testing::internal::CaptureStderr();
  const Res bad = LoadPhonology("bad", "bad_phonology.txt");
  ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(bad.ok());
  EXPECT_THAT(bad.message(), HasSubstr("Failed to initialize phonology"));
  // The language and region codes name every word's pronunciation: codes
  // up to the bound load, longer ones are refused with their size.
  const size_t most = kMaxPhonologyCodeBytes;
  for (const char* field : {"language", "region"}) {
    // The sizes are the last one accepted (64), the first one refused (65) and one far beyond the
    // bound (1048576).
    for (const size_t bytes : {most, most + 1, size_t{1} << 20}) {
      SCOPED_TRACE(std::string(field) + " " + std::to_string(bytes));
      std::string text = testing_util::TinyPhonologyText();
      const std::string given = std::string(field) + ": \"";
      // Swaps the quoted value in place. For `language: "en"`, `given` is the 11 characters up to
      // and including the opening quote, `end` is the closing quote, and the 2 characters between
      // them are replaced by `bytes` times 'x'.
      const size_t at = text.find(given);
      ASSERT_NE(at, std::string::npos);
      const size_t end = text.find('"', at + given.size());
      text.replace(at + given.size(), end - at - given.size(),
                   std::string(bytes, 'x'));
      // A name such as "language65" keeps each case's file and resource apart from the others in
      // the shared manager.
      const std::string name = std::string(field) + std::to_string(bytes);
      files_.Add("voice/" + name + ".txt", text);
      const Res res = LoadPhonology(name, name + ".txt");
      if (bytes <= most) {
        EXPECT_TRUE(res.ok()) << res.message();
        continue;
      }
      // Compared in full, so the message must state the size of the code without repeating the
      // code itself, which here may be a megabyte long.
      EXPECT_EQ(res.message(),
                "Failed to initialize phonology: its " + std::string(field) +
                    " code takes " + std::to_string(bytes) +
                    " bytes, more than the " + std::to_string(most) +
                    " that it may take (every word's pronunciation is named "
                    "by it)");
    }
  }

  // The params carry an extension, but of another resource's type, so the load must stop before
  // any file is looked for.
  const Res wrong = LoadDef("wrong", "Phonology",
                            "[zovoru.tts.LexiconResourceParams.id] {}", &mgr_);
  EXPECT_THAT(wrong.message(),
              HasSubstr("Invalid params: expected DataSourceParams"));
}

TEST_F(ResourceTest, TextAndBinaryLexiconsLoadAlike) {
  ASSERT_TRUE(LoadPhonology("phonology", "phonology.txt").ok());
  // A binary lexicon built from the same words.
  const Phonology* phonology = nullptr;
  ASSERT_TRUE(mgr_.GetResource("phonology", &phonology).ok());
  // The binary file is made in steps: the text is parsed into a proto, the proto fills a
  // FlexibleLexicon, and BinaryLexicon converts that against the phonology. Both formats thus come
  // from kLexicon, and a difference between them can only arise in conversion or loading.
  FlexibleLexicon source;
  LexiconProto proto = testing_util::ParseText<LexiconProto>(kLexicon);
  ASSERT_TRUE(source.InitFromProto(proto));
  BinaryLexicon binary(phonology);
  ASSERT_TRUE(binary.BuildFromLexicon(source));
  const std::string path = ::testing::TempDir() + "/lexicon_resource.bin";
  {
    // The block destroys the writing file before the same path is opened for reading.
    std::unique_ptr<SimpleFileResource> out(
        SimpleFileResource::Create(path, 1));
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(binary.Save(out.get()));
  }
  std::string bytes;
  {
    std::unique_ptr<SimpleFileResource> in(SimpleFileResource::Create(path, 0));
    in->ReadToString(&bytes, -1);
  }
  std::remove(path.c_str());
  files_.Add("voice/lexicon.bin", bytes);

  for (const char* file : {"lexicon.txt", "lexicon.bin"}) {
    // Both passes define "combined_lexicon", so each gets a manager of its own; otherwise the
    // second lookup could be answered by the first pass's lexicon. The phonology is copied in
    // because the pointer from mgr_ is only borrowed.
    vrella::ResourceManager mgr;
    mgr.AddResource("phonology", new Phonology(*phonology));
    ASSERT_TRUE(LoadDef("combined_lexicon", "LexiconResource",
                        std::string("[zovoru.tts.LexiconResourceParams.id] { "
                                    "phonology_ref: 'phonology' data_source "
                                    "{ path: '") +
                            file + "' } }",
                        &mgr)
                    .ok())
        << file;
    const Lexicon* lexicon = GetLexicon(&mgr);
    ASSERT_NE(lexicon, nullptr);
    LexicalWord word;
    ASSERT_TRUE(lexicon->GetWord("sat", &word)) << file;
    // The word was written with the pronunciation id "en-US.0" and is asked for here as "default";
    // both formats have to resolve that alike.
    EXPECT_EQ(word.pronunciation("default").ToString(), "s a1 t");
  }
}

TEST_F(ResourceTest, ManyForeignPhonemesAndClusters) {
  // Every piece of every foreign cluster is looked up among as many foreign
  // phonemes; one piece that none of them names refuses the file.
  const int kCount = 20000;
  std::string phonemes;
  std::string clusters;
  for (int i = 0; i < kCount; ++i) {
    const std::string name = "f" + std::to_string(i);
    phonemes += "foreign_phoneme_def { name: \"" + name + "\" }\n";
    clusters += "foreign_onset { group: \"" + name + " x\" }\n";
  }
  const std::string good =
      testing_util::TinyPhonologyText() + phonemes + clusters;
  files_.Add("voice/foreign.txt", good);
  // Only "unlisted" is unknown here, as f7 is defined above, yet the expected record quotes the
  // whole group.
  files_.Add("voice/foreign_bad.txt",
             good + "foreign_coda { group: \"f7 unlisted\" }\n");
  ASSERT_TRUE(LoadPhonology("foreign", "foreign.txt").ok());
  const Phonology* phonology = nullptr;
  ASSERT_TRUE(mgr_.GetResource("foreign", &phonology).ok());
  EXPECT_TRUE(phonology->IsForeignPhoneme("f19999"));
  // The loop defines only the names f0 to f19999, so "x" must come from the tiny phonology. Every
  // generated cluster relies on it.
  EXPECT_TRUE(phonology->IsForeignPhoneme("x"));
  EXPECT_FALSE(phonology->IsForeignPhoneme("t"));
  // A group lists alternatives for one position, so "f123" alone matches the cluster whose group
  // is "f123 x".
  EXPECT_TRUE(phonology->IsLegalOnset({"f123"}, true));

  ::testing::internal::CaptureStderr();
  const Res bad = LoadPhonology("foreign_bad", "foreign_bad.txt");
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(bad.ok());
  EXPECT_THAT(log, HasSubstr("illegal foreign phonemes: f7 unlisted"));
}

TEST_F(ResourceTest, TextLexiconDropsWordsWithoutTheLocale) {
  // Many words of one spelling without a pronunciation of the phonology's
  // locale, between words that have one: those go, in one pass.
  const int kCount = 20000;
  std::string text = "header: \"CombinedLexicon\" legal_vowels: \"a1 e1\"\n";
  for (int i = 0; i < kCount; ++i) {
    // Only 0, 1000, ... 19000 get the phonology's locale: 20 words stay and 19980 go.
    const std::string locale = i % 1000 == 0 ? "en-US" : "en-GB";
    char id[16];
    // Zero padding gives every id six characters, so alphabetical and numeric order agree, and an
    // id with its terminator fits the 16 bytes.
    std::snprintf(id, sizeof(id), "w%05d", i);
    text += std::string("w { id: \"") + id + "\" c: \"\" p { id: \"" + locale +
            ".0\" v: \"s a1 t\" } s { id: \"en.0\" v: \"sat\" } }\n";
  }
  files_.Add("voice/one_spelling.txt", text);
  ASSERT_TRUE(LoadPhonology("phonology", "phonology.txt").ok());
  ASSERT_TRUE(
      LoadLexicon("phonology", "data_source { path: 'one_spelling.txt' }")
          .ok());
  const Lexicon* lexicon = GetLexicon(&mgr_);
  ASSERT_NE(lexicon, nullptr);
  EXPECT_EQ(lexicon->NumWords(), kCount / 1000);
  std::vector<LexicalWord> words;
  ASSERT_TRUE(lexicon->GetWordsFromSpelling("sat", &words));
  ASSERT_EQ(words.size(), static_cast<size_t>(kCount / 1000));
  // The survivors must keep their relative order after the removal: words[1] is "w01000" and
  // words[19] is "w19000".
  for (size_t i = 0; i < words.size(); ++i) {
    char id[16];
    std::snprintf(id, sizeof(id), "w%05d", static_cast<int>(i * 1000));
    EXPECT_EQ(words[i].id(), id);
  }
  EXPECT_FALSE(lexicon->HasWord("w00001"));
}

TEST_F(ResourceTest, LexiconFailures) {
  ASSERT_TRUE(LoadPhonology("phonology", "phonology.txt").ok());
  // The phonology lookup comes first in Build, so this fails although the lexicon file itself is
  // good.
  EXPECT_FALSE(
      LoadLexicon("missing", "data_source { path: 'lexicon.txt' }").ok());
  ::testing::internal::CaptureStderr();
  Res res = LoadLexicon("phonology", "");
  EXPECT_THAT(res.message(), HasSubstr("Failed to open lexicon data source"));
  // This file opens, so the failure moves on to the loading step: its content matches no known
  // lexicon type.
  res = LoadLexicon("phonology", "data_source { path: 'unknown.bin' }");
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(res.message(), HasSubstr("Failed to load lexicon"));
  EXPECT_THAT(log, HasSubstr("Failed to read lexicon type!"));
  ::testing::internal::CaptureStderr();
  // None of the failed loads may leave a "combined_lexicon" behind, so this call fails at the
  // lookup, while the next one fails at the check for a null manager.
  EXPECT_EQ(GetLexicon(&mgr_), nullptr);
  EXPECT_EQ(GetLexicon(nullptr), nullptr);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("Failed to find resource manager!"));
}

// A text lexicon that does not parse is refused with one short record of
// why, whatever its size: the first missing fields and their count, or the
// first syntax error and the count of the others; a valid one still loads.
TEST_F(ResourceTest, TextLexiconFailuresGiveOneShortRecord) {
  ASSERT_TRUE(LoadPhonology("phonology", "phonology.txt").ok());
  const std::string header =
      "header: \"CombinedLexicon\" legal_vowels: \"a1 e1\"\n";
  std::string empty_entries = header;
  // Each "w{}" lacks both id and c, so 50000 entries give the 100000 missing fields of the
  // expected record, which spells out only the first three.
  for (int i = 0; i < 50000; ++i) empty_entries += "w{}";
  std::string bad_lines = header;
  for (int i = 0; i < 1000; ++i) bad_lines += "w { id: }\n";
  const struct {
    std::string name;
    std::string text;
    std::string record;  // its start, after the lexicon's path and ": "
  } cases[] = {
      {"empty_entries.txt", empty_entries,
       "missing required fields: w[0].id, w[0].c, w[1].id (100000 in all)"},
      {"bad_lines.txt", bad_lines, "2:9: "},
      {"half.txt", std::string(kLexicon).substr(0, 60), "2:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    files_.Add("voice/" + c.name, c.text);
    ::testing::internal::CaptureStderr();
    const Res res =
        LoadLexicon("phonology", "data_source { path: '" + c.name + "' }");
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(res.ok());
    // The reader's record, then the lexicon loader's.
    const std::vector<std::string> errors = base_logging::ErrorTexts(log);
    ASSERT_EQ(errors.size(), 2u) << log;
    EXPECT_THAT(errors[0], StartsWith("Error in reading lexicon voice/" +
                                      c.name + ": " + c.record));
    // The limit is the same for every case, although the first text alone is over 150000 bytes
    // long.
    EXPECT_LT(errors[0].size(), 400u);
    EXPECT_EQ(errors[1], "Failed to load lexicon!");
  }
  // The same manager and resource name must still accept a good file after three refused ones.
  ASSERT_TRUE(
      LoadLexicon("phonology", "data_source { path: 'lexicon.txt' }").ok());
  ASSERT_NE(GetLexicon(&mgr_), nullptr);
}

// The syllabifier, stress assigner and checker of a generator built over a
// phonology share its one record, read without the fields the schema does
// not know: a phonology file padded with many empty records of a known
// number costs no more than the plain file, however many parts hold it.
TEST_F(ResourceTest, PhonologyRecordIsSharedWithoutUnknownFields) {
  PhonologyDefinitions definitions =
      testing_util::ParseText<PhonologyDefinitions>(
          testing_util::TinyPhonologyText());
  std::string bytes;
  ASSERT_TRUE(definitions.SerializeToString(&bytes));
  // Field 19 (max_onset_order, an integer) as empty length-delimited
  // records: unknown fields of a string each to the parser.
  std::string padded = bytes;
  // The tag is 19 * 8 + 2 = 154, where 2 is the length-delimited wire type; as a varint that is 9a
  // 01, and the 00 is a length of zero. The explicit count of 3 is needed because the literal
  // contains a NUL. The padding comes to 300000 bytes.
  for (int i = 0; i < 100000; ++i) padded += std::string("\x9a\x01\x00", 3);
  files_.Add("voice/padded.pb", padded);
  // Taken after the strings and the file are in place, so the difference covers what the load
  // leaves allocated, not the test's own data or the memory freed again during parsing.
  const size_t before = mallinfo2().uordblks;
  ASSERT_TRUE(LoadPhonology("padded", "padded.pb").ok());
  const size_t held = mallinfo2().uordblks - before;
  // The allowance grows with the plain record, not the padded one. At a few dozen bytes each,
  // 100000 padding records kept in memory would take megabytes and exceed it.
  EXPECT_LT(held, bytes.size() * 40 + (64 << 10));
  const Phonology* phonology = nullptr;
  ASSERT_TRUE(mgr_.GetResource("padded", &phonology).ok());
  EXPECT_EQ(phonology->definitions().unknown_fields().field_count(), 0);
  EXPECT_EQ(phonology->GetPhoneId("t"), 8);

  // Parts built over the phonology share its record.
  Syllabify syllabifier;
  ASSERT_TRUE(syllabifier.Init(phonology->shared_definitions()));
  DefaultStressAssigner stress;
  ASSERT_TRUE(stress.Init(phonology->shared_definitions()));
  // Addresses are compared rather than contents: equal contents would also pass if each part held
  // a copy.
  EXPECT_EQ(&syllabifier.definitions(), &phonology->definitions());
  const Phonology copy(*phonology);
  EXPECT_EQ(&copy.definitions(), &phonology->definitions());
  // A record handed over by reference is copied, without unknown fields.
  PhonologyDefinitions with_unknown;
  ASSERT_TRUE(with_unknown.ParseFromString(padded));
  // Makes sure that the plain parser did keep the padding; without it the last expectation would
  // hold even if Init dropped nothing.
  ASSERT_GT(with_unknown.unknown_fields().field_count(), 0);
  Phonology own;
  ASSERT_TRUE(own.Init(with_unknown));
  EXPECT_EQ(own.definitions().unknown_fields().field_count(), 0);
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
