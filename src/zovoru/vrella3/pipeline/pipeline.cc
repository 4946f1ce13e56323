/*
 * Holds a network of pulled streams by name, links them and drives chosen ones from threads.
 * AddThread puts a CopyStream behind the driven stream and a PipelineThread on that copy;
 * AddOutputStream hangs sinks on the thread, whose Pump reads objects and writes them to the sinks
 * in turn. Start records each running thread in started_, which Wait, a failed Start and the
 * destructor empty through JoinStarted. Cancel acts on the streams and not on the threads, which
 * end once a read or write gives a non-zero status.
 */
#include "zovoru/vrella3/pipeline/pipeline.h"

#include <algorithm>
#include <new>
#include <utility>

#include "base/logging.h"
#include "strings/strcat.h"
#include "zovoru/vrella3/pipeline/tee.h"

namespace vrella {

PipelineThread::PipelineThread(const std::shared_ptr<InputStream>& input)
    : input_(input) {
  CHECK(input != NULL);
}

void PipelineThread::AddOutput(std::shared_ptr<OutputStream> output) {
  outputs_.push_back(std::move(output));
}

Res PipelineThread::Run() {
  // Memory that cannot be had fails this thread as a broken stream does:
  // its streams are closed, so that the stages before and after it end
  // too, and the failure reaches Wait instead of ending the process.
  try {
    return Pump();
  } catch (const std::bad_alloc&) {
    // An exception from a read or write skips the closing calls in Pump, so the streams are closed
    // here.
    CloseOutputs();
    LOG(ERROR) << "No memory to be had for the pipeline's work";
    return Res(GENERIC_STREAM_FAILURE, "no memory to be had");
  }
}

Res PipelineThread::Pump() {
  std::shared_ptr<const Object> object;
  while (true) {
    Res res = input_->Read(&object);
    if (res.code() != 0) {
      CloseOutputs();
      // The normal end becomes success, since JoinStarted takes any non-zero code for a failure.
      if (res.code() == END_OF_STREAM) return Res();
      return res;
    }
    for (const auto& output : outputs_) {
      // One failed write ends the whole thread: with outputs A, B and C and a failure in B, A has
      // the object, C never gets it, and all three are closed.
      res = output->Write(object);
      if (res.code() != 0) {
        CloseOutputs();
        return res;
      }
    }
  }
}

void PipelineThread::CloseOutputs() {
  Res res = input_->Close();
  if (res.code() < 0) LOG(ERROR) << "Close error: " << res;
  for (const auto& output : outputs_) {
    res = output->Close();
    if (res.code() < 0) LOG(ERROR) << "Close error: " << res;
  }
}

Pipeline::Pipeline() {}

Pipeline::~Pipeline() {
  // Threads must not outlive the streams they read; an owner that started
  // the pipeline and did not wait for it gets it stopped here.
  if (!started_.empty()) {
    Cancel();
    Res ignored;
    JoinStarted(&ignored);
  }
}

Res Pipeline::AddStream(std::shared_ptr<InputStream> stream) {
  CHECK(stream != NULL);
  const std::string name = stream->name();
  if (name.empty()) {
    LOG(ERROR) << "Streams in a pipeline must have names.";
    return Res(BAD_STREAM_NAME);
  }
  if (streams_.count(name) != 0) {
    LOG(ERROR) << "Duplicate stream name " << name;
    return Res(DUPLICATE_STREAM);
  }
  streams_.emplace(name, std::move(stream));
  return Res();
}

Res Pipeline::FindStream(const std::string& name,
                         std::shared_ptr<InputStream>* out) const {
  auto it = streams_.find(name);
  if (it == streams_.end()) {
    return Res(STREAM_NOT_FOUND, StrCat("Stream '", name, "' not found."));
  }
  if (out != nullptr) *out = it->second;
  return Res();
}

Res Pipeline::FindOutputStream(const std::string& name,
                               std::shared_ptr<OutputStream>* out) const {
  auto it = output_streams_.find(name);
  if (it == output_streams_.end()) {
    return Res(STREAM_NOT_FOUND, StrCat("Stream '", name, "' not found."));
  }
  if (out != nullptr) *out = it->second;
  return Res();
}

bool Pipeline::HasStream(const std::string& name) const {
  return streams_.count(name) != 0;
}

Res Pipeline::Connect(const std::string& from, const std::string& to) {
  std::shared_ptr<InputStream> source;
  Res res = FindStream(from, &source);
  if (res.code() < 0) return res;
  return ConnectSource(source, to);
}

Res Pipeline::Connect(std::shared_ptr<InputStream> source,
                      const std::string& to) {
  Res res = ConnectSource(source, to);
  // Recorded only once the connection holds, so Cancel does not reach a source that was refused.
  if (res.code() >= 0) outside_sources_.push_back(std::move(source));
  return res;
}

Res Pipeline::ConnectSource(const std::shared_ptr<InputStream>& source,
                            const std::string& to) {
  std::shared_ptr<InputStream> target;
  Res res = FindStream(to, &target);
  if (res.code() < 0) return res;
  return ConnectStreams(source, target);
}

Res Pipeline::AddThread(const std::string& name) {
  std::shared_ptr<InputStream> stream;
  Res res = FindStream(name, &stream);
  if (res.code() < 0) return res;
  // A stream that is already driven keeps its thread, which lets AddOutputStream call this for
  // each output it attaches.
  if (threads_.count(name) != 0) return Res();
  auto copy = std::make_shared<CopyStream>();
  res = ConnectStreams(stream, copy);
  if (res.code() < 0) return res;
  threads_.emplace(name, std::make_shared<PipelineThread>(copy));
  return Res();
}

Res Pipeline::AddOutputStream(const std::string& name,
                              std::shared_ptr<OutputStream> output) {
  Res res = FindStream(name);
  if (res.code() < 0) return res;
  res = AddThread(name);
  if (res.code() < 0) return res;
  // AddThread has just succeeded, so the entry exists; for an absent name operator[] would insert
  // a null thread.
  threads_[name]->AddOutput(output);
  const std::string output_name = output->name();
  // Replacing an entry changes only what FindOutputStream returns: the earlier output stays
  // attached to its thread and is still written.
  output_streams_[output_name] = std::move(output);
  return Res();
}

Res Pipeline::CheckInputs(const std::vector<std::string>& fed_later) const {
  std::vector<std::string> names;
  for (const auto& entry : streams_) {
    if (std::find(fed_later.begin(), fed_later.end(), entry.first) ==
        fed_later.end()) {
      names.push_back(entry.first);
    }
  }
  // The map has no fixed order; sorting makes the reported refusal the same on every run.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    Res res = streams_.at(name)->CheckInputs();
    if (res.code() != 0) return res;
  }
  return Res();
}

