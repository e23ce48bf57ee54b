// Validators: rules a TEdit's text must follow while it is typed and when it is checked.
#pragma once

#include <bitset>
#include <vector>

#include "platform/owl/defs.h"
#include "platform/owl/app/except.h"

namespace owl {

class TWindow;

enum TValidatorOptions {
  voFill = 0x0001,      // literal characters of a picture are filled in while typing
  voTransfer = 0x0002,  // the validator moves the data of a transfer (e.g. a number)
  voOnAppend = 0x0004,  // input is checked only when typed at the end
  voReserved = 0x00F8
};

class TValidator {
 public:
  TValidator() = default;
  virtual ~TValidator() = default;
  // Tells the user the text is not valid (a message box over owner).
  virtual void Error(TWindow *owner);
  // Whether a partly typed text can still become valid; may change input (case, fill).
  virtual bool IsValidInput(tstring &input, bool suppressFill);
  // Whether the complete text is valid.
  virtual bool IsValid(const tstring &input);
  // With voTransfer, moves the value between the text and the buffer and answers its size.
  virtual uint Transfer(tstring &text, void *buffer, TTransferDirection direction);
  // Moves a position within the text by amount characters; answers the distance moved.
  virtual int Adjust(tstring &text, int &begPos, int &endPos, int amount);
  // IsValid, with Error when not.
  bool Valid(const tstring &input, TWindow *owner = nullptr);
  bool HasOption(int option) const { return (Options & option) != 0; }
  void SetOption(int option) { Options |= static_cast<uint16>(option); }
  void UnsetOption(int option) { Options &= static_cast<uint16>(~option); }
  // The message Error shows.
  virtual tstring ErrorText() const { return u"Invalid input"; }

 protected:
  uint16 Options = 0;
};

// A set of characters: "0-9", "A-Za-z_", with '-' between two characters a range.
class TCharSet {
 public:
  TCharSet() = default;
  explicit TCharSet(const tstring &spec);
  bool Has(tchar c) const;
  void Add(tchar c) { Extra.push_back(c); }

 private:
  std::bitset<256> Low;
  std::vector<tchar> Extra;
};

class TFilterValidator : public TValidator {
 public:
  explicit TFilterValidator(const TCharSet &validChars) : ValidChars(validChars) {}
  explicit TFilterValidator(const tstring &validChars) : ValidChars(validChars) {}
  bool IsValidInput(tstring &input, bool suppressFill) override;
  bool IsValid(const tstring &input) override;
  tstring ErrorText() const override { return u"Invalid character in input"; }

 protected:
  TCharSet ValidChars;
};

// Whole numbers from Min to Max; with voTransfer the transfer buffer holds an int32.
class TRangeValidator : public TFilterValidator {
 public:
  TRangeValidator(long min, long max);
  bool IsValid(const tstring &input) override;
  uint Transfer(tstring &text, void *buffer, TTransferDirection direction) override;
  tstring ErrorText() const override;
  long GetMin() const { return Min; }
  long GetMax() const { return Max; }
  void SetMin(long min) { Min = min; }
  void SetMax(long max) { Max = max; }

 protected:
  long Min, Max;
};

// Valid when Lookup finds the text.
class TLookupValidator : public TValidator {
 public:
  bool IsValid(const tstring &input) override { return Lookup(input); }
  virtual bool Lookup(const tstring &input) { return !input.empty(); }
  tstring ErrorText() const override { return u"Input is not in the list of valid entries"; }
};

class TStringLookupValidator : public TLookupValidator {
 public:
  explicit TStringLookupValidator(std::vector<tstring> strings) : Strings(std::move(strings)) {}
  bool Lookup(const tstring &input) override;
  void NewStringList(std::vector<tstring> strings) { Strings = std::move(strings); }

 private:
  std::vector<tstring> Strings;
};

// A picture the text follows: '#' a digit, '?' a letter, '&' a letter made upper case,
// '@' any character, '!' any character made upper case, ';' takes the next character
// literally, '*' repeats the next item (with a count, "*3#", that many times), '[...]'
// is optional, '{...}' groups, ',' separates alternatives; other characters are literal
// (matched without regard to case and filled in as written).
class TPXPictureValidator : public TValidator {
 public:
  enum TPicResult {
    prComplete,
    prIncomplete,
    prEmpty,
    prError,
    prSyntax,
    prAmbiguous,
    prIncompNoFill
  };
  explicit TPXPictureValidator(const tstring &pic, bool autoFill = false);
  bool IsValidInput(tstring &input, bool suppressFill) override;
  bool IsValid(const tstring &input) override;
  // Checks input against the picture; with autoFill, literal characters that must come
  // next are appended.
  virtual TPicResult Picture(tstring &input, bool autoFill = false);
  bool SyntaxCheck() const;
  tstring ErrorText() const override;

 protected:
  tstring Pic;
};

// A validation failure reported as an exception.
class TXValidator : public TXOwl {
 public:
  explicit TXValidator(const tstring &msg = u"Validator error") : TXOwl(msg) {}
  TXValidator *Clone() const override { return new TXValidator(*this); }
  [[noreturn]] void Throw() override { throw *this; }
};

}  // namespace owl
