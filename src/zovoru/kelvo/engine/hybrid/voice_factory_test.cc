#include "zovoru/kelvo/engine/hybrid/voice_factory.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/hybrid/unit_selection_voice_makers.h"

namespace zovoru {
namespace kelvo {
namespace {

// Collects the Kelvo logger's messages.
class LogCapture {
 public:
  LogCapture() {
    text().clear();
    SetLogCallback([](int, const char*, const char* message) {
      text() += std::string(message) + "\n";
    });
  }
  ~LogCapture() { SetLogCallback(nullptr); }
  static std::string& text() {
    static std::string* messages = new std::string;
    return *messages;
  }
};

std::unique_ptr<TreeMap> Params(const std::string& synthesis,
                                const std::string& target_cost,
                                const std::string& cost_function_set,
                                const std::string& prosody,
                                const std::string& extra = "") {
  auto params = std::make_unique<TreeMap>();
  EXPECT_TRUE(TreeMap::StringToTreeMap(
      "synthesis_method \"" + synthesis + "\" ; target_cost_method \"" +
          target_cost + "\" ; cost_function_set \"" + cost_function_set +
          "\" ; prosody_method \"" + prosody + "\" ; " + extra,
      params.get()));
  return params;
}

TEST(VoiceFactoryTest, ChoosesTheVoiceClass) {
  using C = UnitSelectionVoiceClass;
  const struct {
    bool mapped;
    std::string synthesis, target_cost, set, prosody;
    bool chosen;
    C voice_class;
    std::string message;
  } cases[] = {
      {false, "vinsak", "manhattan", "DI", "hmm", true, C::kFlexible, ""},
      {false, "unit_selection", "Manhattan", "D", "x", false, C::kFlexible,
       "Unsupported flexible target cost method \"Manhattan\""},
      {false, "x", "tamblor", "D", "x", false, C::kFlexible,
       "Tamblor is currently not supported on Pellarn!"},
      {false, "x", "brovik", "D", "x", false, C::kFlexible,
       "Brovik is currently not supported on Pellarn!"},
      {true, "unit_selection", "manhattan", "D", "x", true, C::kD, ""},
      {true, "unit_selection", "manhattan", "DI", "x", true, C::kDI13, ""},
      {true, "unit_selection", "manhattan", "di", "x", false, C::kD,
       "Feature set 'di' unsupported for Manhattan"},
      {true, "unit_selection", "tamblor", "D", "x", false, C::kD,
       "Tamblor is currently not supported on Pellarn!"},
      {true, "unit_selection", "brovik", "D", "x", false, C::kD,
       "Brovik is currently not supported on Pellarn!"},
      {true, "unit_selection", "other", "D", "x", false, C::kD,
       "Target cost method 'other' unsupported"},
      {true, "hmm", "tamblor", "DI", "unit_selection", true, C::kDI13, ""},
      {true, "hmm", "x", "D", "unit_selection", true, C::kD, ""},
      {true, "hmm", "x", "Q", "hmm", false, C::kD,
       "Invalid prosody method 'hmm' for HMM"},
      {true, "hmm", "x", "Q", "unit_selection", false, C::kD,
       "Feature set 'Q' unsupported for Oskel"},
      {true, "vinsak", "x", "D", "x", false, C::kD,
       "Tamblor is currently not supported on Pellarn!"},
      {true, "", "manhattan", "D", "x", false, C::kD,
       "Synthesis method '' unsupported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.synthesis + "/" + c.target_cost + "/" + c.set + "/" +
                 c.prosody);
    LogCapture log;
    C chosen = C::kFlexible;
    EXPECT_EQ(c.chosen,
              ChooseUnitSelectionVoiceClass(
                  *Params(c.synthesis, c.target_cost, c.set, c.prosody),
                  c.mapped, &chosen));
    if (c.chosen) {
      EXPECT_EQ(c.voice_class, chosen);
      EXPECT_EQ("", log.text());
    } else {
      EXPECT_NE(std::string::npos, log.text().find(c.message)) << log.text();
      // One message only: "hmm" refuses the prosody before the set.
      EXPECT_EQ(log.text().find('\n'), log.text().size() - 1);
    }
  }
}

TEST(VoiceFactoryTest, MissingOrNonTextSettingsAreRefused) {
  for (const char* text :
       {"synthesis_method \"unit_selection\" ; target_cost_method "
        "\"manhattan\" ; cost_function_set \"D\" ;",
        "synthesis_method \"unit_selection\" ; target_cost_method 3 ; "
        "cost_function_set \"D\" ; prosody_method \"x\" ;"}) {
    SCOPED_TRACE(text);
    TreeMap params;
    ASSERT_TRUE(TreeMap::StringToTreeMap(text, &params));
    LogCapture log;
    UnitSelectionVoiceClass chosen;
    EXPECT_FALSE(ChooseUnitSelectionVoiceClass(params, true, &chosen));
    EXPECT_EQ(nullptr, CreateUnitSelectionVoiceFromParams(params, true));
    EXPECT_NE(std::string::npos, log.text().find("Unit selection voice"));
  }
}

class BareVoice : public UnitSelectionVoice {
 public:
  BareVoice() : UnitSelectionVoice(VoiceInfo::VOICE_TYPE_MEMORY_MAPPED) {}
  bool Save(tts::FileResource*) override { return false; }
  bool SaveMemoryMapped(tts::FileResource*) override { return false; }
  bool Load(tts::FileResource*) override { return false; }
  bool LoadMemoryMapped(tts::FileResource*) override { return false; }
  bool Initialize(const TreeMap&, const LinguisticAttributes&) override {
    return true;
  }
  bool CopyFrom(const UnitSelectionVoice&) override { return false; }
  std::string Describe(int, int) override { return ""; }
  void ComputeFastModelFeatures(LinguisticUtterance*,
                                const LinguisticAttributes&) override {}
  void ReleaseUtteranceData(LinguisticUtterance*) override {}
  std::vector<int> GetFileUnits(int) override { return {}; }
};

TEST(VoiceFactoryTest, BuildsRegisteredClassesAndSetsTheirParameters) {
  const std::string phones =
      "phone_defs.all { \"a\" } ; word_type.x { \"a\" } ; "
      "features.stress { \"1\" } ; unit_type \"diphone\" ;";
  // The built-in D voice is taken out for the test and put back after it.
  RegisterUnitSelectionVoiceMaker(UnitSelectionVoiceClass::kD, nullptr);
  {
    LogCapture log;
    EXPECT_EQ(
        nullptr,
        CreateUnitSelectionVoiceFromParams(
            *Params("unit_selection", "manhattan", "D", "x", phones), true));
    EXPECT_NE(std::string::npos,
              log.text().find("The D unit selection voice is not part of "
                              "this build"));
  }
  RegisterUnitSelectionVoiceMaker(
      UnitSelectionVoiceClass::kD,
      []() -> UnitSelectionVoice* { return new BareVoice; });
  std::unique_ptr<UnitSelectionVoice> voice(CreateUnitSelectionVoiceFromParams(
      *Params("unit_selection", "manhattan", "D", "x", phones), true));
  ASSERT_NE(nullptr, voice);
  EXPECT_TRUE(voice->is_diphone());
  {
    // A voice that refuses its parameters is destroyed.
    LogCapture log;
    EXPECT_EQ(nullptr,
              CreateUnitSelectionVoiceFromParams(
                  *Params("unit_selection", "manhattan", "D", "x"), true));
    EXPECT_NE(std::string::npos,
              log.text().find("Failed to initialize unit selection voice!"));
  }
  RegisterBuiltInUnitSelectionVoices();
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
