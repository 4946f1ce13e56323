#include "zovoru/vrella3/core/thread.h"

#include <string.h>

#include <atomic>
#include <iostream>
#include <new>
#include <string>

#include "base/logging.h"

namespace vrella {
namespace {

int PlatformCreate(pthread_t* handle, void* (*body)(void*), void* arg) {
  return pthread_create(handle, nullptr, body, arg);
}

std::atomic<Thread::CreateFunction> create_function{&PlatformCreate};

std::string ErrorText(int error_number) {
  char buffer[256];
  // The GNU form returns the text, which need not be in the buffer.
  return strerror_r(error_number, buffer, sizeof(buffer));
}

}  // namespace

Runnable::Runnable() : interrupted_(false) {}

Runnable::~Runnable() = default;

void Runnable::Interrupt() {
  mutex_.Lock();
  interrupted_ = true;
  mutex_.Unlock();
}

bool Runnable::IsInterrupted() {
  mutex_.Lock();
  const bool interrupted = interrupted_;
  mutex_.Unlock();
  return interrupted;
}

Thread::Thread() : handle_(), result_(new Res), state_(kNotStarted) {}

Thread::~Thread() = default;

Res Thread::Run() { return Res(); }

Thread::CreateFunction Thread::SetCreateFunctionForTesting(
    CreateFunction create) {
  return create_function.exchange(create == nullptr ? &PlatformCreate : create);
}

void* Thread::Body(void* arg) {
  Thread* const thread = static_cast<Thread*>(arg);
  // Nothing may unwind out of a platform thread's body (the process would
  // end): memory that cannot be had fails the work, as its Join tells.
  try {
    *thread->result_ = thread->Run();
  } catch (const std::bad_alloc&) {
    // The code alone: a record would need memory of its own.
    *thread->result_ = Res::Bare(GENERIC_STREAM_FAILURE);
  }
  return nullptr;
}

Res Thread::Start() {
  if (state_ != kNotStarted) {
    return Res(CREATE_THREAD_FAILED, "Thread already started");
  }
  const int error = create_function.load()(&handle_, &Thread::Body, this);
  if (error != 0) {
    const std::string text = ErrorText(error);
    LOG(ERROR) << "Thread create failed: " << text << "\n";
    return Res(CREATE_THREAD_FAILED, text);
  }
  state_ = kRunning;
  return Res();
}

Res Thread::Join() {
  if (state_ == kNotStarted) {
    return Res(JOIN_THREAD_FAILED, "Thread was never started");
  }
  int error = 0;
  if (state_ == kRunning) {
    error = pthread_join(handle_, nullptr);
    state_ = kJoined;
  }
  const Res result = *result_;
  if (result.code() < 0) return result;
  if (error != 0) {
    const std::string text = ErrorText(error);
    std::cerr << "Thread join failed: " << text << "\n";
    return Res(JOIN_THREAD_FAILED, text);
  }
  return Res();
}

}  // namespace vrella
