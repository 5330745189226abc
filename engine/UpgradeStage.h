// The stage of an upgrade: which packet the 2000 ms step sends next, or which end it reports.
#pragma once

#include <cstdint>

enum UpgradeStage : std::uint8_t {
  StagePing = 0,           // idle, or waiting for the bootloader's ping response
  StageGetSectorSize = 1,  // asking for the flash sector size
  StageUnlock = 2,         // sending the flash security key
  StageErase = 3,          // erasing the image area
  StageWrite = 4,          // announcing the write of the image
  StageTransfer = 5,       // sending the image in data packets
  StageVerify = 6,         // reading the flash back to compare it (only when a front end asks)
  StageFinished = 99,      // written and told to reset: the next step reports success
  StageFailed = 255,       // the next step reports the failure
};

// What an upgrade in `stage` is doing, in the words of a progress line.
inline const char* StageActivity(UpgradeStage stage) {
  switch (stage) {
    case StagePing:
      return "waiting for the bootloader";
    case StageGetSectorSize:
      return "reading the sector size";
    case StageUnlock:
      return "unlocking the flash";
    case StageErase:
      return "erasing";
    case StageWrite:
      return "starting the write";
    case StageTransfer:
      return "writing";
    case StageVerify:
      return "verifying";
    case StageFinished:
      return "restarting the unit";
    case StageFailed:
      return "failing";
  }
  return "";
}
