// Initialises the segmenter with arbitrary bytes as its data-set image and,
// when they are accepted, segments a few texts with and without hints.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zarvelclient/ime/yarlo/tts/japanese_segmenter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The limit of 1 MiB also keeps the casts of size to int32_t in range.
  if (size > (1 << 20)) return 0;
  // Elements of uint32_t give the image the 4-byte alignment that Init requires. The extra element
  // keeps data() non-null for empty input; 5 bytes, for example, take 5 / 4 + 1 = 2 elements.
  std::vector<uint32_t> words(size / 4 + 1);
  if (size > 0) std::memcpy(words.data(), data, size);
  yarlo::tts::JapaneseSegmenter segmenter;
  if (!segmenter.Init(reinterpret_cast<const char*>(words.data()),
                      static_cast<int32_t>(size))) {
    return 0;
  }
  // The fourth text is not valid UTF-8.
  const std::string texts[] = {"東京に行く", "三百本のアイス", "１ ２千葉",
                               "\xFF\xE3\x81", "あいうえおかきくけこ"};
  std::vector<yarlo::SegmentedWord> result;
  for (const std::string& text : texts) {
    segmenter.Segment(text.data(), static_cast<int32_t>(text.size()), {},
                      &result);
    yarlo::SegmentHint hint;
    hint.type = yarlo::SegmentHint::FIXED_READING;
    hint.position = 0;
    // Three bytes cover the first character of the valid texts and the whole of the undecodable
    // one.
    hint.length = 3;
    hint.reading = "とう";
    segmenter.Segment(text.data(), static_cast<int32_t>(text.size()), {hint},
                      &result);
    auto nbest = segmenter.SegmentNBest(text.data(),
                                        static_cast<int32_t>(text.size()), {});
    // Three segmentations at most keep each run short; a refused text gives a null iterator.
    for (int i = 0; nbest != nullptr && !nbest->Done() && i < 3; ++i) {
      nbest->GetWords(&result);
      nbest->Next();
    }
  }
  return 0;
}
