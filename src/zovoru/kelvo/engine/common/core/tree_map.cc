#include "zovoru/kelvo/engine/common/core/tree_map.h"

#include <algorithm>
#include <memory>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/file_utils.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"
#include "zovoru/kelvo/engine/common/core/work_steps.h"
#include "zovoru/portable/compat/file/base/compat_file.h"

namespace zovoru {
namespace kelvo {
namespace {

// What the references of one file may copy in all, in bytes of memory: this
// many times the file's own bytes, and never less than kMinCopyBytes. Each
// reference copies the value it names whole, so a long text named by many
// references, or a chain of references that each name two copies of the
// one before, would otherwise hold far more than the file. Parsed entries
// hold a few bytes per byte of their text (the HMM voice's parameters that
// the voice data build makes: about 6); copies may add about three times
// that.
constexpr int64 kCopyBytesPerFileByte = 16;
constexpr int64 kMinCopyBytes = 64 << 10;

// The heap bytes of a copy of `text` beyond the string object itself (short
// texts sit inside it).
int64 TextBytes(const std::string& text) {
  return text.size() < sizeof(std::string)
             ? 0
             : static_cast<int64>(text.size()) + 1;
}

// The bytes a deep copy of `value` holds, the value itself included: texts,
// list elements and nested feature sets with their names and hash tables.
// Counting stops once the count passes `limit`, so that it costs no more
// than the bytes it allows.
int64 CopyBytes(const Val& value, int64 limit) {
  int64 bytes = sizeof(Val);
  if (value.type == Val::FEATS || value.type == Val::STRING ||
      value.type == Val::VAL_LIST || value.type == Val::STRING_LIST ||
      value.type == Val::FLOAT_LIST || value.type == Val::INT_LIST) {
    if (value.payload.pointer == nullptr) return bytes;
  }
  switch (value.type) {
    case Val::STRING:
      bytes += sizeof(std::string) + TextBytes(value.AsString());
      break;
    case Val::STRING_LIST:
      bytes += sizeof(std::vector<std::string>);
      for (const std::string& text : value.AsStringList()) {
        if (bytes > limit) break;
        bytes += sizeof(std::string) + TextBytes(text);
      }
      break;
    case Val::FLOAT_LIST:
      bytes += sizeof(std::vector<float>) +
               static_cast<int64>(value.AsFloatList().size() * sizeof(float));
      break;
    case Val::INT_LIST:
      bytes += sizeof(std::vector<int32>) +
               static_cast<int64>(value.AsIntList().size() * sizeof(int32));
      break;
    case Val::VAL_LIST:
      bytes += sizeof(std::vector<Val>);
      for (const Val& element : value.AsValList()) {
        if (bytes > limit) break;
        bytes += CopyBytes(element, limit - bytes);
      }
      break;
    case Val::FEATS: {
      const TreeMap::Map& map = value.AsFeats()->map();
      // The tree map, its hash map and bucket array, and per entry a hash
      // node (link, cached hash, name, value pointer).
      bytes += sizeof(TreeMap) + sizeof(TreeMap::Map) +
               static_cast<int64>(map.bucket_count() * sizeof(void*));
      for (const auto& entry : map) {
        if (bytes > limit) break;
        bytes += 2 * sizeof(void*) + sizeof(size_t) + sizeof(std::string) +
                 TextBytes(entry.first);
        if (entry.second != nullptr) {
          bytes += CopyBytes(*entry.second, limit - bytes);
        }
      }
      break;
    }
    default:
      break;
  }
  return bytes;
}

void ReportAtomic(const std::string& segment) {
  KELVO_LOG(LogError, "Tried to access atomic value as a feature: \"%.200s\"",
            segment.c_str());
}

// Lines of the text format that carry no entries: file headers, version
// lines, empty lines and comments.
// `text` in double quotes as a record shows it: its first 60 bytes, as
// written.
std::string Written(const std::string& text) {
  return "\"" + text.substr(0, 60) + (text.size() > 60 ? "...\"" : "\"");
}

std::string TrimmedText(std::string text) {
  StripWhitespace(&text);
  return text;
}

bool IsSkippedLine(const std::string& line) {
  return line.find("X_File") != std::string::npos ||
         line.compare(0, 16, "DrennickCorvFile") == 0 ||
         line.find("Version 01") != std::string::npos || line.empty() ||
         line[0] == '#';
}

}  // namespace

TreeMap::TreeMap() : owned_(true), map_(new Map) { map_->max_load_factor(1); }

TreeMap::TreeMap(const TreeMap* other)
    : owned_(false), map_((assert(other != nullptr), other->map_)) {}

TreeMap::TreeMap(const std::string& line) : TreeMap() {
  TreeMap& tree_map = *this;
  CHECK(TreeMap::StringToTreeMap(line, &tree_map))
      << "Failed to parse TreeMap from: " << line;
}

TreeMap::~TreeMap() {
  if (!owned_) return;
  for (auto& entry : *map_) delete entry.second;
  delete map_;
}

void TreeMap::Clear() {
  if (!owned_) {
    KELVO_LOG(LogError, "Attempted to clear an unowned feature");
    return;
  }
  for (auto& entry : *map_) delete entry.second;
  map_->clear();
}

Val* TreeMap::Get(const std::string& name) {
  CountWorkSteps();
  auto it = map_->find(name);
  if (it == map_->end()) {
    KELVO_LOG(LogFatal, "Feature '%s' not defined!", name.c_str());
  }
  return it->second;
}

const Val* TreeMap::Get(const std::string& name) const {
  return const_cast<TreeMap*>(this)->Get(name);
}

bool TreeMap::Contains(const std::string& name) const {
  CountWorkSteps();
  if (name.find('.') != std::string::npos) {
    KELVO_LOG(LogError, "Dots are not supported in contains ('%s')!",
              name.c_str());
    return false;
  }
  return map_->count(name) != 0;
}

void TreeMap::Set(const std::string& name, Val* value) {
  assert(value != nullptr);
  CountWorkSteps();
  // Owned until stored: a load bound may refuse the map's new entry.
  std::unique_ptr<Val> owned(value);
  Val*& slot = (*map_)[name];
  if (slot != value) delete slot;
  slot = owned.release();
}

bool TreeMap::Erase(const std::string& name) {
  CountWorkSteps();
  auto it = map_->find(name);
  if (it == map_->end()) return false;
  delete it->second;
  map_->erase(it);
  return true;
}

void TreeMap::AddFeatureSet(const std::string& name) {
  CountWorkSteps();
  if (map_->count(name) != 0) return;
  // The set is made before its entry, and owned until it is stored: a load
  // bound may refuse either.
  std::unique_ptr<Val> set(new Val(Val::MakeFeats()));
  (*map_)[name] = set.get();
  set.release();
}

TreeMap* TreeMap::FeatureSetOf(const Val* value) {
  if (value == nullptr || value->type != Val::FEATS) return nullptr;
  return static_cast<TreeMap*>(value->payload.pointer);
}

// The dotted-path operations walk the path one segment at a time, without
// copying what is left of it, so that a path of n characters costs O(n).

bool TreeMap::ContainsPath(const std::string& path) const {
  const TreeMap* map = this;
  size_t start = 0;
  for (size_t dot; (dot = path.find('.', start)) != std::string::npos;
       start = dot + 1) {
    CountWorkSteps();
    auto it = map->map_->find(path.substr(start, dot - start));
    if (it == map->map_->end()) return false;
    map = FeatureSetOf(it->second);
    if (map == nullptr) return false;
  }
  return map->Contains(path.substr(start));
}

Val* TreeMap::GetPath(const std::string& path) const {
  const TreeMap* map = this;
  size_t start = 0;
  for (size_t dot; (dot = path.find('.', start)) != std::string::npos;
       start = dot + 1) {
    const std::string first = path.substr(start, dot - start);
    CountWorkSteps();
    auto it = map->map_->find(first);
    if (it == map->map_->end()) {
      KELVO_LOG(LogError, "Feature '%s' not defined", first.c_str());
      map->Get(first);  // ends the process
    }
    map = FeatureSetOf(it->second);
    if (map == nullptr) {
      ReportAtomic(first);
      return nullptr;
    }
  }
  const std::string last = path.substr(start);
  CountWorkSteps();
  auto it = map->map_->find(last);
  if (it == map->map_->end()) {
    KELVO_LOG(LogError, "Feature '%s' not defined", last.c_str());
    return nullptr;
  }
  return it->second;
}

bool TreeMap::SetPath(const std::string& path, Val* value) {
  // Taken over whatever happens, also when a feature set on the way cannot
  // be made.
  std::unique_ptr<Val> owned(value);
  if (std::count(path.begin(), path.end(), '.') > kMaxPathDepth) {
    KELVO_LOG(LogError,
              "Feature path nested deeper than %d levels: \"%.64s...\"",
              kMaxPathDepth, path.c_str());
    return false;
  }
  TreeMap* map = this;
  size_t start = 0;
  for (size_t dot; (dot = path.find('.', start)) != std::string::npos;
       start = dot + 1) {
    if (!map->owned_) {
      KELVO_LOG(LogError, "Attempted to set value on an unowned features");
    }
    const std::string first = path.substr(start, dot - start);
    CountWorkSteps();
    auto it = map->map_->find(first);
    if (it == map->map_->end()) {
      map->AddFeatureSet(first);
      it = map->map_->find(first);
    }
    map = FeatureSetOf(it->second);
    if (map == nullptr) {
      ReportAtomic(first);
      return false;
    }
  }
  if (!map->owned_) {
    KELVO_LOG(LogError, "Attempted to set value on an unowned features");
  }
  map->Set(path.substr(start), owned.release());
  return true;
}

bool TreeMap::PathIsTrue(const std::string& path) const {
  const TreeMap* map = this;
  size_t start = 0;
  for (size_t dot; (dot = path.find('.', start)) != std::string::npos;
       start = dot + 1) {
    CountWorkSteps();
    auto it = map->map_->find(path.substr(start, dot - start));
    if (it == map->map_->end()) return false;
    map = FeatureSetOf(it->second);
    if (map == nullptr) return false;
  }
  auto it = map->map_->find(path.substr(start));
  return it != map->map_->end() && it->second->type == Val::BOOL &&
         it->second->payload.bool_value != 0;
}

bool TreeMap::StringToTreeMap(const std::string& line, TreeMap* tree_map,
                              References* references, std::string* fault) {
  assert(tree_map != nullptr);
  if (line.empty() || line[0] == '#') return true;
  std::string text = line;
  StripWhitespace(&text);
  const size_t end = text.size();
  size_t pos = 0;
  while (pos < end) {
    while (pos < end && IsBlank(text[pos])) ++pos;
    size_t path_end = pos;
    while (path_end < end && !IsBlank(text[path_end])) ++path_end;
    const std::string path = text.substr(pos, path_end - pos);
    if (path.empty() || path[0] == '#') return true;

    // The value runs to the first ';' outside double quotes.
    bool quoted = false;
    size_t semicolon = path_end;
    for (; semicolon < end; ++semicolon) {
      if (IsUnescapedQuote(text, static_cast<int>(semicolon))) {
        quoted = !quoted;
      } else if (text[semicolon] == ';' && !quoted) {
        break;
      }
    }
    if (semicolon >= end) {
      KELVO_LOG(LogError, "TreeMap definition does not end in ';' : \"%.200s\"",
                text.c_str());
      if (fault != nullptr) {
        const std::string rest = text.substr(path_end);
        *fault = quoted ? "the value of " + Written(path) + ", " +
                              Written(TrimmedText(rest)) +
                              ", opens a quote that does not close"
                        : "the entry " + Written(text.substr(pos)) +
                              " does not end in ';'";
      }
      return false;
    }
    std::string value_text = text.substr(path_end, semicolon - path_end);
    StripWhitespace(&value_text);
    pos = semicolon + 1;

    if (!value_text.empty() && value_text[0] == '$') {
      if (references != nullptr) {
        references->emplace_back(path, value_text.substr(1));
      }
      continue;
    }
    Val* value = Val::Parse(value_text);
    if (value->type == Val::PARSE_ERROR) {
      KELVO_LOG(LogError, "Failed to parse val \"%.200s\"", value_text.c_str());
      delete value;
      if (fault != nullptr) {
        *fault = "the value of " + Written(path) + ", " + Written(value_text) +
                 ", is none that the file may hold (a whole or decimal "
                 "number, a quoted text, true or false, a list in { }, ())";
      }
      return false;
    }
    if (!tree_map->SetPath(path, value)) {
      KELVO_LOG(LogError, "Failed to parse path \"%.200s\"", path.c_str());
      if (fault != nullptr) {
        *fault = "the path " + Written(path) +
                 " runs through a value that is not a feature set, or nests "
                 "too deep";
      }
      return false;
    }
  }
  return true;
}

bool TreeMap::Read(tts::FileResource* file, std::string* fault) {
  if (file == nullptr) {
    KELVO_LOG(LogError, "Cannot read a tree map from a null file");
    return false;
  }
  References references;
  const int64 start = file->Tell();
  // What the entries hold is counted by the load's bound as they are made:
  // a line's entries hold at most a fixed multiple of its bytes (a feature
  // set of a path segment costs a few hundred bytes), so they are not
  // bounded here as well.
  int64 line_number = 0;
  while (!file->Eof()) {
    const int64 before = file->Tell();
    const std::string line = ReadLine(file);
    ++line_number;
    if (line.empty() && !file->Eof() && file->Tell() == before) {
      // A read error: the file neither advances nor reaches its end.
      KELVO_LOG(LogError, "Failed to read tree map file \"%s\"",
                file->path().c_str());
      if (fault != nullptr) {
        *fault = "it cannot be read past line " + std::to_string(line_number);
      }
      return false;
    }
    if (IsSkippedLine(line)) continue;
    std::string line_fault;
    if (!StringToTreeMap(line, this, &references, &line_fault)) {
      KELVO_LOG(LogError, "Failed to process tree map line \"%.200s\"",
                line.c_str());
      if (fault != nullptr) {
        *fault = "line " + std::to_string(line_number) + ": " + line_fault;
      }
      return false;
    }
  }
  // What the references may copy: in proportion to the bytes just read.
  const int64 file_bytes = std::max<int64>(file->Tell() - start, 0);
  const int64 allowed =
      std::max(kMinCopyBytes, kCopyBytesPerFileByte * file_bytes);
  int64 copied = 0;
  for (const auto& reference : references) {
    if (!ContainsPath(reference.second)) {
      KELVO_LOG(LogError,
                "Tried to reference an unset feature in params file %.200s",
                reference.second.c_str());
      if (fault != nullptr) {
        *fault = "the value of " + Written(reference.first) + ", " +
                 Written("$" + reference.second) +
                 ", names a feature that the file does not set";
      }
      return false;
    }
    // A deep copy: a referenced feature set is copied whole.
    const Val* referenced = GetPath(reference.second);
    if (referenced == nullptr) return false;
    copied += CopyBytes(*referenced, allowed - copied);
    if (copied > allowed) {
      KELVO_LOG(LogError,
                "Tree map file \"%s\" refused: its references copy more "
                "than %lld bytes, the most that a file of %lld bytes may "
                "copy (passed at \"%.64s $%.64s\")",
                file->path().c_str(), static_cast<long long>(allowed),
                static_cast<long long>(file_bytes), reference.first.c_str(),
                reference.second.c_str());
      return false;
    }
    Val* copy = new Val(*referenced);
    if (!SetPath(reference.first, copy)) {
      KELVO_LOG(LogError, "Failed to parse path \"%.200s\"",
                reference.first.c_str());
      return false;
    }
  }
  return true;
}

void TreeMap::AppendText(const std::string& prefix, std::string* text) const {
  for (const auto& entry : *map_) {
    const std::string name = prefix + entry.first;
    const TreeMap* nested = FeatureSetOf(entry.second);
    if (nested != nullptr && nested->size() > 0) {
      nested->AppendText(name + ".", text);
    } else if (nested != nullptr) {
      *text += name + " () ; ";
    } else {
      *text += name + " " + Val::ToString(*entry.second) + " ; ";
    }
  }
}

std::string TreeMap::ToString() const {
  std::vector<std::pair<std::string, const Val*>> entries(map_->begin(),
                                                          map_->end());
  std::sort(entries.begin(), entries.end(),
            [](const std::pair<std::string, const Val*>& a,
               const std::pair<std::string, const Val*>& b) {
              return a.first < b.first;
            });
  std::string text;
  for (const auto& entry : entries) {
    const TreeMap* nested = FeatureSetOf(entry.second);
    if (nested != nullptr && nested->size() > 0) {
      nested->AppendText(entry.first + ".", &text);
    } else if (nested != nullptr) {
      text += entry.first + " () ; ";
    } else {
      text += entry.first + " " + Val::ToString(*entry.second) + " ; ";
    }
  }
  return text;
}

void TreeMap::DeepCopy(const TreeMap& source) {
  if (!map_->empty()) {
    KELVO_LOG(LogError, "Cannot use deepcopy to append");
    return;
  }
  if (source.map_ == map_) return;  // copying an empty map onto itself
  // The copy is owned here until it replaces the map: an allocation on the
  // way may throw (a load bound's refusal), and what was copied goes then.
  struct Copy {
    ~Copy() {
      if (map == nullptr) return;
      for (auto& entry : *map) delete entry.second;
      delete map;
    }
    Map* map;
  } copy{new Map};
  copy.map->max_load_factor(1);
  for (const auto& entry : *source.map_) {
    Val*& slot = (*copy.map)[entry.first];
    slot = new Val(*entry.second);
  }
  if (owned_) delete map_;
  map_ = copy.map;
  copy.map = nullptr;
  owned_ = true;
}

void TreeMap::Merge(const TreeMap& source) {
  if (!owned_) {
    KELVO_LOG(LogError, "Cannot merge into unowned features");
    return;
  }
  // Merging a tree into itself (or a view of itself) changes nothing.
  if (source.map_ == map_) return;
  // The source may lie inside this tree, where replacing a value could
  // delete it mid-merge: merge from a copy.
  TreeMap snapshot;
  snapshot.DeepCopy(source);
  MergeFrom(&snapshot);
}

void TreeMap::MergeFrom(TreeMap* source) {
  for (auto& entry : *source->map_) {
    TreeMap* source_set = FeatureSetOf(entry.second);
    if (source_set == nullptr) {
      // Moved over: the snapshot is thrown away afterwards, and no longer
      // owns the value once it is handed on.
      Val* moved = entry.second;
      entry.second = nullptr;
      Set(entry.first, moved);
      continue;
    }
    auto it = map_->find(entry.first);
    TreeMap* target_set =
        it == map_->end() ? nullptr : FeatureSetOf(it->second);
    if (target_set == nullptr) {
      // Absent, or an atomic value: the source's feature set takes the name,
      // just as a source value replaces a target value.
      Set(entry.first, new Val(Val::MakeFeats()));
      target_set = FeatureSetOf(map_->at(entry.first));
    }
    if (!target_set->owned_) {
      KELVO_LOG(LogError, "Cannot merge into unowned features");
      continue;
    }
    target_set->MergeFrom(source_set);
  }
}

bool TreeMap::Equals(const TreeMap& a, const TreeMap& b) {
  if (&a == &b || a.map_ == b.map_) return true;
  if (a.map_->size() != b.map_->size()) return false;
  for (const auto& entry : *a.map_) {
    auto it = b.map_->find(entry.first);
    if (it == b.map_->end()) return false;
    const TreeMap* a_set = FeatureSetOf(entry.second);
    const TreeMap* b_set = FeatureSetOf(it->second);
    if (a_set != nullptr || b_set != nullptr) {
      if (a_set == nullptr || b_set == nullptr || !Equals(*a_set, *b_set)) {
        return false;
      }
    } else if (Val::ToString(*entry.second) != Val::ToString(*it->second)) {
      return false;
    }
  }
  return true;
}

void ParseKeyValueFeatures(const std::string& text, TreeMap* tree_map) {
  for (const std::string& item : Split(text, ';')) {
    tree_map->Set(SubstringBefore(item, '='),
                  new Val(Val::MakeString(SubstringAfter(item, '='))));
  }
}

}  // namespace kelvo
}  // namespace zovoru
