// The automation type library read back, the Document object's dispatch, connection point
// and events, and its linking faces.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>

#include "catalogue/catalogue.h"
#include "messages/testing/script_fakes.h"
#include "platform/com/objidl_moniker.h"
#include "platform/testing/com_faces.h"
#include "trevo/testing/auto_fixtures.h"
#include "trevo/testing/doc_fixtures.h"
#include "trevodoccore/corequorvanedocument.h"
#include "utility/xzel.h"
#include "trevo/testing/host_fixtures.h"

using namespace autotest;
using namespace ZEL;
using qv::testing::ExpectFaces;

namespace {

// Loads the registered library afresh on each call and hands back one type's description. EXPECT
// is used because a fatal ASSERT cannot stand in a function that returns a value, so a failed load
// or an unknown GUID comes back as an empty pointer; callers check it with ASSERT_TRUE before use.
CComPtr<ITypeInfo> InfoOf(REFGUID guid) {
  CComPtr<ITypeLib> lib;
  EXPECT_EQ(LoadRegTypeLib(LIBID_ZELTrevo, 1, 0, 0x409, &lib.p), S_OK);
  CComPtr<ITypeInfo> info;
  if (lib) lib->GetTypeInfoOfGuid(guid, &info.p);
  return info;
}

}  // namespace

TEST_F(AutoTest, TheLibraryReadsBackThroughITypeLibAndITypeInfo) {
  CComPtr<ITypeLib> lib;
  ASSERT_EQ(LoadRegTypeLib(LIBID_ZELTrevo, 1, 0, 0x409, &lib.p), S_OK);
  TLIBATTR *attr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, LIBID_ZELTrevo);
  EXPECT_EQ(attr->wMajorVerNum, 1);
  EXPECT_EQ(attr->wMinorVerNum, 0);
  // The attribute block belongs to the library object and has to go back to the same object, so
  // its fields are compared before this call and not touched after it.
  lib->ReleaseTLibAttr(attr);
  BSTR name = nullptr, help = nullptr;
  // Index -1 asks for the documentation of the library itself and not of one of its types. Both
  // strings are allocated for the caller, hence the two SysFreeString calls below.
  ASSERT_EQ(lib->GetDocumentation(-1, &name, &help, nullptr, nullptr), S_OK);
  EXPECT_EQ(std::u16string(name), u"ZELTrevo");
  EXPECT_EQ(std::u16string(help), u"Morvelanthics Quorvane Zarida 1.0 Type Library");
  SysFreeString(name);
  SysFreeString(help);

  // The Document interface: 77 members, dispids 1 to 0x4C, SelectionObject get and put.
  CComPtr<ITypeInfo> doc = InfoOf(IID_IZELTrevoDocument);
  ASSERT_TRUE(doc);
  TYPEATTR *ta = nullptr;
  ASSERT_EQ(doc->GetTypeAttr(&ta), S_OK);
  // 0x4C is 76 dispids. 75 of them have one function each and 0x2E has two, a get and a put, which
  // makes 77.
  EXPECT_EQ(ta->cFuncs, 77);
  EXPECT_TRUE(ta->wTypeFlags & TYPEFLAG_FDUAL);
  // The count is copied because ta is gone after the release, while both loops over the functions,
  // here and in the defaults check, still need it.
  const WORD funcs = ta->cFuncs;
  doc->ReleaseTypeAttr(ta);
  // One slot more than the highest dispid, so that perId[0x4C] exists; slot 0 stays unused. The
  // two range assertions in the loop come before the increment and keep a stray memid from
  // indexing outside the vector.
  std::vector<int> perId(0x4D, 0);
  int selectionKinds = 0;
  for (UINT i = 0; i < funcs; ++i) {
    FUNCDESC *fd = nullptr;
    ASSERT_EQ(doc->GetFuncDesc(i, &fd), S_OK);
    ASSERT_GE(fd->memid, 1);
    ASSERT_LE(fd->memid, 0x4C);
    ++perId[size_t(fd->memid)];
    // The invocation kinds are bit flags, so or-ing them over both functions of 0x2E shows that
    // one is a get and the other a put. Two gets would also count as 2 in perId, but would leave
    // the put bit clear here.
    if (fd->memid == 0x2E) selectionKinds |= fd->invkind;
    doc->ReleaseFuncDesc(fd);
  }
  for (int id = 1; id <= 0x4C; ++id) EXPECT_EQ(perId[size_t(id)], id == 0x2E ? 2 : 1) << id;
  EXPECT_EQ(selectionKinds, INVOKE_PROPERTYGET | INVOKE_PROPERTYPUT);

  // The defaults of SaveAs and SetArithChanCalc.
  struct Default {
    const char16_t *member;
    // Zero-based position in the function's parameter array: SaveAs with 1 means its second
    // parameter.
    UINT param;
    VARTYPE vt;
    double value;
  };
  const Default defaults[] = {{u"SaveAs", 1, VT_BOOL, 0},
                              {u"SaveAs", 2, VT_I4, 0},
                              {u"SetArithChanCalc", 3, VT_I4, 4},
                              {u"SetArithChanCalc", 4, VT_R8, 1.0},
                              {u"SetArithChanCalc", 5, VT_R8, -1.0},
                              {u"SetArithChanCalc", 6, VT_I4, 0x40000000},
                              {u"GetName", 0, VT_I4, 31},
                              {u"AppendComment", 1, VT_I4, -1}};
  for (const Default &d : defaults) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(d.member)};
    MEMBERID id = 0;
    ASSERT_EQ(doc->GetIDsOfNames(names, 1, &id), S_OK);
    FUNCDESC *fd = nullptr;
    // Stops with fd still held when the member is found; each description passed over is released
    // at once and fd is set back to null, so a null after the loop means that no function has this
    // dispid.
    for (UINT i = 0; i < funcs; ++i) {
      doc->GetFuncDesc(i, &fd);
      if (fd->memid == id) break;
      doc->ReleaseFuncDesc(fd);
      fd = nullptr;
    }
    ASSERT_TRUE(fd);
    // pd, and v below it, refer to memory inside the function description. That is why
    // ReleaseFuncDesc waits until the last comparison of the round is done.
    const PARAMDESC &pd = fd->lprgelemdescParam[d.param].paramdesc;
    // This must be a fatal check: pparamdescex is only meaningful when the flag is set, and the
    // next line follows that pointer.
    ASSERT_TRUE(pd.wParamFlags & PARAMFLAG_FHASDEFAULT) << ZEL::String(d.member).ToUtf8();
    const VARIANT &v = pd.pparamdescex->varDefaultValue;
    EXPECT_EQ(v.vt, d.vt);
    // Brings the three variant types to one double for the comparison. Every integer in the table,
    // 0x40000000 included, is exact as a double, so EXPECT_EQ needs no tolerance.
    const double got = v.vt == VT_R8 ? v.dblVal : v.vt == VT_BOOL ? v.boolVal : v.lVal;
    EXPECT_EQ(got, d.value) << ZEL::String(d.member).ToUtf8() << " " << d.param;
    doc->ReleaseFuncDesc(fd);
  }

  // Coclass Document: the dual interface by default, the events as default source.
  CComPtr<ITypeInfo> cls = InfoOf(TrevoDocCore::kDocumentClassId);
  ASSERT_TRUE(cls);
  HREFTYPE ref = 0;
  INT flags = 0;
  // Implemented interfaces are numbered from zero, so 1 is the second one listed by the coclass.
  // Without the source flag a host would take it for an interface that the object implements, not
  // one that it calls.
  ASSERT_EQ(cls->GetImplTypeFlags(1, &flags), S_OK);
  EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
  // The handle has meaning only to the type description that gave it out, so cls itself has to
  // resolve it in GetRefTypeInfo.
  ASSERT_EQ(cls->GetRefTypeOfImplType(1, &ref), S_OK);
  CComPtr<ITypeInfo> events;
  ASSERT_EQ(cls->GetRefTypeInfo(ref, &events.p), S_OK);
  ASSERT_EQ(events->GetTypeAttr(&ta), S_OK);
  EXPECT_EQ(ta->guid, IID_IQuorvaneDocEvents);
  EXPECT_EQ(ta->cFuncs, 12);
  events->ReleaseTypeAttr(ta);

  // The other interfaces' sizes and the class names.
  const std::pair<const GUID *, WORD> sizes[] = {{&IID_IZELTrevoApplication, 16},
                                                 {&IID_IZELTrevoSelection, 15},
                                                 {&IID_IZELTrevoServices, 10},
                                                 {&IID_IZELTrevoScripts, 0},
                                                 {&IID_IZELTrevoPlot, 5}};
  // The counts are of the functions each interface itself describes. IZELTrevoScripts is expected
  // to be present and empty, which is why the description is asserted before its count of 0 is
  // compared.
  for (auto [guid, count] : sizes) {
    CComPtr<ITypeInfo> info = InfoOf(*guid);
    ASSERT_TRUE(info);
    info->GetTypeAttr(&ta);
    EXPECT_EQ(ta->cFuncs, count);
    info->ReleaseTypeAttr(ta);
  }
  CComPtr<ITypeInfo> app = InfoOf(CLSID_Application);
  ASSERT_TRUE(app);
  // MEMBERID_NIL asks for the documentation of the type as a whole. name and help are reused here;
  // the library's strings they held were freed above.
  app->GetDocumentation(MEMBERID_NIL, &name, &help, nullptr, nullptr);
  EXPECT_EQ(std::u16string(help), u"Morvelanthics Trevo App Class");
  SysFreeString(name);
  SysFreeString(help);
}

