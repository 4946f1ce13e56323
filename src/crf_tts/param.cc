/*
 * Turns command lines, option strings and option files into a map from long option names to text,
 * which is converted to a type only when read. The string form of open() splits its text and hands
 * the pieces to the argument-vector form, which builds the help and version texts, stores the
 * table's defaults and then lets the arguments overwrite them. load() only fills gaps, so it
 * matters whether it runs before or after open(). Parsing stops at the first error, which is left
 * in the error log.
 */
#include "crf_tts/param.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

namespace crf_tts {

// Where two rows share a letter the upper one gets it, because open() searches from the top: -v
// means verbose, and version is reached only as --version.
const Option long_options[] = {
    {"model", 'm', nullptr, "FILE", "set FILE for model file"},
    {"nbest", 'n', "0", "INT", "output n-best results"},
    {"verbose", 'v', "0", "INT", "set INT for verbose level"},
    {"cost-factor", 'c', "1.0", "FLOAT", "set cost factor"},
    {"output", 'o', nullptr, "FILE", "use FILE as output file"},
    {"version", 'v', nullptr, nullptr, "show the version and exit"},
    {"help", 'h', nullptr, nullptr, "show this help and exit"},
    {nullptr, 0, nullptr, nullptr, nullptr}};

namespace {

constexpr char kBanner[] =
    "crf_tts: linear-chain CRF sequence tagger\n"
    "Tags rows of feature columns with a binary CRF model.\n";
constexpr char kVersion[] = "0.58";

// Reads the whole text as one value of T; false unless it converts and
// only white space follows.
template <typename T>
bool Convert(const std::string& text, T* value) {
  // For an int, "2.5" stops at the point and leaves ".5", so it is refused, while "3 " is
  // accepted. *value is written only on success.
  std::istringstream in(text);
  T v;
  if (!(in >> v)) return false;
  in >> std::ws;
  if (!in.eof()) return false;
  *value = v;
  return true;
}

}  // namespace

bool Param::open(int argc, char** argv, const Option* table) {
  // An empty vector succeeds without storing the defaults, so numbers then read as 0.
  if (argc < 1) {
    tool_name_ = "unknown";
    return true;
  }
  tool_name_ = argv[0];

  size_t width = 0;
  for (const Option* o = table; o->long_name != nullptr; ++o) {
    // One more than the length of "name" or "name=LABEL". With cost-factor=FLOAT (17 characters)
    // as the longest, width is 18, so that row gets 19 - 17 = 2 blanks and model=FILE gets 9.
    const size_t w =
        o->value_label == nullptr
            ? std::strlen(o->long_name) + 1
            : std::strlen(o->long_name) + 2 + std::strlen(o->value_label);
    if (w > width) width = w;
  }
  help_ = kBanner;
  help_ += "\nUsage: " + tool_name_ + " [options] files\n";
  for (const Option* o = table; o->long_name != nullptr; ++o) {
    std::string text = o->long_name;
    if (o->value_label != nullptr) {
      text += "=";
      text += o->value_label;
    }
    size_t blanks = width + 1 > text.size() ? width + 1 - text.size() : 0;
    if (blanks < 2) blanks = 2;
    help_ += " -";
    help_ += o->letter;
    help_ += ", --" + text + std::string(blanks, ' ') + o->help_line + "\n";
  }
  help_ += "\n";
  version_ = std::string("crf_tts") + " of " + kVersion + "\n";

  // Must come before the arguments are parsed, so that they win. It also replaces values that an
  // earlier load() or set() stored under these names.
  for (const Option* o = table; o->long_name != nullptr; ++o) {
    if (o->default_text != nullptr) values_[o->long_name] = o->default_text;
  }

  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] != '-') {
      rest_.push_back(arg);
      continue;
    }
    if (arg[1] == '\0') continue;  // a lone '-'
    const Option* row = nullptr;
    if (arg[1] == '-') {
      const char* name = arg + 2;
      const char* eq = std::strchr(name, '=');
      const size_t length =
          eq ? static_cast<size_t>(eq - name) : std::strlen(name);
      if (length == 0) return true;  // "--" ends the options
      for (const Option* o = table; o->long_name != nullptr; ++o) {
        // The length test rules out abbreviations: --mod does not match model.
        if (std::strlen(o->long_name) == length &&
            std::strncmp(o->long_name, name, length) == 0) {
          row = o;
          break;
        }
      }
      if (row == nullptr) {
        error_log_.stream() << "unrecognized option `" << arg << "`";
        return false;
      }
      if (row->value_label == nullptr) {
        if (eq != nullptr) {
          error_log_.stream() << "`" << arg << "` doesn't allow an argument";
          return false;
        }
        values_[row->long_name] = "1";
      } else if (eq != nullptr) {
        if (eq[1] == '\0') {
          error_log_.stream() << "`" << arg << "` requires an argument";
          return false;
        }
        values_[row->long_name] = eq + 1;
      } else {
        if (i + 1 >= argc) {
          error_log_.stream() << "`" << arg << "` requires an argument";
          return false;
        }
        values_[row->long_name] = argv[++i];
      }
    } else {
      for (const Option* o = table; o->long_name != nullptr; ++o) {
        if (o->letter == arg[1]) {
          row = o;
          break;
        }
      }
      if (row == nullptr) {
        error_log_.stream() << "unrecognized option `" << arg << "`";
        return false;
      }
      if (row->value_label == nullptr) {
        if (arg[2] != '\0') {
          error_log_.stream() << "`" << arg << "` doesn't allow an argument";
          return false;
        }
        values_[row->long_name] = "1";
      } else if (arg[2] != '\0') {
        values_[row->long_name] = arg + 2;
      } else {
        if (i + 1 >= argc) {
          error_log_.stream() << "`" << arg << "` requires an argument";
          return false;
        }
        // The next argument is taken whatever it looks like: after -m, a following -n becomes the
        // model name.
        values_[row->long_name] = argv[++i];
      }
    }
  }
  return true;
}

