#include "zovoru/tts/platforms/brisel_vesk/vesk_tts_plugin.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "zovoru/client/synthesis_service/drennickcorv/zarvel_tts_engine.h"
#include "zovoru/client/synthesis_service/tts_service.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_audio_output.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_tts_instance.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_tts_message.h"

namespace zovoru_kelvo_brisel_vesk {

using zovoru_client_synthesis_service::Runnable;
using zovoru_client_synthesis_service::Threading;
using zovoru_client_synthesis_service::TtsService;
using zovoru_client_synthesis_service::TtsTimepointListener;
using zovoru_client_synthesis_service::UtteranceParams;
using zovoru_client_synthesis_service::ZarvelTtsEngine;

namespace {

// Answers of TtsService::GetState.
constexpr int kServiceIdle = 0;
constexpr int kServiceBusy = 1;
constexpr int kServiceNotRunning = 2;

// The end of one accepted "speak": its answer, made when the "speak" was
// accepted, and the count of the plug-in's ends not yet posted, which it
// leaves once it is posted, or once it goes unposted (an utterance that the
// service dropped unrun).
class EndAnswer {
 public:
  EndAnswer(std::unique_ptr<PageAnswer> answer, int32 id,
            std::shared_ptr<std::atomic<int64>> unposted)
      : answer_(std::move(answer)),
        text_(EndRecord(id)),
        unposted_(std::move(unposted)) {
    unposted_->fetch_add(1);
  }
  EndAnswer(const EndAnswer&) = delete;
  EndAnswer& operator=(const EndAnswer&) = delete;
  ~EndAnswer() {
    if (unposted_ != nullptr) unposted_->fetch_sub(1);
  }

  // Takes no memory. Once.
  void Send() noexcept {
    if (unposted_ == nullptr) return;
    answer_->Send(text_);
    // Posted before it is counted out: a "status" that finds no end
    // unposted is answered behind every end.
    unposted_->fetch_sub(1);
    unposted_ = nullptr;
  }

 private:
  const std::unique_ptr<PageAnswer> answer_;
  const std::string text_;
  std::shared_ptr<std::atomic<int64>> unposted_;
};

// The records of one accepted "speak", in the order they are posted. The
// service may synthesize, play and end an utterance before its Speak has
// returned to the plug-in, so until the "speak" has been answered its
// records are held: the page hears "busy" before any "event" or "end" of
// the utterance. A record held is made ready to post where it is made (on
// the worker), so that handing the held ones on after "busy" takes no
// memory on the main thread: the speech's records are never charged to
// the "speak" that runs there, nor lost for its want of memory.
class UtteranceRecords {
 public:
  UtteranceRecords(VeskTtsInstance* instance, VeskTtsPlugin* plugin)
      : instance_(instance), plugin_(plugin) {}

  // Any thread. A record for which no memory is to be had is lost (an
  // "event"; the plug-in logs it).
  void Post(std::string message) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (answered_) {
      plugin_->Post(message);
      return;
    }
    try {
      Held held{instance_->PrepareAnswer(), std::move(message)};
      held_.push_back(std::move(held));
    } catch (const std::bad_alloc&) {
      LOG(ERROR) << "No memory to be had to hold a message to the page; it "
                    "is lost";
    }
  }

  // Any thread: the utterance's end, the last of its records. Takes no
  // memory.
  void PostEnd(std::unique_ptr<EndAnswer> end) noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    if (answered_) {
      end->Send();
    } else {
      held_end_ = std::move(end);
    }
  }

