/*
 * Turns the bytes of a voice file into an HtsVoiceData, refusing input whose sizes, ranges,
 * numbers or trees do not agree with one another. ReadHtsVoiceFile loads the bytes, ParseHtsVoice
 * wraps them in a Parser, and Parser::Parse first splits the header into a key map, on which the
 * later lookups depend. Byte ranges found in that map then lead either to ReadPdfs for binary
 * floats or, through ReadTrees, to ParseHtsTrees for text. The first problem stops the work: a
 * message goes to the caller's error string and false travels back up. The voice may then be
 * partly filled, so callers must check the result before using it.
 */
#include "voicedata/hts/hts_voice_file.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "base/program_files.h"

namespace voicedata {
namespace hts {
namespace {

// The largest data block and header we accept (a voice is a few megabytes).
constexpr uint64_t kMaxFileSize = uint64_t{1} << 31;

// Text made up of blanks alone gives an empty string, which the callers then treat like a missing
// value.
std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// A leading and a trailing double quote removed, each when present.
std::string Unquote(const std::string& text) {
  std::string out = text;
  if (!out.empty() && out.front() == '"') out.erase(0, 1);
  if (!out.empty() && out.back() == '"') out.pop_back();
  return out;
}

// Text ending in a newline gives a last empty line, and empty text gives one empty line: "a\nb\n"
// becomes "a", "b", "". The loop ends because a piece that reaches the end of the text moves start
// one past its size.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> SplitBlanks(const std::string& text) {
  std::vector<std::string> tokens;
  std::istringstream in(text);
  std::string token;
  while (in >> token) tokens.push_back(token);
  return tokens;
}

// A whole decimal integer in [min, max].
bool ParseInt(const std::string& text, int64_t min, int64_t max,
              int64_t* value) {
  const std::string t = Trim(text);
  // The largest int64_t has 19 digits, so longer text is refused outright. The count includes a
  // sign and leading zeros.
  if (t.empty() || t.size() > 19) return false;
  size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  if (i == t.size()) return false;
  for (size_t k = i; k < t.size(); ++k) {
    if (t[k] < '0' || t[k] > '9') return false;
  }
  // strtoll sets errno on overflow but does not clear it on success, so an old value would make a
  // good number fail. A 19-digit number above 9223372036854775807 is caught this way.
  errno = 0;
  const long long v = std::strtoll(t.c_str(), nullptr, 10);
  if (errno != 0 || v < min || v > max) return false;
  *value = v;
  return true;
}

// Byte positions relative to the start of the data block, both ends included: "0-3" is 4 bytes. An
// empty range cannot be expressed, since last is at least first.
struct Range {
  uint64_t first = 0;
  uint64_t last = 0;
  uint64_t size() const { return last - first + 1; }
};

// Serves one parse. It keeps references to the bytes and the source name and a bare pointer to the
// error text, so those three must outlive it.
class Parser {
 public:
  Parser(const std::string& bytes, const std::string& source,
         std::string* error)
      : bytes_(bytes), source_(source), error_(error) {}

  bool Parse(HtsVoiceData* voice);

 private:
  // Returns false so that a check can report and leave in one statement, as in return Fail(...).
  bool Fail(const std::string& message) {
    *error_ = source_ + ": " + message;
    return false;
  }
  // Looks up a required entry. Optional ones such as OPTION are searched in header_ directly,
  // because this one records an error when the key is absent.
  bool Header(const std::string& key, std::string* value) {
    auto found = header_.find(key);
    if (found == header_.end()) {
      return Fail("header entry " + key + " is missing");
    }
    *value = found->second;
    return true;
  }
  // Both limits are inclusive. Callers narrow the result to int, which is sound because the limits
  // they pass fit in one.
  bool HeaderInt(const std::string& key, int64_t min, int64_t max,
                 int64_t* value) {
    std::string text;
    if (!Header(key, &text)) return false;
    if (!ParseInt(text, min, max, value)) {
      return Fail("header entry " + key + " has the bad value \"" + text +
                  "\" (expected an integer from " + std::to_string(min) +
                  " to " + std::to_string(max) + ")");
    }
    return true;
  }
  bool HeaderFlag(const std::string& key, bool* flag) {
    int64_t value = 0;
    if (!HeaderInt(key, 0, 1, &value)) return false;
    *flag = value != 0;
    return true;
  }
  bool ParseRange(const std::string& key, const std::string& text,
                  Range* range);
  bool RangesOf(const std::string& key, std::vector<Range>* ranges,
                bool optional);
  bool ReadPdfs(const std::string& key, const Range& range, int ntree,
                uint64_t vector_size, bool msd, std::vector<HtsPdfList>* lists);
  bool ReadTrees(const std::string& key, const Range& range, HtsTreeSet* trees);
  // Copies a section out of the file. The range must have come through ParseRange, which checks it
  // against data_size_.
  std::string DataText(const Range& range) const {
    return bytes_.substr(data_start_ + range.first, range.size());
  }
  bool SplitHeader();

