// Speaks sentences with a voice's pipeline definition through the engine's
// controller, for the reference check against festival and for the
// benchmark:
//
//   en_us_speak --pipeline=FILE --prefix=DIR --sentences=FILE --out=DIR
//       Each line of the sentences file is "<id><TAB><text>" (empty lines
//       are passed over; a line without a TAB, or an id that is empty,
//       "." or "..", holds a '/', is too long for a file name with the
//       extensions below, stands on an earlier line or names a file that
//       is read or that is no regular file, refuses the file, with status
//       2, before the voice loads). The file is read once (a pipe or a
//       device up to 256 MiB), and the lines spoken are the lines checked:
//       a line added to it later is never spoken. Writes
//       <out>/<id>.wav (16-bit mono, at the voice's sample rate: the one
//       its definition declares in its resource "voice_params", which each
//       header carries from the file's open on; a definition that declares
//       none fails with status 1 before any file is written) and
//       <out>/<id>.segs, one line per
//       phone: its end time in seconds and its name; with --features=true
//       also <out>/<id>.features, each unit's features as the synthesizer
//       saw them, one line per unit. The out directory is made, with its
//       parents, when it does not exist. An <id>.wav that is a symbolic
//       link to a descriptor of the program (/dev/stdout, /dev/fd/N) gets
//       its WAV from the descriptor's offset on, a regular file's older
//       bytes after it removed once the audio of a word comes (a text that
//       fails before leaves the file as it was, one that fails later ends
//       it where the WAV began; the audio before that word waits in a
//       file without a name in the out folder, not in memory); one open
//       to append, a pipe, or the file of standard error, of standard
//       output with --held_figures=true or of the text's other files
//       (there or still to be written, through links) refuses the
//       sentences file too (what else is written there
//       would stand among the samples, or the header could not be written
//       again), as does an <id>.segs that is one file with its
//       <id>.features. Each file is written as the audio
//       comes, sentence by sentence, so that what the program holds does
//       not grow with the text, and the WAV's sizes count its audio after
//       each write: a run stopped by SIGINT, SIGTERM or SIGHUP ends by
//       the signal and leaves a valid WAV of what was spoken (its text
//       unfinished); it ends within two seconds however its writes wait.
//       A stop signal ignored when the program starts (nohup, a background
//       job of a script, trap '') stays ignored. A WAV's sizes are 32-bit:
//       audio that would pass the 4 GiB they describe (or --max_wav_bytes)
//       stops that text with an error, and its files are removed. A text of
//       which the voice says no word (only punctuation, quotes, brackets,
//       symbols or words it cannot say) gets no files either, and the program
//       fails.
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
// An option given more than once is read each time it stands (a value it
// would not take refuses the command line, status 2), and the last one
// counts.
//
// Exit status: 0 when every text was spoken, 1 when the voice cannot load,
// a text fails or a file cannot be written, 2 for a wrong command line,
// before anything is read or spoken: an option it does not take, a value
// an option does not take (an empty one among them), a file it cannot read
// (a folder among them: --pipeline, --sentences, --text=@FILE) or an --out
// folder that it cannot make or write in.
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
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/program_files.h"
#include "base/program_memory.h"
#include "base/stop_signals.h"
#include "base/usage.h"
#include "zovoru/tts/engine/controller/api/tts_controller.h"
#include "zovoru/tts/engine/controller/utils/session_heap.h"
#include "zovoru/tts/engine/controller/utils/voice_params_utils.h"
#include "zovoru/tts/engine/pipeline/resources/voice_params_util.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The options the program takes, each as "--NAME=VALUE".
const char* const kFlags[] = {
    "pipeline", "prefix", "sentences",     "out",           "features",
    "text",     "repeat", "buffered_only", "max_wav_bytes", "held_figures"};

// The values of every "--NAME=VALUE" among the arguments, in their order.
// An option may be given more than once: each value is read as the first
// would be (a number or a truth value refused alike wherever it stands),
// and the last one counts, as in the page programs.
std::vector<std::string> FlagValues(int argc, char** argv,
                                    const std::string& name) {
  const std::string prefix = "--" + name + "=";
  std::vector<std::string> values;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.compare(0, prefix.size(), prefix) == 0) {
      values.push_back(arg.substr(prefix.size()));
    }
  }
  return values;
}

// The last value of "--NAME=", or `fallback` when it is not given.
std::string Flag(int argc, char** argv, const std::string& name,
                 const std::string& fallback = "") {
  const std::vector<std::string> values = FlagValues(argc, argv, name);
  return values.empty() ? fallback : values.back();
}

// The first argument that is none of kFlags, or null.
const char* UnknownArgument(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    bool known = false;
    for (const char* name : kFlags) {
      const std::string prefix = std::string("--") + name + "=";
      known = known || arg.compare(0, prefix.size(), prefix) == 0;
    }
    if (!known) return argv[i];
  }
  return nullptr;
}

constexpr uint32_t kWavHeaderBytes = 44;
// The most audio bytes a WAV file's 32-bit sizes describe: the RIFF size
// counts the data and the 36 header bytes after it; whole 16-bit samples.
constexpr uint64_t kMaxWavDataBytes =
    (uint64_t{0xFFFFFFFF} - (kWavHeaderBytes - 8)) & ~uint64_t{1};

// The audio that a WAV written into a descriptor holds until the text says
// a word: kept in a file without a name in the folder of the WAV's name
// (where a WAV by a path would be written: the --out folder), made at its
// first bytes, so that it costs the disk what the WAV by a path costs, and
// memory only one piece at a time as it is read back. Nothing of it stays
// however the program ends: the file has no name (O_TMPFILE), or, where
// the file system makes none, its name is taken away at once (while a
// StopSignalHold is held, so that a stop signal does not end the program
// in between).
class HeldAudio {
 public:
  explicit HeldAudio(std::string wav_path) : wav_path_(std::move(wav_path)) {}
  HeldAudio(const HeldAudio&) = delete;
  HeldAudio& operator=(const HeldAudio&) = delete;
  ~HeldAudio() { Close(); }

