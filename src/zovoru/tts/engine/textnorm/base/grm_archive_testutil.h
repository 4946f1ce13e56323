// Grammar archives for the tests of the normalization steps and stages,
// built with OpenFst: byte rules, their unions and closures, a PDT
// parenthesis pair, written with OpenFst's archive writer; compact rules
// stored in no bits, and raw entries added to an archive's bytes.
//
//   GrammarArchive archive;
//   archive.Add("REWRITE", Closure(Union({Cross("a", "b"), Copy("c")})));
//   std::string bytes = archive.Bytes();      // for the host's file table
//   GrmManager grammar; archive.LoadInto(&grammar);
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_BASE_GRM_ARCHIVE_TESTUTIL_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_BASE_GRM_ARCHIVE_TESTUTIL_H_

#include <unistd.h>

#include <cstring>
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
#include "zovoru/portable/grm/grammar_compact_fst.h"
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

// The bytes of a rule that accepts nothing, in the compact grammar type
// "compact_low_order_label_densifying_1124_shrunk_array": `states` states,
// none final, the first with `loops` copies of the self-loop a:a (the
// others without arcs). Every field of its elements is one repeated value
// and takes no bits; so do the offsets when there are no loops. The file
// is of the same few hundred bytes for any counts. With `sorted_known`
// false its header leaves the order of its arcs unknown.
inline std::string NoBitsRuleBytes(uint32 states, uint32 loops,
                                   bool sorted_known = true) {
  using Compact = nlp_fst::grm_utils::internal::GrammarCompactFst<fst::StdArc,
                                                                  uint8, uint8>;
  // A rule of the same form with two states and two loops at most, whose
  // header (properties included) and compactor block serve for any counts.
  Fst small;
  small.SetStart(small.AddState());
  if (states > 1) small.AddState();
  for (uint32 i = 0; i < loops && i < 2; ++i) {
    small.AddArc(0, fst::StdArc('a', 'a', 0, 0));
  }
  const std::unique_ptr<Compact> owned(nlp_fst::MakeCompactFst<Compact>(
      small, Compact::Compactor::ArcCompactor::FromFst(small)));
  const Compact& compact = *owned;
  std::ostringstream written;
  CHECK(compact.Write(written, fst::FstWriteOptions("small")));
  std::istringstream read(written.str());
  fst::FstHeader hdr;
  CHECK(hdr.Read(read, "small"));
  hdr.SetNumStates(states);
  hdr.SetNumArcs(loops);
  if (!sorted_known) {
    hdr.SetProperties(hdr.Properties() &
                      ~(fst::kILabelSorted | fst::kNotILabelSorted |
                        fst::kOLabelSorted | fst::kNotOLabelSorted));
  }
  std::ostringstream bytes;
  CHECK(hdr.Write(bytes, "rule"));
  CHECK(compact.GetCompactor()->GetArcCompactor()->Write(bytes));
  // The offsets: 0 for the first state, `loops` for every later bound.
  // Offsets that are all 0 take no bits, stored alike for any count.
  std::vector<uint32> offsets(loops > 0 ? states + 1 : 1, loops);
  offsets[0] = 0;
  ShrunkArray region;
  nlp_fst::BuildShrunkArrayRegion(&region, offsets.data(), offsets.size());
  CHECK(nlp_fst::WriteShrunkArrayRegion(region, bytes,
                                        fst::FstWriteOptions("rule")));
  // The four field regions of the small rule, which hold its elements in
  // no bits, as they are (the same bytes for any count).
  std::ostringstream store;
  CHECK(compact.GetCompactor()->GetCompactStore()->Write(
      store, fst::FstWriteOptions("small")));
  const std::string store_bytes = store.str();
  uint64 offsets_length = 0;
  std::memcpy(&offsets_length, store_bytes.data(), 8);
  bytes << store_bytes.substr(24 + offsets_length);
  return bytes.str();
}

// The archive `archive` (an STTable archive's bytes) with the entries
// (key, FST bytes) added after its own, in that order.
inline std::string WithEntries(
    const std::string& archive,
    const std::vector<std::pair<std::string, std::string>>& entries) {
  int64 count = 0;
  CHECK_GE(archive.size(), 16u);
  std::memcpy(&count, archive.data() + archive.size() - 8, 8);
  const size_t table = archive.size() - 8 - 8 * count;
  std::string bytes = archive.substr(0, table);
  std::string positions = archive.substr(table, 8 * count);
  for (const auto& entry : entries) {
    const int64 position = bytes.size();
    positions.append(reinterpret_cast<const char*>(&position), 8);
    const int32 key_length = entry.first.size();
    bytes.append(reinterpret_cast<const char*>(&key_length), 4);
    bytes += entry.first + entry.second;
  }
  count += entries.size();
  bytes += positions;
  bytes.append(reinterpret_cast<const char*>(&count), 8);
  return bytes;
}

}  // namespace grm_archive_testing
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_BASE_GRM_ARCHIVE_TESTUTIL_H_
