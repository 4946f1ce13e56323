// Tokenization and classification of the markup's text: the text of a say
// element runs through the tokenization rules of its normalization level,
// and the grammar's output, "tokens" blocks in the token text format, is
// parsed into the utterance's tokens; tokens without a type then get one
// from the lexicon.
//
// One instance is built per voice and set up once; afterwards it is only
// read, so pipelines share it. The grammar archive is not changed: rules of
// the compact input-label look-ahead types were expanded when the archive
// was loaded, and are composed here with a relabelled input.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_BASE_TOKENIZE_AND_CLASSIFY_GRM_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_BASE_TOKENIZE_AND_CLASSIFY_GRM_H_

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "base/integral_types.h"
#include "i18n/utf8/case_conversion.h"
#include "zovoru/tts/engine/nlp/grm/grm_manager.h"
#include "zovoru/tts/engine/textnorm/base/textnorm_algorithm.h"
#include "zovoru/tts/engine/textnorm/base/textnorm_params.pb.h"
#include "zovoru/tts/engine/textnorm/utils/morphosyntactic_feature_map.h"
#include "zovoru/tts/engine/textnorm/utils/silent_characters.h"
#include "zovoru/tts/engine/textnorm/utils/word_lookup.h"
#include "zovoru/tts/engine/utterance/linguistic_structure_helper.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"
// OpenFst after the engine's logging.
#include <fst/vector-fst.h>

namespace zovoru {
namespace tts {

class Phonology;

class TokenizeAndClassifyGrm : public GrmAlgorithm {
 public:
  // One rule of a level, in the order the rules run.
  struct RuleEntry {
    std::string name;
    GrmCore::LookAheadMode lookahead_mode;
  };

  TokenizeAndClassifyGrm();
  ~TokenizeAndClassifyGrm() override = default;

  // Requires "TOKENIZE_AND_CLASSIFY" and every configured tokenization rule
  // (ERROR records, false), fills the level tables (the configured rules, or
  // "TOKENIZE_AND_CLASSIFY" for every level when none is configured) and
  // keeps the resources (not owned; `feature_map` may be null).
  bool Setup(const TextnormParams& params, const Phonology* phonology,
             const LanguageLocale* locale, const WordLookup* lexicon,
             const MorphosyntacticFeatureMap* feature_map,
             const GrmManager* grm_manager);

  // Walks the say elements of the utterance's sentence and appends their
  // tokens between a sentence-start and a sentence-end phrase break. False
  // when a say element fails (the tokens made until then stay).
  bool Apply(Utterance* utterance, bool diagnostics) const override;

  // Appends the tokens of one say element (text, address, word list, word
  // sequence, pause or semiotic-class content) and sets their parent link to
  // `index`.
  bool ProcessSay(const Say& say, int index, bool last_say,
                  Utterance* utterance, TextnormDiagnostics* diagnostics) const;

  // Appends one token for a word named by the markup, looked up in the
  // lexicon and then in the sentence's own entries.
  bool AddMarkupWord(const std::string& id, const std::string& variant,
                     const std::string& token_name, bool allow_unknown,
                     Utterance* utterance) const;

  // Turns unknown words whose spelling carries the primary stress mark into
  // the lexicon word stressed on that syllable, or keeps the marked spelling
  // in `spelling_with_stress`.
  void ResolveStressMarkedWords(LinguisticStructureHelper* helper) const;

  static void AddPhraseBreakToken(LinguisticStructureHelper* helper);

  // Runs the rules of `level` over the text (with "<pre></pre>" on the
  // grammar's side before it unless it is the sentence's first say, and
  // after it unless it is the last) and appends the parsed tokens. An empty
  // text adds nothing. ERROR records and false for a level outside 0 to 2,
  // a rule that rejects the text, no path, or output the parser refuses.
  //
  // The rules read the text as SilentCharacters gives it: the characters
  // that say nothing (the symbols that the voice does not read, emoji among
  // them, private use, unassigned code points, U+FFFD, and malformed bytes,
  // read as U+FFFD with an ERROR record) part the words on their two sides
  // as one blank, the joiners, variation selectors, emoji modifiers and
  // other format characters are dropped, every space separator is a blank,
  // and the characters with a compatibility form of letters and digits are
  // read as it, so that those add no token and no pause; the tokens' text
  // positions are given back their places in the whole text; a text of
  // nothing else adds nothing.
  //
  // A text longer than max_piece_bytes(), or with a run without blanks
  // longer than kMaxRunBytes, runs through the rules piece by piece
  // (TextPieces), so that the work grows with the length of the text and no
  // grammar sees more than one bounded piece; the tokens of a piece count
  // their text positions from the start of the whole text.
  virtual bool Tokenize(const std::string& text, int level, bool first_say,
                        bool last_say, Utterance* utterance,
                        TextnormDiagnostics* diagnostics) const;

