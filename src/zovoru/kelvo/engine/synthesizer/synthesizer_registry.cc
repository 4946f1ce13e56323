/*
 * Keeps the factories in one heap-allocated map that registration and lookup both reach through
 * GetRegistry, which makes a new map whenever there is none.
 */
#include "zovoru/kelvo/engine/synthesizer/synthesizer_registry.h"

#include <unordered_map>

namespace zovoru {
namespace kelvo {
namespace {

typedef std::unordered_map<std::string, SynthesizerFactory> Registry;

// Null before any constructor of a static object runs, so registration works in whatever order
// those run.
Registry* registry = nullptr;

Registry* GetRegistry() {
  if (registry == nullptr) {
    registry = new Registry;
    registry->max_load_factor(1.0f);
  }
  return registry;
}

}  // namespace

void RegisterSynthesizer(const std::string& name, SynthesizerFactory factory) {
  // emplace leaves an existing entry untouched.
  GetRegistry()->emplace(name, factory);
}

SynthesizerFactory FindSynthesizerFactory(const std::string& name) {
  const Registry* map = GetRegistry();
  const auto it = map->find(name);
  return it == map->end() ? nullptr : it->second;
}

SynthesizerRegistererBase::~SynthesizerRegistererBase() {
  // Resetting the pointer makes later destructors delete null, which does nothing.
  delete registry;
  registry = nullptr;
}

}  // namespace kelvo
}  // namespace zovoru
