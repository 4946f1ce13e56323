// Options of the CRF tagger: values stored as text under their long names
// and converted when read (a value that does not convert reads as the
// type's default).
#ifndef CRF_TTS_PARAM_H_
#define CRF_TTS_PARAM_H_

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "crf_tts/error_log.h"

namespace crf_tts {

// One row of an option table; a row with a null long name ends the table.
struct Option {
  const char* long_name;
  char letter;
  const char* default_text;
  const char* value_label;  // null for a flag
  const char* help_line;
};

// The options of models and stand-alone taggers.
extern const Option long_options[];

class Param {
 public:
  Param() = default;
  virtual ~Param() = default;

  // Parses an argument vector whose first entry is the tool name.
  bool open(int argc, char** argv, const Option* table);
  // Splits one option text at white space and parses it.
  bool open(const char* arg, const Option* table);
  // Reads "key = value" lines; values already stored are kept.
  bool load(const char* filename);
  void clear();

  template <typename T>
  T get(const char* key) const;

  void set(const char* key, const std::string& value, bool rewrite = true);
  void set(const char* key, int value, bool rewrite = true);

  // Prints the help or version text when asked for; false when it did.
  bool printHelpOrVersion();

  const char* helpText() const { return help_.c_str(); }
  const char* versionText() const { return version_.c_str(); }
  const std::vector<std::string>& restArgs() const { return rest_; }
  const char* errorText() { return error_log_.text(); }
  void writeValues(std::ostream* os) const;

 private:
  std::map<std::string, std::string> values_;
  std::vector<std::string> rest_;
  std::string tool_name_;
  std::string help_;
  std::string version_;
  ErrorLog error_log_;
};

template <>
std::string Param::get<std::string>(const char* key) const;
template <>
bool Param::get<bool>(const char* key) const;
template <>
int Param::get<int>(const char* key) const;
template <>
double Param::get<double>(const char* key) const;

}  // namespace crf_tts

#endif  // CRF_TTS_PARAM_H_
