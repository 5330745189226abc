// The Setup API's Ports class: the port map's entries and the machine's serial devices, their
// instance identifiers, friendly names and COM numbers, and the Win32 results of every call.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/Win32.h"
#include "platform/win32/posix/PortDescription.h"
#include "tests/platform/FakeSysfs.h"
#include "tests/platform/FarEnd.h"

namespace {

using kit_test::FakeSysfs;
using kit_test::FarEnd;
using kit_test::HandleCloser;
using kit_test::UsbPort;

// Drives the SetupDi calls as a Win32 program would and compares the listed ports with a port map
// and a sysfs tree the tests build themselves. ListPorts takes a device set, walks it by index,
// reads both strings of each device and destroys the set; NamesById turns that list into a lookup
// for most of the port tests. The port map belongs to the process, so tests that add COM
// definitions remove them again. The later fixtures keep one set open to check error codes, and
// the last tests cover description cleaning and the local heap.
struct Listed {
  std::string instanceId;
  std::string friendlyName;
};

std::string InstanceId(HDEVINFO set, SP_DEVINFO_DATA& device) {
  DWORD size = 0;
  // The first call has no buffer and only asks for the size. It must fail with
  // ERROR_INSUFFICIENT_BUFFER and still fill in size, which counts the terminator.
  EXPECT_FALSE(SetupDiGetDeviceInstanceIdA(set, &device, nullptr, 0, &size));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  std::string id(size, '\0');
  EXPECT_TRUE(SetupDiGetDeviceInstanceIdA(set, &device, id.data(), size, nullptr));
  // Drops the terminator the call wrote, so that the string compares equal to a plain literal.
  id.resize(size - 1);
  return id;
}

std::string FriendlyName(HDEVINFO set, SP_DEVINFO_DATA& device) {
  DWORD type = 0;
  DWORD size = 0;
  // Same two steps as in InstanceId, but the failing size query must also report the type, REG_SZ.
  EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(set, &device, SPDRP_FRIENDLYNAME, &type, nullptr,
                                                 0, &size));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(type, REG_SZ);
  std::string name(size, '\0');
  EXPECT_TRUE(SetupDiGetDeviceRegistryPropertyA(set, &device, SPDRP_FRIENDLYNAME, nullptr,
                                                reinterpret_cast<BYTE*>(name.data()), size,
                                                nullptr));
  name.resize(size - 1);
  return name;
}

// Everything the Ports class holds now, in the order of the set.
std::vector<Listed> ListPorts(DWORD flags = DIGCF_PRESENT, const char* enumerator = nullptr) {
  HDEVINFO set = SetupDiGetClassDevsA(&GUID_DEVCLASS_PORTS, enumerator, nullptr, flags);
  EXPECT_NE(set, INVALID_HANDLE_VALUE);
  std::vector<Listed> listed;
  SP_DEVINFO_DATA device{};
  // The caller has to set cbSize before the first enumeration; a record with another size is
  // refused with ERROR_INVALID_USER_BUFFER.
  device.cbSize = sizeof device;
  for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
    EXPECT_EQ(device.ClassGuid, GUID_DEVCLASS_PORTS);
    listed.push_back({InstanceId(set, device), FriendlyName(set, device)});
  }
  // The loop ends on any failure, so the error code is what tells the end of the set from a real
  // fault. It must be read before the destroy call, which may change it.
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
  return listed;
}

// Friendly names by instance identifier.
std::map<std::string, std::string> NamesById() {
  std::map<std::string, std::string> names;
  // Two devices with the same identifier would merge into one entry here, so tests that count
  // devices use ListPorts directly.
  for (auto& port : ListPorts()) names[port.instanceId] = port.friendlyName;
  return names;
}

// The COM number a friendly name gives, read after its "(COM".
int PortNumberIn(const std::string& name) {
  auto at = name.find("(COM");
  // Skips the four characters of "(COM" and lets atoi stop at the closing bracket: "serial (COM12)
  // /dev/x" gives 12. Without a bracketed number the result is 0, which none of the expected ports
  // has.
  return at == std::string::npos ? 0 : std::atoi(name.c_str() + at + 4);
}

