#include "zovoru/tts/engine/phonology/g2p/fst_g2p.h"

#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/fuzz_seed_testutil.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "test_support/kept_bytes.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/portable/fst/shrunk_array_fst_data.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"
#include "zovoru/tts/engine/nlp/fst/compact_fst.h"
#include "zovoru/tts/engine/nlp/fst/in_place_const_fst.h"
#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/phonology/base/phonology_testutil.h"
#include "zovoru/tts/engine/phonology/g2p/g2p_testutil.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

class FstG2pTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(phonology_.Init(testing_util::TinyDefinitions()));
    path_ = ::testing::TempDir() + "/toy_g2p.fst";
  }

  // Loads a toy transducer made of the rules.
  bool LoadToy(const std::vector<std::pair<std::string, std::string>>& rules,
               bool with_graphemes = true, bool with_phonemes = true) {
    g2p_testing::WriteToyG2p(path_, rules, with_graphemes, with_phonemes);
    return g2p_.LoadFromFile(path_, phonology_);
  }

  Phonology phonology_;
  std::string path_;
  FstG2p g2p_;
};

TEST_F(FstG2pTest, GeneratesBestLegalPath) {
  ASSERT_TRUE(LoadToy(g2p_testing::ToyLetterRules()));
  std::vector<std::string> phonemes = {"stale"};
  EXPECT_TRUE(g2p_.Generate("tahn", &phonemes));
  // "h" has epsilon output and produces no phoneme.
  EXPECT_THAT(phonemes, ElementsAre("t", "a", "n"));
  // An unknown middle character is skipped.
  EXPECT_TRUE(g2p_.Generate("t?a", &phonemes));
  EXPECT_THAT(phonemes, ElementsAre("t", "a"));
  // Nothing the phonotactic grammar accepts: true with an empty list.
  EXPECT_TRUE(g2p_.Generate("tt", &phonemes));
  EXPECT_THAT(phonemes, IsEmpty());
  // An empty spelling is the empty input.
  EXPECT_TRUE(g2p_.Generate("", &phonemes));
  EXPECT_THAT(phonemes, IsEmpty());
}

TEST_F(FstG2pTest, StrictDecodingRejectsUnknownGraphemes) {
  ASSERT_TRUE(LoadToy(g2p_testing::ToyLetterRules()));
  std::vector<std::string> phonemes;
  EXPECT_FALSE(
      g2p_.decoder()->Decode("t?a", /*skip_unknown=*/false, &phonemes));
  EXPECT_TRUE(g2p_.decoder()->Decode("ta", /*skip_unknown=*/false, &phonemes));
  EXPECT_THAT(phonemes, ElementsAre("t", "a"));
}

TEST_F(FstG2pTest, LoadFailures) {
  EXPECT_FALSE(LoadToy(g2p_testing::ToyLetterRules(), /*with_graphemes=*/false,
                       /*with_phonemes=*/true));
  EXPECT_FALSE(LoadToy(g2p_testing::ToyLetterRules(), /*with_graphemes=*/true,
                       /*with_phonemes=*/false));
  EXPECT_FALSE(g2p_.LoadFromFile(path_ + ".missing", phonology_));
  // Not an FST at all.
  std::unique_ptr<SimpleFileResource> file(
      SimpleFileResource::Create(path_, 1));
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->Write("garbage", 1, 7), 7);
  file.reset();
  EXPECT_FALSE(g2p_.LoadFromFile(path_, phonology_));
}

