// The port lists of a search: COM numbers from the friendly names of the Ports class, the devices
// that are skipped, and the ports that open exclusively.
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "discovery/PortLists.h"
#include "tests/discovery/ScriptedUnit.h"
#include "tests/platform/FakeSysfs.h"

namespace {

using discovery::PortNumberList;
using kit_test::ScriptedUnit;

std::vector<int> Numbers(const PortNumberList& list) { return {list.begin(), list.end()}; }

struct NameCase {
  const char* name;
  std::vector<int> numbers;
};

class FriendlyNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(FriendlyNames, GiveTheirPortNumberOrNone) {
  PortNumberList present;
  discovery::AddPresentPort(present, GetParam().name);
  EXPECT_EQ(Numbers(present), GetParam().numbers);
}

INSTANTIATE_TEST_SUITE_P(
    Names, FriendlyNames,
    ::testing::Values(NameCase{"USB Serial Device (COM7)", {7}},
                      NameCase{"FT232R USB UART (COM12) /dev/ttyUSB0", {12}},
                      NameCase{"KORVEL COMMS Adapter (COM4)", {}},
                      NameCase{"Port (COM 12)", {12}},
                      NameCase{"Port (COM  +5)", {5}},
                      NameCase{"Port (COM-3)", {}},
                      NameCase{"Serial port", {}},
                      NameCase{"Port (COM)", {}},
                      NameCase{"Port (com5)", {}},
                      NameCase{"Port (COM0)", {}},
                      NameCase{"Port (COM255)", {255}},
                      NameCase{"Port (COM256)", {}},
                      NameCase{"Port (COM99999999999)", {}}),
    [](const auto& info) { return kit_test::CaseName(info.index, info.param.name); });

TEST(PresentPortList, TakesNoMoreThan256Numbers) {
  PortNumberList present;
  for (int i = 0; i < 300; ++i) discovery::AddPresentPort(present, "Port (COM5)");
  EXPECT_EQ(present.Count(), 256);
}

class PresentPorts : public ::testing::Test {
 protected:
  void Map(DWORD number, const std::string& path) {
    ASSERT_TRUE(DefineDosDeviceA(0, ("COM" + std::to_string(number)).c_str(), path.c_str()));
  }
};

TEST_F(PresentPorts, AreTheMappedAndRealDevicesInAscendingOrder) {
  ScriptedUnit nine(9, {}), three(3, {}), high(200, {});
  Map(7, "/dev/pts/987654");  // its device is not there: not present
  kit_test::FakeSysfs tree;
  tree.AddUsbSerial({"ttyUSB0", "1-1", "0403", "6001", "A1", "COMTEC COM Adapter"});
  tree.Use();
  // The real adapter takes the lowest number the map leaves free, whatever its name says.
  EXPECT_EQ(Numbers(discovery::PresentPortNumbers()), (std::vector<int>{1, 3, 9, 200}));
}

// A friendly name that doesn't fit the 128 bytes of the search: that device is left out, the
// others are still searched.
TEST_F(PresentPorts, ADeviceWhoseNameCannotBeReadIsSkippedAlone) {
  ScriptedUnit three(3, {});
  const std::string folder = ::testing::TempDir() + "kit-long-" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  const std::string longPath = folder + "/" + std::string(120, 'p');
  std::filesystem::create_symlink(three.path(), longPath);
  Map(4, longPath);

  ::testing::internal::CaptureStderr();
  auto present = discovery::PresentPortNumbers();
  const std::string messages = ::testing::internal::GetCapturedStderr();
  std::filesystem::remove_all(folder);
  EXPECT_EQ(Numbers(present), (std::vector<int>{3}));
  EXPECT_EQ(messages,
            "device search: serial device 1 is skipped: its friendly name can't be read or does "
            "not fit 128 bytes (error 122)\n");
}

TEST_F(PresentPorts, NoPortsGiveAnEmptyList) {
  EXPECT_TRUE(discovery::PresentPortNumbers().Empty());
}

TEST(OpenablePorts, AreThePresentPortsThatOpenExclusively) {
  ScriptedUnit free(3, {}), held(5, {}), last(11, {});
  kit_test::OtherProgramHolding other(held.path());
  ASSERT_TRUE(DefineDosDeviceA(0, "COM8", "/dev/pts/987654"));
  PortNumberList present;
  for (int n : {3, 5, 8, 11}) present.Append(n);
  EXPECT_EQ(Numbers(discovery::OpenablePortNumbers(present)), (std::vector<int>{3, 11}));
  EXPECT_TRUE(discovery::OpenablePortNumbers(PortNumberList{}).Empty());
  // The open test leaves nothing behind: the port opens again at once.
  EXPECT_EQ(Numbers(discovery::OpenablePortNumbers(present)), (std::vector<int>{3, 11}));
  EXPECT_EQ(free.Received(), "");
}

// A device that is someone's terminal, in lines with echo: the open test must not leave it raw.
TEST(OpenablePorts, LeaveTheDeviceWithTheSettingsTheyFound) {
  ScriptedUnit unit(3, {});
  termios before{};
  ASSERT_EQ(tcgetattr(unit.slave(), &before), 0);
  before.c_lflag |= ECHO | ICANON | ISIG;
  before.c_oflag |= OPOST;
  ASSERT_EQ(tcsetattr(unit.slave(), TCSANOW, &before), 0);
  ASSERT_EQ(tcgetattr(unit.slave(), &before), 0);
  PortNumberList present;
  present.Append(3);
  ASSERT_EQ(Numbers(discovery::OpenablePortNumbers(present)), (std::vector<int>{3}));
  termios after{};
  ASSERT_EQ(tcgetattr(unit.slave(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
}

}  // namespace
