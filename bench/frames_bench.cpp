// The main frame hearing of a context switch between two views whose commands are the same
// 300 against enumerating those commands into an array alone (target: ratio within 1.3,
// nothing is rebuilt).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench/paired.h"
#include "framework/commands/commands.h"
#include "framework/vekcore.h"
#include "trevo/frames/framecommands.h"
#include "trevo/frames/mainwin.h"
#include "trevo/testing/frame_fixtures.h"

namespace {

// Makes 300 commands and one frame with two views on the same document, then times context
// switches between the views against a bare enumeration of the commands.
void BM_FrameContextSwitch(benchmark::State &state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  VEK::LoadFramework();
  if (IVEKFrameworkCore *core = VEK::GetFrameworkCore()) core->Start();
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  if (!registry) {
    state.SkipWithError("no framework");
    return;
  }
  // Registers the class only when the lookup finds none, because the benchmark library may call
  // this function several times in one process.
  if (!VEK::GetCommandClass()) registry->RegisterClassObject(VEK::CommandClassObject());
  IVEKCommandClass *commands = VEK::GetCommandClass();
  std::vector<CComPtr<IVEKCommand>> made;
  for (int i = 0; i < 300; ++i) {
    CComPtr<IVEKCommand> c;
    // Twenty menus of fifteen items, every path distinct: i = 47 gives 'A' + 7 and 'a' + 2, so
    // "MenuH|Itemc".
    const std::u16string path = u"Menu" + std::u16string(1, char16_t(u'A' + i % 20)) + u"|Item" +
                                std::u16string(1, char16_t(u'a' + i / 20));
    ZEL::String p(path.c_str()), text(u"Item"), none;
    commands->CreateCommand(0x90100000 + DWORD(i), p.AsInterface(), text.AsInterface(),
                            none.AsInterface(), 0, nullptr, nullptr, nullptr, nullptr,
                            VEKCommandFlags::InMenus, nullptr, nullptr, 0, &c.p);
    made.push_back(c);
  }
  auto *client = new owl::TMDIClient();
  auto *frame = new TrevoMDIFrame(nullptr, u"Quorvane", *client);
  frame->Attr.W = 1024;
  frame->Attr.H = 768;
  if (!frame->Create()) {
    state.SkipWithError("no frame window");
    return;
  }
  trevotest::FakeDocument doc("doc");
  trevotest::FakeView a("A", &doc), b("B", &doc);
  // This first switch comes before the count is read, so any rebuild it causes is not held against
  // the timed switches.
  frame->OnVEKContextChanged(&a);
  const int rebuilds = frame->RebuildCount();
  // View a is current now, so starting with b makes every timed call a real change of view.
  bool toB = true;
  Trevo::CommandList enumerated;
  qvbench::Paired(
      state,
      [&] {
        frame->OnVEKContextChanged(toB ? static_cast<IDocView *>(&b) : &a);
        toB = !toB;
      },
      [&] { enumerated = Trevo::EnumerateCommands(commands, nullptr); },
      [&]() -> const char * {
        // An unchanged count shows that no switch rebuilt the menus; equal sizes show that the
        // baseline enumerated as many commands as the frame holds.
        if (frame->RebuildCount() != rebuilds) return "the menus were rebuilt";
        return enumerated.size() == frame->CurrentCommands()->size() ? nullptr : "other commands";
      });
  frame->Destroy();
  delete frame;
  made.clear();
  VEK::FireCommandEvent(TRUE);
}
BENCHMARK(BM_FrameContextSwitch)->UseManualTime();

}  // namespace
