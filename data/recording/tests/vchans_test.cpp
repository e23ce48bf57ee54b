// Virtual channels of the data object: naming, slots, lookup, mappings, titles and listing.
#include "data/recording/vchans.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/recording/mergediter.h"
#include "data/recording/trevomemdata.h"
#include "platform/vek/zelstring.h"

namespace {

using namespace ZELData;

// The temporary string lives until the end of the full expression, so S(...).AsInterface() may be
// passed straight into a call but not kept.
ZEL::String S(const char *text) { return ZEL::String::FromUtf8(text); }

// Owns the data object. v is another face of the same object without a reference of its own, so it
// is valid only as long as data is.
struct Fixture {
  Fixture() : data(new TrevoMemData()), v(data) {}
  ~Fixture() { data->Release(); }
  // The final name; the identifier through id.
  std::string Add(const char *name, ULONGLONG *id = nullptr) {
    ZEL::String made;
    ULONGLONG got = 0;
    // A null name is passed on as null, which is a different input from an empty string.
    EXPECT_EQ(v->AddVirtualChannel(7, 1, name ? S(name).AsInterface() : nullptr, made.Out(), &got),
              S_OK);
    if (id) *id = got;
    return made.ToUtf8();
  }
  // Must stay declared before v, which is initialised from it.
  TrevoMemData *data;
  ISetVirtualChans *v;
};

// The identifier has the kind, 4, above the low 32 bits and the slot in them: slot 1 is
// 0x400000001.
constexpr ULONGLONG Virtual(ULONG slot) { return 0x400000000ull | slot; }

TEST(VirtualChannels, NamesAreMadeUniqueWithoutRegardToCaseAndSlotsAreReused) {
  Fixture f;
  ULONGLONG id = 0;
  // Each row depends on those before it. "FLOW" meets "Flow" and then "flow1", so it gets 2 and
  // keeps its own case. Without a name, slot 3 gives "vch4", the slot number plus one. A given
  // "vch4" then collides and has 1 appended, which makes "vch41".
  const struct {
    const char *given;
    const char *made;
    ULONG slot;
  } adds[] = {{"Flow", "Flow", 0}, {"flow", "flow1", 1}, {"FLOW", "FLOW2", 2},
              {"", "vch4", 3},     {nullptr, "vch5", 4}, {"vch4", "vch41", 5}};
  for (const auto &a : adds) {
    EXPECT_EQ(f.Add(a.given, &id), a.made) << (a.given ? a.given : "(null)");
    EXPECT_EQ(id, Virtual(a.slot));
  }
  // Removing frees the slot and the name; the lowest free slot is taken first.
  EXPECT_EQ(f.v->RemoveVirtualChannel(S("FLOW1").AsInterface()), S_OK);
  EXPECT_EQ(f.v->RemoveVirtualChannel(S("Flow").AsInterface()), S_OK);
  EXPECT_EQ(f.v->RemoveVirtualChannel(S("Flow").AsInterface()), E_INVALIDARG);
  // Slots 0 and 1 are free; the lowest gives "vch1".
  EXPECT_EQ(f.Add("", &id), "vch1");
  EXPECT_EQ(id, Virtual(0));
  // "Flow" and "flow1" are gone and "FLOW2" is another name, so no number is added.
  EXPECT_EQ(f.Add("flow", &id), "flow");
  EXPECT_EQ(id, Virtual(1));
  // Two removals and two additions leave six slots, because freed ones were used again.
  EXPECT_EQ(f.data->virtualChannels.SlotCount(), 6u);
}

TEST(VirtualChannels, FindAndNameLookups) {
  Fixture f;
  f.Add("Pressure");
  f.Add("Gone");
  // Leaves slot 1 empty but existing, so the table below can tell a removed channel from a slot
  // that never was.
  ASSERT_EQ(f.v->RemoveVirtualChannel(S("gone").AsInterface()), S_OK);

  ULONGLONG id = 0;
  for (const char *asked : {"Pressure", "pressure", "PRESSURE", "pReSsUrE"}) {
    // Cleared each time, so a result left from the previous spelling can't pass.
    id = 0;
    EXPECT_EQ(f.v->FindVirtualChannel(S(asked).AsInterface(), &id), S_OK) << asked;
    EXPECT_EQ(id, Virtual(0));
  }
  EXPECT_EQ(f.v->FindVirtualChannel(S("Gone").AsInterface(), &id), E_INVALIDARG);
  // A failed lookup overwrites the identifier instead of leaving the last good one.
  EXPECT_EQ(id, kNoChannelId);
  EXPECT_EQ(f.v->FindVirtualChannel(nullptr, &id), E_INVALIDARG);

  // A removed slot answers S_OK with an empty name, while a slot past the end or an identifier of
  // another kind is an error.
  const struct {
    ULONGLONG id;
    HRESULT hr;
    const char *name;
  } names[] = {{Virtual(0), S_OK, "Pressure"},
               {Virtual(1), S_OK, ""},  // removed: empty
               {Virtual(2), E_INVALIDARG, ""},
               {0x100000000ull, E_INVALIDARG, ""},          // a sampled channel
               {0x4000000400000000ull, S_OK, "Pressure"}};  // only the kind byte counts
  for (const auto &n : names) {
    ZEL::String name;
    EXPECT_EQ(f.v->GetVirtualChannelName(n.id, name.Out()), n.hr) << std::hex << n.id;
    EXPECT_EQ(name.ToUtf8(), n.name);
  }
  EXPECT_EQ(f.v->GetVirtualChannelName(Virtual(0), nullptr), E_INVALIDARG);
}

TEST(VirtualChannels, MappingsAreRefusedKeptSortedAndWalked) {
  Fixture f;
  ULONGLONG a = 0, b = 0, gone = 0;
  f.Add("a", &a);
  f.Add("b", &b);
  f.Add("gone", &gone);
  f.v->RemoveVirtualChannel(S("gone").AsInterface());

  constexpr LONG kEvents = MergedEventCommentIter::kEventMapping;
  const VChanMapping type1{a, kEvents, 10}, type2{a, 2, 20}, onB{b, kEvents, 30};
  // Order matters, since a row is judged against the mappings accepted so far. The second row
  // fails because index 5 with this type is already mapped under kind 1; the third passes because
  // its type differs. The same key may also be mapped on another channel, as onB shows.
  const struct {
    ULONGLONG key;
    VChanMapping m;
    HRESULT hr;
  } adds[] = {
      {0x100000005ull, type1, S_OK},
      {0x200000005ull, type1, E_FAIL},  // same index and type, other kind
      {0x100000005ull, type2, S_OK},
      {0x1FFFFFFFFull, type1, S_OK},  // index -1 sorts first
      {0x100000003ull, type1, S_OK},
      {Virtual(1), type2, E_FAIL},  // a virtual key
      {0x100000005ull, onB, S_OK},
      {0x100000005ull, {gone, 1, 0}, E_INVALIDARG},        // removed channel
      {0x100000005ull, {Virtual(9), 1, 0}, E_INVALIDARG},  // no such slot
      {0x100000005ull, {0x100000000ull, 1, 0}, E_INVALIDARG},
  };
  for (const auto &m : adds)
    EXPECT_EQ(f.v->AddChannelMapping(m.key, &m.m), m.hr) << std::hex << m.key << " " << m.m.type;
  EXPECT_EQ(f.v->AddChannelMapping(1, nullptr), E_INVALIDARG);

  const auto &mappings = f.data->virtualChannels.At(0)->mappings;
  // Four rows were accepted for channel a. They are ordered by the low half of the key taken as
  // signed, so 0xFFFFFFFF counts as -1 and comes before 3 and 5.
  ASSERT_EQ(mappings.size(), 4u);
  EXPECT_EQ(LONG(mappings[0].key), -1);
  EXPECT_EQ(LONG(mappings[1].key), 3);
  EXPECT_EQ(LONG(mappings[3].key), 5);

  // Key 5: both of a in order, then the one of b; past them S_FALSE and the mapping untouched.
  std::vector<LONG> extras;
  LONG count = 0;
  // The bare index 5 finds mappings stored under 0x100000005. The count is the total of 3 on each
  // call, including the one past the end.
  for (LONG n = 0;; ++n) {
    // Start values that no stored mapping has, to show that S_FALSE writes nothing.
    VChanMapping got{kNoChannelId, 0, -1};
    HRESULT hr = f.v->FindChannelMapping(5, n, &got, &count);
    EXPECT_EQ(count, 3);
    if (hr == S_FALSE) {
      EXPECT_EQ(got.channel, kNoChannelId);
      EXPECT_EQ(got.extra, -1);
      break;
    }
    ASSERT_EQ(hr, S_OK);
    extras.push_back(got.extra);
  }
  EXPECT_EQ(extras.size(), 3u);
  EXPECT_EQ(extras.back(), 30);

  // The record-data face is the same search.
  BYTE raw[16];
  DWORD rawCount = 0;
  // Asks for index -1, which has the single mapping type1, hence a count of 1 and an extra of 10.
  EXPECT_EQ(
      static_cast<IRecordData *>(f.data)->FindChannelMapping(0, 0xFFFFFFFF, 0, raw, &rawCount),
      S_OK);
  VChanMapping first;
  std::memcpy(&first, raw, sizeof first);
  EXPECT_EQ(rawCount, 1u);
  EXPECT_EQ(first.extra, 10);

  // Removing takes out one mapping; repeating it finds nothing and gives S_FALSE, as do keys and
  // channels that have no mapping. Only a null mapping is an error.
  EXPECT_EQ(f.v->RemoveChannelMapping(0x100000005ull, &type2), S_OK);
  EXPECT_EQ(f.v->RemoveChannelMapping(0x100000005ull, &type2), S_FALSE);
  EXPECT_EQ(f.v->RemoveChannelMapping(Virtual(5), &type1), S_FALSE);
  EXPECT_EQ(f.v->RemoveChannelMapping(5, nullptr), E_INVALIDARG);
  const VChanMapping onGone{gone, 1, 0};
  EXPECT_EQ(f.v->RemoveChannelMapping(5, &onGone), S_FALSE);
  EXPECT_EQ(f.v->FindChannelMapping(5, 0, &first, &count), S_OK);
  // Three mappings less the one removed.
  EXPECT_EQ(count, 2);
}

TEST(VirtualChannels, TitlesListingAndNameEnumeration) {
  Fixture f;
  f.Add("a");
  f.Add("b");
  f.Add("c");

  ZEL::String title;
  // Until a title is set, the title is the channel's name as stored, "b", not as asked for.
  EXPECT_EQ(f.v->GetTitle(S("B").AsInterface(), title.Out()), S_OK);
  EXPECT_EQ(title.ToUtf8(), "b");
  EXPECT_EQ(f.v->SetTitle(S("b").AsInterface(), S("Blood flow").AsInterface()), S_OK);
  ZEL::String retitled;
  EXPECT_EQ(f.v->GetTitle(S("b").AsInterface(), retitled.Out()), S_OK);
  EXPECT_EQ(retitled.ToUtf8(), "Blood flow");
  EXPECT_EQ(f.v->SetTitle(S("x").AsInterface(), S("t").AsInterface()), E_INVALIDARG);
  EXPECT_EQ(f.v->SetTitle(nullptr, S("t").AsInterface()), E_INVALIDARG);

  // Joins the names that a filter lets through, in slot order, so one string comparison covers
  // both choice and order.
  auto names = [&](LONG filter) {
    IEnumVChanName *e = nullptr;
    EXPECT_EQ(f.v->EnumNames(filter, &e), S_OK);
    std::string all;
    IAutoZELString *n = nullptr;
    while (e && e->Next(1, &n, nullptr) == S_OK) {
      ZEL::String text;
      // Next hands over a reference with each name; Attach takes it without adding another, so
      // text releases it.
      text.Attach(static_cast<IZELString *>(n));
      all += text.ToUtf8() + ";";
    }
    if (e) e->Release();
    return all;
  };
  // New channels are not listed, so filter -1 finds none, while 0 gives them all.
  EXPECT_EQ(names(-1), "");
  EXPECT_EQ(names(0), "a;b;c;");
  SHORT listed = 1;
  EXPECT_EQ(f.v->GetListed(S("c").AsInterface(), &listed), S_OK);
  EXPECT_EQ(listed, 0);
  EXPECT_EQ(f.v->SetListed(S("C").AsInterface(), 5), S_OK);
  EXPECT_EQ(f.v->SetListed(S("a").AsInterface(), 1), S_OK);
  EXPECT_EQ(f.v->GetListed(S("c").AsInterface(), &listed), S_OK);
  // The value 5 was set, but any listed channel reads back as -1, the COM form of true.
  EXPECT_EQ(listed, -1);
  EXPECT_EQ(names(-1), "a;c;");
  // Filter 3 behaves like 0: listed and unlisted names both come.
  EXPECT_EQ(names(3), "a;b;c;");
  EXPECT_EQ(f.v->SetListed(S("a").AsInterface(), 0), S_OK);
  EXPECT_EQ(names(-1), "c;");
  EXPECT_EQ(f.v->GetListed(S("c").AsInterface(), nullptr), E_INVALIDARG);
  EXPECT_EQ(f.v->GetListed(S("zz").AsInterface(), &listed), E_INVALIDARG);
  EXPECT_EQ(f.v->SetListed(nullptr, 1), E_INVALIDARG);
}

TEST(VirtualChannels, CopyIsDeepAndKeepsItsOwnMap) {
  VChans original;
  ZEL::String made;
  ULONGLONG id = 0;
  original.Add(3, true, S("Flow"), &made, &id);
  original.Add(0, false, S("Gone"), &made, &id);
  // Leaves an empty slot 1, so the copy has to deal with a gap as well as a full entry.
  original.Remove(S("gone"));
  original.AddMapping(0x100000002ull, {0x400000000ull, 1, 2});
  original.SetTitle(S("flow"), S("Title"));

  VChans copy(original);
  // Changing the original after the copy is the point of the test: entries or a name map shared
  // between the two would lose "Flow" in the copy.
  original.Remove(S("Flow"));
  // The empty slot is copied too, which keeps slot numbers, and so identifiers, the same in both.
  ASSERT_EQ(copy.SlotCount(), 2u);
  EXPECT_EQ(copy.At(1), nullptr);
  const VChans::VChan *entry = copy.At(0);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->value, 3);
  // The true passed to Add is kept as -1.
  EXPECT_EQ(entry->flag, -1);
  EXPECT_EQ(entry->mappings.size(), 1u);
  ZEL::String title;
  // Finding the title by another spelling goes through the copy's own name lookup, after the
  // original has dropped the name.
  EXPECT_EQ(copy.GetTitle(S("FLOW"), &title), S_OK);
  EXPECT_EQ(title.ToUtf8(), "Title");
  EXPECT_EQ(copy.Find(S("gone"), &id), E_INVALIDARG);
}

}  // namespace
