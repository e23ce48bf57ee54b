// The disk buffering dialog over volumes of the test's own, and the recovery question: the
// drive list and its selection rules, the refusal while the buffer holds blocks, what OK
// writes, and the ways the question can and cannot be left.
#include "dialogs/settings/diskbuffering.h"

#include "fixture.h"
#include "platform/controls/stdctrl.h"

namespace {

using namespace settingstest;

// Both constants are 64-bit so that products such as 6000 * GB are computed without overflow.
constexpr ULONGLONG MB = 1ull << 20;
constexpr ULONGLONG GB = 1ull << 30;

// Answers the dialog's questions about drives from plain fields. A test sets them before it builds
// the dialog, so the results do not depend on the disks of the machine running it.
class TestVolumes : public DiskBufferingFace {
 public:
  std::vector<FixedVolume> Volumes() override { return volumes; }
  bool BufferHoldsBlocks() override { return holdsBlocks; }
  std::vector<FixedVolume> volumes;
  bool holdsBlocks = false;
};

// The face belongs to the fixture because the dialogs keep using it by pointer; it outlives those
// built in a test body.
class DiskBuffering : public ::testing::Test {
 protected:
  void TearDown() override { qv::testing::ResetWindowSystem(); }
  TestVolumes face;
};

// Index 0 is the "with most free space" item, so volume i of the list is item i + 1. CB_GETCURSEL
// gives -1 when nothing is selected.
int Selection(HWND dialog) {
  return int(::SendDlgItemMessageW(dialog, DiskBufferingDialog::kDrives, CB_GETCURSEL, 0, 0));
}

// Picks an item of the combo box as the list does: the selection, then CBN_SELENDOK.
void Pick(HWND dialog, int item) {
  ::SendDlgItemMessageW(dialog, DiskBufferingDialog::kDrives, CB_SETCURSEL, WPARAM(item), 0);
  ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(DiskBufferingDialog::kDrives, CBN_SELENDOK),
                 LPARAM(::GetDlgItem(dialog, DiskBufferingDialog::kDrives)));
}

