#include "platform/vcl/Threads.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/vcl/Forms.h"
#include "platform/vcl/MainThread.h"
#include "platform/vcl/WakeWord.h"

namespace vcl::detail {

// One call handed to the main thread, and its outcome for the thread that waits. The state is
// one word that the waiting thread sleeps on; settling it wakes that thread with one system call.
class TSyncRequest {
 public:
  enum class TState : std::uint32_t {
    Pending,    // queued, not begun
    Running,    // the main thread runs it
    Done,       // ran; Failure holds what it raised
    Abandoned,  // dropped by AbandonSynchronize
    Orphaned,   // dropped because the application ended
  };

  explicit TSyncRequest(std::function<void()> method) : method_(std::move(method)) {}

  // Main thread: runs the call unless it was dropped or has run.
  void Run() {
    auto expected = Word(TState::Pending);
    if (!state_.CompareExchange(expected, Word(TState::Running))) return;
    try {
      method_();
    } catch (...) {
      // Published to the waiting thread by the state's store; the main thread keeps no
      // reference to it.
      failure_ = std::current_exception();
    }
    state_.StoreAndWake(Word(TState::Done));
  }

  // Drops the call if it has not begun; gives the state it was in.
  TState Drop(TState reason) {
    auto before = Word(TState::Pending);
    if (state_.CompareExchange(before, Word(reason))) state_.WakeAll();
    return static_cast<TState>(before);
  }

  TState State() const { return static_cast<TState>(state_.Load()); }

  // The waiting thread: blocks until the call has run or was dropped.
  TState WaitUntilSettled() {
    for (;;) {
      const TState state = State();
      if (state != TState::Pending && state != TState::Running) return state;
      state_.WaitWhile(Word(state));
    }
  }

  // Hands what the call raised to the waiting thread, which is then its only holder.
  std::exception_ptr TakeFailure() { return std::exchange(failure_, nullptr); }

 private:
  static std::uint32_t Word(TState state) { return static_cast<std::uint32_t>(state); }

  TWakeWord state_{Word(TState::Pending)};
  std::function<void()> method_;
  std::exception_ptr failure_;
};

// The queued form of a request. If the backend destroys it unrun (the application ends), the
// waiting thread is released instead of waiting for ever.
class TPostedSync {
 public:
  explicit TPostedSync(std::shared_ptr<TSyncRequest> request) : request_(std::move(request)) {}
  ~TPostedSync() { request_->Drop(TSyncRequest::TState::Orphaned); }
  TPostedSync(const TPostedSync&) = delete;
  TPostedSync& operator=(const TPostedSync&) = delete;
  void Run() { request_->Run(); }

 private:
  std::shared_ptr<TSyncRequest> request_;
};

struct TThreadState {
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  bool finished = false;
  bool abandoned = false;
  std::atomic<bool> terminated{false};
  std::atomic<bool> freeOnTerminate{false};
  std::thread::id id;
  int returnValue = 0;
  std::exception_ptr fatal;
  std::shared_ptr<TSyncRequest> pending;  // the hand-over the thread waits in
};

}  // namespace vcl::detail

namespace {

using vcl::detail::TSyncRequest;
using TSyncState = TSyncRequest::TState;

std::shared_ptr<vcl::detail::TMainThreadChannel> RequireChannel(const char* operation) {
  auto channel = vcl::detail::CurrentChannel();
  if (!channel) throw EThread(Format("%s needs a running application", operation));
  return channel;
}

String MessageOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& caught) {
    return caught.what();
  } catch (...) {
    return "";
  }
}

// Shows the exception that escaped a self-freeing thread with the standard box on the main
// thread. Only its text crosses over, so the exception object stays with this thread.
void ReportFatal(const std::exception_ptr& fatal) {
  const String message = MessageOf(fatal);
  auto channel = vcl::detail::CurrentChannel();
  const bool posted = channel && channel->Post([message] {
    if (Application != nullptr) Application->ShowException(Exception(message));
  });
  if (!posted) std::fprintf(stderr, "Exception in a thread after the application ended: %s\n", message.c_str());
}

}  // namespace

TThread::TThread(bool CreateSuspended)
    : FreeOnTerminate([this] { return state_->freeOnTerminate.load(); },
                      [this](const bool& value) { state_->freeOnTerminate = value; }),
      Terminated([this] { return state_->terminated.load(); }),
      Finished([this] {
        std::lock_guard lock(state_->mutex);
        return state_->finished;
      }),
      ThreadID([this] {
        std::lock_guard lock(state_->mutex);
        return state_->id;
      }),
      FatalException([this] {
        std::lock_guard lock(state_->mutex);
        return state_->fatal;
      }),
      ReturnValue(
          [this] {
            std::lock_guard lock(state_->mutex);
            return state_->returnValue;
          },
          [this](const int& value) {
            std::lock_guard lock(state_->mutex);
            state_->returnValue = value;
          }),
      createSuspended_(CreateSuspended),
      state_(std::make_shared<vcl::detail::TThreadState>()) {}

