// File > Save As, as the menu gives it, reaches the data object's row that asks for the
// dialog.
#include <gtest/gtest.h>

#include <vector>

#include "framework/vekids.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/document/trevodocument.h"
#include "trevo/testing/doc_fixtures.h"
#include "trevo/testing/host_fixtures.h"

namespace {

// Services that note the file dialogs asked for.
class NotingServices final : public trevotest::FakeHost {
 public:
  void RunFileDialog(DocDataInfo &document, DWORD id) override {
    asked.emplace_back(&document, id);
  }
  std::vector<std::pair<DocDataInfo *, DWORD>> asked;
};

// File > Save As through the document's commands, as the menu gives it: the user interface's
// message reaches the data object's row, which asks for the dialog.
using DocCommandsTest = trevotest::DocTest;

TEST_F(DocCommandsTest, SaveAsCommandReachesTheDataObjectsDialogRow) {
  NotingServices services;
  Trevo::Host::Set(&services);
  CComPtr<IVEKCommandHandler> commands;
  ASSERT_EQ(doc->DataInfo()->QueryInterface(IID_IVEKCommandHandler,
                                            reinterpret_cast<void **>(&commands.p)),
            S_OK);
  EXPECT_EQ(commands->OnCommand(VEKIds::Space00668B09_3()), S_OK);
  trevotest::RestoreHost();
  using Asked = std::vector<std::pair<DocDataInfo *, DWORD>>;
  EXPECT_EQ(services.asked, (Asked{{doc->DataInfo(), VEKIds::FileSaveAsDialog}}));
}

}  // namespace
