/*
 * Checks the data pad's function classes against a table of expected ids, names, orders and flags.
 * The table and ClassObjects() are walked by the same index, so their order is part of what is
 * tested. From each class object a function is made, which must report the same ids and lead back
 * to its class. Further tests cover the interfaces, the registration list, the registry lookup and
 * the arguments that creation refuses.
 */
#include <gtest/gtest.h>

#include "analysis/datapad/datapadclasses.h"
#include "analysis/datapad/tests/datapad_fixtures.h"

using namespace dptest;
using datapad::ClassObjects;

namespace {

// The expected answers of one class object and its function. The category is an index into
// kCategories, and the class id is derived from id. The last four are the display name, the
// function's names for kinds 1 and 2, and the name the class gives through GetName.
struct Row {
  DWORD id;
  LONG category;
  LONG order;
  DWORD flags;
  const char *display;
  const char *byKind1;
  const char *byKind2;
  const char *internal;
};

// The 42 class objects in the order they are built.
const Row kRows[] = {
    {0, 0, 10, 0x62000000, "Mean", "Mean", "Mean", "Mean"},
    {41, 0, 15, 0x62000000, "Median", "Median", "Median", "Median"},
    {1, 0, 20, 0x62000000, "Standard Deviation", "Standard Deviation", "Std Dev", "Standard Deviation"},
    {2, 0, 30, 0x62000000, "Standard Error", "Standard Error", "Std Error", "Standard Error"},
    {8, 0, 40, 0x60000000, "Number of Points", "Number of Points", "No of Pts", "Number of Points"},
    {3, 0, 50, 0x62000000, "Maximum Value", "Maximum Value", "Maximum", "Maximum Value"},
    {4, 0, 60, 0x62000000, "Time at Maximum", "Time at Max", "Max Time", "Time at Maximum"},
    {5, 0, 70, 0x62000000, "Minimum Value", "Minimum Value", "Minimum", "Minimum Value"},
    {6, 0, 80, 0x62000000, "Time at Minimum", "Time at Min", "Min Time", "Time at Minimum"},
    {7, 0, 90, 0x62000000, "Maximum - Minimum", "Max - Min", "Max - Min", "Maximum - Minimum"},
    {29, 0, 100, 0x62000000, "RMS", "RMS", "RMS", "RMS"},
    {27, 0, 110, 0x62000000, "1/3 Max + 2/3 Min", "1/3 Max + 2/3 Min", "1/3Mx+2/3Mn", "1/3 Max + 2/3 Min"},
    {16, 1, 10, 0, "Time", "Time", "Time", "Time"},
    {38, 1, 20, 0, "Date", "Date", "Date", "Date"},
    {17, 1, 30, 0x62000000, "Value", "Value", "Value", "Value"},
    {40, 0, 95, 0x62000000, "End Value - Start Value", "End Value - Start Value", "End Value - Start Value", "Value Difference"},
    {12, 1, 40, 0, "Selection Start", "Selection Start", "Sel Start", "Selection Start"},
    {13, 1, 50, 0, "Selection End", "Selection End", "Sel End", "Selection End"},
    {14, 1, 60, 0, "Selection Duration", "Selection Duration", "Sel Duration", "Selection Duration"},
    {15, 1, 70, 0x60000000, "Number of Points", "Number of Points", "No of Pts", "Number of Points"},
    {21, 2, 10, 0x72000000, "Comment Time", "Comment Time", "Cmt Time", "Comment Time"},
    {20, 2, 20, 0x72000000, "Comment Number", "Comment Number", "Cmt No", "Comment Number"},
    {19, 2, 30, 0x72000000, "Extract Numbers in Comment Text", "Extract Nos in Cmt Text", "Extract Nos", "Extract Numbers in Comment Text"},
    {18, 2, 40, 0x72000000, "Full Comment Text", "Comment Text", "Cmt Text", "Full Comment Text"},
    {22, 3, 10, 0x62000000, "Average Slope", "Average Slope", "Av Slope", "Average Slope"},
    {23, 3, 20, 0x62000000, "Maximum Slope", "Maximum Slope", "Max Slope", "Maximum Slope"},
    {24, 3, 30, 0x62000000, "Time at Maximum Slope", "Time at Max Slope", "t mx slope", "Time at Maximum Slope"},
    {25, 3, 40, 0x62000000, "Minimum Slope", "Minimum Slope", "Min Slope", "Minimum Slope"},
    {26, 3, 50, 0x62000000, "Time at Minimum Slope", "Time at Min Slope", "t mn slope", "Time at Minimum Slope"},
    {9, 4, 10, 0x62000000, "Integral", "Integral", "Integral", "Integral"},
    {10, 4, 30, 0x62000000, "Integral relative to Minimum", "Integral rel Min", "Int (Minimum)", "Integral relative to Minimum"},
    {11, 4, 40, 0x62000000, "Integral relative to Start", "Integral rel Start", "Int (Start)", "Integral relative to Start"},
    {28, 4, 50, 0x62000000, "Integral relative to Baseline", "Integral rel Baseline", "Int (Baseline)", "Integral relative to Baseline"},
    {30, 5, 10, 0x60000000, "Block Range", "Block Range", "Range", "Block Range"},
    {31, 5, 20, 0x60000000, "Sample Interval", "Sample Interval", "Sample T", "Sample Interval"},
    {35, 5, 30, 0x60000000, "Sampling Rate", "Sampling Rate", "Samp Rate", "Sampling Rate"},
    {32, 5, 40, 0, "Block Number", "Block Number", "Blk No", "Block Number"},
    {33, 5, 50, 0, "Block Duration", "Block Duration", "Blk Dur", "Block Duration"},
    {36, 5, 60, 0x60000000, "Samples in Block", "Samples in Block", "Samples", "Samples in Block"},
    {34, 5, 70, 0, "Block Start Time", "Block Start Time", "Blk Start", "Block Start Time"},
    {37, 5, 80, 0, "Block Start Date", "Block Start Date", "Blk Date", "Block Start Date"},
    {42, 5, 80, 0, "File Name", "File Name", "Filename", "File Name"},
};
// The main test runs over this table, so a missing row would leave a class object unchecked and an
// extra one would index past the 42.
static_assert(std::size(kRows) == 42);

// The position counts: it is the category number in the table and in the low half of a category
// id.
const char *const kCategories[] = {"Statistics", "Selection & Active Point", "Comments",
                                   "Slope", "Integral", "Block Information"};

std::string Take(IZELString *s) { return Utf8(s); }

class DataPadClasses : public ::testing::Test {
 protected:
  void SetUp() override { msgtest::EnsureRegistered(); }
  FakeHost host;
};

}  // namespace

