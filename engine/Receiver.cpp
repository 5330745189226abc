// The packet receiver: the unit's bytes become packets, and each complete packet gets its
// reaction and its log line, in the order in which the packets arrived.
#include <algorithm>
#include <array>
#include <span>

#include "comm/Comm.h"
#include "engine/BootPacket.h"
#include "engine/FrameAssembler.h"
#include "engine/ImageTransfer.h"
#include "engine/PacketLog.h"
#include "engine/Response.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32/Events.h"
#include "wizard/MainForm.h"

namespace {

using Response = std::span<const std::uint8_t>;

constexpr DWORD kResetDelayMs = 100;

// The bootloader's status for a command that its flash security forbids: the key it was sent
// at the unlock was not its own.
constexpr std::uint32_t kStatusSecurityViolation = 10001;

// After a security status at the unlock or the erase: the log pane says what to look at.
void NoteSecurityRefusal(TFormMain& form, const char* refused) {
  form.Memo1->Lines->Add(Format("The unit refused %s (status %u): the flash security key in %s "
                                "may not be the unit's.",
                                refused, kStatusSecurityViolation, kSettingsFileName));
}

bool IsUpgradeRunning(UpgradeStage stage) {
  return (stage >= StageGetSectorSize && stage <= StageTransfer) || stage == StageVerify;
}

void Fail(TFormMain& form, const String& reason) {
  form.Record.Fail(reason);
  if (form.Stage == StageVerify) form.ReadBack.Fail(reason);
  form.Stage = StageFailed;
}

// The Reset that ends the upgrade, 100 ms after the unit's last answer.
void SendResetAfterPause(TFormMain& form) {
  if (form.Upgrade.PausesOnLoop) {
    // The stage moves on only with the Reset, so that no step can finish the upgrade before
    // the Reset has gone out; a failure or a stop meanwhile cancels it.
    form.PauseOnLoop(kResetDelayMs, [&form, stage = form.Stage] {
      if (form.Stage != stage) return;
      form.Stage = StageFinished;
      form.SendReset();
    });
    return;
  }
  form.Stage = StageFinished;
  Sleep(kResetDelayMs);
  form.SendReset();
}

// The image is written: its read-back follows at the next step (ReadMemory), before Reset. The
// bar shows the share written, all of it; the read-back's share is its own.
void BeginReadBack(TFormMain& form) {
  form.Stage = StageVerify;
  form.ReadBack.Begin();
  form.lblUpgradeStatus->Caption = "Verifying ...";
  form.ShowProgress(100);
}

void ReactToWriteMemoryResponse(TFormMain& form, Response response) {
  const bool running = form.Stage == StageWrite || form.Stage == StageTransfer;
  if (!running) return;
  // A write that the unit refused must not go on into the transfer or end in "Finish!".
  if (const std::uint32_t status = engine::StatusOf(response); status != 0) {
    Fail(form, Format(form.Stage == StageWrite ? "The unit refused the write (status %u)."
                                               : "The unit reported a failed write (status %u).",
                      status));
    return;
  }
  if (form.Stage == StageWrite) {
    form.Stage = StageTransfer;
    form.Record.DataPhaseStart = engine::UpgradeRecord::Clock::now();
    form.StreamImage(engine::StreamStart);
    return;
  }
  // A WriteMemory that went out again while the unit was still busy (a long erase) is answered
  // before any data: only the answer after the last data packet ends the transfer, or the
  // upgrade would finish with the image unwritten.
  if (form.Transfer.ImagePosition < form.ImageSize) return;
  form.Record.DataPhaseEnd = engine::UpgradeRecord::Clock::now();
  if (form.Upgrade.Verify) {
    BeginReadBack(form);
    return;
  }
  SendResetAfterPause(form);
}

void ReactToReadBackAnswer(TFormMain& form, Response response) {
  if (form.Stage != StageVerify) return;
  if (!form.ReadBack.Answer(engine::StatusOf(response), engine::Parameter2Of(response))) {
    Fail(form, form.ReadBack.Problem());
  }
}

void ReactToReadBackEnd(TFormMain& form, Response response) {
  if (form.Stage != StageVerify) return;
  switch (form.ReadBack.Finish(engine::StatusOf(response))) {
    case engine::ReadBackEnd::Passed:
      SendResetAfterPause(form);
      return;
    case engine::ReadBackEnd::Failed:
      Fail(form, form.ReadBack.Problem());
      return;
    case engine::ReadBackEnd::Again:
      // The next step asks for the read-back again.
      return;
  }
}

// One packet of the read-back: answered like every framed packet the unit sends, and compared.
void ReactToReadBackData(TFormMain& form, const engine::RxPacket& packet) {
  if (form.Stage != StageVerify) return;
  if (!packet.crc_ok) {
    form.SendShortPacket(engine::Nak);
    return;
  }
  form.SendShortPacket(engine::Ack);
  form.ReadBack.Take(engine::DataPayloadOf(packet.bytes));
}

void ReactToGenericResponse(TFormMain& form, Response response) {
  switch (engine::AnsweredCommandOf(response)) {
    case engine::FlashEraseRegion: {
      const std::uint32_t status = engine::StatusOf(response);
      if (status == 0) {
        form.Stage = StageWrite;
        return;
      }
      String reason = Format("The unit could not erase the flash (status %u).", status);
      if (status == kStatusSecurityViolation) {
        NoteSecurityRefusal(form, "the erase of its secured flash");
        reason += Format(" The flash security key in %s may not be the unit's.", kSettingsFileName);
      }
      Fail(form, reason);
      Application->MessageBox("Flash Range Invalid", "Exit!", MB_OK);
      return;
    }
    case engine::WriteMemory:
      ReactToWriteMemoryResponse(form, response);
      return;
    case engine::ReadMemory:
      ReactToReadBackEnd(form, response);
      return;
    case engine::FlashSecurityDisable:
      // The erase goes on whatever the status; it fails too on a flash that stayed locked.
      if (engine::StatusOf(response) == kStatusSecurityViolation) {
        NoteSecurityRefusal(form, "the flash security key");
      }
      form.Stage = StageErase;
      return;
    case engine::Reset:
      form.ResetAnswered();
      return;
    default:
      return;
  }
}

void ReactToResponse(TFormMain& form, const engine::RxPacket& packet) {
  // A damaged response is refused as the bootloader refuses a damaged packet, and sent again.
  if (!packet.crc_ok) {
    form.SendShortPacket(engine::Nak);
    return;
  }
  form.SendShortPacket(engine::Ack);
  switch (engine::TagOf(packet.bytes)) {
    case engine::GenericResponse:
      ReactToGenericResponse(form, packet.bytes);
      return;
    case engine::GetPropertyResponse:
      form.SectorSize = static_cast<std::int32_t>(engine::Parameter2Of(packet.bytes));
      form.Stage = StageUnlock;
      return;
    case engine::ReadMemoryResponse:
      ReactToReadBackAnswer(form, packet.bytes);
      return;
    default:
      return;
  }
}

void ReactToPacket(TFormMain& form, const engine::RxPacket& packet) {
  switch (packet.type) {
    case engine::Ack:
      if (form.Stage == StageTransfer) form.StreamImage(engine::StreamNext);
      return;
    case engine::Nak:
      if (IsUpgradeRunning(form.Stage)) {
        Fail(form, Format("The unit refused a packet (Nak) while %s.", StageActivity(form.Stage)));
      }
      return;
    case engine::AckAbort:
      if (form.Stage == StageTransfer) form.StreamImage(engine::StreamResend);
      return;
    case engine::PingResponse:
      if (packet.crc_ok) form.Stage = StageGetSectorSize;
      return;
    case engine::Command:
      ReactToResponse(form, packet);
      return;
    case engine::Data:
      ReactToReadBackData(form, packet);
      return;
    default:
      return;
  }
}

// Handles every packet that the ring completes, leaving the ring empty.
void HandleCompletePackets(TFormMain& form) {
  auto& receiver = form.Receiver;
  while (const auto packet = engine::NextRxPacket(receiver.RxRing, receiver.Rx)) {
    ReactToPacket(form, *packet);
    form.Memo1->Lines->Add(engine::FormatRxLine(packet->bytes));
  }
}

}  // namespace

