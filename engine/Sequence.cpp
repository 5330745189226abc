// The upgrade sequence: its start, the upgrade port, and the 2000 ms step that sends the packet
// of the current stage, watches the transfer and reports the end.
#include <cstdint>
#include <iostream>
#include <utility>

#include "comm/Comm.h"
#include "discovery/NmeaSentence.h"
#include "discovery/PortProbe.h"
#include "engine/BootPacket.h"
#include "engine/EraseLength.h"
#include "engine/StallWatchdog.h"
#include "engine/UpgradePort.h"
#include "platform/vcl/SysUtils.h"
#include "wizard/MainForm.h"

namespace {

constexpr const char* kFailureText =
    "Firmware update failded.\nPlease reboot your Computer and your Class B Device.\n"
    "Run the program again.";

constexpr std::uint32_t kStepSeconds = 2;

// How long the finish keeps the port open for the unit's answer to Reset: the unit answers at
// once, and waits for its acknowledgement before it restarts.
constexpr DWORD kResetAnswerWaitMs = 1000;

void RunCommonFailureSteps(TFormMain& form) {
  // A data phase cut short by a failure or a stop still has a length, for the record.
  if (form.Record.DataPhaseStart && !form.Record.DataPhaseEnd) {
    form.Record.DataPhaseEnd = engine::UpgradeRecord::Clock::now();
  }
  form.Watchdog.StallTicks = 0;
  form.Stage = StagePing;
  form.TimerCopyFileProgressCTL->Enabled = false;
  form.Process.UpgradePercent = 0;
  form.SetPageIndex(0);
}

void ReportFailure(TFormMain& form) {
  RunCommonFailureSteps(form);
  Application->MessageBox(kFailureText, "Error", MB_OK | MB_ICONERROR);
}

void SendGetSectorSize(TFormMain& form) {
  const auto parameters = engine::ParameterBytes(engine::kPropertyFlashSectorSize);
  form.SendCommand(engine::GetProperty, 0, static_cast<std::int16_t>(parameters.size()),
                   parameters.data());
}

// A key that the settings could not give is never sent: the upgrade fails instead, after the
// box that says why.
void SendFlashSecurityKey(TFormMain& form) {
  if (!form.Settings.KeyUsable()) {
    form.Record.Fail(form.Settings.KeyProblem);
    form.Stage = StageFailed;
    Application->MessageBox(form.Settings.KeyProblem + "\nThe flash security key was not sent.",
                            "Error", MB_OK | MB_ICONERROR);
    return;
  }
  const auto& key = form.Settings.FlashSecurityKey;
  form.SendCommand(engine::FlashSecurityDisable, 0, static_cast<std::int16_t>(key.size()),
                   key.data());
}

void SendErase(TFormMain& form) {
  // The unit's sector size divides the image; one of 0 (or a size beyond 2 GiB, which no
  // flash has) cannot.
  if (form.SectorSize <= 0) {
    form.Record.Fail("The unit reported no usable flash sector size.");
    ReportFailure(form);
    return;
  }
  const auto parameters = engine::ParameterBytes(
      engine::kImageFlashAddress, engine::EraseLength(form.ImageSize, form.SectorSize));
  form.SendCommand(engine::FlashEraseRegion, 0, static_cast<std::int16_t>(parameters.size()),
                   parameters.data());
}

void SendWriteMemory(TFormMain& form) {
  const auto parameters = engine::ParameterBytes(engine::kImageFlashAddress,
                                                 static_cast<std::uint32_t>(form.ImageSize));
  form.SendCommand(engine::WriteMemory, engine::kFlagDataPhase,
                   static_cast<std::int16_t>(parameters.size()), parameters.data());
}

// A unit that stopped answering: what may have taken its answers off the line goes to standard
// error and the log pane, beside the failure box.
void ReportStall(TFormMain& form) {
  const std::uint8_t port = form.DevicePort;
  RunCommonFailureSteps(form);
  if (auto advice = discovery::UpgradeFailureAdvice(port)) {
    std::cerr << *advice << "\n";
    form.Memo1->Lines->Add(*advice);
  }
  Application->MessageBox(kFailureText, "Error", MB_OK | MB_ICONERROR);
}

void WatchTransfer(TFormMain& form) {
  const std::int32_t percent = form.Process.UpgradePercent;
  if (engine::CountStalledStep(form.Watchdog, percent)) {
    form.Record.Fail(
        Format("The image transfer stopped at %d%%: the unit no longer acknowledged "
               "the data.",
               percent));
    ReportStall(form);
  }
  form.ShowProgress(form.Process.UpgradePercent);
}

void SendReadMemory(TFormMain& form) {
  const auto parameters = engine::ParameterBytes(engine::kImageFlashAddress,
                                                 static_cast<std::uint32_t>(form.ImageSize));
  form.SendCommand(engine::ReadMemory, 0, static_cast<std::int16_t>(parameters.size()),
                   parameters.data());
}

// Like the transfer: ReadMemory goes out at every step until the unit answers it; then the
// read-back has the transfer's watchdog. The bar keeps the share written: the read-back's own
// share is ReadBack.Percent(), for a front end to show beside it.
void StepReadBack(TFormMain& form) {
  auto& readBack = form.ReadBack;
  if (!readBack.Answered()) {
    SendReadMemory(form);
    return;
  }
  const std::int32_t percent = readBack.Percent();
  if (engine::CountStalledStep(readBack.Watchdog, percent)) {
    const String reason =
        Format("The read-back stopped at %d%%: the unit no longer sent its flash.", percent);
    readBack.Fail(reason);
    form.Record.Fail(reason);
    ReportStall(form);
    return;
  }
}

bool IsStoppable(UpgradeStage stage) { return stage <= StageTransfer || stage == StageVerify; }

// A stop that the front end asked for: the upgrade ends as a failure ends, without its box, and
// the unit stays in its bootloader (no Reset goes out).
void StopOnRequest(TFormMain& form) {
  form.Record.Fail(form.Stage == StagePing
                       ? String("Stopped on request while waiting for the bootloader; nothing "
                                "was written.")
                       : Format("Stopped on request while %s; the unit was not upgraded and "
                                "waits in its bootloader.",
                                StageActivity(form.Stage)));
  form.Record.Stopped = true;
  RunCommonFailureSteps(form);
}

// The stages whose packet goes out again at every step until the unit answers it.
bool RepeatsItsPacket(const TFormMain& form) {
  return form.Stage <= StageWrite || (form.Stage == StageVerify && !form.ReadBack.Answered());
}

const char* PacketOf(UpgradeStage stage) {
  switch (stage) {
    case StagePing:
      return "Ping";
    case StageGetSectorSize:
      return "GetProperty";
    case StageUnlock:
      return "FlashSecurityDisable";
    case StageErase:
      return "FlashEraseRegion";
    case StageWrite:
      return "WriteMemory";
    default:
      return "ReadMemory";
  }
}

// What the unit is left with when its upgrade ends in `stage` without Reset.
String LeftInStage(UpgradeStage stage) {
  if (stage == StagePing) return "Nothing was written; the unit may wait in its bootloader.";
  if (stage == StageVerify) {
    return "The image was written but not read back; the unit waits in its bootloader.";
  }
  return "The unit was not upgraded and waits in its bootloader.";
}

String UnansweredReason(const TFormMain& form) {
  const std::uint32_t steps = engine::kStallStepLimit + 1;
  return Format("No answer came while %s: %s went out %u times in a row (about %u s) and the "
                "unit never answered it. ",
                StageActivity(form.Stage), PacketOf(form.Stage), steps, steps * kStepSeconds) +
         LeftInStage(form.Stage);
}

// The unit's line is gone when its port cannot even raise DTR any more: the device behind it
// vanished (unplugged, or the far end of the line closed).
bool LineLost(TFormMain& form) {
  TComm* port = form.UpgradePort;
  if (port == nullptr || !port->Connected()) return false;
  try {
    port->SetDTR(true);
  } catch (const Exception&) {
    return true;
  }
  return false;
}

// Under Upgrade.Unattended, before the step's work: ends an upgrade whose line is gone, or
// whose stage has waited for its answer as long as the transfer's watchdog would. True when
// it ended the upgrade.
bool GaveUpWaiting(TFormMain& form) {
  if (!form.Upgrade.Unattended || !IsStoppable(form.Stage)) return false;
  if (LineLost(form)) {
    form.Record.Fail(Format("The connection to the unit was lost while %s: its port's device is "
                            "gone. ",
                            StageActivity(form.Stage)) +
                     LeftInStage(form.Stage));
    ReportFailure(form);
    return true;
  }
  if (!RepeatsItsPacket(form) || !engine::CountStalledStep(form.StageWait, form.Stage)) {
    return false;
  }
  form.Record.Fail(UnansweredReason(form));
  ReportFailure(form);
  return true;
}

void FinishUpgrade(TFormMain& form) {
  form.TimerBlinkingText->Enabled = false;
  form.TimerCopyFileProgressCTL->Enabled = false;
  form.StaticTextFrmUpgMessage2->Font->Color = clWindowText;
  form.StaticTextFrmUpgMessage1->Caption = "";
  form.StaticTextFrmUpgMessage2->Caption = "Please reboot your device.";
  form.lblUpgradeStatus->Caption = "Finish!";
  form.SpeedButtonFrmUpgFinish->Enabled = true;
  form.Process.UpgradePercent = 100;
  form.ShowProgress(100);
  form.Stage = StagePing;
}

}  // namespace

