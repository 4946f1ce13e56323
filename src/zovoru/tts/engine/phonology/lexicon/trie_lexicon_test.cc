// Binary and compressed lexicons and the pronunciation coding under them:
// built from a small flexible lexicon, saved, and read back from memory.
#include <google/protobuf/text_format.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"
#include "zovoru/tts/engine/phonology/base/phonology_testutil.h"
#include "zovoru/tts/engine/phonology/lexicon/binary_lexicon.h"
#include "zovoru/tts/engine/phonology/lexicon/compressed_lexicon.h"
#include "zovoru/tts/engine/phonology/lexicon/flexible_lexicon.h"
#include "zovoru/tts/engine/phonology/lexicon/utils/pronunciation_coder.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
typedef MemoryFileResourceImpl<SimpleFileResource> MemoryFile;

// "read" is written by three words (two sounding alike), "ab" and "ab1"
// would collide without the separator of spelling keys.
const char kSource[] = R"(header: "CombinedLexicon"
legal_vowels: "a1 e1 i1 a0 e0 i0 a2 e2"
w { id: "read_now" c: "" p { id: "en-US.0" v: "l i1 d" } s { id: "en.0" v: "read" } }
w { id: "read_past" c: "" p { id: "en-US.0" v: "l e1 d" } s { id: "en.0" v: "read" } }
w { id: "read_red" c: "" p { id: "en-US.0" v: "l e1 d" } s { id: "en.0" v: "read" } }
w { id: "ab_one" c: "" p { id: "en-US.0" v: "a1 t" } s { id: "en.0" v: "ab" }
    syn: CONTENT }
w { id: "ab_two" c: "" p { id: "en-US.10" v: "t a1" } p { id: "en-US.2" v: "d a0 . s e1 n" }
    s { id: "en.0" v: "ab" } syn: FUNCTION }
w { id: "ab1" c: "" p { id: "en-US.0" v: "n a1" } s { id: "en.0" v: "ab1" } }
)";

// Gives each test a tiny phonology and the source lexicon above, and takes lexicons through a file
// and back. The lexicons are given a pointer to phonology_ and, once loaded, may read from buffer_
// through file_, so they must not outlive the fixture.
class TrieLexiconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(phonology_.Init(testing_util::TinyDefinitions()));
    LexiconProto proto;
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(kSource, &proto));
    ASSERT_TRUE(source_.InitFromProto(proto));
    path_ = ::testing::TempDir() + "/trie_lexicon_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  void TearDown() override { std::remove(path_.c_str()); }

  template <typename L>
  std::string SaveToBytes(const L& lexicon) {
    {
      std::unique_ptr<SimpleFileResource> out(
          SimpleFileResource::Create(path_, 1));
      EXPECT_NE(out, nullptr);
      EXPECT_TRUE(lexicon.Save(out.get()));
    }
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Loads `bytes` placed at an odd address.
  template <typename L>
  std::unique_ptr<L> LoadAtOddOffset(const std::string& bytes) {
    // One byte in front shifts the whole image, so the loader cannot count on aligned fields. Both
    // members are replaced by the next call, and a lexicon from an earlier call must be gone by
    // then, as it may still read from them.
    buffer_ = "x" + bytes;
    file_.reset(new MemoryFile(buffer_.data() + 1, bytes.size()));
    std::unique_ptr<L> lexicon(new L(&phonology_));
    if (!lexicon->Load(file_.get())) return nullptr;
    return lexicon;
  }

  std::vector<std::string> Ids(const std::vector<LexicalWord>& words) {
    std::vector<std::string> ids;
    for (const LexicalWord& word : words) ids.push_back(word.id());
    return ids;
  }

  Phonology phonology_;
  FlexibleLexicon source_;
  std::string path_;
  std::string buffer_;
  std::unique_ptr<MemoryFile> file_;
};

