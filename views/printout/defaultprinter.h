// The reference device of printed and copied pictures: the user's default printer.
#pragma once

#include <memory>

#include "platform/owl/gdi/dc.h"

// A new printer DC of the default printer ([windows] device "name,driver,port", at most 255
// characters); a screen DC when the entry is empty or names no printer that opens. The
// caller owns it.
std::unique_ptr<owl::TDC> CreateDefaultPrinterDC();
