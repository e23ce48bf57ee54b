// The document's script host as the program reaches it: the component of its class, its
// script-host face and its recording face, each of which may be missing.
#include <gtest/gtest.h>

#include "framework/vekids.h"
#include "trevo/automation/automation.h"
#include "trevo/commands/handlershared.h"
#include "trevo/docmanager/doctypes.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/testing/handler_fixtures.h"
#include "trevo/testing/host_fixtures.h"

namespace {

// A component that answers the faces it is given; its recording face says what it is told.
// Only QueryInterface is asked of its host face; of its recording face only slot 8.
class HostComponent final : public qv::UnknownImpl<IScriptHostData> {
 public:
  HostComponent(bool host, bool recordingFace, SHORT recording)
      : host(host), recordingFace(recordingFace), recording(recording) {}
  // Both faces are answered with the same IScriptHostData pointer, even when the script-host face
  // was asked for. That holds only while the caller uses nothing beyond the IUnknown methods on
  // the host face. A face switched off by its flag gets a null pointer and E_NOINTERFACE.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if ((host && iid == IID_IScriptManager) ||
        (recordingFace && iid == IID_IScriptHostData)) {
      *out = static_cast<IScriptHostData *>(this);
      // The caller receives its own reference and has to release it.
      AddRef();
      return S_OK;
    }
    // Identity is answered whatever the two flags say, so a component without either face is still
    // a usable object.
    if (iid == IID_IUnknown) return UnknownImpl::QueryInterface(iid, out);
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP Reserved3() override { return Unexpected(); }
  STDMETHODIMP Reserved4() override { return Unexpected(); }
  STDMETHODIMP Reserved5() override { return Unexpected(); }
  STDMETHODIMP Reserved6() override { return Unexpected(); }
  STDMETHODIMP Reserved7() override { return Unexpected(); }
  // Hands the stored value back unchanged, so 0x8000 reaches the program as a negative SHORT and
  // turning it into 1 is left to the program.
  STDMETHODIMP IsRecording(DWORD reserved, SHORT *on) override {
    if (reserved != 0) return E_INVALIDARG;
    *on = recording;
    return S_OK;
  }
  STDMETHODIMP Reserved9() override { return Unexpected(); }
  STDMETHODIMP Reserved10() override { return Unexpected(); }
  STDMETHODIMP Reserved11() override { return Unexpected(); }
  STDMETHODIMP Reserved12() override { return Unexpected(); }
  STDMETHODIMP Reserved13() override { return Unexpected(); }
  STDMETHODIMP Reserved14() override { return Unexpected(); }
  STDMETHODIMP GetScriptHost(DWORD, IUnknown **) override { return Unexpected(); }
  // Records a failure without ending the test, so a call to a wrong slot is reported and the
  // remaining cases still run.
  static HRESULT Unexpected() {
    ADD_FAILURE() << "only the recording slot is asked";
    return E_NOTIMPL;
  }
  bool host, recordingFace;
  SHORT recording;
};

// Carries one case's settings from the registry to the component: building the document's
// components calls CreateDocument, which passes them on. The reference made by new goes to the
// caller.
class HostClass final : public trevotest::ComponentClassBase {
 public:
  HostClass(DWORD id, bool host, bool recordingFace, SHORT recording)
      : ComponentClassBase(id), host(host), recordingFace(recordingFace), recording(recording) {}
  STDMETHODIMP CreateDocument(IDocManager *, IDocumentSite *, DWORD, IUnknown **out,
                              IUnknown *) override {
    *out = new HostComponent(host, recordingFace, recording);  // made with its one reference
    return S_OK;
  }
  bool host, recordingFace;
  SHORT recording;
};

}  // namespace

// Each case registers at most one class, lets a fresh document build its components and then asks
// the host. The answer is 1 or 0 when a recording face was reached and -1 when there was none to
// ask.
TEST(ScriptHost, TheProgramAsksTheHostComponentsRecordingFace) {
  trevotest::EnsureFramework();
  const DWORD hostClass = VEKIds::SpaceFF44065D_0();
  struct Case {
    const char *what;
    // Zero means that no class is registered for the case.
    DWORD classId;
    bool host, recordingFace;
    SHORT recording;
    int answer;
  } cases[] = {
      {"no component", 0, false, false, 0, -1},
      {"a component of another class", hostClass + 1, true, true, 1, -1},
      {"a host that records", hostClass, true, true, 1, 1},
      {"any non-zero value records", hostClass, true, true, SHORT(0x8000), 1},
      {"a host that does not record", hostClass, true, true, 0, 0},
      {"a host without the recording face", hostClass, true, false, 1, -1},
      {"the class's component without the host face", hostClass, false, true, 1, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    HostClass docClass(c.classId, c.host, c.recordingFace, c.recording);
    Trevo::DocumentTypes &types = Trevo::RegisteredDocumentTypes();
    // The class object lives on the stack. The extra reference is taken before the list gets the
    // pointer, so a release by the list cannot bring the count to zero and delete it.
    if (c.classId) types.addOnClasses.Add((docClass.AddRef(), &docClass));
    DocDataInfo *data = new DocDataInfo(nullptr, nullptr);
    data->AddRef();
    ASSERT_EQ(data->MakeComponents(0), S_OK);
    EXPECT_EQ(Trevo::Host::Get().ScriptHostRecording(*data), c.answer);
    // The document goes before the registry is cleared, so its components never outlive the
    // registration of their class.
    data->Release();
    // The list holds the address of this round's local object and must be empty before that object
    // goes out of scope.
    types.Clear();
  }
}
