/*
 * Builds the transducers that read digit strings as English number words, starting from small word
 * tables joined into larger and larger pieces. Readers for two and three digits come first and are
 * then chained by groups of three digits to give the cardinals. Ordinals and plurals are not built
 * from digits: they swap the last word of finished cardinal or year readings, so those must exist
 * first. Where one input has several readings, path weights rank them and the lightest is the best
 * path.
 */
#include "voicedata/grammars/english_numbers.h"

#include <string>
#include <utility>
#include <vector>

namespace voicedata {
namespace grammars {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

const char* const kOnes[] = {"zero", "one", "two",   "three", "four",
                             "five", "six", "seven", "eight", "nine"};
const char* const kTeens[] = {"ten",      "eleven",  "twelve",  "thirteen",
                              "fourteen", "fifteen", "sixteen", "seventeen",
                              "eighteen", "nineteen"};
// Indexed by the tens digit and read only for 2 to 9; the first two places just keep the index
// aligned, as 10 to 19 come from kTeens.
const char* const kTens[] = {"",      "",      "twenty",  "thirty", "forty",
                             "fifty", "sixty", "seventy", "eighty", "ninety"};
// Scale words of the three-digit groups, from the lowest.
const char* const kScales[] = {"", " thousand", " million", " billion",
                               " trillion"};

std::string Digit(int d) { return std::string(1, static_cast<char>('0' + d)); }

// The last word of a cardinal reading replaced by `map`'s word.
Fst LastWord(const Fst& cardinal, const Pairs& map) {
  Pairs spaced;
  for (const auto& pair : map) {
    // The leading space makes the match cover a whole word. In " one thousand two" the star copies
    // " one thousand" and the map turns " two" into " second". A reading whose last word is not in
    // the map finds no path and is dropped.
    spaced.emplace_back(" " + pair.first, " " + pair.second);
  }
  return Compact(
      Compose(cardinal, Concat({Star(AnyByteBut("")), StringMap(spaced)})));
}

}  // namespace

EnglishNumbers BuildEnglishNumbers() {
  Pairs ones, teens, tens, digit_words, digit_words_oh;
  for (int d = 0; d <= 9; ++d) {
    // Zero is left out so that it is not spoken inside a larger number; the cardinal adds "0" as a
    // case of its own.
    if (d > 0) ones.emplace_back(Digit(d), std::string(" ") + kOnes[d]);
    if (d >= 2) tens.emplace_back(Digit(d), std::string(" ") + kTens[d]);
    teens.emplace_back("1" + Digit(d), std::string(" ") + kTeens[d]);
    digit_words.emplace_back(Digit(d), std::string(" ") + kOnes[d]);
    digit_words_oh.emplace_back(
        Digit(d), d == 0 ? std::string(" oh") : std::string(" ") + kOnes[d]);
  }
  const Fst one_to_nine = StringMap(ones);
  const Fst ten_to_nineteen = StringMap(teens);
  // Exactly two digits, 10 to 99 (the tens word alone for x0).
  const Fst two_digits_10_99 =
      Union({ten_to_nineteen, Concat({StringMap(tens), Delete("0")}),
             Concat({StringMap(tens), one_to_nine})});
  // Exactly two digits, 01 to 99.
  const Fst two_digits =
      Union({Concat({Delete("0"), one_to_nine}), two_digits_10_99});
  const Fst hundreds = Concat(
      {one_to_nine, Insert(" hundred"), Union({Delete("00"), two_digits})});
  // Exactly three digits, 001 to 999.
  const Fst three_digits = Union({Concat({Delete("0"), two_digits}), hundreds});
  // One to three digits without a leading zero.
  const Fst lead = Union({one_to_nine, two_digits_10_99, hundreds});

  std::vector<Fst> by_groups;
  // `groups` counts the full three-digit groups after the lead, so the rounds cover 1 to 3 digits,
  // then 4 to 6, up to 13 to 15.
  for (int groups = 0; groups < 5; ++groups) {
    std::vector<Fst> parts = {lead, Insert(kScales[groups])};
    for (int g = groups - 1; g >= 0; --g) {
      // A group of zeros is deleted together with its scale word: 1000000 gives " one million"
      // with no " thousand" after it.
      parts.push_back(
          Union({Concat({three_digits, Insert(kScales[g])}), Delete("000")}));
    }
    by_groups.push_back(Concat(parts));
  }
  EnglishNumbers numbers;
  numbers.cardinal = Compact(Union({Cross("0", " zero"), Union(by_groups)}));

  Pairs ordinals = {{"zero", "zeroth"},         {"one", "first"},
                    {"two", "second"},          {"three", "third"},
                    {"four", "fourth"},         {"five", "fifth"},
                    {"six", "sixth"},           {"seven", "seventh"},
                    {"eight", "eighth"},        {"nine", "ninth"},
                    {"ten", "tenth"},           {"eleven", "eleventh"},
                    {"twelve", "twelfth"},      {"hundred", "hundredth"},
                    {"thousand", "thousandth"}, {"million", "millionth"},
                    {"billion", "billionth"},   {"trillion", "trillionth"}};
  Pairs plurals = {{"six", "sixes"},          {"hundred", "hundreds"},
                   {"thousand", "thousands"}, {"million", "millions"},
                   {"billion", "billions"},   {"trillion", "trillions"}};
  for (int d = 0; d <= 9; ++d) {
    // "sixes" is already listed above; adding six here would create an equally light path ending
    // in "sixs".
    if (d != 6) plurals.emplace_back(kOnes[d], std::string(kOnes[d]) + "s");
  }
  for (int d = 3; d <= 9; ++d) {
    ordinals.emplace_back(kTeens[d], std::string(kTeens[d]) + "th");
  }
  for (int d = 0; d <= 9; ++d) {
    plurals.emplace_back(kTeens[d], std::string(kTeens[d]) + "s");
  }
  for (int d = 2; d <= 9; ++d) {
    std::string stem = kTens[d];
    stem.pop_back();  // twenty -> twent
    ordinals.emplace_back(kTens[d], stem + "ieth");
    plurals.emplace_back(kTens[d], stem + "ies");
  }
  numbers.ordinal = LastWord(numbers.cardinal, ordinals);

  numbers.digits = Optimize(Plus(StringMap(digit_words)));
  numbers.digits_oh = Optimize(Plus(StringMap(digit_words_oh)));

  // Four-digit years; the readings that compete carry weights.
  const Fst first_two = two_digits_10_99;
  // For 2005, " two thousand five" has weight 0 and beats " twenty oh five" at 0.5. For 1905 only
  // the 0.5 path exists, so it is used.
  const Fst year4 = Union({
      // 1000, 2000: one thousand, two thousand.
      Concat({one_to_nine, Cross("000", " thousand")}),
      // 2001 to 2009: two thousand five.
      Concat({Cross("200", " two thousand"), one_to_nine}),
      // 1900: nineteen hundred.
      Weighted(Concat({first_two, Cross("00", " hundred")}), 0.5),
      // 1905: nineteen oh five.
      Weighted(Concat({first_two, Cross("0", " oh"), one_to_nine}), 0.5),
      // 1984, 2021: nineteen eighty four, twenty twenty one.
      Concat({first_two, two_digits_10_99}),
  });
  numbers.year = Compact(Union({lead, year4}));
  // The extra 1 outweighs the 0.5 a year reading can carry, so 1900 gives " nineteen hundreds"
  // rather than " one thousand nine hundreds". Inputs that are not years, such as five digits,
  // still get the cardinal plural.
  numbers.plural =
      Compact(Union({LastWord(numbers.year, plurals),
                     Weighted(LastWord(numbers.cardinal, plurals), 1)}));

  // A single digit 1 to 9 gets the " oh", so the input is "5" and not "05"; the other branch takes
  // 10 to 99.
  numbers.minutes =
      Optimize(Union({Concat({Insert(" oh"), one_to_nine}), two_digits_10_99}));
  // The difference works on the accepted digit strings alone; composing with the cardinal again
  // brings the words back.
  numbers.cardinal_not_one = Compact(Compose(
      Difference(InputSide(numbers.cardinal), Accep("1")), numbers.cardinal));
  return numbers;
}

}  // namespace grammars
}  // namespace voicedata
