// Whether the transponder answers on one port, in which mode it runs and which version it
// reports.
#include <cstring>

#include "discovery/PortProbe.h"
#include "discovery/ProbeReplies.h"
#include "wizard/MainForm.h"

namespace {

constexpr int kNoAnswer = 1;

}  // namespace

int TFormMain::ProbePort(std::uint8_t Port) {
  const auto answer = Upgrade.Probe ? Upgrade.Probe(Port) : discovery::ProbeSerialPort(Port);
  if (!answer) {
    if (auto advice = discovery::ProbeFailureAdvice(Port)) AdviseOnPort(*advice);
    return kNoAnswer;
  }
  if (answer->kind == discovery::ProbeAnswer::Kind::PingResponse) {
    DevicePort = Port;
    LabelFrmVerOriginal1->Caption = "Bootloader";
    LabelFrmVerOriginal3->Caption = "Bootloader";
    const String packageVersion(NewVersionText.data(),
                                strnlen(NewVersionText.data(), NewVersionText.size()));
    LabelFrmVerNew1->Caption = packageVersion;
    LabelFrmVerNew3->Caption = packageVersion;
    DeviceFound = true;
    Process.DeviceMode = DeviceMode::Bootloader;
    return 0;
  }
  ParseVerReply(answer->verReplyLine);
  DevicePort = Port;
  Process.DeviceMode = DeviceMode::Application;
  DeviceFound = true;
  return 0;
}

void TFormMain::ParseVerReply(const String& Line) {
  const auto version = discovery::VersionFromVerReply(Line, VerReplyFields);
  if (!version) return;
  LabelFrmVerOriginal1->Caption = *version;
  LabelFrmVerOriginal3->Caption = *version;
}
