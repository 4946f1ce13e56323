/*
 * Walks a sentence's say elements in order and appends their tokens to the same utterance, framed
 * by two break tokens. Apply sorts the says: those with text or a reading are collected as inputs
 * for the virtual Tokenize, the rest go straight to ConvertSay. Tokenize turns an input text into
 * an automaton, applies the grammar rule, takes the best path and has it parsed into the
 * utterance. Token order follows from call order, so collected inputs have to be flushed before a
 * say of the other kind is converted. Setup must have succeeded before Apply runs.
 */
#include "zovoru/tts/engine/textnorm/japanese/tokenizer/tokenizer_grm.h"

#include "base/logging.h"
#include "zovoru/portable/fst/best_path.h"
#include "zovoru/tts/engine/textnorm/base/diagnostics_log.h"
#include "zovoru/tts/engine/textnorm/japanese/base/japanese_text_util.h"
#include "zovoru/tts/engine/textnorm/utils/protobuf_parser.h"
#include "zovoru/tts/engine/textnorm/utils/token_utils.h"
#include "zovoru/tts/engine/utterance/linguistic_structure_helper.h"
// OpenFst after the engine's logging.
#include <fst/shortest-path.h>
#include <fst/vector-fst.h>

namespace zovoru {
namespace tts {
namespace {

const char kTokenizeRule[] = "TOKENIZE";

bool HasTextOrReading(const Say& say) {
  return say.has_text() || say.has_verbal_info();
}

}  // namespace

bool TokenizerGrm::Setup(const GrmManager* grm_manager) {
  set_rule(kTokenizeRule);
  set_grm_manager(grm_manager);
  return Init();
}

void TokenizerGrm::AppendBreakToken(Utterance* utterance) {
  LinguisticStructureHelper helper(utterance);
  Token* token = helper.AppendTokenWithoutLinks();
  token->set_name("");
  token->set_type(Token::PUNCT);
  token->set_phrase_break(true);
}

bool TokenizerGrm::Apply(Utterance* utterance, bool diagnostics) const {
  if (utterance == nullptr) {
    LOG(ERROR) << "Found null Utterance object.";
    return false;
  }
  TextnormDiagnostics* record = GetTextnormDiagnostics(utterance, diagnostics);
  utterance->mutable_linguistic();
  AppendBreakToken(utterance);
  const Sentence& sentence = utterance->sentence();
  const int count = sentence.say_size();
  bool reading_mode = false;
  // One say with a reading switches the whole sentence, including the says before it, so this has
  // to be known before the main loop starts.
  for (const Say& say : sentence.say()) {
    if (say.has_verbal_info()) reading_mode = true;
  }
  std::vector<japanese::InputText> pending;
  for (int i = 0; i < count; ++i) {
    const Say& say = sentence.say(i);
    if (!HasTextOrReading(say)) {
      if (!ConvertSay(say, i, utterance, record)) return false;
      continue;
    }
    japanese::InputText input;
    // Text wins when a say has both fields; its pronunciation is then not passed on, although it
    // has still turned on reading mode.
    if (say.has_text()) {
      input.set_text(say.text());
    } else {
      input.set_text(say.verbal_info().text());
      input.set_pronunciation(
          japanese::KatakanaToHiragana(say.verbal_info().pronunciation()));
    }
    input.set_say_index(i);
    pending.push_back(input);
    // In reading mode the says text, text, pause, text give Tokenize the inputs {0, 1}, then
    // ConvertSay the pause, then Tokenize {3}; otherwise the three texts go in three calls.
    // Flushing ahead of a say without text keeps the tokens in sentence order and leaves nothing
    // pending at the end.
    if (!reading_mode || i == count - 1 ||
        !HasTextOrReading(sentence.say(i + 1))) {
      if (!Tokenize(pending, utterance, record)) return false;
      pending.clear();
    }
  }
  AppendBreakToken(utterance);
  return true;
}

bool TokenizerGrm::ConvertSay(const Say& say, int index, Utterance* utterance,
                              TextnormDiagnostics* diagnostics) const {
  LinguisticStructureHelper helper(utterance);
  // Token count before this say; the parent links and the log below start here, so tokens of
  // earlier says and the opening break are not touched.
  const int first = helper.structure().tokens_size();
  if (say.has_words()) {
    const std::string& words = say.words();
    size_t start = 0;
    // Runs of blanks give no empty tokens: for "a  b" start goes 0, 2, 3 and then 5, which ends
    // the loop, and the pass at 2 finds nothing to add. An empty string adds no token.
    while (start <= words.size()) {
      size_t blank = words.find(' ', start);
      if (blank == std::string::npos) blank = words.size();
      if (blank > start) {
        Token* token = helper.AppendTokenWithoutLinks();
        token->set_wordid(words.substr(start, blank - start));
        token->set_type(Token::WORD);
      }
      start = blank + 1;
    }
  } else if (say.word_sequence_size() > 0) {
    for (const MarkupWord& word : say.word_sequence()) {
      Token* token = helper.AppendTokenWithoutLinks();
      token->set_wordid(word.id());
      token->set_variant(word.variant());
      token->set_type(Token::WORD);
    }
  } else if (say.has_pause()) {
    Token* token = helper.AppendTokenWithoutLinks();
    token->set_wordid("sil");
    token->set_pause_duration(say.pause());
    token->set_type(Token::PUNCT);
  } else {
    Token* token = helper.AppendTokenWithoutLinks();
    token->set_type(Token::SEMIOTIC_CLASS);
    // On failure the token just appended stays in the utterance without a parent link, and Apply
    // stops at this say.
    if (!ConvertSayToToken(say, token)) return false;
  }
  auto* tokens = helper.mutable_structure()->mutable_tokens();
  for (int t = first; t < tokens->size(); ++t) {
    tokens->Mutable(t)->mutable_links()->set_parent(index);
  }
  if (diagnostics != nullptr) {
    DiagnosticsLog log(name(), diagnostics);
    log.Append("Tokenized say [")
        .Append(DebugString(say))
        .Append("] into tokens [");
    for (int t = first; t < tokens->size(); ++t) {
      log.Append(DebugString(tokens->Get(t))).Append("] ");
    }
  }
  return true;
}

bool TokenizerGrm::Tokenize(const std::vector<japanese::InputText>& inputs,
                            Utterance* utterance,
                            TextnormDiagnostics* diagnostics) const {
  for (const japanese::InputText& input : inputs) {
    fst::StdVectorFst acceptor;
    if (!StringToFst(input.text(), &acceptor)) {
      LOG(ERROR) << "Failed to compile input into FST: [" << input.text()
                 << "]";
      return false;
    }
    fst::StdVectorFst output;
    // A rule can be applied without error and still accept nothing, which shows as an output
    // without a start state; both cases count as failure. Tokens of earlier inputs in the batch
    // remain.
    if (!ApplyRule(kTokenizeRule, acceptor, &output, diagnostics) ||
        output.Start() == fst::kNoStateId) {
      LOG(ERROR) << "Failed to tokenize input: [" << input.text() << "]";
      return false;
    }
    fst::StdVectorFst best;
    std::string error;
    if (!nlp_fst::BestPath(output, &best, &error)) {
      LOG(ERROR) << "Failed to tokenize input: [" << input.text()
                 << "]: " << error << ".";
      return false;
    }
    if (best.Start() == fst::kNoStateId) {
      LOG(ERROR) << "Failed to tokenize input: [" << input.text() << "]";
      return false;
    }
    if (!ProtobufParser(&best).Parse(utterance, /*set_type=*/true,
                                     /*fix_boundaries=*/false)) {
      return false;
    }
  }
  return true;
}

}  // namespace tts
}  // namespace zovoru
