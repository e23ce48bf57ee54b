// Unit records and entries, the known-units list and the unit library.
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <mutex>
#include <vector>

#include "data/units/unitname.h"
#include "data/units/units_res.h"
#include "platform/com/refcount.h"
#include "platform/vek/binstreams.h"
#include "platform/vek/vek_ids.h"
#include "storage/binstream.h"
#include "storage/persist.h"
#include "utility/text/numtext.h"
#include "utility/text/resstring.h"
#include "utility/text/stringstream.h"

using ZEL::String;

namespace ZEL {

namespace {

// Indices 1 and 8 both show no prefix character, so they are compared as one value.
int SamePrefix(int index) { return index == 1 ? 8 : index; }

UnitInfo RecordOf(IUnitName *entry) {
  UnitInfo info;
  info.Assign(entry);
  return info;
}

// Emptied at exit, releasing the names. A plain vector under a lock: the finding and the
// adding are one step, and the names stay reachable through ordinary pointers.
struct KnownList {
  std::mutex lock;
  std::vector<UnitInfo> units;
};

KnownList &Known() {
  static KnownList list;
  return list;
}


}  // namespace

void UnitInfo::Assign(IUnitName *entry) {
  if (!entry) return;
  INT32 p = 1, f = 0;
  entry->GetPrefix(&p);
  entry->GetFlag(&f);
  String n;
  // The name is fetched without its prefix because GetText builds the prefix character from
  // prefixIndex; a prefixed name would show it twice.
  entry->GetText(false, &n.Out());
  prefixIndex = p;
  unitFlag = f;
  name = n;
}

String UnitInfo::GetText(bool withPrefix) const {
  WCHAR c = withPrefix ? SIPrefixIndexChar(prefixIndex) : 0;
  if (!c) return name;
  String t = String::FromChar(1, c);
  t += name;
  return t;
}

bool UnitInfo::operator==(const UnitInfo &other) const {
  // Between unnamed units the prefix and flag are not looked at, so any two of them match.
  if (name.IsEmpty()) return other.name.IsEmpty();
  return SamePrefix(prefixIndex) == SamePrefix(other.prefixIndex) && name == other.name &&
         unitFlag == other.unitFlag;
}

bool IsUnitNameEmpty(IUnitName *unit) {
  if (!unit) return true;
  String n;
  unit->GetText(false, &n.Out());
  return n.IsEmpty();
}

void AddKnownUnit(const UnitInfo &unit) {
  if (unit.name.IsEmpty()) return;
  KnownList &known = Known();
  std::lock_guard<std::mutex> hold(known.lock);
  // The test is operator==, so a unit that differs from a listed one only by index 1 against 8 is
  // dropped and the earlier record stays.
  for (const UnitInfo &u : known.units)
    if (u == unit) return;
  known.units.push_back(unit);
}

std::vector<UnitInfo> KnownUnits() {
  KnownList &known = Known();
  std::lock_guard<std::mutex> hold(known.lock);
  // The copy is made under the lock; callers walk it without holding the lock and do not see later
  // additions.
  return known.units;
}

// --- UnitEntry ----------------------------------------------------------------------------

STDMETHODIMP UnitEntry::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<IUnitName, IPersistObject>(this, iid, object);
}

STDMETHODIMP_(ULONG) UnitEntry::Release() { return m_refs.Release(this); }

STDMETHODIMP UnitEntry::GetPrefix(INT32 *prefix) {
  if (!prefix) return E_INVALIDARG;
  *prefix = prefixIndex;
  return S_OK;
}

STDMETHODIMP UnitEntry::GetText(bool withPrefix, IZELString **text) {
  if (!text) return E_INVALIDARG;
  UnitInfo::GetText(withPrefix).GetInterface(text);
  return S_OK;
}

STDMETHODIMP UnitEntry::GetFlag(INT32 *flag) {
  if (!flag) return E_INVALIDARG;
  *flag = unitFlag;
  return S_OK;
}

STDMETHODIMP UnitEntry::SetPrefix(INT32 prefix) {
  if (prefix < 0 || prefix >= kSIPrefixCount) return E_INVALIDARG;
  prefixIndex = prefix;
  return S_OK;
}

STDMETHODIMP UnitEntry::SetName(IZELString *text) {
  if (!text) return E_INVALIDARG;
  name = StringOf(text);
  return S_OK;
}

STDMETHODIMP UnitEntry::SetFlag(INT32 flag) {
  unitFlag = flag ? 1 : 0;
  return S_OK;
}