  // Appends `bytes`; false with *error when they cannot be kept.
  bool Add(const std::string& bytes, std::string* error) {
    if (bytes.empty()) return true;
    if (fd_ < 0 && !Make(error)) return false;
    for (size_t at = 0; at < bytes.size();) {
      const ssize_t put = pwrite(fd_, bytes.data() + at, bytes.size() - at,
                                 static_cast<off_t>(size_ + at));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return Failed(put < 0 ? errno : ENOSPC, error);
      at += static_cast<size_t>(put);
    }
    size_ += bytes.size();
    largest_piece_ = std::max(largest_piece_, bytes.size());
    return true;
  }

  // The held bytes from `at` on, at most as many as the largest piece that
  // Add took (empty past the end); false with *error when they cannot be
  // read.
  bool Read(uint64_t at, std::string* piece, std::string* error) {
    piece->clear();
    if (fd_ < 0 || at >= size_) return true;
    piece->resize(
        static_cast<size_t>(std::min<uint64_t>(largest_piece_, size_ - at)));
    most_in_memory_ = std::max(most_in_memory_, piece->size());
    for (size_t got = 0; got < piece->size();) {
      const ssize_t read_bytes = pread(fd_, &(*piece)[got], piece->size() - got,
                                       static_cast<off_t>(at + got));
      if (read_bytes < 0 && errno == EINTR) continue;
      if (read_bytes <= 0) return Failed(read_bytes < 0 ? errno : EIO, error);
      got += static_cast<size_t>(read_bytes);
    }
    return true;
  }

  // Lets the held audio go.
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    size_ = 0;
  }

  size_t most_in_memory() const { return most_in_memory_; }

 private:
  // The folder of the WAV's name: where the file is made.
  std::string Folder() const {
    const size_t slash = wav_path_.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : wav_path_.substr(0, slash);
  }

  bool Make(std::string* error) {
    const std::string folder = Folder();
    do {
      fd_ = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0 &&
        (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
      std::string name = folder + "/.en_us_speak-held-XXXXXX";
      fd_ = mkostemp(&name[0], O_CLOEXEC);
      if (fd_ >= 0) unlink(name.c_str());
    }
    return fd_ >= 0 || Failed(errno, error);
  }

  bool Failed(int reason, std::string* error) {
    *error = "the audio before its first word cannot be held beside " +
             base::PrintableText(wav_path_) + " (" + std::strerror(reason) +
             ")";
    return false;
  }

  const std::string wav_path_;
  int fd_ = -1;
  uint64_t size_ = 0;
  size_t largest_piece_ = 0;
  size_t most_in_memory_ = 0;
};

