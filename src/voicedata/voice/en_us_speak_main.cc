// Speaks sentences with a voice's pipeline definition through the engine's
// controller, for the reference check against festival and for the
// benchmark:
//
//   en_us_speak --pipeline=FILE --prefix=DIR --sentences=FILE --out=DIR
//       Each line of the sentences file is "<id><TAB><text>"; writes
//       <out>/<id>.wav (16-bit mono, at the voice's sample rate) and
//       <out>/<id>.segs, one line per
//       phone: its end time in seconds and its name; with --features=true
//       also <out>/<id>.features, each unit's features as the synthesizer
//       saw them, one line per unit. The out directory is made, with its
//       parents, when it does not exist.
//   en_us_speak --pipeline=FILE --prefix=DIR --text=TEXT [--repeat=N]
//       Speaks the text N times (default 5) and prints one line of
//       figures: start time (voice files mapped, definition and data
//       loaded) in wall time and in the process's processor time since it
//       began (what a busy machine does not inflate), the audio's length, the
//       time of a whole-utterance session and how many times faster than real
//       time that is, the time of a buffered session with timing (as the
//       synthesis service runs one for a page) and its time to the first audio
//       sample (each the best of the N), the time to the first audio sample of
//       the very first request after loading (a buffered session), the peak
//       resident memory, and whether the two sessions gave the same samples and
//       phone end times (1; otherwise 0 and a failing exit). With
//       --buffered_only=true only the buffered session runs (for texts whose
//       audio takes long): the line gives its time, its time to the first
//       sample, how many times faster than real time it was and the peak
//       resident memory. Neither the audio nor the phones are kept (only
//       their number and a hash), so that the peak memory is the engine's,
//       however long the text. --text=@FILE reads the text from a file.
//
// The voice's pipeline speaks a text sentence by sentence within one
// session; the phones of each sentence are timed from the start of the
// session.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/usage.h"
#include "zovoru/tts/engine/controller/api/tts_controller.h"
#include "zovoru/tts/engine/controller/utils/session_heap.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

std::string Flag(int argc, char** argv, const std::string& name,
                 const std::string& fallback = "") {
  const std::string prefix = "--" + name + "=";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.compare(0, prefix.size(), prefix) == 0) {
      return arg.substr(prefix.size());
    }
  }
  return fallback;
}