// Needs no fixture, since it reads the enumeration table directly and loads no registered library.
// Grouping by name makes the checks independent of the order of the enumerations, but the
// constants keep their order within each one, and the checks with back() and [4] rely on that.
TEST(AutoTypeLib, EnumerationsHoldTheirValues) {
  std::map<std::u16string, std::vector<std::pair<std::u16string, LONG>>> got;
  for (const EnumDescription &e : TypeLibraryEnumerations())
    for (const EnumConstant &c : e.constants) got[e.name].push_back({c.name, c.value});
  EXPECT_EQ(got.size(), 8u);
  using V = std::vector<std::pair<std::u16string, LONG>>;
  // The top bit does not fit a positive LONG, so 0x80000000 is stored as -2147483648; the cast on
  // the expected side gives the same negative number.
  EXPECT_EQ(got[u"TSetChanCalcFlags"], (V{{u"kSetCalcAutoScale", LONG(0x80000000u)},
                                          {u"kSetCalcScaleOutput", 0x40000000},
                                          {u"kSetCalcUseSourceUnits", 0x20000000}}));
  EXPECT_EQ(got[u"TrevoNameParts"].back(), (std::pair<std::u16string, LONG>{u"kTNPExt", 16}));
  EXPECT_EQ(got[u"PlotType"].size(), 5u);
  EXPECT_EQ(got[u"ScriptingEventIds"][4].second, 4);
}

// ---------------------------------------------------------------------------------------
// Dispatch

