/*
 * Checks the map through real files and through byte strings built by hand. FileBytes lays out the
 * header, entries and an optional tail, and ReadBytes feeds them to Read from memory, so a case
 * can state a count or dimension that its bytes do not honour. The expected sizes matter as much
 * as the results, since they show how far a refused read got.
 */
#include "zovoru/kelvo/engine/hybrid/tamblor/tamblor_model_spec_map.h"

#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace zovoru {
namespace kelvo {
namespace {

// The file bytes of count, dimension and (key, row) entries, then `tail`.
std::string FileBytes(uint32 count, uint32 dimension,
                      const std::vector<std::vector<int32>>& entries,
                      const std::string& tail = "") {
  std::string bytes;
  // Appends the value's bytes in the machine's own order, which matches the file format on a
  // little-endian host.
  auto put = [&bytes](uint32 v) {
    bytes.append(reinterpret_cast<const char*>(&v), 4);
  };
  put(count);
  put(dimension);
  for (const auto& entry : entries) {
    for (int32 v : entry) put(static_cast<uint32>(v));
  }
  return bytes + tail;
}

bool ReadBytes(const std::string& bytes, TamblorModelSpecMap* map) {
  tts::MemoryFileResourceImpl<tts::SimpleFileResource> file(
      bytes.data(), static_cast<int64>(bytes.size()));
  return map->Read(&file);
}

TEST(TamblorModelSpecMapTest, SaveAndLoadRoundTrip) {
  const std::string path = ::testing::TempDir() + "/spec_map.bin";
  const int32 rows[3][5] = {{1, 2, 3, 4, 5}, {-1, 0, 7, 8, 9}, {5, 5, 5, 5, 5}};
  TamblorModelSpecMap map;
  map.set_dimension(5);
  for (int i = 0; i < 3; ++i) {
    FlexibleModel model;
    // The ids are -5, 5 and 15, so a negative key makes the round trip too.
    model.set_id(10 * i - 5);
    ASSERT_TRUE(map.Add(model, rows[i]));
  }
  // A second row for a present id keeps the first; a null row is refused.
  FlexibleModel again;
  again.set_id(5);
  EXPECT_TRUE(map.Add(again, rows[0]));
  EXPECT_FALSE(map.Add(again, nullptr));
  ASSERT_TRUE(map.Save(path));
  tts::SimpleFileResource file;
  ASSERT_TRUE(file.Open(path, 0, false));
  // 8 header bytes plus three entries of 4 + 5 * 4 = 24 bytes make 80.
  EXPECT_EQ(file.Size(), 80);

  TamblorModelSpecMap loaded;
  ASSERT_TRUE(loaded.Load(path));
  EXPECT_EQ(loaded.size(), 3);
  EXPECT_EQ(loaded.dimension(), 5);
  for (int i = 0; i < 3; ++i) {
    const int32* row = loaded.Get(10 * i - 5);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(std::memcmp(row, rows[i], sizeof(rows[i])), 0);
  }
  EXPECT_FALSE(loaded.Load(::testing::TempDir() + "/missing.bin"));
}

TEST(TamblorModelSpecMapTest, ReadsAndRefusals) {
  // In "cut entry" 12 bytes remain where two entries need 16, so the size check refuses it before
  // the first entry is stored and the size stays 0. In "two trailing words" the refusal comes
  // after the entries, so the size is 1.
  const struct {
    const char* name;
    std::string bytes;
    bool ok;
    int size;
  } cases[] = {
      {"empty map", FileBytes(0, 7, {}), true, 0},
      {"repeated key, later row", FileBytes(2, 1, {{4, 1}, {4, 2}}), true, 1},
      {"one trailing word", FileBytes(1, 1, {{4, 1}}, "one\n"), true, 1},
      {"three trailing words", FileBytes(1, 1, {{4, 1}}, "a b c\n"), true, 1},
      {"two trailing words", FileBytes(1, 1, {{4, 1}}, "a b\n"), false, 1},
      {"no header", std::string("abc"), false, 0},
      {"count beyond the bytes", FileBytes(1000000, 1, {{4, 1}}), false, 0},
      {"huge dimension", FileBytes(2, 0xFFFFFFFFu, {{4, 1}}), false, 0},
      {"cut entry", FileBytes(2, 1, {{4, 1}, {5}}), false, 0},
  };
  for (const auto& c : cases) {
    TamblorModelSpecMap map;
    EXPECT_EQ(ReadBytes(c.bytes, &map), c.ok) << c.name;
    EXPECT_EQ(map.size(), c.size) << c.name;
  }
  TamblorModelSpecMap map;
  ASSERT_TRUE(ReadBytes(FileBytes(2, 1, {{4, 1}, {4, 2}}), &map));
  // The size of 1 in the table above does not show which row won, so the value is checked here.
  EXPECT_EQ(map.Get(4)[0], 2);
}

TEST(TamblorModelSpecMapTest, UseHmmVoice) {
  // The quoted "true" is a string and not a bool, so it does not switch the setting on.
  const struct {
    const char* params;
    bool use;
  } cases[] = {
      {"tamblor.use_hmm_voice true ;", true},
      {"tamblor.use_hmm_voice false ;", false},
      {"tamblor.use_hmm_voice \"true\" ;", false},
      {"tamblor 1 ;", false},
      {"other 1 ;", false},
  };
  for (const auto& c : cases) {
    TreeMap params(std::string(c.params));
    EXPECT_EQ(TamblorModelSpecMap::UseHmmVoice(params), c.use) << c.params;
  }
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
