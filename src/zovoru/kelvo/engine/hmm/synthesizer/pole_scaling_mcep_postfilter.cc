/*
 * Reads per-state scale factors from a text file, spreads them over the frames of an utterance and
 * uses them to scale mel-cepstral coefficients. LoadScaleFile feeds each line to ParseScaleLine,
 * which stores values under a model key and state index. Apply looks the keys up through ModelKey
 * and leaves one factor per frame in the stream's side tracks. ScaleFrame takes such an entry,
 * smooths it over time and scales the coefficients of one frame.
 */
#include "zovoru/kelvo/engine/hmm/synthesizer/pole_scaling_mcep_postfilter.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "zovoru/kelvo/engine/common/core/file_utils.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

// Offsets by coefficient index, added before the scaling and taken off after it. Entry 0 is not
// read, since ScaleFrame starts at coefficient 1.
const float kDeemphasis[PoleScalingMcepPostfilter::kMaxCoefficients] = {
    -1.1891177f,     -1.3248258f,    -0.3211548f,    -0.27162585f,
    -0.15979213f,    -0.123912126f,  -0.09054668f,   -0.071263686f,
    -0.05603929f,    -0.045214344f,  -0.036766116f,  -0.030263232f,
    -0.02509312f,    -0.02096144f,   -0.017610505f,  -0.014872612f,
    -0.012615868f,   -0.010743755f,  -0.009181129f,  -0.007870106f,
    -0.006765016f,   -0.0058296784f, -0.0050350768f, -0.0043577864f,
    -0.0037787438f,  -0.0032823405f, -0.0028557174f, -0.0024882257f,
    -0.002171003f,   -0.0018966423f, -0.0016589264f, -0.0014526186f,
    -0.0012732928f,  -0.0011171957f, -0.000981136f,  -0.00086239266f,
    -0.00075863965f, -0.0006678843f, -0.0005884158f, -0.00037853065f};

bool IsNanOrInf(const std::string& text) {
  return text == "nan" || text == "inf";
}

}  // namespace

// The key starts at column 7 and ends at a blank followed by '-', so dashes inside it survive.
// "{scale a-b+c -s2}=0.1,0.2" stores 0.1 and 0.2 in row 2 of "a-b+c". Lines of another shape are
// skipped silently.
void ParseScaleLine(const std::string& line, PoleScaleTable* table) {
  if (line.size() < 8 || line[0] != '{') return;
  const size_t n = line.size();
  size_t i = 7;
  std::string key;
  while (i < n && !(line[i] == ' ' && i + 1 < n && line[i + 1] == '-')) {
    key += line[i++];
  }
  if (i >= n) return;
  i += 3;  // the blank, the '-' and the character after them
  std::string index_text;
  while (i < n && line[i] != '}') index_text += line[i++];
  if (i >= n) return;
  size_t values_at = std::string::npos;
  for (size_t j = i; j + 1 < n; ++j) {
    if (line[j] == '}' && line[j + 1] == '=') {
      values_at = j + 2;
      break;
    }
  }
  if (values_at == std::string::npos) return;
  std::string values;
  for (size_t j = values_at; j < n; ++j) {
    const char ch = line[j];
    if (ch == ' ' || ch == '\n' || ch == '\r') break;
    values += ch;
  }
  const long index = std::strtol(index_text.c_str(), nullptr, 10);
  if (index < 0) return;
  // Bounds the row count a single line can ask for.
  if (index > 100000) {
    KELVO_LOG_ERROR("Scale index %s out of range for %s", index_text.c_str(),
                    key.c_str());
    return;
  }
  if (IsNanOrInf(values)) {
    KELVO_LOG_ERROR("Invalid value (%s) in %s %s ", values.c_str(), key.c_str(),
                    index_text.c_str());
    values = "0.0";
  }
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start <= values.size()) {
    size_t comma = values.find(',', start);
    if (comma == std::string::npos) comma = values.size();
    // Empty pieces are dropped and later values move up: "1,,2" gives two values.
    if (comma > start) pieces.push_back(values.substr(start, comma - start));
    start = comma + 1;
  }
  if (pieces.empty()) return;
  std::vector<std::vector<float>>& rows = (*table)[key];
  // Rows below the index that no line has filled stay empty, which Apply reads as factor 0.
  if (rows.size() < static_cast<size_t>(index) + 1) rows.resize(index + 1);
  std::vector<float>& row = rows[index];
  // A row never shrinks. A second line for the same key and index overwrites the leading values
  // and leaves any beyond them.
  if (row.size() < pieces.size()) row.resize(pieces.size(), 0.0f);
  for (size_t j = 0; j < pieces.size(); ++j) {
    float value = 0.0f;
    if (IsNanOrInf(pieces[j])) {
      // A bad value becomes 0 in every row, but is reported just for index 2.
      if (index == 2) {
        KELVO_LOG_ERROR("Invalid value (%s) in %s %s ", pieces[j].c_str(),
                        key.c_str(), index_text.c_str());
      }
    } else {
      value = static_cast<float>(std::strtod(pieces[j].c_str(), nullptr));
    }
    row[j] = value;
  }
}

