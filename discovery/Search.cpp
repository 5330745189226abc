// Finding the port of the transponder: the present ports of the Ports class that open
// exclusively, probed in ascending order until one answers, one progress step each.
#include "discovery/PortLists.h"
#include "discovery/SearchProgress.h"
#include "wizard/MainForm.h"

void TFormMain::EnumeratePresentPorts() { PresentPorts = discovery::PresentPortNumbers(); }

void TFormMain::FindOpenablePorts() {
  OpenablePorts = discovery::OpenablePortNumbers(
      PresentPorts, [this](const std::string& line) { AdviseOnPort(line); });
}

void TFormMain::IntersectPortLists() {
  CandidatePorts = discovery::IntersectPortLists(PresentPorts, OpenablePorts);
  CandidateCount = CandidatePorts.Count();
}

void TFormMain::SearchDevice() {
  SearchAdvice.clear();
  EnumeratePresentPorts();
  // A front end may name the one port to search.
  if (Upgrade.SearchPort != 0) PresentPorts = discovery::OnlyPort(PresentPorts, Upgrade.SearchPort);
  FindOpenablePorts();
  IntersectPortLists();
  if (CandidateCount == 0) {
    ShowProgress(0);
    return;
  }
  const float step = discovery::ProgressStep(CandidateCount);
  for (std::int32_t port : CandidatePorts) {
    ShowProgress(discovery::NextProgressValue(ProgressBar2->Position, step));
    // Candidates are present ports, which are COM1 to COM255 only.
    if (ProbePort(static_cast<std::uint8_t>(port)) == 0) {
      ShowProgress(100);
      return;
    }
  }
  ShowProgress(0);
  CandidateCount = 0;
}