TEST_F(FstG2pTest, CyclesWithoutGraphemeOfNegativeCostGiveNoBestPath) {
  // Arcs that read no grapheme form the cycles that survive the spelling's
  // composition. A cycle of them that costs less than nothing leaves a
  // decode without a best path: a model read from a file is refused at
  // once; one used in place in the host's in-memory file table loads (it is
  // not walked), and its decodes are bounded searches that fail. An arc of
  // undefined cost is refused or fails the same way.
  using Arc = fst::StdArc;
  const float kNan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<std::pair<float, float>> cycle;  // costs out of and back
    const char* load_error;
    const char* decode_error;
  };
  const Case cases[] = {
      {"loop",
       {{-1.0f, 0}},
       "a cycle of arcs that read nothing costs less",
       "no best path: a cycle costs less than nothing (the costs keep "
       "falling at state"},
      {"two arcs",
       {{-1.0f, 0.5f}},
       "a cycle of arcs that read nothing costs",
       "no best path: a cycle costs less than nothing (the costs keep "
       "falling at state"},
      {"undefined",
       {{kNan, 0}},
       "has the undefined cost nan",
       "the best path has an undefined cost"},
  };
  // Adds `cycle` at state 0: a loop when it has one cost, else an arc out
  // to a new state and one back.
  auto with_cycle = [](const std::pair<float, float>& costs, bool loop) {
    fst::StdVectorFst g2p =
        g2p_testing::ToyG2pFst(g2p_testing::ToyLetterRules());
    const int a = g2p.OutputSymbols()->Find("a");
    if (loop) {
      g2p.AddArc(0, Arc(0, a, costs.first, 0));
    } else {
      const auto s = g2p.AddState();
      g2p.AddArc(0, Arc(0, a, costs.first, s));
      g2p.AddArc(s, Arc(0, a, costs.second, 0));
    }
    return g2p;
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fst::StdVectorFst g2p =
        with_cycle(c.cycle[0], std::string(c.name) != "two arcs");
    ASSERT_TRUE(g2p.Write(path_));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(g2p_.LoadFromFile(path_, phonology_));
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr(c.load_error));

    const std::string* const bytes =
        test_support::KeepBytes(g2p_testing::ConstG2pBytes(g2p));
    if (index == 0) {
      fuzz_testing::WriteFuzzSeed("zovoru/tts/engine/phonology/g2p",
                                  "fst_g2p_fuzzer", "negative_cost_const",
                                  *bytes);
    }
    const std::string name =
        "negative_cost_" + std::to_string(index++) + "_" +
        std::to_string(VeskMemoryFileResource::FileCount());
    ASSERT_TRUE(VeskMemoryFileResource::AddFile(name.c_str(), bytes->data(),
                                                bytes->size()));
    std::unique_ptr<FileResource> file(VeskMemoryFileResource::Create(name, 0));
    ASSERT_NE(file, nullptr);
    FstG2p in_place;
    ASSERT_TRUE(in_place.Load(file.get(), phonology_));
    ASSERT_EQ(in_place.decoder()->transducer()->Type(), InPlaceConstFst::kType);
    // The empty spelling's start is its end: the search leaves the start's
    // best arc on the loop itself.
    for (const std::string spelling : {"", "tan", "tantantantan"}) {
      SCOPED_TRACE(spelling);
      std::vector<std::string> phonemes;
      testing::internal::CaptureStderr();
      EXPECT_FALSE(in_place.Generate(spelling, &phonemes));
      EXPECT_THAT(testing::internal::GetCapturedStderr(),
                  AnyOf(HasSubstr(c.decode_error),
                        HasSubstr("the best path runs round a cycle that "
                                  "costs less than nothing")));
    }
  }
  // Negative costs on arcs without grapheme are fine outside such cycles:
  // a cycle that costs -1 out and +2 back, and a positive loop.
  for (const auto& costs :
       {std::make_pair(-1.0f, 2.0f), std::make_pair(2.0f, 0.0f)}) {
    SCOPED_TRACE(costs.first);
    const fst::StdVectorFst g2p = with_cycle(costs, costs.first > 0);
    ASSERT_TRUE(g2p.Write(path_));
    ASSERT_TRUE(g2p_.LoadFromFile(path_, phonology_));
    std::vector<std::string> phonemes;
    EXPECT_TRUE(g2p_.Generate("tan", &phonemes));
    EXPECT_THAT(phonemes, ElementsAre("t", "a", "n"));
  }
  // And on states from which no final state can be reached: a loop there
  // at -1 is on no successful path. Read from a file it loads; used in
  // place, the decode that meets it goes on past it.
  fst::StdVectorFst dead_end =
      g2p_testing::ToyG2pFst(g2p_testing::ToyLetterRules());
  const int a = dead_end.OutputSymbols()->Find("a");
  const auto dead = dead_end.AddState();
  dead_end.AddArc(0, Arc(0, a, 0, dead));
  dead_end.AddArc(dead, Arc(0, a, -1.0f, dead));
  ASSERT_TRUE(dead_end.Write(path_));
  ASSERT_TRUE(g2p_.LoadFromFile(path_, phonology_));
  const std::string* const bytes =
      test_support::KeepBytes(g2p_testing::ConstG2pBytes(dead_end));
  ASSERT_TRUE(VeskMemoryFileResource::AddFile("dead_end_g2p.fst", bytes->data(),
                                              bytes->size()));
  std::unique_ptr<FileResource> file(
      VeskMemoryFileResource::Create("dead_end_g2p.fst", 0));
  ASSERT_NE(file, nullptr);
  FstG2p in_place;
  ASSERT_TRUE(in_place.Load(file.get(), phonology_));
  FstG2p clean;
  g2p_testing::WriteToyG2p(path_ + ".clean", g2p_testing::ToyLetterRules());
  ASSERT_TRUE(clean.LoadFromFile(path_ + ".clean", phonology_));
  for (const std::string spelling : {"tan", "tantantantan"}) {
    std::vector<std::string> expected;
    ASSERT_TRUE(clean.Generate(spelling, &expected));
    for (const FstG2p* g2p : {&g2p_, &in_place}) {
      std::vector<std::string> phonemes;
      EXPECT_TRUE(g2p->Generate(spelling, &phonemes)) << spelling;
      EXPECT_EQ(phonemes, expected) << spelling;
    }
  }
}

