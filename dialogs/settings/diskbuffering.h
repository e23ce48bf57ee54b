// The disk buffering preferences ("Data Buffering") and the recovery question shown when a
// disk buffer file of an earlier run is found. Both are modal and placed by WindowLocation
// when set up. GUI thread only.
#pragma once

#include <vector>

#include "controls/ui/placement.h"
#include "framework/documents/documentinterfaces.h"
#include "platform/owl/dialogs/dialog.h"
#include "utility/text/zelstring.h"

// One fixed volume: its root (a mount point ending in '/') and its free space in bytes.
struct FixedVolume {
  ZEL::String root;
  ULONGLONG freeBytes = 0;
};

// What the disk buffering dialog asks of the system; tests give volumes of their own.
class DiskBufferingFace {
 public:
  virtual ~DiskBufferingFace() = default;
  // The fixed volumes in the order the system lists them; 0 free bytes when unreadable.
  virtual std::vector<FixedVolume> Volumes() = 0;
  // Whether the process's sample heap is the persistent heap and holds allocated blocks.
  virtual bool BufferHoldsBlocks() = 0;
};

// The system's volumes (ZEL::FixedDrives::Scan with each volume's free bytes); the heap
// question answers false. The program's face derives from it for the heap.
class SystemDiskBufferingFace : public DiskBufferingFace {
 public:
  std::vector<FixedVolume> Volumes() override;
  bool BufferHoldsBlocks() override { return false; }
};

// "Data Buffering": item 0 of the combo box 101 is "with most free space", then the fixed
// volumes in the system's order. The volume that holds the current buffer counts its free
// space plus the buffer's size; on equal space the later volume is the one with the most.
// Free space is kept in bytes and shown in MB (bytes >> 20). While the sample heap holds
// blocks the drive cannot be changed. OK writes chosenDrive (drive), mostFreeDrive (text)
// and regularUpdate (update); Cancel changes nothing. Without a fixed volume the dialog
// tells the user and ends with IDCANCEL.
class DiskBufferingDialog : public owl::TDialog, public WindowLocation {
 public:
  static constexpr int kDrives = 101;
  static constexpr int kRegularUpdate = 102;
  static constexpr int kLabel = 105;
  static constexpr int kCurrentDrive = 106;

  // settings is not owned; face null: the system's volumes.
  DiskBufferingDialog(owl::TWindow *parent, const ZEL::String &currentDrive,
                      ULONGLONG currentBufferBytes, DiskBufferSettings *settings,
                      DiskBufferingFace *face = nullptr,
                      owl::TResId resId = owl::TResId(u"DiskBufferingDialog"));

  // The item's free bytes as counted (the buffer's volume with the buffer added).
  const std::vector<ULONGLONG> &FreeBytes() const { return freeBytes; }
  int MostFreeIndex() const { return mostFree; }

 protected:
  void SetupWindow() override;
  void CmOk() override;

 private:
  void SelEndOk();
  void UpdateLabel();
  ZEL::String ItemText(int item) const;

  DiskBufferSettings *settings;
  ZEL::String currentDrive;
  ULONGLONG currentBufferBytes;
  std::vector<ULONGLONG> freeBytes;  // one per listed volume, in list order
  int mostFree = 0;
  int selection = 0;
  DiskBufferingFace *face;
  SystemDiskBufferingFace systemFace;
  DECLARE_RESPONSE_TABLE(DiskBufferingDialog);
};

// "Quorvane Data Recovery": Yes (102) ends with 1, No (101) with 2; closing the window
// (Alt+F4, WM_CLOSE) does nothing until one of them was pressed.
class QueryRecoverDlg : public owl::TDialog, public WindowLocation {
 public:
  static constexpr int kYes = 102;
  static constexpr int kNo = 101;
  static constexpr int kIcon = 104;

  explicit QueryRecoverDlg(owl::TWindow *parent, owl::TResId resId = owl::TResId(u"QueryRecover"));

 protected:
  void SetupWindow() override;
  void EvClose() override;

 private:
  void CmYes();
  void CmNo();

  bool answered = false;
  DECLARE_RESPONSE_TABLE(QueryRecoverDlg);
};
