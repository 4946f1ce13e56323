/*
 * Checks the binary voice records by round trips: records are set in a container, saved to a
 * string and mapped again from those bytes. The three containers are saved and mapped in one
 * order, base types, models, units, because each load starts where the one before it stopped. The
 * saved strings also serve as seeds for the fuzz target, and the failure cases are told apart by
 * the text they log.
 */
#include <cstring>
#include <string>

#include "base/fuzz_seed_testutil.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/unit_selection/core/memory_mapped_container-inl.h"
#include "zovoru/kelvo/engine/unit_selection/core/voice_records.h"
#include "zovoru/kelvo/engine/unit_selection/core/voice_test_util.h"

namespace zovoru {
namespace kelvo {
namespace {

using testing_util::LogCapture;
using testing_util::MemoryBytes;
using testing_util::WriteToString;

// Builds the 8 bytes that stand before the records: the count at offset 0 and the record size at
// offset 4, in the machine's own byte order.
std::string Header(int32 count, int32 size) {
  std::string bytes(8, '\0');
  std::memcpy(&bytes[0], &count, 4);
  std::memcpy(&bytes[4], &size, 4);
  return bytes;
}

TEST(VoiceRecordsTest, Encodings) {
  uint16 stored;
  ASSERT_TRUE(EncodeDuration(0.0456f, &stored));
  EXPECT_EQ(45, stored);
  // The floats nearest 0.7 and 0.57 lie just below those values, so cutting the exact products
  // 699.99999 and 569.99999 would give 699 and 569; 700 and 570 are required.
  const struct {
    float seconds;
    int ms;
  } kDurations[] = {{0.1234f, 123}, {0.7f, 700}, {0.57f, 570}, {0.25f, 250}};
  for (const auto& c : kDurations) {
    ASSERT_TRUE(EncodeDuration(c.seconds, &stored));
    EXPECT_EQ(c.ms, stored) << c.seconds;
  }
  EXPECT_FALSE(EncodeDuration(-0.5f, &stored));
  // 70 s is 70000 ms, above the 65535 that a uint16 holds.
  EXPECT_FALSE(EncodeDuration(70.0f, &stored));
  ASSERT_TRUE(EncodeF0(123.9f, &stored));
  EXPECT_EQ(123, stored);
  int8 c;
  // Halves round away from zero: -127.5 gives -128 and 126.5 gives 127. The upper limit applies
  // before rounding, as 126.6 is refused although it would also round to 127.
  ASSERT_TRUE(EncodeDICoefficient(-127.5f, &c));
  EXPECT_EQ(-128, c);
  ASSERT_TRUE(EncodeDICoefficient(126.5f, &c));
  EXPECT_EQ(127, c);
  EXPECT_FALSE(EncodeDICoefficient(126.6f, &c));
}

// Three containers built, saved back to back, then mapped from memory at
// an unaligned address.
TEST(MemoryMappedContainerTest, SavesAndMapsInPlace) {
  DBaseTypeContainer base_types;
  DModelContainer models;
  DUnitContainer units;
  ASSERT_TRUE(base_types.Resize(2));
  ASSERT_TRUE(models.Resize(1));
  ASSERT_TRUE(units.Resize(0));
  base_types[0].SetName("a-b");
  base_types[0].SetId(0);
  // Both records carry one name, so the Find check below shows that the first match wins.
  base_types[1].SetName("a-b");
  base_types[1].SetId(1);
  IOModelD model = models[0].Get();
  EXPECT_EQ(0, model.model_id);
  model.model_id = 7;
  model.num_unit_ids = 3;
  models[0].Set(model);
  const std::string bytes = WriteToString([&](tts::FileResource* file) {
    EXPECT_TRUE(base_types.Save(file));
    EXPECT_TRUE(models.Save(file));
    EXPECT_TRUE(units.Save(file));
  });
  // Every container has an 8-byte header, a base type takes 84 bytes and a model 48; the empty
  // unit container is its header alone: 8 + 168 + 8 + 48 + 8 = 240.
  ASSERT_EQ(8u + 2 * 84 + 8 + 48 + 8, bytes.size());
  // Reserved bytes of the model record are zero.
  const std::string model_bytes = bytes.substr(8 + 2 * 84 + 8, 48);
  for (int offset : {14, 15, 22, 44, 45, 46, 47}) {
    EXPECT_EQ('\0', model_bytes[offset]) << offset;
  }

  fuzz_testing::WriteFuzzSeed("zovoru/kelvo/engine/unit_selection/core",
                              "memory_mapped_container_fuzzer", "d_voice",
                              bytes);
  // With "tail" appended, the Tell check below proves that loading stops after the last container
  // and not at the end of the memory.
  MemoryBytes memory(bytes + "tail", 1);
  DBaseTypeContainer loaded_types;
  DModelContainer loaded_models;
  DUnitContainer loaded_units;
  ASSERT_TRUE(loaded_types.LoadMemoryMapped(memory.file()));
  ASSERT_TRUE(loaded_models.LoadMemoryMapped(memory.file()));
  ASSERT_TRUE(loaded_units.LoadMemoryMapped(memory.file()));
  EXPECT_EQ(static_cast<int64>(bytes.size()), memory.file()->Tell());
  EXPECT_EQ(2, loaded_types.size());
  EXPECT_EQ(&loaded_types[0], loaded_types.Find("a-b"));
  EXPECT_EQ(nullptr, loaded_types.Find("b-c"));
  EXPECT_EQ(7, loaded_models[0].id());
  EXPECT_EQ(3, loaded_models[0].num_unit_ids());
  EXPECT_EQ(0, loaded_units.size());
  EXPECT_FALSE(loaded_models.owns_records());
  // A mapped container saves to the same bytes.
  EXPECT_EQ(bytes.substr(0, 8 + 2 * 84),
            WriteToString([&](tts::FileResource* f) {
              EXPECT_TRUE(loaded_types.Save(f));
            }));

  LogCapture log;
  // Resize is refused for a mapped container and also for one already sized, even when the count
  // stays the same.
  EXPECT_FALSE(loaded_models.Resize(1));
  EXPECT_FALSE(models.Resize(1));
  EXPECT_NE(std::string::npos,
            log.messages().find("Cannot resize a fast data structure"));
  EXPECT_EQ(7, loaded_models[0].id());
}

// A DI unit record takes 60 bytes. The size is checked even for a count of 0, two records need 120
// bytes where 119 follow, and 0x7fffffff records need a byte count beyond 32 bits.
TEST(MemoryMappedContainerTest, RefusesBadHeaders) {
  const struct {
    std::string bytes;
    const char* message;
  } kCases[] = {
      {Header(0, 140), "Object size mismatch in LoadMemoryMapped"},
      {Header(-1, 60), "does not fit"},
      {Header(2, 60) + std::string(119, '\0'), "does not fit"},
      {Header(0x7fffffff, 60), "does not fit"},
      {std::string(7, '\0'), "Truncated"},
  };
  for (const auto& c : kCases) {
    LogCapture log;
    MemoryBytes memory(c.bytes);
    DIUnitContainer units;
    EXPECT_FALSE(units.LoadMemoryMapped(memory.file()));
    EXPECT_NE(std::string::npos, log.messages().find(c.message))
        << log.messages();
    EXPECT_EQ(0, units.size());
  }
}

// The three containers of a DI voice saved back to back, as the fuzz
// target's seed, map from memory.
TEST(MemoryMappedContainerTest, DIContainersSaveAndMap) {
  DIBaseTypeContainer base_types;
  DIModelContainer models;
  DIUnitContainer units;
  ASSERT_TRUE(base_types.Resize(1));
  ASSERT_TRUE(models.Resize(1));
  ASSERT_TRUE(units.Resize(2));
  base_types[0].SetName("a-b");
  base_types[0].SetId(0);
  // The record is changed in a local copy and reaches the container only through Set.
  IOUnitDI<kNumMfc> unit = units[1].Get();
  unit.frame_mfc_first[2] = 12;
  unit.frame_mfc_last[2] = -3;
  units[1].Set(unit);
  const std::string bytes = WriteToString([&](tts::FileResource* file) {
    EXPECT_TRUE(base_types.Save(file));
    EXPECT_TRUE(models.Save(file));
    EXPECT_TRUE(units.Save(file));
  });
  fuzz_testing::WriteFuzzSeed("zovoru/kelvo/engine/unit_selection/core",
                              "memory_mapped_container_fuzzer", "di_voice",
                              bytes);
  MemoryBytes memory(bytes);
  DIBaseTypeContainer loaded_types;
  DIModelContainer loaded_models;
  DIUnitContainer loaded_units;
  ASSERT_TRUE(loaded_types.LoadMemoryMapped(memory.file()));
  ASSERT_TRUE(loaded_models.LoadMemoryMapped(memory.file()));
  ASSERT_TRUE(loaded_units.LoadMemoryMapped(memory.file()));
  EXPECT_EQ(1, loaded_types.size());
  EXPECT_EQ(1, loaded_models.size());
  ASSERT_EQ(2, loaded_units.size());
  EXPECT_EQ(12, loaded_units[1].Get().frame_mfc_first[2]);
}

// The spread of a coefficient is taken over all units and over both frame arrays: 67 - (-60) = 127
// is accepted, 70 - (-60) = 130 is not. Saving succeeds either way; the limit applies on loading.
TEST(MemoryMappedContainerTest, DICoefficientSpread) {
  for (int high : {67, 70}) {
    DIUnitContainer units;
    ASSERT_TRUE(units.Resize(2));
    IOUnitDI<kNumMfc> unit = units[0].Get();
    unit.frame_mfc_first[4] = -60;
    units[0].Set(unit);
    unit = units[1].Get();
    unit.frame_mfc_last[4] = static_cast<int8>(high);
    units[1].Set(unit);
    const std::string bytes = WriteToString(
        [&](tts::FileResource* f) { EXPECT_TRUE(units.Save(f)); });
    MemoryBytes memory(bytes);
    DIUnitContainer loaded;
    LogCapture log;
    EXPECT_EQ(high == 67, loaded.LoadMemoryMapped(memory.file()));
    if (high == 70) {
      EXPECT_NE(std::string::npos,
                log.messages().find("Mfc coordinates at dimension 4 differ by "
                                    "130 which is more than the maximum "
                                    "allowed value of 127."));
    }
  }
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
