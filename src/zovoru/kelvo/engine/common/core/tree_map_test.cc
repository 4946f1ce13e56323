/*
 * Pins down how tree maps read, write, copy, merge and compare, mostly by building a tree from a
 * line of text and checking its values. Errors count as behaviour here: a LogCapture opened at the
 * start of a test or scope gathers the records, and the exact texts, or their absence, are
 * compared. That makes the order of calls matter, since silent operations are checked before the
 * ones that report. File input mostly goes through an in-memory resource, with one test on a real
 * stdio file. Calls that must end the process sit in a death test.
 */
#include "zovoru/kelvo/engine/common/core/tree_map.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace zovoru {
namespace kelvo {
namespace {

using testutil::LogCapture;

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using MemoryFile = tts::MemoryFileResourceImpl<tts::SimpleFileResource>;

// Values are allocated on the heap because Set and SetPath take them over. Callers here never
// delete one, not even when SetPath returns false, since it has then deleted the value itself.
Val* Int(int64 value) { return new Val(Val::MakeInt(value)); }
Val* Text(const std::string& value) { return new Val(Val::MakeString(value)); }

// Reads `contents` as a tree-map file held in memory.
bool ReadText(const std::string& contents, TreeMap* tree_map) {
  // The resource lives only for this call, so what the callers check afterwards must be held by
  // the tree itself and not by the file.
  MemoryFile file(contents.data(), contents.size());
  return tree_map->Read(&file);
}

TEST(TreeMapTest, ReadsEntriesOfOneLine) {
  LogCapture log;
  TreeMap tree;
  // One line covers the separators: the ';' inside the quotes belongs to the text, a tab serves as
  // a blank, and '#' ends the line even though a well-formed entry follows it.
  EXPECT_TRUE(TreeMap::StringToTreeMap(
      "a 1; b.c \"x;y\" ;\td () ; e { 1 2 } ; # note ; f 2;", &tree));
  EXPECT_EQ(tree.Get("a")->AsInt(), 1);
  EXPECT_EQ(tree.GetPath("b.c")->AsString(), "x;y");
  EXPECT_EQ(tree.Get("d")->type, Val::FEATS);
  EXPECT_EQ(tree.Get("d")->AsFeats()->size(), 0);
  EXPECT_THAT(tree.Get("e")->AsIntList(), ElementsAre(1, 2));
  EXPECT_FALSE(tree.ContainsPath("f"));  // after the comment
  // A line with only a comment, or with nothing at all, reads successfully and adds nothing.
  EXPECT_TRUE(TreeMap::StringToTreeMap("  # note", &tree));
  EXPECT_TRUE(TreeMap::StringToTreeMap("", &tree));
  // A reference without a reference list is ignored.
  EXPECT_TRUE(TreeMap::StringToTreeMap("g $a;", &tree));
  EXPECT_FALSE(tree.ContainsPath("g"));
  // The four names are a, b, d and e. The dotted b.c counts once, as the set b, and the ignored
  // reference g leaves no empty entry behind.
  EXPECT_EQ(tree.size(), 4);
  EXPECT_THAT(log.messages(), IsEmpty());
}

TEST(TreeMapTest, ReportsBadLines) {
  const struct {
    std::string line;
    std::string message;
  } cases[] = {
      {"a 1", "TreeMap definition does not end in ';' : \"a 1\""},
      {"a;", "TreeMap definition does not end in ';' : \"a;\""},
      {"a \"x;", "TreeMap definition does not end in ';' : \"a \"x;\""},
      {"a word;", "Failed to parse val \"word\""},
  };
  // Each case gets its own log and tree, so one record and an empty tree are proved for that line
  // alone. The first three are malformed before any value is parsed, while the last is well formed
  // but its value is no known kind.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    LogCapture log;
    TreeMap tree;
    EXPECT_FALSE(TreeMap::StringToTreeMap(c.line, &tree));
    EXPECT_THAT(log.Texts(), ElementsAre(c.message));
    EXPECT_EQ(tree.size(), 0);
  }
  LogCapture log;
  TreeMap tree;
  tree.Set("a", Int(1));
  // Here the text is fine and the tree is the obstacle: "a" already holds a number, so "a.b"
  // cannot pass through it. Two records result, the path walk's and then the line reader's, and
  // the number stays.
  EXPECT_FALSE(TreeMap::StringToTreeMap("a.b 2;", &tree));
  EXPECT_THAT(log.Texts(),
              ElementsAre("Tried to access atomic value as a feature: \"a\"",
                          "Failed to parse path \"a.b\""));
  EXPECT_EQ(tree.Get("a")->AsInt(), 1);
}

TEST(TreeMapTest, ReadsFilesSkippingHeadersAndResolvingReferences) {
  LogCapture log;
  TreeMap tree;
  tree.Set("kept", Int(9));
  // References wait for the end of the file and are then resolved in the order written. So b finds
  // a.x, which is set on a later line, and c finds b already holding 5. Were they resolved while
  // reading, b would fail.
  ASSERT_TRUE(
      ReadText("DrennickCorvFile\n"
               "Version 01\n"
               "  \n"
               "# comment\n"
               "skipped \"X_File\" ;\n"
               "b $a.x;  c $b ;\n"
               "a.x 5;\r\n"
               "name \"DrennickCorvFile\" ;\n"
               "voice.pitch 1.5 ; voice.tags { \"p\" } ;\n"
               "copy $voice ;\n"
               "last 1;",  // no newline at the end
               &tree));
  EXPECT_THAT(log.messages(), IsEmpty());
  EXPECT_EQ(tree.Get("kept")->AsInt(), 9);
  EXPECT_FALSE(tree.Contains("skipped"));
  EXPECT_EQ(tree.Get("b")->AsInt(), 5);
  EXPECT_EQ(tree.Get("c")->AsInt(), 5);  // uses the earlier reference
  EXPECT_EQ(tree.Get("name")->AsString(), "DrennickCorvFile");
  EXPECT_EQ(tree.Get("last")->AsInt(), 1);

  // A reference to a whole feature set copies the subtree.
  ASSERT_EQ(tree.Get("copy")->type, Val::FEATS);
  TreeMap* copy = tree.Get("copy")->AsFeats();
  ASSERT_NE(copy, nullptr);
  // A different pointer with equal content shows a copy and not a shared set. Sharing would make
  // the change to copy.pitch below show up in voice.pitch, and both owners would delete the same
  // set.
  EXPECT_NE(copy, tree.Get("voice")->AsFeats());
  EXPECT_TRUE(TreeMap::Equals(*copy, *tree.Get("voice")->AsFeats()));
  copy->Set("pitch", Int(2));
  EXPECT_EQ(tree.GetPath("voice.pitch")->AsFloat(), 1.5f);
  EXPECT_EQ(Val::ToString(*tree.GetPath("copy.tags")), "{ \"p\" }");
  // The eight are kept, a, b, c, name, voice, copy and last. Header lines, the comment and the
  // skipped entry add no names, and an entry set before the read survives it.
  EXPECT_EQ(tree.size(), 8);
}

// `lines` lines of a chain in which each line holds two copies of the line
// before: the tree doubles with every line.
std::string DoublingChain(int lines) {
  std::string text = "l0.v 1 ;\n";
  // Set l0 holds one value and each line doubles the one before, so set number i holds 2 to the
  // power i: 16 values after 4 lines, but about a million million after 40. The text itself grows
  // by only one short line each time.
  for (int i = 1; i <= lines; ++i) {
    const std::string before = "l" + std::to_string(i - 1);
    text += "l" + std::to_string(i) + ".a $" + before + " ; l" +
            std::to_string(i) + ".b $" + before + " ;\n";
  }
  return text;
}

// A text of `bytes` bytes and `references` references to it.
std::string CopiedText(int bytes, int references) {
  std::string text = "long \"" + std::string(bytes, 'x') + "\" ;\n";
  for (int i = 0; i < references; ++i) {
    text += "copy" + std::to_string(i) + " $long ;\n";
  }
  return text;
}

// Each reference copies what it names whole, so what the references of a
// file copy is counted in bytes, against a bound in proportion to the
// file's bytes (64 KiB at least): a long text named by many references, or
// a chain that doubles with each line, is refused with one record naming
// the file and the bound. Copies within the bound resolve, at any size of
// the file.
TEST(TreeMapTest, WhatReferencesCopyIsBoundedByTheFileBytes) {
  const struct {
    std::string name;
    std::string text;
    bool loads;
    std::string passed;  // where the bound was passed
  } cases[] = {
      {"256 KiB text, 200 copies", CopiedText(256 << 10, 200), false,
       "copy16 $long"},
      {"256 KiB text, 12 copies", CopiedText(256 << 10, 12), true, ""},
      {"4 MiB text, 12 copies", CopiedText(4 << 20, 12), true, ""},
      {"4 MiB text, 40 copies", CopiedText(4 << 20, 40), false, "copy16 $long"},
      {"40 doublings", DoublingChain(40), false, "l6.b $l5"},
      {"4 doublings", DoublingChain(4), true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    TreeMap tree;
    // The resource is built here and not through ReadText because the expected record quotes its
    // path.
    MemoryFile file(c.text.data(), c.text.size());
    ASSERT_EQ(tree.Read(&file), c.loads);
    if (c.loads) {
      EXPECT_THAT(log.messages(), IsEmpty());
      continue;
    }
    // Sixteen times the file size, but at least 65536. The 200-copy file has 265244 bytes, so
    // 4243904 may be copied: sixteen texts of 262144 bytes make 4194304 and fit, the seventeenth
    // would make 4456448, hence "copy16". The chain of 40 lines is so short that the 64 KiB
    // minimum applies.
    const int64 allowed =
        std::max<int64>(64 << 10, 16 * static_cast<int64>(c.text.size()));
    EXPECT_THAT(
        log.Texts(),
        ElementsAre("Tree map file \"" + file.path() +
                    "\" refused: its references copy more than " +
                    std::to_string(allowed) +
                    " bytes, the most that a file of " +
                    std::to_string(c.text.size()) +
                    " bytes may copy (passed at \"" + c.passed + "\")"));
  }
  TreeMap fine;
  ASSERT_TRUE(ReadText(DoublingChain(4), &fine));
  // Each segment steps down one line of the chain: l4.a copies l3, its b copies l2, then a copies
  // l1, b copies l0, and v is the original 1.
  EXPECT_EQ(fine.GetPath("l4.a.b.a.b.v")->AsInt(), 1);
  TreeMap copied;
  ASSERT_TRUE(ReadText(CopiedText(256 << 10, 12), &copied));
  EXPECT_EQ(copied.Get("copy11")->AsString(), std::string(256 << 10, 'x'));
}

TEST(TreeMapTest, ReadFailuresKeepEarlierEntriesAndStop) {
  {
    LogCapture log;
    TreeMap tree;
    // The bad third line stops the read, so "c" is never reached. The reference r is well formed
    // and its target exists, yet it stays unset because references are resolved only after every
    // line has been read.
    EXPECT_FALSE(ReadText("a 1;\nr $a;\nb 2\nc 3;\n", &tree));
    EXPECT_THAT(log.Texts(),
                ElementsAre("TreeMap definition does not end in ';' : \"b 2\"",
                            "Failed to process tree map line \"b 2\""));
    EXPECT_TRUE(tree.Contains("a"));
    EXPECT_FALSE(tree.Contains("r"));  // references are not resolved
    EXPECT_FALSE(tree.Contains("c"));
  }
  {
    LogCapture log;
    TreeMap tree;
    // The line itself reads; the failure comes when the reference is resolved, and gives a single
    // record that names the missing path.
    EXPECT_FALSE(ReadText("a $missing.path;\n", &tree));
    EXPECT_THAT(log.Texts(),
                ElementsAre("Tried to reference an unset feature in params "
                            "file missing.path"));
  }
  {
    LogCapture log;
    TreeMap tree;
    // The reference finds its target, but storing the copy at a.b runs into the number under "a".
    // The two records are the same as for a plain value at such a path.
    EXPECT_FALSE(ReadText("a 1; a.b $c; c 2;", &tree));
    EXPECT_THAT(log.Texts(),
                ElementsAre("Tried to access atomic value as a feature: \"a\"",
                            "Failed to parse path \"a.b\""));
  }
  LogCapture log;
  TreeMap tree;
  EXPECT_FALSE(tree.Read(nullptr));
  EXPECT_EQ(log.messages().size(), 1u);
}

TEST(TreeMapTest, ReadsThroughAStdioFile) {
  const std::string path = testing::TempDir() + "/tree_map_test.txt";
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fputs("a 1;\n\nb.c \"x\";\nd $b;", out);
  std::fclose(out);
  std::unique_ptr<tts::SimpleFileResource> file(
      tts::SimpleFileResource::Create(path, 0));
  ASSERT_NE(file, nullptr);
  TreeMap tree;
  ASSERT_TRUE(tree.Read(file.get()));
  // The copied set d is written out as dotted entries like any other, since the text form keeps no
  // trace of the reference. Each entry ends in " ; ", the last one too.
  EXPECT_EQ(tree.ToString(), "a 1 ; b.c \"x\" ; d.c \"x\" ; ");
  std::remove(path.c_str());
}

TEST(TreeMapTest, WritesSortedTextThatReadsBack) {
  LogCapture log;
  TreeMap tree;
  tree.Set("b", Int(2));
  tree.Set("a", new Val(Val::MakeBool(true)));
  EXPECT_EQ(tree.ToString(), "a true ; b 2 ; ");
  tree.AddFeatureSet("empty");
  tree.SetPath("n.m.k", Text("v w"));
  const std::string text = tree.ToString();
  // An empty set needs its own "()" entry. Sets with content are written only through the paths of
  // their values, so without it the empty set would vanish on reading back.
  EXPECT_EQ(text, "a true ; b 2 ; empty () ; n.m.k \"v w\" ; ");
  TreeMap back(text);
  EXPECT_TRUE(TreeMap::Equals(tree, back));
  EXPECT_THAT(log.messages(), IsEmpty());
}

TEST(TreeMapTest, PathOperations) {
  LogCapture log;
  TreeMap tree;
  EXPECT_TRUE(tree.SetPath("a.b.c", Int(1)));
  tree.Set("flag", new Val(Val::MakeBool(true)));
  tree.SetPath("x.off", new Val(Val::MakeBool(false)));
  tree.Set("dotted.name", Int(3));  // Set keeps dots in the name
  EXPECT_TRUE(tree.ContainsPath("a.b.c"));
  EXPECT_FALSE(tree.ContainsPath("a.b.d"));
  EXPECT_FALSE(tree.ContainsPath("flag.x"));
  EXPECT_FALSE(tree.ContainsPath("dotted.name"));  // paths split at dots
  EXPECT_EQ(tree.GetPath("a.b.c")->AsInt(), 1);
  EXPECT_EQ(tree.map().at("dotted.name")->AsInt(), 3);
  EXPECT_TRUE(tree.PathIsTrue("flag"));
  EXPECT_FALSE(tree.PathIsTrue("x.off"));
  EXPECT_FALSE(tree.PathIsTrue("a.b.c"));
  EXPECT_FALSE(tree.PathIsTrue("nothing.here"));
  EXPECT_FALSE(tree.PathIsTrue("flag.deeper"));
  // Every lookup so far, including those that miss or run through a non-set value, must be silent.
  // The calls after this point do report, so this check has to stay ahead of them.
  EXPECT_THAT(log.messages(), IsEmpty());

  EXPECT_FALSE(tree.Contains("a.b"));
  EXPECT_EQ(tree.GetPath("missing"), nullptr);
  EXPECT_EQ(tree.GetPath("flag.x"), nullptr);
  EXPECT_FALSE(tree.SetPath("flag.x", Int(1)));
  EXPECT_TRUE(tree.Get("flag")->AsBool());
  EXPECT_THAT(
      log.Texts(),
      ElementsAre("Dots are not supported in contains ('a.b')!",
                  "Feature 'missing' not defined",
                  "Tried to access atomic value as a feature: \"flag\"",
                  "Tried to access atomic value as a feature: \"flag\""));

  // Set replaces; AddFeatureSet keeps what is there; Erase removes.
  tree.Set("flag", Int(4));
  // The name is present, so nothing is added, even though its value is a number and not a feature
  // set.
  tree.AddFeatureSet("flag");
  EXPECT_EQ(tree.Get("flag")->AsInt(), 4);
  EXPECT_TRUE(tree.Erase("flag"));
  EXPECT_FALSE(tree.Erase("flag"));
}

// A long dotted path is walked segment by segment: one line of 120 KB of
// "a.a.a..." once copied the rest of the path at every level (gigabytes).
// Paths nesting deeper than the limit are refused.
TEST(TreeMapTest, LongDottedPaths) {
  std::string path = "a";
  // Gives 1001 segments: 1000 nested sets with the value in the innermost, which is exactly the
  // limit. One more ".a" below must be refused.
  for (int i = 0; i < TreeMap::kMaxPathDepth; ++i) path += ".a";
  LogCapture log;
  TreeMap tree;
  ASSERT_TRUE(TreeMap::StringToTreeMap(path + " 7;", &tree)) << log.text();
  EXPECT_TRUE(tree.ContainsPath(path));
  EXPECT_EQ(tree.GetPath(path)->AsInt(), 7);
  EXPECT_FALSE(tree.PathIsTrue(path));
  EXPECT_TRUE(tree.SetPath(path, new Val(Val::MakeBool(true))));
  EXPECT_TRUE(tree.PathIsTrue(path));
  EXPECT_FALSE(tree.ContainsPath(path + ".a"));
  EXPECT_THAT(log.messages(), IsEmpty());
  EXPECT_FALSE(tree.SetPath(path + ".a", Int(1)));

  std::string line(120000, '.');
  for (size_t i = 0; i < line.size(); i += 2) line[i] = 'a';
  TreeMap flat;
  EXPECT_FALSE(TreeMap::StringToTreeMap(line + " 1;", &flat));
  // No outer sets are left behind by the refused path of some 60000 segments.
  EXPECT_EQ(flat.size(), 0);
  EXPECT_THAT(log.text(), ::testing::HasSubstr("nested deeper than 1000"));
}

TEST(TreeMapDeathTest, MissingFeaturesAreFatal) {
  TreeMap tree;
  tree.SetPath("a.b", Int(1));
  EXPECT_DEATH(tree.Get("z"), "Feature 'z' not defined!");
  // Only a dotted path dies on a missing segment, at the top or further down. GetPath with a plain
  // missing name reports and returns null, as checked in PathOperations.
  EXPECT_DEATH(tree.GetPath("z.b"), "Feature 'z' not defined!");
  EXPECT_DEATH(tree.GetPath("a.z.b"), "Feature 'z' not defined!");
  EXPECT_DEATH(TreeMap("a 1"),
               "Check failed: TreeMap::StringToTreeMap\\(line, &tree_map\\) "
               "Failed to parse TreeMap from: a 1");
}

TEST(TreeMapTest, ViewsShareButDoNotOwn) {
  LogCapture log;
  TreeMap tree;
  tree.Set("a", Int(1));
  {
    // The inner scope makes the view die before the tree is checked. Its destructor must leave the
    // shared map alone, or the lookup of "b" afterwards would read freed memory.
    TreeMap view(&tree);
    EXPECT_FALSE(view.owned());
    EXPECT_EQ(view.Get("a")->AsInt(), 1);
    view.Clear();
    view.Merge(tree);
    EXPECT_TRUE(view.SetPath("b", Int(2)));  // reported, stored all the same
  }
  EXPECT_EQ(tree.Get("b")->AsInt(), 2);
  EXPECT_THAT(log.Texts(),
              ElementsAre("Attempted to clear an unowned feature",
                          "Cannot merge into unowned features",
                          "Attempted to set value on an unowned features"));

  // DeepCopy into an empty view takes an owned copy and leaves the shared
  // map alone.
  TreeMap empty;
  // The view starts out sharing the map of `empty`. The size of 0 checked at the end shows that
  // the copy went into a new map and not into the shared one.
  TreeMap empty_view(&empty);
  empty_view.DeepCopy(tree);
  EXPECT_TRUE(empty_view.owned());
  EXPECT_EQ(empty_view.size(), 2);
  EXPECT_EQ(empty.size(), 0);
}

TEST(TreeMapTest, DeepCopyMakesAnIndependentTree) {
  LogCapture log;
  TreeMap source("a.b 1; c \"t\"; d ();");
  TreeMap copy;
  copy.DeepCopy(source);
  EXPECT_TRUE(TreeMap::Equals(source, copy));
  copy.SetPath("a.b", Int(2));
  EXPECT_EQ(source.GetPath("a.b")->AsInt(), 1);
  EXPECT_FALSE(TreeMap::Equals(source, copy));

  // The refusal leaves the target as it was: a.b keeps the 2 set above and is not reset to the
  // source's 1.
  copy.DeepCopy(source);  // not empty: refused
  EXPECT_EQ(copy.GetPath("a.b")->AsInt(), 2);
  EXPECT_THAT(log.Texts(), ElementsAre("Cannot use deepcopy to append"));
}

TEST(TreeMapTest, MergeCombinesFeatureSetsAndReplacesValues) {
  LogCapture log;
  TreeMap target("a.y 3; b \"s\"; c 5; keep 1;");
  TreeMap source("a.x 1; b 2; c.z 7;");
  // Covers each pairing: set with set combines (a.x and a.y), number replaces text (b), set
  // replaces number (c), and a name only the target has stays (keep).
  target.Merge(source);
  EXPECT_TRUE(
      TreeMap::Equals(target, TreeMap("a.x 1; a.y 3; b 2; c.z 7; keep 1;")));
  // The source is unchanged and shares nothing with the target.
  EXPECT_EQ(source.ToString(), "a.x 1 ; b 2 ; c.z 7 ; ");
  target.SetPath("c.z", Int(8));
  EXPECT_EQ(source.GetPath("c.z")->AsInt(), 7);

  // Merging a subtree of the target into the target itself.
  TreeMap nested("a.a 1; a.b.c 2;");
  // The source is the set stored under "a", and it has its own "a" that replaces that very set.
  // The merge must not read from the source once that replacement has deleted it, or b.c would be
  // lost.
  nested.Merge(*nested.Get("a")->AsFeats());
  EXPECT_EQ(nested.Get("a")->AsInt(), 1);
  EXPECT_EQ(nested.GetPath("b.c")->AsInt(), 2);
  nested.Merge(nested);
  EXPECT_EQ(nested.size(), 2);
  EXPECT_THAT(log.messages(), IsEmpty());
}

TEST(TreeMapTest, Equals) {
  TreeMap a("n.x 1; n.y \"t\"; v 2;");
  TreeMap b("v 2; n.y \"t\"; n.x 1;");
  TreeMap c("n.x 1; n.y \"t\"; v 3;");
  TreeMap d("n 1; v 2; w 3;");
  TreeMap e("n 1; v 2;");
  TreeMap empty1, empty2;
  EXPECT_TRUE(TreeMap::Equals(a, a));
  EXPECT_TRUE(TreeMap::Equals(a, b));
  EXPECT_FALSE(TreeMap::Equals(a, c));
  EXPECT_FALSE(TreeMap::Equals(a, d));
  // Both trees have two features and the same names, so the difference lies only in the kind of n.
  // It is checked both ways round because either side may hold the set.
  EXPECT_FALSE(TreeMap::Equals(a, e));  // a set against a number
  EXPECT_FALSE(TreeMap::Equals(e, a));
  EXPECT_TRUE(TreeMap::Equals(empty1, empty2));
}

TEST(TreeMapTest, ParseKeyValueFeatures) {
  TreeMap tree;
  // An item splits at its first '=' only, so "c.d=x=y" gives the text "x=y". Empty items between
  // or after semicolons are skipped, which leaves three features.
  ParseKeyValueFeatures("a=1;;b;c.d=x=y;", &tree);
  EXPECT_EQ(tree.size(), 3);
  EXPECT_EQ(tree.Get("a")->AsString(), "1");
  EXPECT_EQ(tree.Get("b")->AsString(), "");
  EXPECT_EQ(tree.map().at("c.d")->AsString(), "x=y");
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
