// The framework's exceptions.
#pragma once

#include <exception>
#include <string>

#include "platform/owl/defs.h"

namespace owl {

class TModule;

// The message exception with a narrow text: the framework's and the system's (the utility
// library names it ::xmsg).
class xmsg : public std::exception {
 public:
  explicit xmsg(const std::string &msg) : Str(msg) {}
  explicit xmsg(const char *msg) : Str(msg ? msg : "") {}
  const std::string &why() const { return Str; }
  const char *what() const noexcept override { return Str.c_str(); }

 private:
  std::string Str;
};

// The root of the framework's exceptions: a message in UTF-16.
class TXBase : public xmsg {
 public:
  explicit TXBase(const tstring &msg);
  TXBase(const TXBase &src);
  ~TXBase() override;
  virtual TXBase *Clone() const;
  [[noreturn]] virtual void Throw();
  const tstring &Why() const { return Message; }
  [[noreturn]] static void Raise(const tstring &msg);
  // Exceptions of this kind alive now.
  static int InstanceCount;

 private:
  tstring Message;
};

class TXOwl : public TXBase {
 public:
  explicit TXOwl(const tstring &msg, uint resId = 0);
  // The text of the string resource resId from module (or the application's).
  explicit TXOwl(uint resId, TModule *module = nullptr);
  TXOwl *Clone() const override;
  [[noreturn]] void Throw() override;
  [[noreturn]] static void Raise(const tstring &msg, uint resId = 0);
  [[noreturn]] static void Raise(uint resId, TModule *module = nullptr);
  // Shows the message with a prompt and answers the button chosen (IDYES to go on);
  // headless, answers IDNO.
  virtual int Unhandled(TModule *appModule, uint promptResId);
  uint GetErrorCode() const { return ResId; }
  // The text of a string resource, or "Exception" with the id when it is absent.
  static tstring ResourceIdToString(bool *found, uint resId, TModule *module = nullptr);

 private:
  uint ResId;
};

// The session ends: thrown out of the message loop to end the application at once.
class TXEndSession : public TXBase {
 public:
  TXEndSession() : TXBase(u"End session") {}
  TXEndSession *Clone() const override { return new TXEndSession(*this); }
  [[noreturn]] void Throw() override { throw *this; }
};

// A COM failure carried as an exception.
class TXOle : public TXOwl {
 public:
  TXOle(const tstring &msg, HRESULT stat) : TXOwl(msg), Stat(stat) {}
  TXOle *Clone() const override { return new TXOle(*this); }
  [[noreturn]] void Throw() override { throw *this; }
  static void Check(HRESULT stat, const tstring &msg);
  static void Check(HRESULT stat);
  const HRESULT Stat;
};

// Narrow UTF-8 form of a framework text, for what().
std::string ToNarrow(const tstring &s);

}  // namespace owl
