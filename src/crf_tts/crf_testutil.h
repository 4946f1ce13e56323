// Test helpers of the CRF tagger: models written as text models and
// converted to binary models in the test's temporary directory.
#ifndef CRF_TTS_CRF_TESTUTIL_H_
#define CRF_TTS_CRF_TESTUTIL_H_

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "crf_tts/feature_index.h"
#include "gtest/gtest.h"

namespace crf_tts {
namespace testutil {

// A path in the test's temporary directory.
inline std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "/" + name;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

struct TextModel {
  uint32 xsize = 1;
  std::vector<std::string> tags;
  std::vector<std::string> templates;
  std::vector<std::pair<int, std::string>> features;  // id, string
  std::vector<double> weights;

  std::string Text() const {
    std::ostringstream out;
    out << "version: 100\ncost-factor: 1\nmaxid: " << weights.size()
        << "\nxsize: " << xsize << "\n\n";
    for (const auto& t : tags) out << t << "\n";
    out << "\n";
    for (const auto& t : templates) out << t << "\n";
    out << "\n";
    for (const auto& f : features) out << f.first << " " << f.second << "\n";
    out << "\n";
    out.setf(std::ios::fixed, std::ios::floatfield);
    out.precision(16);
    for (double w : weights) out << w << "\n";
    return out.str();
  }
};

// Writes the text model, converts it with the given cost factor and returns
// the binary model's bytes (empty on failure).
inline std::string ConvertModel(const TextModel& model, double cost_factor,
                                const std::string& name = "model") {
  const std::string text_path = TempPath(name + ".txt");
  const std::string bin_path = TempPath(name + ".bin");
  WriteFile(text_path, model.Text());
  EncoderFeatureIndex index;
  index.setCostFactor(cost_factor);
  if (!index.ConvertTextModel(text_path, bin_path)) {
    ADD_FAILURE() << index.errorText();
    return "";
  }
  return ReadFile(bin_path);
}

// Two tags A and B, one column, templates "U00:%x[0,0]" and "B". Words w0
// and w1 give the node costs 1, 2 (w0) and 0.5, 0.5 (w1); the paths cost 0
// (A to A), 1 (A to B), 0 (B to A) and -1 (B to B). Stored scaled by 1/2
// and read back with cost factor 2, every cost is exact.
inline TextModel WorkedModel() {
  TextModel m;
  m.tags = {"A", "B"};
  m.templates = {"U00:%x[0,0]", "B"};
  m.features = {{4, "B"}, {0, "U00:w0"}, {2, "U00:w1"}};
  m.weights = {0.5, 1.0, 0.25, 0.25, 0.0, 0.5, 0.0, -0.5};
  return m;
}

}  // namespace testutil
}  // namespace crf_tts

#endif  // CRF_TTS_CRF_TESTUTIL_H_
