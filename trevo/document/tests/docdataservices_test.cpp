// The program's document services: Save As (0x800C009D) asks the document's manager for the
// save dialog of that very document; Cancel writes nothing, and the other file dialogs do
// not reach the manager.
#include <gtest/gtest.h>

#include <vector>

#include "framework/vekids.h"
#include "platform/owl/docmanag.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/document/trevodocument.h"
#include "trevo/testing/doc_fixtures.h"

namespace {

owl::TDocTemplate *noTemplates = nullptr;

// A manager whose save dialog is cancelled; it notes the documents it was asked for.
class CancellingManager final : public owl::TDocManager {
 public:
  CancellingManager() : owl::TDocManager(owl::dmMDI, nullptr, noTemplates) {}
  bool SelectAnySave(owl::TDocument &doc, bool sameDoc) override {
    asked.push_back(&doc);
    sameDocs.push_back(sameDoc);
    return false;
  }
  std::vector<owl::TDocument *> asked;
  std::vector<bool> sameDocs;
};

TEST(ProgramDocServices, SaveAsRunsTheManagersSaveDialogForTheDocument) {
  trevotest::EnsureFramework();
  Trevo::DocDataServices::Set(nullptr);
  CancellingManager manager;
  owl::TDocument root(&manager);
  DTrevoDocument doc(&root);
  doc.InitDoc();
  ASSERT_NE(doc.DataInfo(), nullptr);
  for (DWORD other : {0x800C009Eu, 0x800C009Fu, 0x800C00A0u})
    Trevo::DocDataServices::Get().RunFileDialog(*doc.DataInfo(), other);
  EXPECT_TRUE(manager.asked.empty());
  Trevo::DocDataServices::Get().RunFileDialog(*doc.DataInfo(), 0x800C009D);
  EXPECT_EQ(manager.asked, std::vector<owl::TDocument *>{&doc});
  EXPECT_EQ(manager.sameDocs, std::vector<bool>{true});
  EXPECT_EQ(doc.GetDocPath(), nullptr);  // cancelled: no new name, nothing written
}

// Services that note the file dialogs asked for.
class NotingServices final : public Trevo::DocDataServices {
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
  Trevo::DocDataServices::Set(&services);
  CComPtr<IVEKCommandHandler> commands;
  ASSERT_EQ(doc->DataInfo()->QueryInterface(IID_IVEKCommandHandler,
                                            reinterpret_cast<void **>(&commands.p)),
            S_OK);
  EXPECT_EQ(commands->OnCommand(VEKIds::Space00668B09_3()), S_OK);
  Trevo::DocDataServices::Set(nullptr);
  using Asked = std::vector<std::pair<DocDataInfo *, DWORD>>;
  EXPECT_EQ(services.asked, (Asked{{doc->DataInfo(), 0x800C009D}}));
}

}  // namespace
