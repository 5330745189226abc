// What the platform tells about a port beyond its Win32 errors, with fixtures that make the real
// conditions: a real serial device that the user may not open (refused with ERROR_ACCESS_DENIED
// as one in use would be, yet told apart), and a CDC-ACM device while a process named
// ModemManager runs. The device nodes are pseudo-terminals of root's, named as real devices by a
// sysfs fixture; the opener runs as `nobody` (root passes file modes by).
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/win32/PortAdvice.h"
#include "platform/win32/Win32.h"
#include "tests/platform/FakeSysfs.h"
#include "tests/platform/FarEnd.h"
#include "tests/platform/OtherPrograms.h"

namespace {

namespace fs = std::filesystem;
using kit_test::FakeSysfs;
using kit_test::FarEnd;

const int kAccessDenied = static_cast<int>(ERROR_ACCESS_DENIED);

struct NodeCase {
  const char* what;
  const char* port;  // COM1 the built-in UART, COM2 the USB adapter (the UART's key sorts first)
  const char* group;
  mode_t mode;
  const char* groupMayUse;
  const char* usb;
};

class DeniedDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = kit_test::NobodyUnavailable()) GTEST_SKIP() << *why;
    tree_.AddUsbSerial({"ttyUSB0", "1-2", "0403", "6001", "A12345", "FT232R USB UART"});
    tree_.LinkNode("ttyUSB0", far_.path());
    tree_.AddUart("ttyS0", 4);
    tree_.LinkNode("ttyS0", far_.path());
    // The tree is root's; other users may read it, as they may read /sys.
    fs::permissions(fs::path(tree_.root()).parent_path(),
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec);
  }
  kit_test::Finished OpenAsNobody(const std::string& name) const {
    return kit_test::RunAsNobody({KIT_OPEN_HELPER, name},
                                 {"KIT_SYSFS_ROOT=" + tree_.root(), "KIT_PORT_MAP="});
  }
  void Restrict(const char* groupName, mode_t mode) const {
    const group* entry = getgrnam(groupName);
    ASSERT_NE(entry, nullptr) << "no group " << groupName;
    ASSERT_EQ(chown(far_.path().c_str(), 0, entry->gr_gid), 0);
    ASSERT_EQ(chmod(far_.path().c_str(), mode), 0);
  }

  FarEnd far_;
  FakeSysfs tree_;
};

class DeniedDevices : public DeniedDevice, public ::testing::WithParamInterface<NodeCase> {};

TEST_P(DeniedDevices, AreRefusedAndNamedWithTheirGroup) {
  const NodeCase& c = GetParam();
  if (getgrnam(c.group) == nullptr) GTEST_SKIP() << "no group " << c.group << " here";
  Restrict(c.group, c.mode);
  const auto opened = OpenAsNobody(std::string("\\\\.\\") + c.port);
  EXPECT_EQ(opened.status, kAccessDenied) << opened.err;
  const std::string node = tree_.node(c.port == std::string("COM1") ? "ttyS0" : "ttyUSB0");
  EXPECT_EQ(opened.out, "device " + node + " group " + c.group + " group may use: " +
                            c.groupMayUse + " usb: " + c.usb + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Modes, DeniedDevices,
    ::testing::Values(
        NodeCase{"the dialout group's, as Debian makes it", "COM2", "dialout", 0660, "yes", "yes"},
        NodeCase{"the owner's alone", "COM2", "dialout", 0600, "no", "yes"},
        NodeCase{"root's group's", "COM2", "root", 0660, "no", "yes"},
        NodeCase{"a built-in port of the dialout group's", "COM1", "dialout", 0660, "yes", "no"}),
    [](const auto& info) { return kit_test::CaseName(info.index, info.param.what); });

// Held, not forbidden: the user hears who holds it where Linux tells (the kernel's table of
// flocks names the holder, exclusive mode does not).
TEST_F(DeniedDevice, APortHeldByAnotherProgramIsNoPermissionProblem) {
  ASSERT_EQ(chmod(far_.path().c_str(), 0666), 0);
  for (auto hold : {kit_test::Hold::kFlock, kit_test::Hold::kExclusiveMode}) {
    kit_test::OtherProgramHolding other(far_.path(), hold);
    const auto opened = OpenAsNobody("\\\\.\\COM2");
    EXPECT_EQ(opened.status, kAccessDenied);
    const std::string holder = hold == kit_test::Hold::kFlock
                                   ? "flock pid " + std::to_string(other.pid()) + " program " +
                                         kit_test::CommandName(other.pid())
                                   : std::string("exclusive mode pid unknown program ");
    EXPECT_EQ(opened.out, "in use: " + tree_.node("ttyUSB0") + " by " + holder + " lock \n");
  }
}

TEST_F(DeniedDevice, AnotherUsersPseudoTerminalIsNoRealDevice) {
  Restrict("tty", 0600);
  const auto opened = OpenAsNobody(far_.path());
  EXPECT_EQ(opened.status, kAccessDenied);
  EXPECT_EQ(opened.out, "");
}

// A process that /proc shows as ModemManager: a copy of sleep under that name.
pid_t StartFakeModemManager(const fs::path& folder) {
  const fs::path program = folder / "ModemManager";
  fs::copy_file("/bin/sleep", program);
  fs::permissions(program, fs::perms::owner_all);
  return kit_test::StartProgram({program.string(), "600"});
}

TEST(ModemManager, IsSeenRunningNextToACdcAcmDeviceOnly) {
  FarEnd far;
  FakeSysfs tree;
  tree.AddAcm({"ttyACM0", "1-3", "1fc9", "0083", std::nullopt, "Q-317 AIS Class B", "cdc_acm"});
  tree.AddUsbSerial({"ttyUSB0", "1-2", "0403", "6001", "A12345", "FT232R USB UART"});
  tree.LinkNode("ttyACM0", far.path());
  tree.LinkNode("ttyUSB0", far.path());
  tree.Use();
  kit_test::ChildProcess modemManager(StartFakeModemManager(fs::path(tree.root()).parent_path()));
  // Its comm name shows in /proc once it has run exec.
  std::optional<std::string> device;
  for (int i = 0; i < 2000 && !device; ++i, usleep(1000)) {
    device = win32::ModemManagerProbedDevice("\\\\.\\COM2");
  }
  EXPECT_EQ(device, tree.node("ttyACM0"));
  EXPECT_EQ(win32::ModemManagerProbedDevice("\\\\.\\COM1"), std::nullopt);  // the adapter
  EXPECT_EQ(win32::ModemManagerProbedDevice("\\\\.\\COM9"), std::nullopt);  // nothing
}

}  // namespace
