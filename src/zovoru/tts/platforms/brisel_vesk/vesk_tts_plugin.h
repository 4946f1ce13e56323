// The controller behind each plug-in instance: it carries out the page's
// commands and turns the data-file loader's progress, the service's
// timepoints and the end of each utterance's audio into page messages.
//
// Life of a controller: the page registers data files and names the
// pipeline file, then sends "startService"; the controller runs the loader
// ("loading", "percent" records), and once every file is in it registers
// the files in the in-memory file table and creates the engine wrapper, the
// audio output, the threading factory and the synthesis service, which it
// starts ("idle" or "error"). Every "startService" gets one final answer:
// those that come while the files load are answered together when the load
// ends, and a "stopService" in the meantime cancels the starts before it
// (each answered "error"; the service is made but not started). A failed
// load posts "error" and leaves the controller ready for another
// "startService".
//
// A page may mend what it got wrong until its service has started once:
// after a failed load, or a load whose service did not start, a new
// pipeline file and prefix are used by the next "startService", and a file
// registered again (or a new one) takes the voice back from the in-memory
// file table so that the next "startService" loads the voice anew. Once the
// service has started, the voice is fixed: a new pipeline file, prefix or
// registration is refused with "error" and an ERROR record.
//
// Threads: every command and loader callback runs on the main thread;
// "event" records come from the service's worker thread and "end" records
// from the audio thread (or from "stop", "stopService" and
// "closeAudioChannel", which end the utterances they drop). All leave
// through the instance's thread-safe post, which queues them on the main
// thread in the order they were posted: the page gets every record in the
// order in which it happened. An utterance may be spoken and ended before
// the service's Speak returns, so its records are held until its "speak"
// has been answered "busy".
//
// Memory: the final answer of every accepted command ("end" of a "speak",
// the "idle" or "error" of a "startService" that waits for the files) and
// the immediate answer of every command are made (PageAnswer) when the
// command is accepted, so that no answer waits for memory, on the main
// thread or on the audio thread; what a closing page leaves to be released
// is made with the controller, so that closing takes no memory. Other
// records ("percent", "event") for which no memory is to be had are lost;
// an "event" held until its "speak" is answered is made ready to post on
// the worker that made it, so that a command's want of memory on the main
// thread loses none of them.
#ifndef ZOVORU_TTS_PLATFORMS_BRISEL_VESK_VESK_TTS_PLUGIN_H_
#define ZOVORU_TTS_PLATFORMS_BRISEL_VESK_VESK_TTS_PLUGIN_H_

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/client/synthesis_service/threading.h"
#include "zovoru/client/synthesis_service/tts_request.h"
#include "zovoru/tts/platforms/brisel_vesk/tts_data_file_loader.h"

namespace zovoru_client_synthesis_service {
class TtsService;
class ZarvelTtsEngine;
}  // namespace zovoru_client_synthesis_service

