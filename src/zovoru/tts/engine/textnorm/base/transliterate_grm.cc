#include "zovoru/tts/engine/textnorm/base/transliterate_grm.h"

#include <cstdint>
#include <string>

#include "base/logging.h"
#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"
#include "zovoru/tts/engine/nlp/fst/text_work_fst.h"
#include "zovoru/tts/engine/textnorm/utils/token_utils.h"
#include "zovoru/tts/engine/utterance/linguistic_structure_helper.h"
// OpenFst after the engine's logging.
#include <fst/vector-fst.h>

namespace zovoru {
namespace tts {
namespace {

const char kDefaultRule[] = "TRANS";

// At least two bytes, all of them 'a' to 'z'.
bool IsPlainLowerCase(const std::string& text) {
  if (text.size() < 2) return false;
  for (char c : text) {
    if (c < 'a' || c > 'z') return false;
  }
  return true;
}

void LogRewriteFailure(const std::string& input, const std::string& rule) {
  LOG(ERROR) << "Failed to rewrite \"" << input << "\" using rule \"" << rule
             << "\"!";
}

}  // namespace

TransliterateGrm::TransliterateGrm() : GrmAlgorithm("transliterate_grm") {}

bool TransliterateGrm::Setup(const TextnormParams& params,
                             const WordLookup* lexicon,
                             const GrmManager* grm_manager) {
  lexicon_ = lexicon;
  rules_.clear();
  for (const FstRule& rule : params.translit_rule()) {
    rules_.push_back(rule.name());
  }
  if (rules_.empty()) rules_.push_back(kDefaultRule);
  set_grm_manager(grm_manager);
  set_rule(kDefaultRule);
  return Init();
}

bool TransliterateGrm::Apply(Utterance* utterance, bool diagnostics) const {
  TextnormDiagnostics* log = GetTextnormDiagnostics(utterance, diagnostics);
  LinguisticStructureHelper helper(utterance);
  if (lexicon_ == nullptr) {
    LOG(ERROR) << "No lexicon supplied!";
    return false;
  }
  for (Word& word : *helper.mutable_structure()->mutable_words()) {
    if (!word.has_type() || !word.has_spelling() || word.type() != Word::EXL ||
        !IsPlainLowerCase(word.spelling())) {
      continue;
    }
    std::string spelling;
    if (!Transliterate(word.spelling(), &spelling, log)) continue;
    word.set_spelling(spelling);
    SetWordTypeFromLexicon(*lexicon_, &word);
  }
  return true;
}

bool TransliterateGrm::Transliterate(const std::string& input,
                                     std::string* output,
                                     TextnormDiagnostics* diagnostics) const {
  // The budget of the word's piece, or one of the word's own: a rule that
  // spends it has written the one record.
  TextWorkScope work;
  std::string result;
  if (rules_.size() == 1) {
    // The rewrite's best path, within the bound of its growth; a path it
    // could not search or an output grown past the bound has its record
    // first.
    if (!Rewrite(rules_[0], input, &result, diagnostics)) {
      if (!work.Spent()) LogRewriteFailure(input, rules_[0]);
      return false;
    }
  } else {
    // The cascade's machine, its best path and the growth it made checked
    // in one place.
    fst::StdVectorFst current;
    if (!StringToFst(input, &current)) return false;
    for (const std::string& rule : rules_) {
      fst::StdVectorFst next;
      if (!ApplyRule(rule, current, &next, diagnostics)) {
        if (!work.Spent()) LogRewriteFailure(input, rule);
        return false;
      }
      current = next;
    }
    // The printing's own records ("Failed to print FST to string." and why)
    // come first.
    const bool printed = FstToString(current, &result, /*input_side=*/false);
    std::string error;
    if (printed &&
        !TextGrowthWithin(static_cast<int64_t>(input.size()),
                          static_cast<int64_t>(result.size()), &error)) {
      if (!ReportIfTextWorkSpent("Transliteration by " + rules_.back(),
                                 input)) {
        LOG(ERROR) << "Failed to rewrite \"" << input << "\" using rule \""
                   << rules_.back()
                   << "\" (the last of the transliteration rules): " << error;
      }
      return false;
    }
    if (!printed) {
      if (ReportIfTextWorkSpent("Transliteration by " + rules_.back(), input)) {
        return false;
      }
      LOG(ERROR) << "Could not print stringified fst!";
      // The machine that the rules made for this word: name the last.
      LOG(ERROR) << "Failed to rewrite \"" << input << "\" using rule \""
                 << rules_.back()
                 << "\" (the last of the transliteration rules)";
      return false;
    }
  }
  *output = result;
  return true;
}

}  // namespace tts
}  // namespace zovoru
