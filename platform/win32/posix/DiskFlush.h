// The one way the POSIX layer asks the system to put what it holds of a file or a folder on the
// disk, so that a test can see every flush and make one fail (a card pulled, a disk that
// reports an error), as it cannot with the system's own calls.
#pragma once

#include <functional>

namespace win32::posix {

enum class FlushDepth {
  Data,      // the file's contents and what is needed to read them back (fdatasync)
  Complete,  // everything, times included; for a folder, its names (fsync)
};

// Flushes the open file or folder `fd`: 0, or the errno of the failure.
int FlushToDisk(int fd, FlushDepth depth);

// While it lives, every FlushToDisk goes to `Flush` instead of the system (which SystemFlush
// still reaches). One at a time; a test makes it before the code under test runs.
class ScopedFlushHook {
 public:
  using Hook = std::function<int(int fd, FlushDepth depth)>;

  explicit ScopedFlushHook(Hook Flush);
  ~ScopedFlushHook();
  ScopedFlushHook(const ScopedFlushHook&) = delete;
  ScopedFlushHook& operator=(const ScopedFlushHook&) = delete;
};

// The system's own flush, for a hook that passes a flush on.
int SystemFlush(int fd, FlushDepth depth);

}  // namespace win32::posix