TEST_F(FstG2pTest, ConstModelInTheFileTableIsUsedInPlace) {
  // The model as the trainer writes it (a const FST), registered in the
  // host's in-memory file table as a voice's files are.
  // The table's bytes stay for the whole process.
  static const std::string* const bytes =
      new std::string(g2p_testing::ConstG2pBytes(
          g2p_testing::ToyG2pFst(g2p_testing::ToyLetterRules())));
  fuzz_testing::WriteFuzzSeed("zovoru/tts/engine/phonology/g2p",
                              "fst_g2p_fuzzer", "toy_const", *bytes);
  ASSERT_TRUE(VeskMemoryFileResource::AddFile("in_place_toy_g2p.fst",
                                              bytes->data(), bytes->size()));
  std::unique_ptr<FileResource> file(
      VeskMemoryFileResource::Create("in_place_toy_g2p.fst", 0));
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(g2p_.Load(file.get(), phonology_));
  file.reset();
  EXPECT_EQ(g2p_.decoder()->transducer()->Type(), InPlaceConstFst::kType);
  std::vector<std::string> phonemes;
  EXPECT_TRUE(g2p_.Generate("tahn", &phonemes));
  EXPECT_THAT(phonemes, ElementsAre("t", "a", "n"));

  // Read from a file, the same model is a copy of its own.
  g2p_testing::WriteToyG2p(path_, g2p_testing::ToyLetterRules());
  ASSERT_TRUE(g2p_.LoadFromFile(path_, phonology_));
  EXPECT_NE(g2p_.decoder()->transducer()->Type(), InPlaceConstFst::kType);
  EXPECT_TRUE(g2p_.Generate("tahn", &phonemes));
  EXPECT_THAT(phonemes, ElementsAre("t", "a", "n"));
}

