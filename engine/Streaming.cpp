// The image transfer: one data packet of at most 32 bytes per step, the next one when the unit
// acknowledges the last, the last one again when the unit asks for it.
#include <algorithm>
#include <cstdio>
#include <new>

#include "engine/BootPacket.h"
#include "engine/ImageTransfer.h"
#include "package/FileHandle.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win32/Events.h"
#include "platform/win32/Files.h"
#include "wizard/MainForm.h"

namespace {

// Bytes that arrive meanwhile wait in the port's input queue.
constexpr DWORD kLoadPauseMs = 500;

// Reads the whole image into a new buffer. No buffer when the file cannot be opened, the
// memory cannot be had, or the file holds fewer bytes than were measured at start-up: no byte
// that was not read from the file is ever sent.
std::unique_ptr<std::uint8_t[]> LoadImage(const String& path, std::int32_t size) {
  const package::FileHandle file(win32::OpenFileForReading(path.c_str()));
  if (!file) return nullptr;
  const auto length = static_cast<std::size_t>(std::max(size, 0));
  std::unique_ptr<std::uint8_t[]> image;
  try {
    image = std::make_unique_for_overwrite<std::uint8_t[]>(length);
  } catch (const std::bad_alloc&) {
    ShowMessage("Please restart your operation system!");
    return nullptr;
  }
  if (std::fread(image.get(), 1, length, file.get()) != length) return nullptr;
  return image;
}

}  // namespace

void TFormMain::StreamImage(std::uint8_t Mode) {
  auto& transfer = Transfer;
  if (Mode == engine::StreamStart) {
    transfer.ImageBuffer.reset();
    transfer.ImagePosition = 0;
    transfer.ImageBuffer = LoadImage(Process.ImagePath, ImageSize);
    if (!transfer.ImageBuffer) {
      // The failure report follows at the next step.
      Record.Fail("The firmware image could not be read again.");
      Stage = StageFailed;
      return;
    }
    if (Upgrade.PausesOnLoop) {
      // Other windows on the loop go on meanwhile; the first piece goes out after the pause.
      PauseOnLoop(kLoadPauseMs, [this] {
        if (Stage == StageTransfer) StreamImage(engine::StreamNext);
      });
      return;
    }
    Sleep(kLoadPauseMs);
  }
  if (Mode == engine::StreamNext) Record.BytesWritten = transfer.ImagePosition;
  if (!transfer.ImageBuffer || transfer.ImagePosition >= ImageSize) {
    // A read-back compares the flash with the image as it went out.
    if (Upgrade.Verify && transfer.ImageBuffer) {
      ReadBack.Keep(std::move(transfer.ImageBuffer), ImageSize, engine::kImageFlashAddress);
    }
    transfer.ImageBuffer.reset();
    return;
  }
  // 64-bit product: the percentage stays right for every image size.
  Process.UpgradePercent =
      static_cast<std::int32_t>(std::int64_t{transfer.ImagePosition} * 100 / ImageSize);
  if (Mode == engine::StreamResend) {
    transfer.ImagePosition -= transfer.ChunkLength;
  } else {
    transfer.ChunkLength = std::min(ImageSize - transfer.ImagePosition, engine::kMaxDataPayload);
  }
  SendDataPacket(transfer.ImageBuffer.get() + transfer.ImagePosition, transfer.ChunkLength);
  transfer.ImagePosition += transfer.ChunkLength;
}
