// The close query's order, the power broadcast's answer and the setting-change notice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/owl/gdi/printer.h"
#include "trevo/app/closequery.h"

namespace {

// Drives the three decision functions of the close query module from tables, with lambdas in place
// of the application. RunCloseQuery gets an event sender, a framework question and a clipboard
// step; the lambdas append to one vector, so a row compares the answer and the exact sequence of
// calls. AnswerPowerBroadcast is judged by its result and by how often it calls the notice.
// SettingChangeRebuildsPrinter is judged against a printer whose names are set by hand, changing
// one part of the text at a time.
TEST(CloseQuery, EventsFrameworkAndClipboardComeInTheirOrder) {
  struct Case {
    const char *what;
    LONG observerSets;  // what the veto observer leaves in the may-close value
    bool framework;
    bool answer;
    std::vector<std::string> order;
  } cases[] = {
      {"allowed", -1, true, true, {"veto -1", "framework", "clipboard", "will close"}},
      {"any non-zero allows", 5, true, true, {"veto -1", "framework", "clipboard", "will close"}},
      {"an observer vetoes: the framework is not asked", 0, true, false, {"veto -1", "refused"}},
      {"the framework refuses", -1, false, false, {"veto -1", "framework", "refused"}},
  };
  for (const Case &c : cases) {
    std::vector<std::string> order;
    auto send = [&](DWORD id, void *args) {
      if (id == kCloseVetoEvent) {
        // The argument points at the may-close value itself. It is recorded before it is
        // overwritten, so "veto -1" shows what the query starts with, and the observer's 5 or 0
        // decides what follows.
        LONG *may = static_cast<LONG *>(args);
        order.push_back("veto " + std::to_string(*may));
        *may = c.observerSets;
      } else if (id == kWillCloseEvent) {
        // The outcome events must carry a null argument; any other pointer gives a different word
        // and fails the row.
        order.push_back(args ? "will close with args" : "will close");
      } else if (id == kCloseRefusedEvent) {
        order.push_back(args ? "refused with args" : "refused");
      } else {
        order.push_back("other event");
      }
    };
    const bool answer = RunCloseQuery(
        send,
        [&] {
          order.push_back("framework");
          return c.framework;
        },
        [&] { order.push_back("clipboard"); });
    EXPECT_EQ(answer, c.answer) << c.what;
    EXPECT_EQ(order, c.order) << c.what;
  }
}

TEST(PowerBroadcast, OnlyASuspendQueryWithoutStandbyIsRefusedAndTheNoticeIsPosted) {
  struct Case {
    WPARAM event;
    bool standby;
    LRESULT answer;
    int notices;
  } cases[] = {
      {kPowerQuerySuspend, false, kBroadcastQueryDeny, 1},
      {kPowerQuerySuspend, true, TRUE, 0},
      {7 /* resume */, false, TRUE, 0},
      {10, false, TRUE, 0},
  };
  for (const Case &c : cases) {
    int notices = 0;
    EXPECT_EQ(AnswerPowerBroadcast(c.event, c.standby, [&] { ++notices; }), c.answer) << c.event;
    EXPECT_EQ(notices, c.notices) << c.event;
  }
}

TEST(SettingChange, OnlyTheWindowsSectionNamingAnotherPrinterRebuildsIt) {
  owl::TPrinter printer(nullptr);
  // The driver comes first here but the device comes first in the section text, so this printer
  // matches "Office,winspool,lp0".
  printer.GetSetup().SetDevNames(u"winspool", u"Office", u"lp0");
  // A non-zero Error alone forces a rebuild, as the last check shows, so it must be 0 for the rows
  // that expect false.
  printer.GetSetup().Error = 0;
  struct Case {
    const WCHAR *section;
    bool withPrinter;
    std::u16string device;
    bool rebuilds;
  } cases[] = {
      {u"windows", true, u"Office,winspool,lp0", false},
      {u"windows", true, u"Lab,winspool,lp0", true},
      {u"windows", true, u"Office,other,lp0", true},
      {u"windows", true, u"Office,winspool,lp1", true},
      {u"windows", true, u"", true},
      {u"windows", true, u"Office,winspool", true},
      {u"windows", true, u"Office,winspool,Ne00:,lp0", false},  // the driver ends at a comma
      {u"Windows", true, u"Lab,winspool,lp0", false},
      {u"windowsx", true, u"Lab,winspool,lp0", false},
      {nullptr, true, u"Lab,winspool,lp0", false},
      {u"windows", false, u"Lab,winspool,lp0", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(SettingChangeRebuildsPrinter(c.section, c.withPrinter ? &printer : nullptr, c.device),
              c.rebuilds)
        << (c.section
                ? std::string(c.section, c.section + std::char_traits<char16_t>::length(c.section))
                : "null")
        << " " << std::string(c.device.begin(), c.device.end());
  // The names still match the first row of the table, so only the error can turn its false into
  // true.
  printer.GetSetup().Error = 1;
  EXPECT_TRUE(SettingChangeRebuildsPrinter(u"windows", &printer, u"Office,winspool,lp0"))
      << "setup data with an error";
}

}  // namespace
