// Copying the package onto the card: what is written where, and what a failure leaves.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/posix/DiskFlush.h"
#include "sdprep/CardCopy.h"
#include "tests/sdprep/SdprepFixture.h"

namespace {

namespace fs = std::filesystem;
using kit_test::FileSystem;
using kit_test::ReadFile;
using kit_test::WriteFile;
using sdprep_test::kCopied;
using sdprep_test::kCopyFailed;
using sdprep_test::kFilesMissing;
using sdprep_test::kNoDiskChosen;
using sdprep_test::kWrongFileSystem;
using sdprep_test::Sdprep;
using Strings = std::vector<std::string>;

TEST_F(Sdprep, AFat32CardGetsTheImageAndTheIndexUnderTheirNames) {
  WritePackage();
  AddCard('E', FileSystem::Fat32, "CARD32");
  Choose(0);
  ClickCopy();
  EXPECT_EQ(Messages(), Strings{kCopied});
  std::string card = CardFolder('E');
  EXPECT_EQ(Names(card), (Strings{"Firmware.csv", "IMGQ317.bin"}));
  EXPECT_EQ(ReadFile(card + "/IMGQ317.bin"), image);
  EXPECT_EQ(ReadFile(card + "/Firmware.csv"), index);
}

TEST_F(Sdprep, TheSecondOfTwoCardsIsTheOneCopiedTo) {
  WritePackage();
  AddCard('E', FileSystem::Fat32, "FIRST");
  AddCard('G', FileSystem::Fat32, "SECOND");
  Choose(1);
  ClickCopy();
  EXPECT_EQ(Messages(), Strings{kCopied});
  EXPECT_EQ(Names(CardFolder('E')), Strings{});
  EXPECT_EQ(ReadFile(CardFolder('G') + "/IMGQ317.bin"), image);
}

TEST_F(Sdprep, FilesOfTheSameNamesAreReplacedWithoutAQuestion) {
  WritePackage();
  AddCard('E', FileSystem::Fat32, "CARD32");
  std::string card = CardFolder('E');
  WriteFile(card + "/IMGQ317.bin", std::string(200 * 1024, 'o'));  // longer than the new one
  WriteFile(card + "/Firmware.csv", "Bin\\IMGQ317.BIN,V0.9-old\n");
  WriteFile(card + "/notes.txt", "kept");
  Choose(0);
  ClickCopy();
  EXPECT_EQ(Messages(), Strings{kCopied});
  EXPECT_EQ(ReadFile(card + "/IMGQ317.bin"), image);
  EXPECT_EQ(ReadFile(card + "/Firmware.csv"), index);
  EXPECT_EQ(ReadFile(card + "/notes.txt"), "kept");
}

TEST_F(Sdprep, NoChoiceAsksForTheDisk) {
  WritePackage();
  AddCard('E', FileSystem::Fat32, "CARD32");
  ClickCopy();  // the list never dropped down
  Form()->ComboBoxSearchSD->DroppedDown = true;
  ClickCopy();  // dropped down, nothing chosen
  Form()->ComboBoxSearchSD->ItemIndex = 0;
  Form()->ComboBoxSearchSD->Text = "typed by the user";
  Form()->ComboBoxSearchSD->ItemIndex = -1;
  ClickCopy();
  EXPECT_EQ(Messages(), (Strings{kNoDiskChosen, kNoDiskChosen, kNoDiskChosen}));
  EXPECT_EQ(Names(CardFolder('E')), Strings{});
}

TEST_F(Sdprep, WithoutRemovableDrivesTheListIsEmptyAndCopyAsksForTheDisk) {
  WritePackage();
  Choose(-1);
  EXPECT_EQ(Items(), Strings{});
  ClickCopy();
  EXPECT_EQ(Messages(), Strings{kNoDiskChosen});
}

TEST_F(Sdprep, WithoutBinCopyChecksTheCardFirstThenSaysTheFilesAreMissing) {
  fs::remove_all(Package() / "Bin");
  AddCard('E', FileSystem::Fat16, "OLD");
  AddCard('F', FileSystem::Fat32, "CARD32");
  Choose(0);
  ClickCopy();
  Form()->ComboBoxSearchSD->ItemIndex = 1;
  ClickCopy();
  EXPECT_EQ(Messages(), (Strings{kFilesMissing, kWrongFileSystem, kFilesMissing}));
  EXPECT_EQ(Names(CardFolder('F')), Strings{});
}

TEST_F(Sdprep, AMissingImageStopsTheCopy) {
  WritePackage();
  fs::remove(Package() / "Bin" / "IMGQ317.BIN");
  AddCard('E', FileSystem::Fat32, "CARD32");
  Choose(0);
  ClickCopy();
  EXPECT_EQ(Messages(), Strings{kFilesMissing});
  EXPECT_EQ(Names(CardFolder('E')), Strings{});
}

TEST_F(Sdprep, TheCardIsJudgedAtTheClick) {
  WritePackage();
  AddCard('E', FileSystem::Fat32, "CARD32");
  Choose(0);
  // Another card goes in after the list was filled.
  kit_test::MakeImage(scratch, "card-E.img", FileSystem::ExFat, "OTHER");
  ClickCopy();
  fs::remove(scratch / "card-E.img");  // and then none
  ClickCopy();
  EXPECT_EQ(Messages(), (Strings{kWrongFileSystem, kWrongFileSystem}));
  EXPECT_EQ(Names(CardFolder('E')), Strings{});
}

TEST_F(Sdprep, ACopyOntoAWriteProtectedCardFailsAndLeavesNothing) {
  WritePackage();
  std::string folder = scratch / "locked";
  kit_test::TmpfsMount locked(folder, "size=1m");
  if (!locked.mounted() || !locked.ReadOnly()) GTEST_SKIP() << "cannot mount a tmpfs here";
  AddDrive('E', folder, "removable", kit_test::MakeImage(scratch, "e.img", FileSystem::Fat32));
  Choose(0);
  ClickCopy();
  EXPECT_EQ(Messages(), Strings{kCopyFailed});
  EXPECT_EQ(Names(folder), Strings{});
}

// The card's pair as it was before the copy.
struct OldPair {
  std::string image = std::string(64 * 1024, 'o');
  std::string index = "Bin\\IMGQ317.BIN,V0.9-old\n";

