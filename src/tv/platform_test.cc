/*
 * Runs one echoing plug-in through the platform's embedding calls: load the module, create an
 * instance, exchange messages, destroy it. Page messages are queued, so replies exist only after
 * the main loop has run, and the test then takes them from the instance's list. A second test
 * checks that posting to the page from another thread ends the process.
 */
#include "tv/platform.h"

#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tv/instance.h"
#include "tv/module.h"

namespace tv {
namespace {

// Echoes each string message and reports its embed attributes.
class EchoInstance : public Instance {
 public:
  explicit EchoInstance(TV_Instance instance) : Instance(instance) {}
  bool Init(uint32_t argc, const char* argn[], const char* argv[]) override {
    // Posts during creation, before the loop runs, so attributes {"v", "3"} put "v=3" ahead of any
    // echo.
    for (uint32_t i = 0; i < argc; ++i) {
      PostMessage(Var(std::string(argn[i]) + "=" + argv[i]));
    }
    return true;
  }
  void HandleMessage(const Var& message) override {
    if (message.is_string()) PostMessage(Var("echo:" + message.AsString()));
  }
};

class EchoModule : public Module {
 public:
  Instance* CreateInstance(TV_Instance instance) override {
    return new EchoInstance(instance);
  }
};

Module* MakeEchoModule() { return new EchoModule; }

TEST(PlatformTest, CarriesMessagesBetweenPageAndInstance) {
  // The platform and its first module last for the whole process, so a later test passing another
  // factory to LoadModule would still get this module.
  Platform* platform = Platform::Get();
  Module* module = platform->LoadModule(MakeEchoModule);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(Module::Get(), module);
  EXPECT_EQ(platform->LoadModule(MakeEchoModule), module);  // once
  EXPECT_TRUE(module->core()->IsMainThread());

  const TV_Instance instance = platform->CreateInstance({{"v", "3"}});
  ASSERT_NE(instance, 0);
  ASSERT_NE(platform->GetInstance(instance), nullptr);
  platform->SendMessageToInstance(instance, Var("hi"));
  platform->SendMessageToInstance(instance, Var(7));  // not echoed
  platform->main_loop()->RunUntilIdle();
  std::vector<Var> messages = platform->TakeMessagesToPage(instance);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], Var("v=3"));
  EXPECT_EQ(messages[1], Var("echo:hi"));
  // Taking the messages emptied the list.
  EXPECT_TRUE(platform->TakeMessagesToPage(instance).empty());

  platform->DestroyInstance(instance);
  EXPECT_EQ(platform->GetInstance(instance), nullptr);
  platform->SendMessageToInstance(instance, Var("late"));
  platform->main_loop()->RunUntilIdle();  // dropped, not delivered
  EXPECT_TRUE(platform->TakeMessagesToPage(instance).empty());
}

TEST(PlatformDeathTest, PostingToThePageOffTheMainThreadIsFatal) {
  // The statement dies in a child process, so the test run survives; "main thread" must match its
  // error output.
  EXPECT_DEATH(
      {
        EchoInstance instance(9999);
        std::thread([&] { instance.PostMessage(Var("x")); }).join();
      },
      "main thread");
}

}  // namespace
}  // namespace tv