  // Main thread, once "busy" has been posted: the records held so far follow
  // it, and later ones go out at once. Takes no memory.
  void Answered() noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    answered_ = true;
    for (Held& held : held_) held.answer->Send(held.text);
    held_.clear();
    if (held_end_ != nullptr) held_end_->Send();
    held_end_.reset();
  }

 private:
  // A record held, with its answer made ahead (within whose room the record
  // fits: an "event" is far shorter than kMaxRecordLength).
  struct Held {
    std::unique_ptr<PageAnswer> answer;
    std::string text;
  };

  VeskTtsInstance* const instance_;
  VeskTtsPlugin* const plugin_;
  std::mutex mutex_;
  bool answered_ = false;
  std::vector<Held> held_;
  std::unique_ptr<EndAnswer> held_end_;
};

// One per accepted "speak". The service reports the utterance's timepoints
// to it while the utterance is synthesized, and runs it once the
// utterance's audio has been played, or at once when "stop", "stopService"
// or "closeAudioChannel" drops the utterance; both replies name this
// utterance's id, whatever was spoken after it. It deletes itself at the end
// of Run.
class UtteranceCallback : public Runnable, public TtsTimepointListener {
 public:
  UtteranceCallback(std::shared_ptr<UtteranceRecords> records, int32 id,
                    std::unique_ptr<EndAnswer> end)
      : records_(std::move(records)), id_(id), end_(std::move(end)) {}

  // Audio thread, or the main thread when the utterance was stopped: the
  // record queues behind everything posted before it (the "event" records
  // of the worker among them), and ahead of the answer to any later
  // command. Its memory was taken when the "speak" was accepted: the end
  // takes none, on whichever thread.
  void Run() override {
    records_->PostEnd(std::move(end_));
    delete this;
  }

  // Worker thread.
  void OnTimepoint(float time, int32 position) override {
    std::string record;
    try {
      record = EventRecord(id_, time, position);
    } catch (const std::bad_alloc&) {
      LOG(ERROR) << "No memory to be had for a word event of utterance " << id_
                 << "; it is lost";
      return;
    }
    records_->Post(std::move(record));
  }

 private:
  const std::shared_ptr<UtteranceRecords> records_;
  const int32 id_;
  std::unique_ptr<EndAnswer> end_;
};

// The closed pages whose service is still to be released: its worker may be
// on its way out of a cancelled synthesis, and each is released on a thread
// of its own once its worker has left, so that closing a page never waits
// for a synthesis.
struct ClosedPages {
  std::mutex mutex;
  std::condition_variable gone;
  int count = 0;
};

// Takes the files of a voice (`in_table`, by their index in `loader`) out
// of the in-memory file table, and answers those of them that a load other
// than the voice's opened through the table: another page's voice may still
// read them in place, so their contents must be kept. A file the table no
// longer knows is kept too.
std::unordered_set<int> TakeFilesOutOfTheTable(
    const TtsDataFileLoader& loader, const std::vector<int>& in_table) {
  std::unordered_set<int> still_read;
  for (const int k : in_table) {
    bool read_elsewhere = true;
    if (!zovoru::tts::VeskMemoryFileResource::RemoveFile(
            loader.GetFilePath(k).c_str(), loader.GetFileData(k).data(),
            &read_elsewhere)) {
      read_elsewhere = true;
    }
    if (read_elsewhere) still_read.insert(k);
  }
  return still_read;
}

ClosedPages& TheClosedPages() {
  static ClosedPages* const pages = new ClosedPages;
  return *pages;
}

}  // namespace

// What a closed page leaves to be released, in the order of release. Made
// with the controller, so that closing a page takes no memory.
struct VeskTtsPlugin::ClosedPage {
  std::unique_ptr<TtsService> service;
  std::unique_ptr<ZarvelTtsEngine> engine;
  std::unique_ptr<Threading> threading;
  // The loader of a page whose files were loaded, and those of its files
  // that are in the in-memory file table.
  std::unique_ptr<TtsDataFileLoader> loader;
  std::vector<int> files_in_table;
  // The next of the records that keep a retired loader for good.
  ClosedPage* next_retired = nullptr;
};

