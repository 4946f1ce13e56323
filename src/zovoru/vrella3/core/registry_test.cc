/*
 * Checks the name-to-factory map at two levels: a local registry filled by hand, and the
 * process-wide one that static registrars fill before the tests run. The process-wide tests rely
 * on the stream classes CopyStream, DataQueueStream and VectorOutputStream being linked in and
 * registered. They share that one registry, so a name added by a test has to be removed again
 * before the test ends.
 */
#include "zovoru/vrella3/core/registry.h"

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/vrella3/pipeline/stream.h"

namespace {

using ::testing::IsSupersetOf;

// These classes are not passed to REGISTER_CLASS, so they appear in the process-wide registry only
// while a test puts them there. First and Second are siblings, which lets a dynamic_cast tell
// which factory made an object.
class Base : public vrella::Object {};
class First : public Base {};
class Second : public Base {};
class Unrelated : public vrella::Object {};

TEST(RegistryTest, KeepsTheFirstEntryAndLooksUpExactly) {
  zovoru::Registry<vrella::Object> registry;
  EXPECT_TRUE(registry.RegisterClass<First>("Thing"));
  EXPECT_FALSE(registry.RegisterClass<Second>("Thing"));
  EXPECT_TRUE(registry.RegisterClass<Second>("Other"));

  // The refused second registration must leave the first factory in place, so "Thing" still makes
  // a First. The factory hands over ownership, hence the unique_ptr.
  std::unique_ptr<vrella::Object> made(registry.GetFactory("Thing")());
  EXPECT_NE(dynamic_cast<First*>(made.get()), nullptr);
  EXPECT_FALSE(registry.GetFactory("thing"));  // letter case counts
  EXPECT_FALSE(registry.GetFactory("Missing"));
  // "Thing" was added first but is listed second, because the map sorts by name.
  EXPECT_EQ(registry.ClassNames(),
            (std::vector<std::string>{"Other", "Thing"}));

  registry.Unregister("Thing");
  registry.Unregister("Thing");  // absent: nothing happens
  EXPECT_FALSE(registry.GetFactory("Thing"));
  EXPECT_EQ(registry.ClassNames(), std::vector<std::string>{"Other"});
}

TEST(ObjectRegistryTest, InstanceIsOneRegistry) {
  EXPECT_EQ(vrella::ObjectRegistry::Instance::get(),
            vrella::ObjectRegistry::Instance::get());
}

TEST(ObjectRegistryTest, InstantiatesANewObjectEachTime) {
  vrella::InputStream* first = nullptr;
  vrella::InputStream* second = nullptr;
  ASSERT_TRUE(
      vrella::ObjectRegistry::Instantiate("DataQueueStream", &first).ok());
  ASSERT_TRUE(
      vrella::ObjectRegistry::Instantiate("DataQueueStream", &second).ok());
  EXPECT_NE(first, second);
  EXPECT_NE(dynamic_cast<vrella::DataQueueStream*>(first), nullptr);
  delete first;
  delete second;
}

TEST(ObjectRegistryTest, WrongKindIsATypeMismatch) {
  // A stack object gives a valid non-null starting pointer. Instantiate overwrites the pointer
  // without deleting what it pointed to, so the sentinel is left alone.
  vrella::CopyStream sentinel;
  vrella::InputStream* input = &sentinel;  // must be reset to null
  Res r = vrella::ObjectRegistry::Instantiate("VectorOutputStream", &input);
  EXPECT_EQ(r.code(), vrella::CLASS_TYPE_MISMATCH);
  EXPECT_EQ(r.message(),
            std::string("Type mismatch when instantiating registered class ") +
                typeid(vrella::InputStream).name());
  EXPECT_EQ(input, nullptr);

  std::shared_ptr<vrella::OutputStream> output;
  r = vrella::ObjectRegistry::Instantiate("VectorOutputStream", &output);
  EXPECT_TRUE(r.ok());
  EXPECT_NE(std::dynamic_pointer_cast<vrella::VectorOutputStream>(output),
            nullptr);
}

TEST(ObjectRegistryTest, UnregisteredNameFailsAndAddsNothing) {
  // An unknown name, a registered name in the wrong letter case, and the empty name all take the
  // same failure path.
  for (const char* name : {"NoSuchStream", "copystream", ""}) {
    std::shared_ptr<vrella::InputStream> stream;
    const Res r = vrella::ObjectRegistry::Instantiate(name, &stream);
    EXPECT_EQ(r.code(), vrella::UNREGISTERED_CLASS) << name;
    EXPECT_EQ(r.message(),
              std::string("Attempt to instantiate unregistered class '") +
                  name +
                  "'.  Verify that this class is linked into the binary and "
                  "registered using the REGISTER_CLASS macro.");
    EXPECT_EQ(stream, nullptr);
    EXPECT_FALSE(vrella::ObjectRegistry::Instance::get()->GetFactory(name));
  }
}

// Registrations survive the static link and every factory works: each
// registered name creates an object by name.
TEST(ObjectRegistryTest, EveryRegisteredClassCanBeCreatedByName) {
  const std::vector<std::string> names =
      vrella::ObjectRegistry::Instance::get()->ClassNames();
  // A superset check, since other linked source files may register further classes.
  EXPECT_THAT(names, IsSupersetOf({"CopyStream", "DataQueueStream",
                                   "VectorOutputStream"}));
  for (const std::string& name : names) {
    // Asking for the root type Object makes the type check pass for any class, so only the lookup
    // and the factory are tested.
    std::shared_ptr<vrella::Object> object;
    EXPECT_TRUE(vrella::ObjectRegistry::Instantiate(name, &object).ok())
        << name;
    EXPECT_NE(object, nullptr) << name;
  }
}

TEST(ObjectRegistryTest, RegistrarAddsAndRemovesItsName) {
  zovoru::Registry<vrella::Object>* registry =
      vrella::ObjectRegistry::Instance::get();
  {
    // The inner block ends the registrar's life, and its destructor erases the name.
    vrella::internal::ClassRegistrar<Unrelated> registrar("UnrelatedForTest");
    EXPECT_TRUE(registry->GetFactory("UnrelatedForTest"));
  }
  EXPECT_FALSE(registry->GetFactory("UnrelatedForTest"));
}

TEST(ObjectRegistryDeathTest, DuplicateRegistrationEndsTheProcess) {
  // The statement runs in a child process, so the failed CHECK leaves this process and its
  // registry untouched.
  EXPECT_DEATH(
      vrella::internal::ClassRegistrar<Unrelated> registrar("CopyStream"),
      "Check failed: .*RegisterClass.*Duplicate class registration: "
      "CopyStream");
  // The first registration is the one that stays.
  std::shared_ptr<vrella::InputStream> stream;
  EXPECT_TRUE(vrella::ObjectRegistry::Instantiate("CopyStream", &stream).ok());
}

}  // namespace
