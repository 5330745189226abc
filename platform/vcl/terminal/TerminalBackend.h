// The class library on a text terminal: a message loop on the calling thread that waits for
// posted calls, timers and typed lines at once; message boxes written as text with their buttons
// and answered at the prompt; a progress bar drawn as a terminal bar; and, for every other
// control, a peer that tells the program which property changed, so that a front end can write
// the texts it cares about. Nothing is drawn on its own beyond the bar: what a window shows on a
// terminal is the front end's choice.
//
// With AssumeYes every box and every question takes its first answer (OK, Yes) without waiting,
// for unattended runs. When the input ends, an open box gets the answer of closing it (Cancel,
// No, or OK when it has only OK) and a question gets none.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/vcl/Backend.h"
#include "platform/vcl/BackendLoop.h"
#include "platform/vcl/terminal/LineInput.h"
#include "platform/vcl/terminal/TerminalScreen.h"
#include "platform/win32/posix/UniqueFd.h"

struct TTerminalOptions {
  int InputFd = 0;
  int OutputFd = 1;
  bool AssumeYes = false;
  // The progress bar redrawn in place; without it, when the output is a terminal.
  std::optional<bool> Redraw;
};

class TTerminalBackend : public TBackend {
 public:
  // Told of every property change of a control that has a terminal peer.
  using TChangeListener = std::function<void(TControl& Control, std::string_view Property)>;

  explicit TTerminalBackend(TTerminalOptions Options = {});
  ~TTerminalBackend() override;

  void Run() override;
  void Quit() override { quit_ = true; }
  void ProcessMessages() override { ServeRound(); }
  void Post(std::function<void()> Call) override;
  TTimerId StartTimer(unsigned Interval, std::function<void()> Tick) override;
  void StopTimer(TTimerId Id) override { timers_.Stop(Id); }
  // Writes the caption and the text, then asks for one of the box's buttons. EInvalidOperation
  // for button sets other than MB_OK, MB_OKCANCEL and MB_YESNO.
  int ShowBox(const TMessageBoxRequest& Box) override;
  // A terminal opens no browser: writes the address for the user to open.
  bool ShellOpen(const String& Document) override;
  void SetTitle(const String& Title) override { title_ = Title; }
  std::unique_ptr<TControlPeer> CreatePeer(TControl& Control) override;
  TFrameExtents FrameExtents(const TForm& Form) const override;

  // Writes Question and serves the loop until the user types one of Choices (the word or its
  // first letter, in any case); a line that is neither is asked again. Gives the choice's index,
  // 0 at once with AssumeYes, or -1 when the input ended first.
  int Ask(const String& Question, const std::vector<String>& Choices);

  TTerminalScreen& Screen() noexcept { return screen_; }
  const String& TaskBarTitle() const noexcept { return title_; }
  bool AssumesYes() const noexcept { return options_.AssumeYes; }

  TChangeListener OnChange;

 private:
  void ServeRound();
  // Sleeps until a call is posted, a timer is due or (when `watchInput`) a line may be read.
  void WaitForWork(bool watchInput);
  std::optional<int> Match(const String& line, const std::vector<String>& choices) const;

  TTerminalOptions options_;
  TTerminalScreen screen_;
  TLineInput input_;
  bool inputIsTerminal_;
  win32::posix::UniqueFd wake_;  // an eventfd that Post signals

  vcl::detail::TPostedCalls posted_;
  vcl::detail::TLoopTimers timers_;
  bool quit_ = false;
  unsigned promptsWritten_ = 0;  // tells a waiting question that a nested one covered it
  String title_;
};
