#include "platform/win32/posix/DiskFlush.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <utility>

#include "platform/win32/posix/Immortal.h"

namespace win32::posix {
namespace {

struct HookSlot {
  std::mutex mutex;
  ScopedFlushHook::Hook hook;
};

// A file may be flushed while the program exits.
HookSlot& Slot() {
  static Immortal<HookSlot> slot;
  return slot.get();
}

void Install(ScopedFlushHook::Hook hook) {
  HookSlot& slot = Slot();
  std::lock_guard lock(slot.mutex);
  slot.hook = std::move(hook);
}

}  // namespace

int SystemFlush(int fd, FlushDepth depth) {
  const int result = depth == FlushDepth::Data ? ::fdatasync(fd) : ::fsync(fd);
  return result == 0 ? 0 : errno;
}

int FlushToDisk(int fd, FlushDepth depth) {
  ScopedFlushHook::Hook hook;
  {
    HookSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    hook = slot.hook;
  }
  return hook ? hook(fd, depth) : SystemFlush(fd, depth);
}

ScopedFlushHook::ScopedFlushHook(Hook Flush) { Install(std::move(Flush)); }

ScopedFlushHook::~ScopedFlushHook() { Install(nullptr); }

}  // namespace win32::posix
