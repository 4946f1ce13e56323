// The base of the generated binary data structures of the neural model files
// and the per-type factory that array readers use to create their elements.
#ifndef ZOVORU_MICRO_DATA_DATA_STRUCT_H_
#define ZOVORU_MICRO_DATA_DATA_STRUCT_H_

#include <cstddef>

#include "zovoru/micro/data/data_stream.h"

namespace zovoru_data {

// Each generated type reads and writes its own fields in its own encoding.
class DataStruct {
 public:
  virtual ~DataStruct() {}
  virtual bool Read(InputStream* stream) = 0;
  virtual bool Write(OutputStream* stream) const = 0;
};

// Creates and destroys the elements of one concrete generated type.
class DataStructHelper {
 public:
  virtual ~DataStructHelper() {}
  // A new default-constructed element on the heap.
  virtual DataStruct* New() const = 0;
  // The first element of a new contiguous array of k default-constructed
  // elements; null for k = 0.
  virtual DataStruct* NewArray(size_t k) const = 0;
  // Destroys the elements, frees the array and sets *array to null; nothing
  // when *array is null. *array must come from this helper's NewArray.
  virtual void DeleteArray(DataStruct** array) const = 0;
  // The size in bytes of one element: the stride of NewArray's arrays.
  virtual size_t Size() const = 0;
};

template <typename T>
class AutoDataStructHelper : public DataStructHelper {
 public:
  DataStruct* New() const override { return new T; }
  DataStruct* NewArray(size_t k) const override {
    return k == 0 ? nullptr : new T[k];
  }
  void DeleteArray(DataStruct** array) const override {
    delete[] static_cast<T*>(*array);
    *array = nullptr;
  }
  size_t Size() const override { return sizeof(T); }
};

}  // namespace zovoru_data

#endif  // ZOVORU_MICRO_DATA_DATA_STRUCT_H_