TEST_F(TrieLexiconTest, CoderKeysAndDecoding) {
  MarisaPronunciationCoder coder;
  std::map<std::string, uint32> keys;
  // The map gets a key for each word id. The syntax code base is the number of phones plus one,
  // here 16 + 1; a word's syntax is added to it to make one byte of the key.
  ASSERT_TRUE(coder.Build(phonology_, source_, kLexiconTrieFlags, &keys));
  // 5 consonants, 8 legal vowels, ".", "|", "sil".
  EXPECT_EQ(coder.SyntaxCodeBase(), 17);
  // A key stands for pronunciations and syntax together, not for a word: these two words agree in
  // both and share it.
  EXPECT_EQ(keys.at("read_past"), keys.at("read_red"));
  EXPECT_NE(keys.at("read_now"), keys.at("read_past"));
  std::vector<std::vector<std::string>> prons;
  int syntax;
  // Pronunciation ids are not part of the key; what survives is their order, which is that of
  // strings, where 10 comes before 2.
  ASSERT_TRUE(coder.Decode(keys.at("ab_two"), &prons, &syntax));
  EXPECT_EQ(syntax, LexiconProto::Entry::FUNCTION);
  // en-US.10 before en-US.2.
  EXPECT_THAT(prons, ElementsAre(ElementsAre("t", "a1"),
                                 ElementsAre("d", "a0", ".", "s", "e1", "n")));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(coder.Decode(1000, &prons, &syntax));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("Failed to restore key for word ID 1000"));

  // Variant 0 uses the bare spelling as its key. Later variants append a separator and their
  // number; without the separator, variant 1 of ab would have the key of ab1.
  EXPECT_EQ(MakeSpellingKey("read", 0), "read");
  // Two literals, because a hex escape takes in every hex digit that follows and would read \x1F1
  // as one character.
  EXPECT_EQ(MakeSpellingKey("ab", 1), std::string("ab\x1F"
                                                  "1"));
  EXPECT_NE(MakeSpellingKey("ab", 1), MakeSpellingKey("ab1", 0));
  // True for the empty string, as no character fails the test, so a caller that needs a number
  // must check for emptiness itself.
  EXPECT_TRUE(IsAllDigits(""));
  EXPECT_TRUE(IsAllDigits("0042"));
  EXPECT_FALSE(IsAllDigits("-1"));
  // 2^32 - 2 still comes through unchanged; anything too large becomes 2^32 - 1 instead of
  // wrapping to a key that may exist.
  EXPECT_EQ(ParseSaturatedUint32("4294967294"), 4294967294u);
  EXPECT_EQ(ParseSaturatedUint32("99999999999999999999999"), 4294967295u);
}

TEST_F(TrieLexiconTest, CoderRefusesWordsItCannotCode) {
  struct Case {
    const char* entry;
    const char* message;
  } cases[] = {
      {R"(w { id: "q" c: "" p { id: "en-US.0" v: "t i2" } s { id: "en.0" v: "q" } })",
       "Failed to lookup phone i2"},
  };
  for (const Case& c : cases) {
    FlexibleLexicon lexicon;
    LexiconProto proto;
    // The lexicon declares i2 as its own legal vowel and so accepts the word; the phonology given
    // to the coder has no such phone, and the refusal comes there.
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(
        std::string("header: \"x\" legal_vowels: \"i2\" ") + c.entry, &proto));
    ASSERT_TRUE(lexicon.InitFromProto(proto));
    MarisaPronunciationCoder coder;
    std::map<std::string, uint32> keys;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(coder.Build(phonology_, lexicon, kLexiconTrieFlags, &keys));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr(c.message));
  }
  // No pronunciation and syntax 0: no key to store.
  FlexibleLexicon lexicon;
  lexicon.SetLegalVowels(phonology_.legal_vowels());
  LexicalWord empty;
  empty.set_id("empty");
  empty.set_spelling("en.0", "e");
  lexicon.AddWord(empty);
  MarisaPronunciationCoder coder;
  std::map<std::string, uint32> keys;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(coder.Build(phonology_, lexicon, kLexiconTrieFlags, &keys));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("has no key"));
  // Silence without pronunciation keeps a one-byte key.
  empty.set_syntax(LexiconProto::Entry::SILENCE);
  // The id is the same, so this replaces the refused word; the same coder can build again after a
  // failure.
  lexicon.AddWord(empty);
  ASSERT_TRUE(coder.Build(phonology_, lexicon, kLexiconTrieFlags, &keys));
  std::vector<std::vector<std::string>> prons;
  int syntax;
  ASSERT_TRUE(coder.Decode(keys.at("empty"), &prons, &syntax));
  EXPECT_EQ(syntax, LexiconProto::Entry::SILENCE);
  // A word without pronunciations comes back as one empty pronunciation, not as none.
  EXPECT_THAT(prons, ElementsAre(ElementsAre()));
}