bool LoadScaleFile(PoleScaleTable* table, const std::string& path) {
  std::unique_ptr<tts::SimpleFileResource> file(
      tts::SimpleFileResource::Create(path, 0));
  if (file == nullptr) {
    KELVO_LOG_ERROR("failed to open scale file %s for reading", path.c_str());
    return false;
  }
  // Lines that do not parse are no error, so a file without usable lines still loads and leaves
  // the table as it was.
  while (!file->Eof()) {
    const std::string line = ReadLine(file.get());
    ParseScaleLine(line, table);
  }
  return true;
}

std::string ModelKey(const std::string& model_name,
                     std::string* central_phone) {
  size_t end = model_name.find('=');
  if (end == std::string::npos) end = model_name.size();
  // Drops the first character and everything from '=' on: "^a-b+c=d" gives "a-b+c", with central
  // phone "b". A name without '-' leaves the phone empty.
  const std::string key =
      model_name.size() > 1 && end > 1 ? model_name.substr(1, end - 1) : "";
  if (central_phone != nullptr) {
    central_phone->clear();
    const size_t dash = key.find('-');
    if (dash != std::string::npos) {
      for (size_t i = dash + 1; i < key.size() && key[i] != '+'; ++i) {
        if (key[i] != '-') *central_phone += key[i];
      }
    }
  }
  return key;
}

void PoleScalingMcepPostfilter::Apply(const PoleScaleTable& table,
                                      const std::vector<Model*>& models,
                                      MlParameterStream* stream) {
  std::vector<std::vector<float>>& list = stream->side_tracks;
  size_t t = 0;
  static const std::vector<std::vector<float>> kNoRows;
  for (const Model* model : models) {
    if (model == nullptr) continue;
    std::string phone;
    const std::string key = ModelKey(model->name(), &phone);
    // Silences and unknown models fall back to no rows and so to factor 0, which ScaleFrame turns
    // into a gain of 1 once its history is zero as well.
    const std::vector<std::vector<float>>* rows = &kNoRows;
    if (phone != "sil") {
      auto found = table.find(key);
      if (found == table.end()) {
        KELVO_LOG_ERROR("No scale coefficients found for model '%s'",
                        key.c_str());
      } else {
        rows = &found->second;
      }
    }
    const std::vector<Model::State>& states = model->states();
    for (size_t s = 0; s < states.size(); ++s) {
      const size_t d = states[s].duration;
      if (d == 0) continue;
      const float factor =
          s < rows->size() && !(*rows)[s].empty() ? (*rows)[s][0] : 0.0f;
      // Grown as frames are reached, so the list ends up covering at least the total of all
      // durations.
      if (list.size() < t + d) list.resize(t + d);
      for (size_t i = t; i < t + d; ++i) {
        // Only an empty entry takes the new factor; one that already has values keeps its first.
        // ArmPoleScaling clears the list beforehand, so there every frame gets its factor here.
        if (list[i].empty()) {
          list[i].push_back(factor);
        } else if (list[i].size() > 1) {
          list[i].resize(1);
        }
      }
      t += d;
    }
  }
}

void PoleScalingMcepPostfilter::ScaleFrame(int n,
                                           const std::vector<float>& entry,
                                           float* c,
                                           std::vector<float>* history) const {
  if (history->size() < 2) history->resize(2, 0.0f);
  const float f = entry.empty() ? 0.0f : entry[0];
  // A three-point smoother centred on the previous frame, so the result lags by one frame. Factors
  // 0, 1, 1, 1 from a zero history give 0, 0.15, 0.85 and 1. The caller owns the history and must
  // pass the same one for consecutive frames.
  const float s =
      static_cast<float>(0.15 * f + 0.7 * (*history)[1] + 0.15 * (*history)[0]);
  (*history)[0] = (*history)[1];
  (*history)[1] = f;
  // Returns after the history update, so smoothing carries on through frames that are not scaled.
  // The limit on n also keeps the index into kDeemphasis in range.
  if (c == nullptr || n > kMaxCoefficients || apply_hp_filter_) return;
  const bool deemphasis = do_deemphasis_ && n > 1;
  for (int k = 1; k < n; ++k) {
    // The gain grows with the coefficient index: k = 10, over-emphasis 0.02 and s = 0.5 give
    // exp(0.1), about 1.105. Coefficient 0 is left unchanged.
    const float exponent = static_cast<float>(k) * scale_over_emphasis_ * s;
    const float r = static_cast<float>(std::exp(static_cast<double>(exponent)));
    // The offset is scaled together with the coefficient and then removed unscaled, giving (c + d)
    // * r - d; with r = 1 the coefficient comes back unchanged apart from rounding.
    if (deemphasis) c[k] += kDeemphasis[k];
    c[k] *= r;
    if (deemphasis) c[k] -= kDeemphasis[k];
  }
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