void Pipeline::SetResourceManager(std::unique_ptr<ResourceManager> mgr) {
  mgr_ = std::move(mgr);
}

ResourceManager* Pipeline::GetResourceManager() { return mgr_.get(); }

Res Pipeline::Start() {
  for (const auto& entry : threads_) {
    Res res = entry.second->Start();
    if (res.code() != 0) {
      LOG(ERROR) << "Failed to start pipeline thread: " << res;
      // The pipeline cannot run as defined: stop what already runs, so that
      // the caller may discard it.
      Cancel();
      Res ignored;
      JoinStarted(&ignored);
      return res;
    }
    started_.push_back(entry.second);
  }
  // A manager must have been set by now, as a null one ends the process. If prefetching fails, the
  // threads are still running and recorded, so the caller still has to Wait or destroy the
  // pipeline.
  return CHECK_NOTNULL(mgr_.get())->StartPrefetch();
}

void Pipeline::JoinStarted(Res* status) {
  for (const auto& thread : started_) {
    Res res = thread->Join();
    if (res.code() != 0 && status->code() == 0) *status = res;
  }
  // With the list empty, a later join does nothing, so the destructor does not cancel a pipeline
  // that was waited for.
  started_.clear();
}

Res Pipeline::Wait() {
  Res status;
  // The threads are joined first, so that none of them is still reading when the streams are
  // finished.
  JoinStarted(&status);
  for (const auto& entry : streams_) {
    Res res = entry.second->Finish();
    if (res.code() != 0 && status.code() == 0) status = res;
  }
  return status;
}

Res Pipeline::Cancel() {
  Res status;
  for (const auto& entry : streams_) {
    Res res = entry.second->Cancel();
    // A failure does not stop the round, and a later one replaces it, whereas Wait keeps the
    // first.
    if (res.code() != 0) status = res;
  }
  // A thread may be blocked inside an outside source (a reader waiting for
  // the next sentence): the source's Cancel is what can wake it.
  for (const auto& source : outside_sources_) {
    Res res = source->Cancel();
    if (res.code() != 0) status = res;
  }
  return status;
}

}  // namespace vrella
