// The resource builders of this library register themselves at start-up
// and can be created by name.
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/vrella3/api/resource_builder.h"
#include "zovoru/vrella3/core/object.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {
namespace {

// A plain `vrella::Object` and no builder, so the clash in the death test below comes from the
// name alone.
class Unrelated : public vrella::Object {};

TEST(ResourceRegistrationsTest, EveryBuilderIsALoaderBuilder) {
  for (const char* name :
       {"AcousticFrameConfigResourceBuilder",
        "ClassificationModelResourceBuilder",
        "CompactRankerModelResourceBuilder", "EngineConfigResourceBuilder",
        "VoiceModResourceBuilder", "VoiceParamsResourceBuilder"}) {
    std::shared_ptr<vrella::ResourceBuilder> builder;
    // Fatal on failure because `builder` is dereferenced next and starts out null.
    ASSERT_TRUE(vrella::ObjectRegistry::Instantiate(name, &builder).ok())
        << name;
    EXPECT_TRUE(builder->IsStandalone()) << name;
  }
}

// Registrations survive the static link and every factory works.
TEST(ResourceRegistrationsTest, EveryRegisteredClassCanBeCreatedByName) {
  // The names come from the registry itself, so a newly linked class is covered without a change
  // here.
  for (const std::string& name :
       vrella::ObjectRegistry::Instance::get()->ClassNames()) {
    std::shared_ptr<vrella::Object> object;
    EXPECT_TRUE(vrella::ObjectRegistry::Instantiate(name, &object).ok())
        << name;
    EXPECT_NE(object, nullptr) << name;
  }
}

TEST(ResourceRegistrationsDeathTest, DuplicateNameEndsTheProcess) {
  // The statement runs in a child process, so the attempted registration does not reach this
  // process's registry. The pattern is matched against what the child writes to stderr.
  EXPECT_DEATH(vrella::internal::ClassRegistrar<Unrelated> registrar(
                   "EngineConfigResourceBuilder"),
               "Check failed: .*Duplicate class registration: "
               "EngineConfigResourceBuilder");
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
