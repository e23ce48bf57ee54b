// The printer list and device modes.
#include "platform/gdi/printers.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>

#include <QtPrintSupport/QPrinterInfo>

#include "platform/base/utf16.h"
#include "platform/gdi/qtbridge_internal.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/registry.h"

namespace qv::gdi {

namespace {

// Answers which printers exist, which is the default and what paper they take. The list is built
// afresh on each request: the PDF printer first, then either the CUPS queues or a list set in
// their place, so lookups by name and the default printer follow a change at once. The default is
// kept as text in the profile and counts while the name it gives is still listed. The Win32-style
// calls at the end validate device names and fill caller buffers from those same helpers. Names
// match without regard to ASCII case.
std::mutex g_mutex;
// Read and written under g_mutex together with g_system, so a reader sees the flag and the list
// that belong together.
std::vector<PrinterDesc> g_printers;
bool g_system = true;  // the CUPS queues, until a list is set

// The CUPS queues, through Qt's print support.
std::vector<PrinterDesc> SystemQueues() {
  EnsureQt();
  std::vector<PrinterDesc> queues;
  for (const QString &name : QPrinterInfo::availablePrinterNames()) {
    std::u16string n(reinterpret_cast<const char16_t *>(name.utf16()),
                     static_cast<size_t>(name.size()));
    // A queue that shares the PDF printer's name is left out, since a lookup by name could not
    // tell the two apart.
    if (qv::StrICmpAscii(n, kPdfPrinterName) != 0) queues.push_back({n, u"CUPS:" + n});
  }
  return queues;
}

// The default printer is the profile's [windows] device, "name,driver,port".
std::u16string ProfileDevice() {
  char16_t buf[256] = {};
  GetProfileStringW(u"windows", u"device", u"", buf, 256);
  std::u16string v(buf);
  // "Office,winspool,CUPS:Office" gives "Office". Without a comma find answers npos and the whole
  // value is the name; an empty value stays empty.
  return v.substr(0, v.find(u','));
}

// A4 unless the mode names letter, legal, A3, A5 or its own positive width and length.
void Paper(const DEVMODEW *mode, double &w, double &h) {
  // A4 is set first, so a null mode or a paper id not handled below keeps it.
  w = 210;
  h = 297;
  if (!mode) return;
  if (mode->dmFields & DM_PAPERSIZE) {
    if (mode->dmPaperSize == DMPAPER_LETTER) {
      w = 215.9;
      h = 279.4;
    } else if (mode->dmPaperSize == DMPAPER_LEGAL) {
      w = 215.9;
      h = 355.6;
    } else if (mode->dmPaperSize == DMPAPER_A3) {
      w = 297;
      h = 420;
    } else if (mode->dmPaperSize == DMPAPER_A5) {
      w = 148;
      h = 210;
    }
  }
  // Own sizes in tenths of a millimetre; anything under 2.5 cm is no paper.
  if ((mode->dmFields & DM_PAPERWIDTH) && (mode->dmFields & DM_PAPERLENGTH) &&
      mode->dmPaperWidth >= 250 && mode->dmPaperLength >= 250) {
    w = mode->dmPaperWidth / 10.0;
    h = mode->dmPaperLength / 10.0;
  }
  // The swap comes last so that it turns named and own sizes alike: 100 x 150 mm becomes 150 x
  // 100.
  if ((mode->dmFields & DM_ORIENTATION) && mode->dmOrientation == DMORIENT_LANDSCAPE)
    std::swap(w, h);
}

}  // namespace

void SetPrinterList(std::vector<PrinterDesc> printers) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_printers = std::move(printers);
  // Even an empty list hides the CUPS queues; the PDF printer is then the one left.
  g_system = false;
}

void UseSystemPrinters() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_printers.clear();
  g_system = true;
}

std::vector<PrinterDesc> PrinterList() {
  std::vector<PrinterDesc> all{{kPdfPrinterName, u"PDF:"}};
  bool system;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The flag is copied out so that the lock is released before Qt is asked for the queues; a
    // slow query then does not hold up other threads that need g_mutex.
    system = g_system;
    if (!system) all.insert(all.end(), g_printers.begin(), g_printers.end());
  }
  if (system) {
    std::vector<PrinterDesc> queues = SystemQueues();
    all.insert(all.end(), queues.begin(), queues.end());
  }
  return all;
}

// StartDocW chooses between the queue and a PDF file by this answer. While a set list is in force
// it is false for every name, even that of a real queue, so jobs then go to files.
bool IsSystemQueue(const char16_t *name) {
  if (!name || qv::StrICmpAscii(name, kPdfPrinterName) == 0) return false;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_system) return false;
  }
  for (const PrinterDesc &p : SystemQueues())
    if (qv::StrICmpAscii(p.name, name) == 0) return true;
  return false;
}

