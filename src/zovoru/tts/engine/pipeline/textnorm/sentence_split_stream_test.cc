#include "zovoru/tts/engine/pipeline/textnorm/sentence_split_stream.h"

#include <algorithm>
#include <cctype>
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
      // A run of sentence ends, with blanks or without, ends one sentence.
      {"Wait... what?", {"| Wait . . . |", "| what ? |"}},
      {"Wait. . . what?!", {"| Wait . . . |", "| what ? ! |"}},
      {"No!!! Yes?! Go.", {"| No ! ! ! |", "| Yes ? ! |", "| Go . |"}},
      {"Go.\" . \"Now.", {"| Go . \" . \" |", "| Now . |"}},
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

// An utterance of nothing but its frames (a text of characters that say
// nothing) is left out, and its diagnostics go with the next one.
TEST(SentenceSplitStreamTest, UtteranceOfNothingButFramesIsLeftOut) {
  Utterance empty = Tokenized("");
  ASSERT_EQ(Names(empty), "| |");
  empty.mutable_diagnostics()
      ->mutable_textnorm()
      ->add_stream_diagnostics()
      ->set_component("first");
  Utterance next = Tokenized("One. Two.");
  next.mutable_diagnostics()
      ->mutable_textnorm()
      ->add_stream_diagnostics()
      ->set_component("second");
  std::vector<int> statuses;
  const std::vector<Utterance> output = Split({empty, next, empty}, &statuses);
  ASSERT_EQ(output.size(), 2u);
  EXPECT_EQ(Names(output[0]), "| One . |");
  const auto& streams = output[0].diagnostics().textnorm().stream_diagnostics();
  ASSERT_EQ(streams.size(), 2);
  EXPECT_EQ(streams[0].component(), "first");
  EXPECT_EQ(streams[1].component(), "second");
  EXPECT_FALSE(output[1].has_diagnostics());
  EXPECT_EQ(statuses.back(), vrella::END_OF_STREAM);
  EXPECT_TRUE(Split({empty}).empty());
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
      // Names whose capitals are not ASCII ones.
      {"met \xC3\x89mile Zola", {}, {"\xC3\x89mile"}},
      {"met \xC5\x81ukasz Kowalski", {}, {"\xC5\x81ukasz"}},
      {"met \xD0\x9B\xD0\xB5\xD0\xB2 "
       "\xD0\xA2\xD0\xBE\xD0\xBB\xD1\x81\xD1\x82\xD0\xBE\xD0\xB9",
       {},
       {"\xD0\x9B\xD0\xB5\xD0\xB2"}},
      // A titlecase letter: "Dz" with caron.
      {"met \xC7\x85"
       "emal Bijedi\xC4\x87",
       {},
       {"\xC7\x85"
        "emal"}},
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

// An utterance as the Japanese tokenizer leaves it: words and marks without
// text positions, each mark a phrase break without a pause length. The
// words of `text` are separated by blanks; `marks` are the punctuation.
Utterance TokenizedAsJapanese(const std::string& text,
                              const std::vector<std::string>& marks) {
  Utterance utterance;
  utterance.mutable_sentence()->add_say()->set_text(text);
  auto* tokens = utterance.mutable_linguistic()->mutable_tokens();
  auto add = [tokens](const std::string& name, bool mark) {
    Token* token = tokens->Add();
    token->mutable_links()->set_own_index(tokens->size() - 1);
    token->set_name(name);
    if (mark || name.empty()) {
      token->set_type(Token::PUNCT);
      token->set_phrase_break(true);
    } else {
      token->set_type(Token::WORD);
      token->set_next_space(true);
    }
    if (!name.empty()) token->mutable_links()->set_parent(0);
  };
  add("", true);
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    add(word, std::find(marks.begin(), marks.end(), word) != marks.end());
    start = end + 1;
  }
  add("", true);
  return utterance;
}