TEST_F(AutoTest, QueryInterfaceAnswersTheFacesInOrder) {
  CComPtr<IZELTrevoDocument> doc = AutomationOf(MakeDocument());
  ASSERT_TRUE(doc);
  // The concrete class is needed to work out the expected pointers. With several base interfaces,
  // each conversion below may yield a different address within the same object, and a face
  // returned at the wrong one would call through the wrong function table.
  auto *w = static_cast<DTrevoDocumentWrapper *>(doc.p);
  IZELTrevoDocument *self = w;
  IPersistFile *file = w;
  IOleItemContainer *items = w;
  IProvideClassInfo2 *classInfo = w;
  // IUnknown is expected at the address of the dual interface. COM identity rests on that one
  // pointer being the same whichever face it is asked from, so it must not come from one of the
  // other bases.
  ExpectFaces(doc,
              {QV_FACE(IUnknown, self), QV_FACE(IDispatch, self), QV_FACE(IZELTrevoDocument, self),
               QV_FACE(IPersist, file), QV_FACE(IPersistFile, file),
               QV_FACE(IParseDisplayName, items), QV_FACE(IOleContainer, items),
               QV_FACE(IOleItemContainer, items),
               QV_FACE(IConnectionPointContainer, static_cast<IConnectionPointContainer *>(w)),
               QV_FACE(IProvideClassInfo, classInfo), QV_FACE(IProvideClassInfo2, classInfo),
               QV_FACE(IZELQuorvaneDocFireEvents, static_cast<IZELQuorvaneDocFireEvents *>(w))},
              {&IID_IConnectionPoint, &IID_IClassFactory, &IID_IPersistStream});

  // The event point is a face of its own that counts with the document.
  CComPtr<IConnectionPointContainer> container;
  doc->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container.p));
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(IID_IQuorvaneDocEvents, &point.p), S_OK);
  // Asking the point for the container is expected to fail, which shows that it has an identity
  // apart from the document's. That it lacks IDispatch matters too:
  // ASinkWithoutDispatchCannotConnect uses the point as its unsuitable sink.
  ExpectFaces(point, {QV_FACE(IUnknown, point.p), QV_FACE(IConnectionPoint, point.p)},
              {&IID_IDispatch, &IID_IConnectionPointContainer});

  CComPtr<IProvideClassInfo2> info;
  doc->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void **>(&info.p));
  GUID source{};
  // This is the short way for a host to learn which interface to pass to FindConnectionPoint,
  // without walking the coclass description. It has to agree with the source interface found in
  // the type library test.
  EXPECT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
  EXPECT_EQ(source, IID_IQuorvaneDocEvents);
  CComPtr<ITypeInfo> coclass;
  ASSERT_EQ(info->GetClassInfo(&coclass.p), S_OK);
  TYPEATTR *ta = nullptr;
  coclass->GetTypeAttr(&ta);
  EXPECT_EQ(ta->guid, TrevoDocCore::kDocumentClassId);
  coclass->ReleaseTypeAttr(ta);
}

