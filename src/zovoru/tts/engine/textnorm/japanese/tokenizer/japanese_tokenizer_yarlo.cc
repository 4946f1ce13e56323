/*
 * Turns input records of Japanese text into tokens appended to an utterance. Init has to succeed
 * first: it builds the segmenter and sets up the grammar. Tokenize then packs the records into
 * pieces, segments them into one word list, corrects readings in that list, and walks it in order.
 * A word goes straight to AddWordToken or waits in a run, which TokenizeWithGrammar flushes before
 * the next ordinary word so that tokens keep the text order. The grammar path returns to the
 * segmenter through LookupPartOfZovoru to label its tokens, so both paths depend on the same
 * locked segmenter.
 */
#include "zovoru/tts/engine/textnorm/japanese/tokenizer/japanese_tokenizer_yarlo.h"

#include <cstring>
#include <set>
#include <unordered_set>

#include "base/logging.h"
#include "zovoru/tts/engine/textnorm/base/diagnostics_log.h"
#include "zovoru/tts/engine/textnorm/japanese/base/japanese_text_util.h"
#include "zovoru/tts/engine/utterance/linguistic_structure_helper.h"

namespace zovoru {
namespace tts {
namespace {

// The leading space belongs to the marker: it is appended to a run and later stripped from token
// names as one unit.
const char kContextWord[] = " COUNTER_SUFFIX_CONTEXT";
// Same "reading_accent" shape that GetReading splits with ParseWordId, here into ゆき and accent 0.
const char kYukiReading[] = "ゆき_0";
const char kYukiPos[] = "動詞,自立,*,*,五段・カ行促音便,連用形,行く,*";

std::string Trim(const std::string& text) {
  std::string trimmed;
  yarlo::tts::TrimAsciiWhitespace(text, &trimmed);
  return trimmed;
}

// Only one-byte digits count. A full-width ３ takes three bytes in UTF-8, so it gets none of the
// digit constraints.
bool IsAsciiDigit(const std::string& character) {
  return character.size() == 1 && character[0] >= '0' && character[0] <= '9';
}

// The match is exact in case and spacing: "kg" is found, "Kg" and "kg " are not. The set is
// allocated once and never deleted, so no destructor runs at program exit.
bool IsUnitName(const std::string& surface) {
  static const std::unordered_set<std::string>* const units =
      new std::unordered_set<std::string>{"g", "kg", "t",  "kt", "cm",
                                          "m", "km", "gb", "mb", "tb",
                                          "l", "kl", "GB", "MB", "TB"};
  return units->count(surface) > 0;
}

// Tokens with these names lose their type and semiotic fields in TokenizeWithGrammar, whatever the
// grammar assigned.
bool IsSymbolName(const std::string& name) {
  static const std::unordered_set<std::string>* const symbols =
      new std::unordered_set<std::string>{
          "=", "%", "+", ".", "〒", "#",  "$", "€", "£", "©", "&", "*",
          "♯", "♭", "°", "/", "<",  ">",  "∞", "—", "×", "÷", "®", "@",
          "-", "~", "π", "ς", "M⊕", "M☉", "±", "ā", "ē", "ī", "ō", "ū",
          "Ā", "Ē", "Ī", "Ō", "Ū",  "m",  "t", "s", "h"};
  return symbols->count(name) > 0;
}

// The characters of a text with their byte offsets; a byte that starts no
// UTF-8 character is a character of its own.
void SplitCharacters(const std::string& text, std::vector<std::string>* chars,
                     std::vector<int>* offsets) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  for (const char* p = begin; p < end;) {
    size_t length = 0;
    yarlo::tts::Utf8ToCodePoint(p, end, &length);
    // A length of 0 would leave p in place and the loop would never end.
    if (length == 0) length = 1;
    chars->push_back(std::string(p, length));
    offsets->push_back(static_cast<int>(p - begin));
    p += length;
  }
}

// Leaves the other fields at their defaults; a FIXED_READING hint also needs its length and
// reading filled in by the caller.
yarlo::SegmentHint Hint(int type, int position) {
  yarlo::SegmentHint hint;
  hint.type = type;
  hint.position = position;
  return hint;
}

}  // namespace

// The explicit reset is needed because dataset_ is declared after segmenter_: members are
// destroyed in reverse order, so the data would otherwise be freed first.
JapaneseTokenizerYarlo::~JapaneseTokenizerYarlo() {
  // The segmenter reads the data set: it goes first.
  segmenter_.reset();
}

bool JapaneseTokenizerYarlo::Init(const GrmManager* grm_manager,
                                  const std::vector<char>& dataset) {
  if (segmenter_ == nullptr) {
    // Storage in 32-bit words gives the alignment. The +1 covers a partial last word and keeps the
    // buffer non-empty: 10 bytes take 10 / 4 + 1 = 3 words, and no bytes take 1.
    dataset_.assign(dataset.size() / 4 + 1, 0);
    if (!dataset.empty()) {
      std::memcpy(dataset_.data(), dataset.data(), dataset.size());
    }
    std::unique_ptr<yarlo::tts::JapaneseSegmenter> segmenter(
        new yarlo::tts::JapaneseSegmenter);
    // The size test comes first so that the cast to int32_t below cannot overflow.
    if (dataset.size() > 0x7FFFFFFF ||
        !segmenter->Init(reinterpret_cast<const char*>(dataset_.data()),
                         static_cast<int32_t>(dataset.size()))) {
      LOG(ERROR) << "Failed to initialize Yarlo segmenter.";
      // segmenter_ is still null here, so a later Init can try again with other data.
      dataset_.clear();
      return false;
    }
    // Assigned only after success, so a non-null segmenter_ means one that is ready to use. If
    // Setup fails below, the segmenter stays and the next Init repeats only Setup.
    segmenter_ = std::move(segmenter);
  }
  return Setup(grm_manager);
}

bool JapaneseTokenizerYarlo::Segment(
    const std::string& text, const std::vector<yarlo::SegmentHint>& hints,
    std::vector<yarlo::SegmentedWord>* words) const {
  if (segmenter_ == nullptr) {
    LOG(ERROR) << "Instance is not initialized properly.";
    return false;
  }
  // Held for a single segmenter call. The mutex is not recursive, so code that already holds it
  // must not call Segment or LookupPartOfZovoru.
  std::lock_guard<std::mutex> lock(segmenter_mutex_);
  return segmenter_->Segment(text.data(), static_cast<int32_t>(text.size()),
                             hints, words);
}

// Fills pieces greedily. Texts of 40000, 20000 and 10000 bytes give two pieces: the first two make
// 60000, and the third would reach 70000, above 65535, so it starts a new piece at offset 0.
bool JapaneseTokenizerYarlo::BuildSegmenterInput(
    const std::vector<japanese::InputText>& inputs,
    std::vector<SegmenterInput>* pieces) {
  if (pieces == nullptr) {
    LOG(ERROR) << "Input shouldn't be null";
    return false;
  }
  pieces->clear();
  for (const japanese::InputText& input : inputs) {
    const std::string text = japanese::NormalizeInputText(input.text());
    // A record that normalizes to nothing adds no piece, so pieces can be empty on success.
    if (text.empty()) continue;
    // Checked before packing, so a text always fits in a fresh piece.
    if (text.size() > kMaxSegmentBytes) {
      LOG(ERROR) << "Input text of " << text.size()
                 << " bytes is longer than the segmenter takes ("
                 << kMaxSegmentBytes << " bytes).";
      return false;
    }
    if (pieces->empty() ||
        pieces->back().text.size() + text.size() > kMaxSegmentBytes) {
      pieces->emplace_back();
    }
    SegmenterInput& piece = pieces->back();
    // Taken before the text is appended: it is the byte position where this record starts in the
    // piece.
    const int offset = static_cast<int>(piece.text.size());
    // A given reading is a single hint over the whole record; the character constraints are left
    // out for it.
    if (input.has_pronunciation()) {
      yarlo::SegmentHint hint = Hint(yarlo::SegmentHint::FIXED_READING, offset);
      hint.length = static_cast<int32_t>(text.size());
      hint.reading = input.pronunciation();
      piece.constraints.push_back(hint);
    } else {
      std::vector<yarlo::SegmentHint> hints;
      GetCharacterConstraints(text, &hints);
      for (yarlo::SegmentHint& hint : hints) {
        // GetCharacterConstraints counts from the start of the record, while the segmenter sees
        // the whole piece.
        hint.position += offset;
        piece.constraints.push_back(hint);
      }
    }
    piece.text += text;
  }
  return true;
}

// Looks at neighboring pairs and puts each hint at the byte offset of the second character. "12kg"
// gives NO_BOUNDARY at 1, BOUNDARY at 2 and NO_BOUNDARY at 3. Pairs that match no branch, such as
// a letter before a digit, are left to the segmenter. The first character gets no hint, so nothing
// is said about the seam between two records.
void JapaneseTokenizerYarlo::GetCharacterConstraints(
    const std::string& text, std::vector<yarlo::SegmentHint>* hints) {
  std::vector<std::string> chars;
  std::vector<int> offsets;
  SplitCharacters(text, &chars, &offsets);
  for (size_t i = 1; i < chars.size(); ++i) {
    const std::string& p = chars[i - 1];
    const std::string& c = chars[i];
    const int b = offsets[i];
    const bool p_digit = IsAsciiDigit(p);
    const bool c_digit = IsAsciiDigit(c);
    if (p_digit && !c_digit) {
      hints->push_back(Hint(yarlo::SegmentHint::BOUNDARY, b));
    } else if (japanese::IsUppercaseLetter(p) &&
               japanese::IsUppercaseLetter(c)) {
      // Upper after upper and lower after any letter are glued, but upper after lower is not: in
      // "iPhone" the segmenter may still cut before P.
      hints->push_back(Hint(yarlo::SegmentHint::NO_BOUNDARY, b));
    } else if ((japanese::IsUppercaseLetter(p) ||
                japanese::IsLowercaseLetter(p)) &&
               japanese::IsLowercaseLetter(c)) {
      hints->push_back(Hint(yarlo::SegmentHint::NO_BOUNDARY, b));
    } else if (p_digit && c_digit) {
      hints->push_back(Hint(yarlo::SegmentHint::NO_BOUNDARY, b));
    } else if (japanese::IsKana(p) && japanese::IsSmallKanaOrLongVowelMark(c)) {
      hints->push_back(Hint(yarlo::SegmentHint::NO_BOUNDARY, b));
    }
  }
}

// Changes the words in place. The loop starts at 1 because the rule needs a preceding word.
void JapaneseTokenizerYarlo::FixYukiReading(
    std::vector<yarlo::SegmentedWord>* words) {
  for (size_t i = 1; i < words->size(); ++i) {
    yarlo::SegmentedWord& word = (*words)[i];
    if (Trim(word.surface) != "行") continue;
    // The second form covers a name with one noun in between, as in 東京, 駅, 行 when 東京 is tagged as
    // a proper noun and 駅 as a noun.
    const bool after_proper_noun =
        japanese::IsProperNounPos((*words)[i - 1].left_pos) ||
        (i >= 2 && japanese::IsProperNounPos((*words)[i - 2].left_pos) &&
         japanese::IsNounPos((*words)[i - 1].left_pos));
    if (!after_proper_noun) continue;
    word.reading = kYukiReading;
    word.left_pos = kYukiPos;
    word.right_pos = kYukiPos;
  }
}

// Tries three sources in order: a reading with an accent, a bare reading, and the surface itself.
// The last two give accent 0. The outputs are written only on success.
bool JapaneseTokenizerYarlo::GetReading(const yarlo::SegmentedWord& word,
                                        std::string* reading, int* accent) {
  const std::string h = japanese::KatakanaToHiragana(word.reading);
  std::string r;
  int n = 0;
  if (japanese::ParseWordId(h, &r, &n)) {
    // A reading that parses as a word id but is not valid ends the search; the surface is not
    // tried.
    if (!japanese::IsValidReading(r)) return false;
    *reading = r;
    *accent = n;
    return true;
  }
  if (japanese::IsValidReading(h)) {
    *reading = h;
    *accent = 0;
    return true;
  }
  // Goes through katakana so that ToLongVowelMarks works on that script, then back to hiragana,
  // the form the function returns.
  const std::string from_surface = japanese::KatakanaToHiragana(
      japanese::ToLongVowelMarks(japanese::HiraganaToKatakana(word.surface)));
  if (japanese::IsValidReading(from_surface)) {
    *reading = from_surface;
    *accent = 0;
    return true;
  }
  return false;
}

// The order of the tests matters. Kana comes first, so a kana word stays an ordinary word even if
// its part of speech is unknown.
bool JapaneseTokenizerYarlo::NeedsGrammar(const yarlo::SegmentedWord& word) {
  const std::string s = Trim(word.surface);
  if (japanese::IsKana(s)) return false;
  // Blank words join the run, so a space between two numbers does not split it.
  if (s.empty()) return true;
  if (japanese::IsUnknownPos(word.left_pos)) return true;
  if ((japanese::IsNumeralPos(word.left_pos) ||
       japanese::IsSymbolPos(word.left_pos)) &&
      !japanese::IsPunctuationPos(word.left_pos)) {
    return true;
  }
  // Tested apart from the part of speech because the punctuation exclusion above could drop them:
  // "1", "," and "000" have to stay in one run to be read as one number.
  if (s == "." || s == ",") return true;
  if (japanese::IsAlphanumeric(s)) {
    std::string reading;
    int accent = 0;
    return !GetReading(word, &reading, &accent);
  }
  return false;
}

bool JapaneseTokenizerYarlo::Tokenize(
    const std::vector<japanese::InputText>& inputs, Utterance* utterance,
    TextnormDiagnostics* diagnostics) const {
  if (utterance == nullptr) {
    LOG(ERROR) << "Found null Utterance object.";
    return false;
  }
  std::vector<SegmenterInput> pieces;
  if (!BuildSegmenterInput(inputs, &pieces)) return false;
  // Nothing to say counts as success.
  if (pieces.empty()) return true;
  std::vector<yarlo::SegmentedWord> words;
  // All pieces are segmented before the first token is appended, so a segmenter failure adds no
  // tokens.
  for (const SegmenterInput& piece : pieces) {
    std::vector<yarlo::SegmentedWord> piece_words;
    if (!Segment(piece.text, piece.constraints, &piece_words)) {
      LOG(ERROR) << "Failed to segment text:[" << piece.text << "]";
      return false;
    }
    words.insert(words.end(), piece_words.begin(), piece_words.end());
  }
  // Marks where this call's tokens begin; earlier ones must keep their links.
  const int first = utterance->mutable_linguistic()->tokens_size();
  // Runs on the joined list, so a name that ends one piece still affects 行 at the start of the
  // next.
  FixYukiReading(&words);

  std::vector<yarlo::SegmentedWord> run;
  for (size_t i = 0; i < words.size(); ++i) {
    if (NeedsGrammar(words[i])) {
      run.push_back(words[i]);
      continue;
    }
    // The pending run is flushed before this word is added, and the word is passed along so that a
    // number can see the counter or unit after it.
    if (!run.empty()) {
      TokenizeWithGrammar(run, &words[i], utterance, diagnostics);
      run.clear();
    }
    AddWordToken(words[i], utterance, diagnostics);
  }
  if (!run.empty()) TokenizeWithGrammar(run, nullptr, utterance, diagnostics);

  auto* tokens = utterance->mutable_linguistic()->mutable_tokens();
  // With a single record, all new tokens belong to its say. With several, a token may span
  // records, so no parent is set here.
  if (inputs.size() == 1) {
    for (int t = first; t < tokens->size(); ++t) {
      tokens->Mutable(t)->mutable_links()->set_parent(inputs[0].say_index());
    }
    return true;
  }
  for (const japanese::InputText& input : inputs) {
    if (!input.has_say_index()) continue;
    const int index = input.say_index();
    // The index comes from the record, so it is checked against the sentence before it is used.
    if (utterance->has_sentence() && index >= 0 &&
        index < utterance->sentence().say_size() &&
        utterance->sentence().say(index).has_voicemod()) {
      LOG(ERROR) << "Currently doesn't support voice morphing with partial "
                 << "reading.";
      return false;
    }
  }
  return true;
}

// A word with a reading becomes a WORD token: ゆき with accent 0 gets wordid "ゆき_0" and spelling
// "ゆき". Blank words add no token.
void JapaneseTokenizerYarlo::AddWordToken(
    const yarlo::SegmentedWord& word, Utterance* utterance,
    TextnormDiagnostics* diagnostics) const {
  if (Trim(word.surface).empty()) return;
  LinguisticStructureHelper helper(utterance);
  Token* token = helper.AppendTokenWithoutLinks();
  token->set_name(word.surface);
  token->set_next_space(true);
  token->set_type(Token::WORD);
  token->set_user_features(word.left_pos);
  std::string reading;
  int accent = 0;
  if (GetReading(word, &reading, &accent)) {
    token->set_wordid(reading + "_" + std::to_string(accent));
    token->set_spelling(reading);
  } else {
    // Without a reading there is nothing to pronounce, so the token becomes punctuation with a
    // phrase break.
    token->set_type(Token::PUNCT);
    token->set_phrase_break(true);
  }
  if (diagnostics != nullptr) {
    DiagnosticsLog(name(), diagnostics)
        .Append("Added token [")
        .AppendToken(*token)
        .Append("] for input [")
        .Append(word.surface)
        .Append("].");
  }
}

void JapaneseTokenizerYarlo::TokenizeWithGrammar(
    const std::vector<yarlo::SegmentedWord>& run,
    const yarlo::SegmentedWord* following, Utterance* utterance,
    TextnormDiagnostics* diagnostics) const {
  std::string joined;
  // Stays false for a run of only unknown or Latin words; such a run skips the grammar and gets
  // one token per word.
  bool numeric = false;
  for (const yarlo::SegmentedWord& word : run) {
    joined += word.surface;
    if (japanese::IsNumeralPos(word.left_pos) ||
        japanese::IsSymbolPos(word.left_pos)) {
      numeric = true;
    }
  }
  if (Trim(joined).empty()) return;
  // Only the last word of the run decides. "3" before 本 tagged as a counter becomes "3
  // COUNTER_SUFFIX_CONTEXT", while "3%" before it gets no marker because it ends in a symbol.
  if (following != nullptr && japanese::IsNumeralPos(run.back().left_pos) &&
      (japanese::IsCounterSuffixPos(following->left_pos) ||
       IsUnitName(following->surface))) {
    joined += kContextWord;
  }
  auto* tokens = utterance->mutable_linguistic()->mutable_tokens();
  const int first = tokens->size();
  bool tokenized = false;
  if (numeric) {
    japanese::InputText input;
    input.set_text(joined);
    // The qualified call is essential: a plain Tokenize would dispatch back to this class and
    // segment the run again.
    tokenized = TokenizerGrm::Tokenize({input}, utterance, diagnostics);
  }
  // Reached when the grammar was skipped or rejected the text. Names come from the run's words,
  // which never carry the marker.
  if (!tokenized) {
    LinguisticStructureHelper helper(utterance);
    for (const yarlo::SegmentedWord& word : run) {
      if (Trim(word.surface).empty()) continue;
      helper.AppendTokenWithoutLinks()->set_name(word.surface);
    }
  }
  const std::string context = kContextWord;
  for (int t = first; t < tokens->size(); ++t) {
    Token* token = tokens->Mutable(t);
    const std::string& name = token->name();
    // The size test also protects the unsigned subtraction from wrapping on short names. "３
    // COUNTER_SUFFIX_CONTEXT" becomes "３".
    if (name.size() >= context.size() &&
        name.compare(name.size() - context.size(), context.size(), context) ==
            0) {
      token->set_name(name.substr(0, name.size() - context.size()));
    }
    token->set_next_space(true);
    std::string pos;
    // Looked up after the marker is stripped, so the marker cannot affect the part of speech.
    // Names that do not yield exactly one get "UNKNOWN".
    token->set_user_features(
        LookupPartOfZovoru(token->name(), &pos) ? pos : std::string("UNKNOWN"));
    if (japanese::IsSymbolPos(token->user_features())) {
      token->set_type(Token::PUNCT);
    }
    // Drops the grammar's classification, and also the PUNCT type set just above. A "%" token that
    // came with a measure keeps its name but loses the measure.
    if (IsSymbolName(token->name()) ||
        japanese::IsAlphanumeric(token->name())) {
      token->clear_type();
      token->clear_cardinal();
      token->clear_ordinal();
      token->clear_digit();
      token->clear_decimal();
      token->clear_fraction();
      token->clear_time();
      token->clear_measure();
      token->clear_percent();
      token->clear_date();
      token->clear_address();
      token->clear_telephone();
      token->clear_money();
      token->clear_electronic();
    } else if (japanese::IsUnknownPos(token->user_features())) {
      token->set_type(Token::SEMIOTIC_CLASS);
      token->set_verbatim(token->name());
    }
    // Comes after the branches above so that it tests the final type.
    if (token->type() == Token::PUNCT) token->set_phrase_break(true);
    token->clear_start_index();
    token->clear_end_index();
  }
}

// Several words are accepted as long as they share one left part of speech. A mix, or no words at
// all, clears pos and fails.
bool JapaneseTokenizerYarlo::LookupPartOfZovoru(const std::string& name,
                                                std::string* pos) const {
  if (pos == nullptr || name.empty()) return false;
  std::vector<yarlo::SegmentedWord> words;
  if (!Segment(name, {}, &words)) return false;
  std::set<std::string> parts;
  for (const yarlo::SegmentedWord& word : words) parts.insert(word.left_pos);
  if (parts.size() != 1) {
    pos->clear();
    return false;
  }
  *pos = *parts.begin();
  return true;
}

}  // namespace tts
}  // namespace zovoru
