/*
 * Turns one word into a row of feature strings for a sequence labeler and generates the template
 * text that refers to those columns by number. WordFeatures collects named values in a map, the
 * extractors copy chosen names into fixed positions, and Finish writes "*" where a name was not
 * set. The templates use the same column numbers, so moving a column in Extract changes what the
 * template lines point at. Nothing is kept between calls, and an unreadable accent type costs some
 * columns but Extract still returns true.
 */
#include "zovoru/tts/engine/textnorm/japanese/accent/accent_labeler_features.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <map>

#include "base/logging.h"
#include "zovoru/tts/engine/textnorm/japanese/base/japanese_text_util.h"

namespace zovoru {
namespace tts {
namespace japanese {
namespace {

using Features = std::map<std::string, std::string>;

std::string Underscored(std::string text) {
  for (char& c : text) {
    if (c == ' ') c = '_';
  }
  return text;
}

// Base-10 signed 32-bit integer with optional surrounding white space and
// one sign.
bool ParseInt32(const std::string& text, int* value) {
  size_t begin = 0, end = text.size();
  while (begin < end && isspace(static_cast<unsigned char>(text[begin]))) {
    ++begin;
  }
  while (end > begin && isspace(static_cast<unsigned char>(text[end - 1]))) {
    --end;
  }
  if (begin == end) return false;
  size_t p = begin;
  bool negative = false;
  if (text[p] == '+' || text[p] == '-') {
    negative = text[p] == '-';
    ++p;
  }
  if (p == end) return false;
  int64_t v = 0;
  for (; p < end; ++p) {
    if (text[p] < '0' || text[p] > '9') return false;
    v = v * 10 + (text[p] - '0');
    // Checked after each digit, so v cannot grow far enough to overflow 64 bits. 2147483648 must
    // pass here because a minus sign may still make it the smallest int; without the sign the
    // range check below rejects it.
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  if (v > 2147483647LL || v < -2147483648LL) return false;
  *value = static_cast<int>(v);
  return true;
}

void SurfaceFeatures(const std::string& surface, const std::string& pos,
                     Features* f) {
  (*f)["kCRF_orth"] = surface;
  if (pos.empty()) return;
  (*f)["kCRF_pos"] = pos;
  if (IsNumeralPos(pos)) (*f)["kCRF_IsNumber"] = "1";
  if (IsCounterSuffixPos(pos)) {
    (*f)["kCRF_IsCounterSuffix"] = "1";
    for (int k = 0; k < kNumCounterClasses; ++k) {
      if (MatchesCounterClass(surface, k)) {
        (*f)["kCRF_CounterSuffixType"] = std::string(1, 'a' + k);
        break;
      }
    }
  }
}

// The reading features; *morae and *accent are set for the callers that
// need them (accent -1: none).
void ReadingFeatures(const std::string& reading, const std::string& accent_type,
                     Features* f, std::vector<std::string>* morae) {
  (*f)["kCRF_pron"] = reading;
  *morae = SplitIntoMorae(reading);
  const int n = static_cast<int>(morae->size());
  (*f)["kCRF_Nmora"] = std::to_string(n);
  if (n == 1 || n == 2) (*f)["kCRF_Two"] = "1";
  if (ContainsSpecialKana(reading)) (*f)["kCRF_HasSpecialSound"] = "1";
  // -1 doubles as "no accent", so an accent type written as "-1" is treated like "*".
  int a = -1;
  if (!accent_type.empty() && accent_type != "*") {
    // Returning here keeps the reading, mora count and flags already stored but leaves the accent
    // and mora features unset.
    if (!ParseInt32(accent_type, &a)) {
      LOG(ERROR) << "Accent type should be digit:[" << accent_type << "]";
      return;
    }
  }
  const bool accented = a != -1;
  if (accented) {
    (*f)["kCRF_aType1"] = std::to_string(a);
    if (n > 0) {
      // The last case stores the text of the final two morae: こころ with accent 2 has n = 3 and
      // gives "ころ". The n > 1 test keeps the index n - 2 valid.
      if (a == 0) {
        (*f)["kCRF_RelAType"] = "non";
      } else if (a == n) {
        (*f)["kCRF_RelAType"] = "last";
      } else if (n > 1 && a == n - 1) {
        (*f)["kCRF_RelAType"] = (*morae)[n - 2] + (*morae)[n - 1];
      }
    }
  }
  if (n == 0) return;
  (*f)["kCRF_Mora1"] = (*morae)[0];
  (*f)["kCRF_Mora7"] = (*morae)[n - 1];
  if (n > 1) {
    (*f)["kCRF_Mora2"] = (*morae)[1];
    (*f)["kCRF_Mora6"] = (*morae)[n - 2];
  }
  if (!accented) return;
  // 64-bit arithmetic: the accent may be any 32-bit value.
  const int64_t a64 = a;
  // Accents count morae from 1, so these are the mora before the accented one, the accented one
  // and the one after it. はし with accent 2 gives は, し and nothing; さくら with accent 0 has only the
  // third, which is its first mora さ. Each index is checked on its own because large or negative
  // accents get this far.
  if (a64 - 2 >= 0 && a64 - 2 < n) (*f)["kCRF_Mora3"] = (*morae)[a - 2];
  if (a64 >= 1 && a64 - 1 < n) (*f)["kCRF_Mora4"] = (*morae)[a - 1];
  if (a64 >= 0 && a64 < n) (*f)["kCRF_Mora5"] = (*morae)[a];
}

std::string Get(const Features& f, const std::string& key) {
  auto found = f.find(key);
  return found == f.end() ? std::string() : found->second;
}

void Finish(std::vector<std::string>* columns) {
  for (std::string& column : *columns) {
    if (column.empty()) column = "*";
  }
}

std::string Line(const char* format, int a, int b, int c, int d) {
  char buffer[128];
  snprintf(buffer, sizeof(buffer), format, a, b, c, d);
  return buffer;
}

// Writes one line per column for five word offsets, then one per column for four pairs of
// neighbouring words, which is 9 * (columns - 1) lines: 153 for 18 columns, 261 for 30. Column 0,
// the surface, is left out because k starts at 1.
std::string GeneratedTemplate(int columns) {
  std::string text;
  for (int o = -2; o <= 2; ++o) {
    for (int k = 1; k < columns; ++k) {
      text += Line("UU%d_%2.2d:%%x[%d,%d]\n", o, k, o, k);
    }
  }
  const int pairs[][2] = {{-2, -1}, {-1, 0}, {0, 1}, {1, 2}};
  for (const auto& pair : pairs) {
    for (int k = 1; k < columns; ++k) {
      char buffer[128];
      snprintf(buffer, sizeof(buffer), "UB%d_%d_%2.2d:%%x[%d,%d]/%%x[%d,%d]\n",
               pair[0], pair[1], k, pair[0], k, pair[1], k);
      text += buffer;
    }
  }
  return text;
}

// The part of speech: the first `levels` fields, up to the first empty or
// "*" one, joined by `separator`.
std::string JoinedPos(const std::vector<std::string>& fields, size_t levels,
                      const char* separator) {
  std::string pos;
  for (size_t i = 0; i < levels && i < fields.size(); ++i) {
    // A gap ends the join instead of being skipped, so 名詞, "*", x gives just 名詞.
    if (fields[i].empty() || fields[i] == "*") break;
    if (!pos.empty()) pos += separator;
    pos += fields[i];
  }
  return pos;
}

// The features of the word's surface under the part of speech `pos` and of
// its reading; *morae receives the reading's morae.
Features WordFeatures(const AccentLabelerInput& input, const std::string& pos,
                      std::vector<std::string>* morae) {
  Features f;
  SurfaceFeatures(Underscored(input.surface), pos, &f);
  // Converting to hiragana makes サクラ and さくら yield the same reading and mora values; the surface
  // keeps its script.
  ReadingFeatures(KatakanaToHiragana(Underscored(input.reading)),
                  input.accent_type, &f, morae);
  return f;
}

// The seven mora features, in the columns from `first` on.
void SetMoraColumns(const Features& f, int first,
                    std::vector<std::string>* columns) {
  for (int m = 1; m <= 7; ++m) {
    (*columns)[first + m - 1] = Get(f, "kCRF_Mora" + std::to_string(m));
  }
}

}  // namespace

bool ALFeaturesForYarlo::Extract(const AccentLabelerInput& input,
                                 std::vector<std::string>* columns) const {
  std::vector<std::string> fields;
  SplitCsv(Underscored(input.features), &fields);
  std::vector<std::string> morae;
  const Features f = WordFeatures(input, JoinedPos(fields, 3, ","), &morae);
  // Drops whatever the caller had in the vector and sizes it for the indexed writes below. Column
  // 10 is written by neither step that follows and stays "*".
  columns->assign(kNumColumns, "*");
  const char* const keys[] = {"kCRF_orth",     "kCRF_pron",
                              "kCRF_aType1",   "kCRF_pos",
                              "kCRF_IsNumber", "kCRF_IsCounterSuffix",
                              "kCRF_Nmora",    "kCRF_RelAType",
                              "kCRF_Two",      "kCRF_HasSpecialSound"};
  for (int c = 0; c < 10; ++c) (*columns)[c] = Get(f, keys[c]);
  SetMoraColumns(f, 11, columns);
  Finish(columns);
  return true;
}

std::string ALFeaturesForYarlo::CreateTemplate() const {
  return GeneratedTemplate(kNumColumns);
}

bool ALFeaturesFromUniDic::Extract(const AccentLabelerInput& input,
                                   std::vector<std::string>* columns) const {
  std::vector<std::string> fields;
  SplitCsv(Underscored(input.features), &fields);
  // Pads short records and cuts long ones, so the fixed indexes up to 25 below are in range.
  fields.resize(26, "*");
  for (std::string& field : fields) {
    if (field.empty()) field = "*";
  }
  std::vector<std::string> morae;
  const Features f = WordFeatures(input, JoinedPos(fields, 4, "-"), &morae);
  columns->assign(kNumColumns, "*");
  std::vector<std::string>& c = *columns;
  c[0] = Get(f, "kCRF_orth");
  c[1] = Get(f, "kCRF_pron");
  c[2] = Get(f, "kCRF_pos");
  c[3] = fields[4];
  c[4] = fields[5];
  c[5] = fields[7];
  c[6] = fields[12];
  c[7] = fields[13];
  c[8] = fields[25];
  c[9] = fields[24];
  c[10] = fields[25];
  c[11] = Get(f, "kCRF_Nmora");
  c[12] = Get(f, "kCRF_IsNumber");
  c[13] = Get(f, "kCRF_IsCounterSuffix");
  c[14] = Get(f, "kCRF_RelAType");
  c[15] = Get(f, "kCRF_CounterSuffixType");
  c[16] = Get(f, "kCRF_Two");
  c[17] = Get(f, "kCRF_HasSpecialSound");
  SetMoraColumns(f, 18, columns);
  c[25] = Get(f, "kCRF_aType1");
  std::string code;
  if (ExtractVerbAccentFeature(fields[24], &code)) c[26] = code;
  if (ExtractAdjectiveAccentFeature(fields[24], &code)) c[27] = code;
  if (ExtractNounAccentFeature(fields[24], &code)) c[28] = code;
  int a = -1;
  if (!ParseInt32(input.accent_type, &a)) a = -1;
  int kind = 0, count = 0;
  // Works out the accent after modification. With four morae, M1@1 gives 4 - 1 = 3 whatever the
  // accent; M2@1 gives 3 for accent 0 and otherwise keeps the accent; M4@1 turns 3 into 2 but
  // leaves 0, 1 and a missing accent alone.
  if (ParseAccentModification(fields[25], &kind, &count)) {
    const int64_t n = static_cast<int64_t>(morae.size());
    int64_t result = a;
    if (kind == 4) {
      if (a != -1 && a != 0 && a != 1) result = static_cast<int64_t>(a) - count;
    } else if (kind == 2) {
      if (a == 0) result = n - count;
    } else {
      result = n - count;
    }
    // A missing accent that was kept as -1, or a count larger than the number it is taken from,
    // ends up negative and leaves "*".
    if (result >= 0) c[29] = std::to_string(result);
  }
  Finish(columns);
  return true;
}

std::string ALFeaturesFromUniDic::CreateTemplate() const {
  std::string text = GeneratedTemplate(kNumColumns);
  // Each pair joins a column of the previous, current or next word with a column of the current
  // word. Eight pairs at three offsets give US00 to US23, numbered across pairs so that the labels
  // stay distinct.
  const int columns[][2] = {{9, 25}, {9, 29},  {26, 2},  {27, 2},
                            {28, 2}, {26, 29}, {27, 29}, {28, 29}};
  int line = 0;
  for (const auto& pair : columns) {
    for (int offset = -1; offset <= 1; ++offset) {
      char buffer[128];
      snprintf(buffer, sizeof(buffer), "US%2.2d:%%x[%d,%d]/%%x[0,%d]\n", line,
               offset, pair[0], pair[1]);
      text += buffer;
      ++line;
    }
  }
  text += "B\n";
  return text;
}

}  // namespace japanese
}  // namespace tts
}  // namespace zovoru
