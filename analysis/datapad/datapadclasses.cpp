/*
 * Publishes each data pad function as a static class object that describes itself to the framework
 * and makes function objects on request. An object is built from a category record, a function
 * record and a maker pointer, and at that point it merely stores them. Texts are read from the
 * string table when one of them is first asked for, and ids are worked out once the framework
 * knows their id space. CreateFunction passes the class object itself to the maker, so the
 * function made can ask it for names, flags and ids later. The table at the end fixes the order
 * that ClassObjects hands out.
 */
#include "analysis/datapad/datapadclasses.h"

#include "analysis/datapad/datapad_res.h"
#include "analysis/datapad/datapadfuncbase.h"
#include "framework/vekids.h"
#include "utility/text/resstring.h"

namespace datapad {

namespace {

// Id 0 stands for a text the class does not have and gives an empty string without a table lookup.
ZEL::String Text(UINT id) { return id ? ZEL::GetResString(nullptr, id, false) : ZEL::String(); }

// The id of a space and a number; 0 while the space is unknown.
DWORD SpaceId(const GUID &space, DWORD number) {
  // The space's index fills the high word and the number the low word: index 5 and number 82 give
  // 0x00050052. A known space thus gives at least 0x10000, which is how the callers tell a real id
  // from 0.
  const WORD index = VEK::IdSpaceOf(space);
  return index ? (DWORD(index) << 16) | (number & 0xFFFF) : 0;
}

}  // namespace

// Both records are copied, since the table macro passes the function record as a temporary. No
// text or id is looked up here, because the objects are built during static initialisation.
DataPadFuncClass::DataPadFuncClass(const DataPadFuncCategory &category,
                                   const DataPadFuncClassInfo &info, FunctionMaker maker)
    : m_category(category), m_info(info), m_maker(maker) {}

DataPadFuncClass::~DataPadFuncClass() = default;

const DataPadFuncClass::Texts &DataPadFuncClass::Loaded() const {
  // Several threads may ask at once; call_once lets one load while the others wait. After that the
  // texts no longer change, so references to them can be handed out without a lock.
  std::call_once(m_loadOnce, [this] {
    m_texts.category = Text(m_category.nameId);
    m_texts.display = Text(m_info.displayNameId);
    m_texts.shortName1 = Text(m_info.shortName1Id);
    m_texts.shortName2 = Text(m_info.shortName2Id);
    m_texts.description = Text(m_info.descriptionId);
    // Must follow the display text, which it copies when the record has no internal name.
    m_texts.internal = m_info.internalName ? ZEL::String(m_info.internalName) : m_texts.display;
  });
  return m_texts;
}

const ZEL::String &DataPadFuncClass::DisplayName() const { return Loaded().display; }
const ZEL::String &DataPadFuncClass::ShortName1() const { return Loaded().shortName1; }
const ZEL::String &DataPadFuncClass::ShortName2() const { return Loaded().shortName2; }
const ZEL::String &DataPadFuncClass::InternalName() const { return Loaded().internal; }

// Function ids are doubled, so function 41 in a space with index 5 becomes 0x00050052. Two threads
// may both compute the id before it is cached, but they store the same value.
DWORD DataPadFuncClass::ClassId() const {
  DWORD id = m_classId.load(std::memory_order_acquire);
  if (id > 0xFFFF) return id;
  id = SpaceId(*m_info.kind, 2 * m_info.functionId);
  // An id of 0 is not cached, so a call made before the space is known does not stop a later one
  // from finding the real id.
  if (id > 0xFFFF) m_classId.store(id, std::memory_order_release);
  return id;
}

DWORD DataPadFuncClass::CategoryId() const {
  DWORD id = m_categoryId.load(std::memory_order_acquire);
  if (id > 0xFFFF) return id;
  // The index is used as it is, not doubled. Category 0 still gets a usable id, because the
  // space's index in the high word lifts it above 0xFFFF.
  id = SpaceId(*m_category.guid, DWORD(m_category.index));
  if (id > 0xFFFF) m_categoryId.store(id, std::memory_order_release);
  return id;
}

STDMETHODIMP DataPadFuncClass::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IDataPadFunctionClass2, IVEKClassObject, IDataPadFunctionClass>(
      this, iid, out);
}

