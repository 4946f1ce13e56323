/*
 * Checks the arguments of each segmentation call and hands the work to a JapaneseTokenizer. A null
 * tokenizer_ is the one mark of a segmenter that is not ready, so Segment and SegmentNBest refuse
 * until a constructor or Init has set it. The free functions at the end pass their arguments
 * straight on to Util.
 */
#include "zarvelclient/ime/yarlo/tts/japanese_segmenter.h"

#include "base/logging.h"
#include "zarvelclient/ime/yarlo/tokenizer/reverse_codec.h"

namespace yarlo {
namespace tts {

// The holder must own a data set: get() is dereferenced here without a check, and a
// default-constructed holder returns null.
JapaneseSegmenter::JapaneseSegmenter(const DataSetHolder& holder)
    : tokenizer_(new tokenizer::JapaneseTokenizer(
          *holder.get(), new tokenizer::ReverseDictionaryCodec)) {}

JapaneseSegmenter::JapaneseSegmenter(const char* image, int32_t size)
    : tokenizer_(new tokenizer::JapaneseTokenizer(
          image, size, new tokenizer::ReverseDictionaryCodec)) {}

JapaneseSegmenter::~JapaneseSegmenter() = default;

bool JapaneseSegmenter::Init(const char* image, int32_t size) {
  // The old tokenizer goes before the new image is looked at, so a failed Init also ends the use
  // of a data set that was loaded earlier.
  tokenizer_.reset(new tokenizer::JapaneseTokenizer);
  if (image == nullptr || size < 0) {
    LOG(ERROR) << "No data-set image: size = " << size;
    tokenizer_.reset();
    return false;
  }
  if (!tokenizer_->InitFromImage(image, size,
                                 new tokenizer::ReverseDictionaryCodec)) {
    LOG(ERROR) << "Failed to initialize underlying implementation.";
    // Without this reset the null checks in Segment and SegmentNBest would let texts through to a
    // tokenizer whose initialization failed.
    tokenizer_.reset();
    return false;
  }
  return true;
}

bool JapaneseSegmenter::Segment(const char* text, int32_t length,
                                const std::vector<SegmentHint>& hints,
                                std::vector<SegmentedWord>* words) {
  if (tokenizer_ == nullptr) {
    LOG(ERROR) << "Instance is not initialized properly.";
    return false;
  }
  // A length of zero passes this check; the tokenizer decides about empty text.
  if (text == nullptr || length < 0) {
    LOG(ERROR) << "No text to segment: length = " << length;
    return false;
  }
  return tokenizer_->Tokenize(StringPiece(text, length), hints, words);
}

std::unique_ptr<SegmentationIterator> JapaneseSegmenter::SegmentNBest(
    const char* text, int32_t length, const std::vector<SegmentHint>& hints) {
  if (tokenizer_ == nullptr) {
    LOG(ERROR) << "Instance is not initialized properly.";
    return nullptr;
  }
  if (text == nullptr || length < 0) {
    LOG(ERROR) << "No text to segment: length = " << length;
    return nullptr;
  }
  std::unique_ptr<tokenizer::JapaneseTokenizer::NBestIterator> iterator =
      tokenizer_->NBest(StringPiece(text, length), hints);
  // SegmentationIterator dereferences its iterator unchecked, so a refusal is passed on as null
  // instead of being wrapped.
  if (iterator == nullptr) return nullptr;
  return std::unique_ptr<SegmentationIterator>(
      new SegmentationIterator(std::move(iterator)));
}

void KatakanaToHiragana(const char* text, int32_t length, std::string* output) {
  Util::KatakanaToHiragana(StringPiece(text, length), output);
}

void HiraganaToKatakana(const char* text, int32_t length, std::string* output) {
  Util::HiraganaToKatakana(StringPiece(text, length), output);
}

void TrimAsciiWhitespace(const std::string& input, std::string* output) {
  Util::TrimAsciiWhitespace(input, output);
}

void SplitCsvLine(const std::string& input, std::vector<std::string>* output) {
  Util::SplitCsvLine(input, output);
}

char32 Utf8ToCodePoint(const char* begin, const char* end, size_t* mblen) {
  return Util::Utf8ToCodePoint(begin, end, mblen);
}

void CodePointToUtf8(char32 c, std::string* output) {
  Util::CodePointToUtf8(c, output);
}

}  // namespace tts
}  // namespace yarlo