TEST_F(DataPadClasses, TheFortyTwoClassObjects) {
  // The high halves of the ids are looked up at run time, so the expected ids are put together
  // from them. Zero would mean that no space was found, and the comparisons below would be
  // pointless.
  const WORD functionSpace = VEK::IdSpaceOf(kDataPadFunctionIdSpace);
  const WORD categorySpace = VEK::IdSpaceOf(kDataPadCategoryIdSpace);
  ASSERT_NE(functionSpace, 0);
  ASSERT_NE(categorySpace, 0);
  for (size_t i = 0; i < std::size(kRows); ++i) {
    SCOPED_TRACE(kRows[i].display);
    datapad::DataPadFuncClass *c = ClassObjects()[i];
    const Row &row = kRows[i];
    EXPECT_EQ(c->FunctionId(), row.id);
    DWORD id = 0;
    ASSERT_EQ(c->GetClassId(&id), S_OK);
    // The low half is twice the function id, so Median with id 41 has 82 there.
    EXPECT_EQ(id, (DWORD(functionSpace) << 16) | (2 * row.id));
    IZELString *s = nullptr;
    c->GetName(&s);
    // The class's own name can differ from the one displayed: "Value Difference" is shown as "End
    // Value - Start Value".
    EXPECT_EQ(Take(s), row.internal);
    c->GetDisplayName(0, &s);
    EXPECT_EQ(Take(s), row.display);
    c->GetCategoryName(0, &s);
    EXPECT_EQ(Take(s), kCategories[row.category]);
    LONG order = 0;
    c->GetSortOrder(0, &order);
    EXPECT_EQ(order, row.order);
    c->GetCategoryOrder(0, &order);
    // Category orders go up in tens from 10, so Slope, index 3, has 40.
    EXPECT_EQ(order, 10 * (row.category + 1));
    DWORD flags[2] = {};
    c->GetFlags(0, flags);
    EXPECT_EQ(flags[0], 1u);
    EXPECT_EQ(flags[1], row.flags);
    c->GetDescription(0, &s);
    EXPECT_FALSE(Take(s).empty());
    const GUID *kind = nullptr;
    c->GetGuid(&kind);
    EXPECT_EQ(*kind, kDataPadFunctionKind);
    EXPECT_EQ(c->IsOtherGuid(&kDataPadFunctionKind), S_OK);
    EXPECT_EQ(c->IsOtherGuid(&kDataPadFunctionIdSpace), S_FALSE);
    // Starts at 7 so that the zero below proves the call wrote it.
    ULONGLONG reserved = 7;
    EXPECT_EQ(c->GetReservedValue(0, 0, &reserved), S_OK);
    EXPECT_EQ(reserved, 0u);
    EXPECT_EQ(c->ReservedQuery(0, 0, 0, 0, 0, &reserved), E_NOTIMPL);

    // The function it makes names itself by kind and reports the ids.
    CComPtr<IDataPadFunction> f;
    ASSERT_EQ(c->CreateFunction(&host, 0, nullptr, &f.p), S_OK);
    f->GetName(0, &s);
    EXPECT_EQ(Take(s), row.display);
    f->GetName(1, &s);
    EXPECT_EQ(Take(s), row.byKind1);
    f->GetName(2, &s);
    EXPECT_EQ(Take(s), row.byKind2);
    DWORD fid = 0;
    f->GetClassId(&fid);
    EXPECT_EQ(fid, id);
    f->GetCategoryId(&fid);
    // Unlike the class id, the low half here is the index itself and isn't doubled: Comments has
    // 2.
    EXPECT_EQ(fid, (DWORD(categorySpace) << 16) | DWORD(row.category));
    CComPtr<IDataPadFunctionClass> back;
    ASSERT_EQ(f->GetClassObject(&back.p), S_OK);
    // The function leads back to the very object that made it, not to an equal one.
    EXPECT_EQ(back.p, static_cast<IDataPadFunctionClass *>(c));
  }
  // The two Number of Points: class ids 16 and 30 in the low half.
  DWORD a = 0, b = 0;
  ClassObjects()[kPoints]->GetClassId(&a);
  ClassObjects()[kPoints2]->GetClassId(&b);
  EXPECT_EQ(a & 0xFFFF, 16u);
  EXPECT_EQ(b & 0xFFFF, 30u);
}