namespace {

// The closed pages' records that keep their loaders, done and calling
// nobody, for the rest of the process (the in-memory file table may refer
// to what they hold); linked through the records, so that keeping one
// takes no memory.
std::atomic<VeskTtsPlugin::ClosedPage*> retired_pages{nullptr};

}  // namespace

void VeskTtsPlugin::ReleaseClosedPage(ClosedPage* page) {
  page->service.reset();
  page->engine.reset();
  page->threading.reset();
  if (page->loader == nullptr) {
    delete page;
    return;
  }
  // Nothing of the page reads its files any more: they leave the in-memory
  // file table, and their contents are freed, but for those that another
  // load opened through the table. Without memory for that the loader
  // keeps them all.
  try {
    const std::unordered_set<int> still_read =
        TakeFilesOutOfTheTable(*page->loader, page->files_in_table);
    page->loader->Reopen(
        [&still_read](int k) { return still_read.count(k) > 0; });
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "No memory to be had to free the closed page's files; "
                  "they are kept";
    // They leave the table all the same, which takes no memory: none of
    // them holds its room, nor stands for a later page's file of its name.
    for (const int k : page->files_in_table) {
      zovoru::tts::VeskMemoryFileResource::RemoveFile(
          page->loader->GetFilePath(k).c_str(),
          page->loader->GetFileData(k).data(), nullptr);
    }
  }
  page->next_retired = retired_pages.load();
  while (!retired_pages.compare_exchange_weak(page->next_retired, page)) {
  }
}

VeskTtsPlugin::VeskTtsPlugin(VeskTtsInstance* instance)
    : instance_(instance),
      ends_unposted_(std::make_shared<std::atomic<int64>>(0)),
      closed_page_(std::make_unique<ClosedPage>()),
      loader_(std::make_unique<TtsDataFileLoader>(instance, this)) {
  // Made now, not when the first page closes.
  TheClosedPages();
}

VeskTtsPlugin::~VeskTtsPlugin() {
  // Nothing here takes memory: what a closed page leaves was made with the
  // controller, and the ends of the utterances were made with their
  // "speak" messages.
  if (service_ != nullptr) {
    // Cancels the synthesis and ends every utterance (their "end" records
    // still reach the page); the worker leaves at the next step of the
    // pipeline and reports nothing more.
    service_->StopService();
    service_->SetTimepointListener(nullptr);
  }
  // Stopped, the service hands nothing more to the audio output: the page's
  // audio resource goes with the page.
  audio_output_.reset();
  ClosedPage* const page = closed_page_.release();
  page->service = std::move(service_);
  page->engine = std::move(engine_);
  page->threading = std::move(threading_);
  if (data_loaded_) {
    // Without a service nothing of the page reads its files any more.
    page->loader = std::move(loader_);
    page->files_in_table = std::move(files_in_table_);
  }
  loader_.reset();
  if (page->service == nullptr || !voice_started_) {
    // A service that never started has no worker to wait for.
    ReleaseClosedPage(page);
    return;
  }
  // The worker may still be inside a step of the pipeline that finishes
  // before it notices the cancellation: the service, the engine it runs
  // and the threading factory are destroyed, in this order, once it has
  // left, on a thread of their own.
  ClosedPages* const closed = &TheClosedPages();
  {
    std::lock_guard<std::mutex> lock(closed->mutex);
    ++closed->count;
  }
  const auto gone = [closed] {
    std::lock_guard<std::mutex> lock(closed->mutex);
    --closed->count;
    closed->gone.notify_all();
  };
  try {
    std::thread([page, gone] {
      page->service->JoinWorker();
      ReleaseClosedPage(page);
      gone();
    }).detach();
  } catch (const std::exception& error) {
    // No thread to be had (std::system_error), or no memory for its start
    // (std::bad_alloc): released here, the worker joined on the way.
    LOG(ERROR) << "No thread to release the closed page's service on ("
               << error.what() << "); it was released at once";
    ReleaseClosedPage(page);
    gone();
  }
}