void TFormMain::StartUpgrade() {
  if (!DeviceFound) {
    SetPageIndex(0);
    return;
  }
  Record = {};
  ReadBack.Clear();
  StageWait = {0, -1};
  resetAnswerAwaited_ = false;
  closeAwaitsResetAnswer_ = false;
  Receiver.Rx.completesDataPackets = Upgrade.Verify;
  SetPageIndex(2);
  ShowPage();
  if (Process.DeviceMode == DeviceMode::Application) {
    const String sentence = discovery::BootloaderEntrySentence();
    SendToDevice(reinterpret_cast<const std::uint8_t*>(sentence.data()),
                 static_cast<std::int32_t>(sentence.size()));
    Process.DeviceMode = DeviceMode::Bootloader;
  }
  OpenUpgradePort();
  TimerBlinkingText->Enabled = true;
  TimerCopyFileProgressCTL->Enabled = true;
}

void TFormMain::OpenUpgradePort() {
  engine::CloseAndDropPort(UpgradePort);
  // Owned by the application object, like the window; a closed one stays until exit.
  UpgradePort = new TComm(Application);
  UpgradePort->DeviceName = Format("\\\\.\\COM%d", static_cast<int>(DevicePort));
  UpgradePort->BaudRate = br115200;
  UpgradePort->Parity = paNone;
  UpgradePort->DataBits = da8;
  UpgradePort->StopBits = sb10;
  UpgradePort->OnRxChar = Method(this, &TFormMain::UpgradePortRxChar);
  if (UpgradePort->Connected()) return;
  UpgradePort->Open();
  UpgradePort->SetRTS(true);
  UpgradePort->SetDTR(true);
}

