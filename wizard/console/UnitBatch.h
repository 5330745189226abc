// Units upgraded at the same time: one main window per unit (a fresh window is a fresh program
// state), all of them on the application's one loop; more may join while others run.
//
// The windows work as the upgrader's window does, with these options switched on for each: it
// searches only its own port and takes the answer that the batch's search already got there (the
// ports are probed once, all at the same time); its pauses wait on the loop instead of blocking
// it, so that no window holds back the others; it runs unattended (a lost line or a stage that
// gets no answer ends its upgrade); with Verify it reads its flash back before Reset.
// The batch presses each window's buttons, watches each upgrade from the loop, asks every
// upgraded unit for its new version on a thread of its own, and says when each unit is done.
//
// Boxes: the code of one window runs at a time on the loop, so the batch knows whose box the
// backend is asked to show (ShowBox); a box never waits for an answer, so that it holds back
// neither its own unit's end nor any other unit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/vcl/Backend.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "wizard/MainForm.h"
#include "wizard/PackageFolder.h"
#include "wizard/console/BackgroundWork.h"
#include "wizard/console/PortSurvey.h"
#include "wizard/console/UnitRecord.h"

class TUnitBatch {
 public:
  struct TUnit {
    enum class TStep { Ready, Upgrading, AskingVersion, Done };
    TUnitRecord Record;
    // The application owns it; none once the unit is done, with FreeDoneWindows.
    TFormMain* Form = nullptr;
    TStep Step = TStep::Ready;
    String LastBox;  // the text of the last box it showed
  };

  struct TEvents {
    // A unit's stage or a share changed (looked at every 100 ms of the loop's timers).
    std::function<void(const TUnit& Unit)> Progress;
    // A look at every unit is over, and something changed.
    std::function<void()> Looked;
    // A box that a window showed; Unit is null for a box that no window's code raised.
    std::function<void(const TUnit* Unit, const TMessageBoxRequest& Box)> Box;
    // The unit's run is over and its record complete.
    std::function<void(const TUnit& Unit)> Done;
  };

  TUnitBatch(TApplication& Application, TEvents Events);
  TUnitBatch(const TUnitBatch&) = delete;
  TUnitBatch& operator=(const TUnitBatch&) = delete;
  // Waits for the version queries still running.
  ~TUnitBatch() = default;

  // Builds a window for the unit on the application and presses its Start: it shows the
  // Firmware Version page, or the unit ends as not found when its port is no longer there.
  TUnit& Add(const TKitFolders& Folders, bool Verify, const TFoundUnit& Unit);
  // Add for each unit.
  void Prepare(const TKitFolders& Folders, bool Verify, const std::vector<TFoundUnit>& Units);
  // Presses Yes on every window that shows the Firmware Version page.
  void Begin();
  // Presses Yes on the unit's window, if it shows the Firmware Version page.
  void Begin(TUnit& Unit);
  // Presses No on every such window: those units end declined.
  void Decline();
  // Every running upgrade stops at its next step; units not begun end stopped.
  void StopAll();

  // A window goes as soon as its unit is done (its record is complete by then): a production
  // line that runs all day keeps only the windows of the units on its ports.
  bool FreeDoneWindows = false;

  bool Upgrading() const;
  // Every unit's run is over (also when there is none).
  bool Done() const;
  const std::vector<std::unique_ptr<TUnit>>& Units() const noexcept { return units_; }

  // The box the backend was asked to show, for the unit whose window's code runs now; the
  // answer is the box's first button, at once.
  int ShowBox(const TMessageBoxRequest& Box);

  // What the unit's progress line shows: the share of the image written, the share read back
  // (both 0 to 100), and what it does now.
  static std::int32_t PercentOf(const TUnit& Unit);
  static std::int32_t ReadBackPercentOf(const TUnit& Unit);
  static String ActivityOf(const TUnit& Unit);

 private:
  class TCurrent;

  void Build(TUnit& unit, const TFoundUnit& found, const TKitFolders& folders, bool verify);
  void BeginReady(TUnit& unit);
  void Press(TUnit& unit, TControl* button);
  void WatchPort(TUnit& unit);
  void Look();
  void Finish(TUnit& unit, TUnitOutcome outcome);
  void AskVersion(TUnit& unit);
  void End(TUnit& unit);

  TApplication& application_;
  TEvents events_;
  std::vector<std::unique_ptr<TUnit>> units_;
  // What Progress last reported, per unit: the shares written and read back, the activity.
  std::vector<std::tuple<std::int32_t, std::int32_t, String>> shown_;
  TUnit* current_ = nullptr;
  std::unique_ptr<TTimer> looker_;
  TBackgroundWork queries_;
  // Lets a query's answer that is still queued see that the batch is gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
