#include "zovoru/tts/engine/nlp/grm/grm_manager.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/fuzz_seed_testutil.h"
#include "base/logging.h"
#include "zovoru/portable/fst/best_path.h"
#include "zovoru/portable/fst/best_path_testutil.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"
#include "zovoru/tts/engine/nlp/fst/in_place_const_fst.h"
#include "zovoru/tts/engine/nlp/grm/grm_testutil.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"
// OpenFst after the engine's logging.
#include <fst/arcsort.h>
#include <fst/compose.h>
#include <fst/const-fst.h>
#include <fst/equal.h>
#include <fst/extensions/far/far.h>
#include <fst/project.h>
#include <fst/rmepsilon.h>
#include <fst/shortest-path.h>
#include <fst/string.h>
#include <fst/union.h>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "test_support/kept_bytes.h"
#include "test_support/resident_pages.h"

namespace zovoru {
namespace tts {
namespace {

using grm_testing::ArchiveBytes;
using grm_testing::FstBytes;
using grm_testing::LabelPairs;
using grm_testing::Transducer;
using grm_testing::WriteTempFile;
using ::testing::HasSubstr;

constexpr int kOpen1 = 1000;
constexpr int kClose1 = 1001;
constexpr int kOpen2 = 1002;
constexpr int kClose2 = 1003;

// a^n b^n -> x^n y^n as a pushdown rule: each a opens parenthesis 1000,
// each b closes it with 1001.
fst::StdVectorFst BalancedRule() {
  fst::StdVectorFst rule;
  for (int i = 0; i < 4; ++i) rule.AddState();
  rule.SetStart(0);
  rule.AddArc(0, fst::StdArc(kOpen1, kOpen1, 0, 1));
  rule.AddArc(1, fst::StdArc('a', 'x', 0, 0));
  rule.AddArc(0, fst::StdArc(0, 0, 0, 2));
  rule.AddArc(2, fst::StdArc('b', 'y', 0, 3));
  rule.AddArc(3, fst::StdArc(kClose1, kClose1, 0, 2));
  rule.SetFinal(2, 0);
  return rule;
}

// a^n c^m b^n d^m -> x^n z^m y^n w^m: two crossing balanced pairs, which
// need one stack each.
fst::StdVectorFst CrossingRule() {
  fst::StdVectorFst rule;
  for (int i = 0; i < 8; ++i) rule.AddState();
  rule.SetStart(0);
  rule.AddArc(0, fst::StdArc(kOpen1, kOpen1, 0, 1));
  rule.AddArc(1, fst::StdArc('a', 'x', 0, 0));
  rule.AddArc(0, fst::StdArc(0, 0, 0, 2));
  rule.AddArc(2, fst::StdArc(kOpen2, kOpen2, 0, 3));
  rule.AddArc(3, fst::StdArc('c', 'z', 0, 2));
  rule.AddArc(2, fst::StdArc(0, 0, 0, 4));
  rule.AddArc(4, fst::StdArc('b', 'y', 0, 5));
  rule.AddArc(5, fst::StdArc(kClose1, kClose1, 0, 4));
  rule.AddArc(4, fst::StdArc(0, 0, 0, 6));
  rule.AddArc(6, fst::StdArc('d', 'w', 0, 7));
  rule.AddArc(7, fst::StdArc(kClose2, kClose2, 0, 6));
  rule.SetFinal(6, 0);
  return rule;
}

// "a" -> "dear" at cost 2 or "cheap" at cost 1.
fst::StdVectorFst WeightedRule() {
  fst::StdVectorFst rule = Transducer("a", "dear", 2);
  fst::Union(&rule, Transducer("a", "cheap", 1));
  return rule;
}

class GrmManagerTest : public ::testing::Test {
 protected:
  // Loads an archive file made of the entries into the manager.
  bool Load(const std::vector<std::pair<std::string, std::string>>& entries,
            const std::string& name = "grammar.far") {
    return LoadBytes(ArchiveBytes(entries), name);
  }
  bool LoadBytes(const std::string& bytes, const std::string& name) {
    path_ = WriteTempFile(name, bytes);
    std::unique_ptr<SimpleFileResource> resource(
        SimpleFileResource::Create(path_, 0));
    EXPECT_NE(resource, nullptr);
    return manager_.LoadArchive(resource.get());
  }

  std::string Bytes(const std::string& rule, const std::string& input,
                    const std::string& parens = "") {
    std::string output = "<unchanged>";
    if (!manager_.RewriteBytes(rule, input, &output, parens)) {
      EXPECT_EQ(output, "<unchanged>");
      return "<false>";
    }
    return output;
  }

  // The output of the best path of the rewrite of `input` by `rule`, as a
  // machine (not bounded by the growth that a rewrite into bytes may make).
  std::string BestOutput(const std::string& rule, const std::string& input) {
    fst::StdVectorFst result, best;
    std::string error;
    if (!manager_.Rewrite(rule, input, &result, "") ||
        !nlp_fst::BestPath(result, &best, &error)) {
      return "<false>";
    }
    fst::Project(&best, fst::ProjectType::OUTPUT);
    fst::RmEpsilon(&best);
    std::string output;
    if (!fst::StringPrinter<fst::StdArc>(fst::TokenType::BYTE)(best, &output)) {
      return "<false>";
    }
    return output;
  }