bool IsKnownPrinter(const char16_t *name) {
  if (!name) return false;
  for (const PrinterDesc &p : PrinterList())
    if (qv::StrICmpAscii(p.name, name) == 0) return true;
  return false;
}

bool SetDefaultPrinterName(const std::u16string &name) {
  if (!IsKnownPrinter(name.c_str())) return false;
  std::u16string port;
  for (const PrinterDesc &p : PrinterList())
    if (qv::StrICmpAscii(p.name, name) == 0) port = p.port;
  // The name goes before the first comma because ProfileDevice reads it back from there. It is
  // stored in the caller's spelling; DefaultPrinterName later answers with the listed one.
  std::u16string value = name + u",winspool," + port;
  return WritePrivateProfileStringW(u"windows", u"device", value.c_str(), nullptr) != FALSE;
}

std::u16string DefaultPrinterName() {
  std::u16string name = ProfileDevice();
  // Returns the list's spelling, not the profile's: EnumPrintersW marks the default by exact
  // comparison with this result. A default that is no longer listed falls through to the PDF
  // printer.
  for (const PrinterDesc &p : PrinterList())
    if (!name.empty() && qv::StrICmpAscii(p.name, name) == 0) return p.name;
  return kPdfPrinterName;
}

bool DevModeFits(const DEVMODEW *mode, size_t bytes) {
  // The buffer must reach past dmFields before dmSize and dmDriverExtra, which lie ahead of it,
  // may be read at all.
  if (!mode || bytes < offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) return false;
  // Every field this layer reads lies before dmFormName.
  if (mode->dmSize < offsetof(DEVMODEW, dmFormName)) return false;
  return size_t(mode->dmSize) + mode->dmDriverExtra <= bytes;
}

void PaperOfDevMode(const DEVMODEW *mode, double &wmm, double &hmm) { Paper(mode, wmm, hmm); }

HGLOBAL MakeDevNames(const std::u16string &driver, const std::u16string &device,
                     const std::u16string &output, bool isDefault) {
  // The header takes the first 8 bytes, 4 characters, and the names follow. With "winspool", "PDF"
  // and "PDF:" the offsets are 4, 13 and 17, and the block is 22 characters or 44 bytes.
  std::vector<char16_t> block(sizeof(DEVNAMES) / sizeof(char16_t), 0);
  auto put = [&](const std::u16string &s) {
    WORD at = static_cast<WORD>(block.size());
    block.insert(block.end(), s.begin(), s.end());
    block.push_back(0);
    return at;
  };
  WORD d = put(driver), v = put(device), o = put(output);
  // Taken after the last put, since an insert may move the vector's storage and leave an earlier
  // pointer dangling.
  auto *dn = reinterpret_cast<DEVNAMES *>(block.data());
  dn->wDriverOffset = d;
  dn->wDeviceOffset = v;
  dn->wOutputOffset = o;
  dn->wDefault = isDefault ? DN_DEFAULTPRN : 0;
  size_t bytes = block.size() * sizeof(char16_t);
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!h) return nullptr;
  std::memcpy(GlobalLock(h), block.data(), bytes);
  GlobalUnlock(h);
  return h;
}

bool ReadDevNames(HGLOBAL block, std::u16string &driver, std::u16string &device,
                  std::u16string &output) {
  // A null block counts as 0 bytes and is refused like a short one, with the three strings left
  // untouched.
  size_t bytes = block ? GlobalSize(block) : 0;
  if (bytes < sizeof(DEVNAMES)) return false;
  auto *dn = static_cast<const DEVNAMES *>(GlobalLock(block));
  auto *base = reinterpret_cast<const char16_t *>(dn);
  size_t chars = bytes / sizeof(char16_t);
  auto at = [&](WORD offset) {
    std::u16string s;
    // Bounded by the block as well as by the terminator: an offset past the end gives an empty
    // name, and an unterminated name stops at the last whole character.
    for (size_t i = offset; i < chars && base[i]; ++i) s += base[i];
    return s;
  };
  driver = at(dn->wDriverOffset);
  device = at(dn->wDeviceOffset);
  output = at(dn->wOutputOffset);
  GlobalUnlock(block);
  return true;
}

}  // namespace qv::gdi

using namespace qv::gdi;

