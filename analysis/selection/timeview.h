// The Set Selection dialog's time pane: one of six layouts (three time bases by two formats)
// over a TimeRangeEditor. It writes its fields from the range, applies what the user types
// 1500 ms after the last change of a field or when the field loses the focus (the end time of
// a time-of-day layout on focus loss only), and shows and enables its own fields and the
// dialog's controls that depend on the range, touching a control only when its state changes.
//
// The view is a child dialog of the Set Selection dialog, whose controls it reaches by id
// through its parent window; the site is told of every change of start or end. The record
// data is not owned. GUI thread only.
#pragma once

#include <array>
#include <memory>
#include <optional>

#include "analysis/selection/timerange.h"
#include "platform/owl/dialogs/dialog.h"

namespace owl {
class TDateTimePicker;
}

namespace ZELTimeGUI {

class TSSTimeControl;

// The Set Selection dialog as its time view calls it back.
class TimeViewSite {
 public:
  // After an edit that changed the start or the end.
  virtual void TimeViewChanged(bool startChanged, bool endChanged) = 0;
  // An Alt key pressed in the view; true when the site took it.
  virtual bool TimeViewKey(const MSG &msg) = 0;

 protected:
  ~TimeViewSite() = default;
};

class TimeView : public owl::TDialog {
 public:
  static constexpr UINT kFieldDelay = 1500;  // ms from a field's last change to its apply

  TimeView(owl::TWindow *parent, const char16_t *templateName, Mode mode, bool seconds,
           bool clock, IRecordData *data, TimeViewSite *site);
  ~TimeView() override;

  // Range, lock and data, set directly by the dialog.
  TimeRangeEditor editor;

  Mode GetMode() const { return editor.mode; }
  bool Seconds() const { return editor.seconds; }

  // Writes every field from the range except the one of control number leave (0: none),
  // then the control states and the dialog's "Active point" and "Locked" boxes.
  void RefreshFields(int leave = 0);
  void Normalise() { editor.Normalise(); }
  void SetActivePoint(bool on);
  void MoveStart(LONGLONG step);
  void MoveEnd(LONGLONG step);
  // Applies a group from the fields (field: the control number whose timer fired, 0 none).
  void ApplyGroup(Group group, int field);

  // The window of a control number (1 to 21): the view's own or the dialog's; null when the
  // layout lacks it.
  HWND ControlWindow(int number) const;
  // The time field of a group (start, end or duration time), for the dialog's Alt keys.
  HWND TimeField(Group group) const;
  // What the fields hold now, as typed.
  Fields Typed() const;

 protected:
  void SetupWindow() override;
  bool PreProcessMsg(MSG &msg) override;
  void EvTimer(owl::uint id) override;
  owl::TResult EvCommand(owl::uint id, HWND control, owl::uint code) override;
  owl::TResult EvNotify(owl::uint id, owl::TNotify &info) override;

 private:
  TSSTimeControl *Edit(int number) const;
  void FieldChanged(int number);
  void FieldLeft(int number);
  void Report(const TimeRangeEditor::Applied &applied);
  void ApplyStates();

  TimeViewSite *m_site;
  bool m_busy = false;
  // Control number -> its time-entry control (block, days and time fields).
  std::array<TSSTimeControl *, 11> m_edits{};
  owl::TDateTimePicker *m_startDate = nullptr;
  owl::TDateTimePicker *m_endDate = nullptr;
  std::array<std::optional<ControlState>, kControlCount + 1> m_last{};

  DECLARE_RESPONSE_TABLE(TimeView);
};

}  // namespace ZELTimeGUI
