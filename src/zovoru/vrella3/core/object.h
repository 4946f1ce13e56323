// The root of everything the pipeline framework creates by class name and of
// the immutable objects that travel between stages.
#ifndef ZOVORU_VRELLA3_CORE_OBJECT_H_
#define ZOVORU_VRELLA3_CORE_OBJECT_H_

#include <vector>

namespace vrella {

// Objects are destroyed through this base; subclasses add their own
// operations.
class Object {
 public:
  virtual ~Object();

 protected:
  Object() = default;
};

// A pipeline object that carries a list of elements, in order. Its builder
// fills mutable_items() before handing it out; readers only read items().
template <typename T>
class Vector : public Object {
 public:
  Vector() = default;
  Vector(const Vector&) = delete;
  Vector& operator=(const Vector&) = delete;

  const std::vector<T>& items() const { return items_; }
  std::vector<T>* mutable_items() { return &items_; }

 private:
  std::vector<T> items_;
};

}  // namespace vrella

#endif  // ZOVORU_VRELLA3_CORE_OBJECT_H_