  void WriteTo(const std::string& folder) const {
    WriteFile(folder + "/IMGQ317.bin", image);
    WriteFile(folder + "/Firmware.csv", index);
  }
};

struct FullCardCase {
  const char* name;
  std::size_t imageSize;
  std::string index;
};

void PrintTo(const FullCardCase& c, std::ostream* out) { *out << c.name; }

class FullCard : public Sdprep, public ::testing::WithParamInterface<FullCardCase> {};

// A card of 256 KiB that holds an old pair takes either the new image or the new index, not
// both: nothing changes on it, and the copy says it failed.
TEST_P(FullCard, KeepsItsOldPairAsItWas) {
  WritePackage(GetParam().index, GetParam().imageSize);
  std::string folder = scratch / "full";
  kit_test::TmpfsMount full(folder, "size=256k");
  if (!full.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  const OldPair old;
  old.WriteTo(folder);
  AddDrive('E', folder, "removable", kit_test::MakeImage(scratch, "e.img", FileSystem::Fat32));
  Choose(0);
  ClickCopy();
  EXPECT_EQ(Messages(), Strings{kCopyFailed});
  EXPECT_EQ(Names(folder), (Strings{"Firmware.csv", "IMGQ317.bin"}));
  EXPECT_EQ(ReadFile(folder + "/IMGQ317.bin"), old.image);
  EXPECT_EQ(ReadFile(folder + "/Firmware.csv"), old.index);
}

// sdprep reads only the index's first line: the rest may make it as large as a test needs.
INSTANTIATE_TEST_SUITE_P(
    Cards, FullCard,
    ::testing::Values(
        FullCardCase{"TheImageDoesNotFit", 512 * 1024, "Bin\\IMGQ317.BIN,V2.0.1\r\n"},
        FullCardCase{"TheIndexDoesNotFitAfterTheImage", 40 * 1024,
                     "Bin\\IMGQ317.BIN,V2.0.1\r\n" + std::string(200 * 1024, '#')}),
    [](const auto& info) { return std::string(info.param.name); });

// What a card can hold after a copy, whole or cut short.
enum class CardHolds { OldPair, NewPair, OldImageAlone, NewImageAlone, Mixed };

// A card in drive E: whose folder stays what the card holds when it is taken out (its backing
// image goes, so the drive is not ready), with the package to copy onto it.
class CardOnDriveE : public ::testing::Test {
 protected:
  CardOnDriveE() {
    fs::create_directories(card);
    WriteFile(backing, "");
    map.Write("E: \"" + card + "\" removable \"" + backing + "\"\n");
    WriteFile(scratch / "IMGQ317.BIN", newImage);
    WriteFile(scratch / "Firmware.csv", newIndex);
    old.WriteTo(card);
  }

  CardPairCopy Copy() const {
    return CardPairCopy({scratch / "IMGQ317.BIN", "E:\\IMGQ317.bin"},
                        {scratch / "Firmware.csv", "E:\\Firmware.csv"});
  }

  void TakeOut() { fs::rename(backing, backing + ".out"); }

  CardHolds Holds() const {
    const std::string image = ReadFile(card + "/IMGQ317.bin");
    const bool hasIndex = fs::exists(card + "/Firmware.csv");
    const std::string index = ReadFile(card + "/Firmware.csv");
    if (image == old.image && !hasIndex) return CardHolds::OldImageAlone;
    if (image == newImage && !hasIndex) return CardHolds::NewImageAlone;
    if (image == old.image && index == old.index) return CardHolds::OldPair;
    if (image == newImage && index == newIndex) return CardHolds::NewPair;
    return CardHolds::Mixed;
  }

  Strings Names() const {
    Strings names;
    for (const auto& entry : fs::directory_iterator(card)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  kit_test::ScratchFolder scratch{"kit-cardcopy"};
  kit_test::DriveMap map{scratch};
  const std::string card = scratch / "card";
  const std::string backing = scratch / "card.img";
  const std::string newImage = sdprep_test::ImageBytes(40 * 1024);
  const std::string newIndex = "Bin\\IMGQ317.BIN,V2.0.1\r\n";
  const OldPair old;
};

struct TakenOutCase {
  int stepsDone;  // before the card is taken out
  bool copied;
  CardHolds holds;
};

void PrintTo(const TakenOutCase& c, std::ostream* out) { *out << c.stepsDone << " steps"; }

class CardTakenOut : public CardOnDriveE, public ::testing::WithParamInterface<TakenOutCase> {};

// Taken out after any step, the card holds its old pair, the new pair, or an image without an
// index: never an index beside an image it does not name.
TEST_P(CardTakenOut, LeavesNoMixedPair) {
  CardPairCopy copy = Copy();
  int step = 0;
  for (; step < GetParam().stepsDone; ++step) ASSERT_TRUE(copy.RunStep(step)) << step;
  TakeOut();
  bool copied = true;
  for (; step < CardPairCopy::kStepCount && copied; ++step) copied = copy.RunStep(step);
  EXPECT_EQ(copied, GetParam().copied);
  EXPECT_EQ(Holds(), GetParam().holds);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CardTakenOut,
    ::testing::Values(TakenOutCase{0, false, CardHolds::OldPair},
                      TakenOutCase{1, false, CardHolds::OldPair},
                      TakenOutCase{2, false, CardHolds::OldPair},
                      TakenOutCase{3, false, CardHolds::OldImageAlone},
                      TakenOutCase{4, false, CardHolds::NewImageAlone},
                      TakenOutCase{5, true, CardHolds::NewPair},
                      TakenOutCase{6, true, CardHolds::NewPair}),
    [](const auto& info) { return std::to_string(info.param.stepsDone) + "StepsDone"; });

// One flush that the copy asked the layer for: of which file or folder, and how large the file
// was then.
struct SeenFlush {
  std::string name;  // the file's name, or "/" for the card's folder
  std::uintmax_t size = 0;
};

// Every flush of the copy is seen and, where `Fails` says so, fails as on a card that reports
// an error (EIO) after the layer has done everything else of the call.
class FlushWatch {
 public:
  explicit FlushWatch(std::function<bool(const SeenFlush&, int folderFlushes)> Fails)
      : hook_([this, fails = std::move(Fails)](int fd, win32::posix::FlushDepth depth) {
          struct stat status {};
          fstat(fd, &status);
          SeenFlush flush;
          if (S_ISDIR(status.st_mode)) {
            flush.name = "/";
            ++folderFlushes_;
          } else {
            const fs::path path = fs::read_symlink("/proc/self/fd/" + std::to_string(fd));
            flush = {path.filename().string(), static_cast<std::uintmax_t>(status.st_size)};
          }
          seen_.push_back(flush);
          if (fails(flush, folderFlushes_)) return EIO;
          return win32::posix::SystemFlush(fd, depth);
        }) {}

  const std::vector<SeenFlush>& Seen() const { return seen_; }

 private:
  std::vector<SeenFlush> seen_;
  int folderFlushes_ = 0;
  win32::posix::ScopedFlushHook hook_;
};

// Both temporary files reach the card whole before any name on it changes.
TEST_F(CardOnDriveE, TheTemporariesAreFlushedWholeBeforeAnyNameChanges) {
  FlushWatch watch([](const SeenFlush&, int) { return false; });
  ASSERT_TRUE(Copy().Run());
  const auto& seen = watch.Seen();
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0].name, "IMGQ317.bin.tmp");
  EXPECT_EQ(seen[0].size, newImage.size());
  EXPECT_EQ(seen[1].name, "Firmware.csv.tmp");
  EXPECT_EQ(seen[1].size, newIndex.size());
  // Each of the three moves has its folder flushed.
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const auto& f) { return f.name == "/"; }),
            3);
  EXPECT_EQ(Holds(), CardHolds::NewPair);
}

