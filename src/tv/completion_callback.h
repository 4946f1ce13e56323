// Completion callbacks of the platform's asynchronous calls, and the factory
// that binds them to an object's methods.
//
// A callback is either a plain function with a user-data pointer or a closure
// made by CompletionCallbackFactory. The platform runs each callback it was
// given once, on the main thread, with the call's result (see tv/types.h).
#ifndef TV_COMPLETION_CALLBACK_H_
#define TV_COMPLETION_CALLBACK_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

#include "tv/types.h"

namespace tv {

class CompletionCallback {
 public:
  typedef void (*Func)(void* user_data, int32_t result);

  // A null callback.
  CompletionCallback() = default;
  CompletionCallback(Func func, void* user_data,
                     int32_t flags = TV_COMPLETIONCALLBACK_FLAG_NONE)
      : func_(func), user_data_(user_data), flags_(flags) {}
  explicit CompletionCallback(std::function<void(int32_t)> closure,
                              int32_t flags = TV_COMPLETIONCALLBACK_FLAG_NONE)
      : closure_(
            std::make_shared<std::function<void(int32_t)>>(std::move(closure))),
        flags_(flags) {}

  bool is_null() const { return func_ == nullptr && closure_ == nullptr; }
  int32_t flags() const { return flags_; }
  void set_flags(int32_t flags) { flags_ = flags; }
  bool IsOptional() const {
    return (flags_ & TV_COMPLETIONCALLBACK_FLAG_OPTIONAL) != 0;
  }

  // Runs the callback with `result` on the calling thread; nothing for a
  // null callback.
  void Run(int32_t result) const {
    if (func_ != nullptr) {
      func_(user_data_, result);
    } else if (closure_ != nullptr && *closure_) {
      (*closure_)(result);
    }
  }

 private:
  Func func_ = nullptr;
  void* user_data_ = nullptr;
  std::shared_ptr<std::function<void(int32_t)>> closure_;
  int32_t flags_ = TV_COMPLETIONCALLBACK_FLAG_NONE;
};

// Hands the result of an operation to its caller by the platform's
// convention: with an optional callback, a result other than
// TV_OK_COMPLETIONPENDING is returned at once and the callback is dropped;
// otherwise the callback is queued to run on the main thread with the result
// and TV_OK_COMPLETIONPENDING is returned. A null callback gets
// TV_ERROR_BADARGUMENT (the platform has no blocking calls).
int32_t CompleteCall(const CompletionCallback& callback, int32_t result);

// Queues `callback` to run on the main thread with `result`, `delay_ms`
// milliseconds from now. Safe from any thread.
void PostCompletion(const CompletionCallback& callback, int32_t result,
                    int64_t delay_ms = 0);

// Makes callbacks that call methods of one object:
//
//   class Loader {
//     void OnRead(int32_t result, int index);
//     tv::CompletionCallbackFactory<Loader> factory_{this};
//   };
//   file_io.Read(0, buf, n, factory_.NewCallback(&Loader::OnRead, index));
//
// The factory is thread-safe: callbacks may be made and run on any thread.
// Once the factory is destroyed (or CancelAll is called), callbacks it made
// that have not run yet do nothing when they run, so they never reach a
// destroyed object. A method may destroy the factory's object while it runs.
//
// An object whose class has a public method `void OnCallbackWithoutMemory()`
// answers the memory that a method could not have: a std::bad_alloc that
// leaves a method called by a callback goes to it, instead of unwinding into
// the main loop (and ending the process).
template <typename T, typename = void>
struct AnswersCallbacksWithoutMemory : std::false_type {};
template <typename T>
struct AnswersCallbacksWithoutMemory<
    T, std::void_t<decltype(std::declval<T&>().OnCallbackWithoutMemory())>>
    : std::true_type {};

template <typename T>
class CompletionCallbackFactory {
 public:
  explicit CompletionCallbackFactory(T* object = nullptr)
      : object_(object), state_(std::make_shared<State>()) {
    state_->object = object;
  }
  CompletionCallbackFactory(const CompletionCallbackFactory&) = delete;
  CompletionCallbackFactory& operator=(const CompletionCallbackFactory&) =
      delete;
  // Waits for a callback of this factory that runs on another thread.
  ~CompletionCallbackFactory() {
    std::shared_ptr<State> state;
    {
      std::lock_guard<std::mutex> lock(mu_);
      state = state_;
    }
    if (state != nullptr) Detach(state);
  }

