#include "zovoru/portable/grm/grm_utils.h"

#include <fst/invert.h>
#include <fst/lookahead-matcher.h>
#include <fst/properties.h>
#include <fst/register.h>
#include <fst/symbol-table.h>
#include <fst/vector-fst.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/portable/grm/lookahead_testutil.h"

namespace nlp_fst {
namespace grm_utils {
namespace {

using fst::StdArc;
using fst::StdVectorFst;
using testing::AllPaths;
using testing::GenericCompose;
using testing::PathsNear;
using testing::PlainCompose;
using testing::SameArcs;

const char* const kCodes[] = {"1124", "1224", "2124", "2224", "4424"};

std::string LookAheadName(const std::string& code, bool input_side) {
  return "compact_low_order_label_densifying_" + code + "_shrunk_array_" +
         (input_side ? "ilabel" : "olabel") + "_lookahead";
}

std::string Stored(const fst::Fst<StdArc>& fst, bool align = false) {
  std::ostringstream out;
  fst::FstWriteOptions opts("test");
  opts.align = align;
  EXPECT_TRUE(fst.Write(out, opts));
  return out.str();
}

std::unique_ptr<fst::Fst<StdArc>> Load(const std::string& bytes) {
  std::istringstream in(bytes);
  return std::unique_ptr<fst::Fst<StdArc>>(
      fst::Fst<StdArc>::Read(in, fst::FstReadOptions("test")));
}

// A grammar of a look-ahead type and the operand it composes with, with the
// expected composition. Input-side grammars are right operands; output-side
// ones are the inverted grammar, a left operand.
struct Composition {
  StdVectorFst grammar;
  StdVectorFst other;
  testing::PathMap expected;
};

Composition MakeComposition(bool input_side, int label_base) {
  Composition c{
      testing::MakeGrammar(label_base), testing::MakeInput(label_base), {}};
  if (!input_side) {
    fst::Invert(&c.grammar);
    fst::Invert(&c.other);
    c.expected = AllPaths(PlainCompose(c.grammar, c.other));
  } else {
    c.expected = AllPaths(PlainCompose(c.other, c.grammar));
  }
  return c;
}

testing::PathMap LookAheadPaths(bool input_side,
                                const fst::Fst<StdArc>& grammar,
                                const StdVectorFst& relabeled) {
  return AllPaths(input_side ? GenericCompose(relabeled, grammar)
                             : GenericCompose(grammar, relabeled));
}

TEST(GrmUtilsTest, EveryLookAheadTypeRoundTripsComposesAndExpands) {
  for (const std::string code : kCodes) {
    for (const bool input_side : {true, false}) {
      const std::string name = LookAheadName(code, input_side);
      SCOPED_TRACE(name);
      // Large labels: the compactor stores them as dense codes.
      const Composition c = MakeComposition(input_side, 70000);
      ASSERT_FALSE(c.expected.empty());

      std::unique_ptr<fst::Fst<StdArc>> built(fst::Convert(c.grammar, name));
      ASSERT_NE(built, nullptr);
      EXPECT_EQ(built->Type(), name);
      const StdVectorFst built_arcs(*built);
      // Its arcs are the source's, with the looked-ahead side in the
      // numbering of its data (relabeled here through the inverse).
      StdVectorFst source_arcs(c.grammar);
      fst::Invert(&source_arcs);
      ASSERT_TRUE(RelabelForLookAhead(*built, &source_arcs));
      fst::Invert(&source_arcs);
      EXPECT_TRUE(SameArcs(built_arcs, source_arcs));
      for (const bool align : {false, true}) {
        std::unique_ptr<fst::Fst<StdArc>> grammar = Load(Stored(*built, align));
        ASSERT_NE(grammar, nullptr);
        EXPECT_EQ(grammar->Type(), name);
        EXPECT_TRUE(SameArcs(*grammar, built_arcs));
      }
      std::unique_ptr<fst::Fst<StdArc>> grammar = Load(Stored(*built));

      // The matcher of the looked-ahead side looks ahead; the other does not.
      const auto side = input_side ? fst::MATCH_INPUT : fst::MATCH_OUTPUT;
      const auto other = input_side ? fst::MATCH_OUTPUT : fst::MATCH_INPUT;
      const uint32 flag = input_side ? fst::kInputLookAheadMatcher
                                     : fst::kOutputLookAheadMatcher;
      EXPECT_TRUE(
          fst::LookAheadMatcher<fst::Fst<StdArc>>(*grammar, side).Flags() &
          flag);
      EXPECT_FALSE(
          fst::LookAheadMatcher<fst::Fst<StdArc>>(*grammar, other).Flags() &
          fst::kLookAheadFlags);

      StdVectorFst relabeled(c.other);
      ASSERT_TRUE(RelabelForLookAhead(*grammar, &relabeled));
      EXPECT_TRUE(PathsNear(LookAheadPaths(input_side, *grammar, relabeled),
                            c.expected));

      // The expansion reports the same name, relabels alike and composes
      // alike, also once the grammar is gone.
      std::unique_ptr<fst::Fst<StdArc>> expanded(ExpandLookAheadFst(*grammar));
      ASSERT_NE(expanded, nullptr);
      EXPECT_EQ(expanded->Type(), name);
      grammar.reset();
      StdVectorFst relabeled_again(c.other);
      ASSERT_TRUE(RelabelForLookAhead(*expanded, &relabeled_again));
      EXPECT_TRUE(SameArcs(relabeled_again, relabeled));
      EXPECT_TRUE(PathsNear(LookAheadPaths(input_side, *expanded, relabeled),
                            c.expected));
      std::unique_ptr<fst::Fst<StdArc>> twice(ExpandLookAheadFst(*expanded));
      ASSERT_NE(twice, nullptr);
      EXPECT_TRUE(SameArcs(*twice, built_arcs));
    }
  }
}

TEST(GrmUtilsTest, RelabelingNumbersUnknownLabelsAboveTheGrammars) {
  const auto grammar_arcs = testing::MakeGrammar(10);
  std::unique_ptr<fst::Fst<StdArc>> grammar(
      fst::Convert(grammar_arcs, LookAheadName("1124", true)));
  ASSERT_NE(grammar, nullptr);
  int largest = 0;  // The largest number the grammar uses.
  for (fst::StateIterator<fst::Fst<StdArc>> siter(*grammar); !siter.Done();
       siter.Next()) {
    for (fst::ArcIterator<fst::Fst<StdArc>> aiter(*grammar, siter.Value());
         !aiter.Done(); aiter.Next()) {
      largest = std::max(largest, aiter.Value().ilabel);
    }
  }

  // Epsilons stay, arcs get sorted, the symbol table goes; two unknown
  // labels get numbers above the grammar's, the same label the same number.
  StdVectorFst input;
  input.AddState();
  input.AddState();
  input.SetStart(0);
  input.SetFinal(1, 0);
  input.AddArc(0, StdArc(1, 9999, 0, 1));
  input.AddArc(0, StdArc(2, 0, 0, 1));
  input.AddArc(0, StdArc(3, 8888, 0, 1));
  input.AddArc(0, StdArc(4, 9999, 0, 1));
  fst::SymbolTable symbols;
  symbols.AddSymbol("<eps>");
  input.SetOutputSymbols(&symbols);
  ASSERT_TRUE(RelabelForLookAhead(*grammar, &input));
  EXPECT_EQ(input.OutputSymbols(), nullptr);
  std::vector<int> olabels;      // In arc order.
  std::map<int, int> by_ilabel;  // Input label -> new output label.
  for (fst::ArcIterator<StdVectorFst> aiter(input, 0); !aiter.Done();
       aiter.Next()) {
    olabels.push_back(aiter.Value().olabel);
    by_ilabel[aiter.Value().ilabel] = aiter.Value().olabel;
  }
  EXPECT_TRUE(std::is_sorted(olabels.begin(), olabels.end()));
  const int first = by_ilabel[1];
  EXPECT_GT(first, largest);
  EXPECT_EQ(by_ilabel, (std::map<int, int>{
                           {1, first}, {2, 0}, {3, first + 1}, {4, first}}));
}

TEST(GrmUtilsTest, OtherGrammarsAreRefused) {
  const auto grammar = testing::MakeGrammar(10);
  const auto input = testing::MakeInput(10);
  StdVectorFst unchanged(input);
  EXPECT_FALSE(RelabelForLookAhead(grammar, &unchanged));
  EXPECT_TRUE(SameArcs(unchanged, input));
  EXPECT_EQ(ExpandLookAheadFst(grammar), nullptr);

  // Every compact grammar type is registered; the ones without look-ahead
  // data have no expansion.
  for (const std::string code : kCodes) {
    for (const std::string suffix : {"_shrunk_array", ""}) {
      const std::string name =
          "compact_low_order_label_densifying_" + code + suffix;
      std::unique_ptr<fst::Fst<StdArc>> compact(fst::Convert(grammar, name));
      ASSERT_NE(compact, nullptr) << name;
      EXPECT_EQ(ExpandLookAheadFst(*compact), nullptr) << name;
      EXPECT_FALSE(RelabelForLookAhead(*compact, &unchanged)) << name;
    }
    for (const bool input_side : {true, false}) {
      EXPECT_NE(fst::FstRegister<StdArc>::GetRegister()->GetReader(
                    LookAheadName(code, input_side)),
                nullptr);
    }
  }

  // Labels whose codes do not fit the type are refused, not compacted.
  StdVectorFst wide;
  wide.AddState();
  wide.SetStart(0);
  wide.SetFinal(0, 0);
  for (int label = 1; label <= 300; ++label) {
    wide.AddArc(0, StdArc(label, 1, 0, 0));
  }
  EXPECT_EQ(fst::Convert(wide, LookAheadName("1124", true)), nullptr);
  std::unique_ptr<fst::Fst<StdArc>> fits(
      fst::Convert(wide, LookAheadName("2124", true)));
  EXPECT_NE(fits, nullptr);
}

// Byte offset of the contained compact FST's header in a stored look-ahead
// FST of type `name`: the outer header, then the add-on magic number.
size_t ContainedOffset(const std::string& name) {
  return 4 + (4 + name.size()) + (4 + 8) + 4 + 4 + 8 + 8 + 8 + 8 + 4;
}

TEST(GrmUtilsTest, TruncatedAndDamagedFilesAreRejected) {
  const std::string name = LookAheadName("1124", true);
  std::unique_ptr<fst::Fst<StdArc>> grammar(
      fst::Convert(testing::MakeGrammar(10), name));
  ASSERT_NE(grammar, nullptr);
  const std::string stored = Stored(*grammar);
  ASSERT_NE(Load(stored), nullptr);
  for (size_t n = 0; n < stored.size(); ++n) {
    EXPECT_EQ(Load(stored.substr(0, n)), nullptr) << n;
  }

  // A wrong add-on magic number.
  std::string bad_magic = stored;
  bad_magic[ContainedOffset(name) - 1] ^= 1;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Load(bad_magic), nullptr);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              ::testing::HasSubstr("AddOnImpl::Read: Bad add-on header: test"));