STDMETHODIMP DataPadFuncClass::GetClassId(DWORD *classId) {
  if (!classId) return E_POINTER;
  *classId = ClassId();
  return S_OK;
}

// Hands out the address of a static GUID, so the caller has nothing to free.
STDMETHODIMP DataPadFuncClass::GetGuid(const GUID **guid) {
  if (!guid) return E_POINTER;
  *guid = &kDataPadFunctionKind;
  return S_OK;
}

// Answers with the internal name, which differs from the display name where the class's record
// gives one, as for g_delta.
STDMETHODIMP DataPadFuncClass::GetName(IZELString **name) {
  if (!name) return E_POINTER;
  InternalName().GetInterface(name);
  return S_OK;
}

STDMETHODIMP DataPadFuncClass::IsOtherGuid(const GUID *guid) {
  // The pointer that GetGuid hands out matches here without a look at its contents; another copy
  // of the GUID is compared by value, and null gives S_FALSE.
  if (guid == &kDataPadFunctionKind) return S_OK;
  return guid && *guid == kDataPadFunctionKind ? S_OK : S_FALSE;
}

STDMETHODIMP DataPadFuncClass::GetCategoryName(DWORD, IZELString **name) {
  if (!name) return E_POINTER;
  Loaded().category.GetInterface(name);
  return S_OK;
}

STDMETHODIMP DataPadFuncClass::GetCategoryOrder(DWORD, LONG *order) {
  if (!order) return E_POINTER;
  *order = m_category.order;
  return S_OK;
}

STDMETHODIMP DataPadFuncClass::GetDisplayName(DWORD, IZELString **name) {
  if (!name) return E_POINTER;
  DisplayName().GetInterface(name);
  return S_OK;
}

STDMETHODIMP DataPadFuncClass::GetSortOrder(DWORD, LONG *order) {
  if (!order) return E_POINTER;
  *order = m_info.order;
  return S_OK;
}

STDMETHODIMP DataPadFuncClass::GetDescription(DWORD, IZELString **text) {
  if (!text) return E_POINTER;
  Loaded().description.GetInterface(text);
  return S_OK;
}

STDMETHODIMP DataPadFuncClass::GetFlags(DWORD, DWORD flags[2]) {
  if (!flags) return E_POINTER;
  // The caller must supply room for two words: a constant 1, then the flags from the class's
  // record.
  flags[0] = 1;
  flags[1] = m_info.flags;
  return S_OK;
}

STDMETHODIMP DataPadFuncClass::GetReservedValue(DWORD, DWORD, ULONGLONG *value) {
  if (!value) return E_POINTER;
  *value = 0;
  return S_OK;
}

STDMETHODIMP DataPadFuncClass::ReservedQuery(DWORD, DWORD, DWORD, DWORD, DWORD, ULONGLONG *out) {
  // The result word is optional here, and it is zeroed even though the call is not implemented.
  if (out) *out = 0;
  return E_NOTIMPL;
}

