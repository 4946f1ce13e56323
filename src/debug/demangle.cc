/*
 * Turns mangled names into readable ones through the C++ ABI runtime, falling back to the input.
 */
#include "debug/demangle.h"

#include <cxxabi.h>

#include <cstdlib>

void Demangle(const char* mangled, std::string* out) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  if (demangled != nullptr && status == 0) {
    out->assign(demangled);
  } else {
    out->assign(mangled);
  }
  // The runtime allocates the result with malloc; after a failure this is null, which free
  // accepts.
  free(demangled);
}

std::string Demangle(const char* mangled) {
  std::string out;
  Demangle(mangled, &out);
  return out;
}