STDMETHODIMP UnitEntry::Clone(IUnitName **copy) {
  if (!copy) return E_INVALIDARG;
  *copy = nullptr;
  return qv::ComBoundary([&] {
    auto *e = new UnitEntry(unitFlag, prefixIndex, name);
    e->AddRef();
    *copy = e;
    return S_OK;
  });
}

String UnitEntry::Format(DWORD flags, double value) const {
  // The low byte carries the digit count and the higher bits choose the parts: 0x0704 writes the
  // number with four digits, scaled, then a space and the unit.
  int digits = int(flags & kUnitFormatDigits);
  if (digits == 0) digits = 7;
  int index = prefixIndex;
  // Only index 0 leaves the prefix open. Any other stored index is used as it is, even with the
  // auto prefix flag set. Zero, infinite and NaN values have no usable exponent and stay at index
  // 1.
  if (index == 0) {
    index = 1;
    if ((flags & kUnitFormatAutoPrefix) && value != 0) {
      if (std::isfinite(value)) {
        int e = int(std::floor(std::log10(std::fabs(value))));
        // Division truncates toward zero, so a negative exponent can need one more step down. For
        // 0.05, e is -2, q is 0, r is -2 and m is 0.05; being below 1 it gives e3 = -3 and index
        // 7. For 5000, e is 3, q is 1 and m is 5, which gives index 9.
        int r = e % 3, q = e / 3;
        double m = std::fabs(value) / std::pow(10.0, e) * std::pow(10.0, r);
        int e3 = 3 * q - (m < 1 ? 3 : 0);
        index = e3 / 3 + 8;
        // Only indices 2 to 14 are accepted as a choice; 1e21 would reach 15 and falls back to 1,
        // without a prefix.
        if (index >= 15 || index <= 1) index = 1;
      }
    }
  }
  bool scale = flags & kUnitFormatScale;
  if (scale) value *= SIPrefixIndexFactor(index);
  Automation::ClassicOStringStream s;
  if (flags & kUnitFormatNumber) s << std::setprecision(digits) << value;
  if ((flags & kUnitFormatNumber) && (flags & kUnitFormatUnit)) s << u' ';
  if (flags & kUnitFormatUnit) {
    // An unscaled number belongs to the plain unit, so the name goes out without a prefix, and an
    // index chosen above has no effect.
    if (!scale)
      s << name;
    else if (!name.IsEmpty())
      s << UnitInfo(unitFlag, index, name).GetText(true);
  }
  return s.str();
}

STDMETHODIMP UnitEntry::FormatValue(DWORD flags, double value, IZELString **text) {
  if (!text) return E_INVALIDARG;
  *text = nullptr;
  return qv::ComBoundary([&] {
    Format(flags, value).GetInterface(text);
    return S_OK;
  });
}

STDMETHODIMP UnitEntry::Load(IBinInStream *in) {
  if (!in) return E_FAIL;
  return qv::ComBoundary([&]() -> HRESULT {
    DWORD prefix = 0, flag = 0;
    String text;
    in->ReadLong(&prefix);
    in->ReadString(&text.Out());
    in->ReadLong(&flag);
    // One status test covers all three reads. The members are assigned only after this and the
    // range test, so a refused record leaves the entry as it was.
    if (FAILED(in->GetStatus())) return E_FAIL;
    INT32 p = static_cast<INT32>(prefix);
    if (p < 0 || p >= kSIPrefixCount) return E_FAIL;
    prefixIndex = p;
    name = text;
    unitFlag = flag ? 1 : 0;
    return S_OK;
  });
}

STDMETHODIMP UnitEntry::Save(IBinOutStream *out) {
  if (!out) return E_FAIL;
  // The order must stay the one Load reads: prefix index, name, flag.
  out->WriteLong(DWORD(prefixIndex));
  out->WriteString(name.AsInterface());
  out->WriteLong(DWORD(unitFlag));
  return FAILED(out->GetStatus()) ? E_FAIL : S_OK;
}

STDMETHODIMP UnitEntry::GetClassId(DWORD *classId) {
  if (!classId) return E_INVALIDARG;
  static std::atomic<DWORD> space{0};
  DWORD s = space.load();
  // Zero means that no id space has been obtained yet, so the lookup is repeated on the next call.
  // Until it succeeds the class id is just 19; with a space of 5 it is 0x50013.
  if (!s) {
    IMessageFactory *factory = PersistMessageFactory();
    WORD w = 0;
    if (factory && SUCCEEDED(factory->GetIdSpace(GUID_VEKFrameworkSpace, &w)) && w) {
      s = w;
      space.store(s);
    }
  }
  *classId = (s << 16) | 19;
  return S_OK;
}

