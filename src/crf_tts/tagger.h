// The CRF sequence tagger: models, taggers, their factories and the tagging
// driver.
//
// A model holds one read-only feature index; taggers created from it share
// that index and each have their own pools, rows and lattice. A tagger
// holds one sentence at a time as rows of text columns, decodes it by
// Viterbi (and, when asked, forward-backward and an n-best search) and
// renders the tagged sentence as text.
#ifndef CRF_TTS_TAGGER_H_
#define CRF_TTS_TAGGER_H_

#include <algorithm>
#include <cstddef>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/integral_types.h"
#include "crf_tts/allocator.h"
#include "crf_tts/error_log.h"
#include "crf_tts/feature_index.h"
#include "crf_tts/lattice.h"
#include "crf_tts/param.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace crf_tts {

// Declared ahead because Tagger::attachModel() takes a Model while Model::createTagger() returns a
// Tagger.
class Model;

// Use runs in a cycle: addLine() or addRow() fills rows, decode() computes tags and costs, the
// accessors and render() read them, and clearRows() makes room for the next sentence. Index
// arguments are the caller's duty: TaggerImpl's inline accessors subscript their vectors directly,
// so a row must stay below rowCount() and a tag below tagCount().
class Tagger {
 public:
  virtual bool openWithArguments(int argc, char** argv) = 0;
  virtual bool openWithOptionText(const char* arg) = 0;
  virtual bool addRow(size_t size, const char** columns) = 0;
  virtual void releaseModel() = 0;
  virtual const float* weightArray() const = 0;
  virtual bool attachModel(Model* model) = 0;
  virtual void setVerbosity(unsigned level) = 0;
  virtual unsigned verbosity() const = 0;
  // The factor scales weights into costs and is shared through the index, so setting it on one
  // tagger changes it for the others of the same model. Zero and negative values are ignored.
  virtual void setCostFactor(float cost_factor) = 0;
  virtual float costFactor() const = 0;
  virtual void setNbestCount(unsigned n) = 0;
  virtual unsigned nbestCount() const = 0;
  // Splits the line at runs of spaces and tabs. A line with fewer columns than the model's xsize
  // is refused and adds no row; surplus columns are kept.
  virtual bool addLine(const char* line) = 0;
  virtual unsigned rowCount() const = 0;
  virtual unsigned columnCount() const = 0;
  virtual unsigned featureCount() const = 0;
  virtual unsigned resultTag(unsigned row) const = 0;
  virtual unsigned answerTag(unsigned row) const = 0;
  virtual unsigned outputTag(unsigned row) const = 0;
  virtual const char* outputTagName(unsigned row) const = 0;
  virtual const char* tagName(unsigned tag) const = 0;
  virtual const char* column(unsigned row, unsigned col) const = 0;
  virtual const char** rowColumns(unsigned row) const = 0;
  virtual unsigned tagCount() const = 0;
  virtual double tagProbability(unsigned row, unsigned tag) const = 0;
  virtual double resultProbability(unsigned row) const = 0;
  virtual double sequenceProbability() const = 0;
  // The penalty is added to the node's cost, and since the highest total wins, a positive value
  // favours the tag: cost 1.0 with penalty 5.0 becomes 6.0. It is stored by row position and
  // survives clearRows(), so it also applies to later sentences.
  virtual void setPenalty(unsigned row, unsigned tag, double penalty) = 0;
  // Reads 0 for a position beyond the stored penalties.
  virtual double penalty(unsigned row, unsigned tag) const = 0;
  virtual double forwardScore(unsigned row, unsigned tag) const = 0;
  virtual double backwardScore(unsigned row, unsigned tag) const = 0;
  // Costs are scores here: larger is better. This one already contains the penalty.
  virtual double nodeCost(unsigned row, unsigned tag) const = 0;
  // k picks an outgoing path by the tag it leads to in the next row; the last row has none.
  virtual double nextTransitionCost(unsigned row, unsigned tag,
                                    unsigned k) const = 0;
  // k picks an incoming path by the tag it comes from in the previous row; the first row has none.
  virtual double previousTransitionCost(unsigned row, unsigned tag,
                                        unsigned k) const = 0;
  // Score of the best partial sequence ending in this node, its own cost included. With row-0
  // costs 1.0 and 2.0, transitions 1.0 and -1.0 into the node and a node cost of 0.5, it is
  // max(1.0 + 1.0, 2.0 - 1.0) + 0.5 = 2.5.
  virtual double bestCost(unsigned row, unsigned tag) const = 0;
  virtual const int* nodeFeatures(unsigned row, unsigned tag) const = 0;
  virtual const int* nextTransitionFeatures(unsigned row, unsigned tag,
                                            unsigned k) const = 0;
  virtual const int* previousTransitionFeatures(unsigned row, unsigned tag,
                                                unsigned k) const = 0;
  virtual double logPartition() const = 0;
  // Succeeds on a tagger without rows. Fails when features cannot be built, for example when a
  // template points too far outside the sentence; the reason is then in errorText().
  virtual bool decode() = 0;
  virtual bool isEmpty() const = 0;
  virtual bool clearRows() = 0;
  // Moves the results to the next sequence in descending score and returns false once all are
  // spent; two rows of two tags give four. The n-best count has to be set before decode(), which
  // prepares the search.
  virtual bool nextBest() = 0;
  virtual const char* decodeText(const char* text) = 0;
  // With an n-best count set, a call consumes up to that many sequences of the running search, so
  // the next call prints the following ones and a spent search gives an empty string.
  virtual const char* render() = 0;
  virtual const char* render(char* buffer, size_t capacity) = 0;
  virtual const char* decodeText(const char* text, size_t length) = 0;
  // The capacity must exceed the text length by at least 2: an 11-character result is refused at
  // 12 and accepted at 13. Null means refusal, and is also the answer to an empty sentence.
  virtual const char* decodeText(const char* text, size_t length, char* buffer,
                                 size_t capacity) = 0;
  // Messages of successive failures are appended, so the text may hold several.
  virtual const char* errorText() = 0;
  virtual ~Tagger() = default;
};

