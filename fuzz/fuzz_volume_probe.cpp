// The card-image probe over arbitrary image bytes: libblkid's reading of the file system and
// what the layer makes of it for GetVolumeInformationA. The probe ends with a result; a found
// file system has a type, a Windows name of printable characters that says FAT32 only for a
// FAT32 file system, and for FAT and exFAT the volume serial that its UUID spells; a second
// probe of the same image reads the same.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "fuzz/ScratchFolder.h"
#include "platform/win32/Volumes.h"
#include "platform/win32/posix/FileSystemNames.h"
#include "platform/win32/posix/VolumeProbe.h"
#include "platform/win32/posix/VolumeReader.h"

namespace {

namespace fs = std::filesystem;

struct Card {
  fs::path folder;  // the drive's folder
  fs::path image;   // its backing image
};

const Card& ScratchCard() {
  static const ScratchFolder folder("kit-fuzz-volume");
  static const Card card = [] {
    fs::create_directories(folder.path() / "card");
    return Card{folder.path() / "card", folder.path() / "card.img"};
  }();
  return card;
}

bool IsPrintable(const std::string& text) {
  for (const char c : text) {
    if (!std::isprint(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// FAT and exFAT show their serial as "XXXX-XXXX".
void CheckSerial(const win32::posix::VolumeFacts& facts, DWORD serial) {
  const bool fatLike = win32::posix::IsFatType(facts.type) || facts.type == "exfat";
  if (!fatLike || facts.uuid.size() != 9 || facts.uuid[4] != '-') return;
  const std::string digits = facts.uuid.substr(0, 4) + facts.uuid.substr(5);
  for (const char c : digits) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return;
  }
  FUZZ_CHECK(serial == static_cast<DWORD>(std::stoul(digits, nullptr, 16)));
}

void CheckVolume(const Card& card, const win32::posix::ProbeResult& probe) {
  const win32::posix::Drive drive{'E', DRIVE_REMOVABLE, card.folder.string(), card.image.string()};
  const auto reading = win32::posix::ReadVolume(drive, win32::posix::SystemPaths{});
  if (probe.outcome != win32::posix::ProbeOutcome::Found || probe.facts.type.empty()) {
    FUZZ_CHECK(reading.error != 0);
    return;
  }
  FUZZ_CHECK(reading.error == 0);
  const auto& information = reading.information;
  FUZZ_CHECK(!information.fileSystem.empty() && IsPrintable(information.fileSystem));
  // sdprep copies only onto what reads as FAT32.
  if (information.fileSystem == "FAT32") {
    FUZZ_CHECK(win32::posix::IsFatType(probe.facts.type) && probe.facts.version == "FAT32");
  }
  FUZZ_CHECK(information.label == probe.facts.label);
  CheckSerial(probe.facts, information.serialNumber);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Card& card = ScratchCard();
  {
    std::ofstream image(card.image, std::ios::binary | std::ios::trunc);
    image.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    FUZZ_CHECK(image.good());
  }
  const auto probe = win32::posix::ProbeVolume(card.image.string());
  FUZZ_CHECK(probe.outcome != win32::posix::ProbeOutcome::CannotRead);
  if (probe.outcome == win32::posix::ProbeOutcome::Found) {
    FUZZ_CHECK(!probe.facts.type.empty());
    FUZZ_CHECK(probe.facts.type.find('\n') == std::string::npos);
  }
  const auto again = win32::posix::ProbeVolume(card.image.string());
  FUZZ_CHECK(again.outcome == probe.outcome && again.facts.type == probe.facts.type &&
             again.facts.version == probe.facts.version && again.facts.label == probe.facts.label &&
             again.facts.uuid == probe.facts.uuid);
  CheckVolume(card, probe);
  return 0;
}
