#include "zovoru/tts/engine/pipeline/resources/utf8_utils_resource.h"

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/phonology/base/phonology_testutil.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::HasSubstr;
using testing_util::LoadDef;

Res LoadUtf8Utils(const std::string& name, const std::string& fields,
                  vrella::ResourceManager* mgr) {
  return LoadDef(name, "Utf8UtilsResource",
                 "[zovoru.tts.Utf8UtilsResourceParams.id] { " + fields + " }",
                 mgr);
}

TEST(Utf8UtilsResourceTest, LocaleIsThePhonologysLanguage) {
  vrella::ResourceManager mgr;
  for (const char* region : {"US", "GB"}) {
    PhonologyDefinitions definitions = testing_util::TinyDefinitions();
    definitions.set_region(region);
    auto* phonology = new Phonology;
    ASSERT_TRUE(phonology->Init(definitions));
    mgr.AddResource(std::string("phonology_") + region, phonology);
    ASSERT_TRUE(
        LoadUtf8Utils(std::string("utf8_") + region,
                      std::string("phonology_ref: 'phonology_") + region + "'",
                      &mgr)
            .ok());
  }
  const Utf8UtilsResource* us = nullptr;
  const Utf8UtilsResource* gb = nullptr;
  ASSERT_TRUE(mgr.GetResource("utf8_US", &us).ok());
  ASSERT_TRUE(mgr.GetResource("utf8_GB", &gb).ok());
  ASSERT_NE(us->locale(), nullptr);
  EXPECT_EQ(us->locale()->code(), "en");
  EXPECT_EQ(gb->locale()->code(), us->locale()->code());
}

TEST(Utf8UtilsResourceTest, Failures) {
  vrella::ResourceManager mgr;
  ::testing::internal::CaptureStderr();
  const Res unset = LoadUtf8Utils("utf8", "", &mgr);
  const Res wrong_params =
      LoadDef("utf8", "Utf8UtilsResource",
              "[zovoru.tts.LexiconResourceParams.id] {}", &mgr);
  ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(unset.ok());
  EXPECT_FALSE(wrong_params.ok());
  EXPECT_THAT(wrong_params.message(), HasSubstr("Invalid resource params!"));
  const Utf8UtilsResource* none = nullptr;
  EXPECT_FALSE(mgr.GetResource("utf8", &none).ok());
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