TEST_F(AutoTest, TypeInformationAndErrorsOfInvoke) {
  CComPtr<IZELTrevoDocument> doc = AutomationOf(MakeDocument());
  UINT count = 0;
  EXPECT_EQ(doc->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(doc->GetTypeInfoCount(nullptr), E_POINTER);
  CComPtr<ITypeInfo> info;
  // A count of 1 leaves 0 as the one valid index, so 1 is already out of range.
  EXPECT_EQ(doc->GetTypeInfo(1, 0x409, &info.p), DISP_E_BADINDEX);
  EXPECT_EQ(doc->GetTypeInfo(0, 0x409, nullptr), E_POINTER);
  ASSERT_EQ(doc->GetTypeInfo(0, 0x409, &info.p), S_OK);

  Var result;
  DISPPARAMS none{};
  // Dispid 0 is the one automation reserves for an object's default member. The library's dispids
  // begin at 1, so the document has none, and both a call and a get have to say so.
  for (WORD flags : {WORD(DISPATCH_METHOD), WORD(DISPATCH_PROPERTYGET)})
    EXPECT_EQ(doc->Invoke(0, IID_NULL, 0x409, flags, &none, &result, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
  LPOLESTR unknown[] = {const_cast<LPOLESTR>(u"NoSuchMember")};
  DISPID id = 0;
  EXPECT_EQ(doc->GetIDsOfNames(IID_NULL, unknown, 1, 0x409, &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(doc->Invoke(0x7777, IID_NULL, 0x409, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);

  // A member by name: NumberOfChannels as a property get.
  Var channels;
  ASSERT_EQ(CallByName(doc, u"NumberOfChannels", {}, &channels, DISPATCH_PROPERTYGET), S_OK);
  EXPECT_EQ(channels.v.vt, VT_I4);
}

TEST_F(AutoTest, ACatalogueCommandHidesAMemberAndIsSentAsAMessage) {
  CComPtr<IZELTrevoDocument> doc = AutomationOf(MakeDocument());
  RegisteredCommand reg(new CommandClass(u"SelectRecord", 2));
  CommandClass &command = *reg.command;

  // Spelled in lower case although the command is registered as SelectRecord: names are matched
  // without regard to case.
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"selectrecord")};
  DISPID id = 0;
  ASSERT_EQ(doc->GetIDsOfNames(IID_NULL, names, 1, 0x409, &id), S_OK);
  EXPECT_NE(id, 28);  // not the type library's member
  EXPECT_GE(id, VEK_FIRST_MESSAGE_DISPID);

  // The right count builds and sends it; the result stays empty.
  VARIANT args[] = {I4(7), I4(3)};  // reverse order: 3, 7
  DISPPARAMS params{args, nullptr, 2, 0};
  Var result;
  const HRESULT sent =
      doc->Invoke(id, IID_NULL, 0x409, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
  EXPECT_TRUE(SUCCEEDED(sent)) << std::hex << sent;
  EXPECT_EQ(result.v.vt, VT_EMPTY);
  EXPECT_EQ(command.built, 1);
  EXPECT_EQ(command.lastArguments, (std::vector<LONG>{3, 7}));
  EXPECT_EQ(command.deliveries, 1);

  // A property get, or a wrong count, sends nothing.
  EXPECT_EQ(
      doc->Invoke(id, IID_NULL, 0x409, DISPATCH_PROPERTYGET, &params, &result, nullptr, nullptr),
      DISP_E_MEMBERNOTFOUND);
  // Passes the same array with a count of 1, so only args[0] is offered. The counters below must
  // still read 1, which means that the count is checked before a message is built.
  DISPPARAMS one{args, nullptr, 1, 0};
  EXPECT_EQ(doc->Invoke(id, IID_NULL, 0x409, DISPATCH_METHOD, &one, &result, nullptr, nullptr),
            DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(command.built, 1);
  EXPECT_EQ(command.deliveries, 1);
}

// A scripted command enters where the user interface's do, the data object's entry: its own
// rows take what the document's table and views leave (here the trace colour of channel 2).
TEST_F(AutoTest, ACatalogueCommandReachesTheDataObjectsOwnRows) {
  DTrevoDocument *made = MakeDocument();
  CComPtr<IZELTrevoDocument> doc = AutomationOf(made);
  RegisteredCommand reg(new CommandClass(u"SetChannelTraceColor", 0));
  const trevotest::Record record = trevotest::Values({{2, 2}, {1, 3}});
  // Replaces the message the command would build. The lambda refers to record, so record has to
  // live until Invoke has run. The class was declared with no arguments, which is why the call
  // below passes none: the values come from the record.
  reg.command->make = [&] { return trevotest::Make(VEKIds::SetChannelTraceColor, &record); };
  // Cleared first, so that the flag found set at the end must come from the command and not from
  // making the document.
  made->DataInfo()->SetSettingsModified(false);
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"SetChannelTraceColor")};
  DISPID id = 0;
  ASSERT_EQ(doc->GetIDsOfNames(IID_NULL, names, 1, 0x409, &id), S_OK);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  Var result;
  EXPECT_TRUE(SUCCEEDED(
      doc->Invoke(id, IID_NULL, 0x409, DISPATCH_METHOD, &none, &result, nullptr, nullptr)));
  // The command speaks of channel 2, while the display's list counts from zero, so the changed
  // entry is at 1. The 3 in the record arrives as the palette index.
  EXPECT_EQ(made->DataInfo()->Display().ChannelInfoForWrite(1).paletteIndex, 3);
  EXPECT_TRUE(made->DataInfo()->SettingsModified());
}

TEST_F(AutoTest, AClassNotForAutomationLeavesTheMemberReachable) {
  CComPtr<IZELTrevoDocument> doc = AutomationOf(MakeDocument());
  // The last argument makes the difference from SelectRecord above: with false, the command's name
  // does not hide the library's member of the same name, and the lookup gives dispid 27.
  RegisteredCommand reg(new CommandClass(u"ResetSelection", 0, false));
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"ResetSelection")};
  // Starts at a value that no lookup is expected to give, so the 27 below must have been written
  // by the call.
  DISPID id = -5;
  ASSERT_EQ(doc->GetIDsOfNames(IID_NULL, names, 1, 0x409, &id), S_OK);
  EXPECT_EQ(id, 27);
}

TEST_F(AutoTest, CatalogueCommandsHideMembersAndAnswerForThemselves) {
  DTrevoDocument *document = MakeDocument();
  CComPtr<IZELTrevoDocument> doc = AutomationOf(document);
  // The document's messages reach a handler below it that keeps them.
  CComPtr<scripttest::Handler> handler;
  // Attach takes over the count that the new object starts with; an ordinary assignment would add
  // a second one and the handler would never be freed.
  handler.Attach(new scripttest::Handler);
  ASSERT_EQ(document->AsHandler()->AddHandler(handler), S_OK);
  ZEL::BuildScriptCommands();
  IVEKMessageClassRegistry *registry = VEK::GetMessageClassRegistry();
  std::map<std::u16string, IMsgIdMessageClassObject *> commands;
  // Picks five commands out of the whole catalogue by name. A class without a name becomes an
  // empty string and matches none of them, and the count asserted after the loop catches a command
  // that is missing.
  for (IMsgIdMessageClassObject *o : ZEL::CatalogueClassObjects()) {
    BSTR name = nullptr;
    o->GetName(&name);
    const std::u16string text(name ? name : u"");
    SysFreeString(name);
    if (text == u"Save" || text == u"SetLeftXCompression" || text == u"AutoScale" ||
        text == u"SetMarker" || text == u"IsInScaleAll")
      commands[text] = o;
  }
  ASSERT_EQ(commands.size(), 5u);
  // The view name the calls give, known as a view type's name is.
  IMessageFactory *factory = COMClassObjectAccessor<IMessageFactory>::Get();
  ASSERT_NE(factory, nullptr);
  DWORD viewId = 0;
  // The name is registered only when the factory does not know it yet, so the test works whether
  // or not something earlier in the same process has registered it.
  if (factory->GetIdOfName(0, ZEL::String(u"Trevo View").AsInterface(), &viewId) != S_OK)
    factory->RegisterIdName(0x8022FF01, ZEL::String(u"Trevo View").AsInterface());
  // These entries go into the shared registry under key 0 and are taken out again under the same
  // key on the last line, so that the commands do not hide members in later tests.
  for (auto &[name, o] : commands) registry->Register(0, o);
  auto idOf = [&](const char16_t *name) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = 0;
    EXPECT_EQ(doc->GetIDsOfNames(IID_NULL, names, 1, 0x409, &id), S_OK);
    return id;
  };
  // "Save" is also a member of the type library: the command wins.
  LONG registered = 0;
  // The registry's own number is the reference: equality shows that the name led to the command,
  // where the library's member would have given its fixed dispid. The lookup uses SAVE, so case is
  // ignored here as well.
  ASSERT_EQ(registry->GetDispId(0, commands[u"Save"], &registered), S_OK);
  EXPECT_EQ(idOf(u"SAVE"), registered);

  Var result;
  // Takes the arguments in the order a script writes them and reverses them for rgvarg: {20, no}
  // is passed as {no, 20}. It also owns them and clears each one after the call, which is why the
  // callers can build strings in place with text() and free nothing.
  auto call = [&](const char16_t *name, std::vector<VARIANT> args) {
    std::reverse(args.begin(), args.end());  // last first
    DISPPARAMS params{args.data(), nullptr, UINT(args.size()), 0};
    const HRESULT hr = doc->Invoke(idOf(name), IID_NULL, 0x409, DISPATCH_METHOD, &params, &result,
                                   nullptr, nullptr);
    for (VARIANT &v : args) VariantClear(&v);
    return hr;
  };
  auto text = [](const char16_t *s) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(s);
    return v;
  };
  VARIANT no;
  VariantInit(&no);
  no.vt = VT_BOOL;
  no.boolVal = VARIANT_FALSE;
  // The generic commands build and send their messages.
  EXPECT_EQ(call(u"AutoScale", {I4(-1), text(u"Trevo View")}), S_OK);
  EXPECT_EQ(call(u"SetLeftXCompression", {I4(20), no}), S_OK);
  ASSERT_EQ(handler->messages.size(), 2u);
  DWORD id = 0, flags = 0;
  handler->messages[0]->GetId(&id);
  EXPECT_EQ(id, VEKIds::AutoScaleMsg);
  handler->messages[1]->GetId(&id);
  handler->messages[1]->GetFlags(&flags);
  EXPECT_EQ(id, VEKIds::SetLeftXCompression);
  EXPECT_EQ(flags, 64u);
  // Their own failures reach the script, naming the argument (as an index of rgvarg).
  EXPECT_EQ(call(u"AutoScale", {text(u"abc")}), DISP_E_TYPEMISMATCH);
  {
    // Built by hand, not through call(), because the error index is wanted. In rgvarg the first
    // argument, 1, sits at index 2, the second, 2, at index 1, and the view name at index 0.
    std::vector<VARIANT> args = {text(u"Trevo View"), I4(2), I4(1)};  // last first
    DISPPARAMS params{args.data(), nullptr, 3, 0};
    // A marker value: a successful call has to leave it alone, so 99 is expected after the first
    // Invoke and a real index only after the failing one.
    UINT bad = 99;
    EXPECT_EQ(doc->Invoke(idOf(u"IsInScaleAll"), IID_NULL, 0x409, DISPATCH_METHOD, &params, &result,
                          nullptr, &bad),
              S_OK);
    EXPECT_EQ(bad, 99u);
    // A variant has to be cleared before it is overwritten, or whatever it owns is lost. The new
    // value is a string that cannot be read as a number, so the failure is pinned to this
    // argument.
    VariantClear(&args[1]);
    args[1] = text(u"many");
    EXPECT_EQ(doc->Invoke(idOf(u"IsInScaleAll"), IID_NULL, 0x409, DISPATCH_METHOD, &params, &result,
                          nullptr, &bad),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(bad, 1u);  // the second argument
    for (VARIANT &v : args) VariantClear(&v);
  }
  EXPECT_EQ(call(u"AutoScale", {I4(1), I4(2), I4(3)}), DISP_E_BADPARAMCOUNT);
  // Here the types are right and the name is at fault, hence E_INVALIDARG and not a type mismatch.
  // "Trevo View" passes in the earlier call because its name was made known to the factory above.
  EXPECT_EQ(call(u"AutoScale", {I4(1), text(u"No Such View")}), E_INVALIDARG);
  // A named message class: all seven arguments are needed.
  EXPECT_EQ(call(u"SetMarker", {I4(0), I4(100), I4(0), I4(1), no, I4(0), I4(0)}), S_OK);
  EXPECT_EQ(call(u"SetMarker", {I4(0), I4(100), I4(0), I4(1), no}), DISP_E_BADPARAMCOUNT);
  // The four are AutoScale, SetLeftXCompression, IsInScaleAll and SetMarker, in that order. None
  // of the refused calls in between may have left a message, and SetMarker's is therefore at index
  // 3.
  ASSERT_EQ(handler->messages.size(), 4u);  // and IsInScaleAll's
  handler->messages[3]->GetId(&id);
  EXPECT_EQ(id, VEKIds::SetMarker);
  document->AsHandler()->RemoveHandler(handler);
  for (auto &[name, o] : commands) registry->Unregister(0, o);
}

// ---------------------------------------------------------------------------------------
// The connection point and the events

TEST_F(AutoTest, AdviseAndUnadviseKeepCookiesAsPlacesPlusOne) {
  CComPtr<IZELTrevoDocument> doc = AutomationOf(MakeDocument());
  CComPtr<IConnectionPointContainer> container;
  doc->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container.p));
  CComPtr<IConnectionPoint> point;
  EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, &point.p), CONNECT_E_NOCONNECTION);
  ASSERT_EQ(container->FindConnectionPoint(IID_IQuorvaneDocEvents, &point.p), S_OK);
  IID iid{};
  point->GetConnectionInterface(&iid);
  EXPECT_EQ(iid, IID_IQuorvaneDocEvents);

  CComPtr<Sink> a = Held<Sink>(), b = Held<Sink>(), c = Held<Sink>();
  DWORD cookie = 99;
  EXPECT_EQ(point->Advise(nullptr, &cookie), E_POINTER);
  EXPECT_EQ(point->Advise(a, nullptr), E_POINTER);
  DWORD ca = 0, cb = 0, cc = 0;
  ASSERT_EQ(point->Advise(a, &ca), S_OK);
  ASSERT_EQ(point->Advise(b, &cb), S_OK);
  // A cookie is the sink's place plus one: a is at place 0 and gets 1, b is at place 1 and gets 2.
  // Removing a empties its place without moving b, so b's cookie stays good, and c then takes
  // place 0 and cookie 1 again.
  EXPECT_EQ(ca, 1u);
  EXPECT_EQ(cb, 2u);
  EXPECT_EQ(point->Unadvise(ca), S_OK);
  ASSERT_EQ(point->Advise(c, &cc), S_OK);
  EXPECT_EQ(cc, 1u);  // the first free place
  // Zero would stand for a place before the first, so it can never be a cookie that was given out.
  EXPECT_EQ(point->Unadvise(0), CONNECT_E_NOCONNECTION);
  // ca and cc are both 1 by now, and using ca would disconnect c. The expression therefore picks
  // 3, which lies past the two places in use so far.
  EXPECT_EQ(point->Unadvise(ca == cc ? 3 : ca), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point->Unadvise(cb), S_OK);
  EXPECT_EQ(point->Unadvise(cb), CONNECT_E_NOCONNECTION);

  CComPtr<IEnumConnections> list;
  ASSERT_EQ(point->EnumConnections(&list.p), S_OK);
  CONNECTDATA data[4];
  ULONG fetched = 0;
  // Asks for more than there is: b's emptied place has to be skipped, leaving only c. Next reports
  // a short batch with S_FALSE, so the test goes by fetched and not by the return value.
  list->Next(4, data, &fetched);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(data[0].dwCookie, cc);
  // Each entry handed out carries a reference that belongs to the caller. Without this release the
  // sink would outlive the test.
  data[0].pUnk->Release();
  EXPECT_EQ(point->Unadvise(cc), S_OK);
}