TEST_F(DataPadClasses, FacesListAndRegistry) {
  datapad::DataPadFuncClass *mean = ClassObjects()[kMean];
  const IID faces[] = {IID_IUnknown, IID_IVEKClassObject, IID_IDataPadFunctionClass,
                       IID_IDataPadFunctionClass2};
  for (const IID &iid : faces) {
    void *p = nullptr;
    ASSERT_EQ(mean->QueryInterface(iid, &p), S_OK);
    // The four interfaces share one address, so a caller gets the same pointer whichever it asks
    // for.
    EXPECT_EQ(p, static_cast<IDataPadFunctionClass2 *>(mean));
    // A successful QueryInterface adds a reference, which is given back at once to keep the count
    // of the shared class object level.
    mean->Release();
  }
  // A non-null start value shows that a refused QueryInterface sets the pointer to null, as COM
  // requires.
  void *none = reinterpret_cast<void *>(1);
  EXPECT_EQ(mean->QueryInterface(IID_IDataPadFunction, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);

  // On the registration list in reverse build order.
  std::vector<IVEKClassObject *> listed;
  // The list may hold other class objects too, so only those found in ClassObjects() are
  // collected, in list order. A new node goes to the front, which puts the class built last,
  // kFilename, first.
  for (VEKClassObject *n = VEKClassObject::Head(); n; n = n->Next()) {
    for (datapad::DataPadFuncClass *c : ClassObjects())
      if (n->GetClassObject() == c) listed.push_back(c);
  }
  ASSERT_EQ(listed.size(), 42u);
  EXPECT_EQ(listed.front(), ClassObjects()[kFilename]);
  EXPECT_EQ(listed.back(), ClassObjects()[kMean]);

  // The start-up walk registered them: the registry finds each by its class id.
  for (datapad::DataPadFuncClass *c : ClassObjects()) {
    // The lookup goes by the full class id and must return the same object, not a new one.
    CComPtr<IDataPadFunctionClass2> found;
    ASSERT_EQ(VEK::GetClassRegistry()->GetClassObject(c->ClassId(), IID_IDataPadFunctionClass2,
                                                      reinterpret_cast<void **>(&found.p)),
              S_OK);
    EXPECT_EQ(found.p, static_cast<IDataPadFunctionClass2 *>(c));
  }
}

TEST_F(DataPadClasses, CreateRefusesANullHostAndAnOuterObject) {
  // Serves only as a non-null outer object, since these functions can't be aggregated.
  NamedDocument outer;
  for (datapad::DataPadFuncClass *c : {ClassObjects()[kMean], ClassObjects()[kFilename]}) {
    // The pointer starts as 1 so that the check for null proves the failed call cleared it.
    IDataPadFunction *f = reinterpret_cast<IDataPadFunction *>(1);
    EXPECT_EQ(c->CreateFunction(nullptr, 0, nullptr, &f), E_FAIL);
    EXPECT_EQ(f, nullptr);
    f = reinterpret_cast<IDataPadFunction *>(1);
    EXPECT_EQ(c->CreateFunction2(&host, 0, 0, &outer, &f), E_FAIL);
    EXPECT_EQ(f, nullptr);
    // A raw pointer is used so that the test itself makes the last Release and can read the count.
    ASSERT_EQ(c->CreateFunction2(&host, 0, 99, nullptr, &f), S_OK);
    // Both faces on one object, counted.
    CComPtr<IZELDataFunction> other;
    ASSERT_EQ(f->QueryInterface(IID_IZELDataFunction, reinterpret_cast<void **>(&other.p)), S_OK);
    CComPtr<IUnknown> a, b;
    f->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&a.p));
    other->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&b.p));
    // COM identity: asking any interface of an object for IUnknown must give the same pointer,
    // which proves that both belong to one object.
    EXPECT_EQ(a.p, b.p);
    // These three references have to go first. Then f holds the only one left, and its Release
    // returns 0 only if creation handed out a single reference.
    a.Release();
    b.Release();
    other.Release();
    EXPECT_EQ(f->Release(), 0u);
  }
}