namespace zovoru_kelvo_brisel_vesk {

class PageAnswer;
class VeskAudioOutput;
class VeskTtsInstance;

class VeskTtsPlugin
    : public TtsDataFileListener,
      public zovoru_client_synthesis_service::TtsTimepointListener {
 public:
  // Frame count of the audio output until "startService" names another.
  static constexpr int32 kDefaultFrames = 4096;
  static constexpr int32 kMinFrames = 64;
  static constexpr int32 kMaxFrames = 65535;
  // The longest text that "speak" takes, in bytes; a longer one is refused
  // with "error" at once.
  static constexpr size_t kMaxTextBytes = 64 * 1024;

  // `instance` is not owned; every reply goes through it.
  explicit VeskTtsPlugin(VeskTtsInstance* instance);
  VeskTtsPlugin(const VeskTtsPlugin&) = delete;
  VeskTtsPlugin& operator=(const VeskTtsPlugin&) = delete;
  // Stops the service when there is one (which ends every utterance) and
  // releases the audio output; the service, the engine wrapper and the
  // threading factory are released, in this order, as soon as the service's
  // worker has left the synthesis it was cancelled in, on a thread of their
  // own: closing a page never waits for a synthesis. A loader whose files
  // went into the in-memory file table is kept until the process ends,
  // since the table refers to its contents.
  ~VeskTtsPlugin() override;

  // Waits until the services of every controller destroyed so far are gone
  // (their workers have left): before the process ends or the in-memory
  // file table is emptied.
  static void WaitForClosedPages();

  // Does nothing; the instance calls it from its initialisation.
  void Init() {}

  // Command handlers (main thread), with the arguments after the command.
  void StartService(const std::vector<std::string>& args);
  void Speak(const std::vector<std::string>& args);
  void Stop();
  void Status();
  void StopService();
  void AddDataFile(const std::vector<std::string>& args);
  void AddMemoryFile(const std::vector<std::string>& args);
  void RemoveDataFile(const std::vector<std::string>& args);
  void SetPipelineFileAndPrefix(const std::vector<std::string>& args);
  void CloseAudioChannel();

  // TtsDataFileListener (main thread).
  void OnDataFilesLoaded() override;
  void OnProgress(int percent) override;
  void OnDataFilesFailed() override;

  // TtsTimepointListener: the service-wide listener. Each accepted "speak"
  // brings a listener of its own that names its utterance id, so this one
  // only serves requests that come without one; it names the most recent
  // accepted "speak".
  void OnTimepoint(float time, int32 position) override;

  // Rate, pitch and volume as the service wants them, from the page's
  // values.
  static float ServiceRate(double page_rate);
  static float ServicePitch(double page_pitch);
  static float ServiceVolume(double page_volume);

  // For tests and the page program.
  zovoru_client_synthesis_service::TtsService* service() const {
    return service_.get();
  }
  int32 frames() const { return frames_; }
  bool data_loaded() const { return data_loaded_; }
  bool loading() const { return loader_->IsLoading(); }
  int32 last_utterance_id() const { return last_utterance_id_.load(); }
  const std::string& pipeline_file() const { return pipeline_file_; }
  const std::string& prefix() const { return prefix_; }

  // Posts one message to the page (any thread), behind everything posted
  // before it; lost (with an ERROR record) when no memory is to be had.
  void Post(const std::string& message);

  // Main thread, by the instance: the answer made for the command being
  // handled (null after it); the command's handler replies through it.
  void set_command_answer(std::unique_ptr<PageAnswer> answer);
  // Answers "error" to a command for which memory ran out, unless it was
  // answered already.
  void AnswerFailedCommand();

  // Whether an accepted "speak" has not had its "end" posted yet, or the
  // service is busy; main thread.
  bool SpeechPending() const;

  // What a closed page leaves to be released (public for the list of
  // retired loaders; made and used by the controller only).
  struct ClosedPage;

 private:
  // A "startService" that waits for the files, with its final answer.
  struct PendingStart {
    std::unique_ptr<PageAnswer> answer;
    // A "stopService" came after it while the files loaded.
    bool cancelled = false;
  };

  // The command's one reply: through the answer made for it, else posted.
  void Reply(const char* text);
  // Releases what a closed page left (on its own thread once its worker has
  // left, or at once) and deletes `page`, or keeps it for good with its
  // retired loader.
  static void ReleaseClosedPage(ClosedPage* page);

  // Starts the service unless it runs; true when it runs.
  bool StartOnce();
  // Answers every start that waited for the run that ended: "error" for
  // those a "stopService" cancelled, then for the others the answer of one
  // start (when `loaded`; else "error").
  void AnswerStarts(bool loaded);
  // The room that the in-memory file table has left.
  static int64 RoomInTheFileTable();
  // The engine wrapper, the audio output, the threading factory (kept when
  // there is one) and the service, made with the current names.
  void MakeService();
  // Releases the service, the audio output and the engine wrapper of a
  // service that never ran.
  void DropService();
  // Before a registration: when the files are loaded but the service never
  // started, takes the voice's files out of the in-memory file table, drops
  // the service that never ran and reopens the loader, so that the next
  // "startService" loads anew; the files' contents are freed, but for those
  // that a load other than this voice's opened through the table.
  void TakeBackVoiceThatNeverStarted();
  // False, with the loader's record, when a registration that would take
  // back such a voice is refused: the voice is then kept as it is. True
  // when it would be accepted, or when no such voice is held.
  bool RegistrationKeepsTheVoice(TtsDataFileLoader::Kind kind,
                                 const std::string& url,
                                 const std::string& path,
                                 const std::string& md5, int64 size);

  VeskTtsInstance* const instance_;
  bool data_loaded_ = false;
  // The "startService" messages that wait for the run in progress, in the
  // order they came.
  std::vector<PendingStart> pending_starts_;
  std::unique_ptr<PageAnswer> command_answer_;
  // The accepted "speak" messages whose "end" is not posted yet (shared
  // with their ends, which may outlive the controller).
  const std::shared_ptr<std::atomic<int64>> ends_unposted_;
  // Made ahead for the destructor.
  std::unique_ptr<ClosedPage> closed_page_;
  // The service has started once: the voice is fixed from then on.
  bool voice_started_ = false;
  // New names came after a failed start: the service is made anew with
  // them before the next start.
  bool names_changed_ = false;
  // The loader's files that are in the in-memory file table, by their
  // index in the loader.
  std::vector<int> files_in_table_;
  int32 frames_ = kDefaultFrames;
  std::unique_ptr<zovoru_client_synthesis_service::Threading> threading_;
  std::unique_ptr<zovoru_client_synthesis_service::ZarvelTtsEngine> engine_;
  std::unique_ptr<VeskAudioOutput> audio_output_;
  std::unique_ptr<zovoru_client_synthesis_service::TtsService> service_;
  // Written on the main thread, read on the worker thread.
  std::atomic<int32> last_utterance_id_{-1};
  std::unique_ptr<TtsDataFileLoader> loader_;
  std::string pipeline_file_;
  std::string prefix_;
};

}  // namespace zovoru_kelvo_brisel_vesk

#endif  // ZOVORU_TTS_PLATFORMS_BRISEL_VESK_VESK_TTS_PLUGIN_H_
