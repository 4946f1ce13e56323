// Grammar archives for the tests of the normalization steps and stages,
// built with OpenFst: byte rules, their unions and closures, a PDT
// parenthesis pair, written with OpenFst's archive writer.
//
//   GrammarArchive archive;
//   archive.Add("REWRITE", Closure(Union({Cross("a", "b"), Copy("c")})));
//   std::string bytes = archive.Bytes();      // for the host's file table
//   GrmManager grammar; archive.LoadInto(&grammar);
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_BASE_GRM_ARCHIVE_TESTUTIL_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_BASE_GRM_ARCHIVE_TESTUTIL_H_

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"
#include "zovoru/tts/engine/nlp/grm/grm_manager.h"
// OpenFst after the engine's logging.
#include <fst/arcsort.h>
#include <fst/closure.h>
#include <fst/concat.h>
#include <fst/extensions/far/far.h>
#include <fst/union.h>
#include <fst/vector-fst.h>

namespace zovoru {
namespace tts {
namespace grm_archive_testing {

using Fst = fst::StdVectorFst;

inline int Byte(char c) { return static_cast<unsigned char>(c); }

// Reads every byte of `input`, then writes every byte of `output`: a token's
// input is consumed before its output appears, as a parser of the output
// expects.
inline Fst Cross(const std::string& input, const std::string& output,
                 float weight = 0) {
  Fst result;
  int state = result.AddState();
  result.SetStart(state);
  for (char c : input) {
    const int next = result.AddState();
    result.AddArc(state, fst::StdArc(Byte(c), 0, 0, next));
    state = next;
  }
  for (char c : output) {
    const int next = result.AddState();
    result.AddArc(state, fst::StdArc(0, Byte(c), 0, next));
    state = next;
  }
  result.SetFinal(state, weight);
  return result;
}

// Copies the bytes of `text` (each arc reads and writes one byte).
inline Fst Copy(const std::string& text, float weight = 0) {
  Fst result;
  int state = result.AddState();
  result.SetStart(state);
  for (char c : text) {
    const int next = result.AddState();
    result.AddArc(state, fst::StdArc(Byte(c), Byte(c), 0, next));
    state = next;
  }
  result.SetFinal(state, weight);
  return result;
}

// Copies any one byte of `bytes`.
inline Fst AnyOf(const std::string& bytes) {
  Fst result;
  result.AddState();
  result.AddState();
  result.SetStart(0);
  result.SetFinal(1, 0);
  for (char c : bytes) result.AddArc(0, fst::StdArc(Byte(c), Byte(c), 0, 1));
  return result;
}

inline Fst Union(const std::vector<Fst>& parts) {
  Fst result = parts.at(0);
  for (size_t i = 1; i < parts.size(); ++i) fst::Union(&result, parts[i]);
  return result;
}

inline Fst Concat(const std::vector<Fst>& parts) {
  Fst result = parts.at(0);
  for (size_t i = 1; i < parts.size(); ++i) fst::Concat(&result, parts[i]);
  return result;
}

// Zero or more repetitions (one or more with `plus`).
inline Fst Closure(Fst part, bool plus = false) {
  fst::Closure(&part, plus ? fst::CLOSURE_PLUS : fst::CLOSURE_STAR);
  return part;
}

// A PDT parentheses rule declaring the single pair (open, close).
inline Fst ParensPair(int open, int close) {
  Fst result;
  result.AddState();
  result.SetStart(0);
  result.SetFinal(0, 0);
  result.AddArc(0, fst::StdArc(open, close, 0, 0));
  return result;
}

// Named FSTs written as an STTable archive.
class GrammarArchive {
 public:
  void Add(const std::string& name, Fst rule) {
    fst::ArcSort(&rule, fst::ILabelCompare<fst::StdArc>());
    rules_[name] = std::make_shared<Fst>(std::move(rule));
  }
  // Any FST type, stored as it is.
  void AddFst(const std::string& name, const fst::Fst<fst::StdArc>& rule) {
    rules_[name].reset(rule.Copy());
  }

  // The archive's bytes, written by OpenFst's archive writer into a
  // temporary file that is removed again.
  std::string Bytes() const {
    const std::string path = ::testing::TempDir() + "/grammar_archive_" +
                             std::to_string(getpid()) + ".far";
    {
      std::unique_ptr<fst::FarWriter<fst::StdArc>> writer(
          fst::FarWriter<fst::StdArc>::Create(path, fst::FarType::STTABLE));
      CHECK(writer != nullptr);
      for (const auto& entry : rules_) writer->Add(entry.first, *entry.second);
    }
    std::ifstream stream(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(stream)),
                      std::istreambuf_iterator<char>());
    unlink(path.c_str());
    return bytes;
  }

  // Loads the archive into `manager` through a temporary file.
  bool LoadInto(GrmManager* manager) const {
    const std::string path = ::testing::TempDir() + "/grammar_load_" +
                             std::to_string(getpid()) + ".far";
    {
      std::ofstream out(path, std::ios::binary);
      out << Bytes();
    }
    std::unique_ptr<SimpleFileResource> resource(
        SimpleFileResource::Create(path, 0));
    const bool loaded =
        resource != nullptr && manager->LoadArchive(resource.get());
    resource.reset();
    unlink(path.c_str());
    return loaded;
  }

 private:
  std::map<std::string, std::shared_ptr<const fst::Fst<fst::StdArc>>> rules_;
};

}  // namespace grm_archive_testing
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_BASE_GRM_ARCHIVE_TESTUTIL_H_
