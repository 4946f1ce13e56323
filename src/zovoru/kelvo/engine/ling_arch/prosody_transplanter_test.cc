/*
 * Runs the prosody operations on units built from feature text and reads the results back from
 * "uf" and "morph". The first two tests go through TransplantPhones and reach the path copy and
 * the target conversion according to the features given. The last one builds a reference with a
 * simple F0 ramp, so expected values can be worked out by hand. Failure cases compare the captured
 * log texts in order, which also shows which check fired.
 */
#include "zovoru/kelvo/engine/ling_arch/prosody_transplanter.h"

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"

namespace zovoru {
namespace kelvo {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testutil::LogCapture;

// Reads without testing for presence, so it may be used only after the call that writes `name` has
// succeeded.
float Uf(const LinguisticUtterance& u, int unit, const std::string& name) {
  const LinguisticItem* item = u.Specification()->GetItem(unit);
  return item->Get("uf")->AsFeats()->Get(name)->AsFloat();
}

bool Morph(const LinguisticUtterance& u, int unit, const std::string& name) {
  return u.Specification()->GetItem(unit)->PathIsTrue("morph." + name);
}

// Names the units "u0", "u1" and so on, and adds the same features to each. A dotted name such as
// "uf.duration" ends up in a nested set. The function returns void because ASSERT_TRUE needs that,
// and a failure leaves only this helper, not the calling test.
void AddUnits(LinguisticUtterance* u, int count, const std::string& features) {
  for (int i = 0; i < count; ++i) {
    LinguisticItem* unit = u->Specification()->AppendItem();
    ASSERT_TRUE(TreeMap::StringToTreeMap(
        "name \"u" + std::to_string(i) + "\" ; " + features, unit));
  }
}

TEST(ProsodyTransplanterTest, CopyFromThePath) {
  // The whole duration of 0.2 deliberately differs from the sum of the halves, 1.5, so the result
  // reveals which of them was read.
  const std::string path =
      "path_0.val_duration_all 0.2 ; path_0.val_duration_left 1 ; "
      "path_0.val_duration_right 0.5 ; path_0.val_f0_first 100 ; "
      "path_0.val_f0_leftmid 110 ; path_0.val_f0_mid 120 ; "
      "path_0.val_f0_rightmid 130 ; path_0.val_f0_last 140 ;";
  ProsodyTransplanter transplanter;
  LinguisticUtterance phones;
  AddUnits(&phones, 2, path);
  ASSERT_TRUE(transplanter.TransplantPhones(&phones, true, "all"));
  EXPECT_FLOAT_EQ(Uf(phones, 1, "val_duration"), 0.2f);
  EXPECT_FLOAT_EQ(Uf(phones, 1, "val_f0_last"), 140.0f);
  EXPECT_TRUE(Morph(phones, 0, "f0"));
  EXPECT_TRUE(Morph(phones, 0, "duration"));

  LinguisticUtterance diphones;
  AddUnits(&diphones, 1, path);
  // "duration" is not a type that SetMorphFlags knows, so the values are copied while both flags
  // come out false. The call with "dur" afterwards turns the duration flag on.
  ASSERT_TRUE(transplanter.TransplantPhones(&diphones, false, "duration"));
  EXPECT_FLOAT_EQ(Uf(diphones, 0, "val_duration"), 1.5f);
  EXPECT_FALSE(Morph(diphones, 0, "f0"));
  EXPECT_FALSE(Morph(diphones, 0, "duration"));
  ASSERT_TRUE(transplanter.SetMorphFlags(&diphones, "dur"));
  EXPECT_TRUE(Morph(diphones, 0, "duration"));

  LogCapture log;
  LinguisticUtterance empty;
  EXPECT_FALSE(transplanter.TransplantPhones(&empty, true, "all"));
  LinguisticUtterance no_path;
  AddUnits(&no_path, 1, "");
  EXPECT_FALSE(transplanter.TransplantPhones(&no_path, true, "all"));
  EXPECT_THAT(log.Texts(),
              ElementsAre("Specification is empty!",
                          "Transplant prosody for phones voice doesn't exist"));
}

TEST(ProsodyTransplanterTest, ConvertUnitTargets) {
  LinguisticUtterance u;
  AddUnits(&u, 1,
           "uf.duration 3 ; uf.f0_first 1 ; uf.f0_leftmid 2 ; uf.f0_mid 3 ; "
           "uf.f0_rightmid 4 ; uf.f0_last 5.5 ;");
  ProsodyTransplanter transplanter;
  ASSERT_TRUE(transplanter.TransplantPhones(&u, false, "all"));
  EXPECT_FLOAT_EQ(Uf(u, 0, "val_duration_left"), 1.5f);
  EXPECT_FLOAT_EQ(Uf(u, 0, "val_f0_last"), 5.5f);
  EXPECT_EQ(
      u.Specification()->head()->Get("uf")->AsFeats()->Get("name")->AsString(),
      "u0");
  // The conversion ignores the type "all" that was passed, so no "morph" set appears.
  EXPECT_FALSE(u.Specification()->head()->Contains("morph"));

  LogCapture log;
  LinguisticUtterance missing;
  // The duration is present but the F0 points are not, so the conversion fails at "f0_first".
  AddUnits(&missing, 1, "uf.duration 3 ;");
  EXPECT_FALSE(transplanter.TransplantPhones(&missing, false, "all"));
}

// Reference phonemes with start and end times; F0 track of 10 ms frames
// whose value is -1 below 0.1 s and 1000 t above.
void MakeReference(LinguisticUtterance* reference, Track* f0, int units) {
  // Four phonemes serve three units, because the last diphone also needs the phoneme to its right.
  const float ends[] = {0.1f, 0.3f, 0.6f, 0.7f};
  float start = 0.0f;
  for (float end : ends) {
    LinguisticItem* p = reference->Phoneme()->AppendItem();
    p->Set("start", new Val(Val::MakeFloat(start)));
    p->Set("end", new Val(Val::MakeFloat(end)));
    start = end;
  }
  AddUnits(reference, units, "");
  // Eighty frames of 0.01 reach 0.79, beyond the last phoneme's end at 0.7, so the sampled times
  // lie within the track.
  ASSERT_TRUE(f0->Resize(80, 1));
  ASSERT_TRUE(f0->FillTimes(0.01f, 0));
  for (int i = 0; i < 80; ++i) {
    // Frame i has the time 0.01 i, so 10 i equals 1000 t: frame 17, at 0.17, holds 170.
    f0->set_value(i, 0, i < 10 ? -1.0f : 10.0f * i);
  }
}

TEST(ProsodyTransplanterTest, FromAReference) {
  LinguisticUtterance reference;
  Track f0;
  MakeReference(&reference, &f0, 3);
  ProsodyTransplanter transplanter;

  LinguisticUtterance diphones;
  AddUnits(&diphones, 3, "");
  ASSERT_TRUE(
      transplanter.TransplantDiphones(&diphones, f0, reference, "diphone"));
  // The first diphone covers 0.05 to 0.2 around the boundary at 0.1. Its last F0 point lies at
  // about 0.167, whose nearest frame is 17.
  EXPECT_FLOAT_EQ(Uf(diphones, 0, "val_duration_left"), 0.05f);
  EXPECT_FLOAT_EQ(Uf(diphones, 0, "val_duration_right"), 0.1f);
  EXPECT_FLOAT_EQ(Uf(diphones, 0, "val_mid"), 0.1f);
  EXPECT_FLOAT_EQ(Uf(diphones, 0, "val_end"), 0.2f);
  EXPECT_FLOAT_EQ(Uf(diphones, 0, "val_f0_start"), 100.0f);  // Negative F0.
  // Two thirds into the right half, not the unit's end.
  EXPECT_FLOAT_EQ(Uf(diphones, 0, "val_f0_last"), 170.0f);

  LinguisticUtterance phones;
  AddUnits(&phones, 3, "");
  ASSERT_TRUE(transplanter.TransplantDiphones(&phones, f0, reference, "phone"));
  // The first and last phones have the fixed length. Only the middle one takes its duration from
  // the reference, 0.3 - 0.1.
  EXPECT_FLOAT_EQ(Uf(phones, 0, "val_duration"), 0.035f);
  // Unlike the diphone case above, the negative F0 value is passed on for phones.
  EXPECT_FLOAT_EQ(Uf(phones, 0, "val_f0_first"), -1.0f);
  EXPECT_FLOAT_EQ(Uf(phones, 1, "val_duration"), 0.2f);
  EXPECT_FLOAT_EQ(Uf(phones, 2, "val_duration"), 0.035f);

  LinguisticUtterance other;
  AddUnits(&other, 3, "");
  // An unknown unit type succeeds without creating "uf", provided that the lengths match.
  ASSERT_TRUE(transplanter.TransplantDiphones(&other, f0, reference, "word"));
  EXPECT_FALSE(other.Specification()->head()->Contains("uf"));

  LogCapture log;
  LinguisticUtterance longer;
  AddUnits(&longer, 4, "");
  EXPECT_FALSE(
      transplanter.TransplantDiphones(&longer, f0, reference, "diphone"));
  EXPECT_FALSE(longer.Specification()->head()->Contains("uf"));
  // `other` has the right number of units, so the call gets past the length check and fails on the
  // empty track.
  EXPECT_FALSE(
      transplanter.TransplantDiphones(&other, Track(), reference, "phone"));
  EXPECT_THAT(log.Texts(),
              ElementsAre("The same utterance length must be chosen: target "
                          "length = 4 original length = 3",
                          "The F0 track has no values"));
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