TEST_F(TrieLexiconTest, CoderRefusesSyntaxBytesThatWouldWrap) {
  PhonologyDefinitions defs = testing_util::TinyDefinitions();
  // 240 consonants more: 256 phones, too many for one byte.
  for (int i = 0; i < 240; ++i) {
    defs.add_phoneme_def()->set_name("c" + std::to_string(i));
  }
  Phonology big;
  ASSERT_TRUE(big.Init(defs));
  MarisaPronunciationCoder coder;
  std::map<std::string, uint32> keys;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(coder.Build(big, source_, kLexiconTrieFlags, &keys));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("Phoneset is too big!"));
  // 238 phones: FUNCTION (1) still fits, CONTENT... up to 16 = 255 - 239.
  Phonology near;
  defs = testing_util::TinyDefinitions();
  // 222 consonants on top of the 16 phones already there make 238, so syntax codes start at 239
  // and 16 is the last that fits: 239 + 16 = 255.
  for (int i = 0; i < 238 - 16; ++i) {
    defs.add_phoneme_def()->set_name("c" + std::to_string(i));
  }
  ASSERT_TRUE(near.Init(defs));
  LexicalWord letter = *source_.GetMutableWord("ab1");
  letter.set_syntax(LexiconProto::Entry::FOREIGN_LETTER);  // 15: 238+1+15
  FlexibleLexicon lexicon;
  lexicon.SetLegalVowels(near.legal_vowels());
  lexicon.AddWord(letter);
  EXPECT_TRUE(coder.Build(near, lexicon, kLexiconTrieFlags, &keys));
  // 239 + 17 = 256 would be 0 in a byte. AddWord below replaces the earlier entry, since the id is
  // unchanged.
  letter.set_syntax(17);  // 256: would wrap
  lexicon.AddWord(letter);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(coder.Build(near, lexicon, kLexiconTrieFlags, &keys));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("cannot be coded beside 238 phones"));
}

TEST_F(TrieLexiconTest, BinaryLexiconRoundTrip) {
  BinaryLexicon built(&phonology_);
  ASSERT_TRUE(built.BuildFromLexicon(source_));
  const std::string bytes = SaveToBytes(built);
  ASSERT_EQ(bytes.substr(0, 32), "DUVEDURO_ZIVA lexicon\nFormat 06\n");
  std::unique_ptr<BinaryLexicon> lexicon =
      LoadAtOddOffset<BinaryLexicon>(bytes);
  ASSERT_NE(lexicon, nullptr);
  EXPECT_EQ(lexicon->LongestSpellingLength(), 4);
  LexicalWord word;
  ASSERT_TRUE(lexicon->GetWord("ab_two", &word));
  // The format keeps the order of the pronunciations but not their ids: en-US.10 and en-US.2 come
  // back numbered 0 and 1.
  EXPECT_THAT(word.GetPronunciationIds(), ElementsAre("en-US.0", "en-US.1"));
  EXPECT_EQ(word.pronunciation("en-US.1").ToString(), "d a0 . s e1 n");
  // The source spelling was ab; a word looked up by id carries its id instead.
  EXPECT_EQ(word.spelling("en.0"), "ab_two");
  EXPECT_EQ(word.syntax(), LexiconProto::Entry::FUNCTION);
  std::vector<LexicalWord> words;
  ASSERT_TRUE(lexicon->GetWordsFromSpelling("read", &words));
  EXPECT_THAT(Ids(words), ElementsAre("read_now", "read_past", "read_red"));
  ASSERT_TRUE(lexicon->GetWordsFromSpelling("ab1", &words));
  EXPECT_THAT(Ids(words), ElementsAre("ab1"));
  ASSERT_TRUE(lexicon->GetWordsFromSpelling("ab", &words));
  EXPECT_THAT(Ids(words), ElementsAre("ab_one", "ab_two"));
  // Spelling keys are no word ids.
  EXPECT_FALSE(lexicon->GetWord("read?", &word));
  EXPECT_FALSE(lexicon->HasWord("read?"));
  EXPECT_TRUE(lexicon->HasSpelling("read"));
  EXPECT_FALSE(lexicon->HasSpelling(""));
  // GetWord answers silence although the source has no such word, yet HasWord denies it.
  ASSERT_TRUE(lexicon->GetWord("sil", &word));
  EXPECT_EQ(word.syntax(), LexiconProto::Entry::SILENCE);
  EXPECT_FALSE(lexicon->HasWord("sil"));
  // Two placeholders show that a miss leaves the list alone here, whereas the compressed lexicon
  // empties it.
  words.assign(2, LexicalWord());
  EXPECT_FALSE(lexicon->GetWordsFromSpelling("none", &words));
  EXPECT_EQ(words.size(), 2u);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(lexicon->NumWords(), -1);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("Unimplemented for binary lexicons!"));
}

