#include "zovoru/tts/engine/nlp/grm/sttable_far_stream_reader.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/fuzz_seed_testutil.h"
#include "base/logging.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/portable/compat/base/load_memory_meter_testutil.h"
#include "zovoru/tts/engine/nlp/grm/grm_testutil.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"
// OpenFst after the engine's logging.
#include <fst/const-fst.h>
#include <fst/equal.h>
#include <fst/register.h>
#include <fst/symbol-table.h>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

using grm_archive_testing::NoBitsRuleBytes;
using grm_testing::ArchiveBytes;
using grm_testing::FstBytes;
using grm_testing::Patch;
using grm_testing::Transducer;
using ::testing::HasSubstr;

struct Visit {
  std::vector<std::string> keys;
  bool error = false;
  std::string log;
};

// Opens the reader over the bytes and iterates it to the end.
Visit ReadAll(const std::string& bytes) {
  Visit visit;
  std::istringstream stream(bytes);
  testing::internal::CaptureStderr();
  {
    STTableFarStreamReader reader(&stream);
    for (; !reader.Done(); reader.Next()) {
      visit.keys.push_back(reader.GetKey());
      EXPECT_NE(reader.GetFst(), nullptr);
    }
    visit.error = reader.Error();
  }
  visit.log = testing::internal::GetCapturedStderr();
  return visit;
}

TEST(STTableFarStreamReaderTest, ReadsWhatOpenFstWrites) {
  const fst::StdVectorFst first = Transducer("ab", "x");
  const fst::StdConstFst second(Transducer("", "yz", 1.5));
  const std::string path = testing::TempDir() + "/written.far";
  {
    std::unique_ptr<fst::FarWriter<fst::StdArc>> writer(
        fst::FarWriter<fst::StdArc>::Create(path, fst::FarType::STTABLE));
    ASSERT_NE(writer, nullptr);
    writer->Add("first", first);
    writer->Add("second", second);
  }
  std::ifstream stream(path, std::ios::binary);
  char magic[4];
  ASSERT_TRUE(stream.read(magic, 4));
  EXPECT_EQ(std::string(magic, 4), "\x5C\xF3\xB2\x7E");
  stream.seekg(0);

  STTableFarStreamReader reader(&stream);
  ASSERT_FALSE(reader.Error());
  EXPECT_EQ(reader.Type(), fst::FarType::STTABLE);
  ASSERT_FALSE(reader.Done());
  EXPECT_EQ(reader.GetKey(), "first");
  EXPECT_TRUE(fst::Equal(*reader.GetFst(), first));
  // Find only compares with the current key; it never moves.
  EXPECT_FALSE(reader.Find("second"));
  EXPECT_TRUE(reader.Find("first"));
  EXPECT_EQ(reader.GetKey(), "first");

  reader.Next();
  ASSERT_FALSE(reader.Done());
  EXPECT_EQ(reader.GetKey(), "second");
  EXPECT_EQ(reader.GetFst()->Type(), "const");
  std::unique_ptr<fst::Fst<fst::StdArc>> released(reader.ReleaseFst());
  EXPECT_EQ(reader.GetFst(), nullptr);
  EXPECT_TRUE(fst::Equal(*released, second));
  reader.Next();
  EXPECT_TRUE(reader.Done());
  EXPECT_FALSE(reader.Error());

  reader.Reset();
  EXPECT_FALSE(reader.Done());
  EXPECT_EQ(reader.GetKey(), "first");
  EXPECT_TRUE(fst::Equal(*reader.GetFst(), first));
}