// A model must outlive the taggers it creates: they keep a plain pointer to the index that
// ModelImpl owns.
class Model {
 public:
  virtual bool openWithArguments(int argc, char** argv) = 0;
  virtual bool openWithOptionText(const char* arg) = 0;
  virtual bool openBufferWithArguments(int argc, char** argv,
                                       const char* buffer, size_t size) = 0;
  virtual bool openBufferWithOptionText(const char* arg, const char* buffer,
                                        size_t size) = 0;
  virtual const char* getTemplate() const = 0;
  // Expands the coded weights into the array that weightArray() exposes, which is null until then;
  // costs stay the same. Returns false without an open index, or when the weight count is too
  // large for the bits behind it, in which case tagging goes on from the coded form.
  virtual bool decodeWeights() = 0;
  // Ownership passes to the caller; null when no index is open.
  virtual Tagger* createTagger() const = 0;
  virtual const char* errorText() = 0;
  virtual ~Model() = default;
};

// Keeps the n-best count and verbosity read from the options as starting values for new taggers,
// which can then change their own.
class ModelImpl : public Model {
 public:
  ModelImpl() = default;
  ~ModelImpl() override = default;

  bool openWithArguments(int argc, char** argv) override;
  bool openWithOptionText(const char* arg) override;
  bool openBufferWithArguments(int argc, char** argv, const char* buffer,
                               size_t size) override;
  bool openBufferWithOptionText(const char* arg, const char* buffer,
                                size_t size) override;
  const char* getTemplate() const override;
  bool decodeWeights() override;
  Tagger* createTagger() const override;
  const char* errorText() override { return error_log_.text(); }

  bool openWithOptions(const Param& param);
  bool openBufferWithOptions(const Param& param, const char* buffer,
                             size_t size);
  bool openFromFileResource(zovoru::tts::FileResource* fr);

  // Null until an open succeeds; the model keeps ownership.
  DecoderFeatureIndex* featureIndex() const { return feature_index_.get(); }
  unsigned nbestCount() const { return nbest_count_; }
  unsigned verbosity() const { return verbosity_; }

 private:
  ErrorLog error_log_;
  unsigned nbest_count_ = 0;
  unsigned verbosity_ = 0;
  std::unique_ptr<DecoderFeatureIndex> feature_index_;
};

