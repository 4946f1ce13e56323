// US English number readings: transducers from digit strings to words.
// Every word of an output is written with one space before it (" one
// hundred"), so readings concatenate without further spacing; the engine
// drops the empty pieces that doubled or leading spaces give.
#ifndef VOICEDATA_GRAMMARS_ENGLISH_NUMBERS_H_
#define VOICEDATA_GRAMMARS_ENGLISH_NUMBERS_H_

#include "voicedata/grammars/rule_fst.h"

namespace voicedata {
namespace grammars {

struct EnglishNumbers {
  // "0", or 1 to 15 digits without a leading zero: " one hundred twenty
  // three".
  Fst cardinal;
  // The same inputs read as ordinals: " one hundred twenty third".
  Fst ordinal;
  // The cardinal inputs whose reading ends in a plural: " nineteen
  // nineties", " two thousands".
  Fst plural;
  // Any digit string, one digit word per digit (" zero zero seven").
  Fst digits;
  // The same with "oh" for zero, as in telephone numbers.
  Fst digits_oh;
  // Years of one to four digits: " nineteen eighty four", " two thousand
  // five", " twenty twenty one", " nineteen oh five".
  Fst year;
  // Two digits "00" to "59" read as the minutes of a time: " oh five",
  // " thirty"; "00" is not accepted.
  Fst minutes;
  // Cardinal inputs other than "1".
  Fst cardinal_not_one;
};

// Builds the readings (a few milliseconds).
EnglishNumbers BuildEnglishNumbers();

}  // namespace grammars
}  // namespace voicedata

#endif  // VOICEDATA_GRAMMARS_ENGLISH_NUMBERS_H_
