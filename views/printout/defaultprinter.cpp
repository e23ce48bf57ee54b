/*
 * Reads the default printer's entry from the user's profile, splits it at its commas and opens a
 * DC on that device, falling back to the screen.
 */
#include "views/printout/defaultprinter.h"

#include <string>

#include "platform/kernel/registry.h"
#include "platform/owl/app/except.h"
#include "platform/owl/gdi/gdiobjec.h"

std::unique_ptr<owl::TDC> CreateDefaultPrinterDC() {
  WCHAR buffer[256] = {};
  ::GetProfileStringW(u"windows", u"device", u"", buffer, 256);
  const std::u16string entry(buffer);
  // "Laser,winspool,Ne00:" gives device Laser and driver winspool; with no comma the whole entry
  // is the device and driver stays empty.
  const size_t comma = entry.find(u',');
  if (!entry.empty()) {
    const std::u16string device = entry.substr(0, comma);
    std::u16string driver;
    if (comma != std::u16string::npos) {
      const size_t second = entry.find(u',', comma + 1);
      driver = entry.substr(comma + 1, second == std::u16string::npos ? std::u16string::npos
                                                                       : second - comma - 1);
    }
    try {
      return std::make_unique<owl::TPrintDC>(driver.c_str(), device.c_str(), nullptr);
    } catch (const owl::TXOwl &) {
      // No such printer: the screen serves.
    }
  }
  return std::make_unique<owl::TCreatedDC>(u"DISPLAY", nullptr, nullptr);
}
