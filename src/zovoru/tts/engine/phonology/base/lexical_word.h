// LexicalWord: one lexicon entry in memory (word id, pronunciations and
// spellings each under an id of its own, syntax class, morphology, comment),
// convertible to and from LexiconProto.Entry and printable as one line of
// the lexicon text format.
//
// Ids carry a variant as their prefix: the text before the first full stop
// (a locale or language code); a spelling id has a decimal index after it.
// "First" always means the smallest id in byte order: the pronunciation id
// "default" selects the first pronunciation.
#ifndef ZOVORU_TTS_ENGINE_PHONOLOGY_BASE_LEXICAL_WORD_H_
#define ZOVORU_TTS_ENGINE_PHONOLOGY_BASE_LEXICAL_WORD_H_

#include <map>
#include <set>
#include <string>
#include <vector>

#include "zovoru/tts/engine/phonology/base/lexical_pronunciation.h"
#include "zovoru/tts/public/lexicon.pb.h"

namespace zovoru {
namespace tts {

// The most pronunciations that a lexicon keeps for one word: every lookup of
// a word copies all of them, so that a file's entry of more would cost every
// occurrence of its word in proportion. The lexicons of the shipped voices
// have at most a few a word. A lexicon loader keeps the first ones of a word
// that has more (by id, as "default" chooses; a text lexicon those of the
// voice's own variant before the others), with a record naming its file.
constexpr int kMaxPronunciationsPerWord = 64;

class LexicalWord {
 public:
  typedef std::map<std::string, LexicalPronunciation> PronunciationMap;
  typedef std::map<std::string, std::string> SpellingMap;

  LexicalWord() = default;
  explicit LexicalWord(const std::vector<std::string>* legal_vowels)
      : LexicalWord(UnownedLegalVowels(legal_vowels)) {}
  explicit LexicalWord(LegalVowelsPtr legal_vowels)
      : fallback_pronunciation_(legal_vowels),
        legal_vowels_(std::move(legal_vowels)) {}

  const std::string& id() const { return id_; }
  void set_id(const std::string& id) { id_ = id; }
  const std::string& comment() const { return comment_; }
  void set_comment(const std::string& comment) { comment_ = comment; }
  int syntax() const { return syntax_; }
  void set_syntax(int syntax) { syntax_ = syntax; }
  const LexiconProto::Morphology& morphology() const { return morphology_; }
  LexiconProto::Morphology* mutable_morphology() { return &morphology_; }
  const std::vector<std::string>* legal_vowels() const {
    return legal_vowels_.get();
  }
  const LegalVowelsPtr& shared_legal_vowels() const { return legal_vowels_; }

  // Pronunciations.
  const PronunciationMap& pronunciations() const { return pronunciations_; }
  int num_pronunciations() const {
    return static_cast<int>(pronunciations_.size());
  }
  std::vector<std::string> GetPronunciationIds() const;
  bool HasPronunciation(const std::string& id) const {
    return pronunciations_.count(id) != 0;
  }
  // "default": the first; a stored id: that one; otherwise an empty one.
  const LexicalPronunciation& pronunciation(const std::string& id) const;
  // "default": the first; a stored id: that one; otherwise null.
  LexicalPronunciation* mutable_pronunciation(const std::string& id);
  void set_pronunciation(const std::string& id,
                         const LexicalPronunciation& pronunciation);
  // Stores the pronunciation under the id unless another id holds an equal
  // one (the id's earlier pronunciation is erased in any case).
  void AddUniquePronunciation(const std::string& id,
                              const LexicalPronunciation& pronunciation);
  void RemovePronunciation(const std::string& id) { pronunciations_.erase(id); }
  // Keeps `count` pronunciations: those whose id contains `preferred` (the
  // variant a reader keeps; empty: none is preferred) first, then the
  // others, each in id order; erases the rest.
  void KeepFirstPronunciations(int count, const std::string& preferred = "");
  bool FindPronunciationId(const LexicalPronunciation& pronunciation,
                           std::string* id) const;
  std::set<std::string> GetPronunciationVariants() const;
  // Erases the pronunciations whose id does not contain / contains the text.
  void RetainPronunciationsContaining(const std::string& text);
  void RemovePronunciationsContaining(const std::string& text);

  // Spellings.
  const SpellingMap& spellings() const { return spellings_; }
  int num_spellings() const { return static_cast<int>(spellings_.size()); }
  std::vector<std::string> GetSpellingIds() const;
  bool HasSpelling(const std::string& id) const {
    return spellings_.count(id) != 0;
  }
  const std::string& spelling(const std::string& id) const;
  const std::string& GetFirstSpelling() const;
  bool FindSpellingId(const std::string& text, std::string* id) const;
  void set_spelling(const std::string& id, const std::string& text) {
    spellings_[id] = text;
  }
  // Stores the text under the variant of the first spelling id with the next
  // free index. False, storing nothing, when the word has no spelling or an
  // index cannot be read.
  bool AddSpelling(const std::string& text);

  // Empties both maps and the id.
  void Clear();

  bool IsContentWord() const;
  bool IsFunctionWord() const;
  bool IsForeign() const;
  bool IsLetter() const;

  // One line of the lexicon text format, "w {id: ... c: \"...\"}".
  std::string ToString() const;
  // Adds the entry's contents, keeping only spellings whose id starts with
  // spelling_variant and pronunciations whose id starts with
  // pronunciation_variant (empty: all).
  bool FromProto(const LexiconProto::Entry& entry,
                 const std::string& spelling_variant = "",
                 const std::string& pronunciation_variant = "");
  bool ToProto(LexiconProto::Entry* entry) const;
  // Parses the entry's fields in the text format (without "w {").
  bool FromString(const std::string& text);

 private:
  PronunciationMap pronunciations_;
  SpellingMap spellings_;
  std::string id_;
  std::string comment_;
  int syntax_ = 0;
  LexiconProto::Morphology morphology_;
  LexicalPronunciation fallback_pronunciation_;
  std::string fallback_spelling_;
  LegalVowelsPtr legal_vowels_;
};

// (The enumerator name of a syntax value, "" for a value that is no
// enumerator, is the schema's LexiconProto_Entry_Syntax_Name.)
bool IsContentWordSyntax(int syntax);
bool SamePronunciations(const LexicalWord& a, const LexicalWord& b);
bool SameWords(const LexicalWord& a, const LexicalWord& b);
void RestrictToVariant(const std::string& variant, const LexicalWord& a,
                       const LexicalWord& b, LexicalWord* a_out,
                       LexicalWord* b_out);
bool SamePronunciationsForVariant(const LexicalWord& a, const LexicalWord& b,
                                  const std::string& variant);
bool SameWordsForVariant(const LexicalWord& a, const LexicalWord& b,
                         const std::string& variant);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PHONOLOGY_BASE_LEXICAL_WORD_H_