  // Rewrites of "a" by `rule` (loaded with "anbn", "parens" and "stacks"),
  // whose pushdown expansion has no end, with one stack and with two: each
  // fails with `record`, its output emptied, and a rewrite within the
  // bounds is untouched by them.
  void ExpectPushdownRewritesStop(const std::string& rule,
                                  const std::string& record) {
    const fst::StdVectorFst input = Transducer("a", "a");
    for (const char* assignments : {"", "stacks"}) {
      SCOPED_TRACE(assignments);
      fst::StdVectorFst output = Transducer("old", "old");
      testing::internal::CaptureStderr();
      EXPECT_FALSE(
          manager_.Rewrite(rule, input, &output, "parens", assignments));
      EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(record));
      EXPECT_EQ(output.NumStates(), 0);
    }
    EXPECT_EQ(Bytes("anbn", "aaabbb", "parens"), "xxxyyy");
  }

  GrmManager manager_;
  std::string path_;
};

TEST_F(GrmManagerTest, LoadsRulesAndSortsThoseNotDeclaredSorted) {
  fst::StdVectorFst unsorted = LabelPairs({{'c', 'C'}, {'a', 'A'}, {'b', 'B'}});
  ASSERT_FALSE(unsorted.Properties(fst::kILabelSorted, true));
  fst::StdVectorFst sorted_copy = unsorted;
  fst::ArcSort(&sorted_copy, fst::StdILabelCompare());
  const fst::StdConstFst sorted_const(sorted_copy);
  ASSERT_TRUE(sorted_const.Properties(fst::kILabelSorted, false));

  ASSERT_TRUE(Load({{"upcase", FstBytes(unsorted)},
                    {"upcase_const", FstBytes(sorted_const)},
                    {"dup", FstBytes(Transducer("a", "first"))},
                    {"dup", FstBytes(Transducer("a", "second"))}}));
  const fst::Fst<fst::StdArc>* upcase = manager_.GetFst("upcase");
  ASSERT_NE(upcase, nullptr);
  EXPECT_EQ(upcase->Type(), "vector");
  EXPECT_TRUE(upcase->Properties(fst::kILabelSorted, false));
  EXPECT_TRUE(fst::Equal(*upcase, sorted_copy));
  // Declared sorted: the stored type stays.
  EXPECT_EQ(manager_.GetFst("upcase_const")->Type(), "const");
  EXPECT_EQ(Bytes("dup", "a"), "second");

  EXPECT_EQ(Bytes("upcase", "cab"), "CAB");
  EXPECT_EQ(Bytes("upcase_const", "abc"), "ABC");

  std::unique_ptr<fst::Fst<fst::StdArc>> copy(manager_.GetFstSafe("upcase"));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy.get(), upcase);
  EXPECT_TRUE(fst::Equal(*copy, *upcase));

