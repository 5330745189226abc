// Whole upgrades over a real pseudo-terminal through the serial port component, from Yes to
// "Finish!": against a bootloader scripted here, and against the transponder simulator. The
// headless clock runs the 2000 ms step every 10 ms.
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "sim/Simulator.h"
#include "tests/wizard/UpgraderFixture.h"

namespace upgrader_test {
namespace {

constexpr double kFastClock = 0.005;

// Answers the upgrader as the unit's bootloader does: an Ack and a response for every command,
// an Ack for every data packet, and the final response once the announced bytes have come.
class ScriptedBootloader {
 public:
  explicit ScriptedBootloader(int line) : line_(line), thread_([this] { Serve(); }) {}
  ~ScriptedBootloader() {
    stop_ = true;
    thread_.join();
  }
  ScriptedBootloader(const ScriptedBootloader&) = delete;
  ScriptedBootloader& operator=(const ScriptedBootloader&) = delete;

  Bytes Flash() const {
    std::lock_guard lock(mutex_);
    return flash_;
  }
  std::uint32_t ErasedBytes() const { return erased_; }

 private:
  void Serve() {
    Bytes pending;
    while (!stop_) {
      pollfd ready{line_, POLLIN, 0};
      if (poll(&ready, 1, 10) <= 0) continue;
      std::uint8_t buffer[512];
      const ssize_t n = read(line_, buffer, sizeof buffer);
      if (n <= 0) continue;
      pending.insert(pending.end(), buffer, buffer + n);
      while (TakePacket(pending)) {
      }
    }
  }

  // Handles the first whole packet of `pending`; false when none is whole yet.
  bool TakePacket(Bytes& pending) {
    while (!pending.empty() && pending.front() != 0x5A) pending.erase(pending.begin());
    if (pending.size() < 2) return false;
    const std::uint8_t type = pending[1];
    if (type != engine::Command && type != engine::Data) {
      if (type == engine::Ping) Send(PingResponse());
      pending.erase(pending.begin(), pending.begin() + 2);
      return true;
    }
    if (pending.size() < 6) return false;
    const std::size_t size = 6 + (pending[2] | (pending[3] << 8));
    if (pending.size() < size) return false;
    const Bytes packet(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(size));
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(size));
    Send({0x5A, engine::Ack});
    if (type == engine::Data) {
      TakeData(packet);
    } else {
      TakeCommand(packet);
    }
    return true;
  }

  void TakeCommand(const Bytes& packet) {
    const std::uint8_t tag = packet[6];
    const auto parameter = [&](std::size_t offset) {
      return static_cast<std::uint32_t>(packet[offset] | (packet[offset + 1] << 8) |
                                        (packet[offset + 2] << 16) | (packet[offset + 3] << 24));
    };
    switch (tag) {
      case engine::GetProperty:
        Send(SectorSizeResponse(1024));
        return;
      case engine::FlashEraseRegion:
        erased_ = parameter(14);
        Send(GenericResponse(tag));
        return;
      case engine::WriteMemory:
        announced_ = parameter(14);
        Send(GenericResponse(tag));
        return;
      default:
        Send(GenericResponse(tag));
        return;
    }
  }

  void TakeData(const Bytes& packet) {
    std::lock_guard lock(mutex_);
    flash_.insert(flash_.end(), packet.begin() + 6, packet.end());
    if (flash_.size() == announced_) Send(GenericResponse(engine::WriteMemory));
  }

  void Send(const Bytes& bytes) const {
    ASSERT_EQ(write(line_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  const int line_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  Bytes flash_;
  std::size_t announced_ = 0;
  std::atomic<std::uint32_t> erased_{0};
  std::thread thread_;
};

class WholeUpgradeTest : public UpgraderTest {
 protected:
  void StartUpgradeOn(int com) {
    headless->TimeScale = kFastClock;
    MakeForm();
    form->DeviceFound = true;
    form->DevicePort = static_cast<std::uint8_t>(com);
    form->Process.DeviceMode = DeviceMode::Bootloader;
    form->SetPageIndex(1);
    form->ShowPage();
    form->SpeedButtonFrmVerWantToContinueYes->Click();
  }

  bool Finished() const { return form->lblUpgradeStatus->Caption() == "Finish!"; }

  // The Reset went out after the last response (the scripted unit never answers it: the
  // finish closes the port after its short wait).
  bool ResetSent() const {
    const auto lines = Log();
    const String reset = "Tx=,5A,A4,04,00,6F,46,0B,00,00,00";
    return std::find(lines.begin(), lines.end(), reset) != lines.end();
  }
};

TEST_F(WholeUpgradeTest, ScriptedBootloaderReceivesTheWholeImage) {
  const Bytes image = ImageBytes(1000);
  folder.WriteImage(image);
  ScriptedBootloader unit(port.master());
  StartUpgradeOn(kComNumber);
  ASSERT_TRUE(RunUntil([&] { return Finished() && form->UpgradePort == nullptr; }, 20s))
      << "stage " << int(form->Stage);
  EXPECT_EQ(unit.Flash(), image);
  EXPECT_EQ(unit.ErasedBytes(), 1024u);
  EXPECT_TRUE(ResetSent());
  EXPECT_TRUE(form->SpeedButtonFrmUpgFinish->Enabled());
  EXPECT_EQ(form->LabelProgressPersent->Caption(), "100%");
  EXPECT_EQ(form->UpgradePort, nullptr);
  EXPECT_EQ(form->Transfer.ImageBuffer, nullptr);
  EXPECT_TRUE(headless->Boxes().empty());
  form->SpeedButtonFrmUpgFinish->Click();
  EXPECT_EQ(form->PageIndex, 0);
}

TEST_F(WholeUpgradeTest, SimulatorEndsWithTheImageInItsFlash) {
  const Bytes image = ImageBytes(3000);
  folder.WriteImage(image);
  sim::SimulatorSettings settings;
  settings.unit.startInBootloader = true;
  settings.unit.aisPeriod = std::chrono::milliseconds(0);
  settings.expectedImagePath = folder.Image().string();
  sim::Simulator simulator(settings);
  ASSERT_TRUE(DefineDosDeviceA(0, "COM8", simulator.path().c_str()));
  StartUpgradeOn(8);
  const bool finished = RunUntil([&] { return Finished(); }, 30s);
  DefineDosDeviceA(DDD_REMOVE_DEFINITION, "COM8", nullptr);
  ASSERT_TRUE(finished) << "stage " << int(form->Stage);
  const sim::Verdict verdict = simulator.stop();
  EXPECT_EQ(verdict.match, true);
  EXPECT_EQ(verdict.bytesWritten, image.size());
  EXPECT_TRUE(ResetSent());
  EXPECT_TRUE(headless->Boxes().empty());
}

}  // namespace
}  // namespace upgrader_test
