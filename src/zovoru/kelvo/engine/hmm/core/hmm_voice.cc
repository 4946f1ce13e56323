#include "zovoru/kelvo/engine/hmm/core/hmm_voice.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/file_utils.h"
#include "zovoru/kelvo/engine/common/core/frame_allowance.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/dsp/core/dynamic_range_compression.h"
#include "zovoru/kelvo/engine/hmm/core/io_section_tags.h"
#include "zovoru/kelvo/engine/hmm/core/synthesis_control_params.h"
#include "zovoru/kelvo/engine/synthesizer/voice_info.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

#define HMM_LOG_INFO(format, ...) KELVO_LOG(LogInfo, format, ##__VA_ARGS__)

HmmVoice::~HmmVoice() {
  vocoder_prerequisite_.reset();
  ReleaseSharedData();
}

void HmmVoice::ReleaseSharedData() {
  if (data_owner_) {
    for (auto& entry : gv_models_) delete entry.second;
    for (auto& entry : windows_) delete entry.second;
  }
  gv_models_.clear();
  windows_.clear();
}

void HmmVoice::SetWindow(ModelType type, DynamicWindow* window) {
  auto it = windows_.find(type);
  if (it != windows_.end()) {
    if (data_owner_) delete it->second;
    it->second = window;
  } else {
    windows_[type] = window;
  }
}

void HmmVoice::SetGvModel(ModelType type, GvModel* model) {
  auto it = gv_models_.find(type);
  if (it != gv_models_.end()) {
    if (data_owner_) delete it->second;
    it->second = model;
  } else {
    gv_models_[type] = model;
  }
}

const DynamicWindow* HmmVoice::GetWindow(ModelType type) const {
  auto it = windows_.find(type);
  return it == windows_.end() ? nullptr : it->second;
}

const GvModel* HmmVoice::GetGvModel(ModelType type) const {
  auto it = gv_models_.find(type);
  return it == gv_models_.end() ? nullptr : it->second;
}

bool HmmVoice::Load(const std::string& path, const TreeMap* params) {
  tts::SimpleFileResource file;
  if (!file.Open(path, 0, false)) {
    KELVO_LOG_ERROR("Failed to open \"%s\"", path.c_str());
    return false;
  }
  VoiceInfo info(VoiceInfo::VOICE_TYPE_UNKNOWN);
  if (info.ReadHeader(&file) == VoiceInfo::VOICE_TYPE_UNKNOWN) {
    KELVO_LOG_ERROR("Invalid type. Voice header possibly missing");
    return false;
  }
  if (!Load(&file, params)) {
    LOG(ERROR) << "Error: !(Load(&fr))";
    ::base_logging::ConditionFailedHook();
    return false;
  }
  return true;
}

bool HmmVoice::IsHmmVoiceFile(tts::FileResource* file) {
  VoiceInfo info(VoiceInfo::VOICE_TYPE_UNKNOWN);
  const int type = info.ReadHeader(file);
  return type == VoiceInfo::VOICE_TYPE_HMM ||
         type == VoiceInfo::VOICE_TYPE_COMPRESSED_HMM;
}

bool HmmVoice::CopyRegressionClassMap(const HmmVoice& source) {
  if (this != &source) ReleaseSharedData();
  data_owner_ = false;
  compression_type_ = source.compression_type_;
  voice_type_ = source.voice_type_;
  sample_rate_ = source.sample_rate_;
  frame_period_ = source.frame_period_;
  frequency_warping_ = source.frequency_warping_;
  gamma_stage_ = source.gamma_stage_;
  if (this != &source) {
    windows_ = source.windows_;
    gv_models_ = source.gv_models_;
    model_types_ = source.model_types_;
  }
  checksum_ = source.checksum_;
  f0_gtd_ = source.f0_gtd_;
  has_mixed_excitation_ = source.has_mixed_excitation_;
  has_supra_segmental_ = source.has_supra_segmental_;
  if (this != &source &&
      !regression_class_mapping_.CopyFrom(source.regression_class_mapping_)) {
    KELVO_LOG_ERROR("Failed to copy adaptation regression class mapping!");
    return false;
  }
  return true;
}

bool HmmVoice::Equals(const HmmVoice& other, float tolerance) const {
  if (checksum_ != other.checksum_) {
    KELVO_LOG(LogWarn, "Checksum values differ");
  }
  struct Check {
    bool equal;
    const char* message;
  };
  const Check checks[] = {
      {compression_type_ == other.compression_type_,
       "Compression types differ"},
      {voice_type_ == other.voice_type_, "Voice types differ"},
      {sample_rate_ == other.sample_rate_, "Sample rates differ"},
      {frame_period_ == other.frame_period_, "Frame periods differ"},
      {frequency_warping_ == other.frequency_warping_,
       "Frequency warping factors differ"},
      {gamma_stage_ == other.gamma_stage_, "Gamma stage factors differ"},
      {has_mixed_excitation_ == other.has_mixed_excitation_,
       "Existance of mixed excitation differs"},
      {has_supra_segmental_ == other.has_supra_segmental_,
       "Existance of supra-segmental model differs"},
      {f0_gtd_ == other.f0_gtd_, "F0 GTD flags differ"},
      {data_owner_ == other.data_owner_, "Data owner differs"},
      {model_types_.size() == other.model_types_.size(), "Model types differ"},
  };
  for (const Check& check : checks) {
    if (!check.equal) {
      HMM_LOG_INFO("%s", check.message);
      return false;
    }
  }
  for (size_t i = 0; i < model_types_.size(); ++i) {
    if (model_types_[i] != other.model_types_[i]) {
      HMM_LOG_INFO("Model type %d differs", static_cast<int>(i));
      return false;
    }
  }
  for (const auto& entry : windows_) {
    const DynamicWindow* theirs = other.GetWindow(entry.first);
    if (theirs == nullptr) {
      HMM_LOG_INFO("Dynamic window differs (first)");
      return false;
    }
    if (!DynamicWindowsEqual(*entry.second, *theirs, tolerance)) {
      HMM_LOG_INFO("Dynamic window differs (second)");
      return false;
    }
  }
  for (const auto& entry : gv_models_) {
    const GvModel* theirs = other.GetGvModel(entry.first);
    if (theirs == nullptr) {
      HMM_LOG_INFO("GV models differ (first)");
      return false;
    }
    if (entry.second->dimension() != theirs->dimension()) {
      HMM_LOG_INFO("Different sizes (%d, %d)", entry.second->dimension(),
                   theirs->dimension());
      return false;
    }
    KELVO_LOG(LogDebug, "%d dimensions", entry.second->dimension());
    if (!entry.second->Equals(*theirs, tolerance)) {
      HMM_LOG_INFO("GV models differ (second)");
      return false;
    }
  }
  if (!regression_class_mapping_.Equals(other.regression_class_mapping_)) {
    HMM_LOG_INFO("Adaptation regression class mappings differ!");
    return false;
  }
  return true;
}

