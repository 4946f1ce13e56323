/*
 * Turns a tab-separated dictionary into two binary blocks and searches them. The token block holds
 * 24-byte records that name their strings by id, and the string block holds each distinct string
 * once. Compile parses the lines, sorts them by key and cost, numbers the strings and packs the
 * records; the constructor verifies such blocks before use. equal_range relies on the key order
 * that Compile produces.
 */
#include "zarvelclient/ime/yarlo/rewriter/serialized_dictionary.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "base/logging.h"
#include "zarvelclient/ime/yarlo/base/file_stream.h"
#include "zarvelclient/ime/yarlo/base/number_util.h"
#include "zarvelclient/ime/yarlo/base/system_util.h"
#include "zarvelclient/ime/yarlo/base/util.h"

namespace yarlo {
namespace {

// Orders by bytes, then by length, which agrees with the std::map order used in Compile.
int Compare(StringPiece a, StringPiece b) {
  const int n = std::min(a.size(), b.size());
  const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (c != 0) return c;
  return a.size() - b.size();
}

}  // namespace

// Fields are key, lid, rid, cost and value, then optionally note and extra note; further ones are
// ignored. On failure the entry may already be partly filled.
bool SerializedDictionary::ParseLine(StringPiece line, TextEntry* entry,
                                     std::string* error) {
  std::vector<StringPiece> fields;
  Util::SplitOnDelimiters(line, "\t", &fields);
  if (fields.size() < 5) {
    *error = "fewer than 5 fields";
    return false;
  }
  if (!NumberUtil::SafeStrToUInt16(fields[1], &entry->lid)) {
    *error = "bad lid " + fields[1].as_string();
    return false;
  }
  if (!NumberUtil::SafeStrToUInt16(fields[2], &entry->rid)) {
    *error = "bad rid " + fields[2].as_string();
    return false;
  }
  // Costs are signed, from -32768 to 32767, while the two ids run from 0 to 65535.
  if (!NumberUtil::SafeStrToInt16(fields[3], &entry->cost)) {
    *error = "bad cost " + fields[3].as_string();
    return false;
  }
  entry->key = fields[0].as_string();
  entry->value = fields[4].as_string();
  entry->note = fields.size() > 5 ? fields[5].as_string() : "";
  entry->extra_note = fields.size() > 6 ? fields[6].as_string() : "";
  return true;
}

SerializedDictionary::SerializedDictionary(StringPiece token_array,
                                           StringPiece string_array_data)
    : token_array_(token_array) {
  // Record fields are stored as raw little-endian bytes and copied without conversion.
  CHECK(SystemUtil::IsLittleEndian());
  CHECK(VerifyData(token_array, string_array_data));
  strings_.Assign(string_array_data);
}

bool SerializedDictionary::VerifyData(StringPiece token_array,
                                      StringPiece string_array_data) {
  if (token_array.size() % kTokenByteLength != 0) return false;
  SerializedStringArray strings;
  if (!strings.Init(string_array_data)) return false;
  for (int offset = 0; offset < token_array.size();
       offset += kTokenByteLength) {
    // Key, value, note and extra note are ids and must be below the string count. The lid, rid and
    // cost after them are plain numbers and are not checked.
    for (int field = 0; field < 4; ++field) {
      uint32_t id;
      std::memcpy(&id, token_array.data() + offset + 4 * field, 4);
      if (id >= strings.size()) return false;
    }
  }
  return true;
}

// Two binary searches: the first finds the first key not below the wanted one, the second the
// first key above it. For keys a, a, ab, b, "a" gives rows 0 to 2 with the end excluded; a missing
// key gives two equal iterators.
std::pair<SerializedDictionary::iterator, SerializedDictionary::iterator>
SerializedDictionary::equal_range(StringPiece key) const {
  const int n = token_array_.size() / kTokenByteLength;
  auto key_at = [this](int i) {
    return iterator(token_array_.data() + i * kTokenByteLength, &strings_)
        .key();
  };
  int lo = 0, hi = n;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (Compare(key_at(mid), key) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  // Starts at the lower end, since no earlier row can be above the key.
  int upper = lo;
  hi = n;
  while (upper < hi) {
    const int mid = upper + (hi - upper) / 2;
    if (Compare(key_at(mid), key) <= 0) {
      upper = mid + 1;
    } else {
      hi = mid;
    }
  }
  return {iterator(token_array_.data() + lo * kTokenByteLength, &strings_),
          iterator(token_array_.data() + upper * kTokenByteLength, &strings_)};
}

bool SerializedDictionary::Compile(
    std::istream* input, std::unique_ptr<uint32_t[]>* token_array_buffer,
    std::unique_ptr<uint32_t[]>* string_array_buffer,
    std::pair<StringPiece, StringPiece>* blocks) {
  CHECK(SystemUtil::IsLittleEndian());
  std::map<std::string, std::vector<TextEntry>> entries;
  std::string line;
  int line_number = 0;
  while (std::getline(*input, line)) {
    ++line_number;
    TextEntry entry;
    std::string error;
    if (!ParseLine(line, &entry, &error)) {
      LOG(ERROR) << "Line " << line_number << " of the dictionary: " << error;
      return false;
    }
    const std::string key = entry.key;
    entries[key].push_back(std::move(entry));
  }
  std::set<std::string> strings;
  for (auto& kv : entries) {
    // Gives ascending costs within a key; equal costs stay in input order.
    std::stable_sort(
        kv.second.begin(), kv.second.end(),
        [](const TextEntry& a, const TextEntry& b) { return a.cost < b.cost; });
    // The set removes duplicates and sorts by bytes. Missing notes go in as the empty string, so
    // they get an id like any other text.
    strings.insert(kv.first);
    for (const TextEntry& e : kv.second) {
      strings.insert(e.value);
      strings.insert(e.note);
      strings.insert(e.extra_note);
    }
  }
  std::map<std::string, uint32_t> ids;
  std::vector<StringPiece> pieces;
  for (const std::string& s : strings) {
    // The id is the string's position in sorted order, and so its index in the string array. The
    // pieces point into the set, which must stay unchanged until BuildImage has run.
    ids[s] = static_cast<uint32_t>(pieces.size());
    pieces.emplace_back(s);
  }
  std::string tokens;
  for (const auto& kv : entries) {
    for (const TextEntry& e : kv.second) {
      const uint32_t words[4] = {ids[kv.first], ids[e.value], ids[e.note],
                                 ids[e.extra_note]};
      tokens.append(reinterpret_cast<const char*>(words), 16);
      // The cast keeps the bits of a negative cost: -5 is stored as 65531. The zero half fills the
      // record up to 24 bytes.
      const uint16_t halves[4] = {e.lid, e.rid, static_cast<uint16_t>(e.cost),
                                  0};
      tokens.append(reinterpret_cast<const char*>(halves), 8);
    }
  }
  // Rounds up to whole words and adds one, so the buffer is never empty: 24 bytes take 7 words.
  token_array_buffer->reset(new uint32_t[(tokens.size() + 3) / 4 + 1]);
  if (!tokens.empty()) {
    std::memcpy(token_array_buffer->get(), tokens.data(), tokens.size());
  }
  // Both blocks are views into the caller's buffers and last only as long as those do.
  blocks->first =
      StringPiece(reinterpret_cast<const char*>(token_array_buffer->get()),
                  static_cast<int>(tokens.size()));
  blocks->second =
      SerializedStringArray::BuildImage(pieces, string_array_buffer);
  return true;
}

bool SerializedDictionary::CompileToFiles(
    const std::string& input_path, const std::string& token_array_path,
    const std::string& string_array_path) {
  InputFileStream ifs(input_path.c_str());
  if (!ifs.good()) {
    LOG(ERROR) << "Cannot read " << input_path;
    return false;
  }
  std::unique_ptr<uint32_t[]> token_buffer, string_buffer;
  std::pair<StringPiece, StringPiece> data;
  if (!Compile(&ifs, &token_buffer, &string_buffer, &data)) return false;
  // Blocks just compiled must verify; a mismatch ends the process before either file is opened for
  // writing.
  CHECK(VerifyData(data.first, data.second));
  // Binary mode, so that a byte equal to a newline is not translated on platforms that do so.
  OutputFileStream token_ofs(token_array_path.c_str(),
                             std::ios_base::out | std::ios_base::binary);
  token_ofs.write(data.first.data(), data.first.size());
  token_ofs.close();
  OutputFileStream string_ofs(string_array_path.c_str(),
                              std::ios_base::out | std::ios_base::binary);
  string_ofs.write(data.second.data(), data.second.size());
  string_ofs.close();
  // Tested after both closes, so errors while flushing count as well. On failure, one or both
  // files may be left incomplete.
  if (!token_ofs.good() || !string_ofs.good()) {
    LOG(ERROR) << "Cannot write " << token_array_path << " or "
               << string_array_path;
    return false;
  }
  return true;
}

}  // namespace yarlo
