/*
 * Checks voice modification from the bottom up: random draws, unit durations and source prosody,
 * per-unit commands, factor knots and contours, spans, models and limits, and last the whole run
 * through Initialize. Utterances are built from a phoneme string and given one artificial unit per
 * phoneme, whose sample geometry the test chooses, so the expected seconds and frames can be
 * worked out by hand. Tests that need source prosody first write the durations into the
 * specification and then estimate F0 and time maps from them. Contour tests skip the units and
 * fill the source prosody directly, because the length of its pitch list sets the length of the
 * factor contours.
 */
#include "zovoru/kelvo/engine/unit_selection/voice_modification_interface/voice_modification_interface.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_testutil.h"

namespace zovoru {
namespace kelvo {
namespace {

// A collection resource whose unit geometry is spelled out by the unit
// description itself: "num_pm_to_mid" is the mid sample, "num_pm_to_end"
// the end sample and "start_pm" the last sample index.
class GeometryResource : public FileCollectionResource {
 public:
  // The rate turns the sample counts of the unit descriptions into seconds: at 16000 Hz, 800
  // samples are 0.05 s.
  explicit GeometryResource(int rate) : rate_(rate) {}
  int GetFileId(const std::string&) const override { return 0; }
  std::string GetFileName(int) const override { return ""; }
  int NumFiles() const override { return 1; }
  int GetSampleRate() const override { return rate_; }
  // Samples, pitch marks and voicing labels are refused without touching the output; the
  // expectations rest on header geometry alone.
  bool ReadSamples(int, int, int, std::vector<int16>*, WaveIO*) const override {
    return false;
  }
  bool ReadPitchmarks(int, int, int, int32*) const override { return false; }
  bool ReadVoicedUnvoicedLabels(int, int, int, uint8*) const override {
    return false;
  }
  bool ReadUnitAudioHeaderInfo(int, int start_pm, int num_pm_to_mid,
                               int num_pm_to_end, bool,
                               UnitAudio* unit_audio) const override {
    unit_audio->mid_frame_centre = num_pm_to_mid;
    unit_audio->last_frame_centre = num_pm_to_end;
    unit_audio->last_frame_end = start_pm;
    return true;
  }
  Wave* GetWave(int) const override { return nullptr; }
  Track* GetTrack(int) const override { return nullptr; }
  int32 GetPitchmark(int, int) const override { return 0; }
  uint32 GetChecksum() const override { return 0; }

 private:
  int rate_;
};

void SetInt(TreeMap* features, const std::string& name, int value) {
  features->Set(name, new Val(Val::MakeInt(value)));
}
void SetFloat(TreeMap* features, const std::string& name, float value) {
  features->Set(name, new Val(Val::MakeFloat(value)));
}
void SetList(TreeMap* features, const std::string& name,
             const std::vector<float>& values) {
  features->Set(name, new Val(Val::MakeFloatList(values)));
}
// Returns the nested set `name`, creating it when missing. An existing set is kept, so repeated
// calls add to the same one and calls can be nested to build deeper paths. A value already stored
// under the name must itself be a set.
TreeMap* Set(TreeMap* features, const std::string& name) {
  if (!features->Contains(name)) features->AddFeatureSet(name);
  return features->Get(name)->AsFeats();
}
// The feature must exist, because the result of Get is dereferenced unchecked.
std::vector<float> List(const TreeMap& features, const std::string& name) {
  return features.Get(name)->AsFloatList();
}

// Gives every phoneme one specification item whose unit has the geometry
// (mid, end, last) in samples and the given F0 at its five points.
void AddUnits(LinguisticUtterance* utt, int mid, int end, int last, float f0) {
  for (LinguisticItem* phoneme = utt->Phoneme()->head(); phoneme != nullptr;
       phoneme = phoneme->next()) {
    LinguisticItem* spec = utt->Specification()->AppendItem();
    testutil::SetString(spec, "name",
                        phoneme->Get("name")->AsString() + "-unit");
    // The description goes under "path_0", so the object under test must be given that path name
    // to find it.
    TreeMap* path = Set(spec, "path_0");
    SetInt(path, "filename_id", 0);
    // The last sample index travels in "start_pm", where GeometryResource reads it back as the end
    // of the last frame.
    SetInt(path, "start_pm", last);
    SetInt(path, "num_pm_to_mid", mid);
    SetInt(path, "num_pm_to_end", end);
    for (const char* name : {"val_f0_first", "val_f0_leftmid", "val_f0_mid",
                             "val_f0_rightmid", "val_f0_last"}) {
      SetFloat(path, name, f0);
    }
    // With one unit per phoneme, item k of the specification belongs to phoneme k, which the tests
    // use when they index both streams alike.
    phoneme->first_daughter(spec);
    phoneme->last_daughter(spec);
  }
}

// --- Random factor variation.

TEST(RandomFactorTest, OneDrawPerCallRepeatedPerPair) {
  // The bounds follow from (v - a) * step + 1 with v from 0 to 2a + 1. For f0 with spread 1, v = 0
  // gives 0.95 and v = 3 gives 1.1. Spread 30 would run from -0.5 to 2.55, and the clamp lifts the
  // low end to 0.2. The power row is in decibels: 1 dB is the factor 1.1220184 and 1.5 dB is
  // 1.1885023. A three-value list counts as one pair, since its last time has no spread.
  const struct {
    std::string name;
    std::vector<float> list;
    size_t count;
    float low;
    float high;
  } cases[] = {
      {"random_f0", {0.0f, 1.0f, 0.99f, 1.0f}, 2, 0.95f, 1.1f},
      {"random_dur", {0.0f}, 1, 1.0f, 1.1f},
      {"random_f0", {30.0f}, 1, 0.2f, 2.55f},
      {"random_secpulse", {0.0f, 40.0f}, 1, -0.5f, 0.5f},
      {"random_jitter", {0.0f}, 1, 0.0f, 0.02f},
      {"random_shimmer", {0.0f, 1.0f, 0.5f}, 1, 0.0f, 0.02f},
      {"random_power", {0.0f}, 1, 1.1220184f, 1.1885023f},
  };
  for (const auto& c : cases) {
    // The bounds must hold for whatever state the generator is in, so several seeds are tried.
    for (uint64 seed : {1u, 2u, 77u, 12345u}) {
      VoicemodRandom generator(seed);
      // The marker at index 0 shows that values are appended and not written over; the drawn
      // values start at index 1.
      std::vector<float> out = {-9.0f};
      ASSERT_TRUE(SetRandomFactor(c.name, c.list, &out, &generator));
      ASSERT_EQ(out.size(), c.count + 1) << c.name;
      for (size_t i = 1; i < out.size(); ++i) {
        // One draw serves the whole list, so the pairs of one setting share the same value.
        EXPECT_EQ(out[i], out[1]);
        EXPECT_GE(out[i], c.low - 1e-6f) << c.name << " seed " << seed;
        EXPECT_LE(out[i], c.high + 1e-6f) << c.name << " seed " << seed;
      }
      // Exactly one draw was consumed.
      VoicemodRandom reference(seed);
      reference.Next();
      EXPECT_EQ(generator.Next(), reference.Next());
    }
  }
}

TEST(RandomFactorTest, UnknownFactorAndEmptyList) {
  VoicemodRandom generator(5);
  std::vector<float> out;
  // The factor is called "f0", so "random_pitch" is unknown and is refused before the generator
  // moves.
  EXPECT_FALSE(SetRandomFactor("random_pitch", {0.0f, 1.0f}, &out, &generator));
  EXPECT_TRUE(out.empty());
  VoicemodRandom untouched(5);
  // Equal next values from equal seeds show that the refused call left the state alone.
  EXPECT_EQ(generator.Next(), untouched.Next());

  // An empty list draws once and appends nothing.
  VoicemodRandom drawn(5);
  EXPECT_TRUE(SetRandomFactor("random_f0", {}, &out, &drawn));
  EXPECT_TRUE(out.empty());
  VoicemodRandom reference(5);
  reference.Next();
  EXPECT_EQ(drawn.Next(), reference.Next());
}

TEST(RandomFactorTest, DefaultFactorValues) {
  // "other" stands for names outside the adding group, which multiply and are neutral at 1.
  for (const char* name : {"f0", "random_dur", "power", "other"}) {
    EXPECT_EQ(DefaultFactorValue(name), 1.0f) << name;
  }
  // The "random_" prefix does not change the neutral value: "random_shimmer" adds, just as
  // "shimmer" does.
  for (const char* name : {"jitter", "random_shimmer", "secpulse"}) {
    EXPECT_EQ(DefaultFactorValue(name), 0.0f) << name;
  }
}

// --- Durations and source prosody.

class VoicemodUtteranceTest : public ::testing::Test {
 protected:
  // Sets up utterance, units and audio for the path "path_0". It stops before any step of the
  // object, so each test runs the steps it needs itself.
  void Build(const std::string& text, int mid, int end, int last, float f0,
             int rate = 16000) {
    testutil::BuildUtterance(text, &utt_);
    AddUnits(&utt_, mid, end, last, f0);
    audio_ = std::make_unique<AudioCollection>(new GeometryResource(rate));
    vm_.set_audio(audio_.get());
    vm_.set_path_name("path_0");
  }