void TFormMain::PauseOnLoop(DWORD Ms, std::function<void()> Then) {
  if (pauseTimer_ == nullptr) {
    pauseTimer_ = TObject::Create<TTimer>(this);
    pauseTimer_->Enabled = false;
    pauseTimer_->OnTimer = [this](TObject*) {
      pauseTimer_->Enabled = false;
      if (const auto step = std::exchange(pausedStep_, nullptr)) step();
    };
  }
  pauseTimer_->Enabled = false;
  pausedStep_ = std::move(Then);
  pauseTimer_->Interval = Ms;
  pauseTimer_->Enabled = true;
}

void TFormMain::SendReset() {
  SendCommand(engine::Reset, 0, 0, nullptr);
  resetAnswerAwaited_ = true;
}

void TFormMain::ResetAnswered() {
  resetAnswerAwaited_ = false;
  if (!closeAwaitsResetAnswer_) {
    Stage = StageFinished;
    return;
  }
  closeAwaitsResetAnswer_ = false;
  engine::CloseAndDropPort(UpgradePort);
}

// The finish's last step: the port closes, but not before the unit's answer to Reset has been
// acknowledged (or has not come for a while), so that the unit is not left waiting for its
// acknowledgement when the next program opens the port.
void TFormMain::CloseUpgradePortAfterResetAnswer() {
  if (!resetAnswerAwaited_) {
    engine::CloseAndDropPort(UpgradePort);
    return;
  }
  closeAwaitsResetAnswer_ = true;
  PauseOnLoop(kResetAnswerWaitMs, [this, port = UpgradePort] {
    if (!closeAwaitsResetAnswer_ || UpgradePort != port) return;
    closeAwaitsResetAnswer_ = false;
    engine::CloseAndDropPort(UpgradePort);
  });
}

void TFormMain::TimerCopyFileProgressCTLTimer(TObject*) {
  if (Upgrade.StopRequested && IsStoppable(Stage)) {
    StopOnRequest(*this);
    return;
  }
  if (GaveUpWaiting(*this)) return;
  switch (Stage) {
    case StagePing:
      SendShortPacket(engine::Ping);
      return;
    case StageGetSectorSize:
      SendGetSectorSize(*this);
      return;
    case StageUnlock:
      SendFlashSecurityKey(*this);
      return;
    case StageErase:
      SendErase(*this);
      return;
    case StageWrite:
      SendWriteMemory(*this);
      return;
    case StageTransfer:
      WatchTransfer(*this);
      return;
    case StageVerify:
      StepReadBack(*this);
      return;
    case StageFinished:
      FinishUpgrade(*this);
      CloseUpgradePortAfterResetAnswer();
      return;
    case StageFailed:
      ReportFailure(*this);
      return;
  }
}
