#include "zovoru/tts/engine/phonology/universal/phoneme_mapping.h"

#include <google/protobuf/text_format.h>

#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

TEST(PhonemeMappingTest, TableAndMapConvert) {
  TtsToIpaMapping table;
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(
      R"(phonemes { tts_phoneme: "t" ipa_phoneme: "t1" }
         phonemes { tts_phoneme: "a" ipa_phoneme: "ɑ" }
         phonemes { tts_phoneme: "t" ipa_phoneme: "tʰ" })",
      &table));
  std::map<std::string, std::string> map = {{"x", "y"}};
  ConvertMappingProtoToMap(table, &map);
  EXPECT_EQ(map, (std::map<std::string, std::string>{
                     {"a", "ɑ"}, {"t", "tʰ"}, {"x", "y"}}));
  TtsToIpaMapping back;
  back.add_phonemes()->set_tts_phoneme("first");
  ConvertMapToMappingProto(map, &back);
  ASSERT_EQ(back.phonemes_size(), 4);
  EXPECT_EQ(back.phonemes(0).tts_phoneme(), "first");
  EXPECT_EQ(back.phonemes(1).tts_phoneme(), "a");
  EXPECT_EQ(back.phonemes(3).ipa_phoneme(), "y");
  ConvertMappingProtoToMap(table, nullptr);
  ConvertMapToMappingProto(map, nullptr);
}

TEST(PhonemeMappingTest, ConvertsPhonemesButSilence) {
  const std::map<std::string, std::string> map = {{"t", "tʰ"}, {"a", "ɑ"}};
  Utterance empty;
  EXPECT_TRUE(ConvertPhonemeStream(map, &empty));
  EXPECT_TRUE(empty.has_linguistic());

  Utterance utterance;
  for (const char* name : {"sil", "t", "a"}) {
    utterance.mutable_linguistic()->add_phonemes()->set_name(name);
  }
  EXPECT_TRUE(ConvertPhonemeStream(map, &utterance));
  EXPECT_EQ(utterance.linguistic().phonemes(0).name(), "sil");
  EXPECT_EQ(utterance.linguistic().phonemes(1).name(), "tʰ");

  Utterance partial;
  for (const char* name : {"t", "q", "a"}) {
    partial.mutable_linguistic()->add_phonemes()->set_name(name);
  }
  EXPECT_FALSE(ConvertPhonemeStream(map, &partial));
  EXPECT_EQ(partial.linguistic().phonemes(0).name(), "tʰ");
  EXPECT_EQ(partial.linguistic().phonemes(1).name(), "q");
  EXPECT_EQ(partial.linguistic().phonemes(2).name(), "a");
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
