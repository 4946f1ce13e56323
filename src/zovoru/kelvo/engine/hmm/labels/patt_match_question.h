// Yes/no questions that test a full-context label against wildcard patterns,
// and the ordered, name-indexed list that holds the questions of a set.
#ifndef ZOVORU_KELVO_ENGINE_HMM_LABELS_PATT_MATCH_QUESTION_H_
#define ZOVORU_KELVO_ENGINE_HMM_LABELS_PATT_MATCH_QUESTION_H_

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/decision_tree_base.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

// True when the whole `text` matches the whole `pattern`: "*" matches any run
// of characters (none included), "?" exactly one, anything else itself.
bool WildcardMatch(const char* text, const char* pattern);

// A label to ask questions about; the label is not owned and must not
// change while the predictee is used. What every pattern match needs of the
// label is worked out once here rather than by each question asked: its
// length up to the first NUL, and the places of each byte value in it, so
// that a piece of a pattern is looked for only where its rarest byte stands.
class PattMatchPredictee : public Predictee {
 public:
  explicit PattMatchPredictee(const std::string* label);
  const std::string& label() const { return *label_; }
  size_t text_length() const { return text_length_; }

  // The first place p >= from with p + n <= to where the label holds
  // piece[0 .. n), or kNotFound (from itself for an empty piece that fits).
  size_t FindPiece(const char* piece, size_t n, size_t from, size_t to) const;
  static constexpr size_t kNotFound = static_cast<size_t>(-1);

 private:
  const std::string* label_;
  size_t text_length_;
  // The places of byte value b, ascending, are
  // places_[first_place_[b] .. first_place_[b + 1]).
  uint32 first_place_[257];
  std::vector<uint32> places_;
};

// Answers yes when the label matches any of the patterns.
class PattMatchQuestion : public QuestionBase {
 public:
  PattMatchQuestion() = default;
  ~PattMatchQuestion() override = default;

  // The predictee must be a PattMatchPredictee.
  bool Answer(const Predictee& predictee) const override;
  bool Answer(const std::string& label) const;
  std::string Name() const override { return name_; }

  const std::string& name() const { return name_; }
  void set_name(const std::string& name) { name_ = name; }
  // The patterns, in the order added (a copy: they are kept packed).
  std::vector<std::string> patterns() const;
  size_t pattern_count() const { return shapes_.size(); }
  // The i-th pattern, NUL-terminated; valid until a pattern is added.
  const char* pattern(size_t i) const {
    return pattern_text_.data() + shapes_[i].pattern;
  }
  void set_patterns(const std::vector<std::string>& patterns);
  void add_pattern(const std::string& pattern);
  // Replaces the patterns with those of `text`, each followed by a NUL (the
  // last one too): the same patterns as set_patterns given them one by one,
  // taken in one copy of the text.
  void set_packed_patterns(const std::string& text);

 private:
  // What a match needs of a pattern, worked out when it is added: "*text*"
  // patterns are plain substring searches; patterns without '?' are their
  // literal pieces between the stars (piece_count pairs of offset in the
  // pattern and length in pieces_, from first_piece on), the first anchored
  // at the start, the last at the end unless a star stands there, the
  // others searched for in order; patterns with '?' (and patterns too long
  // for the packed offsets) go through the wildcard match. None matches
  // fewer than `min_text_length` characters. A question set holds many
  // thousands of patterns, a few bytes each: they are kept in one text and
  // two arrays rather than in a string and a vector each.
  enum Kind : uint8 { kWildcard, kSubstring, kPieces };
  struct Shape {
    uint32 pattern = 0;  // offset in pattern_text_
    uint32 first_piece = 0;
    uint16 min_text_length = 0;
    Kind kind = kWildcard;
    uint8 piece_count = 0;
  };
  const uint16* pieces(const Shape& shape) const {
    return pieces_.data() + 2 * static_cast<size_t>(shape.first_piece);
  }
  template <typename Find>
  static bool MatchPiecesWith(const char* text, size_t text_length,
                              const char* pattern, const uint16* pieces,
                              size_t count, Find find);
  static bool MatchPieces(const char* text, size_t text_length,
                          const char* pattern, const uint16* pieces,
                          size_t count);
  static bool MatchPieces(const PattMatchPredictee& label, const char* pattern,
                          const uint16* pieces, size_t count);
  // Appends the shape of the pattern of `length` bytes that pattern_text_
  // holds at `offset`.
  void AddShape(size_t offset, size_t length);
  bool Matches(const char* text, size_t text_length) const;
  bool Matches(const PattMatchPredictee& label) const;

  std::string name_;
  // Every pattern, each followed by a NUL.
  std::string pattern_text_;
  std::vector<Shape> shapes_;
  std::vector<uint16> pieces_;
};

// Questions in insertion order, indexed by name. When it owns its questions
// (the default) Clear deletes them; the destructor never does.
class NamedQuestionList {
 public:
  NamedQuestionList() { by_name_.max_load_factor(1.0f); }
  NamedQuestionList(const NamedQuestionList&) = delete;
  NamedQuestionList& operator=(const NamedQuestionList&) = delete;
  ~NamedQuestionList() = default;

  void set_owns_questions(bool owns) { owns_questions_ = owns; }
  // Appends the question unless its name is already indexed (then false and
  // the question stays with the caller).
  bool Add(QuestionBase* question);
  QuestionBase* Get(int32 i) const { return questions_[i]; }
  QuestionBase* GetFromBack(int32 i) const {
    return questions_[questions_.size() - 1 - i];
  }
  const std::vector<QuestionBase*>* questions() const { return &questions_; }
  // The question of that name, or null.
  QuestionBase* Find(const std::string& name) const {
    const auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : it->second;
  }
  int size() const { return static_cast<int>(by_name_.size()); }
  // Forgets every question without deleting it.
  void RemoveAll();
  // Deletes the questions when owned, then forgets them.
  void Clear();

 private:
  std::unordered_map<std::string, QuestionBase*> by_name_;
  std::vector<QuestionBase*> questions_;
  bool owns_questions_ = true;
};

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_LABELS_PATT_MATCH_QUESTION_H_
