// The window's search on real serial adapters, which a sysfs fixture names (their nodes lead to
// scripted units on pseudo-terminals): what the user is told about a device they may not open
// and about a CDC-ACM port that ModemManager may be probing (in a process table of the test's, so
// that parallel cases do not see each other's), and an adapter that comes back under another
// name between the search and the upgrade.
#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "comm/Comm.h"
#include "discovery/AdviceLines.h"
#include "discovery/NmeaSentence.h"
#include "tests/discovery/DiscoveryWindow.h"
#include "tests/discovery/ScriptedUnit.h"
#include "tests/platform/FakeSysfs.h"
#include "tests/platform/OtherPrograms.h"

namespace {

namespace fs = std::filesystem;
using kit_test::DiscoveryWindow;
using kit_test::FakeSysfs;
using kit_test::kPingResponse;
using kit_test::ScriptedUnit;
using kit_test::UsbPort;
using kit_test::VerReply;

// A process table for KIT_PROC_ROOT, laid out as /proc: a process of each name, numbered in turn.
class FakeProcessTable {
 public:
  FakeProcessTable(const fs::path& folder, const std::vector<std::string>& names)
      : root_(folder / "proc") {
    int pid = 1;
    for (const auto& name : names) {
      fs::create_directories(root_ / std::to_string(pid));
      std::ofstream(root_ / std::to_string(pid++) / "comm") << name << "\n";
    }
    setenv("KIT_PROC_ROOT", root_.c_str(), 1);
  }
  ~FakeProcessTable() { unsetenv("KIT_PROC_ROOT"); }
  FakeProcessTable(const FakeProcessTable&) = delete;
  FakeProcessTable& operator=(const FakeProcessTable&) = delete;

 private:
  fs::path root_;
};

UsbPort UsbSerialAdapter(const std::string& tty) {
  return {tty, "1-2", "0403", "6001", "A12345", "FT232R USB UART"};
}

// A CDC-ACM device without a serial number: it keeps its place on the bus instead.
UsbPort CdcAcmDevice(const std::string& tty) {
  return {tty, "1-3", "1fc9", "0083", std::nullopt, "Q-317 AIS Class B", "cdc_acm"};
}

class RealAdapters : public DiscoveryWindow {
 protected:
  void Plug(const UsbPort& port, const ScriptedUnit& unit) {
    if (port.tty.starts_with("ttyACM")) {
      tree_.AddAcm(port);
    } else {
      tree_.AddUsbSerial(port);
    }
    tree_.LinkNode(port.tty, unit.path());
    tree_.Use();
  }
  bool LogPaneHas(const std::string& line) const {
    for (int i = 0; i < form->Memo1->Lines->Count; ++i) {
      if (form->Memo1->Lines->Strings(i) == line) return true;
    }
    return false;
  }