// Each case opens the dialog, reads it during set-up and closes it with OK. It thus checks both
// what is shown and what is written when nothing was picked.
TEST_F(DiskBuffering, ListsVolumesAndChoosesTheMostFree) {
  struct Case {
    const char *what;
    std::vector<FixedVolume> volumes;
    ZEL::String current;
    // These bytes count as free on the current volume: 10 GB free and a 3 GB buffer make 13 GB, or
    // 13312 MBytes, which beats the 12 GB of /home/.
    ULONGLONG bufferBytes;
    ZEL::String chosen;
    int selection;
    // Sizes are shown in whole MBytes, rounded down. In "large volumes" 0xFFFFFFFF KB is just
    // under 4194304 MBytes; the 5000 GB buffer adds 5120000, which gives 9314303.
    std::u16string label;
    // OK writes this root even when another drive is selected: the "chosen" case ends with / as
    // the choice and /Data/ as the most free.
    std::u16string mostFree;
    // clang-format off
  } cases[] = {
      // On equal space the later volume is the most free.
      {"equal space", {{u"/", 40 * GB}, {u"/home/", 40 * GB}}, u"/", 0, u"", 0,
       u"/home/ (40960 MBytes free)", u"/home/"},
      // A choice that is no longer a fixed volume opens on "with most free space".
      {"stale choice", {{u"/", 10 * GB}, {u"/data/", 20 * GB}}, u"/", 0, u"/gone/", 0,
       u"/data/ (20480 MBytes free)", u"/data/"},
      // The exact root selects its item; the comparison is case-sensitive.
      {"chosen", {{u"/", 10 * GB}, {u"/Data/", 20 * GB}}, u"/", 0, u"/", 1,
       u"/ (10240 MBytes free)", u"/Data/"},
      {"case differs", {{u"/", 10 * GB}, {u"/Data/", 20 * GB}}, u"/", 0, u"/data/", 0,
       u"/Data/ (20480 MBytes free)", u"/Data/"},
      // The buffer's volume counts its free space plus the buffer.
      {"buffer's drive", {{u"/", 10 * GB}, {u"/home/", 12 * GB}}, u"/", 3 * GB, u"", 0,
       u"/ (13312 MBytes free)", u"/"},
      // Beyond 4 TB nothing is clamped or wraps: 64-bit bytes throughout.
      {"large volumes", {{u"/", 0xFFFFFFFFull * 1024}, {u"/big/", 6000 * GB}}, u"/", 5000 * GB,
       u"", 0, u"/ (9314303 MBytes free)", u"/"},
      {"unreadable", {{u"/", 0}, {u"/home/", 0}}, u"/", 0, u"", 0, u"/home/ (0 MBytes free)",
       u"/home/"},
  };
  // clang-format on
  for (const Case &c : cases) {
    face.volumes = c.volumes;
    // The first field is the most-free root, the second the chosen root and the third the regular
    // update flag. The first starts empty, so a value found there afterwards was written by OK.
    DiskBufferSettings settings{u"", c.chosen, true};
    std::vector<std::u16string> items;
    int selection = -1;
    std::u16string label, current;
    Scripted<DiskBufferingDialog> dialog(
        [&](DiskBufferingDialog &d) {
          HWND combo = ::GetDlgItem(d.GetHandle(), DiskBufferingDialog::kDrives);
          const int n = int(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
          for (int i = 0; i < n; ++i) {
            char16_t text[256] = {};
            ::SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
            items.push_back(text);
          }
          selection = Selection(d.GetHandle());
          label = ItemText(d.GetHandle(), DiskBufferingDialog::kLabel);
          current = ItemText(d.GetHandle(), DiskBufferingDialog::kCurrentDrive);
          QueueClick(d.GetHandle(), IDOK);
        },
        c.current, c.bufferBytes, &settings, &face);
    EXPECT_EQ(dialog.Execute(), IDOK) << c.what;
    // An assertion rather than an expectation, because the lines below index items by the number
    // of volumes.
    ASSERT_EQ(items.size(), c.volumes.size() + 1) << c.what;
    EXPECT_EQ(items[0], u"with most free space");
    for (size_t i = 0; i < c.volumes.size(); ++i)
      EXPECT_EQ(items[i + 1], c.volumes[i].root.ToStdWString()) << c.what;
    EXPECT_EQ(selection, c.selection) << c.what;
    EXPECT_EQ(label, c.label) << c.what;
    EXPECT_EQ(current, c.current.ToStdWString()) << c.what;
    EXPECT_EQ(settings.mostFreeDrive.ToStdWString(), c.mostFree) << c.what;
    // Item 0 is stored as an empty root. A stale choice such as /gone/ is therefore cleared by OK,
    // although the user picked nothing.
    EXPECT_EQ(settings.chosenDrive.ToStdWString(),
              c.selection ? c.volumes[size_t(c.selection - 1)].root.ToStdWString() : u"")
        << c.what;
  }
}

// The same edits are closed once with OK and once with Cancel, from equal starting settings. OK
// must change all three fields and Cancel none of them.
TEST_F(DiskBuffering, OkWritesTheFieldsAndCancelNothing) {
  face.volumes = {{u"/", 10 * GB}, {u"/home/", 20 * GB}};
  for (int close : {IDOK, IDCANCEL}) {
    DiskBufferSettings settings{u"/old/", u"", true};
    Scripted<DiskBufferingDialog> dialog(
        [&](DiskBufferingDialog &d) {
          // Picks /, the volume with less space. The label follows the pick at once, while the
          // most-free root that OK writes is still /home/.
          Pick(d.GetHandle(), 1);
          EXPECT_EQ(ItemText(d.GetHandle(), DiskBufferingDialog::kLabel), u"/ (10240 MBytes free)");
          // The flag starts true, so this click turns it off; after OK it reads false.
          QueueClick(d.GetHandle(), DiskBufferingDialog::kRegularUpdate);
          QueueClick(d.GetHandle(), close);
        },
        ZEL::String(u"/"), 0ull, &settings, &face);
    EXPECT_EQ(dialog.Execute(), close);
    EXPECT_EQ(settings.chosenDrive.ToStdWString(), close == IDOK ? u"/" : u"") << close;
    EXPECT_EQ(settings.mostFreeDrive.ToStdWString(), close == IDOK ? u"/home/" : u"/old/") << close;
    EXPECT_EQ(settings.regularUpdate, close != IDOK) << close;
  }
}

// While the buffer holds blocks, a pick of another drive is answered with a message and the old
// selection comes back. OK stays possible and writes the old drive.
TEST_F(DiskBuffering, BlocksInTheBufferKeepTheDrive) {
  face.volumes = {{u"/", 10 * GB}, {u"/home/", 20 * GB}};
  face.holdsBlocks = true;
  BoxRecorder boxes;
  DiskBufferSettings settings{u"", u"/", false};
  std::u16string label;
  // -1 is no item's index, so the expectations fail if the script does not run.
  int afterOther = -1, afterSame = -1;
  size_t boxesAfterOther = 0;
  Scripted<DiskBufferingDialog> dialog(
      [&](DiskBufferingDialog &d) {
        // Item 2 is /home/, while the settings name /, which is item 1. Pick sends its notice
        // synchronously and the recorder answers the box at once, so the restored selection can be
        // read on the next line.
        Pick(d.GetHandle(), 2);
        afterOther = Selection(d.GetHandle());
        // Counted between the two picks, so that the message is tied to the first one; the total
        // after Execute shows that the second added none.
        boxesAfterOther = boxes.boxes.size();
        label = ItemText(d.GetHandle(), DiskBufferingDialog::kLabel);
        Pick(d.GetHandle(), 1);  // the same drive again says nothing
        afterSame = Selection(d.GetHandle());
        QueueClick(d.GetHandle(), IDOK);
      },
      ZEL::String(u"/"), 0ull, &settings, &face);
  EXPECT_EQ(dialog.Execute(), IDOK);
  EXPECT_EQ(afterOther, 1);
  EXPECT_EQ(afterSame, 1);
  EXPECT_EQ(label, u"/ (10240 MBytes free)");
  ASSERT_EQ(boxesAfterOther, 1u);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text,
            u"You must first Save (or possibly Close) any open documents before you can change "
            u"the drive used for Disk Buffering.");
  EXPECT_EQ(boxes.boxes[0].type & MB_ICONMASK, UINT(MB_ICONINFORMATION));
  EXPECT_EQ(settings.chosenDrive.ToStdWString(), u"/");
}

