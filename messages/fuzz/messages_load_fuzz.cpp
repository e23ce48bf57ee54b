// libFuzzer target: every generic, document, named, channel and selection message class loaded
// through its persist class from any bytes. The first byte picks the class, the rest is an
// object-persistence stream. A failed load must leave the new message in its reading state; a
// message that loads must save again and read back to the same bytes. A legacy selection
// message that loads is also converted through a recording of two records: the converted
// message must save and read back to the same bytes too.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>

#include "data/testing/recording_builder.h"
#include "framework/fuzz/core_setup.h"
#include "messages/selection/automationselection.h"
#include "messages/channelmessages.h"
#include "messages/docmessages.h"
#include "messages/namedmessages.h"
#include "messages/persistclass.h"
#include "messages/selection/selectionmessage.h"
#include "storage/persist.h"

namespace {

std::string SavedBytes(IPersistObject *object) {
  std::stringbuf buf(std::ios::in | std::ios::out | std::ios::binary);
  {
    BinOutStreamImpl out(&buf, false, false, 0);
    object->Save(&out);
  }
  return buf.str();
}

HRESULT Load(IPersistClassObject *c, const std::string &bytes, CComPtr<IPersistObject> &object) {
  return qv::ComBoundary([&] {
    BinInStreamImpl in(new std::stringbuf(bytes, std::ios::in | std::ios::binary));
    return c->CreateFromStream(0, &in, &object.p);
  });
}

// Two records of ten and six ticks, in two blocks each, made once.
IRecordData *TwoRecords() {
  static ZELData::TrevoMemData *data = [] {
    datatesting::RecordingBuilder builder;
    for (size_t n : {10u, 6u}) {
      datatesting::RecordShape record;
      record.channels = {{datatesting::Ramp(n / 2), datatesting::Ramp(n - n / 2)}};
      builder.Add(record);
    }
    return builder.Make();
  }();
  return data;
}

// The legacy message converted: its form must read back to the same bytes.
void CheckConversion(IPersistObject *object) {
  CComPtr<IMessage> message;
  object->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&message.p));
  auto *legacy = dynamic_cast<SelectionMessage *>(message.p);
  if (!legacy) return;
  CComPtr<SelectionMessage2> converted;
  converted.p = new SelectionMessage2(*legacy, TwoRecords());
  converted.p->AddRef();
  IPersistObject *persist = converted->AsMessage();
  const std::string saved = SavedBytes(persist);
  CComPtr<IPersistObject> again;
  if (FAILED(Load(SelectionMessage2PersistClass(), saved, again)) || !again) std::abort();
  if (SavedBytes(again) != saved) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = fwfuzz::RegisterCoreBesideFuzzer();
  if (!ready) std::abort();
  if (size == 0) return 0;
  size_t generic = 0, document = 0, named = 0, channel = 0;
  IPersistClassObject *const *genericClasses = GenericMessagePersistClasses(&generic);
  IPersistClassObject *const *documentClasses = DocumentMessagePersistClasses(&document);
  IPersistClassObject *const *namedClasses = NamedMessagePersistClasses(&named);
  IPersistClassObject *const *channelClasses = ChannelMessagePersistClasses(&channel);
  IPersistClassObject *const selectionClasses[] = {SelectionMessagePersistClass(),
                                                   SelectionMessage2PersistClass(),
                                                   COMTrevoSelectionPersistClass()};
  const size_t selection = std::size(selectionClasses);
  size_t pick = data[0] % (generic + document + named + channel + selection);
  IPersistClassObject *c = nullptr;
  if (pick >= generic + document + named + channel)
    c = selectionClasses[pick - (generic + document + named + channel)];
  else if (pick < generic)
    c = genericClasses[pick];
  else if ((pick -= generic) < document)
    c = documentClasses[pick];
  else if ((pick -= document) < named)
    c = namedClasses[pick];
  else
    c = channelClasses[pick - named];
  std::string bytes(reinterpret_cast<const char *>(data) + 1, size - 1);

  CComPtr<IPersistObject> object;
  HRESULT hr = Load(c, bytes, object);
  if (!object) return 0;  // the stream itself was refused before the message was made
  if (FAILED(hr)) {
    CComPtr<IPersistObject> fresh;
    Load(c, std::string(), fresh);
    if (!fresh || SavedBytes(object) != SavedBytes(fresh)) std::abort();
    return 0;
  }
  std::string saved = SavedBytes(object);
  CComPtr<IPersistObject> again;
  if (FAILED(Load(c, saved, again)) || !again) std::abort();
  // A channel display record read from an older record version takes its colour from the
  // palette when read again: it is stable from its second reading on.
  DWORD classId = 0;
  object->GetClassId(&classId);
  if (classId == ZELTarnivox::DeviceMsgTypeId<6>::Id() && SavedBytes(again) != saved) {
    saved = SavedBytes(again);
    again.Release();
    if (FAILED(Load(c, saved, again)) || !again) std::abort();
  }
  if (SavedBytes(again) != saved) std::abort();
  if (c == SelectionMessagePersistClass()) CheckConversion(object);
  return 0;
}
