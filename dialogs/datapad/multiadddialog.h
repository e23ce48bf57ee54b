// "Multiple Add to Data Pad" (caption "Repeat Select Every" in its macro use): edits a
// RepeatSelectData record, how a series of selections is found in a document and what part
// of the document is stepped through. One of four pages (time, comment, event marker, Vimbe
// pages) edits its part of a working copy; the caller's record changes only when OK
// succeeds. GUI thread only.
#pragma once

#include <memory>

#include "controls/edits/errorprovider.h"
#include "controls/edits/timearound.h"
#include "controls/edits/timeunits.h"
#include "controls/edits/typedcombo.h"
#include "controls/ui/bmptxtbutton.h"
#include "controls/ui/dialogbase.h"
#include "messages/selection/repeatselect.h"
#include "platform/owl/controls/control.h"
#include "platform/owl/gdi/gdiobjec.h"
#include "platform/owl/controls/listbox.h"
#include "trevodoccore/autotrevodoc.h"

namespace Trevo {

// A page of the dialog: built from the working record, it writes its values back in CanClose.
class RepeatSelectPage : public ZEL::DialogBase {
 public:
  RepeatSelectPage(owl::TWindow *parent, owl::TResId resId, IAutoTrevoDoc *document,
                   RepeatSelectData &record);

 protected:
  RepeatSelectData &data;
  IAutoTrevoDoc *document;
};

class TimePage : public RepeatSelectPage {
 public:
  TimePage(owl::TWindow *parent, IAutoTrevoDoc *document, RepeatSelectData &record);
  ~TimePage() override;
  bool CanClose() override;
  // False when a time is bad or the select time is longer than a checked every time.
  bool Validate();

  ZELTimeUnitCtrl::TimeUnitsCtrl *SelectUnits() const { return selectUnits; }
  ZELTimeUnitCtrl::TimeUnitsCtrl *EveryUnits() const { return everyUnits; }
  ZELControls::ErrorProvider *StepMark() const { return stepMark; }

 protected:
  void SetupWindow() override;
  owl::TResult EvNotify(uint id, owl::TNotify &info) override;
  void EveryClicked();

 private:
  // Whether the step mark stayed hidden; every: validate the every time.
  bool CheckStep(bool every);

  bool ready = false;
  ZELTimeUnitCtrl::TimeValue selectTime;
  ZELTimeUnitCtrl::TimeValue everyTime;
  ZELTimeUnitCtrl::TimeUnitsCtrl *selectUnits;
  ZELTimeUnitCtrl::TimeUnitsCtrl *everyUnits;
  TwoStateCheckBox *everyBox;
  ZELControls::ErrorProvider *stepMark;
  TwoStateCheckBox *allowBox;
  owl::TStatic *selectLabel;

  DECLARE_RESPONSE_TABLE(TimePage);
};

// What the comment and the marker pages share: a channel list, a choice of at the item, for
// a time placed around it or up to the next item, and the for time.
class ItemPage : public RepeatSelectPage {
 public:
  struct Ids {
    int channels, at, forButton, forEdit, forUnits, forMark, placement, next;
  };
  ItemPage(owl::TWindow *parent, owl::TResId resId, IAutoTrevoDoc *document,
           RepeatSelectData &record, const Ids &ids, LONG &channel, LONG &select,
           MultiAddCondition &forTime, LONG &placement);
  ~ItemPage() override;
  bool CanClose() override;

  ZELTimeUnitCtrl::TimeUnitsCtrl *ForUnits() const { return forUnits; }
  // 1 when the page selects for a time.
  LONG Select() const { return select; }

 protected:
  void SetupWindow() override;
  void SelectAtItemClicked();
  void SelectForClicked();
  void SelectToNextClicked();
  // The next-item edit, null on the marker page.
  virtual owl::TWindow *NextEdit() { return nullptr; }
  // The comment page's texts: set-up after the channel list and at its end; CanClose
  // before the for time and at its end.
  virtual void AfterChannels() {}
  virtual void AfterChoices() {}
  virtual void BeforeForTime() {}
  virtual void AfterCanClose() {}

 private:
  void Choose(int button, LONG value);