// The bus path is the last parameter here but the second member of UsbPort, ahead of the vendor
// and product numbers.
UsbPort Ftdi(const std::string& tty, const std::string& serial, const std::string& busPath) {
  return {tty, busPath, "0403", "6001", serial, "FT232R USB UART"};
}

// Each test starts with an empty port map and no sysfs tree (the suite's environment), so the
// machine's own devices and a developer's map cannot change what it sees.
class PortsClass : public ::testing::Test {
 protected:
  void TearDown() override {
    // The map outlives the fixture, so a definition left behind would take a COM number in later
    // tests of the same process.
    for (DWORD n : defined_) DefineDosDeviceA(DDD_REMOVE_DEFINITION, ("COM" + std::to_string(n)).c_str(), nullptr);
  }
  // A failed ASSERT leaves only this helper, not the calling test. The number is recorded after
  // the definition succeeded, so TearDown removes just what was added here.
  void Map(DWORD number, const std::string& path) {
    ASSERT_TRUE(DefineDosDeviceA(0, ("COM" + std::to_string(number)).c_str(), path.c_str()));
    defined_.push_back(number);
  }
  std::vector<DWORD> defined_;
};

TEST_F(PortsClass, RealSerialDevicesOfTheMachineAreListedWithTheirNodes) {
  // Without the variable the library reads the machine's own tree, the one the loop below walks.
  ASSERT_EQ(unsetenv("KIT_SYSFS_ROOT"), 0);
  // What the tree shows, read here on its own terms: a device link, and not a UART placeholder.
  std::vector<std::string> expected;
  std::error_code error;
  // The error_code overload gives an empty range when the directory can't be read, where the other
  // overload would throw.
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/tty", error)) {
    if (!std::filesystem::exists(entry.path() / "device")) continue;
    std::ifstream typeFile(entry.path() / "type");
    int type = -1;
    // The order of the two conditions matters: a device without a type file fails the read and is
    // kept, and only a type that was really read as 0 skips it.
    if (typeFile >> type && type == 0) continue;
    expected.push_back("/dev/" + entry.path().filename().string());
  }
  std::vector<std::string> nodes;
  for (const auto& port : ListPorts()) {
    EXPECT_GT(PortNumberIn(port.friendlyName), 0) << port.friendlyName;
    // The node is the last word of the friendly name. The search runs from the end because the
    // description before it may contain blanks.
    nodes.push_back(port.friendlyName.substr(port.friendlyName.rfind(' ') + 1));
  }
  // Directory order is unspecified and the set has an order of its own, so both lists are sorted
  // before they are compared.
  std::sort(expected.begin(), expected.end());
  std::sort(nodes.begin(), nodes.end());
  EXPECT_EQ(nodes, expected);
}

TEST_F(PortsClass, FakeTreeDevicesGetIdentifiersNamesAndNumbers) {
  FakeSysfs tree;
  tree.AddUsbSerial(Ftdi("ttyUSB0", "A12345", "1-2"));
  tree.AddAcm({"ttyACM0", "1-3", "1fc9", "0083", std::nullopt, "Q-317 AIS Class B", "cdc_acm"});
  tree.AddUart("ttyS0", 4);
  tree.AddUart("ttyS1", 0);
  tree.AddVirtual("tty0");
  tree.Use();

  // Comparing the whole map also proves that ttyS1, with type 0, and the virtual tty0 are left
  // out. The modem has no serial number, so its bus path 1-3 takes that place in the identifier,
  // and hex digits are written in capitals. COM1 to COM3 follow the order of the identifiers, not
  // the order in which the devices were added.
  std::map<std::string, std::string> expected = {
      {"SYSFS\\pnp0\\00:00\\00:00:0\\00:00:0.0", "serial (COM1) " + tree.node("ttyS0")},
      {"USB\\VID_0403&PID_6001\\A12345", "FT232R USB UART (COM2) " + tree.node("ttyUSB0")},
      {"USB\\VID_1FC9&PID_0083\\1-3", "Q-317 AIS Class B (COM3) " + tree.node("ttyACM0")},
  };
  EXPECT_EQ(NamesById(), expected);
}

