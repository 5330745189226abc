// Opening devices and reading and writing them, blocking or overlapped.
//
// CreateFileA opens serial devices: "\\.\COMn" and "COMn" through the port map (PortMap.h), or
// an absolute path of a terminal device such as "/dev/ttyUSB0" or "/dev/pts/3". Opening is
// always exclusive (a second opening fails with ERROR_ACCESS_DENIED, also from another process)
// and flushes input that arrived before it, as a Windows serial driver does. Other programs are
// told and heard as serial programs on Linux do it: a UUCP lock file in /run/lock (KIT_LOCK_DIR
// names another folder), flock and the terminal's exclusive mode. ERROR_ACCESS_DENIED also
// stands for a device the user may not open; PortAdvice.h tells the two apart. A name that maps to
// nothing or a device that does not exist gives ERROR_FILE_NOT_FOUND; a path that is not a
// terminal device gives ERROR_NOT_SUPPORTED.
#pragma once

#include "platform/win32/Handles.h"

#if !defined(_WIN32)
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;

// Completion states kept in OVERLAPPED::Internal, with the Windows values.
constexpr ULONG_PTR STATUS_PENDING = 0x00000103;

struct OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  union {
    struct {
      DWORD Offset;
      DWORD OffsetHigh;
    };
    PVOID Pointer;
  };
  HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;

// The SDK's macro reads Internal. Here operations complete on the threads that wait for them
// or ask about them, so this also serves a pending operation once through its record's event.
BOOL HasOverlappedIoCompleted(LPOVERLAPPED lpOverlapped);

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);

// On a handle opened with FILE_FLAG_OVERLAPPED, lpOverlapped is required: the call either
// completes at once (TRUE, the record's event set) or fails with ERROR_IO_PENDING and completes
// later (Internal/InternalHigh filled, then the event set). Without the flag the call blocks.
// Reads follow the port's COMMTIMEOUTS; a read or write ended by its time-out succeeds with the
// bytes transferred so far.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
              LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);

// Works for reads, writes and WaitCommEvent. bWait FALSE on an operation still pending gives
// ERROR_IO_INCOMPLETE.
BOOL GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped,
                         LPDWORD lpNumberOfBytesTransferred, BOOL bWait);
#endif
