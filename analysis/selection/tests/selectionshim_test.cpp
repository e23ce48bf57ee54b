/*
 * Drives a selection's three interfaces through a SelectionShim and checks when calls reach the
 * wrapped selection. In the cases here the gate is open for the records id with word 0; on another
 * space the tabled answers come back and the selection stays as it was. The first test runs the
 * Operations table on twin selections, one behind a shim and one called directly, and looks up
 * shut answers in ShutAnswers by operation name. The other tests cover moving back onto the
 * records, cloning, a null selection, and a plain selection behind the shim.
 */
#include "analysis/selection/selectionshim.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <map>
#include <sstream>

#include "analysis/selection/tests/selection_fixtures.h"
#include "messages/selection/automationselection.h"
#include "platform/testing/com_faces.h"

namespace {

using namespace seltest;

// A selection's observable state: space, range, flags, tag and entries.
std::string StateOf(COMTrevoSelectionBase &s) {
  // Read from the object itself and not through an interface, so the text shows what the wrapped
  // selection holds even while the shim's gate is shut.
  const SelectionState &st = s.State();
  std::ostringstream out;
  // std::hex stays in force until std::dec, so the space's id and word are in hex and the numbers
  // after them in decimal. Two states count as equal when these texts match; a member that isn't
  // printed here isn't compared.
  out << std::hex << st.dataSpace.id << "," << st.dataSpace.word << " " << std::dec
      << st.range.start.block << ":" << st.range.start.offset << "-" << st.range.end.block << ":"
      << st.range.end.offset << " f" << st.flags << " t" << st.tag << " n"
      << st.channels.GetCount();
  // One "selected/rangeTop/rangeBottom" group for each entry, in index order, after the count. An
  // entry added by a setter therefore changes the text even when it isn't selected.
  for (DWORD i = 0; i < st.channels.GetCount(); ++i)
    out << " " << st.channels[i].selected << "/" << st.channels[i].rangeTop << "/"
        << st.channels[i].rangeBottom;
  return out.str();
}

// Borrowed pointers: the struct takes no references, so the caller's smart pointers must outlive
// the operation. All three must belong to the same object, since an operation called on one face
// is judged by the state of the whole selection.
struct Faces {
  IAutoTrevoSelection *sel;
  IRecordDataSelection *rec;
  ITrevoDataSelection *data;
};

// Hex without a prefix, the spelling ShutAnswers uses: S_OK is "0", S_FALSE is "1" and E_FAIL is
// "80004005".
std::string Hr(HRESULT hr) {
  std::ostringstream out;
  out << std::hex << ULONG(hr);
  return out.str();
}

using Op = std::function<std::string(const Faces &)>;

// Every operation of the three faces, each giving its answer and out values as text.
const std::vector<std::pair<const char *, Op>> &Operations() {
  // Built once, by calling the lambda on the spot, and shared by later calls. The operations keep
  // nothing between runs, so the same entry can be run on the shim and on the direct selection.
  static const std::vector<std::pair<const char *, Op>> ops = [] {
    std::vector<std::pair<const char *, Op>> v;
    // VARIANT_BOOL is a short whose true value is -1, so true shows as "-1", false as "0", and a
    // variable the call didn't write as its starting 9.
    auto flag = [](VARIANT_BOOL b) { return std::to_string(b); };
    v.push_back({"HasSelection", [=](const Faces &f) {
                   VARIANT_BOOL b = 9;
                   // The call is a statement of its own, here and in the entries below, because
                   // the operands of + may be evaluated in any order. In one expression, the out
                   // variable could be turned into text before the call had written it.
                   const std::string h = Hr(f.sel->HasSelection(&b));
                   return h + " " + flag(b);
                 }});
    v.push_back({"IsChannelSelected", [=](const Faces &f) {
                   VARIANT_BOOL b = 9;
                   // Channel 1 is the one Selected() gives a band of its own, so the per-channel
                   // queries that name it have more than a default to report.
                   const std::string h = Hr(f.sel->IsChannelSelected(1, &b));
                   return h + " " + flag(b);
                 }});
    v.push_back({"GetFirstSelectedChannel", [](const Faces &f) {
                   DWORD c = 9;
                   const std::string h = Hr(f.sel->GetFirstSelectedChannel(&c));
                   return h + " " + std::to_string(c);
                 }});
    v.push_back({"GetLastSelectedChannel", [](const Faces &f) {
                   LONG c = 9;
                   const std::string h = Hr(f.sel->GetLastSelectedChannel(&c));
                   return h + " " + std::to_string(c);
                 }});
    v.push_back({"GetRange", [](const Faces &f) {
                   // Starting at 1:1 keeps an unwritten position apart from the shut answer, which
                   // has 2147483647 for both block and offset.
                   TickPosition s{1, 1}, e{1, 1};
                   const std::string h = Hr(f.sel->GetRange(&s, &e));
                   return h + " " + std::to_string(s.block) + ":" +
                          std::to_string(s.offset) + "-" + std::to_string(e.block) + ":" +
                          std::to_string(e.offset);
                 }});
    v.push_back({"IsRangeSelection", [=](const Faces &f) {
                   VARIANT_BOOL b = 9;
                   const std::string h = Hr(f.sel->IsRangeSelection(&b));
                   return h + " " + flag(b);
                 }});
    v.push_back({"IsPointSelection", [=](const Faces &f) {
                   VARIANT_BOOL b = 9;
                   const std::string h = Hr(f.sel->IsPointSelection(&b));
                   return h + " " + flag(b);
                 }});
    v.push_back({"HasPosition", [=](const Faces &f) {
                   VARIANT_BOOL b = 9;
                   const std::string h = Hr(f.sel->HasPosition(&b));
                   return h + " " + flag(b);
                 }});
    v.push_back({"EnumChannels", [](const Faces &f) {
                   // The address of the bare pointer goes to the call, and the reference that
                   // comes back is released when the smart pointer ends. Only the presence of an
                   // object enters the text, since the shim and the direct selection needn't give
                   // the same address.
                   CComPtr<IEnumSelectedChannels> e;
                   const std::string h = Hr(f.sel->EnumChannels(&e.p));
                   return h + (e ? " enum" : " null");
                 }});
    v.push_back({"QueryChannelRange", [](const Faces &f) {
                   // The first number is the top and the second the bottom. Shut, they come back
                   // as DBL_MAX and -DBL_MAX, unlike the starting 1 and 1.
                   double b[2] = {1, 1};
                   const std::string h = Hr(f.sel->QueryChannelRange(1, b));
                   return h + " " + std::to_string(b[0]) + " " +
                          std::to_string(b[1]);
                 }});
    v.push_back({"QueryChannelSet", [](const Faces &f) {
                   CComPtr<IZELBitset> s;
                   const std::string h = Hr(f.sel->QueryChannelSet(&s.p));
                   return h + (s ? " set" : " null");
                 }});
    v.push_back({"GetSelectedChannelCount", [](const Faces &f) {
                   LONG n = 9;
                   const std::string h = Hr(f.sel->GetSelectedChannelCount(&n));
                   return h + " " + std::to_string(n);
                 }});
    // Operations without out values give just their result code. What they did to the selection is
    // seen by comparing StateOf afterwards.
    v.push_back({"Reset", [](const Faces &f) { return Hr(f.sel->Reset()); }});
    v.push_back({"DeselectChannel", [](const Faces &f) { return Hr(f.sel->DeselectChannel(1)); }});
    // Channel 2 is not one of the two that Selected() sets up, so this entry asks for a range on a
    // channel the selection doesn't yet have selected.
    v.push_back({"AssignChannelRange", [](const Faces &f) {
                   const double b[2] = {5, -5};
                   return Hr(f.sel->AssignChannelRange(2, b));
                 }});
    v.push_back({"SetRange", [](const Faces &f) {
                   // 0:4 to 1:1 differs from the 0:2 to 1:3 that Selected() sets. With equal
                   // values, a call that was swallowed and one that was forwarded would leave the
                   // same state.
                   const TickPosition s = At(0, 4), e = At(1, 1);
                   return Hr(f.sel->SetRange(&s, &e));
                 }});
    v.push_back({"SelectAllAndSetRange", [](const Faces &f) {
                   const TickPosition s = At(0, 4), e = At(1, 1);
                   return Hr(f.sel->SelectAllAndSetRange(3, &s, &e));
                 }});
    v.push_back({"BeginUpdate", [](const Faces &f) { return Hr(f.sel->BeginUpdate()); }});
    // Each operation gets a new selection, so this EndUpdate runs without the BeginUpdate of the
    // entry before it.
    v.push_back({"EndUpdate", [](const Faces &f) { return Hr(f.sel->EndUpdate(1)); }});
    v.push_back({"GetDurationSeconds", [](const Faces &f) {
                   double d = 9;
                   const std::string h = Hr(f.sel->GetDurationSeconds(&d));
                   return h + " " + std::to_string(d);
                 }});
    v.push_back({"MarkChannelSelected", [](const Faces &f) {
                   return Hr(f.sel->MarkChannelSelected(3, VARIANT_TRUE));
                 }});
    v.push_back({"AssignChannelRangeAndSelect", [](const Faces &f) {
                   return Hr(f.sel->AssignChannelRangeAndSelect(4, nullptr, VARIANT_TRUE));
                 }});
    v.push_back({"QueryChannelValueRange", [](const Faces &f) {
                   double b[2] = {1, 1};
                   const std::string h = Hr(f.sel->QueryChannelValueRange(1, 1, b));
                   return h + " " +
                          std::to_string(b[0]) + " " + std::to_string(b[1]);
                 }});
    v.push_back({"AssignChannelValueRange", [](const Faces &f) {
                   return Hr(f.sel->AssignChannelValueRange(0, 1, nullptr, VARIANT_TRUE, nullptr));
                 }});
    // The out arguments are there to make the call valid, and their contents don't enter the text.
    // Shut, the answer is S_FALSE and not the plain success of the entries around it.
    v.push_back({"QueryChannelEntry", [](const Faces &f) {
                   ChannelSelectionInfo item{};
                   double so[2] = {};
                   DWORD up[2] = {};
                   ZEL::String text;
                   return Hr(f.sel->QueryChannelEntry(1, &item, so, up, text.Out()));
                 }});
    v.push_back({"SelectAllChannels", [](const Faces &f) { return Hr(f.sel->SelectAllChannels(2)); }});
    // Shut, SetFlags and SetTag fail with E_FAIL, while setters such as SetRange answer S_OK and
    // change nothing. A caller can't take S_OK as proof that the selection changed.
    v.push_back({"SetFlags", [](const Faces &f) { return Hr(f.sel->SetFlags(5)); }});
    v.push_back({"SetTag", [](const Faces &f) { return Hr(f.sel->SetTag(77)); }});
    v.push_back({"GetTag", [](const Faces &f) {
                   // Shut, the tag is cleared to 0 and the result is S_FALSE, so the starting 9
                   // must be gone from the text.
                   ULONGLONG t = 9;
                   const std::string h = Hr(f.sel->GetTag(&t));
                   return h + " " + std::to_string(t);
                 }});
    v.push_back({"QueryChannelValueRangeIn", [](const Faces &f) {
                   double b[2] = {1, 1};
                   return Hr(f.sel->QueryChannelValueRangeIn(1, 1, nullptr, b));
                 }});
    v.push_back({"GetFlags", [](const Faces &f) {
                   // Shut, this is the reverse of GetTag: the call fails and leaves the variable
                   // alone, so the expected text still has the 9.
                   LONG x = 9;
                   const std::string h = Hr(f.sel->GetFlags(&x));
                   return h + " " + std::to_string(x);
                 }});
    v.push_back({"QueryChannelValueRangeUnlocked", [](const Faces &f) {
                   double b[2] = {1, 1};
                   const std::string h = Hr(f.sel->QueryChannelValueRangeUnlocked(1, 1, b));
                   return h + " " +
                          std::to_string(b[0]) + " " + std::to_string(b[1]);
                 }});
    // IRecordDataSelection
    v.push_back({"rec GetPositions", [](const Faces &f) {
                   // The "rec" and "data" prefixes keep the names unique, which the lookup in
                   // ShutAnswers needs: SetRange and QueryChannelSet, for instance, are on two of
                   // the faces.
                   ULONGLONG s = 1, e = 1;
                   const std::string h = Hr(f.rec->GetPositions(&s, &e));
                   return h + " " + std::to_string(s) + " " +
                          std::to_string(e);
                 }});
    v.push_back({"rec SetRange", [](const Faces &f) {
                   // This face takes a position as one 64-bit number where the primary face takes
                   // a TickPosition, hence Packed in place of At.
                   const ULONGLONG s = Packed(0, 2), e = Packed(0, 8);
                   return Hr(f.rec->SetRange(&s, &e));
                 }});
    v.push_back({"rec QueryChannelSet", [](const Faces &f) {
                   CComPtr<IZELBitset> s;
                   const std::string h = Hr(f.rec->QueryChannelSet(&s.p));
                   return h + (s ? " set" : " null");
                 }});
    v.push_back({"rec GetSelectedChannelSpan", [](const Faces &f) {
                   LONG a = 9, b = 9;
                   const std::string h = Hr(f.rec->GetSelectedChannelSpan(&a, &b));
                   return h + " " + std::to_string(a) +
                          " " + std::to_string(b);
                 }});
    v.push_back({"rec IsSameAs", [](const Faces &f) {
                   VARIANT_BOOL b = 9;
                   // The face is compared with itself. For the shim that means it is handed its
                   // own face, not the wrapped selection's, so its answer may differ from the
                   // direct one; the test leaves that text out on the open space.
                   const std::string h = Hr(f.rec->IsSameAs(f.rec, &b));
                   return h + " " + std::to_string(b);
                 }});
    v.push_back({"rec AssignChannelRange", [](const Faces &f) {
                   return Hr(f.rec->AssignChannelRange(5, nullptr));
                 }});
    v.push_back({"rec SelectAllAndSetRange", [](const Faces &f) {
                   const ULONGLONG s = Packed(0, 2), e = Packed(0, 8);
                   return Hr(f.rec->SelectAllAndSetRange(2, &s, &e));
                 }});
    // ITrevoDataSelection
    v.push_back({"data GetValueAtSelection", [](const Faces &f) {
                   // The position and the value both start at 1, so the shut answer, kNoPosition
                   // and 0, shows that both were written although the result is only S_FALSE.
                   ULONGLONG p = 1;
                   double x = 1;
                   const std::string h = Hr(f.data->GetValueAtSelection(1, 0, &p, &x));
                   return h + " " +
                          std::to_string(p) + " " + std::to_string(x);
                 }});
    v.push_back({"data GetMidPosition", [](const Faces &f) {
                   ULONGLONG p = 1;
                   const std::string h = Hr(f.data->GetMidPosition(&p));
                   return h + " " + std::to_string(p);
                 }});
    v.push_back({"data IsWithinOneRecord", [](const Faces &f) {
                   VARIANT_BOOL b = 9;
                   const std::string h = Hr(f.data->IsWithinOneRecord(&b));
                   return h + " " + std::to_string(b);
                 }});
    v.push_back({"data GetAbsoluteTicks32", [](const Faces &f) {
                   LONG a = 9, b = 9;
                   const std::string h = Hr(f.data->GetAbsoluteTicks32(&a, &b));
                   return h + " " + std::to_string(a) + " " +
                          std::to_string(b);
                 }});
    v.push_back({"data GetLengthTicks32", [](const Faces &f) {
                   LONG n = 9;
                   const std::string h = Hr(f.data->GetLengthTicks32(&n));
                   return h + " " + std::to_string(n);
                 }});
    v.push_back({"data GetFirstChannelWithData", [](const Faces &f) {
                   // Shut, the channel comes back as -1, since 0 would name a real channel.
                   LONG c = 9;
                   const std::string h = Hr(f.data->GetFirstChannelWithData(&c));
                   return h + " " + std::to_string(c);
                 }});
    v.push_back({"data GetAbsoluteTicks", [](const Faces &f) {
                   LONGLONG a = 9, b = 9;
                   const std::string h = Hr(f.data->GetAbsoluteTicks(&a, &b));
                   return h + " " + std::to_string(a) + " " +
                          std::to_string(b);
                 }});
    v.push_back({"data GetRecordData", [](const Faces &f) {
                   CComPtr<IRecordData> d;
                   const std::string h = Hr(f.data->GetRecordData(&d.p));
                   return h + (d ? " data" : " null");
                 }});
    v.push_back({"data GetLengthTicks", [](const Faces &f) {
                   LONGLONG n = 9;
                   const std::string h = Hr(f.data->GetLengthTicks(&n));
                   return h + " " + std::to_string(n);
                 }});
    return v;
  }();
  return ops;
}

// The shut answers, by operation.
const std::map<std::string, std::string> &ShutAnswers() {
  // The bounds are made with std::to_string, as the operations do it, so the long decimal texts of
  // DBL_MAX match character for character.
  const std::string top = std::to_string(DBL_MAX), bottom = std::to_string(-DBL_MAX);
  const std::string none = std::to_string(kNoPosition);
  // Keyed by the names in Operations. The primary face mostly answers S_OK with empty values,
  // while the data face fails with E_FAIL except for GetValueAtSelection, which gives S_FALSE. The
  // failing data entries still clear their out values: ticks to 0, the channel to -1 and the mid
  // position to kNoPosition.
  static const std::map<std::string, std::string> answers = {
      {"HasSelection", "0 0"},
      {"IsChannelSelected", "0 0"},
      {"GetFirstSelectedChannel", "0 0"},
      {"GetLastSelectedChannel", "0 0"},
      {"GetRange", "0 2147483647:2147483647-2147483647:2147483647"},
      {"IsRangeSelection", "0 0"},
      {"IsPointSelection", "0 0"},
      {"HasPosition", "0 0"},
      {"EnumChannels", "0 null"},
      {"QueryChannelRange", "0 " + top + " " + bottom},
      {"QueryChannelSet", "0 null"},
      {"GetSelectedChannelCount", "0 0"},
      {"Reset", "0"},
      {"DeselectChannel", "0"},
      {"AssignChannelRange", "0"},
      {"SetRange", "0"},
      {"SelectAllAndSetRange", "0"},
      {"BeginUpdate", "0"},
      {"EndUpdate", "0"},
      {"GetDurationSeconds", "0 0.000000"},
      {"MarkChannelSelected", "0"},
      {"AssignChannelRangeAndSelect", "0"},
      {"QueryChannelValueRange", "0 " + top + " " + bottom},
      {"AssignChannelValueRange", "0"},
      {"QueryChannelEntry", "1"},
      {"SelectAllChannels", "0"},
      {"SetFlags", "80004005"},
      {"SetTag", "80004005"},
      {"GetTag", "1 0"},
      {"QueryChannelValueRangeIn", "80004005"},
      {"GetFlags", "80004005 9"},
      {"QueryChannelValueRangeUnlocked", "0 " + top + " " + bottom},
      {"rec GetPositions", "0 " + none + " " + none},
      {"rec SetRange", "0"},
      {"rec QueryChannelSet", "0 null"},
      {"rec GetSelectedChannelSpan", "0 -1 -1"},
      {"rec IsSameAs", "0 0"},
      {"rec AssignChannelRange", "80004005"},
      {"rec SelectAllAndSetRange", "80004005"},
      {"data GetValueAtSelection", "1 " + none + " 0.000000"},
      {"data GetMidPosition", "80004005 " + none},
      {"data IsWithinOneRecord", "80004005 0"},
      {"data GetAbsoluteTicks32", "80004005 0 0"},
      {"data GetLengthTicks32", "80004005 0"},
      {"data GetFirstChannelWithData", "80004005 -1"},
      {"data GetAbsoluteTicks", "80004005 0 0"},
      {"data GetRecordData", "80004005 null"},
      {"data GetLengthTicks", "80004005 0"},
  };
  return answers;
}

// A document selection over records 0 and 1 with channels 0 and 1 selected, on the space.
CComPtr<COMTrevoDocumentSelection> Selected(Document &doc, const DataSpaceId &space) {
  CComPtr<COMTrevoDocumentSelection> s;
  // Assigning to the bare pointer takes no reference, so AddRef follows by hand. Without it, the
  // smart pointer's release at the end would have no reference to match.
  s.p = new COMTrevoDocumentSelection(&doc, false);
  s.p->AddRef();
  const TickPosition from = At(0, 2), to = At(1, 3);
  s->SetDataSpaceAndRange(&space, &from, &to);
  // Top first, then bottom. Channel 0 gets a null range and channel 1 this band, so the two
  // entries differ and a mix-up of channels shows in the state text.
  const double band[2] = {16000, -8000};
  s->AssignChannelRange(0, nullptr);
  s->AssignChannelRange(1, band);
  return s;
}

TEST(SelectionShim, EveryOperationIsForwardedOnTheRecordsAndShutOnAnyOtherSpace) {
  fwtest::EnsureFramework();
  Document doc(true);
  const struct {
    const char *name;
    DataSpaceId space;
    // Whether calls are expected to get through. Word 1 shuts the gate even with the records id,
    // while a 7 in the third member leaves it open.
    bool open;
  } keys[] = {
      {"pages", {VEKIds::DataSpacePages, 0, 0}, false},
      {"records, word 1", {VEKIds::DataSpaceRecords, 1, 0}, false},
      {"records, flags 7", {VEKIds::DataSpaceRecords, 0, 7}, true},
  };
  for (const auto &key : keys) {
    for (const auto &[name, op] : Operations()) {
      // A new pair for each operation, because many of them change the selection and one entry's
      // effect would otherwise reach the next. Both start out equal, so a difference afterwards
      // comes from the shim.
      auto wrapped = Selected(doc, key.space), direct = Selected(doc, key.space);
      CComPtr<IAutoTrevoSelection> shim;
      shim.p = new Trevo::SelectionShim(wrapped);
      shim.p->AddRef();
      CComPtr<IRecordDataSelection> rec, directRec;
      CComPtr<ITrevoDataSelection> data, directData;
      ASSERT_EQ(shim->QueryInterface(IID_IRecordDataSelection, reinterpret_cast<void **>(&rec.p)),
                S_OK);
      ASSERT_EQ(shim->QueryInterface(IID_ITrevoDataSelection, reinterpret_cast<void **>(&data.p)),
                S_OK);
      // The direct faces are taken from the second selection. Taken from the wrapped one, they
      // would change the state that the shim's run is judged by.
      direct->QueryInterface(IID_IRecordDataSelection, reinterpret_cast<void **>(&directRec.p));
      direct->QueryInterface(IID_ITrevoDataSelection, reinterpret_cast<void **>(&directData.p));
      // Taken after the shim was made and asked for its faces, so the comparison on a shut space
      // covers the operation alone.
      const std::string before = StateOf(*wrapped);
      const std::string got = op({shim, rec, data});
      if (key.open) {
        // The same operation runs on the twin too, which gives the expected text and brings its
        // state to where the wrapped one must be.
        const std::string expected = op({direct, directRec, directData});
        // The rec IsSameAs row compares the shim's face, which is no document selection.
        if (std::string(name) != "rec IsSameAs") EXPECT_EQ(got, expected) << key.name << " " << name;
        EXPECT_EQ(StateOf(*wrapped), StateOf(*direct)) << key.name << " " << name;
      } else {
        // at() throws for a name without an entry, so an operation added to Operations needs one
        // in ShutAnswers under exactly the same name.
        EXPECT_EQ(got, ShutAnswers().at(name)) << key.name << " " << name;
        EXPECT_EQ(StateOf(*wrapped), before) << key.name << " " << name << " changed it";
      }
    }
  }
}

TEST(SelectionShim, MovingBackOntoTheRecordsOpensTheGateAndCloneWrapsTheClone) {
  fwtest::EnsureFramework();
  Document doc(true);
  auto wrapped = Selected(doc, DataSpaceId{VEKIds::DataSpacePages, 0, 0});
  // The plain pointer is kept for the calls made on the class itself; the smart pointer on the
  // next line holds the reference, so raw is good only as long as shim is.
  Trevo::SelectionShim *raw = new Trevo::SelectionShim(wrapped);
  CComPtr<IAutoTrevoSelection> shim(raw);
  LONG count = 0;
  shim->GetSelectedChannelCount(&count);
  // The wrapped selection has two channels selected all along; the 0 is the shut gate's answer.
  EXPECT_EQ(count, 0);
  const DataSpaceId records{VEKIds::DataSpaceRecords, 0, 0};
  const TickPosition s = At(0, 1), e = At(0, 4);
  ULONGLONG middle = 0;
  EXPECT_EQ(raw->GetMidpoint(&middle), E_FAIL);
  // Both 32-bit halves are 0x7FFFFFFF, or 2147483647, the number the shut GetRange gives for block
  // and offset.
  EXPECT_EQ(middle, 0x7FFFFFFF7FFFFFFFull) << "shut on the pages";
  // Moving to another space has to get through while the gate is shut, or the shim could never be
  // brought back onto the records.
  EXPECT_EQ(raw->SetDataKeyAndRange(&records, &s, &e), S_OK);
  shim->GetSelectedChannelCount(&count);
  EXPECT_EQ(count, 2) << "forwarded once back on the records";
  DataSpaceId key{};
  EXPECT_EQ(raw->GetDataKey(&key), S_OK);
  EXPECT_EQ(key.id, VEKIds::DataSpaceRecords);
  // The move also ties the wrapped selection to the document's record data, the object that
  // Records() returns.
  EXPECT_EQ(wrapped->Binding(), doc.Records());

  CComPtr<IAutoTrevoSelection> clone;
  ASSERT_EQ(shim->Clone(&clone.p), S_OK);
  EXPECT_NE(dynamic_cast<Trevo::SelectionShim *>(clone.p), nullptr) << "a shim, not the clone";
  const DataSpaceId pages{VEKIds::DataSpacePages, 0, 0};
  // The clone is moved off the records through its own shim. That shuts the clone's gate, while
  // the count read from wrapped below shows that the first selection stayed where it was.
  clone->SetDataSpaceAndRange(&pages, &s, &e);
  clone->GetSelectedChannelCount(&count);
  EXPECT_EQ(count, 0) << "the clone is gated too";
  wrapped->GetSelectedChannelCount(&count);
  EXPECT_EQ(count, 2) << "the clone has its own selection";

  // IsEqual reads the other's space: a page selection is never equal.
  VARIANT_BOOL equal = VARIANT_TRUE;
  // The variable holds the opposite of the expected answer before each of the two calls: TRUE
  // here, and then the FALSE this call leaves. An answer that wasn't written would fail the check.
  EXPECT_EQ(shim->IsEqual(clone, &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_FALSE);
  // The other side may be a bare selection and not a shim. Here it is the very one this shim
  // wraps, so the two must be equal.
  EXPECT_EQ(shim->IsEqual(wrapped, &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_TRUE);

  // Nothing wrapped: the clone fails cleanly.
  CComPtr<IAutoTrevoSelection> empty(new Trevo::SelectionShim(nullptr));
  CComPtr<IAutoTrevoSelection> none;
  EXPECT_EQ(empty->Clone(&none.p), E_FAIL);
  EXPECT_EQ(none.p, nullptr);
  DataSpaceId space;
  // With nothing wrapped there is no space to report, and the call fails instead of giving an
  // empty one.
  EXPECT_EQ(empty->GetDataSpace(&space), E_FAIL);
}

TEST(SelectionShim, AnswersAllThreeFacesEvenWhenTheSelectionLacksThem) {
  CComPtr<IAutoTrevoSelection> plain;
  // A plain COMTrevoSelection in place of the document selection the other tests use.
  plain.p = new COMTrevoSelection();
  plain.p->AddRef();
  const TickPosition s = At(0, 1), e = At(0, 4);
  plain->SetRange(&s, &e);
  plain->AssignChannelRange(0, nullptr);
  CComPtr<IAutoTrevoSelection> shim(new Trevo::SelectionShim(plain));
  CComPtr<IUnknown> unknown;
  CComPtr<IRecordDataSelection> rec;
  CComPtr<ITrevoDataSelection> data;
  CComPtr<ISubject> other;
  EXPECT_EQ(shim->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown.p)), S_OK);
  // COM identity: asking for IUnknown has to give one fixed pointer for the object, here the same
  // as its primary face.
  EXPECT_EQ(unknown.p, static_cast<IUnknown *>(shim.p));
  ASSERT_EQ(shim->QueryInterface(IID_IRecordDataSelection, reinterpret_cast<void **>(&rec.p)), S_OK);
  ASSERT_EQ(shim->QueryInterface(IID_ITrevoDataSelection, reinterpret_cast<void **>(&data.p)), S_OK);
  EXPECT_EQ(shim->QueryInterface(IID_ISubject, reinterpret_cast<void **>(&other.p)), E_NOINTERFACE);
  EXPECT_EQ(other.p, nullptr);
  CComPtr<IAutoTrevoSelection> back;
  // Going back from the second face must lead to the same object, so a caller may start from
  // whichever face it holds.
  rec->QueryInterface(IID_IAutoTrevoSelection, reinterpret_cast<void **>(&back.p));
  EXPECT_EQ(back.p, shim.p) << "one object";
  qv::testing::ExpectFaces(
      shim,
      {QV_FACE(IUnknown, shim.p), QV_FACE(IAutoTrevoSelection, shim.p),
       QV_FACE(IRecordDataSelection, rec.p), QV_FACE(ITrevoDataSelection, data.p)},
      {&IID_ISubject, &IID_IMessage});

  const ULONGLONG a = Packed(0, 2), b = Packed(0, 3);
  // A missing face is answered differently from a shut gate: SetRange on this face gives S_OK on a
  // shut space but E_FAIL here.
  EXPECT_EQ(rec->SetRange(&a, &b), E_FAIL);
  ULONGLONG p = 0, q = 0;
  EXPECT_EQ(rec->GetPositions(&p, &q), S_OK);
  EXPECT_EQ(p, kNoPosition);
  EXPECT_EQ(q, kNoPosition);
  LONG first = 9, end = 9;
  // On a shut space this gives S_OK with -1 and -1. Here it fails and leaves both variables at 9,
  // so a caller must look at the result before using them.
  EXPECT_EQ(rec->GetSelectedChannelSpan(&first, &end), E_FAIL);
  EXPECT_EQ(first, 9) << "nothing written";
  VARIANT_BOOL has = VARIANT_FALSE;
  EXPECT_EQ(rec->HasSelection(&has), S_OK) << "the primary face's answer, forwarded";
  EXPECT_EQ(has, VARIANT_TRUE);
  ULONGLONG mid = 0;
  EXPECT_EQ(data->GetMidPosition(&mid), E_FAIL);
  EXPECT_EQ(mid, kNoPosition);
}

}  // namespace
