// What the action tests share: a document over a small recording (its event sink, selection,
// data-object face and undo history) and the recording's state by value.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/recording/trevomemdata.h"
#include "data/testing/recording_builder.h"
#include "messages/actions/actionbase.h"
#include "messages/actions/actionschannel.h"
#include "messages/selection/automationselection.h"
#include "messages/testing/autodoc_stub.h"

namespace acttest {

using namespace ZELData;

// A selection whose update bracket is counted.
class CountingSelection : public COMTrevoSelection {
 public:
  STDMETHODIMP BeginUpdate() override {
    ++open;
    return S_OK;
  }
  STDMETHODIMP EndUpdate(AutoBoolBase) override {
    --open;
    return S_OK;
  }
  int open = 0;
};

// One event as the sink heard it: the id and the record's bytes after the id.
struct Event {
  DWORD id;
  std::string record;
};

// A recording of records with the given lengths and channels; sample t of channel c in record
// r holds 1000 r + 100 c + t. Tick interval 1 ms; record r starts at 100 r seconds.
inline TrevoMemData *MakeRecording(const std::vector<DWORD> &lengths, DWORD channels,
                                   DWORD firstValue = 0) {
  datatesting::RecordingBuilder builder;
  DWORD r = firstValue;
  for (DWORD length : lengths) {
    datatesting::RecordShape record;
    record.startTime = 100.0 * r;
    for (DWORD c = 0; c < channels; ++c) {
      std::vector<float> samples(length);
      for (DWORD t = 0; t < length; ++t) samples[t] = float(1000 * r + 100 * c + t);
      record.channels.push_back({samples});
    }
    // A record without channels still has its one block of the length.
    if (!channels) record.units = {length};
    builder.Add(std::move(record));
    ++r;
  }
  TrevoMemData *data = builder.Make();
  data->SetChannelCount(LONG(channels));
  data->RebuildBlockIndex(false);
  return data;
}

// The samples of every record and channel, by value (NaN-free: a missing channel is empty).
using Samples = std::vector<std::vector<std::vector<double>>>;
inline Samples SamplesOf(TrevoMemData *data) {
  Samples out;
  DWORD records = 0;
  data->GetNumRecords(0, &records);
  for (DWORD r = 0; r < records; ++r) {
    LONG length = 0;
    data->GetRecordLength(0, r, &length);
    auto &rec = out.emplace_back();
    for (LONG c = 0; c < data->ChannelCount(); ++c) {
      auto &ch = rec.emplace_back();
      SHORT has = 0;
      data->HasChannelData(1, r, DWORD(c), &has);
      if (!has) continue;
      for (LONG t = 0; t < length; ++t) {
        double v = 0;
        data->GetValueAt(1, Actions::Position(r, DWORD(t)), DWORD(c), nullptr, &v);
        ch.push_back(v);
      }
    }
  }
  return out;
}

inline std::u16string Text(IZELString *s) {
  ZEL::String t = ZEL::String::FromInterface(s);
  return std::u16string(t.c_str());
}

// The document: answers its interface, the event sink and the data object's action face.
class FakeDocument : public AutoDocStub,
                     public ISubject,
                     public IDocDataActions,
                     public IDocChannelActions {
 public:
  explicit FakeDocument(TrevoMemData *recording) : data(recording) {
    selection = new CountingSelection();
    selection->AddRef();
  }
  ~FakeDocument() {
    selection->Release();
    data->Release();
  }

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IAutoTrevoDoc)
      *out = static_cast<IAutoTrevoDoc *>(this);
    else if (iid == IID_ISubject && withSink)
      *out = static_cast<ISubject *>(this);
    else if (iid == IID_IDocDataActions)
      *out = static_cast<IDocDataActions *>(this);
    else if (iid == IID_IDocChannelActions)
      *out = static_cast<IDocChannelActions *>(this);
    else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  // IAutoTrevoDoc
  STDMETHODIMP GetTrevoData(ITrevoData2 **out) override {
    if (!withData) {
      *out = nullptr;
      return E_FAIL;
    }
    *out = data;
    data->AddRef();
    return S_OK;
  }
  STDMETHODIMP GetRecordData(IRecordData **out) override {
    *out = data;
    data->AddRef();
    return S_OK;
  }
  STDMETHODIMP GetSelection(IAutoTrevoSelection **out) override {
    *out = selection;
    selection->AddRef();
    return S_OK;
  }
  STDMETHODIMP ClearSelection() override { return selection->Reset(); }
  STDMETHODIMP ApplySelectionMessageMarked(IAutoTrevoSelection *s) override {
    return selection->CopyFrom(s);
  }
  STDMETHODIMP GetSamplingDevice(IUnknown **out) override {
    *out = device;
    if (device) device->AddRef();
    return device ? S_OK : E_FAIL;
  }