TEST(STTableFarStreamReaderTest, VisitsEntriesInPositionTableOrder) {
  const std::string a = FstBytes(Transducer("a", "a"));
  const std::string b = FstBytes(Transducer("b", "b"));
  const std::string c = FstBytes(Transducer("c", "c"));
  EXPECT_THAT(
      ReadAll(ArchiveBytes({{"a", a}, {"b", b}, {"c", c}}, {2, 1, 0})).keys,
      testing::ElementsAre("c", "b", "a"));

  // One entry: one Next ends the iteration without reading anything.
  const Visit one = ReadAll(ArchiveBytes({{"only", a}}));
  EXPECT_THAT(one.keys, testing::ElementsAre("only"));
  EXPECT_FALSE(one.error);

  const Visit none = ReadAll(ArchiveBytes({}));
  EXPECT_TRUE(none.keys.empty());
  EXPECT_FALSE(none.error);
  EXPECT_EQ(none.log, "");
  // Bytes between the header and a count of 0 are the rest of a damaged
  // archive, not an empty one.
  std::string padded = ArchiveBytes({});
  padded.insert(8, 8, '\0');
  const Visit damaged = ReadAll(padded);
  EXPECT_TRUE(damaged.error);
  EXPECT_THAT(damaged.log, HasSubstr("Bad entry count 0 for an archive of 24"));
}

TEST(STTableFarStreamReaderTest, RefusesBadHeaders) {
  const std::string good =
      ArchiveBytes({{"a", FstBytes(Transducer("a", "b"))}});

  std::string bad_magic = good;
  Patch(&bad_magic, 0, int32{1});
  Visit visit = ReadAll(bad_magic);
  EXPECT_TRUE(visit.error);
  EXPECT_THAT(visit.log,
              HasSubstr("Wrong file type! expecting \"2125656924\", got "
                        "\"1\"!"));

  std::string bad_version = good;
  Patch(&bad_version, 4, int32{2});
  visit = ReadAll(bad_version);
  EXPECT_TRUE(visit.error);
  EXPECT_THAT(visit.log, HasSubstr("Wrong file version!"));
}

TEST(STTableFarStreamReaderTest, RefusesTruncatedArchives) {
  const std::string good =
      ArchiveBytes({{"a", FstBytes(Transducer("a", "b"))},
                    {"b", FstBytes(Transducer("b", "c"))}});
  // Every proper prefix is refused, whatever field it cuts.
  for (size_t length = 0; length < good.size(); ++length) {
    SCOPED_TRACE(length);
    const Visit visit = ReadAll(good.substr(0, length));
    EXPECT_TRUE(visit.error);
    // Our record, or OpenFst's own for a cut FST header.
    EXPECT_THAT(visit.log, HasSubstr("ERROR"));
  }
}