  // The file ends with the last interval of the data and the byte that says
  // the second data are absent. The last interval made empty, and a
  // presence byte other than 0 or 1:
  const size_t end_bound = stored.size() - 2;
  std::string bad_interval = stored;
  bad_interval[end_bound] = bad_interval[end_bound - 1];
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Load(bad_interval), nullptr);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              ::testing::HasSubstr("Bad interval"));
  std::string bad_presence = stored;
  bad_presence.back() = 6;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Load(bad_presence), nullptr);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              ::testing::HasSubstr("Bad add-on presence flag 6"));

  // Data of another FST: one interval set per state of that one.
  StdVectorFst larger = testing::MakeGrammar(10);
  larger.AddArc(larger.AddState(), StdArc(11, 11, 0, 0));
  std::unique_ptr<fst::Fst<StdArc>> other(fst::Convert(larger, name));
  ASSERT_NE(other, nullptr);
  const std::string other_stored = Stored(*other);
  std::unique_ptr<fst::Fst<StdArc>> compact(fst::Convert(
      *grammar, "compact_low_order_label_densifying_1124_shrunk_array"));
  std::unique_ptr<fst::Fst<StdArc>> other_compact(fst::Convert(
      *other, "compact_low_order_label_densifying_1124_shrunk_array"));
  const size_t addon = ContainedOffset(name) + Stored(*compact).size();
  const size_t other_addon =
      ContainedOffset(name) + Stored(*other_compact).size();
  ASSERT_EQ(stored[addon], 1);  // The add-on follows.
  ASSERT_EQ(other_stored[other_addon], 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Load(stored.substr(0, addon) + other_stored.substr(other_addon)),
            nullptr);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              ::testing::HasSubstr("do not match the 7 states"));

  // No add-on at all.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Load(stored.substr(0, addon) + std::string(1, '\0')), nullptr);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              ::testing::HasSubstr("no label-reachability data"));
}

