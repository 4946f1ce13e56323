#include "zovoru/kelvo/engine/common/core/tree_map.h"

#include <algorithm>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/file_utils.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"
#include "zovoru/portable/compat/file/base/compat_file.h"

namespace zovoru {
namespace kelvo {
namespace {

// References of one file may copy at most this many values in all: each
// reference copies the value it names whole, so a chain of references that
// each name two copies of the one before doubles with every line.
constexpr int64 kMaxReferencedValues = 1 << 16;

// The values in `value`, itself included, nested feature sets and lists
// counted through (a flat list counts its elements); counting stops once the
// count passes `limit`.
int64 CountValues(const Val& value, int64 limit) {
  int64 count = 1;
  if (value.type == Val::FEATS && value.payload.pointer != nullptr) {
    for (const auto& entry : value.AsFeats()->map()) {
      if (count > limit) break;
      if (entry.second != nullptr) {
        count += CountValues(*entry.second, limit - count);
      }
    }
  } else if (value.type == Val::VAL_LIST && value.payload.pointer != nullptr) {
    for (const Val& element : value.AsValList()) {
      if (count > limit) break;
      count += CountValues(element, limit - count);
    }
  } else if (value.payload.pointer != nullptr) {
    // Flat lists count their elements.
    if (value.type == Val::STRING_LIST) count += value.AsStringList().size();
    if (value.type == Val::FLOAT_LIST) count += value.AsFloatList().size();
    if (value.type == Val::INT_LIST) count += value.AsIntList().size();
  }
  return count;
}

void ReportAtomic(const std::string& segment) {
  KELVO_LOG(LogError, "Tried to access atomic value as a feature: \"%s\"",
            segment.c_str());
}

// Lines of the text format that carry no entries: file headers, version
// lines, empty lines and comments.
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
  if (name.find('.') != std::string::npos) {
    KELVO_LOG(LogError, "Dots are not supported in contains ('%s')!",
              name.c_str());
    return false;
  }
  return map_->count(name) != 0;
}

void TreeMap::Set(const std::string& name, Val* value) {
  assert(value != nullptr);
  Val*& slot = (*map_)[name];
  if (slot != value) delete slot;
  slot = value;
}

bool TreeMap::Erase(const std::string& name) {
  auto it = map_->find(name);
  if (it == map_->end()) return false;
  delete it->second;
  map_->erase(it);
  return true;
}

void TreeMap::AddFeatureSet(const std::string& name) {
  if (map_->count(name) != 0) return;
  (*map_)[name] = new Val(Val::MakeFeats());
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
  auto it = map->map_->find(last);
  if (it == map->map_->end()) {
    KELVO_LOG(LogError, "Feature '%s' not defined", last.c_str());
    return nullptr;
  }
  return it->second;
}

bool TreeMap::SetPath(const std::string& path, Val* value) {
  if (std::count(path.begin(), path.end(), '.') > kMaxPathDepth) {
    KELVO_LOG(LogError,
              "Feature path nested deeper than %d levels: \"%.64s...\"",
              kMaxPathDepth, path.c_str());
    delete value;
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
    auto it = map->map_->find(first);
    if (it == map->map_->end()) {
      map->AddFeatureSet(first);
      it = map->map_->find(first);
    }
    map = FeatureSetOf(it->second);
    if (map == nullptr) {
      ReportAtomic(first);
      delete value;
      return false;
    }
  }
  if (!map->owned_) {
    KELVO_LOG(LogError, "Attempted to set value on an unowned features");
  }
  map->Set(path.substr(start), value);
  return true;
}

bool TreeMap::PathIsTrue(const std::string& path) const {
  const TreeMap* map = this;
  size_t start = 0;
  for (size_t dot; (dot = path.find('.', start)) != std::string::npos;
       start = dot + 1) {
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
                              References* references) {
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
      KELVO_LOG(LogError, "TreeMap definition does not end in ';' : \"%s\"",
                text.c_str());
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
      KELVO_LOG(LogError, "Failed to parse val \"%s\"", value_text.c_str());
      delete value;
      return false;
    }
    if (!tree_map->SetPath(path, value)) {
      KELVO_LOG(LogError, "Failed to parse path \"%s\"", path.c_str());
      return false;
    }
  }
  return true;
}

bool TreeMap::Read(tts::FileResource* file) {
  if (file == nullptr) {
    KELVO_LOG(LogError, "Cannot read a tree map from a null file");
    return false;
  }
  References references;
  while (!file->Eof()) {
    const int64 before = file->Tell();
    const std::string line = ReadLine(file);
    if (line.empty() && !file->Eof() && file->Tell() == before) {
      // A read error: the file neither advances nor reaches its end.
      KELVO_LOG(LogError, "Failed to read tree map file \"%s\"",
                file->path().c_str());
      return false;
    }
    if (IsSkippedLine(line)) continue;
    if (!StringToTreeMap(line, this, &references)) {
      KELVO_LOG(LogError, "Failed to process tree map line \"%s\"",
                line.c_str());
      return false;
    }
  }
  int64 copied = 0;
  for (const auto& reference : references) {
    if (!ContainsPath(reference.second)) {
      KELVO_LOG(LogError,
                "Tried to reference an unset feature in params file %s",
                reference.second.c_str());
      return false;
    }
    // A deep copy: a referenced feature set is copied whole.
    const Val* referenced = GetPath(reference.second);
    if (referenced == nullptr) return false;
    copied += CountValues(*referenced, kMaxReferencedValues - copied);
    if (copied > kMaxReferencedValues) {
      KELVO_LOG(LogError,
                "References in tree map file \"%s\" copy more than %lld "
                "values",
                file->path().c_str(),
                static_cast<long long>(kMaxReferencedValues));
      return false;
    }
    Val* copy = new Val(*referenced);
    if (!SetPath(reference.first, copy)) {
      KELVO_LOG(LogError, "Failed to parse path \"%s\"",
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
  Map* copy = new Map;
  copy->max_load_factor(1);
  for (const auto& entry : *source.map_) {
    (*copy)[entry.first] = new Val(*entry.second);
  }
  if (owned_) delete map_;
  map_ = copy;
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
      // Moved over: the snapshot is thrown away afterwards.
      Set(entry.first, entry.second);
      entry.second = new Val;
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
