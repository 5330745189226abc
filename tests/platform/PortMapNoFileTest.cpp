// A port map named by KIT_PORT_MAP that is no regular file: /dev/zero, once read until the
// process had taken 2 GB.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/win32/Win32.h"

namespace {

// One test only: the map is read once per process.
TEST(PortMapFromZeroDevice, IsNotReadAndSaysWhy) {
  ASSERT_EQ(setenv("KIT_PORT_MAP", "/dev/zero", 1), 0);
  ::testing::internal::CaptureStderr();
  const auto ports = win32::MappedPorts();
  const std::string messages = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(ports.empty());
  EXPECT_EQ(messages, "port map: /dev/zero is not a regular file; not read\n");
}

}  // namespace