  LinguisticUtterance utt_;
  // vm_ holds only a plain pointer to this collection. Declared before vm_, it is destroyed after
  // it.
  std::unique_ptr<AudioCollection> audio_;
  VoiceModificationInterface vm_;
};

TEST_F(VoicemodUtteranceTest, DurationsOfUnitsAndItems) {
  // Units of 800 + 1600 samples at 16 kHz; the last keeps its tail.
  Build("h e | l ou", 800, 2400, 2599, 100.0f);
  ASSERT_TRUE(vm_.IntroduceDurationsToSpecification(utt_.Specification()));
  const LinguisticItem* first = utt_.Specification()->head();
  // The left half is 800 / 16000 = 0.05 s and the right half (2400 - 800) / 16000 = 0.1 s;
  // "end_point" is their sum for the first unit.
  EXPECT_FLOAT_EQ(first->Get("val_duration_left")->AsFloat(), 0.05f);
  EXPECT_FLOAT_EQ(first->Get("val_duration_right")->AsFloat(), 0.1f);
  EXPECT_FLOAT_EQ(first->Get("end_point")->AsFloat(), 0.15f);
  const LinguisticItem* last = utt_.Specification()->tail();
  // The last unit runs to its last sample and not to the end centre: (2599 + 1 - 800) / 16000 =
  // 0.1125 s.
  EXPECT_FLOAT_EQ(last->Get("val_duration_right")->AsFloat(), 0.1125f);

  ASSERT_TRUE(vm_.IntroduceDurationsToUtterance(&utt_));
  // Phonemes run from mid point to mid point; the last ends with the last
  // right half.
  const LinguisticItem* phoneme = utt_.Phoneme()->head();
  // A right half of 0.1 s plus the next unit's left half of 0.05 s.
  EXPECT_FLOAT_EQ(phoneme->Get("duration")->AsFloat(), 0.15f);
  EXPECT_FLOAT_EQ(phoneme->next()->Get("duration")->AsFloat(), 0.15f);
  // The mid point of a phoneme item is where the two units meet, one right half (0.1 s) after the
  // phoneme's start, so it need not lie at half the duration.
  EXPECT_FLOAT_EQ(phoneme->next()->Get("duration_midpoint")->AsFloat(), 0.1f);
  EXPECT_FLOAT_EQ(utt_.Phoneme()->tail()->Get("duration")->AsFloat(), 0.1125f);
  EXPECT_FLOAT_EQ(utt_.Word()->head()->Get("duration")->AsFloat(), 0.3f);
  EXPECT_FLOAT_EQ(utt_.Word()->tail()->Get("duration")->AsFloat(), 0.1125f);
}

TEST_F(VoicemodUtteranceTest, RefusesEmptyHalvesAndMissingPath) {
  // A mid sample of 0 leaves the left half empty, which is refused.
  Build("h e", 0, 2400, 2599, 100.0f);
  EXPECT_FALSE(vm_.IntroduceDurationsToSpecification(utt_.Specification()));
  LinguisticUtterance other;
  testutil::BuildUtterance("h e", &other);
  AddUnits(&other, 800, 2400, 2599, 100.0f);
  // The units of `other` have usable halves but are described under "path_0", so this failure
  // comes from the missing path alone.
  vm_.set_path_name("path_1");
  EXPECT_FALSE(vm_.IntroduceDurationsToSpecification(other.Specification()));
}

TEST_F(VoicemodUtteranceTest, SourceProsodyTimeMapsAndPitch) {
  Build("h e a", 800, 1600, 1599, 100.0f);
  ASSERT_TRUE(vm_.IntroduceDurationsToSpecification(utt_.Specification()));
  ASSERT_TRUE(vm_.EstimateSourceProsody(*utt_.Specification()));
  const SourceProsody& sp = vm_.source_prosody();
  // Three units of 0.05 s + 0.05 s give a knot at each start, mid point and end. Item k starts at
  // position k and has its mid point at k + 0.5, so 0.15 s maps to 1.5.
  const std::vector<float> seconds = {0, 0.05f, 0.1f, 0.15f, 0.2f, 0.25f, 0.3f};
  const std::vector<float> phonemes = {0, 0.5f, 1, 1.5f, 2, 2.5f, 3};
  ASSERT_EQ(sp.time_in_seconds_.size(), seconds.size());
  for (size_t i = 0; i < seconds.size(); ++i) {
    EXPECT_NEAR(sp.time_in_seconds_[i], seconds[i], 1e-6);
    EXPECT_FLOAT_EQ(sp.time_in_phonemes_[i], phonemes[i]);
  }
  // 0.3 s at 0.005 s per frame make 60 frames, which is also the length of the factor contours.
  ASSERT_EQ(sp.pitch_.size(), 60u);
  // The five F0 points of each unit are equal, so interpolating between them must stay flat.
  for (float f : sp.pitch_) EXPECT_NEAR(f, 100.0f, 1e-3);
}

TEST_F(VoicemodUtteranceTest, PhonemeAddressesOnTheStretch) {
  Build("h e a", 800, 1600, 1599, 100.0f);
  ASSERT_TRUE(vm_.IntroduceDurationsToSpecification(utt_.Specification()));
  ASSERT_TRUE(vm_.EstimateSourceProsody(*utt_.Specification()));
  SourceProsody& sp = vm_.source_prosody();
  // The stretch is the second item, 0.1 s to 0.2 s, with its mid point at 0.15 s.
  sp.start_time_ = 0.1f;
  sp.mid_time_ = 0.15f;
  sp.end_time_ = 0.2f;
  // Address 1 is the stretch's start; each unit step is one item.
  EXPECT_NEAR(vm_.PhonemeAddressToRelativeTime(1.0f), 0.0f, 1e-5);
  // Position 1.5 maps to 0.15 s, and (0.15 - 0.1) / (0.2 - 0.1) = 0.5.
  EXPECT_NEAR(vm_.PhonemeAddressToRelativeTime(1.5f), 0.5f, 1e-5);
  EXPECT_NEAR(vm_.PhonemeAddressToRelativeTime(2.0f), 1.0f, 1e-5);
  // Addresses past the stretch's end pass; one before the utterance's start
  // (relative time -1) does not.
  int32 first, last;
  // The two model lists are sized to the 60 frames before the call, while `source` is handed in
  // empty.
  std::vector<float> source, source_model(60), target_model(60);
  // The parameters are pairs of address and Hz. Address 2.5 is 0.25 s, or relative time 1.5, which
  // lies beyond the stretch but is accepted.
  EXPECT_TRUE(vm_.ComputePitchModel("CopyCatWithPhonemeAddressing",
                                    {1.0f, 100.0f, 2.5f, 200.0f}, &first, &last,
                                    &source, &source_model, &target_model));
  // Relative time -1 is the utterance's start, (0 - 0.1) / 0.1, so a first address of -3 has no
  // place on the time map.
  EXPECT_FALSE(vm_.ComputePitchModel(
      "CopyCatWithPhonemeAddressing", {-3.0f, 100.0f, 2.0f, 200.0f}, &first,
      &last, &source, &source_model, &target_model));
}

TEST_F(VoicemodUtteranceTest, UnitStartsJoinThePreviousUnitsEnd) {
  // Units of 0.1 s; the first ends at 120 Hz. A second unit without a start
  // F0 (or one above 1000 Hz) starts there; one with its own starts half way.
  const struct {
    float first;
    // Where both sides have an F0 the join takes their mean: (120 + 100) / 2 = 110 Hz. In the
    // other two rows only the previous end of 120 Hz counts.
    float expected;
  } cases[] = {{0.0f, 120.0f}, {100.0f, 110.0f}, {1000.5f, 120.0f}};
  for (const auto& c : cases) {
    LinguisticUtterance utt;
    testutil::BuildUtterance("h e", &utt);
    AddUnits(&utt, 800, 1600, 1599, 100.0f);
    // Only the first unit's end is raised to 120 Hz; its other points stay at 100 Hz.
    Set(utt.Specification()->GetItem(0), "path_0")
        ->Set("val_f0_last", new Val(Val::MakeFloat(120.0f)));
    SetFloat(Set(utt.Specification()->GetItem(1), "path_0"), "val_f0_first",
             c.first);
    // This collection lives for one round only, so vm_ must get the new pointer before any step
    // uses it again.
    auto audio = std::make_unique<AudioCollection>(new GeometryResource(16000));
    vm_.set_audio(audio.get());
    vm_.set_path_name("path_0");
    ASSERT_TRUE(vm_.IntroduceDurationsToSpecification(utt.Specification()));
    ASSERT_TRUE(vm_.EstimateSourceProsody(*utt.Specification()));
    // Frame 20 is the second unit's start.
    EXPECT_NEAR(vm_.source_prosody().pitch_[20], c.expected, 0.05f) << c.first;
  }
}

// Missing F0 is no failure: both steps succeed, and the contour keeps its full length so that
// factors other than pitch can still be laid over the utterance.
TEST_F(VoicemodUtteranceTest, NoVoicedUnitGivesAnUnvoicedContour) {
  Build("h e a", 800, 1600, 1599, 0.0f);
  ASSERT_TRUE(vm_.IntroduceDurationsToSpecification(utt_.Specification()));
  ASSERT_TRUE(vm_.EstimateSourceProsody(*utt_.Specification()));
  EXPECT_EQ(vm_.source_prosody().pitch_, std::vector<float>(60, 0.0f));
}

TEST(ValidateDurationsTest, NamesTheFirstItemWithout) {
  LinguisticUtterance utt;
  testutil::BuildUtterance("h e", &utt);
  // A newly built utterance has no "duration" on its phonemes yet.
  EXPECT_FALSE(ValidateDurationsInStream(*utt.Phoneme()));
  for (LinguisticItem* p = utt.Phoneme()->head(); p; p = p->next()) {
    SetFloat(p, "duration", 0.1f);
  }
  EXPECT_TRUE(ValidateDurationsInStream(*utt.Phoneme()));
}

// --- Commands.

TEST(VoicemodCommandsTest, VariantsSeedTheObjectsGenerator) {
  LinguisticUtterance utt;
  testutil::BuildUtterance("h e1 | l ou | w er d", &utt);
  // Words 0 and 2 ask for a variant and word 1 does not, so the seed must combine several words
  // while word 1 stays untouched.
  for (int index : {0, 2}) {
    TreeMap* alternative = Set(utt.Word()->GetItem(index), "alternative");
    alternative->Set("dsp", new Val(Val::MakeBool(true)));
    SetInt(alternative, "key", 1);
  }
  VoiceModificationInterface vm;
  ASSERT_TRUE(vm.PrepareVoicemodCommands(&utt));
  // Word 0: 1 + 1 + 0 + 0, one stressed syllable (100), one even phoneme
  // (10); word 2: 2 + 46, phoneme 2 (10).
  const uint64 seed = 2 + 100 + 10 + 0 + 2 + 10 + 46;
  VoicemodRandom reference(seed);
  // The reference has made no draw since seeding, so a match means the commands only set the seed
  // and leave the drawing to a later step.
  EXPECT_EQ(vm.random()->Next(), reference.Next());
  const LinguisticItem* word = utt.Word()->head();
  // The list reads as pairs of time and spread: a spread of 1 at the word's start and again at
  // 0.99 of its length.
  EXPECT_EQ(List(*word->Get("voicemod")->AsFeats(), "random_f0"),
            (std::vector<float>{0.0f, 1.0f, 0.99f, 1.0f}));
  // In "h e1" only the second phoneme receives a setting from the variant; word 1 had none and
  // gains no "voicemod" set.
  EXPECT_FALSE(utt.Phoneme()->GetItem(0)->Contains("voicemod"));
  EXPECT_TRUE(utt.Phoneme()->GetItem(1)->Contains("voicemod"));
  EXPECT_FALSE(utt.Word()->GetItem(1)->Contains("voicemod"));
}

TEST(VoicemodCommandsTest, PausesAndMutes) {
  LinguisticUtterance utt;
  testutil::BuildUtterance("sil | h a | sil | e", &utt);
  AddUnits(&utt, 800, 1600, 1599, 100.0f);
  LinguisticStream* phonemes = utt.Phoneme();
  // Phonemes: sil h a sil e. A pause on "a" is refused, the later one placed.
  SetFloat(Set(phonemes->GetItem(2), "voicemod_command"), "pause", 0.2f);
  // An integer pause is accepted as well as a float one.
  SetInt(Set(phonemes->GetItem(3), "voicemod_command"), "pause", 1);
  Set(phonemes->GetItem(1), "voicemod")
      ->Set("mute_left_unit", new Val(Val::MakeBool(true)));
  VoiceModificationInterface vm;
  // The refused pause makes ApplyPauseCommands return false, but the preparation as a whole still
  // succeeds and goes on to the later commands.
  EXPECT_TRUE(vm.PrepareVoicemodCommands(&utt));
  const LinguisticStream* spec = utt.Specification();
  // "mute_left_unit" on phoneme 1 becomes a "mute" command on the specification item with the same
  // index.
  EXPECT_TRUE(
      spec->GetItem(1)->Get("voicemod_command")->AsFeats()->Contains("mute"));
  // The refused pause leaves no command behind on the unit of "a".
  EXPECT_FALSE(spec->GetItem(2)->Contains("voicemod_command"));
  // The pause of 1 s is split evenly around the join: 0.5 s to the right of the silence's unit and
  // 0.5 s to the left of the next one.
  EXPECT_FLOAT_EQ(spec->GetItem(3)
                      ->GetPath("voicemod_command.pause_duration.right")
                      ->AsFloat(),
                  0.5f);
  EXPECT_FLOAT_EQ(spec->GetItem(4)
                      ->GetPath("voicemod_command.pause_duration.left")
                      ->AsFloat(),
                  0.5f);
}

// --- Knots, resampling and folding.

class FactorContourTest : public ::testing::Test {
 protected:
  // Words of the given durations, each "voicemod" set taken from `sets`
  // (null: none).
  void Words(const std::vector<float>& durations) {
    // Words follow each other without gaps from time 0, so a word starts at the sum of the
    // durations before it.
    for (float d : durations) {
      LinguisticItem* word = stream_.AppendItem();
      SetFloat(word, "duration", d);
    }
  }
  // The set is created on first use, so further calls for the same word add factors to it or
  // replace them by name.
  TreeMap* Voicemod(int index) {
    return Set(stream_.GetItem(index), "voicemod");
  }