// The face's volume list is left empty. No script queues any input, so the dialog has to end
// Execute by itself, with its message already answered by the recorder.
TEST_F(DiskBuffering, NoFixedVolumeIsToldAndCancels) {
  BoxRecorder boxes;
  DiskBufferSettings settings{u"/old/", u"/", true};
  DiskBufferingDialog dialog(nullptr, u"/", 0, &settings, &face);
  EXPECT_EQ(dialog.Execute(), IDCANCEL);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, u"Error: no fixed disk drives found!");
  EXPECT_EQ(settings.chosenDrive.ToStdWString(), u"/");
  EXPECT_EQ(settings.mostFreeDrive.ToStdWString(), u"/old/");
}

// Only Yes, No and Enter, which counts as Yes, may end the question. The cases that try to close
// it otherwise queue a Yes behind the attempt, so that Execute still returns.
TEST_F(DiskBuffering, RecoveryQuestionWaitsForAnAnswer) {
  struct Case {
    const char *what;
    // Called during set-up with the dialog's window. It only queues or posts, and the modal loop
    // acts on the input afterwards.
    std::function<void(HWND)> answer;
    int result;
    // clang-format off
  } cases[] = {
      {"Yes", [](HWND h) { QueueClick(h, QueryRecoverDlg::kYes); }, 1},
      {"No", [](HWND h) { QueueClick(h, QueryRecoverDlg::kNo); }, 2},
      {"Enter", [](HWND) { QueueKey(VK_RETURN); }, 1},
      // Alt+F4 and a plain close do nothing; the answer after them counts.
      {"Alt+F4, then Yes",
       [](HWND h) {
         QueueAltF4();
         QueueClick(h, QueryRecoverDlg::kYes);
       },
       1},
      {"WM_CLOSE, then Yes",
       [](HWND h) {
         ::PostMessageW(h, WM_CLOSE, 0, 0);
         QueueClick(h, QueryRecoverDlg::kYes);
       },
       1},
  };
  // clang-format on
  for (const Case &c : cases) {
    LRESULT icon = 0;
    Scripted<QueryRecoverDlg> dialog([&](QueryRecoverDlg &d) {
      icon = ::SendDlgItemMessageW(d.GetHandle(), QueryRecoverDlg::kIcon, STM_GETICON, 0, 0);
      c.answer(d.GetHandle());
    });
    EXPECT_EQ(dialog.Execute(), c.result) << c.what;
    EXPECT_NE(icon, 0) << c.what;
  }
}

TEST_F(DiskBuffering, LookAsReferenced) {
  // Fixed sizes keep the drive label in the picture the same on every machine.
  face.volumes = {{u"/", 10 * GB}, {u"/home/", 512 * MB}};
  DiskBufferSettings settings{u"", u"", true};
  DiskBufferingDialog dialog(nullptr, u"/", 0, &settings, &face);
  Show(dialog);
  EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                dialog.GetHandle(), QV_DIALOGS_settings_DATA "/diskbuffering.png", "diskbuffering"),
            "");
  QueryRecoverDlg question(nullptr);
  Show(question);
  EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                question.GetHandle(), QV_DIALOGS_settings_DATA "/queryrecover.png", "queryrecover"),
            "");
}

}  // namespace