// A 16-bit mono WAV file written as its audio comes: a header, then the
// samples; after each write the header's sizes count them, so that a
// program stopped by SIGINT, SIGTERM or SIGHUP (see base::StopSignalHold)
// leaves a valid file of what was spoken. The header carries the voice's
// format from the first one on, written as the file opens: its rate is the
// one the voice is declared at (audio that comes at another rate writes
// the header again with that one), so that a stop before the first audio
// leaves a WAV of no audio that any reader opens. Audio past `limit` bytes
// is refused (Append fails, the file stays unfinished); a writer that is
// not finished removes its file, so that a text that fails leaves no WAV.
//
// A file named as a descriptor (a link to /dev/stdout) is not the
// program's to remove: it is left as it was found when the text fails
// before the audio of its first word (no word at all, or audio past the
// limit at once), since nothing is written into it until then; a text
// that fails later takes back what was written, the descriptor's file
// ending where it began again. The audio before that word (the pauses of
// sentences without a word, as many as the text has) is held in a file
// without a name beside the WAV's name (HeldAudio), not in memory, so
// that what the program holds does not grow with it, as by a path.
class WavWriter {
 public:
  WavWriter(std::string path, uint64_t limit, uint32_t rate)
      : path_(std::move(path)), limit_(limit), rate_(rate), held_(path_) {}
  ~WavWriter() {
    const base::StopSignalHold hold;
    held_.Close();
    if (finished_) return;
    if (descriptor_start_ < 0) {
      file_.Remove();
      return;
    }
    // The descriptor's file (a regular file: the sentences' check refuses
    // any other) ends at the offset where the WAV began, as does its
    // offset, shared with the program that gave it.
    const int fd = file_.fd();
    if (started_ && fd >= 0) {
      struct stat status;
      if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
          status.st_size > descriptor_start_ &&
          ftruncate(fd, descriptor_start_) != 0) {
        std::cerr << "en_us_speak: " << path_
                  << ": what was written of its WAV cannot be taken back ("
                  << std::strerror(errno) << ")\n";
      }
      lseek(fd, descriptor_start_, SEEK_SET);
    }
    file_.Close();
  }

  // Opens the file and writes a header of no audio; false with *error. A
  // file named as a descriptor (a link to /dev/stdout) gets its WAV from
  // the descriptor's offset on: what the file held after it goes, once
  // the audio of a word comes.
  bool Open(std::string* error) {
    const base::StopSignalHold hold;
    const bool descriptor = base::NamedDescriptor(path_) >= 0;
    if (!file_.Open(path_, error)) return false;
    if (descriptor) {
      const off_t at = lseek(file_.fd(), 0, SEEK_CUR);
      descriptor_start_ = at > 0 ? at : 0;
      return true;
    }
    return StartFile(error);
  }

  // Appends little-endian 16-bit samples at `rate`; false with *error when
  // they do not fit within the limit or cannot be written. `said`: whether
  // the text has said a word by the end of this audio's utterance (until
  // then a descriptor's file gets nothing: the audio is held).
  bool Append(const std::string& bytes, int rate, bool said,
              std::string* error) {
    if (bytes.size() % 2 != 0) {
      *error = "audio of an odd number of bytes";
      return false;
    }
    if (bytes.size() > limit_ - data_bytes_) {
      *error = "its audio passes the " + std::to_string(limit_) +
               " bytes that " +
               (limit_ == kMaxWavDataBytes
                    ? std::string("a WAV file's 32-bit sizes can describe")
                    : std::string("--max_wav_bytes allows")) +
               "; " + path_ + " is not written";
      return false;
    }
    if (!started_ && !said) {
      const base::StopSignalHold hold;
      if (!held_.Add(bytes, error)) return false;
      data_bytes_ += bytes.size();
      rate_ = rate;
      return true;
    }
    if (!started_ && !Start(error)) return false;
    const base::StopSignalHold hold;
    const bool new_rate = rate_ != static_cast<uint32_t>(rate);
    rate_ = rate;
    if (!file_.Write(bytes)) {
      *error = file_.error();
      return false;
    }
    data_bytes_ += bytes.size();
    return new_rate ? WriteHeader(error) : WriteSizes(error);
  }

  // Sets the header's sizes and closes the file; false with *error.
  bool Finish(std::string* error) {
    if (!started_ && !Start(error)) return false;
    const base::StopSignalHold hold;
    if (!WriteHeader(error)) return false;
    if (!file_.Close()) {
      *error = file_.error();
      return false;
    }
    finished_ = true;
    return true;
  }

  uint64_t data_bytes() const { return data_bytes_; }
  // The most audio bytes the writer held in memory at once (those of one
  // piece of the audio held before the first word, as it is copied).
  size_t held_audio_bytes() const { return held_.most_in_memory(); }

 private:
  static void Put32(unsigned char* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = (v >> (8 * i)) & 0xFF;
  }

  // Empties the file from the WAV's start and writes the header, then the
  // audio held, piece by piece, the sizes counting each piece once it is
  // written. Each step under a StopSignalHold of its own (none may be held
  // on the thread): a stop waits for one piece at most, and finds a WAV
  // whose header counts what it holds.
  bool Start(std::string* error) {
    {
      const base::StopSignalHold hold;
      if (!StartFile(error)) return false;
    }
    std::string piece;
    for (uint64_t at = 0;; at += piece.size()) {
      if (!held_.Read(at, &piece, error)) return false;
      if (piece.empty()) break;
      const base::StopSignalHold hold;
      if (!file_.Write(piece)) {
        *error = file_.error();
        return false;
      }
      data_bytes_ += piece.size();
      if (!WriteSizes(error)) return false;
    }
    held_.Close();
    return true;
  }

  // Empties the file from the WAV's start and writes a header of no audio
  // yet; a StopSignalHold is held.
  bool StartFile(std::string* error) {
    started_ = true;
    data_bytes_ = 0;
    if (!file_.Cut(0)) {
      *error = file_.error();
      return false;
    }
    return WriteHeader(error);
  }

  // The two sizes, the RIFF chunk's and the data chunk's.
  bool WriteSizes(std::string* error) {
    unsigned char size[4];
    Put32(size, static_cast<uint32_t>(data_bytes_ + kWavHeaderBytes - 8));
    bool written = file_.WriteAt(reinterpret_cast<char*>(size), 4, 4);
    Put32(size, static_cast<uint32_t>(data_bytes_));
    written = written && file_.WriteAt(reinterpret_cast<char*>(size), 4, 40);
    if (!written) *error = file_.error();
    return written;
  }

  bool WriteHeader(std::string* error) {
    unsigned char header[kWavHeaderBytes];
    auto u16 = [&header](int at, uint32_t v) {
      header[at] = v & 0xFF;
      header[at + 1] = (v >> 8) & 0xFF;
    };
    std::memcpy(header, "RIFF", 4);
    Put32(header + 4, static_cast<uint32_t>(data_bytes_ + kWavHeaderBytes - 8));
    std::memcpy(header + 8, "WAVEfmt ", 8);
    Put32(header + 16, 16);
    u16(20, 1);
    u16(22, 1);
    Put32(header + 24, rate_);
    Put32(header + 28, rate_ * 2);
    u16(32, 2);
    u16(34, 16);
    std::memcpy(header + 36, "data", 4);
    Put32(header + 40, static_cast<uint32_t>(data_bytes_));
    if (!file_.WriteAt(reinterpret_cast<char*>(header), sizeof(header), 0)) {
      *error = file_.error();
      return false;
    }
    // The audio follows the header (both counted from the WAV's start).
    if (data_bytes_ == 0 && !file_.Seek(kWavHeaderBytes)) {
      *error = file_.error();
      return false;
    }
    return true;
  }

  const std::string path_;
  const uint64_t limit_;
  base::WrittenFile file_;
  uint64_t data_bytes_ = 0;
  // The rate that the header carries: the voice's, then that of the audio.
  uint32_t rate_;
  bool finished_ = false;
  // Whether the header has been written (the file emptied from the WAV's
  // start), and the audio that waits for it.
  bool started_ = false;
  HeldAudio held_;
  // Where a descriptor's WAV begins in its file; -1 for a file by path.
  off_t descriptor_start_ = -1;
};

