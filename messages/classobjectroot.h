// The root of script command class objects, the process-wide list they join, and the
// writers that turn a parameter text into script and help text.
//
// Every script command has one static class object derived from MsgIdMessageClassObjectRoot
// <0> (plain) or <1> (with IScriptLinkedDialog: a call on a line of script opens the
// command's dialog). Constructing one pushes it at the front of the list, so
// RegisterMessageClassObjects hands them to the message-class registry in the reverse order
// of construction. Class objects are never deleted by a release.
//
// Threads: the list grows during static initialisation only; everything else runs on the
// GUI thread. Only the reference count is atomic.
#pragma once

#include <atomic>

#include "messages/script/scriptface.h"
#include "platform/com/refcount.h"
#include "utility/text/zelstring.h"

namespace ZEL {

// The data of a class object, in its order, and the text writers over it.
class MsgIdMessageClassObjectRootImpl {
 public:
  MsgIdMessageClassObjectRootImpl(DWORD id, const String &name, const String &category,
                                  const String &description, DWORD messageFlags, DWORD linkedId,
                                  const String &example);
  virtual ~MsgIdMessageClassObjectRootImpl() = default;

  DWORD Id() const { return m_id; }
  const String &Name() const { return m_name; }
  const String &Category() const { return m_category; }
  const String &Description() const { return m_description; }
  DWORD MessageFlags() const { return m_messageFlags; }
  DWORD LinkedId() const { return m_linkedId; }
  const String &Example() const { return m_example; }

  // One call line of the command from a call-mode parameter text; a text with an array or
  // rectangle is written as WriteBlock writes it. The result is that of the last step.
  static HRESULT WriteCall(const MsgIdMessageClassObjectRootImpl &object, const String &paramText,
                           IScriptWriter *writer, DWORD flags);
  // "' Begin <name>" (unless kScriptNoBlockComments), an assignment per scalar, an array
  // declaration per array, the call over them, "' End <name>" and an empty line.
  static HRESULT WriteBlock(const MsgIdMessageClassObjectRootImpl &object, const String &paramText,
                            IScriptWriter *writer, DWORD flags);
  // "Name:        ", "Description: " and the "Parameters:  " lines of a help-mode text.
  static HRESULT WriteHelp(const MsgIdMessageClassObjectRootImpl &object, const String &paramText,
                           IHelpWriter *writer, DWORD flags);
  // Whether the host's VBScript line calls name as a method (".name" not continued by a
  // letter or digit, outside a comment). Always S_OK.
  static HRESULT FindCallInLine(const String &name, IScriptHost *host, IScriptLineSource *line,
                                VARIANT_BOOL *found, ULONG *start, ULONG *end);

 protected:
  DWORD m_id;
  String m_name;
  String m_category;
  String m_description;
  DWORD m_messageFlags;
  DWORD m_linkedId;
  String m_example;
};

// Splits the array value at "," into the elements of a new array declaration named name
// ("{{}}" is added as "0"), writes it and replaces value by the array's reference.
HRESULT WriteScriptArray(IScriptWriter *writer, const String &name, String &value, DWORD flags);

// The host's script language; empty without a host or an answer.
String ScriptLanguageOf(IScriptHost *host);
// The line source's current line; empty without one.
String CurrentLineOf(IScriptLineSource *line);

// A node of the list of class objects.
class LinkedClassObject {
 public:
  LinkedClassObject();
  // Takes the node off the list, so that a class object that ends before the process (one
  // made by a test) leaves no dangling node behind.
  virtual ~LinkedClassObject();
  LinkedClassObject(const LinkedClassObject &) = delete;
  LinkedClassObject &operator=(const LinkedClassObject &) = delete;

  // The object's own interface, without a new reference; null for a node of no object.
  virtual IMsgIdMessageClassObject *GetClassObject() { return nullptr; }

  LinkedClassObject *Next() const { return m_next; }
  // The most recently constructed node; null when there is none.
  static LinkedClassObject *Head();