  // The pieces [begin, end) of `text` that Tokenize runs through the rules
  // one by one, in order and covering the text. Texts are cut after a run
  // of blanks, preferably one that follows a sentence end (".", "!", "?"),
  // into pieces of at most `max_piece_bytes` where the blanks allow it; the
  // first piece, of at most kFirstPieceBytes, ends after the first sentence
  // end if there is one. A full stop ends a sentence where the word before
  // it does not look like an abbreviation ("St.", "Jan.", "U.S.", an
  // initial) and the word after it may begin one: a capital, an opening
  // quote or bracket, or, unless the word before may be a short form read
  // by a number ("pp.", "ca.", "approx."), a digit, "$" or "#". Where no
  // sentence ends in reach, a cut falls before a word of letters, after a
  // comma or after words without numbers, never between a number and the
  // words beside it (a unit, a month, an area code), nor inside a number
  // that goes on after a comma ("12, 1993"), where one is left, so that a
  // text reads as its sentences do alone. A run of blanks that would make a
  // piece longer is cut inside: the piece before it keeps one blank, and the
  // rest of the run makes pieces of nothing but blanks, which say nothing,
  // however long the run. A run without blanks longer than kMaxRunBytes (a
  // number of thousands of digits, a line of symbols) is a piece of its own,
  // cut into groups of kRunGroupBytes or so, where the kind of character
  // changes when it can, and never leaving a group of fewer than 16 characters,
  // so that a long number is still read digit by digit, group after group. The
  // sizes and runs are those of the text without its silent characters (as
  // Tokenize reads it), whose silent characters go with the piece before each
  // cut: however many of them stand in a word, the word is not cut. `spoken`
  // (may be null) are the symbols the voice reads, which are kept.
  static std::vector<std::pair<size_t, size_t>> TextPieces(
      const std::string& text, size_t max_piece_bytes,
      const SpokenSymbols* spoken = nullptr);
  // Whether Tokenize reads `text` (without its silent characters) piece by
  // piece: when it is longer than `max_piece_bytes` or has a run without
  // blanks longer than kMaxRunBytes. Texts read whole are one piece.
  static bool ReadsInPieces(const std::string& text, size_t max_piece_bytes);
  // The same cut with the silent characters counted as any other bytes,
  // so that every piece holds at most about `max_piece_bytes` of them too:
  // the pieces in which a rule that reads every byte (the rewrite rule)
  // reads a long text.
  static std::vector<std::pair<size_t, size_t>> BytePieces(
      const std::string& text, size_t max_piece_bytes);

  // Cuts a text into the pieces of TextPieces while it grows, so that the
  // first pieces of a long text are known before the rest of it is.
  class PieceCutter {
   public:
    // With `by_bytes`, the silent characters count as any other bytes
    // (BytePieces). `spoken` (may be null; it outlives the cutter) are the
    // symbols kept.
    explicit PieceCutter(size_t max_piece_bytes, bool by_bytes = false,
                         const SpokenSymbols* spoken = nullptr)
        : max_piece_bytes_(max_piece_bytes),
          by_bytes_(by_bytes),
          silent_(spoken) {}

    // Appends to *pieces, in order, the pieces of text[0, end) not cut
    // before that the text settles: those before its last run of characters
    // and blanks, which more text could still lengthen. With `complete`,
    // text[0, end) is the whole text and the rest of it is cut too. Each
    // call passes the bytes of the calls before unchanged, with more after
    // them; the pieces of all calls are then those of TextPieces over the
    // whole text.
    void Cut(const std::string& text, size_t end, bool complete,
             std::vector<std::pair<size_t, size_t>>* pieces);

   private:
    // Cut for the text without its silent characters.
    void CutKept(const std::string& text, size_t end, bool complete,
                 std::vector<std::pair<size_t, size_t>>* pieces);
    void Add(size_t begin, size_t end,
             std::vector<std::pair<size_t, size_t>>* pieces);
    // The bytes of the blank at text[at] of text[0, end) (0: none): an
    // ASCII blank in the text without its silent characters, a blank of
    // any kind with by_bytes_.
    size_t BlankBytes(const std::string& text, size_t at, size_t end) const;
    // Adds text[begin, end), whose blanks begin at `blanks`: one piece, or,
    // when it is longer than max_piece_bytes_ and has more than one blank,
    // the text and one blank, then the rest of the blanks in pieces of at
    // most max_piece_bytes_ (or so: of whole characters).
    void AddWithBlanks(const std::string& text, size_t begin, size_t blanks,
                       size_t end,
                       std::vector<std::pair<size_t, size_t>>* pieces);

