// The application's print-setup options: one reference-counted object for the whole run,
// handed to the print dialog through the framework application's printer access. Nothing
// is stored across runs. Threads: counts are atomic; the options are GUI-thread only.
#pragma once

#include "printing/printout/printdialogdata.h"
#include "platform/com/refcount.h"
#include "utility/arrays/bitset.h"

class TrvoPrnSetupDlgData final
    : public qv::RefCounted<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<0>,
                            ITrevoAppPrintDialogData> {
 public:
  // Flags 1, an empty channel set, every option hidden, no selection, the comment list
  // printed. Count 0: the creator takes the first reference.
  TrvoPrnSetupDlgData() = default;

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;

  STDMETHODIMP GetShowCommentOption(bool *value) override;
  STDMETHODIMP GetShowPageOptions(bool *value) override;
  STDMETHODIMP GetSelectionAvailable(bool *value) override;
  STDMETHODIMP SetShowCommentOption(bool value) override;
  STDMETHODIMP SetShowPageOptions(bool value) override;
  STDMETHODIMP SetSelectionAvailable(bool value) override;
  STDMETHODIMP GetPrintCommentList(bool *value) override;
  // True when the fill is set or any stored word is not zero.
  STDMETHODIMP IsChannelSetNotEmpty(bool *value) override;
  STDMETHODIMP SetPrintCommentList(bool value) override;
  STDMETHODIMP SetFifthFlag(bool value) override;
  STDMETHODIMP AssignChannelSet(const ZEL::Bitset &set) override;
  STDMETHODIMP CopyChannelSet(ZEL::Bitset *set) override;
  STDMETHODIMP GetFlags(DWORD *flags) override;
  // flags = bits | (flags & ~mask).
  STDMETHODIMP SetFlags(DWORD bits, DWORD mask) override;
  // A new object (count 0) with the same flags, booleans and a copy of the channel set.
  STDMETHODIMP Clone(ITrevoAppPrintDialogData **copy) override;

  bool FifthFlag() const { return m_fifthFlag; }

 private:
  DWORD m_flags = 1;
  ZEL::Bitset m_channels;
  bool m_showCommentOption = false;
  bool m_showPageOptions = false;
  bool m_selectionAvailable = false;
  bool m_printCommentList = true;
  bool m_fifthFlag = false;
};