  Ids ids;
  LONG &channel;
  LONG &select;
  MultiAddCondition &forRecord;
  LONG &placementRecord;
  ZELTimeUnitCtrl::TimeValue forTime;
  ZELTimeUnitCtrl::TimeUnitsCtrl *forUnits;
  owl::TComboBox *channelList;
  owl::TComboBox *placementList;
};

class CommentPage : public ItemPage {
 public:
  CommentPage(owl::TWindow *parent, IAutoTrevoDoc *document, RepeatSelectData &record);

 protected:
  owl::TWindow *NextEdit() override { return nextEdit; }
  void AfterChannels() override;
  void AfterChoices() override;
  void BeforeForTime() override;
  void AfterCanClose() override { Blur(next); }

 private:
  // An edit showing "anything" in italics while it is empty and not being edited.
  struct HintEdit {
    owl::TEdit *edit;
    ZEL::String *text;
    bool editing = false;
  };
  void Focus(HintEdit &h);
  void Change(HintEdit &h);
  void Blur(HintEdit &h);
  void ContainingFocus() { Focus(containing); }
  void ContainingChange() { Change(containing); }
  void ContainingBlur() { Blur(containing); }
  void NextFocus() { Focus(next); }
  void NextChange() { Change(next); }
  void NextBlur() { Blur(next); }

  owl::TFont hintFont;
  owl::TFont textFont;
  owl::TEdit *containingEdit;
  owl::TEdit *nextEdit;
  HintEdit containing;
  HintEdit next;

  DECLARE_RESPONSE_TABLE(CommentPage);
};

class MarkerPage : public ItemPage {
 public:
  MarkerPage(owl::TWindow *parent, IAutoTrevoDoc *document, RepeatSelectData &record);

 private:
  DECLARE_RESPONSE_TABLE(MarkerPage);
};

class VimbePage : public RepeatSelectPage {
 public:
  VimbePage(owl::TWindow *parent, IAutoTrevoDoc *document, RepeatSelectData &record);
  bool CanClose() override;
  ZELControls::TimeAroundControl *Around() const { return around; }

 protected:
  void SetupWindow() override;
  void VimbeChoiceClicked();

 private:
  ZELControls::TimeAroundControl *around;
  owl::TStatic *place;

  DECLARE_RESPONSE_TABLE(VimbePage);
};

class RepeatSelectEveryDlgImp : public ZEL::DialogBase {
 public:
  // purpose: 1 for the multiple add to the data pad, 0 for the macro block.
  RepeatSelectEveryDlgImp(owl::TWindow *parent, IAutoTrevoDoc *document, RepeatSelectData *record,
                          int purpose, bool recording);
  ~RepeatSelectEveryDlgImp() override;

  bool CanClose() override;

  // The working record and the page shown, readable by tests.
  const RepeatSelectData &Working() const { return working; }
  owl::TWindow *Page() const;
  TimePage *GetTimePage() const { return timePage.get(); }
  CommentPage *GetCommentPage() const { return commentPage.get(); }
  MarkerPage *GetMarkerPage() const { return markerPage.get(); }
  VimbePage *GetVimbePage() const { return vimbePage.get(); }

 protected:
  void SetupWindow() override;
  void SwitchPage();
  void WholeFileClicked();
  void BlockClicked();
  void CurrentSelectionClicked();
  void UpdateOkButton();
  void CmHelp();

 private:
  void Choose(owl::TRadioButton *button, LONG stepThrough);
  bool Checked(owl::TRadioButton *button) const;

  RepeatSelectData *caller;
  RepeatSelectData working;
  IAutoTrevoDoc *document;
  int purpose;
  LONG way = 0;
  bool recording;
  bool hasSelection = false;
  bool isRange = false;
  owl::TStatic *findLabel;
  owl::TComboBox *findList;
  owl::TStatic *pageArea;
  std::unique_ptr<TimePage> timePage;
  std::unique_ptr<CommentPage> commentPage;
  std::unique_ptr<MarkerPage> markerPage;
  std::unique_ptr<VimbePage> vimbePage;
  owl::TStatic *stepLabel;
  owl::TStatic *allPagesLabel;
  owl::TRadioButton *wholeFile;
  owl::TRadioButton *block;
  owl::TRadioButton *currentSelection;
  ZELControls::TBmpTxtButton *helpButton;

  DECLARE_RESPONSE_TABLE(RepeatSelectEveryDlgImp);
};

}  // namespace Trevo
