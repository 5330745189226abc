// The port map file named by KIT_PORT_MAP, read at the first use of the map in this process and
// again whenever it changed.
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/Win32.h"
#include "tests/platform/FarEnd.h"

namespace {

using kit_test::FarEnd;
using kit_test::HandleCloser;

// Everything about the file's lines is checked from this first use. A target that does not exist
// (yet) is kept; one that is no serial device is not.
TEST(PortMapFromFile, GoodLinesMapPortsAndMalformedLinesAreReported) {
  FarEnd far;
  std::string file = ::testing::TempDir() + "kit-ports-" + std::to_string(getpid());
  {
    std::ofstream out(file);
    out << "# bench\n"
        << "COM9 = " << far.path() << "\n"
        << "COM10 /dev/pts/77\n"
        << "COM3 = /dev/pts/424242   # not there\n"
        << "COM4 = /dev/tty          # a terminal without hardware\n"
        << "COM5 = /etc/hostname\n";
  }
  ASSERT_EQ(setenv("KIT_PORT_MAP", file.c_str(), 1), 0);

  ::testing::internal::CaptureStderr();
  auto ports = win32::MappedPorts();
  std::string messages = ::testing::internal::GetCapturedStderr();

  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0].number, 3u);
  EXPECT_EQ(ports[1].number, 9u);
  EXPECT_EQ(ports[1].path, far.path());
  EXPECT_EQ(messages, file + ":3: expected \"COMn = /device/path\"; line ignored\n" + file +
                          ":5: \"/dev/tty\" is not a serial device; line ignored\n" + file +
                          ":6: \"/etc/hostname\" is not a serial device; line ignored\n");

  HandleCloser port(CreateFileA("\\\\.\\COM9", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
  EXPECT_NE(port.get(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileA("\\\\.\\COM3", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  std::remove(file.c_str());
}

std::string NumbersAndPaths(const std::vector<win32::MappedPort>& ports) {
  std::string text;
  for (const auto& port : ports) text += "COM" + std::to_string(port.number) + "=" + port.path + " ";
  return text;
}

// A simulator started while a program runs is mapped by writing the file again: the program's
// next look at the map finds it, and what the program defined itself stays as it was. A file
// that goes away takes its entries with it.
TEST(PortMapFromFile, IsReadAgainWhenItChanges) {
  FarEnd first;
  FarEnd second;
  FarEnd defined;
  const std::string file = ::testing::TempDir() + "kit-ports-again-" + std::to_string(getpid());
  std::ofstream(file) << "COM9 = " << first.path() << "\n";
  ASSERT_EQ(setenv("KIT_PORT_MAP", file.c_str(), 1), 0);
  EXPECT_EQ(NumbersAndPaths(win32::MappedPorts()), "COM9=" + first.path() + " ");
  ASSERT_TRUE(DefineDosDeviceA(0, "COM12", defined.path().c_str()));

  // Written anew in place, and replaced by another file under the same name.
  std::ofstream(file) << "COM9 = " << second.path() << "\nCOM11 = " << first.path() << "\n";
  EXPECT_EQ(NumbersAndPaths(win32::MappedPorts()), "COM9=" + second.path() + " COM11=" +
                                                       first.path() + " COM12=" +
                                                       defined.path() + " ");
  const std::string replacement = file + ".new";
  std::ofstream(replacement) << "COM10 = " << first.path() << "\n";
  ASSERT_EQ(std::rename(replacement.c_str(), file.c_str()), 0);
  EXPECT_EQ(NumbersAndPaths(win32::MappedPorts()),
            "COM10=" + first.path() + " COM12=" + defined.path() + " ");
  HandleCloser port(CreateFileA("\\\\.\\COM10", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr));
  EXPECT_NE(port.get(), INVALID_HANDLE_VALUE);

  std::remove(file.c_str());
  EXPECT_EQ(NumbersAndPaths(win32::MappedPorts()), "COM12=" + defined.path() + " ");
}

}  // namespace
