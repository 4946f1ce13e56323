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
// none. Text positions count from `offset`.
Utterance Tokenized(const std::string& text, uint32 offset = 0) {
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
      token->set_start_index(offset + i);
      token->set_end_index(offset + stop - 1);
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

std::vector<StagePipeline::Marked> SplitMarked(
    const std::vector<StagePipeline::Marked>& input,
    std::vector<int>* statuses = nullptr) {
  StagePipeline pipeline;
  const Res res = pipeline.Build(kDefinition);
  EXPECT_TRUE(res.ok()) << res.message() << pipeline.log();
  if (!res.ok()) return {};
  return pipeline.RunMarked(input, "sentences", statuses, /*to_end=*/true);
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

// The words of a text, `count` of them, from a pattern said again and
// again.
std::string Repeated(const std::string& pattern, int count) {
  std::vector<std::string> words;
  for (size_t start = 0; start < pattern.size();) {
    size_t end = pattern.find(' ', start);
    if (end == std::string::npos) end = pattern.size();
    words.push_back(pattern.substr(start, end - start));
    start = end + 1;
  }
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (!text.empty()) text += " ";
    text += words[i % words.size()];
  }
  return text;
}

// The names of the tokens between the frames of all the utterances, the
// frames left out.
std::string Joined(const std::vector<Utterance>& utterances) {
  std::string joined;
  for (const Utterance& utterance : utterances) {
    for (const Token& token : utterance.linguistic().tokens()) {
      if (token.phrase_break()) continue;
      if (!joined.empty()) joined += " ";
      joined += token.name();
    }
  }
  return joined;
}

// A sentence a person writes, however long, is one utterance as it came.
TEST(SentenceSplitStreamTest, LongSentencesAreNotCut) {
  const std::string kSentences[] = {
      "The committee that met in the old town hall on the first warm "
      "evening of the spring agreed after a long and careful discussion "
      "that the new bridge across the river should be built of stone "
      "rather than of steel because the people of the town wanted it to "
      "last for as long as the old one had stood and to look like the "
      "houses along the bank.",
      Repeated("the men who could see the river should be told", 118) + ".",
      Repeated("w1 w2 w3, w4", SentenceSplitStream::kMinPieceTokens - 30),
  };
  for (const std::string& text : kSentences) {
    SCOPED_TRACE(text);
    const Utterance input = Tokenized(text);
    ASSERT_LE(input.linguistic().tokens_size() - 2,
              SentenceSplitStream::kMinPieceTokens);
    const std::vector<Utterance> output = Split({input});
    ASSERT_EQ(output.size(), 1u);
    EXPECT_EQ(output[0].DebugString(), input.DebugString());
  }
}

// Runs without a sentence end are cut into bounded pieces, none smaller
// than a long sentence but the last, and nothing is lost. Either side of a
// cut has a phrase break with a pause as short as a word gap; the run's
// own ends keep theirs.
TEST(SentenceSplitStreamTest, LongRunsWithoutSentenceEndsAreCut) {
  const struct {
    const char* name;
    bool cut_at_commas;
  } kCases[] = {
      {"commas", true},
      {"no pauses", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string text;
    for (int i = 0; i < 1000; ++i) {
      if (!text.empty()) text += " ";
      text += "w" + std::to_string(i % 10);
      if (c.cut_at_commas && i % 7 == 6) text += ",";
    }
    const Utterance input = Tokenized(text);
    const std::vector<StagePipeline::Marked> marked =
        SplitMarked({{input, UtteranceMarks()}});
    std::vector<Utterance> output;
    for (const auto& entry : marked) output.push_back(entry.utterance);
    ASSERT_GT(output.size(), 4u);
    for (size_t i = 0; i < output.size(); ++i) {
      SCOPED_TRACE(i);
      const UtteranceMarks& marks = marked[i].marks;
      const auto& tokens = output[i].linguistic().tokens();
      EXPECT_LE(tokens.size(), SentenceSplitStream::kMaxPieceTokens + 2);
      if (i + 1 < output.size()) {
        EXPECT_GE(tokens.size(), SentenceSplitStream::kMinPieceTokens + 2);
      }
      ASSERT_GT(tokens.size(), 2);
      const Token& first = tokens.Get(0);
      const Token& last = tokens.Get(tokens.size() - 1);
      EXPECT_TRUE(first.phrase_break());
      EXPECT_TRUE(last.phrase_break());
      EXPECT_EQ(first.has_pause_duration(), i > 0);
      EXPECT_EQ(last.has_pause_duration(), i + 1 < output.size());
      if (i > 0) {
        EXPECT_EQ(first.pause_duration(),
                  SentenceSplitStream::kJoinPauseSeconds);
      }
      // The marks beside a piece tell how many tokens the sentence has on
      // the other side of each cut (the other piece's, less its two frames);
      // the sentence's own start and end tell none.
      EXPECT_EQ(marks.has_tokens_before_cut(), i > 0);
      EXPECT_EQ(marks.tokens_before_cut(),
                i > 0 ? output[i - 1].linguistic().tokens_size() - 2 : 0);
      EXPECT_EQ(marks.has_tokens_after_cut(), i + 1 < output.size());
      EXPECT_EQ(marks.tokens_after_cut(),
                i + 1 < output.size()
                    ? output[i + 1].linguistic().tokens_size() - 2
                    : 0);
      EXPECT_FALSE(marks.has_text_goes_on());
      if (c.cut_at_commas && i + 1 < output.size()) {
        EXPECT_EQ(tokens.Get(tokens.size() - 2).name(), ",");
      }
    }
    EXPECT_EQ(Joined(output), Joined({input}));
  }
}

// The same runs, read in pieces of text that the text goes on after: the
// run is read on across the pieces and cut as before, and the marks of a
// piece that starts at a cut tell the tokens of the piece before it,
// whether that piece was cut in the same piece of text or in the one
// before. The count at a piece's end is that of the run read so far.
TEST(SentenceSplitStreamTest, CutsAcrossPiecesOfTextCarryTheirCounts) {
  for (const int words_per_piece : {50, 170, 400}) {
    SCOPED_TRACE(words_per_piece);
    std::vector<StagePipeline::Marked> input;
    std::vector<Utterance> whole;
    uint32 offset = 0;
    std::string piece;
    for (int i = 0; i < 1000; ++i) {
      if (!piece.empty()) piece += " ";
      piece += "w" + std::to_string(i % 10);
      if (i % 7 == 6) piece += ",";
      if ((i + 1) % words_per_piece == 0 || i == 999) {
        input.push_back({Tokenized(piece, offset), UtteranceMarks()});
        input.back().marks.set_text_goes_on(i < 999);
        whole.push_back(input.back().utterance);
        offset += piece.size() + 1;
        piece.clear();
      }
    }
    const std::vector<StagePipeline::Marked> output = SplitMarked(input);
    ASSERT_GT(output.size(), 4u);
    std::vector<Utterance> utterances;
    for (size_t i = 0; i < output.size(); ++i) {
      SCOPED_TRACE(i);
      const UtteranceMarks& marks = output[i].marks;
      const auto& tokens = output[i].utterance.linguistic().tokens();
      utterances.push_back(output[i].utterance);
      EXPECT_LE(tokens.size(), SentenceSplitStream::kMaxPieceTokens + 2);
      EXPECT_FALSE(marks.has_text_goes_on());
      EXPECT_EQ(marks.has_tokens_before_cut(), i > 0);
      if (i > 0) {
        EXPECT_EQ(marks.tokens_before_cut(),
                  output[i - 1].utterance.linguistic().tokens_size() - 2);
      }
      EXPECT_EQ(marks.has_tokens_after_cut(), i + 1 < output.size());
      if (i + 1 < output.size()) {
        EXPECT_GE(marks.tokens_after_cut(), 1u);
        EXPECT_LE(marks.tokens_after_cut(),
                  output[i + 1].utterance.linguistic().tokens_size() - 2);
      }
      for (const Token& token : tokens) {
        EXPECT_TRUE(token.unknown_fields().empty());
      }
    }
    EXPECT_EQ(Joined(utterances), Joined(whole));
  }
}

// A run too long for one piece is cut at the weakest place a reader would
// breathe at among the piece's last tokens: after a pause, before a
// conjunction or relative pronoun, before a preposition, between other
// words; never between a modal, auxiliary, article or preposition and the
// word it leads to, nor inside a name.
TEST(SentenceSplitStreamTest, RunsAreCutAtTheWeakestPlace) {
  const struct {
    const char* pattern;
    // The words that may follow a cut (any but those after `not_after`,
    // when empty).
    std::vector<std::string> after_cut;
    std::vector<std::string> not_after;
  } kCases[] = {
      {"we saw the boats on the water , they said", {"they"}, {}},
      {"the men could see the boats and the birds", {"and"}, {}},
      {"the boats which the men could see", {"which"}, {}},
      {"the men could see the boats on the water", {"on"}, {}},
      {"they should be told", {"they"}, {}},
      {"met Anna Maria Lopez", {}, {"Anna", "Maria"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pattern);
    const Utterance input = Tokenized(Repeated(c.pattern, 700));
    const std::vector<Utterance> output = Split({input});
    ASSERT_GT(output.size(), 3u);
    for (size_t i = 1; i < output.size(); ++i) {
      SCOPED_TRACE(i);
      const auto& before = output[i - 1].linguistic().tokens();
      ASSERT_GE(before.size(), SentenceSplitStream::kMinPieceTokens + 2);
      const std::string& last = before.Get(before.size() - 2).name();
      const std::string& next = output[i].linguistic().tokens(1).name();
      if (!c.after_cut.empty()) {
        EXPECT_THAT(c.after_cut, ::testing::Contains(next)) << last;
      }
      EXPECT_THAT(c.not_after, ::testing::Not(::testing::Contains(last)))
          << next;
    }
    EXPECT_EQ(Joined(output), Joined({input}));
  }
}

// A piece of a longer text that the text goes on after keeps its
// unfinished sentence for the next piece: the sentence is read on across
// the two, however the text was cut into pieces, and one that the text
// never finishes is handed on at the end.
TEST(SentenceSplitStreamTest, SentencesGoOnAcrossPiecesOfText) {
  const struct {
    std::vector<std::string> pieces;
    std::vector<std::string> names;  // of each utterance's tokens
  } kCases[] = {
      {{"One two. Three four", "five six. Seven"},
       {"| One two . |", "| Three four five six . |", "| Seven |"}},
      {{"a b", "c d", "e. f."}, {"| a b c d e . |", "| f . |"}},
      {{"Done.", "Next one."}, {"| Done . |", "| Next one . |"}},
      {{"x y"}, {"| x y |"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pieces[0]);
    std::vector<StagePipeline::Marked> input;
    uint32 offset = 0;
    for (const std::string& piece : c.pieces) {
      input.push_back({Tokenized(piece, offset), UtteranceMarks()});
      input.back().marks.set_text_goes_on(true);
      offset += piece.size() + 1;
    }
    // The last of the first case's text, the only one of the last case,
    // says that it goes on where nothing follows.
    if (c.pieces.size() > 1) input.back().marks.clear_text_goes_on();
    input.front().utterance.mutable_diagnostics();
    std::vector<int> statuses;
    const std::vector<StagePipeline::Marked> marked =
        SplitMarked(input, &statuses);
    std::vector<Utterance> output;
    std::vector<std::string> names;
    for (const auto& entry : marked) {
      const Utterance& utterance = entry.utterance;
      output.push_back(utterance);
      names.push_back(Names(utterance));
      // The split takes the mark off; no piece is cut off a sentence.
      EXPECT_EQ(entry.marks.ByteSizeLong(), 0u);
      const auto& tokens = utterance.linguistic().tokens();
      for (int t = 0; t < tokens.size(); ++t) {
        EXPECT_EQ(tokens.Get(t).links().own_index(), t);
        EXPECT_FALSE(tokens.Get(t).has_pause_duration());
      }
    }
    EXPECT_EQ(names, c.names);
    ASSERT_FALSE(output.empty());
    EXPECT_TRUE(output[0].has_diagnostics());
    EXPECT_EQ(statuses.back(), vrella::END_OF_STREAM);
    // The tokens keep their positions in the whole text.
    for (const Utterance& utterance : output) {
      for (const Token& token : utterance.linguistic().tokens()) {
        if (!token.has_start_index()) continue;
        std::string text;
        for (const std::string& piece : c.pieces) text += piece + " ";
        EXPECT_EQ(text.substr(token.start_index(),
                              token.end_index() - token.start_index() + 1),
                  token.name());
      }
    }
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