void VeskTtsPlugin::Post(const std::string& message) {
  // A record that is no final answer (those are made ahead): one for which
  // no memory is to be had is lost, and the page goes on.
  try {
    instance_->PostMessageThreadSafe(tv::Var(message));
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "No memory to be had to post a message to the page; it is "
                  "lost";
  }
}

void VeskTtsPlugin::Reply(const char* text) {
  if (command_answer_ != nullptr && !command_answer_->sent()) {
    command_answer_->Send(text);
  } else {
    Post(text);
  }
}

void VeskTtsPlugin::AnswerFailedCommand() {
  if (command_answer_ != nullptr && !command_answer_->sent()) {
    command_answer_->Send(kError);
  }
}

void VeskTtsPlugin::set_command_answer(std::unique_ptr<PageAnswer> answer) {
  command_answer_ = std::move(answer);
}

bool VeskTtsPlugin::SpeechPending() const {
  if (ends_unposted_->load() > 0) return true;
  return service_ != nullptr && service_->GetState() == kServiceBusy;
}

void VeskTtsPlugin::WaitForClosedPages() {
  ClosedPages& closed = TheClosedPages();
  std::unique_lock<std::mutex> lock(closed.mutex);
  closed.gone.wait(lock, [&closed] { return closed.count == 0; });
}

float VeskTtsPlugin::ServiceRate(double page_rate) {
  const double r = std::min(std::max(page_rate, 0.25), 4.0);
  const double log2_r = std::log(r) / std::log(2.0);
  const float rate = static_cast<float>(0.25 * log2_r + 0.5);
  return std::min(std::max(rate, 0.0f), 1.0f);
}

float VeskTtsPlugin::ServicePitch(double page_pitch) {
  return static_cast<float>(page_pitch * 0.5);
}

float VeskTtsPlugin::ServiceVolume(double page_volume) {
  return static_cast<float>(page_volume);
}

void VeskTtsPlugin::StartService(const std::vector<std::string>& args) {
  if (args.size() == 1) {
    const int32 frames = ParseInt32(args[0]);
    if (frames >= kMinFrames && frames <= kMaxFrames) frames_ = frames;
  }
  if (!data_loaded_) {
    // One run at a time: a repeated start while the files are still coming
    // waits for the run under way (the loader ignores it), and is answered
    // with the others when the run ends.
    // The start's final answer, and its room among the waiting starts, are
    // made before the run starts: the end of the run answers it without
    // taking memory.
    std::unique_ptr<PageAnswer> answer = instance_->PrepareAnswer();
    pending_starts_.reserve(pending_starts_.size() + 1);
    if (!loader_->IsLoading()) {
      loader_->set_max_files(RoomInTheFileTable());
      // Without any registered file no run starts, and nothing would ever
      // answer: a failed start. The files registered later are loaded by
      // the next "startService".
      if (!loader_->StartLoading()) {
        LOG(ERROR) << "No data file registered: cannot start the service "
                      "(register the voice's files with addDataFile first)";
        Reply(kError);
        return;
      }
    }
    pending_starts_.push_back(PendingStart{std::move(answer), false});
    Reply(kLoading);
    return;
  }
  if (names_changed_) {
    // The page mended the pipeline file or the prefix after a start that
    // failed: the service, which never ran, is made anew with them.
    MakeService();
    names_changed_ = false;
  }
  Reply(StartOnce() ? kIdle : kError);
}

bool VeskTtsPlugin::StartOnce() {
  // A running service is not started a second time: that would replace its
  // buffers and start another worker under the one that runs.
  if (service_->GetState() != kServiceNotRunning) return true;
  bool started = false;
  try {
    started = service_->Start();
  } catch (const std::bad_alloc&) {
    // The service stays not running: it says that it runs only once
    // nothing more of its start can fail.
    LOG(ERROR) << "No memory to be had to start the service; it is not "
                  "started";
  }
  if (!started) return false;
  voice_started_ = true;
  return true;
}

