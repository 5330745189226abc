#include "platform/win32/posix/HandleTable.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "platform/win32/Handles.h"
#include "platform/win32/WinError.h"
#include "platform/win32/posix/Immortal.h"

namespace win32::posix {
namespace {

class HandleTable {
 public:
  HANDLE Add(std::shared_ptr<KernelObject> object) {
    std::lock_guard lock(mutex_);
    // Multiples of 4 from 4 on, like Windows; never 0 or INVALID_HANDLE_VALUE.
    next_ += 4;
    entries_.emplace(next_, Entry{std::move(object), false});
    return reinterpret_cast<HANDLE>(next_);
  }

  std::shared_ptr<KernelObject> Find(HANDLE handle) {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(Key(handle));
    return found == entries_.end() ? nullptr : found->second.object;
  }

  std::shared_ptr<KernelObject> BeginClose(HANDLE handle) {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(Key(handle));
    if (found == entries_.end() || found->second.closing) return nullptr;
    found->second.closing = true;
    return found->second.object;
  }

  void EndClose(HANDLE handle) {
    std::lock_guard lock(mutex_);
    entries_.erase(Key(handle));
  }

 private:
  struct Entry {
    std::shared_ptr<KernelObject> object;
    bool closing;
  };

  static std::uintptr_t Key(HANDLE handle) { return reinterpret_cast<std::uintptr_t>(handle); }

  std::mutex mutex_;
  std::uintptr_t next_ = 0;
  std::unordered_map<std::uintptr_t, Entry> entries_;
};

HandleTable& Table() {
  static Immortal<HandleTable> table;
  return table.get();
}

}  // namespace

HANDLE AddHandle(std::shared_ptr<KernelObject> object) { return Table().Add(std::move(object)); }

std::shared_ptr<KernelObject> FindHandle(HANDLE handle) { return Table().Find(handle); }

std::shared_ptr<KernelObject> BeginClose(HANDLE handle) { return Table().BeginClose(handle); }

void EndClose(HANDLE handle) { Table().EndClose(handle); }

}  // namespace win32::posix

BOOL CloseHandle(HANDLE hObject) {
  auto object = win32::posix::BeginClose(hObject);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  object->OnClose();
  win32::posix::EndClose(hObject);
  return TRUE;
}
