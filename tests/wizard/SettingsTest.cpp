// The settings file: defaults without it, good files, and every way a key is refused.
#include "wizard/Settings.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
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

// Windows Notepad writes a byte-order mark before the first line of a file saved as UTF-8.
TEST_F(SettingsFile, AByteOrderMarkBeforeTheFirstLineIsSkipped) {
  Write("\xEF\xBB\xBF" "flash_security_key = 0123456789ABCDEF\r\n");
  const auto settings = ReadUpgraderSettings(Path());
  ASSERT_TRUE(settings.KeyUsable()) << settings.KeyProblem;
  EXPECT_EQ(settings.FlashSecurityKey, kConfiguredKey);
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
        RefusedKeyCase{"ByteOrderMarkOnTheSecondLine",
                       "web_page = https://a.b/\n\xEF\xBB\xBF" "flash_security_key = "
                       "0123456789ABCDEF\n",
                       "Line 2"},
        RefusedKeyCase{"Utf16LittleEndian",
                       std::string("\xFF\xFE" "f\0l\0a\0s\0h\0", 12), "save it as UTF-8"},
        RefusedKeyCase{"Utf16BigEndian", std::string("\xFE\xFF\0f\0l\0a\0s\0h", 12),
                       "save it as UTF-8"},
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

#if !defined(_WIN32)
const engine::FlashSecurityKey kUsersKey{0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};

// The kit's file beside the program, and the user's own in a folder of its own.
class UserSettings : public SettingsFile {
 protected:
  void SetUp() override {
    SettingsFile::SetUp();
    Write("flash_security_key = 0123456789ABCDEF\n");
    std::filesystem::create_directories(UserFolder());
  }

  std::string UserFolder() const { return ProgramFolder() + "config/korvel/service-kit/"; }
  std::string UserPath() const { return UserFolder() + kSettingsFileName; }

  void WriteUserFile(const std::string& content, std::filesystem::perms mode) {
    std::ofstream(UserPath(), std::ios::binary) << content;
    std::filesystem::permissions(UserPath(), mode);
  }
};

TEST_F(UserSettings, WithoutTheUsersFileTheKitsIsRead) {
  for (const std::string& user : {UserPath(), std::string()}) {
    const auto settings = ReadUpgraderSettings(Path(), user);
    ASSERT_TRUE(settings.KeyUsable()) << settings.KeyProblem;
    EXPECT_EQ(settings.FlashSecurityKey, kConfiguredKey);
  }
}

struct UserFileCase {
  const char* name;
  std::string content;
  std::filesystem::perms mode;
  std::optional<engine::FlashSecurityKey> key;  // the key sent, or none
  std::string problem;                          // a piece of the problem text
};

void PrintTo(const UserFileCase& c, std::ostream* out) { *out << c.name; }

class UserFile : public UserSettings, public ::testing::WithParamInterface<UserFileCase> {};

// The user's file takes the kit's place whole, and holds the key only when nobody else may read
// it.
TEST_P(UserFile, IsReadInsteadOfTheKitsAndOnlyWhenItIsTheUsersAlone) {
  WriteUserFile(GetParam().content, GetParam().mode);
  const auto settings = ReadUpgraderSettings(Path(), UserPath());
  if (GetParam().key) {
    ASSERT_TRUE(settings.KeyUsable()) << settings.KeyProblem;
    EXPECT_EQ(settings.FlashSecurityKey, *GetParam().key);
    return;
  }
  EXPECT_FALSE(settings.KeyUsable());
  EXPECT_NE(settings.KeyProblem.find(UserPath()), std::string::npos) << settings.KeyProblem;
  EXPECT_NE(settings.KeyProblem.find(GetParam().problem), std::string::npos)
      << settings.KeyProblem;
  EXPECT_EQ(settings.KeyProblem.find("FEDCBA98"), std::string::npos);
}

using std::filesystem::perms;
INSTANTIATE_TEST_SUITE_P(
    Files, UserFile,
    ::testing::Values(
        UserFileCase{"TheUsersKey", "flash_security_key = FEDCBA9876543210\n",
                     perms::owner_read | perms::owner_write, kUsersKey, ""},
        UserFileCase{"ReadOnlyForTheUser", "flash_security_key = FEDCBA9876543210\n",
                     perms::owner_read, kUsersKey, ""},
        UserFileCase{"WithoutAKeyLineTheKeyIsTheUnprogrammedOne", "web_page = https://a.b/\n",
                     perms::owner_read | perms::owner_write, UpgraderSettings::UnprogrammedKey(),
                     ""},
        UserFileCase{"EveryoneMayRead", "flash_security_key = FEDCBA9876543210\n",
                     perms::owner_read | perms::owner_write | perms::group_read |
                         perms::others_read,
                     std::nullopt, "(its mode is 0644): make it yours alone with \"chmod 600 "},
        UserFileCase{"TheGroupMayRead", "flash_security_key = FEDCBA9876543210\n",
                     perms::owner_read | perms::owner_write | perms::group_read, std::nullopt,
                     "may be read by other users (its mode is 0640)"},
        UserFileCase{"OthersMayWrite", "flash_security_key = FEDCBA9876543210\n",
                     perms::owner_read | perms::owner_write | perms::others_write, std::nullopt,
                     "(its mode is 0602)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UserSettings, AFolderInPlaceOfTheUsersFileRefusesTheKey) {
  std::filesystem::create_directory(UserPath());
  const auto settings = ReadUpgraderSettings(Path(), UserPath());
  EXPECT_FALSE(settings.KeyUsable());
  EXPECT_EQ(settings.KeyProblem, UserPath() + " cannot be read: it is not a regular file.");
}

TEST_F(UserSettings, AnotherUsersFileRefusesTheKey) {
  WriteUserFile("flash_security_key = FEDCBA9876543210\n", perms::owner_read | perms::owner_write);
  if (geteuid() != 0 || chown(UserPath().c_str(), 65534, 65534) != 0) {
    GTEST_SKIP() << "giving a file to another user needs root";
  }
  const auto settings = ReadUpgraderSettings(Path(), UserPath());
  EXPECT_FALSE(settings.KeyUsable());
  EXPECT_NE(settings.KeyProblem.find("belongs to another user"), std::string::npos)
      << settings.KeyProblem;
}
#endif

struct UserSettingsFileCase {
  const char* name;
  const char* xdgConfigHome;
  const char* home;
  std::string file;
};

void PrintTo(const UserSettingsFileCase& c, std::ostream* out) { *out << c.name; }

class UserSettingsFileName : public ::testing::TestWithParam<UserSettingsFileCase> {};

TEST_P(UserSettingsFileName, FollowsTheXdgRules) {
  EXPECT_EQ(UserSettingsFile(GetParam().xdgConfigHome, GetParam().home), GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(
    Variables, UserSettingsFileName,
    ::testing::Values(
        UserSettingsFileCase{"XdgConfigHome", "/cfg", "/home/tech",
                             "/cfg/korvel/service-kit/upgrader.ini"},
        UserSettingsFileCase{"Home", nullptr, "/home/tech",
                             "/home/tech/.config/korvel/service-kit/upgrader.ini"},
        UserSettingsFileCase{"EmptyXdgConfigHome", "", "/home/tech",
                             "/home/tech/.config/korvel/service-kit/upgrader.ini"},
        UserSettingsFileCase{"RelativeXdgConfigHome", "cfg", "/home/tech",
                             "/home/tech/.config/korvel/service-kit/upgrader.ini"},
        UserSettingsFileCase{"Neither", nullptr, nullptr, ""},
        UserSettingsFileCase{"RelativeHome", nullptr, "home", ""}),
    [](const auto& info) { return std::string(info.param.name); });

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