TEST_F(PortsClass, DescriptionsFallBackToTheDriverAndLoseTheirComLetters) {
  FakeSysfs tree;
  UsbPort noProduct = Ftdi("ttyUSB0", "S1", "1-1");
  noProduct.productName.reset();
  tree.AddUsbSerial(noProduct);
  UsbPort comInName = Ftdi("ttyUSB1", "S2", "1-2");
  comInName.productName = "COMTEC COM-Port\tAdapter";
  tree.AddUsbSerial(comInName);
  tree.Use();

  auto names = NamesById();
  // Without a product name the driver's name is the description.
  EXPECT_EQ(names["USB\\VID_0403&PID_6001\\S1"], "ftdi_sio (COM1) " + tree.node("ttyUSB0"));
  // Capital "COM" inside a description becomes "Com", which leaves the bracketed number as the
  // only "COM" ahead of the path. The tab turns into a blank.
  EXPECT_EQ(names["USB\\VID_0403&PID_6001\\S2"],
            "ComTEC Com-Port Adapter (COM2) " + tree.node("ttyUSB1"));
}

TEST_F(PortsClass, InterfacesAndPortsOfOneAdapterAreToldApart) {
  FakeSysfs tree;
  UsbPort first = {"ttyUSB0", "1-4", "0403", "6011", "FT4T", "Quad RS232", "ftdi_sio", 0, 4};
  // A copy, so both ports share vendor, product, serial number and bus path. Only the interface
  // can tell them apart, and it shows up as MI_00 and MI_01 in the identifiers.
  UsbPort second = first;
  second.tty = "ttyUSB1";
  second.interface = 1;
  tree.AddUsbSerial(first);
  tree.AddUsbSerial(second);
  tree.Use();

  auto names = NamesById();
  EXPECT_EQ(names["USB\\VID_0403&PID_6011&MI_00\\FT4T"], "Quad RS232 (COM1) " + tree.node("ttyUSB0"));
  EXPECT_EQ(names["USB\\VID_0403&PID_6011&MI_01\\FT4T"], "Quad RS232 (COM2) " + tree.node("ttyUSB1"));
}

// Two adapters plugged in the other order: the kernel names them the other way round and lists
// them in another order, yet each keeps its number.
TEST_F(PortsClass, NumbersFollowTheDeviceNotItsNameOrPlace) {
  FakeSysfs before;
  before.AddUsbSerial(Ftdi("ttyUSB0", "AAA", "1-1"));
  before.AddUsbSerial(Ftdi("ttyUSB1", "BBB", "1-2"));
  before.AddUart("ttyS0", 4);
  FakeSysfs after;
  after.AddUart("ttyS0", 4);
  after.AddUsbSerial(Ftdi("ttyUSB0", "BBB", "1-2"));
  after.AddUsbSerial(Ftdi("ttyUSB1", "AAA", "1-1"));

  before.Use();
  auto first = NamesById();
  after.Use();
  auto second = NamesById();
  // Guards the loop below, which would pass without checking anything if the first listing were
  // empty.
  ASSERT_EQ(first.size(), 3u);
  for (const auto& [id, name] : first) {
    ASSERT_TRUE(second.contains(id)) << id;
    EXPECT_EQ(PortNumberIn(second[id]), PortNumberIn(name)) << id;
  }
  // Fixes the starting point: ttyS0 holds COM1, AAA COM2 and BBB COM3. Numbers bound to node names
  // would swap AAA and BBB in the second tree, where ttyUSB0 is BBB.
  EXPECT_EQ(PortNumberIn(first["USB\\VID_0403&PID_6001\\AAA"]), 2);
  EXPECT_EQ(PortNumberIn(first["USB\\VID_0403&PID_6001\\BBB"]), 3);
}

