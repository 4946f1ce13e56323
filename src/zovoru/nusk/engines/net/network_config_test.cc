#include "zovoru/nusk/engines/net/network_config.h"

#include "gtest/gtest.h"

namespace nusk {
namespace {

TEST(NetworkConfigTest, Smoke) {
  DnnLayerConfig c;
  std::string out;
  StringOutputStream os(&out);
  ASSERT_TRUE(c.Write(&os));
  MemoryInputStream is(out.data(), out.size());
  DnnLayerConfig d;
  EXPECT_TRUE(d.Read(&is));
}

}  // namespace
}  // namespace nusk