TEST_F(TrieLexiconTest, CompressedLexiconRoundTrip) {
  CompressedLexicon built(&phonology_);
  std::map<std::string, uint32> keys;
  // The second argument lists ids that stay available by name; the third adds a spelling without
  // any word.
  ASSERT_TRUE(built.BuildFromLexicon(source_, {"read_past", "ab_two"}, {"gone"},
                                     &keys));
  const std::string bytes = SaveToBytes(built);
  ASSERT_EQ(bytes.substr(0, 32), "DUVEDURO_ZIVA lexicon\nFormat 05\n");
  std::unique_ptr<CompressedLexicon> lexicon =
      LoadAtOddOffset<CompressedLexicon>(bytes);
  ASSERT_NE(lexicon, nullptr);
  EXPECT_EQ(lexicon->LongestSpellingLength(), 4);
  std::vector<LexicalWord> words;
  // Variant 0 not fixed: every variant under its pronunciation key id.
  ASSERT_TRUE(lexicon->GetWordsFromSpelling("read", &words));
  // Words come back named by the decimal pronunciation key, so read_past and read_red can no
  // longer be told apart.
  const std::string now = std::to_string(keys.at("read_now"));
  const std::string past = std::to_string(keys.at("read_past"));
  EXPECT_THAT(Ids(words), ElementsAre(now, past, past));
  // Variant 0 not fixed, variant 1 fixed: both under key ids.
  ASSERT_TRUE(lexicon->GetWordsFromSpelling("ab", &words));
  EXPECT_EQ(words.size(), 2u);
  ASSERT_TRUE(lexicon->GetWordsFromSpelling("ab1", &words));
  EXPECT_THAT(Ids(words), ElementsAre(std::to_string(keys.at("ab1"))));
  LexicalWord word;
  // Found by name because its id was fixed; read_now below was not, and is reached only by its
  // key.
  ASSERT_TRUE(lexicon->GetWord("ab_two", &word));
  EXPECT_EQ(word.syntax(), LexiconProto::Entry::FUNCTION);
  EXPECT_EQ(word.num_pronunciations(), 2);
  ASSERT_TRUE(lexicon->GetWord(now, &word));
  EXPECT_EQ(word.pronunciation("default").ToString(), "l i1 d");
  EXPECT_FALSE(lexicon->GetWord("read_now", &word));
  EXPECT_TRUE(lexicon->HasSpelling("gone"));
  EXPECT_FALSE(lexicon->GetWordsFromSpelling("gone", &words));
  EXPECT_TRUE(words.empty());
  EXPECT_TRUE(lexicon->HasWord("sil"));
  EXPECT_FALSE(lexicon->HasWord(""));
  ::testing::internal::CaptureStderr();
  // Too large for 32 bits, the id saturates to 4294967295, a key that is not stored, rather than
  // wrapping to some other word.
  EXPECT_FALSE(lexicon->GetWord("99999999999999", &word));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("Failed to restore key for word ID 4294967295"));
}

TEST_F(TrieLexiconTest, CompressedLexiconRefusesAllDigitFixedIds) {
  CompressedLexicon lexicon(&phonology_);
  std::map<std::string, uint32> keys;
  ::testing::internal::CaptureStderr();
  // GetWord reads an all-digit id as a pronunciation key, so a fixed id of that form could not be
  // told from one. It is refused even though no source word has it.
  EXPECT_FALSE(lexicon.BuildFromLexicon(source_, {"1234"}, {}, &keys));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("is all digits"));
}

TEST_F(TrieLexiconTest, EachReaderRefusesTheOtherFormat) {
  BinaryLexicon binary(&phonology_);
  ASSERT_TRUE(binary.BuildFromLexicon(source_));
  CompressedLexicon compressed(&phonology_);
  std::map<std::string, uint32> keys;
  ASSERT_TRUE(compressed.BuildFromLexicon(source_, {}, {}, &keys));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(LoadAtOddOffset<CompressedLexicon>(SaveToBytes(binary)), nullptr);
  EXPECT_EQ(LoadAtOddOffset<BinaryLexicon>(SaveToBytes(compressed)), nullptr);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("Wrong type of lexicon!"));
}