bool WriteWav(const std::string& path, const std::string& samples, int rate) {
  std::ofstream out(path, std::ios::binary);
  if (!out) return false;
  auto u32 = [&out](uint32_t v) {
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    out.write(b, 4);
  };
  auto u16 = [&out](uint16_t v) {
    const char b[2] = {char(v), char(v >> 8)};
    out.write(b, 2);
  };
  const uint32_t bytes = static_cast<uint32_t>(samples.size() & ~size_t{1});
  out.write("RIFF", 4);
  u32(36 + bytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(bytes);
  out.write(samples.data(), bytes);
  return static_cast<bool>(out);
}

// Audio of a sentence (little-endian 16-bit samples), its phones with
// their end times, and how long the session took to its first audio sample
// and to its end.
struct Spoken {
  // Each unit's features as the synthesizer saw them, when asked for.
  std::vector<std::string> diagnostics;
  // The samples, when kept; their number of bytes and a hash of them in
  // any case (a long text's audio is not kept when only figures are asked
  // for, so that it does not weigh in the peak memory).
  bool keep_samples = true;
  std::string samples;
  size_t sample_bytes = 0;
  uint64_t sample_hash = 14695981039346656037ull;
  int sample_rate = 0;
  // The phones with their end times, when the samples are kept; a hash of
  // them and their number in any case (a long text's phones would otherwise
  // weigh in the peak memory as its audio would).
  std::vector<std::pair<double, std::string>> phones;
  size_t phone_count = 0;
  uint64_t phone_hash = 14695981039346656037ull;
  double first_audio_ms = -1;
  double total_ms = 0;
};

// The phones of one utterance with their end times, and each unit's
// features when the utterance carries them (only the first event of an
// utterance does).
void ReadPhones(const zovoru::kelvo::UtteranceP& utterance,
                std::vector<std::pair<double, std::string>>* phones,
                std::vector<std::string>* features) {
  // A phone ends where its last unit ends.
  std::vector<double> ends(utterance.phonemes_size(), -1);
  for (const auto& spec : utterance.specifications()) {
    if (spec.has_parent() && spec.has_end() && spec.parent() < ends.size()) {
      ends[spec.parent()] = std::max<double>(ends[spec.parent()], spec.end());
    }
  }
  std::vector<std::string> unit_features;
  for (const auto& spec : utterance.specifications()) {
    if (spec.has_kelvo1_diagnostics()) {
      unit_features.push_back(spec.kelvo1_diagnostics());
    }
  }
  if (!unit_features.empty()) features->swap(unit_features);
  phones->clear();
  for (int i = 0; i < utterance.phonemes_size(); ++i) {
    const auto& phoneme = utterance.phonemes(i);
    const double end = phoneme.has_end() ? phoneme.end() : ends[i];
    phones->emplace_back(end, phoneme.name());
  }
}

// Folds a phone's end time and name into a running FNV-1a hash.
void HashPhone(double end, const std::string& name, uint64_t* hash) {
  auto add = [hash](const char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      *hash = (*hash ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
    }
  };
  uint64_t bits;
  static_assert(sizeof(bits) == sizeof(end), "double is 64 bits");
  std::memcpy(&bits, &end, sizeof(bits));
  add(reinterpret_cast<const char*>(&bits), sizeof(bits));
  add(name.data(), name.size());
  add("", 1);
}

// Speaks the text in a session as the synthesis service does for a page
// (buffered, with timing) or as one whole utterance.
bool Speak(zovoru::tts::TtsController* controller, const std::string& text,
           bool buffered, bool diagnostics, Spoken* spoken) {
  zovoru::tts::Sentence sentence;
  sentence.add_say()->set_text(text);
  zovoru::tts::SessionParams params;
  params.set_buffered_mode(buffered);
  params.set_time_pointing(true);
  params.set_generate_diagnostics(diagnostics);
  const Clock::time_point start = Clock::now();
  zovoru::tts::TtsSession* session = controller->StartSession(sentence, params);
  if (session == nullptr) return false;
  // Events are read shared, as the pipeline made them: the chunks of a
  // buffered session all carry one utterance, which is looked at once.
  std::shared_ptr<const zovoru::tts::TtsControllerEvent> shared;
  // The last event whose utterance was looked at, held so that its
  // utterance's address is not reused.
  std::shared_ptr<const zovoru::tts::TtsControllerEvent> looked_at;
  int status;
  // The pipeline speaks a text sentence by sentence, each utterance timed
  // from its own start: its phones are kept with the audio of the utterances
  // finished before it added to their times.
  std::vector<std::pair<double, std::string>> phones;
  std::vector<std::string> features;
  size_t utterance_start_bytes = 0;
  while ((status = controller->ReadShared(session, &shared)) == 1) {
    const zovoru::tts::TtsControllerEvent& event = *shared;
    const size_t start_bytes = utterance_start_bytes;
    if (event.has_audio() && !event.audio().samples().empty()) {
      if (spoken->first_audio_ms < 0) {
        spoken->first_audio_ms = Milliseconds(start, Clock::now());
        // Told at once, for texts whose whole audio takes long.
        if (buffered && !spoken->keep_samples) {
          std::fprintf(stderr, "first_audio_ms %.1f\n", spoken->first_audio_ms);
        }
      }
      const std::string& bytes = event.audio().samples();
      if (spoken->keep_samples) spoken->samples += bytes;
      for (const char byte : bytes) {
        spoken->sample_hash =
            (spoken->sample_hash ^ static_cast<unsigned char>(byte)) *
            1099511628211ull;
      }
      spoken->sample_bytes += bytes.size();
      spoken->sample_rate = event.audio().sample_rate();
    }
    if (event.event_type() == zovoru::tts::TTS_EVENT_AUDIO_FINISHED) {
      utterance_start_bytes = spoken->sample_bytes;
    }
    const auto& utterance = event.utterance();
    if (utterance.phonemes_size() > 0 &&
        (looked_at == nullptr || &utterance != &looked_at->utterance())) {
      looked_at = shared;
      ReadPhones(utterance, &phones, &features);
    }
    if (event.event_type() == zovoru::tts::TTS_EVENT_AUDIO_FINISHED) {
      const double offset =
          spoken->sample_rate > 0 ? start_bytes / 2.0 / spoken->sample_rate : 0;
      for (const auto& phone : phones) {
        const double end = phone.first + offset;
        if (spoken->keep_samples)
          spoken->phones.emplace_back(end, phone.second);
        HashPhone(end, phone.second, &spoken->phone_hash);
        ++spoken->phone_count;
      }
      phones.clear();
      spoken->diagnostics.insert(spoken->diagnostics.end(), features.begin(),
                                 features.end());
      features.clear();
    }
  }
  spoken->total_ms = Milliseconds(start, Clock::now());
  zovoru::tts::TtsController::ReleaseSession(session);
  return status == 0;
}

// The engine reads every voice file from the host's in-memory file table,
// as it does in the plug-in: the pipeline definition and each file that it
// names (under `prefix`) are mapped from disk, read-only, and registered
// there. The mappings stay for the whole process, as the table's bytes must.
bool RegisterVoiceFiles(const std::string& pipeline, const std::string& prefix,
                        std::string* definition) {
  auto add = [](const std::string& path, std::string* text) {
    const int fd = open(path.c_str(), O_RDONLY);
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0) {
      if (fd >= 0) close(fd);
      std::cerr << "en_us_speak: cannot read " << path << "\n";
      return false;
    }
    const size_t size = static_cast<size_t>(status.st_size);
    const char* data = "";
    if (size > 0) {
      void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
      if (mapped == MAP_FAILED) {
        close(fd);
        std::cerr << "en_us_speak: cannot map " << path << "\n";
        return false;
      }
      data = static_cast<const char*>(mapped);
    }
    close(fd);
    if (text != nullptr) text->assign(data, size);
    return zovoru::tts::VeskMemoryFileResource::AddFile(
        path.c_str(), data, static_cast<int64>(size));
  };
  if (!add(pipeline, definition)) return false;
  const std::string& text = *definition;
  // Each field `path: "NAME"` (blanks allowed before the quote) names a file.
  const std::string field = "path:";
  for (size_t at = text.find(field); at != std::string::npos;
       at = text.find(field, at)) {
    at += field.size();
    while (at < text.size() && text[at] == ' ') ++at;
    if (at >= text.size() || text[at] != '"') continue;
    const size_t end = text.find('"', at + 1);
    if (end == std::string::npos) break;
    const std::string name = text.substr(at + 1, end - at - 1);
    at = end + 1;
    if (!add(prefix + "/" + name, nullptr)) return false;
  }
  return true;
}

