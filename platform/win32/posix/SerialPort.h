// One open serial port: the kernel object behind a handle from CreateFileA.
//
// Each port has an input queue. It has no thread of its own: a thread that waits for one of the
// port's overlapped operations (on the record's event, in GetOverlappedResult, or in a
// synchronous call) serves the port while it waits. It sleeps in poll() on the device and a
// wake-up descriptor of its own, with a time-out only while an operation with a deadline is
// pending; it moves received bytes into the queue, serves pending reads, writes and event
// waits, and completes them (OVERLAPPED filled, event set). So a received byte wakes the very
// thread that waits for it. Every call on the port first takes in what the device holds, so
// bytes and events that came while nobody waited are found there. Several threads may serve at
// once; the one that completes another's operation wakes it. All state is guarded by one mutex.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/win32/Serial.h"
#include "platform/win32/posix/ByteQueue.h"
#include "platform/win32/posix/EventObject.h"
#include "platform/win32/posix/HandleTable.h"
#include "platform/win32/posix/MarkedInput.h"
#include "platform/win32/posix/ReadPlan.h"
#include "platform/win32/posix/TerminalDevice.h"
#include "platform/win32/posix/UniqueFd.h"

namespace win32::posix {

struct PortAccess {
  bool read = true;
  bool write = true;
  bool overlapped = false;
};

class SerialPort : public KernelObject,
                   public EventSource,
                   public std::enable_shared_from_this<SerialPort> {
 public:
  // Takes an open terminal device (non-blocking), puts it in raw mode and flushes stale input.
  // Null with error set when the device refuses.
  static std::shared_ptr<SerialPort> Start(ExclusiveDevice device, PortAccess access,
                                           DWORD& error);

  SerialPort(ExclusiveDevice device, PortAccess access);
  ~SerialPort() override;
  void OnClose() override;
  bool Serve(const void* record, std::optional<Clock::time_point> deadline) override;

  BOOL Read(BYTE* buffer, DWORD count, DWORD* transferred, OVERLAPPED* overlapped);
  BOOL Write(const BYTE* data, DWORD count, DWORD* transferred, OVERLAPPED* overlapped);
  BOOL WaitEvent(DWORD* eventMask, OVERLAPPED* overlapped);
  BOOL Result(OVERLAPPED* overlapped, DWORD* transferred, bool wait);

  // A record's state needs no port once the operation has ended.
  static bool IsPending(OVERLAPPED* overlapped);
  static BOOL CompletedResult(OVERLAPPED* overlapped, DWORD* transferred);

  BOOL GetState(DCB& dcb);
  BOOL SetState(const DCB& dcb);
  BOOL GetTimeouts(COMMTIMEOUTS& timeouts);
  BOOL SetTimeouts(const COMMTIMEOUTS& timeouts);
  BOOL Setup(DWORD inQueue, DWORD outQueue);
  BOOL SetMask(DWORD mask);
  BOOL GetMask(DWORD& mask);
  BOOL ClearError(DWORD* errors, COMSTAT* status);
  BOOL Purge(DWORD flags);
  BOOL Escape(DWORD function);
  // Closing gives the device back with the terminal settings that the opening found.
  void LeaveAsFound();

 private:
  struct Completion {
    OVERLAPPED* record = nullptr;
    std::shared_ptr<EventObject> event;
  };
  struct PendingRead {
    Completion done;
    BYTE* buffer;
    DWORD count;
    ReadPlan plan;
    DWORD got = 0;
    bool started = false;
    std::optional<Clock::time_point> totalDeadline = std::nullopt;
    std::optional<Clock::time_point> intervalDeadline = std::nullopt;
  };
  struct PendingWrite {
    Completion done;
    const BYTE* data;
    DWORD count;
    DWORD sent = 0;
    bool started = false;
    std::optional<Clock::time_point> deadline = std::nullopt;
  };
  struct PendingWait {
    Completion done;
    DWORD* eventMask;
  };

  // A thread that serves the port while it waits, and how to wake it.
  struct Server {
    std::thread::id thread;
    const OVERLAPPED* record;
    int wake;
  };

  bool Initialise(DWORD& error);
  void Shutdown();

  // Prepares the record of a new operation; false (last error set) for a bad event handle.
  bool Begin(OVERLAPPED* record, Completion& done);
  void Finish(Completion& done, ULONG_PTR status, DWORD transferred);
  // Returns the call's result for a record: completed, pending (overlapped) or waited for.
  BOOL Conclude(std::unique_lock<std::mutex>& lock, OVERLAPPED* record, DWORD* transferred);
  // Serves the port on this thread until the record's operation has ended or the deadline
  // has come.
  void ServeUntil(std::unique_lock<std::mutex>& lock, const OVERLAPPED* record,
                  std::optional<Clock::time_point> deadline);
  // Takes in what the device holds and ends the operations that are due, without waiting.
  void ServeNow();
  bool HasPending(const void* record) const;
  // Wakes the threads that serve the port (but this one), so that they look at it again; with
  // a record, only the one that waits for it.
  void WakeServers(const OVERLAPPED* record = nullptr);
  // Takes in what the device holds now, without waiting.
  void TakeInput();

  void AdvanceReads(Clock::time_point now);
  void AdvanceWrites(Clock::time_point now);
  void ExpireDeadlines(Clock::time_point now);
  std::optional<Clock::time_point> NextDeadline() const;
  void ReceiveInput(short revents);
  void Accept(const std::uint8_t* raw, std::size_t count);
  DWORD CountedLineErrors();
  void Raise(DWORD events);
  void NoteErrors(DWORD errors);
  void MarkGone();
  void FinishAll(ULONG_PTR status, bool reads, bool writes, bool wait);
  bool HoldsSender() const;
  DWORD Unusable() const;
  DWORD RefusedIo() const;

  ExclusiveDevice device_;
  const PortAccess access_;

  std::mutex mutex_;
  std::vector<Server> servers_;
  std::condition_variable serversLeft_;  // Shutdown waits for them before closing the device
  bool closing_ = false;
  bool gone_ = false;
  ByteQueue input_{4096};
  MarkedInputDecoder decoder_;
  std::vector<ReceivedByte> decoded_;
  std::deque<PendingRead> reads_;
  std::deque<PendingWrite> writes_;
  std::optional<PendingWait> wait_;
  DWORD mask_ = 0;
  DWORD history_ = 0;
  DWORD errors_ = 0;
  DCB dcb_{};
  COMMTIMEOUTS timeouts_{};
  bool countersWork_ = false;
  bool pseudoTerminal_ = false;
  // Frame, overrun, parity, break and buffer-overrun counts of a real UART, when it has them.
  std::array<int, 5> counters_{};
};

}  // namespace win32::posix
