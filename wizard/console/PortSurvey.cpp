/*
 * Opens and probes serial ports and sorts them into units found and ports skipped, each skipped
 * one with a reason and a sentence for people. A single look asks first whether the port opened,
 * then whether a unit answered, and last, if wanted, reads the properties of a unit in its
 * bootloader. The survey runs that same look on all its ports in parallel and gathers the results
 * in the order of its input.
 */
#include "wizard/console/PortSurvey.h"

#include <future>
#include <utility>

#include "discovery/AdviceLines.h"
#include "platform/vcl/terminal/TerminalScreen.h"
#include "platform/win32/PortAdvice.h"
#include "platform/win32/Win32.h"

namespace {

// The model field of "$AIVER,1,1,<seq>,AI,KVL,<mmsi>,<serial>,<model>,...", counted from 0.
constexpr std::size_t kModelField = 8;
// Bounds how much of a foreign device's reply gets into the message.
constexpr std::size_t kLongestModel = 40;

String Skipped(const TPresentPort& port) {
  return "device search: COM" + std::to_string(port.Number) + " (" +
         TTerminalScreen::Printable(port.DevicePath) + ") is skipped: ";
}

// Steps past eight commas, so "$AIVER,1,1,0,AI,KVL,5,77,X9*00" gives "X9". A reply with fewer
// commas, or with an empty field there, gives "?".
String ModelOf(const String& reply) {
  std::size_t start = 0;
  for (std::size_t field = 0; field < kModelField; ++field) {
    start = reply.find(',', start);
    if (start == String::npos) return "?";
    ++start;
  }
  // If no delimiter follows, the length comes out huge and substr stops at the end of the reply.
  const String model = reply.substr(start, reply.find_first_of(",*\r\n", start) - start);
  return model.empty() ? String("?") : TTerminalScreen::Printable(model.substr(0, kLongestModel));
}

// Why the port did not open, asked on the thread that tried.
TSkippedPort NotOpened(const TPresentPort& port, DWORD error) {
  TSkippedPort skipped;
  skipped.Port = static_cast<std::uint8_t>(port.Number);
  skipped.DevicePath = port.DevicePath;
  // Both questions below concern the last open, so no other open may come between the failed one
  // and this point. If neither explains the refusal, the plain error number is reported.
  if (error == ERROR_ACCESS_DENIED) {
    if (auto denied = win32::LastOpenPermissionDenied()) {
      skipped.Reason = TSkippedPort::TReason::NoPermission;
      skipped.Message = discovery::PermissionAdviceLine(port.Number, *denied);
      return skipped;
    }
    if (auto inUse = win32::LastOpenPortInUse()) {
      skipped.Reason = TSkippedPort::TReason::Busy;
      skipped.Pid = inUse->pid;
      skipped.Program = inUse->program;
      skipped.Message = discovery::PortInUseLine(port.Number, *inUse);
      return skipped;
    }
  }
  skipped.Reason = TSkippedPort::TReason::NotOpened;
  skipped.Message = Skipped(port) + "it could not be opened (error " + std::to_string(error) + ").";
  return skipped;
}

TSkippedPort Silent(const TPresentPort& port, const discovery::ProbeFindings& findings) {
  TSkippedPort skipped;
  skipped.Port = static_cast<std::uint8_t>(port.Number);
  skipped.DevicePath = port.DevicePath;
  // A reply from another model is looked at first, because such a port was not silent.
  if (findings.otherReply) {
    skipped.Reason = TSkippedPort::TReason::OtherModel;
    skipped.Model = ModelOf(*findings.otherReply);
    skipped.Message = Skipped(port) + "it answered as another model, " + skipped.Model +
                      ", not as a Q-317.";
    return skipped;
  }
  skipped.Reason = TSkippedPort::TReason::NoAnswer;
  skipped.Message = Skipped(port) + "nothing answered the bootloader ping or the version query.";
  // The advice goes on a line of its own, so Message can hold a line break.
  if (auto advice = discovery::ProbeFailureAdvice(port.Number)) skipped.Message += "\n" + *advice;
  return skipped;
}

}  // namespace

TPortLook LookAtPort(const TPresentPort& Port, bool AskBootloader) {
  const discovery::ProbeFindings findings = discovery::ExamineSerialPort(Port.Number);
  if (!findings.opened) return NotOpened(Port, findings.openError);
  if (!findings.answer) return Silent(Port, findings);
  TFoundUnit found{static_cast<std::uint8_t>(Port.Number), Port.DevicePath,
                   ByIdLinkOf(Port.DevicePath), *findings.answer, std::nullopt};
  // Only an answer to the ping shows a bootloader; a unit that answered the version query keeps
  // its properties empty even when they were asked for.
  if (AskBootloader && found.Answer.kind == discovery::ProbeAnswer::Kind::PingResponse) {
    found.Bootloader = discovery::ReadBootloaderProperties(Port.Number);
  }
  return found;
}

TSurvey SurveyPorts(const std::vector<TPresentPort>& Ports, bool AskBootloader) {
  std::vector<std::future<TPortLook>> looks;
  for (const TPresentPort& port : Ports) {
    // The async policy is stated because the default one may put each look off until get and so
    // run them one after another. The port is copied into the call.
    looks.push_back(std::async(std::launch::async, LookAtPort, port, AskBootloader));
  }
  TSurvey survey;
  // Collecting needs its own loop: a get straight after each start would wait for that port before
  // opening the next. As it is, the wait is about that of the slowest port.
  for (auto& look : looks) {
    TPortLook result = look.get();
    if (auto* found = std::get_if<TFoundUnit>(&result)) {
      survey.Found.push_back(std::move(*found));
    } else {
      survey.Skipped.push_back(std::get<TSkippedPort>(std::move(result)));
    }
  }
  return survey;
}

// These names go out as the reason in the JSON skipped event, so programs that read it depend on
// them.
const char* ReasonName(TSkippedPort::TReason Reason) {
  switch (Reason) {
    case TSkippedPort::TReason::NoPermission:
      return "no_permission";
    case TSkippedPort::TReason::Busy:
      return "busy";
    case TSkippedPort::TReason::NotOpened:
      return "not_opened";
    case TSkippedPort::TReason::OtherModel:
      return "other_model";
    case TSkippedPort::TReason::NoAnswer:
      return "no_answer";
    case TSkippedPort::TReason::NotChosen:
      return "not_chosen";
    case TSkippedPort::TReason::NoSerialNumber:
      return "no_serial_number";
  }
  return "";
}
