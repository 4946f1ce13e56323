#include "zovoru/tts/engine/base/message_copy.h"

#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"
#include "zovoru/vrella3/resource/resource.pb.h"

namespace zovoru {
namespace tts {
namespace {

// An utterance with lists of every kind: of strings, of messages that hold
// lists of strings or messages themselves (syllables, half of the words),
// of messages of types that may hold such lists but do not (tokens, the
// other words), of messages of a type that holds only numbers and strings
// (phonemes), of numbers; singular
// messages, strings and bytes; a field the schema does not know.
Utterance FullUtterance() {
  Utterance utterance;
  utterance.set_id(17);
  utterance.set_filename("a file name long enough to be on the heap");
  for (int i = 0; i < 60; ++i) {
    utterance.add_segmenter_output("segment " + std::to_string(i) +
                                   std::string(40, 'a' + i % 26));
  }
  LinguisticStructure* linguistic = utterance.mutable_linguistic();
  for (int i = 0; i < 60; ++i) {
    Token* token = linguistic->add_tokens();
    token->set_name("token " + std::string(30, 'b' + i % 20));
    Word* word = linguistic->add_words();
    word->set_id("word " + std::to_string(i));
    word->set_spelling(std::string(30, 'c' + i % 20));
    // Half of the words with a list in a message of theirs, half with that
    // message and no list.
    Syntax* syntax = word->mutable_syntax();
    if (i % 2 == 0)
      syntax->add_pendrell_analyzer_features(std::string(30, 'f'));
    Syllable* syllable = linguistic->add_syllables();
    syllable->set_name(std::string(24, 's'));
    for (int j = 0; j < 3; ++j) syllable->add_contours()->set_value(j * 0.5f);
    Phoneme* phoneme = linguistic->add_phonemes();
    phoneme->set_name(std::string(20, 'p'));
    for (int j = 0; j < 8; ++j) phoneme->add_aligner_state_boundaries(j);
  }
  utterance.mutable_audio()->set_samples(std::string(4000, '\x7f'));
  utterance.mutable_sentence()->add_say()->set_text(std::string(100, 't'));
  utterance.mutable_unknown_fields()->AddLengthDelimited(999999,
                                                         std::string(50, 'u'));
  return utterance;
}

// The copies agree with the library's, field for field, and a merge into a
// message that holds fields of its own appends its lists and replaces its
// singular fields as the library's merge does.
TEST(MessageCopyTest, CopiesAndMergesAsTheLibraryDoes) {
  const Utterance from = FullUtterance();
  Utterance copy;
  copy.set_id(3);
  copy.add_segmenter_output("dropped");
  CopyOwningEachPart(from, &copy);
  EXPECT_EQ(copy.SerializeAsString(), from.SerializeAsString());
  EXPECT_EQ(OwningCopy(from)->SerializeAsString(), from.SerializeAsString());

  Utterance merged;
  merged.set_id(3);
  merged.set_filename("kept? no, replaced");
  merged.add_segmenter_output("first");
  merged.mutable_linguistic()->add_words()->set_id("first word");
  merged.mutable_voice_params()->set_speaker("kept");
  Utterance expected = merged;
  expected.MergeFrom(from);
  MergeOwningEachPart(from, &merged);
  EXPECT_EQ(merged.SerializeAsString(), expected.SerializeAsString());
  EXPECT_EQ(merged.segmenter_output(0), "first");
  EXPECT_EQ(merged.linguistic().words_size(), 61);
}

// A copy that an allocation fails halfway, wherever it fails (the load
// account's bound refusing it at points all along the copy), throws the
// failure and leaves nothing behind, and its target holds what it held
// before (empty, when its type is known by the base type only): the copy
// into a message (CopyOwningEachPart, of the type or of its base), the
// merge into one (MergeOwningEachPart), and the copy made new
// (OwningCopy).
TEST(MessageCopyTest, ACopyThatFailsHalfwayLeavesNothingOwnedByNobody) {
  const Utterance from = FullUtterance();
  // What the first exception loads made outside the accounts.
  try {
    throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
  }
  Utterance held;
  held.set_filename("held before the copy, long enough for the heap");
  held.mutable_linguistic()->add_words()->set_id(std::string(40, 'w'));
  enum Road { kInto, kIntoBase, kMerge, kMergeBase, kNew };
  // The copy made new, kept until its load's count is read.
  std::unique_ptr<Utterance> made;
  const auto copy = [&](Road road, Utterance* target) {
    const google::protobuf::Message& base_from = from;
    switch (road) {
      case kInto:
        CopyOwningEachPart(from, target);
        break;
      case kIntoBase:
        CopyOwningEachPart(base_from,
                           static_cast<google::protobuf::Message*>(target));
        break;
      case kMerge:
        MergeOwningEachPart(from, target);
        break;
      case kMergeBase:
        MergeOwningEachPart(base_from,
                            static_cast<google::protobuf::Message*>(target));
        break;
      case kNew:
        made = OwningCopy(from);
        break;
    }
  };
  for (const Road road : {kInto, kIntoBase, kMerge, kMergeBase, kNew}) {
    // Once before it is measured: the first copy of a type known by its
    // base type builds the library's tables of its fields' types.
    {
      Utterance target = held;
      copy(road, &target);
      made.reset();
    }
    int64_t whole = 0;
    {
      Utterance target = held;
      LoadMemoryScope scope(LoadBound::Fixed("a whole copy", int64_t{1} << 30));
      copy(road, &target);
      whole = scope.live_bytes();
      made.reset();
    }
    ASSERT_GT(whole, 0);
    constexpr int kPoints = 40;
    for (int point = 1; point < kPoints; ++point) {
      SCOPED_TRACE(std::to_string(point) + " of road " + std::to_string(road));
      Utterance target = held;
      LoadMemoryScope scope(
          LoadBound::Fixed("the copy", whole * point / kPoints));
      bool failed = false;
      try {
        copy(road, &target);
      } catch (const std::bad_alloc&) {
        failed = true;
      }
      // The load ends before anything is told (its account refuses every
      // allocation until then).
      scope.Close();
      EXPECT_TRUE(failed);
      EXPECT_EQ(scope.live_bytes(), 0);
      // One of a message known by its base type leaves it empty.
      const bool of_base = road == kIntoBase || road == kMergeBase;
      EXPECT_EQ(target.SerializeAsString(),
                of_base ? std::string() : held.SerializeAsString());
    }
  }
}

// Work of the library inside an allocation log that is the first use of
// its types (a parse, which builds their tables and asks the library's
// factory for each type it makes) and then fails, into a message of a type
// known here or by its base type only: the tables are built before the log
// opens, so that the log frees none of them, and the types are whole after
// it. Each road runs in a process of its own, in which its parse is the
// first use of the types.
TEST(MessageCopyTest, WorkThatFailsOnTheFirstUseOfItsTypesLeavesThemWhole) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Messages of types of several files, lists and singular ones.
  constexpr char kText[] = R"pb(
    sentence { say { text: "Hi there" } }
    voice_params { speaker: "anna" }
    linguistic {
      tokens { name: "Hi" }
      words {
        id: "w"
        syntax { pendrell_analyzer_features: "f" }
      }
      syllables { contours { value: 0.5 } }
      phonemes { name: "p" aligner_state_boundaries: 3 }
    }
    audio { samples: "x" }
  )pb";
  const auto parse = [&](google::protobuf::Message* into) {
    if (!google::protobuf::TextFormat::ParseFromString(kText, into)) {
      std::exit(2);
    }
  };
  for (const bool of_base : {false, true}) {
    SCOPED_TRACE(of_base ? "of the base type" : "of the type");
    EXPECT_EXIT(
        {
          // A lock the library left held ends the process, not the test.
          alarm(60);
          Utterance target;
          try {
            const auto parse_and_fail = [&](google::protobuf::Message* into) {
              parse(into);
              throw std::bad_alloc();
            };
            if (of_base) {
              FillOwningEachPart(
                  static_cast<google::protobuf::Message*>(&target),
                  parse_and_fail);
            } else {
              FillOwningEachPart(
                  &target, [&](Utterance* into) { parse_and_fail(into); });
            }
          } catch (const std::bad_alloc&) {
          }
          // The heap's free blocks taken again and written over: what the
          // library still held of them would now read other bytes.
          std::vector<std::string> taken;
          for (int k = 0; k < 20000; ++k) taken.emplace_back(8 + k % 160, '~');
          Utterance parsed;
          parse(&parsed);
          FillOwningEachPart(&target, [&](Utterance* into) { parse(into); });
          std::exit(target.SerializeAsString() == parsed.SerializeAsString() &&
                            parsed.linguistic()
                                    .words(0)
                                    .syntax()
                                    .pendrell_analyzer_features_size() == 1
                        ? 0
                        : 3);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// Work inside an allocation log that fails, where it is the first use of a
// type's tables: a type linked there (LinkFieldTypes inside the log, as a
// parse's finder links the type it finds), or a message read there by the
// library's reflection (a print, which hands out the empty set of unknown
// fields of a message that has none). What is built enters no log: once
// the heap's freed blocks are taken again, a parse and a print of messages
// of the types find their tables whole. Each row runs in a process of its
// own, in which its work is the first use of the types.
TEST(MessageCopyTest, TablesFirstBuiltInsideAFailedLogStayWhole) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr char kDefinition[] =
      "name: \"n\"\nclassname: \"c\"\nparams {\n  "
      "[vrella.PrefetchParams.id] {\n    prefetch: true\n  }\n}\n";
  const struct {
    const char* name;
    std::function<void(Utterance*)> work;
  } kWork[] = {
      {"a type linked",
       [](Utterance*) {
         LinkFieldTypes(vrella::ResourceDef::default_instance());
       }},
      {"a message printed",
       [](Utterance* into) {
         std::string text;
         google::protobuf::TextFormat::PrintToString(*into, &text);
       }},
  };
  for (const auto& work : kWork) {
    SCOPED_TRACE(work.name);
    EXPECT_EXIT(
        {
          // A lock the library left held ends the process, not the test.
          alarm(60);
          Utterance target;
          try {
            FillOwningEachPart(&target, [&](Utterance* into) {
              work.work(into);
              throw std::bad_alloc();
            });
          } catch (const std::bad_alloc&) {
          }
          // The heap's free blocks taken again and written over, each
          // byte another: what the library still held of them would now
          // read other bytes (pointers to nowhere).
          std::vector<std::string> taken;
          for (int k = 0; k < 20000; ++k) {
            taken.emplace_back(8 + k % 160, '\0');
            for (size_t i = 0; i < taken.back().size(); ++i) {
              taken.back()[i] = static_cast<char>(k + 13 * i);
            }
          }
          vrella::ResourceDef definition;
          FillOwningEachPart(&definition, [&](vrella::ResourceDef* into) {
            if (!google::protobuf::TextFormat::ParseFromString(kDefinition,
                                                               into)) {
              std::exit(2);
            }
          });
          std::string printed;
          google::protobuf::TextFormat::PrintToString(definition, &printed);
          std::exit(printed == kDefinition &&
                            definition.params()
                                .GetExtension(vrella::PrefetchParams::id)
                                .prefetch()
                        ? 0
                        : 3);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