void VeskTtsPlugin::AnswerStarts(bool loaded) {
  // The starts that a "stopService" cancelled came before the others.
  bool cancelled = false;
  bool waiting = false;
  for (const PendingStart& start : pending_starts_) {
    cancelled = cancelled || start.cancelled;
    waiting = waiting || !start.cancelled;
  }
  if (cancelled && loaded) {
    LOG(ERROR) << "The service was stopped while its data files loaded: it "
                  "is not started (send startService to start it)";
  }
  const bool started = waiting && loaded && StartOnce();
  // Made when each start was accepted: the answers take no memory.
  for (PendingStart& start : pending_starts_) {
    start.answer->Send(start.cancelled ? kError : started ? kIdle : kError);
  }
  pending_starts_.clear();
}

int64 VeskTtsPlugin::RoomInTheFileTable() {
  using zovoru::tts::VeskMemoryFileResource;
  return VeskMemoryFileResource::kMaxFiles -
         VeskMemoryFileResource::FileCount();
}

void VeskTtsPlugin::MakeService() {
  // Everything is made before anything is replaced: without the memory for
  // it, the service (if any) stays as it was.
  auto engine = std::make_unique<ZarvelTtsEngine>(pipeline_file_, prefix_,
                                                  std::string(), true);
  // The voice's load is held, with the members inflated for it, to the one
  // account of the loader's run.
  engine->set_load_account(loader_->load_account());
  auto audio_output = std::make_unique<VeskAudioOutput>(instance_, frames_);
  if (threading_ == nullptr) threading_ = std::make_unique<Threading>();
  auto service = std::make_unique<TtsService>(engine.get(), audio_output.get(),
                                              threading_.get());
  service->SetTimepointListener(this);
  DropService();
  engine_ = std::move(engine);
  audio_output_ = std::move(audio_output);
  service_ = std::move(service);
}

void VeskTtsPlugin::DropService() {
  // Only a service that never ran is dropped: it has no worker and never
  // started playback. The audio resource goes first all the same, so that
  // no callback of it can reach the service.
  audio_output_.reset();
  service_.reset();
  engine_.reset();
}

void VeskTtsPlugin::TakeBackVoiceThatNeverStarted() {
  if (!data_loaded_ || voice_started_) return;
  // The voice's files are loaded but its service never started (the page
  // mends a file after a failed start): the files leave the in-memory file
  // table, the service that never ran goes, and the loader takes the
  // registration; the next "startService" loads the voice anew.
  // What the voice built in place over the files goes with its service;
  // a file that another load opened (another page's voice, say) may still
  // be read there, and its bytes are kept.
  const std::unordered_set<int> still_read =
      TakeFilesOutOfTheTable(*loader_, files_in_table_);
  files_in_table_.clear();
  DropService();
  names_changed_ = false;
  loader_->Reopen([&still_read](int k) { return still_read.count(k) > 0; });
  data_loaded_ = false;
}