// What a session made and where it went. The audio goes to the WAV
// writer, the phones to `segs` and the units' features to `features`, each
// as it comes (those that are null get nothing); only their number and a
// hash are kept, so that what the program holds does not grow with the
// text. How long the session took to its first audio sample and to its
// end.
struct Spoken {
  WavWriter* wav = nullptr;
  base::WrittenFile* segs = nullptr;
  base::WrittenFile* features = nullptr;
  // Why the session stopped early (the WAV writer refused its audio).
  std::string error;
  size_t sample_bytes = 0;
  uint64_t sample_hash = 14695981039346656037ull;
  int sample_rate = 0;
  size_t phone_count = 0;
  // The phones that are not pauses: none when the voice said no word of
  // the text (only punctuation, quotes, brackets, or words it cannot say).
  size_t said_phones = 0;
  // Whether a phone that is not a pause has been seen, in the utterances
  // finished or in the one being spoken.
  bool said_a_word = false;
  uint64_t phone_hash = 14695981039346656037ull;
  // The most audio bytes and phones that the program held at once (those
  // of one event and of one utterance).
  size_t held_audio_bytes = 0;
  size_t held_phones = 0;
  double first_audio_ms = -1;
  double total_ms = 0;
  // Whether the time to the first sample is told on standard error at once
  // (for texts whose whole audio takes long).
  bool tell_first_audio = false;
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
// (buffered, with timing) or as one whole utterance. False when the
// session fails, or stops early with spoken->error.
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
  // Each event is let go before the next is read, so that its audio (a
  // whole utterance's, in a whole session) is not held while the next
  // utterance is synthesized.
  std::shared_ptr<const zovoru::tts::TtsControllerEvent> shared;
  // The last event of the utterance being spoken whose utterance was
  // looked at, held until that utterance's audio is finished so that its
  // utterance's address is not reused by a later one's.
  std::shared_ptr<const zovoru::tts::TtsControllerEvent> looked_at;
  int status;
  // The pipeline speaks a text sentence by sentence, each utterance timed
  // from its own start: its phones are written with the audio of the
  // utterances finished before it added to their times, once its audio is
  // finished; only those of one utterance are held.
  std::vector<std::pair<double, std::string>> phones;
  std::vector<std::string> features;
  size_t utterance_start_bytes = 0;
  for (;;) {
    shared.reset();
    status = controller->ReadShared(session, &shared);
    if (status != 1) break;
    const zovoru::tts::TtsControllerEvent& event = *shared;
    const size_t start_bytes = utterance_start_bytes;
    // An utterance is looked at before its audio is written: its phones
    // tell whether a word is said.
    const auto& utterance = event.utterance();
    if (utterance.phonemes_size() > 0 &&
        (looked_at == nullptr || &utterance != &looked_at->utterance())) {
      looked_at = shared;
      ReadPhones(utterance, &phones, &features);
      spoken->held_phones = std::max(spoken->held_phones, phones.size());
      for (const auto& phone : phones) {
        if (phone.second != "sil") spoken->said_a_word = true;
      }
    }
    if (event.has_audio() && !event.audio().samples().empty()) {
      if (spoken->first_audio_ms < 0) {
        spoken->first_audio_ms = Milliseconds(start, Clock::now());
        if (spoken->tell_first_audio) {
          std::fprintf(stderr, "first_audio_ms %.1f\n", spoken->first_audio_ms);
        }
      }
      const std::string& bytes = event.audio().samples();
      spoken->sample_rate = event.audio().sample_rate();
      spoken->held_audio_bytes =
          std::max(spoken->held_audio_bytes, bytes.size());
      if (spoken->wav != nullptr &&
          !spoken->wav->Append(bytes, spoken->sample_rate, spoken->said_a_word,
                               &spoken->error)) {
        break;
      }
      for (const char byte : bytes) {
        spoken->sample_hash =
            (spoken->sample_hash ^ static_cast<unsigned char>(byte)) *
            1099511628211ull;
      }
      spoken->sample_bytes += bytes.size();
    }
    if (event.event_type() == zovoru::tts::TTS_EVENT_AUDIO_FINISHED) {
      utterance_start_bytes = spoken->sample_bytes;
    }
    if (event.event_type() == zovoru::tts::TTS_EVENT_AUDIO_FINISHED) {
      const double offset =
          spoken->sample_rate > 0 ? start_bytes / 2.0 / spoken->sample_rate : 0;
      std::ostringstream lines;
      for (const auto& phone : phones) {
        const double end = phone.first + offset;
        if (spoken->segs != nullptr)
          lines << end << " " << phone.second << "\n";
        HashPhone(end, phone.second, &spoken->phone_hash);
        ++spoken->phone_count;
        if (phone.second != "sil") ++spoken->said_phones;
      }
      phones.clear();
      // A file that fails to take its lines says so when it is closed.
      if (spoken->segs != nullptr) spoken->segs->Write(lines.str());
      if (spoken->features != nullptr) {
        for (const std::string& unit : features) {
          spoken->features->Write(unit + "\n");
        }
      }
      features.clear();
      // The next utterance's chunks are looked at anew.
      looked_at.reset();
    }
  }
  spoken->total_ms = Milliseconds(start, Clock::now());
  if (!spoken->error.empty()) {
    zovoru::tts::TtsController::CancelSession(session);
    status = -1;
  }
  zovoru::tts::TtsController::ReleaseSession(session);
  return status == 0;
}

// A voice file's bytes as the engine reads them: a regular file is mapped
// from disk, read-only, and the mapping stays for the whole process, as the
// in-memory file table's bytes must; any other file (a pipe, a device) is
// read once, up to 256 MiB, and its bytes kept as long. False with one line
// on standard error when it cannot be read.
bool MapVoiceFile(const std::string& path, std::string_view* bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    const int reason = fd < 0 || fstat(fd, &status) != 0 ? errno : EISDIR;
    if (fd >= 0) close(fd);
    std::cerr << "en_us_speak: "
              << base::CannotRead(path, std::strerror(reason)) << "\n";
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    // Read through the one descriptor: a pipe gives its bytes once. The
    // bytes stay, reachable, until the process ends.
    static auto* const kept = new std::deque<std::string>;
    std::string error, read_bytes;
    const bool read = base::ReadOpenFile(fd, path, &read_bytes, &error);
    close(fd);
    if (!read) {
      std::cerr << "en_us_speak: " << error << "\n";
      return false;
    }
    kept->push_back(std::move(read_bytes));
    *bytes = kept->back();
    return true;
  }
  const size_t size = static_cast<size_t>(status.st_size);
  const char* data = "";
  if (size > 0) {
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) {
      const int reason = errno;
      close(fd);
      std::cerr << "en_us_speak: "
                << base::CannotRead(path, std::strerror(reason)) << "\n";
      return false;
    }
    data = static_cast<const char*>(mapped);
  }
  close(fd);
  *bytes = std::string_view(data, size);
  return true;
}