TEST(GrmUtilsTest, LookAheadDataMustBeWholeAndAgreeWithTheFst) {
  const std::string name = LookAheadName("1124", true);
  std::unique_ptr<fst::Fst<StdArc>> grammar(
      fst::Convert(testing::MakeGrammar(10), name));
  ASSERT_NE(grammar, nullptr);
  const std::string stored = Stored(*grammar);
  const std::string compact_name =
      "compact_low_order_label_densifying_1124_shrunk_array";
  std::unique_ptr<fst::Fst<StdArc>> compact(
      fst::Convert(*grammar, compact_name));
  const size_t addon = ContainedOffset(name) + Stored(*compact).size();

  // The input-side data without their relabeling map: relabeling the other
  // operand would end the process, so the grammar is refused at reading.
  // The data follow the two presence bytes: reach_input, keep_relabel_data,
  // the map's int64 size and its pairs.
  const size_t data = addon + 2;
  ASSERT_EQ(stored[data + 1], 1);
  int64 map_size = 0;
  std::memcpy(&map_size, &stored[data + 2], 8);
  const std::string no_map = stored.substr(0, data + 1) + std::string(1, 0) +
                             stored.substr(data + 2 + 8 + 8 * map_size);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Load(no_map), nullptr);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              ::testing::HasSubstr("without their relabeling map"));

  // Properties the arcs contradict (the transducer claims to be an
  // acceptor): expanding or composing would end the process on them.
  const size_t properties_at =
      ContainedOffset(name) + 4 + 4 + compact_name.size() + 4 + 8 + 4 + 4;
  std::string wrong = stored;
  uint64 properties = 0;
  std::memcpy(&properties, &wrong[properties_at], 8);
  properties = (properties | fst::kAcceptor) & ~fst::kNotAcceptor;
  std::memcpy(&wrong[properties_at], &properties, 8);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Load(wrong), nullptr);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              ::testing::HasSubstr("stored properties contradict the FST"));

  // The error bit among the stored properties: the compact FST then reports
  // no start and no states while its arcs stay readable.
  std::string failed = stored;
  std::memcpy(&properties, &failed[properties_at], 8);
  properties |= fst::kError;
  std::memcpy(&failed[properties_at], &properties, 8);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Load(failed), nullptr);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              ::testing::HasSubstr("stored properties mark the FST as failed"));

  // States without a start state: OpenFst cannot compute the properties of
  // such an FST, which expanding the grammar does.
  const size_t start_at = properties_at + 8;
  std::string no_start = stored;
  const int64 none = fst::kNoStateId;
  std::memcpy(&no_start[start_at], &none, 8);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Load(no_start), nullptr);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              ::testing::HasSubstr("states but no start state"));

  // A contained header whose type name claims far more than the file holds.
  std::string long_name = stored;
  const int32 huge = 1500000000;
  std::memcpy(&long_name[ContainedOffset(name) + 4], &huge, 4);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Load(long_name), nullptr);
  EXPECT_THAT(
      ::testing::internal::GetCapturedStderr(),
      ::testing::HasSubstr("contained FST: FST type length 1500000000"));
}

}  // namespace
}  // namespace grm_utils
}  // namespace nlp_fst