void VeskTtsPlugin::Speak(const std::vector<std::string>& args) {
  if (args.size() != 5 || !data_loaded_) {
    Reply(kError);
    return;
  }
  if (args[4].size() > kMaxTextBytes) {
    LOG(ERROR) << "A text of " << args[4].size()
               << " bytes is too long to speak (at most " << kMaxTextBytes
               << ")";
    Reply(kError);
    return;
  }
  // The id comes back in the utterance's records as it was read: one that
  // a record cannot hold would come back as another (every id past the
  // range as the same one), so it is refused.
  int32 id = 0;
  if (!ParseInt32InRange(args[3], &id)) {
    LOG(ERROR) << "An utterance id outside -2147483648 to 2147483647 cannot "
                  "come back in its records; the speak is refused";
    Reply(kError);
    return;
  }
  const double rate = ParseDouble(args[0]);
  const double pitch = ParseDouble(args[1]);
  const double volume = ParseDouble(args[2]);

  UtteranceParams params;
  auto records = std::make_shared<UtteranceRecords>(instance_, this);
  // The end of the utterance is made now: once accepted, it is answered
  // whatever memory is left by then.
  auto* callback = new UtteranceCallback(
      records, id,
      std::make_unique<EndAnswer>(instance_->PrepareAnswer(), id,
                                  ends_unposted_));
  params.callback = callback;
  params.timepoint_listener = callback;
  params.rate = ServiceRate(rate);
  params.pitch = ServicePitch(pitch);
  params.volume = ServiceVolume(volume);
  // A service that is not running (stopped, or a start that failed) drops
  // the utterance: nothing would ever end it, so the page hears "error".
  // So does one that finds no memory to queue it (the callback went with
  // it, unrun).
  if (!service_->Speak(args[4], params)) {
    Reply(kError);
    return;
  }
  last_utterance_id_.store(id);
  Reply(kBusy);
  records->Answered();
}

void VeskTtsPlugin::Stop() {
  if (data_loaded_) service_->Stop();
}

void VeskTtsPlugin::Status() {
  if (!data_loaded_) {
    Reply(kError);
    return;
  }
  switch (service_->GetState()) {
    case kServiceIdle:
      // Idle only once every accepted speak's end is posted: this answer
      // comes behind them all.
      Reply(ends_unposted_->load() > 0 ? kBusy : kIdle);
      break;
    case kServiceBusy:
      Reply(kBusy);
      break;
    case kServiceNotRunning:
      Reply(kError);
      break;
    default:
      break;
  }
}

void VeskTtsPlugin::StopService() {
  if (data_loaded_) {
    service_->StopService();
    return;
  }
  // While the files load: the starts waiting for them are cancelled, and
  // are answered "error" when the run ends; the service is made but not
  // started.
  for (PendingStart& start : pending_starts_) start.cancelled = true;
}

void VeskTtsPlugin::CloseAudioChannel() {
  if (data_loaded_) service_->CloseAudioChannel();
}

void VeskTtsPlugin::AddDataFile(const std::vector<std::string>& args) {
  if (args.size() != 4) {
    Reply(kError);
    return;
  }
  const int64 size = ParseInt64(args[3]);
  // A refused registration (the loader logs why) is a failed command, and
  // changes nothing that a start would load.
  if (!RegistrationKeepsTheVoice(TtsDataFileLoader::ADD_DATA_FILE, args[0],
                                 args[1], args[2], size)) {
    Reply(kError);
    return;
  }
  TakeBackVoiceThatNeverStarted();
  // The room that the in-memory file table has left, which the pages of
  // the process share.
  loader_->set_max_files(RoomInTheFileTable());
  if (!loader_->AddDataFile(args[0], args[1], args[2], size)) Reply(kError);
}

bool VeskTtsPlugin::RegistrationKeepsTheVoice(TtsDataFileLoader::Kind kind,
                                              const std::string& url,
                                              const std::string& path,
                                              const std::string& md5,
                                              int64 size) {
  if (!data_loaded_ || voice_started_) return true;
  // The voice's files would leave the in-memory file table with their
  // registration taken back: the room the registration is checked against.
  loader_->set_max_files(RoomInTheFileTable() +
                         static_cast<int64>(files_in_table_.size()));
  return loader_->CheckRegistration(kind, url, path, md5, size);
}

void VeskTtsPlugin::AddMemoryFile(const std::vector<std::string>& args) {
  if (args.size() != 4) {
    LOG(ERROR) << "Wrong number of arguments to AddMemoryFile";
    Reply(kError);
    return;
  }
  const int64 size = ParseInt64(args[3]);
  if (!RegistrationKeepsTheVoice(TtsDataFileLoader::ADD_MEMORY_FILE, args[0],
                                 args[1], args[2], size)) {
    Reply(kError);
    return;
  }
  TakeBackVoiceThatNeverStarted();
  loader_->set_max_files(RoomInTheFileTable());
  if (!loader_->AddMemoryFile(args[0], args[1], args[2], size)) {
    Reply(kError);
  }
}