void UnitEntry::AddKnownUnits(IUnitLibrary *target) {
  if (!target) return;
  // This walks a copy of the list, so its lock is not held while the library is called.
  for (const UnitInfo &u : KnownUnits()) {
    auto *e = new UnitEntry(u.unitFlag, u.prefixIndex, u.name);
    e->AddRef();
    target->AddUnit(e, nullptr);
    // Gives up the local reference: an accepted entry lives on through the library's own, a
    // refused one is deleted here.
    e->Release();
  }
}

}  // namespace ZEL

// --- UnitLibrary --------------------------------------------------------------------------

namespace {

using ZEL::UnitInfo;

// Names as unsigned code units (a prefix first), then prefix index, then flag.
bool LibraryLess(IUnitName *a, IUnitName *b) {
  UnitInfo x = ZEL::RecordOf(a), y = ZEL::RecordOf(b);
  int c = x.name.Compare(y.name);
  if (c != 0) return c < 0;
  // Finer than operator==: indices 1 and 8 are equal there but sort apart here, so equality
  // searches walk the whole list instead of relying on the order.
  if (x.prefixIndex != y.prefixIndex) return x.prefixIndex < y.prefixIndex;
  return DWORD(x.unitFlag) < DWORD(y.unitFlag);
}

// Enumerates the live list: it keeps the library alive and remembers a position, not a copy of the
// entries. Adding or removing units between calls therefore shifts what comes next.
class UnitEnum final : public IEnumIUnitName {
 public:
  UnitEnum(UnitLibrary *library, ULONGLONG position) : m_library(library), m_position(position) {
    m_library->AddRef();
  }

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    return qv::QueryInterfaceList<IEnumIUnitName>(this, iid, object);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Release(this); }

  STDMETHODIMP Next(ULONG count, IUnitName **items, ULONG *fetched) override {
    if (!items || (count != 1 && !fetched)) return E_POINTER;
    const auto &entries = m_library->Entries();
    // With 17 entries, position 15 and count 5, end is 17: two items are handed out, each with a
    // reference for the caller, and the answer is S_FALSE.
    ULONGLONG end = std::min<ULONGLONG>(m_position + count, entries.size());
    ULONG copied = 0;
    for (ULONGLONG i = m_position; i < end; ++i, ++copied) {
      items[copied] = entries[size_t(i)];
      items[copied]->AddRef();
    }
    // If the list has shrunk below the position, end lies before it; the position must not move
    // backwards then.
    if (end > m_position) m_position = end;
    if (fetched) *fetched = copied;
    return copied == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    ULONGLONG size = m_library->Entries().size();
    m_position += count;
    // Landing exactly on the end still counts as success; only going past it is cut back to the
    // size and answered with S_FALSE.
    if (m_position > size) {
      m_position = size;
      return S_FALSE;
    }
    return S_OK;
  }
  STDMETHODIMP Reset() override {
    m_position = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumIUnitName **copy) override {
    if (!copy) return E_POINTER;
    auto *e = new UnitEnum(m_library, m_position);
    e->AddRef();
    *copy = e;
    return S_OK;
  }

 private:
  friend struct qv::DeleteAtZero<0>;
  ~UnitEnum() { m_library->Release(); }
  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<0>> m_refs;
  UnitLibrary *m_library;
  ULONGLONG m_position;
};

struct BuiltIn {
  const char16_t *literal;  // null: from the string table
  UINT id;
  INT32 prefix;
};

// The size is fixed, so a missing row would be filled with a null literal, id 0 and prefix 0.
// Change the number together with the rows.
const BuiltIn kBuiltIn[17] = {
    {u"V", 0, 8},
    {u"", 0, 1},
    {nullptr, IDS_UNIT_MMHG, 8},
    {nullptr, IDS_UNIT_G, 8},
    {nullptr, IDS_UNIT_HZ, 8},
    {nullptr, IDS_UNIT_M, 8},
    {nullptr, IDS_UNIT_DEG_C, 8},
    {nullptr, IDS_UNIT_DEG_F, 8},
    {nullptr, IDS_UNIT_OHMS, 8},
    {nullptr, IDS_UNIT_PERCENT, 8},
    {u"L", 0, 8},
    {u"N", 0, 8},
    {u"L/min", 0, 8},
    {u"L/min", 0, 7},
    {nullptr, IDS_UNIT_PERCENT_CO2, 8},
    {nullptr, IDS_UNIT_PERCENT_O2, 8},
    {u"L/s", 0, 8},
};

}  // namespace