// A flush of the card's folder fails after the move before it has changed the names: the move
// is done all the same, so the copy goes on and ends with the new pair, never puts the old
// index back beside the new image, and says that it copied.
class FailingFolderFlush : public CardOnDriveE, public ::testing::WithParamInterface<int> {};

TEST_P(FailingFolderFlush, AfterAMoveLeavesTheNewPairAndSucceeds) {
  FlushWatch watch([failing = GetParam()](const SeenFlush& flush, int folderFlushes) {
    return flush.name == "/" && folderFlushes == failing;
  });
  EXPECT_TRUE(Copy().Run());
  EXPECT_EQ(Holds(), CardHolds::NewPair);
  EXPECT_EQ(Names(), (Strings{"Firmware.csv", "IMGQ317.bin"}));
}

// The moves in their order: the old index aside, the new image, the new index.
std::string MoveName(const ::testing::TestParamInfo<int>& info) {
  return info.param == 1 ? "OldIndexAside" : info.param == 2 ? "NewImage" : "NewIndex";
}

INSTANTIATE_TEST_SUITE_P(Moves, FailingFolderFlush, ::testing::Values(1, 2, 3), MoveName);

// A temporary file that cannot be flushed ends the copy before any name changes: the card keeps
// its old pair, and the temporaries go.
class FailingFileFlush : public CardOnDriveE, public ::testing::WithParamInterface<const char*> {};

