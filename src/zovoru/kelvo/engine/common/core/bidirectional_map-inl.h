// Named tables that give every symbol of a closed set a dense id.
//
// `BidirectionalMap<T>` numbers symbols 0, 1, 2, ... in the order they are
// first added and turns ids back into symbols. `PhoneMapping` is the phone
// inventory's table: it always knows the pause phone "sil". Tables are
// filled once and only read afterwards; they have no lock.
#ifndef ZOVORU_KELVO_ENGINE_COMMON_CORE_BIDIRECTIONAL_MAP_INL_H_
#define ZOVORU_KELVO_ENGINE_COMMON_CORE_BIDIRECTIONAL_MAP_INL_H_

#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {

template <typename T>
class BidirectionalMap {
 public:
  explicit BidirectionalMap(const std::string& name) : name_(name) {
    symbol_to_id_.max_load_factor(1.0f);
  }
  virtual ~BidirectionalMap() = default;

  // The id `symbol` already has, or the next id after appending it. A table
  // that is full (every id of T in use) refuses with an error and -1.
  T Add(const std::string& symbol) {
    auto found = symbol_to_id_.find(symbol);
    if (found != symbol_to_id_.end()) return found->second;
    if (id_to_symbol_.size() >
        static_cast<size_t>(std::numeric_limits<T>::max())) {
      KELVO_LOG_ERROR("Bidirectional map \"%s\" is full; \"%s\" not added",
                      name_.c_str(), symbol.c_str());
      return static_cast<T>(-1);
    }
    id_to_symbol_.push_back(symbol);
    const T id = static_cast<T>(id_to_symbol_.size() - 1);
    symbol_to_id_[symbol] = id;
    return id;
  }

  // Empties the table, then adds `symbols` in order.
  virtual void Build(const std::vector<std::string>& symbols) {
    Clear();
    for (const std::string& symbol : symbols) Add(symbol);
  }

  void Clear() {
    symbol_to_id_.clear();
    id_to_symbol_.clear();
  }

  int Size() const { return static_cast<int>(id_to_symbol_.size()); }
  const std::string& name() const { return name_; }

  // The symbol's id; -1 (logged, except for the symbol "-1") when absent.
  T GetIndex(const std::string& symbol) const {
    auto found = symbol_to_id_.find(symbol);
    if (found != symbol_to_id_.end()) return found->second;
    if (symbol != "-1") {
      KELVO_LOG_ERROR(
          "Request for missing entry '%s' in bidirectional map "
          "\"%s\"",
          symbol.c_str(), name_.c_str());
    }
    return static_cast<T>(-1);
  }

  // The symbol with `id`; an empty text (logged) outside 0 .. Size() - 1.
  const std::string& GetSymbol(T id) const {
    if (id < 0 || static_cast<size_t>(id) >= id_to_symbol_.size()) {
      static const std::string* const kEmpty = new std::string;
      KELVO_LOG_ERROR(
          "Request for missing index \"%d\" in bidirectional map "
          "\"%s\"",
          static_cast<int>(id), name_.c_str());
      return *kEmpty;
    }
    return id_to_symbol_[id];
  }

 private:
  std::unordered_map<std::string, T> symbol_to_id_;
  std::vector<std::string> id_to_symbol_;
  std::string name_;
};

// The phone inventory: the listed phones, then "sil" unless listed.
class PhoneMapping : public BidirectionalMap<short> {  // NOLINT(runtime/int)
 public:
  explicit PhoneMapping(const std::string& name)
      : BidirectionalMap<short>(name) {}  // NOLINT(runtime/int)
  void Build(const std::vector<std::string>& symbols) override {
    BidirectionalMap<short>::Build(symbols);  // NOLINT(runtime/int)
    Add("sil");
  }
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_COMMON_CORE_BIDIRECTIONAL_MAP_INL_H_
