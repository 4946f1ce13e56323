// The stages that copy the record they are handed (into a record of their
// own, into an event, into the other kind of utterance) leave nothing
// behind when an allocation of the copy fails halfway. Beside the stages on
// Kelvo2 records, whose library holds the others too.
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "gtest/gtest.h"
#include "zovoru/kelvo2/arch/item.pb.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/tts/engine/pipeline/core/utterance_updating_stream.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"
#include "zovoru/vrella3/core/params.pb.h"
#include "zovoru/vrella3/core/registry.h"
#include "zovoru/vrella3/pipeline/message_object.h"
#include "zovoru/vrella3/pipeline/scripted_stream_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using vrella::MessageObject;
using vrella::Object;
using vrella::testing::ScriptedStream;

// An utterance of many words, each with lists of its own (the analyzers'
// features), its tokens, syllables with their contours and phonemes.
Utterance LargeUtterance() {
  Utterance utterance;
  utterance.set_id(5);
  utterance.mutable_sentence()->add_say()->set_text(std::string(200, 'x'));
  LinguisticStructure* linguistic = utterance.mutable_linguistic();
  constexpr int kWords = 40;
  for (int i = 0; i < kWords; ++i) {
    Token* token = linguistic->add_tokens();
    token->set_name("token" + std::to_string(i));
    token->mutable_links()->set_own_index(i);
    token->mutable_links()->set_first_child(i);
    token->mutable_links()->set_last_child(i);
    Word* word = linguistic->add_words();
    word->set_id("word" + std::to_string(i));
    word->set_spelling(std::string(30, 'a' + i % 26));
    word->mutable_links()->set_own_index(i);
    word->mutable_links()->set_parent(i);
    for (int f = 0; f < 3; ++f) {
      word->mutable_syntax()->add_pendrell_analyzer_features(
          "feature " + std::to_string(f) + std::string(30, 'f'));
    }
    Syllable* syllable = linguistic->add_syllables();
    syllable->set_name(std::string(20, 's'));
    syllable->mutable_links()->set_own_index(i);
    syllable->mutable_links()->set_parent(i);
    for (int c = 0; c < 3; ++c) syllable->add_contours()->set_value(c);
    Phoneme* phoneme = linguistic->add_phonemes();
    phoneme->set_name("ph");
    phoneme->mutable_links()->set_own_index(i);
    phoneme->mutable_links()->set_parent(i);
  }
  for (int i = 0; i < 20; ++i) {
    utterance.add_segmenter_output(std::string(40, 'o'));
  }
  return utterance;
}

kelvo::UtteranceP LargeKelvo2Utterance() {
  kelvo::UtteranceP record;
  record.set_id(5);
  for (int i = 0; i < 40; ++i) {
    kelvo::Token* token = record.add_tokens();
    token->set_name("token" + std::to_string(i));
    for (int h = 0; h < 3; ++h) {
      token->add_homograph("homograph " + std::string(30, 'h'));
    }
    kelvo::Word* word = record.add_words();
    word->set_id("word" + std::to_string(i));
    word->set_spelling(std::string(30, 'a' + i % 26));
    record.add_phonemes()->set_name("ph");
  }
  return record;
}

// An updating stage whose update changes nothing: what the stage's copy of
// its input takes is all it takes.
class KeepingStream : public UtteranceUpdatingStream {
 public:
  using UtteranceUpdatingStream::Init;
  Res Init(const ResourceReferenceParams& /*refs*/) override { return Res(); }
  bool UpdateUtterance(Utterance* /*utterance*/) override { return true; }
};

std::shared_ptr<vrella::InputStream> Registered(const std::string& name) {
  std::shared_ptr<vrella::InputStream> stream;
  EXPECT_TRUE(vrella::ObjectRegistry::Instantiate(name, &stream).ok()) << name;
  if (stream != nullptr) {
    stream->set_name(name);
    EXPECT_EQ(stream->Init(vrella::Params()).code(), 0);
  }
  return stream;
}

std::shared_ptr<vrella::InputStream> Keeping() {
  auto stream = std::make_shared<KeepingStream>();
  stream->set_name("keeping");
  vrella::Params params;
  params.MutableExtension(ResourceReferenceParams::id);
  EXPECT_EQ(stream->Init(params).code(), 0);
  return stream;
}

// Each stage, made as a pipeline makes it, reads its one large record with
// the load's bound refusing an allocation at points all along the read:
// whatever the read made is gone once the stage and what it handed on are,
// and the read that fails throws the failure (or tells it). A read that is
// not bounded makes the stage's output.
TEST(StageCopiesTest, AReadThatAnAllocationStopsLeavesNothingBehind) {
  const std::shared_ptr<const Object> utterance =
      std::make_shared<const MessageObject<Utterance>>(
          std::make_unique<Utterance>(LargeUtterance()));
  const std::shared_ptr<const Object> record =
      std::make_shared<const MessageObject<kelvo::UtteranceP>>(
          std::make_unique<kelvo::UtteranceP>(LargeKelvo2Utterance()));
  const struct {
    const char* name;
    std::function<std::shared_ptr<vrella::InputStream>()> make;
    std::shared_ptr<const Object> input;
  } kStages[] = {
      {"an updating stage", Keeping, utterance},
      {"UtteranceToEventStream",
       [] { return Registered("UtteranceToEventStream"); }, utterance},
      {"NewUtteranceToKelvo2ConverterStream",
       [] { return Registered("NewUtteranceToKelvo2ConverterStream"); },
       utterance},
      {"Kelvo2UtteranceToEventStream",
       [] { return Registered("Kelvo2UtteranceToEventStream"); }, record},
  };
  // One read of the stage: its status, or 1 when it threw a failed
  // allocation.
  const auto read = [](const std::shared_ptr<vrella::InputStream>& stream,
                       const std::shared_ptr<const Object>& input) {
    auto upstream = std::make_shared<ScriptedStream>();
    upstream->AddObject(input);
    stream->Connect(upstream);
    std::shared_ptr<const Object> out;
    try {
      return stream->Read(&out).code();
    } catch (const std::bad_alloc&) {
      return 1;
    }
  };
  for (const auto& stage : kStages) {
    SCOPED_TRACE(stage.name);
    // A first read makes what the process keeps from its first uses (the
    // types' reflection, the copies' table of them) outside the accounts.
    ASSERT_EQ(read(stage.make(), stage.input), 0);
    int64_t whole = 0;
    {
      auto stream = stage.make();
      LoadMemoryScope scope(LoadBound::Fixed("a whole read", int64_t{1} << 30));
      ASSERT_EQ(read(stream, stage.input), 0);
      whole = scope.peak_bytes();
    }
    ASSERT_GT(whole, 0);
    constexpr int kPoints = 30;
    int failed = 0;
    for (int point = 1; point < kPoints; ++point) {
      SCOPED_TRACE(point);
      int code = 0;
      int64_t left = 0;
      {
        auto stream = stage.make();
        LoadMemoryScope scope(
            LoadBound::Fixed("the read", whole * point / kPoints));
        code = read(stream, stage.input);
        stream.reset();
        // The load ends before anything is told (its account refuses every
        // allocation until then).
        scope.Close();
        left = scope.live_bytes();
      }
      failed += code != 0;
      EXPECT_EQ(left, 0);
    }
    EXPECT_GT(failed, 0);
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
