/*
 * Expands feature templates into strings, maps those to ids, and sums the weights found at the ids
 * into node and path costs of the tagging lattice. buildFeatures has to run before attachFeatures,
 * because the second walks the id lists in the order the first appended them. The decoder index
 * looks ids up in a trie and weights in a packed array, both loaded from a binary model. The
 * encoder index hands out new ids as features appear, can prune them, and writes that binary model
 * from weights it reaches through alpha_. SaveToFileResource and OpenFromFileResource must agree
 * on field order and widths, while writeTextModel and ConvertTextModel share the text layout.
 */
#include "crf_tts/feature_index.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <memory>
#include <set>

#include "base/logging.h"
#include "crf_tts/allocator.h"
#include "crf_tts/tagger.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/marisa_dictionary.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace crf_tts {
namespace {

// Model files are little-endian and read in place.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "CRF model files are read on little-endian hosts only");

// Placeholders of rows before the first and after the last position.
const char* const kBos[] = {"_B-1", "_B-2", "_B-3", "_B-4",
                            "_B-5", "_B-6", "_B-7", "_B-8"};
// Both tables have eight entries because resolveMacro limits row offsets to -8 through 8. Position
// 0 with row -8 gives index -8 and uses the last kBos entry; the last position with row 8 uses the
// last kEos entry.
const char* const kEos[] = {"_B+1", "_B+2", "_B+3", "_B+4",
                            "_B+5", "_B+6", "_B+7", "_B+8"};

// Tags a model may have (tag ids are 16 bits wide).
constexpr uint32 kMaxTags = 65536;

// Weights decodeAllWeights expands however few bits their codes take in
// the file (256 KiB once decoded); past it, one a stored bit.
constexpr int64 kDecodedWeightsAllowance = 1 << 16;

// Row digits past this stand for "out of range" without overflowing.
constexpr int kDigitCap = 1 << 20;

// Growth stops once the value reaches 2^20, so the largest result is 1048575 * 10 + 9 = 10485759,
// which fits an int however many digits the template holds.
int AddDigit(int value, char c) {
  return value >= kDigitCap ? value : value * 10 + (c - '0');
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Like ENSURE, for conditions whose message text is not the condition as
// written.
#define CRF_ENSURE_TEXT(condition, text)     \
  do {                                       \
    if (!(condition)) {                      \
      LOG(ERROR) << "Error: !(" text ")";    \
      ::base_logging::ConditionFailedHook(); \
      return false;                          \
    }                                        \
  } while (false)

// Bytes between the cursor and the end; -1 when the resource cannot tell.
int64 BytesLeft(zovoru::tts::FileResource* fr) {
  const int64 size = fr->Size();
  const int64 pos = fr->Tell();
  if (size < 0 || pos < 0 || pos > size) return -1;
  return size - pos;
}

// Room for `count` strings read from the file, no more than the bytes left
// can hold (each string takes at least its 4-byte length).
void ReserveFor(std::vector<std::string>* list, uint32 count,
                zovoru::tts::FileResource* fr) {
  const int64 left = BytesLeft(fr);
  uint64 n = count;
  // A count of 1000000 with 400 bytes left reserves 100 entries. This only sizes the vector; the
  // caller's read loop still runs to the full count and fails when the data ends.
  if (left >= 0) n = std::min<uint64>(n, static_cast<uint64>(left) / 4);
  list->reserve(list->size() + static_cast<size_t>(n));
}

bool IsUnigram(const std::string& feature) {
  return !feature.empty() && feature[0] == 'U';
}

}  // namespace

void FeatureIndex::joinTemplates() {
  template_text_.clear();
  for (const std::string& t : unigram_templates_) template_text_ += t + "\n";
  for (const std::string& t : bigram_templates_) template_text_ += t + "\n";
}

// Parses "[row,col]" at the cursor and returns the cell it refers to, relative to position. On
// success the cursor is left on the closing bracket, or on the terminator if the template ends
// first, which expandTemplate relies on to continue. On a null return the cursor is unchanged.
// With three rows, "[-2,0]" at position 0 gives index -2 and "_B-2", and "[1,0]" at position 2
// gives index 3 and "_B+1".
const char* FeatureIndex::resolveMacro(const char** cursor, size_t position,
                                       const TaggerImpl& tagger) {
  const char* p = *cursor;
  if (*p != '[') return nullptr;
  ++p;
  int sign = 1;
  if (*p == '-') {
    sign = -1;
    ++p;
  }
  int row = 0;
  int col = 0;
  for (; *p != '\0'; ++p) {
    if (IsDigit(*p)) {
      row = AddDigit(row, *p);
    } else if (*p == ',') {
      break;
    } else {
      // A row must be followed by a comma, so "[1]" is rejected here, as is a plus sign.
      return nullptr;
    }
  }
  if (*p == ',') {
    for (++p; *p != '\0'; ++p) {
      if (IsDigit(*p)) {
        col = AddDigit(col, *p);
      } else if (*p == ']') {
        break;
      } else {
        return nullptr;
      }
    }
  }
  row *= sign;
  if (row < -8 || row > 8) return nullptr;
  // The column is checked before the row is placed, so a macro that lands outside the sentence
  // still needs a valid column.
  if (col < 0 || static_cast<unsigned>(col) >= tagger.columnCount()) {
    return nullptr;
  }
  if (track_max_xsize_) {
    // Stored as a count, not an index: a template using column 2 raises it to at least 3.
    // SaveToFileResource later narrows xsize_ with it.
    max_xsize_ = std::max(max_xsize_, static_cast<uint32>(col + 1));
  }
  *cursor = p;
  // Signed 64-bit arithmetic keeps a position before the first row negative; with size_t it would
  // wrap to a huge index and miss the kBos branch.
  const int64 idx = static_cast<int64>(position) + row;
  const int64 n = tagger.rowCount();
  if (idx < 0) return kBos[-idx - 1];
  if (idx >= n) return kEos[idx - n];
  return tagger.column(static_cast<unsigned>(idx), static_cast<unsigned>(col));
}

// Copies the template, replacing each %x[row,col] with the cell's text: with w0 in the current
// row, "U00:%x[0,0]" becomes "U00:w0". There is no escape for a percent sign, so one not followed
// by x fails the whole expansion. On failure out may hold a partial string.
bool FeatureIndex::expandTemplate(std::string* out, const char* templ,
                                  size_t position, const TaggerImpl& tagger) {
  out->clear();
  for (const char* p = templ; *p != '\0'; ++p) {
    if (*p != '%') {
      out->push_back(*p);
      continue;
    }
    ++p;
    // A percent sign at the very end also fails here, since p then stands on the terminator and
    // goes no further.
    if (*p != 'x') return false;
    ++p;
    const char* text = resolveMacro(&p, position, tagger);
    if (text == nullptr) return false;
    // p is now on the closing bracket, and the loop's own increment steps past it.
    out->append(text);
    // A macro cut short by the template's end ends the expansion there.
    if (*p == '\0') break;
  }
  return true;
}

// Appends one id list per row and then one per pair of neighbouring rows, and records where they
// start. For three rows and a cache already holding five lists, rows get lists 5 to 7 and
// transitions 8 and 9. attachFeatures counts through the same sequence, so the order and number of
// lists must stay in step.
bool FeatureIndex::buildFeatures(TaggerImpl* tagger) {
  FeatureCache* cache = tagger->allocator()->featureCache();
  tagger->setFirstFeature(static_cast<uint32>(cache->size()));
  const size_t n = tagger->rowCount();
  std::string feature;
  std::vector<int> ids;
  for (size_t pos = 0; pos < n; ++pos) {
    ids.clear();
    for (const std::string& t : unigram_templates_) {
      if (!expandTemplate(&feature, t.c_str(), pos, *tagger)) return false;
      const int id = lookupFeatureId(feature);
      // -1 marks the end of a cached list, so an unknown feature must be left out; storing its -1
      // would hide the ids after it.
      if (id != -1) ids.push_back(id);
    }
    // Appended even when no feature was found, because skipping an empty list would shift the
    // lists of the following rows.
    cache->appendIds(ids);
  }
  // Starts at 1 because a transition is filed under its right-hand row. A single row, or none,
  // yields no transition list.
  for (size_t pos = 1; pos < n; ++pos) {
    ids.clear();
    for (const std::string& t : bigram_templates_) {
      if (!expandTemplate(&feature, t.c_str(), pos, *tagger)) return false;
      const int id = lookupFeatureId(feature);
      if (id != -1) ids.push_back(id);
    }
    cache->appendIds(ids);
  }
  return true;
}

// Builds the full lattice: one node per row and tag, and one path for each tag pair between
// neighbouring rows. Three rows and two tags make 6 nodes and 8 paths. The tagger's lattice must
// already have as many rows as buildFeatures saw, or k would run into the wrong lists.
void FeatureIndex::attachFeatures(TaggerImpl* tagger) {
  Allocator* allocator = tagger->allocator();
  FeatureCache* cache = allocator->featureCache();
  const size_t slot = tagger->threadSlot();
  allocator->resetLattice(slot);
  std::vector<std::vector<Node*>>& lattice = tagger->lattice();
  const size_t n = lattice.size();
  const size_t ysize = tags_.size();
  size_t k = tagger->firstFeature();
  for (size_t r = 0; r < n; ++r) {
    // All tags of a row share this one list; calcNodeCost adds the tag to each id to reach that
    // tag's own weight.
    const int* f = (*cache)[k++];
    lattice[r].resize(ysize);
    for (size_t y = 0; y < ysize; ++y) {
      Node* node = allocator->allocateNode(slot);
      node->clear();
      node->position = static_cast<uint32>(r);
      node->tag = static_cast<uint16>(y);
      node->features = f;
      lattice[r][y] = node;
    }
  }
  for (size_t r = 1; r < n; ++r) {
    const int* f = (*cache)[k++];
    // With the left tag in the outer loop, each right node receives its paths in ascending order
    // of left tag.
    for (size_t j = 0; j < ysize; ++j) {
      for (size_t i = 0; i < ysize; ++i) {
        Path* path = allocator->allocatePath(slot);
        path->clear();
        path->connect(lattice[r - 1][j], lattice[r][i]);
        path->features = f;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Decoder index.

float DecoderFeatureIndex::weightAt(uint32 id) const {
  // An empty decoded_weights_ means the weights are still packed, so each read decodes one value.
  // Both branches log an id past the end and count it as 0, so such a feature adds nothing to a
  // cost.
  if (decoded_weights_.empty()) {
    const uint32 held = static_cast<uint32>(fpc_.value_count());
    if (id >= held) {
      KELVO_LOG(LogError, "Index is out of boundary(%d >= %d).",
                static_cast<int>(id), static_cast<int>(held));
      return 0.0f;
    }
    float w = 0.0f;
    fpc_.Get(static_cast<int>(id), &w);
    return w;
  }
  if (id >= decoded_weights_.size()) {
    KELVO_LOG(LogError, "Index is out of boundary(%d >= %d).",
              static_cast<int>(id), static_cast<int>(decoded_weights_.size()));
    return 0.0f;
  }
  return decoded_weights_[id];
}

// A unigram feature owns one weight per tag, starting at its id. With id 2 and tag 1 the weight
// read is number 3; if that is 0.25 and the cost factor 2, the cost is 0.5. The sum is kept in
// float and only the scaling is done in double, so low digits can differ from the encoder's sum.
void DecoderFeatureIndex::calcNodeCost(Node* node) {
  float c = 0.0f;
  for (const int* f = node->features; *f != -1; ++f) {
    c += weightAt(static_cast<uint32>(*f) + node->tag);
  }
  node->cost = cost_factor_ * static_cast<double>(c);
}

void DecoderFeatureIndex::calcPathCost(Path* path) {
  const uint32 ysize = static_cast<uint32>(tags_.size());
  float c = 0.0f;
  for (const int* f = path->features; *f != -1; ++f) {
    // A bigram feature owns a ysize by ysize block, with the left tag choosing the row. For two
    // tags, id 4 and both tags 1, the weight is number 4 + 1 * 2 + 1 = 7.
    c += weightAt(static_cast<uint32>(*f) + path->left_node->tag * ysize +
                  path->right_node->tag);
  }
  path->cost = cost_factor_ * static_cast<double>(c);
}

// Unlike the encoder's lookup, this never adds a feature; unseen text gives -1, which
// buildFeatures drops.
int DecoderFeatureIndex::lookupFeatureId(const std::string& feature) {
  uint32 id;
  if (!trie_.Find(feature, &id)) return -1;
  return static_cast<int>(id);
}

// Reads the fields in exactly the order SaveToFileResource writes them, since nothing in the file
// marks where one ends. The tag and template lists are appended to, not cleared, so the index must
// start out with them empty. Returning false may leave it partly filled.
bool DecoderFeatureIndex::OpenFromFileResource(zovoru::tts::FileResource* fr) {
  static const int32 version = 100;
  int32 version_;
  ENSURE(fr->read(&version_, sizeof(version_), 1) == 1);
  // Only the hundreds have to match: 100 to 199 are accepted and 200 is refused.
  ENSURE(version_ / 100 == version / 100);
  int32 type;
  // The value is not used, but reading it moves the cursor on to the cost factor.
  ENSURE(fr->read(&type, sizeof(type), 1) == 1);
  // Replaces any cost factor set on the index before opening.
  ENSURE(fr->read(&cost_factor_, sizeof(cost_factor_), 1) == 1);
  ENSURE(fr->read(&maxid_, sizeof(maxid_), 1) == 1);
  ENSURE(fr->read(&xsize_, sizeof(xsize_), 1) == 1);
  uint32 size;
  ENSURE(fr->read(&size, sizeof(size), 1) == 1);
  // Tag ids are 16-bit throughout the tagger.
  ENSURE(size <= kMaxTags);
  ReserveFor(&tags_, size, fr);
  for (uint32 i = 0; i < size; ++i) {
    std::string tag;
    ENSURE(zovoru::tts::ReadString(fr, &tag));
    tags_.push_back(tag);
  }
  ENSURE(fr->read(&size, sizeof(size), 1) == 1);
  ReserveFor(&unigram_templates_, size, fr);
  for (uint32 i = 0; i < size; ++i) {
    std::string unigram_template;
    ENSURE(zovoru::tts::ReadString(fr, &unigram_template));
    unigram_templates_.push_back(unigram_template);
  }
  ENSURE(fr->read(&size, sizeof(size), 1) == 1);
  ReserveFor(&bigram_templates_, size, fr);
  for (uint32 i = 0; i < size; ++i) {
    std::string bigram_template;
    ENSURE(zovoru::tts::ReadString(fr, &bigram_template));
    bigram_templates_.push_back(bigram_template);
  }
  joinTemplates();
  ENSURE(trie_.Load(fr));
  // The weights block's count is not compared with the header's: an id past
  // the weights held reads as 0 with a record (weightAt).
  ENSURE(fpc_.Load(fr));
  return true;
}

bool DecoderFeatureIndex::OpenFromFile(const std::string& path) {
  std::unique_ptr<zovoru::tts::FileResource> fr(
      zovoru::tts::SimpleFileResource::Create(path, 0));
  if (fr == nullptr) {
    LOG(ERROR) << "Error: !(OpenFromFileResource(fr.get()))";
    return false;
  }
  ENSURE(OpenFromFileResource(fr.get()));
  return true;
}

// Presents the bytes as a file resource so that models in memory go through the same parser as
// models on disk.
bool DecoderFeatureIndex::OpenFromBuffer(const char* data, size_t size) {
  std::unique_ptr<zovoru::tts::FileResource> fr(
      new zovoru::tts::MemoryFileResourceImpl<zovoru::tts::SimpleFileResource>(
          data, static_cast<int64>(size)));
  ENSURE(OpenFromFileResource(fr.get()));
  return true;
}

bool DecoderFeatureIndex::decodeAllWeights() {
  // A decoded weight takes 4 bytes, while equal codes pack into no bits at
  // all: a weights block of a few bytes may hold any count. The list is made
  // for a fixed allowance of weights and one more for each bit the stored
  // codes take; past that the weights stay coded and every read decodes its
  // own, with the same values.
  const int64 count = fpc_.value_count();
  const int64 stored_bits = 8 * int64{fpc_.codes().SerializedSize()};
  // Codes taking 100 bytes add 800 bits to the allowance, so up to 65536 + 800 = 66336 weights are
  // expanded.
  if (count > kDecodedWeightsAllowance + stored_bits) {
    KELVO_LOG(LogError,
              "Not decoding %lld weights whose codes take %lld bytes; they "
              "stay coded.",
              static_cast<long long>(count),
              static_cast<long long>(stored_bits / 8));
    // Leaves decoded_weights_ as it was, so a false result does not stop costs from being
    // computed: weightAt goes on reading the packed codes.
    return false;
  }
  decoded_weights_.clear();
  return fpc_.Decode(&decoded_weights_);
}

// ---------------------------------------------------------------------------
// Encoder index.

void EncoderFeatureIndex::calcNodeCost(Node* node) {
  // Weights are read straight through alpha_ without a range check, so alpha_ must point at maxid_
  // values or more before costs are computed.
  double c = 0.0;
  for (const int* f = node->features; *f != -1; ++f) {
    c += alpha_[static_cast<uint32>(*f) + node->tag];
  }
  node->cost = cost_factor_ * c;
}

void EncoderFeatureIndex::calcPathCost(Path* path) {
  const uint32 ysize = static_cast<uint32>(tags_.size());
  double c = 0.0;
  for (const int* f = path->features; *f != -1; ++f) {
    c += alpha_[static_cast<uint32>(*f) + path->left_node->tag * ysize +
                path->right_node->tag];
  }
  path->cost = cost_factor_ * c;
}

// Returns the id of a known feature and counts the sighting, or gives a new one the next free
// block of ids, so the result is never -1. With two tags, a first unigram feature gets id 0 and
// moves maxid_ to 2; a bigram feature after it gets id 2 and moves maxid_ to 6. The tag set must
// be final by then, because it fixes the block sizes.
int EncoderFeatureIndex::lookupFeatureId(const std::string& feature) {
  auto it = dictionary_.find(feature);
  if (it != dictionary_.end()) {
    ++it->second.second;
    return it->second.first;
  }
  const uint32 ysize = static_cast<uint32>(tags_.size());
  const int id = static_cast<int>(maxid_);
  dictionary_.emplace(feature, std::make_pair(id, 1u));
  maxid_ += IsUnigram(feature) ? ysize : ysize * ysize;
  return id;
}

bool EncoderFeatureIndex::OpenForTraining(const std::string& template_path,
                                          const std::string& training_path) {
  // Switched on before templates are expanded so that resolveMacro notes the columns they really
  // use.
  track_max_xsize_ = true;
  if (!readTemplateFile(template_path)) return false;
  return collectTagSet(training_path);
}

bool EncoderFeatureIndex::readTemplateFile(const std::string& path) {
  std::ifstream ifs(path, std::ios::binary);
  CRF_CHECK_FALSE(error_text_, kFeatureIndexSource, ifs)
      << "open failed: " << path;
  std::string line;
  while (std::getline(ifs, line)) {
    if (line.empty()) continue;
    // The first letter is copied into each expanded feature, where IsUnigram reads it again to
    // choose the size of the id block. Lines starting with any other character are ignored.
    if (line[0] == 'U') {
      unigram_templates_.push_back(line);
    } else if (line[0] == 'B') {
      bigram_templates_.push_back(line);
    }
  }
  joinTemplates();
  return true;
}

bool EncoderFeatureIndex::collectTagSet(const std::string& path) {
  std::ifstream ifs(path, std::ios::binary);
  CRF_CHECK_FALSE(error_text_, kFeatureIndexSource, ifs)
      << "no such file or directory: " << path;
  std::set<std::string> tag_set;
  size_t max_size = 0;
  std::string line;
  while (std::getline(ifs, line)) {
    // Lines starting with a blank or tab are treated like empty ones. Past this test a line has at
    // least one field, so size - 1 cannot wrap and fields.back() exists.
    if (line.empty() || line[0] == ' ' || line[0] == '\t') continue;
    std::vector<std::string> fields;
    size_t i = 0;
    while (i < line.size() && fields.size() < 1024) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      if (i >= line.size()) break;
      size_t j = i;
      while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
      fields.push_back(line.substr(i, j - i));
      i = j;
    }
    const size_t size = fields.size();
    // The first data line sets the column count that later lines must match.
    if (max_size == 0) max_size = size;
    CRF_CHECK_FALSE(error_text_, kFeatureIndexSource, max_size == size)
        << "inconsistent column size: " << max_size << " " << size << " "
        << path;
    // The last column is the tag and the others are input: "w0 A" gives xsize_ 1 and tag A.
    xsize_ = static_cast<uint32>(size - 1);
    tag_set.insert(fields.back());
  }
  // The set removes duplicates and sorts, so tag ids depend on the tag texts and not on the order
  // of the training lines.
  tags_.assign(tag_set.begin(), tag_set.end());
  return true;
}

// Drops features seen fewer than min_count times and renumbers the rest without gaps. With two
// tags, a kept bigram feature visited first takes ids 0 to 3 and the next feature starts at 4.
// Weights laid out by the old ids no longer fit afterwards, so this belongs before they are sized
// and trained.
void EncoderFeatureIndex::pruneRareFeatures(unsigned min_count,
                                            Allocator* allocator) {
  // Each entry is created with a count of 1, so a limit of 0 or 1 could remove nothing.
  if (min_count <= 1) return;
  const uint32 ysize = static_cast<uint32>(tags_.size());
  std::map<int, int> old_to_new;
  int next = 0;
  for (auto it = dictionary_.begin(); it != dictionary_.end();) {
    if (it->second.second < min_count) {
      // erase returns the following entry, so this branch must not advance the iterator again.
      it = dictionary_.erase(it);
      continue;
    }
    old_to_new[it->second.first] = next;
    it->second.first = next;
    next += IsUnigram(it->first) ? ysize : ysize * ysize;
    ++it;
  }
  // Cached lists still hold the old ids. Pruned features are absent from the map, which removes
  // them from the lists.
  allocator->featureCache()->remapIds(old_to_new);
  maxid_ = static_cast<uint32>(next);
}

bool EncoderFeatureIndex::SaveToFileResource(zovoru::tts::FileResource* fr) {
  zovoru::kelvo::MarisaKeyValueTrie<uint32> trie;
  for (const auto& entry : dictionary_) {
    trie.Add(entry.first, static_cast<uint32>(entry.second.first));
  }
  // Built before the first write, so a failed build leaves the output without a header.
  ENSURE(trie.Build(zovoru::kelvo::MarisaDictionary::MAXIMUM));
  const int32 version_ = 100;
  ENSURE(zovoru::tts::Write(version_, fr));
  const int32 type = 0;
  ENSURE(zovoru::tts::Write(type, fr));
  ENSURE(zovoru::tts::Write(cost_factor_, fr));
  ENSURE(zovoru::tts::Write(maxid_, fr));
  // Zero means no column was recorded, and xsize_ is then kept. Otherwise input columns beyond the
  // highest one used by a template are not demanded of the model's users.
  if (max_xsize_ != 0) xsize_ = std::min(xsize_, max_xsize_);
  ENSURE(zovoru::tts::Write(xsize_, fr));
  uint32 size = static_cast<uint32>(tags_.size());
  ENSURE(zovoru::tts::Write(size, fr));
  for (const std::string& tag : tags_) {
    ENSURE(zovoru::tts::WriteString(tag, fr));
  }
  size = static_cast<uint32>(unigram_templates_.size());
  ENSURE(zovoru::tts::Write(size, fr));
  for (const std::string& unigram_template : unigram_templates_) {
    CRF_ENSURE_TEXT(zovoru::tts::WriteString(unigram_template, fr),
                    " zovoru::tts::WriteString(unigram_template, fr)");
  }
  size = static_cast<uint32>(bigram_templates_.size());
  ENSURE(zovoru::tts::Write(size, fr));
  for (const std::string& bigram_template : bigram_templates_) {
    CRF_ENSURE_TEXT(zovoru::tts::WriteString(bigram_template, fr),
                    " zovoru::tts::WriteString(bigram_template, fr)");
  }
  ENSURE(trie.Save(fr));
  std::vector<double> alpha(maxid_);
  double m = 0.0;
  for (uint32 i = 0; i < maxid_; ++i) {
    alpha[i] = alpha_[i];
    m = std::max(m, std::fabs(alpha[i]));
  }
  // Weights 0.5 and -2 are stored as 0.25 and -1. The divisor is not saved and cost_factor_ is not
  // adjusted, so costs from the loaded model are smaller by that same factor.
  for (double& a : alpha) a /= m;
  zovoru::kelvo::FixedPointCoderArray fpc;
  double rmse = 0.0;
  ENSURE(fpc.Compile(alpha, 1E-4, &rmse));
  ENSURE(fpc.Save(fr));
  return true;
}

bool EncoderFeatureIndex::SaveToFile(const std::string& path, bool emit_text) {
  {
    std::unique_ptr<zovoru::tts::FileResource> fr(
        zovoru::tts::SimpleFileResource::Create(path, 1));
    if (fr == nullptr) {
      LOG(ERROR) << "Error: !(SaveToFileResource(fr.get()))";
      return false;
    }
    ENSURE(SaveToFileResource(fr.get()));
    // A buffered write that fails only when the file is closed is still a
    // failed save.
    ENSURE(fr->Flush());
  }
  // Written after the binary model, so the text carries the xsize_ already narrowed by
  // SaveToFileResource.
  if (emit_text) return writeTextModel(path + ".txt");
  return true;
}

// Writes header, tags, templates, features and weights, with an empty line closing each section
// but the last. ConvertTextModel finds the section ends by those empty lines alone.
bool EncoderFeatureIndex::writeTextModel(const std::string& path) {
  std::ofstream tofs(path);
  CRF_CHECK_FALSE(error_text_, kFeatureIndexSource, tofs)
      << " no such file or directory: " << path;
  tofs << "version: " << 100 << std::endl;
  tofs << "cost-factor: " << cost_factor_ << std::endl;
  tofs << "maxid: " << maxid_ << std::endl;
  tofs << "xsize: " << xsize_ << std::endl;
  tofs << std::endl;
  for (const std::string& tag : tags_) tofs << tag << std::endl;
  tofs << std::endl;
  for (const std::string& t : unigram_templates_) tofs << t << std::endl;
  for (const std::string& t : bigram_templates_) tofs << t << std::endl;
  tofs << std::endl;
  for (const auto& entry : dictionary_) {
    tofs << entry.second.first << " " << entry.first << std::endl;
  }
  tofs << std::endl;
  // Set only now so that the cost factor in the header keeps the default number format. The
  // weights are written unscaled, unlike those in the binary model.
  tofs.setf(std::ios::fixed, std::ios::floatfield);
  tofs.precision(16);
  for (uint32 i = 0; i < maxid_; ++i) tofs << alpha_[i] << std::endl;
  return true;
}

namespace {

constexpr char kGetline[] = "ifs.getline(line.get(), 8192)";

// Reads one line of at most 8191 characters; false at the end of the file
// or for a longer line (which the text model never holds).
bool GetLine(std::istream* is, std::string* line) {
  if (!std::getline(*is, *line)) return false;
  return line->size() < 8192;
}

// The first two columns of a line, split at blanks and tabs; false unless
// the line has both.
bool SplitTwo(const std::string& line, std::string* first,
              std::string* second) {
  const size_t a = line.find_first_of(" \t");
  if (a == std::string::npos) return false;
  *first = line.substr(0, a);
  // The search resumes one past the first separator, so two blanks in a row give an empty second
  // column, and text after a second separator is dropped: "4 B x" yields "4" and "B".
  const size_t b = line.find_first_of(" \t", a + 1);
  *second = line.substr(a + 1,
                        b == std::string::npos ? std::string::npos : b - a - 1);
  return true;
}

}  // namespace

// Rebuilds the index from a text model and saves it in binary form. Earlier tags, templates and
// features are discarded first. The cost factor written is the one set on the index: the header's
// own cost-factor line must be well formed but is otherwise ignored, as are version and unknown
// keys. Parse errors go to error_text_.
bool EncoderFeatureIndex::ConvertTextModel(const std::string& text_path,
                                           const std::string& binary_path) {
  std::ifstream ifs(text_path, std::ios::binary);
  tags_.clear();
  dictionary_.clear();
  unigram_templates_.clear();
  bigram_templates_.clear();
  xsize_ = 0;
  maxid_ = 0;
  CRF_CHECK_FALSE(error_text_, kFeatureIndexSource, ifs)
      << "open failed: " << text_path;
  std::string line, key, value;
  // Header.
  for (;;) {
    CRF_CHECK_FALSE_TEXT(error_text_, kFeatureIndexSource, GetLine(&ifs, &line),
                         kGetline)
        << " format error: " << text_path;
    if (line.empty()) break;
    const bool size_2 = SplitTwo(line, &key, &value);
    CRF_CHECK_FALSE_TEXT(error_text_, kFeatureIndexSource, size_2, "size == 2")
        << "format error: " << text_path;
    if (key == "xsize:") {
      xsize_ = static_cast<uint32>(std::strtoul(value.c_str(), nullptr, 10));
    } else if (key == "maxid:") {
      maxid_ = static_cast<uint32>(std::strtoul(value.c_str(), nullptr, 10));
    }
  }
  // Catches a missing line and also a value that is not a number, since strtoul turns that into 0.
  CRF_CHECK_FALSE(error_text_, kFeatureIndexSource, maxid_ > 0)
      << "maxid is not defined: " << text_path;
  CRF_CHECK_FALSE(error_text_, kFeatureIndexSource, xsize_ > 0)
      << "xsize is not defined: " << text_path;
  // Tags.
  for (;;) {
    // The end of the file counts as an error here, so this section has to be closed by an empty
    // line.
    CRF_CHECK_FALSE_TEXT(error_text_, kFeatureIndexSource, GetLine(&ifs, &line),
                         kGetline)
        << "format error: " << text_path;
    if (line.empty()) break;
    tags_.push_back(line);
  }
  // Templates.
  for (;;) {
    CRF_CHECK_FALSE_TEXT(error_text_, kFeatureIndexSource, GetLine(&ifs, &line),
                         kGetline)
        << "format error: " << text_path;
    if (line.empty()) break;
    if (line[0] == 'B') {
      bigram_templates_.push_back(line);
    } else if (line[0] == 'U') {
      unigram_templates_.push_back(line);
    }
  }
  joinTemplates();
  // Features.
  for (;;) {
    CRF_CHECK_FALSE_TEXT(error_text_, kFeatureIndexSource, GetLine(&ifs, &line),
                         kGetline)
        << "format error: " << text_path;
    if (line.empty()) break;
    const bool size_2 = SplitTwo(line, &key, &value);
    CRF_CHECK_FALSE_TEXT(error_text_, kFeatureIndexSource, size_2, "size == 2")
        << "format error: " << text_path;
    // emplace keeps the existing entry, so if a feature is listed twice its first id wins.
    dictionary_.emplace(
        value,
        std::make_pair(static_cast<int>(std::strtol(key.c_str(), nullptr, 10)),
                       1u));
  }
  // Weights.
  std::vector<double> alpha;
  while (GetLine(&ifs, &line)) alpha.push_back(std::atof(line.c_str()));
  // Saving reads alpha_ up to maxid_, so the counts must agree exactly. An extra empty line at the
  // end would be taken as a weight of 0 and fail this check.
  CRF_CHECK_FALSE(error_text_, kFeatureIndexSource, alpha.size() == maxid_)
      << " file is broken: " << text_path;
  // alpha_ only borrows the local vector, so it is reset once saving is done, whether or not it
  // succeeded, before the vector is destroyed.
  alpha_ = alpha.data();
  const bool saved = SaveToFile(binary_path, false);
  alpha_ = nullptr;
  return saved;
}

}  // namespace crf_tts