// State moves through a tagger in a fixed order: rows_ feed buildLattice(), the lattice feeds
// viterbi() and, when asked, forwardBackward() and startNbest(), and results_ receives the chosen
// tags.
class TaggerImpl : public Tagger {
 public:
  enum Mode { kStandalone = 0, kShared = 1, kTraining = 2 };

  // One partial sequence of the n-best search: the suffix from `node` to
  // the last row.
  struct QueueElement {
    Node* node;
    // Element of the following row. Several candidates can share one tail this way, so elements
    // have to stay alive until the whole search ends.
    QueueElement* next;
    // For a last-row node of cost 0.5 and best cost 2.5, g_value is -0.5 and f_value -2.5. Because
    // f_value already counts the best prefix found by Viterbi, taking the smallest first yields
    // sequences in descending score.
    double f_value;  // negated best score of a sequence with this suffix
    double g_value;  // negated score of the suffix itself
  };

  TaggerImpl() = default;
  ~TaggerImpl() override;

  bool openWithArguments(int argc, char** argv) override;
  bool openWithOptionText(const char* arg) override;
  bool addRow(size_t size, const char** columns) override {
    return addColumns(size, columns, true);
  }
  void releaseModel() override;
  const float* weightArray() const override;
  bool attachModel(Model* model) override;
  void setVerbosity(unsigned level) override { verbosity_ = level; }
  unsigned verbosity() const override { return verbosity_; }
  void setCostFactor(float cost_factor) override;
  float costFactor() const override;
  void setNbestCount(unsigned n) override { nbest_count_ = n; }
  unsigned nbestCount() const override { return nbest_count_; }
  bool addLine(const char* line) override;
  unsigned rowCount() const override {
    return static_cast<unsigned>(rows_.size());
  }
  unsigned columnCount() const override;
  unsigned featureCount() const override;
  unsigned resultTag(unsigned row) const override { return results_[row]; }
  unsigned answerTag(unsigned row) const override { return answers_[row]; }
  unsigned outputTag(unsigned row) const override { return results_[row]; }
  const char* outputTagName(unsigned row) const override {
    return tagName(results_[row]);
  }
  const char* tagName(unsigned tag) const override;
  const char* column(unsigned row, unsigned col) const override {
    return rows_[row][col];
  }
  // The array belongs to the tagger: it must not be freed, nor used after clearRows().
  const char** rowColumns(unsigned row) const override {
    return const_cast<const char**>(rows_[row].data());
  }
  unsigned tagCount() const override { return ysize_; }
  double tagProbability(unsigned row, unsigned tag) const override;
  // A marginal for this row alone, not for the sequence: it can be 0.5 where sequenceProbability()
  // is 0.365529.
  double resultProbability(unsigned row) const override {
    return tagProbability(row, results_[row]);
  }
  double sequenceProbability() const override;
  void setPenalty(unsigned row, unsigned tag, double penalty) override;
  double penalty(unsigned row, unsigned tag) const override;
  // This and the accessors below read the lattice, so they need a successful decode() of the
  // current rows; alpha and beta also need forwardBackward() to have run.
  double forwardScore(unsigned row, unsigned tag) const override {
    return lattice_[row][tag]->alpha;
  }
  double backwardScore(unsigned row, unsigned tag) const override {
    return lattice_[row][tag]->beta;
  }
  double nodeCost(unsigned row, unsigned tag) const override {
    return lattice_[row][tag]->cost;
  }
  double nextTransitionCost(unsigned row, unsigned tag,
                            unsigned k) const override {
    return lattice_[row][tag]->right_paths[k]->cost;
  }
  double previousTransitionCost(unsigned row, unsigned tag,
                                unsigned k) const override {
    return lattice_[row][tag]->left_paths[k]->cost;
  }
  double bestCost(unsigned row, unsigned tag) const override {
    return lattice_[row][tag]->best_cost;
  }
  const int* nodeFeatures(unsigned row, unsigned tag) const override {
    return lattice_[row][tag]->features;
  }
  const int* nextTransitionFeatures(unsigned row, unsigned tag,
                                    unsigned k) const override {
    return lattice_[row][tag]->right_paths[k]->features;
  }
  const int* previousTransitionFeatures(unsigned row, unsigned tag,
                                        unsigned k) const override {
    return lattice_[row][tag]->left_paths[k]->features;
  }
  double logPartition() const override { return log_z_; }
  bool decode() override;
  bool isEmpty() const override { return rows_.empty(); }
  bool clearRows() override;
  bool nextBest() override;
  const char* decodeText(const char* text) override;
  const char* render() override;
  const char* render(char* buffer, size_t capacity) override;
  const char* decodeText(const char* text, size_t length) override;
  const char* decodeText(const char* text, size_t length, char* buffer,
                         size_t capacity) override;
  const char* errorText() override { return error_log_.text(); }

