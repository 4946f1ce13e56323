#include "zovoru/vrella3/core/registry.h"

namespace vrella {

zovoru::Registry<Object>* ObjectRegistry::Instance::get() {
  // Function-local statics are initialised exactly once, even when several
  // threads arrive at the same time.
  static zovoru::Registry<Object>* const registry =
      new zovoru::Registry<Object>;
  return registry;
}

}  // namespace vrella
