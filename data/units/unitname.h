// Units as records (ZEL::UnitInfo) and as counted entries (ZEL::UnitEntry, IUnitName), the
// process-wide list of units met in documents, and the unit library (IUnitLibrary).
//
// Threads: entries and the library are used on one thread (their counts are atomic); the
// known-units list takes appends from any thread.
#pragma once

#include <atomic>
#include <vector>

#include "platform/com/com.h"
#include "platform/com/refcount.h"
#include "platform/vek/vek.h"
#include "utility/text/zelstring.h"

struct IUnitName;

QV_DEFINE_IID(IUnitName, "{A1823AB0-984C-48A9-9281-AF4AC5F4075F}");
struct DECLSPEC_NOVTABLE IUnitName : public IUnknown {
  STDMETHOD(GetPrefix)(INT32 *prefix) PURE;
  STDMETHOD(GetText)(bool withPrefix, IZELString **text) PURE;
  STDMETHOD(GetFlag)(INT32 *flag) PURE;
  // E_INVALIDARG outside 0 to 14.
  STDMETHOD(SetPrefix)(INT32 prefix) PURE;
  STDMETHOD(SetName)(IZELString *name) PURE;
  STDMETHOD(SetFlag)(INT32 flag) PURE;
  STDMETHOD(Clone)(IUnitName **copy) PURE;
  STDMETHOD(FormatValue)(DWORD flags, double value, IZELString **text) PURE;
  virtual ~IUnitName() = default;
};

QV_DEFINE_IID(IEnumIUnitName, "{EF21797D-AC1D-4260-9FEF-6E12DD966919}");
struct DECLSPEC_NOVTABLE IEnumIUnitName : public IUnknown {
  STDMETHOD(Next)(ULONG count, IUnitName **items, ULONG *fetched) PURE;
  STDMETHOD(Skip)(ULONG count) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumIUnitName **copy) PURE;
};

QV_DEFINE_IID(IUnitLibrary, "{9AC0CC02-D258-419C-A5A5-CAE02408475D}");
struct DECLSPEC_NOVTABLE IUnitLibrary : public IUnknown {
  STDMETHOD(GetCount)(INT32 *count) PURE;
  STDMETHOD(EnumUnits)(IEnumIUnitName **items) PURE;
  STDMETHOD(FindUnit)(IUnitName *unit, INT32 *index) PURE;
  STDMETHOD(GetUnit)(INT32 index, IUnitName **unit) PURE;
  STDMETHOD(AddUnit)(IUnitName *unit, INT32 *index) PURE;
  STDMETHOD(RemoveUnit)(IUnitName *unit) PURE;
  STDMETHOD(RemoveAll)() PURE;
  STDMETHOD(Clone)(IUnitLibrary **copy) PURE;
  virtual ~IUnitLibrary() = default;
};

// FormatValue flags of a unit entry.
inline constexpr DWORD kUnitFormatDigits = 0x00FF;  // significant digits; 0 means 7
inline constexpr DWORD kUnitFormatNumber = 0x0100;
inline constexpr DWORD kUnitFormatUnit = 0x0200;
inline constexpr DWORD kUnitFormatScale = 0x0400;
inline constexpr DWORD kUnitFormatAutoPrefix = 0x0800;

struct UnitPrefixInfo {
  INT32 unitFlag = 0;
  INT32 prefixIndex = 1;
};

namespace ZEL {

// A unit as a record: flag, prefix index and plain name.
struct UnitInfo : UnitPrefixInfo {
  String name;

  UnitInfo() = default;
  UnitInfo(INT32 flag, INT32 prefix, const String &unitName) : name(unitName) {
    unitFlag = flag;
    prefixIndex = prefix;
  }
  // From an entry; null changes nothing.
  void Assign(IUnitName *entry);
  // The prefix character (none for 1 and 8, "?" for 0) and the name, or the name alone.
  String GetText(bool withPrefix) const;
  // Empty names are equal only to empty names; else prefixes (1 read as 8), names and flags.
  bool operator==(const UnitInfo &other) const;
};

// The unit library's entry object; its count starts at 0.
class UnitEntry final : public IUnitName, public IPersistObject, public UnitInfo {
 public:
  UnitEntry() = default;
  UnitEntry(INT32 flag, INT32 prefix, const String &unitName) : UnitInfo(flag, prefix, unitName) {}

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP GetPrefix(INT32 *prefix) override;
  STDMETHODIMP GetText(bool withPrefix, IZELString **text) override;
  STDMETHODIMP GetFlag(INT32 *flag) override;
  STDMETHODIMP SetPrefix(INT32 prefix) override;
  STDMETHODIMP SetName(IZELString *name) override;
  STDMETHODIMP SetFlag(INT32 flag) override;
  STDMETHODIMP Clone(IUnitName **copy) override;
  STDMETHODIMP FormatValue(DWORD flags, double value, IZELString **text) override;

  // The persisted form: int32 prefix index, counted name, int32 flag. Load refuses a
  // prefix index outside 0 to 14 with E_FAIL.
  STDMETHODIMP Load(IBinInStream *in) override;
  STDMETHODIMP Save(IBinOutStream *out) override;
  STDMETHODIMP GetClassId(DWORD *classId) override;

  // Offers every known unit to the library (units it already has are refused there).
  static void AddKnownUnits(IUnitLibrary *target);

  // The text FormatValue gives.
  String Format(DWORD flags, double value) const;

 private:
  friend struct qv::DeleteAtZero<0>;
  ~UnitEntry() override = default;
  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<0>> m_refs;
};

// True for null and for an entry with an empty name.
bool IsUnitNameEmpty(IUnitName *unit);

// The units met in conversions read: each distinct non-empty unit once (two threads may
// append the same unit twice; the library absorbs it).
void AddKnownUnit(const UnitInfo &unit);
std::vector<UnitInfo> KnownUnits();

}  // namespace ZEL

// The process's list of units the user picks from: 17 built-in units, sorted.
class UnitLibrary final : public IUnitLibrary {
 public:
  // The built-in table (names from the string table of module, null: the program).
  explicit UnitLibrary(HMODULE module = nullptr);
  // The entries of other, shared.
  explicit UnitLibrary(const std::vector<IUnitName *> &entries);

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP GetCount(INT32 *count) override;
  STDMETHODIMP EnumUnits(IEnumIUnitName **items) override;
  STDMETHODIMP FindUnit(IUnitName *unit, INT32 *index) override;
  STDMETHODIMP GetUnit(INT32 index, IUnitName **unit) override;
  STDMETHODIMP AddUnit(IUnitName *unit, INT32 *index) override;
  STDMETHODIMP RemoveUnit(IUnitName *unit) override;
  STDMETHODIMP RemoveAll() override;
  STDMETHODIMP Clone(IUnitLibrary **copy) override;

  const std::vector<IUnitName *> &Entries() const { return m_entries; }

 private:
  friend struct qv::DeleteAtZero<0>;
  ~UnitLibrary() override;
  void Sort();
  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<0>> m_refs;
  std::vector<IUnitName *> m_entries;
};