  testing::internal::CaptureStderr();
  EXPECT_EQ(manager_.GetFst("absent"), nullptr);
  EXPECT_EQ(manager_.GetFstSafe("absent"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // A second archive replaces every rule of the first.
  ASSERT_TRUE(Load({{"other", FstBytes(Transducer("a", "b"))}}, "2.far"));
  EXPECT_EQ(manager_.GetFst("upcase"), nullptr);
  EXPECT_NE(manager_.GetFst("other"), nullptr);
}

// A file resource that records where each absolute seek went.
class SeekRecordingResource : public SimpleFileResource {
 public:
  bool Seek(int32 origin, int64 offset) override {
    if (origin == 0) seeks.push_back(offset);
    return SimpleFileResource::Seek(origin, offset);
  }
  std::vector<int64> seeks;
};

TEST_F(GrmManagerTest, ReadsEachEntryOnce) {
  // The first entry starts right after the 8-byte archive header.
  constexpr int64 kFirstEntry = 8;
  const std::string bytes =
      ArchiveBytes({{"ALL", FstBytes(Transducer("a", "all"))},
                    {"one", FstBytes(Transducer("a", "1"))}});
  SeekRecordingResource resource;
  ASSERT_TRUE(resource.Open(WriteTempFile("once.far", bytes), 0, false));
  ASSERT_TRUE(manager_.LoadArchive(&resource));
  EXPECT_EQ(
      std::count(resource.seeks.begin(), resource.seeks.end(), kFirstEntry), 1);
  EXPECT_EQ(Bytes("ALL", "a"), "all");
  EXPECT_EQ(Bytes("one", "a"), "1");
}

TEST_F(GrmManagerTest, ConstRulesInTheFileTableAreUsedInPlace) {
  // An archive as the grammar tool writes it: const FSTs, arrays aligned.
  const std::string path = ::testing::TempDir() + "/in_place.far";
  {
    const bool align = FLAGS_fst_align;
    FLAGS_fst_align = true;
    std::unique_ptr<fst::FarWriter<fst::StdArc>> writer(
        fst::FarWriter<fst::StdArc>::Create(path, fst::FarType::STTABLE));
    ASSERT_NE(writer, nullptr);
    writer->Add("const", fst::StdConstFst(Transducer("ab", "x")));
    writer->Add("vector", Transducer("a", "v"));
    FLAGS_fst_align = align;
  }
  std::ifstream in(path, std::ios::binary);
  // The table's bytes stay for the whole process.
  static const std::string* const bytes = new std::string(
      std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  fuzz_testing::WriteFuzzSeed("zovoru/tts/engine/nlp/fst",
                              "in_place_const_fst_fuzzer", "archive", *bytes);
  ASSERT_TRUE(VeskMemoryFileResource::AddFile("grm_in_place.far", bytes->data(),
                                              bytes->size()));
  std::unique_ptr<FileResource> resource(
      VeskMemoryFileResource::Create("grm_in_place.far", 0));
  ASSERT_NE(resource, nullptr);
  ASSERT_TRUE(manager_.LoadArchive(resource.get()));
  resource.reset();
  EXPECT_EQ(manager_.GetFst("const")->Type(), InPlaceConstFst::kType);
  EXPECT_EQ(manager_.GetFst("vector")->Type(), "vector");
  EXPECT_EQ(Bytes("const", "ab"), "x");
  EXPECT_EQ(Bytes("vector", "a"), "v");

  // Read from a file, the same rule is a copy of its own.
  SimpleFileResource file;
  ASSERT_TRUE(file.Open(path, 0, false));
  ASSERT_TRUE(manager_.LoadArchive(&file));
  EXPECT_EQ(manager_.GetFst("const")->Type(), "const");
  EXPECT_EQ(Bytes("const", "ab"), "x");
}

using test_support::ResidentPages;

TEST_F(GrmManagerTest, ArchiveMappedFromAFileKeepsResidentOnlyWhatIsUsed) {
  // A rule of some pages: 3,000 states in a chain, and a short one.
  const std::string path = ::testing::TempDir() + "/mapped.far";
  const std::string long_input(3000, 'a');
  {
    const bool align = FLAGS_fst_align;
    FLAGS_fst_align = true;
    std::unique_ptr<fst::FarWriter<fst::StdArc>> writer(
        fst::FarWriter<fst::StdArc>::Create(path, fst::FarType::STTABLE));
    ASSERT_NE(writer, nullptr);
    writer->Add("long", fst::StdConstFst(Transducer(long_input, "x")));
    writer->Add("short", fst::StdConstFst(Transducer("ab", "y")));
    FLAGS_fst_align = align;
  }
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  struct stat status;
  ASSERT_EQ(fstat(fd, &status), 0);
  const size_t size = static_cast<size_t>(status.st_size);
  // The table's bytes stay for the whole process.
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  ASSERT_NE(mapped, MAP_FAILED);
  const char* data = static_cast<const char*>(mapped);
  ASSERT_GT(size, size_t{16} * 4096);
  EXPECT_EQ(ResidentPages(data, size), 0);
  // Registered as a file's pages, and as bytes that are not.
  ASSERT_TRUE(VeskMemoryFileResource::AddFile(
      "grm_mapped.far", data, static_cast<int64>(size), LoadAccount(),
      /*file_pages=*/true));
  static const std::string* const copy = new std::string(data, size);
  ASSERT_TRUE(VeskMemoryFileResource::AddFile(
      "grm_copied.far", copy->data(), static_cast<int64>(copy->size())));
  std::unique_ptr<FileResource> resource(
      VeskMemoryFileResource::Create("grm_mapped.far", 0));
  ASSERT_NE(resource, nullptr);
  ASSERT_TRUE(manager_.LoadArchive(resource.get()));
  resource.reset();
  EXPECT_EQ(manager_.GetFst("long")->Type(), InPlaceConstFst::kType);
  // The checks at load read every state; then the pages are dropped, but
  // for the last one, which the mapping holds only in part.
  EXPECT_LE(ResidentPages(data, size), 1);
  EXPECT_EQ(Bytes("short", "ab"), "y");
  EXPECT_EQ(Bytes("long", long_input), "x");
  EXPECT_GT(ResidentPages(data, size), 8);
  // Bytes that are no file's pages are kept as they are.
  for (int i = 0; i < 20; ++i) {
    resource.reset(VeskMemoryFileResource::Create("grm_copied.far", 0));
    ASSERT_NE(resource, nullptr);
    ASSERT_TRUE(manager_.LoadArchive(resource.get()));
    EXPECT_EQ(Bytes("long", long_input), "x");
    EXPECT_EQ(Bytes("short", "ab"), "y");
  }
  EXPECT_EQ(*copy, std::string(data, size));
}

TEST_F(GrmManagerTest, BadArchivesKeepWhatCanBeKept) {
  ASSERT_TRUE(Load({{"keep", FstBytes(Transducer("a", "b"))}}));

  std::string bad_magic = ArchiveBytes({{"new", FstBytes(Transducer("", ""))}});
  bad_magic[0] = 'X';
  testing::internal::CaptureStderr();
  EXPECT_FALSE(LoadBytes(bad_magic, "bad.far"));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Failed to open FAR from \"" + path_ + "\"!"));
  EXPECT_NE(manager_.GetFst("keep"), nullptr);
  EXPECT_EQ(manager_.GetFst("new"), nullptr);

  // An unreadable later entry fails the loading, naming the entry, and the
  // rules loaded before stay as they were.
  std::string unknown = FstBytes(Transducer("a", "b"));
  unknown[4 + 4 + 5] = 'x';  // "vector" -> "vectox": no such FST type
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Load({{"one", FstBytes(Transducer("a", "1"))},
                     {"two", unknown},
                     {"three", FstBytes(Transducer("a", "3"))}},
                    "partial.far"));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Failed to read entry 1 (rule \"two\") of FAR \"" +
                        path_ + "\"!"));
  EXPECT_NE(manager_.GetFst("keep"), nullptr);
  EXPECT_EQ(manager_.GetFst("one"), nullptr);
  EXPECT_EQ(manager_.GetFst("two"), nullptr);
  EXPECT_EQ(manager_.GetFst("three"), nullptr);
}

