// A program's usage text on its command line: "--help" or "-h" among the
// arguments asks for it, and the program prints it on standard output and
// does nothing else; a wrong number of arguments gets it on standard error,
// and an option that the program does not take one line there.
//
//   int main(int argc, char** argv) {
//     if (base::AsksForUsage(argc, argv)) return base::PrintUsage(kUsage);
//     if (const char* option = base::FirstOption(argc, argv)) {
//       return base::UnknownOption("program", option);
//     }
//     if (argc != 2) return base::UsageError(kUsage);
//     ...
#ifndef BASE_USAGE_H_
#define BASE_USAGE_H_

#include <cstdio>
#include <cstring>
#include <initializer_list>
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

// The first argument that is an option ("-" and more), or null: for a
// program that takes only files and folders, none of which it names so.
inline const char* FirstOption(int argc, char** argv) {
  for (int k = 1; k < argc; ++k) {
    if (argv[k][0] == '-' && argv[k][1] != '\0') return argv[k];
  }
  return nullptr;
}

// Prints one line on standard error that `program` does not take
// `argument`; the exit status of a wrong command line (2).
inline int UnknownOption(const char* program, const char* argument) {
  std::fprintf(stderr, "%s: unknown option %s (%s --help tells the usage)\n",
               program, argument, program);
  return 2;
}

// Prints one line on standard error that `what` (an option, "--out=", or
// an argument, "OUT_DIR") of `program` was given an empty path; the exit
// status of a wrong command line (2).
inline int EmptyPath(const char* program, const std::string& what) {
  std::fprintf(stderr, "%s: %s needs a path (%s --help tells the usage)\n",
               program, what.c_str(), program);
  return 2;
}

// Whether one of the positional arguments argv[1], argv[2] ..., named in
// their order by `names` as the usage names them (those past the names are
// not looked at), is empty; then prints EmptyPath for the first, and the
// program ends as for a wrong command line (2). An empty folder would stand
// for the root folder, an empty file name for none.
inline bool RefusesEmptyArgument(const char* program, int argc, char** argv,
                                 std::initializer_list<const char*> names) {
  int k = 1;
  for (const char* name : names) {
    if (k >= argc) break;
    if (argv[k++][0] == '\0') {
      EmptyPath(program, name);
      return true;
    }
  }
  return false;
}

// Reads `value` as a whole number from `low` to `high` into *number:
// decimal digits, with a '-' before them for a number below 0 only (so
// "-0" is refused as "+0" is), and nothing else (no blank, no '+', not
// empty). False, leaving *number as it was, for any other value. Ranges
// are within 18 digits.
inline bool ParseWholeNumber(const std::string& value, long long low,
                             long long high, long long* number) {
  const size_t first = !value.empty() && value[0] == '-' ? 1 : 0;
  // 18 digits never overflow; a longer number is outside every range.
  const bool read =
      first < value.size() && value.size() - first <= 18 &&
      value.find_first_not_of("0123456789", first) == std::string::npos;
  if (!read) return false;
  long long parsed = 0;
  for (size_t k = first; k < value.size(); ++k) {
    parsed = parsed * 10 + (value[k] - '0');
  }
  // A '-' before a number that is not below 0 ("-0", "-00").
  if (first == 1 && parsed == 0) return false;
  if (first == 1) parsed = -parsed;
  if (parsed < low || parsed > high) return false;
  *number = parsed;
  return true;
}

// Reads `value`, given to the option `option` of `program`, as a whole
// number from `low` to `high` (as ParseWholeNumber) into *number.
// Otherwise prints one line on standard error that names the option, its
// value and the numbers it takes, and returns false: the program then ends
// as for a wrong command line (2).
inline bool WholeNumberOption(const char* program, const char* option,
                              const std::string& value, long long low,
                              long long high, long long* number) {
  if (!ParseWholeNumber(value, low, high, number)) {
    std::fprintf(stderr, "%s: %s=%s: not a whole number from %lld to %lld\n",
                 program, option, value.c_str(), low, high);
    return false;
  }
  return true;
}

// The start of `line` for a message that quotes it: the whole line when
// it has at most `most` bytes, else its first `most` bytes or fewer, cut
// before a UTF-8 character that would not fit whole, and "..." after them.
inline std::string LineStart(const std::string& line, size_t most) {
  if (line.size() <= most) return line;
  size_t cut = most;
  // Back over the continuation bytes of the character that the cut would
  // split (at most three: no valid character has more).
  for (int k = 0; k < 3 && cut > 0 &&
                  (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80;
       ++k) {
    --cut;
  }
  return line.substr(0, cut) + "...";
}

}  // namespace base

#endif  // BASE_USAGE_H_
