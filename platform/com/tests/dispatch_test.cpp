/*
 * Runs an automation object through tables that describe its interfaces. Constant arrays of
 * parameters, members, interfaces and a coclass form a small type library; a calculator object
 * built on IDispatchImpl is then asked for names, invoked, and queried for type and class
 * information. The fixture registers the library before it creates the object and unregisters it
 * after letting the object go. Writing the calculator's value also fires an event, which sinks
 * advised on its connection point record. The type info holder test works without the fixture, so
 * it starts with the library unregistered.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/testing/com_faces.h"

namespace {

QV_DEFINE_IID(ICalc, "{7B2E0A00-2222-4C3D-8E00-000000000001}");
// The member table binds these methods by member pointer, so each signature has to agree with its
// parameter table: the inputs in order, then the out pointer that becomes the result of Invoke.
struct ICalc : public IDispatch {
  STDMETHOD(Add)(LONG a, LONG b, LONG *sum) PURE;
  STDMETHOD(Concat)(BSTR a, VARIANT b, BSTR *out) PURE;
  STDMETHOD(get_Value)(double *v) PURE;
  STDMETHOD(put_Value)(double v) PURE;
  STDMETHOD(Fail)() PURE;
};
QV_DEFINE_IID(ICalcEvents, "{7B2E0A00-2222-4C3D-8E00-000000000002}");
struct ICalcEvents : public IDispatch {};

const GUID kLibid = qv::MakeGuid("{7B2E0A00-2222-4C3D-8E00-0000000000AA}");
const CLSID kClsidCalc = qv::MakeGuid("{7B2E0A00-2222-4C3D-8E00-0000000000C1}");

// An omitted b takes the default text "1" converted to VT_I4, so Add(10) gives 11. The last entry
// is the return value and is not an argument the caller passes.
const qv::disp::Param kAddParams[] = {
    {u"a", VT_I4},
    {u"b", VT_I4, PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT, u"1"},
    {u"sum", VT_BYREF | VT_I4, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}};
// The second parameter is optional but has no default, so Concat itself has to recognise an
// omitted argument.
const qv::disp::Param kConcatParams[] = {
    {u"first", VT_BSTR},
    {u"second", VT_VARIANT, PARAMFLAG_FIN | PARAMFLAG_FOPT},
    {u"result", VT_BYREF | VT_BSTR, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}};
const qv::disp::Param kGetValueParams[] = {{u"v", VT_BYREF | VT_R8, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}};
const qv::disp::Param kPutValueParams[] = {{u"v", VT_R8}};
// Value has two rows under DISPID 3, and the invoke kind chooses between getter and putter. Type
// information counts both, which makes five functions in all.
const qv::disp::Member kCalcMembers[] = {
    {1, u"Add", INVOKE_FUNC, kAddParams, qv::disp::Call<&ICalc::Add>, u"Adds two numbers"},
    {2, u"Concat", INVOKE_FUNC, kConcatParams, qv::disp::Call<&ICalc::Concat>},
    {3, u"Value", INVOKE_PROPERTYGET, kGetValueParams, qv::disp::Call<&ICalc::get_Value>},
    {3, u"Value", INVOKE_PROPERTYPUT, kPutValueParams, qv::disp::Call<&ICalc::put_Value>},
    {4, u"Fail", INVOKE_FUNC, {}, qv::disp::Call<&ICalc::Fail>},
};
const qv::disp::Interface kCalc = {&IID_ICalc, u"ICalc", kCalcMembers, u"A calculator"};
const qv::disp::Param kChangedParams[] = {{u"value", VT_I4}};
// The event row has no call target: Calc is the caller here, and the sink's own Invoke receives
// the event.
const qv::disp::Member kEventMembers[] = {{1, u"OnChanged", INVOKE_FUNC, kChangedParams, nullptr}};
const qv::disp::Interface kCalcEvents = {&IID_ICalcEvents, u"ICalcEvents", kEventMembers, nullptr,
                                         TYPEFLAG_FDISPATCHABLE};
// The order matters to the tests: index 1 is the source interface that they look up by number.
const qv::disp::ImplType kCalcImpl[] = {{&kCalc, IMPLTYPEFLAG_FDEFAULT},
                                        {&kCalcEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
const qv::disp::CoClass kCalcClass = {&kClsidCalc, u"Calc", kCalcImpl};
const qv::disp::Interface *const kLibItfs[] = {&kCalc, &kCalcEvents};
const qv::disp::CoClass *const kLibClasses[] = {&kCalcClass};
const qv::disp::Library kLib = {&kLibid, u"TestLib", 1, 0, kLibItfs, kLibClasses};

// The dispatch and class information bases are given only IDs, not the tables themselves, so they
// depend on kLib being registered when type information is needed.
class Calc : public CComObjectRootEx<CComMultiThreadModel>,
             public IDispatchImpl<ICalc, &IID_ICalc, &kLibid>,
             public IConnectionPointContainerImpl<Calc>,
             public IConnectionPointImpl<Calc, &IID_ICalcEvents>,
             public IProvideClassInfo2Impl<&kClsidCalc, &IID_ICalcEvents, &kLibid> {
 public:
  // IProvideClassInfo2 derives from IProvideClassInfo, but a query compares exact IIDs, so both
  // have their own entry.
  BEGIN_COM_MAP(Calc)
  COM_INTERFACE_ENTRY(ICalc)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  COM_INTERFACE_ENTRY(IProvideClassInfo2)
  COM_INTERFACE_ENTRY(IProvideClassInfo)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(Calc)
  CONNECTION_POINT_ENTRY(IID_ICalcEvents)
  END_CONNECTION_POINT_MAP()

  STDMETHODIMP Add(LONG a, LONG b, LONG *sum) override {
    *sum = a + b;
    return S_OK;
  }
  STDMETHODIMP Concat(BSTR a, VARIANT b, BSTR *out) override {
    // A null BSTR means an empty string, while a std::u16string cannot be built from a null
    // pointer.
    std::u16string s(a ? a : u"");
    if (b.vt == VT_ERROR && b.scode == DISP_E_PARAMNOTFOUND) {
      s += u"(none)";
    } else {
      CComVariant t;
      // Converts into a temporary, so the caller's variant keeps its type and t frees the new
      // string. A VT_I4 of 5 becomes "5", and Concat("x", 5) gives "x5".
      if (FAILED(VariantChangeType(&t, &b, 0, VT_BSTR))) return DISP_E_TYPEMISMATCH;
      s += t.bstrVal;
    }
    *out = SysAllocString(s.c_str());
    return S_OK;
  }
  STDMETHODIMP get_Value(double *v) override {
    *v = value_;
    return S_OK;
  }
  // Stores the value before firing, so a sink that reads Value from its handler sees the new one.
  // The event carries a LONG: 2.5 is stored whole but announced as 2.
  STDMETHODIMP put_Value(double v) override {
    value_ = v;
    CComVariant arg(static_cast<LONG>(v));
    FireEvent(1, &arg, 1);
    return S_OK;
  }
  STDMETHODIMP Fail() override { return E_ACCESSDENIED; }

  double value_ = 0;
};

// An event sink counting the events it receives.
class Sink : public CComObjectRootEx<CComSingleThreadModel>, public IDispatch {
 public:
  // ICalcEvents adds no methods to IDispatch, so the same pointer can answer for both. Without the
  // second entry the sink would not offer the event interface and Advise would refuse it.
  BEGIN_COM_MAP(Sink)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY_IID(IID_ICalcEvents, IDispatch)
  END_COM_MAP()
  STDMETHODIMP GetTypeInfoCount(UINT *p) override {
    *p = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *dp, VARIANT *, EXCEPINFO *, UINT *) override {
    // Records only the expected shape, DISPID 1 with a single VT_I4. Any other call still gets
    // S_OK but leaves no entry, so a wrongly built event shows up as a missing value.
    if (id == 1 && dp->cArgs == 1 && dp->rgvarg[0].vt == VT_I4) values.push_back(dp->rgvarg[0].lVal);
    return S_OK;
  }
  std::vector<LONG> values;
};

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come first, because the object finds its type information through the registered
    // library.
    ASSERT_EQ(qv::disp::RegisterLibrary(&kLib), S_OK);
    CComObject<Calc> *obj = nullptr;
    ASSERT_EQ(CComObject<Calc>::CreateInstance(&obj), S_OK);
    // CreateInstance hands back an object with no reference counted yet. These two assignments
    // take the references that keep it alive for the test.
    calc = obj;
    disp = obj;
  }
  // The pointers are members and would otherwise be released only after TearDown, when the library
  // is already unregistered.
  void TearDown() override {
    calc.Release();
    disp.Release();
    qv::disp::UnregisterLibrary(&kLib);
  }
  // Looks up one name in the table of the object under test. A failed lookup is reported but does
  // not stop the test.
  DISPID Id(const char16_t *name) {
    LPOLESTR n = const_cast<LPOLESTR>(name);
    DISPID id = 0;
    EXPECT_EQ(disp->GetIDsOfNames(IID_NULL, &n, 1, 0x409, &id), S_OK);
    return id;
  }
  // Builds a DISPPARAMS without named arguments. The caller lists args last first, as IDispatch
  // expects. The vector is a shallow copy and nothing in it is cleared here, so strings stay with
  // whoever made them.
  HRESULT Call(DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT *result, UINT *argErr = nullptr,
               EXCEPINFO *ei = nullptr) {
    DISPPARAMS dp{args.empty() ? nullptr : args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    return disp->Invoke(id, IID_NULL, 0x409, flags, &dp, result, ei, argErr);
  }
  CComPtr<ICalc> calc;
  CComPtr<IDispatch> disp;
};

VARIANT I4(LONG v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_I4;
  x.lVal = v;
  return x;
}
// Must not be given to VariantClear, which would try to free characters the variant does not own.
VARIANT Str(const char16_t *s) {  // borrowed by the test's CComBSTR holders
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_BSTR;
  x.bstrVal = const_cast<BSTR>(s);
  return x;
}
// Lets a caller skip one argument and still pass others, since arguments go by position.
VARIANT Missing() {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_ERROR;
  x.scode = DISP_E_PARAMNOTFOUND;
  return x;
}

TEST_F(DispatchTest, NamesAreCaseInsensitive) {
  EXPECT_EQ(Id(u"add"), 1);
  EXPECT_EQ(Id(u"VALUE"), 3);
  // The first name is the member and the rest are its parameters, whose IDs are their positions:
  // "B" matches b, the second, and gives 1. One unknown name fails the call, yet the IDs of the
  // others are still filled in.
  LPOLESTR names[3] = {const_cast<LPOLESTR>(u"Add"), const_cast<LPOLESTR>(u"B"), const_cast<LPOLESTR>(u"zz")};
  DISPID ids[3];
  EXPECT_EQ(disp->GetIDsOfNames(IID_NULL, names, 3, 0x409, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ids[1], 1);
  EXPECT_EQ(ids[2], DISPID_UNKNOWN);
  LPOLESTR unknown = const_cast<LPOLESTR>(u"Multiply");
  EXPECT_EQ(disp->GetIDsOfNames(IID_NULL, &unknown, 1, 0x409, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);
  // The interface argument is reserved and has to be IID_NULL; this is refused before the name
  // matters.
  EXPECT_EQ(disp->GetIDsOfNames(IID_ICalc, &unknown, 1, 0x409, ids), DISP_E_UNKNOWNINTERFACE);
}

TEST_F(DispatchTest, InvokeWithReversedOptionalAndWrongArguments) {
  CComVariant r;
  // Arguments come last first: Add(10, 3).
  EXPECT_EQ(Call(1, DISPATCH_METHOD, {I4(3), I4(10)}, &r), S_OK);
  EXPECT_EQ(r.vt, VT_I4);
  EXPECT_EQ(r.lVal, 13);
  // The default of b; a missing marker also takes it; a text converts.
  EXPECT_EQ(Call(1, DISPATCH_METHOD, {I4(10)}, &r), S_OK);
  EXPECT_EQ(r.lVal, 11);
  // Last first again: the marker is b and takes 1, the text "20" is a, and the sum is 21.
  EXPECT_EQ(Call(1, DISPATCH_METHOD, {Missing(), Str(u"20")}, &r), S_OK);
  EXPECT_EQ(r.lVal, 21);
  // A VARIANT-typed optional argument arrives as the missing marker.
  CComBSTR x(u"x"), y(u"y");
  // Script callers often combine both flags when they cannot tell a method from a property; a
  // method row has to match that too.
  EXPECT_EQ(Call(2, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {Str(x)}, &r), S_OK);
  EXPECT_TRUE(CComBSTR(r.bstrVal) == u"x(none)");
  EXPECT_EQ(Call(2, DISPATCH_METHOD, {I4(5), Str(x)}, &r), S_OK);
  EXPECT_TRUE(CComBSTR(r.bstrVal) == u"x5");

  // Errors.
  EXPECT_EQ(Call(1, DISPATCH_METHOD, {}, &r), DISP_E_BADPARAMCOUNT);
  // The table lists three parameters, but the return value does not count, so two is the most a
  // caller may pass.
  EXPECT_EQ(Call(1, DISPATCH_METHOD, {I4(1), I4(2), I4(3)}, &r), DISP_E_BADPARAMCOUNT);
  // The marker is last in the array, so it belongs to a, which is neither optional nor given a
  // default.
  EXPECT_EQ(Call(1, DISPATCH_METHOD, {I4(1), Missing()}, &r), DISP_E_PARAMNOTOPTIONAL);
  UINT argErr = 99;
  EXPECT_EQ(Call(1, DISPATCH_METHOD, {I4(1), Str(u"abc")}, &r, &argErr), DISP_E_TYPEMISMATCH);
  // The error index counts in the reversed array, not in parameter order: "abc" is the first
  // parameter but sits at index 1.
  EXPECT_EQ(argErr, 1u);
  CComBSTR big(u"99999999999");
  // 99999999999 is a number but exceeds the LONG maximum of 2147483647, hence overflow and not a
  // type mismatch. It is b, at index 0.
  EXPECT_EQ(Call(1, DISPATCH_METHOD, {Str(big), I4(1)}, &r, &argErr), DISP_E_OVERFLOW);
  EXPECT_EQ(argErr, 0u);
  EXPECT_EQ(Call(77, DISPATCH_METHOD, {}, &r), DISP_E_MEMBERNOTFOUND);
  // DISPID 1 exists, but only as a method; a member is found by ID and invoke kind together.
  EXPECT_EQ(Call(1, DISPATCH_PROPERTYPUT, {I4(1)}, &r), DISP_E_MEMBERNOTFOUND);
  DISPID named = 0;
  VARIANT a = I4(1);
  DISPPARAMS withNames{&a, &named, 1, 1};
  EXPECT_EQ(disp->Invoke(1, IID_NULL, 0x409, DISPATCH_METHOD, &withNames, &r, nullptr, nullptr),
            DISP_E_NONAMEDARGS);

  // A failing member gives DISP_E_EXCEPTION with its code.
  EXCEPINFO ei{};
  EXPECT_EQ(Call(4, DISPATCH_METHOD, {}, &r, nullptr, &ei), DISP_E_EXCEPTION);
  EXPECT_EQ(ei.scode, E_ACCESSDENIED);
  // The caller owns the strings that Invoke puts into EXCEPINFO.
  SysFreeString(ei.bstrSource);
}

TEST_F(DispatchTest, PropertiesAndTypeInformation) {
  CComVariant r;
  VARIANT v;
  VariantInit(&v);
  // A float has to be widened to the VT_R8 parameter. 2.5 is exact in both types, so the
  // comparison below can be exact.
  v.vt = VT_R4;
  v.fltVal = 2.5f;
  // A property put passes the new value as a named argument with this reserved DISPID.
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS put{&v, &putId, 1, 1};
  EXPECT_EQ(disp->Invoke(3, IID_NULL, 0x409, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(Call(3, DISPATCH_PROPERTYGET, {}, &r), S_OK);
  EXPECT_EQ(r.vt, VT_R8);
  EXPECT_EQ(r.dblVal, 2.5);

  UINT count = 0;
  EXPECT_EQ(disp->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(disp->GetTypeInfoCount(nullptr), E_POINTER);
  CComPtr<ITypeInfo> ti;
  // A dispatch object has one type info at most, at index 0.
  EXPECT_EQ(disp->GetTypeInfo(1, 0x409, &ti), DISP_E_BADINDEX);
  EXPECT_EQ(disp->GetTypeInfo(0, 0x409, nullptr), E_POINTER);
  ASSERT_EQ(disp->GetTypeInfo(0, 0x409, &ti), S_OK);
  TYPEATTR *attr = nullptr;
  ASSERT_EQ(ti->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, IID_ICalc);
  EXPECT_EQ(attr->cFuncs, 5);
  ti->ReleaseTypeAttr(attr);
  FUNCDESC *fd = nullptr;
  ASSERT_EQ(ti->GetFuncDesc(0, &fd), S_OK);
  EXPECT_EQ(fd->memid, 1);
  // The return value parameter is not counted; it becomes the function's return type, VT_I4. That
  // leaves a and b.
  EXPECT_EQ(fd->cParams, 2);
  EXPECT_EQ(fd->elemdescFunc.tdesc.vt, VT_I4);
  ASSERT_NE(fd->lprgelemdescParam[1].paramdesc.pparamdescex, nullptr);
  // The table holds the default as the text "1"; type information serves it already converted to
  // the parameter's type.
  EXPECT_EQ(fd->lprgelemdescParam[1].paramdesc.pparamdescex->varDefaultValue.lVal, 1);
  ti->ReleaseFuncDesc(fd);
  BSTR names[4];
  UINT got = 0;
  ASSERT_EQ(ti->GetNames(1, names, 4, &got), S_OK);
  // The method name comes first, then a and b; the return value has no name here.
  ASSERT_EQ(got, 3u);
  EXPECT_TRUE(CComBSTR(names[2]) == u"b");
  // The comparison above used its own copy of the string, so the returned names still have to be
  // freed.
  for (UINT i = 0; i < got; ++i) SysFreeString(names[i]);
  CComBSTR doc;
  EXPECT_EQ(ti->GetDocumentation(1, nullptr, &doc, nullptr, nullptr), S_OK);
  EXPECT_TRUE(doc == u"Adds two numbers");

  // Class information: the coclass and its default source interface.
  CComQIPtr<IProvideClassInfo2> pci(calc);
  ASSERT_TRUE(pci);
  GUID src{};
  EXPECT_EQ(pci->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &src), S_OK);
  EXPECT_EQ(src, IID_ICalcEvents);
  CComPtr<ITypeInfo> cls;
  ASSERT_EQ(pci->GetClassInfo(&cls), S_OK);
  INT flags = 0;
  EXPECT_EQ(cls->GetImplTypeFlags(1, &flags), S_OK);
  EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
  HREFTYPE h = 0;
  CComPtr<ITypeInfo> events;
  // Reaching a coclass's interface takes two steps: the index gives a reference handle, and the
  // handle gives the type info.
  ASSERT_EQ(cls->GetRefTypeOfImplType(1, &h), S_OK);
  ASSERT_EQ(cls->GetRefTypeInfo(h, &events), S_OK);
  ASSERT_EQ(events->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, IID_ICalcEvents);
  events->ReleaseTypeAttr(attr);

  CComPtr<ITypeLib> lib;
  // The library is registered as 1.0, and a request for major version 2 must not be served by it.
  EXPECT_EQ(LoadRegTypeLib(kLibid, 2, 0, 0x409, &lib), TYPE_E_LIBNOTREGISTERED);
}

TEST_F(DispatchTest, TheConnectionPointAnswersItsFaceTable) {
  CComQIPtr<IConnectionPointContainer> cpc(calc);
  ASSERT_TRUE(cpc);
  CComPtr<IConnectionPoint> cp;
  ASSERT_EQ(cpc->FindConnectionPoint(IID_ICalcEvents, &cp), S_OK);
  // Calc implements the connection point as a base class, yet callers see a separate object: it
  // answers for itself and not for the container, IDispatch or ICalc.
  qv::testing::ExpectFaces(cp, {QV_FACE(IUnknown, cp.p), QV_FACE(IConnectionPoint, cp.p)},
                           {&IID_IConnectionPointContainer, &IID_IDispatch, &IID_ICalc});
}

TEST_F(DispatchTest, EventFiredToAdvisedSinks) {
  CComQIPtr<IConnectionPointContainer> cpc(calc);
  ASSERT_TRUE(cpc);
  CComPtr<IConnectionPoint> cp;
  ASSERT_EQ(cpc->FindConnectionPoint(IID_ICalcEvents, &cp), S_OK);
  CComPtr<IConnectionPoint> none;
  // ICalc is an interface the object implements, not one it calls out on, so it has no connection
  // point.
  EXPECT_EQ(cpc->FindConnectionPoint(IID_ICalc, &none), CONNECT_E_NOCONNECTION);
  IID iid{};
  cp->GetConnectionInterface(&iid);
  EXPECT_EQ(iid, IID_ICalcEvents);
  CComPtr<IConnectionPointContainer> back;
  ASSERT_EQ(cp->GetConnectionPointContainer(&back), S_OK);
  EXPECT_EQ(back.p, cpc.p);

  CComObject<Sink> *s1 = nullptr, *s2 = nullptr;
  CComObject<Sink>::CreateInstance(&s1);
  CComObject<Sink>::CreateInstance(&s2);
  // These hold the sinks alive, which keeps the raw s1 and s2 usable for reading the recorded
  // values.
  CComPtr<IDispatch> k1(s1), k2(s2);
  DWORD c1 = 0, c2 = 0;
  ASSERT_EQ(cp->Advise(k1, &c1), S_OK);
  ASSERT_EQ(cp->Advise(k2, &c2), S_OK);
  EXPECT_NE(c1, c2);
  calc->put_Value(7);
  EXPECT_EQ(s1->values, std::vector<LONG>{7});
  EXPECT_EQ(s2->values, std::vector<LONG>{7});

  CComPtr<IEnumConnections> en;
  ASSERT_EQ(cp->EnumConnections(&en), S_OK);
  CONNECTDATA cd[4];
  ULONG got = 0;
  // Four were asked for and two exist, so the answer is S_FALSE with the count in got.
  EXPECT_EQ(en->Next(4, cd, &got), S_FALSE);
  ASSERT_EQ(got, 2u);
  EXPECT_EQ(cd[0].dwCookie, c1);
  // Next hands out a reference with every entry it fills.
  for (ULONG i = 0; i < got; ++i) cd[i].pUnk->Release();
  en.Release();

  EXPECT_EQ(cp->Unadvise(c1), S_OK);
  EXPECT_EQ(cp->Unadvise(c1), CONNECT_E_NOCONNECTION);
  // Zero is not a cookie that Advise gives out, so it can mean "not connected".
  EXPECT_EQ(cp->Unadvise(0), CONNECT_E_NOCONNECTION);
  calc->put_Value(8);
  EXPECT_EQ(s1->values, std::vector<LONG>{7});
  EXPECT_EQ(s2->values, (std::vector<LONG>{7, 8}));

  // A sink that does not offer the event interface cannot connect.
  CComPtr<ITypeInfo> notSink;
  disp->GetTypeInfo(0, 0x409, &notSink);
  // Starts at a nonzero value so that the check below proves the refused Advise cleared it.
  DWORD c3 = 5;
  EXPECT_EQ(cp->Advise(notSink, &c3), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(c3, 0u);
  EXPECT_EQ(cp->Unadvise(c2), S_OK);
}

// A holder given a registration registers a library that does not load yet, once; the
// registration's failure is the holder's answer and leaves nothing kept.
int g_registrations = 0;
HRESULT RegisterTestLibrary() {
  ++g_registrations;
  return qv::disp::RegisterLibrary(&kLib);
}
HRESULT RefuseRegistration() {
  ++g_registrations;
  return E_ACCESSDENIED;
}

TEST(TypeInfoHolder, RegistersTheLibraryWhenItDoesNotLoad) {
  g_registrations = 0;
  {
    CComTypeInfoHolder refused(&IID_ICalc, &kLibid, 1, 0, &RefuseRegistration);
    // Any non-null pointer will do: it is never followed, and shows that a failed GetTI sets the
    // output to null.
    ITypeInfo *info = reinterpret_cast<ITypeInfo *>(&refused);
    EXPECT_EQ(refused.GetTI(0x409, &info), E_ACCESSDENIED);
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(g_registrations, 1);
    CComTypeInfoHolder plain(&IID_ICalc, &kLibid, 1, 0);
    // Without a registration function the load error itself comes back.
    EXPECT_EQ(plain.GetTI(0x409, &info), TYPE_E_LIBNOTREGISTERED);
  }
  CComTypeInfoHolder holder(&IID_ICalc, &kLibid, 1, 0, &RegisterTestLibrary);
  CComPtr<ITypeInfo> first, second;
  ASSERT_EQ(holder.GetTI(0x409, &first.p), S_OK);
  ASSERT_EQ(holder.GetTI(0x409, &second.p), S_OK);
  EXPECT_EQ(first, second);
  // One call was the refusal and one the first GetTI of this holder; the second GetTI used the
  // type info already kept.
  EXPECT_EQ(g_registrations, 2);  // kept once loaded
  TYPEATTR *attr = nullptr;
  ASSERT_EQ(first->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, IID_ICalc);
  first->ReleaseTypeAttr(attr);
  // There is no fixture here to undo the registration, and other tests share the process.
  qv::disp::UnregisterLibrary(&kLib);
}

}  // namespace