  FakeSysfs tree_;
};

// ---- ModemManager ----

struct ModemCase {
  const char* what;
  bool cdcAcm;
  bool modemManager;
  bool unitAnswers;
  bool advised;
};

class ModemManagerAdvice : public RealAdapters, public ::testing::WithParamInterface<ModemCase> {};

TEST_P(ModemManagerAdvice, FollowsAFailedProbeOfACdcAcmPortWhileItRuns) {
  const ModemCase& c = GetParam();
  std::vector<std::string> processes = {"systemd", "udevd"};
  if (c.modemManager) processes.push_back("ModemManager");
  FakeProcessTable table(folder_, processes);
  ScriptedUnit unit(0, c.unitAnswers ? kit_test::UnitScript(kPingResponse, "")
                                      : kit_test::UnitScript());
  const UsbPort port = c.cdcAcm ? CdcAcmDevice("ttyACM0") : UsbSerialAdapter("ttyUSB0");
  Plug(port, unit);

  ::testing::internal::CaptureStderr();
  form->SearchDevice();
  const std::string errors = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(form->DeviceFound, c.unitAnswers);
  const std::string advice = discovery::ModemManagerAdviceLine(1, tree_.node(port.tty));
  EXPECT_EQ(errors.find(advice + "\n") != std::string::npos, c.advised) << errors;
  EXPECT_EQ(LogPaneHas(advice), c.advised);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModemManagerAdvice,
    ::testing::Values(ModemCase{"silent CDC-ACM port", true, true, false, true},
                      ModemCase{"silent USB serial adapter", false, true, false, false},
                      ModemCase{"silent CDC-ACM port without ModemManager", true, false, false,
                                false},
                      ModemCase{"answering CDC-ACM port", true, true, true, false}),
    [](const auto& info) { return kit_test::CaseName(info.index, info.param.what); });

// A unit found that stops answering in the data phase: while ModemManager runs and the port is
// a CDC-ACM device, its AT commands may have taken the unit's answers, and the failure comes
// with the line that says so.
struct StallCase {
  const char* what;
  bool cdcAcm;
  bool modemManager;
  bool advised;
};

class ModemManagerStall : public RealAdapters, public ::testing::WithParamInterface<StallCase> {};

TEST_P(ModemManagerStall, IsNamedWhenTheDataPhaseStalls) {
  const StallCase& c = GetParam();
  std::vector<std::string> processes = {"systemd"};
  if (c.modemManager) processes.push_back("ModemManager");
  FakeProcessTable table(folder_, processes);
  ScriptedUnit unit(0, kit_test::UnitScript(kPingResponse, ""));
  const UsbPort port = c.cdcAcm ? CdcAcmDevice("ttyACM0") : UsbSerialAdapter("ttyUSB0");
  Plug(port, unit);
  form->SearchDevice();
  ASSERT_TRUE(form->DeviceFound);
  const int found = form->DevicePort;
  // The data phase at 40%, and the 31 steps of the watchdog without an acknowledgement.
  form->Stage = StageTransfer;
  form->TimerCopyFileProgressCTL->Enabled = true;
  form->Process.UpgradePercent = 40;
  form->Watchdog.LastTickPercent = 40;

  ::testing::internal::CaptureStderr();
  for (int step = 0; step < 31; ++step) {
    form->TimerCopyFileProgressCTLTimer(form->TimerCopyFileProgressCTL);
  }
  const std::string errors = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(form->Stage, StagePing) << "the upgrade failed";
  const std::string advice =
      discovery::ModemManagerUpgradeAdviceLine(found, tree_.node(port.tty));
  EXPECT_EQ(errors.find(advice + "\n") != std::string::npos, c.advised) << errors;
  EXPECT_EQ(LogPaneHas(advice), c.advised);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModemManagerStall,
    ::testing::Values(StallCase{"CDC-ACM port", true, true, true},
                      StallCase{"USB serial adapter", false, true, false},
                      StallCase{"CDC-ACM port without ModemManager", true, false, false}),
    [](const auto& info) { return kit_test::CaseName(info.index, info.param.what); });

// ---- permission ----

struct PermissionCase {
  const char* what;
  bool usbAdapter;  // else a built-in UART (ttyS0), which no udev rule of the kit's covers
  const char* fix;  // what the line says after "you may not open it"
};

class Permission : public RealAdapters, public ::testing::WithParamInterface<PermissionCase> {};

TEST_P(Permission, ADeviceTheUserMayNotOpenIsSkippedAndTheFixIsNamed) {
  if (auto why = kit_test::NobodyUnavailable()) GTEST_SKIP() << *why;
  const group* dialout = getgrnam("dialout");
  if (dialout == nullptr) GTEST_SKIP() << "no group dialout here";
  ScriptedUnit unit(0, {kPingResponse, ""});
  const std::string tty = GetParam().usbAdapter ? "ttyUSB0" : "ttyS0";
  if (GetParam().usbAdapter) {
    Plug(UsbSerialAdapter(tty), unit);
  } else {
    tree_.AddUart(tty, 4);
    tree_.LinkNode(tty, unit.path());
  }
  // A real device's node as Debian makes it; the search runs as nobody, who is not in dialout.
  ASSERT_EQ(chown(unit.path().c_str(), 0, dialout->gr_gid), 0);
  ASSERT_EQ(chmod(unit.path().c_str(), 0660), 0);
  fs::permissions(fs::path(tree_.root()).parent_path(),
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec);

  const auto search = kit_test::RunAsNobody({KIT_SEARCH_HELPER, folder_.string() + "/"},
                                            {"KIT_SYSFS_ROOT=" + tree_.root(), "KIT_PORT_MAP="});
  const std::string advice = "device search: COM1 (" + tree_.node(tty) +
                             ") is skipped: you may not open it. " + GetParam().fix;
  EXPECT_EQ(search.status, 1) << search.err;
  EXPECT_NE(search.err.find(advice + "\n"), std::string::npos) << search.err;
  EXPECT_NE(search.out.find(advice + "\n"), std::string::npos) << search.out;
  EXPECT_EQ(unit.Received(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Devices, Permission,
    ::testing::Values(
        PermissionCase{"USB adapter", true,
                       "Its group dialout may: join it with \"sudo usermod -aG dialout $USER\" and "
                       "log out and in again, or install the kit's udev rule "
                       "60-korvel-service-kit.rules with the unit's adapter in its list."},
        PermissionCase{"built-in port", false,
                       "Its group dialout may: join it with \"sudo usermod -aG dialout $USER\" and "
                       "log out and in again."}),
    [](const auto& info) { return kit_test::CaseName(info.index, info.param.what); });

// ---- the adapter's identity ----

struct RenameCase {
  UsbPort before;
  UsbPort after;
};

class RenamedAdapter : public RealAdapters, public ::testing::WithParamInterface<RenameCase> {};

// A cable wiggle after the search: the kernel names the adapter anew, yet the upgrade opens it
// by the number the search found it under.
TEST_P(RenamedAdapter, IsOpenedByItsNumberForTheUpgrade) {
  ScriptedUnit unit(0, {"", VerReply("1.0.0")});
  Plug(GetParam().before, unit);
  form->SearchDevice();
  ASSERT_TRUE(form->DeviceFound);
  ASSERT_EQ(form->DevicePort, 1);
  const std::size_t probed = unit.Received().size();

  tree_.Unplug(GetParam().before.tty);
  Plug(GetParam().after, unit);
  form->StartUpgrade();
  const std::string sentence = discovery::BootloaderEntrySentence();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (unit.Received().size() < probed + sentence.size() &&
         std::chrono::steady_clock::now() < until) {
    usleep(1000);
  }
  EXPECT_EQ(unit.Received().substr(probed), sentence);
  ASSERT_NE(form->UpgradePort, nullptr);
  EXPECT_TRUE(form->UpgradePort->Connected());
}

INSTANTIATE_TEST_SUITE_P(
    Adapters, RenamedAdapter,
    ::testing::Values(RenameCase{UsbSerialAdapter("ttyUSB0"), UsbSerialAdapter("ttyUSB1")},
                      RenameCase{CdcAcmDevice("ttyACM0"), CdcAcmDevice("ttyACM2")}),
    [](const auto& info) { return info.param.before.tty + "To" + info.param.after.tty; });

}  // namespace