  const std::string& bytes_;
  const std::string& source_;
  std::string* error_;
  std::map<std::string, std::string> header_;
  // Offset in bytes_ of the first byte after the [DATA] line. Both this and data_size_ are set by
  // SplitHeader, and until then ParseRange would refuse any range because the size is 0.
  uint64_t data_start_ = 0;
  uint64_t data_size_ = 0;
};

// Reads lines up to [DATA] and stores their entries in one flat map. Section names are dropped, so
// a key repeated in another section replaces the earlier value.
bool Parser::SplitHeader() {
  if (bytes_.size() > kMaxFileSize) return Fail("file is too large");
  size_t start = 0;
  bool seen_data = false;
  int line_number = 0;
  while (start < bytes_.size()) {
    size_t end = bytes_.find('\n', start);
    // A final piece without a newline is not examined, so [DATA] must itself end in a newline to
    // count.
    if (end == std::string::npos) break;
    ++line_number;
    std::string line = bytes_.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "[DATA]") {
      seen_data = true;
      break;
    }
    // Skips section titles such as [GLOBAL]. Keys with a bracketed suffix, like
    // VECTOR_LENGTH[MCP], are kept because their bracket is not the first character.
    if (line.empty() || line[0] == '[') continue;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) {
      return Fail("header line " + std::to_string(line_number) +
                  " is not KEY:VALUE: \"" + line.substr(0, 80) + "\"");
    }
    // The split is at the first colon, so the value may contain further colons.
    header_[Trim(line.substr(0, colon))] = Trim(line.substr(colon + 1));
  }
  if (!seen_data) {
    return Fail(
        "no [DATA] line: not an HTS voice file, or the header is truncated");
  }
  // start was already moved past the newline of the [DATA] line, so binary data begins exactly
  // here, even if its first bytes look like blanks.
  data_start_ = start;
  data_size_ = bytes_.size() - start;
  return true;
}

// Turns "first-last" into a Range that fits the data block. A negative start fails too: in "-1-5"
// the first dash is at position 0, which leaves an empty first number.
bool Parser::ParseRange(const std::string& key, const std::string& text,
                        Range* range) {
  const size_t dash = text.find('-');
  int64_t first = 0;
  int64_t last = 0;
  if (dash == std::string::npos ||
      !ParseInt(text.substr(0, dash), 0, INT64_MAX / 2, &first) ||
      !ParseInt(text.substr(dash + 1), 0, INT64_MAX / 2, &last) ||
      last < first) {
    return Fail("position " + key + " has the bad range \"" + text + "\"");
  }
  // last is itself part of the range, so with 10 data bytes "0-9" passes and "0-10" fails.
  if (static_cast<uint64_t>(last) >= data_size_) {
    return Fail("position " + key + " (" + text +
                ") lies beyond the end of the data block (" +
                std::to_string(data_size_) + " bytes): the file is truncated");
  }
  range->first = static_cast<uint64_t>(first);
  range->last = static_cast<uint64_t>(last);
  return true;
}

