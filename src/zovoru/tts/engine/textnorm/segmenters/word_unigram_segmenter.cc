/*
 * Finds the cheapest division of each chunk into words by dynamic programming. Init compiles the
 * optional patterns and keeps the lexicon, which must outlive the segmenter. Apply then lets
 * SpaceToComma edit a whole text while its blanks are still there, and has each chunk go through
 * GroupUnits, the search in SegmentChunk and JoinWords. Words begin and end only at unit borders,
 * so the grouping limits what the search can choose.
 */
#include "zovoru/tts/engine/textnorm/segmenters/word_unigram_segmenter.h"

#include <algorithm>
#include <limits>

#include "base/logging.h"
#include "zovoru/tts/engine/i18n/unicode_utils.h"

namespace zovoru {
namespace tts {
namespace {

// A compiled pattern, or null for an empty text or one that does not
// compile (ERROR record); null matches nothing.
std::unique_ptr<RE2> CompileOrNull(const std::string& pattern) {
  if (pattern.empty()) return nullptr;
  // Quiet stops RE2 from logging the error itself; the record below is the one that is written.
  auto compiled = std::make_unique<RE2>(pattern, RE2::Quiet);
  if (!compiled->ok()) {
    LOG(ERROR) << "Invalid segmenter pattern \"" << pattern
               << "\": " << compiled->error();
    return nullptr;
  }
  return compiled;
}

bool Matches(const std::unique_ptr<RE2>& pattern, const std::string& text) {
  return pattern != nullptr && RE2::FullMatch(text, *pattern);
}

}  // namespace

void SpaceToComma::Init(const SegmenterParams& params) {
  const SpaceToCommaParams& settings = params.space_to_comma();
  if (!settings.is_active()) {
    active_ = false;
    return;
  }
  active_ = true;
  min_phrase_length_ = settings.min_phrase_length();
  no_comma_after_ = CompileOrNull(settings.no_comma_after());
  no_comma_before_ = CompileOrNull(settings.no_comma_before());
  one_char_words_ = CompileOrNull(settings.one_char_words());
  max_abbreviation_length_ = settings.max_abbreviation_length();
  emit_for_pause_ = settings.emit_for_pause();
}

// Works on a vector of characters, so neighbours can be looked up by index and a blank replaced by
// a mark of any length. `last` is the index of the blank handled last, from which the phrase
// length is measured.
void SpaceToComma::Apply(std::string* text) const {
  if (!active_) return;
  std::vector<std::string> c = SplitUtf8Characters(*text);
  const int64_t m = static_cast<int64_t>(c.size());
  int64_t last = 0;
  int64_t i = 0;
  while (i < m) {
    if (c[i] != " ") {
      ++i;
      continue;
    }
    // In "aa bbbb cc" with a minimum of 3, the blank at 2 is too near the start and only moves
    // `last`; the one at 7 is 5 further on and goes on to the other tests.
    if (i - last < min_phrase_length_) {
      last = i++;
      continue;
    }
    // With a minimum of 0, a blank at the very start gets this far and has no character before it.
    if (i > 0) {
      if (Matches(no_comma_after_, c[i - 1])) {
        last = i++;
        continue;
      }
      // A one-character word is recognized by a blank, or the start of the text, on its other
      // side.
      if (Matches(one_char_words_, c[i - 1]) && (i == 1 || c[i - 2] == " ")) {
        last = i++;
        continue;
      }
    }
    int64_t j = i;
    while (j + 1 < m && c[j + 1] == " ") ++j;
    bool keep = false;
    if (j + 1 < m && Matches(no_comma_before_, c[j + 1])) keep = true;
    if (!keep && j + 1 < m && Matches(one_char_words_, c[j + 1]) &&
        (j + 2 == m || c[j + 2] == " ")) {
      keep = true;
    }
    if (!keep) {
      const int64_t end =
          std::min<int64_t>(j + 1 + max_abbreviation_length_, m);
      // A full stop soon after the next word's first character suggests an abbreviation. With a
      // maximum of 3, "b.c" keeps its blank, but "bcd.e" does not, as its dot lies one place
      // beyond the range.
      for (int64_t k = j + 2; k < end; ++k) {
        if (c[k] == ".") {
          keep = true;
          break;
        }
      }
    }
    if (!keep) c[j] = emit_for_pause_;
    last = j;
    i = j + 1;
  }
  text->clear();
  for (const std::string& character : c) text->append(character);
}

bool WordUnigramSegmenter::Init(const SegmenterParams& params,
                                const Lexicon* lexicon) {
  if (!patterns_.ok()) {
    LOG(ERROR) << "Failed to initialize regex for Word Unigram Segmenter!";
    return false;
  }
  // A failed Init leaves no lexicon, so that Apply refuses to run.
  lexicon_ = nullptr;
  if (lexicon == nullptr) {
    LOG(ERROR) << "No lexicon for WordUnigramSegmenter";
    return false;
  }
  longest_ = lexicon->LongestSpellingLength();
  if (longest_ <= 0) {
    LOG(ERROR) << "No longest spelling found!";
    return false;
  }
  lexicon_ = lexicon;
  no_start_chars_ = CompileOrNull(params.no_start_chars_regex());
  no_end_chars_ = CompileOrNull(params.no_end_chars_regex());
  space_to_comma_.Init(params);
  return true;
}

bool WordUnigramSegmenter::Apply(Utterance* utterance) const {
  if (lexicon_ == nullptr) {
    LOG(ERROR) << "No lexicon for WordUnigramSegmenter";
    return false;
  }
  // The comma step has to see the whole text, since splitting into chunks discards the blanks it
  // works on.
  return SegmentSayTexts(
      utterance, [this](std::string* text) { space_to_comma_.Apply(text); },
      [this](const std::string& chunk, std::string* out) {
        return SegmentChunk(chunk, out);
      });
}

std::vector<std::string> WordUnigramSegmenter::GroupUnits(
    const std::vector<std::string>& characters) const {
  std::vector<std::string> units;
  size_t i = 0;
  while (i < characters.size()) {
    const std::string* c = &characters[i];
    if (!Matches(no_start_chars_, *c) || units.empty()) units.emplace_back();
    units.back() += *c;
    // Taken characters join whatever the start pattern says, and `c` moves along so that each is
    // tested as a possible end.
    while (Matches(no_end_chars_, *c) && i + 1 < characters.size()) {
      ++i;
      c = &characters[i];
      units.back() += *c;
    }
    ++i;
  }
  return units;
}

bool WordUnigramSegmenter::SegmentChunk(const std::string& chunk,
                                        std::string* out) const {
  const std::vector<std::string> units = GroupUnits(SplitUtf8Characters(chunk));
  const size_t n = units.size();
  // Running totals: units i to j - 1 cover the bytes from bytes[i] up to bytes[j]. `chars` does
  // the same in characters, the measure of longest_.
  std::vector<size_t> bytes(n + 1, 0);
  std::vector<int64_t> chars(n + 1, 0);
  for (size_t k = 0; k < n; ++k) {
    bytes[k + 1] = bytes[k] + units[k].size();
    chars[k + 1] = chars[k] + Utf8CharacterCount(units[k]);
  }
  // Costs in double without a floor: a long run of characters the lexicon
  // does not know stays reachable, however costly.
  std::vector<double> score(n + 1, -std::numeric_limits<double>::infinity());
  std::vector<int64_t> back(n + 1, -1);
  score[0] = 0.0;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && back[i] == -1) continue;  // unreachable
    for (size_t j = i + 1; j <= n; ++j) {
      const std::string word = chunk.substr(bytes[i], bytes[j] - bytes[i]);
      const int64_t length = chars[j] - chars[i];
      double s;
      if (lexicon_->HasSpelling(word)) {
        s = -1.0;
      } else if (j == i + 1) {
        // A single unit is accepted even when unknown, which gives every position a path from the
        // start.
        s = -1000.0 * static_cast<double>(length);
      } else if (length > longest_) {
        // Further units only add characters, so no later end can give a spelling either.
        break;
      } else {
        continue;
      }
      s += score[i];
      // The strict comparison keeps the earliest start on equal scores. With the spellings AB and
      // BC, the text ABC scores -1001 both as A BC and as AB C; the first is met at i = 1 and
      // stays.
      if (s > score[j]) {
        score[j] = s;
        back[j] = static_cast<int64_t>(i);
      }
    }
  }
  std::vector<std::string> words;
  // Follows the best starts from the end of the chunk to 0, so the words arrive last first and are
  // reversed below.
  for (int64_t k = static_cast<int64_t>(n); k > 0; k = back[k]) {
    if (back[k] < 0) return false;
    words.push_back(chunk.substr(bytes[back[k]], bytes[k] - bytes[back[k]]));
  }
  std::reverse(words.begin(), words.end());
  patterns_.JoinWords(words, out);
  return true;
}

}  // namespace tts
}  // namespace zovoru
