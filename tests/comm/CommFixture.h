// A TComm on a real pseudo-terminal: the test plays the unit on the master, mapped as COM port
// kComNumber, and serves the headless loop of a fresh application.
#pragma once

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "comm/Comm.h"
#include "tests/platform/FarEnd.h"
#include "tests/vcl/HeadlessApp.h"

namespace comm_test {

using namespace std::chrono_literals;

constexpr unsigned kPatienceMs = 5000;

// The threads of this process: an opening's event thread shows up here. A thread that has just
// been joined may still be listed for a moment.
inline int ThreadCount() {
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] != '.') ++count;
    }
    closedir(tasks);
  }
  return count;
}

// The count before the component starts threads. Runtimes that add a helper thread of their
// own with the first thread a program starts (ThreadSanitizer does) have added it by then, and
// the thread started for that is no longer listed.
inline int ThreadCountBeforeOpen() {
  pid_t started = 0;
  std::thread([&started] { started = static_cast<pid_t>(syscall(SYS_gettid)); }).join();
  const std::string listed = "/proc/self/task/" + std::to_string(started);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (access(listed.c_str(), F_OK) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  return ThreadCount();
}

// Waits, without serving the loop, until the process has at most count threads.
inline bool ThreadsDropTo(int count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (ThreadCount() > count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Maps a COM number to a device path for the life of the object.
class MappedPort {
 public:
  MappedPort(const char* name, const std::string& path) : name_(name), path_(path) {
    EXPECT_TRUE(DefineDosDeviceA(0, name_, path_.c_str()));
  }
  ~MappedPort() {
    DefineDosDeviceA(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, name_, path_.c_str());
  }
  MappedPort(const MappedPort&) = delete;
  MappedPort& operator=(const MappedPort&) = delete;

 private:
  const char* name_;
  std::string path_;
};

class CommTest : public HeadlessAppTest {
 protected:
  static constexpr const char* kPortName = "\\\\.\\COM7";

  CommTest() : comm(new TComm(app.get())) { comm->DeviceName = kPortName; }
  // Before the far end goes away with the fixture's members.
  ~CommTest() override {
    if (app) comm->Close();
  }

  // Opens the port and checks that it did.
  void OpenPort() {
    comm->Open();
    ASSERT_TRUE(comm->Connected);
  }

  // Serves the loop until done holds; false after kPatienceMs.
  bool ServeUntil(const std::function<bool()>& done) {
    return headless->RunUntil(done, kPatienceMs);
  }

  String ReadAll(DWORD count) {
    String bytes(count, '\0');
    const int got = comm->Read(bytes.data(), static_cast<int>(count));
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
  }

  kit_test::FarEnd far;
  MappedPort mapping{"COM7", far.path()};
  const int threadsBeforeOpen = ThreadCountBeforeOpen();
  TComm* comm;  // owned by the application
};

}  // namespace comm_test
