// The named-feature tree of the Kelvo engine.
//
// A tree map holds features, each a name with a typed value (`Val`); a value
// of type FEATS holds a nested tree map, so dotted paths such as
// voice.pitch.mean name features at any depth. Voice and project
// descriptions, synthesizer settings and per-item linguistic features are
// tree maps, read from the tree-map text format:
//
//   # a comment line
//   voice.name "en-us" ; voice.pitch.mean 120.5 ;
//   weights { 1 2 3 } ; options () ;
//   backup.name $voice.name ;
//
// Each entry is a path, blanks, a value and ';'; several entries may share a
// line and none continues on the next. A value starting with '$' copies the
// value (or the whole feature set) at another path once the whole file has
// been read. `ToString` writes the same format on one line.
//
// An owned tree map owns its hash map and every value in it; a view (made
// from another tree map) shares the other's hash map and never deletes it.
// Values handed to `Set` and `SetPath` belong to the tree map from then on;
// values returned by `Get` and `GetPath` stay owned by it. A tree map has no
// lock.
#ifndef ZOVORU_KELVO_ENGINE_COMMON_CORE_TREE_MAP_H_
#define ZOVORU_KELVO_ENGINE_COMMON_CORE_TREE_MAP_H_

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {

class TreeMap {
 public:
  typedef std::unordered_map<std::string, Val*> Map;
  // (destination path, referenced path) pairs waiting for the end of a file.
  typedef std::vector<std::pair<std::string, std::string>> References;

  // Owned and empty.
  TreeMap();
  // An unowned view on `other`'s hash map.
  explicit TreeMap(const TreeMap* other);
  // Owned, filled from one line of the text format; a line that does not
  // read is a fatal error.
  explicit TreeMap(const std::string& line);
  TreeMap(const TreeMap&) = delete;
  TreeMap& operator=(const TreeMap&) = delete;
  // An owned map deletes every value (nested sets included) and the map.
  ~TreeMap();

  bool owned() const { return owned_; }
  int size() const {
    return map_ == nullptr ? 0 : static_cast<int>(map_->size());
  }
  // The features of this level, in the hash map's own order.
  const Map& map() const { return *map_; }

  // Deletes every value of an owned map; refuses on a view.
  void Clear();

  // --- One level: names are taken as they are, dots included.

  // The value under `name`; a missing name ends the process.
  Val* Get(const std::string& name);
  const Val* Get(const std::string& name) const;
  // Whether `name` is present; a name with a dot is refused (false).
  bool Contains(const std::string& name) const;
  // Stores `value` under `name`, taking ownership; deletes a value stored
  // there before.
  void Set(const std::string& name, Val* value);
  // Deletes the value under `name` and the name; false when absent.
  bool Erase(const std::string& name);
  // Stores an empty feature set under `name` unless the name is present.
  void AddFeatureSet(const std::string& name);

  // --- Dotted paths: the first segment names a feature of this level whose
  // --- FEATS value holds the rest.

  bool ContainsPath(const std::string& path) const;
  // The value at `path`. A dot-free missing name is reported and gives null;
  // a missing first segment of a dotted path ends the process. A path that
  // runs through a value that is not a feature set is reported and gives
  // null.
  Val* GetPath(const std::string& path) const;
  // Stores `value` at `path`, creating missing feature sets on the way. The
  // value is always taken over: when the path runs through a value that is
  // not a feature set, it is reported, deleted and the result is false. So
  // is a path that would nest feature sets more than kMaxPathDepth levels
  // below this one (tree maps are freed, copied and written recursively).
  bool SetPath(const std::string& path, Val* value);
  static constexpr int kMaxPathDepth = 1000;
  // True only for a BOOL true at `path`; silent.
  bool PathIsTrue(const std::string& path) const;

  // --- Text.

  // Reads a whole file in the text format into this tree map. On failure
  // (reported) the entries read before the bad line stay. What its
  // references copy, counted in bytes of memory, is bounded in proportion
  // to the file's bytes (a reference copies what it names whole, so copies
  // of copies grow without end): a file whose references would copy more
  // is refused with one record naming it and the bound. What its entries
  // hold grows with its lines and is left to the load's bound. When
  // `fault` is not null, a failure sets it to what was refused, for a
  // record that names the file: the line's number, the entry's path and
  // its text as written ("line 12: the value of \"hmms.alpha\", \"1,5\", is
  // ...").
  bool Read(tts::FileResource* file, std::string* fault = nullptr);
  // Reads the entries of one line into `tree_map`. References ('$' values)
  // are appended to `references`, or ignored when it is null. When `fault`
  // is not null, a failure sets it to what of the line was refused: the
  // entry's path and its text as written.
  static bool StringToTreeMap(const std::string& line, TreeMap* tree_map,
                              References* references = nullptr,
                              std::string* fault = nullptr);
  // The whole tree on one line, top-level names sorted.
  std::string ToString() const;

  // --- Whole trees.

  // Makes this (empty) tree map an owned deep copy of `source`; refuses to
  // append to a non-empty one.
  void DeepCopy(const TreeMap& source);
  // Copies every feature of `source` into this owned tree map, merging
  // nested feature sets and replacing other values.
  void Merge(const TreeMap& source);
  // Same features with the same text forms, nested sets compared as trees.
  static bool Equals(const TreeMap& a, const TreeMap& b);

 private:
  // The nested tree map when `value` is a feature set that holds one.
  static TreeMap* FeatureSetOf(const Val* value);
  // Merge from a tree whose values may be taken over.
  void MergeFrom(TreeMap* source);
  void AppendText(const std::string& prefix, std::string* text) const;

  bool owned_;
  Map* map_;
};

// Splits `text` at ';' and stores each item "name=value" as a STRING value
// under the name (not split at dots; values not parsed; an item without '='
// gets the empty text).
void ParseKeyValueFeatures(const std::string& text, TreeMap* tree_map);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_COMMON_CORE_TREE_MAP_H_
