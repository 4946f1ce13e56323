// A program's usage text on its command line: "--help" or "-h" among the
// arguments asks for it, and the program prints it on standard output and
// does nothing else; a wrong command line gets it on standard error.
//
//   int main(int argc, char** argv) {
//     if (base::AsksForUsage(argc, argv)) return base::PrintUsage(kUsage);
//     if (argc != 2) return base::UsageError(kUsage);
//     ...
#ifndef BASE_USAGE_H_
#define BASE_USAGE_H_

#include <cstdio>
#include <cstring>
#include <string>

namespace base {

// Whether an argument is "--help" or "-h".
inline bool AsksForUsage(int argc, char** argv) {
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--help") == 0 ||
        std::strcmp(argv[k], "-h") == 0) {
      return true;
    }
  }
  return false;
}

// Prints `usage` on standard output; the exit status of a program that was
// asked for it (0).
inline int PrintUsage(const std::string& usage) {
  std::fwrite(usage.data(), 1, usage.size(), stdout);
  std::fflush(stdout);
  return 0;
}

// Prints `usage` on standard error; the exit status of a wrong command line
// (2).
inline int UsageError(const std::string& usage) {
  std::fwrite(usage.data(), 1, usage.size(), stderr);
  return 2;
}

}  // namespace base

#endif  // BASE_USAGE_H_
