/*
 * Labels rows of feature columns with the best tag sequence under a linear-chain CRF. A tagger
 * first gets a feature index, its own or a borrowed one, then rows; decode() computes lattice
 * costs, runs Viterbi and, when asked, forward-backward and an n-best search, and render() prints
 * the current result. Row texts live in an allocator pool that is recycled for the next sentence,
 * so results must be used before new rows are read. The same lattice serves training, which adds
 * gradients to a caller's array. Factories and a command-line driver wrap these steps.
 */
#include "crf_tts/tagger.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

namespace crf_tts {
namespace {

// At most this many columns are taken from one line.
constexpr size_t kMaxColumns = 8192;
// Lines of this many characters or more are refused by the sentence reader.
constexpr size_t kMaxLine = 8192;

// A probability as "%-16f" formats it, without the padding.
std::string FormatProbability(double p) {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%-16f", p);
  // A number that fills all 16 places has no padding, hence the null test. 0.5 gives "0.500000"
  // and eight blanks, which are cut here.
  char* blank = std::strchr(buffer, ' ');
  if (blank != nullptr) *blank = '\0';
  return buffer;
}

// One buffer per thread, so a failed creation on one thread does not overwrite the message of
// another.
thread_local char last_error[256];

void SetLastError(const char* text) {
  // strncpy() writes no terminator when the text is too long, so the last byte is set by hand.
  std::strncpy(last_error, text, sizeof(last_error) - 1);
  last_error[sizeof(last_error) - 1] = '\0';
}

}  // namespace

// ---------------------------------------------------------------------------
// Model.

bool ModelImpl::openWithArguments(int argc, char** argv) {
  Param param;
  // The message is copied into this object's log because param ends with the call.
  CRF_CHECK_FALSE(error_log_, kTaggerSource,
                  param.open(argc, argv, long_options))
      << param.errorText();
  return openWithOptions(param);
}

bool ModelImpl::openWithOptionText(const char* arg) {
  Param param;
  CRF_CHECK_FALSE(error_log_, kTaggerSource, param.open(arg, long_options))
      << param.errorText();
  return openWithOptions(param);
}

bool ModelImpl::openBufferWithArguments(int argc, char** argv,
                                        const char* buffer, size_t size) {
  Param param;
  CRF_CHECK_FALSE(error_log_, kTaggerSource,
                  param.open(argc, argv, long_options))
      << param.errorText();
  return openBufferWithOptions(param, buffer, size);
}

bool ModelImpl::openBufferWithOptionText(const char* arg, const char* buffer,
                                         size_t size) {
  Param param;
  CRF_CHECK_FALSE(error_log_, kTaggerSource, param.open(arg, long_options))
      << param.errorText();
  return openBufferWithOptions(param, buffer, size);
}

bool ModelImpl::openWithOptions(const Param& param) {
  nbest_count_ = static_cast<unsigned>(param.get<int>("nbest"));
  verbosity_ = static_cast<unsigned>(param.get<int>("verbose"));
  const std::string model = param.get<std::string>("model");
  // The old index is dropped before the new one is built, so two models are not held at once.
  // Taggers made by createTagger() borrow the index by plain pointer and must not be used after a
  // reopen.
  feature_index_.reset();
  feature_index_.reset(new DecoderFeatureIndex);
  if (!feature_index_->OpenFromFile(model)) {
    // The message has to be copied before reset() destroys the index that holds it. With no index
    // left, createTagger() returns null.
    error_log_.stream() << feature_index_->errorText();
    feature_index_.reset();
    return false;
  }
  feature_index_->setCostFactor(param.get<double>("cost-factor"));
  return true;
}

bool ModelImpl::openBufferWithOptions(const Param& param, const char* buffer,
                                      size_t size) {
  nbest_count_ = static_cast<unsigned>(param.get<int>("nbest"));
  verbosity_ = static_cast<unsigned>(param.get<int>("verbose"));
  feature_index_.reset();
  feature_index_.reset(new DecoderFeatureIndex);
  if (!feature_index_->OpenFromBuffer(buffer, size)) {
    error_log_.stream() << feature_index_->errorText();
    feature_index_.reset();
    return false;
  }
  feature_index_->setCostFactor(param.get<double>("cost-factor"));
  return true;
}

// Takes no options, so unlike the other ways to open a model it leaves the n-best count, the
// verbosity and the cost factor unset.
bool ModelImpl::openFromFileResource(zovoru::tts::FileResource* fr) {
  feature_index_.reset();
  feature_index_.reset(new DecoderFeatureIndex);
  if (!feature_index_->OpenFromFileResource(fr)) {
    error_log_.stream() << feature_index_->errorText();
    feature_index_.reset();
    return false;
  }
  return true;
}

const char* ModelImpl::getTemplate() const {
  return feature_index_ ? feature_index_->getTemplate() : nullptr;
}

bool ModelImpl::decodeWeights() {
  if (!feature_index_) return false;
  return feature_index_->decodeAllWeights();
}

// The caller owns the tagger, but the tagger only borrows the index, so the model must outlive it.
// Null when no model is open.
Tagger* ModelImpl::createTagger() const {
  if (!feature_index_) return nullptr;
  TaggerImpl* tagger = new TaggerImpl;
  tagger->attachIndex(feature_index_.get(), nbest_count_, verbosity_);
  return tagger;
}

// ---------------------------------------------------------------------------
// Tagger: binding and options.

TaggerImpl::~TaggerImpl() { releaseModel(); }

// Frees by mode what this tagger owns: in shared mode the allocator, in stand-alone mode the index
// as well, in training mode nothing. Deleted pointers are set to null, so a second call does no
// harm.
void TaggerImpl::releaseModel() {
  bool pools_gone = false;
  switch (mode_) {
    case kShared:
      delete allocator_;
      allocator_ = nullptr;
      pools_gone = true;
      break;
    case kStandalone:
      delete feature_index_;
      feature_index_ = nullptr;
      delete allocator_;
      allocator_ = nullptr;
      pools_gone = true;
      break;
    default:
      break;
  }
  // In training mode the pools belong to the caller and live on, so the rows are kept.
  if (pools_gone) {
    // Row texts, lattice nodes and n-best records lived in the pools.
    rows_.clear();
    lattice_.clear();
    answers_.clear();
    results_.clear();
    nbest_ready_ = false;
  }
}

bool TaggerImpl::attachIndex(FeatureIndex* index, unsigned nbest,
                             unsigned verbosity) {
  // Must run before mode_ changes, since the old mode decides what is deleted.
  releaseModel();
  mode_ = kShared;
  feature_index_ = index;
  nbest_count_ = nbest;
  verbosity_ = verbosity;
  allocator_ = new Allocator;
  ysize_ = static_cast<uint32>(index->ysize());
  return true;
}

// Both pointers stay the caller's property. Call it before adding rows: the mode makes
// addColumns() expect the answer in an extra column.
bool TaggerImpl::attachForTraining(FeatureIndex* index, Allocator* allocator) {
  releaseModel();
  mode_ = kTraining;
  feature_index_ = index;
  allocator_ = allocator;
  ysize_ = static_cast<uint32>(index->ysize());
  return true;
}

bool TaggerImpl::attachModel(Model* model) {
  ModelImpl* impl = static_cast<ModelImpl*>(model);
  switch (mode_) {
    case kTraining:
      // The training allocator is only borrowed, so it is replaced without being deleted.
      allocator_ = new Allocator;
      break;
    case kStandalone:
      // A stand-alone tagger owns its index but can keep its allocator, as shared mode owns one
      // too.
      delete feature_index_;
      feature_index_ = nullptr;
      break;
    default:
      break;
  }
  // A tagger that was never opened has no pools yet; shared mode needs them.
  if (allocator_ == nullptr) allocator_ = new Allocator;
  mode_ = kShared;
  feature_index_ = impl->featureIndex();
  nbest_count_ = impl->nbestCount();
  verbosity_ = impl->verbosity();
  // A model that is not open gives a null index; adding rows or decoding then reports that no
  // model is attached.
  ysize_ = feature_index_ ? static_cast<uint32>(feature_index_->ysize()) : 0;
  return true;
}

bool TaggerImpl::openWithArguments(int argc, char** argv) {
  Param param;
  CRF_CHECK_FALSE(error_log_, kTaggerSource,
                  param.open(argc, argv, long_options))
      << param.errorText();
  return openWithOptions(param);
}

bool TaggerImpl::openWithOptionText(const char* arg) {
  Param param;
  CRF_CHECK_FALSE(error_log_, kTaggerSource, param.open(arg, long_options))
      << param.errorText();
  return openWithOptions(param);
}

bool TaggerImpl::openWithOptions(const Param& param) {
  releaseModel();
  // The cast is needed because printHelpOrVersion() is not const. When it has printed something
  // the result is false, though no error is logged.
  if (!const_cast<Param&>(param).printHelpOrVersion()) {
    releaseModel();
    return false;
  }
  nbest_count_ = static_cast<unsigned>(param.get<int>("nbest"));
  verbosity_ = static_cast<unsigned>(param.get<int>("verbose"));
  const std::string model = param.get<std::string>("model");
  DecoderFeatureIndex* index = new DecoderFeatureIndex;
  feature_index_ = index;
  allocator_ = new Allocator;
  if (!index->OpenFromFile(model)) {
    // Copy the message before releaseModel(), as the index holds it.
    error_log_.stream() << index->errorText();
    releaseModel();
    return false;
  }
  const double c = param.get<double>("cost-factor");
  // This also catches text that is not a number: "abc" reads as 0.0 and is refused.
  if (c <= 0.0) {
    error_log_.stream() << "cost factor must be positive";
    releaseModel();
    return false;
  }
  index->setCostFactor(c);
  ysize_ = static_cast<uint32>(index->ysize());
  return true;
}

const float* TaggerImpl::weightArray() const {
  // Null until the index holds decoded weights. The pointer leads into the index's own array.
  if (feature_index_ == nullptr || feature_index_->decodedWeights().empty()) {
    return nullptr;
  }
  return feature_index_->decodedWeights().data();
}

// Zero and negative factors are ignored. In shared mode the factor is set on the borrowed index,
// so it changes for every tagger of that model.
void TaggerImpl::setCostFactor(float cost_factor) {
  if (cost_factor > 0 && feature_index_ != nullptr) {
    feature_index_->setCostFactor(cost_factor);
  }
}

float TaggerImpl::costFactor() const {
  return feature_index_ ? static_cast<float>(feature_index_->costFactor())
                        : 0.0f;
}

unsigned TaggerImpl::columnCount() const {
  return feature_index_ ? feature_index_->xsize() : 0;
}

unsigned TaggerImpl::featureCount() const {
  return feature_index_ ? feature_index_->maxid() : 0;
}

// Needs an attached index and a tag below ysize_; neither is checked.
const char* TaggerImpl::tagName(unsigned tag) const {
  return feature_index_->tags()[tag].c_str();
}

// ---------------------------------------------------------------------------
// Tagger: rows.

bool TaggerImpl::addColumns(size_t size, const char** columns, bool copy) {
  // Without copy the column pointers are kept as they are, so their texts must live until the rows
  // are cleared.
  CRF_CHECK_FALSE(error_log_, kTaggerSource,
                  feature_index_ != nullptr && allocator_ != nullptr)
      << "no model is attached";
  const size_t xsize = feature_index_->xsize();
  // Training rows need one more column, the answer, right after the features. With xsize 2,
  // tagging accepts two columns and training needs three. Further columns are kept and printed.
  if ((mode_ == kTraining && size < xsize + 1) ||
      (mode_ != kTraining && size < xsize)) {
    CRF_CHECK_FALSE(error_log_, kTaggerSource, false)
        << "# x is small: size=" << size << " xsize=" << xsize;
  }
  // These four vectors run in parallel, one entry per row, and must grow together.
  rows_.emplace_back();
  lattice_.emplace_back();
  answers_.push_back(0);
  results_.push_back(0);
  std::vector<char*>& row = rows_.back();
  row.reserve(size);
  for (size_t i = 0; i < size; ++i) {
    row.push_back(copy ? allocator_->copyText(columns[i])
                       : const_cast<char*>(columns[i]));
  }
  if (mode_ == kTraining) {
    // ysize_ is no valid tag, so it stands for "not found". The search does not stop at a match,
    // so the last of two equal names would win.
    uint32 r = ysize_;
    for (uint32 t = 0; t < ysize_; ++t) {
      if (std::strcmp(feature_index_->tags()[t].c_str(), row[xsize]) == 0) {
        r = t;
      }
    }
    CRF_CHECK_FALSE(error_log_, kTaggerSource, r != ysize_)
        << "cannot find answer: " << row[xsize];
    answers_.back() = static_cast<uint16>(r);
  }
  // One empty slot per tag; buildLattice() calls attachFeatures() before it reads the nodes.
  lattice_.back().resize(ysize_, nullptr);
  return true;
}

bool TaggerImpl::addLine(const char* line) {
  CRF_CHECK_FALSE(error_log_, kTaggerSource,
                  feature_index_ != nullptr && allocator_ != nullptr)
      << "no model is attached";
  // The pool copy can be cut in place and lives as long as the row, so addColumns() need not copy
  // again. "a b\tc" becomes three fields inside this one block.
  char* copy = allocator_->copyText(line);
  std::vector<const char*> fields;
  char* p = copy;
  while (*p != '\0' && fields.size() < kMaxColumns) {
    while (*p == ' ' || *p == '\t') *p++ = '\0';
    if (*p == '\0') break;
    fields.push_back(p);
    while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
  }
  *p = '\0';  // the rest of a line past the last column taken
  return addColumns(fields.size(), fields.data(), false);
}

// Reads up to the next sentence break or the end of input. True with no rows is a normal result,
// for example at the end or between two empty lines, so callers test for emptiness separately.
bool TaggerImpl::readSentence(std::istream* is) {
  clearRows();
  if (is->eof()) return true;
  std::string line;
  for (;;) {
    std::getline(*is, line);
    if (line.size() >= kMaxLine) {
      // The long line is skipped and the sentence goes on with the next one.
      std::cerr << "Line is too long:" << line << "\n";
    } else if (line.empty() || line[0] == ' ' || line[0] == '\t') {
      return true;
    } else if (!addLine(line.c_str())) {
      return false;
    }
    // Tested after the line is used, so a last line without a newline still counts.
    if (is->eof() || is->fail()) return true;
  }
}

bool TaggerImpl::clearRows() {
  // In training mode the allocator is borrowed and may hold other data, so it is not reset.
  // Otherwise this invalidates the row texts, which is why the rows must be cleared with it.
  // penalties_ is left alone and applies to the same row numbers of the next sentence.
  if (mode_ != kTraining && allocator_ != nullptr) allocator_->resetAll();
  rows_.clear();
  lattice_.clear();
  answers_.clear();
  results_.clear();
  result_cost_ = 0.0;
  log_z_ = 0.0;
  nbest_ready_ = false;
  return true;
}

// The penalty is added to the node cost, and viterbi() looks for the largest sum, so a positive
// value favours the tag and a negative one holds it back.
void TaggerImpl::setPenalty(unsigned row, unsigned tag, double penalty) {
  // Grown on demand, so that a longer later sentence has room too.
  const size_t rows = std::max<size_t>(row + 1, rows_.size());
  if (penalties_.size() < rows) penalties_.resize(rows);
  // Taken after the outer resize, which may move the row vectors.
  std::vector<double>& entries = penalties_[row];
  const size_t tags = std::max<size_t>(tag + 1, ysize_);
  if (entries.size() < tags) entries.resize(tags, 0.0);
  for (size_t r = 0; r < penalties_.size(); ++r) {
    if (penalties_[r].size() < ysize_) penalties_[r].resize(ysize_, 0.0);
  }
  entries[tag] = penalty;
}

double TaggerImpl::penalty(unsigned row, unsigned tag) const {
  // Entries that were never set count as 0.0, so reading does not grow the table.
  if (row >= penalties_.size() || tag >= penalties_[row].size()) return 0.0;
  return penalties_[row][tag];
}

// ---------------------------------------------------------------------------
// Tagger: decoding.

bool TaggerImpl::decode() {
  CRF_CHECK_FALSE(error_log_, kTaggerSource,
                  feature_index_ != nullptr && allocator_ != nullptr)
      << "no model is attached";
  CRF_CHECK_FALSE(error_log_, kTaggerSource,
                  feature_index_->buildFeatures(this))
      << feature_index_->errorText();
  // An empty sentence is a success. The steps below need at least one row, since viterbi() reads
  // the last one.
  if (rows_.empty()) return true;
  CRF_CHECK_FALSE(error_log_, kTaggerSource, ysize_ > 0)
      << "the model has no tags";
  buildLattice();
  // The alpha, beta and log_z_ values are needed only for probabilities, which are printed for
  // n-best output or a verbosity above 0.
  if (nbest_count_ != 0 || verbosity_ != 0) forwardBackward();
  viterbi();
  if (nbest_count_ != 0) {
    // Must follow viterbi(), whose best_cost values guide the search.
    startNbest();
  } else {
    nbest_ready_ = false;
  }
  return true;
}

void TaggerImpl::buildLattice() {
  if (rows_.empty()) return;
  feature_index_->attachFeatures(this);
  for (size_t i = 0; i < lattice_.size(); ++i) {
    for (size_t t = 0; t < ysize_; ++t) {
      Node* node = lattice_[i][t];
      feature_index_->calcNodeCost(node);
      // Paths are reached through the node on their right, so the first row adds none.
      for (Path* p : node->left_paths) feature_index_->calcPathCost(p);
    }
  }
  // Added on top of the model's node costs. Both bounds are needed, since the table may be shorter
  // or longer than the sentence.
  for (size_t i = 0; i < lattice_.size() && i < penalties_.size(); ++i) {
    for (size_t t = 0; t < ysize_ && t < penalties_[i].size(); ++t) {
      lattice_[i][t]->cost += penalties_[i][t];
    }
  }
}

// Despite the name, a higher cost is better: best_cost is the largest sum of node and path costs
// from the first row to this node. With left sums 1 and 3, path costs 2 and 0.5 and node cost 1,
// the candidates are 4 and 4.5, so the second wins.
void TaggerImpl::viterbi() {
  for (size_t i = 0; i < lattice_.size(); ++i) {
    for (size_t t = 0; t < ysize_; ++t) {
      Node* v = lattice_[i][t];
      Node* best = nullptr;
      double best_score = -1e37;
      for (const Path* p : v->left_paths) {
        const double s = p->left_node->best_cost + p->cost + v->cost;
        // The strict test keeps the earlier path on a tie.
        if (s > best_score) {
          best_score = s;
          best = p->left_node;
        }
      }
      v->best_prev = best;
      // Nodes of the first row have no left paths and start from their own cost.
      v->best_cost = best != nullptr ? best_score : v->cost;
    }
  }
  const std::vector<Node*>& last = lattice_.back();
  Node* best = nullptr;
  double best_score = -1e37;
  for (size_t t = 0; t < ysize_; ++t) {
    if (last[t]->best_cost > best_score) {
      best_score = last[t]->best_cost;
      best = last[t];
    }
  }
  // Follows best_prev from the last row to the first, so results_ is filled backwards.
  for (Node* v = best; v != nullptr; v = v->best_prev) {
    results_[v->position] = v->tag;
  }
  // The sign is turned, so a lower result_cost_ is better, as in the n-best search.
  result_cost_ = -last[results_.back()]->best_cost;
}

void TaggerImpl::forwardBackward() {
  if (lattice_.empty()) return;
  const size_t n = lattice_.size();
  for (size_t i = 0; i < n; ++i) {
    // Alpha sums come from the left neighbours and beta sums from the right ones, so the rows must
    // be taken in these opposite orders.
    for (size_t t = 0; t < ysize_; ++t) lattice_[i][t]->computeAlpha();
  }
  // The index is unsigned; testing before the decrement lets the loop reach row 0 and stop there.
  for (size_t i = n; i-- > 0;) {
    for (size_t t = 0; t < ysize_; ++t) lattice_[i][t]->computeBeta();
  }
  log_z_ = 0.0;
  for (size_t t = 0; t < ysize_; ++t) {
    // Every sequence passes through one node of the first row, so its beta values add up to the
    // total. t == 0 marks the first term, when log_z_ does not hold a sum yet.
    log_z_ = logSumExp(log_z_, lattice_[0][t]->beta, t == 0);
  }
}

double TaggerImpl::tagProbability(unsigned row, unsigned tag) const {
  const Node* n = lattice_[row][tag];
  // alpha and beta both contain the node's own cost, so it is taken off once. Valid only after
  // forwardBackward().
  return std::exp(n->alpha + n->beta - n->cost - log_z_);
}

double TaggerImpl::sequenceProbability() const {
  // -result_cost_ is the log score of the current sequence: with a score of 2 and log_z_ of 2.693
  // the probability is about 0.5. After nextBest() it refers to the sequence just produced.
  return std::exp(-result_cost_ - log_z_);
}

// ---------------------------------------------------------------------------
// Tagger: n-best search.

void TaggerImpl::pushAgenda(QueueElement* e) {
  // A binary heap with the smallest f_value at the front; the new record rises while its parent is
  // larger.
  std::vector<QueueElement*>& heap = *agenda_;
  heap.push_back(e);
  size_t i = heap.size() - 1;
  while (i > 0) {
    const size_t parent = (i - 1) / 2;
    if (!(heap[parent]->f_value > heap[i]->f_value)) break;
    std::swap(heap[parent], heap[i]);
    i = parent;
  }
}

TaggerImpl::QueueElement* TaggerImpl::popAgenda() {
  // The heap must not be empty; nextBest() checks that. The last record moves to the front and
  // sinks below its smaller child.
  std::vector<QueueElement*>& heap = *agenda_;
  QueueElement* top = heap.front();
  heap.front() = heap.back();
  heap.pop_back();
  size_t i = 0;
  const size_t n = heap.size();
  for (;;) {
    const size_t l = 2 * i + 1;
    if (l >= n) break;
    size_t c = l;
    if (l + 1 < n && heap[l + 1]->f_value < heap[l]->f_value) c = l + 1;
    // Equal values are swapped too, unlike in pushAgenda(), which affects the order in which ties
    // come out.
    if (!(heap[c]->f_value <= heap[i]->f_value)) break;
    std::swap(heap[c], heap[i]);
    i = c;
  }
  return top;
}

bool TaggerImpl::startNbest() {
  if (!agenda_) {
    agenda_.reset(new std::vector<QueueElement*>);
    element_pool_.reset(new FreeList<QueueElement>(128));
  }
  // Resetting the pool recycles all records, so the agenda that points to them must be emptied
  // with it.
  element_pool_->reset();
  agenda_->clear();
  for (size_t t = 0; t < ysize_; ++t) {
    Node* v = lattice_.back()[t];
    QueueElement* e = element_pool_->allocate();
    e->node = v;
    // g_value is the negated score from this node to the end of the sentence, and f_value adds the
    // best possible part before it. viterbi() has worked out that part exactly, so f_value is the
    // cost of the best full sequence through the record.
    e->f_value = -v->best_cost;
    e->g_value = -v->cost;
    e->next = nullptr;
    pushAgenda(e);
  }
  nbest_ready_ = true;
  return true;
}

// Produces the next best sequence by extending partial ones from the last row towards the first,
// lowest f_value first. As the estimate is exact, complete sequences come out from best to worst,
// starting with the Viterbi result.
bool TaggerImpl::nextBest() {
  // Without a search started on the current lattice there is nothing to
  // produce (the agenda may hold records of a sentence that is gone).
  if (!nbest_ready_ || !agenda_) return false;
  while (!agenda_->empty()) {
    QueueElement* top = popAgenda();
    Node* rnode = top->node;
    if (rnode->position == 0) {
      // next leads one row to the right, so the chain covers the whole sentence. At row 0 nothing
      // remains to be estimated, and g_value is the full cost.
      for (QueueElement* e = top; e != nullptr; e = e->next) {
        results_[e->node->position] = e->node->tag;
      }
      result_cost_ = top->g_value;
      return true;
    }
    for (const Path* p : rnode->left_paths) {
      QueueElement* e = element_pool_->allocate();
      e->node = p->left_node;
      // With top->g_value -2, path cost 0.5, and a left node of cost 1 and best_cost 4, g_value is
      // -1 - 0.5 - 2 = -3.5 and f_value is -4 - 0.5 - 2 = -6.5.
      e->g_value = (-p->left_node->cost - p->cost) + top->g_value;
      e->f_value = (-p->left_node->best_cost - p->cost) + top->g_value;
      // Popped records stay in the pool because longer sequences still link to them; startNbest()
      // recycles them.
      e->next = top;
      pushAgenda(e);
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Tagger: output.

void TaggerImpl::renderSentence() {
  for (size_t i = 0; i < rows_.size(); ++i) {
    // All columns are printed, not just those the model uses. Columns "a" and "b" with tag "N" at
    // verbosity 1 give a, b and N/0.900000, separated by tabs.
    for (const char* col : rows_[i]) {
      output_ += col;
      output_ += '\t';
    }
    output_ += tagName(outputTag(static_cast<unsigned>(i)));
    if (verbosity_ >= 1) {
      output_ += '/';
      output_ += FormatProbability(resultProbability(static_cast<unsigned>(i)));
    }
    if (verbosity_ >= 2) {
      for (uint32 t = 0; t < ysize_; ++t) {
        output_ += '\t';
        output_ += tagName(t);
        output_ += '/';
        output_ +=
            FormatProbability(tagProbability(static_cast<unsigned>(i), t));
      }
    }
    output_ += '\n';
  }
  // The empty line marks the end of the sentence, as in the input.
  output_ += '\n';
}

// The returned text belongs to the tagger and is replaced by the next render. In n-best mode each
// call takes further results from the search, so a second call goes on where the first stopped.
const char* TaggerImpl::render() {
  output_.clear();
  if (nbest_count_ != 0) {
    for (unsigned n = 0; n < nbest_count_; ++n) {
      // A short sentence may have fewer sequences than were asked for. The call must also come
      // before the header, whose probability belongs to the new result.
      if (!nextBest()) break;
      output_ += "# " + std::to_string(n) + " " +
                 FormatProbability(sequenceProbability()) + "\n";
      renderSentence();
    }
  } else {
    if (verbosity_ != 0) {
      output_ += "# " + FormatProbability(sequenceProbability()) + "\n";
    }
    renderSentence();
  }
  return output_.c_str();
}

const char* TaggerImpl::render(char* buffer, size_t capacity) {
  render();
  const size_t n = std::min(output_.size(), capacity);
  std::memcpy(buffer, output_.data(), n);
  return buffer;
}

const char* TaggerImpl::decodeText(const char* text) {
  return decodeText(text, std::strlen(text));
}

// Tags only the first sentence of the text, as readSentence() stops at an empty line. Null means
// failure, with the reason in the error log.
const char* TaggerImpl::decodeText(const char* text, size_t length) {
  std::istringstream is(std::string(text, length));
  if (!readSentence(&is)) return nullptr;
  if (!decode()) return nullptr;
  return render();
}

const char* TaggerImpl::decodeText(const char* text, size_t length,
                                   char* buffer, size_t capacity) {
  std::istringstream is(std::string(text, length));
  if (!readSentence(&is)) return nullptr;
  if (!decode()) return nullptr;
  if (rows_.empty()) return nullptr;
  render();
  // Nothing is cut: text that does not fit gives null and leaves the buffer untouched.
  if (output_.size() + 1 < capacity) {
    std::memcpy(buffer, output_.c_str(), output_.size() + 1);
    return buffer;
  }
  return nullptr;
}

// Handles one sentence per call. An empty one returns true and writes nothing, so the caller must
// watch the stream itself to find the end.
bool TaggerImpl::decodeStream(std::istream* is, std::ostream* os) {
  if (!readSentence(is)) return false;
  if (!decode()) return false;
  if (rows_.empty()) return true;
  render();
  os->write(output_.data(), static_cast<std::streamsize>(output_.size()));
  return true;
}

// ---------------------------------------------------------------------------
// Tagger: training side.

bool TaggerImpl::prepareForTraining() {
  // Call it after the sentence's rows are added; it needs the index from attachForTraining().
  CRF_CHECK_FALSE(error_log_, kTaggerSource,
                  feature_index_->buildFeatures(this))
      << feature_index_->errorText();
  rows_.shrink_to_fit();
  lattice_.shrink_to_fit();
  answers_.shrink_to_fit();
  results_.shrink_to_fit();
  return true;
}

// Meaningful only in training mode, where answers_ holds real tags, and after a search has filled
// results_.
unsigned TaggerImpl::countErrors() const {
  unsigned errors = 0;
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (answers_[i] != results_[i]) ++errors;
  }
  return errors;
}

namespace {

// The first left path of `node` that comes from tag `left_tag`.
const Path* LeftPathFrom(const Node* node, uint16 left_tag) {
  for (const Path* p : node->left_paths) {
    if (p->left_node->tag == left_tag) return p;
  }
  return nullptr;
}

// The feature list ends with -1. Each entry is the start of a block with one weight per tag: start
// 40 and tag 3 give slot 43.
void AddAt(double* weights, const Node* node, double amount) {
  for (const int* f = node->features; *f != -1; ++f) {
    weights[*f + node->tag] += amount;
  }
}

// Here a block has one weight per tag pair, the left tag choosing the line: start 100, 5 tags,
// left 2 and right 3 give 100 + 2 * 5 + 3 = 113.
void AddAt(double* weights, const Path* path, size_t tags, double amount) {
  for (const int* f = path->features; *f != -1; ++f) {
    weights[*f + path->left_node->tag * tags + path->right_node->tag] += amount;
  }
}

}  // namespace

// Adds the gradient of the negative log-likelihood, expected minus observed feature counts, and
// returns that loss for this sentence. The array is added to and not cleared, so one array can sum
// up many sentences.
double TaggerImpl::expectedCounts(double* expected) {
  if (rows_.empty()) return 0.0;
  buildLattice();
  forwardBackward();
  for (size_t i = 0; i < lattice_.size(); ++i) {
    for (size_t t = 0; t < ysize_; ++t) {
      lattice_[i][t]->addExpectation(expected, log_z_, ysize_);
    }
  }
  double s = 0.0;
  for (size_t i = 0; i < lattice_.size(); ++i) {
    // Walks along the answer sequence, taking one off each of its features while s collects its
    // score.
    const Node* v = lattice_[i][answers_[i]];
    AddAt(expected, v, -1.0);
    s += v->cost;
    if (i > 0) {
      const Path* p = LeftPathFrom(v, answers_[i - 1]);
      if (p != nullptr) {
        AddAt(expected, p, ysize_, -1.0);
        s += p->cost;
      }
    }
  }
  // Not needed for the loss or gradient; it fills results_, so that countErrors() can be called
  // afterwards.
  viterbi();
  return log_z_ - s;
}

// Adds 1 for the features of the answer and takes 1 off for those of the Viterbi result, so rows
// where both agree cancel out. Returns how far the result outscores the answer: scores 4.5 and 3
// give 1.5. A correct sentence leaves delta unchanged.
double TaggerImpl::perceptronDelta(double* delta) {
  if (rows_.empty()) return 0.0;
  buildLattice();
  viterbi();
  if (countErrors() == 0) return 0.0;
  double s = 0.0;
  for (size_t i = 0; i < lattice_.size(); ++i) {
    const Node* answer = lattice_[i][answers_[i]];
    AddAt(delta, answer, +1.0);
    s += answer->cost;
    const Node* result = lattice_[i][results_[i]];
    AddAt(delta, result, -1.0);
    s -= result->cost;
    if (i > 0) {
      const Path* pa = LeftPathFrom(answer, answers_[i - 1]);
      if (pa != nullptr) {
        AddAt(delta, pa, ysize_, +1.0);
        s += pa->cost;
      }
      const Path* pr = LeftPathFrom(result, results_[i - 1]);
      if (pr != nullptr) {
        AddAt(delta, pr, ysize_, -1.0);
        s -= pr->cost;
      }
    }
  }
  return -s;
}

// ---------------------------------------------------------------------------
// Factories.

namespace {

// Takes over the new object and opens it. On success the caller owns it; on failure the message is
// saved before the object that holds it is deleted.
template <typename T, typename Open>
T* Finish(T* object, Open open) {
  if (open(object)) return object;
  SetLastError(object->errorText());
  delete object;
  return nullptr;
}

}  // namespace

Model* createModel(int argc, char** argv) {
  return Finish<Model>(new ModelImpl, [&](Model* m) {
    return m->openWithArguments(argc, argv);
  });
}

Model* createModel(const char* arg) {
  return Finish<Model>(new ModelImpl,
                       [&](Model* m) { return m->openWithOptionText(arg); });
}

Model* createModelFromBuffer(int argc, char** argv, const char* buffer,
                             size_t size) {
  return Finish<Model>(new ModelImpl, [&](Model* m) {
    return m->openBufferWithArguments(argc, argv, buffer, size);
  });
}

Model* createModelFromBuffer(const char* arg, const char* buffer, size_t size) {
  return Finish<Model>(new ModelImpl, [&](Model* m) {
    return m->openBufferWithOptionText(arg, buffer, size);
  });
}

Model* createModelFromFileResource(zovoru::tts::FileResource* fr) {
  return Finish<Model>(new ModelImpl, [&](Model* m) {
    // The cast is valid because the object was created as a ModelImpl just above.
    return static_cast<ModelImpl*>(m)->openFromFileResource(fr);
  });
}

Tagger* createTagger(int argc, char** argv) {
  return Finish<Tagger>(new TaggerImpl, [&](Tagger* t) {
    return t->openWithArguments(argc, argv);
  });
}

Tagger* createTagger(const char* arg) {
  return Finish<Tagger>(new TaggerImpl,
                        [&](Tagger* t) { return t->openWithOptionText(arg); });
}

// The text stays until the next failed creation on this thread; a successful one does not clear
// it.
const char* getLastError() { return last_error; }

// ---------------------------------------------------------------------------
// Tagging driver.

int runTagger(int argc, char** argv) {
  Param param;
  param.open(argc, argv, long_options);
  return runTagger(param);
}

int runTagger(const char* arg) {
  Param param;
  param.open(arg, long_options);
  return runTagger(param);
}

int runTagger(const Param& param) {
  // Both checks come before the tagger is opened, so these texts need no model. The result is -1
  // here as well, since nothing was tagged.
  if (param.get<bool>("version")) {
    std::cout << param.versionText();
    return -1;
  }
  if (param.get<bool>("help")) {
    std::cout << param.helpText();
    return -1;
  }
  TaggerImpl tagger;
  if (!tagger.openWithOptions(param)) {
    std::cerr << tagger.errorText() << std::endl;
    return -1;
  }
  std::string output = param.get<std::string>("output");
  // An empty name and "-" both mean standard output.
  if (output.empty()) output = "-";
  std::ofstream ofs;
  std::ostream* os = &std::cout;
  if (output != "-") {
    ofs.open(output, std::ios::binary | std::ios::trunc);
    if (!ofs) {
      std::cerr << "no such file or directory: " << output << std::endl;
      return -1;
    }
    os = &ofs;
  }
  std::vector<std::string> inputs = param.restArgs();
  // With no file arguments, standard input is read.
  if (inputs.empty()) inputs.push_back("-");
  for (const std::string& input : inputs) {
    std::ifstream ifs;
    std::istream* is = &std::cin;
    if (input != "-") {
      ifs.open(input, std::ios::binary);
      if (!ifs) {
        std::cerr << "no such file or directory: " << input << std::endl;
        // Output of the files before this one has already been written to the stream.
        return -1;
      }
      is = &ifs;
    }
    // One sentence per round. Repeated empty lines give empty sentences, which print nothing.
    while (*is && !is->eof()) {
      if (tagger.readSentence(is) && tagger.decode() && !tagger.isEmpty()) {
        const char* text = tagger.render();
        os->write(text, static_cast<std::streamsize>(std::strlen(text)));
      }
    }
  }
  os->flush();
  return 0;
}

}  // namespace crf_tts