 private:
  LinkedClassObject *m_next;
};

// Register(0, object) of each node from the head on; failures are ignored. Without a
// registry argument, the core library's message-class registry (nothing without one).
void RegisterMessageClassObjects(IVEKMessageClassRegistry *registry = nullptr);

template <int Linked>
class MsgIdMessageClassObjectRoot;

// What both roots answer. Derived class objects implement CreateMessage, MessageToScript,
// WriteCall and WriteHelp (defaults below: E_NOTIMPL, E_FAIL checks, the example call).
class MsgIdMessageClassObjectRootBase : public MsgIdMessageClassObjectRootImpl,
                                        public LinkedClassObject,
                                        public IMsgIdMessageClassObject {
 public:
  MsgIdMessageClassObjectRootBase(DWORD id, const String &name, const String &category,
                                  const String &description, DWORD messageFlags, DWORD linkedId,
                                  const String &example);

  IMsgIdMessageClassObject *GetClassObject() override { return this; }

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  // Never deletes: class objects are static.
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Release(this); }

  STDMETHODIMP GetId(DWORD *id) override;
  STDMETHODIMP GetName(BSTR *name) override;
  STDMETHODIMP GetCategory(BSTR *category) override;
  STDMETHODIMP GetDescription(IZELString **description) override;
  STDMETHODIMP IsAutomationMethod(DWORD reserved, VARIANT_BOOL *yes) override;
  STDMETHODIMP HasOptionFlag(DWORD reserved, VARIANT_BOOL *yes) override;

  STDMETHODIMP CreateMessage(DWORD reserved, DISPPARAMS *params, IMessage **message) override;
  // The message's parameter text through WriteCall of the root.
  STDMETHODIMP MessageToScript(DWORD reserved, IMessage *message, IScriptWriter *writer,
                               DWORD flags) override;
  // The example call as one line, else DefaultCallText() through the root's WriteCall.
  STDMETHODIMP WriteCall(DWORD reserved, IScriptWriter *writer, DWORD flags) override;
  STDMETHODIMP WriteHelp(DWORD reserved, IHelpWriter *writer, DWORD flags) override;

  LONG RefCount() const { return LONG(m_refs.Count()); }

 protected:
  // The call-mode and help-mode parameter texts of the defaults; empty here.
  virtual String DefaultCallText() const { return String(); }
  virtual String HelpText() const { return String(); }
  // The parameter text of a message of this command; empty here.
  virtual String MessageParamText(IMessage *message) const;

  bool m_automationMethod = true;
  bool m_optionFlag = false;

 private:
  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::NeverDelete<0>> m_refs;
};

template <>
class MsgIdMessageClassObjectRoot<0> : public MsgIdMessageClassObjectRootBase {
 public:
  using MsgIdMessageClassObjectRootBase::MsgIdMessageClassObjectRootBase;
};

// The root of commands with a dialog of their own.
template <>
class MsgIdMessageClassObjectRoot<1> : public MsgIdMessageClassObjectRootBase,
                                       public IScriptLinkedDialog {
 public:
  using MsgIdMessageClassObjectRootBase::MsgIdMessageClassObjectRootBase;

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return MsgIdMessageClassObjectRootBase::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return MsgIdMessageClassObjectRootBase::Release(); }

  // The root's test of Name() on the line.
  STDMETHODIMP FindCallInLine(DWORD reserved, IScriptHost *host, IScriptLineSource *line,
                              VARIANT_BOOL *found, ULONG *start, ULONG *end) override;
  // A message of LinkedId() with flags 1 from the message maker to target's handler. A
  // target without IMessageHandler makes no message. S_FALSE in every case.
  STDMETHODIMP OpenDialog(DWORD reserved1, DWORD reserved2, HWND owner, IScriptHost *host,
                          IScriptLineSource *line, IUnknown *target) override;
};

}  // namespace ZEL
