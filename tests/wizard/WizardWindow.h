// The upgrader's window for the wizard's tests: a program folder with a firmware package (its
// image can be left out, a settings file put beside it), a simulated transponder on a
// pseudo-terminal mapped as a COM port, and a port that another program holds. The window is
// made from the folder as the program makes it, as the program's main window, on whatever
// application the test runs.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

#include "platform/win32/PortMap.h"
#include "sim/Simulator.h"
#include "tests/platform/FarEnd.h"
#include "tests/platform/OtherPrograms.h"
#include "tests/wizard/ProgramFolder.h"
#include "wizard/MainForm.h"

namespace wizard_test {

inline constexpr const char* kPackageVersion = "V2.0.1";
// The version labels show it as the index gives it, with its line end.
inline constexpr const char* kPackageVersionShown = "V2.0.1\n";
inline constexpr const char* kUnitVersion = "1.0.0";
inline constexpr int kUnitPort = 5;

using kit_test::ProgramFolder;

// A package of `imageSize` bytes that the index names with `version`.
inline void WritePackage(const ProgramFolder& folder, std::size_t imageSize,
                         const char* version = kPackageVersion) {
  std::vector<std::uint8_t> image(imageSize);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 3);
  folder.WriteImage(image);
  folder.WriteIndex(std::string("Bin\\IMGQ317.BIN,") + version + "\r\n");
}

// The transponder simulator on its own pseudo-terminal, reachable as COM5 while it lives.
class SimulatedUnit {
 public:
  explicit SimulatedUnit(const std::string& expectedImage, sim::UnitConfig unit = {}) {
    unit.version = kUnitVersion;
    sim::SimulatorSettings settings;
    settings.unit = unit;
    settings.expectedImagePath = expectedImage;
    simulator_.emplace(settings);
    if (!DefineDosDeviceA(0, PortName().c_str(), simulator_->path().c_str())) {
      throw std::runtime_error(PortName() + " could not be mapped to " + simulator_->path());
    }
  }
  ~SimulatedUnit() { DefineDosDeviceA(DDD_REMOVE_DEFINITION, PortName().c_str(), nullptr); }
  SimulatedUnit(const SimulatedUnit&) = delete;
  SimulatedUnit& operator=(const SimulatedUnit&) = delete;

  sim::Verdict Snapshot() const { return simulator_->snapshot(); }

 private:
  static std::string PortName() { return "COM" + std::to_string(kUnitPort); }

  std::optional<sim::Simulator> simulator_;
};

// A pseudo-terminal mapped as COM3 that another program holds with an flock.
class HeldPort {
 public:
  HeldPort() : holder_(far_.path()) {
    if (!DefineDosDeviceA(0, "COM3", far_.path().c_str())) throw std::runtime_error("no COM3");
  }
  ~HeldPort() { DefineDosDeviceA(DDD_REMOVE_DEFINITION, "COM3", nullptr); }
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;

  // What the search says about it.
  std::string Advice() const {
    return "device search: COM3 (" + far_.path() + ") is skipped: process " +
           std::to_string(holder_.pid()) + " (" + kit_test::CommandName(holder_.pid()) +
           ") holds it with an flock. Close that program and search again.";
  }

 private:
  kit_test::FarEnd far_;
  kit_test::OtherProgramHolding holder_;
};

// The program's main window FormMain, built from `folder` as the program builds it from its own.
inline TFormMain* MakeWindow(TApplication& application, const ProgramFolder& folder) {
  application.CreateForm(FormMain, folder.Path());
  return FormMain;
}

}  // namespace wizard_test
