#include "platform/vcl/terminal/TerminalBackend.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/terminal/TerminalPeers.h"
#include "platform/win32/WinUser.h"

namespace {

struct TBoxButtons {
  std::vector<String> Names;
  std::vector<int> Results;
  int Unchosen;  // the answer of a box closed without a choice
};

TBoxButtons ButtonsOf(UINT type) {
  switch (type) {
    case MB_OK:
      return {{"OK"}, {IDOK}, IDOK};
    case MB_OKCANCEL:
      return {{"OK", "Cancel"}, {IDOK, IDCANCEL}, IDCANCEL};
    case MB_YESNO:
      return {{"Yes", "No"}, {IDYES, IDNO}, IDNO};
    default:
      throw EInvalidOperation(Format("Message box type %u is not supported", type));
  }
}

String Lowered(const String& text) {
  String lowered = text;
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowered;
}

String Trimmed(const String& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == String::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

String ChoiceList(const std::vector<String>& choices) {
  String list;
  for (const String& choice : choices) list += (list.empty() ? "[" : "/") + choice;
  return list + "]";
}

}  // namespace

TTerminalBackend::TTerminalBackend(TTerminalOptions Options)
    : options_(Options),
      screen_(Options.OutputFd, Options.Redraw),
      input_(Options.InputFd),
      inputIsTerminal_(::isatty(Options.InputFd) == 1),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      timers_([](unsigned interval) { return std::chrono::milliseconds(interval); }) {
  if (wake_.get() < 0) throw EOutOfResources(Format("Cannot make the loop's wake-up (errno %d)", errno));
}

TTerminalBackend::~TTerminalBackend() = default;

void TTerminalBackend::Run() {
  while (!quit_) {
    ServeRound();
    if (quit_) break;
    WaitForWork(false);
  }
  quit_ = false;
}

void TTerminalBackend::Post(std::function<void()> Call) {
  if (!posted_.Push(std::move(Call))) return;
  const std::uint64_t one = 1;
  // The counter only overflows after 2^64 - 1 posts that nobody served.
  [[maybe_unused]] const ssize_t written = ::write(wake_.get(), &one, sizeof one);
}

TBackend::TTimerId TTerminalBackend::StartTimer(unsigned Interval, std::function<void()> Tick) {
  return timers_.Start(Interval, std::move(Tick));
}

int TTerminalBackend::ShowBox(const TMessageBoxRequest& Box) {
  const TBoxButtons buttons = ButtonsOf(Box.Flags & MB_TYPEMASK);
  screen_.WriteLine("--- " + Box.Caption + " ---");
  screen_.WriteLine(Box.Text);
  const int chosen = Ask("", buttons.Names);
  return chosen < 0 ? buttons.Unchosen : buttons.Results[static_cast<std::size_t>(chosen)];
}

bool TTerminalBackend::ShellOpen(const String& Document) {
  screen_.WriteLine("Open in your web browser: " + Document);
  return true;
}

std::unique_ptr<TControlPeer> TTerminalBackend::CreatePeer(TControl& Control) {
  auto listener = [this]() -> const TChangeListener& { return OnChange; };
  if (auto* bar = dynamic_cast<TProgressBar*>(&Control)) {
    return std::make_unique<TTerminalProgressBarPeer>(*bar, screen_, listener);
  }
  return std::make_unique<TTerminalPeer>(Control, listener);
}

TFrameExtents TTerminalBackend::FrameExtents(const TForm& Form) const {
  return StandardFrameExtents(Form.BorderStyle);
}

int TTerminalBackend::Ask(const String& Question, const std::vector<String>& Choices) {
  const String prompt = (Question.empty() ? "" : Question + " ") + ChoiceList(Choices) + " ";
  if (options_.AssumeYes) {
    screen_.WritePrompt(prompt);
    screen_.AnswerPrompt(Choices.front());
    return 0;
  }
  screen_.WritePrompt(prompt);
  unsigned mine = ++promptsWritten_;
  for (;;) {
    if (const std::optional<String> line = input_.NextLine()) {
      screen_.AnswerPrompt(inputIsTerminal_ ? "" : *line);
      if (const std::optional<int> chosen = Match(*line, Choices)) return *chosen;
      screen_.WriteLine("Please answer " + ChoiceList(Choices) + ".");
      screen_.WritePrompt(prompt);
      mine = ++promptsWritten_;
      continue;
    }
    if (input_.Ended()) {
      screen_.AnswerPrompt("(no answer: the input has ended)");
      return -1;
    }
    ServeRound();
    // A box opened and answered meanwhile took the prompt line: ask again below it.
    if (promptsWritten_ != mine) {
      screen_.WritePrompt(prompt);
      mine = ++promptsWritten_;
    }
    WaitForWork(true);
  }
}

std::optional<int> TTerminalBackend::Match(const String& line, const std::vector<String>& choices) const {
  const String answer = Lowered(Trimmed(line));
  if (answer.empty() && choices.size() == 1) return 0;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    const String choice = Lowered(choices[i]);
    if (answer == choice || (answer.size() == 1 && answer[0] == choice[0])) return static_cast<int>(i);
  }
  return std::nullopt;
}

void TTerminalBackend::ServeRound() {
  std::uint64_t signalled = 0;
  [[maybe_unused]] const ssize_t drained = ::read(wake_.get(), &signalled, sizeof signalled);
  posted_.ServeRound();
  timers_.FireDue();
}

void TTerminalBackend::WaitForWork(bool watchInput) {
  if (!posted_.Empty()) return;
  int timeoutMs = -1;
  if (const auto next = timers_.NextDue(); next != vcl::detail::TLoopTimers::TClock::time_point::max()) {
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
        next - vcl::detail::TLoopTimers::TClock::now());
    timeoutMs = static_cast<int>(std::clamp<std::int64_t>(wait.count(), 0, 60'000));
  }
  pollfd fds[2] = {{wake_.get(), POLLIN, 0}, {input_.Fd(), POLLIN, 0}};
  const nfds_t count = watchInput ? 2 : 1;
  const int ready = ::poll(fds, count, timeoutMs);
  if (ready > 0 && watchInput && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
    input_.ReadAvailable();
  }
}
