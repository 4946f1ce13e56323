// The tag set of a morphological analyser: the attributes and their values,
// the part-of-speech (POS) tags, and the attributes that a word of each POS
// carries. Filled line by line from a tab-separated key=value text:
//
//   POS=NOUN<tab>long_name=noun<tab>attr=case,number,gender
//   POS=PREP<tab>attr=case,type:simple
//   attribute=case<tab>value=nom<tab>long_name=nominative
//   attribute=number<tab>values=sg,pl
#ifndef NLP_MORPHOLOGY_CONFIG_H_
#define NLP_MORPHOLOGY_CONFIG_H_

#include <map>
#include <string>
#include <vector>

#include "nlp/morphology/morphology.h"

namespace nlp {
namespace morphology {

struct AttributeValue {
  std::string name;       // short name, as used in analyses
  std::string long_name;  // descriptive name
};

class Config {
 public:
  Config() = default;
  Config(const Config&) = delete;
  Config& operator=(const Config&) = delete;
  virtual ~Config() = default;

  // Applies one line. A malformed line (a field without a value, a bad
  // attribute item, an attribute line without a value or long name) is
  // refused whole with an ERROR record naming `line_num`, and false.
  bool ParseLine(const std::string& line, int line_num);

  // The attribute names that any POS lists, each once, in byte order.
  void GetAttributeNames(std::vector<std::string>* attribute_names) const;
  // Appends every declared POS tag, in byte order.
  void GetPOSTags(std::vector<std::string>* tags) const;
  // The attributes of a POS (name -> fixed value or empty); the empty map for
  // an undeclared tag.
  const AttributeMap& GetPOSAttributes(const std::string& pos) const;
  // The same, null for an undeclared tag.
  const AttributeMap* FindPOSAttributes(const std::string& pos) const;
  bool HasPOSAttributes(const std::string& pos) const;
  // The declared values of an attribute, null when none was declared.
  const std::vector<AttributeValue>* FindAttributeValues(
      const std::string& attribute) const;
  int NumPOSTags() const { return static_cast<int>(pos_attributes_.size()); }
  int NumAttributes() const {
    return static_cast<int>(attribute_values_.size());
  }

 private:
  std::map<std::string, std::vector<AttributeValue>> attribute_values_;
  std::map<std::string, AttributeMap> pos_attributes_;
};

}  // namespace morphology
}  // namespace nlp

#endif  // NLP_MORPHOLOGY_CONFIG_H_
