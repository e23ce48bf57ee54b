/*
 * Turns error codes and caller-supplied patterns into UTF-16 message text. FormatMessageW picks a
 * pattern, either the caller's string or a table entry, expands its % escapes into a local string,
 * and delivers the result in the caller's buffer or in a newly allocated block. Each insert is
 * first fetched by number and then rendered by FormatArg according to its printf picture.
 * SystemMessageText reads the same table but hands back the raw entry, with any %1 left
 * unexpanded. The table is constant, and apart from the last error no state survives a call.
 */
#include "platform/kernel/message.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/kernel/memory.h"

namespace {

// One table entry. The text is a string literal, so pointers to it stay valid for the whole run
// and must not be freed.
struct Text {
  // Compared as a whole 32-bit value: plain Win32 numbers and full HRESULTs share this field
  // without clashing, because the HRESULTs listed have the top bit set.
  DWORD code;
  const char16_t *text;
};

// Texts of the Win32 codes (by number) and HRESULTs (whole) the system reports. Each
// ends with ".\r\n" as the system's callers expect.
const Text kTexts[] = {
    {0, u"The operation completed successfully.\r\n"},
    {1, u"The function is not valid.\r\n"},
    {2, u"The system cannot find the file.\r\n"},
    {3, u"The system cannot find the path.\r\n"},
    {4, u"Too many files are open.\r\n"},
    {5, u"Access is denied.\r\n"},
    {6, u"The handle is not valid.\r\n"},
    {8, u"There is not enough memory to process this command.\r\n"},
    {13, u"The data is not valid.\r\n"},
    {14, u"There is not enough memory to complete this operation.\r\n"},
    {15, u"The system cannot find the drive.\r\n"},
    {17, u"The file cannot be moved to a different disk drive.\r\n"},
    {18, u"There are no more files.\r\n"},
    {19, u"The medium is write protected.\r\n"},
    {21, u"The device is not ready.\r\n"},
    {25, u"The drive cannot locate a specific area or track on the disk.\r\n"},
    {29, u"The system cannot write to the device.\r\n"},
    {30, u"The system cannot read from the device.\r\n"},
    {31, u"A device attached to the system is not functioning.\r\n"},
    {32, u"The process cannot access the file because another process is using it.\r\n"},
    {33,
     u"The process cannot access the file because another process has locked a part of it.\r\n"},
    {38, u"Reached the end of the file.\r\n"},
    {39, u"The disk is full.\r\n"},
    {50, u"The request is not supported.\r\n"},
    {53, u"The network path was not found.\r\n"},
    {80, u"The file exists.\r\n"},
    {82, u"The directory or file cannot be created.\r\n"},
    {87, u"The parameter is incorrect.\r\n"},
    {109, u"The pipe has been ended.\r\n"},
    {110, u"The system cannot open the device or file.\r\n"},
    {111, u"The file name is too long.\r\n"},
    {112, u"There is not enough space on the disk.\r\n"},
    {120, u"This function is not supported on this system.\r\n"},
    {122, u"The data area passed to a system call is too small.\r\n"},
    {123, u"The file name, directory name, or volume label syntax is incorrect.\r\n"},
    {126, u"The module could not be found.\r\n"},
    {127, u"The procedure could not be found.\r\n"},
    {131, u"An attempt was made to move the file pointer before the beginning of the file.\r\n"},
    {145, u"The directory is not empty.\r\n"},
    {158, u"The segment is already unlocked.\r\n"},
    {161, u"The path is not valid.\r\n"},
    {170, u"The resource is in use.\r\n"},
    {183, u"Cannot create a file when that file already exists.\r\n"},
    {193, u"%1 is not a valid application.\r\n"},
    {203, u"The system could not find the environment option that was entered.\r\n"},
    {206, u"The file name or extension is too long.\r\n"},
    {223, u"The file size exceeds the limit allowed.\r\n"},
    {234, u"More data is available.\r\n"},
    {258, u"The wait operation timed out.\r\n"},
    {259, u"No more data is available.\r\n"},
    {267, u"The directory name is not valid.\r\n"},
    {288, u"The caller does not own the mutex.\r\n"},
    {487, u"The address is not valid.\r\n"},
    {995, u"The I/O operation has been aborted.\r\n"},
    {998, u"Access to the memory location is not valid.\r\n"},
    {1004, u"The flags are not valid.\r\n"},
    {1006,
     u"The volume for a file has been externally altered so that the opened file is no longer "
     u"valid.\r\n"},
    {1113, u"No mapping for the Unicode character exists in the target code page.\r\n"},
    {1114, u"A library initialization routine failed.\r\n"},
    {1132, u"The base address or the file offset is not aligned.\r\n"},
    {1150, u"The program needs a newer version of the operating system.\r\n"},
    {1168, u"Element not found.\r\n"},
    {1223, u"The operation was canceled by the user.\r\n"},
    {1400, u"The window handle is not valid.\r\n"},
    {1460, u"This operation returned because the timeout period expired.\r\n"},
    {1812, u"The image file contains no resource section.\r\n"},
    {1813, u"The resource type cannot be found in the image file.\r\n"},
    {1814, u"The resource name cannot be found in the image file.\r\n"},
    // HRESULTs.
    {0x80004001, u"Not implemented.\r\n"},
    {0x80004002, u"No such interface supported.\r\n"},
    {0x80004003, u"The pointer is not valid.\r\n"},
    {0x80004004, u"Operation aborted.\r\n"},
    {0x80004005, u"Unspecified error.\r\n"},
    {0x8000FFFF, u"Catastrophic failure.\r\n"},
    {0x8000000A, u"The data necessary to complete this operation is not yet available.\r\n"},
    {0x80030001, u"Unable to perform the requested operation.\r\n"},
    {0x80030002, u"%1 could not be found.\r\n"},
    {0x80030003, u"The path %1 could not be found.\r\n"},
    {0x80030004, u"There are too many open files.\r\n"},
    {0x80030005, u"Access denied.\r\n"},
    {0x80030006, u"The handle of the storage object is not valid.\r\n"},
    {0x80030008, u"There is not enough memory to complete the operation.\r\n"},
    {0x80030009, u"The pointer is not valid.\r\n"},
    {0x80030012, u"There are no more entries to return.\r\n"},
    {0x80030013, u"The disk is write-protected.\r\n"},
    {0x80030019, u"An error occurred during a seek operation.\r\n"},
    {0x8003001D, u"A disk error occurred during a write operation.\r\n"},
    {0x8003001E, u"A disk error occurred during a read operation.\r\n"},
    {0x80030020, u"A share violation has occurred.\r\n"},
    {0x80030021, u"A lock violation has occurred.\r\n"},
    {0x80030050, u"%1 already exists.\r\n"},
    {0x80030057, u"The parameter is not valid.\r\n"},
    {0x80030070, u"There is not enough disk space to complete the operation.\r\n"},
    {0x800300FB, u"The file %1 is not a valid compound file.\r\n"},
    {0x800300FC, u"The name %1 is not valid.\r\n"},
    {0x800300FD, u"An unexpected error occurred.\r\n"},
    {0x800300FF, u"The flag is not valid.\r\n"},
    {0x80030100, u"The object is busy.\r\n"},
    {0x80030101, u"The storage has been changed since the last commit.\r\n"},
    {0x80030102, u"The storage object has been reverted.\r\n"},
    {0x80030103, u"The changes cannot be saved.\r\n"},
    {0x80030109, u"The compound file %1 is damaged.\r\n"},
    {0x80030111, u"The compound file is too large for this implementation.\r\n"},
    {0x80040111, u"The class factory cannot supply the requested class.\r\n"},
    {0x80040110, u"The class does not support aggregation.\r\n"},
    {0x80040154, u"The class is not registered.\r\n"},
    {0x800401F0, u"CoInitialize has not been called.\r\n"},
    {0x800401F3, u"The class string is not valid.\r\n"},
    {0x80020003, u"Member not found.\r\n"},
    {0x80020005, u"Type mismatch.\r\n"},
    {0x80020009, u"An exception occurred.\r\n"},
    {0x8002000A, u"Out of present range.\r\n"},
    {0x8002000B, u"The index is not valid.\r\n"},
    {0x8002000E, u"The number of parameters is not valid.\r\n"},
};

// Linear scan in table order, so the first entry would win if a code were listed twice. Null means
// unknown, which lets FormatMessageW try a second form of the code before it gives up.
const char16_t *Lookup(DWORD code) {
  for (const auto &t : kTexts)
    if (t.code == code) return t.text;
  return nullptr;
}

// Formats one insert argument with a printf picture ("s" when none).
std::u16string FormatArg(const std::string &pic, DWORD_PTR arg) {
  // The conversion letter is the last character of the picture; flags, width and precision come
  // before it. No picture means a string insert.
  char type = pic.empty() ? 's' : pic.back();
  if (type == 's' || type == 'S') {
    // For both s and S the argument is a pointer to NUL-terminated UTF-16 text. A null pointer
    // prints as "(null)" instead of being read.
    const auto *s = reinterpret_cast<const char16_t *>(arg);
    std::u16string v = s ? std::u16string(s) : std::u16string(u"(null)");
    // Width and precision apply to the text.
    std::string layout = pic.empty() ? "" : pic.substr(0, pic.size() - 1);
    // Without a layout the text goes out whole, whatever its length; only the other branches of
    // this function are bound by the fixed buffer below.
    if (layout.empty()) return v;
    // Worked example: "-10.3s" leaves the layout "-10.3". The minus selects left alignment and is
    // removed, width is 10 and precision 3, so "abcdef" becomes "abc" followed by seven spaces.
    bool left = !layout.empty() && layout[0] == '-';
    if (left) layout.erase(0, 1);
    size_t dot = layout.find('.');
    // Without a dot, find gives npos and substr takes the whole layout. An empty width, as in
    // ".3", reads as 0 and adds no padding.
    size_t width = static_cast<size_t>(atoi(layout.substr(0, dot).c_str()));
    if (dot != std::string::npos) {
      size_t prec = static_cast<size_t>(atoi(layout.substr(dot + 1).c_str()));
      // Precision is applied before padding, so the width is measured on the text already cut.
      if (v.size() > prec) v.resize(prec);
    }
    // Width is a minimum: longer text is never shortened here, and the test also keeps the
    // unsigned subtraction below from wrapping.
    if (v.size() < width) {
      std::u16string pad(width - v.size(), u' ');
      v = left ? v + pad : pad + v;
    }
    return v;
  }
  std::string fmt = "%" + pic;
  // snprintf limits the output to this buffer, so a numeric insert is cut at 127 characters.
  char buf[128];
  // Integer conversions take the full pointer-sized argument.
  if (type == 'd' || type == 'i' || type == 'u' || type == 'x' || type == 'X' || type == 'o' ||
      type == 'c') {
    std::string f2 = fmt;
    // Without a size letter only the low 32 bits of the argument are printed: 0xFFFFFFFF gives -1
    // with "d" and ffffffff with "x".
    if (pic.find('l') == std::string::npos && pic.find('I') == std::string::npos) {
      if (type == 'c') {
        // A character is taken directly as one UTF-16 unit, because going through the char buffer
        // would lose values above one byte. Width is not applied to it.
        char16_t c = static_cast<char16_t>(arg);
        return std::u16string(1, c);
      }
      snprintf(buf, sizeof buf, f2.c_str(), static_cast<unsigned>(arg));
    } else {
      // "I64"/"l" forms: strip the size letters, print 64 bits.
      std::string clean = "%";
      for (char c : pic)
        if (c != 'l' && c != 'I' && c != '6' && c != '4') clean.push_back(c);
      // The length modifier must stand directly before the conversion letter. "I64x" has been
      // reduced to "%x" and becomes "%llx"; "08lX" becomes "%08llX".
      clean.insert(clean.size() - 1, "ll");
      snprintf(buf, sizeof buf, clean.c_str(), static_cast<unsigned long long>(arg));
    }
    return qv::Widen(buf);
  }
  return {};  // other pictures (floating point) take no arguments here
}

}  // namespace