// Writes the rules as const FSTs with aligned arrays (as the grammar tool
// does) into an archive in the host's file table, whose bytes stay for the
// process, and loads it from there: const rules are then used in place.
bool LoadInPlace(
    GrmManager* manager, const std::string& name,
    const std::vector<std::pair<std::string, fst::StdVectorFst>>& rules,
    const std::function<void(std::string*)>& edit = nullptr) {
  const std::string path = ::testing::TempDir() + "/" + name;
  {
    const bool align = FLAGS_fst_align;
    FLAGS_fst_align = true;
    std::unique_ptr<fst::FarWriter<fst::StdArc>> writer(
        fst::FarWriter<fst::StdArc>::Create(path, fst::FarType::STTABLE));
    EXPECT_NE(writer, nullptr);
    for (const auto& rule : rules) {
      writer->Add(rule.first, fst::StdConstFst(rule.second));
    }
    FLAGS_fst_align = align;
  }
  std::ifstream in(path, std::ios::binary);
  std::string* const bytes = test_support::KeepBytes(std::string(
      std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  if (edit != nullptr) edit(bytes);
  EXPECT_TRUE(VeskMemoryFileResource::AddFile(name.c_str(), bytes->data(),
                                              bytes->size()));
  std::unique_ptr<FileResource> resource(
      VeskMemoryFileResource::Create(name, 0));
  EXPECT_NE(resource, nullptr);
  return manager->LoadArchive(resource.get());
}

// One final state that copies every byte, with `extra` arcs added by the
// caller.
fst::StdVectorFst Identity() {
  fst::StdVectorFst rule;
  rule.SetStart(rule.AddState());
  rule.SetFinal(0, 0);
  for (int c = 1; c < 256; ++c) rule.AddArc(0, fst::StdArc(c, c, 0, 0));
  return rule;
}

TEST_F(GrmManagerTest,
       RulesWithCyclesThatReadNothingAtANegativeCostAreRefused) {
  // Cycles of arcs that read nothing stay in every composition with an
  // input; costing less than nothing, they leave no rewrite a best path.
  fst::StdVectorFst loop;
  loop.SetStart(loop.AddState());
  loop.SetFinal(0, 0);
  loop.AddArc(0, fst::StdArc(0, 0, -1, 0));
  // Two arcs, writing, -1 and +0.5: the cycle costs -0.5.
  fst::StdVectorFst pair = Transducer("a", "b");
  const auto side = pair.AddState();
  pair.AddArc(1, fst::StdArc(0, 'c', -1, side));
  pair.AddArc(side, fst::StdArc(0, 'd', 0.5, 1));
  // An arc that writes without reading, its cost not a number.
  fst::StdVectorFst undefined = Transducer("a", "b");
  undefined.AddArc(0, fst::StdArc(0, 'c', std::nanf(""), 1));
  fst::StdVectorFst good = Transducer("a", "x");
  const struct {
    const char* name;
    fst::StdVectorFst rule;
    const char* problem;
  } kCases[] = {
      {"loop", loop,
       "no rewrite through it has a best path: a cycle of arcs that read "
       "nothing costs less than nothing (the costs keep falling at state 0)"},
      {"pair", pair,
       "no rewrite through it has a best path: a cycle of arcs that read "
       "nothing costs less than nothing"},
      {"nan", undefined,
       "no rewrite through it has a best path: an arc that reads nothing of "
       "state 0 has the undefined cost nan"},
  };
  for (const bool in_place : {false, true}) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (in_place ? " in place" : ""));
      ASSERT_TRUE(Load({{"keep", FstBytes(good)}}));
      const std::string far =
          std::string(c.name) + (in_place ? "_ip" : "") + ".far";
      testing::internal::CaptureStderr();
      const bool loaded =
          in_place
              ? LoadInPlace(&manager_, far,
                            {{"GOOD", good}, {"REWRITE", c.rule}})
              : Load({{"GOOD", FstBytes(good)}, {"REWRITE", FstBytes(c.rule)}},
                     far);
      const std::string log = testing::internal::GetCapturedStderr();
      EXPECT_FALSE(loaded);
      EXPECT_THAT(log, HasSubstr("Bad FST in the entry for key \"REWRITE\": " +
                                 std::string(c.problem)));
      EXPECT_THAT(log, HasSubstr("Failed to read entry 1 (rule \"REWRITE\")"));
      EXPECT_EQ(manager_.GetFst("REWRITE"), nullptr);
      EXPECT_NE(manager_.GetFst("keep"), nullptr);
    }
  }
}

TEST_F(GrmManagerTest, NegativeCostsOutsideSuchCyclesLoadAndRewrite) {
  // A negative cost on an arc that reads a byte.
  fst::StdVectorFst reading = Transducer("a", "y", -1);
  // An insertion at cost -1, in no cycle: the cheaper path takes it.
  fst::StdVectorFst inserting = Transducer("a", "a");
  const auto end = inserting.AddState();
  inserting.AddArc(1, fst::StdArc(0, 'x', -1, end));
  inserting.SetFinal(end, 0);
  // A cycle that reads nothing, -1 out and +2 back (+1 in all): never taken.
  fst::StdVectorFst cycle = Transducer("a", "a");
  const auto side = cycle.AddState();
  cycle.AddArc(1, fst::StdArc(0, 'x', -1, side));
  cycle.AddArc(side, fst::StdArc(0, 'y', 2, 1));
  for (const bool in_place : {false, true}) {
    SCOPED_TRACE(in_place);
    const std::vector<std::pair<std::string, fst::StdVectorFst>> rules = {
        {"CYCLE", cycle}, {"INSERTING", inserting}, {"READING", reading}};
    if (in_place) {
      ASSERT_TRUE(LoadInPlace(&manager_, "negative_ip.far", rules));
    } else {
      std::vector<std::pair<std::string, std::string>> entries;
      for (const auto& rule : rules) {
        entries.emplace_back(rule.first, FstBytes(rule.second));
      }
      ASSERT_TRUE(Load(entries));
    }
    EXPECT_EQ(Bytes("READING", "a"), "y");
    EXPECT_EQ(Bytes("INSERTING", "a"), "ax");
    EXPECT_EQ(Bytes("CYCLE", "a"), "a");
  }
}

