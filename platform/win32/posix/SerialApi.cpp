// The Win32 file and serial functions, resolved to the port object behind the handle.
#include <fcntl.h>

#include <string>

#include "platform/win32/FileIo.h"
#include "platform/win32/LeaveAsFound.h"
#include "platform/win32/Serial.h"
#include "platform/win32/WinError.h"
#include "platform/win32/posix/LastError.h"
#include "platform/win32/posix/OpenRefusal.h"
#include "platform/win32/posix/SerialDeviceNumbering.h"
#include "platform/win32/posix/SerialPort.h"
#include "platform/win32/posix/TerminalDevice.h"

using win32::posix::Fail;
using win32::posix::SerialPort;

namespace {

// Runs the call on the port behind the handle, or fails with ERROR_INVALID_HANDLE.
template <typename Call>
BOOL OnPort(HANDLE handle, Call call) {
  auto port = win32::posix::FindHandleOf<SerialPort>(handle);
  if (!port) return Fail(ERROR_INVALID_HANDLE);
  return call(*port);
}

}  // namespace

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD, LPSECURITY_ATTRIBUTES,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE) {
  const DWORD access = dwDesiredAccess & (GENERIC_READ | GENERIC_WRITE);
  win32::posix::OpenFailure failure;
  win32::posix::NoteOpenOutcome(nullptr, failure);
  if (lpFileName == nullptr || access == 0 || dwCreationDisposition != OPEN_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto target = win32::posix::PortTargetOf(lpFileName);
  if (!target) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  win32::posix::PortAccess mode;
  mode.read = (access & GENERIC_READ) != 0;
  mode.write = (access & GENERIC_WRITE) != 0;
  mode.overlapped = (dwFlagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0;
  const int openMode = mode.read && mode.write ? O_RDWR : (mode.read ? O_RDONLY : O_WRONLY);

  auto device = win32::posix::OpenTerminalDevice(target->path, openMode, failure);
  win32::posix::NoteOpenOutcome(&*target, failure);
  if (!device) {
    SetLastError(failure.error);
    return INVALID_HANDLE_VALUE;
  }
  DWORD error = ERROR_SUCCESS;
  auto port = SerialPort::Start(std::move(device), mode, error);
  if (!port) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  return win32::posix::AddHandle(std::move(port));
}

BOOL win32::LeaveAsFound(HANDLE port) {
  return OnPort(port, [](SerialPort& open) {
    open.LeaveAsFound();
    return TRUE;
  });
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
              LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) {
  return OnPort(hFile, [&](SerialPort& port) {
    return port.Read(static_cast<BYTE*>(lpBuffer), nNumberOfBytesToRead, lpNumberOfBytesRead,
                     lpOverlapped);
  });
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
  return OnPort(hFile, [&](SerialPort& port) {
    return port.Write(static_cast<const BYTE*>(lpBuffer), nNumberOfBytesToWrite,
                      lpNumberOfBytesWritten, lpOverlapped);
  });
}

BOOL GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped,
                         LPDWORD lpNumberOfBytesTransferred, BOOL bWait) {
  if (lpOverlapped == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (!SerialPort::IsPending(lpOverlapped)) {
    return SerialPort::CompletedResult(lpOverlapped, lpNumberOfBytesTransferred);
  }
  return OnPort(hFile, [&](SerialPort& port) {
    return port.Result(lpOverlapped, lpNumberOfBytesTransferred, bWait != FALSE);
  });
}

BOOL HasOverlappedIoCompleted(LPOVERLAPPED lpOverlapped) {
  if (!SerialPort::IsPending(lpOverlapped)) return TRUE;
  if (auto event = win32::posix::FindHandleOf<win32::posix::EventObject>(lpOverlapped->hEvent)) {
    event->Progress();
  }
  return SerialPort::IsPending(lpOverlapped) ? FALSE : TRUE;
}

BOOL GetCommState(HANDLE hFile, LPDCB lpDCB) {
  if (lpDCB == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  return OnPort(hFile, [&](SerialPort& port) { return port.GetState(*lpDCB); });
}

BOOL SetCommState(HANDLE hFile, LPDCB lpDCB) {
  if (lpDCB == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  return OnPort(hFile, [&](SerialPort& port) { return port.SetState(*lpDCB); });
}

BOOL GetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts) {
  if (lpCommTimeouts == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  return OnPort(hFile, [&](SerialPort& port) { return port.GetTimeouts(*lpCommTimeouts); });
}

BOOL SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts) {
  if (lpCommTimeouts == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  return OnPort(hFile, [&](SerialPort& port) { return port.SetTimeouts(*lpCommTimeouts); });
}

BOOL SetupComm(HANDLE hFile, DWORD dwInQueue, DWORD dwOutQueue) {
  return OnPort(hFile, [&](SerialPort& port) { return port.Setup(dwInQueue, dwOutQueue); });
}

BOOL SetCommMask(HANDLE hFile, DWORD dwEvtMask) {
  return OnPort(hFile, [&](SerialPort& port) { return port.SetMask(dwEvtMask); });
}

BOOL GetCommMask(HANDLE hFile, LPDWORD lpEvtMask) {
  if (lpEvtMask == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  return OnPort(hFile, [&](SerialPort& port) { return port.GetMask(*lpEvtMask); });
}

BOOL WaitCommEvent(HANDLE hFile, LPDWORD lpEvtMask, LPOVERLAPPED lpOverlapped) {
  return OnPort(hFile, [&](SerialPort& port) { return port.WaitEvent(lpEvtMask, lpOverlapped); });
}

BOOL ClearCommError(HANDLE hFile, LPDWORD lpErrors, LPCOMSTAT lpStat) {
  return OnPort(hFile, [&](SerialPort& port) { return port.ClearError(lpErrors, lpStat); });
}

BOOL PurgeComm(HANDLE hFile, DWORD dwFlags) {
  return OnPort(hFile, [&](SerialPort& port) { return port.Purge(dwFlags); });
}

BOOL EscapeCommFunction(HANDLE hFile, DWORD dwFunc) {
  return OnPort(hFile, [&](SerialPort& port) { return port.Escape(dwFunc); });
}