namespace qv {
// Never returns null. The code is matched as given, without the HRESULT fallback of
// FormatMessageW: 0x80070005 gives an empty string here, while FormatMessageW finds the text of
// code 5.
const char16_t *SystemMessageText(DWORD code) {
  const char16_t *t = Lookup(code);
  return t ? t : u"";
}
}  // namespace qv

// Works in three steps: choose the pattern, expand it into a local string, then deliver it. Output
// is written only after the whole expansion has succeeded, so a bad insert leaves the buffer
// untouched. Failures return 0 with the last error set; a pattern that expands to nothing also
// returns 0 but sets no error. The language id is ignored.
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD, LPWSTR buffer, DWORD size,
                     va_list *args) {
  const char16_t *pattern = nullptr;
  // The string source wins when both source flags are set, and messageId is then not used.
  if (flags & FORMAT_MESSAGE_FROM_STRING) {
    pattern = static_cast<const char16_t *>(source);
  } else if (flags & FORMAT_MESSAGE_FROM_SYSTEM) {
    // Some table texts contain %1, for example code 193. They need an argument or
    // FORMAT_MESSAGE_IGNORE_INSERTS, otherwise the call fails once the insert is reached.
    pattern = Lookup(messageId);
    // A Win32 code in HRESULT form finds the Win32 text.
    if (!pattern && HRESULT_FACILITY(static_cast<HRESULT>(messageId)) == FACILITY_WIN32)
      pattern = Lookup(HRESULT_CODE(static_cast<HRESULT>(messageId)));
  }
  if (!pattern) {
    // With a string source the only way to get here is a null source, hence the parameter error.
    // In the other cases no text was found for the code, or no supported source was requested.
    SetLastError((flags & FORMAT_MESSAGE_FROM_STRING) ? ERROR_INVALID_PARAMETER
                                                      : ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  const bool ignore = flags & FORMAT_MESSAGE_IGNORE_INSERTS;
  const bool array = flags & FORMAT_MESSAGE_ARGUMENT_ARRAY;
  // Used only as a yes or no: any nonzero low byte turns the hard line breaks of the pattern into
  // spaces.
  const DWORD maxWidth = flags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
  std::u16string out;
  // va_list arguments are read in order of first use; remember them by number.
  std::vector<DWORD_PTR> seen;
  // Fetches insert n, counted from 1. An array can be indexed directly, but a va_list only moves
  // forward, so everything up to n is pulled and kept: if %3 comes first, three values are read,
  // and a later %1 is served from the vector. Every value is read as a DWORD_PTR. A null args is
  // an error only when an insert is actually met.
  auto argN = [&](int n, bool &ok) -> DWORD_PTR {
    ok = true;
    if (!args) {
      ok = false;
      return 0;
    }
    if (array) return reinterpret_cast<const DWORD_PTR *>(args)[n - 1];
    while (static_cast<int>(seen.size()) < n) seen.push_back(va_arg(*args, DWORD_PTR));
    return seen[static_cast<size_t>(n - 1)];
  };
  // Each pass leaves p on the last character it consumed; the loop increment then moves to the
  // next one.
  for (const char16_t *p = pattern; *p; ++p) {
    if (*p != u'%') {
      if (maxWidth && (*p == u'\r' || *p == u'\n')) {
        // Hard line breaks in the text become spaces when a width is given.
        if (*p == u'\r' && p[1] == u'\n') ++p;
        // A CRLF pair counts as one break and gives one space. The line end that closes a system
        // text therefore becomes a trailing space.
        out.push_back(u' ');
        continue;
      }
      out.push_back(*p);
      continue;
    }
    char16_t c = p[1];
    // A lone % at the end of the pattern is dropped. This must be tested before p advances, or the
    // loop would step over the terminator.
    if (c == 0) break;
    if (ignore) {
      // Inserts stay as they are.
      out.push_back(u'%');
      // p still stands on the %, so the following character is handled by the next pass: "%1"
      // comes out unchanged and args is not read.
      continue;
    }
    ++p;
    if (c >= u'1' && c <= u'9') {
      int n = c - u'0';
      // At most two digits belong to the number: "%12" is insert 12, and "%123" is insert 12
      // followed by the character 3. The first digit is never 0, so n is at least 1 and n - 1 is a
      // valid index.
      if (p[1] >= u'0' && p[1] <= u'9') n = n * 10 + (*++p - u'0');
      std::string pic;
      if (p[1] == u'!') {
        const char16_t *q = p + 2;
        while (*q && *q != u'!') pic.push_back(static_cast<char>(*q++));
        // p moves only if a closing ! exists. "%1!08lX!" yields the picture "08lX"; in "%1!d" the
        // picture is discarded, the insert is formatted as a string, and "!d" follows as ordinary
        // text.
        if (*q == u'!')
          p = q;
        else
          pic.clear();
      }
      bool ok;
      DWORD_PTR a = argN(n, ok);
      if (!ok) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      // The formatted argument is appended as is and not scanned again, so a % inside an argument
      // has no special meaning.
      out += FormatArg(pic, a);
    } else if (c == u'0') {
      break;  // end of text, no line break
    } else if (c == u'n') {
      // Escaped breaks do not pass through the width test above, so %n remains a CRLF even when
      // hard breaks turn into spaces.
      out += u"\r\n";
    } else if (c == u'r') {
      out.push_back(u'\r');
    } else if (c == u't') {
      out.push_back(u'\t');
    } else if (c == u'b') {
      out.push_back(u' ');
    } else {
      out.push_back(c);  // %%, %. %! and others give the character
    }
  }
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    // In this mode buffer is really the address of a pointer that receives the new block, so it is
    // required even though no text is written to it directly.
    if (!buffer) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // Here size is a minimum in characters, not a limit. A 5-character result needs 6 with its
    // NUL: size 0 allocates 6, size 64 allocates 64.
    size_t n = out.size() + 1 > size ? out.size() + 1 : size;
    auto *mem = static_cast<char16_t *>(LocalAlloc(LPTR, n * sizeof(char16_t)));
    if (!mem) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    // No terminator is written, because LPTR memory starts zeroed and the block has at least one
    // character more than the text.
    std::copy(out.begin(), out.end(), mem);
    *reinterpret_cast<LPWSTR *>(buffer) = mem;
    return static_cast<DWORD>(out.size());
  }
  // size counts the NUL, so 5 characters need a size of 6. Text that does not fit is not
  // truncated; nothing is written.
  if (!buffer || out.size() + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(out.begin(), out.end(), buffer);
  buffer[out.size()] = 0;
  return static_cast<DWORD>(out.size());
}
