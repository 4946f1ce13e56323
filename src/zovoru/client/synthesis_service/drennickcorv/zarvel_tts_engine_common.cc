#include "zovoru/client/synthesis_service/drennickcorv/zarvel_tts_engine_common.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/tts/engine/controller/api/tts_controller.h"
#include "zovoru/tts/engine/controller/utils/session_heap.h"
#include "zovoru/tts/engine/controller/utils/voice_params_utils.h"
#include "zovoru/tts/engine/pipeline/resources/voice_params.pb.h"
#include "zovoru/tts/engine/pipeline/resources/voice_params_util.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"

namespace zovoru_client_synthesis_service {
namespace {

// ASCII letters a to z in upper case; every other byte unchanged.
std::string AsciiUpper(const std::string& text) {
  std::string result = text;
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

// The voice gender and quality codes of their names; other names leave
// *code unchanged.
void SetGender(const std::string& gender, int32* code) {
  if (gender == "male") {
    *code = kVoiceGenderMale;
  } else if (gender == "female") {
    *code = kVoiceGenderFemale;
  }
}

void SetQuality(const std::string& quality, int32* code) {
  if (quality == "high") {
    *code = kVoiceQualityHigh;
  } else if (quality == "normal") {
    *code = kVoiceQualityNormal;
  }
}

}  // namespace

ZarvelTtsEngineCommon::ZarvelTtsEngineCommon(const std::string& vendor,
                                             const std::string& path,
                                             const std::string& prefix,
                                             const std::string& tag,
                                             bool use_pipeline_file)
    : path_(path),
      prefix_(prefix),
      use_pipeline_file_(use_pipeline_file),
      tag_(tag) {
  voice_.vendor = vendor;
}

int ZarvelTtsEngineCommon::Init() {
  zovoru::kelvo::SetLogCallback(&ZarvelTtsEngineCommon::EngineLogCallback);
  zovoru::tts::VeskMemoryFileResource file;
  bool opened = false;
  int result = -1;
  std::string refusal;
  // The load joins the account it was given (the page's voice files' one),
  // whose refusal stops it as the voice's own bound does. The pipeline file
  // is opened in it too: the file table then knows that only this voice's
  // load read it, so that a voice that never starts frees it with the rest.
  bool within = true;
  bool no_memory = false;
  try {
    within = zovoru::RunInLoadAccount(
        load_account_,
        [&] {
          opened = file.Open(path_, 0, false);
          if (!opened) return;
          if (use_pipeline_file_) {
            // The controller holds the pipeline's load to the voice's bound.
            result = InitFromPipelineFileRoute(&file);
          } else if (!zovoru::RunWithinLoadBound(
                         zovoru::LoadBound::ForOpenFile("the voice", path_,
                                                        file.Size()),
                         [&] { result = InitFromProjectFileRoute(&file); },
                         &refusal)) {
            LOG(ERROR) << refusal;
            ReleaseController();
            result = -1;
          }
        },
        &refusal);
  } catch (const std::bad_alloc&) {
    // Memory that the system would not give (a limit on the address space,
    // say), not a bound of the load: the voice does not start. The record
    // is written as it goes (it takes no memory that cannot be had).
    no_memory = true;
  }
  if (no_memory) {
    LOG(ERROR) << "The voice \"" << path_
               << "\" could not be loaded: no memory to be had for its load";
    ReleaseController();
    result = -1;
  } else if (!within) {
    LOG(ERROR) << refusal;
    ReleaseController();
    result = -1;
  } else if (!opened) {
    LOG(ERROR) << (use_pipeline_file_ ? "Failed to open pipeline file "
                                      : "Failed to open kvd file ")
               << "\"" << path_ << "\"";
    return -1;
  }
  // The loads have read their files through (their checks); of the pages of
  // the files mapped from the page's cache only those that speaking reaches
  // need be resident.
  if (result == 0) {
    zovoru::tts::VeskMemoryFileResource::ReleaseResidentFilePages();
  }
#if defined(__GLIBC__)
  // The voice was loaded on this thread, whose heap keeps what the loading
  // freed; the sessions run on the service's worker, in a heap of its own,
  // and would never reuse it. The free pages go back to the system now,
  // before the worker prepares its heap (PrepareThread), which a later trim
  // would undo.
  if (result == 0) malloc_trim(0);
#endif
  return result;
}

void ZarvelTtsEngineCommon::PrepareThread() {
  // The first session finds its heap pages resident, as later ones do.
  zovoru::tts::PrepareHeapForSessions();
}

int ZarvelTtsEngineCommon::InitFromPipelineFileRoute(
    zovoru::tts::FileResource* file) {
  std::unique_ptr<zovoru::tts::TtsController> controller(
      new zovoru::tts::TtsController);
  if (!controller->InitFromPipelineResource(file, prefix_)) {
    LOG(ERROR) << "Failed to load pipeline file \"" << path_ << "\"";
    return -1;
  }
  if (!UpdateVoiceFromPipeline(controller.get())) {
    LOG(ERROR) << "Failed to update voice description";
    ReleaseController();
    return -1;
  }
  if (SetController(controller.release()) != 0) {
    LOG(ERROR) << "Failed to perform engine-specific initialization!";
    ReleaseController();
    return -1;
  }
  if (SetVoice(0) != 0) {
    ReleaseController();
    LOG(ERROR) << "Could not set default voice.";
    return -1;
  }
  return 0;
}

int ZarvelTtsEngineCommon::InitFromProjectFileRoute(
    zovoru::tts::FileResource* file) {
  zovoru::kelvo::ProjectFile project;
  if (!project.Load(file)) {
    LOG(ERROR) << "Failed to load project file!";
    return -1;
  }
  project.SetDirectory(prefix_);
  if (!UpdateVoiceFromProjectFile(project)) {
    LOG(ERROR) << "Failed to update voice description";
    ReleaseController();
    return -1;
  }
  if (InitFromProjectFile(&project) != 0) {
    LOG(ERROR) << "Failed to perform engine-specific initialization!";
    ReleaseController();
    return -1;
  }
  if (SetVoice(0) != 0) {
    ReleaseController();
    LOG(ERROR) << "Could not set default voice.";
    return -1;
  }
  return 0;
}

int ZarvelTtsEngineCommon::Shutdown() {
  ReleaseController();
  return 0;
}

int ZarvelTtsEngineCommon::Stop() { return 0; }

int ZarvelTtsEngineCommon::NumVoices() { return IsInitialized() ? 1 : 0; }

const VoiceInfo* ZarvelTtsEngineCommon::GetVoiceInfo(int voice_index) {
  return voice_index == 0 ? &voice_ : nullptr;
}

int ZarvelTtsEngineCommon::ReservedOperation() { return -4; }

int ZarvelTtsEngineCommon::GetSampleRate(int /*voice_index*/) {
  return voice_.sample_rate;
}

int ZarvelTtsEngineCommon::Synthesize(
    const TtsRequest& request, TtsGenericDataReceiver<short>* receiver,
    short* buffer, int buffer_length, int* sample_count,
    zovoru::SynthesisEngineSpecificResponse* response, void* spare) {
  return SynthesizeText(request, receiver, buffer, buffer_length, sample_count,
                        response, spare);
}

int ZarvelTtsEngineCommon::SetVoice(int voice_index) {
  if (voice_index != 0) {
    LOG(ERROR) << "Voice index " << voice_index << " is out of range";
    return -1;
  }
  return 0;
}

void ZarvelTtsEngineCommon::EngineLogCallback(int level, const char* module,
                                              const char* /*message*/) {
  if (level < zovoru::kelvo::LOGGER_ERROR) return;
  // The record's context and last-query fields are always empty.
  LOG(ERROR) << (module == nullptr ? "" : module) << ": NOTE: ["
             << ", "
             << "-"
             << "] Last query was: "
             << "\"\"";
}

bool ZarvelTtsEngineCommon::UpdateVoiceFromPipeline(
    zovoru::tts::TtsController* controller) {
  // The page may name any pipeline: one without a voice description is a
  // failed start, not the end of the process.
  vrella::ResourceManager* rm = controller->GetResourceManager();
  zovoru::tts::VoiceParams voice_params;
  if (rm == nullptr ||
      !zovoru::tts::VoiceParamsUtils::GetVoiceParams(*rm, &voice_params)) {
    LOG(ERROR) << "The pipeline has no voice description (no resource "
                  "\"voice_params\" of class VoiceParams)";
    return false;
  }
  // The description text goes back to no caller here.
  std::string description;
  return zovoru::tts::FillVoiceDescription(voice_params, VoiceNamePrefix(),
                                           &voice_, &description);
}

bool ZarvelTtsEngineCommon::UpdateVoiceFromProjectFile(
    const zovoru::kelvo::ProjectFile& project) {
  // The value of a key that is present; empty when it is not a text.
  auto value = [&project](const char* key) -> std::string {
    const char* text = project.GetValue(key);
    return text == nullptr ? std::string() : std::string(text);
  };

  std::string name;
  if (project.Contains("ServerVoiceName")) {
    name = value("ServerVoiceName");
  } else if (project.Contains("ServerName")) {
    name = value("ServerName");
  } else if (project.Contains("VoiceDescription") &&
             !value("VoiceDescription").empty()) {
    name = value("VoiceDescription");
  } else {
    LOG(ERROR) << "Neither ServerVoiceName, ServerName, or "
               << "VoiceDescription found in project";
    return false;
  }
  voice_.name = VoiceNamePrefix() + name;
  if (!project.Contains("language")) {
    LOG(ERROR) << "Failed to find language in project file";
    return false;
  }
  voice_.language = value("language");
  if (!project.Contains("region")) {
    LOG(ERROR) << "Failed to find region in project file";
    return false;
  }
  voice_.region = AsciiUpper(value("region"));
  if (!project.Contains("sample_rate")) {
    LOG(ERROR) << "Failed to find sample rate in project file";
    return false;
  }
  // The C library's conversion (leading blanks and a sign accepted, stops at
  // the first other character, 0 without digits), kept within 32 bits.
  const long rate = strtol(value("sample_rate").c_str(), nullptr, 10);
  voice_.sample_rate = static_cast<int32>(
      std::min<long>(std::max<long>(rate, std::numeric_limits<int32>::min()),
                     std::numeric_limits<int32>::max()));
  // A voice at a rate of 0 or below, or beyond what the resampler serves,
  // would start and then never make audio.
  if (voice_.sample_rate < zovoru::tts::kMinVoiceSampleRate ||
      voice_.sample_rate > zovoru::tts::kMaxVoiceSampleRate) {
    LOG(ERROR) << "Invalid sample rate in project file: " << voice_.sample_rate
               << " (a voice speaks at " << zovoru::tts::kMinVoiceSampleRate
               << " to " << zovoru::tts::kMaxVoiceSampleRate << " Hz)";
    return false;
  }
  if (project.Contains("gender")) SetGender(value("gender"), &voice_.gender);
  if (project.Contains("quality")) {
    SetQuality(value("quality"), &voice_.quality);
  }
  if (project.Contains("supports_set_sample_rate")) {
    const std::string setting = value("supports_set_sample_rate");
    if (setting == "true") {
      voice_.supports_set_sample_rate = true;
    } else if (setting == "false") {
      voice_.supports_set_sample_rate = false;
    } else {
      LOG(ERROR) << "Invalid setting for supports_set_sample_rate in project "
                    "file: '"
                 << setting << "'";
      return false;
    }
  }
  return true;
}

}  // namespace zovoru_client_synthesis_service
