// libFuzzer entry for a document's "SettingsRegistrar" read from outside and replayed. The
// input first names up to eight settings messages (a u8 kind and a u32 value each: the
// stored selection and its older form, a window position keyed by its view or not, a channel
// range, a trace colour or any id); they are stored in a registrar whose saved stream is then
// changed at the positions the rest of the input names (u16 offset, xor byte) and loaded into
// an open document's registrar. The document replays it as its initial settings and offers
// every stored message of the document's spaces to its own rows, twice: no crash, and the
// second pass stores no more than the first.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "framework/vekcore.h"
#include "framework/views/placement.h"
#include "framework/vekids.h"
#include "platform/win/msgbox.h"
#include "storage/persist.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/document/trevodocument.h"

namespace {

struct Reader {
  const uint8_t *p;
  size_t n;
  uint8_t Byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
    return v;
  }
};

DTrevoDocument *OpenDocument() {
  VEK::LoadFramework();
  if (IVEKFrameworkCore *core = VEK::GetFrameworkCore()) core->Start();
  qv::win::SetMessageBoxService([](const qv::win::MessageBoxRequest &) { return IDOK; });
  auto *doc = new DTrevoDocument();
  doc->InitDoc();
  // A stored export request writes no file here.
  if (DocDataInfo *data = doc->DataInfo())
    data->SetExportSink([](DWORD, const ZEL::String &, const DocDataInfo::ResampledExport &, LONG) {});
  return doc;
}

CComPtr<IMessage> MakeMessage(DocDataInfo &data, uint8_t kind, uint32_t value) {
  IVEKMessageMaker *maker = VEKMessageMaker::Get();
  if (!maker) return nullptr;
  struct {
    DWORD signature;
    DWORD values[5];
  } plain{0x44, {value, value >> 16}};
  CComPtr<IMessage> m;
  switch (kind % 7) {
    case 0:
      maker->MakeMessage(VEKIds::SetSelection, 0x20, 0, nullptr, &plain, &m.p);
      break;
    case 1:
      maker->MakeMessage(VEKIds::SetSelectionOld, 0x20, 0, nullptr, &plain, &m.p);
      break;
    case 2: {
      // Made view-keyed the way the message entry stores it.
      ViewPositionRecord r{};
      r.tag = 0x1814;  // the record's signature
      r.viewTypeId = value >> 8;
      r.viewNumber = WORD(value);
      CComPtr<IMessage> plainPosition;
      maker->MakeMessage(VEKPlacement::PositionWindowEx, 0x20, 0, nullptr, &r, &plainPosition.p);
      if (plainPosition) data.MakeViewPositionMessage(plainPosition, &m.p);
      break;
    }
    case 3:
      maker->MakeMessage(VEKPlacement::PositionWindowEx, 0x20, 0, nullptr, &plain, &m.p);
      break;
    case 4: {
      struct {
        DWORD signature = 0x331;
        DWORD channel;
        double top, bottom;
      } range{0x331, value % 80, double(value), -double(value >> 4)};
      maker->MakeMessage(VEKIds::SetChannelDataRange, 0x20, 0, nullptr, &range, &m.p);
      break;
    }
    case 5: {
      struct {
        DWORD signature;
        DWORD number, index;
      } colour{0x12, value % 70, value >> 8};
      maker->MakeMessage(VEKIds::SetChannelTraceColor, 0x20, 0, nullptr, &colour, &m.p);
      break;
    }
    default:
      maker->MakeMessage(0x800C0000 | (value & 0xFFFF), 0x20, 0, nullptr, &plain, &m.p);
      break;
  }
  return m;
}

// Every stored message of the document's spaces through the object's own rows; the number
// of messages seen.
size_t OfferStored(DocDataInfo &data, ISettingsRegistrar *registrar) {
  size_t seen = 0;
  for (WORD space : {WORD(0x8001), WORD(0x800C)}) {
    std::vector<CComPtr<IMessage>> messages;
    CComPtr<IEnumUnknown> items;
    if (FAILED(registrar->EnumMessages(space, &items.p)) || !items) continue;
    for (;;) {
      CComPtr<IUnknown> item;
      ULONG fetched = 0;
      if (items->Next(1, &item.p, &fetched) != S_OK || !fetched) break;
      CComPtr<IMessage> m;
      if (item && SUCCEEDED(item->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&m.p))) &&
          m)
        messages.push_back(m);
    }
    for (IMessage *m : messages) {
      DWORD id = 0;
      m->GetId(&id);
      data.HandleOwnRow(id, m);
    }
    seen += messages.size();
  }
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  static DTrevoDocument *doc = OpenDocument();
  DocDataInfo *data = doc ? doc->DataInfo() : nullptr;
  if (!data || !data->SettingsDoc()) std::abort();
  ISettingsRegistrar *registrar = data->SettingsDoc()->Rep().registrar;
  if (!registrar) std::abort();
  Reader in{bytes, size};

  // The registrar's stream as it was saved.
  registrar->DropLocal();
  const int count = in.Byte() % 9;
  for (int i = 0; i < count; ++i) {
    const uint8_t kind = in.Byte();
    if (CComPtr<IMessage> m = MakeMessage(*data, kind, in.U32())) registrar->StoreMessage(m);
  }
  CComPtr<IPersistObject> persist;
  registrar->QueryInterface(IID_IPersistObject, reinterpret_cast<void **>(&persist.p));
  if (!persist) std::abort();
  std::stringbuf saved(std::ios::in | std::ios::out | std::ios::binary);
  {
    BinOutStreamImpl out(&saved, false, false, 0);
    persist->Save(&out);
  }
  std::string stream = saved.str();
  // Changed where the rest of the input says.
  while (in.n >= 3 && !stream.empty()) {
    const size_t at = (size_t(in.Byte()) << 8 | in.Byte()) % stream.size();
    stream[at] = char(stream[at] ^ in.Byte());
  }

  registrar->DropLocal();
  qv::ComBoundary([&] {
    BinInStreamImpl read(new std::stringbuf(stream, std::ios::in | std::ios::binary));
    return persist->Load(&read);
  });
  qv::ComBoundary([&] {
    data->ReplayInitialSettings();
    return S_OK;
  });
  const size_t first = OfferStored(*data, registrar);
  qv::ComBoundary([&] {
    data->ReplayInitialSettings();
    return S_OK;
  });
  // Replaying stores what it replays under the keys it had: nothing accumulates.
  if (OfferStored(*data, registrar) > first) __builtin_trap();
  return 0;
}
