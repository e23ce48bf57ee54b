/*
 * Each class object here passes its base a name taken from run-time type information and the
 * address of a function giving its class id, then answers creation calls by forwarding them to the
 * free functions that make the drawing faces. The objects sit in an unnamed namespace and are
 * reached from other sources through the accessors at the end. The derived classes add no fields
 * of their own.
 */
#include "views/drawing/classes.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#include "framework/vekids.h"

namespace TrevoDraw {

namespace {

// The class name as the run-time type information spells it, after any leading "class ".
template <class T>
std::string TypeName() {
  int status = 0;
  std::unique_ptr<char, void (*)(void *)> plain(
      abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status), std::free);
  // When demangling fails, the raw type name is used, so the result does not depend on the
  // demangler succeeding.
  std::string name = status == 0 && plain ? plain.get() : typeid(T).name();
  if (name.rfind("class ", 0) == 0) name.erase(0, 6);
  return name;
}

// Passing this function's address rather than the id leaves the call to the base, so the
// constructors below compute no id themselves.
template <WORD N>
DWORD FrameworkId() {
  return VEKDynamicId<GUID_VEKFrameworkSpace, N>();
}

class ViewPosClassObject final : public VEKClassObjectBase<IViewPosInformationClass> {
 public:
  // The string behind c_str() is a temporary that lives only until the base constructor returns.
  ViewPosClassObject()
      : VEKClassObjectBase(nullptr, TypeName<COMViewPos>().c_str(), &FrameworkId<12>) {}
  STDMETHODIMP CreateInstance(ITrevoData2 *data, HDC dc, IViewPosInformation **out) override {
    return CreateViewPos(data, dc, out);
  }
};

class ChannelDataClassObject final : public VEKClassObjectBase<IChannelDataDrawingClass> {
 public:
  ChannelDataClassObject()
      : VEKClassObjectBase(nullptr, TypeName<COMChannelData>().c_str(), &FrameworkId<13>) {}
  STDMETHODIMP CreateInstance(IViewPosInformation *viewPos, IChannelData **out) override {
    return CreateChannelData(viewPos, 0, out);
  }
  STDMETHODIMP CreateInstanceForChannel(IViewPosInformation *viewPos, IChannelData **out,
                                        int channel) override {
    return CreateChannelData(viewPos, channel, out);
  }
};

class TimeScaleClassObject final : public VEKClassObjectBase<ITrevoTimeScaleClass> {
 public:
  TimeScaleClassObject()
      : VEKClassObjectBase(nullptr, TypeName<COMTimeScale>().c_str(), &FrameworkId<14>) {}
  STDMETHODIMP CreateInstance(IViewPosInformation *viewPos, ITrevoTimeScale **out) override {
    return CreateTimeScale(viewPos, out);
  }
  STDMETHODIMP GetMetrics(HDC dc, TimeScaleMetrics *metrics) override {
    return GetTimeScaleMetrics(dc, metrics);
  }
};

// Made by the static initialiser, which links each on the registration list.
ViewPosClassObject g_viewPosClass;
ChannelDataClassObject g_channelDataClass;
TimeScaleClassObject g_timeScaleClass;

}  // namespace

// No reference is added to the returned pointer. Static initialisers in other source files may run
// before these objects are constructed, so the accessors are for use after start-up.
IViewPosInformationClass *ViewPosClass() { return &g_viewPosClass; }
IChannelDataDrawingClass *ChannelDataClass() { return &g_channelDataClass; }
ITrevoTimeScaleClass *TimeScaleClass() { return &g_timeScaleClass; }

}  // namespace TrevoDraw