  LinguisticStream stream_;
  VoiceModificationInterface vm_;
};

TEST_F(FactorContourTest, KnotsOfItemsWithAndWithoutMidpoint) {
  Words({0.7f, 0.3f, 0.4f, 0.05f});
  SetList(Voicemod(2), "f0", {0.5f, 1.2f});
  FactorCollection knots;
  ASSERT_TRUE(vm_.CollectModificationFactorsFromStream(stream_, &knots));
  // Word 2 runs from 1.0 s to 1.4 s, so position 0.5 is 1.2 s. Neutral knots just outside, 10 ms
  // before its start and 5 ms after its end, keep the change from spreading into the neighbours.
  EXPECT_NEAR(knots["f0"].times[0], 0.99f, 1e-5);
  EXPECT_NEAR(knots["f0"].times[1], 1.2f, 1e-5);
  EXPECT_NEAR(knots["f0"].times[2], 1.405f, 1e-5);
  EXPECT_EQ(knots["f0"].factors, (std::vector<float>{1.0f, 1.2f, 1.0f}));

  // With a mid point, each half of the positions is scaled to its own part of the item. With the
  // mid point at 1.1 s, 0.25 lies half way through the first 0.1 s, at 1.05 s, and 0.75 half way
  // through the remaining 0.3 s, at 1.25 s.
  SetFloat(stream_.GetItem(2), "duration_midpoint", 0.1f);
  SetList(Voicemod(2), "f0", {0.25f, 1.2f, 0.75f, 1.3f});
  SetList(Voicemod(2), "jitter", {0.8f});
  // Starting from an empty collection, the checks below see only the knots of the second pass.
  knots.clear();
  ASSERT_TRUE(vm_.CollectModificationFactorsFromStream(stream_, &knots));
  EXPECT_NEAR(knots["f0"].times[1], 1.05f, 1e-5);
  EXPECT_NEAR(knots["f0"].times[2], 1.25f, 1e-5);
  // A single value holds from 10 % to 90 %; an adding factor's neutral is 0.
  EXPECT_EQ(knots["jitter"].factors,
            (std::vector<float>{0.0f, 0.8f, 0.8f, 0.0f}));
}

TEST_F(FactorContourTest, NeighboursJoinAndCoincidentTimesSeparate) {
  Words({0.1f, 0.1f, 0.1f});
  SetList(Voicemod(0), "f0", {1.0f, 1.5f});
  SetList(Voicemod(1), "f0", {0.0f, 1.5f});
  SetList(Voicemod(2), "f0", {0.5f, 2.0f});
  FactorCollection knots;
  ASSERT_TRUE(vm_.CollectModificationFactorsFromStream(stream_, &knots));
  // No neutral knot is put between adjoining words that both carry the factor; the contour returns
  // to 1 only before the first and after the last.
  EXPECT_EQ(knots["f0"].factors,
            (std::vector<float>{1.0f, 1.5f, 1.5f, 2.0f, 1.0f}));
  ASSERT_EQ(knots["f0"].times.size(), 5u);
  // Position 1 of word 0 and position 0 of word 1 are the same moment, 0.1 s.
  EXPECT_EQ(knots["f0"].times[1], knots["f0"].times[2]);
  // Two knots at one time leave no slope to interpolate over, so the later one is moved by 1/96000
  // s, far less than the 0.005 s factor step.
  vm_.SeparateCoincidentFactorTimes(&knots);
  EXPECT_NEAR(knots["f0"].times[2] - knots["f0"].times[1], 1.0f / 96000.0f,
              1e-8);
}

TEST_F(FactorContourTest, OddPairListStopsWithNothingHalfAdded) {
  Words({0.1f, 0.1f});
  SetList(Voicemod(0), "f0", {0.5f, 1.2f});
  // Three values leave a time without its factor. A single value or full pairs would be read, but
  // this list is refused and adds no knots.
  SetList(Voicemod(1), "dur", {0.1f, 1.2f, 0.5f});
  FactorCollection knots;
  EXPECT_FALSE(vm_.CollectModificationFactorsFromStream(stream_, &knots));
  EXPECT_EQ(knots.count("dur"), 0u);
  // A random setting with an unknown factor leaves no knots either.
  SetList(Voicemod(1), "dur", {0.1f, 1.2f});
  // "dur" is now well formed, so the failure can only come from the unknown random factor.
  SetList(Voicemod(1), "random_pitch", {0.0f, 1.0f});
  knots.clear();
  EXPECT_FALSE(vm_.CollectModificationFactorsFromStream(stream_, &knots));
  EXPECT_EQ(knots.count("random_pitch"), 0u);
}

TEST_F(FactorContourTest, RandomAndPlainContoursFoldIntoOne) {
  // The pitch list gives the number of factor samples, so it must be as long as the contours that
  // are folded.
  vm_.source_prosody().pitch_.assign(200, 100.0f);
  FactorContours interpolated = {{"f0", std::vector<float>(200, 2.0f)},
                                 {"random_f0", std::vector<float>(200, 1.5f)},
                                 {"jitter", std::vector<float>(200, 0.1f)}};
  FactorContours modulated = {{"jitter", std::vector<float>(200, 0.2f)}};
  vm_.AccumulateModificationFactors(interpolated, &modulated);
  // f0 is not in `modulated` yet and starts from the neutral 1: 1 * 2.0 * 1.5 = 3.
  EXPECT_FLOAT_EQ(modulated["f0"][7], 3.0f);
  // Jitter adds to what is already there: 0.2 + 0.1 = 0.3.
  EXPECT_FLOAT_EQ(modulated["jitter"][7], 0.3f);
  EXPECT_EQ(modulated.count("random_f0"), 0u);
}

// --- Spans, models and limits.

TEST_F(FactorContourTest, SpanFactorsRampAroundTheSpan) {
  // 500 frames cover 2.5 s, enough to see the contour before, inside and after the span.
  vm_.source_prosody().pitch_.assign(500, 100.0f);
  SpanCollection spans;
  Span& span = spans["span_0"];
  span.start_time = 1.0f;
  // The span is 1.005 s long, but the expected values below place relative positions over 1.0 s,
  // one 5 ms step less: 0.01 lands at 1.01 s and 0.5 at 1.5 s.
  span.end_time = 2.005f;
  span.end = true;
  span.voicemod.Set("dur",
                    new Val(Val::MakeFloatList({0.01f, 1.5f, 0.99f, 1.5f})));
  span.voicemod.Set("jitter", new Val(Val::MakeFloatList({0.5f, 0.2f})));
  FactorContours modulated;
  ASSERT_TRUE(vm_.ProcessAndUpdateModelFactorsFromSpan(&spans, &modulated));
  const std::vector<float>& dur = modulated["dur"];
  EXPECT_FLOAT_EQ(dur[199], 1.0f);  // 0.995 s
  EXPECT_FLOAT_EQ(dur[300], 1.5f);  // 1.5 s
  EXPECT_FLOAT_EQ(dur[420], 1.0f);  // 2.1 s
  // The ramp starts from a neutral knot 1 ms before the span, at 0.999 s, and reaches 1.5 at 1.01
  // s. At 1.005 s it has covered 0.006 of 0.011 s, which gives about 1.27.
  EXPECT_NEAR(dur[201], 1.0f + 0.5f * (1.005f - 0.999f) / (1.01f - 0.999f),
              1e-3);
  EXPECT_FLOAT_EQ(modulated["jitter"][100], 0.0f);
  // The single pair puts its peak at 1.5 s, which is exactly frame 300.
  EXPECT_NEAR(modulated["jitter"][300], 0.2f, 1e-5);

  // Spans numbered with a gap, an open span, a single value: refused.
  SpanCollection gap;
  // Both spans are closed, so only the missing "span_1" can cause the refusal.
  gap["span_0"].end = true;
  gap["span_2"].end = true;
  EXPECT_FALSE(vm_.ProcessAndUpdateModelFactorsFromSpan(&gap, &modulated));
  SpanCollection open;
  // `end` is false by default, so this span was started but not closed.
  open["span_0"].start_time = 0.0f;
  EXPECT_FALSE(vm_.ProcessAndUpdateModelFactorsFromSpan(&open, &modulated));
  // `span` still refers to the entry in `spans`, so this replaces its "dur". A lone value, which a
  // word's setting may use, is not accepted in a span.
  span.voicemod.Set("dur", new Val(Val::MakeFloatList({1.5f})));
  EXPECT_FALSE(vm_.ProcessAndUpdateModelFactorsFromSpan(&spans, &modulated));
}

TEST_F(FactorContourTest, SpansFromPhonemes) {
  Words({0.1f, 0.2f, 0.3f, 0.4f});
  // Phonemes 1 and 3 carry span_0 and phoneme 2 does not. The span still covers all three, from
  // 0.1 s to 1.0 s.
  TreeMap* first = Set(Set(stream_.GetItem(1), "voicemod_span"), "span_0");
  SetList(first, "f0", {0.5f, 1.2f});
  TreeMap* last = Set(Set(stream_.GetItem(3), "voicemod_span"), "span_0");
  last->Set("end", new Val(Val::MakeBool(true)));
  // span_1 appears on a single phoneme without "end", so it is collected but stays open.
  Set(Set(stream_.GetItem(2), "voicemod_span"), "span_1");
  SpanCollection spans;
  ASSERT_TRUE(vm_.CollectModificationSpans(stream_, &spans));
  EXPECT_FLOAT_EQ(spans["span_0"].start_time, 0.1f);
  EXPECT_FLOAT_EQ(spans["span_0"].end_time, 1.0f);
  EXPECT_TRUE(spans["span_0"].end);
  // The settings come from the first phoneme here; the closing one holds only the flag.
  EXPECT_TRUE(spans["span_0"].voicemod.Contains("f0"));
  EXPECT_FALSE(spans["span_1"].end);
  // A default span prints -1 for both times, with six decimals, and an empty text for its
  // settings.
  EXPECT_EQ(SpanToString(Span()),
            "Span.start_time = -1.000000\nSpan.end_time = -1.000000\n"
            "Span.end = 0\nSpan.voicemod = \n");
}

TEST_F(FactorContourTest, PitchModelFramesAndMeanTargets) {
  SourceProsody& sp = vm_.source_prosody();
  sp.pitch_.assign(600, 100.0f);
  // One item of 3 s with its mid point at 1.5 s, matching the 600 frames of 5 ms.
  sp.time_in_seconds_ = {0.0f, 1.5f, 3.0f};
  sp.time_in_phonemes_ = {0.0f, 0.5f, 1.0f};
  const struct {
    float start, mid, end;
    // The modelled frames keep a margin inside the window: 1.0 s to 2.0 s is frames 200 to 400, of
    // which 204 to 396 are used, and 1.0 s to 1.1 s is 200 to 220, of which 201 to 218 are used.
    int32 first, last;
  } windows[] = {{1.0f, 1.5f, 2.0f, 204, 396}, {1.0f, 1.05f, 1.1f, 201, 218}};
  for (const auto& w : windows) {
    sp.start_time_ = w.start;
    sp.mid_time_ = w.mid;
    sp.end_time_ = w.end;
    int32 first = -1, last = -1;
    std::vector<float> source, source_model(600), target_model(600);
    ASSERT_TRUE(vm_.ComputePitchModel("mean", {120.0f, 1.0f}, &first, &last,
                                      &source, &source_model, &target_model));
    EXPECT_EQ(first, w.first);
    EXPECT_EQ(last, w.last);
    EXPECT_NEAR(source_model[0], logf(100.0f), 1e-4);
    // The models hold logarithms of F0, so the target of 120 Hz is compared as its natural
    // logarithm.
    EXPECT_FLOAT_EQ(target_model[0], logf(120.0f));
  }
  int32 first, last;
  std::vector<float> source, source_model(600), target_model(600);
  // 450 Hz lies above kMaxAcceptablePitch, 30 Hz below kMinAcceptablePitch, and an empty list has
  // no target. The stretch is still the last window of the loop, 1.0 s to 1.1 s.
  for (const std::vector<float>& params :
       std::vector<std::vector<float>>{{450.0f, 1.0f}, {30.0f, 1.0f}, {}}) {
    EXPECT_FALSE(vm_.ComputePitchModel("mean", params, &first, &last, &source,
                                       &source_model, &target_model));
  }
  EXPECT_FALSE(vm_.ComputePitchModel("Mean", {0.0f, 1.0f}, &first, &last,
                                     &source, &source_model, &target_model));
  // The copy-cat target rises in log F0 across the modelled frames.
  ASSERT_TRUE(vm_.ComputePitchModel("CopyCat", {0.0f, 100.0f, 1.0f, 200.0f},
                                    &first, &last, &source, &source_model,
                                    &target_model));
  // Relative times 0 and 1 fall on the first and last modelled frames, not on the edges of the
  // stretch.
  EXPECT_NEAR(target_model[first], logf(100.0f), 1e-5);
  EXPECT_NEAR(target_model[last], logf(200.0f), 1e-4);
  // Without phoneme addressing a time must stay within the stretch, so 1.2 is refused, although
  // addresses past the end are accepted.
  EXPECT_FALSE(vm_.ComputePitchModel("CopyCat", {0.0f, 100.0f, 1.2f, 200.0f},
                                     &first, &last, &source, &source_model,
                                     &target_model));
  // The platform's regression is not available: piecewise-linear fails.
  EXPECT_FALSE(vm_.ComputePitchModel(
      "piecewiselinear", {0.0f, 100.0f, 1.0f, 200.0f, 0.8f}, &first, &last,
      &source, &source_model, &target_model));
}

TEST_F(FactorContourTest, ModelFactorsOnTheContour) {
  SourceProsody& sp = vm_.source_prosody();
  sp.pitch_.assign(600, 100.0f);
  sp.time_in_seconds_ = {0.0f, 1.5f, 3.0f};
  sp.time_in_phonemes_ = {0.0f, 0.5f, 1.0f};
  sp.start_time_ = 1.0f;
  sp.mid_time_ = 1.5f;
  sp.end_time_ = 2.0f;
  // Weight 0 lays the frames onto the target mean exactly.
  FactorContours modulated;
  // The name is read as "model_", the factor and the model type. With a flat source of 100 Hz and
  // a target of 150 Hz the factor is 1.5.
  ASSERT_TRUE(vm_.UpdateModificationsFromModel("model_f0_mean", {150.0f, 0.0f},
                                               &modulated));
  // Frame 100 is 0.5 s, before the stretch, so it keeps the neutral value.
  EXPECT_FLOAT_EQ(modulated["f0"][100], 1.0f);
  EXPECT_NEAR(modulated["f0"][300], 1.5f, 1e-4);
  EXPECT_FLOAT_EQ(modulated["f0"][396], 1.0f);  // end frame excluded
  // Duration model: 0.2 s stretch to 250 ms.
  sp.start_time_ = 1.0f;
  // The target duration is in milliseconds: 250 ms over a stretch of 200 ms gives 1.25. Frame 210
  // is 1.05 s, inside the stretch.
  sp.end_time_ = 1.2f;
  ASSERT_TRUE(vm_.UpdateModificationsFromModel("model_dur_mean", {250.0f, 0.0f},
                                               &modulated));
  EXPECT_NEAR(modulated["dur"][210], 1.25f, 1e-4);
  // One name lacks a model type, one has a part too many, and one asks for a factor that has no
  // model.
  for (const char* name : {"model_f0", "model_f0_mean_x", "model_power_mean"}) {
    EXPECT_FALSE(
        vm_.UpdateModificationsFromModel(name, {150.0f, 1.0f}, &modulated))
        << name;
  }
  // CopyCat describes a pitch contour and is not accepted as a duration model.
  EXPECT_FALSE(vm_.UpdateModificationsFromModel("model_dur_CopyCat",
                                                {250.0f, 1.0f}, &modulated));
}

TEST_F(FactorContourTest, LimitsOfContours) {
  TreeMap params;
  vm_.set_voicemod_params(&params);
  // Values set directly here apply to the multiplying factors by default; a nested set named after
  // a factor overrides them for that factor.
  TreeMap* constrains = Set(&params, "constrains");
  SetFloat(constrains, "max_factor", 1.5f);
  SetFloat(constrains, "min_factor", 0.5f);
  constrains->Set("companding", new Val(Val::MakeString("linear")));
  // Despite its name, this variable holds the limits of "power". The "f0" contour below runs on
  // the shared defaults.
  TreeMap* f0 = Set(constrains, "power");
  f0->Set("companding", new Val(Val::MakeString("log")));
  SetFloat(f0, "max_factor", 2.0f);
  TreeMap* dur = Set(constrains, "dur");
  // Clipping cuts single values at the limits, whereas companding shrinks the whole contour.
  // "none" turns off the inherited linear companding for this factor.
  dur->Set("clipping", new Val(Val::MakeBool(true)));
  dur->Set("companding", new Val(Val::MakeString("none")));
  FactorContours contours = {
      {"f0", {0.8f, 2.0f}},
      {"power", {0.9f, 4.0f}},
      {"dur", {0.2f, 1.0f, 3.0f}},
      {"speed", {0.9f, 1.2f}},
      // Adding factors are not held to the multiplying defaults.
      {"jitter", {0.0f, 0.1f}},
      {"shimmer", {0.0f, 0.1f}},
      // A contour reaching 0 is not companded in the log domain.
      {"volume", {0.0f, 3.0f}},
  };
  Set(constrains, "volume")->Set("companding", new Val(Val::MakeString("log")));
  vm_.ApplyModificationFactorConstraints(&contours);
  // Linear companding scales distances from 1 so that the extreme meets its limit. 2.0 must become
  // 1.5, which halves the distances, and 0.8 therefore moves to 0.9.
  EXPECT_NEAR(contours["f0"][0], 0.9f, 1e-6);
  EXPECT_NEAR(contours["f0"][1], 1.5f, 1e-6);
  // In the log domain 4 is brought to 2 by halving its logarithm.
  EXPECT_NEAR(contours["power"][1], 2.0f, 1e-5);
  EXPECT_EQ(contours["dur"], (std::vector<float>{0.5f, 1.0f, 1.5f}));
  // Both values already lie between 0.5 and 1.5, so companding leaves them as they are.
  EXPECT_EQ(contours["speed"], (std::vector<float>{0.9f, 1.2f}));
  EXPECT_EQ(contours["jitter"], (std::vector<float>{0.0f, 0.1f}));
  EXPECT_EQ(contours["shimmer"], (std::vector<float>{0.0f, 0.1f}));
  EXPECT_EQ(contours["volume"], (std::vector<float>{0.0f, 3.0f}));
}

// --- Advanced instructions and propagation.

TEST(AdvancedInstructionsTest, RateCommandsAndSpansMove) {
  LinguisticUtterance utt;
  testutil::BuildUtterance("h e | l ou", &utt);
  AddUnits(&utt, 800, 1600, 1599, 100.0f);
  TreeMap params;
  // The base rate against which the rates inside spans are measured.
  SetInt(&params, "words_per_minute", 150);
  VoiceModificationInterface vm;
  vm.set_voicemod_params(&params);
  LinguisticItem* word0 = utt.Word()->GetItem(0);
  LinguisticItem* word1 = utt.Word()->GetItem(1);
  SetInt(Set(Set(word0, "voicemod"), "span_0"), "words_per_minute", 180);
  // "end" is given as a set here, not as a flag, and it moves to the phonemes together with the
  // span.
  Set(Set(Set(word1, "voicemod"), "span_0"), "end")
      ->Set("x", new Val(Val::MakeInt(1)));
  SetFloat(Set(Set(word1, "voicemod"), "command"), "pause", 0.3f);
  // Translation comes first because it reads the spans on the words, and relocation takes them
  // away.
  ASSERT_TRUE(vm.TranslateAdvancedVoicemodInstructions(utt.Word()));
  const TreeMap* span = word0->GetPath("voicemod.span_0")->AsFeats();
  EXPECT_FALSE(span->Contains("words_per_minute"));
  // 180 / 150 = 1.2, held from 1 % to 99 % of the span.
  EXPECT_EQ(List(*span, "dur"), (std::vector<float>{0.01f, 1.2f, 0.99f, 1.2f}));
  vm.RelocateVoicemodCommands(utt.Word());
  vm.RelocateVoicemodSpans(utt.Word());
  // Once the commands and spans have moved out, the emptied "voicemod" sets are removed from the
  // words too.
  EXPECT_FALSE(word0->Contains("voicemod"));
  EXPECT_FALSE(word1->Contains("voicemod"));
  // The command of the second word lands on the unit of its last phoneme, which is also the last
  // unit of the utterance.
  EXPECT_TRUE(
      utt.Specification()->tail()->ContainsPath("voicemod_command.pause"));
  // The settings of a span go to the first phoneme of their word and "end" to the last phoneme of
  // the closing word. CollectModificationSpans takes the span's start and end from these.
  EXPECT_TRUE(
      utt.Phoneme()->GetItem(0)->ContainsPath("voicemod_span.span_0.dur"));
  EXPECT_TRUE(
      utt.Phoneme()->GetItem(3)->ContainsPath("voicemod_span.span_0.end"));
  EXPECT_FALSE(
      utt.Phoneme()->GetItem(0)->ContainsPath("voicemod_span.span_0.end"));

  // Without a settings tree there is no base rate to compare 180 with, so the translation fails.
  vm.set_voicemod_params(nullptr);
  SetInt(Set(Set(word0, "voicemod"), "span_1"), "words_per_minute", 180);
  EXPECT_FALSE(vm.TranslateAdvancedVoicemodInstructions(utt.Word()));
}

TEST(PropagationTest, EachItemSampledOverItsOwnTimeAndReplacedOnRerun) {
  LinguisticStream spec;
  for (int i = 0; i < 2; ++i) {
    LinguisticItem* item = spec.AppendItem();
    // Each item lasts 0.022 s, so it is sampled at 0, 5, 10, 15 and 20 ms: five values.
    SetFloat(item, "val_duration_left", 0.01f);
    SetFloat(item, "val_duration_right", 0.012f);
  }
  VoiceModificationInterface vm;
  const FactorContours contours = {{"f0", {1.0f, 2.0f, 3.0f}}};
  // The second run must replace the lists; if it appended, the size would grow to ten.
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(vm.PropagateModificationFactorsToSpecificationStream(
        contours, kFactorSamplingStep, &spec));
    const std::vector<float> first =
        spec.head()->GetPath("voicemod_factors.f0")->AsFloatList();
    ASSERT_EQ(first.size(), 5u);
    EXPECT_FLOAT_EQ(first[0], 1.0f);
    EXPECT_NEAR(first[1], 2.0f, 1e-5);
    // The contour ends at 0.010 s, so the sample at 0.020 s takes its last value.
    EXPECT_FLOAT_EQ(first[4], 3.0f);
    EXPECT_EQ(spec.tail()->GetPath("voicemod_factors.f0")->AsFloatList().size(),
              5u);
  }
}

// --- The driver.

TEST(VoicemodDriverTest, CompilesFactorsOntoTheUnits) {
  LinguisticUtterance utt;
  testutil::BuildUtterance("sil | h e | l ou | sil", &utt);
  AddUnits(&utt, 800, 1600, 1599, 100.0f);
  SetList(Set(utt.Word()->GetItem(1), "voicemod"), "f0", {0.5f, 1.5f});
  auto audio = std::make_unique<AudioCollection>(new GeometryResource(16000));
  TreeMap settings;
  // The rate is set only in the engine's settings. Finding it on the utterance afterwards shows
  // that the two sets were merged there.
  SetInt(Set(&settings, "voicemod"), "words_per_minute", 150);
  VoiceModificationInterface vm;
  ASSERT_TRUE(vm.Initialize(audio.get(), "path_0", &settings, &utt));
  EXPECT_TRUE(utt.features()->ContainsPath("voicemod.words_per_minute"));
  float highest = 0.0f;
  int items = 0;
  for (LinguisticItem* s = utt.Specification()->head(); s; s = s->next()) {
    const std::vector<float>& f0 =
        s->GetPath("voicemod_factors.f0")->AsFloatList();
    // 0.1 s sampled every 5 ms (the far end only when the running sum
    // reaches it).
    EXPECT_GE(f0.size(), 20u);
    EXPECT_LE(f0.size(), 21u);
    // Interpolation stays between the knots, so the highest sample over the units is the requested
    // factor, 1.5.
    for (float v : f0) highest = std::max(highest, v);
    ++items;
  }
  EXPECT_EQ(items, 6);
  EXPECT_FLOAT_EQ(highest, 1.5f);
  // The leading silence lies outside the modified word and stays neutral.
  EXPECT_FLOAT_EQ(utt.Specification()
                      ->head()
                      ->GetPath("voicemod_factors.f0")
                      ->AsFloatList()[0],
                  1.0f);
}

TEST(VoicemodDriverTest, NothingToModifyAndFailingSteps) {
  auto audio = std::make_unique<AudioCollection>(new GeometryResource(16000));
  TreeMap settings;
  // An empty "voicemod" set is present but asks for no change.
  Set(&settings, "voicemod");
  VoiceModificationInterface vm;
  {
    LinguisticUtterance utt;
    testutil::BuildUtterance("h e", &utt);
    AddUnits(&utt, 800, 1600, 1599, 100.0f);
    EXPECT_FALSE(vm.Initialize(audio.get(), "path_0", &settings, &utt));
    // The run ends before the duration step, so the specification keeps no trace of it.
    EXPECT_FALSE(utt.Specification()->head()->Contains("val_duration_left"));
  }
  {
    // Utterance settings win over the engine's.
    LinguisticUtterance utt;
    testutil::BuildUtterance("h e", &utt);
    AddUnits(&utt, 800, 1600, 1599, 100.0f);
    TreeMap on;
    Set(&on, "voicemod")
        ->Set("output_diagnostics", new Val(Val::MakeBool(true)));
    Set(utt.features(), "voicemod")
        ->Set("output_diagnostics", new Val(Val::MakeBool(false)));
    // Switching diagnostics on or off asks for no change of the voice, so the result is false;
    // what counts is whose flag was kept.
    EXPECT_FALSE(vm.Initialize(audio.get(), "path_0", &on, &utt));
    EXPECT_FALSE(vm.output_diagnostics());
  }
  {
    // A factor list that cannot be read fails the whole preparation.
    LinguisticUtterance utt;
    testutil::BuildUtterance("h e | a", &utt);
    AddUnits(&utt, 800, 1600, 1599, 100.0f);
    // The third value is a time without a factor.
    SetList(Set(utt.Word()->GetItem(0), "voicemod"), "f0", {0.5f, 1.5f, 0.7f});
    EXPECT_FALSE(vm.Initialize(audio.get(), "path_0", &settings, &utt));
  }
  {
    // An utterance shorter than one factor step is refused.
    LinguisticUtterance utt;
    testutil::BuildUtterance("a", &utt);
    // 20 samples at 16 kHz are 1.25 ms, less than the 5 ms of one factor step.
    AddUnits(&utt, 10, 20, 19, 100.0f);
    SetList(Set(utt.Word()->GetItem(0), "voicemod"), "f0", {0.5f, 1.5f});
    EXPECT_FALSE(vm.Initialize(audio.get(), "path_0", &settings, &utt));
  }
}

TEST(VoicemodDriverTest, RandomVariationsRepeatPerUtterance) {
  auto audio = std::make_unique<AudioCollection>(new GeometryResource(16000));
  VoiceModificationInterface vm;
  std::vector<float> results[2];
  // Both runs use the same object, which must restart its generator for each utterance; otherwise
  // the second would go on from the state left by the first.
  for (int run = 0; run < 2; ++run) {
    LinguisticUtterance utt;
    testutil::BuildUtterance("h e | l ou", &utt);
    AddUnits(&utt, 800, 1600, 1599, 100.0f);
    SetList(Set(utt.Word()->GetItem(0), "voicemod"), "random_f0",
            {0.0f, 5.0f, 1.0f, 5.0f});
    // With null engine settings the utterance must hold a "voicemod" set itself, even an empty
    // one, because CollectVoicemodParams returns null when neither side has one.
    Set(utt.features(), "voicemod");
    ASSERT_TRUE(vm.Initialize(audio.get(), "path_0", nullptr, &utt));
    // Item 1 is the unit of "e", the second phoneme of the word that carries the random setting.
    results[run] = utt.Specification()
                       ->GetItem(1)
                       ->GetPath("voicemod_factors.f0")
                       ->AsFloatList();
  }
  EXPECT_EQ(results[0], results[1]);
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
