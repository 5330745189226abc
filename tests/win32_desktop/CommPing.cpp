// Talks to a transponder (the simulator behind a COM port of Wine's port map) through the
// system's own serial port component on the real Win32 serial API: opens the port at 115200
// baud with DTR and RTS raised, sends the NMEA version query and waits for the VER reply, whose
// sentence it prints. The component's event thread hands every receive event to the main thread
// through the native loop.
//
//   comm-ping \\.\COM5
//
// Exit status 0 when the reply came within 30 seconds, 1 when not, 2 for a usage error.
#include <cstdio>
#include <memory>
#include <string>

#include "comm/Comm.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/win32/Win32Backend.h"

namespace {

constexpr char kVersionQuery[] = "!AIAIQ,VER*3C\r\n";
// Long enough for Wine on a loaded 2-core machine.
constexpr unsigned kPatienceMs = 30000;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: comm-ping DEVICE\n");
    return 2;
  }
  TApplication application(std::make_unique<TWin32Backend>());
  auto* port = new TComm(Application);
  port->DeviceName = argv[1];
  port->BaudRate = br115200;
  std::string received;
  std::string reply;
  port->OnRxChar = [&](TObject*, DWORD count) {
    std::string bytes(count, '\0');
    const int got = port->Read(bytes.data(), static_cast<int>(count));
    if (got <= 0) return;
    received.append(bytes, 0, static_cast<std::size_t>(got));
    const std::size_t start = received.find("$AIVER,");
    const std::size_t end = start == std::string::npos ? start : received.find("\r\n", start);
    if (end == std::string::npos) return;
    reply = received.substr(start, end - start);
    Application->Terminate();
  };
  TTimer patience(Application);
  patience.Interval = kPatienceMs;
  patience.OnTimer = [](TObject*) { Application->Terminate(); };
  try {
    port->Open();
    if (!port->Connected) {
      std::fprintf(stderr, "comm-ping: %s could not be opened (error %lu)\n", argv[1],
                   GetLastError());
      return 1;
    }
    port->SetDTR(true);
    port->SetRTS(true);
    if (port->Write(kVersionQuery, sizeof kVersionQuery - 1) !=
        static_cast<int>(sizeof kVersionQuery - 1)) {
      std::fprintf(stderr, "comm-ping: the query could not be written\n");
      return 1;
    }
    Application->Run();
    port->Close();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "comm-ping: %s\n", error.what());
    return 1;
  }
  if (reply.empty()) {
    std::fprintf(stderr, "comm-ping: no VER reply in %u ms (%zu bytes came)\n", kPatienceMs,
                 received.size());
    return 1;
  }
  std::printf("%s\n", reply.c_str());
  return 0;
}
