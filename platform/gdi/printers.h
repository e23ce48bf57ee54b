// The printers: an always present PDF printer plus, headless, a printer list that tests set.
// Device modes and device names describe a printer and its paper to DC creation and dialogs.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/gdidefs.h"

// Device, driver and output names after the header, at the offsets it gives (in characters
// from the start of the block).
struct DEVNAMES {
  WORD wDriverOffset;
  WORD wDeviceOffset;
  WORD wOutputOffset;
  WORD wDefault;
};
inline constexpr WORD DN_DEFAULTPRN = 0x0001;

struct PRINTER_INFO_4W {
  LPWSTR pPrinterName;
  LPWSTR pServerName;
  DWORD Attributes;
};
inline constexpr DWORD PRINTER_ENUM_DEFAULT = 0x00000001;
inline constexpr DWORD PRINTER_ENUM_LOCAL = 0x00000002;
inline constexpr DWORD PRINTER_ATTRIBUTE_DEFAULT = 0x00000004;
inline constexpr DWORD PRINTER_ATTRIBUTE_LOCAL = 0x00000040;

// Device-mode requests (DocumentPropertiesW's mode).
inline constexpr DWORD DM_OUT_BUFFER = 2;
inline constexpr DWORD DM_IN_BUFFER = 8;
inline constexpr int DMPAPER_LEGAL = 5;
inline constexpr int DMPAPER_A3 = 8;
inline constexpr int DMPAPER_A5 = 11;
// DeviceCapabilitiesW queries.
inline constexpr WORD DC_PAPERS = 2;
inline constexpr WORD DC_PAPERSIZE = 3;
inline constexpr WORD DC_ENUMRESOLUTIONS = 13;

// Level 4 only. With a too-small buffer answers FALSE with *needed set.
BOOL EnumPrintersW(DWORD flags, LPWSTR name, DWORD level, BYTE *buffer, DWORD bufSize,
                   DWORD *needed, DWORD *returned);
// The default printer's name; *size in characters with the terminator.
BOOL GetDefaultPrinterW(LPWSTR buffer, DWORD *size);
// With no output, the size of the printer's device mode; with DM_OUT_BUFFER fills it (merging
// the input one's fields with DM_IN_BUFFER). IDOK, or a negative answer for an unknown
// printer or an input device mode that does not fit its own sizes.
LONG DocumentPropertiesW(HWND hwnd, HANDLE printer, LPCWSTR device, DEVMODEW *out,
                         const DEVMODEW *in, DWORD mode);
// Papers (WORD ids), paper sizes (POINT, tenths of a millimetre) or resolutions (LONG pairs);
// the count, -1 for an unknown printer.
int DeviceCapabilitiesW(LPCWSTR device, LPCWSTR port, WORD capability, LPWSTR output,
                        const DEVMODEW *mode);

namespace qv::gdi {

// The name of the PDF printer, always listed.
inline constexpr const char16_t *kPdfPrinterName = u"PDF";

struct PrinterDesc {
  std::u16string name;
  std::u16string port;
};
// The printers beside the PDF printer are the CUPS queues, or a list set in their place
// (headless, tests); UseSystemPrinters goes back to the queues.
void SetPrinterList(std::vector<PrinterDesc> printers);
void UseSystemPrinters();
// Whether name is a CUPS queue (jobs to it go to CUPS unless they name an output file).
bool IsSystemQueue(const char16_t *name);
std::vector<PrinterDesc> PrinterList();  // the PDF printer first
bool IsKnownPrinter(const char16_t *name);
// The default printer is the profile's [windows] "device" value, "name,winspool,port" (the
// PDF printer when it names none that is listed). Setting it writes that value; false for a
// printer not listed. (qv::commdlg::SetDefaultPrinter also tells the windows.)
bool SetDefaultPrinterName(const std::u16string &name);
std::u16string DefaultPrinterName();
// Whether a device mode held in a buffer of bytes fits it: its dmSize and dmDriverExtra stay
// inside, and dmSize covers the fields read.
bool DevModeFits(const DEVMODEW *mode, size_t bytes);
// A movable DEVNAMES block of the three names (null when memory runs out), and the names of
// one, read within the block's size (false for a block too small for its header).
HGLOBAL MakeDevNames(const std::u16string &driver, const std::u16string &device,
                     const std::u16string &output, bool isDefault);
bool ReadDevNames(HGLOBAL block, std::u16string &driver, std::u16string &device,
                  std::u16string &output);
// The paper of a device mode in millimetres (A4 when it gives none or nonsense).
void PaperOfDevMode(const DEVMODEW *mode, double &wmm, double &hmm);

}  // namespace qv::gdi
