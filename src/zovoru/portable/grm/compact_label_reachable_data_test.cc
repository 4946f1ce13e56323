/*
 * Checks the stored form of CompactLabelReachableData byte by byte, its refusal of bad input, and
 * its use inside a look-ahead FST. Example supplies small data that Stored turns into bytes and
 * Load turns back into an object, while Bytes spells out expected or damaged files by hand. Data8
 * and Data16 differ in the width of interval counts and bounds, so the tests can show where one
 * byte is too few. The last test puts the data into an OpenFst matcher FST and compares its
 * composition with a plain one.
 */
#include "zovoru/portable/grm/compact_label_reachable_data.h"

#include <fst/const-fst.h>
#include <fst/matcher-fst.h>

#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/portable/grm/lookahead_testutil.h"

namespace nlp_fst {
namespace grm_utils {
namespace internal {
namespace {

using fst::StdArc;
using Data8 = CompactLabelReachableData<int, uint8>;
using Data16 = CompactLabelReachableData<int, uint16>;

// The data of a two-state input-side FST: label 5 is number 1, the final
// state number 2; state 0 reaches {1, 2}, state 1 reaches {2}.
template <typename Data>
Data Example(bool keep_relabel_data) {
  // The map is filled whatever keep_relabel_data says, so a file written with false shows that
  // Write itself leaves the map out.
  Data data(/*reach_input=*/true, keep_relabel_data);
  (*data.MutableLabel2Index())[5] = 1;
  (*data.MutableLabel2Index())[-1] = 2;
  data.SetFinalLabel(2);
  // Intervals are half-open: (1, 3) holds 1 and 2, and (2, 3) holds only 2. A state's set sits at
  // the state's number.
  auto* sets = data.MutableIntervalSets();
  sets->resize(2);
  (*sets)[0].MutableIntervals()->emplace_back(1, 3);
  (*sets)[1].MutableIntervals()->emplace_back(2, 3);
  return data;
}

template <typename Data>
std::string Stored(const Data& data) {
  std::ostringstream out;
  EXPECT_TRUE(data.Write(out, fst::FstWriteOptions("test")));
  return out.str();
}

template <typename Data>
std::unique_ptr<Data> Load(const std::string& bytes) {
  std::istringstream in(bytes);
  return std::unique_ptr<Data>(Data::Read(in, fst::FstReadOptions("test")));
}

// Takes ints because 0xff would be a narrowing error in a braced list of signed char, and pushes
// bytes one by one so that zeros stay part of the string.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

TEST(CompactLabelReachableDataTest, StoredFormAndRoundTrip) {
  const std::string stored = Stored(Example<Data8>(true));
  const std::string entry5 = Bytes({5, 0, 0, 0, 1, 0, 0, 0});
  const std::string entry_final = Bytes({0xff, 0xff, 0xff, 0xff, 2, 0, 0, 0});
  // Two flag bytes, reach_input and keep_relabel_data, then the map size 2 in eight bytes, lowest
  // byte first.
  const std::string head = Bytes({1, 1, 2, 0, 0, 0, 0, 0, 0, 0});
  // Final label 2 in four bytes, the set count 2 in eight, then each set as a one-byte interval
  // count and its bounds: 1, 1, 3 and 1, 2, 3. With the head and two map entries the file has 10 +
  // 16 + 18 = 44 bytes.
  const std::string tail =
      Bytes({2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 1, 3, 1, 2, 3});
  // The map entries come in no particular order.
  const auto either = ::testing::AnyOf(head + entry5 + entry_final + tail,
                                       head + entry_final + entry5 + tail);
  EXPECT_THAT(stored, either);

  auto data = Load<Data8>(stored);
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->ReachInput());
  EXPECT_TRUE(data->HaveRelabelData());
  EXPECT_EQ(data->FinalLabel(), 2);
  EXPECT_EQ(*data->Label2Index(),
            (std::unordered_map<int, int>{{5, 1}, {-1, 2}}));
  ASSERT_EQ(data->NumIntervalSets(), 2);
  EXPECT_TRUE(data->GetIntervalSet(0).Member(1));
  EXPECT_TRUE(data->GetIntervalSet(0).Member(2));
  EXPECT_FALSE(data->GetIntervalSet(1).Member(1));
  // Only intervals are stored, so the element count is unknown after reading, which is marked by
  // -1.
  EXPECT_EQ(data->GetIntervalSet(0).Count(), -1);
  EXPECT_THAT(Stored(*data), either);

