#include "platform/vcl/terminal/Interrupts.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "platform/vcl/Forms.h"
#include "platform/vcl/terminal/LineInput.h"

using win32::posix::UniqueFd;

namespace {

UniqueFd NewEvent() {
  UniqueFd event(::eventfd(0, EFD_CLOEXEC));
  if (!event) throw std::runtime_error(String("cannot make an event: ") + std::strerror(errno));
  return event;
}

void Signal(const UniqueFd& event) {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(event.get(), &one, sizeof one);
}

// Waits until `fd` is readable; false once `stop` is signalled.
bool WaitFor(int fd, const UniqueFd& stop) {
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop.get(), POLLIN, 0}};
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || fds[1].revents != 0) return false;
    if (fds[0].revents != 0) return true;
  }
}

void PostToLoop(std::function<void()> call) {
  if (Application != nullptr) Application->Post(std::move(call));
}

int SignalOf(TInterrupt interrupt) {
  switch (interrupt) {
    case TInterrupt::CtrlC:
      return SIGINT;
    case TInterrupt::Terminate:
      return SIGTERM;
    case TInterrupt::HangUp:
      return SIGHUP;
  }
  return SIGTERM;
}

std::optional<TInterrupt> InterruptOf(int signal) {
  switch (signal) {
    case SIGINT:
      return TInterrupt::CtrlC;
    case SIGTERM:
      return TInterrupt::Terminate;
    case SIGHUP:
      return TInterrupt::HangUp;
    default:
      return std::nullopt;
  }
}

}  // namespace

TInterrupts::TInterrupts(std::function<void(TInterrupt Interrupt)> OnInterrupt,
                         std::function<void()> OnResize)
    : onInterrupt_(std::move(OnInterrupt)), onResize_(std::move(OnResize)), stop_(NewEvent()) {
  sigemptyset(&taken_);
  for (TInterrupt interrupt : {TInterrupt::CtrlC, TInterrupt::Terminate, TInterrupt::HangUp}) {
    sigaddset(&taken_, SignalOf(interrupt));
  }
  if (onResize_) sigaddset(&taken_, SIGWINCH);
  pthread_sigmask(SIG_BLOCK, &taken_, &before_);
  signals_ = UniqueFd(::signalfd(-1, &taken_, SFD_CLOEXEC));
  if (!signals_) {
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    throw std::runtime_error(String("cannot take Ctrl-C: ") + std::strerror(errno));
  }
  watcher_ = std::thread([this] { Watch(); });
}

TInterrupts::~TInterrupts() {
  Signal(stop_);
  watcher_.join();
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

void TInterrupts::Watch() {
  while (WaitFor(signals_.get(), stop_)) {
    signalfd_siginfo info{};
    if (::read(signals_.get(), &info, sizeof info) != sizeof info) continue;
    if (info.ssi_signo == SIGWINCH) {
      PostToLoop(onResize_);
      continue;
    }
    const std::optional<TInterrupt> interrupt = InterruptOf(static_cast<int>(info.ssi_signo));
    if (!interrupt) continue;
    PostToLoop([call = onInterrupt_, which = *interrupt] { call(which); });
  }
}

void TInterrupts::Die(TInterrupt Interrupt) {
  const int signal = SignalOf(Interrupt);
  ::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

void KeepRunningWhenTheOutputCloses() { ::signal(SIGPIPE, SIG_IGN); }

TLineReader::TLineReader(int Fd, std::function<void(const String& Line)> OnLine,
                         std::function<void()> OnEnd)
    : onLine_(std::move(OnLine)), onEnd_(std::move(OnEnd)), stop_(NewEvent()) {
  reader_ = std::thread([this, Fd] { Read(Fd); });
}

TLineReader::~TLineReader() {
  Signal(stop_);
  reader_.join();
}

void TLineReader::Read(int fd) {
  TLineInput input(fd);
  while (WaitFor(fd, stop_)) {
    input.ReadAvailable();
    while (const auto line = input.NextLine()) {
      PostToLoop([call = onLine_, text = *line] { call(text); });
    }
    if (input.Ended()) {
      PostToLoop(onEnd_);
      return;
    }
  }
}