// Splits a comma-separated list of ranges. Success with optional false means at least one range,
// which is why Parse may use ranges[0] without a test. With optional true an absent key gives
// success and an empty list, but a present key must still be well formed.
bool Parser::RangesOf(const std::string& key, std::vector<Range>* ranges,
                      bool optional) {
  ranges->clear();
  auto found = header_.find(key);
  if (found == header_.end()) {
    return optional || Fail("position " + key + " is missing");
  }
  std::string text = found->second;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    Range range;
    const std::string piece = Trim(text.substr(
        start, comma == std::string::npos ? std::string::npos : comma - start));
    // An empty piece fails here, so neither an empty value nor a trailing comma is accepted.
    if (!ParseRange(key, piece, &range)) return false;
    ranges->push_back(range);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

// Builds the value from little-endian bytes by shifting, so the result does not depend on the byte
// order of the host. The step through uint8_t prevents sign extension of bytes above 127. Bytes 00
// 00 80 3F give the bits 0x3F800000, which is 1.0.
float ReadFloat(const char* p) {
  const uint32_t bits = static_cast<uint32_t>(static_cast<uint8_t>(p[0])) |
                        static_cast<uint32_t>(static_cast<uint8_t>(p[1])) << 8 |
                        static_cast<uint32_t>(static_cast<uint8_t>(p[2]))
                            << 16 |
                        static_cast<uint32_t>(static_cast<uint8_t>(p[3])) << 24;
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

// Same byte order as ReadFloat. Four FF bytes give -1, which ReadPdfs reports as a negative count.
int32_t ReadInt32(const char* p) {
  const uint32_t bits = static_cast<uint32_t>(static_cast<uint8_t>(p[0])) |
                        static_cast<uint32_t>(static_cast<uint8_t>(p[1])) << 8 |
                        static_cast<uint32_t>(static_cast<uint8_t>(p[2]))
                            << 16 |
                        static_cast<uint32_t>(static_cast<uint8_t>(p[3])) << 24;
  int32_t value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

// Works in two passes: the counts are read and their total compared with the section size, and
// then the floats are copied. With 2 trees, vector_size 3 and msd, a PDF has 2 * 3 + 1 = 7 floats
// and the head takes 8 bytes; counts 1 and 2 then need 8 + 3 * 7 * 4 = 92 bytes.
bool Parser::ReadPdfs(const std::string& key, const Range& range, int ntree,
                      uint64_t vector_size, bool msd,
                      std::vector<HtsPdfList>* lists) {
  const uint64_t floats_per_pdf = 2 * vector_size + (msd ? 1 : 0);
  const uint64_t head = 4 * static_cast<uint64_t>(ntree);
  if (range.size() < head) {
    return Fail(key + ": " + std::to_string(range.size()) +
                " bytes cannot hold the PDF counts of " +
                std::to_string(ntree) + " trees");
  }
  const char* base = bytes_.data() + data_start_ + range.first;
  std::vector<uint64_t> counts(ntree);
  uint64_t expected = head;
  for (int t = 0; t < ntree; ++t) {
    const int32_t count = ReadInt32(base + 4 * t);
    if (count < 0) {
      return Fail(key + ": tree " + std::to_string(t + 1) +
                  " has a negative PDF count (" + std::to_string(count) + ")");
    }
    counts[t] = static_cast<uint64_t>(count);
    expected += counts[t] * floats_per_pdf * 4;
    // Testing inside the loop stops at the first tree that does not fit, before memory is reserved
    // for its PDFs. The sum cannot overflow, as a count is below 2^31 and a PDF is well under a
    // megabyte.
    if (expected > range.size()) {
      return Fail(key + ": the PDF counts need more than the " +
                  std::to_string(range.size()) +
                  " bytes of the section: damaged or truncated");
    }
  }
  // Spare bytes are refused as well, since they mean that the counts or the assumed vector size do
  // not match the section.
  if (expected != range.size()) {
    return Fail(key + ": the PDF counts need " + std::to_string(expected) +
                " bytes but the section has " + std::to_string(range.size()));
  }
  lists->assign(ntree, HtsPdfList());
  // p moves on by 4 bytes per float and is not reset between PDFs or trees, because they lie back
  // to back. The size check above keeps it inside the section.
  const char* p = base + head;
  for (int t = 0; t < ntree; ++t) {
    (*lists)[t].resize(counts[t]);
    for (uint64_t j = 0; j < counts[t]; ++j) {
      HtsPdf& pdf = (*lists)[t][j];
      pdf.resize(floats_per_pdf);
      for (uint64_t k = 0; k < floats_per_pdf; ++k, p += 4) {
        pdf[k] = ReadFloat(p);
        if (!std::isfinite(pdf[k])) {
          return Fail(key + ": PDF " + std::to_string(j + 1) + " of tree " +
                      std::to_string(t + 1) +
                      " holds a value that is not a "
                      "finite number");
        }
      }
      // The second half of the vector holds the variances. Zero is refused along with negative
      // values, so a user of the PDF may divide by them.
      for (uint64_t k = vector_size; k < 2 * vector_size; ++k) {
        if (!(pdf[k] > 0.0f)) {
          return Fail(key + ": PDF " + std::to_string(j + 1) + " of tree " +
                      std::to_string(t + 1) +
                      " has a variance that is not "
                      "positive");
        }
      }
      // Allows a margin of 0.01 for rounding. The weight is stored as read, so 1.005 is accepted
      // and stays 1.005.
      if (msd && (pdf.back() < -0.01f || pdf.back() > 1.01f)) {
        return Fail(key + ": PDF " + std::to_string(j + 1) + " of tree " +
                    std::to_string(t + 1) +
                    " has a voiced weight outside 0 to 1");
      }
    }
  }
  return true;
}

// The tree parser names the section and a line counted from the start of that section; Fail puts
// the source name in front.
bool Parser::ReadTrees(const std::string& key, const Range& range,
                       HtsTreeSet* trees) {
  std::string message;
  if (!ParseHtsTrees(DataText(range), key, trees, &message)) {
    return Fail(message);
  }
  return true;
}

// Fills the voice in dependency order: the state and stream counts come first because they fix the
// sizes that ReadPdfs expects later.
bool Parser::Parse(HtsVoiceData* voice) {
  *voice = HtsVoiceData();
  if (!SplitHeader()) return false;
  voice->header = header_;
  std::string version;
  if (!Header("HTS_VOICE_VERSION", &version)) return false;
  if (version != "1.0") {
    return Fail("unsupported HTS_VOICE_VERSION \"" + version + "\"");
  }
  int64_t value = 0;
  if (!HeaderInt("SAMPLING_FREQUENCY", 1, 192000, &value)) return false;
  voice->sampling_frequency = static_cast<int>(value);
  if (!HeaderInt("FRAME_PERIOD", 1, 100000, &value)) return false;
  voice->frame_period = static_cast<int>(value);
  if (!HeaderInt("NUM_STATES", 1, 100, &value)) return false;
  voice->num_states = static_cast<int>(value);
  const int num_states = voice->num_states;
  if (!HeaderInt("NUM_STREAMS", 1, 10, &value)) return false;
  const int num_streams = static_cast<int>(value);
  auto format = header_.find("FULLCONTEXT_FORMAT");
  if (format != header_.end()) voice->fullcontext_format = format->second;

  std::string types;
  if (!Header("STREAM_TYPE", &types)) return false;
  std::vector<std::string> names;
  {
    std::string piece;
    std::istringstream in(types);
    while (std::getline(in, piece, ',')) names.push_back(Trim(piece));
  }
  // getline yields no piece after a trailing comma, so "A,B," counts as 2 names. An empty name in
  // the middle does count and is refused in the loop below.
  if (static_cast<int>(names.size()) != num_streams) {
    return Fail("STREAM_TYPE names " + std::to_string(names.size()) +
                " streams but NUM_STREAMS is " + std::to_string(num_streams));
  }

  std::vector<Range> ranges;
  if (!RangesOf("DURATION_PDF", &ranges, false)) return false;
  std::vector<HtsPdfList> lists;
  // Durations are stored as one tree whose vector has one dimension per state: 5 states give PDFs
  // of 5 means and 5 variances.
  if (!ReadPdfs("DURATION_PDF", ranges[0], 1, num_states, false, &lists)) {
    return false;
  }
  voice->duration_pdfs = lists[0];
  if (!RangesOf("DURATION_TREE", &ranges, false) ||
      !ReadTrees("DURATION_TREE", ranges[0], &voice->duration_trees)) {
    return false;
  }

  for (const std::string& name : names) {
    if (name.empty()) return Fail("STREAM_TYPE has an empty stream name");
    HtsStream stream;
    stream.name = name;
    const std::string suffix = "[" + name + "]";
    if (!HeaderInt("VECTOR_LENGTH" + suffix, 1, 4096, &value)) return false;
    stream.vector_length = static_cast<int>(value);
    if (!HeaderFlag("IS_MSD" + suffix, &stream.is_msd)) return false;
    if (!HeaderInt("NUM_WINDOWS" + suffix, 1, 10, &value)) return false;
    stream.num_windows = static_cast<int>(value);
    if (!HeaderFlag("USE_GV" + suffix, &stream.use_gv)) return false;
    auto option = header_.find("OPTION" + suffix);
    if (option != header_.end()) stream.option = option->second;

    if (!RangesOf("STREAM_WIN" + suffix, &ranges, false)) return false;
    if (static_cast<int>(ranges.size()) != stream.num_windows) {
      return Fail("STREAM_WIN" + suffix + " lists " +
                  std::to_string(ranges.size()) + " windows but NUM_WINDOWS" +
                  suffix + " is " + std::to_string(stream.num_windows));
    }
    for (const Range& range : ranges) {
      stream.windows.push_back(Trim(DataText(range)));
    }
    // Windows multiply the dimensions: length 25 with 3 windows gives 75, hence 150 floats per
    // PDF, or 151 for a multi-space stream.
    const uint64_t vector_size =
        static_cast<uint64_t>(stream.vector_length) * stream.num_windows;
    if (!RangesOf("STREAM_PDF" + suffix, &ranges, false) ||
        !ReadPdfs("STREAM_PDF" + suffix, ranges[0], num_states, vector_size,
                  stream.is_msd, &stream.pdfs)) {
      return false;
    }
    if (!RangesOf("STREAM_TREE" + suffix, &ranges, false) ||
        !ReadTrees("STREAM_TREE" + suffix, ranges[0], &stream.trees)) {
      return false;
    }
    // pdfs has one list per state, so the number of trees must match for the two to be paired.
    if (static_cast<int>(stream.trees.trees.size()) != num_states) {
      return Fail("STREAM_TREE" + suffix + " holds " +
                  std::to_string(stream.trees.trees.size()) +
                  " trees but the voice has " + std::to_string(num_states) +
                  " states");
    }
    if (stream.use_gv) {
      if (!RangesOf("GV_PDF" + suffix, &ranges, false)) return false;
      // These vectors cover the plain dimensions, without the window factor and without a voiced
      // weight.
      if (!ReadPdfs("GV_PDF" + suffix, ranges[0], 1, stream.vector_length,
                    false, &lists)) {
        return false;
      }
      stream.gv_pdfs = lists[0];
      if (stream.gv_pdfs.empty()) {
        return Fail("GV_PDF" + suffix + " holds no PDF");
      }
      // The tree is optional: an absent key leaves ranges empty and gv_trees without trees, while
      // gv_pdfs is still filled.
      if (!RangesOf("GV_TREE" + suffix, &ranges, true)) return false;
      if (!ranges.empty() &&
          !ReadTrees("GV_TREE" + suffix, ranges[0], &stream.gv_trees)) {
        return false;
      }
    }
    // Added after its checks have passed, so a stream that fails is not left in the voice.
    voice->streams.push_back(stream);
  }
  if (voice->duration_trees.trees.size() != 1) {
    return Fail("DURATION_TREE holds " +
                std::to_string(voice->duration_trees.trees.size()) +
                " trees, expected 1");
  }
  return true;
}

// Whether `text` starts a tree block: it holds a '[' followed by a ']'.
bool IsTreeHeader(const std::string& text) {
  const size_t open = text.find('[');
  return open != std::string::npos && text.find(']', open) != std::string::npos;
}

}  // namespace

// The pointer refers to an element of questions and becomes invalid when that vector grows or the
// set is destroyed. ParseHtsTrees also calls this while it is still filling the set.
const HtsQuestion* HtsTreeSet::FindQuestion(const std::string& name) const {
  for (const HtsQuestion& question : questions) {
    if (question.name == name) return &question;
  }
  return nullptr;
}

// Returns the first match, as a pointer into streams with the same lifetime limits as in
// FindQuestion.
const HtsStream* HtsVoiceData::FindStream(const std::string& name) const {
  for (const HtsStream& stream : streams) {
    if (stream.name == name) return &stream;
  }
  return nullptr;
}

// Numbers start at 1, so "dur_s2_1" gives 1 and belongs to element 0 of its list. A name ending in
// "_0", or with a sign after the underscore, gives -1.
int LeafPdfNumber(const std::string& leaf) {
  const size_t underscore = leaf.rfind('_');
  if (underscore == std::string::npos) return -1;
  int64_t number = 0;
  const std::string digits = leaf.substr(underscore + 1);
  if (digits.empty() || digits[0] == '-' || digits[0] == '+' ||
      !ParseInt(digits, 1, INT32_MAX, &number)) {
    return -1;
  }
  return static_cast<int>(number);
}

// Tells the two kinds of child apart by whether the whole text is an integer: "-3" is a node,
// "mcp_s2_3" a leaf. index is left untouched when the answer is false.
bool IsNodeIndex(const std::string& child, int* index) {
  int64_t value = 0;
  if (!ParseInt(child, INT32_MIN, INT32_MAX, &value)) return false;
  *index = static_cast<int>(value);
  return true;
}

// Reads line by line in a single pass, so a question must be defined before the tree that asks it.
// On failure the set keeps what was read up to that point.
bool ParseHtsTrees(const std::string& text, const std::string& what,
                   HtsTreeSet* trees, std::string* error) {
  *trees = HtsTreeSet();
  const std::vector<std::string> lines = SplitLines(text);
  auto fail = [&](size_t line, const std::string& message) {
    *error = what + ", line " + std::to_string(line + 1) + ": " + message;
    return false;
  };
  std::set<std::string> names;
  size_t i = 0;
  while (i < lines.size()) {
    const std::string line = Trim(lines[i]);
    if (line.empty()) {
      ++i;
      continue;
    }
    // Questions are tested before tree headers because a pattern may itself contain brackets and
    // would pass IsTreeHeader.
    if (line.compare(0, 3, "QS ") == 0 || line.compare(0, 3, "QS\t") == 0) {
      const size_t open = line.find('{');
      const size_t close = line.rfind('}');
      if (open == std::string::npos || close == std::string::npos ||
          close < open) {
        return fail(i, "question without a braced pattern list");
      }
      HtsQuestion question;
      // Takes the text between "QS" and the first brace. open is at least 3 here, since the three
      // characters matched above contain no brace, so open - 2 cannot wrap around.
      question.name = Unquote(Trim(line.substr(2, open - 2)));
      if (question.name.empty() ||
          question.name.find_first_of(" \t,\"'{}") != std::string::npos) {
        return fail(i, "question with a bad name \"" + question.name + "\"");
      }
      std::istringstream in(line.substr(open + 1, close - open - 1));
      std::string piece;
      while (std::getline(in, piece, ',')) {
        const std::string pattern = Unquote(Trim(piece));
        if (pattern.empty()) continue;
        if (pattern.find_first_of(" \t\"") != std::string::npos) {
          return fail(i, "question " + question.name + " has a bad pattern \"" +
                             pattern + "\"");
        }
        question.patterns.push_back(pattern);
      }
      if (question.patterns.empty()) {
        return fail(i, "question " + question.name + " has no pattern");
      }
      // Unique names keep FindQuestion unambiguous.
      if (!names.insert(question.name).second) {
        return fail(i, "question " + question.name + " is defined twice");
      }
      trees->questions.push_back(question);
      ++i;
      continue;
    }
    if (!IsTreeHeader(line)) {
      return fail(
          i, "neither a question nor a tree: \"" + line.substr(0, 80) + "\"");
    }
    HtsTree tree;
    int64_t state = 0;
    const size_t open = line.find('[');
    const size_t close = line.find(']', open);
    // Takes the number between the brackets: "{*}[2]" gives state 2.
    if (!ParseInt(line.substr(open + 1, close - open - 1), 0, 1000, &state)) {
      return fail(i, "tree header \"" + line + "\" has no state number");
    }
    tree.state = static_cast<int>(state);
    ++i;
    while (i < lines.size() && Trim(lines[i]).empty()) ++i;
    if (i == lines.size()) return fail(i, "tree without a body");
    std::string body = Trim(lines[i]);
    // A body without braces is a single line, either a lone leaf or one node line of 4 fields. It
    // needs no closing brace, so closed starts out true for it.
    const bool braced = body == "{";
    if (braced) ++i;
    std::set<int> defined;
    bool closed = !braced;
    while (i < lines.size()) {
      body = Trim(lines[i]);
      if (braced && body.empty()) {
        ++i;
        continue;
      }
      if (braced && body == "}") {
        closed = true;
        ++i;
        break;
      }
      const std::vector<std::string> tokens = SplitBlanks(body);
      if (!braced && tokens.size() == 1) {
        tree.single_leaf = Unquote(tokens[0]);
        if (LeafPdfNumber(tree.single_leaf) < 1) {
          return fail(i, "leaf \"" + tree.single_leaf + "\" has no PDF number");
        }
        ++i;
        break;
      }
      if (tokens.size() != 4) {
        return fail(
            i, "a node line needs 4 fields: \"" + body.substr(0, 80) + "\"");
      }
      HtsTreeNode node;
      // The root is 0 and other nodes are negative, so a positive index is an error.
      if (!IsNodeIndex(tokens[0], &node.index) || node.index > 0) {
        return fail(i, "bad node index \"" + tokens[0] + "\"");
      }
      // Compares parsed numbers rather than text, so "-1" and "-01" count as the same node.
      if (!defined.insert(node.index).second) {
        return fail(i, "node " + tokens[0] + " is defined twice");
      }
      node.question = Unquote(tokens[1]);
      if (trees->FindQuestion(node.question) == nullptr) {
        return fail(i, "node " + tokens[0] + " asks the undefined question " +
                           node.question);
      }
      node.no_child = Unquote(tokens[2]);
      node.yes_child = Unquote(tokens[3]);
      tree.nodes.push_back(node);
      ++i;
      if (!braced) break;
    }
    // i may have run past the last line, so the message points to the line before it.
    if (!closed) return fail(i - 1, "tree not closed by '}'");
    if (tree.nodes.empty() && tree.single_leaf.empty()) {
      return fail(i, "empty tree");
    }
    if (!tree.nodes.empty()) {
      // Lets a user of the tree start at nodes[0] without searching for the root.
      if (tree.nodes[0].index != 0) {
        return fail(i, "the first node of a tree must be its root 0");
      }
      // Every node but the root is the child of exactly one node; every
      // leaf carries a PDF number.
      std::map<int, int> references;
      for (const HtsTreeNode& node : tree.nodes) {
        for (const std::string* child : {&node.no_child, &node.yes_child}) {
          int index = 0;
          if (IsNodeIndex(*child, &index)) {
            // This runs once the whole tree is read, so a child may be defined further down than
            // its parent. The root is refused as a child because a walk could then return to it.
            if (defined.count(index) == 0 || index == 0) {
              return fail(i, "node " + std::to_string(node.index) +
                                 " names the missing child " + *child);
            }
            ++references[index];
          } else if (LeafPdfNumber(*child) < 1) {
            return fail(i, "leaf \"" + *child + "\" has no PDF number");
          }
        }
      }
      // Example: if 0 names -1 and a leaf, and -1 names two leaves, references[-1] is 1 and the
      // tree passes. An unnamed node gets 0 from the map lookup and fails. With one parent per
      // node and none for the root, a walk down from the root cannot loop.
      for (int index : defined) {
        if (index != 0 && references[index] != 1) {
          return fail(i, "node " + std::to_string(index) +
                             " is not the child of exactly one node");
        }
      }
    }
    trees->trees.push_back(tree);
  }
  return true;
}

// The parser lives for this call alone, so the references it holds to bytes and source stay valid.
// error must not be null, since a failure writes to it.
bool ParseHtsVoice(const std::string& bytes, const std::string& source,
                   HtsVoiceData* voice, std::string* error) {
  Parser parser(bytes, source, error);
  return parser.Parse(voice);
}

// The path doubles as the source name, so parse errors begin with it. The suffix is added just to
// errors from reading the file.
bool ReadHtsVoiceFile(const std::string& path, HtsVoiceData* voice,
                      std::string* error) {
  std::string content;
  if (!base::ReadWholeFile(path, &content, error)) {
    *error += " (the HTS voice file)";
    return false;
  }
  return ParseHtsVoice(content, path, voice, error);
}

}  // namespace hts
}  // namespace voicedata
