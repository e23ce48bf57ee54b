#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/commdlg/commdlg.h"
#include "platform/owl/dialogs/opendlg.h"
#include "platform/testing/kernel_env.h"
#include "platform/testing/win_testing.h"

using namespace owl;
using qv::commdlg::FileSession;

namespace {

std::vector<std::u16string> Strings(const char16_t *p) {
  std::vector<std::u16string> out;
  while (p && *p) {
    out.emplace_back(p);
    p += out.back().size() + 1;
  }
  return out;
}

TEST(OpenSaveData, FilterBarsBecomeNulSeparated) {
  struct Case {
    const char16_t *filter;
    std::vector<std::u16string> entries;
  };
  const Case cases[] = {
      {u"Data file (*.zeltvo)|*.zeltvo|Settings file (*.zelset)|*.zelset||",
       {u"Data file (*.zeltvo)", u"*.zeltvo", u"Settings file (*.zelset)", u"*.zelset"}},
      {u"Wave Files|*.wav", {u"Wave Files", u"*.wav"}},  // no closing "||"
      {u"Odd|*.odd|Alone", {u"Odd", u"*.odd", u"Alone"}},
  };
  for (const Case &c : cases) {
    TOpenSaveDialog::TData data(0, c.filter);
    EXPECT_EQ(Strings(data.Filter), c.entries);
  }
  TOpenSaveDialog::TData none;
  EXPECT_EQ(none.Filter, nullptr);
  EXPECT_EQ(none.MaxPath, 260);
  EXPECT_FALSE(none.SetFileName(std::u16string(260, u'x').c_str()));
}

// The program's save-as rule: a name with one of the offered extensions follows the type.
class TSaveAs : public TFileSaveDialog {
 public:
  using TFileSaveDialog::TFileSaveDialog;
  std::vector<UINT> codes;
  int refusals = 0;

 protected:
  INT_PTR DialogFunction(TMsgId msg, TParam1 p1, TParam2 p2) override {
    if (msg != WM_NOTIFY) return TFileSaveDialog::DialogFunction(msg, p1, p2);
    auto *n = reinterpret_cast<OFNOTIFYW *>(p2);
    codes.push_back(n->hdr.code);
    if (n->hdr.code == CDN_TYPECHANGE) {
      const char16_t *ext = GetOFN().nFilterIndex == 1 ? u"zeltvo" : u"zelset";
      SetDefExt(ext);
      char16_t spec[260];
      GetSpec(spec, 260);
      std::u16string name(spec);
      size_t dot = name.rfind(u'.');
      if (dot != std::u16string::npos &&
          (name.substr(dot + 1) == u"zeltvo" || name.substr(dot + 1) == u"zelset")) {
        name = name.substr(0, dot + 1) + ext;
        SetControlText(edt1, name.c_str());
      }
      return TRUE;
    }
    if (n->hdr.code == CDN_FILEOK && refusals > 0) {
      --refusals;
      SetMsgResult(1);
      return TRUE;
    }
    return FALSE;
  }
};

class OpenSaveDialogTest : public ::testing::Test {
 protected:
  void TearDown() override {
    qv::commdlg::SetFileUser(nullptr);
    qv::testing::ResetWindowSystem();
  }
  qv::testing::ScopedTempDir dir;
};

TEST_F(OpenSaveDialogTest, TypeChangeRenamesOnlyOfferedExtensions) {
  struct Case {
    std::u16string typed;
    std::u16string result;
  };
  const Case cases[] = {{u"name.zelset", u"name.zeltvo"}, {u"other.txt", u"other.txt"}};
  for (const Case &c : cases) {
    TOpenSaveDialog::TData data(
        OFN_HIDEREADONLY, u"Data file (*.zeltvo)|*.zeltvo|Settings file (*.zelset)|*.zelset||",
        nullptr, dir.wpath().c_str(), u"zelset", 0, 2);
    TSaveAs dialog(nullptr, data);
    dialog.refusals = 1;
    qv::commdlg::SetFileUser([&](FileSession &s) {
      s.TypeName(c.typed);
      s.SelectType(1);
      EXPECT_FALSE(s.PressOk());  // the first OK is refused
      EXPECT_TRUE(s.PressOk());
    });
    ASSERT_EQ(dialog.Execute(), IDOK);
    EXPECT_EQ(std::u16string(data.FileName), dir.wpath() + u"/" + c.result);
    EXPECT_EQ(data.FilterIndex, 1);
    EXPECT_FALSE(data.Flags & OFN_ENABLEHOOK);
    EXPECT_EQ(dialog.codes,
              (std::vector<UINT>{CDN_INITDONE, CDN_TYPECHANGE, CDN_FILEOK, CDN_FILEOK}));
    EXPECT_EQ(dialog.GetHandle(), nullptr);  // the hook's window was only lent
  }
}

TEST_F(OpenSaveDialogTest, TooSmallBufferGrowsAndAsksAgain) {
  TOpenSaveDialog::TData data(0, u"All|*.*||", nullptr, dir.wpath().c_str(), nullptr, 8);
  data.SetFileName(u"seed");
  std::vector<std::u16string> proposed;
  qv::commdlg::SetFileUser([&](FileSession &s) {
    proposed.push_back(s.NameText());
    s.TypeName(u"a-rather-long-name.dat");
    s.PressOk();
  });
  TFileOpenDialog dialog(nullptr, data);
  ASSERT_EQ(dialog.Execute(), IDOK);
  std::u16string full = dir.wpath() + u"/a-rather-long-name.dat";
  EXPECT_EQ(std::u16string(data.FileName), full);
  EXPECT_EQ(data.MaxPath, static_cast<int>(full.size() + 1));
  EXPECT_EQ(data.Error, 0u);
  // Asked twice, each time with the caller's own proposal.
  EXPECT_EQ(proposed, (std::vector<std::u16string>{u"seed", u"seed"}));

  // A cancel leaves the error at 0 and answers IDCANCEL.
  qv::commdlg::SetFileUser([](FileSession &s) { s.Cancel(); });
  EXPECT_EQ(dialog.Execute(), IDCANCEL);
  EXPECT_EQ(data.Error, 0u);
}

}  // namespace