// The rewrite of `text` through `rule` as OpenFst's own search (unbounded)
// takes it.
std::string OpenFstRewrite(const fst::StdVectorFst& rule,
                           const std::string& text) {
  fst::StdVectorFst input, composed, best;
  EXPECT_TRUE(
      fst::StringCompiler<fst::StdArc>(fst::TokenType::BYTE)(text, &input));
  fst::Compose(input, rule, &composed);
  fst::ShortestPath(composed, &best);
  fst::Project(&best, fst::ProjectType::OUTPUT);
  fst::RmEpsilon(&best);
  std::string output;
  EXPECT_TRUE(
      fst::StringPrinter<fst::StdArc>(fst::TokenType::BYTE)(best, &output));
  return output;
}

TEST_F(GrmManagerTest, NegativeChainsWithoutNegativeCyclesLoadAndRewrite) {
  // An identity with a component of n states that read nothing, joined by
  // arcs of cost -1, every cycle through it costing at least +1: a
  // first-in, first-out search needs about n^2 steps over it, and the look
  // for cycles of negative cost as many. REWRITE writes nothing in the
  // component; WALK writes an 'x' on each arc of -1 and ends at its last
  // state, so that the best path of any text walks the whole chain.
  for (const int n : {300, 17001, 100001}) {
    SCOPED_TRACE(n);
    const fst::StdVectorFst rewrite =
        nlp_fst::best_path_testing::NegativeChainRule(n);
    const fst::StdVectorFst walk =
        nlp_fst::best_path_testing::NegativeChainRule(n, 'x',
                                                      /*last_final=*/true);
    const std::vector<std::string> texts =
        n == 300 ? std::vector<std::string>{"", "abc", "a cat and 12 dogs"}
                 : std::vector<std::string>{"abc"};
    for (const bool in_place : {false, true}) {
      SCOPED_TRACE(in_place);
      testing::internal::CaptureStderr();
      const bool loaded =
          in_place
              ? LoadInPlace(&manager_, "chain_" + std::to_string(n) + ".far",
                            {{"REWRITE", rewrite}, {"WALK", walk}})
              : Load(
                    {{"REWRITE", FstBytes(rewrite)}, {"WALK", FstBytes(walk)}});
      std::string log = testing::internal::GetCapturedStderr();
      ASSERT_TRUE(loaded) << log;
      for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        testing::internal::CaptureStderr();
        EXPECT_EQ(Bytes("REWRITE", text), text);
        // Its output grows past a rewrite's bound: read from the machine.
        EXPECT_EQ(BestOutput("WALK", text), text + std::string(n - 1, 'x'));
        log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log, "");
        if (n == 300) {
          EXPECT_EQ(OpenFstRewrite(rewrite, text), text);
          EXPECT_EQ(OpenFstRewrite(walk, text), text + std::string(n - 1, 'x'));
        }
      }
    }
  }
}

