/*
 * Checks the linguistic utterance in three groups: the in-memory levels, the message form and the
 * label files. Most tests of the first two groups start from one small fixture, a phrase, token
 * and word over two syllables, phonemes and targets, so the positions, names and times they expect
 * follow from it. Many failure cases compare the complete list of logged messages, which makes
 * wording and order part of the tested behaviour. Label tests read from memory, apart from one
 * that goes through a real file.
 */
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance_proto.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace zovoru {
namespace kelvo {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testutil::LogCapture;

// The label functions below are given both this type and a plain SimpleFileResource, so the same
// code is tested on a string constant and on disk.
typedef tts::MemoryFileResourceImpl<tts::SimpleFileResource> MemoryFile;

void SetString(TreeMap* map, const std::string& name,
               const std::string& value) {
  // Set takes a pointer, so each call wraps the string in a new Val; no test deletes a Val once it
  // has been stored.
  map->Set(name, new Val(Val::MakeString(value)));
}

// Appends to the level's stream and then stretches the parent's daughter range to end at the new
// item. A range is just a first and a last item, so daughters of one parent must be added in a
// row, with none of another parent's between them. No parent link is set here: it comes with the
// daughter setters, as the passing Validate() after Build shows. With a null parent the item stays
// unlinked upwards.
LinguisticItem* Add(LinguisticStream* s, const std::string& name,
                    LinguisticItem* parent) {
  LinguisticItem* item = s->AppendItem();
  SetString(item, "name", name);
  if (parent != nullptr) {
    if (parent->first_daughter() == nullptr) parent->first_daughter(item);
    parent->last_daughter(item);
  }
  return item;
}

// One phrase, one token, one word "hi" of two syllables (h, ai) with one
// target under each phoneme.
void Build(LinguisticUtterance* u) {
  u->set_name("utt");
  u->set_runtime_id(77);
  LinguisticItem* phrase = Add(u->Phrase(), "p", nullptr);
  LinguisticItem* token = Add(u->Token(), "tok", phrase);
  LinguisticItem* word = Add(u->Word(), "hi", token);
  const char* phones[] = {"h", "ai"};
  float t = 0.0f;
  for (const char* ph : phones) {
    LinguisticItem* syl = Add(u->Syllable(), std::string("s_") + ph, word);
    LinguisticItem* phoneme = Add(u->Phoneme(), ph, syl);
    LinguisticItem* spec = Add(u->Specification(), ph, phoneme);
    spec->Set("mid", new Val(Val::MakeFloat(t + 0.05f)));
    // With t at 0 and then 0.1 the ends become 1 and 2, and the mids 0.05 and 0.15. Ends are
    // integers while mids are floats, so the phoneme end test also covers integer times.
    spec->Set("end", new Val(Val::MakeInt(static_cast<int64>(t * 10) + 1)));
    t += 0.1f;
  }
}

TEST(LinguisticUtteranceTest, EmptyUtterance) {
  LinguisticUtterance u;
  EXPECT_TRUE(u.empty());
  EXPECT_EQ(u.ToStreamText(), ".");
  // All six levels are listed even when they hold nothing; the Line stream has no entry in this
  // dump.
  EXPECT_EQ(u.DebugString(),
            "Phrase stream (0 items):\nToken stream (0 items):\n"
            "Word stream (0 items):\nSyllable stream (0 items):\n"
            "Phoneme stream (0 items):\nSpecification stream (0 items):\n");
  EXPECT_TRUE(u.Validate());
}

TEST(LinguisticUtteranceTest, TextRenderings) {
  LinguisticUtterance u;
  Build(&u);
  // A second target under the last phoneme is not written.
  Add(u.Specification(), "extra", u.Phoneme()->tail());
  // Each phoneme gives one line, and a higher level is written only where a new item of it begins.
  // The second line therefore starts at SYLLABLE, because "ai" is still in the same phrase, token
  // and word as "h". A lone dot closes the text.
  EXPECT_EQ(
      u.ToStreamText(),
      " / PHRASE name \"p\" ;   / TOKEN name \"tok\" ;   / WORDID "
      "name \"hi\" ;   / SYLLABLE name \"s_h\" ;  ;  / PHONEME name "
      "\"h\" ;   / SPECIFICATION end 1 ; mid 0.050000 ; name \"h\" ;  ; \n"
      " / SYLLABLE name \"s_ai\" ;  ;  / PHONEME name \"ai\" ;   / "
      "SPECIFICATION end 2 ; mid 0.150000 ; name \"ai\" ;  ; \n.");
  EXPECT_THAT(u.DebugString(), HasSubstr("Phoneme stream (2 items):\n"
                                         "0: name \"h\" ; \n1: name \"ai\" ; "
                                         "\nSpecification stream (3 items)"));
}

TEST(LinguisticUtteranceTest, PhonemeEnds) {
  LinguisticUtterance u;
  Build(&u);
  u.SetPhonemeEndsFromSpecificationMids();
  // The first expected end equals the second target's mid, 0.15. The last phoneme has no target
  // after it, and its expected end equals the integer "end" of its own target, 2.
  EXPECT_FLOAT_EQ(u.Phoneme()->GetItem(0)->Get("end")->AsFloat(), 0.15f);
  EXPECT_FLOAT_EQ(u.Phoneme()->GetItem(1)->Get("end")->AsFloat(), 2.0f);
  u.SetPhonemeEndsFromSpecificationEnds();
  EXPECT_FLOAT_EQ(u.Phoneme()->GetItem(0)->Get("end")->AsFloat(), 1.0f);

  u.Specification()->head()->Set("compiled", new Val(Val::MakeBool(true)));
  // With "compiled" on the first target, the last phoneme's end is 0.2 instead of the 2.0 above,
  // so a flag on the head item changes the result for later phonemes too.
  u.SetPhonemeEndsFromSpecificationMids();
  EXPECT_FLOAT_EQ(u.Phoneme()->GetItem(1)->Get("end")->AsFloat(), 0.1f + 0.1f);

  // A target without "mid" is reported and skipped.
  LogCapture log;
  u.Specification()->head()->Erase("compiled");
  u.Specification()->GetItem(1)->Erase("mid");
  u.SetPhonemeEndsFromSpecificationMids();
  EXPECT_THAT(log.Errors(), HasSubstr("Specification has no \"mid\""));
}

TEST(LinguisticUtteranceTest, ValidationReportsTheFirstBrokenLink) {
  LinguisticUtterance u;
  Build(&u);
  EXPECT_TRUE(u.Validate());
  // Without a parent this word is a fault of its own, besides the wrong prev link set below.
  Add(u.Word(), "second", nullptr);
  LinguisticItem* stray = u.Word()->tail();
  LinguisticItem* other = u.Token()->head();
  stray->prev(other);
  LogCapture log;
  EXPECT_FALSE(u.Validate());
  // Item 0 is checked through its next() before the missing parent of item 1 is reached, so only
  // the link fault is logged, followed by the name of the level.
  EXPECT_THAT(log.Texts(),
              ElementsAre("(id: 0) next()->prev() is wrong (name: hi)",
                          "Failed to validate word stream"));
  // With the link repaired, the missing parent is the fault that remains in the word stream.
  stray->prev(u.Word()->head());

  // Broken token links are not looked at.
  u.Token()->head()->prev(u.Word()->head());
  log.Clear();
  EXPECT_FALSE(u.Validate());  // The second word has no parent.
  EXPECT_THAT(log.Errors(), HasSubstr("parent() is wrong"));
}

TEST(LinguisticUtteranceTest, ClearKeepsFeaturesAndId) {
  LinguisticUtterance u;
  Build(&u);
  SetString(u.features(), "voice", "v");
  // Set by hand so that the check after Clear() shows the flag being put back.
  u.set_empty(false);
  u.Clear();
  EXPECT_TRUE(u.empty());
  EXPECT_EQ(u.name(), "");
  EXPECT_EQ(u.runtime_id(), 77);
  EXPECT_TRUE(u.features()->Contains("voice"));
  EXPECT_EQ(u.Phoneme()->size(), 0);
}

// --- Message form.

TEST(LinguisticUtteranceProtoTest, WritesPositionsAndReadsBack) {
  LinguisticUtterance u;
  Build(&u);
  LinguisticItem* word = u.Word()->head();
  word->Set("count", new Val(Val::MakeInt(-5)));
  word->Set("ok", new Val(Val::MakeBool(true)));
  word->Set("strs", new Val(Val::MakeStringList({"x", "y"})));
  word->Set("floats", new Val(Val::MakeFloatList({1.5f})));
  word->Set("ints", new Val(Val::MakeIntList({3, -4})));
  word->AddFeatureSet("empty");
  word->AddFeatureSet("uf");
  word->Get("uf")->AsFeats()->Set("f0", new Val(Val::MakeFloat(120.0f)));
  word->Get("uf")->AsFeats()->AddFeatureSet("inner");
  Val nested = Val::MakeFeats();
  SetString(nested.AsFeats(), "k", "v");
  // One list may mix types: here an integer stands before a feature set, which is read back below
  // at index 1.
  word->Set("mixed", new Val(Val::MakeValList({Val::MakeInt(1), nested})));

  ling_utt::Utterance proto;
  ASSERT_TRUE(ToProto(u, &proto));
  ASSERT_EQ(proto.streams_size(), 6);
  EXPECT_EQ(proto.streams(2).name(), "word");
  const ling_utt::Item& w = proto.streams(2).items(0);
  // Positions count within the neighbouring level: parent 0 is the only token, and daughters 0 to
  // 1 are the two syllables.
  EXPECT_EQ(w.parent(), 0);
  EXPECT_EQ(w.first_daughter(), 0);
  EXPECT_EQ(w.last_daughter(), 1);
  EXPECT_EQ(proto.streams(0).items(0).parent(), -1);
  EXPECT_EQ(proto.streams(5).items(1).first_daughter(), -1);
  // Features are written sorted by name.
  EXPECT_EQ(w.val(0).name(), "count");
  // In sorted order "empty" comes right after "count", although five other features were set
  // between or before them.
  EXPECT_EQ(w.val(1).name(), "empty");
  EXPECT_EQ(w.val(1).tmval_size(), 0);

  LinguisticUtterance back;
  ASSERT_TRUE(FromProto(proto, &back));
  EXPECT_EQ(back.name(), "utt");
  EXPECT_EQ(back.runtime_id(), 77);
  EXPECT_EQ(back.ToStreamText(), u.ToStreamText());
  EXPECT_EQ(back.DebugString(), u.DebugString());
  // The two texts compared above show features; the rebuilt parent and daughter links are checked
  // here.
  EXPECT_TRUE(back.Validate());
  const LinguisticItem* w2 = back.Word()->head();
  EXPECT_EQ(w2->Get("empty")->type, Val::FEATS);
  EXPECT_EQ(w2->Get("empty")->AsFeats()->size(), 0);
  EXPECT_EQ(w2->Get("mixed")->AsValList()[1].AsFeats()->Get("k")->AsString(),
            "v");
  EXPECT_TRUE(TreeMap::Equals(*w2, *word));
}

TEST(LinguisticUtteranceProtoTest, CopyFromKeepsOwnFeatures) {
  LinguisticUtterance u, copy;
  Build(&u);
  // Gives the source two lines, so that the empty Line stream of the copy shows that lines are not
  // carried over.
  u.LoadFromBuffer("a\nb\n.\n", "lines");
  SetString(copy.features(), "mine", "1");
  SetString(u.features(), "theirs", "1");
  // A leftover word in the target: the size of 1 below proves that old items are dropped and not
  // added to.
  copy.Word()->AppendItem();
  ASSERT_TRUE(copy.CopyFrom(u));
  EXPECT_EQ(copy.ToStreamText(), u.ToStreamText());
  EXPECT_EQ(copy.Word()->size(), 1);
  EXPECT_EQ(copy.Line()->size(), 0);
  EXPECT_TRUE(copy.features()->Contains("mine"));
  EXPECT_FALSE(copy.features()->Contains("theirs"));
}

TEST(LinguisticUtteranceProtoTest, RefusedValuesOnWriting) {
  struct Case {
    Val value;
    const char* message;
  };
  std::vector<Case> cases;
  // The sum is 4294967301. Cut down to 32 bits it would become 5, an ordinary looking number, so
  // the writer has to refuse it rather than narrow it.
  cases.push_back({Val::MakeInt((int64{1} << 32) + 5),
                   "big: integer 4294967301 does not fit in 32 bits"});
  cases.push_back({Val::MakeStringList({}), "big: empty string vector."});
  cases.push_back({Val::MakeValList({}), "big: empty value vector."});
  cases.push_back({Val(), "Invalid Value type: 0"});
  for (const Case& c : cases) {
    LinguisticUtterance u;
    Build(&u);
    u.Syllable()->head()->Set("big", new Val(c.value));
    LogCapture log;
    ling_utt::Utterance proto;
    EXPECT_FALSE(ToProto(u, &proto));
    // The value's own message comes first and the enclosing steps add theirs on the way out, so
    // the last one names the level that failed.
    EXPECT_THAT(log.Texts(),
                ElementsAre(c.message, "Error reading Values in TreeMap.",
                            "Error reading TreeMap.",
                            "Error converting syllables to proto"));
    // A copy from it fails and leaves the target alone.
    LinguisticUtterance target;
    // This name would be lost if the copy cleared its target before the source had been converted.
    target.set_name("kept");
    EXPECT_FALSE(target.CopyFrom(u));
    EXPECT_EQ(target.name(), "kept");
  }
}

ling_utt::Utterance ValidProto() {
  LinguisticUtterance u;
  Build(&u);
  ling_utt::Utterance proto;
  // EXPECT is used because gtest's ASSERT macros return without a value and do not compile in a
  // function that returns one.
  EXPECT_TRUE(ToProto(u, &proto));
  return proto;
}

TEST(LinguisticUtteranceProtoTest, RefusedRecordsOnReading) {
  LogCapture log;
  LinguisticUtterance u;

  ling_utt::Utterance two_kinds = ValidProto();
  ling_utt::Val* v = two_kinds.mutable_streams(3)->mutable_items(0)->add_val();
  v->set_name("x");
  v->set_sval("s");
  // The string alone would be a readable value; setting an integer in the same record makes its
  // type ambiguous, and the record is refused.
  v->set_ival(1);
  EXPECT_FALSE(FromProto(two_kinds, &u));
  EXPECT_THAT(log.Texts(), ElementsAre("Error creating Value.",
                                       "Error creating Linguistic Item."));

  log.Clear();
  ling_utt::Utterance plural = ValidProto();
  // Stream names are singular, as in "word", so even a plural is refused.
  plural.mutable_streams(1)->set_name("tokens");
  EXPECT_FALSE(FromProto(plural, &u));
  EXPECT_THAT(log.Texts(), ElementsAre("Invalid stream!"));

  log.Clear();
  ling_utt::Utterance backwards = ValidProto();
  ling_utt::Item* word = backwards.mutable_streams(2)->mutable_items(0);
  // Both positions exist among the two syllables; only their order is wrong.
  word->set_first_daughter(1);
  word->set_last_daughter(0);
  EXPECT_FALSE(FromProto(backwards, &u));
  EXPECT_THAT(log.Errors(), HasSubstr("Invalid daughter range 1..0"));
}

TEST(LinguisticUtteranceProtoTest, AbsentAndOutOfRangeLinksAreNone) {
  ling_utt::Utterance proto = ValidProto();
  ling_utt::Item* syl = proto.mutable_streams(3)->mutable_items(1);
  // An absent link must not be read as position 0, which would be the existing word.
  syl->clear_parent();
  syl->clear_first_daughter();
  syl->clear_last_daughter();
  // There are two syllables, so position 9 points past the end of the level.
  proto.mutable_streams(4)->mutable_items(0)->set_parent(9);
  proto.mutable_streams(4)->mutable_items(1)->clear_parent();
  LinguisticUtterance u;
  ASSERT_TRUE(FromProto(proto, &u));
  const LinguisticItem* second = u.Syllable()->GetItem(1);
  // A record's own parent field is written after its parent's daughter
  // range, so the absent and the out-of-range parent win.
  EXPECT_EQ(second->parent(), nullptr);
  EXPECT_EQ(second->first_daughter(), nullptr);
  EXPECT_EQ(second->last_daughter(), nullptr);
  EXPECT_EQ(u.Phoneme()->GetItem(0)->parent(), nullptr);
  EXPECT_EQ(u.Phoneme()->GetItem(1)->parent(), nullptr);
  // Links are restored one by one, so the word still ends at this syllable although the syllable
  // has no parent.
  EXPECT_EQ(u.Word()->head()->last_daughter(), second);
}

TEST(LinguisticUtteranceProtoTest, FeatureMapForms) {
  TreeMap map;
  map.Set("a", new Val(Val::MakeInt(2)));
  ling_utt::TreeMap proto;
  ASSERT_TRUE(TreeMapToProto(map, &proto));
  ASSERT_TRUE(TreeMapToProto(map, &proto));  // Appends.
  EXPECT_EQ(proto.val_size(), 2);
  TreeMap back;
  // The record now holds "a" twice; on reading, the repeated name leaves a single entry, so the
  // map equals the original.
  ASSERT_TRUE(TreeMapFromProto(proto, &back));
  EXPECT_TRUE(TreeMap::Equals(map, back));

  LogCapture log;
  proto.add_val();
  EXPECT_FALSE(TreeMapFromProto(proto, &back));
  EXPECT_THAT(log.Texts(), ElementsAre("Error reading name of value.",
                                       "Error creating Value."));
}

// --- Label files.

const char kMlf[] =
    "#!MLF!#\n"
    "\"first\"\n"
    "a b\n"
    "\n"
    "c d\n"
    ".\n"
    "\"second\"\n"
    "  x y  \n"
    ".end\n"
    "\"bad\n";

TEST(LabelFileTest, IndexAndEntries) {
  // The size leaves out the terminating NUL of the string constant.
  MemoryFile file(kMlf, sizeof(kMlf) - 1);
  LabelIndex index;
  BuildLabelIndex(&file, &index);
  // The final line opens a quote without closing it and is not indexed.
  EXPECT_EQ(index.size(), 2u);

  LinguisticUtterance u;
  // The entry's line loses its outer spaces, and ".end" closes the entry just as a lone dot does.
  ASSERT_TRUE(u.LoadFromMlf(&file, index, "second"));
  EXPECT_EQ(u.name(), "second");
  EXPECT_FALSE(u.empty());
  EXPECT_EQ(u.LinesToString(), "line \"x y\" ; \n");

  std::string text;
  ASSERT_TRUE(ReadMtlEntry(&file, index, "first", &text));
  // The raw entry keeps its quoted name line, while the blank line and the closing dot are left
  // out.
  EXPECT_EQ(text, "\"first\"\na b\nc d\n");

  LogCapture log;
  LinguisticUtterance missing;
  // Starts as not empty, so the check below shows that a failed load sets the flag.
  missing.set_empty(false);
  EXPECT_FALSE(missing.LoadFromMlf(&file, index, "third"));
  EXPECT_TRUE(missing.empty());
  EXPECT_FALSE(ReadMtlEntry(&file, index, "third", &text));
  EXPECT_THAT(log.Texts(),
              ElementsAre("Couldn't find data for utterance 'third' in MLF "
                          "file",
                          "Couldn't find data for utterance 'third' in MTL "
                          "file"));
}

TEST(LabelFileTest, LoadFromBuffer) {
  LinguisticUtterance u;
  ASSERT_TRUE(u.LoadFromBuffer("l1\nl2\nl3\n.\n", "b"));
  EXPECT_EQ(u.Line()->size(), 3);
  EXPECT_FALSE(u.empty());
  LinguisticUtterance none;
  // An empty buffer is no error: the load succeeds and the utterance stays marked empty.
  ASSERT_TRUE(none.LoadFromBuffer("", "b"));
  EXPECT_TRUE(none.empty());
}

TEST(LabelFileTest, StdioFileReadsEntryOnce) {
  const std::string path = testutil::TempPath(".mlf");
  {
    // The inner block destroys the writer, and so finishes the file, before it is opened again for
    // reading.
    std::unique_ptr<tts::SimpleFileResource> out(
        tts::SimpleFileResource::Create(path, 1));
    ASSERT_NE(out, nullptr);
    out->Puts("\"only\"\nl1\nl2\n");  // No terminator line.
  }
  std::unique_ptr<tts::SimpleFileResource> in(
      tts::SimpleFileResource::Create(path, 0));
  LabelIndex index;
  BuildLabelIndex(in.get(), &index);
  LinguisticUtterance u;
  ASSERT_TRUE(u.LoadFromMlf(in.get(), index, "only"));
  // Without a terminator line the entry runs to the end of the file, giving two lines.
  EXPECT_EQ(u.Line()->size(), 2);
  // The reader is released before its file is removed.
  in.reset();
  std::remove(path.c_str());
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
