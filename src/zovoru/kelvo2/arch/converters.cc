/*
 * Converts between the Say and Token records by copying the one payload that CopyPayload finds
 * first, and strips style fields from a Say. The directions differ: only Say to Token carries the
 * emoji flag, lowercases the currency and logs a missing payload.
 */
#include "zovoru/kelvo2/arch/converters.h"

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/tts/engine/utterance/token_util.h"

namespace zovoru {
namespace kelvo {

namespace {

// Changes A to Z only, whatever the locale; bytes of other characters pass through.
std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Copies the first payload present in `from` into `to`; both records name
// their payload fields alike. Returns the class copied, or nullptr.
template <typename From, typename To>
const char* CopyPayload(const From& from, To* to) {
// Each expansion returns from CopyPayload as soon as its field is present, and #field turns the
// field's name into the returned class name.
#define KELVO2_COPY_RECORD(field)                  \
  if (from.has_##field()) {                        \
    to->mutable_##field()->CopyFrom(from.field()); \
    return #field;                                 \
  }
#define KELVO2_COPY_STRING(field)  \
  if (from.has_##field()) {        \
    to->set_##field(from.field()); \
    return #field;                 \
  }
  // The order sets the priority: if both cardinal and date were present, only cardinal would be
  // copied.
  KELVO2_COPY_RECORD(cardinal)
  KELVO2_COPY_RECORD(ordinal)
  KELVO2_COPY_RECORD(time)
  KELVO2_COPY_RECORD(date)
  KELVO2_COPY_RECORD(fraction)
  KELVO2_COPY_STRING(digit)
  KELVO2_COPY_RECORD(decimal)
  KELVO2_COPY_RECORD(measure)
  KELVO2_COPY_STRING(verbatim)
  KELVO2_COPY_STRING(letters)
  KELVO2_COPY_RECORD(telephone)
  KELVO2_COPY_RECORD(money)
  KELVO2_COPY_RECORD(electronic)
#undef KELVO2_COPY_RECORD
#undef KELVO2_COPY_STRING
  return nullptr;
}

}  // namespace

bool ConvertSayToToken(const tts::Say& say, Token* token) {
  const char* copied = CopyPayload(say, token);
  if (copied == nullptr) {
    KELVO_LOG_ERROR("Unknown semiotic class in Say proto.");
    return false;
  }
  // Made a std::string so that the comparisons below look at the text and not at the pointer.
  const std::string name = copied;
  if (name == "verbatim" && say.has_concise_emoji()) {
    token->set_concise_emoji(say.concise_emoji());
  }
  if (name == "money" && token->money().has_currency()) {
    // Works on the copy in the token, so "USD" becomes "usd" there while the Say keeps its
    // spelling.
    token->mutable_money()->set_currency(AsciiLower(token->money().currency()));
  }
  return true;
}

bool ConvertTokenToSay(const Token& token, tts::Say* say) {
  return CopyPayload(token, say) != nullptr;
}

std::string TokenClassName(const Token& token) {
  return tts::SemioticClassName(token);
}

void ClearStyles(tts::Say* say) {
  // Through reflection: some of these records keep `style` only as a
  // deprecated field.
  google::protobuf::Message* records[] = {nullptr, nullptr, nullptr, nullptr,
                                          nullptr};
  // The has_ test comes first because mutable_ would create a missing record and so add a payload
  // to the Say.
  if (say->has_fraction()) records[0] = say->mutable_fraction();
  if (say->has_time()) records[1] = say->mutable_time();
  if (say->has_measure()) records[2] = say->mutable_measure();
  if (say->has_telephone()) records[3] = say->mutable_telephone();
  if (say->has_date()) records[4] = say->mutable_date();
  for (google::protobuf::Message* record : records) {
    if (record == nullptr) continue;
    const google::protobuf::FieldDescriptor* style =
        record->GetDescriptor()->FindFieldByName("style");
    // The lookup by name gives null for a record type without a `style` field, which is then left
    // alone.
    if (style != nullptr) record->GetReflection()->ClearField(record, style);
  }
}

}  // namespace kelvo
}  // namespace zovoru
