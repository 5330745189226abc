// The main window's packet receiver over arbitrary bytes, in arbitrary pieces, in every stage,
// with and without the read-back of the flash (whose data packets from the unit are compared
// with a kept image): the parser never runs past its frame, the ring is empty after every call,
// the stage stays a stage, every log line is a packet's line, the read-back's share stays within
// 0 to 100 %, and how the bytes were split changes nothing (the stage, the sector size, the log,
// the boxes shown, the pauses made and the read-back's result, reason and share).
//
// The window has no port and no package, so that no image is loaded and nothing is written
// anywhere. Building and freeing a window (its form resource above all) took nearly all of an
// input's time, so one window serves the whole run: before each input it gets the state
// objects that ReceiveBytes works on fresh, as a newly built window has them. Every kFreshCheckInterval-th input is also run on a newly
// built window and must come out the same, which shows that the reset misses nothing.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/BootPacket.h"
#include "engine/ByteRing.h"
#include "fuzz/FuzzCheck.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/headless/HeadlessBackend.h"
#include "platform/win32/WinUser.h"
#include "wizard/MainForm.h"

namespace {

constexpr UpgradeStage kStages[] = {StagePing,     StageGetSectorSize, StageUnlock,
                                    StageErase,    StageWrite,         StageTransfer,
                                    StageFinished, StageFailed,        StageVerify};

// The image that the read-back compares with: 100 bytes, i * 7 + 3.
constexpr std::int32_t kKeptImageSize = 100;

std::unique_ptr<std::uint8_t[]> KeptImage() {
  auto image = std::make_unique<std::uint8_t[]>(kKeptImageSize);
  for (std::int32_t i = 0; i < kKeptImageSize; ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return image;
}

constexpr unsigned kFreshCheckInterval = 4096;

bool IsStage(UpgradeStage stage) {
  for (UpgradeStage known : kStages) {
    if (stage == known) return true;
  }
  return false;
}

// What the receiver did that the window does not keep: its boxes and its pauses.
struct SideEffects {
  std::vector<String> boxes;
  std::vector<unsigned> pausesMs;
};

SideEffects* currentEffects = nullptr;

}  // namespace

#ifndef _WIN32
static_assert(std::is_same_v<DWORD, unsigned int>, "_Z5Sleepj is Sleep(unsigned int)");
// The link gives the receiver this instead of the platform's Sleep (fuzz/CMakeLists.txt): the
// 100 ms pause before the final reset would otherwise cost each input that ends a transfer
// more than a thousand inputs do. The pause is recorded, not made.
extern "C" void __wrap__Z5Sleepj(DWORD milliseconds) {
  if (currentEffects != nullptr) currentEffects->pausesMs.push_back(milliseconds);
}
#endif

namespace {

// Boxes are recorded for the input at hand and answered at once; the headless backend would
// keep every box of the whole run.
class RecordingBackend : public THeadlessBackend {
 public:
  int ShowBox(const TMessageBoxRequest& Box) override {
    FUZZ_CHECK((Box.Flags & MB_TYPEMASK) == MB_OK);
    if (currentEffects != nullptr) currentEffects->boxes.push_back(Box.Text);
    return IDOK;
  }
};

// A program folder without a package: the window is built with Start disabled.
const std::string& EmptyProgramFolder() {
  static const std::string folder = [] {
    const auto path = std::filesystem::temp_directory_path() / "kit-fuzz-receive-bytes";
    std::filesystem::create_directories(path);
    return path.string() + "/";
  }();
  return folder;
}

struct Outcome {
  UpgradeStage stage;
  std::int32_t sectorSize;
  std::vector<String> log;
  std::vector<String> boxes;
  std::vector<unsigned> pausesMs;
  engine::ReadBackResult readBack;
  std::string readBackProblem;
  std::int32_t readBackPercent;
  bool operator==(const Outcome&) const = default;
};

// One window of the program's application; freed with the object.
class Window {
 public:
  explicit Window(TApplication& app)
      : form_(TObject::Create<TFormMain>(&app, EmptyProgramFolder())) {}
  ~Window() { delete form_; }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // The receiver's state as a newly built window has it, in `stage`; with `verify` the upgrade
  // reads the flash back, and in StageVerify the read-back has begun.
  void Start(UpgradeStage stage, bool verify) {
    form_->Receiver = engine::ReceiverState{};
    engine::RingInit(form_->Receiver.RxRing, engine::kRxRingCapacity,
                     form_->Receiver.RxRingStorage.data());
    form_->Upgrade.Verify = verify;
    form_->Receiver.Rx.completesDataPackets = verify;
    form_->ReadBack.Clear();
    form_->Record = engine::UpgradeRecord{};
    if (verify) form_->ReadBack.Keep(KeptImage(), kKeptImageSize, engine::kImageFlashAddress);
    if (stage == StageVerify) form_->ReadBack.Begin();
    form_->Transfer = engine::ImageTransfer{};
    form_->RxResetRequest = false;
    form_->SectorSize = 0;
    form_->Memo1->Lines->Clear();
    form_->Stage = stage;
    effects_ = {};
    currentEffects = &effects_;
  }