TEST_F(GrmManagerTest, CyclesOfNegativeCostOffTheSuccessfulPathsLoad) {
  // A loop at -1 that reads nothing on a state that leads to no final
  // state, and one on a state that the start does not reach: no path
  // through the rule goes round either.
  fst::StdVectorFst unreachable = Identity();
  const auto alone = unreachable.AddState();
  unreachable.AddArc(alone, fst::StdArc(0, 0, -1, alone));
  unreachable.AddArc(alone, fst::StdArc('z', 'z', 0, 0));
  const std::vector<std::pair<std::string, fst::StdVectorFst>> rules = {
      {"DEAD_END", nlp_fst::best_path_testing::DeadNegativeLoopRule()},
      {"UNREACHABLE", unreachable}};
  for (const bool in_place : {false, true}) {
    SCOPED_TRACE(in_place);
    testing::internal::CaptureStderr();
    bool loaded;
    if (in_place) {
      loaded = LoadInPlace(&manager_, "dead_ends.far", rules);
    } else {
      std::vector<std::pair<std::string, std::string>> entries;
      for (const auto& rule : rules) {
        entries.emplace_back(rule.first, FstBytes(rule.second));
      }
      loaded = Load(entries);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(loaded) << log;
    for (const auto& rule : rules) {
      for (const std::string text : {"", "abc", "a longer text"}) {
        EXPECT_EQ(Bytes(rule.first, text), text) << rule.first;
      }
    }
  }
}

TEST_F(GrmManagerTest, RewritesWithoutABestPathFailInBoundedTime) {
  // Each rule loads, but combined with its parentheses or repeated over a
  // longer input its rewrites have cycles that cost less than nothing:
  // the parenthesis arcs read nothing once the pushdown composition takes
  // them as parentheses. With costs of +1 the same rules rewrite.
  for (const float cost : {-1.0f, 1.0f}) {
    SCOPED_TRACE(cost);
    fst::StdVectorFst all = Identity();
    const auto open = all.AddState();
    all.AddArc(0, fst::StdArc(kOpen1, kOpen1, cost, open));
    all.AddArc(open, fst::StdArc(kClose1, kClose1, cost, 0));
    fst::StdVectorFst parens;
    parens.SetStart(parens.AddState());
    parens.SetFinal(0, 0);
    parens.AddArc(0, fst::StdArc(kOpen1, kClose1, 0, 0));
    ASSERT_TRUE(Load({{"ALL", FstBytes(all)}, {"PARENS", FstBytes(parens)}}));
    for (const std::string& input : {std::string("a"), std::string(300, 'a')}) {
      testing::internal::CaptureStderr();
      const std::string output = Bytes("ALL", input, "PARENS");
      const std::string log = testing::internal::GetCapturedStderr();
      if (cost < 0) {
        EXPECT_EQ(output, "<false>");
        EXPECT_THAT(log, HasSubstr("Rewrite with rule ALL failed: no best "
                                   "path: a cycle costs less than nothing"));
        // The state is one of the machine built for the text, not of ALL.
        EXPECT_THAT(log, HasSubstr("of the machine built for this text)."));
      } else {
        EXPECT_EQ(output, input);
      }
    }
  }
}

TEST_F(GrmManagerTest, RulesInPlaceWithoutAStartHaveTheirPropertiesComputed) {
  // Weighted, so that the computation looks at the cycles too. OpenFst
  // cannot make a const FST of it without a start state: the start is
  // taken away in the archive's bytes.
  fst::StdVectorFst weighted = Transducer("ab", "x");
  weighted.AddArc(0, fst::StdArc('c', 'c', 0.5, 2));
  ASSERT_TRUE(LoadInPlace(
      &manager_, "no_start.far", {{"NONE", weighted}}, [](std::string* bytes) {
        // The FST header: magic, type and arc type strings, version, flags,
        // properties, then the start state.
        const int32 magic = 2125659606;
        size_t at = bytes->find(
            std::string(reinterpret_cast<const char*>(&magic), sizeof(magic)));
        ASSERT_NE(at, std::string::npos);
        at += 4;
        for (int i = 0; i < 2; ++i) {
          int32 length;
          std::memcpy(&length, bytes->data() + at, 4);
          at += 4 + length;
        }
        const int64 no_state = fst::kNoStateId;
        std::memcpy(&(*bytes)[at + 4 + 4 + 8], &no_state, 8);
      }));
  const fst::Fst<fst::StdArc>* rule = manager_.GetFst("NONE");
  ASSERT_NE(rule, nullptr);
  ASSERT_EQ(rule->Type(), InPlaceConstFst::kType);
  // The properties that need no search from the start state are known;
  // those that do stay unknown.
  const uint64 properties = rule->Properties(fst::kFstProperties, true);
  EXPECT_TRUE(properties & fst::kNotAcceptor);
  EXPECT_TRUE(properties & fst::kOEpsilons);
  EXPECT_TRUE(properties & fst::kWeighted);
  EXPECT_FALSE(properties & (fst::kAccessible | fst::kNotAccessible));
  EXPECT_FALSE(rule->Properties(fst::kError, false));
  EXPECT_EQ(Bytes("NONE", "ab"), "<false>");
}

// A const FST used in place from bytes that stay for the process, the arc
// count of `state` set past the arcs: damage that the state's check finds
// when a rewrite first reaches it.
const fst::Fst<fst::StdArc>* InPlaceWithDamagedState(
    const fst::StdVectorFst& rule, int state) {
  std::ostringstream out;
  fst::FstWriteOptions options("damaged");
  options.align = true;
  EXPECT_TRUE(fst::StdConstFst(rule).Write(out, options));
  std::string* const bytes = test_support::KeepBytes(out.str());
  std::istringstream in(*bytes);
  fst::FstHeader header;
  EXPECT_TRUE(header.Read(in, "damaged"));
  const size_t states = (static_cast<size_t>(in.tellg()) + 15) / 16 * 16;
  const uint32 num_arcs = 1000;
  std::memcpy(&(*bytes)[states + 20 * state + 8], &num_arcs, 4);
  in.seekg(0);
  std::string problem;
  const fst::Fst<fst::StdArc>* result = ReadConstFstInPlace(
      &in, bytes->data(), bytes->size(), "the damaged rule", &problem);
  EXPECT_NE(result, nullptr) << problem;
  return result;
}

TEST_F(GrmManagerTest, RewritesThroughDamagedRulesUsedInPlaceFail) {
  // a^n b^n -> x^n y^n, and from state 2 a b to state 4, whose arcs lie
  // beyond the rule's: reading "aabb" reaches it, besides the good path.
  fst::StdVectorFst rule = BalancedRule();
  rule.AddState();
  rule.AddArc(2, fst::StdArc('b', 'z', 0, 4));
  ASSERT_TRUE(Load({{"parens", FstBytes(LabelPairs({{kOpen1, kClose1}}))},
                    {"stacks", FstBytes(LabelPairs({{kOpen1, 1}}))}}));
  const fst::StdVectorFst input = Transducer("aabb", "aabb");
  for (const char* assignments : {"", "stacks"}) {
    SCOPED_TRACE(assignments);
    manager_.SetFst("anbn", InPlaceWithDamagedState(rule, 4));
    fst::StdVectorFst output;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(
        manager_.Rewrite("anbn", input, &output, "parens", assignments));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr("state 4 has arcs"));
    EXPECT_THAT(log, HasSubstr("Rule anbn is damaged."));
  }
  // Undamaged, the same rule rewrites.
  manager_.SetFst("anbn", new fst::StdVectorFst(rule));
  EXPECT_EQ(Bytes("anbn", "aabb", "parens"), "xxyy");
}

TEST_F(GrmManagerTest, RewritesThroughNamedRules) {
  ASSERT_TRUE(
      Load({{"empty_to_x", FstBytes(Transducer("", "x"))},
            {"weighted", FstBytes(WeightedRule())},
            {"upcase", FstBytes(LabelPairs({{'a', 'A'}, {0xE9, 0xC9}}))}}));
  EXPECT_EQ(Bytes("empty_to_x", ""), "x");
  EXPECT_EQ(Bytes("weighted", "a"), "cheap");
  EXPECT_EQ(Bytes("upcase", "a\xE9"), "A\xC9");
  EXPECT_EQ(Bytes("upcase", ""), "");
  // Rejected input: no output string, but the FST forms succeed with an
  // empty result.
  EXPECT_EQ(Bytes("upcase", "ab"), "<false>");
  fst::StdVectorFst output = Transducer("stale", "stale");
  EXPECT_TRUE(manager_.Rewrite("upcase", "ab", &output, ""));
  EXPECT_EQ(output.NumStates(), 0);
  EXPECT_TRUE(manager_.Rewrite("weighted", "a", &output, ""));
  EXPECT_GT(output.NumStates(), 0);

  const fst::StdVectorFst input = Transducer("a", "a");
  const struct {
    const char* rule;
    const char* parens;
    const char* assignments;
    const char* message;
  } kMissing[] = {
      {"nope", "", "", "Rule nope not found."},
      {"upcase", "nope", "", "PDT parentheses rule nope not found."},
      {"upcase", "", "nope", "MPDT assignments rule nope not found."},
      {"upcase", "weighted", "nope", "MPDT assignments rule nope not found."},
  };
  for (const auto& c : kMissing) {
    SCOPED_TRACE(c.message);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(
        manager_.Rewrite(c.rule, input, &output, c.parens, c.assignments));
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(c.message));
  }
  // Named but unused: an MPDT rule without a PDT rule.
  EXPECT_TRUE(manager_.Rewrite("upcase", input, &output, "", "weighted"));

  testing::internal::CaptureStderr();
  manager_.ExportFar("/dev/null");
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("We don't export FARs through this interface!"));
}