// A model whose symbol tables hold many symbols beside the toy's: their
// room, worked out from their bytes, is asked of the load's bound before
// OpenFst builds them (which cannot be refused halfway), so a load that
// cannot hold them is refused at no more than its bound and a small
// amount, and one that can loads, the room asked for no less than what the
// tables hold. Symbols with dense keys and with sparse ones (which OpenFst
// also keeps in a map).
TEST_F(FstG2pTest, SymbolTablesAreAskedOfTheBoundBeforeTheyAreBuilt) {
  constexpr int kExtraSymbols = 200000;
  for (const bool sparse : {false, true}) {
    SCOPED_TRACE(sparse ? "sparse keys" : "dense keys");
    fst::StdVectorFst model =
        g2p_testing::ToyG2pFst(g2p_testing::ToyLetterRules());
    fst::SymbolTable graphemes(*model.InputSymbols());
    for (int i = 0; i < kExtraSymbols; ++i) {
      const std::string symbol = "extra_grapheme_" + std::to_string(i);
      if (sparse) {
        graphemes.AddSymbol(symbol, 1000 + 7 * int64{i});
      } else {
        graphemes.AddSymbol(symbol);
      }
    }
    model.SetInputSymbols(&graphemes);
    const std::string name = std::string("many_symbols_g2p_") +
                             (sparse ? "sparse" : "dense") + ".fst";
    // The table's bytes stay for the whole process.
    const std::string* const bytes =
        test_support::KeepBytes(g2p_testing::ConstG2pBytes(model));
    ASSERT_TRUE(VeskMemoryFileResource::AddFile(name.c_str(), bytes->data(),
                                                bytes->size()));

    // What the load holds when nothing refuses it.
    int64_t held = 0;
    {
      std::unique_ptr<FileResource> file(
          VeskMemoryFileResource::Create(name, 0));
      ASSERT_NE(file, nullptr);
      FstG2p g2p;
      LoadMemoryScope around(LoadBound::Fixed("around", int64_t{1} << 40));
      ASSERT_TRUE(g2p.Load(file.get(), phonology_));
      held = around.peak_bytes();
    }
    EXPECT_GT(held, int64_t{kExtraSymbols} * 40);

    // Bounds below it: refused, never holding much more than the bound.
    for (const int64_t bound : {held / 4, held / 2, held * 9 / 10}) {
      SCOPED_TRACE(bound);
      std::unique_ptr<FileResource> file(
          VeskMemoryFileResource::Create(name, 0));
      FstG2p g2p;
      LoadMemoryScope around(LoadBound::Fixed("around", int64_t{1} << 40));
      std::string refusal;
      EXPECT_FALSE(RunWithinLoadBound(
          LoadBound::Fixed("the G2P model", bound),
          [&] { static_cast<void>(g2p.Load(file.get(), phonology_)); },
          &refusal));
      EXPECT_THAT(refusal, HasSubstr("the G2P model"));
      EXPECT_LE(around.peak_bytes(), bound + (int64_t{1} << 20));
    }
  }
}

