// Character classes: script, width and the narrowest Japanese coded
// character set of a character or a text, kana punctuation, bracket pairs.
#include <algorithm>
#include <cstring>
#include <string>

#include "zarvelclient/ime/yarlo/base/util.h"

namespace yarlo {
namespace {

#include "zarvelclient/ime/yarlo/base/jis_tables.inc"

bool InRange(char32 c, char32 low, char32 high) {
  return c >= low && c <= high;
}

// Code points of code page 932 that no JIS set holds, sorted.
const char32 kCp932Only[] = {
    0x2211, 0x4EFC, 0x50F4, 0x51EC, 0x5759, 0x5CF5, 0x6085, 0x6120,
    0x654E, 0x663B, 0x6AE2, 0x6DF2, 0x6DF8, 0x7682, 0x8807, 0x8D76,
    0x9592, 0x9751, 0x9AD9, 0xFA0E, 0xFA12, 0xFA17, 0xFA18, 0xFA1C,
    0xFA1D, 0xFA1E, 0xFA23, 0xFA25, 0xFA27, 0xFA28, 0xFA29, 0xFA2A,
    0xFA2B, 0xFA2C, 0xFA2D, 0xFF02, 0xFF07, 0xFFE4,
};

struct BracketPair {
  const char* opening;
  const char* closing;
};
// Sorted by the bytes of the opening bracket, and so also of the closing.
const BracketPair kBrackets[] = {
    {"(", ")"},   {"[", "]"},   {"{", "}"},   {"〈", "〉"}, {"《", "》"},
    {"「", "」"}, {"『", "』"}, {"【", "】"}, {"〔", "〕"}, {"〘", "〙"},
    {"〚", "〛"}, {"（", "）"}, {"［", "］"}, {"｛", "｝"}, {"｢", "｣"},
};

// Byte order over the shorter length, then the shorter first.
bool Less(StringPiece a, StringPiece b) {
  const int n = std::min(a.size(), b.size());
  const int r = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  return r != 0 ? r < 0 : a.size() < b.size();
}

bool FindBracket(StringPiece text, bool by_opening, std::string* partner) {
  const BracketPair* begin = kBrackets;
  const BracketPair* end = kBrackets + sizeof(kBrackets) / sizeof(*kBrackets);
  const BracketPair* it = std::lower_bound(
      begin, end, text, [by_opening](const BracketPair& pair, StringPiece t) {
        return Less(by_opening ? pair.opening : pair.closing, t);
      });
  if (it == end) return false;
  const StringPiece found = by_opening ? it->opening : it->closing;
  if (Less(text, found) || Less(found, text)) return false;
  partner->assign(by_opening ? it->closing : it->opening);
  return true;
}

bool IsFullWidthKanaSymbol(char32 c) {
  return c == 0x3001 || c == 0x3002 || c == 0x300C || c == 0x300D ||
         c == 0x3099 || c == 0x309A || c == 0x30FB || c == 0x30FC;
}

bool IsHalfWidthKanaSymbol(char32 c) {
  return InRange(c, 0xFF61, 0xFF65) || c == 0xFF70 || c == 0xFF9E ||
         c == 0xFF9F;
}

ScriptType ScriptTypeOfTextImpl(StringPiece text, bool ignore_symbols) {
  ScriptType result = SCRIPT_TYPE_COUNT;
  for (Utf8CharIterator it(text); !it.Done(); it.Next()) {
    const char32 w = it.Get();
    ScriptType type = Util::ScriptTypeOfChar(w);
    // Voiced marks, the middle dot and the prolonged sound mark follow the
    // kana around them and do not start a run.
    if ((InRange(w, 0x3099, 0x309C) || w == 0x30FB || w == 0x30FC) &&
        (result == SCRIPT_KATAKANA || result == SCRIPT_HIRAGANA ||
         result == SCRIPT_TYPE_COUNT)) {
      type = result;
    } else if (ignore_symbols && result != SCRIPT_UNKNOWN &&
               type == SCRIPT_UNKNOWN) {
      continue;
    }
    if (result == SCRIPT_TYPE_COUNT) {
      result = type;
    } else if (result == SCRIPT_NUMBER) {
      if (w != '.' && w != 0xFF0E && type != SCRIPT_NUMBER) {
        return SCRIPT_UNKNOWN;
      }
    } else if (type != result) {
      return SCRIPT_UNKNOWN;
    }
  }
  return result == SCRIPT_TYPE_COUNT ? SCRIPT_UNKNOWN : result;
}

}  // namespace

ScriptType Util::ScriptTypeOfChar(char32 c) {
  if (InRange(c, 0x30, 0x39) || InRange(c, 0xFF10, 0xFF19)) {
    return SCRIPT_NUMBER;
  }
  if (InRange(c, 0xFF41, 0xFF5A) || InRange(c, 0xFF21, 0xFF3A) ||
      InRange(c, 0x41, 0x5A) || InRange(c, 0x61, 0x7A)) {
    return SCRIPT_ALPHABET;
  }
  if (InRange(c, 0x2F800, 0x2FA1F) || InRange(c, 0x2B740, 0x2B81F) ||
      InRange(c, 0x2A700, 0x2B73F) || InRange(c, 0x20000, 0x2A6DF) ||
      InRange(c, 0xF900, 0xFAFF) || InRange(c, 0x4E00, 0x9FFF) || c == 0x3005 ||
      InRange(c, 0x3400, 0x4DBF)) {
    return SCRIPT_KANJI;
  }
  if (c == 0x1B001 || InRange(c, 0x3041, 0x309F)) return SCRIPT_HIRAGANA;
  if (InRange(c, 0x30A1, 0x30FF) || InRange(c, 0x31F0, 0x31FF) ||
      c == 0x1B000 || InRange(c, 0xFF65, 0xFF9F)) {
    return SCRIPT_KATAKANA;
  }
  if (InRange(c, 0x1F680, 0x1F6FF) || InRange(c, 0x1F600, 0x1F64F) ||
      InRange(c, 0x1F300, 0x1F5FF) || InRange(c, 0x1F100, 0x1F2FF) ||
      InRange(c, 0x1F0A0, 0x1F0FF) || InRange(c, 0x1F030, 0x1F09F) ||
      InRange(c, 0x1F000, 0x1F02F) || InRange(c, 0x2300, 0x23F3) ||
      InRange(c, 0x2700, 0x27BF) || InRange(c, 0x1F700, 0x1F77F) ||
      c == 0x26CE || InRange(c, 0xFE000, 0xFEEA0)) {
    return SCRIPT_EMOJI;
  }
  return SCRIPT_UNKNOWN;
}

ScriptType Util::ScriptTypeOfFirstChar(const char* begin, const char* end,
                                       size_t* mblen) {
  const char32 c = Utf8ToCodePoint(begin, end, mblen);
  return *mblen == 0 ? SCRIPT_UNKNOWN : ScriptTypeOfChar(c);
}

ScriptType Util::ScriptTypeOfFirstChar(const std::string& text) {
  size_t mblen = 0;
  return ScriptTypeOfFirstChar(text.data(), text.data() + text.size(), &mblen);
}

ScriptType Util::ScriptTypeOfText(StringPiece text) {
  return ScriptTypeOfTextImpl(text, false);
}

ScriptType Util::ScriptTypeOfTextIgnoringSymbols(const std::string& text) {
  return ScriptTypeOfTextImpl(text, true);
}

bool Util::IsAllOfScript(StringPiece text, ScriptType type) {
  for (Utf8CharIterator it(text); !it.Done(); it.Next()) {
    const char32 c = it.Get();
    if (ScriptTypeOfChar(c) != type &&
        !(type == SCRIPT_HIRAGANA && c == 0x30FC)) {
      return false;
    }
  }
  return true;
}

bool Util::ContainsScript(StringPiece text, ScriptType type) {
  for (Utf8CharIterator it(text); !it.Done(); it.Next()) {
    if (ScriptTypeOfChar(it.Get()) == type) return true;
  }
  return false;
}

FormType Util::FormTypeOfChar(char32 c) {
  if (InRange(c, 0x20, 0x7F) || c == 0xA2 || c == 0xA3 || c == 0xA5 ||
      c == 0xA6 || c == 0xAC || c == 0xAF || c == 0x20A9 ||
      InRange(c, 0x27E6, 0x27ED) || c == 0x2985 || c == 0x2986 ||
      InRange(c, 0xFF61, 0xFF9F) || InRange(c, 0xFFA0, 0xFFBE) ||
      InRange(c, 0xFFC2, 0xFFCF) || InRange(c, 0xFFD2, 0xFFD7) ||
      InRange(c, 0xFFDA, 0xFFDC) || InRange(c, 0xFFE8, 0xFFEE)) {
    return FORM_HALF_WIDTH;
  }
  return FORM_FULL_WIDTH;
}

FormType Util::FormTypeOfText(const std::string& text) {
  FormType result = FORM_TYPE_COUNT;
  for (Utf8CharIterator it(text); !it.Done(); it.Next()) {
    const FormType form = FormTypeOfChar(it.Get());
    if (result != FORM_TYPE_COUNT && form != result) return FORM_UNKNOWN;
    result = form;
  }
  return result;
}

CharacterSet Util::CharacterSetOfChar(char32 c) {
  if (c < 0 || c > 0x10FFFF) return CHARSET_UNICODE_ONLY;
  if (c < 0x80) return CHARSET_ASCII;
  if (InRange(c, 0xFF61, 0xFF9F)) return CHARSET_JIS_X_0201;
  if (std::binary_search(std::begin(kCp932Only), std::end(kCp932Only), c)) {
    return CHARSET_CP932;
  }
  if (c <= 0xFFFF) {
    switch ((kJisMembership[c >> 2] >> (2 * (c & 3))) & 3) {
      case 1:
        return CHARSET_JIS_X_0208;
      case 2:
        return CHARSET_JIS_X_0212;
      case 3:
        return CHARSET_JIS_X_0213;
      default:
        return CHARSET_UNICODE_ONLY;
    }
  }
  return std::binary_search(std::begin(kJisX0213Plane2),
                            std::end(kJisX0213Plane2), c)
             ? CHARSET_JIS_X_0213
             : CHARSET_UNICODE_ONLY;
}

CharacterSet Util::CharacterSetOfText(StringPiece text) {
  CharacterSet result = CHARSET_ASCII;
  for (Utf8CharIterator it(text); !it.Done(); it.Next()) {
    result = std::max(result, CharacterSetOfChar(it.Get()));
  }
  return result;
}

bool Util::IsAllFullWidthKanaSymbols(const std::string& text) {
  for (Utf8CharIterator it(text); !it.Done(); it.Next()) {
    if (!IsFullWidthKanaSymbol(it.Get())) return false;
  }
  return true;
}

bool Util::IsAllHalfWidthKanaSymbols(const std::string& text) {
  for (Utf8CharIterator it(text); !it.Done(); it.Next()) {
    if (!IsHalfWidthKanaSymbol(it.Get())) return false;
  }
  return true;
}

bool Util::ContainsKanaSymbol(const std::string& text) {
  for (Utf8CharIterator it(text); !it.Done(); it.Next()) {
    const char32 c = it.Get();
    if (IsFullWidthKanaSymbol(c) || IsHalfWidthKanaSymbol(c)) return true;
  }
  return false;
}

bool Util::FindClosingBracket(StringPiece opening, std::string* closing) {
  return FindBracket(opening, true, closing);
}

bool Util::FindOpeningBracket(StringPiece closing, std::string* opening) {
  return FindBracket(closing, false, opening);
}

bool Util::IsPrivateUsePictograph(StringPiece text) {
  return text.size() == 4 && !Less(text, StringPiece("\xF3\xBE\x80\x80", 4)) &&
         !Less(StringPiece("\xF3\xBE\xBA\xA0", 4), text);
}

}  // namespace yarlo
