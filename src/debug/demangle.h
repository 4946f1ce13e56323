// Readable forms of ABI-mangled type names (as std::type_info::name gives
// them).
#ifndef DEBUG_DEMANGLE_H_
#define DEBUG_DEMANGLE_H_

#include <string>

// *out receives the demangled form of the name, or the name itself when it
// is not a mangled name.
void Demangle(const char* mangled, std::string* out);
std::string Demangle(const char* mangled);

#endif  // DEBUG_DEMANGLE_H_