// The marks that end sentences in other scripts end them too, whether the
// tokenizer gives them a long pause or only a phrase break; other marks
// that ask for a break (commas, colons) do not.
TEST(SentenceSplitStreamTest, SentenceFinalMarksOfEveryScriptEndSentences) {
  const struct {
    const char* name;
    std::string mark;
  } kEnds[] = {
      {"ideographic full stop", "\xE3\x80\x82"},
      {"fullwidth exclamation mark", "\xEF\xBC\x81"},
      {"fullwidth question mark", "\xEF\xBC\x9F"},
      {"fullwidth full stop", "\xEF\xBC\x8E"},
      {"halfwidth ideographic full stop", "\xEF\xBD\xA1"},
      {"small full stop", "\xEF\xB9\x92"},
      {"Devanagari danda", "\xE0\xA5\xA4"},
      {"Devanagari double danda", "\xE0\xA5\xA5"},
      {"Arabic question mark", "\xD8\x9F"},
      {"Arabic full stop", "\xDB\x94"},
      {"Armenian full stop", "\xD6\x89"},
      {"Ethiopic full stop", "\xE1\x8D\xA2"},
      {"Ethiopic question mark", "\xE1\x8D\xA7"},
      {"Myanmar section", "\xE1\x81\x8B"},
      {"Khmer khan", "\xE1\x9F\x94"},
      {"Tibetan shad", "\xE0\xBC\x8D"},
      {"Mongolian full stop", "\xE1\xA0\x83"},
      {"Syriac end of paragraph", "\xDC\x80"},
      {"double exclamation mark", "\xE2\x80\xBC"},
      {"interrobang", "\xE2\x80\xBD"},
      {"two marks", "\xEF\xBC\x81\xEF\xBC\x9F"},
      {"ASCII question mark", "?"},
  };
  for (const auto& c : kEnds) {
    SCOPED_TRACE(c.name);
    // 15 sentences of 20 words, as a tokenizer that gives the mark only a
    // phrase break leaves them.
    std::string text;
    for (int s = 0; s < 15; ++s) {
      for (int w = 0; w < 20; ++w) text += "w" + std::to_string(w) + " ";
      text += c.mark + (s + 1 < 15 ? " " : "");
    }
    const Utterance input = TokenizedAsJapanese(text, {c.mark});
    const std::vector<Utterance> output = Split({input});
    ASSERT_EQ(output.size(), 15u);
    for (const Utterance& utterance : output) {
      const auto& tokens = utterance.linguistic().tokens();
      ASSERT_EQ(tokens.size(), 23);
      EXPECT_EQ(tokens.Get(21).name(), c.mark);
      EXPECT_FALSE(tokens.Get(0).has_pause_duration());
      EXPECT_FALSE(tokens.Get(22).has_pause_duration());
    }
    EXPECT_EQ(Joined(output), Joined({input}));
  }
}

TEST(SentenceSplitStreamTest, OtherMarksDoNotEndSentences) {
  const struct {
    const char* name;
    std::string mark;
  } kOthers[] = {
      {"ideographic comma", "\xE3\x80\x81"},
      {"fullwidth comma", "\xEF\xBC\x8C"},
      {"closing corner bracket", "\xE3\x80\x8D"},
      {"Arabic comma", "\xD8\x8C"},
      {"middle dot", "\xE3\x83\xBB"},
      {"mark and more", "\xE3\x80\x82x"},
      {"malformed", "\xE3\x80"},
  };
  for (const auto& c : kOthers) {
    SCOPED_TRACE(c.name);
    std::string text;
    for (int s = 0; s < 4; ++s) {
      for (int w = 0; w < 20; ++w) text += "w" + std::to_string(w) + " ";
      text += c.mark + (s + 1 < 4 ? " " : "");
    }
    const Utterance input = TokenizedAsJapanese(text, {c.mark});
    const std::vector<Utterance> output = Split({input});
    ASSERT_EQ(output.size(), 1u);
    EXPECT_EQ(output[0].DebugString(), input.DebugString());
  }
}

// A run of the text without blanks, as tokenization leaves it: tokens that
// follow each other with no blank between them (one per group of letters
// the tokenizer cut it into, or per letter, digit and symbol part of a
// base64 line), the numbers classified.
Utterance BlanklessRun(const std::vector<std::string>& parts) {
  Utterance utterance;
  std::string text;
  for (const std::string& part : parts) text += part;
  utterance.mutable_sentence()->add_say()->set_text(text);
  auto* tokens = utterance.mutable_linguistic()->mutable_tokens();
  auto frame = [tokens]() {
    Token* token = tokens->Add();
    token->set_type(Token::PUNCT);
    token->set_name("");
    token->set_phrase_break(true);
  };
  frame();
  uint32 position = 0;
  for (const std::string& part : parts) {
    Token* token = tokens->Add();
    token->set_name(part);
    token->set_start_index(position);
    token->set_end_index(position + part.size() - 1);
    token->mutable_links()->set_parent(0);
    if (part[0] >= '0' && part[0] <= '9') {
      token->set_type(Token::SEMIOTIC_CLASS);
      token->set_digit(part);
    } else if (part == "+" || part == "/" || part == "=") {
      token->set_type(Token::PUNCT);
      token->set_pause_length(Token::PAUSE_NONE);
    } else {
      token->set_type(Token::WORD);
    }
    position += part.size();
  }
  frame();
  for (int t = 0; t < tokens->size(); ++t) {
    tokens->Mutable(t)->mutable_links()->set_own_index(t);
  }
  return utterance;
}

