/*
 * Answers questions about part-of-speech names by two binary searches: FindName turns a name into
 * its string index, and LowerBound turns that index into the first of its records. Both depend on
 * order: strings ascending by bytes, and records ascending by pos_index, so that the forms of one
 * part of speech lie side by side. The first record of such a run is the base form, which supplies
 * the id for LookupPOSId and the suffixes BuildTokens strips.
 */
#include "zarvelclient/ime/yarlo/dictionary/user_pos.h"

#include <cstring>
#include <set>

#include "base/logging.h"

namespace yarlo {
namespace dictionary {
namespace {

// Byte order, with a prefix before the longer string: "ab" against "abc" gives -1. Nothing is
// passed to memcmp when either side is empty, as its pointer may be null.
int Compare(StringPiece a, StringPiece b) {
  const int n = std::min(a.size(), b.size());
  const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (c != 0) return c;
  return a.size() - b.size();
}

// The size test comes first, since the subtraction would wrap for a suffix longer than the string.
bool EndsWith(const std::string& s, StringPiece suffix) {
  return s.size() >= static_cast<size_t>(suffix.size()) &&
         std::memcmp(s.data() + s.size() - suffix.size(), suffix.data(),
                     suffix.size()) == 0;
}

}  // namespace

UserPOS::UserPOS(StringPiece token_array_data, StringPiece string_array_data)
    : token_array_data_(token_array_data) {
  CHECK(token_array_data.size() % 8 == 0);
  CHECK(VerifyData(token_array_data, string_array_data));
  string_array_.Assign(string_array_data);
}

bool UserPOS::VerifyData(StringPiece token_array_data,
                         StringPiece string_array_data) {
  if (token_array_data.size() % 8 != 0) {
    LOG(ERROR) << "User POS token block is not made of 8-byte records";
    return false;
  }
  if (!SerializedStringArray::VerifyData(string_array_data)) return false;
  SerializedStringArray strings;
  strings.Assign(string_array_data);
  const int records = token_array_data.size() / 8;
  for (int i = 0; i < records; ++i) {
    uint16_t fields[4];
    std::memcpy(fields, token_array_data.data() + 8 * i, 8);
    // Only the first three fields are string indexes. The fourth is the pos_id, for which any
    // value is accepted.
    for (int f = 0; f < 3; ++f) {
      if (fields[f] >= strings.size()) {
        LOG(ERROR) << "User POS record " << i << " names string " << fields[f]
                   << " of " << strings.size();
        return false;
      }
    }
  }
  return true;
}

UserPOS* UserPOS::CreateFromProvider(const UserPOSDataProvider& provider) {
  StringPiece token_array_data, string_array_data;
  provider.GetUserPOSData(&token_array_data, &string_array_data);
  if (!VerifyData(token_array_data, string_array_data)) return nullptr;
  return new UserPOS(token_array_data, string_array_data);
}

// Copies the record out, so the block needs no alignment. The caller keeps i within 0 to
// num_records() - 1.
UserPOS::Record UserPOS::GetRecord(int i) const {
  Record r;
  std::memcpy(&r, token_array_data_.data() + 8 * i, 8);
  return r;
}

int UserPOS::FindName(StringPiece name) const {
  uint32_t lo = 0, hi = string_array_.size();
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (Compare(string_array_[mid], name) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  // lo is now the first string not below the name, or the size when there is none, so the bound is
  // tested before the string is read.
  if (lo == string_array_.size() || Compare(string_array_[lo], name) != 0) {
    return -1;
  }
  return static_cast<int>(lo);
}

// Returns num_records() when no record reaches the index. With pos_index values 4, 4, 4, 5, 6,
// index 5 gives 3 and index 7 gives 5.
int UserPOS::LowerBound(int index) const {
  int lo = 0, hi = num_records();
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (GetRecord(mid).pos_index < index) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

void UserPOS::ListPOSNames(std::vector<std::string>* pos_names) const {
  pos_names->clear();
  std::set<uint16_t> seen;
  for (int i = 0; i < num_records(); ++i) {
    const uint16_t index = GetRecord(i).pos_index;
    // Conjugated forms repeat the same index; a name is listed once, where it first appears.
    if (seen.insert(index).second) {
      pos_names->push_back(string_array_[index].as_string());
    }
  }
}

bool UserPOS::HasPOS(const std::string& name) const {
  const int index = FindName(name);
  if (index < 0) return false;
  const int r = LowerBound(index);
  // Finding the string is not enough: the array also holds suffixes, which no record need use as a
  // name.
  return r < num_records() && GetRecord(r).pos_index == index;
}

// Gives the id of the base form, and leaves *id untouched on failure.
bool UserPOS::LookupPOSId(const std::string& name, uint16_t* id) const {
  const int index = FindName(name);
  if (index < 0) return false;
  const int r = LowerBound(index);
  if (r == num_records() || GetRecord(r).pos_index != index) return false;
  *id = GetRecord(r).pos_id;
  return true;
}

bool UserPOS::BuildTokens(const std::string& key, const std::string& value,
                          const std::string& pos,
                          std::vector<WordToken>* tokens) const {
  // These failures leave the caller's tokens as they were; an unknown part of speech, found after
  // the clear below, leaves them empty.
  if (key.empty() || value.empty() || tokens == nullptr || pos.empty()) {
    return false;
  }
  tokens->clear();
  const int index = FindName(pos);
  if (index < 0) return false;
  const int first = LowerBound(index);
  int last = first;
  while (last < num_records() && GetRecord(last).pos_index == index) ++last;
  if (first == last) return false;
  tokens->resize(last - first);
  // A lone record has nothing to conjugate, so key and value go in unchanged and its suffixes are
  // not read.
  if (last - first == 1) {
    WordToken& token = (*tokens)[0];
    token.key = key;
    token.value = value;
    token.pos_id = GetRecord(first).pos_id;
    token.cost = pos == "短縮よみ" ? 200 : 5000;
    return true;
  }
  const Record base = GetRecord(first);
  const StringPiece key_suffix = string_array_[base.key_suffix_index];
  const StringPiece value_suffix = string_array_[base.value_suffix_index];
  std::string key_stem = key, value_stem = value;
  // Both suffixes must match and be strictly shorter than their words, or neither word is cut; a
  // stem is thus never empty. For かく and 書く with base suffixes く and く, the stems are か and 書, and
  // a form with か and か yields かか and 書か.
  if (static_cast<size_t>(key_suffix.size()) < key.size() &&
      static_cast<size_t>(value_suffix.size()) < value.size() &&
      EndsWith(key, key_suffix) && EndsWith(value, value_suffix)) {
    key_stem.resize(key.size() - key_suffix.size());
    value_stem.resize(value.size() - value_suffix.size());
  }
  for (int i = first; i < last; ++i) {
    const Record r = GetRecord(i);
    WordToken& token = (*tokens)[i - first];
    token.key = key_stem + string_array_[r.key_suffix_index].as_string();
    token.value = value_stem + string_array_[r.value_suffix_index].as_string();
    token.pos_id = r.pos_id;
    token.cost = 5000;
  }
  return true;
}

}  // namespace dictionary
}  // namespace yarlo
