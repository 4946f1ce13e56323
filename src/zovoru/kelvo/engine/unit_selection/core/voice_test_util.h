// Helpers of the unit-selection tests: writing through a file resource into
// a string, reading a string through an in-memory resource, complete
// Manhattan cost-function settings, and collecting the engine logger's
// messages.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_VOICE_TEST_UTIL_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_VOICE_TEST_UTIL_H_

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/integral_types.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace zovoru {
namespace kelvo {
namespace testing_util {

// Runs `write` on a file opened for writing and returns the bytes written.
inline std::string WriteToString(
    const std::function<void(tts::FileResource*)>& write) {
  static int serial = 0;
  const std::string path =
      ::testing::TempDir() + "/written_" + std::to_string(++serial);
  {
    std::unique_ptr<tts::FileResource> file(
        tts::SimpleFileResource::Create(path, 1));
    EXPECT_NE(nullptr, file);
    if (file == nullptr) return "";
    write(file.get());
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::remove(path.c_str());
  return bytes.str();
}

// An in-memory resource over a copy of `bytes` at an 8-byte aligned address
// (offset by `skew` bytes to test unaligned records).
class MemoryBytes {
 public:
  explicit MemoryBytes(const std::string& bytes, int skew = 0)
      : buffer_(new uint64[bytes.size() / 8 + 2]()) {
    char* start = reinterpret_cast<char*>(buffer_.get()) + skew;
    if (!bytes.empty()) std::memcpy(start, bytes.data(), bytes.size());
    file_.reset(new tts::MemoryFileResourceImpl<tts::SimpleFileResource>(
        start, static_cast<int64>(bytes.size())));
  }
  tts::FileResource* file() { return file_.get(); }

 private:
  std::unique_ptr<uint64[]> buffer_;
  std::unique_ptr<tts::FileResource> file_;
};

// A version-1 composite audio file (PCM16 at 16 kHz) holding, per name, a
// recording of four samples with two pitch marks.
inline std::string CompositeAudioBytes(const std::vector<std::string>& names) {
  auto put = [](uint32 value, std::string* out) {
    for (int i = 0; i < 4; ++i)
      out->push_back(static_cast<char>(value >> (8 * i)));
  };
  std::string header("\0\0\0\1", 4);
  put(0x0BA1DCE0, &header);
  put(static_cast<uint32>(names.size()), &header);
  const uint32 start = static_cast<uint32>(header.size() + 44 * names.size());
  std::string table, data;
  for (const std::string& name : names) {
    std::string field = name;
    field.resize(32, '\0');
    table += field;
    const uint32 wave = start + static_cast<uint32>(data.size());
    data += std::string(8, '\1');
    const uint32 pm = start + static_cast<uint32>(data.size());
    put(0, &data);
    put(2, &data);
    const uint32 vuv = start + static_cast<uint32>(data.size());
    data += std::string("\1\1", 2);
    put(wave, &table);
    put(pm, &table);
    put(vuv, &table);
  }
  return header + table + data;
}

// The table-driven target models of a Manhattan cost-function set: the
// phone-position table and the fourteen substitution tables.
inline constexpr const char* kManhattanTables[] = {
    "joint+segment+this+phon_pos", "left+segment+this+phrasing",
    "right+segment+this+phrasing", "left+segment+prev+tar_height",
    "right+segment+next+height",   "left+segment+prev+tar_vpos",
    "right+segment+next+vpos",     "left+segment+prev+tar_rounding",
    "right+segment+next+rounding", "left+segment+prev+voicing",
    "right+segment+next+voicing",  "left+segment+prev+poa",
    "right+segment+next+poa",      "left+segment+prev+manner",
    "right+segment+next+manner",
};

// The five mismatch models of a Manhattan cost-function set.
inline constexpr const char* kManhattanScales[] = {
    "left+segment+this+stress", "left+segment+this+word_type",
    "right+segment+this+stress", "right+segment+this+word_type",
    "right+segment+this+sonorant_pollution"};

// The settings of a complete Manhattan cost-function set as tree-map text
// ("key value ;" entries): the join settings, the phone-position table, the
// five mismatch scales, the fourteen substitution tables (scale 1, default
// cost 1) and the prosody settings with unit scoring on. Entries whose key
// is `omit` or lies below it are left out.
inline std::string ManhattanSettings(const std::string& omit = "") {
  std::vector<std::string> keys = {
      "join_function.join_add",
      "join_function.unit.f0.scale",
      "join_function.unit.mfc.scale",
      "join_function.unit.htkz.scale",
      "join_function.unit.f0.sub.f0",
      "join_function.unit.f0.sub.obstruent_f0",
      "join_function.unit.mfc.sub.mfc",
      "join_function.unit.mfc.sub.obstruent_mfc",
      "join_function.unit.duration.scale",
  };
  for (const char* table : kManhattanTables) {
    keys.push_back(std::string("target_function.model.") + table + ".scale");
    keys.push_back(std::string("target_function.model.") + table +
                   ".sub.default");
  }
  for (const char* scale : kManhattanScales) {
    keys.push_back(std::string("target_function.model.") + scale + ".scale");
  }
  for (const char* name : {"f0", "vowel_f0", "sonorant_f0", "threshold_df0",
                           "dur", "vowel_dur", "threshold_ddur"}) {
    keys.push_back(std::string("target_function.unit.") + name + ".scale");
  }
  std::string text = "unit_scoring true ;";
  for (const std::string& key : keys) {
    if (!omit.empty() &&
        (key == omit || key.compare(0, omit.size() + 1, omit + ".") == 0)) {
      continue;
    }
    text += " " + key + " 1 ;";
  }
  return text;
}

// Collects the Kelvo logger's messages while it lives.
class LogCapture {
 public:
  LogCapture() {
    text().clear();
    SetLogCallback([](int, const char*, const char* message) {
      text() += std::string(message) + "\n";
    });
  }
  ~LogCapture() { SetLogCallback(nullptr); }
  const std::string& messages() const { return text(); }

 private:
  static std::string& text() {
    static std::string* messages = new std::string;
    return *messages;
  }
};

}  // namespace testing_util
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_VOICE_TEST_UTIL_H_
