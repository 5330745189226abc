// A transponder played by the test on the master side of a pseudo-terminal whose slave is mapped
// as a COM port: a thread answers the probe's ping and version query with scripted bytes and
// records everything the program wrote.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "discovery/NmeaSentence.h"
#include "platform/win32/Win32.h"
#include "tests/platform/FarEnd.h"
#include "tests/platform/OtherPrograms.h"

namespace kit_test {

inline const std::string kPing("\x5A\xA6", 2);
inline const std::string kPingResponse("\x5A\xA7\x00\x02\x01\x50\x00\x00\xAA\xEA", 10);

struct UnitScript {
  UnitScript(std::string ping = {}, std::string query = {})
      : onPing(std::move(ping)), onQuery(std::move(query)) {}

  std::string onPing;   // sent when the ping arrives
  std::string onQuery;  // sent when the version query arrives
  std::string chatter;  // sent again and again, every chatterEvery
  std::chrono::milliseconds chatterEvery{0};
};

// A VER reply of a Q-317 whose field 10 is `version`.
inline std::string VerReply(std::string_view version) {
  return "$AIVER,,,,Q-317,KORVEL,,,," + std::string(version) + ",,*00\r\n";
}

// A unit of COM number 0 is not mapped: a sysfs fixture names its device.
class ScriptedUnit {
 public:
  ScriptedUnit(DWORD comNumber, UnitScript script) : number_(comNumber), script_(std::move(script)) {
    char name[128] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "openpty failed";
      return;
    }
    path_ = name;
    termios raw{};
    tcgetattr(slave_, &raw);
    cfmakeraw(&raw);  // no echo: the line carries bytes only
    tcsetattr(slave_, TCSANOW, &raw);
    if (number_ != 0 && !DefineDosDeviceA(0, ComName().c_str(), path_.c_str())) {
      ADD_FAILURE() << "cannot map";
    }
    thread_ = std::thread([this] { Run(); });
  }
  ~ScriptedUnit() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (number_ != 0) {
      DefineDosDeviceA(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, ComName().c_str(),
                       path_.c_str());
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  ScriptedUnit(const ScriptedUnit&) = delete;
  ScriptedUnit& operator=(const ScriptedUnit&) = delete;

  const std::string& path() const { return path_; }
  int slave() const { return slave_; }
  DWORD number() const { return number_; }

  // Everything the program wrote to the unit so far.
  std::string Received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }

  // When the ping response went out (for timing the probe's recognition of it).
  std::chrono::steady_clock::time_point PingAnsweredAt() const { return pingAnsweredAt_.load(); }

 private:
  std::string ComName() const { return "COM" + std::to_string(number_); }

  void Run() {
    auto nextChatter = std::chrono::steady_clock::now();
    std::size_t pingScan = 0;
    std::size_t queryScan = 0;
    while (!stop_) {
      if (script_.chatterEvery.count() > 0 && std::chrono::steady_clock::now() >= nextChatter) {
        Send(script_.chatter);
        nextChatter += script_.chatterEvery;
      }
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, 2) <= 0 || (fd.revents & POLLIN) == 0) continue;
      char buffer[512];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) continue;
      std::string seen;
      {
        std::lock_guard lock(mutex_);
        received_.append(buffer, static_cast<std::size_t>(n));
        seen = received_;
      }
      if (auto at = seen.find(kPing, pingScan); at != std::string::npos) {
        pingScan = at + kPing.size();
        Send(script_.onPing);
        if (!script_.onPing.empty()) pingAnsweredAt_ = std::chrono::steady_clock::now();
      }
      if (auto at = seen.find(discovery::kVersionQuery, queryScan); at != std::string::npos) {
        queryScan = at + discovery::kVersionQuery.size();
        Send(script_.onQuery);
      }
    }
  }

  void Send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = write(master_, bytes.data() + sent, bytes.size() - sent);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }

  DWORD number_;
  UnitScript script_;
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::string received_;
  std::atomic<std::chrono::steady_clock::time_point> pingAnsweredAt_{};
};

}  // namespace kit_test
