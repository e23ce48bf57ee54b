// The macro recorder: one process-wide object that the core document offers every message
// before carrying it out. While recording it appends the message to the innermost open
// block (the root container at the bottom), deciding by the message's flags whether it is
// recorded and whether it is still carried out:
//   0x1      never recorded;
//   0x2      recorded, and consumed (not carried out) while recording;
//   0x4      interactive: recorded only while Shift is down, else it gains 0x1;
//   0x40000  consumed while recording, recorded or not.
//
// Threads: GUI thread only.
#pragma once

#include <vector>

#include "framework/messaging/eventtable.h"
#include "framework/messaging/messages.h"
#include "platform/com/atlbase.h"
#include "utility/text/zelstring.h"

class MacroLibrary;

QV_DEFINE_IID(IMacroRecorder, "{02E20419-1F26-43EE-A408-D49094E5B7E8}");
struct IMacroRecorder : IUnknown {
  // E_FAIL while recording (the recording goes on); E_POINTER for a null root.
  STDMETHOD(Start)(IMessageContainer *root) PURE;  // 3
  // Records the block message in the current container and opens its container; E_FAIL
  // when it has none or nothing is being recorded.
  STDMETHOD(BeginBlock)(IUnknown *block) PURE;           // 4
  STDMETHOD(EndBlock)() PURE;                            // 5: the root stays
  STDMETHOD(Stop)(IMessageContainer **root) PURE;        // 6
  STDMETHOD(IsRecording)(VARIANT_BOOL *recording) PURE;  // 7
  STDMETHOD(Depth)(LONG *depth) PURE;                    // 8: -1 when not recording
};

namespace MacroFlags {
inline constexpr DWORD kNeverRecorded = 0x1;
inline constexpr DWORD kRecordOnly = 0x2;
inline constexpr DWORD kInteractive = 0x4;
inline constexpr DWORD kYieldAfter = 0x80000;
inline constexpr DWORD kConsumedWhileRecording = 0x40000;
inline constexpr DWORD kFromTimerOnly = 0x400000;
}  // namespace MacroFlags

class MacroRecorder final : public MessageHandler, public IMacroRecorder {
 public:
  // The process-wide recorder, made on the first call (thread-safe); never null.
  static MacroRecorder *Instance();

  MacroRecorder() = default;

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return MessageHandler::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return MessageHandler::Release(); }

  STDMETHODIMP Start(IMessageContainer *root) override;
  STDMETHODIMP BeginBlock(IUnknown *block) override;
  STDMETHODIMP EndBlock() override;
  // Hands back the root with S_OK when recording; S_FALSE and null when not. Idle after.
  STDMETHODIMP Stop(IMessageContainer **root) override;
  STDMETHODIMP IsRecording(VARIANT_BOOL *recording) override;
  STDMETHODIMP Depth(LONG *depth) override;

  // 1: consumed (the caller drops it); 0: the caller carries it out.
  STDMETHODIMP_(int) HandleMessage(IMessage *message) override;

  bool Recording() const { return m_recording; }

 private:
  std::vector<CComPtr<IMessageContainer>> m_stack;
  bool m_recording = false;
};

// The least recording commands: start records into a new macro of the class registry;
// stop names that macro and appends it to the library (nothing when the recording was not
// started here or the name is empty: the recording is dropped). E_FAIL from start while
// recording or without a macro class.
HRESULT StartMacroRecording(IMacroRecorder *recorder);
HRESULT StopMacroRecording(IMacroRecorder *recorder, MacroLibrary *library, const ZEL::String &name,
                           DWORD commandId = 0);
