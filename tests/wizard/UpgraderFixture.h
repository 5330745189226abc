// What the upgrader's window suites share: a fresh application on the headless backend, a
// program folder of its own with the firmware package and the settings file, the main window
// built from them, and a pseudo-terminal mapped as a COM port whose far end the test plays.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "comm/Comm.h"
#include "engine/BootPacket.h"
#include "engine/Crc16.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/headless/HeadlessBackend.h"
#include "platform/win32/PortMap.h"
#include "tests/wizard/ProgramFolder.h"
#include "wizard/MainForm.h"

namespace upgrader_test {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

inline Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A ping response with a good CRC, as the bootloader sends it.
inline Bytes PingResponse() { return {0x5A, 0xA7, 0x00, 0x02, 0x01, 0x50, 0x00, 0x00, 0xAA, 0xEA}; }

// A response of the unit (a Command packet of 18 bytes) with a good CRC.
inline Bytes Response(std::uint8_t tag, std::uint32_t first, std::uint32_t second) {
  engine::BootPacket area = engine::NewCommandArea();
  const auto parameters = engine::ParameterBytes(first, second);
  const auto size = engine::BuildCommandPacket(area, tag, 0, parameters.data(), 8);
  return Bytes(area.begin(), area.begin() + size);
}

inline Bytes GenericResponse(std::uint8_t command, std::uint32_t status = 0) {
  return Response(engine::GenericResponse, status, command);
}

inline Bytes SectorSizeResponse(std::uint32_t sector_size, std::uint32_t status = 0) {
  return Response(engine::GetPropertyResponse, status, sector_size);
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes joined;
  for (const auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

// A Data packet as the upgrader must send it: header, CRC, the payload.
inline Bytes DataPacket(const Bytes& payload) {
  engine::BootPacket area;
  const auto size =
      engine::BuildDataPacket(area, payload.data(), static_cast<std::int32_t>(payload.size()));
  return Bytes(area.begin(), area.begin() + size);
}

// Deterministic image bytes with no 0x5A in them, so that no part of an image looks like the
// start of a packet to a reader of the line.
inline Bytes ImageBytes(std::size_t size) {
  Bytes image(size);
  for (std::size_t i = 0; i < size; ++i) {
    const auto value = static_cast<std::uint8_t>((i * 7 + 3) & 0xFF);
    image[i] = value == 0x5A ? 0x5B : value;
  }
  return image;
}

using kit_test::ProgramFolder;

// A pseudo-terminal whose slave is mapped as "COMn"; the test reads and writes the master.
class PtyComPort {
 public:
  explicit PtyComPort(int number) : name_("COM" + std::to_string(number)) {
    char path[128] = {};
    if (openpty(&master_, &slave_, path, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "openpty failed";
      return;
    }
    path_ = path;
    EXPECT_TRUE(DefineDosDeviceA(0, name_.c_str(), path_.c_str()));
  }
  ~PtyComPort() {
    DefineDosDeviceA(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, name_.c_str(),
                     path_.c_str());
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  PtyComPort(const PtyComPort&) = delete;
  PtyComPort& operator=(const PtyComPort&) = delete;

  void Send(const Bytes& bytes) const {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // What arrives within `within`, until `count` bytes have come.
  Bytes Receive(std::size_t count, std::chrono::milliseconds within) const {
    Bytes got;
    const auto until = std::chrono::steady_clock::now() + within;
    while (got.size() < count) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
      std::uint8_t buffer[4096];
      const ssize_t n = read(master_, buffer, std::min(sizeof buffer, count - got.size()));
      if (n <= 0) break;
      got.insert(got.end(), buffer, buffer + n);
    }
    return got;
  }

  // Everything that arrives within `within`.
  Bytes ReceiveFor(std::chrono::milliseconds within) const { return Receive(SIZE_MAX, within); }

  int master() const { return master_; }

  // The far end goes away, as an unplugged unit does: the slave's node vanishes.
  void CloseFarEnd() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

 private:
  std::string name_;
  std::string path_;
  int master_ = -1;
  int slave_ = -1;
};

// The default package: a 100-byte image and an index that names its version. The version run
// ends at the line end, which belongs to it.
inline constexpr const char* kPackageVersion = "V2.0.1";
inline constexpr const char* kPackageVersionText = "V2.0.1\n";

class UpgraderTest : public ::testing::Test {
 protected:
  UpgraderTest() {
    auto backend = std::make_unique<THeadlessBackend>();
    headless = backend.get();
    app = std::make_unique<TApplication>(std::move(backend));
    folder.WriteImage(ImageBytes(100));
    folder.WriteIndex(std::string("Bin\\IMGQ317.BIN,") + kPackageVersion + "\r\n");
  }

  // Builds the window from the program folder as it is now; the application owns it.
  TFormMain* MakeForm() {
    form = TObject::Create<TFormMain>(app.get(), folder.Path());
    return form;
  }

  // The window with its upgrade port open on `port` (COM7 by default) in the given stage.
  TFormMain* MakeFormOnPort(UpgradeStage stage = StagePing) {
    MakeForm();
    form->DevicePort = kComNumber;
    form->DeviceFound = true;
    form->OpenUpgradePort();
    EXPECT_TRUE(form->UpgradePort->Connected());
    form->Stage = stage;
    return form;
  }

  void Receive(const Bytes& bytes) {
    form->ReceiveBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  }

  std::vector<String> Log() const {
    std::vector<String> lines;
    for (int i = 0; i < form->Memo1->Lines->Count; ++i) {
      lines.push_back(form->Memo1->Lines->Strings(i));
    }
    return lines;
  }

  // Serves the loop (timers and port events) until `done` holds or the time is up.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds within = 3s) {
    return headless->RunUntil(done, static_cast<unsigned>(within.count()));
  }

  static constexpr int kComNumber = 7;

  // The application goes first, with the window and every port component it owns.
  ProgramFolder folder;
  PtyComPort port{kComNumber};
  THeadlessBackend* headless = nullptr;
  std::unique_ptr<TApplication> app;
  TFormMain* form = nullptr;
};

}  // namespace upgrader_test
