// Tests of the composite audio resource and the unit-selection voice
// resource.
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/unit_selection/core/specialized_unit_selection_voice-inl.h"
#include "zovoru/kelvo/engine/unit_selection/core/voice_test_util.h"
#include "zovoru/tts/engine/pipeline/resources/composite_audio_resource.h"
#include "zovoru/tts/engine/pipeline/resources/kelvo1_unit_selection_voice_resource.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::HasSubstr;
using testing_util::LoadDef;
using testing_util::TestFiles;

// Put in front of each configuration in SetUp. The linguistic attributes are compiled from these
// definitions, and a configuration whose attributes do not compile would not load.
constexpr char kPhones[] =
    "phone_defs.all { \"a\" } ; word_type.x { \"a\" } ; "
    "features.stress { \"1\" } ;\n";

// A D or DI voice file with one base type, model and unit.
template <typename Voice>
std::string BinaryVoice() {
  Voice voice;
  // The tables are sized first, as element 0 of each of the first two is written below.
  EXPECT_TRUE(voice.mutable_base_types()->Resize(1));
  EXPECT_TRUE(voice.mutable_models()->Resize(1));
  EXPECT_TRUE(voice.mutable_units()->Resize(1));
  (*voice.mutable_base_types())[0].SetName("a-a");
  // `model` is a copy: the changed count takes effect only through the `Set` below.
  auto model = voice.models()[0].Get();
  model.num_unit_ids = 1;
  (*voice.mutable_models())[0].Set(model);
  // Runs after the tables are filled, since it works from the voice, and before the save, so that
  // the written bytes include its result.
  voice.mutable_voice_data()->PrepareDerivedData(voice, voice.voice_data());
  return kelvo::testing_util::WriteToString(
      [&](FileResource* f) { EXPECT_TRUE(voice.SaveMemoryMapped(f)); });
}