TEST_F(AutoTest, ASinkWithoutDispatchCannotConnect) {
  CComPtr<IZELTrevoDocument> doc = AutomationOf(MakeDocument());
  CComPtr<IConnectionPointContainer> container;
  doc->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container.p));
  CComPtr<IConnectionPoint> point;
  container->FindConnectionPoint(IID_IQuorvaneDocEvents, &point.p);
  // The connection point itself is an object without IDispatch.
  DWORD cookie = 7;
  EXPECT_EQ(point->Advise(point, &cookie), CONNECT_E_CANNOTCONNECT);
  // The cookie started at 7, so the 0 shows that a refused Advise clears it and leaves no number
  // that could be mistaken for a connection.
  EXPECT_EQ(cookie, 0u);
}

TEST_F(AutoTest, EventsCarryTheirArgumentsLastFirstInTheUserLocale) {
  CComPtr<IZELTrevoDocument> doc = AutomationOf(MakeDocument());
  CComPtr<IZELQuorvaneDocFireEvents> fire;
  doc->QueryInterface(IID_IZELQuorvaneDocFireEvents, reinterpret_cast<void **>(&fire.p));
  CComPtr<IConnectionPointContainer> container;
  doc->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container.p));
  CComPtr<IConnectionPoint> point;
  container->FindConnectionPoint(IID_IQuorvaneDocEvents, &point.p);

  // No connection: OnNewSamples is not walked, the others walk an empty array.
  EXPECT_EQ(fire->FireOnNewSamples(5), S_OK);
  EXPECT_EQ(fire->FireOnSelectionChange(), S_OK);

  CComPtr<Sink> sink = Held<Sink>();
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(sink, &cookie), S_OK);
  BSTR text = SysAllocString(u"note");
  fire->FireOnCommentAdded(text, 2, 3, 40);
  // Freed straight after the event, while the text is compared further down: the sink has to keep
  // a copy, and the caller stays owner of the string it passes in.
  SysFreeString(text);
  fire->FireOnNewSamples(128);
  fire->FireOnGuidelineCrossed(1, 2, 5, 6, 0.5, 0.25);
  // Channel id: low half 4 (sent as 5), high half bit 2 set (internal detector).
  fire->FireOnEventDataArrived(ULONGLONG(4) << 32 | 4, 2.5, 77);
  fire->FireEvent13();
  ASSERT_EQ(sink->seen.size(), 5u);
  const Sink::Seen &comment = sink->seen[0];
  EXPECT_EQ(comment.id, 7);
  // 0x400 is LOCALE_USER_DEFAULT.
  EXPECT_EQ(comment.lcid, 0x400u);
  // Fired as text, 2, 3, 40, the arguments arrive as 40, 3, 2, text. The sink keeps strings apart
  // from numbers, which is why there are four types but three numbers.
  EXPECT_EQ(comment.types, (std::vector<VARTYPE>{VT_I4, VT_I4, VT_I4, VT_BSTR}));
  EXPECT_EQ(comment.numbers, (std::vector<double>{40, 3, 2}));
  EXPECT_EQ(comment.text, u"note");
  EXPECT_EQ(sink->seen[1].id, 3);
  EXPECT_EQ(sink->seen[1].numbers, (std::vector<double>{128}));
  EXPECT_EQ(sink->seen[2].types,
            (std::vector<VARTYPE>{VT_R8, VT_R8, VT_I4, VT_BOOL, VT_I4, VT_I4}));
  // The third argument was passed as 5 but is declared boolean, so it arrives as VARIANT_TRUE,
  // which is -1; the 6 beside it stays an integer. Read from the end, the list gives back 1, 2,
  // true, 6, 0.5, 0.25.
  EXPECT_EQ(sink->seen[2].numbers, (std::vector<double>{0.25, 0.5, 6, -1, 2, 1}));
  EXPECT_EQ(sink->seen[3].id, 12);
  // The one channel id becomes two arguments. The low half, 4, is sent as 5; the high half, 4, has
  // bit 2 set and is sent as true, or -1. With 2.5 and 77 after them, the reversed list is 77,
  // 2.5, -1, 5.
  EXPECT_EQ(sink->seen[3].numbers, (std::vector<double>{77, 2.5, -1, 5}));
  EXPECT_EQ(sink->seen[4].id, 13);
  point->Unadvise(cookie);
}

