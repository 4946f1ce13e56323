/*
 * Maps strings to strings in two hops: the key trie gives a value id, and the value dictionary
 * turns that id back into text. Add feeds both sides and records the pair, since ids exist only
 * after Build, which then looks up each pair and packs the value ids under the key ids. To do so
 * it reaches into the key trie's private members as a friend.
 */
#include "zovoru/kelvo/engine/common/core/marisa_string_trie.h"

#include "zovoru/kelvo/engine/common/core/stored_form.h"

namespace zovoru {
namespace kelvo {

MarisaStringTrie::MarisaStringTrie()
    : keys_(new MarisaKeyValueTrie<uint32>), values_(new MarisaDictionary) {}

MarisaStringTrie::~MarisaStringTrie() = default;

void MarisaStringTrie::Reserve(size_t count) {
  keys_->keys_->Reserve(count);
  keys_->values_.reserve(count);
  values_->Reserve(count);
  // Set even for a count of 0, so a Build with no Add passes the null check and gives an empty
  // trie.
  pairs_.reset(new std::vector<std::pair<std::string, std::string>>);
  pairs_->reserve(count);
}

void MarisaStringTrie::Add(const std::string& key, const std::string& value) {
  // The value id is filled in by Build.
  keys_->Add(key, 0);
  values_->AddKey(value);
  if (pairs_ == nullptr) {
    pairs_.reset(new std::vector<std::pair<std::string, std::string>>);
  }
  pairs_->emplace_back(key, value);
}

bool MarisaStringTrie::Build(int level) {
  if (pairs_ == nullptr) {
    KELVO_LOG_ERROR("No data to build from!");
    return false;
  }
  MarisaDictionary* keys = keys_->keys_.get();
  // Before a build the dictionary counts repeated keys too, so two Adds of one key match two
  // pairs. Afterwards it counts distinct keys, and a second Build stops here.
  if (pairs_->size() != keys->Size()) {
    KELVO_LOG_ERROR("Invalid number of keys!");
    return false;
  }
  if (!keys->Build(level) || !values_->Build(level)) return false;
  // One slot per added key; repeats leave spare slots at 0.
  std::vector<uint32> value_ids(keys->pending_keys().size(), 0);
  // Insertion order lets a later pair overwrite an earlier one.
  for (const auto& pair : *pairs_) {
    uint32 key_id, value_id;
    if (!keys->Find(pair.first, &key_id) || key_id >= value_ids.size()) {
      KELVO_LOG_ERROR("Failed to find key \"%s\"", pair.first.c_str());
      return false;
    }
    if (!values_->Find(pair.second, &value_id)) {
      KELVO_LOG_ERROR("Failed to find value \"%s\"", pair.second.c_str());
      return false;
    }
    value_ids[key_id] = value_id;
  }
  // Packs the ids directly, because the key trie's own Build would pack the placeholder zeros from
  // Add.
  keys_->storage_->Build(value_ids);
  // Save writes this total first, and Load rejects a blob whose parts do not match it.
  keys_->UpdateTotalSize();
  return true;
}

bool MarisaStringTrie::Build(const std::map<std::string, std::string>& entries,
                             int level) {
  for (const auto& entry : entries) Add(entry.first, entry.second);
  return Build(level);
}

bool MarisaStringTrie::Find(const std::string& key, std::string* value) const {
  uint32 value_id;
  if (!keys_->Find(key, &value_id)) return false;
  return values_->Restore(value_id, value);
}

bool MarisaStringTrie::Save(tts::FileResource* resource) const {
  if (!keys_->Save(resource)) {
    KELVO_LOG_ERROR("Failed to save key trie!");
    return false;
  }
  if (!values_->Save(resource)) {
    KELVO_LOG_ERROR("Failed to save value trie!");
    return false;
  }
  return true;
}

bool MarisaStringTrie::Load(tts::FileResource* resource) {
  // Loaded aside and taken over only when both parts are whole.
  std::unique_ptr<MarisaKeyValueTrie<uint32>> keys(
      new MarisaKeyValueTrie<uint32>);
  std::unique_ptr<MarisaDictionary> values(new MarisaDictionary);
  if (!keys->Load(resource)) {
    KELVO_LOG_ERROR("Failed to load key trie!");
    return false;
  }
  // Loading the keys leaves the position at the first byte of the values.
  if (!values->Load(resource)) {
    KELVO_LOG_ERROR("Failed to load values dict!");
    return false;
  }
  keys_ = std::move(keys);
  values_ = std::move(values);
  return true;
}

void MarisaStringTrie::Clear() {
  keys_->Clear();
  values_->Clear();
}

}  // namespace kelvo
}  // namespace zovoru