// The files that the pipeline definition `text` names: each field
// `path: "NAME"` (blanks allowed before the quote), under `prefix`.
std::vector<std::string> NamedVoiceFiles(std::string_view text,
                                         const std::string& prefix) {
  std::vector<std::string> paths;
  const std::string_view field = "path:";
  for (size_t at = text.find(field); at != std::string_view::npos;
       at = text.find(field, at)) {
    at += field.size();
    while (at < text.size() && text[at] == ' ') ++at;
    if (at >= text.size() || text[at] != '"') continue;
    const size_t end = text.find('"', at + 1);
    if (end == std::string_view::npos) break;
    paths.push_back(prefix + "/" +
                    std::string(text.substr(at + 1, end - at - 1)));
    at = end + 1;
  }
  return paths;
}

// The engine reads every voice file from the host's in-memory file table,
// as it does in the plug-in: the pipeline definition (its bytes `text`,
// read once when the command line was checked) and each file that it
// names are registered there, each file once however many resources name
// it (MapVoiceFile). The definition is looked through in its bytes, never
// copied: the engine reads it within the load bound of its bytes.
bool RegisterVoiceFiles(const std::string& pipeline, std::string_view text,
                        const std::string& prefix) {
  std::set<std::string> registered;
  auto add = [](const std::string& path, std::string_view bytes) {
    // A mapping's pages may be dropped once read through (a check at load).
    return zovoru::tts::VeskMemoryFileResource::AddFile(
        path.c_str(), bytes.data(), static_cast<int64>(bytes.size()),
        zovoru::LoadAccount(), /*file_pages=*/!bytes.empty());
  };
  registered.insert(pipeline);
  if (!add(pipeline, text)) return false;
  for (const std::string& path : NamedVoiceFiles(text, prefix)) {
    if (!registered.insert(path).second) continue;
    std::string_view bytes;
    if (!MapVoiceFile(path, &bytes) || !add(path, bytes)) return false;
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

// One line of the sentences file, checked: its ID and its text.
struct SentenceLine {
  std::string id;
  std::string text;
};

// Where the file `path` will be written: its symbolic links followed (one
// that points nowhere names the file to be made), then its folders'.
std::string WrittenPlace(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code failed;
  const fs::path absolute = fs::absolute(base::FollowLinks(path), failed);
  if (failed) return path;
  const fs::path place = fs::weakly_canonical(absolute, failed);
  return failed ? absolute.lexically_normal().string() : place.string();
}

// Whether the files `a` and `b` would be one file once written: the same
// file now, or links that lead to one place, where a file may not be yet.
bool OneFileWritten(const std::string& a, const std::string& b) {
  return base::SameFile(a, b) || WrittenPlace(a) == WrittenPlace(b);
}

// Reads the sentences file `path` once and checks each line (empty lines
// are passed over): it must be "ID<TAB>TEXT" with an ID that can name its
// files in the out folder `out` (not empty, no '/', not "." or "..", short
// enough that with `longest_extension`, the longest of the extensions
// `extensions` its files get, it is a file name of at most NAME_MAX bytes),
// that no earlier line has, and whose files are none of `inputs`. The lines
// checked go into *lines, which are the ones spoken: a line added to the
// file after its check is never spoken, and a pipe gives its bytes once.
// False, with one line on standard error that names the line and shows its
// start, for the first that is not; false too when the file cannot be read.
// What else would write into the WAV `wav` while it is written, when it is
// the same file (through links, a descriptor's entry such as /dev/stdout):
// the text's other files (`stem` with each of `extensions` after the
// first), standard error (the records), or standard output when the
// figures are printed there. Empty when nothing would.
std::string MixedIntoWav(const std::string& wav, const std::string& stem,
                         const std::vector<std::string>& extensions,
                         bool figures_on_stdout) {
  for (size_t k = 1; k < extensions.size(); ++k) {
    const std::string file = stem + extensions[k];
    if (OneFileWritten(wav, file)) {
      return base::PrintableText(file) + ", also written";
    }
  }
  if (base::SameFile(wav, "/dev/stderr")) {
    return "standard error, where the records go";
  }
  if (figures_on_stdout && base::SameFile(wav, "/dev/stdout")) {
    return "standard output, where the figures go";
  }
  return "";
}

bool CheckSentences(const std::string& path, const std::string& out,
                    const std::vector<std::string>& extensions,
                    const std::vector<std::string>& inputs,
                    bool figures_on_stdout, std::vector<SentenceLine>* lines) {
  const std::string& longest_extension = extensions.back();
  base::LineFile in;
  std::string error;
  if (!in.Open(path, &error)) {
    std::cerr << "en_us_speak: " << error << "\n";
    return false;
  }
  std::unordered_map<std::string, size_t> lines_of_ids;
  std::string line;
  for (size_t number = 1; in.ReadLine(&line); ++number) {
    if (line.empty()) continue;
    const size_t tab = line.find('\t');
    std::string id = line.substr(0, tab);
    std::string why;
    if (tab == std::string::npos) {
      why = "it has no TAB between an ID and its text";
    } else if (id.empty()) {
      why = "its ID is empty";
    } else if (id.find('/') != std::string::npos || id == "." || id == ".." ||
               id.find('\0') != std::string::npos) {
      why = "its ID cannot name a file in the --out folder";
    } else if (id.size() + longest_extension.size() > NAME_MAX) {
      why = "its ID of " + std::to_string(id.size()) +
            " bytes is too long to name a file (with \"" + longest_extension +
            "\" at most " + std::to_string(NAME_MAX) + " bytes)";
    } else if (lines_of_ids.count(id) > 0) {
      why = "its ID " + base::PrintableText(id) + " is that of line " +
            std::to_string(lines_of_ids[id]);
    } else {
      for (const std::string& extension : extensions) {
        // A WAV's header is written again as its audio comes: each file
        // there must be a regular file (a pipe or a device would be
        // waited on, or refuse the header, only once the voice speaks).
        const std::string file = out + "/" + id + extension;
        struct stat status;
        if (stat(file.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
          std::cerr << "en_us_speak: "
                    << base::CannotWrite(file, S_ISDIR(status.st_mode)
                                                   ? std::strerror(EISDIR)
                                                   : "it is no regular file")
                    << "\n";
          return false;
        }
        if (!base::CheckNotAnInput(file, inputs, &error)) {
          std::cerr << "en_us_speak: " << error << "\n";
          return false;
        }
      }
      const std::string wav = out + "/" + id + extensions[0];
      // A WAV named as a descriptor open to append (a link to /dev/stdout
      // given with >>) would get every write at its end.
      const int named = base::NamedDescriptor(wav);
      if (named >= 0 && (fcntl(named, F_GETFL) & O_APPEND) != 0) {
        std::cerr << "en_us_speak: "
                  << base::CannotWrite(wav,
                                       "it is open to append, and a WAV "
                                       "file's header is written again as "
                                       "its audio comes")
                  << "\n";
        return false;
      }
      // The phones and the features would go into one file, each cut by
      // the other's open.
      for (size_t k = 2; k < extensions.size(); ++k) {
        const std::string segs = out + "/" + id + extensions[1];
        const std::string other = out + "/" + id + extensions[k];
        if (OneFileWritten(segs, other)) {
          std::cerr << "en_us_speak: "
                    << base::CannotWrite(segs, "it is the file of " +
                                                   base::PrintableText(other) +
                                                   ", also written")
                    << "\n";
          return false;
        }
      }
      const std::string mixed =
          MixedIntoWav(wav, out + "/" + id, extensions, figures_on_stdout);
      if (!mixed.empty()) {
        std::cerr << "en_us_speak: "
                  << base::CannotWrite(wav, "it is the file of " + mixed +
                                                ", and a WAV file holds "
                                                "nothing but its header and "
                                                "its audio")
                  << "\n";
        return false;
      }
      lines_of_ids.emplace(id, number);
      lines->push_back({std::move(id), line.substr(tab + 1)});
      continue;
    }
    std::cerr << "en_us_speak: " << base::PrintableText(path) << ":" << number
              << ": " << why
              << "; each line is \"ID<TAB>TEXT\": " << base::LineStart(line, 80)
              << "\n";
    return false;
  }
  if (!in.error().empty()) {
    std::cerr << "en_us_speak: " << in.error() << "\n";
    return false;
  }
  return true;
}

// The whole usage, for --help (on standard output) and after a wrong
// command line (on standard error).
const char kUsage[] =
    "usage: en_us_speak --pipeline=FILE --prefix=DIR --sentences=FILE "
    "--out=DIR [--features=true]\n"
    "                   [--max_wav_bytes=N] [--held_figures=true]\n"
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
    "                      end time in seconds and its name); a line "
    "without a TAB,\n"
    "                      or an ID that is empty, \".\", \"..\", holds a "
    "'/', repeats,\n"
    "                      is too long for a file name or names a file that "
    "is read or\n"
    "                      no regular file, refuses the file (status 2); "
    "read once (a\n"
    "                      pipe up to 256 MiB): the lines spoken are the "
    "lines checked\n"
    "  --out=DIR           where those files go (made when missing; default "
    "\".\");\n"
    "                      an ID.wav that is a link to a descriptor "
    "(/dev/stdout,\n"
    "                      /dev/fd/N) gets its WAV from the descriptor's "
    "offset on\n"
    "                      (a longer file's older bytes after it removed "
    "once a word\n"
    "                      is spoken; a text that fails takes back what it "
    "wrote); one\n"
    "                      that appends (>>), a pipe, the file of standard "
    "error, of\n"
    "                      standard output with --held_figures or of the "
    "text's other\n"
    "                      files (there or still to be written; an ID.segs "
    "and an\n"
    "                      ID.features that are one file too) is refused "
    "(status 2)\n"
    "  --features=true     also OUT/ID.features: each unit's features as the\n"
    "                      synthesizer saw them, one line per unit\n"
    "  --text=TEXT         speaks TEXT N times and prints one line of speed "
    "and\n"
    "                      memory figures; --text=@FILE reads the text from "
    "FILE\n"
    "  --repeat=N          how many times (default 5); the figures are the "
    "best\n"
    "  --buffered_only=true  only the buffered session (for long texts)\n"
    "  --max_wav_bytes=N   the most audio bytes a WAV file may hold (default\n"
    "                      and at most 4294967258, what its 32-bit sizes\n"
    "                      describe); a text whose audio passes it fails and\n"
    "                      its files are removed (a descriptor's WAV taken "
    "back)\n"
    "  --held_figures=true also prints \"ID wav_bytes N phones N "
    "held_audio_bytes N\n"
    "                      held_phones N\" for each ID: the audio and phones "
    "it\n"
    "                      wrote and the most of them it held at once\n"
    "  -h, --help          this text\n"
    "An option given more than once: each value is checked, the last one "
    "counts.\n"
    "Exit status: 0 when every text was spoken; 1 when the voice cannot "
    "load, a\n"
    "text fails or a file cannot be written; 2 for a wrong command line (an "
    "option\n"
    "or value it does not take, a file it cannot read, an --out folder it "
    "cannot\n"
    "make or write in), before anything is read or spoken.\n"
    "Stopped by SIGINT, SIGTERM or SIGHUP, it ends by the signal, each WAV's "
    "header\n"
    "counting the audio written (a stop signal ignored as it starts, as under "
    "nohup,\n"
    "stays ignored).\n";

}  // namespace

static int Main(int argc, char** argv) {
  // Figures printed into a pipe that its reader has left (`| head`) are a
  // standard output that cannot be written: one line and a failing status
  // at the end, every text spoken, not an end by SIGPIPE.
  base::IgnoreBrokenPipes();
  if (base::AsksForUsage(argc, argv)) return base::PrintUsage(kUsage);
  if (const char* unknown = UnknownArgument(argc, argv)) {
    return base::UnknownOption("en_us_speak", unknown);
  }
  // Every option given empty that names a file or a folder, or the text,
  // is refused by name (an empty --out would put the files in "/").
  for (const char* name : {"pipeline", "prefix", "sentences", "out", "text"}) {
    for (const std::string& value : FlagValues(argc, argv, name)) {
      if (value.empty() && std::string(name) == "text") {
        std::cerr << "en_us_speak: --text= needs a text (en_us_speak --help "
                     "tells the usage)\n";
        return 2;
      }
      if (value.empty()) {
        return base::EmptyPath("en_us_speak", "--" + std::string(name) + "=");
      }
      // "@" alone names a file of the text, with an empty path.
      if (value == "@" && std::string(name) == "text") {
        return base::EmptyPath("en_us_speak", "--text=@");
      }
    }
  }
  const std::string pipeline = Flag(argc, argv, "pipeline");
  const std::string prefix = Flag(argc, argv, "prefix");
  const std::string sentences = Flag(argc, argv, "sentences");
  std::string text = Flag(argc, argv, "text");
  if (pipeline.empty() || (sentences.empty() == text.empty())) {
    return base::UsageError(kUsage);
  }
  // A number option given is read strictly, as the page programs read
  // theirs: digits only, so that an empty value, a blank or a '+' is
  // refused rather than taken as the default or read past.
  uint64_t max_wav_bytes = kMaxWavDataBytes;
  for (const std::string& limit : FlagValues(argc, argv, "max_wav_bytes")) {
    long long value = 0;
    if (!base::ParseWholeNumber(limit, 0, kMaxWavDataBytes, &value)) {
      std::cerr << "en_us_speak: --max_wav_bytes=" << limit
                << ": not a number of bytes from 0 to " << kMaxWavDataBytes
                << "\n";
      return 2;
    }
    max_wav_bytes = static_cast<uint64_t>(value) & ~uint64_t{1};
  }
  long long repeat_flag = 5;
  for (const std::string& repeat : FlagValues(argc, argv, "repeat")) {
    if (!base::WholeNumberOption("en_us_speak", "--repeat", repeat, 1, 1000000,
                                 &repeat_flag)) {
      return 2;
    }
  }
  for (const char* name : {"features", "buffered_only", "held_figures"}) {
    for (const std::string& value : FlagValues(argc, argv, name)) {
      if (value != "true" && value != "false") {
        std::cerr << "en_us_speak: --" << name << "=" << value
                  << ": not true or false\n";
        return 2;
      }
    }
  }
  // Then the files, before the voice loads: each that is read must be a
  // file that can be read (each read once: the bytes checked are the bytes
  // used), the out folder one that can be made and written in, and no file
  // written one that is read.
  std::string error;
  std::string_view pipeline_text;
  if (!MapVoiceFile(pipeline, &pipeline_text)) return 2;
  std::vector<std::string> inputs = NamedVoiceFiles(pipeline_text, prefix);
  inputs.push_back(pipeline);
  if (text.size() > 1 && text[0] == '@') {
    const std::string path = text.substr(1);
    if (!base::ReadWholeFile(path, &text, &error)) {
      std::cerr << "en_us_speak: " << error << "\n";
      return 2;
    }
    // An empty file is refused as an empty --text= is.
    if (text.empty()) {
      std::cerr << "en_us_speak: " << base::PrintableText(path)
                << " holds no text\n";
      return 2;
    }
  }
  const bool diagnostics = Flag(argc, argv, "features") == "true";
  const std::string out = Flag(argc, argv, "out", ".");
  // The sentences are checked before the voice loads: a line that is not
  // "ID<TAB>TEXT" (its words would be lost), or whose ID is empty, names a
  // folder, holds a '/' (its files would go outside --out), is too long for
  // a file name, stands on an earlier line (its files would be written
  // over) or names files that are read, refuses the whole file.
  std::vector<SentenceLine> lines;
  if (!sentences.empty()) {
    inputs.push_back(sentences);
    std::vector<std::string> extensions = {".wav", ".segs"};
    if (diagnostics) extensions.push_back(".features");
    if (!CheckSentences(sentences, out, extensions, inputs,
                        Flag(argc, argv, "held_figures") == "true", &lines)) {
      return 2;
    }
    // A WAV file stopped by a signal keeps a header that counts its audio:
    // SIGINT, SIGTERM and SIGHUP (those not ignored as the program
    // started) are taken by a thread of their own, which waits for the
    // WAV's writer to hold no StopSignalHold (the file's audio and its
    // header's sizes agree), and the program ends by the signal. The
    // watcher starts before the engine starts any thread, and before the
    // folder is made: a thread that cannot be started ends the program
    // with nothing made.
    if (!base::WatchStopSignals("en_us_speak", &error)) {
      std::cerr << "en_us_speak: " << error << "\n";
      return 1;
    }
    if (!base::MakeWritableFolder(out, &error)) {
      std::cerr << "en_us_speak: " << error << "\n";
      return 2;
    }
  }
  const Clock::time_point load_start = Clock::now();
  if (!RegisterVoiceFiles(pipeline, pipeline_text, prefix)) return 1;
  zovoru::tts::TtsController controller;
  if (!controller.InitFromPipelineFile(pipeline, prefix)) {
    std::cerr << "en_us_speak: cannot load " << base::PrintableText(pipeline)
              << "\n";
    return 1;
  }
  // The loads have read their files through (their checks); of the files'
  // pages only those that speaking reaches need be resident. Then the
  // sessions run on this thread: its heap is made ready for the first one,
  // as the synthesis service's worker does for the page.
  zovoru::tts::VeskMemoryFileResource::ReleaseResidentFilePages();
  zovoru::tts::PrepareHeapForSessions();
  const double start_ms = Milliseconds(load_start, Clock::now());
  const double start_cpu_ms = ProcessCpuMilliseconds();

  if (!sentences.empty()) {
    // Each WAV's header carries the voice's format from its open on: the
    // rate that the definition declares the voice at (its resource
    // "voice_params"), as the page's synthesis service takes it. A voice
    // declared at no rate it can speak at cannot give its WAVs their
    // format.
    const zovoru::tts::VoiceParams* voice =
        zovoru::tts::VoiceParamsUtils::FindVoiceParams(
            *controller.GetResourceManager());
    if (voice == nullptr ||
        voice->sample_rate() < zovoru::tts::kMinVoiceSampleRate ||
        voice->sample_rate() > zovoru::tts::kMaxVoiceSampleRate) {
      std::cerr << "en_us_speak: " << base::PrintableText(pipeline)
                << " declares the voice at no sample rate (a resource "
                   "\"voice_params\" of class VoiceParams with a sample_rate "
                   "of "
                << zovoru::tts::kMinVoiceSampleRate << " to "
                << zovoru::tts::kMaxVoiceSampleRate
                << " Hz), which its WAVs are written at\n";
      return 1;
    }
    const uint32_t voice_rate = static_cast<uint32_t>(voice->sample_rate());
    const bool held_figures = Flag(argc, argv, "held_figures") == "true";
    int failures = 0;
    for (const SentenceLine& line : lines) {
      const std::string& id = line.id;
      const std::string base = out + "/" + id;
      // The files are written as the audio comes; a text that fails leaves
      // none of them.
      Spoken spoken;
      WavWriter wav(base + ".wav", max_wav_bytes, voice_rate);
      base::WrittenFile segs;
      base::WrittenFile features;
      error.clear();
      if (!wav.Open(&error) || !segs.Open(base + ".segs", &error) ||
          (diagnostics && !features.Open(base + ".features", &error))) {
        std::cerr << "en_us_speak: " << error << "\n";
        segs.Remove();
        return 1;
      }
      // The text's other files go with its WAV whenever its run does not
      // end with them whole: also when it ends for want of memory.
      struct RemovedUnlessFinished {
        ~RemovedUnlessFinished() {
          if (finished) return;
          segs->Remove();
          features->Remove();
        }
        base::WrittenFile* segs;
        base::WrittenFile* features;
        bool finished = false;
      } unfinished{&segs, &features};
      spoken.wav = &wav;
      spoken.segs = &segs;
      if (diagnostics) spoken.features = &features;
      const bool said = Speak(&controller, line.text, /*buffered=*/true,
                              diagnostics, &spoken);
      if (!segs.Close()) error = segs.error();
      if (diagnostics && !features.Close()) error = features.error();
      // A text of which the voice says nothing (its audio, if any, only
      // pauses) fails as one without audio: no files for it.
      const bool nothing_said =
          said && (spoken.sample_bytes == 0 || spoken.said_phones == 0);
      if (!said || nothing_said || !error.empty() || !wav.Finish(&error)) {
        const std::string printable_id = base::PrintableText(id);
        if (!spoken.error.empty()) {
          std::cerr << "en_us_speak: " << printable_id << ": " << spoken.error
                    << "\n";
        } else if (!error.empty()) {
          std::cerr << "en_us_speak: " << printable_id << ": " << error << "\n";
        } else if (nothing_said) {
          std::cerr << "en_us_speak: " << printable_id
                    << ": the voice says nothing of its text; no WAV is "
                       "written\n";
        } else if (said) {
          std::cerr << "en_us_speak: cannot write " << base::PrintableText(base)
                    << ".*\n";
        } else {
          std::cerr << "en_us_speak: " << printable_id << ": no audio\n";
        }
        segs.Remove();
        if (diagnostics) features.Remove();
        ++failures;
        continue;
      }
      unfinished.finished = true;
      if (held_figures) {
        std::printf(
            "%s wav_bytes %llu phones %zu held_audio_bytes %zu "
            "held_phones %zu\n",
            id.c_str(), static_cast<unsigned long long>(wav.data_bytes()),
            spoken.phone_count,
            std::max(spoken.held_audio_bytes, wav.held_audio_bytes()),
            spoken.held_phones);
      }
    }
    return failures == 0 ? 0 : 1;
  }

  const int repeat = static_cast<int>(repeat_flag);
  double best_whole = 1e30, best_buffered = 1e30, best_first = 1e30;
  double first_request_first = -1;
  double audio_seconds = 0;
  bool same = true;
  const bool buffered_only = Flag(argc, argv, "buffered_only") == "true";
  for (int i = 0; i < repeat; ++i) {
    Spoken whole, buffered;
    // The buffered session first, so that the first request after loading
    // is the kind a page makes.
    buffered.tell_first_audio = true;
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
      std::fflush(stdout);
      std::cerr << "en_us_speak: the voice says nothing of its text\n";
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

int main(int argc, char** argv) {
  // A stop signal taken ends the program by that signal, whatever it did
  // after.
  return base::StatusUnlessStopped(base::FinishStandardOutput(
      "en_us_speak", base::RunWithinMemory("en_us_speak", [argc, argv] {
        return Main(argc, argv);
      })));
}