// Words are cut at white space alone, with no quoting. At most 8191 characters and 63 words after
// the tool name are used. argv points into the local buffer, which is enough because the other
// open() copies what it keeps into strings.
bool Param::open(const char* arg, const Option* table) {
  char buffer[8192];
  std::strncpy(buffer, arg, sizeof(buffer) - 1);
  buffer[sizeof(buffer) - 1] = '\0';
  char* argv[64];
  int argc = 0;
  static char tool[] = "crf_tts";
  argv[argc++] = tool;
  char* p = buffer;
  while (*p != '\0' && argc < 64) {
    while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p == '\0') break;
    argv[argc++] = p;
    while (*p != '\0' && !std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p != '\0') *p++ = '\0';
  }
  return open(argc, argv, table);
}

bool Param::load(const char* filename) {
  std::ifstream ifs(filename);
  CRF_CHECK_FALSE(error_log_, kParamSource, ifs)
      << "no such file or directory: " << filename;
  std::string line;
  while (std::getline(ifs, line)) {
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    const size_t pos = line.find('=');
    CRF_CHECK_FALSE(error_log_, kParamSource, pos != std::string::npos)
        << "format error: " << line;
    // Blanks are trimmed only around the '=': "  nbest = 5" gives a key that keeps its two leading
    // blanks, and blanks after a value stay in it. As set() is told not to overwrite, the first of
    // two lines with the same key wins, and so does a default stored by open().
    size_t key_end = pos;
    while (key_end > 0 &&
           std::isspace(static_cast<unsigned char>(line[key_end - 1]))) {
      --key_end;
    }
    size_t value_begin = pos + 1;
    while (value_begin < line.size() &&
           std::isspace(static_cast<unsigned char>(line[value_begin]))) {
      ++value_begin;
    }
    set(line.substr(0, key_end).c_str(), line.substr(value_begin), false);
  }
  return true;
}

// open() does not empty these itself: without clear(), a second open() appends to rest_ and keeps
// older values of options that have no default.
void Param::clear() {
  values_.clear();
  rest_.clear();
}

template <>
std::string Param::get<std::string>(const char* key) const {
  auto it = values_.find(key);
  return it == values_.end() ? std::string() : it->second;
}

template <>
bool Param::get<bool>(const char* key) const {
  auto it = values_.find(key);
  int v = 0;
  if (it == values_.end() || !Convert(it->second, &v)) return false;
  // Only the number 1 is true: "true" does not convert, and 2 converts but gives false.
  return v == 1;
}

template <>
int Param::get<int>(const char* key) const {
  auto it = values_.find(key);
  int v = 0;
  // Overflow fails the conversion too, so 99999999999 reads as 0.
  if (it == values_.end() || !Convert(it->second, &v)) return 0;
  return v;
}

template <>
double Param::get<double>(const char* key) const {
  auto it = values_.find(key);
  double v = 0.0;
  if (it == values_.end() || !Convert(it->second, &v)) return 0.0;
  return v;
}

void Param::set(const char* key, const std::string& value, bool rewrite) {
  if (!rewrite && values_.count(key) != 0) return;
  values_[key] = value;
}

void Param::set(const char* key, int value, bool rewrite) {
  set(key, std::to_string(value), rewrite);
}

bool Param::printHelpOrVersion() {
  if (get<bool>("help")) {
    std::cout << help_;
    return false;
  }
  if (get<bool>("version")) {
    std::cout << version_;
    return false;
  }
  return true;
}

void Param::writeValues(std::ostream* os) const {
  for (const auto& kv : values_) {
    *os << kv.first << ": " << kv.second << std::endl;
  }
}

}  // namespace crf_tts