// A model of the bit-packed compact type whose counts of one repeated
// value take no bits: one state, not final, with `loops` copies of one
// loop ("a" to "a"), or `states` states without arcs, in a few hundred
// bytes whatever the counts (the header's counts and the offsets region
// of a model of two loops, or of one state, written anew). Without
// `properties_known` its header leaves the order of its arcs and which of
// its states are reached unknown.
std::string NoBitsG2pBytes(uint32 states, uint32 loops,
                           bool properties_known = true) {
  fst::StdVectorFst small;
  fst::SymbolTable graphemes("graphemes"), phonemes("phonemes");
  graphemes.AddSymbol("<eps>", 0);
  phonemes.AddSymbol("<eps>", 0);
  const int64 a = graphemes.AddSymbol("a");
  phonemes.AddSymbol("a");
  small.SetStart(small.AddState());
  for (uint32 i = 0; i < loops && i < 2; ++i) {
    small.AddArc(0, fst::StdArc(a, a, fst::TropicalWeight::One(), 0));
  }
  small.SetInputSymbols(&graphemes);
  small.SetOutputSymbols(&phonemes);
  const std::unique_ptr<fst::StdFst> compact(
      fst::Convert(small, "compact_low_order_1124_shrunk_array"));
  CHECK(compact != nullptr);
  std::ostringstream written;
  CHECK(compact->Write(written, fst::FstWriteOptions("small")));
  const std::string bytes = written.str();
  // The header and the two symbol tables, then the store's five regions.
  std::istringstream read(bytes);
  fst::FstHeader header;
  CHECK(header.Read(read, "small"));
  const std::streamoff header_end = read.tellg();
  for (int table = 0; table < 2; ++table) {
    const std::unique_ptr<fst::SymbolTable> symbols(
        fst::SymbolTable::Read(read, fst::SymbolTableReadOptions()));
    CHECK(symbols != nullptr);
  }
  const std::streamoff symbols_end = read.tellg();
  uint64 offsets_length = 0;
  std::memcpy(&offsets_length, bytes.data() + symbols_end, 8);
  header.SetNumStates(states);
  header.SetNumArcs(loops);
  if (!properties_known) {
    header.SetProperties(header.Properties() &
                         ~(fst::kILabelSorted | fst::kNotILabelSorted |
                           fst::kOLabelSorted | fst::kNotOLabelSorted |
                           fst::kAccessible | fst::kNotAccessible |
                           fst::kCoAccessible | fst::kNotCoAccessible));
  }
  std::ostringstream model;
  CHECK(header.Write(model, "model"));
  model << bytes.substr(header_end, symbols_end - header_end);
  // The offsets: 0 for the first state, `loops` for every later bound
  // (all 0, in no bits, for states without arcs).
  std::vector<uint32> offsets(loops > 0 ? states + 1 : 1, loops);
  offsets[0] = 0;
  ShrunkArray region;
  nlp_fst::BuildShrunkArrayRegion(&region, offsets.data(), offsets.size());
  CHECK(nlp_fst::WriteShrunkArrayRegion(region, model,
                                        fst::FstWriteOptions("model")));
  model << bytes.substr(symbols_end + 24 + offsets_length);
  return model.str();
}

// Such a model claims as many arcs (or states) as the budget of values
// that no bytes back admits, 2^22, in a few hundred bytes; a copy of it
// makes them all. Loaded as the engine's resource loads it, within the
// bound of its file's bytes, read from a file as from the host's in-memory
// file table, it is held to that bound: refused with the bound's record
// (the loops' copy and its cache pass it), or loaded within it, and a
// refused load leaves nothing behind; a model of a few loops loads.
TEST_F(FstG2pTest, AModelWhoseCountsNoBytesBackIsHeldToTheLoadBound) {
  constexpr uint32 kBudget = uint32{1} << 22;
  const struct {
    const char* name;
    uint32 states;
    uint32 loops;
    bool properties_known;
  } kCases[] = {
      {"no_bits_loops", 1, kBudget, true},
      {"no_bits_loops_unsorted", 1, kBudget, false},
      {"no_bits_states", kBudget - 1, 0, false},
      {"few_loops", 1, 2, true},
  };
  const LoadBound bound =
      LoadBound::ForFiles("resource 'g2p' (PronunciationGenerator)");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string* const bytes = test_support::KeepBytes(
        NoBitsG2pBytes(c.states, c.loops, c.properties_known));
    EXPECT_LT(bytes->size(), 1000u);
    if (c.loops != 2) {
      fuzz_testing::WriteFuzzSeed("zovoru/tts/engine/phonology/g2p",
                                  "fst_g2p_fuzzer", c.name, *bytes);
    }
    { std::ofstream(path_, std::ios::binary) << *bytes; }
    const std::string table_name = std::string("no_bits_") + c.name + ".fst";
    ASSERT_TRUE(VeskMemoryFileResource::AddFile(table_name.c_str(),
                                                bytes->data(), bytes->size()));
    for (const bool in_table : {false, true}) {
      SCOPED_TRACE(in_table ? "in the file table" : "from a file");
      LoadMemoryScope around(LoadBound::Fixed("around", int64_t{1} << 40));
      testing::internal::CaptureStderr();
      {
        bool loaded = false;
        std::string refusal;
        FstG2p g2p;
        const bool within = RunWithinLoadBound(
            bound,
            [&] {
              std::unique_ptr<FileResource> file(
                  in_table ? VeskMemoryFileResource::Create(table_name, 0)
                           : SimpleFileResource::Create(path_, 0));
              ASSERT_NE(file, nullptr);
              loaded = g2p.Load(file.get(), phonology_);
            },
            &refusal);
        if (within) {
          EXPECT_TRUE(loaded);
        } else {
          EXPECT_FALSE(loaded);
          EXPECT_THAT(refusal, HasSubstr("The load of resource 'g2p' "
                                         "(PronunciationGenerator)"));
          EXPECT_THAT(refusal,
                      HasSubstr("is refused: it would hold more than"));
        }
        if (c.loops == 2) {
          EXPECT_TRUE(within) << refusal;
        }
      }
      testing::internal::GetCapturedStderr();
      // The copy may pass the bound by the source's cache of one state's
      // arcs before it is refused; nothing is left once the load is over
      // (but for the few KB that the process's first refusal sets up once).
      EXPECT_LE(around.peak_bytes(),
                bound.BytesFor(static_cast<int64_t>(bytes->size())) +
                    int64_t{kBudget} * kConstFstArcBytes + (int64_t{1} << 20));
      EXPECT_LT(around.live_bytes(), int64_t{16} << 10);
    }
  }
}

