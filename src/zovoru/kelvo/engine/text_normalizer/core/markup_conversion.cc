/*
 * Turns each say element of the engine's markup into one public say element, then converts the
 * sentence style and copies the lexicon entries. ConvertMarkup drives this and passes each element
 * to ConvertSay, which tests most fields for presence so that absent ones stay absent. Integers
 * mostly travel as decimal text, styles go through StyleToInt, and numbers with leading zeros
 * through LeadingZeroIntToString. Nothing is kept between calls.
 */
#include "zovoru/kelvo/engine/text_normalizer/core/markup_conversion.h"

#include <algorithm>
#include <cstdint>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/tts/engine/base/message_copy.h"

namespace zovoru {
namespace kelvo {

namespace {

// A zero count comes from the caller's markup; more zeros than this are
// never meant and would only cost memory.
const uint32_t kMaxLeadingZeros = 64;

// Changes just A to Z, so the result does not depend on the locale and the bytes of UTF-8
// sequences pass through intact.
std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Leaves the style to the caller, because a plain decimal keeps it while a percent drops it. The
// sign travels as a flag beside the digits, not as part of the text.
void ConvertDecimal(const markup::Decimal& from, tts::Decimal* to) {
  if (from.has_number()) to->set_integer_part(std::to_string(from.number()));
  if (from.has_fraction()) to->set_fractional_part(from.fraction());
  if (from.has_negative()) to->set_negative(from.negative());
}

// The kinds are tested independently, so an element with several of them yields several; only
// measure and percent exclude each other, as both fill the output's measure. Kinds without a
// branch here, such as alternative, leave no trace.
void ConvertSay(const markup::Say& from, tts::Say* to) {
  if (from.has_text()) to->set_text(from.text());
  if (from.has_digit()) to->set_digit(from.digit());
  if (from.has_words()) to->set_words(from.words());
  if (from.has_letters()) to->set_letters(from.letters());
  if (from.has_verbatim()) to->set_verbatim(from.verbatim());
  if (from.has_cardinal()) {
    to->mutable_cardinal()->set_integer(std::to_string(from.cardinal()));
  }
  if (from.has_ordinal()) {
    to->mutable_ordinal()->set_integer(std::to_string(from.ordinal()));
  }
  if (from.has_decimal()) {
    ConvertDecimal(from.decimal(), to->mutable_decimal());
    if (from.decimal().has_style()) {
      // The public decimal keeps `style` only as a deprecated field.
      tts::Decimal* decimal = to->mutable_decimal();
      // FindFieldByName gives null for an unknown name, which SetInt32 cannot take, so the public
      // decimal must keep an int32 field called "style".
      decimal->GetReflection()->SetInt32(
          decimal, decimal->GetDescriptor()->FindFieldByName("style"),
          StyleToInt(from.decimal().style()));
    }
  }
  if (from.has_measure()) {
    const markup::Measure& measure = from.measure();
    tts::Measure* out = to->mutable_measure();
    // Creates the decimal even when neither a number nor a fraction follows.
    tts::Decimal* decimal = out->mutable_decimal();
    if (measure.has_number()) {
      decimal->set_integer_part(std::to_string(measure.number()));
    }
    if (measure.has_fraction())
      decimal->set_fractional_part(measure.fraction());
    // A prefix alone is enough to write the units: "k" and "m" give "km", and without units the
    // field's default follows the prefix.
    if (measure.has_units_prefix()) {
      out->set_units(measure.units_prefix() + measure.units());
    } else if (measure.has_units()) {
      out->set_units(measure.units());
    }
    if (measure.has_style()) out->set_style(StyleToInt(measure.style()));
  } else if (from.has_percent()) {
    // A percent is written as a measure with the unit "percent". Beside a real measure it is
    // ignored, since merging would mix two numbers in one decimal.
    tts::Measure* out = to->mutable_measure();
    ConvertDecimal(from.percent(), out->mutable_decimal());
    out->set_units("percent");
  }
  if (from.has_fraction()) {
    tts::Fraction* out = to->mutable_fraction();
    if (from.fraction().has_numerator()) {
      out->set_numerator(std::to_string(from.fraction().numerator()));
    }
    if (from.fraction().has_denominator()) {
      out->set_denominator(std::to_string(from.fraction().denominator()));
    }
  }
  if (from.has_money()) {
    const markup::Money& money = from.money();
    tts::Money* out = to->mutable_money();
    if (money.has_major()) {
      out->mutable_amount()->set_integer_part(std::to_string(money.major()));
    }
    // Written even without a minor part: major 3 alone gives "3" and "0". A minor of 5 with one
    // leading zero gives "05", which keeps it distinct from "5".
    out->mutable_amount()->set_fractional_part(
        money.has_minor() ? LeadingZeroIntToString(money.minor()) : "0");
    // Has no presence test, so money without a currency still gets the field, left empty.
    out->set_currency(AsciiLower(money.currency()));
    if (money.has_style()) out->set_style(StyleToInt(money.style()));
  }
  if (from.has_telephone()) {
    const markup::Telephone& telephone = from.telephone();
    tts::Telephone* out = to->mutable_telephone();
    if (telephone.has_country_code()) {
      out->set_country_code(std::to_string(telephone.country_code()));
    }
    for (const markup::LeadingZeroInt& part : telephone.part()) {
      // Plain std::to_string would lose the zeros a part starts with: number 20 with one zero has
      // to become "020".
      out->add_number_part(LeadingZeroIntToString(part));
    }
    if (telephone.has_style()) out->set_style(StyleToInt(telephone.style()));
  }
  if (from.has_date()) {
    const markup::Date& date = from.date();
    tts::Date* out = to->mutable_date();
    if (date.has_day()) out->set_day(std::to_string(date.day()));
    if (date.has_month()) {
      // The enum's numeric value serves as the month number, so MONTH12 gives "12".
      out->set_month(std::to_string(static_cast<int>(date.month())));
    }
    if (date.has_year()) out->set_year(std::to_string(date.year()));
    if (date.has_style()) out->set_style(StyleToInt(date.style()));
  }
  if (from.has_time()) {
    const markup::Time& time = from.time();
    tts::Time* out = to->mutable_time();
    // The clock fields stay numbers, unlike those of a date, which become text.
    if (time.has_hours()) out->set_hours(time.hours());
    if (time.has_minutes()) out->set_minutes(time.minutes());
    if (time.has_seconds()) out->set_seconds(time.seconds());
    if (time.has_zone()) out->set_zone(time.zone());
    if (time.has_style()) out->set_style(StyleToInt(time.style()));
  }
  if (from.has_wordsequence()) {
    for (const markup::Word& word : from.wordsequence().word()) {
      tts::MarkupWord* out = to->add_word_sequence();
      // Both fields are set without a presence test, so a word without a variant gets an empty
      // one.
      out->set_id(word.id());
      out->set_variant(word.variant());
    }
  }
  if (from.has_voicemod()) {
    tts::CopyOwningEachPart(from.voicemod(), to->mutable_voicemod());
  }
  if (from.has_pause()) to->set_pause(from.pause());
}

}  // namespace

std::string LeadingZeroIntToString(const markup::LeadingZeroInt& value) {
  // The count is capped before the string is built, so a huge value never reaches the allocation.
  const std::string zeros(std::min(value.zeros(), kMaxLeadingZeros), '0');
  // For zero the padding is the whole text: two zeros give "00", not "000".
  if (value.number() == 0) return zeros.empty() ? "0" : zeros;
  return zeros + std::to_string(value.number());
}

int StyleToInt(const std::string& style) {
  // The first character is skipped unchecked, so "x7" reads as 7, but a bare "7" is too short and
  // gives 1.
  if (style.size() < 2) {
    KELVO_LOG(LogWarn, "Failed to convert style [%s]", style.c_str());
    return 1;
  }
  int64_t value = 0;
  for (size_t i = 1; i < style.size() && style[i] >= '0' && style[i] <= '9';
       ++i) {
    // Saturates instead of overflowing on absurdly long digit runs.
    value = std::min<int64_t>(value * 10 + (style[i] - '0'), INT32_MAX);
  }
  return static_cast<int>(value);
}

void ConvertMarkup(const markup::Sentence& input, tts::Sentence* output) {
  for (const markup::Say& say : input.say()) {
    // Adds an element even when nothing in it converts, so the added elements match the input one
    // to one and in order.
    ConvertSay(say, output->add_say());
  }
  // Style fields present in the input overwrite those in the output; the others keep their earlier
  // values.
  if (input.has_style()) {
    const markup::Style& style = input.style();
    tts::Style* out = output->mutable_style();
    if (style.has_fraction()) out->set_fraction(StyleToInt(style.fraction()));
    if (style.has_time()) out->set_time(StyleToInt(style.time()));
    if (style.has_money()) out->set_money(StyleToInt(style.money()));
    if (style.has_measure()) out->set_measure(StyleToInt(style.measure()));
    if (style.has_telephone()) {
      out->set_telephone(StyleToInt(style.telephone()));
    }
    if (style.has_date()) out->set_date(StyleToInt(style.date()));
  }
  for (const tts::LexiconProto::Entry& entry : input.entry()) {
    tts::CopyOwningEachPart(entry, output->add_entry());
  }
}

}  // namespace kelvo
}  // namespace zovoru