// Processor time the process has used so far, in milliseconds.
double ProcessCpuMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

long PeakResidentKilobytes() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The whole usage, for --help (on standard output) and after a wrong
// command line (on standard error).
const char kUsage[] =
    "usage: en_us_speak --pipeline=FILE --prefix=DIR --sentences=FILE "
    "--out=DIR [--features=true]\n"
    "       en_us_speak --pipeline=FILE --prefix=DIR --text=TEXT|@FILE "
    "[--repeat=N] [--buffered_only=true]\n"
    "\n"
    "  --pipeline=FILE     the voice's pipeline definition\n"
    "  --prefix=DIR        the folder that the definition's files are named "
    "under\n"
    "  --sentences=FILE    lines of \"ID<TAB>TEXT\": writes OUT/ID.wav (16-bit "
    "mono,\n"
    "                      at the voice's sample rate) and OUT/ID.segs (each "
    "phone's\n"
    "                      end time in seconds and its name)\n"
    "  --out=DIR           where those files go (made when missing; default "
    "\".\")\n"
    "  --features=true     also OUT/ID.features: each unit's features as the\n"
    "                      synthesizer saw them, one line per unit\n"
    "  --text=TEXT         speaks TEXT N times and prints one line of speed "
    "and\n"
    "                      memory figures; --text=@FILE reads the text from "
    "FILE\n"
    "  --repeat=N          how many times (default 5); the figures are the "
    "best\n"
    "  --buffered_only=true  only the buffered session (for long texts)\n"
    "  -h, --help          this text\n";

}  // namespace

