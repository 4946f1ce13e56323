// The containers of a binary voice's base types, models and units. A
// container's stored form is
//   int32 count, int32 record size, count records back to back
// (little-endian). A container either maps that form in place from a
// resource whose bytes are held in memory (the bytes must outlive it), or
// owns zero-filled records made by Resize and filled through its elements.
//
// Elements are handles (or base-type objects) bound to their records; the
// element at i is bound to record i. Element access does not check the
// index.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_MEMORY_MAPPED_CONTAINER_INL_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_MEMORY_MAPPED_CONTAINER_INL_H_

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/unit_selection/core/voice_records.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {

template <typename Element, typename IO>
class MemoryMappedContainer {
 public:
  static constexpr int32 kRecordSize = static_cast<int32>(sizeof(IO));

  MemoryMappedContainer() = default;
  MemoryMappedContainer(const MemoryMappedContainer&) = delete;
  MemoryMappedContainer& operator=(const MemoryMappedContainer&) = delete;
  virtual ~MemoryMappedContainer() = default;

  // Runs at the end of a load; its result is the load's.
  virtual bool Validate() { return true; }

  // Appends the stored form at the file's position.
  bool Save(tts::FileResource* file) const {
    if (file->Write(&count_, sizeof(count_), 1) != 1) {
      KELVO_LOG_ERROR("Failed to write number of items to the binary voice");
      return false;
    }
    const int32 size = kRecordSize;
    if (file->Write(&size, sizeof(size), 1) != 1) {
      KELVO_LOG_ERROR("Failed to write size of items to the binary voice");
      return false;
    }
    if (count_ == 0) return true;
    const int64 written = file->Write(records_, kRecordSize, count_);
    if (written != count_) {
      KELVO_LOG_ERROR(
          "Failed to write %d items (%d bytes each) to the binary voice "
          "(managed to write %d items)",
          count_, kRecordSize, static_cast<int>(written));
      return false;
    }
    return true;
  }

  // Maps the stored form at the file's position, which must be held in
  // memory, and moves past it. A count that is negative or whose records
  // the resource does not hold is refused before anything is sized.
  bool LoadMemoryMapped(tts::FileResource* file) {
    if (records_ != nullptr || elements_ != nullptr) {
      KELVO_LOG_ERROR("Cannot load into a container that holds records");
      return false;
    }
    const char* data = file->Data();
    const int64 size = file->Size();
    const int64 position = file->Tell();
    if (data == nullptr || size < 0 || position < 0 || position > size) {
      KELVO_LOG_ERROR("Binary voice data is not held in memory");
      return false;
    }
    const int64 remaining = size - position;
    if (remaining < 8) {
      KELVO_LOG_ERROR("Truncated container header in the binary voice");
      return false;
    }
    int32 count;
    int32 record_size;
    std::memcpy(&count, data, 4);
    std::memcpy(&record_size, data + 4, 4);
    if (record_size != kRecordSize) {
      KELVO_LOG_ERROR("Object size mismatch in LoadMemoryMapped");
      return false;
    }
    if (count < 0 || static_cast<int64>(count) * kRecordSize > remaining - 8) {
      KELVO_LOG_ERROR(
          "Container of %d items (%d bytes each) does not fit the %lld bytes "
          "left in the binary voice",
          count, kRecordSize, static_cast<long long>(remaining - 8));
      return false;
    }
    elements_.reset(new Element[count > 0 ? count : 1]);
    records_ = const_cast<char*>(data + 8);
    owned_.reset();
    count_ = count;
    Bind();
    if (!file->Seek(1, 8 + static_cast<int64>(count) * kRecordSize)) {
      KELVO_LOG_ERROR("Cannot move past a container of the binary voice");
      return false;
    }
    return Validate();
  }

  // Gives an empty container n zero-filled records that it owns.
  bool Resize(uint32 n) {
    if (records_ != nullptr || elements_ != nullptr) {
      KELVO_LOG_ERROR("Cannot resize a fast data structure");
      return false;
    }
    if (n > static_cast<uint32>(INT32_MAX / kRecordSize)) {
      KELVO_LOG_ERROR("Cannot make %u records for the binary voice", n);
      return false;
    }
    elements_.reset(new Element[n > 0 ? n : 1]);
    // 8-byte aligned storage so that the records' own alignment holds.
    const size_t bytes = static_cast<size_t>(n) * kRecordSize;
    owned_.reset(new uint64[bytes / 8 + 1]());
    records_ = reinterpret_cast<char*>(owned_.get());
    count_ = static_cast<int32>(n);
    Bind();
    return true;
  }

  int32 size() const { return count_; }
  Element& operator[](int32 i) { return elements_[i]; }
  const Element& operator[](int32 i) const { return elements_[i]; }
  // Whether the records belong to the container (after Resize).
  bool owns_records() const { return owned_ != nullptr; }

 private:
  void Bind() {
    for (int32 i = 0; i < count_; ++i) {
      elements_[i].SetRecord(records_ + static_cast<size_t>(i) * kRecordSize);
    }
  }

  std::unique_ptr<Element[]> elements_;
  char* records_ = nullptr;
  int32 count_ = 0;
  std::unique_ptr<uint64[]> owned_;
};

// The base types of a binary voice, with the lookup by name.
template <typename BaseTypeT, typename IO>
class FastBasetypeContainer : public MemoryMappedContainer<BaseTypeT, IO> {
 public:
  // The first base type, in index order, of that name; null when none.
  BaseTypeT* Find(const std::string& name) {
    for (int32 i = 0; i < this->size(); ++i) {
      if ((*this)[i].GetName() == name) return &(*this)[i];
    }
    return nullptr;
  }
};

// The units of a DI voice: a load is refused when, in some dimension, the
// first-frame and last-frame coefficients of all units spread over more
// than 127.
template <int N>
class UnitContainerDI : public MemoryMappedContainer<DIUnit<N>, IOUnitDI<N>> {
 public:
  static constexpr int kMaxSpread = 127;

  bool Validate() override {
    if (this->size() == 0) return true;
    int low[N];
    int high[N];
    std::fill(low, low + N, 127);
    std::fill(high, high + N, -128);
    for (int32 i = 0; i < this->size(); ++i) {
      const IOUnitDI<N> unit = (*this)[i].Get();
      for (int d = 0; d < N; ++d) {
        low[d] = std::min<int>(
            {low[d], unit.frame_mfc_first[d], unit.frame_mfc_last[d]});
        high[d] = std::max<int>(
            {high[d], unit.frame_mfc_first[d], unit.frame_mfc_last[d]});
      }
    }
    for (int d = 0; d < N; ++d) {
      if (high[d] - low[d] > kMaxSpread) {
        KELVO_LOG_ERROR(
            "Mfc coordinates at dimension %d differ by %d which is more than "
            "the maximum allowed value of %d.",
            d, high[d] - low[d], kMaxSpread);
        return false;
      }
    }
    return true;
  }
};

typedef FastBasetypeContainer<DBaseType, IOBaseTypeD> DBaseTypeContainer;
typedef MemoryMappedContainer<DModel, IOModelD> DModelContainer;
typedef MemoryMappedContainer<DUnit, IOUnitD> DUnitContainer;
typedef FastBasetypeContainer<DIBaseType, IOBaseTypeDI> DIBaseTypeContainer;
typedef MemoryMappedContainer<DIModel, IOModelDI> DIModelContainer;
typedef UnitContainerDI<kNumMfc> DIUnitContainer;

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_MEMORY_MAPPED_CONTAINER_INL_H_