  bool addColumns(size_t size, const char** columns, bool copy);
  bool readSentence(std::istream* is);
  void buildLattice();
  void viterbi();
  void forwardBackward();
  // Has to follow viterbi(), because f_value is built from the nodes' best costs.
  bool startNbest();
  bool decodeStream(std::istream* is, std::ostream* os);

  bool attachIndex(FeatureIndex* index, unsigned nbest, unsigned verbosity);
  bool attachForTraining(FeatureIndex* index, Allocator* allocator);
  bool openWithOptions(const Param& param);

  bool prepareForTraining();
  unsigned countErrors() const;
  double expectedCounts(double* expected);
  double perceptronDelta(double* delta);

  // What the feature index reads and writes while it builds features.
  Allocator* allocator() { return allocator_; }
  FeatureIndex* featureIndex() { return feature_index_; }
  uint32 firstFeature() const { return first_feature_; }
  void setFirstFeature(uint32 first) { first_feature_ = first; }
  uint16 threadSlot() const { return thread_slot_; }
  std::vector<std::vector<Node*>>& lattice() { return lattice_; }
  int mode() const { return mode_; }
  // Negated score of the Viterbi path: a path scoring 2.5 gives -2.5.
  double resultCost() const { return result_cost_; }

 private:
  // Pops the agenda's smallest element; orders equal elements as a binary
  // heap does.
  void pushAgenda(QueueElement* e);
  QueueElement* popAgenda();
  void renderSentence();

  int32 mode_ = kStandalone;
  uint32 verbosity_ = 0;
  uint32 nbest_count_ = 0;
  uint32 ysize_ = 0;
  double result_cost_ = 0.0;
  double log_z_ = 0.0;
  uint32 first_feature_ = 0;
  uint16 thread_slot_ = 0;
  FeatureIndex* feature_index_ = nullptr;
  Allocator* allocator_ = nullptr;
  // Holds pointers only; dropping a row does not free its texts.
  std::vector<std::vector<char*>> rows_;
  std::vector<std::vector<Node*>> lattice_;
  // Indexed by row, then tag. It may cover fewer rows than the sentence has, and the rest count as
  // 0.
  std::vector<std::vector<double>> penalties_;
  // Tags are stored in 16 bits although ysize_ has 32, so tag numbers must stay below 65536.
  std::vector<uint16> answers_;
  std::vector<uint16> results_;
  ErrorLog error_log_;
  std::string output_;
  std::unique_ptr<std::vector<QueueElement*>> agenda_;
  std::unique_ptr<FreeList<QueueElement>> element_pool_;
  // True while the agenda holds a search over the current lattice.
  bool nbest_ready_ = false;
};

// Factories; each returns a new object owned by the caller, or null with the
// reason in the calling thread's last-error text.
Model* createModel(int argc, char** argv);
Model* createModel(const char* arg);
Model* createModelFromBuffer(int argc, char** argv, const char* buffer,
                             size_t size);
Model* createModelFromBuffer(const char* arg, const char* buffer, size_t size);
Model* createModelFromFileResource(zovoru::tts::FileResource* fr);
// Unlike createModel(), this refuses a cost factor that is not positive.
Tagger* createTagger(int argc, char** argv);
Tagger* createTagger(const char* arg);
// Long messages are cut to 255 characters.
const char* getLastError();

// Tags the text files named by the options (standard input without any)
// into the output file; 0 when every input was processed, -1 otherwise and
// after printing the help or version text.
int runTagger(int argc, char** argv);
int runTagger(const char* arg);
int runTagger(const Param& param);

}  // namespace crf_tts

#endif  // CRF_TTS_TAGGER_H_