  // ISubject
  STDMETHODIMP Notify(DWORD id, void *record) override {
    Event e{id, {}};
    e.record.assign(static_cast<const char *>(record) + 4, RecordSize(id));
    events.push_back(e);
    return S_OK;
  }
  STDMETHODIMP Attach(IObserver *) override { return E_NOTIMPL; }
  STDMETHODIMP Detach(IObserver *) override { return E_NOTIMPL; }
  STDMETHODIMP AttachForEvent(IObserver *, DWORD, DWORD) override { return E_NOTIMPL; }

  // IDocDataActions
  STDMETHODIMP SendPreEditMessage() override {
    Event e{Actions::DocEvent<1>(), {}};
    events.push_back(e);
    return S_OK;
  }
  STDMETHODIMP GetSelectionHistory(ISelectionHistory **history) override {
    *history = nullptr;
    ++historyCleared;
    return S_FALSE;
  }
  STDMETHODIMP GetActionRecordData(IRecordData **out) override { return GetRecordData(out); }

  // IDocChannelActions: names and the display count kept here.
  STDMETHODIMP SetChannelName(LONG channel, IZELString *name, IZELString **old) override {
    if (channel < 0 || size_t(channel) >= names.size()) return E_INVALIDARG;
    if (old) ZEL::String(names[size_t(channel)].c_str()).GetInterface(old);
    names[size_t(channel)] = Text(name);
    return S_OK;
  }
  STDMETHODIMP SetNumChannels(LONG count, VARIANT_BOOL) override {
    displayChannels = count;
    return S_OK;
  }
  STDMETHODIMP GetNumDisplayChannels(LONG *count) override {
    *count = displayChannels;
    return S_OK;
  }

  // The events' numbers in the Document space (id - Document+0), in order.
  std::vector<int> EventNumbers() const {
    std::vector<int> n;
    for (const Event &e : events) n.push_back(int(e.id - Actions::DocEvent<0>()));
    return n;
  }
  void Select(DWORD startRecord, DWORD startTick, DWORD endRecord, DWORD endTick) {
    const TickPosition a{LONG(startTick), LONG(startRecord)};
    const TickPosition b{LONG(endTick), LONG(endRecord)};
    selection->SetRange(&a, &b);
  }

  TrevoMemData *data;
  CountingSelection *selection;
  IUnknown *device = nullptr;
  bool withSink = true;
  bool withData = true;
  std::vector<Event> events;
  int historyCleared = 0;
  std::vector<std::u16string> names{u"A", u"B"};
  LONG displayChannels = 2;
  // The bytes after the id of an event's record.
  static size_t RecordSize(DWORD id) {
    const int n = int(id - Actions::DocEvent<0>());
    if (n >= 13 && n <= 16) return 16;
    if (n == 17 || n == 18) return 12;
    if (n >= 19 && n <= 22) return 4;
    if (n == 9) return 20;
    if (n == 10 || n == 11) return 16;
    if (n == 35) return 24;
    if (n == 27) return 8;
    if (n == 6) return 20;
    return 4;
  }
  // The two positions of a range event.
  static std::pair<ULONGLONG, ULONGLONG> RangeOf(const Event &e) {
    ULONGLONG p[2];
    std::memcpy(p, e.record.data(), 16);
    return {p[0], p[1]};
  }
};

inline std::u16string NameOf(IAction *a) {
  CComPtr<IZELString> s;
  a->GetName(&s.p);
  return Text(s);
}
inline std::u16string DescriptionOf(IAction *a, HRESULT *hr = nullptr) {
  CComPtr<IZELString> s;
  HRESULT r = a->GetDescription(&s.p);
  if (hr) *hr = r;
  return s ? Text(s) : std::u16string();
}

}  // namespace acttest
