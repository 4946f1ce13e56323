/*
 * Tests the containers of a text voice and the objects they hold. Containers are filled through
 * their add calls and checked for capacity, ordering and lookup; a model is edited and compared
 * with its exact written text; a model name is split into features; and base types go through a
 * write and a read. Each test builds its own objects, so none depends on another.
 */
#include "zovoru/kelvo/engine/unit_selection/core/flexible_container.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/ling_arch/track.h"
#include "zovoru/kelvo/engine/unit_selection/core/specialized_unit_selection_voice-inl.h"
#include "zovoru/kelvo/engine/unit_selection/core/voice_test_util.h"

namespace zovoru {
namespace kelvo {
namespace {

using testing_util::LogCapture;
using testing_util::MemoryBytes;
using testing_util::WriteToString;

TEST(FlexibleContainerTest, AllocationIsOnceAndBounded) {
  FlexibleModelContainer models;
  ASSERT_TRUE(models.Allocate(2));
  // Ids follow the order of adding from 0, so a capacity of 2 gives ids 0 and 1 and the third
  // AddModel returns null.
  EXPECT_EQ(0, models.AddModel()->id());
  EXPECT_EQ(1, models.AddModel()->id());
  // Capture starts after the successful adds, so the messages searched below come from the refused
  // calls.
  LogCapture log;
  EXPECT_EQ(nullptr, models.AddModel());
  EXPECT_NE(
      std::string::npos,
      log.messages().find("Unexpected number of models (2, capacity: 2)"));
  EXPECT_FALSE(models.Allocate(5));
  EXPECT_FALSE(models.Resize(5));  // the count never passes the capacity
  EXPECT_EQ(2, models.count());
  EXPECT_NE(std::string::npos,
            log.messages().find("Model container is already allocated"));

  FlexibleUnitContainer units;
  ASSERT_TRUE(units.Allocate(3));
  // The ids are added out of order and each description repeats its unit's id. After the sort to
  // 2, 5, 9 the loop can therefore tell whether a description moved along with its unit.
  for (int id : {5, 2, 9}) {
    FlexibleUnit* unit = units.AddUnit();
    ASSERT_NE(nullptr, unit);
    unit->set_id(id);
    unit->description()->Set("id", new Val(Val::MakeInt(id)));
  }
  EXPECT_EQ(nullptr, units.AddUnit());
  units.SortById();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(units[i].id(), units[i].description()->Get("id")->AsInt());
  }
  EXPECT_EQ(2, units[0].id());

  FlexibleBasetypeContainer base_types;
  EXPECT_EQ(nullptr, base_types.FindByName("a"));
  base_types.Add(0, "a");
  base_types.Add(1, "b");
  // A repeated name is accepted as a new entry with id 2, while the lookup still gives the earlier
  // entry with id 0.
  EXPECT_EQ(2, base_types.Add(2, "a")->GetId());
  EXPECT_EQ(0, base_types.FindByName("a")->GetId());
}

// A model's unit list is built by appending and edited in place; the
// model's block writes it as it stands.
TEST(FlexibleContainerTest, ModelUnitListIsEditedInPlace) {
  FlexibleModel model;
  model.set_id(4);
  // 65535 is the largest uint16, so the expected text also shows that the id is written unsigned.
  model.set_basetype_id(65535);
  model.set_name("a-b");
  for (int32 id : {3, 4, 9}) model.AddUnit(id);
  model.SetUnit(1, 7);
  EXPECT_EQ(std::vector<int32>({3, 7, 9}), model.units());
  model.SetUnit(2, 8);
  model.SetUnit(0, 0);
  EXPECT_EQ(std::vector<int32>({0, 7, 8}), model.units());
  EXPECT_EQ(
      "  <MODEL>\n    <ID> 4\n    <BASETYPE_ID> 65535\n    <NAME> a-b\n"
      "    <UNITS>\n     0 7 8\n    <END_UNITS>\n  <END_MODEL>\n",
      WriteToString([&](tts::FileResource* f) { model.Save(f); }));
}

TEST(FlexibleContainerTest, ModelNamesBecomeFeatures) {
  TreeMap features;
  // Pieces end at ';' and the first '=' parts key from value, so "d=x=y" gives "x=y". A piece
  // without '=' gets an empty value, and the later of two equal keys wins.
  ParseModelName("a=1;b=;c;;d=x=y;a=2", &features);
  EXPECT_EQ("2", features.Get("a")->AsString());
  EXPECT_EQ("", features.Get("b")->AsString());
  EXPECT_EQ("", features.Get("c")->AsString());
  EXPECT_EQ("x=y", features.Get("d")->AsString());
}

// A track characterisation is written in its binary track form and reads
// back from it, in base types as in units.
TEST(FlexibleContainerTest, TrackCharacterisationsReadBack) {
  FlexibleBasetypeContainer base_types;
  FlexibleBaseType* base_type = base_types.Add(0, "a-b");
  auto* value = new AcousticCharacterisation;
  value->SetType(AcousticCharacterisation::TRACK);
  Track* track = new Track;
  ASSERT_TRUE(track->Resize(2, 1));
  track->SetTime(0, 0.01f);
  track->SetTime(1, 0.02f);
  // Like 1.5 below, 7.5 is exact in binary floating point, so plain equality can be used after the
  // round trip.
  track->set_value(1, 0, 7.5f);
  value->payload.pointer = track;
  base_type->AddAcousticCharacterisation("track_f0", value);
  base_type->AddAcousticCharacterisation("val_x", [] {
    auto* v = new AcousticCharacterisation;
    v->SetType(AcousticCharacterisation::VAL);
    v->payload.float_value = 1.5f;
    return v;
  }());
  FlexibleVoice voice;
  const std::string text = WriteToString(
      [&](tts::FileResource* f) { EXPECT_TRUE(base_types.Write(voice, f)); });
  MemoryBytes memory(text);
  FlexibleBasetypeContainer read;
  ASSERT_TRUE(read.Read(&voice, memory.file()));
  const AcousticCharacterisation* loaded =
      read[0]->GetAcousticCharacterisation("track_f0");
  ASSERT_NE(nullptr, loaded);
  ASSERT_EQ(AcousticCharacterisation::TRACK, loaded->type);
  EXPECT_EQ(2, loaded->track()->num_frames());
  EXPECT_EQ(7.5f, loaded->track()->value(1, 0));
  EXPECT_EQ(1.5f,
            read[0]->GetAcousticCharacterisation("val_x")->payload.float_value);
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