TEST_F(PortsClass, MapNumbersComeFirstAndAreNeverGivenToARealDevice) {
  FarEnd one, two, three;
  Map(1, one.path());
  Map(2, two.path());
  FakeSysfs tree;
  tree.AddUart("ttyS0", 4);
  tree.AddUsbSerial(Ftdi("ttyUSB0", "A1", "1-1"));
  tree.Use();

  auto names = NamesById();
  EXPECT_EQ(names["PORTMAP\\COM1"], "Pseudo-terminal (COM1) " + one.path());
  EXPECT_EQ(names["PORTMAP\\COM2"], "Pseudo-terminal (COM2) " + two.path());
  // COM1 and COM2 belong to the map, so the real devices start at 3.
  EXPECT_EQ(PortNumberIn(names["SYSFS\\pnp0\\00:00\\00:00:0\\00:00:0.0"]), 3);
  EXPECT_EQ(PortNumberIn(names["USB\\VID_0403&PID_6001\\A1"]), 4);

  // A definition made later takes its number from the real device that had it.
  Map(3, three.path());
  names = NamesById();
  EXPECT_EQ(names["PORTMAP\\COM3"], "Pseudo-terminal (COM3) " + three.path());
  // Having lost COM3, the UART moves to 5 and not to 4, because 4 is already the USB adapter's and
  // that one must not move.
  EXPECT_EQ(PortNumberIn(names["SYSFS\\pnp0\\00:00\\00:00:0\\00:00:0.0"]), 5);
  EXPECT_EQ(PortNumberIn(names["USB\\VID_0403&PID_6001\\A1"]), 4);
}

TEST_F(PortsClass, AMapEntryOfARealDeviceListsThatDeviceOnce) {
  FarEnd far;
  FakeSysfs tree;
  tree.AddUsbSerial(Ftdi("ttyUSB0", "A1", "1-1"));
  // Points the tree's node at a pseudo-terminal, so the map entry below names a path that exists
  // and belongs to a device of the tree.
  tree.LinkNode("ttyUSB0", far.path());
  tree.Use();
  Map(7, tree.node("ttyUSB0"));

  auto listed = ListPorts();
  // The device could be found twice, through the map and through the tree. One entry must remain,
  // with the identifier and description of the device and the number 7 of the map.
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].instanceId, "USB\\VID_0403&PID_6001\\A1");
  EXPECT_EQ(listed[0].friendlyName, "FT232R USB UART (COM7) " + tree.node("ttyUSB0"));
}

