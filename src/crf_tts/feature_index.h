// The feature index of a CRF model: its output tags, feature templates,
// the dictionary from expanded feature strings to weight ids, the weights
// and the cost factor.
//
// A feature string resolves to a base id b. A unigram feature (first
// character 'U') owns the weights b + y, one per tag y; any other feature is
// a bigram one and owns b + l * tags + r for the left and right tags l, r.
//
// Binary model file (little-endian, no magic, no padding; a string is a
// uint32 length and its bytes): int32 version (100 written, 100 to 199
// read), int32 type (ignored), float64 cost factor, uint32 weight count,
// uint32 column count, uint32 tag count and the tags, uint32 count and the
// unigram templates, uint32 count and the bigram templates, the feature
// dictionary (a key-value trie from feature string to base id), and the
// weights (fixed-point codes of the weights divided by the largest absolute
// weight).
#ifndef CRF_TTS_FEATURE_INDEX_H_
#define CRF_TTS_FEATURE_INDEX_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/integral_types.h"
#include "crf_tts/error_log.h"
#include "crf_tts/lattice.h"
#include "zovoru/kelvo/engine/common/core/fixed_point_coder_array.h"
#include "zovoru/kelvo/engine/common/core/marisa_key_value_trie-inl.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace crf_tts {

class Allocator;
class TaggerImpl;

class FeatureIndex {
 public:
  FeatureIndex() = default;
  FeatureIndex(const FeatureIndex&) = delete;
  FeatureIndex& operator=(const FeatureIndex&) = delete;

  virtual void calcNodeCost(Node* node) = 0;
  virtual void calcPathCost(Path* path) = 0;
  virtual ~FeatureIndex() = default;
  // The base weight id of a feature string; -1 when unknown.
  virtual int lookupFeatureId(const std::string& feature) = 0;

  // Expands the templates over the tagger's rows and appends the sentence's
  // feature-id lists to its feature cache (unigram lists of every row, then
  // bigram lists of rows 1 on); false when a template cannot be expanded.
  bool buildFeatures(TaggerImpl* tagger);
  // Builds the tagger's lattice from its pools with the cached lists.
  void attachFeatures(TaggerImpl* tagger);

  // The expansion of one template at one position; false when a macro is
  // malformed or out of range.
  bool expandTemplate(std::string* out, const char* templ, size_t position,
                      const TaggerImpl& tagger);
  // Resolves the macro whose '[' is at *cursor; on success *cursor is left
  // at the macro's last character read and the text is returned, else null.
  const char* resolveMacro(const char** cursor, size_t position,
                           const TaggerImpl& tagger);

  const char* getTemplate() const { return template_text_.c_str(); }
  uint32 maxid() const { return maxid_; }
  uint32 xsize() const { return xsize_; }
  size_t ysize() const { return tags_.size(); }
  const std::vector<std::string>& tags() const { return tags_; }
  const std::vector<std::string>& unigramTemplates() const {
    return unigram_templates_;
  }
  const std::vector<std::string>& bigramTemplates() const {
    return bigram_templates_;
  }
  double costFactor() const { return cost_factor_; }
  void setCostFactor(double c) { cost_factor_ = c; }
  const std::vector<float>& decodedWeights() const { return decoded_weights_; }
  const double* alpha() const { return alpha_; }
  void setAlpha(const double* alpha) { alpha_ = alpha; }
  ErrorLog& errorLog() { return error_text_; }
  const char* errorText() { return error_text_.text(); }

 protected:
  // Rebuilds template_text_ from the two template lists.
  void joinTemplates();

  uint32 maxid_ = 0;
  const double* alpha_ = nullptr;
  std::vector<float> decoded_weights_;
  double cost_factor_ = 1.0;
  uint32 xsize_ = 0;
  bool track_max_xsize_ = false;
  uint32 max_xsize_ = 0;
  std::vector<std::string> unigram_templates_;
  std::vector<std::string> bigram_templates_;
  std::vector<std::string> tags_;
  std::string template_text_;
  ErrorLog error_text_;
};

// The index of a binary model, read once and then shared read-only.
class DecoderFeatureIndex : public FeatureIndex {
 public:
  void calcNodeCost(Node* node) override;
  void calcPathCost(Path* path) override;
  int lookupFeatureId(const std::string& feature) override;

  // Reads a whole model at the resource's position. From a memory-backed
  // resource the dictionary and weight codes stay in its bytes, which must
  // outlive the index.
  bool OpenFromFileResource(zovoru::tts::FileResource* fr);
  bool OpenFromFile(const std::string& path);
  // Reads a model from the caller's bytes, which must outlive the index.
  bool OpenFromBuffer(const char* data, size_t size);

  // Decodes every weight once; later reads use the decoded list. False when
  // a code cannot be decoded, or when the weights held pass 65,536 plus the
  // bits their codes take in the file (equal codes pack into none): the list
  // then stays empty and reads keep decoding one weight each.
  bool decodeAllWeights();
  // The weight of an id (0 for an id beyond the weights held).
  float weightAt(uint32 id) const;

 private:
  zovoru::kelvo::MarisaKeyValueTrie<uint32> trie_;
  zovoru::kelvo::FixedPointCoderArray fpc_;
};

// The model-building index: collects features, holds double weights and
// writes binary and text models.
class EncoderFeatureIndex : public FeatureIndex {
 public:
  void calcNodeCost(Node* node) override;
  void calcPathCost(Path* path) override;
  // Finds the string's id, counting the occurrence, or assigns the next id.
  int lookupFeatureId(const std::string& feature) override;

  bool OpenForTraining(const std::string& template_path,
                       const std::string& training_path);
  bool readTemplateFile(const std::string& path);
  bool collectTagSet(const std::string& path);
  // Drops features seen fewer than `min_count` times and renumbers the rest
  // densely in key order, rewriting the allocator's cached lists.
  void pruneRareFeatures(unsigned min_count, Allocator* allocator);

  bool SaveToFileResource(zovoru::tts::FileResource* fr);
  // Writes the binary model, and with `emit_text` also the text model to
  // path + ".txt".
  bool SaveToFile(const std::string& path, bool emit_text);
  // Reads a text model and writes it as a binary model.
  bool ConvertTextModel(const std::string& text_path,
                        const std::string& binary_path);

  std::map<std::string, std::pair<int, unsigned>>& dictionary() {
    return dictionary_;
  }
  void setXsize(uint32 xsize) { xsize_ = xsize; }
  void setMaxXsize(uint32 max_xsize) { max_xsize_ = max_xsize; }
  uint32 maxXsize() const { return max_xsize_; }
  void setTags(const std::vector<std::string>& tags) { tags_ = tags; }
  void setTemplates(const std::vector<std::string>& unigram,
                    const std::vector<std::string>& bigram) {
    unigram_templates_ = unigram;
    bigram_templates_ = bigram;
    joinTemplates();
  }
  void setMaxid(uint32 maxid) { maxid_ = maxid; }

 private:
  bool writeTextModel(const std::string& path);

  std::map<std::string, std::pair<int, unsigned>> dictionary_;
};

}  // namespace crf_tts

#endif  // CRF_TTS_FEATURE_INDEX_H_