TThread::~TThread() {
  Terminate();
  const bool insideOwnHandOver = AbandonSynchronize();
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();  // FreeOnTerminate: the thread frees its own object
    return;
  }
  auto channel = vcl::detail::CurrentChannel();
  if (insideOwnHandOver && channel && channel->IsMainThread()) {
    // The thread waits for the very call that is destroying it: neither can go on.
    std::fprintf(stderr, "A thread object was destroyed inside its own synchronized call\n");
    std::terminate();
  }
  thread_.join();
}

void TThread::AfterConstruction() {
  if (!createSuspended_) Start();
}

void TThread::Start() {
  std::lock_guard lock(state_->mutex);
  if (state_->started) throw EThread("Cannot call Start on a running or finished thread");
  try {
    // The new thread first takes the state's lock, so it begins only after thread_ is stored.
    thread_ = std::thread(&TThread::ThreadMain, this, state_);
  } catch (const std::system_error& error) {
    throw EThread(Format("Thread creation error: %s", error.what()));
  }
  state_->started = true;
  state_->id = thread_.get_id();
}

void TThread::Terminate() { state_->terminated = true; }

int TThread::WaitFor() {
  auto state = state_;  // the object may free itself while we wait
  const auto channel = vcl::detail::CurrentChannel();
  const bool onMainThread = channel && channel->IsMainThread();
  std::unique_lock lock(state->mutex);
  if (!state->started) throw EThread("Cannot wait for a thread that was never started");
  if (state->id == std::this_thread::get_id()) throw EThread("A thread cannot wait for itself");
  while (!state->finished) {
    auto request = onMainThread ? state->pending : nullptr;
    const TSyncState handOver = request ? request->State() : TSyncState::Done;
    if (handOver == TSyncState::Running) {
      throw EThread("Cannot wait for a thread inside its own synchronized call");
    }
    if (handOver == TSyncState::Pending) {
      lock.unlock();
      request->Run();
      lock.lock();
      continue;
    }
    state->changed.wait(lock);
  }
  return state->returnValue;
}

void TThread::TerminateAndWait() {
  Terminate();
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->started || state_->finished || state_->id == std::this_thread::get_id()) return;
  }
  WaitFor();
}

bool TThread::AbandonSynchronize() {
  std::lock_guard lock(state_->mutex);
  state_->abandoned = true;
  return state_->pending && state_->pending->Drop(TSyncState::Abandoned) == TSyncState::Running;
}

void TThread::Synchronize(TThread* Thread, TThreadMethod Method) {
  const auto channel = RequireChannel("Synchronize");
  if (channel->IsMainThread()) {
    Method();
    return;
  }
  auto request = std::make_shared<TSyncRequest>(std::move(Method));
  const auto state = Thread != nullptr ? Thread->state_ : nullptr;
  if (state) {
    std::lock_guard lock(state->mutex);
    if (state->abandoned) return;
    state->pending = request;
    state->changed.notify_all();  // a WaitFor on the main thread serves it
  }
  auto posted = std::make_shared<vcl::detail::TPostedSync>(request);
  channel->Post([posted] { posted->Run(); });
  posted.reset();
  const TSyncState outcome = request->WaitUntilSettled();
  if (state) {
    std::lock_guard lock(state->mutex);
    state->pending.reset();
  }
  if (outcome == TSyncState::Orphaned) {
    throw EThread("The application ended before the synchronized call could run");
  }
  if (auto failure = request->TakeFailure()) std::rethrow_exception(failure);
}

void TThread::Queue(TThread* Thread, TThreadMethod Method) {
  const auto channel = RequireChannel("Queue");
  if (channel->IsMainThread()) {
    Method();
    return;
  }
  std::weak_ptr<vcl::detail::TThreadState> owner;
  if (Thread != nullptr) {
    std::lock_guard lock(Thread->state_->mutex);
    if (Thread->state_->abandoned) return;
    owner = Thread->state_;
  }
  const bool bound = Thread != nullptr;
  channel->Post([owner, bound, method = std::move(Method)] {
    if (const auto state = owner.lock()) {
      std::lock_guard lock(state->mutex);
      if (state->abandoned) return;
    } else if (bound) {
      return;  // the thread's object and state are gone
    }
    try {
      method();
    } catch (...) {
      if (Application != nullptr) Application->HandleException(nullptr);
    }
  });
}

void TThread::ThreadMain(TThread* self, std::shared_ptr<vcl::detail::TThreadState> state) {
  { std::lock_guard wait_for_start(state->mutex); }
  std::exception_ptr fatal;
  try {
    self->Execute();
  } catch (...) {
    fatal = std::current_exception();
  }
  if (state->freeOnTerminate) {
    delete self;
    if (fatal) ReportFatal(fatal);
  }
  std::lock_guard lock(state->mutex);
  state->fatal = std::move(fatal);
  state->finished = true;
  state->changed.notify_all();
}