TEST_F(PortsClass, TheNumberOpensTheDeviceTheEnumerationNamed) {
  FarEnd far;
  FakeSysfs tree;
  tree.AddUart("ttyS0", 4);
  tree.AddUsbSerial(Ftdi("ttyUSB3", "A1", "1-1"));
  tree.LinkNode("ttyUSB3", far.path());
  tree.Use();

  const int number = PortNumberIn(NamesById()["USB\\VID_0403&PID_6001\\A1"]);
  // The 2 comes from the place after the UART, not from the 3 in ttyUSB3. The open below names
  // COM2 literally, so the test can't go on with another number.
  ASSERT_EQ(number, 2);
  HandleCloser port(CreateFileA("\\\\.\\COM2", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr));
  ASSERT_NE(port.get(), INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(port.get(), "ping", 4, &written, nullptr));
  // Bytes written through COM2 must come out at the far end, which proves that the number in the
  // listing and the number used for opening lead to the same node.
  EXPECT_EQ(far.Receive(4, std::chrono::milliseconds(1000)), "ping");

  // The UART of the tree has no node: its number names it all the same, and opening fails.
  EXPECT_EQ(CreateFileA("\\\\.\\COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // COM3 belongs to no device at all, and a caller gets the same error as for a known device whose
  // node is absent.
  EXPECT_EQ(CreateFileA("\\\\.\\COM3", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(PortsClass, ADeviceKeepsItsNumberWhileItIsAwayAndANewcomerTakesAFreeOne) {
  FakeSysfs tree;
  tree.AddUsbSerial(Ftdi("ttyUSB0", "AAA", "1-1"));
  tree.AddUsbSerial(Ftdi("ttyUSB1", "BBB", "1-2"));
  tree.Use();
  // This listing is needed for more than its count: it is the only moment at which the library
  // sees AAA, which gets COM1 while BBB gets COM2.
  ASSERT_EQ(NamesById().size(), 2u);

  tree.Unplug("ttyUSB0");
  tree.AddUsbSerial(Ftdi("ttyUSB2", "000", "1-3"));  // sorts first, yet comes later
  auto names = NamesById();
  EXPECT_EQ(PortNumberIn(names["USB\\VID_0403&PID_6001\\BBB"]), 2);
  // COM1 stays reserved for the absent AAA and COM2 is in use, so the newcomer gets 3.
  EXPECT_EQ(PortNumberIn(names["USB\\VID_0403&PID_6001\\000"]), 3);
  EXPECT_FALSE(names.contains("USB\\VID_0403&PID_6001\\AAA"));
}

TEST_F(PortsClass, PresentOnlyLeavesOutMapEntriesWithoutTheirDevice) {
  FarEnd far;
  Map(4, far.path());
  // A path that is not expected to exist, for an entry whose device is away.
  Map(9, "/dev/pts/987654");
  auto present = ListPorts(DIGCF_PRESENT);
  ASSERT_EQ(present.size(), 1u);
  EXPECT_EQ(present[0].instanceId, "PORTMAP\\COM4");
  auto all = ListPorts(0);
  ASSERT_EQ(all.size(), 2u);
  // Without DIGCF_PRESENT the absent entry is listed as well. It gets the general description
  // "Serial port", while an existing pseudo-terminal is described as such.
  EXPECT_EQ(all[1].friendlyName, "Serial port (COM9) /dev/pts/987654");
}

TEST_F(PortsClass, TheEnumeratorKeepsItsOwnDevices) {
  FarEnd far;
  Map(4, far.path());
  FakeSysfs tree;
  tree.AddUsbSerial(Ftdi("ttyUSB0", "A1", "1-1"));
  tree.AddUart("ttyS0", 4);
  tree.Use();
  // The enumerator is compared without regard to case but as a whole word: "usb" finds the USB
  // device, "US" finds nothing. Entries of the port map answer to "PORTMAP".
  auto usb = ListPorts(DIGCF_PRESENT, "usb");
  ASSERT_EQ(usb.size(), 1u);
  EXPECT_EQ(usb[0].instanceId, "USB\\VID_0403&PID_6001\\A1");
  EXPECT_TRUE(ListPorts(DIGCF_PRESENT, "US").empty());
  EXPECT_EQ(ListPorts(DIGCF_PRESENT, "PORTMAP").size(), 1u);
}

TEST_F(PortsClass, ASysfsRootThatIsNotAbsoluteListsNoRealDevice) {
  ASSERT_EQ(setenv("KIT_SYSFS_ROOT", "sys", 1), 0);
  ::testing::internal::CaptureStderr();
  auto listed = ListPorts();
  // A second listing with the same bad value. The captured text is compared in full, so a repeated
  // message would fail the test.
  ListPorts();
  std::string messages = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(listed.empty());
  EXPECT_EQ(messages,
            "serial devices: KIT_SYSFS_ROOT \"sys\" is not an absolute path; no serial devices "
            "are listed\n");
}

// ---- Win32 results ----

class SetupCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    // The definition must come before the set is taken, because a set does not see later changes.
    // With an otherwise empty map and no sysfs tree, COM6 is the device at index 0.
    ASSERT_TRUE(DefineDosDeviceA(0, "COM6", far_.path().c_str()));
    set_ = SetupDiGetClassDevsA(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    ASSERT_NE(set_, INVALID_HANDLE_VALUE);
    device_.cbSize = sizeof device_;
    ASSERT_TRUE(SetupDiEnumDeviceInfo(set_, 0, &device_));
  }
  void TearDown() override {
    // Tests that destroy the set themselves put INVALID_HANDLE_VALUE here, so it is not destroyed
    // a second time.
    if (set_ != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(set_);
    DefineDosDeviceA(DDD_REMOVE_DEFINITION, "COM6", nullptr);
  }

  // Keeps the pseudo-terminal behind COM6 alive for the whole test; as a member it is destroyed
  // only after TearDown.
  FarEnd far_;
  HDEVINFO set_ = INVALID_HANDLE_VALUE;
  SP_DEVINFO_DATA device_{};
};

TEST_F(SetupCalls, TheSetIsASnapshot) {
  ASSERT_TRUE(DefineDosDeviceA(DDD_REMOVE_DEFINITION, "COM6", nullptr));
  char id[64] = {};
  // The definition is gone, yet the set still answers for the device it recorded. TearDown's own
  // removal then finds nothing, and its result is ignored.
  EXPECT_TRUE(SetupDiGetDeviceInstanceIdA(set_, &device_, id, sizeof id, nullptr));
  EXPECT_STREQ(id, "PORTMAP\\COM6");
}

TEST_F(SetupCalls, SizesAreReportedWithTheTerminator) {
  const std::string expected = "Pseudo-terminal (COM6) " + far_.path();
  DWORD size = 0;
  char name[128];
  // Fills the buffer with a known letter, so the check of name[0] shows that a refused call wrote
  // nothing.
  std::memset(name, 'x', sizeof name);
  const DWORD exact = static_cast<DWORD>(expected.size() + 1);
  // One byte short means the text would fit without its terminator. The call must refuse this and
  // report the full size, not cut the text.
  EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(set_, &device_, SPDRP_FRIENDLYNAME, nullptr,
                                                 reinterpret_cast<BYTE*>(name), exact - 1,
                                                 &size));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(size, exact);
  EXPECT_EQ(name[0], 'x');
  EXPECT_TRUE(SetupDiGetDeviceRegistryPropertyA(set_, &device_, SPDRP_FRIENDLYNAME, nullptr,
                                                reinterpret_cast<BYTE*>(name), exact, &size));
  EXPECT_EQ(std::string(name), expected);

  // "PORTMAP\COM6" has 12 characters, so 13 bytes are exactly enough and 12 are one too few.
  char id[13];
  EXPECT_FALSE(SetupDiGetDeviceInstanceIdA(set_, &device_, id, sizeof id - 1, &size));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(size, 13u);
  EXPECT_TRUE(SetupDiGetDeviceInstanceIdA(set_, &device_, id, sizeof id, nullptr));
  EXPECT_STREQ(id, "PORTMAP\\COM6");

  // The device description is the bare text, without the number and path the friendly name adds.
  EXPECT_TRUE(SetupDiGetDeviceRegistryPropertyA(set_, &device_, SPDRP_DEVICEDESC, nullptr,
                                                reinterpret_cast<BYTE*>(name), sizeof name,
                                                nullptr));
  EXPECT_STREQ(name, "Pseudo-terminal");
}

struct CallFailure {
  const char* what;
  DWORD error;
};

class FailingSetupCalls : public SetupCalls, public ::testing::WithParamInterface<CallFailure> {
 protected:
  // Runs the call the case names; every one of them must fail.
  BOOL Call(const std::string& what) {
    char buffer[128];
    auto* bytes = reinterpret_cast<BYTE*>(buffer);
    // A copy, so that a case can spoil the record and leave the fixture's own untouched.
    SP_DEVINFO_DATA record = device_;
    // The set holds COM6 alone, so index 1 is the first one past the end.
    if (what == "index past the last device") return SetupDiEnumDeviceInfo(set_, 1, &record);
    if (what == "record size wrong") {
      record.cbSize = sizeof record - 4;
      return SetupDiEnumDeviceInfo(set_, 0, &record);
    }
    if (what == "record of another set") {
      // The other set lists the same port, so only the origin of the record can make the call
      // fail.
      HDEVINFO other = SetupDiGetClassDevsA(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
      BOOL result = SetupDiGetDeviceInstanceIdA(other, &record, buffer, sizeof buffer, nullptr);
      // Destroying the other set may change the last error, so the code under test is saved before
      // and put back after it for the caller to check.
      const DWORD error = GetLastError();
      SetupDiDestroyDeviceInfoList(other);
      SetLastError(error);
      return result;
    }
    if (what == "record made up") {
      record.Reserved = 12345;
      return SetupDiGetDeviceInstanceIdA(set_, &record, buffer, sizeof buffer, nullptr);
    }
    if (what == "size without a buffer") {
      // A null buffer is accepted only with size 0, as the size query in InstanceId does; a null
      // buffer that claims 10 bytes is an error of its own.
      return SetupDiGetDeviceInstanceIdA(set_, &record, nullptr, 10, nullptr);
    }
    if (what == "property the device lacks") {
      return SetupDiGetDeviceRegistryPropertyA(set_, &record, 1, nullptr, bytes, sizeof buffer,
                                               nullptr);
    }
    if (what == "property past the last") {
      return SetupDiGetDeviceRegistryPropertyA(set_, &record, SPDRP_MAXIMUM_PROPERTY, nullptr,
                                               bytes, sizeof buffer, nullptr);
    }
    if (what == "set destroyed") {
      SetupDiDestroyDeviceInfoList(set_);
      // Takes the handle out of the fixture, so TearDown leaves the destroyed set alone, and keeps
      // its value for the call that must fail.
      HDEVINFO gone = std::exchange(set_, INVALID_HANDLE_VALUE);
      return SetupDiEnumDeviceInfo(gone, 0, &record);
    }
    if (what == "destroying twice") {
      SetupDiDestroyDeviceInfoList(set_);
      return SetupDiDestroyDeviceInfoList(std::exchange(set_, INVALID_HANDLE_VALUE));
    }
    ADD_FAILURE() << "unknown case " << what;
    // TRUE also fails the caller's check, so a misspelt case can't pass by chance.
    return TRUE;
  }
};

TEST_P(FailingSetupCalls, FailWithTheirError) {
  EXPECT_FALSE(Call(GetParam().what));
  EXPECT_EQ(GetLastError(), GetParam().error);
}

// Each text must match a branch in Call exactly, so a new row needs a new branch there. A property
// the device does not hold and one beyond the valid range give different errors.
INSTANTIATE_TEST_SUITE_P(
    Calls, FailingSetupCalls,
    ::testing::Values(CallFailure{"index past the last device", ERROR_NO_MORE_ITEMS},
                      CallFailure{"record size wrong", ERROR_INVALID_USER_BUFFER},
                      CallFailure{"record of another set", ERROR_INVALID_PARAMETER},
                      CallFailure{"record made up", ERROR_INVALID_PARAMETER},
                      CallFailure{"size without a buffer", ERROR_INVALID_USER_BUFFER},
                      CallFailure{"property the device lacks", ERROR_INVALID_DATA},
                      CallFailure{"property past the last", ERROR_INVALID_REG_PROPERTY},
                      CallFailure{"set destroyed", ERROR_INVALID_HANDLE},
                      CallFailure{"destroying twice", ERROR_INVALID_HANDLE}),
    [](const auto& info) { return kit_test::CaseName(info.index, info.param.what); });

TEST(SetupClassDevs, OnlyThePortsClassHasDevicesAndBadArgumentsAreRefused) {
  FarEnd far;
  // Makes sure a port exists, so the empty set below is due to the other class and not to a
  // machine without ports.
  ASSERT_TRUE(DefineDosDeviceA(0, "COM6", far.path().c_str()));
  const GUID otherClass = {0x4D36E96D, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
  HDEVINFO modems = SetupDiGetClassDevsA(&otherClass, nullptr, nullptr, DIGCF_PRESENT);
  // A class without devices is no error: the set is valid but empty, and has to be destroyed like
  // any other.
  ASSERT_NE(modems, INVALID_HANDLE_VALUE);
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  EXPECT_FALSE(SetupDiEnumDeviceInfo(modems, 0, &device));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(modems));

  // A null class is accepted together with DIGCF_ALLCLASSES; without that flag the same call is
  // refused further down.
  HDEVINFO all = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
  EXPECT_TRUE(SetupDiEnumDeviceInfo(all, 0, &device));
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(all));

  EXPECT_EQ(SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_PRESENT), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SetupDiGetClassDevsA(&GUID_DEVCLASS_PORTS, nullptr, nullptr,
                                 DIGCF_PRESENT | DIGCF_DEVICEINTERFACE),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
  EXPECT_EQ(SetupDiGetClassDevsA(&GUID_DEVCLASS_PORTS, nullptr, nullptr, 0x100), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
  // A plain TEST has no TearDown, so the definition is removed here.
  DefineDosDeviceA(DDD_REMOVE_DEFINITION, "COM6", nullptr);
}

// ---- descriptions ----

struct DescriptionCase {
  const char* raw;
  const char* cleaned;
};

class Descriptions : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(Descriptions, AreCleanedForFriendlyNames) {
  EXPECT_EQ(win32::posix::CleanDescription(GetParam().raw), GetParam().cleaned);
}

// "COM" is replaced in one pass, so CCOMOM becomes CComOM, and lower case stays. Runs of blanks,
// tabs and newlines shrink to one blank and vanish at both ends. Control characters and bytes
// outside ASCII each become a question mark, which gives two for the two-byte letter. Text that is
// empty after this becomes "Serial port", and 70 characters are cut to 64.
INSTANTIATE_TEST_SUITE_P(
    Texts, Descriptions,
    ::testing::Values(
        DescriptionCase{"FT232R USB UART", "FT232R USB UART"},
        DescriptionCase{"COMBO COMmander", "ComBO Commander"},
        DescriptionCase{"CCOMOM", "CComOM"},
        DescriptionCase{"com port", "com port"},
        DescriptionCase{"  two   blanks\n", "two blanks"},
        DescriptionCase{"tab\there\x01", "tab here?"},
        DescriptionCase{"caf\xc3\xa9", "caf??"},
        DescriptionCase{"", "Serial port"},
        DescriptionCase{" \t ", "Serial port"},
        DescriptionCase{"0123456789012345678901234567890123456789012345678901234567890123456789",
                        "0123456789012345678901234567890123456789012345678901234567890123"}),
    [](const auto& info) { return kit_test::CaseName(info.index, info.param.raw); });

TEST(FriendlyPortNames, PutTheNumberInBracketsBeforeThePath) {
  // The description is cleaned on the way, so callers can pass the raw text; "COM adapter" comes
  // out as "Com adapter".
  EXPECT_EQ(win32::posix::FriendlyPortName("COM adapter", 12, "/dev/ttyUSB0"),
            "Com adapter (COM12) /dev/ttyUSB0");
}

// ---- the local heap ----

TEST(LocalHeap, ZeroFilledBlocksAreFreedOnce) {
  HLOCAL block = LocalAlloc(LPTR, 64);
  ASSERT_NE(block, nullptr);
  const auto* bytes = static_cast<const unsigned char*>(block);
  EXPECT_TRUE(std::all_of(bytes, bytes + 64, [](unsigned char b) { return b == 0; }));
  EXPECT_EQ(LocalFree(block), nullptr);
  // LocalFree returns null on success and the handle itself on failure. The second call must
  // recognise that the block is already freed; only the pointer's value is used here, not its
  // memory.
  EXPECT_EQ(LocalFree(block), block);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(LocalFree(nullptr), nullptr);
  int notFromTheHeap = 0;
  // An address the heap never gave out is handed back in the same way, here that of a local
  // variable.
  EXPECT_EQ(LocalFree(&notFromTheHeap), &notFromTheHeap);
}

TEST(LocalHeap, MoveableAndHugeBlocksAreRefused) {
  EXPECT_EQ(LocalAlloc(LMEM_MOVEABLE, 16), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The shift needs the 64-bit SIZE_T; 2^40 bytes is one tebibyte, and the refusal has its own
  // error code, unlike the unsupported flag above.
  EXPECT_EQ(LocalAlloc(LPTR, SIZE_T{1} << 40), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  // A size of zero still yields a real block, which has to be freed like any other.
  HLOCAL empty = LocalAlloc(LMEM_FIXED, 0);
  EXPECT_NE(empty, nullptr);
  EXPECT_EQ(LocalFree(empty), nullptr);
}

}  // namespace