  void Receive(const std::uint8_t* bytes, std::size_t count) {
    const int before = form_->Memo1->Lines->Count;
    form_->ReceiveBytes(bytes, static_cast<std::uint32_t>(count));
    const auto& parser = form_->Receiver.Rx;
    FUZZ_CHECK(engine::RingEmpty(form_->Receiver.RxRing));
    FUZZ_CHECK(parser.state != engine::RxState::Complete);
    FUZZ_CHECK(parser.count >= 0 && parser.count <= engine::kRxCollectLimit);
    FUZZ_CHECK(IsStage(form_->Stage));
    FUZZ_CHECK(form_->UpgradePort == nullptr);
    FUZZ_CHECK(form_->ReadBack.Percent() >= 0 && form_->ReadBack.Percent() <= 100);
    for (int i = before; i < form_->Memo1->Lines->Count; ++i) {
      const String line = form_->Memo1->Lines->Strings(i);
      FUZZ_CHECK(line.rfind("5A, A", 0) == 0 || line.rfind("Tx=,5A,A4,", 0) == 0);
    }
  }

  // What the input did. The log is emptied, so that what an input allocates is freed within it
  // (libFuzzer looks for a leak wherever an input leaves more allocations than it found).
  Outcome Finish() {
    currentEffects = nullptr;
    Outcome outcome{form_->Stage,
                    form_->SectorSize,
                    {},
                    std::move(effects_.boxes),
                    std::move(effects_.pausesMs),
                    form_->ReadBack.Result(),
                    form_->ReadBack.Problem(),
                    form_->ReadBack.Percent()};
    for (int i = 0; i < form_->Memo1->Lines->Count; ++i) {
      outcome.log.push_back(form_->Memo1->Lines->Strings(i));
    }
    form_->Memo1->Lines->Clear();
    effects_ = {};
    return outcome;
  }

 private:
  TFormMain* form_;
  SideEffects effects_;
};

// The application and the window of the whole run.
struct Program {
  TApplication app{std::make_unique<RecordingBackend>()};
  Window window{app};
};

Outcome InOnePiece(Window& window, UpgradeStage stage, bool verify, const std::uint8_t* stream,
                   std::size_t length) {
  window.Start(stage, verify);
  window.Receive(stream, length);
  return window.Finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte picks the stage, the second seeds the piece sizes and, when it is even, has
  // the upgrade read the flash back (as StageVerify always does); the rest is the stream.
  const UpgradeStage stage = kStages[data[0] % std::size(kStages)];
  const bool verify = stage == StageVerify || (data[1] & 1u) == 0;
  std::uint32_t seed = data[1] | 1u;
  const std::uint8_t* stream = data + 2;
  const std::size_t length = size - 2;

  static Program program;
  static unsigned inputs = 0;
  Window& window = program.window;
  const Outcome whole = InOnePiece(window, stage, verify, stream, length);
  if (inputs++ % kFreshCheckInterval == 0) {
    Window fresh(program.app);
    FUZZ_CHECK(InOnePiece(fresh, stage, verify, stream, length) == whole);
  }

  window.Start(stage, verify);
  for (std::size_t at = 0; at < length;) {
    seed = seed * 1103515245u + 12345u;
    std::size_t count = 1 + (seed >> 16) % 64;
    if (count > length - at) count = length - at;
    window.Receive(stream + at, count);
    at += count;
  }
  FUZZ_CHECK(window.Finish() == whole);
  return 0;
}
