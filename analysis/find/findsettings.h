// The find settings text: key=value entries, each closed by ";", with ";" written as ";;",
// a double quote doubled and "," as ";;comma;;" inside values. Keys read from a text are
// lower-cased; the map orders keys by their UTF-16 code units.
#pragma once

#include <map>
#include <string>

#include "utility/text/zelstring.h"

namespace Trevo {

using FindSettings = std::map<std::u16string, std::u16string>;

FindSettings FindSettingsReader(const ZEL::String &text);
// An empty map gives the empty text.
ZEL::String FindSettingsWriter(const FindSettings &settings);

// Typed lookups by the lower-cased key; the value is left as it was when the key is missing
// or its text does not convert (classic locale; a bool is 0 or 1).
void FindSettingsGetString(const FindSettings &settings, const ZEL::String &key,
                           ZEL::String &value);
void FindSettingsGetDouble(const FindSettings &settings, const ZEL::String &key, double &value);
void FindSettingsGetBool(const FindSettings &settings, const ZEL::String &key, bool &value);
// The value of the first entry whose key equals key without regard to case; empty if none.
ZEL::String FindSettingsLookupNoCase(const FindSettings &settings, const ZEL::String &key);

// Lower-cases text (ASCII and the system's case mapping).
std::u16string FindLowerCase(std::u16string text);

// Numbers as the kinds write and read them: classic stream insertion (six significant
// digits); reading takes the longest number after leading blanks, false when there is none.
std::u16string FindFormatClassic(double value);
bool FindParseClassic(const std::u16string &text, double &value);
// True only when the whole text (blanks aside) is one classic number.
bool FindParseClassicWhole(const std::u16string &text, double &value);
// The same in the application's number format (the user's decimal separator).
std::u16string FindFormatLocal(double value);
bool FindParseLocal(const std::u16string &text, double &value);

}  // namespace Trevo
