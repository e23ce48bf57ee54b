/*
 * Exercises three drawing class objects through the framework's class registry: their ids and
 * names, the interfaces they answer and the faces they create. Suite setup has to finish before a
 * lookup, because the tests resolve classes by number in the registry. The creation test then
 * chains the results: a view position made over a recording is the input for channel traces and
 * time scales.
 */
#include "views/drawing/classes.h"

#include <gtest/gtest.h>

#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "platform/com/atlbase.h"
#include "views/testing/recording_fixture.h"

namespace {

using drawtest::Flat;
using drawtest::Recording;

// The core library loaded, started and the registration list registered, once.
class DrawingClasses : public ::testing::Test {
 protected:
  // The order matters: the core is asked for after loading, and registration follows the start. A
  // null core is passed over here and reported by SetUp.
  static void SetUpTestSuite() {
    VEK::LoadFramework();
    if (IVEKFrameworkCore *core = VEK::GetFrameworkCore()) core->Start();
    VEK::RegisterClassObjects();
  }
  // A fatal failure here keeps the test body from running, so Find may use the registry without a
  // null check.
  void SetUp() override {
    ASSERT_NE(VEK::GetClassRegistry(), nullptr) << "no core library beside the test program";
  }
  // Looks up class n by OR-ing the number into the framework space's id for number 0. A failed
  // lookup is recorded but does not stop the test, so callers assert on the result before using
  // it.
  template <class I>
  CComPtr<I> Find(WORD n) {
    CComPtr<I> found;
    EXPECT_EQ(VEK::GetClassRegistry()->GetClassObject(VEKDynamicId<GUID_VEKFrameworkSpace, 0>() | n,
                                                      qv::IidOf<I>(),
                                                      reinterpret_cast<void **>(&found.p)),
              S_OK)
        << n;
    return found;
  }
};

std::u16string NameOf(IVEKClassObject *c) {
  IZELString *name = nullptr;
  EXPECT_EQ(c->GetName(&name), S_OK);
  ZEL::String text;
  // Attach takes over the returned string, which is why name has no Release of its own.
  text.Attach(name);
  return text.ToStdWString();
}

TEST_F(DrawingClasses, RegisteredUnderFrameworkIdsWithTheirTypeNames) {
  struct Row {
    WORD n;
    IVEKClassObject *expected;
    const char16_t *name;
  } rows[] = {
      {12, TrevoDraw::ViewPosClass(), u"TrevoDraw::COMViewPos"},
      {13, TrevoDraw::ChannelDataClass(), u"TrevoDraw::COMChannelData"},
      {14, TrevoDraw::TimeScaleClass(), u"TrevoDraw::COMTimeScale"},
  };
  const WORD space = VEKIdSpace(VEKDynamicId<GUID_VEKFrameworkSpace, 12>());
  ASSERT_NE(space, 0);
  for (const Row &r : rows) {
    CComPtr<IVEKClassObject> found = Find<IVEKClassObject>(r.n);
    ASSERT_TRUE(found) << r.n;
    // The registry must hand out the very object the accessor returns, not a second instance.
    EXPECT_EQ(found.p, r.expected) << r.n;
    DWORD id = 0;
    EXPECT_EQ(found->GetClassId(&id), S_OK);
    EXPECT_EQ(id, VEKMakeId(space, r.n));
    // Starts non-null, so the null seen afterwards proves that GetGuid wrote it.
    const GUID *guid = &IID_IUnknown;
    EXPECT_EQ(found->GetGuid(&guid), S_OK);
    EXPECT_EQ(guid, nullptr);
    EXPECT_EQ(NameOf(found), r.name);
  }
}

TEST_F(DrawingClasses, AnswerTheirOwnFacesOnly) {
  void *out = nullptr;
  EXPECT_EQ(TrevoDraw::ViewPosClass()->QueryInterface(IID_IChannelDataDrawingClass, &out),
            E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(TrevoDraw::TimeScaleClass()->QueryInterface(IID_ITrevoTimeScaleClass, &out), S_OK);
  EXPECT_EQ(out, static_cast<void *>(TrevoDraw::TimeScaleClass()));
  // Balances the reference added by the successful QueryInterface.
  TrevoDraw::TimeScaleClass()->Release();
}

TEST_F(DrawingClasses, MakeFacesOverTheProgramsObjectsAndRefuseOthers) {
  Recording rec({{{Flat(100, 2)}}, {{Flat(100, 3)}}});
  CComPtr<IViewPosInformationClass> vpClass = Find<IViewPosInformationClass>(12);
  CComPtr<IChannelDataDrawingClass> traceClass = Find<IChannelDataDrawingClass>(13);
  CComPtr<ITrevoTimeScaleClass> scaleClass = Find<ITrevoTimeScaleClass>(14);
  ASSERT_TRUE(vpClass && traceClass && scaleClass);

  IViewPosInformation *vp = nullptr;
  ASSERT_EQ(vpClass->CreateInstance(static_cast<ITrevoData2 *>(rec.data), nullptr, &vp), S_OK);
  // Both start at 1 so that the zeros of a fresh view position are seen to be written.
  ULONGLONG start = 1, end = 1;
  EXPECT_EQ(vp->GetRange(&start, &end), S_OK);
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 0u);

  IChannelData *trace = nullptr;
  ASSERT_EQ(traceClass->CreateInstance(vp, &trace), S_OK);
  trace->Release();
  ASSERT_EQ(traceClass->CreateInstanceForChannel(vp, &trace, 1), S_OK);
  trace->Release();
  // trace still holds the pointer released above, so the null check shows that a refused call
  // clears its output.
  EXPECT_EQ(traceClass->CreateInstanceForChannel(vp, &trace, -1), E_INVALIDARG);
  EXPECT_EQ(trace, nullptr);
  // A channel past the settings' first 64 entries gets a face of its own, not an exception.
  for (int channel : {63, 64, 200}) {
    ASSERT_EQ(traceClass->CreateInstanceForChannel(vp, &trace, channel), S_OK) << channel;
    trace->Release();
  }
  EXPECT_EQ(traceClass->CreateInstanceForChannel(vp, &trace, 0x7FFFFFFF), E_INVALIDARG);
  EXPECT_EQ(trace, nullptr);

  ITrevoTimeScale *scale = nullptr;
  ASSERT_EQ(scaleClass->CreateInstance(vp, &scale), S_OK);
  scale->Release();

  // A time-scale face is no view position.
  IUnknown *notAViewPos = nullptr;
  // The casts only disguise the face's type; the trace class has to find out from the object
  // itself that it is no view position.
  ASSERT_EQ(scaleClass->CreateInstance(vp, reinterpret_cast<ITrevoTimeScale **>(&notAViewPos)),
            S_OK);
  EXPECT_EQ(
      traceClass->CreateInstance(reinterpret_cast<IViewPosInformation *>(notAViewPos), &trace),
      E_INVALIDARG);
  notAViewPos->Release();
  // A plain copy without a reference of its own: clearing it loses nothing, and vp is still
  // released at the end.
  IViewPosInformation *refused = vp;
  EXPECT_EQ(vpClass->CreateInstance(nullptr, nullptr, &refused), E_INVALIDARG);
  EXPECT_EQ(refused, nullptr);

  TrevoDraw::TimeScaleMetrics metrics;
  // Sixteen bytes cover size, reserved and the two tick lengths, so labelTop lies outside the
  // declared record and keeps its 0.
  metrics.size = 16;
  metrics.reserved = 7;
  EXPECT_EQ(scaleClass->GetMetrics(nullptr, &metrics), S_OK);
  EXPECT_GT(metrics.majorTickLength, 0);
  EXPECT_GT(metrics.minorTickLength, 0);
  EXPECT_EQ(metrics.labelTop, 0);
  EXPECT_EQ(metrics.size, 16);
  EXPECT_EQ(metrics.reserved, 7);
  vp->Release();
}

}  // namespace