// A load refused anywhere on its way frees all it took: the copy of a model
// whose header leaves its properties unknown computes them with a search
// that frees its tables when an allocation is refused, under bounds that
// refuse it at every stage of the load.
TEST_F(FstG2pTest, ARefusedCopyOfAModelFreesAllItTook) {
  const std::string* const bytes = test_support::KeepBytes(
      NoBitsG2pBytes(uint32{1} << 18, 0, /*properties_known=*/false));
  { std::ofstream(path_, std::ios::binary) << *bytes; }
  int64_t held = 0;
  {
    LoadMemoryScope around(LoadBound::Fixed("around", int64_t{1} << 40));
    FstG2p g2p;
    ASSERT_TRUE(g2p.LoadFromFile(path_, phonology_));
    held = around.peak_bytes();
  }
  for (int percent = 10; percent < 100; percent += 10) {
    SCOPED_TRACE(percent);
    LoadMemoryScope around(LoadBound::Fixed("around", int64_t{1} << 40));
    {
      FstG2p g2p;
      std::string refusal;
      testing::internal::CaptureStderr();
      EXPECT_FALSE(RunWithinLoadBound(
          LoadBound::Fixed("the G2P model", held * percent / 100),
          [&] { static_cast<void>(g2p.LoadFromFile(path_, phonology_)); },
          &refusal));
      testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(around.live_bytes(), 0);
  }
}

TEST_F(FstG2pTest, NeverLoadedModelFailsToGenerate) {
  std::vector<std::string> phonemes;
  EXPECT_FALSE(g2p_.Generate("ta", &phonemes));
}

TEST_F(FstG2pTest, KoreanSyllablesAreDecomposedOnlyForKoKr) {
  // U+D55C is U+1112 U+1161 U+11AB as conjoining jamo.
  const std::vector<std::pair<std::string, std::string>> rules = {
      {"\xE1\x84\x92", "s"},   // U+1112
      {"\xE1\x85\xA1", "a"},   // U+1161
      {"\xE1\x86\xAB", "n"},   // U+11AB
      {"\xED\x95\x9C", "t"}};  // U+D55C itself
  g2p_testing::WriteToyG2p(path_, rules);
  for (const char* region : {"KR", "kr"}) {
    PhonologyDefinitions definitions = testing_util::TinyDefinitions();
    definitions.set_language("ko");
    definitions.set_region(region);
    Phonology korean;
    ASSERT_TRUE(korean.Init(definitions));
    FstG2p g2p;
    ASSERT_TRUE(g2p.LoadFromFile(path_, korean));
    fst::StdVectorFst acceptor;
    ASSERT_TRUE(
        g2p.decoder()->BuildInputAcceptor("\xED\x95\x9C", false, &acceptor));
    EXPECT_EQ(acceptor.NumStates(), std::string(region) == "KR" ? 4 : 2)
        << region;
  }
}

// The toy letters with, from the start state, an arc that reads and writes
// nothing into a dead end: `size` states joined each to every other by such
// arcs at no cost, none of them final. The search visits all of it at the
// start of every spelling before it reads a letter (the letters cost 1), as
// the dead end of a hostile model would.
fst::StdVectorFst DeadEndModel(int size) {
  fst::StdVectorFst model =
      g2p_testing::ToyG2pFst(g2p_testing::ToyLetterRules());
  for (fst::MutableArcIterator<fst::StdVectorFst> arcs(&model, 0); !arcs.Done();
       arcs.Next()) {
    fst::StdArc arc = arcs.Value();
    arc.weight = 1;
    arcs.SetValue(arc);
  }
  const int first = model.NumStates();
  for (int i = 0; i < size; ++i) model.AddState();
  model.AddArc(0, fst::StdArc(0, 0, 0, first));
  for (int i = 0; i < size; ++i) {
    for (int j = 0; j < size; ++j) {
      model.AddArc(first + i, fst::StdArc(0, 0, 0, first + j));
    }
  }
  return model;
}

TEST_F(FstG2pTest, DecodesChargeThePieceBudgetWithWhatTheyVisit) {
  constexpr int kDeadEnd = 100;
  ASSERT_TRUE(DeadEndModel(kDeadEnd).Write(path_));
  ASSERT_TRUE(g2p_.LoadFromFile(path_, phonology_));
  std::vector<std::string> phonemes;

  // Outside every budget's scope a decode works within a fresh budget.
  EXPECT_TRUE(g2p_.Generate("tan", &phonemes));
  EXPECT_THAT(phonemes, ElementsAre("t", "a", "n"));

  // One decode's work: at least every arc of the dead end, and within a
  // few times its arcs (one pass over the dead end per letter read).
  int64_t one = 0;
  {
    TextWorkBudget budget;
    TextWorkScope scope(&budget);
    EXPECT_TRUE(g2p_.Generate("tan", &phonemes));
    one = budget.spent();
  }
  EXPECT_GE(one, kDeadEnd * kDeadEnd);
  EXPECT_LE(one, 8 * kDeadEnd * kDeadEnd);

  // Words of one piece share its budget: with room for three decodes and a
  // half, the fourth spends it and writes the piece's one record naming the
  // model and the piece; the words after it charge nothing and write
  // nothing, where each would search up to its own bound before.
  TextWorkBudget budget(3 * one + one / 2);
  budget.set_piece("tan tan tan tan tan tan tan tan");
  TextWorkScope scope(&budget);
  ::testing::internal::CaptureStderr();
  for (int word = 0; word < 3; ++word) {
    EXPECT_TRUE(g2p_.Generate("tan", &phonemes)) << word;
    EXPECT_THAT(phonemes, ElementsAre("t", "a", "n"));
  }
  EXPECT_FALSE(g2p_.Generate("tan", &phonemes));
  const int64_t spent = budget.spent();
  EXPECT_TRUE(budget.Spent());
  // The decode stopped at the charge that spent the budget.
  EXPECT_EQ(budget.refused(), 1);
  for (int word = 0; word < 4; ++word) {
    EXPECT_FALSE(g2p_.Generate("tan", &phonemes));
    EXPECT_THAT(phonemes, IsEmpty());
  }
  EXPECT_EQ(budget.spent(), spent);
  EXPECT_EQ(budget.refused(), 1);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log,
              HasSubstr("Decoding with the G2P model \"" + path_ +
                        "\" stopped: the piece of text \"tan tan tan tan "
                        "tan tan tan tan\" spent its budget of " +
                        std::to_string(budget.limit()) + " units of work."));
  EXPECT_EQ(log.find("stopped:"), log.rfind("stopped:")) << log;
  EXPECT_EQ(log.find("No phonemes"), std::string::npos) << log;
}