// The groups that tokenization cuts a long run without blanks into are no
// words a person writes: they weigh as classified content, against the
// bound of what is not a plain word, so that a line of letters is read one
// group at a time and a base64 line in pieces as short. Runs up to the tokenizer's longest stay
// as they are.
TEST(SentenceSplitStreamTest, RunsWithoutBlanksAreCutIntoSmallPieces) {
  // 50 KB of letters in groups of 32, and a 20 KB base64 line in its
  // letter, digit and symbol parts.
  std::vector<std::string> letters;
  uint32 seed = 1;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  for (int g = 0; g < 50 * 1024 / 32; ++g) {
    std::string group;
    for (int i = 0; i < 32; ++i) group += static_cast<char>('a' + next() % 26);
    letters.push_back(group);
  }
  const std::string kBase64 =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string line;
  while (line.size() < 20 * 1024) line += kBase64[next() % 64];
  line += "==";
  std::vector<std::string> base64;
  for (size_t i = 0; i < line.size();) {
    auto kind = [](char c) {
      return c >= '0' && c <= '9'                          ? 0
             : std::isalpha(static_cast<unsigned char>(c)) ? 1
                                                           : 2 + c;
    };
    size_t j = i + 1;
    while (j < line.size() && kind(line[j]) == kind(line[i]) &&
           kind(line[i]) < 2) {
      ++j;
    }
    base64.push_back(line.substr(i, j - i));
    i = j;
  }
  const struct {
    const char* name;
    std::vector<std::string> parts;
    bool one_per_piece;
  } kRuns[] = {
      {"50 KB of letters", letters, true},
      {"20 KB of base64", base64, false},
  };
  // The most text a piece of a run holds.
  const uint32 kMostBytes = SentenceSplitStream::kMaxNonWordWeight /
                            SentenceSplitStream::kDenseWeightFactor;
  for (const auto& c : kRuns) {
    SCOPED_TRACE(c.name);
    const Utterance input = BlanklessRun(c.parts);
    const std::vector<Utterance> output = Split({input});
    size_t text_bytes = 0;
    for (const std::string& part : c.parts) text_bytes += part.size();
    ASSERT_GE(output.size(), text_bytes / kMostBytes);
    if (c.one_per_piece) {
      EXPECT_EQ(output.size(), c.parts.size());
    }
    for (size_t i = 0; i < output.size(); ++i) {
      SCOPED_TRACE(i);
      const auto& tokens = output[i].linguistic().tokens();
      ASSERT_GT(tokens.size(), 2);
      const uint32 first = tokens.Get(1).start_index();
      const uint32 last = tokens.Get(tokens.size() - 2).end_index();
      EXPECT_LE(last - first + 1, kMostBytes);
      // Read on across each cut.
      EXPECT_EQ(tokens.Get(0).has_pause_duration(), i > 0);
      EXPECT_EQ(tokens.Get(tokens.size() - 1).has_pause_duration(),
                i + 1 < output.size());
    }
    EXPECT_EQ(Joined(output), Joined({input}));
  }

  // Words and runs no longer than the tokenizer cuts into groups (64 bytes
  // of tokens without a blank between them) keep the bounds of words: a
  // sentence of them is one utterance.
  std::string sentence;
  for (int i = 0; i < 100; ++i) {
    sentence += (i % 10 == 9 ? std::string(31, 'x') + "," + std::string(32, 'y')
                             : "w") +
                " ";
  }
  sentence += "end.";
  const Utterance words = Tokenized(sentence);
  const std::vector<Utterance> output = Split({words});
  ASSERT_EQ(output.size(), 1u);
  EXPECT_EQ(output[0].DebugString(), words.DebugString());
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
      // The sentence ends that begin a piece after a sentence end belong to
      // that one.
      {{"Wait.", ". . what?"}, {"| Wait . |", "| what ? |"}},
      {{"Wait..", "..", "\" . what?"}, {"| Wait . . |", "| what ? |"}},
      {{"Wait", "... what?"}, {"| Wait . . . |", "| what ? |"}},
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
