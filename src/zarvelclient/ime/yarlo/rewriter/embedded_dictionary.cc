/*
 * Looks up keys by binary search in static tables, and generates the source text of such tables
 * from a text dictionary. The generator reads and parses the whole input first, grouping entries
 * in a map by key, then writes the value table followed by the token table. Both are written from
 * that map in the same order, which lets a token refer to its values by a running offset. The
 * map's byte order is also the order Lookup searches by.
 */
#include "zarvelclient/ime/yarlo/rewriter/embedded_dictionary.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "base/logging.h"
#include "zarvelclient/ime/yarlo/base/file_stream.h"
#include "zarvelclient/ime/yarlo/base/util.h"
#include "zarvelclient/ime/yarlo/rewriter/serialized_dictionary.h"

namespace yarlo {
namespace {

// Escapes the bytes as hex, so a becomes "\x61" and quotes or non-ASCII text cannot break the
// generated literal.
std::string Quoted(const std::string& s) {
  return "\"" + Util::HexEscape(s) + "\"";
}

// An empty note becomes a null pointer in the table. The differing spaces are part of the exact
// output the test expects.
std::string OptionalQuoted(const std::string& s) {
  return s.empty() ? "NULL, " : " " + Quoted(s) + ", ";
}

}  // namespace

// Keeps only the pointer, so the table must outlive this object. The size excludes the closing
// token.
EmbeddedDictionary::EmbeddedDictionary(const Token* token, size_t size)
    : token_(token), size_(size) {
  CHECK(token_);
  CHECK(size_ > 0);
}

EmbeddedDictionary::~EmbeddedDictionary() = default;

const EmbeddedDictionary::Token* EmbeddedDictionary::Lookup(
    const std::string& key) const {
  const Token* end = token_ + size_;
  // The search stops short of the closing token, whose null key must not reach strcmp.
  const Token* it = std::lower_bound(token_, end, key,
                                     [](const Token& t, const std::string& k) {
                                       return std::strcmp(t.key, k.c_str()) < 0;
                                     });
  if (it == end) return nullptr;
  const size_t length = std::strlen(it->key);
  // strcmp stops at a zero byte, so a key of "a", zero, "b" would land on "a"; comparing lengths 1
  // and 3 rejects it.
  if (length != key.size() || std::memcmp(it->key, key.data(), length) != 0) {
    return nullptr;
  }
  return it;
}

bool EmbeddedDictionary::Compile(const std::string& name, std::istream* input,
                                 std::ostream* output) {
  std::map<std::string, std::vector<SerializedDictionary::TextEntry>> entries;
  std::string line;
  int line_number = 0;
  while (std::getline(*input, line)) {
    ++line_number;
    SerializedDictionary::TextEntry entry;
    std::string error;
    if (!SerializedDictionary::ParseLine(line, &entry, &error)) {
      LOG(ERROR) << "Line " << line_number << " of the dictionary: " << error;
      return false;
    }
    // Copied first, because the entry is moved from in the next statement.
    const std::string key = entry.key;
    entries[key].push_back(std::move(entry));
  }
  std::ostream& out = *output;
  out << "static const yarlo::EmbeddedDictionary::Value k" << name
      << "_value[] = {\n";
  size_t total = 0;
  for (auto& kv : entries) {
    // Stable, so entries of equal cost keep their input order.
    std::stable_sort(kv.second.begin(), kv.second.end(),
                     [](const SerializedDictionary::TextEntry& a,
                        const SerializedDictionary::TextEntry& b) {
                       return a.cost < b.cost;
                     });
    for (const auto& e : kv.second) {
      out << "  { " << Quoted(e.value) << ", " << OptionalQuoted(e.note)
          << OptionalQuoted(e.extra_note) << e.lid << ", " << e.rid << ", "
          << e.cost << " },\n";
    }
    total += kv.second.size();
  }
  // The closing row also keeps the array from being empty when the input has no entries.
  out << "  { NULL, NULL, NULL, 0, 0, 0 }\n";
  out << "};\n";
  out << "static const size_t k" << name << "_token_size = " << entries.size()
      << ";\n";
  out << "static const yarlo::EmbeddedDictionary::Token k" << name
      << "_token_data[] = {\n";
  // Index of the key's first value. Keys with 1 and 2 values get offsets 0 and 1, and the closing
  // token gets the total of 3.
  size_t offset = 0;
  for (const auto& kv : entries) {
    out << "  { " << Quoted(kv.first) << ", k" << name << "_value + " << offset
        << ", " << kv.second.size() << "},\n";
    offset += kv.second.size();
  }
  out << "  { NULL, "
      << "k" << name << "_value, " << total << " }\n";
  out << "};\n";
  return true;
}

bool EmbeddedDictionary::Compile(const std::string& name,
                                 const std::string& input_path,
                                 const std::string& output_path) {
  InputFileStream ifs(input_path.c_str());
  if (!ifs.good()) {
    LOG(ERROR) << "Cannot read " << input_path;
    return false;
  }
  OutputFileStream ofs(output_path.c_str());
  if (!Compile(name, &ifs, &ofs)) return false;
  // Closed before the test, so that an error while flushing is noticed too.
  ofs.close();
  if (!ofs.good()) {
    LOG(ERROR) << "Cannot write " << output_path;
    return false;
  }
  return true;
}

}  // namespace yarlo
