// The Japanese morphological analyzer as the Japanese text front end sees
// it: initialised once with a data-set image, then asked text by text for
// words with readings and part-of-speech strings.
#ifndef ZARVELCLIENT_IME_YARLO_TTS_JAPANESE_SEGMENTER_H_
#define ZARVELCLIENT_IME_YARLO_TTS_JAPANESE_SEGMENTER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zarvelclient/ime/yarlo/base/util.h"
#include "zarvelclient/ime/yarlo/tokenizer/dataset_reader.h"
#include "zarvelclient/ime/yarlo/tokenizer/japanese_tokenizer.h"
#include "zarvelclient/ime/yarlo/tokenizer/segment_types.h"

namespace yarlo {
namespace tts {

// Owner of one decoded data set.
class DataSetHolder {
 public:
  DataSetHolder() = default;
  explicit DataSetHolder(tokenizer::DataSet* dataset) : dataset_(dataset) {}
  DataSetHolder(const DataSetHolder& other)
      : dataset_(other.dataset_ ? new tokenizer::DataSet(*other.dataset_)
                                : nullptr) {}
  DataSetHolder& operator=(const DataSetHolder&) = delete;
  const tokenizer::DataSet* get() const { return dataset_.get(); }

 private:
  std::unique_ptr<tokenizer::DataSet> dataset_;
};

// The segmentations of one text, cheapest first.
class SegmentationIterator {
 public:
  explicit SegmentationIterator(
      std::unique_ptr<tokenizer::JapaneseTokenizer::NBestIterator> iterator)
      : iterator_(std::move(iterator)) {}
  bool Done() const { return iterator_->Done(); }
  void Next() { iterator_->Next(); }
  void GetWords(std::vector<SegmentedWord>* words) const {
    iterator_->GetWords(words);
  }
  int32_t cost() const { return iterator_->cost(); }

 private:
  std::unique_ptr<tokenizer::JapaneseTokenizer::NBestIterator> iterator_;
};

class JapaneseSegmenter {
 public:
  JapaneseSegmenter() = default;
  // Checking constructors: broken data ends the process.
  explicit JapaneseSegmenter(const DataSetHolder& holder);
  JapaneseSegmenter(const char* image, int32_t size);
  virtual ~JapaneseSegmenter();

  // The image must begin at a 4-byte boundary and stay unchanged and alive
  // as long as the segmenter.
  bool Init(const char* image, int32_t size);
  // One-best segmentation; `words` is replaced on success and untouched on
  // failure. One search runs at a time.
  bool Segment(const char* text, int32_t length,
               const std::vector<SegmentHint>& hints,
               std::vector<SegmentedWord>* words);
  std::unique_ptr<SegmentationIterator> SegmentNBest(
      const char* text, int32_t length, const std::vector<SegmentHint>& hints);

 private:
  std::unique_ptr<tokenizer::JapaneseTokenizer> tokenizer_;
};

// Text functions of the base library for the front end's utilities.
void KatakanaToHiragana(const char* text, int32_t length, std::string* output);
void HiraganaToKatakana(const char* text, int32_t length, std::string* output);
void TrimAsciiWhitespace(const std::string& input, std::string* output);
void SplitCsvLine(const std::string& input, std::vector<std::string>* output);
char32 Utf8ToCodePoint(const char* begin, const char* end, size_t* mblen);
void CodePointToUtf8(char32 c, std::string* output);

}  // namespace tts
}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_TTS_JAPANESE_SEGMENTER_H_
