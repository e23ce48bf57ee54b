// The message-class registry's look-ups of the script commands beside plain containers, in
// one run. FindByName over every registered name as written, in upper case and with a
// letter added (a miss), against a std::unordered_map of the same folded names; FindByDispId
// over every dispatch id against a vector indexed by the id. Counter ratio: registry /
// container (target: at most 1.5).
#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

#include "bench/paired.h"
#include "catalogue/catalogue.h"
#include "framework/vekcore.h"

namespace {

// Looks up the same commands through the registry and through ordinary containers, and compares
// the hits. TheCommands fills the registry and the containers once, in one walk of the linked
// class objects, and both benchmarks share the result. Folded makes the map's keys and folds each
// query again before the look-up, which is what lets upper-case queries match. It adds 0x20 to A
// to Z and to 0xC0 to 0xDE, so 0x41 becomes 0x61, but leaves out 0xD7, the multiplication sign,
// which has no lower case.
std::u16string Folded(std::u16string s) {
  for (char16_t &c : s)
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c = char16_t(c + 0x20);
  return s;
}

// Entry i of objects and of dispIds belong to the same command, and its three queries start at 3 *
// i.
struct Commands {
  IVEKMessageClassRegistry *registry = nullptr;
  std::vector<IMsgIdMessageClassObject *> objects;
  std::vector<LONG> dispIds;
  std::vector<ZEL::String> queries;  // exact, upper case, miss, for each name
  std::unordered_map<std::u16string, IMsgIdMessageClassObject *> byName;
  std::vector<IMsgIdMessageClassObject *> byIndex;
  LONG firstId = 0;
};

const Commands &TheCommands() {
  static const Commands commands = [] {
    Commands c;
    VEK::LoadFramework();
    if (IVEKFrameworkCore *core = VEK::GetFrameworkCore()) core->Start();
    // The commands are built and registered before the walk below asks the registry for their ids.
    ZEL::BuildScriptCommands();
    c.registry = VEK::GetMessageClassRegistry();
    ZEL::RegisterMessageClassObjects(c.registry);
    for (ZEL::LinkedClassObject *n = ZEL::LinkedClassObject::Head(); n; n = n->Next()) {
      IMsgIdMessageClassObject *o = n->GetClassObject();
      if (!o) continue;
      BSTR name = nullptr;
      o->GetName(&name);
      const std::u16string text = name ? std::u16string(name) : std::u16string();
      // The text has been copied by now, so the string can be freed; a null name counts as empty
      // and is harmless to free.
      SysFreeString(name);
      LONG id = 0;
      c.registry->GetDispId(0, o, &id);
      c.objects.push_back(o);
      c.dispIds.push_back(id);
      // If two names fold to the same key, the first object keeps it.
      c.byName.try_emplace(Folded(text), o);
      std::u16string upper = text;
      for (char16_t &ch : upper)
        if (ch >= u'a' && ch <= u'z') ch = char16_t(ch - 32);
      c.queries.push_back(ZEL::String::FromStdWString(text));
      c.queries.push_back(ZEL::String::FromStdWString(upper));
      c.queries.push_back(ZEL::String::FromStdWString(text + u"q"));
    }
    // Any id would do as a start, since the loop lowers it to the smallest; with no commands it
    // stays 0.
    c.firstId = c.dispIds.empty() ? 0 : c.dispIds.back();
    for (LONG id : c.dispIds) c.firstId = std::min(c.firstId, id);
    // There is one slot per command, so with 50 commands and a smallest id of 100 the vector
    // covers 100 to 149. An id outside that range gets no slot and would show up as a disagreement
    // in the check.
    c.byIndex.assign(c.objects.size(), nullptr);
    for (size_t i = 0; i < c.objects.size(); ++i)
      if (c.dispIds[i] >= c.firstId && size_t(c.dispIds[i] - c.firstId) < c.byIndex.size())
        c.byIndex[size_t(c.dispIds[i] - c.firstId)] = c.objects[i];
    return c;
  }();
  return commands;
}

void BM_FindByName(benchmark::State &state) {
  const Commands &c = TheCommands();
  size_t registryHits = 0, mapHits = 0;
  qvbench::Paired(
      state,
      [&] {
        registryHits = 0;
        for (const ZEL::String &q : c.queries) {
          IMsgIdMessageClassObject *found = nullptr;
          if (c.registry->FindByName(0, q.AsInterface(), &found) == S_OK && found) {
            ++registryHits;
            found->Release();
          }
        }
      },
      [&] {
        mapHits = 0;
        for (const ZEL::String &q : c.queries) {
          const auto it = c.byName.find(Folded(q.ToStdWString()));
          if (it != c.byName.end()) {
            ++mapHits;
            // Matches the reference that the registry's side releases after each hit.
            it->second->AddRef();
            it->second->Release();
          }
        }
      },
      [&]() -> const char * {
        // Exact and upper-case queries must hit and the lengthened ones must miss: 3 commands give
        // 9 queries and 6 hits.
        if (registryHits != 2 * c.objects.size()) return "registry missed a name";
        return mapHits == registryHits ? nullptr : "the map and the registry disagree";
      });
}
BENCHMARK(BM_FindByName)->UseManualTime();

void BM_FindByDispId(benchmark::State &state) {
  const Commands &c = TheCommands();
  size_t registryHits = 0, vectorHits = 0;
  qvbench::Paired(
      state,
      [&] {
        registryHits = 0;
        for (LONG id : c.dispIds) {
          IMsgIdMessageClassObject *found = nullptr;
          if (c.registry->FindByDispId(0, id, &found) == S_OK && found) {
            ++registryHits;
            found->Release();
          }
        }
      },
      [&] {
        vectorHits = 0;
        for (LONG id : c.dispIds) {
          // The smallest id maps to slot 0, so an id of 103 with a smallest of 100 reads slot 3.
          const size_t index = size_t(id - c.firstId);
          if (index < c.byIndex.size() && c.byIndex[index]) {
            ++vectorHits;
            c.byIndex[index]->AddRef();
            c.byIndex[index]->Release();
          }
        }
      },
      [&]() -> const char * {
        if (registryHits != c.objects.size()) return "registry missed an id";
        return vectorHits == registryHits ? nullptr : "the vector and the registry disagree";
      });
}
BENCHMARK(BM_FindByDispId)->UseManualTime();

}  // namespace