int main(int argc, char** argv) {
  if (base::AsksForUsage(argc, argv)) return base::PrintUsage(kUsage);
  const std::string pipeline = Flag(argc, argv, "pipeline");
  const std::string prefix = Flag(argc, argv, "prefix");
  const std::string sentences = Flag(argc, argv, "sentences");
  std::string text = Flag(argc, argv, "text");
  if (text.size() > 1 && text[0] == '@') {
    std::ifstream in(text.substr(1), std::ios::binary);
    if (!in) {
      std::cerr << "en_us_speak: cannot read " << text.substr(1) << "\n";
      return 1;
    }
    text.assign(std::istreambuf_iterator<char>(in),
                std::istreambuf_iterator<char>());
  }
  if (pipeline.empty() || (sentences.empty() == text.empty())) {
    return base::UsageError(kUsage);
  }
  const Clock::time_point load_start = Clock::now();
  std::string definition;
  if (!RegisterVoiceFiles(pipeline, prefix, &definition)) return 1;
  zovoru::tts::TtsController controller;
  if (!controller.InitFromPipelineFile(pipeline, prefix)) {
    std::cerr << "en_us_speak: cannot load " << pipeline << "\n";
    return 1;
  }
  // The sessions run on this thread: its heap is made ready for the first
  // one, as the synthesis service's worker does for the page.
  zovoru::tts::PrepareHeapForSessions();
  const double start_ms = Milliseconds(load_start, Clock::now());
  const double start_cpu_ms = ProcessCpuMilliseconds();

  if (!sentences.empty()) {
    const std::string out = Flag(argc, argv, "out", ".");
    const bool diagnostics = Flag(argc, argv, "features") == "true";
    std::error_code made;
    std::filesystem::create_directories(out, made);
    if (made) {
      std::cerr << "en_us_speak: cannot make the directory " << out << ": "
                << made.message() << "\n";
      return 1;
    }
    std::ifstream in(sentences);
    if (!in) {
      std::cerr << "en_us_speak: cannot read " << sentences << "\n";
      return 1;
    }
    std::string line;
    int failures = 0;
    while (std::getline(in, line)) {
      const size_t tab = line.find('\t');
      if (line.empty() || tab == std::string::npos) continue;
      const std::string id = line.substr(0, tab);
      Spoken spoken;
      if (!Speak(&controller, line.substr(tab + 1), /*buffered=*/true,
                 diagnostics, &spoken) ||
          spoken.samples.empty()) {
        std::cerr << "en_us_speak: " << id << ": no audio\n";
        ++failures;
        continue;
      }
      if (!WriteWav(out + "/" + id + ".wav", spoken.samples,
                    spoken.sample_rate)) {
        std::cerr << "en_us_speak: cannot write " << out << "/" << id
                  << ".wav\n";
        return 1;
      }
      if (diagnostics) {
        std::ofstream features(out + "/" + id + ".features");
        for (const std::string& unit : spoken.diagnostics) {
          features << unit << "\n";
        }
      }
      std::ofstream segs(out + "/" + id + ".segs");
      for (const auto& phone : spoken.phones) {
        segs << phone.first << " " << phone.second << "\n";
      }
    }
    return failures == 0 ? 0 : 1;
  }

  const int repeat =
      std::max(1, std::atoi(Flag(argc, argv, "repeat", "5").c_str()));
  double best_whole = 1e30, best_buffered = 1e30, best_first = 1e30;
  double first_request_first = -1;
  double audio_seconds = 0;
  bool same = true;
  const bool buffered_only = Flag(argc, argv, "buffered_only") == "true";
  for (int i = 0; i < repeat; ++i) {
    Spoken whole, buffered;
    // The buffered session first, so that the first request after loading
    // is the kind a page makes.
    whole.keep_samples = buffered.keep_samples = false;
    if (!Speak(&controller, text, /*buffered=*/true, false, &buffered) ||
        (!buffered_only &&
         !Speak(&controller, text, /*buffered=*/false, false, &whole))) {
      std::cerr << "en_us_speak: the pipeline failed\n";
      return 1;
    }
    // Without the whole session, the buffered one stands in its place in
    // the figures and in the comparison.
    if (buffered_only) whole = buffered;
    if (whole.sample_rate <= 0 || whole.sample_bytes == 0) {
      // A pipeline without a synthesizer: what its stages took.
      std::printf("start_ms %.1f text_ms %.1f peak_rss_mb %.1f (no audio)\n",
                  start_ms, whole.total_ms, PeakResidentKilobytes() / 1024.0);
      return 1;
    }
    // Both modes must give the same audio and the same phone timing.
    if (whole.sample_bytes != buffered.sample_bytes ||
        whole.sample_hash != buffered.sample_hash ||
        whole.phone_count != buffered.phone_count ||
        whole.phone_hash != buffered.phone_hash) {
      same = false;
    }
    best_whole = std::min(best_whole, whole.total_ms);
    best_buffered = std::min(best_buffered, buffered.total_ms);
    if (buffered.first_audio_ms >= 0) {
      best_first = std::min(best_first, buffered.first_audio_ms);
      if (i == 0) first_request_first = buffered.first_audio_ms;
    }
    audio_seconds = whole.sample_bytes / 2.0 / whole.sample_rate;
  }
  if (buffered_only) {
    std::printf(
        "start_ms %.1f audio_s %.3f buffered_ms %.1f times_real_time %.1f "
        "first_audio_ms %.1f first_request_first_audio_ms %.1f "
        "peak_rss_mb %.1f\n",
        start_ms, audio_seconds, best_buffered,
        audio_seconds * 1000.0 / best_buffered, best_first, first_request_first,
        PeakResidentKilobytes() / 1024.0);
    return 0;
  }
  std::printf(
      "start_ms %.1f start_cpu_ms %.1f audio_s %.3f whole_ms %.1f "
      "times_real_time %.1f "
      "buffered_ms %.1f first_audio_ms %.1f first_request_first_audio_ms "
      "%.1f peak_rss_mb %.1f whole_equals_buffered %d\n",
      start_ms, start_cpu_ms, audio_seconds, best_whole,
      audio_seconds * 1000.0 / best_whole, best_buffered,
      best_first < 1e30 ? best_first : -1.0, first_request_first,
      PeakResidentKilobytes() / 1024.0, same ? 1 : 0);
  if (!same) {
    std::cerr << "en_us_speak: whole and buffered synthesis differ\n";
    return 1;
  }
  return 0;
}
