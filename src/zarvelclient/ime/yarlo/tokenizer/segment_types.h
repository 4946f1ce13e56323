// The records that the segmenter exchanges with its caller: hints about the
// text and result words.
#ifndef ZARVELCLIENT_IME_YARLO_TOKENIZER_SEGMENT_TYPES_H_
#define ZARVELCLIENT_IME_YARLO_TOKENIZER_SEGMENT_TYPES_H_

#include <cstdint>
#include <string>

namespace yarlo {

struct SegmentHint {
  enum Type { BOUNDARY = 0, NO_BOUNDARY = 1, FIXED_READING = 2 };
  int32_t type = BOUNDARY;
  int32_t position = 0;
  // Used by FIXED_READING hints only.
  int32_t length = 0;
  std::string reading;
};

struct SegmentedWord {
  std::string surface;
  std::string reading;
  std::string left_pos;
  std::string right_pos;
};

}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_TOKENIZER_SEGMENT_TYPES_H_