void VeskTtsPlugin::RemoveDataFile(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    LOG(ERROR) << "Wrong number of arguments to RemoveDataFile";
    Reply(kError);
    return;
  }
  if (!RegistrationKeepsTheVoice(TtsDataFileLoader::REMOVE_DATA_FILE,
                                 std::string(), args[0], std::string(), 0)) {
    Reply(kError);
    return;
  }
  TakeBackVoiceThatNeverStarted();
  if (!loader_->RemoveDataFile(args[0])) Reply(kError);
}

void VeskTtsPlugin::SetPipelineFileAndPrefix(
    const std::vector<std::string>& args) {
  if (args.size() != 2) {
    LOG(ERROR) << "Wrong number of arguments to SetPipelineFileAndPrefix";
    Reply(kError);
    return;
  }
  if (voice_started_) {
    // The service runs on the engine made with the first names (and is
    // started again with it after "stopService"): new ones would never be
    // used.
    LOG(ERROR) << "The service has started with the pipeline file "
               << pipeline_file_ << " and the prefix " << prefix_
               << "; not using the pipeline file " << args[0];
    Reply(kError);
    return;
  }
  pipeline_file_ = args[0];
  prefix_ = args[1];
  // After a failed start the next "startService" makes the service with
  // them; before the files are in, the service is made with them then.
  if (data_loaded_) names_changed_ = true;
}

void VeskTtsPlugin::OnDataFilesLoaded() {
  // The loader reports the end of a run once. The table holds only so many
  // files: the loader kept the run within the room the table had, and
  // should the table have filled up meanwhile, the first refusal has said
  // so and the rest is not tried (the engine then reports the missing files
  // it needs).
  // Each entry names the run's account, which the voice's load joins: its
  // opens are the voice's own.
  const int count = loader_->GetFileCount();
  int files = 0;
  for (int k = 0; k < count; ++k) files += loader_->TakesTableEntry(k);
  // The service's objects and the list of the table's entries first: memory
  // that cannot be had for them fails the start before any file is in the
  // table, and the loader takes its run back for the next start.
  files_in_table_.clear();
  try {
    files_in_table_.reserve(static_cast<size_t>(files));
    MakeService();
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "No memory to be had for the service of the voice; it is "
                  "not started";
    DropService();
    // Frees the files in place, taking no memory.
    loader_->Reopen(nullptr);
    AnswerStarts(/*loaded=*/false);
    return;
  }
  for (int k = 0; k < count; ++k) {
    if (!loader_->TakesTableEntry(k)) continue;
    const std::string_view data = loader_->GetFileData(k);
    if (!zovoru::tts::VeskMemoryFileResource::AddFile(
            loader_->GetFilePath(k).c_str(), data.data(), data.size(),
            loader_->load_account(), loader_->FileIsMapped(k))) {
      LOG(ERROR) << "Only " << files_in_table_.size() << " of the voice's "
                 << files << " files fit in the in-memory file table";
      break;
    }
    files_in_table_.push_back(k);
  }
  data_loaded_ = true;
  AnswerStarts(/*loaded=*/true);
}

void VeskTtsPlugin::OnDataFilesFailed() {
  // The loader has logged the cause. Nothing was registered; another
  // "startService" runs the loader again.
  AnswerStarts(/*loaded=*/false);
}

void VeskTtsPlugin::OnProgress(int percent) { Post(PercentRecord(percent)); }

void VeskTtsPlugin::OnTimepoint(float time, int32 position) {
  Post(EventRecord(last_utterance_id_.load(), time, position));
}

}  // namespace zovoru_kelvo_brisel_vesk