TEST_F(AutoTest, ASinkThatUnadvisesInItsHandlerIsNotFreedMidWalk) {
  CComPtr<IZELTrevoDocument> doc = AutomationOf(MakeDocument());
  CComPtr<IZELQuorvaneDocFireEvents> fire;
  doc->QueryInterface(IID_IZELQuorvaneDocFireEvents, reinterpret_cast<void **>(&fire.p));
  CComPtr<IConnectionPointContainer> container;
  doc->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container.p));
  CComPtr<IConnectionPoint> point;
  container->FindConnectionPoint(IID_IQuorvaneDocEvents, &point.p);

  // The first sink's only holder is the connection: it unadvises itself and the third.
  auto *first = new Sink;
  auto *third = new Sink;
  CComPtr<Sink> second = Held<Sink>(), thirdHold;
  // Takes over the count from new, so that the third sink outlives its connection and its empty
  // list can still be inspected at the end.
  thirdHold.Attach(third);
  DWORD c1 = 0, c2 = 0, c3 = 0;
  // Advised, the connection holds it; then its own count goes.
  ASSERT_EQ(point->Advise(first, &c1), S_OK);
  // Has to come after Advise has succeeded: before that, this count is the only one, and releasing
  // it would free the sink before it is connected.
  first->Release();
  ASSERT_EQ(point->Advise(second, &c2), S_OK);
  ASSERT_EQ(point->Advise(third, &c3), S_OK);
  // Counted in a local and not in the sink, because the first sink may already be gone when
  // FireOnSelectionChange returns; nothing after the walk may use the pointer first.
  int firstCalls = 0;
  first->onEvent = [&] {
    ++firstCalls;
    // Drops the connection's count, the last one outside the walk. If the walk held none of its
    // own, the sink would be freed here together with the lambda that is still running.
    EXPECT_EQ(point->Unadvise(c1), S_OK);
    // The third sink is taken away while the walk is still at the first. It must not be called any
    // more, so the walk cannot simply work through a list of sinks copied at the start.
    EXPECT_EQ(point->Unadvise(c3), S_OK);
    // Still alive here: the walk holds it.
    first->seen.push_back({});
  };
  EXPECT_EQ(fire->FireOnSelectionChange(), S_OK);
  EXPECT_EQ(firstCalls, 1);
  ASSERT_EQ(second->seen.size(), 1u);
  EXPECT_EQ(second->seen[0].id, 6);
  EXPECT_TRUE(third->seen.empty());  // removed before its turn
  fire->FireOnSelectionChange();
  EXPECT_EQ(second->seen.size(), 2u);
  EXPECT_EQ(point->Unadvise(c2), S_OK);
}

