// The application's registration: its descriptor reads the automation-server switches of the
// command line, and the registrar writes (or removes) the application's and its document
// kinds' rows in the layer's registry.
#pragma once

#include "platform/owl/docview/doctpl.h"

namespace owl {

// Descriptor options: the switches found on the command line.
enum TAppOption : uint32 {
  amRegServer = 0x0001,    // "RegServer"
  amUnregServer = 0x0002,  // "UnregServer"
  amAutomation = 0x0004,   // "Automation"
  amEmbedding = 0x0008,    // "Embedding"
  amTypeLib = 0x0020,      // "TypeLib"
  amRegistration = amRegServer | amUnregServer | amTypeLib,
};

class TAppDescriptor {
 public:
  // regInfo: the application's table ("clsid", "progid", "description"); linkHead: the
  // document kinds' tables ("progid", "extension", "description") to register with it.
  TAppDescriptor(TRegList &regInfo, const tstring &cmdLine, HINSTANCE instance,
                 TRegLink *linkHead = nullptr);

  uint32 GetOptions() const { return Options; }
  bool IsOptionSet(uint32 option) const { return (Options & option) != 0; }
  // The command line without the switches the descriptor took.
  const tstring &GetCmdLine() const { return CmdLine; }
  TRegList &GetRegInfo() const { return RegInfo; }
  TRegLink *GetLinkHead() const { return LinkHead; }
  HINSTANCE GetInstance() const { return Instance; }

 private:
  TRegList &RegInfo;
  TRegLink *LinkHead;
  HINSTANCE Instance;
  tstring CmdLine;
  uint32 Options = 0;
};

class TRegistrar {
 public:
  // Registers when the descriptor has amRegServer, unregisters with amUnregServer.
  explicit TRegistrar(TAppDescriptor &descriptor);
  virtual ~TRegistrar() = default;
  TRegistrar(const TRegistrar &) = delete;
  TRegistrar &operator=(const TRegistrar &) = delete;

  TAppDescriptor &GetAppDescriptor() const { return Descriptor; }
  bool IsOptionSet(uint32 option) const { return Descriptor.IsOptionSet(option); }
  // Writes the rows under HKEY_CLASSES_ROOT: the program id and class id of the application,
  // and each document kind's extension and program id. False when a row could not be
  // written or the application's table lacks its "clsid" or "progid".
  virtual bool RegisterAppClass();
  // Removes the rows RegisterAppClass writes (an extension only while it still names this
  // program id).
  virtual bool UnregisterAppClass();
  // The process's registrar, or nullptr.
  static TRegistrar *GetRegistrar();
  static void SetRegistrar(TRegistrar *registrar);

 protected:
  TAppDescriptor &Descriptor;
};

}  // namespace owl
