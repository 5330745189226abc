#include "package/ImageFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "package/PackageLocation.h"
#include "tests/package/PackageFolder.h"

namespace {

class MeasureImageFileTest : public package_test::PackageFolder,
                             public ::testing::WithParamInterface<std::size_t> {
 protected:
  std::optional<std::int32_t> Measure() {
    return package::MeasureImageFile(package::UpgraderImagePath(ProgramFolder()));
  }
};

TEST_P(MeasureImageFileTest, SizeIsTheLengthOnDisk) {
  // Raw bytes: line ends and zero bytes are not interpreted.
  std::string image(GetParam(), '\0');
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = "\r\n\x1A\0"[i % 4];
  WriteBinFile("IMGQ317.BIN", image);
  const int open_before = package_test::OpenFileCount();
  EXPECT_EQ(Measure(), static_cast<std::int32_t>(GetParam()));
  EXPECT_EQ(package_test::OpenFileCount(), open_before);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MeasureImageFileTest, ::testing::Values(1, 100, 65537));

TEST_F(MeasureImageFileTest, MissingImageHasNoSize) { EXPECT_FALSE(Measure()); }

// An image that gives no byte is no firmware: it would erase and write nothing.
TEST_F(MeasureImageFileTest, EmptyImageHasNoSize) {
  WriteBinFile("IMGQ317.BIN", "");
  EXPECT_FALSE(Measure());
}

TEST_F(MeasureImageFileTest, FolderInPlaceOfTheImageHasNoSize) {
  std::filesystem::create_directory(BinPath("IMGQ317.BIN"));
  EXPECT_FALSE(Measure());
}

TEST_F(MeasureImageFileTest, SdprepFindsTheImageBelowItsCurrentDirectory) {
  WriteBinFile("IMGQ317.BIN", "abc");
  EXPECT_EQ(package::MeasureImageFile(package::SdprepImagePath(CurrentDirectory())), 3);
}

}  // namespace