    // How the word before a cut ends: in a full stop, in a number (or a
    // number and a comma), or otherwise.
    enum WordEnd { kPlainWord, kFullStopWord, kNumberWord };

    size_t max_piece_bytes_;
    bool by_bytes_;
    // The text read so far without its silent characters, how far it was
    // read, and where the last piece handed out ends in the text.
    SilentCharacters silent_;
    size_t read_ = 0;
    size_t text_end_ = 0;
    // Where the next piece starts, where it may end after a sentence end
    // (0: nowhere yet), and the next run to look at.
    size_t piece_start_ = 0;
    size_t sentence_cut_ = 0;
    size_t next_ = 0;
    // Where the last word that ends a sentence (with a full stop or not)
    // and the last word of all end with their blanks (0: nowhere), how
    // that word ends, and where a piece may end before a word (0: nowhere
    // yet), and where between a number and a word that may be read with it
    // (0: nowhere yet); whether that last word is a capitalized one.
    size_t sentence_end_ = 0;
    bool sentence_end_full_stop_ = false;
    size_t word_end_ = 0;
    WordEnd word_end_kind_ = kPlainWord;
    size_t word_cut_ = 0;
    size_t weak_cut_ = 0;
    bool word_end_capitalized_ = false;
    // Whether that sentence end is a full stop after a word that may be a
    // short form read by a number after it ("pp.", "ca."), whether the last
    // word ends in a comma, semicolon or colon, and how many words up to
    // it have no number (at most 3); where a clear cut and a group cut may
    // fall before a word (0: nowhere yet).
    bool sentence_end_short_ = false;
    bool word_end_clause_ = false;
    int words_without_number_ = 0;
    size_t clear_cut_ = 0;
    size_t group_cut_ = 0;
    // How far the last call read that run and its blanks (0: not at all),
    // so that a long run is read once however many calls it takes.
    size_t run_end_ = 0;
    size_t blanks_end_ = 0;
    // Whether that run is long, and where its next group starts.
    bool in_long_run_ = false;
    size_t group_ = 0;
    bool cut_any_ = false;
  };

  static constexpr size_t kDefaultMaxPieceBytes = 512;
  static constexpr size_t kFirstPieceBytes = 200;
  static constexpr size_t kMaxRunBytes = 64;
  static constexpr size_t kRunGroupBytes = 32;

  size_t max_piece_bytes() const { return max_piece_bytes_; }
  // Changes the piece size (for tests that compare pieces with the whole).
  void set_max_piece_bytes(size_t bytes) { max_piece_bytes_ = bytes; }

  // Gives every token of the structure without a type one, and turns letter
  // sequences that the lexicon spells into word tokens.
  void AssignTokenTypes(LinguisticStructureHelper* helper,
                        TextnormDiagnostics* diagnostics) const;

  const std::vector<RuleEntry>& rules(int level) const {
    return rule_tables_[level];
  }
  const fst::StdVectorFst& context_marker() const { return context_marker_; }
  const Phonology* phonology() const { return phonology_; }
  const WordLookup* lexicon() const { return lexicon_; }
  const LanguageLocale* locale() const { return locale_; }
  const MorphosyntacticFeatureMap* feature_map() const { return feature_map_; }
  // The characters beyond ASCII that the voice reads as written (the
  // configured ones and the phonology's spelling stress marks): null for a
  // configuration without the list, which keeps every symbol but the emoji
  // and those beyond U+FFFF.
  const SpokenSymbols* spoken_symbols() const {
    return has_spoken_symbols_ ? &spoken_symbols_ : nullptr;
  }

 private:
  bool AddRule(const std::string& name,
               const google::protobuf::RepeatedField<int>& levels);
  // Tokenize for one piece whose tokens start at text position `offset`.
  bool TokenizePiece(const std::string& text, int level, bool marker_before,
                     bool marker_after, uint32 offset, Utterance* utterance,
                     TextnormDiagnostics* diagnostics) const;
  void LogTokenType(const Token& token, const std::string& verb,
                    const std::string& reason,
                    TextnormDiagnostics* diagnostics) const;

  const Phonology* phonology_ = nullptr;                    // not owned
  const WordLookup* lexicon_ = nullptr;                     // not owned
  const MorphosyntacticFeatureMap* feature_map_ = nullptr;  // not owned
  const LanguageLocale* locale_ = nullptr;                  // not owned
  std::vector<RuleEntry> rule_tables_[3];
  fst::StdVectorFst context_marker_;
  size_t max_piece_bytes_ = kDefaultMaxPieceBytes;
  bool has_spoken_symbols_ = false;
  SpokenSymbols spoken_symbols_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_BASE_TOKENIZE_AND_CLASSIFY_GRM_H_