// Gives each test the voice files, good and bad, and ten configurations already loaded into
// `mgr_`, so that a test only has to name a configuration and a file.
class UnitSelectionResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order of the names matters: CompositeAudio expects "f2" to have id 1.
    files_.Add("voice/voice.caf",
               kelvo::testing_util::CompositeAudioBytes({"f1", "f2"}));
    files_.Add("voice/bad.caf", "not a composite audio file");
    files_.Add("voice/d.voice", BinaryVoice<kelvo::DVoice>());
    files_.Add("voice/di.voice", BinaryVoice<kelvo::DIVoice>());
    files_.Add("voice/text.voice", "DUVEDURO-ZIVA0\r\nX_File DataSet\n");
    std::string broken = BinaryVoice<kelvo::DVoice>();
    // Only this byte, at offset 20, differs from the good D voice. The file is still taken for a
    // voice, so the refusal comes from loading it and not from the check of its type.
    broken[16 + 4] = 99;  // the base-type record size
    files_.Add("voice/broken.voice", broken);
    // Here `synthesis_method` asks for unit selection and `prosody_method` does not; `kDI` has it
    // the other way round. Both combinations load, so either setting is enough to get a voice.
    const std::string kD =
        "synthesis_method \"unit_selection\" ; target_cost_method "
        "\"manhattan\" ; cost_function_set \"D\" ; prosody_method \"x\" ;";
    const std::string kDI =
        "synthesis_method \"hmm\" ; target_cost_method \"manhattan\" ; "
        "cost_function_set \"DI\" ; prosody_method \"unit_selection\" ;";
    using kelvo::testing_util::ManhattanSettings;
    // Each name serves as the resource name and as the stem of the file, so "d" is read from
    // "voice/d.tm". An argument to `ManhattanSettings` names the one setting to leave out, which
    // the refusal is then expected to report.
    const struct {
      const char* name;
      std::string methods;
    } kConfigs[] = {
        {"d", kD + ManhattanSettings()},
        {"di", kDI + ManhattanSettings()},
        {"x",
         "synthesis_method \"unit_selection\" ; target_cost_method "
         "\"manhattan\" ; cost_function_set \"X\" ; prosody_method "
         "\"x\" ;"},
        {"none", "target_cost_method \"manhattan\" ;"},
        {"three",
         "synthesis_method \"unit_selection\" ; target_cost_method "
         "\"manhattan\" ; cost_function_set \"D\" ;"},
        // Incomplete cost-function settings.
        {"d_methods_only", kD},
        {"d_no_obstruent_mfc",
         kD + ManhattanSettings("join_function.unit.mfc.sub.obstruent_mfc")},
        {"di_no_manner",
         kDI + ManhattanSettings(
                   "target_function.model.right+segment+next+manner")},
        {"di_no_scale",
         kDI + ManhattanSettings(
                   "target_function.model.right+segment+this+stress")},
        {"d_no_threshold",
         kD + ManhattanSettings("target_function.unit.threshold_ddur")},
    };
    // Even the incomplete configurations must load here, because the tree-map resource does not
    // check cost-function settings; they are refused only when a voice is built on them. A failed
    // load ends SetUp, and gtest then skips the test body.
    for (const auto& config : kConfigs) {
      const std::string path = std::string("voice/") + config.name + ".tm";
      files_.Add(path, std::string(kPhones) + config.methods + "\n");
      ASSERT_TRUE(LoadDef(config.name, "TreeMapConfigResource",
                          "[zovoru.tts.TreeMapConfigResourceParams.id] { "
                          "data_sources { path: '" +
                              std::string(config.name) + ".tm' } }",
                          &mgr_)
                      .ok())
          << config.name;
    }
  }

  // `config` names a resource that is already in `mgr_`, while `file` is a path under the "voice"
  // prefix. `extra` is pasted into the params message as further text-format fields.
  Res LoadVoice(const std::string& name, const std::string& config,
                const std::string& file, const std::string& extra = "") {
    return LoadDef(name, "Kelvo1UnitSelectionVoiceResource",
                   "[zovoru.tts.Kelvo1UnitSelectionVoiceResourceParams.id] { "
                   "treemap_config_ref: '" +
                       config + "' data_source { path: '" + file + "' } " +
                       extra + " }",
                   &mgr_);
  }

  // Declared before `mgr_` and so destroyed after it: the file bytes outlive the resources that
  // were loaded from them.
  TestFiles files_;
  vrella::ResourceManager mgr_;
};

TEST_F(UnitSelectionResourcesTest, CompositeAudio) {
  ASSERT_TRUE(LoadDef("caf", "CompositeAudioResource",
                      "[zovoru.tts.DataSourceParams.id] { path: 'voice.caf' }",
                      &mgr_)
                  .ok());
  const CompositeAudioResource* caf = nullptr;
  ASSERT_TRUE(mgr_.GetResource("caf", &caf).ok());
  EXPECT_EQ(1, caf->composite_audio->GetFileId("f2"));
  // One case for each stage that can fail: the type of the params, opening the file, and reading
  // its index.
  const struct {
    const char* params;
    const char* message;
  } kCases[] = {
      {"[zovoru.tts.LexiconResourceParams.id] {}",
       "Invalid params: expected DataSourceParams!"},
      {"[zovoru.tts.DataSourceParams.id] { path: 'missing.caf' }",
       "Failed to open CAF data source"},
      {"[zovoru.tts.DataSourceParams.id] { path: 'bad.caf' }",
       "Failed to load composite audio index"},
  };
  // The stderr output of the expected failures is captured and dropped. Each capture has to end
  // within its pass, as gtest allows only one at a time.
  for (const auto& c : kCases) {
    ::testing::internal::CaptureStderr();
    const Res res = LoadDef("bad", "CompositeAudioResource", c.params, &mgr_);
    ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(res.message(), HasSubstr(c.message));
  }
}