namespace {

// The longest frame a voice may have (see LoadVoice).
constexpr double kMaxFrameSeconds = 1.0;
// The shortest: the durations are counted in frames, and the English
// voice's frames of 5 ms (160 samples at 32 kHz) made shorter speak its
// text faster. Measured on both synthesis roads over eight sentences of 1
// to 10 seconds: frames of 21 samples (0.66 ms) and more speak them (with
// the mel-cepstral global variance on, frames of 21 to 48 samples 6 to 12
// dB louder, up to 1 % of the samples clipped: the edge silences keep
// their length in seconds and weigh more in the variance), at 20 samples
// (0.625 ms) and fewer no frame is voiced: a click. Short phrases clip
// more, through the voice's output compressor too: over 26 short phrases
// and 13 sentences on both roads, at rate 1 frames of 21 samples clip up
// to 3.9 % of a short phrase ("Welcome."; "Fine." 3.7 %), of 32 up to 3 %,
// of 48 up to 2.3 %, of 80 none; at rate 2 up to 1.9 % ("Maybe.", frames
// of 32), at rate 4 up to 1.5 % with frames of 21 and none with longer
// ones, and at 0.25 none.
constexpr double kMinFrameSeconds = 0.00065;
// How far from 0 the coefficients of a window after the first may sum, as
// a part of the sum of their magnitudes: windows written with rounded
// decimals ("0.3333 -0.6667 0.3333", a part of 0.00008) speak as the exact
// ones. Measured on both synthesis roads over eight sentences: a delta of a
// delta whose sum is 0.01 (a part of 0.0025) leaves a hole of 10 ms of
// digital silence in one sentence on the embedded road, 0.05 holes in
// every sentence.
constexpr double kWindowSumTolerance = 0.001;

// The text of the setting `key` (in the nested set `group` when not null)
// of `params` as the parameters file writes it, its first 60 bytes;
// `otherwise` when there is none.
std::string SettingText(const TreeMap* params, const char* group,
                        const char* key, const std::string& otherwise) {
  if (params == nullptr) return otherwise;
  const TreeMap* map = params;
  if (group != nullptr) {
    if (!params->Contains(group)) return otherwise;
    const Val* nested = params->Get(group);
    if (nested->type != Val::FEATS) return otherwise;
    map = nested->AsFeats();
  }
  if (!map->Contains(key)) return otherwise;
  const Val* value = map->Get(key);
  if (value->type == Val::FEATS) return otherwise;
  return Val::ToString(*value).substr(0, 60);
}

constexpr int64 kMinInt32 = -2147483648LL;
constexpr int64 kMaxUint32 = 4294967295LL;

// `text` in double quotes as a record shows it: its first 60 bytes.
std::string Written(const std::string& text) {
  return "\"" + text.substr(0, 60) + (text.size() > 60 ? "...\"" : "\"");
}

// The whole of `text` (blanks around it aside) as a decimal integer: digits
// after an optional sign, within the range of int64, and a fraction of
// zeros after them if any.
bool WholeNumber(const std::string& text, int64* value) {
  std::string digits = text;
  StripWhitespace(&digits);
  // A whole number may be written with a fraction of zeros ("160.0").
  const size_t point = digits.find('.');
  if (point != std::string::npos && point > 0 &&
      digits.find_first_not_of('0', point + 1) == std::string::npos) {
    digits.erase(point);
  }
  if (digits.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long read = std::strtoll(digits.c_str(), &end, 10);
  if (errno != 0 || end != digits.c_str() + digits.size()) return false;
  const size_t first = digits[0] == '-' || digits[0] == '+' ? 1 : 0;
  if (first >= digits.size() ||
      !std::isdigit(static_cast<unsigned char>(digits[first]))) {
    return false;
  }
  *value = read;
  return true;
}

// The whole of `text` (blanks around it aside) as a number of a float's
// range, in decimal or exponent form ("nan" and "inf" read as themselves,
// which the checks refuse).
bool DecimalNumber(const std::string& text, float* value) {
  std::string number = text;
  StripWhitespace(&number);
  if (number.empty()) return false;
  char* end = nullptr;
  const double read = std::strtod(number.c_str(), &end);
  if (end != number.c_str() + number.size()) return false;
  *value = static_cast<float>(read);
  return true;
}

// Reads one token at the file's position and moves back to that position;
// the token.
std::string PeekToken(tts::FileResource* file) {
  const int64 position = file->Tell();
  const std::string token = ReadToken(file);
  file->Seek(0, position);
  return token;
}

// The sections of the header's DSP block, in the order they are written.
const char* const kDspSections[] = {kSectionVoiceType,   kSectionSampleRate,
                                    kSectionFramePeriod, kSectionFreqWarping,
                                    kSectionGammaStage,  kSectionBoxCoxLambda};

// What the header holds where `due` (the text naming what is due there:
// "its <SAMPLE-RATE> section") is due, the token `found` coming there
// instead: a section read already (`read`), another section, the end of
// its block, or anything else.
std::string HeaderFault(const std::string& due, const std::string& found,
                        const std::vector<std::string>& read,
                        const std::string& block_end) {
  if (std::find(read.begin(), read.end(), found) != read.end()) {
    return "header repeats its " + found + " section";
  }
  if (!block_end.empty() && found == block_end) {
    return "header's " + OpeningTag(kSectionDsp) + " block ends where " + due +
           " is due (missing)";
  }
  for (const char* name : kDspSections) {
    if (found == OpeningTag(name)) {
      return "header holds its " + found + " section where " + due +
             " is due (missing or out of order)";
    }
  }
  const std::string shown = found.empty() ? "nothing" : "\"" + found + "\"";
  return "header holds " + shown.substr(0, 60) + " where " + due + " is due";
}

}  // namespace

bool HmmVoice::LoadHeader(tts::FileResource* file) {
  int64 position = file->Tell();
  if (ReadToken(file) == OpeningTag(kSectionCompression)) {
    const std::string line = ReadLine(file);
    int64 kind = -1;
    if (!WholeNumber(line, &kind) || kind < 0 ||
        kind > COMPRESSION_LOSSLESS_BINARY) {
      KELVO_LOG_ERROR("Invalid compression type");
      Refuse(RefusedFile(file->path()) + "compression (" +
             OpeningTag(kSectionCompression) + ") is " + Written(line) +
             ", and may be from 0 to " +
             std::to_string(COMPRESSION_LOSSLESS_BINARY));
      return false;
    }
    if (ReadToken(file) != ClosingTag(kSectionCompression)) {
      KELVO_LOG_ERROR("Compression section not terminated correctly");
      Refuse(RefusedFile(file->path()) + "header's " +
             OpeningTag(kSectionCompression) + " section does not end in " +
             ClosingTag(kSectionCompression));
      return false;
    }
    if (static_cast<int32>(kind) != compression_type_) {
      KELVO_LOG_ERROR("Trying to load voice of wrong compression type.");
      Refuse(RefusedFile(file->path()) + "compression (" +
             OpeningTag(kSectionCompression) + ") is " + std::to_string(kind) +
             ", and its file header's kind of voice stores " +
             std::to_string(compression_type_));
      return false;
    }
  } else {
    file->Seek(0, position);
  }
  for (const char* name :
       {kSectionChecksum, kSectionDescription, kSectionTimestamp}) {
    if (PeekToken(file) != OpeningTag(name)) continue;
    std::string text;
    if (!ReadSection(file, name, &text, true)) {
      Refuse(RefusedFile(file->path()) + "header's " + OpeningTag(name) +
             " section does not end in " + ClosingTag(name));
      return false;
    }
    if (std::string(name) == kSectionChecksum) {
      checksum_ = static_cast<int32>(static_cast<uint32>(StringToInt64(text)));
    }
  }
  if (!LoadDsp(file)) return false;
  BuildStreamList();
  return true;
}

bool HmmVoice::LoadDsp(tts::FileResource* file) {
  const std::string found = PeekToken(file);
  if (ReadToken(file) != OpeningTag(kSectionDsp)) {
    KELVO_LOG_ERROR("Opening tag \"%s\" not found", kSectionDsp);
    // The sections before the block come once each, in their order.
    for (const char* name : {kSectionCompression, kSectionChecksum,
                             kSectionDescription, kSectionTimestamp}) {
      if (found == OpeningTag(name)) {
        Refuse(RefusedFile(file->path()) + "header holds its " + found +
               " section where its " + OpeningTag(kSectionDsp) +
               " block is due (repeated or out of order)");
        return false;
      }
    }
    Refuse(RefusedFile(file->path()) +
           HeaderFault("its " + OpeningTag(kSectionDsp) + " block", found, {},
                       ""));
    return false;
  }
  // Each section of the block as it comes: the first four are due in their
  // order, the gamma stage and the Box-Cox lambda may be left out.
  std::vector<std::string> read;
  const std::string block_end = ClosingTag(kSectionDsp);
  bool refused = false;
  auto section = [&](const char* name, bool required, std::string* text,
                     bool report_missing = true) {
    const std::string next = PeekToken(file);
    if (next != OpeningTag(name)) {
      if (report_missing) {
        KELVO_LOG_ERROR("Opening tag \"%s\" not found", name);
      }
      if (required) {
        Refuse(RefusedFile(file->path()) +
               HeaderFault("its " + OpeningTag(name) + " section", next, read,
                           block_end));
        refused = true;
      }
      return false;
    }
    if (!ReadSection(file, name, text, true)) {
      Refuse(RefusedFile(file->path()) + "header's " + OpeningTag(name) +
             " section does not end in " + ClosingTag(name));
      refused = true;
      return false;
    }
    read.push_back(OpeningTag(name));
    return true;
  };
  std::string text;
  if (!section(kSectionVoiceType, true, &text)) return false;
  const std::string type_text = text;
  voice_type_ = VoiceTypeFromName(type_text);
  if (voice_type_ == kVoiceTypeUnknown) {
    KELVO_LOG_ERROR("Unknown voice type: \"%s\"", type_text.c_str());
    Refuse(RefusedFile(file->path()) + "voice type (" +
           OpeningTag(kSectionVoiceType) + ") is " +
           QuoteString(type_text).substr(0, 60) + ", and may be from 0 to " +
           std::to_string(kVoiceTypeUnknown - 1));
    return false;
  }
  // Each number is read whole: a text that is not one is refused as it is
  // written, never read as the number it starts with.
  auto whole = [&](const char* name, const char* what, int32* field) {
    int64 value = 0;
    if (!WholeNumber(text, &value) || value < kMinInt32 || value > kMaxUint32) {
      Refuse(RefusedFile(file->path()) + what + " (" + OpeningTag(name) +
             ") is " + Written(text) + ", not a whole number");
      return false;
    }
    // Values written unsigned with the top bit set come back modulo 2^32.
    *field = static_cast<int32>(static_cast<uint32>(value));
    return true;
  };
  if (!section(kSectionSampleRate, true, &text)) return false;
  if (!whole(kSectionSampleRate, "sample rate", &sample_rate_)) return false;
  if (!section(kSectionFramePeriod, true, &text)) return false;
  if (!whole(kSectionFramePeriod, "frame period", &frame_period_)) {
    return false;
  }
  if (!section(kSectionFreqWarping, true, &text)) return false;
  if (!DecimalNumber(text, &frequency_warping_)) {
    Refuse(RefusedFile(file->path()) + "frequency warping (" +
           OpeningTag(kSectionFreqWarping) + ") is " + Written(text) +
           ", not a number");
    return false;
  }
  // The all-pass constant of the warping: towards 1 every frequency maps to
  // the same one, and the filters make nothing (the bound measured, see
  // kMaxAllPassConstant).
  if (!(frequency_warping_ >= 0.0f &&
        frequency_warping_ <= kMaxAllPassConstant)) {
    KELVO_LOG_ERROR("Invalid frequency warping factor: %f", frequency_warping_);
    std::string written = text;
    StripWhitespace(&written);
    Refuse(RefusedFile(file->path()) + "frequency warping (" +
           OpeningTag(kSectionFreqWarping) + ") is " + written.substr(0, 60) +
           ", and may be from 0 to 0.9996");
    return false;
  }
  // A section that does not end is refused; one left out leaves its value.
  if (section(kSectionGammaStage, false, &text) &&
      !whole(kSectionGammaStage, "gamma stage", &gamma_stage_)) {
    return false;
  }
  if (refused) return false;
  section(kSectionBoxCoxLambda, false, &text, false);
  if (refused) return false;
  const std::string end = PeekToken(file);
  if (ReadToken(file) != block_end) {
    KELVO_LOG_ERROR("Closing tag \"%s\" not found", kSectionDsp);
    Refuse(RefusedFile(file->path()) +
           HeaderFault("the end of its " + OpeningTag(kSectionDsp) +
                           " block (" + block_end + ")",
                       end, read, block_end));
    return false;
  }
  return true;
}

void HmmVoice::BuildStreamList() {
  model_types_.clear();
  has_mixed_excitation_ = false;
  has_supra_segmental_ = false;
  f0_gtd_ = false;
  model_types_.push_back(MODEL_TYPE_MCP);
  if (voice_type_ != 0) {
    has_mixed_excitation_ = true;
    model_types_.push_back(MODEL_TYPE_ME);
    if (voice_type_ == 8) f0_gtd_ = true;
  }
  model_types_.push_back(MODEL_TYPE_LF0);
  model_types_.push_back(MODEL_TYPE_DUR);
  if (voice_type_ == 11) {
    has_supra_segmental_ = true;
    model_types_.push_back(MODEL_TYPE_SUPRA_SEGMENTAL);
  }
}

bool HmmVoice::SaveHeader(tts::FileResource* file) const {
  WriteSection(file, kSectionCompression,
               static_cast<uint32>(compression_type_));
  WriteSection(file, kSectionChecksum, static_cast<uint32>(checksum_));
  WriteTag(file, OpeningTag(kSectionDsp));
  WriteSection(file, kSectionVoiceType, static_cast<uint32>(voice_type_));
  WriteSection(file, kSectionSampleRate, static_cast<uint32>(sample_rate_));
  WriteSection(file, kSectionFramePeriod, static_cast<uint32>(frame_period_));
  WriteSection(file, kSectionFreqWarping, frequency_warping_);
  WriteSection(file, kSectionGammaStage, static_cast<uint32>(gamma_stage_));
  WriteTag(file, ClosingTag(kSectionDsp));
  return true;
}

namespace {

bool HasWindow(ModelType type) {
  return type != MODEL_TYPE_DUR && type != MODEL_TYPE_SUPRA_SEGMENTAL;
}

// Whether windows `a` and `b` of `window` have the same widths and
// coefficients.
bool SameWindow(const DynamicWindow& window, int32 a, int32 b) {
  if (window.left_width(a) != window.left_width(b) ||
      window.right_width(a) != window.right_width(b)) {
    return false;
  }
  for (int32 j = window.left_width(a); j <= window.right_width(a); ++j) {
    if (window.coefficient(a, j) != window.coefficient(b, j)) return false;
  }
  return true;
}

}  // namespace

bool HmmVoice::LoadWindows(tts::FileResource* file) {
  if (ReadToken(file) != OpeningTag(kSectionWindowCoeffs)) {
    KELVO_LOG_ERROR("Opening tag \"%s\" not found", kSectionWindowCoeffs);
    return false;
  }
  for (ModelType type : model_types_) {
    if (!HasWindow(type)) continue;
    const std::string name = ModelTypeName(type);
    std::string text;
    if (!ReadSection(file, name, &text, true)) {
      KELVO_LOG_ERROR("Failed to load dynamic window for \"%s\"", name.c_str());
      return false;
    }
    std::string error;
    bool past_bounds = false;
    DynamicWindow* window = NewDynamicWindow(text, &error, &past_bounds);
    if (window != nullptr && window->count == 0) {
      // Every stream's parameters are generated over its static window at
      // least.
      delete window;
      window = nullptr;
      error = "it holds no window";
    }
    if (window == nullptr && !past_bounds) {
      KELVO_LOG_ERROR(
          "Failed to initialise mixed excitation regression window");
      // Where the engine's records are kept from the page, this one says
      // what the text holds.
      Refuse(RefusedFile(file->path()) + name +
             " windows are invalid: " + error);
      return false;
    }
    if (window == nullptr) {
      // A text of the form that holds more than the engine takes: the
      // record says which bound it passes.
      Refuse(
          "Failed to initialise mixed excitation regression window: the HMM "
          "voice file \"" +
          Clipped(file->path()) + "\" is refused: its " + name +
          " windows are invalid: " + error + " (at most " +
          std::to_string(kMaxDynamicWindows) + " windows of " +
          std::to_string(kMaxDynamicWindowWidth) + " coefficients)");
      return false;
    }
    // Each window weighs a dynamic feature of its own: a window that
    // repeats another adds none, and the stream's values cannot be what the
    // windows say they are.
    std::unique_ptr<DynamicWindow> owned(window);
    for (int32 k = 1; k < window->count; ++k) {
      for (int32 i = 0; i < k; ++i) {
        if (!SameWindow(*window, i, k)) continue;
        Refuse(RefusedFile(file->path()) + name + " windows (" +
               OpeningTag(kSectionWindowCoeffs) + " " + OpeningTag(name) +
               ") are invalid: window " + std::to_string(k + 1) +
               " repeats window " + std::to_string(i + 1) +
               ", and each window is due a dynamic feature of its own");
        return false;
      }
    }
    // The windows after the first weigh how the values change from frame
    // to frame: a difference of frames, whose coefficients sum to 0. One
    // whose coefficients do not mixes a multiple of the static values into
    // its feature, which the models' means of that feature (about 0) then
    // pull towards 0: the spectrum or the pitch falls silent.
    for (int32 k = 1; k < window->count; ++k) {
      double sum = 0.0;
      double magnitude = 0.0;
      for (int32 j = window->left_width(k); j <= window->right_width(k); ++j) {
        sum += window->coefficient(k, j);
        magnitude += std::fabs(window->coefficient(k, j));
      }
      if (std::fabs(sum) <= kWindowSumTolerance * magnitude) continue;
      Refuse(RefusedFile(file->path()) + name + " windows (" +
             OpeningTag(kSectionWindowCoeffs) + " " + OpeningTag(name) +
             ") are invalid: window " + std::to_string(k + 1) +
             " has coefficients that sum to " + ToString(sum, 6) +
             ", and each window after the first is a difference of frames, "
             "whose coefficients sum to 0");
      return false;
    }
    SetWindow(type, owned.release());
  }
  if (ReadToken(file) != ClosingTag(kSectionWindowCoeffs)) {
    KELVO_LOG_ERROR("Closing tag \"%s\" not found", kSectionWindowCoeffs);
    return false;
  }
  return true;
}

bool HmmVoice::SaveWindows(tts::FileResource* file) const {
  WriteTag(file, OpeningTag(kSectionWindowCoeffs));
  for (ModelType type : model_types_) {
    if (!HasWindow(type)) continue;
    const DynamicWindow* window = GetWindow(type);
    if (window == nullptr) return false;
    const std::string name = ModelTypeName(type);
    WriteTag(file, OpeningTag(name));
    WriteDynamicWindow(*window, file);
    WriteTag(file, ClosingTag(name));
  }
  WriteTag(file, ClosingTag(kSectionWindowCoeffs));
  return true;
}

bool HmmVoice::LoadGlobalVariance(tts::FileResource* file) {
  const int64 position = file->Tell();
  if (ReadToken(file) != OpeningTag(kSectionGlobalVariance)) {
    file->Seek(0, position);
    return true;
  }
  for (ModelType type : model_types_) {
    if (type == MODEL_TYPE_DUR) continue;
    const std::string name = ModelTypeName(type);
    if (ReadToken(file) != OpeningTag(name)) {
      KELVO_LOG_ERROR("[GV] Opening tag \"%s\" not found", name.c_str());
      Refuse(RefusedFile(file->path()) + "global variance (" +
             OpeningTag(kSectionGlobalVariance) + ") holds no " +
             OpeningTag(name) + " section where it is due");
      return false;
    }
    std::unique_ptr<GvModel> model(new GvModel);
    if (!model->Read(file)) {
      KELVO_LOG_ERROR("Failed to load GV model for MCP");
      Refuse(RefusedFile(file->path()) + name + " global variance (" +
             OpeningTag(kSectionGlobalVariance) + " " + OpeningTag(name) +
             ") does not read: its count of dimensions is below 0 or more "
             "than the means and variances the file holds after it");
      return false;
    }
    // The refinement of every utterance's values towards their global
    // variance weighs each dimension by its precision.
    for (int32 d = 0; d < model->dimension(); ++d) {
      const double mean = model->mean()[d];
      const double variance = model->variance()[d];
      // The generators take both as floats, and weigh every step of the
      // refinement by their product: each within a float's range.
      constexpr double kLargest = std::numeric_limits<float>::max();
      if (std::isfinite(mean) && std::isfinite(variance) && variance > 0.0 &&
          std::fabs(mean) <= kLargest && variance <= kLargest &&
          std::fabs(mean) * variance <= kLargest) {
        continue;
      }
      char values[64];
      snprintf(values, sizeof(values), "the mean %g and the variance %g", mean,
               variance);
      Refuse(RefusedFile(file->path()) + name + " global variance (" +
             OpeningTag(kSectionGlobalVariance) + " " + OpeningTag(name) +
             ") holds, at dimension " + std::to_string(d) + ", " + values +
             ": a finite mean and a variance above 0 are due, each and their "
             "product within a float's range");
      return false;
    }
    SetGvModel(type, model.release());
    if (ReadToken(file) != ClosingTag(name)) {
      KELVO_LOG_ERROR("[GV] Closing tag \"%s\" not found", name.c_str());
      Refuse(RefusedFile(file->path()) + name + " global variance (" +
             OpeningTag(kSectionGlobalVariance) + " " + OpeningTag(name) +
             ") does not end in " + ClosingTag(name) +
             " after the means and variances of its count of dimensions");
      return false;
    }
  }
  if (ReadToken(file) != ClosingTag(kSectionGlobalVariance)) {
    KELVO_LOG_ERROR("Closing tag \"%s\" not found", kSectionGlobalVariance);
    return false;
  }
  return true;
}

bool HmmVoice::SaveGlobalVariance(tts::FileResource* file) const {
  bool any = false;
  for (ModelType type : model_types_) {
    if (type != MODEL_TYPE_DUR && GetGvModel(type) != nullptr) any = true;
  }
  if (!any) return true;
  // A section with a stream left out would not load again: refuse it before
  // anything is written.
  for (ModelType type : model_types_) {
    if (type != MODEL_TYPE_DUR && GetGvModel(type) == nullptr) {
      KELVO_LOG_ERROR("Incomplete global variance models: none for \"%s\"",
                      ModelTypeName(type).c_str());
      return false;
    }
  }
  WriteTag(file, OpeningTag(kSectionGlobalVariance));
  for (ModelType type : model_types_) {
    if (type == MODEL_TYPE_DUR) continue;
    const std::string name = ModelTypeName(type);
    WriteTag(file, OpeningTag(name));
    if (!GetGvModel(type)->Write(file)) return false;
    WriteTag(file, ClosingTag(name));
  }
  WriteTag(file, ClosingTag(kSectionGlobalVariance));
  return true;
}

bool HmmVoice::LoadRegressionClassMap(tts::FileResource* file,
                                      std::string* next) {
  *next = ReadToken(file);
  if (*next != OpeningTag(kSectionRegressionClasses)) return true;
  if (!regression_class_mapping_.Load(file)) {
    KELVO_LOG_ERROR("Failed to load adaptation regression class mapping!");
    return false;
  }
  if (ReadToken(file) != ClosingTag(kSectionRegressionClasses)) {
    KELVO_LOG_ERROR("Closing tag \"%s\" not found", kSectionRegressionClasses);
    return false;
  }
  *next = ReadToken(file);
  return true;
}

bool HmmVoice::SaveRegressionClassMap(tts::FileResource* file) const {
  if (regression_class_mapping_.Size() == 0) return true;
  WriteTag(file, OpeningTag(kSectionRegressionClasses));
  if (!regression_class_mapping_.Save(file)) {
    KELVO_LOG_ERROR("Failed to save adaptation regression class mapping!");
    return false;
  }
  WriteTag(file, ClosingTag(kSectionRegressionClasses));
  return true;
}

bool HmmVoice::LoadVoice(tts::FileResource* file, TreeRegistryInterface* trees,
                         PdfPoolsInterface* pools) {
  const std::string first = ReadLine(file);
  if (first != OpeningTag(kSectionVoice)) {
    KELVO_LOG_ERROR("Not a Quarl HMM voice file. Expecting %s found %s",
                    kSectionVoice, first.c_str());
    return false;
  }
  if (!LoadHeader(file)) {
    KELVO_LOG_ERROR("Failed to load header");
    return false;
  }
  // The trees report why they fail first.
  const int64 trees_at = file->Tell();
  if (!trees->Load(file, model_types_)) {
    KELVO_LOG_ERROR("Failed to load trees");
    const std::string missing = StreamsWithoutTrees(file, trees_at);
    if (missing.empty()) {
      Refuse(RefusedFile(file->path()) + "trees (" + OpeningTag(kSectionTrees) +
             ") do not read: a count of their trees, nodes or questions, or "
             "an index of a node, is out of its range or passes the bytes "
             "the file holds");
    } else {
      std::string streams;
      for (size_t i = 0; i < model_types_.size(); ++i) {
        streams += (i == 0 ? "" : " ") + ModelTypeName(model_types_[i]);
      }
      Refuse(RefusedFile(file->path()) + "voice type (" +
             OpeningTag(kSectionVoiceType) + ") is " +
             std::to_string(voice_type_) + ", whose streams are " + streams +
             ", and its trees hold none of " + missing);
    }
    return false;
  }
  if (ReadLine(file) != OpeningTag(kSectionModels)) {
    KELVO_LOG_ERROR("Opening tag \"%s\" not found", kSectionModels);
    return false;
  }
  if (!pools->Load(file, has_mixed_excitation_, has_supra_segmental_,
                   f0_gtd_)) {
    KELVO_LOG_ERROR("Failed to load models");
    Refuse(RefusedFile(file->path()) + "models (" + OpeningTag(kSectionModels) +
           ") do not read: a count of their states, of a state's PDFs or of "
           "a PDF's dimensions is out of its range or passes the bytes the "
           "file holds");
    return false;
  }
  if (ReadToken(file) != ClosingTag(kSectionModels)) {
    KELVO_LOG_ERROR("Closing tag \"%s\" not found", kSectionModels);
    return false;
  }
  // Every utterance's parameters are generated from these: a value that is
  // no number, or that no frame's arithmetic survives, makes the frames
  // that use it no number, and the filter that they reach makes no sound
  // from then on. No state may last longer than an utterance may.
  // (Frames out of their range are refused with the header's fields
  // below.)
  const bool frames_in_range =
      sample_rate_ > 0 && frame_period_ > 0 &&
      static_cast<double>(frame_period_) / sample_rate_ <= kMaxFrameSeconds;
  const double max_duration_frames =
      frames_in_range ? kMaxUtteranceSeconds * sample_rate_ / frame_period_
                      : std::numeric_limits<double>::infinity();
  const std::string unusable =
      pools->FirstUnusableValue(max_duration_frames, gamma_stage_ == 0);
  if (!unusable.empty()) {
    Refuse(RefusedFile(file->path()) + "models (" + OpeningTag(kSectionModels) +
           ") are invalid: the " + unusable);
    return false;
  }
  // Every leaf of a stream's trees names a PDF of that stream's pool: one
  // past it would fail every utterance that reached it.
  for (const ModelType type : model_types_) {
    const std::vector<int32> counts = pools->PdfCounts(type);
    if (counts.empty()) continue;
    const std::string leaf = trees->FirstLeafPastPool(type, counts);
    if (leaf.empty()) continue;
    Refuse(RefusedFile(file->path()) + ModelTypeName(type) + " trees (" +
           OpeningTag(kSectionTrees) + ") are invalid: the " + leaf +
           ", and every leaf names a PDF of its stream's pool");
    return false;
  }
  std::string next;
  if (!LoadWindows(file) || !LoadGlobalVariance(file) ||
      !LoadRegressionClassMap(file, &next)) {
    return false;
  }
  if (next != ClosingTag(kSectionVoice)) {
    KELVO_LOG_ERROR("Closing tag \"%s\" is missing", kSectionVoice);
    return false;
  }
  // The fields of the DSP section, each with its value and what it may be.
  const std::string refused = RefusedFile(file->path());
  if (sample_rate_ < 1 || sample_rate_ > 48000) {
    KELVO_LOG_ERROR("Invalid sampling rate: %d Hz", sample_rate_);
    Refuse(refused + "sample rate (" + OpeningTag(kSectionSampleRate) +
           ") is " + std::to_string(sample_rate_) +
           " Hz, and may be from 1 to 48000");
    return false;
  }
  if (frame_period_ < 1 || frame_period_ > 2000) {
    KELVO_LOG_ERROR("Invalid frame period: %d", frame_period_);
    Refuse(refused + "frame period (" + OpeningTag(kSectionFramePeriod) +
           ") is " + std::to_string(frame_period_) +
           " samples, and may be from 1 to 2000");
    return false;
  }
  // No text makes an utterance of frames longer than a second: a text of
  // one byte may make 5.6 seconds of audio (4 seconds and 1.6 a byte, the
  // text stages' speech allowance), and its utterance holds a silence, a
  // sound and a silence, each of several states of a frame at least (15
  // frames for a voice of 5 states a model). Voices run frames of a few
  // milliseconds (the English voice's last 5).
  const double frame_seconds =
      static_cast<double>(frame_period_) / static_cast<double>(sample_rate_);
  if (frame_seconds < kMinFrameSeconds || frame_seconds > kMaxFrameSeconds) {
    char seconds[32];
    snprintf(seconds, sizeof(seconds), "%g", frame_seconds);
    Refuse(refused + "frames last " + std::string(seconds) + " seconds each (" +
           OpeningTag(kSectionFramePeriod) + " " +
           std::to_string(frame_period_) + " samples at " +
           OpeningTag(kSectionSampleRate) + " " + std::to_string(sample_rate_) +
           (frame_seconds < kMinFrameSeconds
                ? " Hz), and may last at least 0.00065 second: shorter frames "
                  "make the speech of a text too short to be heard as words"
                : " Hz), and may last at most 1 second: no text may make an "
                  "utterance that long"));
    return false;
  }
  // The vocoder filters every sample through the gamma stage's cascade of
  // filters of every mel-cepstral coefficient.
  if (gamma_stage_ < 0 || gamma_stage_ > kMaxGammaStage) {
    Refuse(RefusedFile(file->path()) + "gamma stage is " +
           std::to_string(gamma_stage_) + ", and may be from 0 to " +
           std::to_string(kMaxGammaStage));
    return false;
  }
  // A gamma stage above 0 reads the spectral stream as line spectral pairs:
  // values of a mel-cepstral voice make no spectrum of them, and the
  // filter diverges (a burst, then nothing). Held for the roads that
  // filter through the gamma stage (RunsOnItsRoad).
  non_line_spectral_.clear();
  if (gamma_stage_ > 0) {
    const DynamicWindow* window = GetWindow(MODEL_TYPE_MCP);
    if (window != nullptr && window->count >= 1) {
      non_line_spectral_ = pools->FirstNonLineSpectralMeans(window->count);
    }
  }
  if (!InitializePrerequisiteData()) {
    LOG(ERROR) << "Error: !(InitializePrerequisiteData())";
    ::base_logging::ConditionFailedHook();
    return false;
  }
  return true;
}

std::string HmmVoice::StreamsWithoutTrees(tts::FileResource* file,
                                          int64 trees_at) const {
  file->Seek(0, trees_at);
  if (ReadToken(file) != OpeningTag(kSectionTrees)) return "";
  std::vector<bool> found(model_types_.size(), false);
  for (;;) {
    const std::string token = ReadToken(file);
    if (token == ClosingTag(kSectionTrees)) break;
    // A section that does not end says nothing of its streams.
    if (token.empty() && file->Eof()) return "";
    for (size_t i = 0; i < model_types_.size(); ++i) {
      if (token == OpeningTag(ModelTypeName(model_types_[i]))) found[i] = true;
    }
  }
  // Trees stored in another form than tagged text say nothing either.
  if (std::find(found.begin(), found.end(), true) == found.end()) return "";
  std::string missing;
  for (size_t i = 0; i < model_types_.size(); ++i) {
    if (!found[i]) {
      missing += (missing.empty() ? "" : " ") + ModelTypeName(model_types_[i]);
    }
  }
  return missing;
}

bool HmmVoice::CheckSynthesisSettings(const tts::FileResource& file,
                                      const TreeMap* params,
                                      int64 mel_cepstral_values,
                                      int64 mixed_excitation_values,
                                      int64 lf0_values) const {
  // Every frame generates, and every sample is filtered through, each
  // static value of the two streams (a frame's values over the stream's
  // windows).
  const struct {
    ModelType type;
    int64 values;
    const char* what;
  } streams[] = {
      {MODEL_TYPE_MCP, mel_cepstral_values, "mel-cepstral coefficients"},
      {MODEL_TYPE_ME, mixed_excitation_values, "mixed-excitation values"},
  };
  for (const auto& stream : streams) {
    const DynamicWindow* window = GetWindow(stream.type);
    const int64 coefficients =
        stream.values /
        std::max<int64>(1, window == nullptr ? 1 : window->count);
    if (coefficients > kMaxMelCepstralCoefficients) {
      Refuse(RefusedFile(file.path()) + "frames hold " +
             std::to_string(coefficients) + " " + stream.what + ", more than " +
             std::to_string(kMaxMelCepstralCoefficients));
      return false;
    }
  }
  // The whole-utterance generator solves each stream's static values from
  // the windows' weighted features: where every window's coefficients sum
  // to 0, none weighs a frame's constant part, and its equations have no
  // solution. (The frame-synchronous generators start from the models'
  // static means and make frames.)
  if (!frame_synchronous()) {
    for (const ModelType type :
         {MODEL_TYPE_MCP, MODEL_TYPE_LF0, MODEL_TYPE_ME}) {
      const DynamicWindow* window = GetWindow(type);
      if (window == nullptr || window->count < 1) continue;
      // The windows after the first sum to 0 (LoadWindows): the static
      // window alone can weigh a constant.
      double sum = 0.0;
      for (int32 j = window->left_width(0); j <= window->right_width(0); ++j) {
        sum += window->coefficient(0, j);
      }
      if (sum != 0.0) continue;
      const std::string name = ModelTypeName(type);
      Refuse(RefusedFile(file.path()) + name + " windows (" +
             OpeningTag(kSectionWindowCoeffs) + " " + OpeningTag(name) +
             ") each have coefficients that sum to 0, and the HMM "
             "synthesizer solves a frame's values only where a window "
             "weighs them whole (the static window \"1 1.0\")");
      return false;
    }
  }
  if (!StreamsFitTheirWindows(file, mel_cepstral_values,
                              mixed_excitation_values, lf0_values)) {
    return false;
  }
  // The frame-synchronous generators look as many frames ahead as their
  // delay: it must reach each window's right width and half its span.
  int32 delay_frames_needed = -1;
  if (frame_synchronous()) {
    delay_frames_needed = 0;
    for (const ModelType type :
         {MODEL_TYPE_MCP, MODEL_TYPE_LF0, MODEL_TYPE_ME}) {
      const DynamicWindow* window = GetWindow(type);
      if (window == nullptr) continue;
      for (int32 k = 0; k < window->count; ++k) {
        const int32 span = window->right_width(k) - window->left_width(k);
        delay_frames_needed = std::max(
            {delay_frames_needed, window->right_width(k), (span + 1) / 2});
      }
    }
  }
  const SynthesisControlParams settings(*this, params);
  LoopLengthFault fault;
  if (!settings.LoopLengthsWithinBounds(delay_frames_needed, &fault)) {
    LogRefusedSetting(
        file, "hmms." + fault.key,
        "is " + std::to_string(fault.value) + ", and may be " + fault.allowed);
    return false;
  }
  // Synthesis checks these settings for every utterance, and nothing of an
  // utterance changes them: one that fails would fail them all.
  const char* key = nullptr;
  const char* failure = settings.FirstFailure(&key);
  if (failure != nullptr) {
    // The value as the parameters file writes it ("hmms.dur_factor" is
    // "dur_factor" in the set "hmms").
    const std::string path = key;
    const size_t dot = path.find('.');
    const std::string group =
        dot == std::string::npos ? std::string() : path.substr(0, dot);
    const std::string value = SettingText(
        params, group.empty() ? nullptr : group.c_str(),
        path.substr(dot == std::string::npos ? 0 : dot + 1).c_str(), "");
    LogRefusedSetting(
        file, key,
        (value.empty() ? std::string() : "is " + value + ", and ") +
            "fails its check: " + failure);
    return false;
  }
  if (!RunsOnItsRoad(file, params, settings)) return false;
  const Val* lmge = params == nullptr || !params->Contains("lmge")
                        ? nullptr
                        : params->Get("lmge");
  if (lmge != nullptr && lmge->type == Val::FEATS &&
      lmge->AsFeats()->Contains("iterations")) {
    const Val* iterations = lmge->AsFeats()->Get("iterations");
    if (iterations->type == Val::INT &&
        (iterations->AsInt() < 0 || iterations->AsInt() > kMaxLmgeIterations)) {
      LogRefusedSetting(file, "lmge.iterations",
                        "is " + std::to_string(iterations->AsInt()) +
                            ", and may be from 0 to " +
                            std::to_string(kMaxLmgeIterations));
      return false;
    }
  }
  return true;
}

bool HmmVoice::StreamsFitTheirWindows(const tts::FileResource& file,
                                      int64 mel_cepstral_values,
                                      int64 mixed_excitation_values,
                                      int64 lf0_values) const {
  // The whole-utterance generator solves each stream's static values from
  // its values a frame, a static value's block over each window in turn:
  // a stream of a size that is no whole number of blocks fails every
  // utterance. The spectral streams take as many static values as their
  // size gives; the log F0 stream takes one, so that it must hold one value
  // a window (three, the static value and its two deltas, for a voice whose
  // F0 streams are generated as one, whatever its windows). The
  // frame-synchronous generators take the blocks that the values hold, and
  // leave the rest: only a log F0 stream of fewer values than windows fails
  // them.
  const bool frame_by_frame = frame_synchronous();
  const struct {
    ModelType type;
    int64 values;
    bool one_static;
  } streams[] = {
      {MODEL_TYPE_MCP, mel_cepstral_values, false},
      {MODEL_TYPE_ME, has_mixed_excitation_ ? mixed_excitation_values : -1,
       false},
      {MODEL_TYPE_LF0,
       lf0_values < 0 || frame_by_frame || !f0_gtd_ ? lf0_values : 3, true},
  };
  for (const auto& stream : streams) {
    const DynamicWindow* window = GetWindow(stream.type);
    if (stream.values < 0 || window == nullptr || window->count < 1) continue;
    const int64 count = window->count;
    const bool fits = frame_by_frame
                          ? !stream.one_static || stream.values >= count
                          : (stream.one_static ? stream.values == count
                                               : stream.values % count == 0);
    if (fits) continue;
    const std::string name = ModelTypeName(stream.type);
    const std::string values = std::to_string(stream.values);
    Refuse(RefusedFile(file.path()) + name + " windows (" +
           OpeningTag(kSectionWindowCoeffs) + " " + OpeningTag(name) +
           ") are " + std::to_string(count) + ", and the " +
           (frame_by_frame ? "embedded (frame-synchronous)" : "HMM") +
           " synthesizer generates its " + name + " stream of " + values +
           " values a frame (" +
           (stream.one_static ? "1 static value" : "its static values") +
           " times the window count) over " +
           (!stream.one_static ? "a window count that divides " + values
            : frame_by_frame   ? "at most " + values + " windows"
                               : values + " windows"));
    return false;
  }
  return true;
}

bool HmmVoice::RunsOnItsRoad(const tts::FileResource& file,
                             const TreeMap* params,
                             const SynthesisControlParams& settings) const {
  // Every utterance sets up its synthesis state for the voice's type: only
  // plain voices (0) and those with aperiodicity streams (5 to 10) have an
  // excitation it can make.
  const int32 type = voice_type_;
  const bool has_aperiodicity = type >= 5 && type <= 10;
  if (type != 0 && !has_aperiodicity) {
    Refuse(RefusedFile(file.path()) + "voice type (" +
           OpeningTag(kSectionVoiceType) + ") is " + std::to_string(type) +
           ", and synthesis runs voices of type 0 and of types 5 to 10");
    return false;
  }
  if (settings.no_vocoder) {
    LogRefusedSetting(file, "hmms.no_vocoder",
                      "is true: the voice would make no audio");
    return false;
  }
  // Every excitation kind but pulses and noise (2) reads aperiodicity
  // streams. The whole-utterance road makes the kinds 0 to 2; the
  // frame-synchronous road makes 0, 2 and the Harlune kinds 4 to 6.
  const int32 kind = settings.excitation_type;
  const bool frame_by_frame = frame_synchronous();
  const bool runs = frame_by_frame
                        ? kind == 0 || kind == 2 || (kind >= 4 && kind <= 6)
                        : kind >= 0 && kind <= 2;
  const std::string kind_text =
      "is " +
      SettingText(params, "hmms", "excitation_type", std::to_string(kind));
  if (kind != 2 && !has_aperiodicity) {
    LogRefusedSetting(file, "hmms.excitation_type",
                      kind_text +
                          ", an excitation that needs a voice with "
                          "aperiodicity streams, and the voice's type " +
                          std::to_string(type) + " has none");
    return false;
  }
  if (!runs) {
    LogRefusedSetting(
        file, "hmms.excitation_type",
        kind_text + ", an excitation that the " +
            (frame_by_frame ? "embedded (frame-synchronous)" : "HMM") +
            " synthesizer does not make");
    return false;
  }
  if (!DynamicRangeCompressor::IsSupportedName(
          settings.dynamic_range_compression_type)) {
    LogRefusedSetting(
        file, "dynamic_range_compression_type",
        "is " +
            SettingText(params, nullptr, "dynamic_range_compression_type",
                        QuoteString(settings.dynamic_range_compression_type)
                            .substr(0, 60)) +
            ", and may be \"non\", \"linear\" or \"adaptive\"");
    return false;
  }
  // The postfilter: a mel-cepstral one strengthens the coefficients by the
  // coefficient and logs a failure a frame for one below 0; the one of
  // line spectral pairs (the vocoder's for a voice of gamma stage 1 or
  // more, the Harlune synthesizer's for mel-LSP spectra) takes a
  // coefficient above 0 and fails every frame for any other; the Harlune
  // synthesizer's enhancement factor refuses one below 0 at every
  // utterance's start. The Harlune kinds make their waveform with no
  // filter of the voice's gamma stage.
  const bool harlune = frame_by_frame && kind >= 4 && kind <= 6;
  const bool line_spectral = harlune ? kind == 6 : gamma_stage_ > 0;
  const float coef = settings.postfilter_coef;
  if (coef < 0.0f || (line_spectral && !(coef > 0.0f))) {
    std::string allowed = "may be from 0 to 0.8";
    if (line_spectral) {
      allowed = harlune ? "with the excitation \"harlune_mlsp_band_ap\" (mel "
                          "line spectral pairs) may be above 0 and at most 0.8"
                        : "with the voice's gamma stage of " +
                              std::to_string(gamma_stage_) +
                              " may be above 0 and at most 0.8";
    }
    LogRefusedSetting(
        file, "hmms.postfilter_coef",
        "is " +
            SettingText(params, "hmms", "postfilter_coef", ToString(coef, 6)) +
            ", and " + allowed);
    return false;
  }
  if (!harlune && gamma_stage_ > 0 && !non_line_spectral_.empty()) {
    Refuse(RefusedFile(file.path()) + "gamma stage (" +
           OpeningTag(kSectionGammaStage) + ") is " +
           std::to_string(gamma_stage_) +
           ", which filters its mcp stream as line spectral pairs, "
           "frequencies rising from above 0 to below pi, and its " +
           non_line_spectral_ +
           ": a voice of mel-cepstra has a gamma stage of 0");
    return false;
  }
  // The Harlune synthesizer refuses these settings outside their ranges at
  // the start of every utterance.
  if (harlune) {
    const struct {
      const char* key;
      float value;
      float low;
      float high;
      const char* allowed;
    } ranges[] = {
        {"harlune_maximum_voiced_frequency",
         settings.harlune_maximum_voiced_frequency, 3500.0f, 8000.0f,
         "from 3500 to 8000"},
        {"harlune_aperiodicity_boost", settings.harlune_aperiodicity_boost,
         0.0f, 29.0f, "from 0 to 29"},
        {"harlune_modulation_factor", settings.harlune_modulation_factor, 0.0f,
         1.0f, "from 0 to 1"},
        {"harlune_phase_dispersion", settings.harlune_phase_dispersion, -1.0f,
         1.0f, "from -1 to 1"},
    };
    for (const auto& range : ranges) {
      if (!(range.value >= range.low && range.value <= range.high)) {
        LogRefusedSetting(
            file, std::string("hmms.") + range.key,
            "is " +
                SettingText(params, "hmms", range.key,
                            ToString(range.value, 6)) +
                ", and with the excitation " +
                SettingText(params, "hmms", "excitation_type", "") +
                " may be " + range.allowed);
        return false;
      }
    }
  }
  // The first and last models of every utterance last `sils_duration`
  // milliseconds each (unless a total length is asked for).
  if (settings.total_length_secs == 0.0f &&
      settings.sils_duration / 1000.0f > kMaxUtteranceSeconds) {
    LogRefusedSetting(
        file, "hmms.sils_duration",
        "is " +
            SettingText(params, "hmms", "sils_duration",
                        ToString(settings.sils_duration, 6)) +
            " milliseconds: the silence at each end of every utterance would "
            "pass the " +
            std::to_string(static_cast<int>(kMaxUtteranceSeconds)) +
            " seconds that one utterance may last");
    return false;
  }
  return true;
}

void HmmVoice::LogRefusedSetting(const tts::FileResource& file,
                                 const std::string& path,
                                 const std::string& fault) const {
  const std::string source =
      settings_source_ ? settings_source_(path) : std::string();
  if (source.empty()) {
    Refuse(RefusedFile(file.path()) + "parameter \"" + path + "\" " + fault);
    return;
  }
  Refuse("The HMM voice parameters file \"" + Clipped(source) +
         "\" is refused: its parameter \"" + path + "\" " + fault +
         " (for the voice file \"" + Clipped(file.path()) + "\")");
}

void HmmVoice::Refuse(const std::string& record) const {
  KELVO_LOG_ERROR("%s", record.c_str());
  load_refusal_ = record;
}

std::string HmmVoice::Clipped(const std::string& path) {
  return path.substr(0, 200);
}

std::string HmmVoice::RefusedFile(const std::string& path) {
  return "The HMM voice file \"" + Clipped(path) + "\" is refused: its ";
}

const VocoderPrerequisiteData* HmmVoice::vocoder_prerequisite() const {
  std::lock_guard<std::mutex> lock(prerequisite_mu_);
  if (!prerequisite_made_) {
    vocoder_prerequisite_.reset(MakePrerequisiteData());
    prerequisite_made_ = true;
  }
  return vocoder_prerequisite_.get();
}

void HmmVoice::set_vocoder_prerequisite(VocoderPrerequisiteData* data) {
  std::lock_guard<std::mutex> lock(prerequisite_mu_);
  vocoder_prerequisite_.reset(data);
  prerequisite_made_ = data != nullptr;
}

bool HmmVoice::SaveVoice(tts::FileResource* file,
                         const TreeRegistryInterface& trees,
                         const PdfPoolsInterface& pools) const {
  VoiceInfo(compression_type_ == COMPRESSION_FLEXIBLE
                ? VoiceInfo::VOICE_TYPE_HMM
                : VoiceInfo::VOICE_TYPE_COMPRESSED_HMM)
      .WriteHeader(file);
  WriteTag(file, OpeningTag(kSectionVoice));
  SaveHeader(file);
  if (!trees.Save(file, model_types_)) {
    KELVO_LOG_ERROR("Failed to save decision trees");
    return false;
  }
  WriteTag(file, OpeningTag(kSectionModels));
  if (!pools.Save(file)) {
    KELVO_LOG_ERROR("Failed to save PDFs");
    return false;
  }
  WriteTag(file, ClosingTag(kSectionModels));
  if (!SaveWindows(file) || !SaveGlobalVariance(file) ||
      !SaveRegressionClassMap(file)) {
    return false;
  }
  WriteTag(file, ClosingTag(kSectionVoice));
  return true;
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