void TFormMain::UpgradePortRxChar(TObject*, DWORD Count) {
  std::array<std::uint8_t, engine::kRxReadPortion> area;
  DWORD remaining = Count;
  // A reaction may end the upgrade and drop the port, so it is looked at before every read.
  while (remaining > 0 && UpgradePort != nullptr) {
    const int wanted = static_cast<int>(std::min<DWORD>(remaining, engine::kRxReadPortion));
    const int got = UpgradePort->Read(area.data(), wanted);
    if (got <= 0) return;
    ReceiveBytes(area.data(), static_cast<std::uint32_t>(got));
    if (got < wanted) return;
    remaining -= static_cast<DWORD>(got);
  }
}

void TFormMain::ReceiveBytes(const std::uint8_t* Bytes, std::uint32_t Count) {
  if (RxResetRequest) {
    engine::ResetRxParser(Receiver.Rx);
    RxResetRequest = false;
  }
  // In portions that always fit the ring, which each pass empties: no byte is dropped.
  for (std::uint32_t done = 0; done < Count;) {
    const std::uint32_t portion = std::min(Count - done, engine::kRxReadPortion);
    for (std::uint32_t i = 0; i < portion; ++i) engine::RingPut(Receiver.RxRing, Bytes[done + i]);
    done += portion;
    HandleCompletePackets(*this);
  }
}
