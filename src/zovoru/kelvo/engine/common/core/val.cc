/*
 * Turns the text of one value into a tagged union and back, and manages the heap objects such a
 * union may point at. Parse tries the forms in a fixed order and hands braced text to ParseList,
 * which gathers the elements as Val objects and then repacks them into a narrower vector where
 * their types agree. ToString picks a writer by the type tag. Copying, moving and clearing rest on
 * one agreement: the tag names the real class behind payload.pointer, and the owned flag tells
 * Clear whether it may delete that object.
 */
#include "zovoru/kelvo/engine/common/core/val.h"

#include <memory>
#include <utility>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/portable/compat/file/base/compat_file.h"

namespace zovoru {
namespace kelvo {
namespace {

typedef std::vector<Val> ValList;
typedef std::vector<std::string> StringList;
typedef std::vector<float> FloatList;
typedef std::vector<int32> IntList;

Val* NewParseError() {
  Val* val = new Val;
  val->type = Val::PARSE_ERROR;
  val->owned = true;
  return val;
}

// Reads one unquoted list element or a whole unquoted value as an integer:
// base 10, held to the range -2147483647..2147483646 (the two 32-bit clamp
// values are refused, so a number out of range never turns into one).
bool ParseInt(const std::string& text, int64* value) {
  // `value` is written only on success, so callers must not read it after a false result.
  if (text.empty() || !IsInt(text)) return false;
  *value = StringToInt(text);
  return true;
}

bool ParseFloat(const std::string& text, float* value) {
  if (text.empty() || !IsFloat(text)) return false;
  *value = StringToFloat(text);
  return true;
}

// Index of the next unescaped double quote at or after `from`, or npos.
size_t FindUnescapedQuote(const std::string& text, size_t from) {
  // A `from` at the end of the text skips the loop and gives npos, which ParseList reports as a
  // missing closing quote.
  for (size_t i = from; i < text.size(); ++i) {
    if (IsUnescapedQuote(text, static_cast<int>(i))) return i;
  }
  return std::string::npos;
}

// Reads a list: `text` starts with '{' and ends with '}'. Elements are quoted
// texts or numbers; every unquoted element ends at a blank.
Val* ParseList(const std::string& text) {
  std::vector<Val> elements;
  const size_t end = text.size();
  // Starts just past the opening brace. For "{}" the first character seen is then the closing
  // brace, and the list is empty.
  size_t pos = 1;
  while (pos < end) {
    while (pos < end && IsBlank(text[pos])) ++pos;
    if (pos < end && text[pos] == '}') break;
    if (pos >= end) {
      KELVO_LOG_ERROR("Failed to parse a val \"%s\", failed to find closing }",
                      text.c_str());
      return NewParseError();
    }
    if (IsUnescapedQuote(text, static_cast<int>(pos))) {
      const size_t close = FindUnescapedQuote(text, pos + 1);
      if (close == std::string::npos) {
        KELVO_LOG_ERROR(
            "Failed to parse a val \"%s\", failed to find closing quote",
            text.c_str());
        return NewParseError();
      }
      // In { "ab" } the quotes stand at 2 and 5, so substr(3, 2) takes ab. Elements are unescaped
      // here, whereas a lone quoted value in Parse keeps its backslashes.
      elements.push_back(Val::MakeString(
          UnescapeString(text.substr(pos + 1, close - pos - 1))));
      // No blank is required after a closing quote, so { "a""b" } gives two elements.
      pos = close + 1;
      continue;
    }
    size_t blank = pos;
    while (blank < end && !IsBlank(text[blank])) ++blank;
    // A number must be followed by a blank. In { 1 2} the last token would be "2}", which runs to
    // the end of the text and is refused.
    if (blank >= end) {
      KELVO_LOG_ERROR(
          "Failed to parse a val \"%s\", failed to find end of a token",
          text.c_str());
      return NewParseError();
    }
    const std::string token = text.substr(pos, blank - pos);
    int64 int_value;
    float float_value;
    // The integer test comes first, so 1 becomes an INT; only what it refuses goes on to the float
    // test.
    if (ParseInt(token, &int_value)) {
      elements.push_back(Val::MakeInt(int_value));
    } else if (ParseFloat(token, &float_value)) {
      elements.push_back(Val::MakeFloat(float_value));
    } else {
      // Flags are not tried inside a list, so { true } is rejected although a lone true is a valid
      // value.
      KELVO_LOG_ERROR(
          "Failed to parse a val \"%s\", unknown token type in list",
          text.c_str());
      return NewParseError();
    }
    pos = blank + 1;
  }
  if (pos >= end || text[pos] != '}') {
    KELVO_LOG_ERROR("Failed to parse a val \"%s\", it didnt end with a }",
                    text.c_str());
    return NewParseError();
  }

  // The narrowest list kind that holds every element.
  bool all_strings = true, all_floats = true, all_ints = true;
  // An empty list leaves all three flags true and becomes a STRING_LIST, because that kind is
  // tested first. Numbers are not converted to a common type: { 1 2.5 } clears every flag and
  // stays a VAL_LIST of an INT and a FLOAT.
  for (const Val& element : elements) {
    all_strings &= element.type == Val::STRING;
    all_floats &= element.type == Val::FLOAT;
    all_ints &= element.type == Val::INT;
  }
  if (all_strings) {
    // Owned here until the value holds it (an allocation may throw).
    auto list = std::make_unique<StringList>();
    for (const Val& element : elements) list->push_back(element.AsString());
    // Under C++17 order the Val is allocated before release() runs, so if that allocation throws,
    // the unique_ptr still frees the list.
    return new Val(Val::STRING_LIST, list.release());
  }
  if (all_floats) {
    // Owned here until the value holds it (an allocation may throw).
    auto list = std::make_unique<FloatList>();
    for (const Val& element : elements) list->push_back(element.AsFloat());
    return new Val(Val::FLOAT_LIST, list.release());
  }
  if (all_ints) {
    auto list = std::make_unique<IntList>();
    for (const Val& element : elements) {
      // The cast loses nothing, since ParseInt has already held each element to the 32-bit range.
      list->push_back(static_cast<int32>(element.AsInt()));
    }
    return new Val(Val::INT_LIST, list.release());
  }
  return new Val(Val::VAL_LIST, new ValList(std::move(elements)));
}

// "{ " then each element's text and a blank, then "}".
template <typename T, typename Writer>
std::string WriteList(const std::vector<T>& list, Writer writer) {
  // The blank after each element is what lets ParseList find the end of a number. The integers 1
  // and 2 give "{ 1 2 }", and an empty list gives "{ }".
  std::string text = "{ ";
  for (const T& element : list) {
    text += writer(element);
    text += ' ';
  }
  text += '}';
  return text;
}

}  // namespace

Val::Val(int type, void* pointer) : type(type), owned(true) {
  payload.pointer = pointer;
}

Val::Val(const Val& other) {
  payload.int_value = 0;
  CopyFrom(other);
}

// Being noexcept lets std::vector<Val> move its elements when it grows instead of deep-copying
// them.
Val::Val(Val&& other) noexcept
    : payload(other.payload), type(other.type), owned(other.owned) {
  // Without this reset both objects would delete the same heap payload.
  other.payload.int_value = 0;
  other.type = UNSET;
  other.owned = false;
}

Val& Val::operator=(const Val& other) {
  // Clear runs before the copy, so a self-assignment would otherwise free the payload it is about
  // to read.
  if (this == &other) return *this;
  Clear();
  CopyFrom(other);
  return *this;
}

Val& Val::operator=(Val&& other) noexcept {
  if (this == &other) return *this;
  Clear();
  payload = other.payload;
  type = other.type;
  owned = other.owned;
  other.payload.int_value = 0;
  other.type = UNSET;
  other.owned = false;
  return *this;
}

void Val::CopyFrom(const Val& other) {
  // Ownership and payload are reset before anything is allocated. If a `new` below throws during
  // an assignment, the destructor then finds nothing to delete.
  type = other.type;
  owned = false;
  payload.int_value = 0;
  const void* source = other.payload.pointer;
  // An INT of 0 returns here, while an INT of 5 looks like a non-null pointer and takes the
  // switch; both end with the same payload and no ownership. A heap type with a null pointer must
  // not reach the switch, which dereferences it.
  if (source == nullptr && other.type != VOID) {
    // Numbers and flags (whose payload may be all zero) and heap types
    // without a payload: nothing to copy beyond the payload bits.
    payload = other.payload;
    return;
  }
  switch (other.type) {
    case INT:
    case FLOAT:
    case BOOL:
    case VOID:
      // Numbers and flags copy their payload; a VOID copy points at the same
      // object, owned elsewhere.
      payload = other.payload;
      return;
    case STRING:
      payload.pointer =
          new std::string(*static_cast<const std::string*>(source));
      break;
    case VAL_LIST:
      // Copying the vector runs the copy constructor of each element, so nested values are copied
      // deeply as well.
      payload.pointer = new ValList(*static_cast<const ValList*>(source));
      break;
    case STRING_LIST:
      payload.pointer = new StringList(*static_cast<const StringList*>(source));
      break;
    case FLOAT_LIST:
      payload.pointer = new FloatList(*static_cast<const FloatList*>(source));
      break;
    case INT_LIST:
      payload.pointer = new IntList(*static_cast<const IntList*>(source));
      break;
    case FEATS: {
      // The nested tree is copied whole, so the copy never shares (and never
      // outlives) the source's map.
      auto copy = std::make_unique<TreeMap>();
      // The unique_ptr frees the new map if DeepCopy throws.
      copy->DeepCopy(*static_cast<const TreeMap*>(source));
      payload.pointer = copy.release();
      break;
    }
    default:
      // UNSET, PARSE_ERROR and unknown types hold nothing.
      return;
  }
  // Only the heap types break out of the switch to get here. The copy owns its new object even
  // where the source did not own its own.
  owned = true;
}

Val Val::MakeInt(int64 value) {
  Val val;
  val.type = INT;
  // Stores the full 64-bit value; the range kept by ParseInt is not applied here.
  val.payload.int_value = value;
  return val;
}

Val Val::MakeFloat(float value) {
  Val val;
  val.type = FLOAT;
  val.payload.float_value = value;
  return val;
}

Val Val::MakeBool(bool value) {
  Val val;
  val.type = BOOL;
  val.payload.bool_value = value ? 1 : 0;
  return val;
}

Val Val::MakeString(const std::string& value) {
  return Val(STRING, new std::string(value));
}

Val Val::MakeValList(const std::vector<Val>& values) {
  return Val(VAL_LIST, new ValList(values));
}

Val Val::MakeStringList(const std::vector<std::string>& values) {
  return Val(STRING_LIST, new StringList(values));
}

Val Val::MakeFloatList(const std::vector<float>& values) {
  return Val(FLOAT_LIST, new FloatList(values));
}

Val Val::MakeIntList(const std::vector<int32>& values) {
  return Val(INT_LIST, new IntList(values));
}

Val Val::MakeFeats() { return Val(FEATS, new TreeMap); }

void Val::Clear() {
  // The flag alone is not enough: Parse returns values for empty text and for errors that are
  // marked owned but have a zero payload.
  if (owned && payload.pointer != nullptr) {
    // A void pointer must be cast back to its real class for the right destructor to run. A new
    // heap type needs a case here and in CopyFrom, or it would leak and its copies would come out
    // empty.
    switch (type) {
      case STRING:
        delete static_cast<std::string*>(payload.pointer);
        break;
      case VAL_LIST:
        delete static_cast<ValList*>(payload.pointer);
        break;
      case STRING_LIST:
        delete static_cast<StringList*>(payload.pointer);
        break;
      case FLOAT_LIST:
        delete static_cast<FloatList*>(payload.pointer);
        break;
      case INT_LIST:
        delete static_cast<IntList*>(payload.pointer);
        break;
      case FEATS:
        delete static_cast<TreeMap*>(payload.pointer);
        break;
      default:
        // Numbers, flags and VOID pointers are never released.
        break;
    }
  }
  // Resetting the fields makes a second call harmless, such as the destructor running after an
  // explicit Clear.
  payload.int_value = 0;
  owned = false;
  type = UNSET;
}

Val* Val::GetFeature(const std::string& name) {
  // The type check is an assert and vanishes under NDEBUG, so callers must know they hold a FEATS
  // value.
  assert(type == FEATS && payload.pointer != nullptr);
  return static_cast<TreeMap*>(payload.pointer)->Get(name);
}

const Val* Val::GetFeature(const std::string& name) const {
  assert(type == FEATS && payload.pointer != nullptr);
  return static_cast<const TreeMap*>(payload.pointer)->Get(name);
}

Val* Val::Parse(const std::string& text) {
  // Empty text is not an error: it gives an UNSET value.
  if (text.empty()) {
    Val* val = new Val;
    val->owned = true;
    return val;
  }
  // Both braces are needed to count as a list. Text with only the opening one goes on to the tests
  // below, without a message from ParseList.
  if (text.front() == '{' && text.back() == '}') return ParseList(text);
  if (text.front() == '"') {
    // Backslash sequences stay as written; only the quotes go.
    std::string value = text;
    StripQuotes(&value);
    return new Val(MakeString(value));
  }
  int64 int_value;
  // Integers come before floats, so 42 is an INT. 2147483647 is refused here as a clamp value and
  // goes on to the float test.
  if (ParseInt(text, &int_value)) return new Val(MakeInt(int_value));
  float float_value;
  if (ParseFloat(text, &float_value)) return new Val(MakeFloat(float_value));
  if (text == "True" || text == "true" || text == "TRUE") {
    return new Val(MakeBool(true));
  }
  if (text == "False" || text == "false" || text == "FALSE") {
    return new Val(MakeBool(false));
  }
  // Only this exact pair is accepted, and it gives an empty feature set; the contents of a set are
  // not read here.
  if (text == "()") return new Val(MakeFeats());
  return NewParseError();
}

std::string Val::ToString(const Val& value) {
  const void* pointer = value.payload.pointer;
  switch (value.type) {
    case UNSET:
      Log(LOGGER_WARN, "Val wrote an UNSET, this can result in data loss");
      return "[UNSET] ";
    case INT:
      // The kelvo:: qualifier is needed because, inside the class, a plain ToString finds
      // Val::ToString and hides the free functions.
      return kelvo::ToString(value.payload.int_value);
    case FLOAT:
      return kelvo::ToString(value.payload.float_value, 6);
    case BOOL:
      return value.payload.bool_value ? "true" : "false";
    case STRING:
      return QuoteString(*static_cast<const std::string*>(pointer));
    case VAL_LIST:
      return WriteList(*static_cast<const ValList*>(pointer),
                       [](const Val& v) { return Val::ToString(v); });
    case STRING_LIST:
      return WriteList(*static_cast<const StringList*>(pointer),
                       [](const std::string& s) { return QuoteString(s); });
    case FLOAT_LIST:
      return WriteList(*static_cast<const FloatList*>(pointer),
                       [](float f) { return kelvo::ToString(f, 6); });
    case INT_LIST:
      return WriteList(*static_cast<const IntList*>(pointer),
                       [](int32 i) { return kelvo::ToString(i); });
    case VOID:
      Log(LOGGER_WARN, "Val wrote a VOID, this can result in data loss");
      return "[VOID] ";
    case FEATS:
      Log(LOGGER_WARN, "Val wrote a FEATS, this can result in data loss");
      return "[FEATS] ";
    // A PARSE_ERROR value lands here, so test for it before writing. The empty result would be
    // read back by Parse as UNSET.
    default:
      KELVO_LOG_ERROR("Invalid Val type in ToString");
      return "";
  }
}

}  // namespace kelvo
}  // namespace zovoru
