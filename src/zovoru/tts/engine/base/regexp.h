// RegExp: the holder of one compiled regular expression (RE2 underneath).
//
// A failed compile writes an ERROR record and leaves the holder empty; every
// match on an empty holder answers false or 0. Patterns use Perl-like syntax
// over UTF-8 with leftmost-longest semantics.
#ifndef ZOVORU_TTS_ENGINE_BASE_REGEXP_H_
#define ZOVORU_TTS_ENGINE_BASE_REGEXP_H_

#include <memory>
#include <string>
#include <vector>

namespace re2 {
class RE2;
}  // namespace re2

namespace zovoru {
namespace tts {

// One match found by RegExp::FindAll. Offsets are byte offsets in the text.
struct RegExpMatch {
  int begin = 0;
  int end = 0;  // begin + length
  std::string text;
  int num_groups = 0;
  int length = 0;
  // One entry per capture group, group 1 first. A group that took no part in
  // the match has an empty text and the offsets -1.
  std::vector<std::string> groups;
  std::vector<int> group_begins;
  std::vector<int> group_ends;
};

class RegExp {
 public:
  RegExp();
  RegExp(const RegExp&) = delete;
  RegExp& operator=(const RegExp&) = delete;
  ~RegExp();

  // Releases the compiled pattern; the holder is empty again.
  void Clear();

  // Compiles the pattern, replacing any held one. On failure writes an ERROR
  // record, leaves the holder empty and returns false.
  bool Compile(const std::string& pattern);

  bool IsValid() const;

  // The number of capturing groups of the held pattern, -1 when empty.
  int NumberOfCaptures() const { return num_captures_; }

  // True when the whole text matches.
  bool FullMatch(const std::string& text) const;
  // True when some part of the text matches.
  bool PartialMatch(const std::string& text) const;
  // Compiles the pattern with RE2's default options (leftmost-first) for this
  // one search. A pattern that does not compile gives false.
  static bool PartialMatch(const std::string& text, const std::string& pattern);

  // Collects every non-overlapping match of the held pattern, left to right,
  // into *matches (which is emptied first) and returns their number. A match
  // of length zero makes the next search start one character further on.
  // With no valid pattern returns 0 and leaves *matches untouched.
  int FindAll(const std::string& text, std::vector<RegExpMatch>* matches) const;

 private:
  std::unique_ptr<re2::RE2> re_;
  int num_captures_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_BASE_REGEXP_H_