UnitLibrary::UnitLibrary(HMODULE module) {
  m_entries.reserve(17);
  // The rows are added without AddUnit's duplicate test, so the table itself must keep them
  // distinct; the two "L/min" rows differ by prefix index.
  for (const BuiltIn &b : kBuiltIn) {
    String name = b.literal ? String(b.literal) : ZEL::GetResString(module, b.id, false);
    auto *e = new ZEL::UnitEntry(0, b.prefix, name);
    e->AddRef();
    m_entries.push_back(e);
  }
  Sort();
}

// Takes the order as given, without sorting, and adds its own reference to each shared entry.
UnitLibrary::UnitLibrary(const std::vector<IUnitName *> &entries) : m_entries(entries) {
  for (IUnitName *e : m_entries) e->AddRef();
}

UnitLibrary::~UnitLibrary() {
  for (IUnitName *e : m_entries) e->Release();
}

// Runs only for the built-in table and after an addition; renaming an entry through its interface
// does not move it.
void UnitLibrary::Sort() { std::stable_sort(m_entries.begin(), m_entries.end(), LibraryLess); }

STDMETHODIMP UnitLibrary::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<IUnitLibrary>(this, iid, object);
}

STDMETHODIMP_(ULONG) UnitLibrary::Release() { return m_refs.Release(this); }

STDMETHODIMP UnitLibrary::GetCount(INT32 *count) {
  if (!count) return E_INVALIDARG;
  *count = INT32(m_entries.size());
  return S_OK;
}

STDMETHODIMP UnitLibrary::EnumUnits(IEnumIUnitName **items) {
  if (!items) return E_INVALIDARG;
  auto *e = new UnitEnum(this, 0);
  e->AddRef();
  *items = e;
  return S_OK;
}

STDMETHODIMP UnitLibrary::FindUnit(IUnitName *unit, INT32 *index) {
  if (index) *index = -1;
  if (!unit || !index) return E_INVALIDARG;
  UnitInfo wanted = ZEL::RecordOf(unit);
  for (size_t i = 0; i < m_entries.size(); ++i)
    if (ZEL::RecordOf(m_entries[i]) == wanted) {
      *index = INT32(i);
      return S_OK;
    }
  return E_HANDLE;
}

STDMETHODIMP UnitLibrary::GetUnit(INT32 index, IUnitName **unit) {
  if (!unit) return E_INVALIDARG;
  *unit = nullptr;
  // The sign is tested before the cast, which would turn a negative index into a huge one.
  if (index < 0 || size_t(index) >= m_entries.size()) return E_HANDLE;
  *unit = m_entries[size_t(index)];
  (*unit)->AddRef();
  return S_OK;
}

STDMETHODIMP UnitLibrary::AddUnit(IUnitName *unit, INT32 *index) {
  if (index) *index = -1;
  if (!unit) return E_INVALIDARG;
  UnitInfo wanted = ZEL::RecordOf(unit);
  for (IUnitName *e : m_entries)
    if (ZEL::RecordOf(e) == wanted) return E_HANDLE;
  return qv::ComBoundary([&] {
    // The reference is added only once the list has room for the pointer, so a failed growth
    // leaves the count untouched. The library keeps the caller's object itself, and later changes
    // to it show here.
    m_entries.push_back(unit);
    unit->AddRef();
    Sort();
    // The index is known only after sorting; comparing pointers finds this very object.
    if (index)
      *index = INT32(std::find(m_entries.begin(), m_entries.end(), unit) - m_entries.begin());
    return S_OK;
  });
}

STDMETHODIMP UnitLibrary::RemoveUnit(IUnitName *unit) {
  if (!unit) return E_INVALIDARG;
  UnitInfo wanted = ZEL::RecordOf(unit);
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
    if (ZEL::RecordOf(*it) == wanted) {
      IUnitName *e = *it;
      // The pointer is saved first because erase invalidates the iterator, and the entry leaves
      // the list before its reference is given up.
      m_entries.erase(it);
      e->Release();
      return S_OK;
    }
  return E_HANDLE;
}

STDMETHODIMP UnitLibrary::RemoveAll() {
  std::vector<IUnitName *> old;
  // The list is emptied before any release, so it holds no pointer whose reference is already
  // gone.
  old.swap(m_entries);
  for (IUnitName *e : old) e->Release();
  return S_OK;
}

STDMETHODIMP UnitLibrary::Clone(IUnitLibrary **copy) {
  return qv::ComBoundary([&] {
    // The clone has its own list but shares the entry objects: adding or removing affects one
    // library, while renaming an entry shows in both.
    auto *c = new UnitLibrary(m_entries);
    c->AddRef();
    if (copy)
      *copy = c;
    else
      c->Release();
    return S_OK;
  });
}