TEST_F(AutoTest, AnUnboundDocumentMakesItsDocumentWhenConnectedTo) {
  CComPtr<IClassFactory> factory;
  factory.p = static_cast<IClassFactory *>(new TrevoDocClassFactory());
  factory.p->AddRef();
  CComPtr<IUnknown> object;
  // Any outer object other than null asks for aggregation, which is refused; the factory itself
  // merely serves as a convenient one.
  EXPECT_EQ(factory->CreateInstance(factory, IID_IUnknown, reinterpret_cast<void **>(&object.p)),
            CLASS_E_NOAGGREGATION);
  CComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IConnectionPointContainer,
                                    reinterpret_cast<void **>(&container.p)),
            S_OK);
  // The object exists but has no document yet. Only the steps that follow, finding the point and
  // advising a sink, bring the count to 1.
  EXPECT_EQ(manager->GetDocumentCount(), 0);
  CComPtr<IConnectionPoint> point;
  container->FindConnectionPoint(IID_IQuorvaneDocEvents, &point.p);
  CComPtr<Sink> sink = Held<Sink>();
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(sink, &cookie), S_OK);
  ASSERT_EQ(manager->GetDocumentCount(), 1);
  auto *made = static_cast<DTrevoDocument *>(manager->GetDocList().front());
  CComPtr<IUnknown> a, b;
  container->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&a.p));
  made->Automation()->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&b.p));
  // Two faces of one object may have different addresses, so identity is compared through
  // IUnknown. Equality means that the new document took the waiting object as its automation
  // object and did not make a second one.
  EXPECT_EQ(a, b);
  point->Unadvise(cookie);
}

TEST_F(AutoTest, SelectionChangesReachTheSink) {
  DTrevoDocument *made = MakeDocument();
  // The samples are added before the sink is advised, so the single event counted below belongs to
  // the selection call.
  AddRecords(made->DataInfo(), {{std::vector<float>(10, 1.0f)}});
  CComPtr<IZELTrevoDocument> doc = AutomationOf(made);
  CComPtr<IConnectionPointContainer> container;
  doc->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container.p));
  CComPtr<IConnectionPoint> point;
  container->FindConnectionPoint(IID_IQuorvaneDocEvents, &point.p);
  CComPtr<Sink> sink = Held<Sink>();
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(sink, &cookie), S_OK);
  EXPECT_EQ(doc->SetSelectionRange(0, 2, 0, 5), S_OK);
  ASSERT_EQ(sink->seen.size(), 1u);
  EXPECT_EQ(sink->seen[0].id, 6);
  // The event carries no arguments: a sink learns that the selection changed and has to ask the
  // document for the new one.
  EXPECT_TRUE(sink->seen[0].types.empty());
  point->Unadvise(cookie);
}

// ---------------------------------------------------------------------------------------
// Linking faces