// Little-endian, whatever the host's byte order and the alignment: going from the highest byte
// down, 01 02 00 00 gives 2 * 256 + 1 = 513. The cast keeps bytes from 0x80 up from being
// sign-extended.
uint32 ReadU32(const std::string& bytes, size_t at) {
  uint32 value = 0;
  for (int i = 3; i >= 0; --i) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

// Marks the trie images of the dictionary blob at *at and moves past it.
void SkipDictionary(const std::string& bytes, size_t* at,
                    std::vector<bool>* image) {
  const uint32 size = ReadU32(bytes, *at);
  *at += 4;
  // Only the image is marked. The size field before it and the padding after it stay open to
  // corruption: a size of 5 is followed by 3 bytes, a size of 8 by none.
  for (uint32 i = 0; i < size; ++i) (*image)[*at + i] = true;
  *at += size + (4 - size % 4) % 4;
}

// A packed array is 16 bytes, a 32-bit count and that many 8-byte units; a count of 3 makes 16 + 4
// + 24 = 44 bytes.
void SkipPackedArray(const std::string& bytes, size_t* at) {
  *at += 16 + 4 + 8 * static_cast<size_t>(ReadU32(bytes, *at + 16));
}

// The bytes of a saved lexicon that lie inside trie images. The trie
// library does not check the inside of an image it maps, so the sweep
// below corrupts everything else: sizes, counts, packed values, padding.
std::vector<bool> TrieImageBytes(const std::string& bytes, bool compressed) {
  std::vector<bool> image(bytes.size(), false);
  size_t at = 32;
  // This walk repeats the saved layout: for compressed lexicons three groups of a 4-byte field, a
  // dictionary and a packed array, then four dictionaries; for binary ones three dictionaries. A
  // change of layout must be followed here, or the wrong bytes are spared. What comes after the
  // last dictionary stays unmarked.
  if (compressed) {
    for (int i = 0; i < 3; ++i) {
      at += 4;
      SkipDictionary(bytes, &at, &image);
      SkipPackedArray(bytes, &at);
    }
    for (int i = 0; i < 4; ++i) SkipDictionary(bytes, &at, &image);
  } else {
    for (int i = 0; i < 3; ++i) SkipDictionary(bytes, &at, &image);
  }
  return image;
}

// Every truncation and a sweep of corrupted bytes is refused or answers
// lookups without reading outside the file.
TEST_F(TrieLexiconTest, TruncatedAndCorruptedFiles) {
  BinaryLexicon binary(&phonology_);
  ASSERT_TRUE(binary.BuildFromLexicon(source_));
  CompressedLexicon compressed(&phonology_);
  std::map<std::string, uint32> keys;
  ASSERT_TRUE(compressed.BuildFromLexicon(source_, {"ab_two"}, {"x"}, &keys));
  const std::string files[] = {SaveToBytes(binary), SaveToBytes(compressed)};
  ::testing::internal::CaptureStderr();
  for (int kind = 0; kind < 2; ++kind) {
    const std::string& bytes = files[kind];
    // Every proper prefix, the empty one included, must be refused. The formats end with the
    // longest spelling length, so even a file short by one byte lacks something the loader reads.
    for (size_t size = 0; size < bytes.size(); ++size) {
      const std::string cut = bytes.substr(0, size);
      if (kind == 0) {
        EXPECT_EQ(LoadAtOddOffset<BinaryLexicon>(cut), nullptr) << size;
      } else {
        EXPECT_EQ(LoadAtOddOffset<CompressedLexicon>(cut), nullptr) << size;
      }
    }
    const std::vector<bool> image = TrieImageBytes(bytes, kind == 1);
    for (size_t at = 32; at < bytes.size(); ++at) {
      if (image[at]) continue;
      // Lowest bit, highest bit and all bits; XOR with a nonzero value changes the byte each time.
      for (unsigned char flip : {0x01, 0x80, 0xFF}) {
        std::string bad = bytes;
        bad[at] = static_cast<char>(bad[at] ^ flip);
        std::vector<LexicalWord> words;
        LexicalWord word;
        if (kind == 0) {
          std::unique_ptr<BinaryLexicon> lexicon =
              LoadAtOddOffset<BinaryLexicon>(bad);
          if (lexicon == nullptr) continue;
          // Loading a damaged file may succeed, and the lookups may hit or miss; the results are
          // left unchecked because what counts is that they stay inside the buffer.
          lexicon->GetWordsFromSpelling("read", &words);
          lexicon->GetWord("ab_two", &word);
        } else {
          std::unique_ptr<CompressedLexicon> lexicon =
              LoadAtOddOffset<CompressedLexicon>(bad);
          if (lexicon == nullptr) continue;
          lexicon->GetWordsFromSpelling("ab", &words);
          lexicon->GetWord("ab_two", &word);
          lexicon->HasSpelling("x");
        }
      }
    }
  }
  ::testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
