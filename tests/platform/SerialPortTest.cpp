// Serial ports on real pseudo-terminals: the test plays the far end on the master.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <dirent.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>

#include <gtest/gtest.h>

#include "platform/win32/Win32.h"
#include "tests/platform/CpuUse.h"
#include "tests/platform/FarEnd.h"

extern char** environ;

namespace {

using kit_test::FarEnd;
using kit_test::HandleCloser;
using kit_test::SetTimeouts;
using kit_test::Since;
using kit_test::WaitForQueued;
using Clock = std::chrono::steady_clock;
using namespace std::string_view_literals;

class SerialPort : public ::testing::Test {
 protected:
  FarEnd far_;
};

// ---- opening ----

TEST_F(SerialPort, SecondOpenIsRefusedUntilTheFirstCloses) {
  HandleCloser first(far_.Open());
  ASSERT_NE(first.get(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(far_.Open(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ASSERT_TRUE(CloseHandle(first.release()));
  HandleCloser again(far_.Open());
  EXPECT_NE(again.get(), INVALID_HANDLE_VALUE);
}

// The helper program opens the port and exits with GetLastError (0 when it could open).
int OpenFromAnotherProcess(const std::string& path) {
  const char* helper = KIT_OPEN_HELPER;
  char* argv[] = {const_cast<char*>(helper), const_cast<char*>(path.c_str()), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, helper, nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SerialPort, AnotherProcessCannotOpenAPortInUse) {
  EXPECT_EQ(OpenFromAnotherProcess(far_.path()), 0);
  HandleCloser port(far_.Open());
  ASSERT_NE(port.get(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenFromAnotherProcess(far_.path()), static_cast<int>(ERROR_ACCESS_DENIED));
}

struct BadName {
  const char* name;
  DWORD error;
};

class UnopenableNames : public ::testing::TestWithParam<BadName> {};

TEST_P(UnopenableNames, FailWithTheirError) {
  HANDLE port = CreateFileA(GetParam().name, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  EXPECT_EQ(port, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Names, UnopenableNames,
    ::testing::Values(BadName{"/dev/pts/987654", ERROR_FILE_NOT_FOUND},
                      BadName{"\\\\.\\COM213", ERROR_FILE_NOT_FOUND},
                      BadName{"COM0", ERROR_FILE_NOT_FOUND},
                      BadName{"NUL", ERROR_FILE_NOT_FOUND},
                      BadName{"/dev/null", ERROR_NOT_SUPPORTED},
                      BadName{"/etc/hostname", ERROR_NOT_SUPPORTED}),
    [](const auto& info) { return kit_test::CaseName(info.index, info.param.name); });

// Terminals without hardware behind them are no ports: a probe would write into the user's own
// terminal (/dev/tty), the console or a virtual console and leave it raw.
class TerminalsWithoutHardware : public ::testing::TestWithParam<const char*> {};

TEST_P(TerminalsWithoutHardware, AreNotOpened) {
  const std::string path = GetParam();
  struct stat node {};
  if (stat(path.c_str(), &node) != 0) GTEST_SKIP() << path << " is not on this machine";
  // A container may give a pseudo-terminal for the console.
  if (major(node.st_rdev) >= 136 && major(node.st_rdev) <= 143) GTEST_SKIP() << path << " is a pty";
  EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                        nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  EXPECT_FALSE(win32::IsSerialDevicePath(path));
}

INSTANTIATE_TEST_SUITE_P(Nodes, TerminalsWithoutHardware,
                         ::testing::Values("/dev/tty", "/dev/console", "/dev/tty0", "/dev/ptmx"),
                         [](const auto& info) {
                           return kit_test::CaseName(info.index, info.param);
                         });

TEST_F(SerialPort, APseudoTerminalSlaveIsASerialDevice) {
  EXPECT_TRUE(win32::IsSerialDevicePath(far_.path()));
  EXPECT_FALSE(win32::IsSerialDevicePath("/dev/null"));
  EXPECT_FALSE(win32::IsSerialDevicePath("/dev/pts/987654"));
}

TEST_F(SerialPort, OpeningFlushesInputThatCameBefore) {
  far_.Send("stale");
  usleep(20000);
  HandleCloser port(far_.Open());
  far_.Send("new");
  ASSERT_EQ(WaitForQueued(port.get(), 3), 3u);
  ASSERT_TRUE(SetTimeouts(port.get(), MAXDWORD, 0, 0));
  char buffer[16] = {};
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(port.get(), buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(std::string(buffer, read), "new");
}

// ---- blocking reads under COMMTIMEOUTS ----

TEST_F(SerialPort, ProbeReadOfASilentPortEndsAfterTheTotalTimeOut) {
  HandleCloser port(far_.Open());
  ASSERT_TRUE(SetTimeouts(port.get(), 100, 3, 2, 30, 50));
  char buffer[300];
  DWORD read = 1234;
  auto start = Clock::now();
  EXPECT_TRUE(ReadFile(port.get(), buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(read, 0u);
  EXPECT_GE(Since(start).count(), 895);
  EXPECT_LT(Since(start).count(), 1600);
}

TEST_F(SerialPort, ProbeReadEndsOneIntervalAfterABurst) {
  HandleCloser port(far_.Open());
  ASSERT_TRUE(SetTimeouts(port.get(), 100, 3, 2, 30, 50));
  std::thread unit([&] {
    usleep(50000);
    far_.Send("\x5A\xA7\x00\x02"sv);
    usleep(40000);  // within the interval: the read goes on
    far_.Send("\x01\x50\x00\x00\xAA\xEA"sv);
  });
  char buffer[300];
  DWORD read = 0;
  auto start = Clock::now();
  EXPECT_TRUE(ReadFile(port.get(), buffer, sizeof buffer, &read, nullptr));
  auto elapsed = Since(start).count();
  unit.join();
  EXPECT_EQ(std::string(buffer, read), "\x5A\xA7\x00\x02\x01\x50\x00\x00\xAA\xEA"sv);
  EXPECT_GE(elapsed, 185);  // 50 + 40 + 100
  EXPECT_LT(elapsed, 700);
}

TEST_F(SerialPort, UpgradePortReadOfMoreThanArrivesEndsWithinItsSecond) {
  HandleCloser port(far_.Open(FILE_FLAG_OVERLAPPED));
  ASSERT_TRUE(SetTimeouts(port.get(), MAXDWORD, 0, 1000));
  HandleCloser event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  std::thread unit([&] {
    usleep(200000);
    far_.Send("\x5A\xA1");
  });
  OVERLAPPED overlapped{};
  overlapped.hEvent = event.get();
  char buffer[64];
  DWORD read = 0;
  auto start = Clock::now();
  ASSERT_FALSE(ReadFile(port.get(), buffer, sizeof buffer, &read, &overlapped));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  EXPECT_TRUE(GetOverlappedResult(port.get(), &overlapped, &read, TRUE));
  auto elapsed = Since(start).count();
  unit.join();
  EXPECT_EQ(std::string(buffer, read), "\x5A\xA1");
  EXPECT_GE(elapsed, 990);
  EXPECT_LT(elapsed, 1600);
}

TEST_F(SerialPort, UpgradePortReadOfQueuedBytesCompletesAtOnce) {
  HandleCloser port(far_.Open(FILE_FLAG_OVERLAPPED));
  ASSERT_TRUE(SetTimeouts(port.get(), MAXDWORD, 0, 1000));
  far_.Send("0123456789");
  ASSERT_EQ(WaitForQueued(port.get(), 10), 10u);
  HandleCloser event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  OVERLAPPED overlapped{};
  overlapped.hEvent = event.get();
  char buffer[64];
  DWORD read = 0;
  EXPECT_TRUE(ReadFile(port.get(), buffer, sizeof buffer, &read, &overlapped));
  EXPECT_EQ(std::string(buffer, read), "0123456789");
  EXPECT_EQ(overlapped.Internal, 0u);
  EXPECT_EQ(overlapped.InternalHigh, 10u);
  EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_OBJECT_0);
}

TEST_F(SerialPort, FirstByteFormReturnsWithTheFirstByte) {
  HandleCloser port(far_.Open());
  ASSERT_TRUE(SetTimeouts(port.get(), MAXDWORD, MAXDWORD, 2000));
  std::thread unit([&] {
    usleep(100000);
    far_.Send("AB");
  });
  char buffer[16];
  DWORD read = 0;
  auto start = Clock::now();
  EXPECT_TRUE(ReadFile(port.get(), buffer, sizeof buffer, &read, nullptr));
  unit.join();
  EXPECT_EQ(std::string(buffer, read), "A");
  EXPECT_LT(Since(start).count(), 1000);
}

TEST_F(SerialPort, ZeroTimeOutsWaitForEveryByte) {
  HandleCloser port(far_.Open());
  ASSERT_TRUE(SetTimeouts(port.get(), 0, 0, 0));
  std::thread unit([&] {
    far_.Send("abc");
    usleep(250000);
    far_.Send("de");
  });
  char buffer[5];
  DWORD read = 0;
  auto start = Clock::now();
  EXPECT_TRUE(ReadFile(port.get(), buffer, sizeof buffer, &read, nullptr));
  unit.join();
  EXPECT_EQ(std::string(buffer, read), "abcde");
  EXPECT_GE(Since(start).count(), 240);
}

TEST_F(SerialPort, WriteThatCannotDrainEndsAtItsTotalTimeOut) {
  HandleCloser port(far_.Open());
  ASSERT_TRUE(SetTimeouts(port.get(), 0, 0, 0, 0, 300));
  std::string lots(200000, 'x');  // more than the pseudo-terminal holds; nobody reads it
  DWORD written = 0;
  auto start = Clock::now();
  EXPECT_TRUE(WriteFile(port.get(), lots.data(), static_cast<DWORD>(lots.size()), &written,
                        nullptr));
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, lots.size());
  EXPECT_GE(Since(start).count(), 295);
  EXPECT_LT(Since(start).count(), 1500);
}

// ---- overlapped reads, writes and results ----

class OverlappedPort : public SerialPort {
 protected:
  void SetUp() override {
    port_ = far_.Open(FILE_FLAG_OVERLAPPED);
    ASSERT_NE(port_, INVALID_HANDLE_VALUE);
    event_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    overlapped_.hEvent = event_;
  }
  void TearDown() override {
    if (port_ != INVALID_HANDLE_VALUE) CloseHandle(port_);
    CloseHandle(event_);
  }
  HANDLE port_ = INVALID_HANDLE_VALUE;
  HANDLE event_ = nullptr;
  OVERLAPPED overlapped_{};
  // Outlives a wait still pending at the end of a test, like the record.
  DWORD mask_ = 0;
};

TEST_F(OverlappedPort, PendingReadCompletesWhenBytesArrive) {
  ASSERT_TRUE(SetTimeouts(port_, 0, 0, 0));
  char buffer[4];
  DWORD read = 0;
  ASSERT_FALSE(ReadFile(port_, buffer, sizeof buffer, &read, &overlapped_));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  EXPECT_FALSE(GetOverlappedResult(port_, &overlapped_, &read, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);
  EXPECT_FALSE(HasOverlappedIoCompleted(&overlapped_));
  far_.Send("PING");
  ASSERT_EQ(WaitForSingleObject(event_, 2000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetOverlappedResult(port_, &overlapped_, &read, FALSE));
  EXPECT_EQ(std::string(buffer, read), "PING");
  EXPECT_EQ(overlapped_.InternalHigh, 4u);
}

TEST_F(OverlappedPort, WriteReachesTheFarEndAndSignals) {
  DWORD written = 0;
  BOOL done = WriteFile(port_, "!AIAIQ,VER*3C\r\n", 15, &written, &overlapped_);
  if (!done) {
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    ASSERT_TRUE(GetOverlappedResult(port_, &overlapped_, &written, TRUE));
  }
  EXPECT_EQ(written, 15u);
  EXPECT_EQ(WaitForSingleObject(event_, 0), WAIT_OBJECT_0);
  EXPECT_EQ(far_.Receive(15, std::chrono::milliseconds(1000)), "!AIAIQ,VER*3C\r\n");
}

TEST_F(OverlappedPort, ReadWithoutRecordIsRefused) {
  char buffer[4];
  DWORD read = 0;
  EXPECT_FALSE(ReadFile(port_, buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// ---- events ----

TEST_F(OverlappedPort, SetCommMaskWakesPendingWaitWithMaskZero) {
  ASSERT_TRUE(SetCommMask(port_, EV_RXCHAR));
  DWORD mask = 0xDEAD;
  ASSERT_FALSE(WaitCommEvent(port_, &mask, &overlapped_));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  EXPECT_EQ(WaitForSingleObject(event_, 50), WAIT_TIMEOUT);
  ASSERT_TRUE(SetCommMask(port_, 0));
  ASSERT_EQ(WaitForSingleObject(event_, 1000), WAIT_OBJECT_0);
  EXPECT_EQ(mask, 0u);
  DWORD transferred = 0;
  EXPECT_TRUE(GetOverlappedResult(port_, &overlapped_, &transferred, FALSE));
}

TEST_F(OverlappedPort, ReceivedBytesRaiseRxCharAndFillTheQueue) {
  ASSERT_TRUE(SetCommMask(port_, 0x01FF));
  DWORD mask = 0;
  ASSERT_FALSE(WaitCommEvent(port_, &mask, &overlapped_));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  auto start = Clock::now();
  far_.Send("\x5A\xA7\x00\x02\x01"sv);
  ASSERT_EQ(WaitForSingleObject(event_, 1000), WAIT_OBJECT_0);
  EXPECT_LT(Since(start).count(), 200);
  EXPECT_TRUE(mask & EV_RXCHAR);
  EXPECT_EQ(WaitForQueued(port_, 5), 5u);
}

TEST_F(OverlappedPort, FinishedWriteRaisesTxEmpty) {
  ASSERT_TRUE(SetCommMask(port_, EV_TXEMPTY));
  HandleCloser writeEvent(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  OVERLAPPED writeRecord{};
  writeRecord.hEvent = writeEvent.get();
  DWORD written = 0;
  if (!WriteFile(port_, "\x5A\xA6", 2, &written, &writeRecord)) {
    ASSERT_TRUE(GetOverlappedResult(port_, &writeRecord, &written, TRUE));
  }
  DWORD mask = 0;
  if (!WaitCommEvent(port_, &mask, &overlapped_)) {
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    ASSERT_EQ(WaitForSingleObject(event_, 1000), WAIT_OBJECT_0);
  }
  EXPECT_EQ(mask, EV_TXEMPTY);
}

TEST_F(OverlappedPort, EventsOutsideTheMaskAreNotReported) {
  ASSERT_TRUE(SetCommMask(port_, EV_BREAK));
  ASSERT_FALSE(WaitCommEvent(port_, &mask_, &overlapped_));
  far_.Send("data");
  EXPECT_EQ(WaitForSingleObject(event_, 150), WAIT_TIMEOUT);
}

TEST_F(OverlappedPort, WaitWithEmptyMaskOrASecondWaitIsRefused) {
  EXPECT_FALSE(WaitCommEvent(port_, &mask_, &overlapped_));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  ASSERT_TRUE(SetCommMask(port_, EV_RXCHAR));
  ASSERT_FALSE(WaitCommEvent(port_, &mask_, &overlapped_));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  OVERLAPPED second{};
  DWORD secondMask = 0;
  EXPECT_FALSE(WaitCommEvent(port_, &secondMask, &second));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(OverlappedPort, FullInputQueueLosesBytesAndReportsOverrun) {
  ASSERT_TRUE(SetupComm(port_, 16, 16));
  far_.Send(std::string(40, 'z'));
  usleep(100000);
  DWORD errors = 0;
  COMSTAT status{};
  ASSERT_TRUE(ClearCommError(port_, &errors, &status));
  EXPECT_EQ(errors, CE_RXOVER);
  EXPECT_EQ(status.cbInQue, 16u);
  ASSERT_TRUE(ClearCommError(port_, &errors, &status));
  EXPECT_EQ(errors, 0u);
}

TEST_F(SerialPort, FlowControlHoldsTheSenderInsteadOfLosingBytes) {
  HandleCloser port(far_.Open());
  DCB dcb{};
  ASSERT_TRUE(GetCommState(port.get(), &dcb));
  dcb.fInX = TRUE;
  ASSERT_TRUE(SetCommState(port.get(), &dcb));
  ASSERT_TRUE(SetupComm(port.get(), 16, 16));
  std::string sent;
  for (int i = 0; i < 40; ++i) sent += static_cast<char>('A' + i % 26);
  far_.Send(sent);
  usleep(100000);
  DWORD errors = 0;
  COMSTAT status{};
  ASSERT_TRUE(ClearCommError(port.get(), &errors, &status));
  EXPECT_EQ(errors, 0u);
  EXPECT_EQ(status.cbInQue, 16u);
  ASSERT_TRUE(SetTimeouts(port.get(), 0, 0, 2000));
  char buffer[40];
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(port.get(), buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(std::string(buffer, read), sent);
}

TEST_F(OverlappedPort, PurgeAbortsPendingReadAndEmptiesTheQueue) {
  far_.Send("old");
  ASSERT_EQ(WaitForQueued(port_, 3), 3u);
  ASSERT_TRUE(PurgeComm(port_, PURGE_RXCLEAR));
  EXPECT_EQ(WaitForQueued(port_, 1), 0u);
  ASSERT_TRUE(SetTimeouts(port_, 0, 0, 0));
  char buffer[8];
  DWORD read = 0;
  ASSERT_FALSE(ReadFile(port_, buffer, sizeof buffer, &read, &overlapped_));
  ASSERT_TRUE(PurgeComm(port_, PURGE_RXABORT | PURGE_TXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR));
  EXPECT_FALSE(GetOverlappedResult(port_, &overlapped_, &read, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
  EXPECT_FALSE(PurgeComm(port_, 0x10));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(OverlappedPort, PurgeNeverTakesBackAWriteThatHasCompleted) {
  // A completed write is on the line: the far end, which has not read it yet, still gets it.
  ASSERT_TRUE(SetTimeouts(port_, 0, 0, 0));
  DWORD written = 0;
  if (!WriteFile(port_, "RESET", 5, &written, &overlapped_)) {
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    ASSERT_TRUE(GetOverlappedResult(port_, &overlapped_, &written, TRUE));
  }
  ASSERT_EQ(written, 5u);
  ASSERT_TRUE(PurgeComm(port_, PURGE_RXABORT | PURGE_TXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR));
  EXPECT_EQ(far_.Receive(5, std::chrono::milliseconds(2000)), "RESET");
}

TEST_F(OverlappedPort, ModemLineChangesSucceedOnAPseudoTerminal) {
  for (DWORD function : {SETDTR, SETRTS, CLRDTR, CLRRTS, SETBREAK, CLRBREAK}) {
    EXPECT_TRUE(EscapeCommFunction(port_, function)) << function;
  }
  EXPECT_FALSE(EscapeCommFunction(port_, 77));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// ---- the waiting threads serve the port ----

int ThreadsOfThisProcess() {
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
  }
  return count;
}

// How often the calling thread has gone to sleep.
long SleepsOfThisThread() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

TEST_F(SerialPort, AnOpenPortWithPendingOperationsHasNoThreadOfItsOwn) {
  const int before = ThreadsOfThisProcess();
  HandleCloser port(far_.Open(FILE_FLAG_OVERLAPPED));
  ASSERT_TRUE(SetCommMask(port.get(), EV_RXCHAR));
  DWORD mask = 0;
  OVERLAPPED wait{};
  ASSERT_FALSE(WaitCommEvent(port.get(), &mask, &wait));
  // A thread that an earlier test joined may still have been counted before.
  EXPECT_LE(ThreadsOfThisProcess(), before);
}

TEST_F(OverlappedPort, AWaitSleepsThroughSilenceUntilTheDeviceSpeaks) {
  ASSERT_TRUE(SetCommMask(port_, EV_RXCHAR));
  ASSERT_FALSE(WaitCommEvent(port_, &mask_, &overlapped_));
  // A waiter that looked at the port now and then would have slept hundreds of times.
  const long before = SleepsOfThisThread();
  EXPECT_EQ(WaitForSingleObject(event_, 400), WAIT_TIMEOUT);
  EXPECT_LE(SleepsOfThisThread() - before, 3);
  far_.Send("x");
  ASSERT_EQ(WaitForSingleObject(event_, 2000), WAIT_OBJECT_0);
  EXPECT_EQ(mask_, EV_RXCHAR);
}

// Another thread that waits up to ten seconds for the event, from its construction on.
class EventWaiter {
 public:
  explicit EventWaiter(HANDLE event)
      : thread_([this, event] {
          const auto start = Clock::now();
          result_ = WaitForSingleObject(event, 10000);
          waited_ = Since(start);
        }) {}
  ~EventWaiter() {
    if (thread_.joinable()) thread_.join();
  }
  EventWaiter(const EventWaiter&) = delete;
  EventWaiter& operator=(const EventWaiter&) = delete;

  // Whether the event, well before the time-out, ended the wait.
  bool SawTheEvent() {
    thread_.join();
    return result_ == WAIT_OBJECT_0 && waited_.count() < 5000;
  }

 private:
  DWORD result_ = WAIT_FAILED;
  std::chrono::milliseconds waited_{};
  std::thread thread_;
};

TEST_F(OverlappedPort, AThreadThatWaitsBeforeTheOperationStartsServesIt) {
  ASSERT_TRUE(SetTimeouts(port_, 0, 0, 0));
  EventWaiter waiter(event_);
  usleep(50000);
  char buffer[2];
  ASSERT_FALSE(ReadFile(port_, buffer, sizeof buffer, nullptr, &overlapped_));
  far_.Send("ab");
  EXPECT_TRUE(waiter.SawTheEvent()) << "the bytes, not the time-out, end the wait";
  DWORD read = 0;
  ASSERT_TRUE(GetOverlappedResult(port_, &overlapped_, &read, FALSE));
  EXPECT_EQ(std::string(buffer, read), "ab");
}

TEST_F(OverlappedPort, AnOperationEndedByAnotherThreadWakesItsWaiter) {
  ASSERT_TRUE(SetCommMask(port_, EV_RXCHAR));
  ASSERT_FALSE(WaitCommEvent(port_, &mask_, &overlapped_));
  EventWaiter waiter(event_);
  usleep(100000);
  // Nothing comes from the device: only the port can wake the waiter.
  ASSERT_TRUE(SetCommMask(port_, 0));
  EXPECT_TRUE(waiter.SawTheEvent());
  EXPECT_EQ(mask_, 0u);
}

// One look at a pending read, the ways a program can take.
struct LookCase {
  const char* name;
  std::function<bool(HANDLE port, OVERLAPPED& record)> completed;
};

class OneLook : public OverlappedPort, public ::testing::WithParamInterface<LookCase> {};

TEST_P(OneLook, FindsTheReadCompletedByBytesThatCameMeanwhile) {
  ASSERT_TRUE(SetTimeouts(port_, 0, 0, 0));
  char buffer[4];
  ASSERT_FALSE(ReadFile(port_, buffer, sizeof buffer, nullptr, &overlapped_));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  far_.Send("PING");
  // Until the bytes are on the port's side of the line.
  pollfd arrived{far_.slave(), POLLIN, 0};
  ASSERT_EQ(poll(&arrived, 1, 5000), 1);
  ASSERT_TRUE(GetParam().completed(port_, overlapped_));
  DWORD read = 0;
  ASSERT_TRUE(GetOverlappedResult(port_, &overlapped_, &read, FALSE));
  EXPECT_EQ(std::string(buffer, read), "PING");
}

INSTANTIATE_TEST_SUITE_P(
    Looks, OneLook,
    ::testing::Values(LookCase{"WaitWithoutTime",
                               [](HANDLE, OVERLAPPED& record) {
                                 return WaitForSingleObject(record.hEvent, 0) == WAIT_OBJECT_0;
                               }},
                      LookCase{"ResultWithoutWaiting",
                               [](HANDLE port, OVERLAPPED& record) {
                                 DWORD read = 0;
                                 return GetOverlappedResult(port, &record, &read, FALSE) != FALSE;
                               }},
                      LookCase{"CompletionTest",
                               [](HANDLE, OVERLAPPED& record) {
                                 return HasOverlappedIoCompleted(&record) != FALSE;
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- closing and vanishing ----

TEST_F(OverlappedPort, ClosingCompletesPendingWaitAndRead) {
  ASSERT_TRUE(SetCommMask(port_, EV_RXCHAR));
  ASSERT_FALSE(WaitCommEvent(port_, &mask_, &overlapped_));
  HandleCloser readEvent(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  OVERLAPPED readRecord{};
  readRecord.hEvent = readEvent.get();
  ASSERT_TRUE(SetTimeouts(port_, 0, 0, 0));
  char buffer[8];
  ASSERT_FALSE(ReadFile(port_, buffer, sizeof buffer, nullptr, &readRecord));
  ASSERT_TRUE(CloseHandle(std::exchange(port_, INVALID_HANDLE_VALUE)));
  EXPECT_EQ(WaitForSingleObject(event_, 1000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(readEvent.get(), 1000), WAIT_OBJECT_0);
  EXPECT_TRUE(HasOverlappedIoCompleted(&overlapped_));
  EXPECT_TRUE(HasOverlappedIoCompleted(&readRecord));
  DWORD transferred = 0;
  EXPECT_FALSE(GetOverlappedResult(INVALID_HANDLE_VALUE, &readRecord, &transferred, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
}

TEST_F(SerialPort, ClosingReleasesABlockedReaderThread) {
  HANDLE port = far_.Open();
  ASSERT_TRUE(SetTimeouts(port, 0, 0, 0));
  BOOL result = TRUE;
  DWORD error = 0;
  std::thread reader([&] {
    char buffer[8];
    DWORD read = 0;
    result = ReadFile(port, buffer, sizeof buffer, &read, nullptr);
    error = GetLastError();
  });
  usleep(100000);
  ASSERT_TRUE(CloseHandle(port));
  reader.join();
  EXPECT_FALSE(result);
  EXPECT_EQ(error, ERROR_OPERATION_ABORTED);
}

TEST_F(OverlappedPort, IdlePortWithPendingWaitAndReadCostsNoCpu) {
  ASSERT_TRUE(SetCommMask(port_, 0x01FF));
  ASSERT_FALSE(WaitCommEvent(port_, &mask_, &overlapped_));
  ASSERT_TRUE(SetTimeouts(port_, 0, 0, 0));
  HandleCloser readEvent(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  OVERLAPPED readRecord{};
  readRecord.hEvent = readEvent.get();
  char buffer[8];
  ASSERT_FALSE(ReadFile(port_, buffer, sizeof buffer, nullptr, &readRecord));
  const auto use =
      kit_test::MeasureAgainstSpinning(CLOCK_PROCESS_CPUTIME_ID, [] { usleep(300000); });
  EXPECT_TRUE(use.WaitedWithoutSpinning()) << use;
  ASSERT_TRUE(PurgeComm(port_, PURGE_RXABORT));
  EXPECT_EQ(WaitForSingleObject(readEvent.get(), 1000), WAIT_OBJECT_0);
}

TEST_F(OverlappedPort, VanishedFarEndFailsPendingWaitThenEverythingAtOnce) {
  ASSERT_TRUE(SetCommMask(port_, EV_RXCHAR));
  DWORD mask = 0;
  ASSERT_FALSE(WaitCommEvent(port_, &mask, &overlapped_));
  far_.Vanish();
  ASSERT_EQ(WaitForSingleObject(event_, 1000), WAIT_OBJECT_0);
  DWORD transferred = 0;
  EXPECT_FALSE(GetOverlappedResult(port_, &overlapped_, &transferred, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_BAD_COMMAND);

  auto start = Clock::now();
  EXPECT_FALSE(WaitCommEvent(port_, &mask, &overlapped_));
  EXPECT_EQ(GetLastError(), ERROR_BAD_COMMAND);
  char buffer[8];
  EXPECT_FALSE(ReadFile(port_, buffer, sizeof buffer, &transferred, &overlapped_));
  EXPECT_EQ(GetLastError(), ERROR_BAD_COMMAND);
  EXPECT_FALSE(WriteFile(port_, "x", 1, &transferred, &overlapped_));
  EXPECT_EQ(GetLastError(), ERROR_BAD_COMMAND);
  EXPECT_LT(Since(start).count(), 100);

  // Nothing of the port may spin while the device is gone.
  const auto use =
      kit_test::MeasureAgainstSpinning(CLOCK_PROCESS_CPUTIME_ID, [] { usleep(300000); });
  EXPECT_TRUE(use.WaitedWithoutSpinning()) << use;
}

TEST_F(SerialPort, VanishedFarEndEndsABlockedRead) {
  HandleCloser port(far_.Open());
  ASSERT_TRUE(SetTimeouts(port.get(), 0, 0, 0));
  std::thread unit([&] {
    far_.Send("ab");
    usleep(100000);
    far_.Vanish();
  });
  char buffer[8];
  DWORD read = 0;
  EXPECT_FALSE(ReadFile(port.get(), buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_BAD_COMMAND);
  unit.join();
  EXPECT_EQ(std::string(buffer, read), "ab");
}

TEST_F(SerialPort, BytesQueuedBeforeVanishingCanStillBeRead) {
  HandleCloser port(far_.Open());
  ASSERT_TRUE(SetTimeouts(port.get(), 0, 0, 0));
  far_.Send("last");
  ASSERT_EQ(WaitForQueued(port.get(), 4), 4u);
  far_.Vanish();
  usleep(50000);
  char buffer[8];
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(port.get(), buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(std::string(buffer, read), "last");
  EXPECT_FALSE(ReadFile(port.get(), buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_BAD_COMMAND);
  EXPECT_EQ(read, 0u);
}

}  // namespace
