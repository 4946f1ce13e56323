/*
 * Checks the Manhattan target, join and prosody costs against totals worked out by hand from one
 * shared settings text. Params() supplies the text and ParseParams turns it into the tree held by
 * the fixture. The voice reads its cost-function set from that tree in Initialize, and BuildVoice
 * then adds three small units for the cost tests to work on. The join tests go on to build a join
 * cost on the voice and call SetTargets before asking for slot costs. Expected log text is caught
 * by a LogCapture declared ahead of the call under test. The last tests handle single records:
 * storing text values, describing units and comparing records.
 */
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/fuzz_seed_testutil.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"
#include "zovoru/kelvo/engine/unit_selection/core/search_data.h"
#include "zovoru/kelvo/engine/unit_selection/core/voice_test_util.h"
#include "zovoru/kelvo/engine/unit_selection/cost_functions/binary_models.h"
#include "zovoru/kelvo/engine/unit_selection/cost_functions/cost_function_set_manhattan.h"
#include "zovoru/kelvo/engine/unit_selection/cost_functions/manhattan_join_cost.h"
#include "zovoru/kelvo/engine/unit_selection/cost_functions/manhattan_target_cost.h"

namespace zovoru {
namespace kelvo {
namespace {

using testing_util::LogCapture;
using testing_util::MemoryBytes;
using testing_util::WriteToString;

// The fourteen substitution tables of the target cost.
const char* const kTableKeys[] = {
    "left+segment+this+phrasing",     "right+segment+this+phrasing",
    "left+segment+prev+tar_height",   "right+segment+next+height",
    "left+segment+prev+tar_vpos",     "right+segment+next+vpos",
    "left+segment+prev+tar_rounding", "right+segment+next+rounding",
    "left+segment+prev+voicing",      "right+segment+next+voicing",
    "left+segment+prev+poa",          "right+segment+next+poa",
    "left+segment+prev+manner",       "right+segment+next+manner",
};

// Phone classes, value tables and a complete cost-function set. The left
// phrasing table lists mid_final 6 and final_mid 8 at scale 0.5 and has no
// default (70); the others cost 10 per differing pair.
std::string Params() {
  // The numbers here return as literals in the expectations below, so a changed weight must be
  // changed there too. The order inside a features list also matters, since a value is coded by
  // its position from 0: in phrasing, "mid" is 0 and "final" is 1. The literals are joined without
  // a separator, so each must end its own statement.
  std::string text =
      "phone_defs.all { \"a\" \"m\" \"t\" \"w\" \"l\" } ;"
      "phone_defs.vowel { \"a\" } ; phone_defs.nasal { \"m\" } ;"
      "phone_defs.stop { \"t\" } ; phone_defs.obstruent { \"t\" } ;"
      "phone_defs.approximant { \"w\" } ; phone_defs.lateral { \"l\" } ;"
      "word_type.function { \"the\" } ;"
      "features.stress { \"0\" \"1\" } ;"
      "features.phrasing { \"mid\" \"final\" } ;"
      "features.height { \"hi\" \"lo\" } ;"
      "features.manner { \"stop\" \"nasal\" } ;"
      "features.poa { \"lab\" \"alv\" } ;"
      "join_function.join_add 1 ; join_function.unit.f0.scale 2 ;"
      "join_function.unit.mfc.scale 3 ; join_function.unit.htkz.scale 4 ;"
      "join_function.unit.f0.sub.f0 0.5 ;"
      "join_function.unit.f0.sub.obstruent_f0 0.25 ;"
      "join_function.unit.mfc.sub.mfc 1 ;"
      "join_function.unit.mfc.sub.obstruent_mfc 0 ;"
      "join_function.unit.duration.scale 6 ;"
      "join_function.base_type.stop 7 ; join_function.base_type.none 5 ;"
      "join_function.base_type.sil 11 ;"
      "target_cost_method \"manhattan\" ; unit_scoring true ;"
      "target_function.unit.f0.scale 1 ;"
      "target_function.unit.vowel_f0.scale 2 ;"
      "target_function.unit.sonorant_f0.scale 1.5 ;"
      "target_function.unit.threshold_df0.scale 3 ;"
      "target_function.unit.dur.scale 10 ;"
      "target_function.unit.vowel_dur.scale 20 ;"
      "target_function.unit.threshold_ddur.scale 0.1 ;"
      "target_function.model.joint+segment+this+phon_pos.scale 2 ;"
      "target_function.model.joint+segment+this+phon_pos.sub.default 4 ;"
      "target_function.model.left+segment+this+stress.scale 1 ;"
      "target_function.model.left+segment+this+word_type.scale 2 ;"
      "target_function.model.right+segment+this+stress.scale 3 ;"
      "target_function.model.right+segment+this+word_type.scale 4 ;"
      "target_function.model.right+segment+this+sonorant_pollution.scale 5 ;"
      "target_function.model.left+segment+this+phrasing.scale 0.5 ;"
      "target_function.model.left+segment+this+phrasing.sub.mid_final 6 ;"
      "target_function.model.left+segment+this+phrasing.sub.final_mid 8 ;";
  // Starts at 1 because entry 0, left phrasing, already has its own table above. The limit 14 is
  // the length of kTableKeys and must follow it.
  for (int i = 1; i < 14; ++i) {
    const std::string key =
        std::string("target_function.model.") + kTableKeys[i];
    text += key + ".scale 1 ; " + key + ".sub.default 10 ;";
  }
  return text;
}

// The caller owns the returned tree. EXPECT is used because a gtest ASSERT cannot leave a function
// that returns a value; after a parse failure the test is marked as failed but still gets a tree.
TreeMap* ParseParams(const std::string& text) {
  TreeMap* params = new TreeMap;
  EXPECT_TRUE(TreeMap::StringToTreeMap(text, params)) << text;
  return params;
}

// Removes the value at a dotted path.
void EraseAt(TreeMap* tree, const std::string& path) {
  // Peels off one component per call: "a.b.c" goes into "a" with "b.c", then into "b" with "c",
  // and erases "c". The '+' signs in feature names do not split. Every component before the last
  // must exist and hold a feature set.
  const size_t dot = path.find('.');
  if (dot == std::string::npos) {
    // A mistyped path fails here, so a test cannot go on with a tree that is still complete.
    EXPECT_TRUE(tree->Erase(path)) << path;
    return;
  }
  EraseAt(tree->Get(path.substr(0, dot))->AsFeats(), path.substr(dot + 1));
}

// A voice of three base types (t-a, a-m, m-a), one model and one unit each;
// unit k belongs to model k of base type k.
template <typename Voice>
void BuildVoice(Voice* voice, const TreeMap& params) {
  // The settings must be read before the records are filled, and the next line stops the helper if
  // that read failed. An ASSERT here leaves BuildVoice but not the test that called it.
  voice->Initialize(params, voice->linguistic_attributes());
  ASSERT_TRUE(voice->voice_data().initialized());
  const char* const kNames[] = {"t-a", "a-m", "m-a"};
  ASSERT_TRUE(voice->mutable_base_types()->Resize(3));
  ASSERT_TRUE(voice->mutable_models()->Resize(3));
  ASSERT_TRUE(voice->mutable_units()->Resize(3));
  for (int i = 0; i < 3; ++i) {
    auto& base_type = (*voice->mutable_base_types())[i];
    base_type.SetName(kNames[i]);
    base_type.SetId(i);
    // Records are edited as local copies: Get, change, then Set. A change without the closing Set
    // would never reach the voice. The average 0.5 + i differs per base type, so a diagnostic
    // shows which base type it came from.
    IOBaseTypeD statistics = base_type.Get();
    statistics.val_dmfcavg_first = 0.5f + i;
    statistics.val_dmfcstdv_first = 0.25f;
    base_type.Set(statistics);
    auto& model = (*voice->mutable_models())[i];
    IOModelD record = model.Get();
    record.model_id = i;
    record.base_type_id = static_cast<uint16>(i);
    record.first_unit_id = i;
    record.num_unit_ids = 1;
    model.Set(record);
    auto& unit = (*voice->mutable_units())[i];
    auto unit_record = unit.Get();
    unit_record.head.unit_id = i;
    unit_record.head.model_id = i;
    // Links the units as a recorded chain: unit 0 gets -1 for no predecessor, unit 1 follows 0 and
    // unit 2 follows 1. DJoinCosts relies on 0 and 1 being neighbours and on 0 and 2 not being so.
    unit_record.head.prev_unit_id = i - 1;
    unit.Set(unit_record);
  }
}

// An utterance whose SPECIFICATION items carry these names.
void AddTargets(const std::vector<std::string>& names,
                LinguisticUtterance* utterance) {
  // Items are appended in the order given, so a name's position in the list is the slot number the
  // join costs are later asked for.
  for (const std::string& name : names) {
    LinguisticItem* item = utterance->Specification()->AppendItem();
    item->Set("name", new Val(Val::MakeString(name)));
  }
}

// A missing path fails the test and yields -1, a value no caller expects, so the null pointer is
// never followed.
float FloatAt(const TreeMap& tree, const std::string& path) {
  const Val* value = tree.GetPath(path);
  EXPECT_NE(nullptr, value) << path;
  return value == nullptr ? -1.0f : value->AsFloat();
}

// gtest makes a new fixture for each test, so params_ starts fresh every time. Tests that need
// altered settings parse a copy of their own and leave params_ complete.
class ManhattanCostsTest : public ::testing::Test {
 protected:
  ManhattanCostsTest() : params_(ParseParams(Params())) {}
  std::unique_ptr<TreeMap> params_;
};

TEST_F(ManhattanCostsTest, SettingsAreReadFromTheParameters) {
  fuzz_testing::WriteFuzzSeed(
      "zovoru/kelvo/engine/unit_selection/cost_functions",
      "cost_function_set_fuzzer", "settings", Params());
  DVoice voice;
  voice.Initialize(*params_, voice.linguistic_attributes());
  const FastVoiceDataD& data = voice.voice_data();
  ASSERT_TRUE(data.initialized());
  const CostFunctionSetManhattan& set = data.cost_function_set();
  const JoinSettings& join = set.join;
  // The comparison is exact and by position. A key read into the wrong member shows up wherever
  // the two values differ, as with the F0 factors 0.5 and 0.25.
  EXPECT_EQ(std::vector<float>({1, 2, 3, 4, 0.5f, 0.25f, 1, 0, 6}),
            std::vector<float>({join.join_add, join.f0_scale, join.mfc_scale,
                                join.htkz_scale, join.f0_sub,
                                join.obstruent_f0_sub, join.mfc_sub,
                                join.obstruent_mfc_sub, join.duration_scale}));
  const ProsodySettings& p = set.prosody;
  EXPECT_EQ(
      std::vector<float>({1, 2, 1.5f, 3, 10, 20, 0.1f}),
      std::vector<float>({p.f0_scale, p.vowel_f0_scale, p.sonorant_f0_scale,
                          p.threshold_df0, p.dur_scale, p.vowel_dur_scale,
                          p.threshold_ddur}));
  EXPECT_EQ(
      std::vector<float>({1, 2, 3, 4, 5}),
      std::vector<float>({set.left_stress_scale, set.left_word_type_scale,
                          set.right_stress_scale, set.right_word_type_scale,
                          set.right_sonorant_pollution_scale}));
  // The text gives left phrasing no sub.default, so 70 has to come from the reader itself, while
  // the 10 of right_manner is the default written by the loop in Params().
  EXPECT_EQ(70.0f, set.left_phrasing.default_cost);
  EXPECT_EQ(10.0f, set.right_manner.default_cost);
  EXPECT_EQ(2.0f, set.phon_pos_table.scale);

  // Without unit scoring the prosody settings are not read.
  std::unique_ptr<TreeMap> plain(ParseParams(Params()));
  // The whole unit subtree is removed as well, so Initialize can succeed only by not asking for
  // it. A new data object is used so that the 0 checked below is the member's initial value and
  // not one left by an earlier read.
  plain->Set("unit_scoring", new Val(Val::MakeBool(false)));
  EraseAt(plain.get(), "target_function.unit");
  FastVoiceDataD fresh;
  ASSERT_TRUE(fresh.Initialize(*plain, &voice.linguistic_attributes()));
  EXPECT_EQ(0.0f, fresh.cost_function_set().prosody.vowel_dur_scale);
  // The Tamblor method needs target weights and reads no target tables.
  std::unique_ptr<TreeMap> tamblor(ParseParams(Params()));
  tamblor->Set("target_cost_method", new Val(Val::MakeString("tamblor")));
  // Must exist before the two Initialize calls that follow. It serves both, which works because
  // each check looks for a different message.
  LogCapture log;
  EXPECT_FALSE(fresh.Initialize(*tamblor, &voice.linguistic_attributes()));
  EXPECT_NE(std::string::npos,
            log.messages().find("Target weights details not specified"));
  // The presence of the key is enough here; a plain integer satisfies the check. The tree still
  // contains target_function, which is logged as out of place but does not make Initialize fail.
  tamblor->Set("target_weights", new Val(Val::MakeInt(1)));
  EXPECT_TRUE(fresh.Initialize(*tamblor, &voice.linguistic_attributes()));
  EXPECT_TRUE(fresh.tamblor());
  EXPECT_NE(std::string::npos,
            log.messages().find("Tamblor should not have any target_function"));
}

TEST_F(ManhattanCostsTest, MissingKeysFailAndKeepTheEarlierSet) {
  // The erased path, the logged message and the voice's initialisation
  // error, which names the whole path.
  const struct {
    const char* path;
    const char* message;
    const char* error;
  } kCases[] = {
      {"join_function", "Join function details not specified",
       "Join function details not specified"},
      {"join_function.unit.mfc.sub.obstruent_mfc",
       "Feature 'obstruent_mfc' not defined!",
       "Feature 'join_function.unit.mfc.sub.obstruent_mfc' not defined"},
      {"join_function.join_add", "Feature 'join_add' not defined!",
       "Feature 'join_function.join_add' not defined"},
      {"target_cost_method", "Feature 'target_cost_method' not defined!",
       "Feature 'target_cost_method' not defined"},
      {"target_function", "Feature 'target_function' not defined!",
       "Feature 'target_function' not defined"},
      {"target_function.model.right+segment+next+manner",
       "Feature 'right+segment+next+manner' not defined!",
       "Feature 'target_function.model.right+segment+next+manner' not "
       "defined"},
      {"target_function.model.right+segment+this+stress.scale",
       "Feature 'scale' not defined!",
       "Feature 'target_function.model.right+segment+this+stress.scale' not "
       "defined"},
      {"target_function.model.joint+segment+this+phon_pos",
       "Feature 'joint+segment+this+phon_pos' not defined!",
       "Feature 'target_function.model.joint+segment+this+phon_pos' not "
       "defined"},
      {"target_function.model.left+segment+prev+poa.sub",
       "A cost table needs a number \"scale\" and a set \"sub\"",
       "Feature 'target_function.model.left+segment+prev+poa' is not a cost "
       "table"},
      {"target_function.unit.threshold_ddur",
       "Feature 'threshold_ddur' not defined!",
       "Feature 'target_function.unit.threshold_ddur' not defined"},
  };
  for (const auto& c : kCases) {
    // Each case starts from a new voice that has read the complete settings, because "the earlier
    // set is kept" can be tested only when there is a good set to keep.
    DVoice voice;
    ASSERT_TRUE(voice.Initialize(*params_, voice.linguistic_attributes()));
    ASSERT_TRUE(voice.voice_data().initialized());
    std::unique_ptr<TreeMap> broken(ParseParams(Params()));
    // The log names just the component that was missing, whereas the error gives the path from the
    // root. Cost tables differ: with "sub" erased below left+segment+prev+poa, the error stops at
    // the table's own path, since the table is judged as a whole.
    EraseAt(broken.get(), c.path);
    LogCapture log;
    FastVoiceDataD* data = voice.mutable_voice_data();
    EXPECT_FALSE(data->Initialize(*broken, &voice.linguistic_attributes()))
        << c.path;
    // The flag describes the last read, not the set being held: it turns false while
    // cost_function_set() still returns the earlier values. Code that needs to know whether the
    // latest settings were accepted must ask this flag.
    EXPECT_FALSE(data->initialized());
    EXPECT_NE(std::string::npos, log.messages().find(c.message))
        << c.path << "\n"
        << log.messages();
    EXPECT_EQ(c.error, data->initialization_error());
    // 20 and, below, 3 are the values of the good read. Both members start at 0, so an emptied set
    // would be noticed.
    EXPECT_EQ(20.0f, data->cost_function_set().prosody.vowel_dur_scale)
        << c.path;
    EXPECT_EQ(3.0f, data->cost_function_set().join.mfc_scale) << c.path;
    // The voice refuses the settings and says why.
    DVoice refused;
    EXPECT_FALSE(refused.Initialize(*broken, refused.linguistic_attributes()))
        << c.path;
    EXPECT_EQ(c.error, refused.initialization_error());
  }
}

TEST_F(ManhattanCostsTest, SquareRootTableAndItsBlock) {
  DIVoice voice;
  FastVoiceDataDI* data = voice.mutable_voice_data();
  EXPECT_EQ(nullptr, data->sqrt_table());
  // Without a table nothing is written.
  EXPECT_EQ("", WriteToString([&](tts::FileResource* f) {
              EXPECT_TRUE(data->SaveMemoryMapped(f));
            }));
  data->PrepareDerivedData(voice, voice.voice_data());
  // The rows test the rounding of 0.5 * sqrt(i). For 8 it is 1.41, giving 1; for 9 it is exactly
  // 1.5, giving 2; for 25 it is 2.5, giving 3, where rounding halves to even would give 2. The
  // last index, 32768, gives 90.51 and so 91.
  const struct {
    int i;
    int root;
  } kCases[] = {{0, 0}, {1, 1}, {2, 1},  {3, 1},      {4, 1},
                {8, 1}, {9, 2}, {25, 3}, {32768, 91}, {16384, 64}};
  for (const auto& c : kCases) {
    EXPECT_EQ(c.root, data->sqrt_table()[c.i]) << c.i;
  }
  const std::string block = WriteToString(
      [&](tts::FileResource* f) { EXPECT_TRUE(data->SaveMemoryMapped(f)); });
  // Four bytes of count, then 32769 entries, one more than the count because both index 0 and
  // index 32768 are stored.
  ASSERT_EQ(4u + 32769u, block.size());
  // 32768 is 0x8000, stored with the low byte first. The explicit length 4 is needed because the
  // literal begins with a zero byte and would otherwise become an empty string.
  EXPECT_EQ(std::string("\x00\x80\x00\x00", 4), block.substr(0, 4));
  {
    MemoryBytes memory(block);
    FastVoiceDataDI loaded;
    ASSERT_TRUE(loaded.LoadMemoryMapped(memory.file()));
    EXPECT_EQ(0, std::memcmp(loaded.sqrt_table(), data->sqrt_table(), 32769));
  }
  std::string wrong = block;
  // Turns the count into 32769 and leaves the length correct, so the count check alone must refuse
  // it. The 100-byte block has the right count but just 96 entries, and the empty one lacks even
  // the count.
  wrong[0] = 1;
  const std::string kBroken[] = {wrong, block.substr(0, 100), ""};
  for (const std::string& bytes : kBroken) {
    MemoryBytes memory(bytes);
    FastVoiceDataDI loaded;
    EXPECT_FALSE(loaded.LoadMemoryMapped(memory.file())) << bytes.size();
    // The table was null before the load and must still be null, so a short block does not leave a
    // partly filled table behind.
    EXPECT_EQ(nullptr, loaded.sqrt_table());
  }
}

TEST_F(ManhattanCostsTest, ModelFeaturesAreCodedAndDescribed) {
  DVoice voice;
  voice.Initialize(*params_, voice.linguistic_attributes());
  const LinguisticAttributes& attributes = voice.linguistic_attributes();
  TreeMap features;
  features.Set("left+segment+this+stress", new Val(Val::MakeString("1")));
  features.Set("right+segment+next+manner", new Val(Val::MakeString("nasal")));
  features.Set("left+segment+prev+poa", new Val(Val::MakeString("-1")));
  features.Set("left+segment+this+phrasing",
               new Val(Val::MakeString("unknown")));
  features.Set("right+segment+next+name", new Val(Val::MakeInt(3)));
  features.Set("left+segment+prev+name", new Val(Val::MakeString("m")));
  features.Set("joint+segment+this+phon_pos",
               new Val(Val::MakeString("#i11-v")));
  IOModelD model = {};
  LogCapture log;
  ReadModelFeatures(attributes, features, &model);
  // A code is the position of the value in its declared list, from 0: "1" is second in stress,
  // "nasal" second in manner and "m" second among the phones, hence three times 1. An unusable
  // value gives 255. An absent feature gives 0, which is also the code of a list's first value.
  EXPECT_EQ(1, model.features[8]);
  EXPECT_EQ(1, model.features[11]);
  EXPECT_EQ(1, model.features[1]);
  EXPECT_EQ(255, model.features[2]);   // "-1", silently
  EXPECT_EQ(255, model.features[7]);   // unknown, logged
  EXPECT_EQ(255, model.features[12]);  // not a string, logged
  EXPECT_EQ(0, model.features[20]);    // absent
  // The position text is split at the hyphen, so "#i11-v" becomes "#i11" on the left and "v" on
  // the right.
  EXPECT_EQ("#i11", model.phon_pos.left.ToString());
  EXPECT_EQ("v", model.phon_pos.right.ToString());
  EXPECT_NE(std::string::npos,
            log.messages().find("Request for missing entry 'unknown'"));
  EXPECT_EQ(std::string::npos, log.messages().find("entry '-1'"));

  TreeMap description;
  DescribeModelFeatures(attributes, model, &description);
  EXPECT_EQ("1", description.Get("left+segment+this+stress")->AsString());
  EXPECT_EQ("nasal", description.Get("right+segment+next+manner")->AsString());
  // The way back loses information: "-1" was coded as 255, and 255 is described as an empty string
  // with a log message. Coding the description again would therefore not start from the same text.
  EXPECT_EQ("", description.Get("left+segment+prev+poa")->AsString());
  EXPECT_NE(std::string::npos,
            log.messages().find("Request for missing index \"255\""));

  // The voice codes its targets ("fast_mf") the same way.
  LinguisticUtterance utterance;
  LinguisticItem* item = utterance.Specification()->AppendItem();
  // The voice takes the text features from the item's "mf" set, so the set has to be filled before
  // ComputeFastModelFeatures runs. The coded record is then found on the same item under
  // kFastModelFeaturesKey.
  item->AddFeatureSet("mf");
  item->Get("mf")->AsFeats()->DeepCopy(features);
  voice.ComputeFastModelFeatures(&utterance, attributes);
  const IOModelD* target = static_cast<const IOModelD*>(
      item->Get(kFastModelFeaturesKey)->payload.pointer);
  // Compares the 21 feature bytes, indices 0 to 20, with those coded directly. This has to come
  // before ReleaseUtteranceData, because target points at the record attached to the item.
  EXPECT_EQ(0, std::memcmp(target->features, model.features, 21));
  voice.ReleaseUtteranceData(&utterance);
}

TEST_F(ManhattanCostsTest, DJoinCosts) {
  DVoice voice;
  BuildVoice(&voice, *params_);
  LinguisticUtterance utterance;
  AddTargets({"sil-a", "t-a", "a-m"}, &utterance);
  ManhattanJoinCostD join(&voice, params_.get());
  // Marks each slot by the left phone of its name: "sil-a" is silence, "t-a" starts with an
  // obstruent and "a-m" is neither. In the second utterance below, "a-t" stays unmarked although
  // its right phone is an obstruent.
  ASSERT_TRUE(join.SetTargets(utterance, *params_));
  EXPECT_TRUE(join.silence_targets().Get(0));
  EXPECT_TRUE(join.obstruent_targets().Get(1));
  EXPECT_FALSE(join.obstruent_targets().Get(2));
  {
    // Marks of another utterance do not stay.
    LinguisticUtterance other;
    // Slots 0 and 1 carried marks from the first utterance and must lose them, while slot 2 gains
    // one. A separate join object is used so that the marks in join stay valid for the costs
    // further down.
    AddTargets({"a-m", "a-m", "t-a", "a-t"}, &other);
    ManhattanJoinCostD fresh(&voice, params_.get());
    ASSERT_TRUE(fresh.SetTargets(utterance, *params_));
    ASSERT_TRUE(fresh.SetTargets(other, *params_));
    EXPECT_FALSE(fresh.silence_targets().Get(0));
    EXPECT_FALSE(fresh.obstruent_targets().Get(1));
    EXPECT_TRUE(fresh.obstruent_targets().Get(2));
    EXPECT_FALSE(fresh.obstruent_targets().Get(3));
  }

  // Left unit 0 ends in (3, 4, 0, ...) at 100 Hz; right unit 2 starts at
  // zeros and 110 Hz, in another file than unit 0.
  IOUnitD left = voice.units()[0].Get();
  // Against a frame of zeros, the values 3 and 4 give the distance sqrt(9 + 16) = 5, which keeps
  // the expected sums exact.
  left.frame_mfc_last[0] = 3;
  left.frame_mfc_last[1] = 4;
  left.prosody.val_f0_last = 100;
  left.head.filename_id = 1;
  (*voice.mutable_units())[0].Set(left);
  IOUnitD right = voice.units()[2].Get();
  right.prosody.val_f0_first = 110;
  (*voice.mutable_units())[2].Set(right);
  const DUnit& l = voice.units()[0];
  const DUnit& r = voice.units()[2];
  // Without the base-type cost, a join costs join_add + distance x sub x scale + F0 difference x
  // sub x scale. Slot 2 gives 1 + 5 x 1 x 3 + 10 x 0.5 x 2 = 26. Slot 1 takes the obstruent
  // factors, 0 for MFCC and 0.25 for F0, and gives 6. Silence drops join_add as well.
  const struct {
    int slot;
    float base_type_cost;
    float cost;
  } kCases[] = {
      {0, 5, 5},            // silence: the base-type cost only
      {1, 0, 1 + 5},        // obstruent: no MFCC term, F0 10 x 0.25 x 2
      {2, 0, 1 + 15 + 10},  // MFCC 5 x 1 x 3, F0 10 x 0.5 x 2
      {2, 5, 31},
  };
  for (const auto& c : kCases) {
    EXPECT_FLOAT_EQ(c.cost, join.JoinCostWithDiagnostics(c.base_type_cost, l, r,
                                                         c.slot, nullptr))
        << c.slot;
  }
  // The diagnostics split the 31 of the last row into 26 for the units and 5 for the base type.
  // Note the different stages: mfc.diff is the distance before weighting, whereas f0.cost is
  // already 10 x 0.5 x 2.
  TreeMap diag;
  join.JoinCostWithDiagnostics(5, l, r, 2, &diag);
  EXPECT_EQ(0.0f, FloatAt(diag, "model_join_cost"));
  EXPECT_EQ(26.0f, FloatAt(diag, "unit_join_cost"));
  EXPECT_EQ(5.0f, FloatAt(diag, "base_type_join_cost"));
  EXPECT_EQ(1.0f, FloatAt(diag, "join_add"));
  EXPECT_EQ(5.0f, FloatAt(diag, "mfc.diff"));
  // 2.5 is 0.5 + 2, the average BuildVoice gave to base type 2, so the statistics are those of the
  // right unit's base type. The left unit's would be 0.5.
  EXPECT_EQ(2.5f, FloatAt(diag, "mfc.diff_avg"));
  EXPECT_EQ(0.25f, FloatAt(diag, "mfc.diff_stdv"));
  EXPECT_EQ(3.0f, FloatAt(diag, "mfc.weight"));
  EXPECT_EQ(100.0f, FloatAt(diag, "f0.prev_last"));
  EXPECT_EQ(10.0f, FloatAt(diag, "f0.cost"));
  TreeMap silent;
  join.JoinCostWithDiagnostics(5, l, r, 0, &silent);
  // Slot 2 writes at least six names at the top level: three costs, join_add and the mfc and f0
  // sets. A silence slot stops at three.
  EXPECT_EQ(3, silent.size());

  // Recorded neighbours join for nothing, in the same file only.
  IOUnitD next = voice.units()[1].Get();
  // Unit 1 already names unit 0 as its predecessor, and now shares its file number 1. The join is
  // then free, and even the base-type cost of 5 passed in is dropped.
  next.head.filename_id = 1;
  (*voice.mutable_units())[1].Set(next);
  EXPECT_EQ(0.0f,
            join.JoinCostWithDiagnostics(5, l, voice.units()[1], 2, nullptr));
  // The predecessor link is unchanged and just the file differs, which is enough to make the join
  // cost something again.
  next.head.filename_id = 2;
  (*voice.mutable_units())[1].Set(next);
  EXPECT_LT(0.0f,
            join.JoinCostWithDiagnostics(5, l, voice.units()[1], 2, nullptr));
  // A negative total is reported and gives 0.
  LogCapture log;
  // The unit part is still 26, so the total would be 26 - 50 = -24. It is raised to 0, so the
  // caller never receives a negative cost.
  EXPECT_EQ(0.0f, join.JoinCostWithDiagnostics(-50, l, r, 2, nullptr));
  EXPECT_NE(std::string::npos, log.messages().find("Negative join cost"));
  EXPECT_EQ(0.0f, join.ProsodyCostWithDiagnostics(l, r, 2, nullptr));

  TreeMap set;
  join.AddFilenameId(&set, l);
  EXPECT_EQ(1, set.Get("filename_id")->AsInt());
}

TEST_F(ManhattanCostsTest, DIJoinCosts) {
  DIVoice voice;
  BuildVoice(&voice, *params_);
  LinguisticUtterance utterance;
  AddTargets({"sil-a", "t-a", "a-m"}, &utterance);
  {
    // Without a square-root table the join cost still has one.
    LogCapture log;
    // The message is checked right after construction, so the lookup of the voice's table happens
    // in the constructor. That is why PrepareDerivedData runs below before the join cost used for
    // the cases is made.
    ManhattanJoinCostDI join(&voice, params_.get());
    EXPECT_NE(std::string::npos, log.messages().find("no square-root table"));
  }
  voice.mutable_voice_data()->PrepareDerivedData(voice, voice.voice_data());
  ManhattanJoinCostDI join(&voice, params_.get());
  ASSERT_TRUE(join.SetTargets(utterance, *params_));
  // DI sums the squared differences and looks up half the root. Two differences of 128 give 2 x
  // 16384 = 32768, the last entry, 91. Thirteen differences of 255 give 845325, which is limited
  // to that same entry. F0 costs 0.6 per Hz, or a whole-number quarter for obstruents: 7 / 4 is 1
  // and 3 / 4 is 0. Equal frames cost 0, so D's join_add plays no part.
  const struct {
    std::vector<int> last;   // left unit's last frame (rest 0)
    std::vector<int> first;  // right unit's first frame
    int f0_last;
    int f0_first;
    int slot;
    float cost;
  } kCases[] = {
      {{}, {}, 100, 100, 2, 0},
      {{1}, {}, 100, 100, 2, 1},            // sum 1: 0.5 rounds up
      {{64, -64}, {-64, 64}, 0, 0, 2, 91},  // sum 32768
      {std::vector<int>(13, 127), std::vector<int>(13, -128), 0, 0, 2, 91},
      {{}, {}, 100, 107, 2, 7 * 0.6f},
      {{}, {}, 107, 100, 1, 1},  // obstruent: 7 / 4
      {{}, {}, 100, 103, 1, 0},
      {{50}, {}, 100, 200, 0, 0},  // silence
  };
  for (const auto& c : kCases) {
    IOUnitDI<13> left = {};
    IOUnitDI<13> right = {};
    // A zeroed record has unit id 0, predecessor 0 and file 0, so the two would look like recorded
    // neighbours in one file and could join for nothing. The value -1 rules that out.
    left.head.prev_unit_id = -1;
    right.head.prev_unit_id = -1;
    for (size_t k = 0; k < c.last.size(); ++k) {
      left.frame_mfc_last[k] = static_cast<int8>(c.last[k]);
    }
    for (size_t k = 0; k < c.first.size(); ++k) {
      right.frame_mfc_first[k] = static_cast<int8>(c.first[k]);
    }
    left.prosody.val_f0_last = static_cast<uint16>(c.f0_last);
    right.prosody.val_f0_first = static_cast<uint16>(c.f0_first);
    DIUnit<13> l;
    DIUnit<13> r;
    l.SetRecord(reinterpret_cast<char*>(&left));
    r.SetRecord(reinterpret_cast<char*>(&right));
    EXPECT_FLOAT_EQ(c.cost,
                    join.JoinCostWithDiagnostics(0, l, r, c.slot, nullptr))
        << c.cost;
  }
}

TEST_F(ManhattanCostsTest, BaseTypeJoinCosts) {
  DVoice voice;
  BuildVoice(&voice, *params_);
  ManhattanJoinCostD join(&voice, params_.get());
  // The left phone chooses the entry: "t" is a stop and costs 7, the vowel "a" falls under none
  // with 5, and silence costs 11. An empty name costs 0. "l" is a known lateral, but the settings
  // hold no base_type entry for it, so it fails just as the unknown "x" does.
  const struct {
    const char* name;
    bool ok;
    float cost;
  } kCases[] = {
      {"", true, 0},       {"t-a", true, 7},  {"a-m", true, 5},
      {"sil-a", true, 11}, {"l-a", false, 0}, {"x-a", false, 0},
  };
  for (const auto& c : kCases) {
    LogCapture log;
    // No row expects -1, so a successful call that leaves the result unwritten is noticed.
    float cost = -1;
    EXPECT_EQ(c.ok, join.GetBaseTypeJoinCost(c.name, &cost)) << c.name;
    if (c.ok) {
      EXPECT_EQ(c.cost, cost) << c.name;
    } else {
      EXPECT_NE(std::string::npos, log.messages().find("not defined!"))
          << log.messages();
    }
  }
  // An item without a name fails the target marks.
  LinguisticUtterance utterance;
  AddTargets({"t-a"}, &utterance);
  // One nameless item makes the whole call fail, although the item before it is complete.
  utterance.Specification()->AppendItem();
  LogCapture log;
  EXPECT_FALSE(join.SetTargets(utterance, *params_));
  EXPECT_NE(std::string::npos,
            log.messages().find("Feature 'name' not defined!"));
}

TEST_F(ManhattanCostsTest, FeatureCosts) {
  DVoice voice;
  BuildVoice(&voice, *params_);
  const CostFunctionSetManhattan& set = voice.voice_data().cost_function_set();
  IOModelD same = {};
  // Scalar features charge their full weight for any difference, so codes 0 and 77 cost the same
  // as 0 and 1. Table features look up target_model, target first: target 0 and model 1 read
  // mid_final, 6 x 0.5 = 3. A code of 255 matches no listed pair and takes the default, 70 x 0.5 =
  // 35, but two equal codes cost 0 even when both are 255.
  const struct {
    int byte;  // feature byte set in the target (-1: phone position)
    uint8 target;
    uint8 model;
    float cost;
  } kCases[] = {
      {8, 0, 1, 1},                      // left stress: the weight
      {8, 0, 77, 1},                     // however far apart
      {18, 1, 0, 5},                     // right sonorant pollution
      {20, 1, 0, 4},                     // right word type
      {7, 0, 1, 3},                      // left phrasing mid_final 6 x 0.5
      {7, 1, 0, 4},                      // final_mid 8 x 0.5
      {7, 255, 0, 35},                   // a missing value: default 70 x 0.5
      {7, 0, 255, 35},   {3, 0, 1, 10},  // left height: default 10
      {11, 255, 255, 0},                 // equal codes
      {-1, 0, 0, 8},  // phone positions differ: default 4 x 2
  };
  for (const auto& c : kCases) {
    IOModelD target = {};
    IOModelD model = {};
    if (c.byte >= 0) {
      target.features[c.byte] = c.target;
      model.features[c.byte] = c.model;
    } else {
      target.phon_pos.left.phone_type = 1;
    }
    TreeMap costs;
    EXPECT_FLOAT_EQ(c.cost, FeatureCost(set, target, model, &costs)) << c.byte;
    // Fourteen tables, five mismatch scales and the phone position make 20. Features that match
    // are listed too, with cost 0.
    EXPECT_EQ(20, costs.size());
  }
  TreeMap costs;
  EXPECT_EQ(0.0f, FeatureCost(set, same, same, &costs));
  for (const char* name : kFeatureCostNames) {
    EXPECT_EQ(0.0f, FloatAt(costs, name)) << name;
  }

  // Through the item's target record.
  LinguisticUtterance utterance;
  AddTargets({"t-a"}, &utterance);
  LinguisticItem* item = utterance.Specification()->head();
  float cost = -1;
  {
    LogCapture log;
    // The item has a name but no coded record yet, so the cost cannot be computed and the missing
    // key is logged.
    EXPECT_FALSE(ComputeFeatureCost(voice, *item, 0, *params_, nullptr, &cost));
    EXPECT_NE(std::string::npos,
              log.messages().find("Feature 'fast_mf' not defined!"));
  }
  // The parentheses zero the record, so apart from the two bytes set below it matches the zero
  // features of model 1. The item holds it as a raw pointer until ReleaseUtteranceData at the end
  // of the test.
  IOModelD* target = new IOModelD();
  target->features[8] = 1;
  target->features[7] = 1;
  item->Set(kFastModelFeaturesKey, new Val(Val::VOID, target));
  TreeMap item_costs;
  // Stress differs and costs its weight of 1; phrasing is final in the target and mid in the model
  // and costs 8 x 0.5 = 4.
  ASSERT_TRUE(
      ComputeFeatureCost(voice, *item, 1, *params_, &item_costs, &cost));
  EXPECT_FLOAT_EQ(1 + 4, cost);
  EXPECT_EQ(4.0f, FloatAt(item_costs, "left_segment_this_phrasing"));
  // The voice holds three models and three units, numbered 0 to 2, so 3 is out of range and must
  // be refused.
  EXPECT_FALSE(ComputeFeatureCost(voice, *item, 3, *params_, nullptr, &cost));
  voice.ReleaseUtteranceData(&utterance);
}

TEST_F(ManhattanCostsTest, ProsodyCosts) {
  DVoice voice;
  BuildVoice(&voice, *params_);
  const ProsodySettings& settings =
      voice.voice_data().cost_function_set().prosody;
  const LinguisticAttributes& attributes = voice.linguistic_attributes();
  UnitProsody unit = {};
  unit.val_f0_leftmid = 120;
  unit.val_f0_rightmid = 130;
  // The unit stores milliseconds while the target set below gives seconds. 50 therefore equals the
  // target's 0.05 and costs nothing, which leaves the right half as the sole source of duration
  // cost.
  unit.val_duration_left = 50;
  unit.val_duration_right = 80;
  std::unique_ptr<TreeMap> uf(ParseParams(
      "val_f0_leftmid 110 ; val_f0_rightmid 140 ; val_duration_left 0.05 ; "
      "val_duration_right 0.1 ;"));
  // Durations are compared as logarithms: ln(0.1 / 0.08) is about 0.223. That is above the
  // threshold of 0.1 and is charged whole, not as the excess over it. The F0 differences of 10
  // against the threshold of 3 are treated the same way.
  const float e_right = std::fabs(std::log(0.1f) - std::log(0.08f));
  const struct {
    const char* name;
    float f0_cost;
    float dur_cost;
  } kCases[] = {
      {"m-a", 1.5f * 10 + 2 * 10, 20 * e_right},  // nasal, vowel
      {"t-w", 1 * 10 + 1.5f * 10, 10 * e_right},  // plain, sonorant
      {"l-t", 1.5f * 10 + 1 * 10, 10 * e_right},
      {"a", 2 * 10 + 1 * 10, 10 * e_right},  // no right half
  };
  // Each half takes the weights of its own phone. In "m-a" the nasal counts as sonorant, 1.5 x 10,
  // and the vowel gives 2 x 10, so F0 costs 35. A name without a hyphen fills just the left half,
  // and the right half falls back to the plain weights 1 and 10.
  for (const auto& c : kCases) {
    TreeMap costs;
    float cost = -1;
    LogCapture log;
    ASSERT_TRUE(
        ProsodyCost(settings, attributes, c.name, unit, *uf, &costs, &cost));
    EXPECT_NEAR(c.f0_cost + c.dur_cost, cost, 1e-4) << c.name;
    EXPECT_FLOAT_EQ(c.f0_cost, FloatAt(costs, "f0_cost")) << c.name;
    EXPECT_NEAR(c.dur_cost, FloatAt(costs, "dur_cost"), 1e-4) << c.name;
  }
  // Integer durations are seconds; an empty set costs nothing.
  std::unique_ptr<TreeMap> whole(ParseParams(
      "val_f0_leftmid 120 ; val_f0_rightmid 130 ; val_duration_left 1 ; "
      "val_duration_right 1 ;"));
  // 1000 ms equals the integer 1 read as seconds, and the F0 values already match, so the cost is
  // exactly 0.
  UnitProsody second = unit;
  second.val_duration_left = 1000;
  second.val_duration_right = 1000;
  float cost = -1;
  ASSERT_TRUE(
      ProsodyCost(settings, attributes, "m-a", second, *whole, nullptr, &cost));
  EXPECT_EQ(0.0f, cost);
  // An empty target set means there is nothing to compare: the call succeeds and writes no
  // diagnostics. That differs from the incomplete set below, which is an error.
  TreeMap empty;
  TreeMap costs;
  ASSERT_TRUE(
      ProsodyCost(settings, attributes, "m-a", unit, empty, &costs, &cost));
  EXPECT_EQ(0.0f, cost);
  EXPECT_EQ(0, costs.size());
  // A set that lacks one value fails.
  EraseAt(uf.get(), "val_duration_right");
  LogCapture log;
  EXPECT_FALSE(
      ProsodyCost(settings, attributes, "m-a", unit, *uf, nullptr, &cost));
  EXPECT_NE(std::string::npos,
            log.messages().find("Feature 'val_duration_right' not defined!"));

  // Through a unit of the voice: unit 2 belongs to base type m-a.
  IOUnitD record = voice.units()[2].Get();
  // Unit 2 leads through model 2 to base type "m-a", which supplies the phone names that
  // ProsodyCost was given directly above. The result must match the first row: 35 + 20 x 0.2231 =
  // 39.46.
  record.prosody = unit;
  (*voice.mutable_units())[2].Set(record);
  std::unique_ptr<TreeMap> full(ParseParams(
      "val_f0_leftmid 110 ; val_f0_rightmid 140 ; val_duration_left 0.05 ; "
      "val_duration_right 0.1 ;"));
  ASSERT_TRUE(ComputeProsodyCost(voice, *full, voice.units()[2], *params_,
                                 nullptr, &cost));
  EXPECT_NEAR(39.46f, cost, 1e-2);
}

TEST_F(ManhattanCostsTest, TextValuesAreStoredInBinaryUnits) {
  AcousticCharacterisation f0;
  f0.SetType(AcousticCharacterisation::VAL);
  f0.payload.float_value = 187.9f;
  AcousticCharacterisation duration;
  duration.SetType(AcousticCharacterisation::VAL);
  duration.payload.float_value = 0.25f;
  AcousticCharacterisation frame;
  frame.SetType(AcousticCharacterisation::FRAME);
  // Sixteen values are given although a unit keeps 13, to show that the surplus is ignored. The
  // vector is allocated here and released by frame.Free() at the end, after its last use.
  frame.payload.pointer = new std::vector<float>(16, 2.5f);
  (*frame.frame())[0] = -127.5f;
  IOUnitD d = {};
  IOUnitDI<16> di = {};
  EXPECT_TRUE(SetAcousticCharacterisation("val_f0_first", f0, &d));
  EXPECT_TRUE(SetAcousticCharacterisation("val_duration_right", duration, &d));
  EXPECT_TRUE(SetAcousticCharacterisation("frame_mfc_last", frame, &d));
  EXPECT_TRUE(SetAcousticCharacterisation("frame_mfc_first", frame, &di));
  // F0 is cut to whole Hz, so 187.9 becomes 187 and not 188. Durations go from seconds to
  // milliseconds, 0.25 to 250.
  EXPECT_EQ(187, d.prosody.val_f0_first);
  EXPECT_EQ(250, d.prosody.val_duration_right);
  EXPECT_EQ(2.5f, d.frame_mfc_last[12]);
  // The DI layout stores coefficients as 8-bit integers with halves rounded away from zero: -127.5
  // becomes -128 and 2.5 becomes 3. The D layout above keeps 2.5 as it is.
  EXPECT_EQ(-128, di.frame_mfc_first[0]);
  EXPECT_EQ(3, di.frame_mfc_first[12]);
  EXPECT_EQ(0, di.frame_mfc_first[13]);  // beyond the 13 stored values
  // A copy for the byte comparison at the end, which shows that none of the refused calls below
  // changed the record.
  const IOUnitDI<16> before = di;
  const struct {
    const char* name;
    const AcousticCharacterisation* value;
    const char* message;
  } kRefused[] = {
      {"val_f0", &f0, "Unknown AcousticCharacterisation \"val_f0\""},
      {"val_f0_mid", &frame, "is not a single value"},
      {"frame_mfc_last", &f0, "is not a frame"},
  };
  for (const auto& c : kRefused) {
    LogCapture log;
    EXPECT_FALSE(SetAcousticCharacterisation(c.name, *c.value, &di));
    EXPECT_NE(std::string::npos, log.messages().find(c.message)) << c.name;
  }
  (*frame.frame())[5] = 126.6f;
  // 126.6 is already too large for the 8-bit form, although -127.5 was accepted above. It sits at
  // index 5, so the comparison below would also reveal a conversion that had stored the first five
  // values before refusing.
  EXPECT_FALSE(SetAcousticCharacterisation("frame_mfc_last", frame, &di));
  EXPECT_EQ(0, std::memcmp(&before, &di, sizeof(di)));
  frame.Free();
}

TEST_F(ManhattanCostsTest, UnitDescription) {
  IOUnitDI<13> record = {};
  record.head.unit_id = 4;
  record.prosody.val_duration_left = 250;
  record.prosody.val_duration_right = 123;
  record.prosody.val_f0_first = 187;
  record.frame_mfc_first[0] = 9;
  DIUnit<13> unit;
  unit.SetRecord(reinterpret_cast<char*>(&record));
  TreeMap tree;
  DescribeUnit(unit, &tree);
  // The count is fixed, so a field added to or dropped from the description has to be reflected
  // here.
  EXPECT_EQ(14, tree.size()) << tree.ToString();
  EXPECT_EQ(4, tree.Get("unit_id")->AsInt());
  EXPECT_EQ(0.25f, FloatAt(tree, "val_duration_left"));
  // The comparison is exact, so turning 123 ms into seconds must give the same float as the
  // literal 0.123f.
  EXPECT_EQ(0.123f, FloatAt(tree, "val_duration_right"));
  EXPECT_EQ(187.0f, FloatAt(tree, "val_f0_first"));
}

TEST_F(ManhattanCostsTest, RecordComparisons) {
  IOUnitD a = {};
  a.prosody.val_f0_first = 120;
  IOUnitD b = a;
  DUnit x, y;
  // The unit refers to the record and does not copy it: the loop below changes b and the
  // comparison sees the new values without another SetRecord. The records must therefore outlive
  // the units.
  x.SetRecord(reinterpret_cast<char*>(&a));
  y.SetRecord(reinterpret_cast<char*>(&b));
  // The tolerance includes its limit: an F0 difference of 1 is equal at 1.0 and different at 0.5.
  // It does not apply to counts, so 2 marks against 0 differ even at tolerance 9. The file number
  // is not compared at all. The lambdas capture nothing, which lets them convert to plain function
  // pointers.
  const struct {
    void (*change)(IOUnitD*);
    float tolerance;
    const char* message;  // null: equal
  } kCases[] = {
      {[](IOUnitD* u) { u->head.filename_id = 3; }, 0, nullptr},
      {[](IOUnitD* u) { u->prosody.val_f0_first = 121; }, 0.5f,
       "F0 first values are different"},
      {[](IOUnitD* u) { u->prosody.val_f0_first = 121; }, 1.0f, nullptr},
      {[](IOUnitD* u) {
         u->head.model_id = 1;
         u->prosody.val_f0_first = 130;
       },
       0, "Model ids are different"},
      {[](IOUnitD* u) { u->frame_mfc_last[12] = 0.5f; }, 0.25f,
       "Last mfcc are different"},
      {[](IOUnitD* u) { u->head.num_pm_to_end = 2; }, 9,
       "Different number of PMs to end"},
  };
  for (const auto& c : kCases) {
    // Undoes the previous row's change, so each row differs from a in its own fields alone.
    b = a;
    c.change(&b);
    LogCapture log;
    EXPECT_EQ(c.message == nullptr, CompareUnits(x, y, c.tolerance));
    if (c.message != nullptr) {
      EXPECT_NE(std::string::npos, log.messages().find(c.message))
          << log.messages();
    }
  }
  IOUnitDI<16> p = {};
  IOUnitDI<16> q = {};
  q.frame_mfc_first[15] = 1;  // coefficients above 12 are not compared
  DIUnit<16> u, v;
  u.SetRecord(reinterpret_cast<char*>(&p));
  v.SetRecord(reinterpret_cast<char*>(&q));
  EXPECT_TRUE(CompareUnits(u, v));
  // Index 3 lies within the 13 compared coefficients, so the same size of change that passed at
  // index 15 now counts as a difference.
  q.frame_mfc_first[3] = 1;
  EXPECT_FALSE(CompareUnits(u, v));

  IOBaseTypeD first = {};
  IOBaseTypeD second = {};
  DBaseType e, g;
  e.SetRecord(reinterpret_cast<char*>(&first));
  g.SetRecord(reinterpret_cast<char*>(&second));
  e.SetName("a-b");
  g.SetName("a-b");
  second.id = 4;
  // A NaN average set against 0 must not count as a difference, even at tolerance 0. The ids also
  // differ by now, 0 against 4, which matters only when the third argument is true.
  first.val_df0avg_first = NAN;
  EXPECT_TRUE(CompareBaseTypes(e, g, false, 0));
  LogCapture log;
  EXPECT_FALSE(CompareBaseTypes(e, g, true, 0));
  EXPECT_NE(std::string::npos,
            log.messages().find("Different basetype id (expected=0, got=4)"));
  second.val_dmfcstdv_first = 1;
  // Name and statistics now both differ, and the log must at least report the names.
  g.SetName("c");
  EXPECT_FALSE(CompareBaseTypes(e, g, false, 0));
  EXPECT_NE(std::string::npos, log.messages().find("Different basetype names"));
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