TEST_F(UnitSelectionResourcesTest, BinaryVoicesLoadInPlace) {
  ASSERT_TRUE(LoadVoice("d_voice", "d", "d.voice").ok());
  ASSERT_TRUE(LoadVoice("di_voice", "di", "di.voice").ok());
  const Kelvo1UnitSelectionVoiceResource* resource = nullptr;
  ASSERT_TRUE(mgr_.GetResource("d_voice", &resource).ok());
  // The cast shows that the "D" cost function set produced a `DVoice`; the "DI" set must likewise
  // give a `DIVoice` below.
  const auto* d = dynamic_cast<const kelvo::DVoice*>(resource->voice());
  ASSERT_NE(nullptr, d);
  EXPECT_TRUE(d->voice_data().initialized());
  ASSERT_TRUE(mgr_.GetResource("di_voice", &resource).ok());
  const auto* di = dynamic_cast<const kelvo::DIVoice*>(resource->voice());
  ASSERT_NE(nullptr, di);
  EXPECT_TRUE(di->voice_data().initialized());
  // The name and the unit count are those written by `BinaryVoice`, so the tables came through the
  // save and the load unchanged.
  EXPECT_EQ("a-a", di->base_types()[0].GetName());
  EXPECT_EQ(1, di->NumUnits());
}

TEST_F(UnitSelectionResourcesTest, RefusesVoicesAndConfigurations) {
  // Rows differ from a loadable pair in the part under test. "d" with "d.voice" loads in the test
  // above, so in the tamblor row the extra field alone causes the refusal. "di" with "d.voice"
  // shows that a good file is still refused under the other cost function set.
  const struct {
    const char* config;
    const char* file;
    const char* extra;
    const char* message;
  } kCases[] = {
      {"d", "missing.voice", "", "Cannot open \"missing.voice\" for reading"},
      {"d", "text.voice", "", "Expecting memory mapped unit selection voice"},
      {"d", "voice.caf", "", "Unsupported voice type"},
      {"none", "d.voice", "",
       "Synthesis method not specified in configuration"},
      {"three", "d.voice", "", "lacks \"prosody_method\""},
      {"x", "d.voice", "", "Failed to manufacture unit selection voice"},
      {"d", "broken.voice", "", "Failed to load unit selection voice"},
      {"di", "d.voice", "", "Failed to load unit selection voice"},
      {"d", "d.voice", "tamblor_gaussian_sequence_signature_indexing: true",
       "Kelvo1 voices do not support tamblor anymore."},
      // A voice whose cost-function settings are incomplete is refused,
      // with the missing setting named.
      {"d_methods_only", "d.voice", "",
       "Failed to initialize unit selection voice: Join function details not "
       "specified"},
      {"d_no_obstruent_mfc", "d.voice", "",
       "Failed to initialize unit selection voice: Feature "
       "'join_function.unit.mfc.sub.obstruent_mfc' not defined"},
      {"di_no_manner", "di.voice", "",
       "Failed to initialize unit selection voice: Feature "
       "'target_function.model.right+segment+next+manner' not defined"},
      {"di_no_scale", "di.voice", "",
       "Failed to initialize unit selection voice: Feature "
       "'target_function.model.right+segment+this+stress' not defined"},
      {"d_no_threshold", "d.voice", "",
       "Failed to initialize unit selection voice: Feature "
       "'target_function.unit.threshold_ddur' not defined"},
  };
  for (const auto& c : kCases) {
    ::testing::internal::CaptureStderr();
    const Res res = LoadVoice("refused", c.config, c.file, c.extra);
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(res.ok()) << c.message;
    EXPECT_THAT(res.message(), HasSubstr(c.message));
  }
  // The cases share one resource name, so this single lookup shows that none of the refused loads
  // left a resource behind.
  const Kelvo1UnitSelectionVoiceResource* none = nullptr;
  EXPECT_FALSE(mgr_.GetResource("refused", &none).ok());
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