  // Two-byte counts and bounds; without the map, fields 3 and 4 are absent
  // and relabeling through the data read back ends the process.
  const std::string narrow = Stored(Example<Data16>(false));
  EXPECT_EQ(narrow, Bytes({1, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0,
                           0, 1, 0, 1, 0, 3, 0, 1, 0, 2, 0, 3, 0}));
  auto no_map = Load<Data16>(narrow);
  ASSERT_NE(no_map, nullptr);
  EXPECT_FALSE(no_map->HaveRelabelData());
  EXPECT_TRUE(no_map->GetIntervalSet(1).Member(2));
  EXPECT_DEATH(no_map->Label2Index(),
               "CompactLabelReachableData: no relabeling data");

  // A repeated key keeps its first value.
  auto repeated = Load<Data8>(Bytes(
      {0, 1, 2, 0, 0, 0, 0, 0,    0,    0,    7,    0, 0, 0, 1, 0, 0, 0, 7,
       0, 0, 0, 9, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 0}));
  ASSERT_NE(repeated, nullptr);
  // The bytes give key 7 twice, first with 1 and then with 9.
  EXPECT_EQ(repeated->Label2Index()->at(7), 1);
}

// A stream buffer over bytes that cannot seek, so the reader cannot learn
// how many bytes are left.
class NoSeekBuffer : public std::streambuf {
 public:
  // The read area points into bytes_, which must therefore stay unchanged. The inherited seek
  // functions report failure, and reading past the last byte gives end of file.
  explicit NoSeekBuffer(std::string bytes) : bytes_(std::move(bytes)) {
    setg(&bytes_[0], &bytes_[0], &bytes_[0] + bytes_.size());
  }

