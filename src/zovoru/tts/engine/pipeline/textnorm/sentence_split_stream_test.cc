#include "zovoru/tts/engine/pipeline/textnorm/sentence_split_stream.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stages_testutil.h"
#include "zovoru/vrella3/core/res.h"

namespace zovoru {
namespace tts {
namespace {

using stage_testing::StagePipeline;
using ::testing::ElementsAre;

const char kDefinition[] = R"(
  stream { name: "input" classname: "DataQueueStream" }
  stream { name: "sentences" classname: "SentenceSplitStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {} } }
  connect { from: "input" to: "sentences" }
)";

// An utterance as tokenization leaves it for a text of words and
// punctuation separated by blanks (one say element): a phrase-break frame,
// a token per word or mark with its text positions, the closing frame.
// Marks: "." "!" "?" ask for a long pause, "," for a short one, '"' for
// none.
Utterance Tokenized(const std::string& text) {
  Utterance utterance;
  utterance.set_id(42);
  utterance.mutable_sentence()->add_say()->set_text(text);
  auto* tokens = utterance.mutable_linguistic()->mutable_tokens();
  auto frame = [tokens]() {
    Token* token = tokens->Add();
    token->mutable_links()->set_own_index(tokens->size() - 1);
    token->set_type(Token::PUNCT);
    token->set_name("");
    token->set_phrase_break(true);
  };
  frame();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    for (size_t i = start; i < end;) {
      const char c = text[i];
      const bool mark =
          c == '.' || c == '!' || c == '?' || c == ',' || c == '"';
      size_t stop = i + 1;
      if (!mark) {
        while (stop < end &&
               std::string(".!?,\"").find(text[stop]) == std::string::npos) {
          ++stop;
        }
      }
      Token* token = tokens->Add();
      token->mutable_links()->set_own_index(tokens->size() - 1);
      token->set_name(text.substr(i, stop - i));
      token->set_start_index(i);
      token->set_end_index(stop - 1);
      token->mutable_links()->set_parent(0);
      if (mark) {
        token->set_type(Token::PUNCT);
        token->set_pause_length(c == ','   ? Token::PAUSE_SHORT
                                : c == '"' ? Token::PAUSE_NONE
                                           : Token::PAUSE_LONG);
      } else {
        token->set_type(Token::WORD);
      }
      i = stop;
    }
    start = end + 1;
  }
  frame();
  return utterance;
}

// The names of an utterance's tokens, frames as "|".
std::string Names(const Utterance& utterance) {
  std::string names;
  for (const Token& token : utterance.linguistic().tokens()) {
    if (!names.empty()) names += " ";
    names += token.phrase_break() ? "|" : token.name();
  }
  return names;
}

std::vector<Utterance> Split(const std::vector<Utterance>& input,
                             std::vector<int>* statuses = nullptr) {
  StagePipeline pipeline;
  const Res res = pipeline.Build(kDefinition);
  EXPECT_TRUE(res.ok()) << res.message() << pipeline.log();
  if (!res.ok()) return {};
  return pipeline.Run(input, "sentences", statuses, /*to_end=*/true);
}

TEST(SentenceSplitStreamTest, EachSentenceBecomesAnUtteranceOfItsOwn) {
  const struct {
    std::string text;
    std::vector<std::string> names;  // of each utterance's tokens
  } kCases[] = {
      {"One two. Three four! Five?",
       {"| One two . |", "| Three four ! |", "| Five ? |"}},
      // A closing quote stays with the sentence it closes.
      {"He said \"go.\" Then stop.",
       {"| He said \" go . \" |", "| Then stop . |"}},
      // A text without a last sentence end keeps its tail.
      {"Done. and then", {"| Done . |", "| and then |"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const Utterance input = Tokenized(c.text);
    std::vector<int> statuses;
    const std::vector<Utterance> output = Split({input}, &statuses);
    ASSERT_EQ(output.size(), c.names.size());
    // Handed out one per read, then the end of the stream.
    EXPECT_EQ(statuses.size(), output.size() + 1);
    EXPECT_EQ(statuses.back(), vrella::END_OF_STREAM);
    int token = 1;  // past the input's opening frame
    for (size_t i = 0; i < output.size(); ++i) {
      EXPECT_EQ(Names(output[i]), c.names[i]);
      EXPECT_EQ(output[i].sentence().DebugString(),
                input.sentence().DebugString());
      EXPECT_EQ(output[i].id(), 42u);
      // The tokens are those of the input, text positions unchanged, each
      // with its index in its own utterance.
      const auto& tokens = output[i].linguistic().tokens();
      for (int t = 0; t < tokens.size(); ++t) {
        EXPECT_EQ(tokens.Get(t).links().own_index(), t);
      }
      for (int t = 1; t + 1 < tokens.size(); ++t, ++token) {
        Token expected = input.linguistic().tokens(token);
        expected.mutable_links()->set_own_index(t);
        EXPECT_EQ(tokens.Get(t).DebugString(), expected.DebugString());
      }
    }
    EXPECT_EQ(token, input.linguistic().tokens_size() - 1);
  }
}

TEST(SentenceSplitStreamTest, OneSentenceAndWordsPassUnchanged) {
  Utterance one = Tokenized("Just one sentence.");
  Utterance with_words = Tokenized("One. Two.");
  with_words.mutable_linguistic()->add_words()->set_spelling("one");
  const std::vector<Utterance> output = Split({one, with_words});
  ASSERT_EQ(output.size(), 2u);
  EXPECT_EQ(output[0].DebugString(), one.DebugString());
  EXPECT_EQ(output[1].DebugString(), with_words.DebugString());
}

TEST(SentenceSplitStreamTest, UtteranceMarkedForPlaybackIsNotSplit) {
  Utterance marked = Tokenized("One. Two.");
  marked.mutable_playback_data()->set_status(
      PlaybackData::PLAYBACK_USING_OTHER_UTTERANCE);
  const std::vector<Utterance> output = Split({marked});
  ASSERT_EQ(output.size(), 1u);
  EXPECT_EQ(output[0].SerializeAsString(), marked.SerializeAsString());
}

TEST(SentenceSplitStreamTest, DiagnosticsGoWithTheFirstSentence) {
  Utterance input = Tokenized("One. Two.");
  input.mutable_diagnostics();
  const std::vector<Utterance> output = Split({input});
  ASSERT_EQ(output.size(), 2u);
  EXPECT_TRUE(output[0].has_diagnostics());
  EXPECT_FALSE(output[1].has_diagnostics());
}

// Runs without a sentence end are cut into bounded pieces, after a pause
// where the second half of the piece has one, and nothing is lost.
TEST(SentenceSplitStreamTest, LongRunsWithoutSentenceEndsAreCut) {
  const struct {
    const char* name;
    std::string text;
    bool cut_at_commas;
  } kCases[] = {
      {"commas", "", true},
      {"no pauses", "", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string text;
    for (int i = 0; i < 400; ++i) {
      if (!text.empty()) text += " ";
      text += "w" + std::to_string(i % 10);
      if (c.cut_at_commas && i % 7 == 6) text += ",";
    }
    const Utterance input = Tokenized(text);
    const std::vector<Utterance> output = Split({input});
    ASSERT_GT(output.size(), 4u);
    std::string joined;
    for (size_t i = 0; i < output.size(); ++i) {
      const auto& tokens = output[i].linguistic().tokens();
      EXPECT_LE(tokens.size(), SentenceSplitStream::kMaxPieceTokens + 2);
      ASSERT_GT(tokens.size(), 2);
      EXPECT_TRUE(tokens.Get(0).phrase_break());
      EXPECT_TRUE(tokens.Get(tokens.size() - 1).phrase_break());
      if (c.cut_at_commas && i + 1 < output.size()) {
        EXPECT_EQ(tokens.Get(tokens.size() - 2).name(), ",");
      }
      const std::string names = Names(output[i]);
      joined += names.substr(1, names.size() - 2);
    }
    const std::string all = Names(input);
    std::string expected = all.substr(1, all.size() - 2);
    // Each piece adds a blank at either end of its names.
    std::string squeezed;
    for (size_t i = 0; i < joined.size(); ++i) {
      if (joined[i] == ' ' && !squeezed.empty() && squeezed.back() == ' ') {
        continue;
      }
      squeezed += joined[i];
    }
    EXPECT_EQ(squeezed, expected);
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