TEST_F(GrmManagerTest, SetFstReplacesAndOwns) {
  manager_.SetFst("r", new fst::StdVectorFst(Transducer("a", "1")));
  EXPECT_EQ(Bytes("r", "a"), "1");
  manager_.SetFst("r", new fst::StdVectorFst(Transducer("a", "2")));
  EXPECT_EQ(Bytes("r", "a"), "2");
  const fst::Fst<fst::StdArc>* same = manager_.GetFst("r");
  manager_.SetFst("r", same);
  EXPECT_EQ(Bytes("r", "a"), "2");
}

TEST_F(GrmManagerTest, PushdownRulesBalanceTheirParentheses) {
  ASSERT_TRUE(Load(
      {{"anbn", FstBytes(BalancedRule())},
       {"parens", FstBytes(LabelPairs({{kOpen1, kClose1}}))},
       {"crossing", FstBytes(CrossingRule())},
       {"parens2",
        FstBytes(LabelPairs({{kOpen1, kClose1}, {kOpen2, kClose2}}))},
       {"stacks", FstBytes(LabelPairs({{kOpen1, 1}, {kOpen2, 2}}))},
       {"identity", FstBytes(LabelPairs(
                        {{'w', 'w'}, {'x', 'x'}, {'y', 'y'}, {'z', 'z'}}))}}));
  EXPECT_EQ(Bytes("anbn", "aabb", "parens"), "xxyy");
  EXPECT_EQ(Bytes("anbn", "", "parens"), "");
  EXPECT_EQ(Bytes("anbn", "aab", "parens"), "<false>");
  EXPECT_EQ(Bytes("anbn", "abb", "parens"), "<false>");
  // As a plain rule its parenthesis labels match no input.
  EXPECT_EQ(Bytes("anbn", "ab", ""), "<false>");

  // The multi-stack rewrite, read back through an identity rule.
  auto mpdt = [this](const std::string& input,
                     const std::string& assignments) -> std::string {
    fst::StdVectorFst input_fst = Transducer(input, input);
    fst::StdVectorFst output;
    if (!manager_.Rewrite("crossing", input_fst, &output, "parens2",
                          assignments)) {
      return "<false>";
    }
    if (output.NumStates() == 0) return "<empty>";
    std::string bytes;
    EXPECT_TRUE(manager_.RewriteBytes("identity", output, &bytes, ""));
    return bytes;
  };
  EXPECT_EQ(mpdt("acbd", "stacks"), "xzyw");
  EXPECT_EQ(mpdt("aaccbbdd", "stacks"), "xxzzyyww");
  EXPECT_EQ(mpdt("aacbd", "stacks"), "<empty>");
  EXPECT_EQ(mpdt("acbdd", "stacks"), "<empty>");
  // One stack cannot hold crossing pairs.
  EXPECT_EQ(mpdt("acbd", ""), "<empty>");
}

TEST_F(GrmManagerTest, PushdownRewritesStopPastTheirBound) {
  // An opening parenthesis on a loop that nothing closes: the expansion of
  // the composition never ends.
  fst::StdVectorFst unbounded;
  unbounded.AddState();
  unbounded.AddState();
  unbounded.SetStart(0);
  unbounded.AddArc(0, fst::StdArc(kOpen1, kOpen1, 0, 0));
  unbounded.AddArc(0, fst::StdArc('a', 'x', 0, 1));
  unbounded.SetFinal(1, 0);
  ASSERT_TRUE(Load({{"open", FstBytes(unbounded)},
                    {"anbn", FstBytes(BalancedRule())},
                    {"parens", FstBytes(LabelPairs({{kOpen1, kClose1}}))},
                    {"stacks", FstBytes(LabelPairs({{kOpen1, 1}}))}}));
  manager_.set_max_pushdown_states(500);
  ExpectPushdownRewritesStop("open",
                             "Pushdown rewrite with rule open stopped: its "
                             "expansion exceeds 500 states.");
  EXPECT_EQ(manager_.max_pushdown_states(), 500);
}

// The rule of a^n b^n with copies of its arc that opens a parenthesis,
// after the first, at each of `costs`; its arcs in the order of their input
// labels (so loading keeps their order).
fst::StdVectorFst BalancedRuleWithCopies(const std::vector<float>& costs) {
  fst::StdVectorFst rule;
  for (int i = 0; i < 4; ++i) rule.AddState();
  rule.SetStart(0);
  rule.AddArc(0, fst::StdArc(0, 0, 0, 2));
  rule.AddArc(0, fst::StdArc(kOpen1, kOpen1, 0, 1));
  for (const float cost : costs) {
    rule.AddArc(0, fst::StdArc(kOpen1, kOpen1, cost, 1));
  }
  rule.AddArc(1, fst::StdArc('a', 'x', 0, 0));
  rule.AddArc(2, fst::StdArc('b', 'y', 0, 3));
  rule.AddArc(3, fst::StdArc(kClose1, kClose1, 0, 2));
  rule.SetFinal(2, 0);
  return rule;
}

