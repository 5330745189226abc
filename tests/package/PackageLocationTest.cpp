// Where an installed kit looks for a firmware package that replaces its own.
#include "package/PackageLocation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/package/PackageFolder.h"

namespace {

using Folders = std::vector<std::string>;

struct XdgCase {
  const char* name;
  const char* data_home;  // null: unset
  const char* home;
  const char* data_dirs;
  Folders folders;
};

void PrintTo(const XdgCase& c, std::ostream* out) { *out << c.name; }

class XdgPackageFoldersTest : public ::testing::TestWithParam<XdgCase> {};

TEST_P(XdgPackageFoldersTest, UserFolderFirstThenTheMachinesInTheirOrder) {
  const XdgCase& c = GetParam();
  EXPECT_EQ(package::XdgPackageFolders(c.data_home, c.home, c.data_dirs), c.folders);
}

const Folders kMachineDefaults = {"/usr/local/share/korvel/service-kit/",
                                  "/usr/share/korvel/service-kit/"};

Folders With(const std::string& first, const Folders& rest) {
  Folders folders{first};
  folders.insert(folders.end(), rest.begin(), rest.end());
  return folders;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XdgPackageFoldersTest,
    ::testing::Values(
        XdgCase{"defaults", nullptr, "/home/tech", nullptr,
                With("/home/tech/.local/share/korvel/service-kit/", kMachineDefaults)},
        XdgCase{"data home set", "/data/tech", "/home/tech", nullptr,
                With("/data/tech/korvel/service-kit/", kMachineDefaults)},
        XdgCase{"data home empty", "", "/home/tech", nullptr,
                With("/home/tech/.local/share/korvel/service-kit/", kMachineDefaults)},
        XdgCase{"data home relative", "data", "/home/tech", nullptr, kMachineDefaults},
        XdgCase{"no home", nullptr, nullptr, nullptr, kMachineDefaults},
        XdgCase{"home relative", nullptr, "tech", nullptr, kMachineDefaults},
        XdgCase{"data dirs set", nullptr, "/home/tech", "/opt/share:/srv/data/",
                {"/home/tech/.local/share/korvel/service-kit/", "/opt/share/korvel/service-kit/",
                 "/srv/data/korvel/service-kit/"}},
        XdgCase{"data dirs with empty and relative entries", nullptr, nullptr,
                ":/opt/share::share:/srv/data:",
                {"/opt/share/korvel/service-kit/", "/srv/data/korvel/service-kit/"}},
        XdgCase{"data dirs empty", nullptr, nullptr, "", kMachineDefaults}));

class UpgraderPackageFolderTest : public package_test::PackageFolder {
 protected:
  // A folder of its own below the test's, with a Bin holding `image` as IMGQ317.BIN (nothing:
  // no image; a folder: a folder of that name).
  std::string Replacement(const std::string& name, const char* image) {
    const std::filesystem::path bin = std::filesystem::path(CurrentDirectory()) / name / "Bin";
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "Firmware.csv") << "Bin\\IMGQ317.BIN,9.9\n";
    if (image == nullptr) return (bin.parent_path() / "").string();
    if (std::string(image) == "folder") {
      std::filesystem::create_directory(bin / "IMGQ317.BIN");
    } else {
      std::ofstream(bin / "IMGQ317.BIN", std::ios::binary) << image;
    }
    return (bin.parent_path() / "").string();
  }
};

TEST_F(UpgraderPackageFolderTest, WithoutReplacementsThePackageIsBesideTheProgram) {
  EXPECT_EQ(package::UpgraderPackageFolder(ProgramFolder(), {}), ProgramFolder());
}

TEST_F(UpgraderPackageFolderTest, TheFirstReplacementThatHoldsAnImageFileIsTaken) {
  const std::string user = Replacement("user", "image");
  const std::string machine = Replacement("machine", "image");
  EXPECT_EQ(package::UpgraderPackageFolder(ProgramFolder(), {user, machine}), user);
}

TEST_F(UpgraderPackageFolderTest, ReplacementsWithoutAnImageFileArePassedOver) {
  const std::string index_only = Replacement("index-only", nullptr);
  const std::string folder = Replacement("folder", "folder");
  const std::string missing = (std::filesystem::path(CurrentDirectory()) / "missing" / "").string();
  const std::string machine = Replacement("machine", "image");
  EXPECT_EQ(package::UpgraderPackageFolder(ProgramFolder(), {index_only, folder, missing, machine}),
            machine);
  EXPECT_EQ(package::UpgraderPackageFolder(ProgramFolder(), {index_only, folder, missing}),
            ProgramFolder());
}

TEST_F(UpgraderPackageFolderTest, AnEmptyImageIsTakenSoThatTheCheckReportsIt) {
  const std::string user = Replacement("user", "");
  EXPECT_EQ(package::UpgraderPackageFolder(ProgramFolder(), {user}), user);
}

}  // namespace
