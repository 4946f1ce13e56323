/*
 * Pins the defaults and the wire bytes of the search parameters, so that a schema change altering
 * them fails here. One helper holds the expected defaults and is applied to a fresh message, to an
 * unset extension and to a message that was changed and then cleared. The remaining checks parse
 * hand-written bytes and compare what is read, and mostly also what is written back.
 */
#include <cstring>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/decoder2/fst_search_params.pb.h"
#include "zovoru/vrella3/core/params.pb.h"

namespace zovoru_decoder {
namespace {

// Gives the bit pattern of a float, so that an expected value can be stated exactly. The memcpy
// avoids the undefined behaviour of reading a float through an integer pointer.
uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof(bits));
  return bits;
}

void ExpectDeclaredDefaults(const FstSearchParams& p) {
  EXPECT_EQ(p.max_arcs(), 100000);
  EXPECT_EQ(p.local_beam(), 25);
  EXPECT_EQ(p.histogram_scale(), 35);
  EXPECT_EQ(p.histogram_buckets(), 100);
  EXPECT_EQ(p.lattice_beam(), 5);
  EXPECT_EQ(FloatBits(p.next_pen()), 0x3D8DF4DEu);
  EXPECT_EQ(FloatBits(p.loop_pen()), 0x3D8DF4DEu);
  EXPECT_TRUE(p.activate_with_lm());
  EXPECT_TRUE(p.epsilon_prune());
  EXPECT_EQ(p.garbage_collect_interval(), 50);
  EXPECT_FALSE(p.require_final());
  EXPECT_EQ(p.num_word_tokens(), 1);
  EXPECT_EQ(p.response(), FstSearchParams::ONEBEST_PHONEME);
  EXPECT_EQ(p.score_type(), FstSearchParams::FLOAT);
  EXPECT_TRUE(p.expand_decoder_graph());
  EXPECT_EQ(p.max_concurrency(), 16);
  EXPECT_EQ(p.search_buffer_size(), 1048576);
  EXPECT_EQ(p.min_arcs(), 0);
  EXPECT_EQ(p.num_threads(), 0);
  EXPECT_EQ(p.GetExtension(ExpandedFstSearchParams::id).implicit_loop_model(),
            -1);
}

TEST(FstSearchParamsTest, DefaultsAndClear) {
  // One tenth of ln 2 rounds to another float than the default.
  EXPECT_NE(FloatBits(0.069314718f), 0x3D8DF4DEu);

  ExpectDeclaredDefaults(FstSearchParams());
  // Reading an extension that is not set yields its default instance, so the nested defaults show
  // through with nothing stored.
  ExpectDeclaredDefaults(vrella::Params().GetExtension(FstSearchParams::id));
  EXPECT_FALSE(vrella::Params().HasExtension(FstSearchParams::id));

  // Each value set below differs from its default, so Clear has something to undo in every one of
  // these fields.
  FstSearchParams p;
  p.set_max_arcs(1);
  p.set_next_pen(0);
  p.set_activate_with_lm(false);
  p.set_max_concurrency(0);
  p.set_response(FstSearchParams::COMPLETE_LATTICE);
  p.MutableExtension(ExpandedFstSearchParams::id)->set_implicit_loop_model(3);
  FstSearchParams copy;
  ASSERT_TRUE(copy.ParseFromString(p.SerializeAsString()));
  EXPECT_EQ(
      copy.GetExtension(ExpandedFstSearchParams::id).implicit_loop_model(), 3);
  p.Clear();
  ExpectDeclaredDefaults(p);

  // The deprecated field still parses and serialises like any other.
  FstSearchParams deprecated;
  // The key byte 0x70 is 14 << 3 with wire type 0: field 14 as a varint, here 4.
  ASSERT_TRUE(deprecated.ParseFromString(std::string("\x70\x04", 2)));
  const auto* field =
      deprecated.GetDescriptor()->FindFieldByName("rescore_lm_cache");
  EXPECT_EQ(deprecated.GetReflection()->GetInt32(deprecated, field), 4);
  EXPECT_EQ(deprecated.SerializeAsString(), std::string("\x70\x04", 2));
}

// Field 15 has the key 0x78 (15 << 3). Field 16 needs two key bytes, 0x80 0x01, since 16 << 3 is
// 128 and a varint byte carries seven bits. The -1 is sign-extended to 64 bits, which takes ten
// bytes.
TEST(FstSearchParamsTest, UnknownEnumNumbersStayUnknown) {
  // Field 15 (response) with 2, 3, 8 and -1, field 16 (score_type) with 2.
  const std::string kCases[] = {
      std::string("\x78\x02", 2), std::string("\x78\x03", 2),
      std::string("\x78\x08", 2),
      std::string("\x78\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 11),
      std::string("\x80\x01\x02", 3)};
  for (const std::string& wire : kCases) {
    FstSearchParams p;
    ASSERT_TRUE(p.ParseFromString(wire));
    EXPECT_FALSE(p.has_response());
    EXPECT_FALSE(p.has_score_type());
    EXPECT_EQ(p.response(), FstSearchParams::ONEBEST_PHONEME);
    EXPECT_EQ(p.score_type(), FstSearchParams::FLOAT);
    // Written back after the known fields.
    p.set_max_arcs(1);
    // The first two bytes are max_arcs, field 1 with the value 1; the unknown field must follow
    // byte for byte.
    EXPECT_EQ(p.SerializeAsString(), std::string("\x08\x01", 2) + wire);
  }
  // A number the enum defines is accepted in the same encoding, so it is the number that decides
  // in the cases above.
  FstSearchParams valid;
  ASSERT_TRUE(valid.ParseFromString(std::string("\x78\x06", 2)));
  EXPECT_EQ(valid.response(), FstSearchParams::WORD_LATTICE);
}

TEST(FstSearchParamsTest, ExcludedWordsAreWrittenUnpacked) {
  FstSearchParams p;
  p.add_lattice_exclude_words(7);
  p.add_lattice_exclude_words(9);
  // Unpacked, each element repeats the key 0x68 (13 << 3, varint).
  EXPECT_EQ(p.SerializeAsString(), std::string("\x68\x07\x68\x09", 4));
  FstSearchParams packed;
  // Packed, the key is 0x6a (13 << 3, wire type 2), followed by the length 2 and both values. The
  // parser must take either layout.
  ASSERT_TRUE(packed.ParseFromString(std::string("\x6a\x02\x07\x09", 4)));
  EXPECT_THAT(packed.lattice_exclude_words(), testing::ElementsAre(7, 9));
}

}  // namespace
}  // namespace zovoru_decoder
