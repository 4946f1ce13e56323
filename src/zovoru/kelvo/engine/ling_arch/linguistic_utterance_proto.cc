/*
 * Converts an utterance to its protobuf message and back, with links between items stored as
 * positions within the neighbouring level. Writing numbers all six streams before it emits a
 * record, because a record refers both to the level above and to the one below. Reading likewise
 * creates every item first and links them in a second pass. Features go through a recursive pair
 * of value converters that are also used for stand-alone feature maps, and CopyFrom chains both
 * directions to clone the levels.
 */
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance_proto.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {

namespace {

// The field type shared by an item's features, a feature map's entries and the `tmval` of a nested
// set, so FeaturesToProto can fill any of them.
typedef google::protobuf::RepeatedPtrField<ling_utt::Val> ValRecords;

// The six levels top down, with their record names.
enum Level { kPhrase, kToken, kWord, kSyllable, kPhoneme, kSpecification };
const int kNumLevels = 6;
// Indexed by Level, so the order must match the enum; LevelOf returns the index, and level - 1 and
// level + 1 are taken as the neighbouring levels. kWriteErrors follows the same order.
const char* const kLevelNames[kNumLevels] = {
    "phrase", "token", "word", "syllable", "phoneme", "specification"};
const char* const kWriteErrors[kNumLevels] = {
    "Error converting phrases to proto",
    "Error converting tokens to proto",
    "Error converting words to proto",
    "Error converting syllables to proto",
    "Error converting phonemes to proto",
    "Error converting specification to proto"};

const LinguisticStream* StreamOf(const LinguisticUtterance& u, int level) {
  switch (level) {
    case kPhrase:
      return u.Phrase();
    case kToken:
      return u.Token();
    case kWord:
      return u.Word();
    case kSyllable:
      return u.Syllable();
    case kPhoneme:
      return u.Phoneme();
    default:
      return u.Specification();
  }
}

// The match is exact; -1 marks a name that is none of the six.
int LevelOf(const std::string& name) {
  for (int level = 0; level < kNumLevels; ++level) {
    if (name == kLevelNames[level]) return level;
  }
  return -1;
}

// Feature names of a map in byte order.
std::vector<std::string> SortedNames(const TreeMap& features) {
  // Sorting makes the record order independent of the map's own iteration order.
  std::vector<std::string> names;
  if (features.size() == 0) return names;
  names.reserve(features.size());
  for (const auto& entry : features.map()) names.push_back(entry.first);
  std::sort(names.begin(), names.end());
  return names;
}

// Declared ahead because it and NestedToProto call each other for nested sets.
bool FeaturesToProto(const TreeMap& features, ValRecords* records);

// A nested feature set: its name and one `tmval` per feature.
bool NestedToProto(ling_utt::Val* proto, const std::string& name,
                   const TreeMap* nested) {
  proto->set_name(name);
  // A null or empty set leaves a record with a name alone, which ValFromProto reads back as an
  // empty feature set.
  if (nested == nullptr) return true;
  return FeaturesToProto(*nested, proto->mutable_tmval());
}

bool FeaturesToProto(const TreeMap& features, ValRecords* records) {
  for (const std::string& name : SortedNames(features)) {
    const Val* value = features.Get(name);
    // The record is added before its value is converted, so after a failure `records` still holds
    // the earlier features and a partly filled last one.
    ling_utt::Val* record = records->Add();
    if (value->type == Val::FEATS) {
      if (!NestedToProto(record, name, value->AsFeats())) {
        KELVO_LOG(LogError, "Error reading TreeMap.");
        return false;
      }
    } else if (!ValToProto(record, name, *value)) {
      KELVO_LOG(LogError, "Error reading Values in TreeMap.");
      return false;
    }
  }
  return true;
}

// Positions of the items of one stream.
typedef std::unordered_map<const LinguisticItem*, int> Positions;

// One pass per stream, so each link later costs a hash lookup.
void IndexStream(const LinguisticStream* stream, Positions* positions) {
  int i = 0;
  for (const LinguisticItem* item = stream->head(); item != nullptr;
       item = item->next()) {
    (*positions)[item] = i++;
  }
}

int PositionOf(const LinguisticItem* item, const Positions& positions) {
  // Null is written as -1, which ItemAt turns back into null.
  if (item == nullptr) return -1;
  const auto it = positions.find(item);
  // An item linked across levels that are not its own: its position in
  // whatever stream it sits in.
  return it != positions.end() ? it->second : LinguisticItem::Index(item);
}

bool StreamToProto(const LinguisticStream* stream, const char* name,
                   const Positions* above, const Positions* below,
                   ling_utt::Stream* proto) {
  // Stands in for the missing neighbour: phrases have no level above and specifications none
  // below. A link found there anyway takes the Index fallback in PositionOf.
  static const Positions kNone;
  proto->set_name(name);
  for (const LinguisticItem* item = stream->head(); item != nullptr;
       item = item->next()) {
    ling_utt::Item* record = proto->add_items();
    // All three links are set on every record, null ones as -1. A word at position 1 under token 1
    // with syllables 2 and 3 is written as parent 1, first 2, last 3.
    record->set_parent(PositionOf(item->parent(), above ? *above : kNone));
    record->set_first_daughter(
        PositionOf(item->first_daughter(), below ? *below : kNone));
    record->set_last_daughter(
        PositionOf(item->last_daughter(), below ? *below : kNone));
    record->set_stream_name(name);
    // An item is itself a feature map, so it is passed as one.
    if (!FeaturesToProto(*item, record->mutable_val())) {
      KELVO_LOG(LogError, "Error reading TreeMap.");
      return false;
    }
  }
  return true;
}

// The item at a record's position; null for an absent field or a position
// outside the level.
LinguisticItem* ItemAt(const std::vector<LinguisticItem*>& items, bool has,
                       int32 position) {
  if (!has || position < 0 || static_cast<size_t>(position) >= items.size()) {
    return nullptr;
  }
  return items[position];
}

}  // namespace

// Fills the one field that matches the value's type, since ValFromProto refuses a record with more
// than one kind. On false the record may be partly filled.
bool ValToProto(ling_utt::Val* proto, const std::string& name,
                const Val& value) {
  proto->set_name(name);
  switch (value.type) {
    case Val::INT: {
      // Values are held in 64 bits but the field takes 32. 2147483647 is written, while 2147483648
      // is refused instead of being cut off.
      const int64 v = value.AsInt();
      if (v < std::numeric_limits<int32>::min() ||
          v > std::numeric_limits<int32>::max()) {
        KELVO_LOG(LogError, "%s: integer %lld does not fit in 32 bits",
                  name.c_str(), static_cast<long long>(v));  // NOLINT
        return false;
      }
      proto->set_ival(static_cast<int32>(v));
      return true;
    }
    case Val::FLOAT:
      proto->set_fval(value.AsFloat());
      return true;
    case Val::STRING:
      proto->set_sval(value.AsString());
      return true;
    case Val::BOOL:
      proto->set_bval(value.AsBool());
      return true;
    case Val::VAL_LIST: {
      const std::vector<Val>& list = value.AsValList();
      // An empty repeated field leaves nothing in the message, so the record would come back as an
      // empty feature set. The other three list types refuse empty lists for the same reason.
      if (list.empty()) {
        KELVO_LOG(LogError, "%s: empty value vector.", name.c_str());
        return false;
      }
      for (const Val& element : list) {
        // Each element repeats the list's name because ValFromProto rejects a record without one.
        ling_utt::Val* record = proto->add_vvval();
        const bool ok = element.type == Val::FEATS
                            ? NestedToProto(record, name, element.AsFeats())
                            : ValToProto(record, name, element);
        if (!ok) {
          KELVO_LOG(LogError, "Error reading Values in TreeMap.");
          return false;
        }
      }
      return true;
    }
    case Val::STRING_LIST: {
      const std::vector<std::string>& list = value.AsStringList();
      if (list.empty()) {
        KELVO_LOG(LogError, "%s: empty string vector.", name.c_str());
        return false;
      }
      for (const std::string& s : list) proto->add_svval(s);
      return true;
    }
    case Val::FLOAT_LIST: {
      const std::vector<float>& list = value.AsFloatList();
      if (list.empty()) {
        KELVO_LOG(LogError, "%s: empty float vector.", name.c_str());
        return false;
      }
      for (float f : list) proto->add_fvval(f);
      return true;
    }
    case Val::INT_LIST: {
      const std::vector<int32>& list = value.AsIntList();
      if (list.empty()) {
        KELVO_LOG(LogError, "%s: empty integer vector.", name.c_str());
        return false;
      }
      for (int32 i : list) proto->add_ivval(i);
      return true;
    }
    case Val::FEATS:
      return NestedToProto(proto, name, value.AsFeats());
    default:
      KELVO_LOG(LogError, "Invalid Value type: %d", value.type);
      return false;
  }
}

// Builds the value completely before storing it, so a record that fails adds nothing to
// `features`. The result points at the stored value and is usable only while the map keeps it.
Val* ValFromProto(const ling_utt::Val& proto, TreeMap* features) {
  if (proto.name().empty()) {
    KELVO_LOG(LogError, "Error reading name of value.");
    return nullptr;
  }
  // Scalars count by presence, so a stored 0, false or empty string is still a value; repeated
  // fields count when they have elements.
  const int kinds = proto.has_sval() + proto.has_ival() + proto.has_bval() +
                    proto.has_fval() + (proto.svval_size() > 0) +
                    (proto.fvval_size() > 0) + (proto.ivval_size() > 0) +
                    (proto.tmval_size() > 0) + (proto.vvval_size() > 0);
  // Ambiguous records are refused without a log line of their own; callers report the failure.
  if (kinds > 1) return nullptr;
  std::unique_ptr<Val> value;
  if (kinds == 0 || proto.tmval_size() > 0) {
    // A name alone is a nested feature set without features.
    value.reset(new Val(Val::MakeFeats()));
    // Elements are read straight into the new value's own map. If one fails, the unique_ptr frees
    // the whole partial set.
    for (const ling_utt::Val& element : proto.tmval()) {
      if (ValFromProto(element, value->AsFeats()) == nullptr) {
        KELVO_LOG(LogError, "Error creating Value in Treemap val.");
        return nullptr;
      }
    }
  } else if (proto.vvval_size() > 0) {
    std::vector<Val> list;
    list.reserve(proto.vvval_size());
    for (const ling_utt::Val& element : proto.vvval()) {
      // ValFromProto has to store what it reads, so each element goes into a throwaway map and is
      // copied into the list before that map is destroyed.
      TreeMap scratch;
      const Val* read = ValFromProto(element, &scratch);
      if (read == nullptr) return nullptr;
      list.push_back(*read);
    }
    value.reset(new Val(Val::MakeValList(list)));
  } else if (proto.has_sval()) {
    value.reset(new Val(Val::MakeString(proto.sval())));
  } else if (proto.has_ival()) {
    value.reset(new Val(Val::MakeInt(proto.ival())));
  } else if (proto.has_bval()) {
    value.reset(new Val(Val::MakeBool(proto.bval())));
  } else if (proto.has_fval()) {
    value.reset(new Val(Val::MakeFloat(proto.fval())));
  } else if (proto.svval_size() > 0) {
    value.reset(new Val(Val::MakeStringList(
        std::vector<std::string>(proto.svval().begin(), proto.svval().end()))));
  } else if (proto.fvval_size() > 0) {
    value.reset(new Val(Val::MakeFloatList(
        std::vector<float>(proto.fvval().begin(), proto.fvval().end()))));
  } else {
    // Just `ivval` can be left: exactly one kind is present and the other eight were tested above.
    value.reset(new Val(Val::MakeIntList(
        std::vector<int32>(proto.ivval().begin(), proto.ivval().end()))));
  }
  // The unique_ptr gives up the value here, so the early returns above free it but nothing in this
  // function does afterwards.
  Val* stored = value.release();
  features->Set(proto.name(), stored);
  return stored;
}

// Appends to the records already in `proto`; unlike ToProto it does not clear the message first.
bool TreeMapToProto(const TreeMap& features, ling_utt::TreeMap* proto) {
  return FeaturesToProto(features, proto->mutable_val());
}

// Adds to what `features` holds. After a failure the records read before the bad one stay in it.
bool TreeMapFromProto(const ling_utt::TreeMap& proto, TreeMap* features) {
  for (const ling_utt::Val& record : proto.val()) {
    if (ValFromProto(record, features) == nullptr) {
      KELVO_LOG(LogError, "Error creating Value.");
      return false;
    }
  }
  return true;
}

bool ToProto(const LinguisticUtterance& utterance, ling_utt::Utterance* proto) {
  proto->Clear();
  proto->set_name(utterance.name());
  proto->set_runtime_id(utterance.runtime_id());
  Positions positions[kNumLevels];
  // All positions must be known before the first stream is written, as phrases already refer to
  // tokens.
  for (int level = 0; level < kNumLevels; ++level) {
    IndexStream(StreamOf(utterance, level), &positions[level]);
  }
  for (int level = 0; level < kNumLevels; ++level) {
    const Positions* above = level > 0 ? &positions[level - 1] : nullptr;
    const Positions* below =
        level + 1 < kNumLevels ? &positions[level + 1] : nullptr;
    // Every level gets a stream record, empty ones included, in top-down order. After a failure
    // the message holds the levels up to and including the failing one.
    if (!StreamToProto(StreamOf(utterance, level), kLevelNames[level], above,
                       below, proto->add_streams())) {
      KELVO_LOG(LogError, "%s", kWriteErrors[level]);
      return false;
    }
  }
  return true;
}

bool FromProto(const ling_utt::Utterance& proto,
               LinguisticUtterance* utterance) {
  // The old content goes before the message is examined, so a false result leaves a partly built
  // utterance. The utterance-level features are not touched, and neither is the line stream
  // refilled.
  utterance->Clear();
  utterance->set_name(proto.name());
  utterance->set_runtime_id(proto.runtime_id());
  // Same order as Level, since both passes index this array by it.
  LinguisticStream* streams[kNumLevels] = {
      utterance->Phrase(),   utterance->Token(),   utterance->Word(),
      utterance->Syllable(), utterance->Phoneme(), utterance->Specification()};

  // Items and their features.
  std::vector<LinguisticItem*> items[kNumLevels];
  bool seen[kNumLevels] = {false};
  for (const ling_utt::Stream& stream : proto.streams()) {
    const int level = LevelOf(stream.name());
    // Skipped in this pass but not accepted: the link pass below returns false for the same name.
    if (level < 0) continue;
    if (seen[level]) {
      // A second record of one level would shift every position of it.
      KELVO_LOG(LogError, "Duplicate stream \"%s\"", stream.name().c_str());
      return false;
    }
    seen[level] = true;
    for (const ling_utt::Item& record : stream.items()) {
      LinguisticItem* item = streams[level]->AppendItem();
      // Keeps the vector index equal to the record's position, which is what the links refer to.
      items[level].push_back(item);
      for (const ling_utt::Val& val : record.val()) {
        // Features are stored directly in the item, which serves as the map.
        if (ValFromProto(val, item) == nullptr) {
          KELVO_LOG(LogError, "Error creating Value.");
          KELVO_LOG(LogError, "Error creating Linguistic Item.");
          return false;
        }
      }
    }
  }

  // Links.
  for (const ling_utt::Stream& stream : proto.streams()) {
    // A second pass over the message, because a link may lead to a level whose stream comes later
    // in it.
    const int level = LevelOf(stream.name());
    if (level < 0) {
      KELVO_LOG(LogError, "Invalid stream!");
      return false;
    }
    for (int i = 0; i < stream.items_size(); ++i) {
      const ling_utt::Item& record = stream.items(i);
      // In range because duplicates were refused, so this level's vector has exactly one entry per
      // record of the stream.
      LinguisticItem* item = items[level][i];
      // Phrases have no level above and get a null parent. A position outside the upper level also
      // becomes null, without an error.
      item->set_parent(level > 0 ? ItemAt(items[level - 1], record.has_parent(),
                                          record.parent())
                                 : nullptr);
      // Specifications are the lowest level, so daughter fields in their records are ignored.
      if (level + 1 >= kNumLevels) continue;
      const std::vector<LinguisticItem*>& lower = items[level + 1];
      LinguisticItem* first =
          ItemAt(lower, record.has_first_daughter(), record.first_daughter());
      LinguisticItem* last =
          ItemAt(lower, record.has_last_daughter(), record.last_daughter());
      // A walk from the first daughter along `next` would never meet a last one that lies before
      // it. First 3 with last 2 is refused; 3 with 3 is a single daughter. If either is null the
      // order is not checked.
      if (first != nullptr && last != nullptr &&
          record.last_daughter() < record.first_daughter()) {
        KELVO_LOG(LogError,
                  "Invalid daughter range %d..%d of item %d in stream \"%s\"",
                  record.first_daughter(), record.last_daughter(), i,
                  stream.name().c_str());
        return false;
      }
      item->first_daughter(first);
      // A null last daughter is not passed on, and a refusal by the item ends the read.
      if (last != nullptr && !item->last_daughter(last)) return false;
    }
  }
  return true;
}

// The message is complete before this utterance is touched, so a failed write changes nothing
// here. Limits of the message apply to the copy: an integer feature beyond 32 bits or an empty
// list in `other` makes it fail.
bool LinguisticUtterance::CopyFrom(const LinguisticUtterance& other) {
  ling_utt::Utterance proto;
  if (!ToProto(other, &proto)) return false;
  return FromProto(proto, this);
}

}  // namespace kelvo
}  // namespace zovoru