BOOL EnumPrintersW(DWORD, LPWSTR, DWORD level, BYTE *buffer, DWORD bufSize, DWORD *needed,
                   DWORD *returned) {
  if (level != 4 || !needed || !returned) return FALSE;
  std::vector<PrinterDesc> list = PrinterList();
  std::u16string def = DefaultPrinterName();
  // The records come first and the names behind them in one buffer. For the PDF printer alone,
  // with 8-byte pointers, that is 24 + 4 * 2 = 32 bytes.
  size_t bytes = list.size() * sizeof(PRINTER_INFO_4W);
  for (const PrinterDesc &p : list) bytes += (p.name.size() + 1) * sizeof(char16_t);
  *needed = static_cast<DWORD>(bytes);
  *returned = 0;
  if (!buffer || bufSize < bytes) return FALSE;
  auto *info = reinterpret_cast<PRINTER_INFO_4W *>(buffer);
  auto *text = reinterpret_cast<char16_t *>(buffer + list.size() * sizeof(PRINTER_INFO_4W));
  for (size_t i = 0; i < list.size(); ++i) {
    std::copy(list[i].name.begin(), list[i].name.end(), text);
    text[list[i].name.size()] = 0;
    // The pointer leads into the caller's own buffer, so the names live as long as it does and
    // must not be freed separately.
    info[i].pPrinterName = text;
    info[i].pServerName = nullptr;
    info[i].Attributes =
        PRINTER_ATTRIBUTE_LOCAL | (list[i].name == def ? PRINTER_ATTRIBUTE_DEFAULT : 0);
    text += list[i].name.size() + 1;
  }
  *returned = static_cast<DWORD>(list.size());
  return TRUE;
}

BOOL GetDefaultPrinterW(LPWSTR buffer, DWORD *size) {
  if (!size) return FALSE;
  std::u16string name = DefaultPrinterName();
  // Counts the terminator, so "PDF" needs 4. *size receives this number on success and on a short
  // buffer alike.
  DWORD need = static_cast<DWORD>(name.size() + 1);
  if (!buffer || *size < need) {
    *size = need;
    return FALSE;
  }
  std::copy(name.begin(), name.end(), buffer);
  buffer[name.size()] = 0;
  *size = need;
  return TRUE;
}

LONG DocumentPropertiesW(HWND, HANDLE, LPCWSTR device, DEVMODEW *out, const DEVMODEW *in,
                         DWORD mode) {
  // Also turns away a null device, which the length call below relies on.
  if (!IsKnownPrinter(device)) return -1;
  if (!(mode & DM_OUT_BUFFER) || !out) return static_cast<LONG>(sizeof(DEVMODEW));
  // An input too short for the fields merged is refused; its driver bytes are never read.
  if ((mode & DM_IN_BUFFER) && in && in->dmSize < offsetof(DEVMODEW, dmFormName)) return -1;
  DEVMODEW dm{};
  // Longer names are cut to leave room for the terminator, which the zeroed structure already
  // holds.
  size_t n = std::min<size_t>(std::char_traits<char16_t>::length(device), CCHDEVICENAME - 1);
  std::copy_n(device, n, dm.dmDeviceName);
  dm.dmSpecVersion = 0x401;
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY;
  dm.dmOrientation = DMORIENT_PORTRAIT;
  dm.dmPaperSize = DMPAPER_A4;
  dm.dmCopies = 1;
  dm.dmPrintQuality = 300;
  if ((mode & DM_IN_BUFFER) && in) {
    DWORD f = in->dmFields;
    if (f & DM_ORIENTATION) dm.dmOrientation = in->dmOrientation;
    if (f & DM_PAPERSIZE) dm.dmPaperSize = in->dmPaperSize;
    if (f & DM_PAPERWIDTH) dm.dmPaperWidth = in->dmPaperWidth;
    if (f & DM_PAPERLENGTH) dm.dmPaperLength = in->dmPaperLength;
    if (f & DM_COPIES) dm.dmCopies = in->dmCopies;
    if (f & DM_PRINTQUALITY) dm.dmPrintQuality = in->dmPrintQuality;
    // Own width and length have no default here, so their flags are set just when the input gave
    // them; Paper would otherwise be told of sizes that are zero.
    dm.dmFields |= f & (DM_PAPERWIDTH | DM_PAPERLENGTH);
  }
  *out = dm;
  return 1;  // IDOK
}

int DeviceCapabilitiesW(LPCWSTR device, LPCWSTR, WORD capability, LPWSTR output, const DEVMODEW *) {
  if (!IsKnownPrinter(device)) return -1;
  // The entries of papers and sizes correspond by position, so a paper added to one needs its size
  // at the same place in the other, and the counts returned below must follow.
  static const WORD papers[] = {DMPAPER_A4, DMPAPER_LETTER, DMPAPER_A3};
  static const POINT sizes[] = {{2100, 2970}, {2159, 2794}, {2970, 4200}};
  static const LONG resolutions[] = {150, 150, 300, 300, 600, 600};
  switch (capability) {
    case DC_PAPERS:
      if (output) std::memcpy(output, papers, sizeof papers);
      return 3;
    case DC_PAPERSIZE:
      if (output) std::memcpy(output, sizes, sizeof sizes);
      return 3;
    // The six values are three horizontal and vertical pairs, hence the answer 3.
    case DC_ENUMRESOLUTIONS:
      if (output) std::memcpy(output, resolutions, sizeof resolutions);
      return 3;
    default:
      return -1;
  }
}
