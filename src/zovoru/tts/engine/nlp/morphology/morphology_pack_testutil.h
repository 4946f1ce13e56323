// Test-only writer of morphology packs, and a small Russian pack.
#ifndef ZOVORU_TTS_ENGINE_NLP_MORPHOLOGY_MORPHOLOGY_PACK_TESTUTIL_H_
#define ZOVORU_TTS_ENGINE_NLP_MORPHOLOGY_MORPHOLOGY_PACK_TESTUTIL_H_

#include <string>
#include <vector>

#include "zovoru/tts/engine/learning/grad_boost/model_testutil.h"
#include "zovoru/tts/engine/nlp/morphology/suffix_lexicon/suffix_lexicon_testutil.h"

namespace zovoru {
namespace tts {
namespace nlp {
namespace morphology {
namespace testutil {

struct PackSpec {
  std::vector<std::string> config_lines;
  int32 lexicon_type = 1;
  LexiconSpec lexicon;
  std::vector<std::string> features;
  std::vector<grad_boost::testutil::SuiteModel> models;
};

inline std::string PackBlob(const PackSpec& spec) {
  return grad_boost::testutil::DictionaryBlob(spec.config_lines) +
         Le32(spec.lexicon_type) + LexiconBlob(spec.lexicon) +
         grad_boost::testutil::SuiteBlob(spec.features, spec.models);
}

// Russian words в, доме (prepositional or dative), домах (prepositional),
// box (a corrupt entry without an edit script); POS and case models that
// tell the prepositional after в, numbers (UNK) and the preposition.
inline PackSpec RussianPack() {
  PackSpec spec;
  spec.config_lines = {"POS=noun\tattr=case", "POS=prep", "POS=UNK",
                       "attribute=case\tvalues=nominative,prepositional"};
  spec.lexicon.language = "ru";
  spec.lexicon.words = {{"в", 0}};
  spec.lexicon.endings = {{"е", 1}, {"ах", 2}, {"x", 3}};
  spec.lexicon.sets = {
      {{{"POS", "prep"}, {"edit", ""}}},
      {{{"POS", "noun"}, {"case", "dative"}, {"edit", "1__0_0__0_"}},
       {{"POS", "noun"}, {"case", "prepositional"}, {"edit", "1__0_0__0_"}}},
      {{{"POS", "noun"}, {"case", "prepositional"}, {"edit", "2__0_0__0_"}}},
      {{{"POS", "noun"}}},
  };
  spec.features = {"Lex:в:0", "Lex:в:-1", "Ascii,DigitsOnly:0",
                   "Suffix-2:ах:0"};
  grad_boost::testutil::SuiteModel pos;
  pos.name = "POS";
  pos.spec.labels = {"noun", "prep", "UNK"};
  pos.spec.bias = {{"noun", 1.0}, {"UNK", 0.5}};
  pos.rows_by_feature = {{"Lex:в:0", {{"prep", 3.0}}},
                         {"Ascii,DigitsOnly:0", {{"UNK", 3.0}}}};
  grad_boost::testutil::SuiteModel kase;
  kase.name = "case";
  kase.spec.labels = {"nominative", "prepositional", "dative", "NONE"};
  kase.spec.bias = {{"nominative", 0.5}};
  kase.rows_by_feature = {{"Lex:в:-1", {{"prepositional", 3.0}}},
                          {"Suffix-2:ах:0", {{"prepositional", 3.0}}}};
  spec.models = {pos, kase};
  return spec;
}

}  // namespace testutil
}  // namespace morphology
}  // namespace nlp
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_NLP_MORPHOLOGY_MORPHOLOGY_PACK_TESTUTIL_H_