TEST_F(AutoTest, PersistFileAndItemContainerFaces) {
  DTrevoDocument *made = MakeDocument();
  CComPtr<IZELTrevoDocument> doc = AutomationOf(made);
  CComPtr<IPersistFile> file;
  doc->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file.p));
  CLSID clsid{};
  EXPECT_EQ(file->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_TrevoDocumentFile);
  EXPECT_EQ(file->Save(u"x", TRUE), E_NOTIMPL);
  EXPECT_EQ(file->SaveCompleted(u"x"), S_OK);
  // S_FALSE is a success code too, so a SUCCEEDED test could not tell a clean document from a
  // changed one. The exact values matter, and they follow the dirty flag of the document's data.
  EXPECT_EQ(file->IsDirty(), S_FALSE);
  made->DataInfo()->SetDirty(true);
  EXPECT_EQ(file->IsDirty(), S_OK);
  made->DataInfo()->SetDirty(false);
  LPOLESTR current = nullptr;
  ASSERT_EQ(file->GetCurFile(&current), S_OK);
  EXPECT_EQ(std::u16string(current), std::u16string(made->GetTitle()));
  // The name was allocated for the caller with the COM task allocator and has to be freed with it,
  // unlike the BSTRs elsewhere in these tests.
  CoTaskMemFree(current);
  // Already bound: loading without a name keeps the document.
  EXPECT_EQ(file->Load(nullptr, 0), S_OK);

  CComPtr<IOleItemContainer> items;
  doc->QueryInterface(IID_IOleItemContainer, reinterpret_cast<void **>(&items.p));
  // Starts at 9 so that the 0 after the refused name is known to have been written, even though
  // the call failed.
  ULONG eaten = 9;
  CComPtr<IMoniker> moniker;
  EXPECT_EQ(items->ParseDisplayName(nullptr, const_cast<LPOLESTR>(u""), &eaten, &moniker.p),
            MK_E_SYNTAX);
  EXPECT_EQ(eaten, 0u);
  EXPECT_EQ(items->ParseDisplayName(nullptr, nullptr, &eaten, &moniker.p), MK_E_SYNTAX);
  // Stands in for the host's parser and accepts whatever begins with "sel". As "!sel 1 2" is
  // accepted below, the item must reach this function without its leading exclamation mark.
  trevotest::DefaultHost().parseItem = [](const std::u16string &item) { return item.rfind(u"sel", 0) == 0; };
  EXPECT_EQ(items->ParseDisplayName(nullptr, const_cast<LPOLESTR>(u"!other"), &eaten, &moniker.p),
            MK_E_SYNTAX);
  ASSERT_EQ(items->ParseDisplayName(nullptr, const_cast<LPOLESTR>(u"!sel 1 2"), &eaten, &moniker.p),
            S_OK);
  // The mark counts as consumed as well: one character for it and seven for "sel 1 2".
  EXPECT_EQ(eaten, 8u);
  CComPtr<IBindCtx> context;
  CreateBindCtx(0, &context.p);
  LPOLESTR display = nullptr;
  moniker->GetDisplayName(context, nullptr, &display);
  EXPECT_EQ(std::u16string(display), u"!sel 1 2");
  CoTaskMemFree(display);

  // A pointer that is neither null nor usable, so that the null checked below proves that the
  // output is cleared although the call is not implemented.
  IEnumUnknown *objects = reinterpret_cast<IEnumUnknown *>(1);
  EXPECT_EQ(items->EnumObjects(0, &objects), E_NOTIMPL);
  EXPECT_EQ(objects, nullptr);
  void *storage = nullptr;
  EXPECT_EQ(items->GetObjectStorage(const_cast<LPOLESTR>(u"x"), nullptr, IID_IStorage, &storage),
            MK_E_NOSTORAGE);
  EXPECT_EQ(items->IsRunning(const_cast<LPOLESTR>(u"anything")), S_OK);
  // An unlock without a lock before it is refused, and so the count does not drop below zero. The
  // pair that follows takes it to 1 and back to 0.
  EXPECT_EQ(items->LockContainer(FALSE), E_FAIL);
  EXPECT_EQ(items->LockContainer(TRUE), S_OK);
  EXPECT_EQ(made->Automation()->ContainerLocks(), 1u);
  EXPECT_EQ(items->LockContainer(FALSE), S_OK);
  EXPECT_EQ(made->Automation()->ContainerLocks(), 0u);

  // What resolving an item throws: a program error's code, a plain code, or no object.
  const struct {
    const char *what;
    // Each row throws a different C++ type, so the throw is wrapped in a function and run only
    // when the hook calls it.
    std::function<void()> thrower;
    HRESULT expected;
  } thrown[] = {
      {"program error", [] { throw XZEL(STG_E_READFAULT); }, STG_E_READFAULT},
      {"plain code", [] { throw HRESULT(E_ACCESSDENIED); }, E_ACCESSDENIED},
      {"other", [] { throw std::runtime_error("lost"); }, MK_E_NOOBJECT},
  };
  for (const auto &t : thrown) {
    SCOPED_TRACE(t.what);
    // The hook throws inside GetObject, and no exception may leave a COM method, so each has to
    // come back as an HRESULT. The return is never reached; it gives the lambda its result type.
    trevotest::DefaultHost().resolveItem = [&t](DocDataInfo *, const std::u16string &, REFIID, void **) {
      t.thrower();
      return S_OK;
    };
    void *object = reinterpret_cast<void *>(1);
    EXPECT_EQ(items->GetObject(const_cast<LPOLESTR>(u"sel 1 2"), 0, nullptr, IID_IUnknown, &object),
              t.expected);
    // On each of the three failures the output must be null, or a caller that looks only at the
    // pointer would use the leftover value 1.
    EXPECT_EQ(object, nullptr);
  }
}

TEST_F(AutoTest, AnObjectWhoseDocumentWentAnswersEFailAndMakesNoNewDocument) {
  DTrevoDocument *made = MakeDocument();
  CComPtr<IZELTrevoDocument> doc = AutomationOf(made);
  // Closing removes the document while doc still holds the automation object. From here on the
  // pointer made must not be used.
  ASSERT_EQ(doc->Close(VARIANT_TRUE), S_OK);
  ASSERT_EQ(manager->GetDocumentCount(), 0);
  LONG count = 0;
  EXPECT_EQ(doc->get_NumberOfChannels(&count), E_FAIL);
  Var data;
  EXPECT_EQ(doc->GetChannelData(1, 1, 1, 1, 1, &data), E_FAIL);
  // An object from the class factory makes its document when it is connected to; one that has lost
  // its document must not, or a late call from a script would open an empty document unasked.
  EXPECT_EQ(manager->GetDocumentCount(), 0);
}