 private:
  std::string bytes_;
};

TEST(CompactLabelReachableDataTest, RejectsTruncatedAndDamagedData) {
  const std::string stored = Stored(Example<Data8>(true));
  // Tries each proper prefix, from the empty file to the one lacking its last byte, so cuts fall
  // inside fields as well as between them.
  for (size_t n = 0; n < stored.size(); ++n) {
    EXPECT_EQ(Load<Data8>(stored.substr(0, n)), nullptr) << n;
  }
  const std::string huge =
      Bytes({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f});
  const std::string minus_one =
      Bytes({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff});
  const std::string no_final = Bytes({0xff, 0xff, 0xff, 0xff});
  const std::string one_set = Bytes({1, 0, 0, 0, 0, 0, 0, 0});
  // The interval count case promises three intervals but supplies one pair, the empty case has
  // begin 2 equal to end 2, and in the overlap case the second interval begins at 3, before the
  // first one ends at 4.
  const std::vector<std::pair<const char*, std::string>> damaged = {
      {"flag 2", Bytes({2, 0}) + no_final + one_set + Bytes({0})},
      {"huge map", Bytes({1, 1}) + huge},
      {"negative map", Bytes({1, 1}) + minus_one},
      {"huge set count", Bytes({1, 0}) + no_final + huge + Bytes({0, 0})},
      {"negative set count", Bytes({1, 0}) + no_final + minus_one},
      {"interval count", Bytes({1, 0}) + no_final + one_set + Bytes({3, 1, 2})},
      {"empty interval", Bytes({1, 0}) + no_final + one_set + Bytes({1, 2, 2})},
      {"overlap", Bytes({1, 0}) + no_final + one_set + Bytes({2, 1, 4, 3, 5})},
  };
  for (const auto& test : damaged) {
    EXPECT_EQ(Load<Data8>(test.second), nullptr) << test.first;
    NoSeekBuffer buffer(test.second);
    std::istream in(&buffer);
    EXPECT_EQ(Data8::Read(in, fst::FstReadOptions("test")), nullptr)
        << test.first;
    EXPECT_TRUE(in.fail()) << test.first;
  }
  // Touching intervals are allowed: [1, 3) and [3, 5) share no value.
  const std::string good =
      Bytes({1, 0}) + no_final + one_set + Bytes({2, 1, 3, 3, 5});
  EXPECT_NE(Load<Data8>(good), nullptr);
}

TEST(CompactLabelReachableDataTest, WriteRefusesWhatTheNarrowTypeCannotHold) {
  Data8 data(true);
  data.MutableIntervalSets()->resize(1);
  auto* intervals = (*data.MutableIntervalSets())[0].MutableIntervals();
  // Gives [1, 2), [3, 4) and so on, one interval more than the 255 that a one-byte count can hold.
  for (int i = 0; i < 256; ++i) intervals->emplace_back(2 * i + 1, 2 * i + 2);
  std::ostringstream out;
  EXPECT_DEATH(data.Write(out, fst::FstWriteOptions("test")),
               "Can't fit interval set into an AlphaType.");

  // 255 intervals fit a 2-byte count; a bound of 256 does not fit one byte.
  Data16 wide(true);
  wide.MutableIntervalSets()->resize(1);
  intervals = (*wide.MutableIntervalSets())[0].MutableIntervals();
  for (int i = 0; i < 255; ++i) intervals->emplace_back(2 * i + 1, 2 * i + 2);
  EXPECT_NE(Load<Data16>(Stored(wide)), nullptr);

  Data8 big_bound(true);
  big_bound.MutableIntervalSets()->resize(1);
  (*big_bound.MutableIntervalSets())[0].MutableIntervals()->emplace_back(250,
                                                                         256);
  std::ostringstream refused;
  // A bound that is too large makes Write return false instead of ending the process. Nothing
  // reaches the stream, although the lower bound 250 would fit, so no partial file is left.
  EXPECT_FALSE(big_bound.Write(refused, fst::FstWriteOptions("test")));
  EXPECT_TRUE(refused.fail());
  EXPECT_TRUE(refused.str().empty());
}

// A const look-ahead FST over these data, as OpenFst builds its own
// label-lookahead FSTs: the data must give OpenFst's LabelReachable all it
// needs for relabeling and look-ahead composition, also after a round trip.
extern const char kTestLookAheadName[] = "test_ilabel_lookahead";
using Reachable =
    fst::LabelReachable<StdArc, fst::FastLogAccumulator<StdArc>, Data8>;
using TestLookAheadFst = fst::MatcherFst<
    fst::ConstFst<StdArc>,
    fst::LabelLookAheadMatcher<fst::SortedMatcher<fst::ConstFst<StdArc>>,
                               fst::ilabel_lookahead_flags |
                                   fst::kLookAheadKeepRelabelData,
                               fst::FastLogAccumulator<StdArc>, Reachable>,
    kTestLookAheadName, fst::LabelLookAheadRelabeler<StdArc, Data8>>;

TEST(CompactLabelReachableDataTest, DrivesLookAheadComposition) {
  const auto grammar = testing::MakeGrammar(10);
  const auto input = testing::MakeInput(10);
  const auto expected =
      testing::AllPaths(testing::PlainCompose(input, grammar));
  // Guards against comparing two empty path sets, which would prove nothing.
  ASSERT_FALSE(expected.empty());

  TestLookAheadFst built(grammar);
  std::stringstream stream;
  ASSERT_TRUE(built.Write(stream, fst::FstWriteOptions("test")));
  std::unique_ptr<TestLookAheadFst> read(
      TestLookAheadFst::Read(stream, fst::FstReadOptions("test")));
  ASSERT_NE(read, nullptr);
  // The add-on pair holds input-side data first and output-side data second. The matcher asks for
  // input look-ahead only, so the second stays null.
  ASSERT_NE(read->GetAddOn()->First(), nullptr);
  EXPECT_EQ(read->GetAddOn()->Second(), nullptr);
  EXPECT_EQ(read->GetAddOn()->First()->NumIntervalSets(), grammar.NumStates());

  for (const TestLookAheadFst* la : {&built, read.get()}) {
    // Building the look-ahead FST renumbered the grammar's input labels, so the output labels of
    // the other operand must go through the same map; the false below selects the output side.
    // Relabeling changes its operand, hence a fresh copy of input for each FST.
    fst::StdVectorFst relabeled(input);
    fst::LabelLookAheadRelabeler<StdArc, Data8>::Relabel(&relabeled, *la,
                                                         false);
    fst::LookAheadMatcher<fst::Fst<StdArc>> matcher(*la, fst::MATCH_INPUT);
    // Matching paths alone would not show that look-ahead is on offer, so the flag is checked
    // separately.
    EXPECT_TRUE(matcher.Flags() & fst::kInputLookAheadMatcher);
    EXPECT_TRUE(testing::PathsNear(
        testing::AllPaths(testing::GenericCompose(relabeled, *la)), expected));
  }
}

}  // namespace
}  // namespace internal
}  // namespace grm_utils
}  // namespace nlp_fst
