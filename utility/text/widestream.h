// Wide (UTF-16) standard streams. The standard library has no char16_t facets, so streams
// of the utility library run on a locale that supplies them: classification, the classic
// punctuation without digit grouping, and the numeric put and get facets.
#pragma once

#include <istream>
#include <locale>
#include <ostream>
#include <streambuf>

#include "platform/base/wintypes.h"

namespace ZEL {

using WStreamBuf = std::basic_streambuf<char16_t>;
using WIos = std::basic_ios<char16_t>;
using WOStream = std::basic_ostream<char16_t>;
using WIStream = std::basic_istream<char16_t>;
using WIOStream = std::basic_iostream<char16_t>;

// The classic locale with the char16_t facets. Numbers never carry thousands separators.
const std::locale &WideLocale();

// The locale of the library's streams: the one the locale set-up made global, else
// WideLocale().
std::locale StreamLocale();
// Called by the locale set-up when it makes a locale with the char16_t facets global;
// null returns to WideLocale().
void SetStreamLocale(const std::locale *loc);

// Gives a wide stream the stream locale (the library's streams are made with it).
void ImbueWide(WIos &stream);

// White space as iswspace classifies it: the ASCII spaces and the Unicode space separators.
bool IsWideSpace(char16_t c);

}  // namespace ZEL