TEST_F(GrmManagerTest, PushdownRewritesBoundTheArcsTheyRead) {
  // Copies of a loop that opens a parenthesis and that nothing closes: few
  // states are reached before the arcs read pass their bound.
  fst::StdVectorFst parallel;
  parallel.AddState();
  parallel.AddState();
  parallel.SetStart(0);
  for (int i = 0; i < 1000; ++i) {
    parallel.AddArc(0, fst::StdArc(kOpen1, kOpen1, 0, 0));
  }
  parallel.AddArc(0, fst::StdArc('a', 'x', 0, 1));
  parallel.SetFinal(1, 0);
  ASSERT_TRUE(Load({{"parallel", FstBytes(parallel)},
                    {"anbn", FstBytes(BalancedRule())},
                    {"parens", FstBytes(LabelPairs({{kOpen1, kClose1}}))},
                    {"stacks", FstBytes(LabelPairs({{kOpen1, 1}}))}}));
  EXPECT_EQ(manager_.max_pushdown_arcs(), GrmManager::kDefaultMaxPushdownArcs);
  manager_.set_max_pushdown_arcs(20000);
  ExpectPushdownRewritesStop("parallel",
                             "Pushdown rewrite with rule parallel stopped: its "
                             "expansion exceeds 20000 arcs.");
  EXPECT_EQ(manager_.max_pushdown_states(),
            GrmManager::kDefaultMaxPushdownStates);
}

// Of the parallel arcs of an expanded state (same labels and target), one
// after another at least as light is left out, one lighter is kept: the
// expansion is that of the rule without the copies left out, and so are
// the rewrites.
TEST_F(GrmManagerTest, PushdownRewritesLeaveOutParallelArcsNoLighter) {
  const std::vector<float> same(999, 0.0f);
  std::vector<float> lighter_then_same = {-0.5f};
  lighter_then_same.insert(lighter_then_same.end(), same.begin(), same.end());
  lighter_then_same.push_back(0.25f);
  const struct {
    const char* name;
    fst::StdVectorFst rule;
    fst::StdVectorFst as_rule;  // what the expansion is the same as
  } cases[] = {
      {"copies of one cost", BalancedRuleWithCopies(same),
       BalancedRuleWithCopies({})},
      {"heavier copies", BalancedRuleWithCopies({0.5f, 0.0f, 1.0f}),
       BalancedRuleWithCopies({})},
      {"a lighter copy, then others", BalancedRuleWithCopies(lighter_then_same),
       BalancedRuleWithCopies({-0.5f})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Load({{"copies", FstBytes(c.rule)},
                      {"as", FstBytes(c.as_rule)},
                      {"parens", FstBytes(LabelPairs({{kOpen1, kClose1}}))},
                      {"stacks", FstBytes(LabelPairs({{kOpen1, 1}}))}}));
    ASSERT_TRUE(
        manager_.GetFst("copies")->Properties(fst::kILabelSorted, false));
    for (const char* assignments : {"", "stacks"}) {
      SCOPED_TRACE(assignments);
      for (const char* text : {"", "ab", "aaabbb", "aab"}) {
        SCOPED_TRACE(text);
        const fst::StdVectorFst input = Transducer(text, text);
        fst::StdVectorFst copies;
        fst::StdVectorFst as;
        ASSERT_TRUE(
            manager_.Rewrite("copies", input, &copies, "parens", assignments));
        ASSERT_TRUE(manager_.Rewrite("as", input, &as, "parens", assignments));
        EXPECT_TRUE(fst::Equal(copies, as));
      }
    }
    EXPECT_EQ(Bytes("copies", "aaabbb", "parens"), "xxxyyy");
  }
}

TEST_F(GrmManagerTest, BadParenthesisDataFailsTheRewrite) {
  ASSERT_TRUE(Load(
      {{"anbn", FstBytes(BalancedRule())},
       {"crossing", FstBytes(CrossingRule())},
       {"same", FstBytes(LabelPairs({{kOpen1, kOpen1}}))},
       {"parens2",
        FstBytes(LabelPairs({{kOpen1, kClose1}, {kOpen2, kClose2}}))},
       {"one_stack", FstBytes(LabelPairs({{kOpen1, 1}}))},
       {"stack_3", FstBytes(LabelPairs({{kOpen1, 1}, {kOpen2, 3}}))},
       // A 0 label is no parenthesis and no stack: skipped.
       {"zero_close", FstBytes(LabelPairs({{kOpen1, kClose1}, {kOpen2, 0}}))},
       {"zero_stack", FstBytes(LabelPairs({{kOpen1, 1}, {kOpen2, 0}}))}}));
  const fst::StdVectorFst input = Transducer("ab", "ab");
  const struct {
    const char* rule;
    const char* parens;
    const char* assignments;
    const char* message;
  } kCases[] = {
      {"anbn", "same", "",
       "PdtCompose: left parenthesis 1000 is identical to right parenthesis "
       "1000"},
      {"crossing", "parens2", "one_stack",
       "MPdtCompose: left parenthesis 1002 has no stack assignment."},
      {"crossing", "parens2", "zero_stack",
       "MPdtCompose: left parenthesis 1002 has no stack assignment."},
      {"crossing", "parens2", "stack_3",
       "MPdtCompose: left parenthesis 1002 is assigned to stack 3; the "
       "stacks are 1 and 2."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    fst::StdVectorFst output;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(
        manager_.Rewrite(c.rule, input, &output, c.parens, c.assignments));
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(c.message));
  }
  EXPECT_EQ(Bytes("anbn", "ab", "zero_close"), "xy");
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
