// The samples of one channel of a record, read from the document's record data through its
// native enumerator: 16-bit channels as shorts, float channels as floats.
#pragma once

#include "data/enums/enumfamily.h"
#include "data/recording/datainterfaces.h"
#include "extensions/traceview/columns.h"
#include "platform/com/atlbase.h"

namespace TraceView {

// The element types MakeTypedEnum takes: a channel's own 16-bit samples (IEnumShortEx, 12-
// and 16-bit channels only), or floats (IEnumFloatEx).
inline constexpr DWORD kShortElements = 0x00800000;
inline constexpr DWORD kFloatElements = 0x80000000;

template <class T>
class RecordChannelSource final : public ChannelSource<T> {
 public:
  using Enum = std::conditional_t<std::is_same_v<T, int16_t>, IEnumShortEx, IEnumFloatEx>;
  // The channel's enumerator at the record's start; null when the channel has no samples of
  // this type.
  static CComPtr<Enum> Open(IRecordData *data, DWORD record, DWORD channel, LONG tick);

  RecordChannelSource(IRecordData *data, DWORD record, DWORD channel);
  int64_t Length() override { return m_length; }
  int64_t ReadBlock(int64_t block, T *buffer) override;

 private:
  CComPtr<IRecordData> m_data;
  DWORD m_record;
  DWORD m_channel;
  int64_t m_length = 0;
  CComPtr<Enum> m_enum;
  int64_t m_next = -1;  // the block the enumerator stands at
};

extern template class RecordChannelSource<int16_t>;
extern template class RecordChannelSource<float>;

}  // namespace TraceView