STDMETHODIMP DataPadFuncClass::CreateFunction(IAutoTrevoDoc *host, LONG channel,
                                              IUnknown *outer, IDataPadFunction **function) {
  if (!function) return E_POINTER;
  *function = nullptr;
  // Aggregation is not supported, so an outer object is refused just as a missing host is.
  if (!host || outer) return E_FAIL;
  DataPadFuncBase *made = nullptr;
  // No C++ exception may leave a COM method, so whatever the maker throws becomes E_OUTOFMEMORY.
  try {
    made = m_maker(this, host, channel);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  // The maker returns the object with a count of 1, and that reference passes to the caller
  // without another AddRef.
  if (!made) return E_FAIL;
  *function = static_cast<IDataPadFunction *>(made);
  return S_OK;
}

// The extra DWORD is ignored, so both versions make the same object.
STDMETHODIMP DataPadFuncClass::CreateFunction2(IAutoTrevoDoc *host, LONG channel, DWORD,
                                               IUnknown *outer, IDataPadFunction **function) {
  return CreateFunction(host, channel, outer, function);
}

// ---- The categories and the 42 class objects, in the order they are built

namespace {

// Addresses are kept rather than ids, because an id can be computed only once the framework knows
// the space.
constexpr const GUID *kCat = &kDataPadCategoryIdSpace;
constexpr const GUID *kKind = &kDataPadFunctionIdSpace;

// The first number goes into the category id and the last one sorts the categories in a list. The
// two are independent, so a category can move in the list without a change of id.
constexpr DataPadFuncCategory kStatistics{kCat, 0, IDS_DATAPAD_CATEGORY_STATISTICS, 10};
constexpr DataPadFuncCategory kSelection{kCat, 1, IDS_DATAPAD_CATEGORY_SELECTION, 20};
constexpr DataPadFuncCategory kComments{kCat, 2, IDS_DATAPAD_CATEGORY_COMMENTS, 30};
constexpr DataPadFuncCategory kSlope{kCat, 3, IDS_DATAPAD_CATEGORY_SLOPE, 40};
constexpr DataPadFuncCategory kIntegral{kCat, 4, IDS_DATAPAD_CATEGORY_INTEGRAL, 50};
constexpr DataPadFuncCategory kBlock{kCat, 5, IDS_DATAPAD_CATEGORY_BLOCK, 60};

// All three contain kReadsChannelFlag (0x20000000), so functions with these flags can name their
// channel. Rows with flags 0 lack it, and DataPadFuncBase::GetChannelName looks up no title for
// them.
constexpr DWORD kValues = 0x62000000, kComment = 0x72000000, kCount = 0x60000000;

// Display name id, its description the next id (File Name's is given).
#define QV_DATAPAD_CLASS(var, cat, id, order, flags, name, s1, s2, desc, internal, maker) \
  DataPadFuncClass var(cat, DataPadFuncClassInfo{kKind, id, internal, name, order, s1, s2, desc, \
                                                 flags},                                     \
                       maker)

// The first number of a row is the function id, from which the class id is made, and the second
// its place within the category. The ids need not follow the row order, and the maker is chosen
// per row, not per category.
QV_DATAPAD_CLASS(g_mean, kStatistics, 0, 10, kValues, 19014, 0, 0, 19015, nullptr, MakeStatisticsFunction);
QV_DATAPAD_CLASS(g_median, kStatistics, 41, 15, kValues, 19016, 0, 0, 19017, nullptr, MakeStatisticsFunction);
QV_DATAPAD_CLASS(g_sd, kStatistics, 1, 20, kValues, 19018, 0, 19056, 19019, nullptr, MakeStatisticsFunction);
QV_DATAPAD_CLASS(g_se, kStatistics, 2, 30, kValues, 19020, 0, 19057, 19021, nullptr, MakeStatisticsFunction);
QV_DATAPAD_CLASS(g_points, kStatistics, 8, 40, kCount, 19064, 0, 19058, 19065, nullptr, MakeStatisticsFunction);
QV_DATAPAD_CLASS(g_max, kStatistics, 3, 50, kValues, 19066, 0, 19059, 19067, nullptr, MakeStatisticsFunction);
QV_DATAPAD_CLASS(g_tmax, kStatistics, 4, 60, kValues, 19068, 19060, 19061, 19069, nullptr, MakeStatisticsFunction);
QV_DATAPAD_CLASS(g_min, kStatistics, 5, 70, kValues, 19070, 0, 19062, 19071, nullptr, MakeStatisticsFunction);
QV_DATAPAD_CLASS(g_tmin, kStatistics, 6, 80, kValues, 19072, 19063, 19022, 19073, nullptr, MakeStatisticsFunction);
// Has a first short name but no second; DataPadFuncBase::GetName then uses the first for both
// short forms.
QV_DATAPAD_CLASS(g_range, kStatistics, 7, 90, kValues, 19074, 19023, 0, 19075, nullptr, MakeStatisticsFunction);
QV_DATAPAD_CLASS(g_rms, kStatistics, 29, 100, kValues, 19076, 0, 0, 19077, nullptr, MakeStatisticsFunction);
QV_DATAPAD_CLASS(g_third, kStatistics, 27, 110, kValues, 19078, 0, 19024, 19079, nullptr, MakeStatisticsFunction);
QV_DATAPAD_CLASS(g_time, kSelection, 16, 10, 0, 19080, 0, 0, 19081, nullptr, MakePointFunction);
QV_DATAPAD_CLASS(g_date, kSelection, 38, 20, 0, 19082, 0, 0, 19083, nullptr, MakePointFunction);
QV_DATAPAD_CLASS(g_value, kSelection, 17, 30, kValues, 19084, 0, 0, 19085, nullptr, MakePointFunction);
// Listed under Statistics although it stands among the Selection rows and shares their maker:
// order 95 sorts it between g_range (90) and g_rms (100). It is the one row with an internal name
// of its own.
QV_DATAPAD_CLASS(g_delta, kStatistics, 40, 95, kValues, 19096, 0, 0, 19097, u"Value Difference", MakePointFunction);
QV_DATAPAD_CLASS(g_start, kSelection, 12, 40, 0, 19086, 0, 19025, 19087, nullptr, MakePointFunction);
QV_DATAPAD_CLASS(g_end, kSelection, 13, 50, 0, 19088, 0, 19026, 19089, nullptr, MakePointFunction);
QV_DATAPAD_CLASS(g_duration, kSelection, 14, 60, 0, 19090, 0, 19027, 19091, nullptr, MakePointFunction);
// Uses the same texts and maker as g_points. Function id 15 instead of 8 gives it a class id of
// its own, with low word 30 instead of 16.
QV_DATAPAD_CLASS(g_points2, kSelection, 15, 70, kCount, 19064, 0, 19058, 19065, nullptr, MakeStatisticsFunction);
QV_DATAPAD_CLASS(g_cmtTime, kComments, 21, 10, kComment, 19092, 0, 19028, 19093, nullptr, MakePointFunction);
QV_DATAPAD_CLASS(g_cmtNumber, kComments, 20, 20, kComment, 19094, 0, 19029, 19095, nullptr, MakePointFunction);
QV_DATAPAD_CLASS(g_cmtNumbers, kComments, 19, 30, kComment, 19098, 19030, 19031, 19099, nullptr, MakePointFunction);
QV_DATAPAD_CLASS(g_cmtFull, kComments, 18, 40, kComment, 19100, 19032, 19033, 19101, nullptr, MakePointFunction);
QV_DATAPAD_CLASS(g_avSlope, kSlope, 22, 10, kValues, 19102, 0, 19034, 19103, nullptr, MakeSlopeOrBlockFunction);
QV_DATAPAD_CLASS(g_maxSlope, kSlope, 23, 20, kValues, 19104, 0, 19035, 19105, nullptr, MakeSlopeOrBlockFunction);
QV_DATAPAD_CLASS(g_tMaxSlope, kSlope, 24, 30, kValues, 19106, 19036, 19037, 19107, nullptr, MakeSlopeOrBlockFunction);
QV_DATAPAD_CLASS(g_minSlope, kSlope, 25, 40, kValues, 19108, 0, 19038, 19109, nullptr, MakeSlopeOrBlockFunction);
QV_DATAPAD_CLASS(g_tMinSlope, kSlope, 26, 50, kValues, 19110, 19039, 19040, 19111, nullptr, MakeSlopeOrBlockFunction);
QV_DATAPAD_CLASS(g_integral, kIntegral, 9, 10, kValues, 19112, 0, 0, 19113, nullptr, MakeStatisticsFunction);
QV_DATAPAD_CLASS(g_intMin, kIntegral, 10, 30, kValues, 19114, 19041, 19044, 19115, nullptr, MakeStatisticsFunction);
QV_DATAPAD_CLASS(g_intStart, kIntegral, 11, 40, kValues, 19116, 19042, 19045, 19117, nullptr, MakeStatisticsFunction);
QV_DATAPAD_CLASS(g_intBaseline, kIntegral, 28, 50, kValues, 19118, 19043, 19046, 19119, nullptr, MakeStatisticsFunction);
QV_DATAPAD_CLASS(g_blockRange, kBlock, 30, 10, kCount, 19120, 0, 19047, 19121, nullptr, MakeSlopeOrBlockFunction);
QV_DATAPAD_CLASS(g_sampleInterval, kBlock, 31, 20, kCount, 19122, 0, 19048, 19123, nullptr, MakeSlopeOrBlockFunction);
QV_DATAPAD_CLASS(g_samplingRate, kBlock, 35, 30, kCount, 19124, 0, 19049, 19125, nullptr, MakeSlopeOrBlockFunction);
QV_DATAPAD_CLASS(g_blockNumber, kBlock, 32, 40, 0, 19126, 0, 19050, 19127, nullptr, MakeSlopeOrBlockFunction);
QV_DATAPAD_CLASS(g_blockDuration, kBlock, 33, 50, 0, 19128, 0, 19051, 19129, nullptr, MakeSlopeOrBlockFunction);
QV_DATAPAD_CLASS(g_samplesInBlock, kBlock, 36, 60, kCount, 19130, 0, 19052, 19131, nullptr, MakeSlopeOrBlockFunction);
QV_DATAPAD_CLASS(g_blockStartTime, kBlock, 34, 70, 0, 19132, 0, 19053, 19133, nullptr, MakeSlopeOrBlockFunction);
QV_DATAPAD_CLASS(g_blockStartDate, kBlock, 37, 80, 0, 19134, 0, 19054, 19135, nullptr, MakeSlopeOrBlockFunction);
// Shares order 80 with g_blockStartDate; the column dialog's stable sort keeps the two in the
// order of ClassObjects, so this one comes last.
QV_DATAPAD_CLASS(g_filename, kBlock, 42, 80, 0, 19139, 0, 19141, 19140, nullptr, MakePointFunction);

#undef QV_DATAPAD_CLASS

}  // namespace

const std::array<DataPadFuncClass *, kClassObjectCount> &ClassObjects() {
  // Kept in the same order as the definitions above. An object left out here would leave a null
  // pointer at the end of the array, and ListedClasses calls through each entry without a check.
  static const std::array<DataPadFuncClass *, kClassObjectCount> objects{
      &g_mean,         &g_median,        &g_sd,           &g_se,           &g_points,
      &g_max,          &g_tmax,          &g_min,          &g_tmin,         &g_range,
      &g_rms,          &g_third,         &g_time,         &g_date,         &g_value,
      &g_delta,        &g_start,         &g_end,          &g_duration,     &g_points2,
      &g_cmtTime,      &g_cmtNumber,     &g_cmtNumbers,   &g_cmtFull,      &g_avSlope,
      &g_maxSlope,     &g_tMaxSlope,     &g_minSlope,     &g_tMinSlope,    &g_integral,
      &g_intMin,       &g_intStart,      &g_intBaseline,  &g_blockRange,   &g_sampleInterval,
      &g_samplingRate, &g_blockNumber,   &g_blockDuration, &g_samplesInBlock,
      &g_blockStartTime, &g_blockStartDate, &g_filename};
  return objects;
}

DataPadFuncClass &MeanClass() { return g_mean; }

}  // namespace datapad
