// The probe's conversation with one port: the bootloader ping, then the NMEA version query.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "discovery/ProbeLine.h"

namespace discovery {

struct ProbeAnswer {
  enum class Kind {
    PingResponse,  // the unit runs its bootloader
    VerReply,      // the unit runs its application and named the model Q-317
  };
  Kind kind;
  std::string verReplyLine;  // VerReply: from "$AIVER," to its LF, at most 100 characters
};

// What the probe of one port found out, beyond the answer it accepts.
struct ProbeFindings {
  // The port opened. When it did not, `openError` says why (and the platform's
  // LastOpenPermissionDenied and LastOpenPortInUse, asked on the thread that probed).
  bool opened = false;
  DWORD openError = 0;
  std::optional<ProbeAnswer> answer;
  // Without an answer: the VER reply that came, naming another model than Q-317.
  std::optional<std::string> otherReply;
};

// Opens COMn with the probe's settings, writes the ping and reads once; without a ping response
// writes the version query and reads once more; closes the port, with the terminal settings
// that it found.
ProbeFindings ExamineSerialPort(int port);

// The answer of ExamineSerialPort: none when the port can't be opened or neither read brought
// an acceptable answer.
std::optional<ProbeAnswer> ProbeSerialPort(int port);

// What may have kept a port from answering the probe, as a line for the user: ModemManager,
// when it runs and the port is a CDC-ACM device. None otherwise (and always on Windows).
std::optional<std::string> ProbeFailureAdvice(int port);

// The same for a unit that stopped answering in the middle of an upgrade.
std::optional<std::string> UpgradeFailureAdvice(int port);

}  // namespace discovery