TEST_P(FailingFileFlush, LeavesTheOldPair) {
  FlushWatch watch([failing = std::string(GetParam())](const SeenFlush& flush, int) {
    return flush.name == failing;
  });
  EXPECT_FALSE(Copy().Run());
  EXPECT_EQ(Holds(), CardHolds::OldPair);
  EXPECT_EQ(Names(), (Strings{"Firmware.csv", "IMGQ317.bin"}));
}

INSTANTIATE_TEST_SUITE_P(Temporaries, FailingFileFlush,
                         ::testing::Values("IMGQ317.bin.tmp", "Firmware.csv.tmp"),
                         [](const auto& info) {
                           return std::string(info.param).starts_with("IMG") ? "Image" : "Index";
                         });

TEST_F(CardOnDriveE, ACopyLeavesOnlyTheNewPair) {
  WriteFile(card + "/Firmware.csv.old", "left by a copy that was cut short");
  ASSERT_TRUE(Copy().Run());
  EXPECT_EQ(Holds(), CardHolds::NewPair);
  EXPECT_EQ(Names(), (Strings{"Firmware.csv", "IMGQ317.bin"}));
}

TEST_F(CardOnDriveE, ACardWithoutAnIndexGetsTheNewPair) {
  fs::remove(card + "/Firmware.csv");
  ASSERT_TRUE(Copy().Run());
  EXPECT_EQ(Holds(), CardHolds::NewPair);
  EXPECT_EQ(Names(), (Strings{"Firmware.csv", "IMGQ317.bin"}));
}

// The image cannot take its place (a folder holds its name): the old index goes back, and the
// temporary files go.
TEST_F(CardOnDriveE, AnImageThatCannotTakeItsPlacePutsTheOldIndexBack) {
  fs::remove(card + "/IMGQ317.bin");
  fs::create_directories(card + "/IMGQ317.bin");
  WriteFile(card + "/IMGQ317.bin/inside", "x");
  EXPECT_FALSE(Copy().Run());
  EXPECT_EQ(ReadFile(card + "/Firmware.csv"), old.index);
  EXPECT_EQ(Names(), (Strings{"Firmware.csv", "IMGQ317.bin"}));
}

