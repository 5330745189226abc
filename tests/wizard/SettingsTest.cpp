// The settings file: defaults without it, good files, and every way a key is refused.
#include "wizard/Settings.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/vcl/WebAddress.h"
#include "tests/package/PackageFolder.h"
#include "tests/vcl/WebAddressCases.h"

namespace {

const engine::FlashSecurityKey kConfiguredKey{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

class SettingsFile : public package_test::PackageFolder {
 protected:
  std::string Path() const { return ProgramFolder() + kSettingsFileName; }

  void Write(const std::string& content) {
    std::ofstream(Path(), std::ios::binary) << content;
  }
};

TEST_F(SettingsFile, MissingFileGivesTheUnprogrammedKeyAndTheMakersPage) {
  const auto settings = ReadUpgraderSettings(Path());
  EXPECT_TRUE(settings.KeyUsable());
  EXPECT_EQ(settings.FlashSecurityKey, engine::FlashSecurityKey({0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                                 0xFF, 0xFF, 0xFF}));
  EXPECT_TRUE(settings.WebPageUsable());
  EXPECT_EQ(settings.WebPage, "https://www.korvel.com/");
}

TEST_F(SettingsFile, GoodFileGivesItsValues) {
  Write("# upgrader settings\r\n"
        "; another comment\n"
        "\n"
        "  web_page =  https://service.example.org/ais?x=1  \r\n"
        "flash_security_key=0123456789abcDEF\n");
  const auto settings = ReadUpgraderSettings(Path());
  ASSERT_TRUE(settings.KeyUsable()) << settings.KeyProblem;
  EXPECT_EQ(settings.FlashSecurityKey, kConfiguredKey);
  EXPECT_EQ(settings.WebPage, "https://service.example.org/ais?x=1");
}

TEST_F(SettingsFile, FileWithoutKeyLineKeepsTheUnprogrammedKey) {
  Write("web_page = http://www.korvel.com/\n");
  const auto settings = ReadUpgraderSettings(Path());
  EXPECT_TRUE(settings.KeyUsable());
  EXPECT_EQ(settings.FlashSecurityKey, UpgraderSettings::UnprogrammedKey());
  EXPECT_EQ(settings.WebPage, "http://www.korvel.com/");
}

struct RefusedKeyCase {
  const char* name;
  std::string content;
  std::string problem;  // a piece of the problem text
};

void PrintTo(const RefusedKeyCase& c, std::ostream* out) { *out << c.name; }

class RefusedKey : public SettingsFile, public ::testing::WithParamInterface<RefusedKeyCase> {};

TEST_P(RefusedKey, KeyIsNotUsableAndTheProblemIsNamedWithoutTheKey) {
  Write(GetParam().content);
  const auto settings = ReadUpgraderSettings(Path());
  EXPECT_FALSE(settings.KeyUsable());
  EXPECT_NE(settings.KeyProblem.find(GetParam().problem), std::string::npos)
      << settings.KeyProblem;
  EXPECT_EQ(settings.KeyProblem.find("0123456789"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedKey,
    ::testing::Values(
        RefusedKeyCase{"FifteenDigits", "flash_security_key = 0123456789ABCDE\n", "16 hexadecimal"},
        RefusedKeyCase{"SeventeenDigits", "flash_security_key = 0123456789ABCDEF0\n",
                       "16 hexadecimal"},
        RefusedKeyCase{"NotHex", "flash_security_key = 0123456789ABCDEG\n", "16 hexadecimal"},
        RefusedKeyCase{"Blank", "flash_security_key =\n", "16 hexadecimal"},
        RefusedKeyCase{"InnerBlank", "flash_security_key = 01234567 89ABCDEF\n", "16 hexadecimal"},
        RefusedKeyCase{"MisspeltName", "flash_securty_key = 0123456789ABCDEF\n", "Line 1"},
        RefusedKeyCase{"LineWithoutEquals", "web_page = https://a.b/\nflash key\n", "Line 2"},
        RefusedKeyCase{"KeyTwice",
                       "flash_security_key = 0123456789ABCDEF\nflash_security_key = "
                       "0123456789ABCDEF\n",
                       "twice"}),
    [](const auto& info) { return std::string(info.param.name); });

// Only a regular file is read, and at once: a FIFO would hold the program's start until
// something wrote to it, a device would never end.
TEST_F(SettingsFile, AFolderInsteadOfTheFileRefusesTheKey) {
  std::filesystem::create_directory(Path());
  const auto settings = ReadUpgraderSettings(Path());
  EXPECT_FALSE(settings.KeyUsable());
  EXPECT_EQ(settings.KeyProblem, Path() + " cannot be read: it is not a regular file.");
}

#if defined(_WIN32)
TEST_F(SettingsFile, ADeviceOrAPipeRefusesTheKeyWithoutWaiting) {
  const char* pipe = "\\\\.\\pipe\\kit-settings-test";
  const HANDLE server = CreateNamedPipeA(pipe, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 512, 512,
                                         0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  for (const char* path : {"NUL", pipe}) {
    const auto settings = ReadUpgraderSettings(path);
    EXPECT_FALSE(settings.KeyUsable()) << path;
    EXPECT_NE(settings.KeyProblem.find("not a regular file"), std::string::npos) << path;
  }
  CloseHandle(server);
}
#else
TEST_F(SettingsFile, AFifoOrADeviceRefusesTheKeyWithoutWaiting) {
  ASSERT_EQ(mkfifo(Path().c_str(), 0600), 0);
  const auto fromFifo = ReadUpgraderSettings(Path());
  EXPECT_FALSE(fromFifo.KeyUsable());
  EXPECT_EQ(fromFifo.KeyProblem, Path() + " cannot be read: it is not a regular file.");
  std::filesystem::remove(Path());
  std::filesystem::create_symlink("/dev/zero", Path());
  const auto fromDevice = ReadUpgraderSettings(Path());
  EXPECT_FALSE(fromDevice.KeyUsable());
  EXPECT_EQ(fromDevice.KeyProblem, Path() + " cannot be read: it is not a regular file.");
}
#endif

TEST_F(SettingsFile, OversizedFileRefusesTheKey) {
  Write(std::string(20000, '#'));
  EXPECT_FALSE(ReadUpgraderSettings(Path()).KeyUsable());
}

class WebPageSetting : public SettingsFile,
                       public ::testing::WithParamInterface<kit_test::WebAddressCase> {};

// The settings reader applies the one rule that both openers apply: what it accepts opens, what
// it refuses is named in the message that the logo shows.
TEST_P(WebPageSetting, IsAcceptedExactlyWhenItWouldOpen) {
  Write("web_page = " + GetParam().address + "\nflash_security_key = 0123456789ABCDEF\n");
  const auto settings = ReadUpgraderSettings(Path());
  EXPECT_EQ(settings.WebPageUsable(), GetParam().opens) << settings.WebPageProblem;
  if (GetParam().opens) {
    EXPECT_EQ(settings.WebPage, GetParam().address);
  } else {
    EXPECT_TRUE(settings.WebPage.empty());
    EXPECT_EQ(settings.WebPageProblem,
              "The web page address in " + Path() + " is not opened: " + kWebPageAddressRule);
  }
  // The key has its own line and stays usable.
  EXPECT_TRUE(settings.KeyUsable());
}

INSTANTIATE_TEST_SUITE_P(Addresses, WebPageSetting,
                         ::testing::ValuesIn(kit_test::WebAddressCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
