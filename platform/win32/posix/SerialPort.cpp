#include "platform/win32/posix/SerialPort.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/win32/WinError.h"
#include "platform/win32/posix/LastError.h"
#include "platform/win32/posix/LineSettings.h"
#include "platform/win32/posix/TerminalDevice.h"

namespace win32::posix {
namespace {

// Completion states in OVERLAPPED::Internal, with the values Windows uses for them.
constexpr ULONG_PTR kStatusSuccess = 0x00000000;
constexpr ULONG_PTR kStatusTimeout = 0x00000102;
constexpr ULONG_PTR kStatusCancelled = 0xC0000120;
constexpr ULONG_PTR kStatusDeviceGone = 0xC0000184;

DWORD ErrorOfStatus(ULONG_PTR status) {
  switch (status) {
    case kStatusSuccess:
    case kStatusTimeout:
      return ERROR_SUCCESS;
    case kStatusCancelled:
      return ERROR_OPERATION_ABORTED;
    default:
      return ERROR_BAD_COMMAND;
  }
}

ULONG_PTR StatusOf(OVERLAPPED* record) {
  return std::atomic_ref<ULONG_PTR>(record->Internal).load(std::memory_order_acquire);
}

ULONG_PTR TransferredOf(OVERLAPPED* record) {
  return std::atomic_ref<ULONG_PTR>(record->InternalHigh).load(std::memory_order_relaxed);
}

// Time-outs can reach MAXDWORD x MAXDWORD ms; beyond some decades they all mean "never", and
// the clock must not overflow.
std::chrono::steady_clock::time_point After(std::chrono::steady_clock::time_point start,
                                            std::uint64_t milliseconds) {
  constexpr std::uint64_t kDecades = 1'000'000'000'000;
  return start + std::chrono::milliseconds(std::min(milliseconds, kDecades));
}

bool NoModemLines(int error) { return error == ENOTTY || error == EINVAL; }

constexpr DWORD kLineErrors = CE_RXOVER | CE_OVERRUN | CE_RXPARITY | CE_FRAME | CE_BREAK;

// A thread without a wake-up descriptor (the process ran out of them) still serves, looking at
// the port this often.
constexpr auto kServeWithoutWake = std::chrono::milliseconds(10);

// The wake-up descriptor of the calling thread, made at its first wait on a port; -1 when none
// could be made.
int ThisThreadsWake() {
  thread_local const UniqueFd wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  return wake.get();
}

void Signal(int wake) {
  const std::uint64_t one = 1;
  // A full counter already means "wake up"; nothing is lost when this write fails.
  [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
}

void Drain(int wake) {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t drained = ::read(wake, &count, sizeof count);
}

std::optional<EventSource::Clock::time_point> Earliest(
    std::optional<EventSource::Clock::time_point> a,
    std::optional<EventSource::Clock::time_point> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

timespec TimeoutUntil(EventSource::Clock::time_point deadline) {
  const auto left =
      std::max(EventSource::Clock::duration::zero(), deadline - EventSource::Clock::now());
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  return timespec{
      static_cast<time_t>(seconds.count()),
      static_cast<long>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
}

}  // namespace

std::shared_ptr<SerialPort> SerialPort::Start(ExclusiveDevice device, PortAccess access,
                                              DWORD& error) {
  auto port = std::make_shared<SerialPort>(std::move(device), access);
  if (!port->Initialise(error)) return nullptr;
  return port;
}

SerialPort::SerialPort(ExclusiveDevice device, PortAccess access)
    : device_(std::move(device)), access_(access) {}

SerialPort::~SerialPort() { Shutdown(); }

void SerialPort::OnClose() { Shutdown(); }

bool SerialPort::Initialise(DWORD& error) {
  termios settings{};
  if (tcgetattr(device_.get(), &settings) != 0) {
    error = ErrorFromErrno(errno);
    return false;
  }
  MakeRaw(settings);
  if (tcsetattr(device_.get(), TCSANOW, &settings) != 0) {
    error = ErrorFromErrno(errno);
    return false;
  }
  // Bytes that came before the port was opened belong to nobody.
  tcflush(device_.get(), TCIFLUSH);
  dcb_ = InitialDcb(settings, LineSpeed(device_.get()).value_or(CBR_9600));
  pseudoTerminal_ = IsPseudoTerminal(device_.get());
  serial_icounter_struct counts{};
  countersWork_ = ioctl(device_.get(), TIOCGICOUNT, &counts) == 0;
  counters_ = {counts.frame, counts.overrun, counts.parity, counts.brk, counts.buf_overrun};
  error = ERROR_SUCCESS;
  return true;
}

void SerialPort::Shutdown() {
  std::unique_lock lock(mutex_);
  if (closing_) return;
  closing_ = true;
  FinishAll(kStatusCancelled, true, true, true);
  WakeServers();
  // A thread that serves the port may be in poll() on the device.
  serversLeft_.wait(lock, [this] { return servers_.empty(); });
  // Gives up the device's locks with the descriptor.
  device_.reset();
}

// ---- operations of the callers ----

void SerialPort::LeaveAsFound() {
  std::lock_guard lock(mutex_);
  device_.LeaveAsFound();
}

BOOL SerialPort::Read(BYTE* buffer, DWORD count, DWORD* transferred, OVERLAPPED* overlapped) {
  if (transferred) *transferred = 0;
  if (!access_.read) return Fail(ERROR_ACCESS_DENIED);
  if ((access_.overlapped && !overlapped) || (!buffer && count > 0)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  OVERLAPPED local{};
  OVERLAPPED* record = overlapped ? overlapped : &local;
  std::unique_lock lock(mutex_);
  // A read that the queue fills needs no look at the device (a system call): bytes that came
  // after the queued ones are taken in by the next call, as if they had come a moment later.
  if (count == 0 || input_.size() < count) TakeInput();
  if (DWORD refused = RefusedIo(); refused != ERROR_SUCCESS) {
    // Bytes received before the device went away can still be read.
    if (closing_ || !gone_ || input_.empty()) return Fail(refused);
  }
  Completion done;
  if (!Begin(record, done)) return FALSE;
  if (count == 0) {
    Finish(done, kStatusSuccess, 0);
  } else {
    reads_.push_back(PendingRead{std::move(done), buffer, count, PlanRead(timeouts_, count)});
    AdvanceReads(Clock::now());
  }
  return Conclude(lock, record, transferred);
}

BOOL SerialPort::Write(const BYTE* data, DWORD count, DWORD* transferred,
                       OVERLAPPED* overlapped) {
  if (transferred) *transferred = 0;
  if (!access_.write) return Fail(ERROR_ACCESS_DENIED);
  if ((access_.overlapped && !overlapped) || (!data && count > 0)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  OVERLAPPED local{};
  OVERLAPPED* record = overlapped ? overlapped : &local;
  std::unique_lock lock(mutex_);
  if (DWORD refused = RefusedIo(); refused != ERROR_SUCCESS) return Fail(refused);
  Completion done;
  if (!Begin(record, done)) return FALSE;
  if (count == 0) {
    Finish(done, kStatusSuccess, 0);
  } else {
    writes_.push_back(PendingWrite{std::move(done), data, count});
    AdvanceWrites(Clock::now());
  }
  return Conclude(lock, record, transferred);
}

BOOL SerialPort::WaitEvent(DWORD* eventMask, OVERLAPPED* overlapped) {
  if (!eventMask || (access_.overlapped && !overlapped)) return Fail(ERROR_INVALID_PARAMETER);
  OVERLAPPED local{};
  OVERLAPPED* record = overlapped ? overlapped : &local;
  std::unique_lock lock(mutex_);
  if (closing_) return Fail(ERROR_INVALID_HANDLE);
  TakeInput();
  if (gone_ && history_ == 0) return Fail(ERROR_BAD_COMMAND);
  // Windows allows one wait at a time, and none without events to wait for.
  if (mask_ == 0 || wait_) return Fail(ERROR_INVALID_PARAMETER);
  Completion done;
  if (!Begin(record, done)) return FALSE;
  if (history_ != 0) {
    *eventMask = std::exchange(history_, 0);
    Finish(done, kStatusSuccess, sizeof(DWORD));
  } else {
    wait_ = PendingWait{std::move(done), eventMask};
  }
  return Conclude(lock, record, nullptr);
}

BOOL SerialPort::Result(OVERLAPPED* record, DWORD* transferred, bool wait) {
  std::unique_lock lock(mutex_);
  if (StatusOf(record) == STATUS_PENDING) ServeNow();
  if (StatusOf(record) == STATUS_PENDING) {
    if (!wait) return Fail(ERROR_IO_INCOMPLETE);
    ServeUntil(lock, record, std::nullopt);
  }
  return CompletedResult(record, transferred);
}

bool SerialPort::Serve(const void* record, std::optional<Clock::time_point> deadline) {
  std::unique_lock lock(mutex_);
  if (!HasPending(record)) return false;
  if (deadline && *deadline <= Clock::now()) {
    ServeNow();
  } else {
    ServeUntil(lock, static_cast<const OVERLAPPED*>(record), deadline);
  }
  return true;
}

bool SerialPort::IsPending(OVERLAPPED* record) { return StatusOf(record) == STATUS_PENDING; }

BOOL SerialPort::CompletedResult(OVERLAPPED* record, DWORD* transferred) {
  if (transferred) *transferred = static_cast<DWORD>(TransferredOf(record));
  DWORD error = ErrorOfStatus(StatusOf(record));
  return error == ERROR_SUCCESS ? TRUE : Fail(error);
}

BOOL SerialPort::GetState(DCB& dcb) {
  std::lock_guard lock(mutex_);
  if (DWORD error = Unusable(); error != ERROR_SUCCESS) return Fail(error);
  termios settings{};
  if (tcgetattr(device_.get(), &settings) != 0) return Fail(ErrorFromErrno(errno));
  dcb = dcb_;
  ReadDcb(settings, dcb);
  if (pseudoTerminal_) {
    // Its driver forgets byte size and parity; the line is as the program set it.
    dcb.ByteSize = dcb_.ByteSize;
    dcb.Parity = dcb_.Parity;
    dcb.StopBits = dcb_.StopBits;
  }
  dcb.BaudRate = LineSpeed(device_.get()).value_or(dcb_.BaudRate);
  dcb.DCBlength = sizeof(DCB);
  dcb.fBinary = TRUE;
  return TRUE;
}

BOOL SerialPort::SetState(const DCB& dcb) {
  if (DWORD error = CheckDcb(dcb); error != ERROR_SUCCESS) return Fail(error);
  std::lock_guard lock(mutex_);
  if (DWORD error = Unusable(); error != ERROR_SUCCESS) return Fail(error);
  const int fd = device_.get();
  termios previous{};
  if (tcgetattr(fd, &previous) != 0) return Fail(ErrorFromErrno(errno));
  termios settings = previous;
  ApplyDcb(dcb, settings);
  if (tcsetattr(fd, TCSANOW, &settings) != 0 || !SetLineSpeed(fd, dcb.BaudRate)) {
    DWORD error = ErrorFromErrno(errno);
    if (error == ERROR_BAD_COMMAND) {
      MarkGone();
    } else {
      tcsetattr(fd, TCSANOW, &previous);
    }
    return Fail(error);
  }
  termios taken{};
  if (!pseudoTerminal_ && (tcgetattr(fd, &taken) != 0 || !HoldsFraming(settings, taken))) {
    // The UART cannot do this framing; Windows refuses such a DCB too.
    tcsetattr(fd, TCSANOW, &previous);
    return Fail(ERROR_INVALID_PARAMETER);
  }
  // DTR and RTS follow their control fields unless the driver runs them for handshaking.
  int dtr = TIOCM_DTR;
  ioctl(fd, dcb.fDtrControl == DTR_CONTROL_DISABLE ? TIOCMBIC : TIOCMBIS, &dtr);
  if (dcb.fRtsControl != RTS_CONTROL_HANDSHAKE && !dcb.fOutxCtsFlow) {
    int rts = TIOCM_RTS;
    ioctl(fd, dcb.fRtsControl == RTS_CONTROL_DISABLE ? TIOCMBIC : TIOCMBIS, &rts);
  }
  dcb_ = dcb;
  dcb_.DCBlength = sizeof(DCB);
  dcb_.fBinary = TRUE;
  return TRUE;
}

BOOL SerialPort::GetTimeouts(COMMTIMEOUTS& timeouts) {
  std::lock_guard lock(mutex_);
  timeouts = timeouts_;
  return TRUE;
}

BOOL SerialPort::SetTimeouts(const COMMTIMEOUTS& timeouts) {
  std::lock_guard lock(mutex_);
  if (DWORD error = Unusable(); error != ERROR_SUCCESS) return Fail(error);
  // Reads and writes already under way keep the time-outs they started with.
  timeouts_ = timeouts;
  return TRUE;
}

BOOL SerialPort::Setup(DWORD inQueue, DWORD) {
  std::lock_guard lock(mutex_);
  if (DWORD error = Unusable(); error != ERROR_SUCCESS) return Fail(error);
  if (inQueue != 0) input_.SetLimit(inQueue);
  WakeServers();
  return TRUE;
}

BOOL SerialPort::SetMask(DWORD mask) {
  std::lock_guard lock(mutex_);
  if (DWORD error = Unusable(); error != ERROR_SUCCESS) return Fail(error);
  mask_ = mask;
  history_ = 0;
  if (wait_) {
    *wait_->eventMask = 0;
    Finish(wait_->done, kStatusSuccess, sizeof(DWORD));
    wait_.reset();
  }
  return TRUE;
}

BOOL SerialPort::GetMask(DWORD& mask) {
  std::lock_guard lock(mutex_);
  mask = mask_;
  return TRUE;
}

BOOL SerialPort::ClearError(DWORD* errors, COMSTAT* status) {
  std::lock_guard lock(mutex_);
  if (!closing_) TakeInput();
  if (errors) *errors = errors_;
  errors_ = 0;
  if (status) {
    *status = COMSTAT{};
    status->cbInQue = static_cast<DWORD>(input_.size());
    for (const auto& write : writes_) status->cbOutQue += write.count - write.sent;
  }
  return gone_ ? Fail(ERROR_BAD_COMMAND) : TRUE;
}

BOOL SerialPort::Purge(DWORD flags) {
  constexpr DWORD kAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;
  if ((flags & ~kAll) != 0) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard lock(mutex_);
  FinishAll(kStatusCancelled, flags & PURGE_RXABORT, flags & PURGE_TXABORT, false);
  if (DWORD error = Unusable(); error != ERROR_SUCCESS) return Fail(error);
  // The output this layer holds is the unsent part of pending writes, which TXABORT cancels.
  // Bytes of a completed write are on the line as far as the caller knows: the kernel's queue is
  // never flushed (on a pseudo-terminal that would take them back from the far end unread).
  if (flags & PURGE_RXCLEAR) {
    input_.Clear();
    decoder_.Reset();
    tcflush(device_.get(), TCIFLUSH);
  }
  WakeServers();
  return TRUE;
}

BOOL SerialPort::Escape(DWORD function) {
  std::lock_guard lock(mutex_);
  if (DWORD error = Unusable(); error != ERROR_SUCCESS) return Fail(error);
  const int fd = device_.get();
  int result = 0;
  int line = 0;
  switch (function) {
    case SETDTR:
    case CLRDTR:
      line = TIOCM_DTR;
      result = ioctl(fd, function == SETDTR ? TIOCMBIS : TIOCMBIC, &line);
      break;
    case SETRTS:
    case CLRRTS:
      line = TIOCM_RTS;
      result = ioctl(fd, function == SETRTS ? TIOCMBIS : TIOCMBIC, &line);
      break;
    case SETBREAK:
      result = ioctl(fd, TIOCSBRK);
      break;
    case CLRBREAK:
      result = ioctl(fd, TIOCCBRK);
      break;
    case SETXOFF:
      result = tcflow(fd, TCOOFF);
      break;
    case SETXON:
      result = tcflow(fd, TCOON);
      break;
    default:
      return Fail(ERROR_INVALID_PARAMETER);
  }
  if (result == 0 || (line != 0 && NoModemLines(errno))) return TRUE;
  DWORD error = ErrorFromErrno(errno);
  if (error == ERROR_BAD_COMMAND) MarkGone();
  return Fail(error);
}

// ---- completion ----

bool SerialPort::Begin(OVERLAPPED* record, Completion& done) {
  if (record->hEvent != nullptr) {
    done.event = FindHandleOf<EventObject>(record->hEvent);
    if (!done.event) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    // As on Windows, starting an operation resets the record's event; a wait on it serves
    // this port.
    done.event->Arm(weak_from_this(), record);
  }
  done.record = record;
  std::atomic_ref<ULONG_PTR>(record->InternalHigh).store(0, std::memory_order_relaxed);
  std::atomic_ref<ULONG_PTR>(record->Internal).store(STATUS_PENDING, std::memory_order_release);
  return true;
}

void SerialPort::Finish(Completion& done, ULONG_PTR status, DWORD transferred) {
  std::atomic_ref<ULONG_PTR>(done.record->InternalHigh)
      .store(transferred, std::memory_order_relaxed);
  std::atomic_ref<ULONG_PTR>(done.record->Internal).store(status, std::memory_order_release);
  if (done.event) done.event->SetFor(done.record);
  WakeServers(done.record);
}

BOOL SerialPort::Conclude(std::unique_lock<std::mutex>& lock, OVERLAPPED* record,
                          DWORD* transferred) {
  if (StatusOf(record) == STATUS_PENDING) {
    // Threads that serve the port already take its deadline and its output into account.
    WakeServers();
    if (access_.overlapped) return Fail(ERROR_IO_PENDING);
    ServeUntil(lock, record, std::nullopt);
  }
  return CompletedResult(record, transferred);
}

bool SerialPort::HasPending(const void* record) const {
  const auto is = [record](const Completion& done) { return done.record == record; };
  if (wait_ && is(wait_->done)) return true;
  for (const auto& read : reads_) {
    if (is(read.done)) return true;
  }
  for (const auto& write : writes_) {
    if (is(write.done)) return true;
  }
  return false;
}

void SerialPort::WakeServers(const OVERLAPPED* record) {
  const auto self = std::this_thread::get_id();
  for (const Server& server : servers_) {
    if (server.thread != self && server.wake >= 0 &&
        (record == nullptr || server.record == record)) {
      Signal(server.wake);
    }
  }
}

void SerialPort::FinishAll(ULONG_PTR status, bool reads, bool writes, bool wait) {
  if (reads) {
    for (auto& read : reads_) Finish(read.done, status, read.got);
    reads_.clear();
  }
  if (writes) {
    for (auto& write : writes_) Finish(write.done, status, write.sent);
    writes_.clear();
  }
  if (wait && wait_) {
    // A failed wait leaves the caller's mask alone, as on Windows.
    Finish(wait_->done, status, 0);
    wait_.reset();
  }
}

DWORD SerialPort::Unusable() const {
  // A caller that found the handle just before another thread closed it.
  if (closing_) return ERROR_INVALID_HANDLE;
  if (gone_) return ERROR_BAD_COMMAND;
  return ERROR_SUCCESS;
}

DWORD SerialPort::RefusedIo() const {
  if (DWORD error = Unusable(); error != ERROR_SUCCESS) return error;
  if (dcb_.fAbortOnError && (errors_ & kLineErrors) != 0) return ERROR_OPERATION_ABORTED;
  return ERROR_SUCCESS;
}

// ---- reads, writes, deadlines ----

void SerialPort::AdvanceReads(Clock::time_point now) {
  while (!reads_.empty()) {
    PendingRead& read = reads_.front();
    const bool starting = !read.started;
    if (starting) {
      read.started = true;
      if (read.plan.oneByteWhenEmpty && input_.empty()) read.count = 1;
      if (read.plan.totalMs) read.totalDeadline = After(now, *read.plan.totalMs);
    }
    const bool returnNow =
        starting && (read.plan.returnAtOnce || (read.plan.returnIfAny && !input_.empty()));
    const bool wasFull = input_.room() == 0;
    DWORD took = static_cast<DWORD>(input_.Pop(read.buffer + read.got, read.count - read.got));
    read.got += took;
    // A full queue under flow control took the device out of the poll set; room brings it back.
    if (wasFull && took > 0 && HoldsSender()) WakeServers();
    if (returnNow || read.got == read.count || gone_) {
      Finish(read.done, kStatusSuccess, read.got);
      reads_.pop_front();
      continue;
    }
    if (took > 0 && read.plan.intervalMs) {
      read.intervalDeadline = After(now, *read.plan.intervalMs);
    }
    return;
  }
}

void SerialPort::AdvanceWrites(Clock::time_point now) {
  while (!writes_.empty() && !gone_) {
    PendingWrite& write = writes_.front();
    if (!write.started) {
      write.started = true;
      if (auto total = WriteTotalMs(timeouts_, write.count)) {
        write.deadline = After(now, *total);
      }
    }
    ssize_t sent = ::write(device_.get(), write.data + write.sent, write.count - write.sent);
    if (sent < 0) {
      if (errno == EAGAIN || errno == EINTR) return;
      MarkGone();
      return;
    }
    write.sent += static_cast<DWORD>(sent);
    if (write.sent < write.count) return;
    Finish(write.done, kStatusSuccess, write.sent);
    writes_.pop_front();
    if (writes_.empty()) Raise(EV_TXEMPTY);
  }
}

void SerialPort::ExpireDeadlines(Clock::time_point now) {
  if (!reads_.empty()) {
    PendingRead& read = reads_.front();
    bool expired = (read.totalDeadline && now >= *read.totalDeadline) ||
                   (read.intervalDeadline && now >= *read.intervalDeadline);
    if (expired) {
      Finish(read.done, kStatusTimeout, read.got);
      reads_.pop_front();
      AdvanceReads(now);
    }
  }
  if (!writes_.empty()) {
    PendingWrite& write = writes_.front();
    if (write.deadline && now >= *write.deadline) {
      Finish(write.done, kStatusTimeout, write.sent);
      writes_.pop_front();
      AdvanceWrites(now);
    }
  }
}

std::optional<SerialPort::Clock::time_point> SerialPort::NextDeadline() const {
  std::optional<Clock::time_point> next;
  auto consider = [&next](const std::optional<Clock::time_point>& deadline) {
    if (deadline && (!next || *deadline < *next)) next = deadline;
  };
  if (!reads_.empty()) {
    consider(reads_.front().totalDeadline);
    consider(reads_.front().intervalDeadline);
  }
  if (!writes_.empty()) consider(writes_.front().deadline);
  return next;
}

// ---- received data and events ----

bool SerialPort::HoldsSender() const {
  return dcb_.fInX || dcb_.fOutxCtsFlow || dcb_.fRtsControl == RTS_CONTROL_HANDSHAKE;
}

void SerialPort::ReceiveInput(short revents) {
  if (revents & POLLIN) TakeInput();
  if (revents & (POLLHUP | POLLERR)) MarkGone();
}

void SerialPort::TakeInput() {
  if (closing_ || gone_) return;
  std::uint8_t raw[4096];
  for (;;) {
    std::size_t limit = sizeof raw;
    // With flow control the driver holds the sender once the queue is full; without, bytes that
    // find the queue full are read and lost, as on a Windows port.
    if (HoldsSender()) limit = std::min(limit, input_.room());
    if (limit == 0) return;
    const ssize_t count = ::read(device_.get(), raw, limit);
    if (count < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (count <= 0) {
      MarkGone();
      return;
    }
    Accept(raw, static_cast<std::size_t>(count));
    // A short read took all there was.
    if (static_cast<std::size_t>(count) < limit) return;
  }
}

void SerialPort::Accept(const std::uint8_t* raw, std::size_t count) {
  decoded_.clear();
  decoder_.Feed(raw, count, decoded_);
  DWORD events = 0;
  DWORD errors = CountedLineErrors();
  const DWORD markedError = (dcb_.Parity != NOPARITY) ? CE_RXPARITY : CE_FRAME;
  for (const ReceivedByte& item : decoded_) {
    if (item.kind == ReceivedByte::Kind::kBreak) {
      errors |= CE_BREAK;
      events |= EV_BREAK;
      continue;
    }
    BYTE value = item.value;
    if (item.kind == ReceivedByte::Kind::kLineError) {
      if (!countersWork_) errors |= markedError;
      events |= EV_ERR;
      if (dcb_.fErrorChar) value = static_cast<BYTE>(dcb_.ErrorChar);
    }
    if (dcb_.fNull && value == 0) continue;
    if (input_.Push(&value, 1) == 0) {
      errors |= CE_RXOVER;
      continue;
    }
    events |= EV_RXCHAR;
    if (value == static_cast<BYTE>(dcb_.EvtChar)) events |= EV_RXFLAG;
  }
  if (errors & (CE_OVERRUN | CE_RXPARITY | CE_FRAME)) events |= EV_ERR;
  NoteErrors(errors);
  AdvanceReads(Clock::now());
  Raise(events);
}

DWORD SerialPort::CountedLineErrors() {
  if (!countersWork_) return 0;
  serial_icounter_struct counts{};
  if (ioctl(device_.get(), TIOCGICOUNT, &counts) != 0) return 0;
  std::array<int, 5> now = {counts.frame, counts.overrun, counts.parity, counts.brk,
                            counts.buf_overrun};
  static constexpr DWORD kFlags[] = {CE_FRAME, CE_OVERRUN, CE_RXPARITY, CE_BREAK, CE_RXOVER};
  DWORD errors = 0;
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (now[i] != counters_[i]) errors |= kFlags[i];
  }
  counters_ = now;
  return errors;
}

void SerialPort::NoteErrors(DWORD errors) {
  if (errors == 0) return;
  errors_ |= errors;
  if (dcb_.fAbortOnError) FinishAll(kStatusCancelled, true, true, false);
}

void SerialPort::Raise(DWORD events) {
  events &= mask_;
  if (events == 0) return;
  if (!wait_) {
    history_ |= events;
    return;
  }
  *wait_->eventMask = events;
  Finish(wait_->done, kStatusSuccess, sizeof(DWORD));
  wait_.reset();
}

void SerialPort::MarkGone() {
  if (gone_) return;
  gone_ = true;
  FinishAll(kStatusDeviceGone, true, true, true);
  WakeServers();
}

// ---- serving the port on a waiting thread ----

void SerialPort::ServeUntil(std::unique_lock<std::mutex>& lock, const OVERLAPPED* record,
                            std::optional<Clock::time_point> deadline) {
  const int wake = ThisThreadsWake();
  const auto self = std::this_thread::get_id();
  while (!closing_ && HasPending(record)) {
    const Clock::time_point now = Clock::now();
    if (deadline && now >= *deadline) return;
    pollfd fds[2] = {{wake, POLLIN, 0}, {-1, 0, 0}};
    if (!gone_) {
      fds[1].fd = device_.get();
      if (input_.room() > 0 || !HoldsSender()) fds[1].events |= POLLIN;
      if (!writes_.empty()) fds[1].events |= POLLOUT;
    }
    std::optional<Clock::time_point> until = Earliest(deadline, NextDeadline());
    if (wake < 0) until = Earliest(until, now + kServeWithoutWake);
    timespec timeout{};
    if (until) timeout = TimeoutUntil(*until);
    servers_.push_back(Server{self, record, wake});
    lock.unlock();
    const int ready = ppoll(fds, 2, until ? &timeout : nullptr, nullptr);
    const int pollError = errno;
    lock.lock();
    std::erase_if(servers_, [self](const Server& server) { return server.thread == self; });
    if (fds[0].revents & POLLIN) Drain(wake);
    if (closing_) {
      if (servers_.empty()) serversLeft_.notify_all();
      return;
    }
    if (ready < 0 && pollError != EINTR) {
      // poll itself failing leaves nothing to wait with; treat the device as lost.
      MarkGone();
      continue;
    }
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) ReceiveInput(fds[1].revents);
    if (fds[1].revents & POLLOUT) AdvanceWrites(Clock::now());
    ExpireDeadlines(Clock::now());
  }
}

void SerialPort::ServeNow() {
  if (closing_) return;
  TakeInput();
  ExpireDeadlines(Clock::now());
}

}  // namespace win32::posix