// The arcs of `fst` as "state:ilabel/olabel" in order.
std::vector<std::string> ArcsOf(const fst::StdFst& fst) {
  std::vector<std::string> arcs;
  for (fst::StateIterator<fst::StdFst> states(fst); !states.Done();
       states.Next()) {
    for (fst::ArcIterator<fst::StdFst> it(fst, states.Value()); !it.Done();
         it.Next()) {
      arcs.push_back(std::to_string(states.Value()) + ":" +
                     std::to_string(it.Value().ilabel) + "/" +
                     std::to_string(it.Value().olabel));
    }
  }
  return arcs;
}

// A model of a compact look-ahead type, as read from its file, holds the
// plain labels (the types renumber a side only for a composition), and
// OpenFst writes it without the symbol table of the side it looks ahead
// on: such a model is refused at load for the missing table, with no
// renumbering to undo.
TEST_F(FstG2pTest, LookAheadTypedModelIsRefusedForItsMissingTable) {
  // Several states, so that the look-ahead numbering differs from the
  // plain one: every other letter goes through a state of its own.
  fst::StdVectorFst model = g2p_testing::ToyG2pFst({});
  fst::SymbolTable letters(*model.InputSymbols());
  fst::SymbolTable phonemes(*model.OutputSymbols());
  const std::vector<std::pair<std::string, std::string>> rules =
      g2p_testing::ToyLetterRules();
  for (size_t r = 0; r < rules.size(); ++r) {
    const int64 in = letters.AddSymbol(rules[r].first);
    const int64 out =
        rules[r].second.empty() ? 0 : phonemes.AddSymbol(rules[r].second);
    if (r % 2 == 0) {
      model.AddArc(0, fst::StdArc(in, out, 0, 0));
    } else {
      const int via = model.AddState();
      model.AddArc(0, fst::StdArc(in, 0, 0, via));
      model.AddArc(via, fst::StdArc(0, out, 0, 0));
    }
  }
  model.SetInputSymbols(&letters);
  model.SetOutputSymbols(&phonemes);
  fst::ArcSort(&model, fst::ILabelCompare<fst::StdArc>());
  ASSERT_TRUE(model.Write(path_));
  ASSERT_TRUE(g2p_.LoadFromFile(path_, phonology_));
  std::vector<std::string> phonemes_read;
  ASSERT_TRUE(g2p_.Generate("stale", &phonemes_read));
  EXPECT_THAT(phonemes_read, ElementsAre("s", "t", "a", "l", "e"));
  const std::string prefix =
      "compact_low_order_label_densifying_1124_shrunk_array_";
  for (const std::string side : {"ilabel", "olabel"}) {
    SCOPED_TRACE(side);
    std::unique_ptr<fst::StdFst> typed(
        fst::Convert(model, prefix + side + "_lookahead"));
    ASSERT_NE(typed, nullptr);
    ASSERT_TRUE(typed->Write(path_));
    std::unique_ptr<fst::StdFst> read(fst::StdFst::Read(path_));
    ASSERT_NE(read, nullptr);
    // The same arcs (the output-side type keeps them sorted by output).
    EXPECT_THAT(ArcsOf(*read), UnorderedElementsAreArray(ArcsOf(model)));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(g2p_.LoadFromFile(path_, phonology_));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                HasSubstr(std::string("FST does not contain ") +
                          (side == "ilabel" ? "grapheme" : "phoneme") +
                          " symbols! (G2P model \"" + path_ + "\")"));
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
