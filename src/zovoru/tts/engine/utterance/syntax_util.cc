/*
 * Turns the attributes of an analysis into "~~"-separated text and back, and reads single facts
 * from syntax records with a fallback where data is missing. Nothing is escaped, so a round trip
 * needs names and values without the separator.
 */
#include "zovoru/tts/engine/utterance/syntax_util.h"

namespace zovoru {
namespace tts {
namespace {

constexpr char kSeparator[] = "~~";
// Must equal the length of kSeparator without its terminating zero, since the parser skips this
// many bytes.
constexpr int kSeparatorLength = 2;

void AddAttribute(StringPiece piece,
                  std::vector<std::pair<std::string, std::string>>* out) {
  const StringPiece::size_type eq = piece.find('=');
  if (eq == StringPiece::npos) {
    out->emplace_back(piece.ToString(), std::string());
  } else {
    out->emplace_back(StringPiece(piece, 0, eq).ToString(),
                      StringPiece(piece, eq + 1).ToString());
  }
}

}  // namespace

const char kBaseFormAttribute[] = "BASE_FORM";

std::string FormatMorphologicalAnalysis(
    const std::map<std::string, std::string>& attributes) {
  std::string entry;
  const auto base = attributes.find(kBaseFormAttribute);
  if (base != attributes.end() && !base->second.empty()) {
    entry.append(base->second).append(kSeparator);
  }
  bool first = true;
  // std::map orders std::string keys by their bytes taken as unsigned.
  for (const auto& attribute : attributes) {
    if (attribute.first == kBaseFormAttribute) continue;
    // `first` tracks attributes only, because the base form has already written its own separator.
    if (!first) entry.append(kSeparator);
    first = false;
    entry.append(attribute.first).append("=").append(attribute.second);
  }
  return entry;
}

void ParseMorphologicalAnalysis(
    StringPiece entry, std::string* base_form,
    std::vector<std::pair<std::string, std::string>>* attributes) {
  base_form->clear();
  attributes->clear();
  bool first = true;
  while (!entry.empty()) {
    StringPiece::size_type end = entry.find(kSeparator);
    if (end == StringPiece::npos) end = entry.size();
    const StringPiece piece(entry, 0, end);
    // The last piece has no separator after it, so only the piece itself may be removed.
    entry.remove_prefix(end == entry.size() ? end : end + kSeparatorLength);
    // Skipping before `first` is cleared means that "~~go" still gives the base form "go".
    if (piece.empty()) continue;
    const StringPiece::size_type eq = piece.find('=');
    // A leading '=' leaves no name before it, so a piece such as "=" is taken as a base form.
    if (first && (eq == StringPiece::npos || eq == 0)) {
      *base_form = piece.ToString();
    } else {
      AddAttribute(piece, attributes);
    }
    first = false;
  }
}

const std::string* FirstMorphologicalAnalysis(const Syntax& syntax) {
  if (syntax.pendrell_analyzer_features_size() > 0) {
    // The pointer refers into `syntax` and is valid only as long as that entry is.
    return &syntax.pendrell_analyzer_features(0);
  }
  if (syntax.vokam_analyzer_features_size() > 0) {
    return &syntax.vokam_analyzer_features(0);
  }
  return nullptr;
}

bool IsCategoryContentWord(const Word* word) {
  if (word == nullptr || !word->has_syntax() ||
      !word->syntax().has_category()) {
    return false;
  }
  const std::string& category = word->syntax().category();
  return category == "ADJ" || category == "ADV" || category == "NOUN" ||
         category == "VERB" || category == "X";
}

const char* SyntacticLinkage(const Word* word_before) {
  if (word_before == nullptr || !word_before->has_syntax() ||
      !word_before->syntax().has_dependency_data() ||
      !word_before->syntax()
           .dependency_data()
           .has_boundary_strength_to_right()) {
    return "high";
  }
  const float strength =
      word_before->syntax().dependency_data().boundary_strength_to_right();
  // The lower limit must be tested first, as strengths below it are also below the medium one.
  // Exactly 0.6f gives "medium" and exactly 1.1f gives "high".
  if (strength < kLowLinkageBelow) return "low";
  if (strength < kMediumLinkageBelow) return "medium";
  return "high";
}

}  // namespace tts
}  // namespace zovoru
