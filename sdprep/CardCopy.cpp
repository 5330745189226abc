#include "sdprep/CardCopy.h"

#include <utility>

#include "platform/win32/Win32.h"

namespace {

constexpr DWORD kReplaceOnDisk = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

// Complete and on the card, not only in the system's buffers.
bool CopyAndFlush(const CardFile& file, const String& temporary) {
  return CopyFileA(file.Source.c_str(), temporary.c_str(), FALSE) &&
         win32::FlushFileToDisk(temporary.c_str());
}

bool IsMissing(const String& name) {
  return GetFileAttributesA(name.c_str()) == INVALID_FILE_ATTRIBUTES &&
         GetLastError() == ERROR_FILE_NOT_FOUND;
}

// A move that reports a failure may have happened all the same: the name changes before the
// card is told to keep the change, and that can fail on its own (a card that reports an
// error). What the card's names say then decides, so that no step undoes a move that is done.
// A source that was not there (the move's own ERROR_FILE_NOT_FOUND) was not moved.
bool MoveOnCard(const String& from, const String& to) {
  if (MoveFileExA(from.c_str(), to.c_str(), kReplaceOnDisk)) return true;
  const DWORD error = GetLastError();
  if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && IsMissing(from) &&
      GetFileAttributesA(to.c_str()) != INVALID_FILE_ATTRIBUTES) {
    return true;
  }
  SetLastError(error);
  return false;
}

}  // namespace

String TemporaryCardName(const String& Destination) { return Destination + ".tmp"; }

String AsideCardName(const String& Destination) { return Destination + ".old"; }

CardPairCopy::CardPairCopy(CardFile Image, CardFile Index)
    : image_(std::move(Image)),
      index_(std::move(Index)),
      imageTemporary_(TemporaryCardName(image_.Destination)),
      indexTemporary_(TemporaryCardName(index_.Destination)),
      indexAside_(AsideCardName(index_.Destination)) {}

bool CardPairCopy::Run() {
  for (int step = 0; step < kStepCount; ++step) {
    if (!RunStep(step)) return false;
  }
  return true;
}

bool CardPairCopy::RunStep(int Step) {
  switch (Step) {
    case 0:
      if (CopyAndFlush(image_, imageTemporary_)) return true;
      break;
    case 1:
      if (CopyAndFlush(index_, indexTemporary_)) return true;
      break;
    case 2:
      hadIndex_ = MoveOnCard(index_.Destination, indexAside_);
      // A card without an index has nothing to move aside.
      if (hadIndex_ || GetLastError() == ERROR_FILE_NOT_FOUND) return true;
      break;
    case 3:
      if (MoveOnCard(imageTemporary_, image_.Destination)) return true;
      // The old image is still there: so is its pair again.
      if (hadIndex_) MoveOnCard(indexAside_, index_.Destination);
      break;
    case 4:
      if (MoveOnCard(indexTemporary_, index_.Destination)) return true;
      // The old index names an image that is no longer on the card.
      DeleteFileA(indexAside_.c_str());
      break;
    case 5:
      // Left over from this copy or an earlier one that was cut short; a failure here is harmless.
      DeleteFileA(indexAside_.c_str());
      return true;
    default:
      return false;
  }
  Abandon();
  return false;
}

// The failure is the caller's to report; a temporary file that was never made, or a card that
// was taken out, leaves nothing to delete.
void CardPairCopy::Abandon() {
  DeleteFileA(imageTemporary_.c_str());
  DeleteFileA(indexTemporary_.c_str());
}
