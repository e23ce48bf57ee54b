#include "extensions/traceview/recordsource.h"

namespace TraceView {

template <class T>
CComPtr<typename RecordChannelSource<T>::Enum> RecordChannelSource<T>::Open(IRecordData *data,
                                                                            DWORD record,
                                                                            DWORD channel,
                                                                            LONG tick) {
  CComPtr<Enum> result;
  if (!data) return result;
  LONG ticks = 0;
  data->GetRecordLength(0, record, &ticks);
  const ULONGLONG start = (ULONGLONG(record) << 32) | DWORD(tick);
  const DWORD type = std::is_same_v<T, int16_t> ? kShortElements : kFloatElements;
  CComPtr<IUnknown> made;
  if (SUCCEEDED(data->MakeTypedEnum(0, channel, type, start, ticks, nullptr, &made.p)) && made)
    made->QueryInterface(qv::IidOf<Enum>(), reinterpret_cast<void **>(&result.p));
  return result;
}

template <class T>
RecordChannelSource<T>::RecordChannelSource(IRecordData *data, DWORD record, DWORD channel)
    : m_data(data), m_record(record), m_channel(channel) {
  LONG count = 0;
  if (data && SUCCEEDED(data->GetNumSamples(0, record, channel, &count)) && count > 0)
    m_length = count;
}

template <class T>
int64_t RecordChannelSource<T>::ReadBlock(int64_t block, T *buffer) {
  if (block < 0 || block * kBlockSamples >= m_length) return 0;
  if (!m_enum || m_next != block) {
    m_enum = Open(m_data, m_record, m_channel, LONG(block * kBlockSamples));
    m_next = block;
  }
  if (!m_enum) return 0;
  const int64_t want = std::min(kBlockSamples, m_length - block * kBlockSamples);
  int64_t got = 0;
  while (got < want) {
    ULONG delivered = 0;
    HRESULT hr = m_enum->Next(
        ULONG(want - got),
        reinterpret_cast<std::conditional_t<std::is_same_v<T, int16_t>, SHORT, float> *>(buffer +
                                                                                         got),
        &delivered);
    got += delivered;
    if (FAILED(hr) || hr == S_FALSE || delivered == 0) break;
  }
  m_next = got == want ? block + 1 : -1;
  return got;
}

template class RecordChannelSource<int16_t>;
template class RecordChannelSource<float>;

}  // namespace TraceView
