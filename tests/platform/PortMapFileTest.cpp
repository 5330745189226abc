// The port map file named by KIT_PORT_MAP, read at the first use of the map in this process.
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/win32/Win32.h"
#include "tests/platform/FarEnd.h"

namespace {

using kit_test::FarEnd;
using kit_test::HandleCloser;

// One test only: the map is read once per process, so everything about the file is checked from
// this first use. A target that does not exist (yet) is kept; one that is no serial device is not.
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
  std::remove(file.c_str());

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
}

}  // namespace
