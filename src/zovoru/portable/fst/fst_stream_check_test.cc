#include "zovoru/portable/fst/fst_stream_check.h"

#include <fst/const-fst.h>
#include <fst/properties.h>
#include <fst/symbol-table.h>
#include <fst/vector-fst.h>

#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace nlp_fst {
namespace {

using fst::StdArc;
using ::testing::HasSubstr;

constexpr int64 kNoLimit = std::numeric_limits<int64>::max();

// 0 -a:b-> 1 -c:d-> 2 (final).
fst::StdVectorFst Chain() {
  fst::StdVectorFst chain;
  for (int i = 0; i < 3; ++i) chain.AddState();
  chain.SetStart(0);
  chain.AddArc(0, StdArc('a', 'b', 0, 1));
  chain.AddArc(1, StdArc('c', 'd', 0, 2));
  chain.SetFinal(2, 0);
  return chain;
}

std::string Bytes(const fst::Fst<StdArc>& fst) {
  std::ostringstream out;
  fst.Write(out, fst::FstWriteOptions("test"));
  return out.str();
}

template <typename T>
void Patch(std::string* bytes, size_t offset, T value) {
  std::memcpy(&(*bytes)[offset], &value, sizeof(T));
}

// Where the header's version field and the body start, for an FST without
// symbol tables.
size_t VersionAt(const std::string& type) {
  return 4 + 4 + type.size() + 4 + StdArc::Type().size();
}
size_t BodyAt(const std::string& type) { return VersionAt(type) + 40; }

std::string Check(const std::string& bytes, int64 end = kNoLimit) {
  std::istringstream in(bytes);
  const std::string problem = CheckFstStream(&in, end);
  EXPECT_EQ(in.tellg(), 0);  // The walk leaves the stream where it was.
  return problem;
}

TEST(CheckFstStreamTest, TakesSoundFsts) {
  const fst::StdVectorFst chain = Chain();
  EXPECT_EQ(Check(Bytes(chain)), "");
  EXPECT_EQ(Check(Bytes(fst::StdConstFst(chain))), "");
  // Aligned const FSTs pad before their regions.
  std::ostringstream aligned;
  fst::FstWriteOptions options("test");
  options.align = true;
  fst::StdConstFst(chain).Write(aligned, options);
  EXPECT_EQ(Check(aligned.str()), "");
  // With a symbol table.
  fst::StdVectorFst labelled = chain;
  fst::SymbolTable symbols("syms");
  symbols.AddSymbol("<eps>", 0);
  symbols.AddSymbol("a", 'a');
  labelled.SetInputSymbols(&symbols);
  EXPECT_EQ(Check(Bytes(labelled)), "");
}

TEST(CheckFstStreamTest, RefusesBodiesThatLeadOutOfTheFst) {
  const fst::StdVectorFst chain = Chain();
  const std::string vector = Bytes(chain);
  const std::string constant = Bytes(fst::StdConstFst(chain));
  const size_t vector_body = BodyAt("vector");
  const size_t const_body = BodyAt("const");
  // Vector states: weight, int64 arc count, then ilabel, olabel, weight,
  // next state per arc. Const states: weight, first arc, arc count, input
  // and output epsilon counts; then the arcs.
  const size_t vector_next = vector_body + 12 + 12;
  const size_t const_next = const_body + 3 * 20 + 12;

  struct Case {
    const char* name;
    std::string bytes;
    size_t offset;
    int64 value;
    int width;
    const char* problem;
  } cases[] = {
      {"vector next state", vector, vector_next, 7, 4,
       "arc of state 0 leads to state 7 of 3"},
      {"vector negative next state", vector, vector_next, -5, 4,
       "leads to state -5"},
      {"vector negative label", vector, vector_body + 12, -1, 4,
       "negative labels -1:98"},
      {"vector start", vector, VersionAt("vector") + 16, 3, 8,
       "start state 3 is not one of the 3 states"},
      {"const next state", constant, const_next, 3, 4, "leads to state 3 of 3"},
      {"const arc range", constant, const_body + 4, 2, 4,
       "state 0 has arcs 2 to 3"},
      {"const arc count", constant, const_body + 8, 5, 4,
       "state 0 has arcs 0 to 5"},
      {"const epsilons", constant, const_body + 12, 2, 4, "(2 and 0 epsilons)"},
      {"const states", constant, VersionAt("const") + 24, int64{1} << 40, 8,
       "state count 1099511627776 does not fit"},
      // One state more than stored: the arcs are read as a fourth state,
      // and the three before them hold the two arcs.
      {"const one state more", constant, VersionAt("const") + 24, 4, 8,
       "state count 4 is more than the 3 states stored before the 2 arcs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = c.bytes;
    if (c.width == 8) {
      Patch(&bytes, c.offset, c.value);
    } else {
      Patch(&bytes, c.offset, static_cast<int32>(c.value));
    }
    EXPECT_THAT(Check(bytes), HasSubstr(c.problem));
  }
}

TEST(CheckFstStreamTest, ReadingToTheEndOnlyWhereTheFstEnds) {
  std::string bytes = Bytes(Chain());
  Patch(&bytes, VersionAt("vector") + 24, int64{-1});
  EXPECT_EQ(Check(bytes), "");
  // With states to the end of the stream, a next state must still be one of
  // the states found.
  std::string far = bytes;
  Patch(&far, BodyAt("vector") + 24, int32{9});
  EXPECT_THAT(Check(far), HasSubstr("an arc leads to state 9 of 3"));
  // Inside an archive more bytes follow, which OpenFst would read as states.
  EXPECT_THAT(Check(bytes + std::string(16, '\x7f'), bytes.size()),
              HasSubstr("state count -1 reads past the FST's end"));
}

TEST(CheckFstStreamTest, RefusesHeadersOutsideWhatAGrammarHolds) {
  const std::string vector = Bytes(Chain());
  // A symbol table whose magic number is wrong: OpenFst would still read
  // its name length.
  fst::StdVectorFst labelled = Chain();
  fst::SymbolTable symbols("syms");
  labelled.SetInputSymbols(&symbols);
  std::string bad_symbols = Bytes(labelled);
  Patch(&bad_symbols, BodyAt("vector"), int32{12345});
  EXPECT_THAT(Check(bad_symbols),
              HasSubstr("bad symbol table magic number 12345"));

  std::string edit = vector;
  edit.replace(8, 6, "edit\0\0", 6);
  Patch(&edit, 4, int32{4});
  edit.erase(12, 2);
  EXPECT_THAT(Check(edit), HasSubstr("FST type \"edit\" is not one"));

  // A path-like type name never reaches OpenFst's register, which would
  // look for a shared object of that name.
  std::string path = vector;
  path.replace(8, 6, "../x/y", 6);
  EXPECT_THAT(Check(path), HasSubstr("FST type \"../x/y\" is not one"));

  EXPECT_THAT(Check(vector.substr(0, 30)), HasSubstr("cut short"));
}

TEST(CheckFstStreamTest, WalksTheHeaderInsideALookAheadFst) {
  const std::string type =
      "compact_low_order_label_densifying_1124_shrunk_array_ilabel_lookahead";
  // An outer header of the look-ahead type, then the add-on magic number,
  // then a contained header whose type name claims 1.5 GB.
  std::string outer = Bytes(Chain());
  outer.replace(8, 6, type);
  Patch(&outer, 4, static_cast<int32>(type.size()));
  outer.resize(BodyAt(type));
  std::string bytes = outer;
  bytes += std::string(4, '\0');
  Patch(&bytes, outer.size(), int32{0x1A9FD15A});
  bytes += outer.substr(0, 4);
  bytes += std::string(4, '\0');
  Patch(&bytes, bytes.size() - 4, int32{1500000000});
  bytes += std::string(64, 'c');
  EXPECT_THAT(Check(bytes),
              HasSubstr("contained FST: FST type length 1500000000 does not"));
}

TEST(CheckStoredPropertiesTest, NamesPropertiesTheDataContradict) {
  const fst::StdVectorFst chain = Chain();
  EXPECT_EQ(CheckStoredProperties(chain), "");
  EXPECT_EQ(CheckStoredProperties(fst::StdConstFst(chain)), "");
  // The transducer's header claims it is an acceptor.
  std::string bytes = Bytes(chain);
  const size_t properties_at = VersionAt("vector") + 8;
  uint64 properties;
  std::memcpy(&properties, &bytes[properties_at], 8);
  properties = (properties | fst::kAcceptor) & ~fst::kNotAcceptor;
  Patch(&bytes, properties_at, properties);
  std::istringstream in(bytes);
  std::unique_ptr<fst::StdVectorFst> read(
      fst::StdVectorFst::Read(in, fst::FstReadOptions("test")));
  ASSERT_NE(read, nullptr);
  EXPECT_THAT(CheckStoredProperties(*read),
              HasSubstr("stored properties contradict the FST: acceptor"));

  // The error bit stored with the FST (then OpenFst's compact FSTs report
  // neither start nor states, yet their arcs stay visible).
  std::string failed = Bytes(chain);
  std::memcpy(&properties, &failed[properties_at], 8);
  Patch(&failed, properties_at, properties | fst::kError);
  std::istringstream failed_in(failed);
  read.reset(fst::StdVectorFst::Read(failed_in, fst::FstReadOptions("test")));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(CheckStoredProperties(*read),
            "stored properties mark the FST as failed");

  // Weighted arcs without a start state: only what needs no search from
  // the start is computed (OpenFst's search would index an empty table).
  fst::StdVectorFst startless = chain;
  startless.AddArc(0, StdArc('e', 'e', 2.5, 0));
  startless.SetStart(fst::kNoStateId);
  EXPECT_EQ(CheckStoredProperties(startless), "");
}

}  // namespace
}  // namespace nlp_fst