TEST(STTableFarStreamReaderTest, BoundsCountsLengthsAndPositions) {
  const std::string entry = FstBytes(Transducer("a", "b"));
  const std::string good = ArchiveBytes({{"key", entry}});
  const size_t count_at = good.size() - 8;
  const size_t position_at = good.size() - 16;
  const size_t fst_at = 8 + 4 + 3;

  struct Case {
    const char* name;
    size_t offset;
    int64 value;
    int width;
    const char* message;
  } kCases[] = {
      {"huge count", count_at, int64{1} << 60, 8, "Bad entry count"},
      {"count past table", count_at, 1000, 8, "Bad entry count 1000"},
      {"negative count", count_at, -1, 8, "Bad entry count -1"},
      {"position in header", position_at, 4, 8, "Bad position 4 of entry 0"},
      {"position past entries", position_at, 1 << 30, 8, "Bad position"},
      {"huge key length", 8, 0x7FFFFFFF, 4, "Bad key length 2147483647"},
      {"huge FST type length", fst_at + 4, 0x7FFFFFFF, 4,
       "FST type length 2147483647 does not fit"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string bytes = good;
    if (c.width == 8) {
      Patch(&bytes, c.offset, c.value);
    } else {
      Patch(&bytes, c.offset, static_cast<int32>(c.value));
    }
    const Visit visit = ReadAll(bytes);
    EXPECT_TRUE(visit.error);
    EXPECT_TRUE(visit.keys.empty());
    EXPECT_THAT(visit.log, HasSubstr(c.message));
  }
}

// Offsets of the numeric header fields that follow the two type strings.
size_t HeaderCountsAt(const fst::Fst<fst::StdArc>& fst) {
  return 4 + 4 + fst.Type().size() + 4 + fst::StdArc::Type().size() + 4 + 4 +
         8 + 8;
}

TEST(STTableFarStreamReaderTest, BoundsSizesInsideFsts) {
  const fst::StdVectorFst vector = Transducer("ab", "cd");
  const fst::StdConstFst constant(vector);
  const std::string vector_bytes = FstBytes(vector);
  const std::string const_bytes = FstBytes(constant);
  const size_t entry_at = 8 + 4 + 1;

  struct Case {
    const char* name;
    std::string fst;
    size_t offset;
    int64 value;
    const char* message;
  } kCases[] = {
      {"vector states", vector_bytes, HeaderCountsAt(vector), int64{1} << 40,
       "state count 1099511627776 does not fit"},
      // The first state's arc count follows the header and its weight.
      {"vector arcs", vector_bytes, HeaderCountsAt(vector) + 16 + 4,
       int64{1} << 50, "arc count 1125899906842624 does not fit"},
      {"const states", const_bytes, HeaderCountsAt(constant), int64{1} << 40,
       "state count"},
      {"const arcs", const_bytes, HeaderCountsAt(constant) + 8, 1 << 20,
       "arc count 1048576 does not fit"},
      // One state or one arc more than stored: the count that is wrong is
      // named.
      {"const states, one more", const_bytes, HeaderCountsAt(constant), 4,
       "state count 4 is more than the 3 states stored before the 2 arcs"},
      {"const arcs, one more", const_bytes, HeaderCountsAt(constant) + 8, 3,
       "arc count 3 does not fit"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string bytes = ArchiveBytes({{"k", c.fst}});
    Patch(&bytes, entry_at + c.offset, c.value);
    const Visit visit = ReadAll(bytes);
    EXPECT_TRUE(visit.error);
    EXPECT_THAT(visit.log, HasSubstr("Bad FST in the entry for key \"k\""));
    EXPECT_THAT(visit.log, HasSubstr(c.message));
  }

  // A symbol table whose size field claims far more symbols than fit.
  fst::StdVectorFst labelled = vector;
  fst::SymbolTable symbols("syms");
  symbols.AddSymbol("<eps>", 0);
  labelled.SetInputSymbols(&symbols);
  std::string bytes = ArchiveBytes({{"k", FstBytes(labelled)}});
  // Magic, name "syms", available key, then the size.
  const size_t size_at =
      entry_at + HeaderCountsAt(labelled) + 16 + 4 + 4 + 4 + 8;
  Patch(&bytes, size_at, int64{1} << 40);
  const Visit visit = ReadAll(bytes);
  EXPECT_TRUE(visit.error);
  EXPECT_THAT(visit.log, HasSubstr("symbol count 1099511627776 does not fit"));
}

TEST(STTableFarStreamReaderTest, RefusesFstsThatLeadOutOfThemselves) {
  // Entries that OpenFst would take and that would then index out of their
  // arrays (the grammar manager's sorting copy, a rewrite's composition), or
  // make OpenFst read on into the position table.
  const fst::StdVectorFst vector = Transducer("ab", "cd");
  const fst::StdConstFst constant(vector);
  const size_t entry_at = 8 + 4 + 1;
  const size_t vector_body = HeaderCountsAt(vector) + 16;
  const size_t const_body = HeaderCountsAt(constant) + 16;
  struct Case {
    const char* name;
    std::string fst;
    size_t offset;
    int64 value;
    int width;
    const char* message;
  } kCases[] = {
      {"vector next state", FstBytes(vector), vector_body + 12 + 12, 1000, 4,
       "arc of state 0 leads to state 1000 of 3"},
      {"const arc range", FstBytes(constant), const_body + 4, 7, 4,
       "state 0 has arcs 7 to 8"},
      {"read to the end", FstBytes(vector), HeaderCountsAt(vector), -1, 8,
       "state count -1 reads past the FST's end"},
      // The header claims the transducer is an acceptor.
      {"stored properties", FstBytes(vector), HeaderCountsAt(vector) - 16,
       static_cast<int64>(vector.Properties(fst::kFstProperties, false) |
                          fst::kAcceptor) &
           ~static_cast<int64>(fst::kNotAcceptor),
       8, "stored properties contradict the FST: acceptor"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string bytes = ArchiveBytes({{"k", c.fst}});
    if (c.width == 8) {
      Patch(&bytes, entry_at + c.offset, c.value);
    } else {
      Patch(&bytes, entry_at + c.offset, static_cast<int32>(c.value));
    }
    const Visit visit = ReadAll(bytes);
    EXPECT_TRUE(visit.error);
    EXPECT_TRUE(visit.keys.empty());
    EXPECT_THAT(visit.log, HasSubstr("Bad FST in the entry for key \"k\""));
    EXPECT_THAT(visit.log, HasSubstr(c.message));
  }
}

TEST(STTableFarStreamReaderTest, StopsAtTheFirstBadEntry) {
  const std::string good = FstBytes(Transducer("a", "b"));
  std::string unknown = good;
  // Rename the FST type "vector" to "vectox": no reader is registered.
  unknown[4 + 4 + 5] = 'x';
  const Visit visit =
      ReadAll(ArchiveBytes({{"a", good}, {"b", unknown}, {"c", good}}));
  EXPECT_THAT(visit.keys, testing::ElementsAre("a"));
  EXPECT_TRUE(visit.error);
}

// The compact stores' counts that no bytes back (a rule of one state with
// millions of copies of one loop, in a few hundred bytes) come out of one
// budget for all the entries of an archive, also when its position table
// lists one entry again and again, and also when the archive's bytes are
// handed over. An entry read again (Reset) takes only its own share again.
// Under a budget that its caller opened, a reader takes from that one.
TEST(STTableFarStreamReaderTest, EntriesShareOneBudgetOfValuesThatNoBytesBack) {
  const std::string half = NoBitsRuleBytes(1, 1 << 21);
  const std::string rule = FstBytes(Transducer("a", "b"));
  // A seed of such rules, small enough for each input's work to stay short.
  fuzz_testing::WriteFuzzSeed(
      "zovoru/tts/engine/nlp/grm", "grm_archive_fuzzer", "no_bits_rules",
      ArchiveBytes({{"a", rule},
                    {"loops", NoBitsRuleBytes(1, 20)},
                    {"dead", NoBitsRuleBytes(1000, 0)}}));
  const struct {
    const char* name;
    std::string bytes;
    bool in_place;                  // the archive's bytes handed over
    std::vector<std::string> keys;  // read before the error, if any
    int64 error_entry;              // -1: no error
    const char* error_key;          // the entry of the error
  } cases[] = {
      {"the budget whole",
       ArchiveBytes({{"a", rule}, {"h1", half}, {"h2", half}}),
       false,
       {"a", "h1", "h2"},
       -1,
       ""},
      {"past the budget",
       ArchiveBytes({{"h1", half}, {"h2", half}, {"a", rule}, {"h3", half}}),
       true,
       {"h1", "h2", "a"},
       3,
       "h3"},
      {"one entry listed three times",
       ArchiveBytes({{"h", half}}, {0, 0, 0}),
       false,
       {"h", "h"},
       2,
       "h"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream stream(c.bytes);
    testing::internal::CaptureStderr();
    STTableFarStreamReader reader(&stream,
                                  c.in_place ? c.bytes.data() : nullptr);
    std::vector<std::string> keys;
    for (; !reader.Done(); reader.Next()) keys.push_back(reader.GetKey());
    EXPECT_EQ(keys, c.keys);
    if (c.error_entry < 0) {
      // Over again.
      reader.Reset();
      keys.clear();
      for (; !reader.Done(); reader.Next()) keys.push_back(reader.GetKey());
      EXPECT_EQ(keys, c.keys);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(reader.ErrorEntry(), c.error_entry) << log;
    if (c.error_entry >= 0) {
      EXPECT_THAT(log, HasSubstr("2097152 values that no bytes back, past "
                                 "what is left (0) of the archive's budget "
                                 "of 4194304 for all its entries!"));
      // The compact store's own record names the entry too.
      EXPECT_THAT(log, HasSubstr(std::string("left): the rule \"") +
                                 c.error_key + "\"\n"));
    }
  }

  // A reader made while a budget is open takes from that one, which so
  // bounds all that its caller reads.
  nlp_fst::UnbackedValueBudget caller(1500);
  nlp_fst::UnbackedValueBudget::Scope scope(&caller);
  const std::string loops = NoBitsRuleBytes(1, 1000);
  for (int archive = 0; archive < 2; ++archive) {
    std::istringstream stream(ArchiveBytes({{"a", rule}, {"l", loops}}));
    testing::internal::CaptureStderr();
    STTableFarStreamReader reader(&stream);
    while (!reader.Done()) reader.Next();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(reader.ErrorEntry(), archive == 0 ? -1 : 1) << log;
  }
  EXPECT_EQ(caller.taken(), 1000u);
}

// An archive read refused at any of its allocations frees all that it took
// (the count of a scope around it comes back to where it began), whether
// the refusal lands in an entry's read, in the check of its stored
// properties, in the check of its rule or in the copy that empties its
// caches; read from a stream and in place, with rules of each type an
// archive holds (a ring of 200 states, so that the searches of the checks
// hold tables and iterators for many states). The reads of the const and
// vector types are asked of the bound whole first, which leaves room for
// what follows them: they come last.
TEST(STTableFarStreamReaderTest, AReadRefusedAtAnyAllocationFreesWhatItTook) {
  fst::StdVectorFst ring = Transducer("ab", "x");
  const int first = ring.NumStates() - 1;
  for (int i = 0; i < 200; ++i) {
    const int s = ring.AddState();
    ring.AddArc(s - 1, fst::StdArc('a' + i % 3, 'y', 0.5, s));
  }
  ring.AddArc(ring.NumStates() - 1, fst::StdArc('c', 'c', 1, first));
  ring.SetFinal(first + 100, 0);
  std::vector<std::pair<std::string, std::string>> entries;
  for (const char* type :
       {"compact_low_order_label_densifying_1124_shrunk_array_ilabel_"
        "lookahead",
        "compact_low_order_label_densifying_1124_shrunk_array", "const",
        "vector"}) {
    std::unique_ptr<fst::Fst<fst::StdArc>> converted(fst::Convert(ring, type));
    ASSERT_NE(converted, nullptr) << type;
    entries.emplace_back(type, FstBytes(*converted));
  }
  const std::string bytes = ArchiveBytes(entries);
  for (const bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "in place" : "from a stream");
    const int refused = load_testing::SweepLoadBounds([&](int64_t bound) {
      int read = 0;
      std::string refusal;
      testing::internal::CaptureStderr();
      const bool within = RunWithinLoadBound(
          LoadBound::Fixed("the archive", bound),
          [&] {
            std::istringstream stream(bytes);
            STTableFarStreamReader reader(&stream,
                                          in_place ? bytes.data() : nullptr);
            for (; !reader.Done(); reader.Next()) {
              if (reader.GetFst() != nullptr) ++read;
            }
          },
          &refusal);
      const std::string log = testing::internal::GetCapturedStderr();
      std::string().swap(refusal);
      if (within) {
        EXPECT_EQ(read, 4) << log;
      }
      return within;
    });
    EXPECT_GT(refused, 100);
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
