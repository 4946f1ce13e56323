/*
 * Splits text into words by greedy longest match against a lexicon's spellings, from either end of
 * the text. Apply passes the say texts in chunks to SegmentChunk, which splits a chunk into
 * characters, has Segment group them and joins the words again. Init has to succeed before any
 * lexicon is used.
 */
#include "zovoru/tts/engine/textnorm/segmenters/maximum_matching_segmenter.h"

#include <algorithm>
#include <cstdint>

#include "base/logging.h"
#include "zovoru/tts/engine/i18n/unicode_utils.h"

namespace zovoru {
namespace tts {

bool MaximumMatchingImpl::Init(bool right_to_left, const Lexicon* lexicon) {
  if (lexicon == nullptr) {
    lexicon_ = nullptr;
    LOG(ERROR) << "Can not do maximum matching without a lexicon";
    return false;
  }
  // Cleared first and set last, so an Init that fails after an earlier success does not leave the
  // old lexicon in use.
  lexicon_ = nullptr;
  right_to_left_ = right_to_left;
  longest_ = lexicon->LongestSpellingLength();
  if (longest_ <= 0) {
    LOG(ERROR) << "No longest spelling found!";
    return false;
  }
  lexicon_ = lexicon;
  return true;
}

std::vector<std::string> MaximumMatchingImpl::Segment(
    const std::vector<std::string>& characters) const {
  // Without a lexicon (a failed Init) every character is a word.
  if (lexicon_ == nullptr) return characters;
  // With "ab" and "bc" known, "abc" gives "ab c" from the left but "a bc" from the right.
  std::vector<std::string> elements = characters;
  if (right_to_left_) std::reverse(elements.begin(), elements.end());
  const size_t m = elements.size();
  // Running character counts, in 64 bits: the lexicon's longest spelling
  // may be as large as an int holds.
  std::vector<int64_t> ends(m);
  int64_t total = 0;
  for (size_t k = 0; k < m; ++k) {
    total += Utf8CharacterCount(elements[k]);
    ends[k] = total;
  }
  std::vector<std::string> words;
  size_t i = 0;
  while (i < m) {
    // For one-character elements and longest_ 3, i = 0 gives limit 4 and e = 4.
    const int64_t limit = ends[i] + static_cast<int64_t>(longest_);
    size_t e = m;
    for (size_t k = i + 1; k < m; ++k) {
      if (ends[k] > limit) {
        e = k;
        break;
      }
    }
    while (true) {
      std::string candidate;
      if (right_to_left_) {
        // The elements are reversed, so reading them backwards restores the text's order.
        for (size_t k = e; k > i; --k) candidate += elements[k - 1];
      } else {
        for (size_t k = i; k < e; ++k) candidate += elements[k];
      }
      // A single element is accepted unasked, which guarantees progress.
      if (e == i + 1 || lexicon_->HasSpelling(candidate)) {
        words.push_back(candidate);
        i = e;
        break;
      }
      --e;
    }
  }
  if (right_to_left_) std::reverse(words.begin(), words.end());
  return words;
}

bool MaximumMatchingSegmenter::Init(const SegmenterParams& params,
                                    const Lexicon* lexicon) {
  if (!patterns_.ok()) {
    LOG(ERROR) << "Failed to initialize regex for Maximum Matching Segmenter!";
    return false;
  }
  return impl_.Init(params.maximum_matching_right_to_left(), lexicon);
}

bool MaximumMatchingSegmenter::Apply(Utterance* utterance) const {
  // A chunk cannot fail, so the callback reports success each time.
  SegmentSayTexts(utterance, nullptr,
                  [this](const std::string& chunk, std::string* out) {
                    SegmentChunk(chunk, out);
                    return true;
                  });
  return true;
}

void MaximumMatchingSegmenter::SegmentChunk(const std::string& chunk,
                                            std::string* out) const {
  patterns_.JoinWords(impl_.Segment(SplitUtf8Characters(chunk)), out);
}

}  // namespace tts
}  // namespace zovoru
