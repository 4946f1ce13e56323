#include "zovoru/tts/engine/textnorm/base/tokenize_and_classify_grm.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/logging.h"
#include "zovoru/portable/fst/best_path.h"
#include "zovoru/tts/engine/i18n/unicode_utils.h"
#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"
#include "zovoru/tts/engine/nlp/fst/text_work_within.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/phonology/base/spelling_stress.h"
#include "zovoru/tts/engine/textnorm/base/diagnostics_log.h"
#include "zovoru/tts/engine/textnorm/utils/proto_text.h"
#include "zovoru/tts/engine/textnorm/utils/protobuf_parser.h"
#include "zovoru/tts/engine/textnorm/utils/token_utils.h"
#include "zovoru/tts/engine/utterance/token_util.h"
// OpenFst after the engine's logging.
#include <fst/concat.h>
#include <fst/shortest-path.h>

namespace zovoru {
namespace tts {
namespace {

const char kRequiredRule[] = "TOKENIZE_AND_CLASSIFY";
const char kContextMarker[] = "<pre></pre>";

}  // namespace

TokenizeAndClassifyGrm::TokenizeAndClassifyGrm()
    : GrmAlgorithm("tokenize_and_classify_grm") {}

bool TokenizeAndClassifyGrm::Setup(const TextnormParams& params,
                                   const Phonology* phonology,
                                   const LanguageLocale* locale,
                                   const WordLookup* lexicon,
                                   const MorphosyntacticFeatureMap* feature_map,
                                   const GrmManager* grm_manager) {
  set_grm_manager(grm_manager);
  set_rule(kRequiredRule);
  if (!Init()) return false;
  for (const FstRule& rule : params.tokenization_rule()) {
    if (!CheckRule(rule.name())) return false;
    if (!AddRule(rule.name(), rule.textnorm_level())) return false;
  }
  if (params.tokenization_rule().empty() &&
      !AddRule(kRequiredRule, google::protobuf::RepeatedField<int>())) {
    return false;
  }
  phonology_ = phonology;
  lexicon_ = lexicon;
  feature_map_ = feature_map;
  locale_ = locale;
  // A configuration made before the list was kept keeps every symbol the
  // rules were given then.
  has_spoken_symbols_ = params.has_spoken_symbols();
  std::string spoken = params.spoken_symbols();
  if (phonology_ != nullptr) {
    spoken += phonology_->definitions().spelling_stress_mark();
    spoken += phonology_->definitions().spelling_secondary_stress_mark();
  }
  spoken_symbols_ = SpokenSymbolsOf(spoken);
  // "<pre></pre>" on the grammar's side, nothing on the text's.
  StringToFst(kContextMarker, &context_marker_);
  for (fst::StateIterator<fst::StdVectorFst> states(context_marker_);
       !states.Done(); states.Next()) {
    for (fst::MutableArcIterator<fst::StdVectorFst> arcs(&context_marker_,
                                                         states.Value());
         !arcs.Done(); arcs.Next()) {
      fst::StdArc arc = arcs.Value();
      arc.ilabel = 0;
      arcs.SetValue(arc);
    }
  }
  return true;
}

bool TokenizeAndClassifyGrm::AddRule(
    const std::string& name,
    const google::protobuf::RepeatedField<int>& levels) {
  const fst::Fst<Arc>* rule = grm_manager()->GetFst(name);
  if (rule == nullptr) {
    LOG(ERROR) << "TokenizeAndClassifyGrm: Missing FST " << name << ".";
    return false;
  }
  // Look-ahead rules were expanded when the archive was loaded; they keep
  // their type name and compose with a relabelled input.
  const GrmCore::LookAheadMode mode =
      rule->Type().find("ilabel_lookahead") != std::string::npos
          ? GrmCore::kLookAheadRequired
          : GrmCore::kLookAheadNone;
  for (int level = 0; level < 3; ++level) {
    if (levels.empty() ||
        std::find(levels.begin(), levels.end(), level) != levels.end()) {
      rule_tables_[level].push_back({name, mode});
    }
  }
  return true;
}

bool TokenizeAndClassifyGrm::Apply(Utterance* utterance,
                                   bool diagnostics) const {
  LinguisticStructureHelper helper(utterance);
  TextnormDiagnostics* log = GetTextnormDiagnostics(utterance, diagnostics);
  AddPhraseBreakToken(&helper);
  const int num_says = utterance->sentence().say_size();
  for (int i = 0; i < num_says; ++i) {
    // The steps append to the linguistic structure only, so the say stays.
    const Say& say = utterance->sentence().say(i);
    const int first = helper.structure().tokens_size();
    if (!ProcessSay(say, i, i == num_says - 1, utterance, log)) return false;
    if (say.has_morphosyntactic_features()) {
      auto* tokens = helper.mutable_structure()->mutable_tokens();
      for (int t = first; t < tokens->size(); ++t) {
        SetMorphosyntacticFeatures(say.morphosyntactic_features(),
                                   tokens->Mutable(t), /*overwrite=*/false);
      }
    }
  }
  AddPhraseBreakToken(&helper);
  if (phonology_ != nullptr &&
      phonology_->definitions().has_spelling_stress_mark()) {
    ResolveStressMarkedWords(&helper);
  }
  return true;
}

bool TokenizeAndClassifyGrm::ProcessSay(
    const Say& say, int index, bool last_say, Utterance* utterance,
    TextnormDiagnostics* diagnostics) const {
  LinguisticStructureHelper helper(utterance);
  const int first = helper.structure().tokens_size();
  auto note = [&]() { return DiagnosticsLog(name(), diagnostics); };
  auto add_silence = [&]() {
    AddPhraseBreakToken(&helper);
    if (diagnostics != nullptr) note().Append("Adding silence");
  };
  if (say.has_text() || say.has_address()) {
    const std::string text =
        say.has_text() ? say.text()
                       : "address { " + SingleLineText(say.address()) + " }";
    if (!Tokenize(text, say.textnorm_level(), index == 0, last_say, utterance,
                  diagnostics)) {
      return false;
    }
    AssignTokenTypes(&helper, diagnostics);
  } else if (say.has_words()) {
    const std::string& words = say.words();
    size_t start = 0;
    while (start <= words.size()) {
      size_t end = words.find(' ', start);
      if (end == std::string::npos) end = words.size();
      const std::string piece = words.substr(start, end - start);
      start = end + 1;
      if (piece.empty()) continue;
      if (piece == "sil") {
        add_silence();
        continue;
      }
      if (!AddMarkupWord(piece, "", "", /*allow_unknown=*/true, utterance)) {
        return false;
      }
      if (diagnostics != nullptr) {
        note().Append("Adding word [ ").Append(piece).Append(" ]");
      }
    }
  } else if (say.word_sequence_size() > 0) {
    for (const MarkupWord& word : say.word_sequence()) {
      if (word.id() == "sil") {
        add_silence();
        continue;
      }
      if (!AddMarkupWord(word.id(), word.variant(), word.token_name(),
                         /*allow_unknown=*/false, utterance)) {
        return false;
      }
      if (diagnostics != nullptr) {
        note()
            .Append("Adding word [ id=")
            .Append(word.id())
            .Append(" variant=")
            .Append(word.variant())
            .Append(" ]");
      }
    }
  } else if (say.has_pause()) {
    Token* token = helper.AppendTokenWithoutLinks();
    token->set_wordid("sil");
    token->set_pause_duration(say.pause());
    token->set_type(Token::PUNCT);
    if (diagnostics != nullptr) {
      note()
          .Append("Adding pause [ pause_duration=")
          .Append(say.pause())
          .Append(" ]");
    }
  } else {
    Token* token = helper.AppendTokenWithoutLinks();
    token->set_type(Token::SEMIOTIC_CLASS);
    if (!ConvertSayToToken(say, feature_map_, token)) return false;
    if (diagnostics != nullptr) {
      note()
          .Append("Adding semiotic class as token [ ")
          .AppendToken(*token)
          .Append(" ]");
    }
  }
  auto* tokens = helper.mutable_structure()->mutable_tokens();
  for (int t = first; t < tokens->size(); ++t) {
    tokens->Mutable(t)->mutable_links()->set_parent(index);
  }
  return true;
}

bool TokenizeAndClassifyGrm::AddMarkupWord(const std::string& id,
                                           const std::string& variant,
                                           const std::string& token_name,
                                           bool allow_unknown,
                                           Utterance* utterance) const {
  LinguisticStructureHelper helper(utterance);
  std::string first_spelling;
  bool known = lexicon_ != nullptr && lexicon_->GetWord(id, &first_spelling);
  bool from_sentence = false;
  LexicalWord entry_word(phonology_ != nullptr
                             ? phonology_->shared_legal_vowels()
                             : LegalVowelsPtr());
  if (!known) {
    for (const LexiconProto::Entry& entry : utterance->sentence().entry()) {
      if (entry.id() != id) continue;
      known = from_sentence = entry_word.FromProto(entry);
      first_spelling = entry_word.GetFirstSpelling();
      break;
    }
  }
  if (!known) {
    if (allow_unknown && id.find('_') == std::string::npos) {
      Token* token = helper.AppendTokenWithoutLinks();
      token->set_name(id);
      token->set_spelling(id);
      token->set_type(Token::EXL);
      return true;
    }
    LOG(ERROR) << "Word id " << id
               << " (specified via markup) not in"
                  " lexicon and contains '_'. Aborting synthesis.";
    return false;
  }
  Token* token = helper.AppendTokenWithoutLinks();
  token->set_name(token_name);
  token->set_wordid(id);
  token->set_type(Token::WORD);
  token->set_skip(true);
  std::string spelling = first_spelling;
  if (!token_name.empty()) {
    spelling = locale_ != nullptr
                   ? Utf8ToLower(*locale_, token_name)
                   : Utf8ToLower(LocaleForLanguageCode(""), token_name);
  }
  token->set_spelling(spelling);
  if (spelling.empty()) return false;
  if (token->name().empty()) token->set_name(spelling);
  if (!variant.empty()) {
    const bool has_variant = from_sentence
                                 ? entry_word.HasPronunciation(variant)
                                 : lexicon_->HasPronunciation(id, variant);
    if (!has_variant) {
      LOG(ERROR) << "Variant " << variant << " of word " << id
                 << " (from markup) not in lexicon";
      return false;
    }
    token->set_variant(variant);
  }
  return true;
}

void TokenizeAndClassifyGrm::ResolveStressMarkedWords(
    LinguisticStructureHelper* helper) const {
  if (phonology_ == nullptr) return;
  const std::string primary = phonology_->definitions().spelling_stress_mark();
  const std::string secondary =
      phonology_->definitions().spelling_secondary_stress_mark();
  // An empty mark is found in every spelling; every word would go through
  // the stress search, so there is nothing to resolve.
  if (primary.empty()) return;
  for (Token& token : *helper->mutable_structure()->mutable_tokens()) {
    if (!token.has_spelling() ||
        token.spelling().find(primary) == std::string::npos ||
        token.type() != Token::EXL) {
      continue;
    }
    std::string vowel;
    int index = -1;
    if (SetStressFromSpelling(phonology_->definitions(), token.spelling(),
                              &vowel, &index)) {
      const std::string plain =
          RemoveStressMarks(token.spelling(), primary, secondary);
      std::vector<LexicalWord> words;
      if (lexicon_ != nullptr) lexicon_->GetWordsFromSpelling(plain, &words);
      bool found = false;
      for (const LexicalWord& word : words) {
        for (const auto& entry : word.pronunciations()) {
          const LexicalPronunciation& pronunciation = entry.second;
          if (pronunciation.num_syllables() > index &&
              pronunciation.syllable(index).stress() == 1) {
            token.set_wordid(word.id());
            token.set_type(Token::WORD);
            found = true;
            break;
          }
        }
        if (found) break;
      }
    }
    if (token.type() == Token::EXL) {
      token.set_spelling_with_stress(token.spelling());
    }
  }
}

void TokenizeAndClassifyGrm::AddPhraseBreakToken(
    LinguisticStructureHelper* helper) {
  Token* token = helper->AppendTokenWithoutLinks();
  token->set_type(Token::PUNCT);
  token->set_name("");
  token->set_phrase_break(true);
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool EndsWith(const std::string& text, size_t begin, size_t end,
              const char* suffix) {
  const size_t length = std::char_traits<char>::length(suffix);
  return end - begin >= length &&
         text.compare(end - length, length, suffix) == 0;
}

// Whether the word text[begin, end) ends a sentence: a full stop, question
// or exclamation mark or an ellipsis, possibly followed by closing quotes
// and brackets.
bool EndsSentence(const std::string& text, size_t begin, size_t end) {
  static const char* const kClosing[] = {
      "\"", "'", ")", "]", "\xE2\x80\x9D", "\xE2\x80\x99"};
  bool stripped = true;
  while (stripped && end > begin) {
    stripped = false;
    for (const char* closing : kClosing) {
      if (EndsWith(text, begin, end, closing)) {
        end -= std::char_traits<char>::length(closing);
        stripped = true;
        break;
      }
    }
  }
  if (end == begin) return false;
  const char last = text[end - 1];
  return last == '.' || last == '!' || last == '?' ||
         EndsWith(text, begin, end, "\xE2\x80\xA6");
}

// 0 for ASCII letters and UTF-8 bytes, 1 for digits, 2 for other ASCII.
int CharacterKind(unsigned char c) {
  if (c >= '0' && c <= '9') return 1;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80) return 0;
  return 2;
}

bool IsContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// Where the first group of the blank-free run text[begin, end) ends (the
// run is longer than kMaxRunBytes): at the last change of the kind of
// character, or between two symbols, that leaves a group of 16 to
// 1.5 x kRunGroupBytes bytes; else after kRunGroupBytes bytes, at the start
// of a character.
size_t GroupEnd(const std::string& text, size_t begin, size_t end) {
  const size_t group = TokenizeAndClassifyGrm::kRunGroupBytes;
  const size_t low = begin + 16;
  const size_t high = std::min(end - 1, begin + group + group / 2);
  for (size_t cut = high; cut > low; --cut) {
    const unsigned char before = text[cut - 1];
    const unsigned char after = text[cut];
    if (IsContinuationByte(after)) continue;
    const int kind = CharacterKind(after);
    if (kind != CharacterKind(before) || kind == 2) return cut;
  }
  size_t cut = begin + group;
  while (cut > begin + 1 && IsContinuationByte(text[cut])) --cut;
  return cut;
}

// Whether the word text[begin, end), which ends in a full stop, looks
// like an abbreviation rather than a word that ends a sentence: dotted
// letters ("U.S.", "e.g."), a single letter (an initial), or a capitalized
// word of at most four letters ("St.", "Dr.", "Jan.", "Sept.", "No.").
// The grammar reads such a word by what follows it ("St. Louis",
// "Jan. 12", "No. 5"), so that a cut after it would change its reading.
bool LooksAbbreviated(const std::string& text, size_t begin, size_t end) {
  while (begin < end && std::strchr("\"'([{", text[begin]) != nullptr) {
    ++begin;
  }
  if (end - begin < 2 || text[end - 1] != '.') return false;
  const size_t letters_end = end - 1;
  size_t letters = 0;
  bool dotted = false;
  for (size_t p = begin; p < letters_end; ++p) {
    const char c = text[p];
    if (c == '.') {
      dotted = true;
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      ++letters;
    } else {
      return false;
    }
  }
  if (letters == 0) return false;
  const bool capitalized = text[begin] >= 'A' && text[begin] <= 'Z';
  return dotted || letters == 1 || (capitalized && letters <= 4);
}

// Skips the opening quotes and brackets at text[begin, end).
size_t SkipOpening(const std::string& text, size_t begin, size_t end) {
  static const char* const kOpening[] = {
      "\"", "'", "(", "[", "\xE2\x80\x9C", "\xE2\x80\x98"};
  bool stripped = true;
  while (stripped && begin < end) {
    stripped = false;
    for (const char* opening : kOpening) {
      const size_t length = std::char_traits<char>::length(opening);
      if (end - begin >= length && text.compare(begin, length, opening) == 0) {
        begin += length;
        stripped = true;
        break;
      }
    }
  }
  return begin;
}

// Whether the word text[begin, end) may begin a sentence: its first letter,
// after opening quotes and brackets, is a capital or not ASCII.
bool MayBeginSentence(const std::string& text, size_t begin, size_t end) {
  begin = SkipOpening(text, begin, end);
  if (begin == end) return false;
  const unsigned char first = text[begin];
  return (first >= 'A' && first <= 'Z') || first >= 0x80;
}

// Whether the word text[begin, end) may begin a sentence that a full stop
// before it ends, though it does not begin with a capital: it opens with
// a quote or a bracket ("(542) 555-0199 is ..."), or, with `number`, it
// begins with a digit, "$" or "#" ("$5 was ...", "10 people came.").
bool MayBeginSentenceWithoutCapital(const std::string& text, size_t begin,
                                    size_t end, bool number) {
  if (begin == end) return false;
  const size_t after_opening = SkipOpening(text, begin, end);
  if (after_opening > begin) return after_opening < end;
  const char first = text[begin];
  return number &&
         ((first >= '0' && first <= '9') || first == '$' || first == '#');
}

// Whether the word text[begin, end), which ends in a full stop, may be a
// short form read by the number or sign after it ("pp. 12", "ca. 1900",
// "vol. 2", "incl. $5", "approx. 5", "ft. 3"), in any case. Such a full
// stop ends no sentence before a number.
bool MayShortenBeforeNumber(const std::string& text, size_t begin, size_t end) {
  static const char* const kShortForms[] = {
      "appx", "approx", "art",  "arts", "bk",  "ca",  "cf",  "ch",   "chap",
      "col",  "cols",   "dept", "ed",   "eq",  "eqs", "est", "ex",   "excl",
      "ext",  "fig",    "figs", "ft",   "hr",  "hrs", "in",  "incl", "lb",
      "lbs",  "max",    "min",  "no",   "nos", "op",  "oz",  "p",    "par",
      "para", "pg",     "pl",   "pp",   "pt",  "pts", "ref", "rev",  "sec",
      "secs", "sect",   "ser",  "sq",   "tel", "v",   "ver", "vol",  "vols",
      "vs",   "yr",     "yrs"};
  while (begin < end && std::strchr("\"'([{", text[begin]) != nullptr) {
    ++begin;
  }
  if (end - begin < 2 || text[end - 1] != '.') return false;
  std::string letters;
  for (size_t p = begin; p + 1 < end; ++p) {
    const char c = text[p];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    letters += static_cast<char>(c | 0x20);
  }
  for (const char* form : kShortForms) {
    if (letters == form) return true;
  }
  return false;
}

// Whether the word text[begin, end) has a digit or a currency or number
// sign ("5", "(542)", "$", "#3", "1st").
bool HasNumberPart(const std::string& text, size_t begin, size_t end) {
  for (size_t p = begin; p < end; ++p) {
    const char c = text[p];
    if ((c >= '0' && c <= '9') || c == '$' || c == '#' || c == '%') return true;
  }
  return false;
}

// Whether the word text[begin, end) ends a clause: in a comma, semicolon
// or colon, possibly followed by closing quotes and brackets.
bool EndsClause(const std::string& text, size_t begin, size_t end) {
  while (end > begin && std::strchr("\"')]", text[end - 1]) != nullptr) --end;
  return end > begin && std::strchr(",;:", text[end - 1]) != nullptr;
}

// Whether the word text[begin, end), after opening quotes, begins with an
// ASCII letter (a lowercase one with `lowercase`).
bool BeginsWithLetter(const std::string& text, size_t begin, size_t end,
                      bool lowercase) {
  while (begin < end && (text[begin] == '"' || text[begin] == '\'')) ++begin;
  if (begin == end) return false;
  const char c = text[begin];
  return (c >= 'a' && c <= 'z') || (!lowercase && c >= 'A' && c <= 'Z');
}

// Whether text[begin, end) is a capitalized word or a word in capitals, of
// three letters or more with a vowel, with the punctuation after it: one
// that goes with a number after it ("May 4", "JUL 4", "Sec. 22"), not with
// one before it. Another word after a number may be read with it: its unit
// ("kg", "F", "µmol", "m/s²", "Mbps" and "Tbsp", which have no vowel) or
// the word that makes it a rating or a time ("stars", "points", "am").
bool IsCapitalizedWord(const std::string& text, size_t begin, size_t end) {
  while (end > begin && std::strchr(",.;:!?)\"'", text[end - 1]) != nullptr) {
    --end;
  }
  if (end - begin < 3 || text[begin] < 'A' || text[begin] > 'Z') return false;
  const bool all_capitals = text[begin + 1] >= 'A' && text[begin + 1] <= 'Z';
  const char first = all_capitals ? 'A' : 'a';
  bool vowel = std::strchr("AEIOUY", text[begin]) != nullptr;
  for (size_t at = begin + 1; at < end; ++at) {
    if (text[at] < first || text[at] > first + 25) return false;
    vowel = vowel || std::strchr("aeiouyAEIOUY", text[at]) != nullptr;
  }
  return vowel;
}

// Whether the text has a run without blanks longer than kMaxRunBytes.
bool HasLongRun(const std::string& text) {
  size_t run = 0;
  for (const char c : text) {
    run = IsBlank(c) ? 0 : run + 1;
    if (run > TokenizeAndClassifyGrm::kMaxRunBytes) return true;
  }
  return false;
}

}  // namespace

void TokenizeAndClassifyGrm::PieceCutter::Cut(
    const std::string& text, size_t end, bool complete,
    std::vector<std::pair<size_t, size_t>>* pieces) {
  if (by_bytes_) {
    CutKept(text, end, complete, pieces);
    return;
  }
  // The pieces are cut in the text as tokenization reads it, without its
  // silent characters, and then given their places in the whole text: the
  // silent characters before a cut go with the piece before it.
  read_ = silent_.Append(text, read_, end, complete);
  std::vector<std::pair<size_t, size_t>> kept_pieces;
  CutKept(silent_.kept(), silent_.kept().size(), complete, &kept_pieces);
  const size_t first = pieces->size();
  for (const auto& piece : kept_pieces) {
    const size_t piece_end = complete && piece.second == silent_.kept().size()
                                 ? end
                                 : silent_.OriginalByte(piece.second);
    pieces->emplace_back(text_end_, piece_end);
    text_end_ = piece_end;
  }
  if (complete && text_end_ < end) {
    // Silent characters after the last piece (or a text of nothing else).
    if (pieces->size() > first) {
      pieces->back().second = end;
    } else {
      pieces->emplace_back(text_end_, end);
    }
    text_end_ = end;
  }
}

void TokenizeAndClassifyGrm::PieceCutter::CutKept(
    const std::string& text, size_t end, bool complete,
    std::vector<std::pair<size_t, size_t>>* pieces) {
  const size_t n = end;
  size_t i = next_;
  while (i < n) {
    // A run of other characters [i, j), then its blanks [j, k); the scan
    // goes on where the last call stopped in them.
    size_t j = std::max(i, run_end_);
    if (blanks_end_ <= j) {
      while (j < n && BlankBytes(text, j, n) == 0) ++j;
    }
    size_t k = std::max(j, blanks_end_);
    for (size_t blank = 0; k < n && (blank = BlankBytes(text, k, n)) > 0;) {
      k += blank;
    }
    if (j - i > kMaxRunBytes) {
      // A long run: its piece before it and the groups that more text
      // cannot change are cut at once.
      if (!in_long_run_) {
        if (i > piece_start_) Add(piece_start_, i, pieces);
        in_long_run_ = true;
        group_ = i;
      }
      while (j - group_ > kMaxRunBytes) {
        const size_t group_end = GroupEnd(text, group_, j);
        Add(group_, group_end, pieces);
        group_ = group_end;
      }
      if (!complete && k >= n) {
        run_end_ = j;
        blanks_end_ = k > j ? k : 0;
        break;
      }
      AddWithBlanks(text, group_, j, k, pieces);
      in_long_run_ = false;
      piece_start_ = k;
      sentence_cut_ = word_cut_ = weak_cut_ = clear_cut_ = group_cut_ = 0;
      sentence_end_ = word_end_ = 0;
      words_without_number_ = 0;
      run_end_ = blanks_end_ = 0;
      i = k;
      continue;
    }
    // More text may still lengthen the last run or its blanks.
    if (!complete && k >= n) {
      run_end_ = j;
      blanks_end_ = k > j ? k : 0;
      break;
    }
    run_end_ = blanks_end_ = 0;
    // A cut before this word: where the word before ends a sentence and
    // this one may begin one (a full stop before a number or a sign only
    // where the word before it is no short form read by that number).
    if (i > piece_start_ && i == sentence_end_ &&
        (!sentence_end_full_stop_ || MayBeginSentence(text, i, j) ||
         MayBeginSentenceWithoutCapital(text, i, j, !sentence_end_short_))) {
      sentence_cut_ = i;
      // The first piece ends with the first sentence, so that the stages
      // behind can start on it at once.
      if (!cut_any_) {
        Add(piece_start_, i, pieces);
        piece_start_ = i;
        sentence_cut_ = 0;
      }
    }
    // Inside a sentence, the grammar reads a number with the words and
    // numbers around it (a unit, a month, an area code, a currency), and an
    // abbreviation by what follows it: a clear cut falls before a word of
    // lowercase letters, after a comma, semicolon or colon or after three
    // words without a number; a group cut after such a mark but between
    // two numbers ("May 4, 1941"), or before a word of letters after a
    // word without a number that does not end in a full stop. A word cut
    // (where neither is left) falls after a word
    // that neither ends in a full stop nor is a number that this one goes
    // on ("Jan. 12, 1993"); between a number and the word that may be
    // read with it (its unit, "stars", or a capitalized word before the
    // number) only where no other is left ("5 kg 5 kg" is cut after "kg",
    // "May 4 1941 May 4 1941" before "May").
    if (i > piece_start_ && i == word_end_) {
      const bool next_has_number = HasNumberPart(text, i, j);
      const bool open_word =
          word_end_kind_ != kFullStopWord && words_without_number_ > 0;
      if (!next_has_number && BeginsWithLetter(text, i, j, true) &&
          (word_end_clause_ || (open_word && words_without_number_ >= 3))) {
        clear_cut_ = i;
      }
      if (word_end_clause_
              ? CharacterKind(text[i]) != 1 || words_without_number_ > 0
              : open_word && !next_has_number &&
                    BeginsWithLetter(text, i, j, false)) {
        group_cut_ = i;
      }
      if (word_end_kind_ == kPlainWord) {
        // Between a capitalized word and a number after it ("May 4") only
        // where no other word cut is left.
        if (word_end_capitalized_ && CharacterKind(text[i]) == 1) {
          weak_cut_ = i;
        } else {
          word_cut_ = i;
        }
      } else if (word_end_kind_ == kNumberWord && CharacterKind(text[i]) != 1) {
        // Between a number and a word that may be read with it ("5 kg",
        // "4/5 stars") only where no other word cut is left.
        if (IsCapitalizedWord(text, i, j)) {
          word_cut_ = i;
        } else {
          weak_cut_ = i;
        }
      }
    }
    // The first piece is smaller, so that the stages behind can start on
    // it soon even where no sentence ends.
    const size_t limit = cut_any_
                             ? max_piece_bytes_
                             : std::min(max_piece_bytes_, kFirstPieceBytes);
    if (k - piece_start_ > limit && i > piece_start_) {
      // The latest cut of the safest kind there is, a sentence end first
      // unless it leaves a small piece where a clear cut leaves a larger.
      // A cut leaves the rest of the piece, up to this word's blanks,
      // within the limit too: else the blanks would be cut after this
      // word, wherever it stands (between an area code and its number).
      const size_t far = piece_start_ + limit / 4;
      const auto fits = [&](size_t at) {
        return at > piece_start_ && k - at <= limit;
      };
      size_t cut = i;
      if (sentence_cut_ > far && fits(sentence_cut_)) {
        cut = sentence_cut_;
      } else if (clear_cut_ > far && fits(clear_cut_)) {
        cut = clear_cut_;
      } else if (fits(sentence_cut_)) {
        cut = sentence_cut_;
      } else if (fits(clear_cut_)) {
        cut = clear_cut_;
      } else if (fits(group_cut_)) {
        cut = group_cut_;
      } else if (fits(word_cut_)) {
        cut = word_cut_;
      } else if (fits(weak_cut_)) {
        cut = weak_cut_;
      }
      Add(piece_start_, cut, pieces);
      piece_start_ = cut;
      sentence_cut_ = 0;
    }
    if (k - piece_start_ > limit) {
      // The blanks after this word make the piece too long: a run of
      // blanks reads as one blank, so it is cut inside.
      AddWithBlanks(text, piece_start_, j, k, pieces);
      piece_start_ = k;
      sentence_cut_ = word_cut_ = weak_cut_ = clear_cut_ = group_cut_ = 0;
    }
    // The word's ending (none for the blanks that begin a text).
    if (j > i) {
      sentence_end_full_stop_ = text[j - 1] == '.';
      if (k > j && EndsSentence(text, i, j) &&
          !(sentence_end_full_stop_ && LooksAbbreviated(text, i, j))) {
        sentence_end_ = k;
        sentence_end_short_ =
            sentence_end_full_stop_ && MayShortenBeforeNumber(text, i, j);
      }
      word_end_clause_ = EndsClause(text, i, j);
      words_without_number_ = HasNumberPart(text, i, j)
                                  ? 0
                                  : std::min(words_without_number_ + 1, 3);
      word_end_ = k;
      word_end_capitalized_ = IsCapitalizedWord(text, i, j);
      const char last = text[j - 1];
      const char before_last = j - i > 1 ? text[j - 2] : ' ';
      if (last == '.') {
        word_end_kind_ = kFullStopWord;
      } else if (CharacterKind(last) == 1 ||
                 ((last == ',' || last == ')') &&
                  CharacterKind(before_last) == 1)) {
        // A number, a number and a comma, or one in brackets (the area
        // code of "(761) 555-0100", which the number after it goes on).
        word_end_kind_ = kNumberWord;
      } else {
        word_end_kind_ = kPlainWord;
      }
    }
    i = k;
  }
  next_ = i;
  if (complete && piece_start_ < n) {
    Add(piece_start_, n, pieces);
    piece_start_ = n;
  }
}

void TokenizeAndClassifyGrm::PieceCutter::Add(
    size_t begin, size_t end, std::vector<std::pair<size_t, size_t>>* pieces) {
  pieces->emplace_back(begin, end);
  cut_any_ = true;
}

void TokenizeAndClassifyGrm::PieceCutter::AddWithBlanks(
    const std::string& text, size_t begin, size_t blanks, size_t end,
    std::vector<std::pair<size_t, size_t>>* pieces) {
  if (end - blanks <= 1 || end - begin <= max_piece_bytes_) {
    Add(begin, end, pieces);
    return;
  }
  // The text and one blank, then the rest of the blanks in pieces of
  // their own, which say nothing (each of whole characters).
  const size_t first_end =
      blanks + std::max<size_t>(1, BlankBytes(text, blanks, end));
  Add(begin, first_end, pieces);
  for (size_t at = first_end; at < end;) {
    size_t piece_end = std::min(end, at + max_piece_bytes_);
    while (piece_end < end && IsContinuationByte(text[piece_end])) ++piece_end;
    Add(at, piece_end, pieces);
    at = piece_end;
  }
}

size_t TokenizeAndClassifyGrm::PieceCutter::BlankBytes(const std::string& text,
                                                       size_t at,
                                                       size_t end) const {
  // The text without its silent characters has only ASCII blanks; the text
  // as given (the rewrite rule's) has blanks of every kind, each of which
  // tokenization reads as a blank.
  if (!by_bytes_) return IsBlank(text[at]) ? 1 : 0;
  return BlankBytesAt(StringPiece(text.data(), end), at);
}

std::vector<std::pair<size_t, size_t>> TokenizeAndClassifyGrm::TextPieces(
    const std::string& text, size_t max_piece_bytes,
    const SpokenSymbols* spoken) {
  std::vector<std::pair<size_t, size_t>> pieces;
  PieceCutter(max_piece_bytes, /*by_bytes=*/false, spoken)
      .Cut(text, text.size(), /*complete=*/true, &pieces);
  return pieces;
}

bool TokenizeAndClassifyGrm::ReadsInPieces(const std::string& text,
                                           size_t max_piece_bytes) {
  return text.size() > max_piece_bytes || HasLongRun(text);
}

std::vector<std::pair<size_t, size_t>> TokenizeAndClassifyGrm::BytePieces(
    const std::string& text, size_t max_piece_bytes) {
  std::vector<std::pair<size_t, size_t>> pieces;
  PieceCutter(max_piece_bytes, /*by_bytes=*/true)
      .Cut(text, text.size(), /*complete=*/true, &pieces);
  return pieces;
}

bool TokenizeAndClassifyGrm::Tokenize(const std::string& text, int level,
                                      bool first_say, bool last_say,
                                      Utterance* utterance,
                                      TextnormDiagnostics* diagnostics) const {
  if (text.empty()) return true;
  if (static_cast<unsigned>(level) > 2) {
    LOG(ERROR) << "Invalid value for textnorm_level";
    return false;
  }
  // The rules read UTF-8: bytes that are none are read as U+FFFD, which
  // counts the same text positions. Then the characters that say nothing
  // are read as a blank, or dropped inside a word, wherever they stand and
  // however many there are, and the characters read as others are read as
  // those; the tokens' positions are given back their places in the whole
  // text.
  std::string valid;
  ReplaceMalformedUtf8ForReader(text, name(), &valid);
  const SilentCharacters silent(valid, spoken_symbols());
  const std::string& kept = silent.kept();
  if (kept.empty()) return true;
  auto* tokens = utterance->mutable_linguistic()->mutable_tokens();
  const int first = tokens->size();
  if (!ReadsInPieces(kept, max_piece_bytes_)) {
    if (!TokenizePiece(kept, level, !first_say, !last_say, 0, utterance,
                       diagnostics)) {
      return false;
    }
  } else {
    const std::vector<std::pair<size_t, size_t>> pieces =
        TextPieces(kept, max_piece_bytes_, spoken_symbols());
    uint32 offset = 0;
    for (size_t p = 0; p < pieces.size(); ++p) {
      const std::string piece =
          kept.substr(pieces[p].first, pieces[p].second - pieces[p].first);
      if (!TokenizePiece(piece, level, p == 0 && !first_say,
                         p + 1 == pieces.size() && !last_say, offset, utterance,
                         diagnostics)) {
        return false;
      }
      offset += TextPositionLength(piece);
    }
  }
  if (silent.dropped_any()) {
    for (int t = first; t < tokens->size(); ++t) {
      silent.MapTokenPositions(tokens->Mutable(t));
    }
  }
  return true;
}

bool TokenizeAndClassifyGrm::TokenizePiece(
    const std::string& text, int level, bool marker_before, bool marker_after,
    uint32 offset, Utterance* utterance,
    TextnormDiagnostics* diagnostics) const {
  fst::StdVectorFst current;
  StringToFst(text, &current);
  if (marker_before) {
    fst::StdVectorFst marked(context_marker_);
    fst::Concat(&marked, current);
    current = marked;
  }
  if (marker_after) fst::Concat(&current, context_marker_);
  // The budget of the text's piece, or one of this tokenization's own: a
  // rule that spends it has written the one record.
  TextWorkScope work;
  for (const RuleEntry& entry : rule_tables_[level]) {
    // The rule's work is charged under one name, its composition's too.
    TextWorkSpender spender("Tokenization with rule " + entry.name);
    fst::StdVectorFst input(current);
    fst::StdVectorFst output;
    if (!RewriteFst(entry.name, entry.lookahead_mode, &input, &output,
                    diagnostics)) {
      if (!work.Spent()) {
        LOG(ERROR) << "Failed to tokenize input: [" << text << "] with rule ["
                   << entry.name << "].";
      }
      return false;
    }
    std::string error;
    if (!nlp_fst::BestPath(output, &current, &error)) {
      if (TextWorkSpent()) {
        ReportTextWorkSpent("Tokenization with rule " + entry.name, text);
      } else {
        LOG(ERROR) << "Failed to tokenize input: [" << text << "] with rule ["
                   << entry.name << "]: " << error << ".";
      }
      return false;
    }
  }
  if (current.Start() == fst::kNoStateId) {
    LOG(ERROR) << "No shortest path after tokenization";
    return false;
  }
  auto* tokens = utterance->mutable_linguistic()->mutable_tokens();
  const int first = tokens->size();
  if (!ProtobufParser(&current).Parse(utterance, /*set_type=*/true,
                                      /*fix_boundaries=*/true)) {
    LOG(ERROR) << "Error in reading token string.";
    return false;
  }
  // The tokens that the piece yields (the bytes of their records), against
  // the piece's allowance.
  if (!rule_tables_[level].empty()) {
    int64_t made = 0;
    for (int t = first; t < tokens->size(); ++t) {
      made += static_cast<int64_t>(tokens->Get(t).ByteSizeLong());
    }
    if (!TextMadeWithin(made, "Tokenization with rule " +
                                  rule_tables_[level].back().name)) {
      tokens->DeleteSubrange(first, tokens->size() - first);
      return false;
    }
  }
  if (offset == 0) return true;
  for (int t = first; t < tokens->size(); ++t) {
    Token* token = tokens->Mutable(t);
    if (token->has_start_index()) {
      token->set_start_index(token->start_index() + offset);
    }
    if (token->has_end_index())
      token->set_end_index(token->end_index() + offset);
  }
  return true;
}

void TokenizeAndClassifyGrm::AssignTokenTypes(
    LinguisticStructureHelper* helper, TextnormDiagnostics* diagnostics) const {
  auto* tokens = helper->mutable_structure()->mutable_tokens();
  for (Token& token : *tokens) {
    if (!token.has_name() && !token.has_type()) {
      token.set_type(Token::SEMIOTIC_CLASS);
      LogTokenType(token, "Setting type", "for unnamed and untyped token",
                   diagnostics);
    }
    if (token.has_letters() || token.has_verbatim()) {
      const std::string text =
          token.has_letters() ? token.letters() : token.verbatim();
      // Letters with an ending after an apostrophe ("SHE'S") are a word
      // too when the lexicon knows the letters before it.
      const auto known = [&](const std::string& lower) {
        const size_t apostrophe = lower.find('\'');
        return lexicon_->HasSpelling(lower) ||
               (apostrophe != std::string::npos && apostrophe > 0 &&
                lexicon_->HasSpelling(lower.substr(0, apostrophe)));
      };
      if (lexicon_ != nullptr && locale_ != nullptr &&
          known(Utf8ToLower(*locale_, text))) {
        token.set_name(text);
        token.clear_letters();
        token.clear_verbatim();
        SetTokenTypeFromLexicon(*lexicon_, *locale_, &token);
      }
      LogTokenType(token, "Setting type", "for letter sequence token",
                   diagnostics);
    } else if (token.has_type()) {
      LogTokenType(token, "Leaving type", "unchanged for token", diagnostics);
    } else {
      if (lexicon_ != nullptr && locale_ != nullptr) {
        SetTokenTypeFromLexicon(*lexicon_, *locale_, &token);
      }
      LogTokenType(token, "Setting type", "for untyped token", diagnostics);
    }
  }
}

void TokenizeAndClassifyGrm::LogTokenType(
    const Token& token, const std::string& verb, const std::string& reason,
    TextnormDiagnostics* diagnostics) const {
  if (diagnostics == nullptr) return;
  DiagnosticsLog(name(), diagnostics)
      .Append(verb)
      .Append(" ")
      .Append(Token_Type_Name(token.type()))
      .Append(" ")
      .Append(reason)
      .Append(" [ name='")
      .Append(token.name())
      .Append("' spelling='")
      .Append(token.spelling())
      .Append("' ]");
}

}  // namespace tts
}  // namespace zovoru