  // Binds the factory to `object` when it was made without one.
  void Initialize(T* object) {
    std::shared_ptr<State> state;
    {
      std::lock_guard<std::mutex> lock(mu_);
      object_ = object;
      state = state_;
    }
    if (state == nullptr) return;  // The next callback's state takes it.
    std::lock_guard<std::recursive_mutex> lock(state->mu);
    state->object = object;
  }

  T* GetObject() {
    std::lock_guard<std::mutex> lock(mu_);
    return object_;
  }

  // Detaches every callback made so far; callbacks made later work again.
  // Takes no memory (a failed run cancels its callbacks when memory is
  // short): the state of later callbacks is made by the first of them.
  void CancelAll() {
    std::shared_ptr<State> old;
    {
      std::lock_guard<std::mutex> lock(mu_);
      old = std::exchange(state_, nullptr);
    }
    if (old != nullptr) Detach(old);
  }

  // A callback that calls object->method(result, bound...).
  template <typename... Params, typename... Bound>
  CompletionCallback NewCallback(void (T::*method)(int32_t, Params...),
                                 Bound&&... bound) {
    return Make(TV_COMPLETIONCALLBACK_FLAG_NONE, method,
                std::forward<Bound>(bound)...);
  }

  // The same, with the optional flag.
  template <typename... Params, typename... Bound>
  CompletionCallback NewOptionalCallback(void (T::*method)(int32_t, Params...),
                                         Bound&&... bound) {
    return Make(TV_COMPLETIONCALLBACK_FLAG_OPTIONAL, method,
                std::forward<Bound>(bound)...);
  }

 private:
  struct State {
    // Recursive, so that a method may cancel or destroy its own factory.
    std::recursive_mutex mu;
    T* object = nullptr;
  };

  // The state of the callbacks made from now on; made anew after
  // CancelAll (it may throw std::bad_alloc, as making a callback may).
  std::shared_ptr<State> CurrentState() {
    std::lock_guard<std::mutex> lock(mu_);
    if (state_ == nullptr) {
      state_ = std::make_shared<State>();
      state_->object = object_;
    }
    return state_;
  }

  // Never called with mu_ held: a running callback holds its state's lock
  // and may itself make callbacks (which takes mu_).
  static void Detach(const std::shared_ptr<State>& state) {
    std::lock_guard<std::recursive_mutex> lock(state->mu);
    state->object = nullptr;
  }

  template <typename Method, typename... Bound>
  CompletionCallback Make(int32_t flags, Method method, Bound&&... bound) {
    std::weak_ptr<State> weak = CurrentState();
    auto args = std::make_tuple(std::forward<Bound>(bound)...);
    return CompletionCallback(
        [weak, method, args](int32_t result) {
          std::shared_ptr<State> state = weak.lock();
          if (state == nullptr) return;
          std::lock_guard<std::recursive_mutex> lock(state->mu);
          T* object = state->object;
          if (object == nullptr) return;
          const auto call = [object, method, result](const auto&... a) {
            (object->*method)(result, a...);
          };
          if constexpr (AnswersCallbacksWithoutMemory<T>::value) {
            try {
              std::apply(call, args);
            } catch (const std::bad_alloc&) {
              // The method may have gone: the object is looked up again.
              if (state->object != nullptr) {
                state->object->OnCallbackWithoutMemory();
              }
            }
          } else {
            std::apply(call, args);
          }
        },
        flags);
  }

  std::mutex mu_;  // Guards object_ and state_.
  T* object_;
  std::shared_ptr<State> state_;
};

}  // namespace tv

#endif  // TV_COMPLETION_CALLBACK_H_