// A folder holds the index's temporary name, so the index's copy fails after the image's: the
// card's pair is unchanged and the image's temporary file is gone.
TEST_F(CardOnDriveE, AnIndexThatCannotBeWrittenLeavesTheOldPair) {
  fs::create_directories(card + "/Firmware.csv.tmp/inside");
  EXPECT_FALSE(Copy().Run());
  EXPECT_EQ(Holds(), CardHolds::OldPair);
  EXPECT_EQ(Names(), (Strings{"Firmware.csv", "Firmware.csv.tmp", "IMGQ317.bin"}));
}

// A FAT32 image mounted through FUSE with fusefat, served by a child process of the test.
class FuseFatMount {
 public:
  FuseFatMount(const std::string& image, const std::string& folder) : folder_(folder) {
    if (!kit_test::HaveTool("fusefat") || !kit_test::HaveTool("fusermount") ||
        access("/dev/fuse", R_OK | W_OK) != 0) {
      reason_ = "fusefat, fusermount or /dev/fuse is missing";
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // fusefat in the foreground talks a lot.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<std::string> argv = {"fusefat", "-f", "-o", "rw+", image, folder};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    int spawned = posix_spawnp(&pid_, "fusefat", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      pid_ = -1;
      reason_ = "fusefat could not be started";
      return;
    }
    if (!WaitUntilMounted()) reason_ = "fusefat did not mount the image";
  }

  ~FuseFatMount() { Unmount(); }
  FuseFatMount(const FuseFatMount&) = delete;
  FuseFatMount& operator=(const FuseFatMount&) = delete;

  // Empty when mounted.
  const std::string& reason() const { return reason_; }

  // Unmounts and waits for fusefat to finish writing the image.
  void Unmount() {
    if (pid_ < 0) return;
    if (IsMounted()) kit_test::RunTool({"fusermount", "-u", folder_});
    if (!WaitForExit(std::chrono::seconds(10))) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

 private:
  bool IsMounted() const {
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
      if (line.find(" " + folder_ + " ") != std::string::npos &&
          line.find("fuse") != std::string::npos) {
        return true;
      }
    }
    return false;
  }

  bool WaitUntilMounted() {
    for (int i = 0; i < 500; ++i) {
      if (IsMounted()) return true;
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  bool WaitForExit(std::chrono::seconds within) {
    auto until = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < until) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::string folder_;
  pid_t pid_ = -1;
  std::string reason_;
};

TEST_F(Sdprep, CopiesOntoARealFat32FileSystem) {
  if (!kit_test::HaveTool("mdir") || !kit_test::HaveTool("mtype")) GTEST_SKIP() << "no mtools";
  WritePackage();
  std::string cardImage = kit_test::MakeImage(scratch, "fat32.img", FileSystem::Fat32, "REALFAT");
  std::string folder = CardFolder('E');
  // Old files of the same names, put there with mtools.
  setenv("MTOOLS_SKIP_CHECK", "1", 1);
  WriteFile(scratch / "old", std::string(150 * 1024, 'o'));
  ASSERT_EQ(kit_test::RunTool({"mcopy", "-i", cardImage, scratch / "old", "::IMGQ317.bin"}), 0);
  FuseFatMount mounted(cardImage, folder);
  if (!mounted.reason().empty()) GTEST_SKIP() << mounted.reason();
  AddDrive('E', folder, "removable", cardImage);

  Choose(0);
  EXPECT_EQ(Items(), Strings{"REALFAT (E:)"});
  ClickCopy();
  mounted.Unmount();

  EXPECT_EQ(Messages(), Strings{kCopied});
  std::string listing = scratch / "listing";
  ASSERT_EQ(kit_test::RunTool({"mdir", "-i", cardImage, "-b", "::/"}, listing), 0);
  std::string names = ReadFile(listing);
  EXPECT_NE(names.find("::/IMGQ317.bin\n"), std::string::npos) << names;
  EXPECT_NE(names.find("::/Firmware.csv\n"), std::string::npos) << names;
  EXPECT_EQ(names.find(".tmp"), std::string::npos) << names;
  EXPECT_EQ(names.find(".old"), std::string::npos) << names;
  std::string copiedImage = scratch / "copied-image";
  ASSERT_EQ(kit_test::RunTool({"mtype", "-i", cardImage, "::IMGQ317.bin"}, copiedImage), 0);
  EXPECT_EQ(ReadFile(copiedImage), image);
  std::string copiedIndex = scratch / "copied-index";
  ASSERT_EQ(kit_test::RunTool({"mtype", "-i", cardImage, "::Firmware.csv"}, copiedIndex), 0);
  EXPECT_EQ(ReadFile(copiedIndex), index);
}

}  // namespace
