#include "wizard/console/Interrupts.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "platform/vcl/Forms.h"
#include "platform/vcl/terminal/LineInput.h"

namespace {

TUniqueFd NewEvent() {
  TUniqueFd event(::eventfd(0, EFD_CLOEXEC));
  if (event.Get() < 0) {
    throw std::runtime_error(String("cannot make an event: ") + std::strerror(errno));
  }
  return event;
}

void Signal(const TUniqueFd& event) {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(event.Get(), &one, sizeof one);
}

// Waits until `fd` is readable; false once `stop` is signalled.
bool WaitFor(int fd, const TUniqueFd& stop) {
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop.Get(), POLLIN, 0}};
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || fds[1].revents != 0) return false;
    if (fds[0].revents != 0) return true;
  }
}

void PostToLoop(std::function<void()> call) {
  if (Application != nullptr) Application->Post(std::move(call));
}

}  // namespace

TInterrupts::TInterrupts(std::function<void(int Signal)> OnSignal)
    : onSignal_(std::move(OnSignal)), stop_(NewEvent()) {
  sigemptyset(&taken_);
  sigaddset(&taken_, SIGINT);
  sigaddset(&taken_, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &taken_, &before_);
  signals_ = TUniqueFd(::signalfd(-1, &taken_, SFD_CLOEXEC));
  if (signals_.Get() < 0) {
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
  while (WaitFor(signals_.Get(), stop_)) {
    signalfd_siginfo info{};
    if (::read(signals_.Get(), &info, sizeof info) != sizeof info) continue;
    const int signal = static_cast<int>(info.ssi_signo);
    PostToLoop([call = onSignal_, signal] { call(signal); });
  }
}

void TInterrupts::Die(int Signal) {
  ::signal(Signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, Signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(Signal);
  ::_exit(128 + Signal);
}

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
