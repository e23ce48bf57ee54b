/*
 * Fills numbered placeholders in a format text with arguments streamed in one by one. ParseFormat
 * runs once, in the constructor, and notes where the placeholders stand. The arguments collect
 * back to back in m_args, and NextArg notes which stretch belongs to which placeholder. If there
 * are placeholders, the target gets nothing until the last expected argument is closed or Complete
 * is called; then WriteResult puts out literals and stretches in format order.
 */
#include "utility/text/formatstream.h"

#include <algorithm>
#include <climits>

namespace ZEL {

OFormatStream::OFormatStream(WOStream &target, const String &format)
    : OFormatStream(target.rdbuf(), format) {}

OFormatStream::OFormatStream(WStreamBuf *target, const String &format)
    : WOStream(target), m_format(format) {
  // m_scan, m_end and the placeholders point into m_format, so it must not change while the stream
  // lives.
  m_scan = m_format.c_str();
  m_end = m_scan + m_format.length();
  InitArgIndex();
  ParseFormat(target);
}

OFormatStream::~OFormatStream() = default;

void OFormatStream::InitArgIndex() {
  for (int &i : m_argIndex) i = -1;
}

void OFormatStream::ParseFormat(WStreamBuf *target) {
  const WCHAR *p = m_scan;
  // Set when "%%" has been seen since the last accepted placeholder, so literals without it can be
  // written in one piece.
  bool pending = false;
  while (p < m_end) {
    if (*p != u'%') {
      ++p;
      continue;
    }
    if (p + 1 < m_end && p[1] == u'%') {
      pending = true;
      p += 2;
      continue;
    }
    // A decimal number as wcstol reads it: leading white space and a sign allowed.
    const WCHAR *q = p + 1;
    while (q < m_end && IsWideSpace(*q)) ++q;
    bool negative = false;
    if (q < m_end && (*q == u'+' || *q == u'-')) negative = *q++ == u'-';
    const WCHAR *digits = q;
    long long value = 0;
    while (q < m_end && *q >= u'0' && *q <= u'9') {
      if (value <= LONG_MAX) value = value * 10 + (*q - u'0');
      ++q;
    }
    if (q == digits || value == 0) {
      ++p;  // a plain percent sign
      continue;
    }
    // A backslash ends the number and is swallowed, so a digit can follow: "%1\5" is argument 1
    // and then the text 5.
    if (q < m_end && *q == u'\\') ++q;
    // Numbers out of 1..20, and placeholders beyond the twentieth, stay as text and are not
    // waited for.
    if (!negative && value <= kMaxPlaceholders && m_placeholderCount < kMaxPlaceholders) {
      int number = static_cast<int>(value);
      m_placeholders[m_placeholderCount] = {p, q, 0, 0, pending};
      // When a number occurs twice, the later placeholder gets the text and the earlier one stays
      // empty.
      m_argIndex[number - 1] = m_placeholderCount;
      ++m_placeholderCount;
      pending = false;
      // The highest number counts, so "%1 %3" still takes three arguments and drops the second.
      m_argCount = std::max(m_argCount, number);
    }
    p = q;
  }
  if (m_placeholderCount == 0) {
    // Without placeholders the format goes out at once and unchanged, "%%" included.
    if (target && m_end > m_scan) target->sputn(m_scan, m_end - m_scan);
  } else {
    m_reduceAfter = pending;
  }
}

// write is unformatted output, so a pending setw does not pad a string.
OFormatStream &OFormatStream::AddArg(const String &value) {
  m_args.write(value.c_str(), static_cast<std::streamsize>(wcslen(value.c_str())));
  NextArg();
  return *this;
}

// For "%2-%1" given "ab" and "c", argument 1 has offset 0 and length 2, argument 2 has offset 2
// and length 1, and the result is "c-ab". Arguments beyond the last are ignored.
void OFormatStream::NextArg() {
  if (m_current >= m_argCount) return;
  ULONG p = m_args.rdbuf()->PutPosition();
  if (m_argIndex[m_current] >= 0) {
    Placeholder &slot = m_placeholders[m_argIndex[m_current]];
    slot.offset = m_argStart;
    slot.length = p - std::min(p, m_argStart);
  }
  ++m_current;
  if (m_current < kMaxPlaceholders && m_argIndex[m_current] >= 0)
    m_placeholders[m_argIndex[m_current]].offset = p;
  if (m_current == m_argCount) WriteResult();
  m_argStart = p;
}

void OFormatStream::Complete() {
  if (m_current >= m_argCount) return;
  ULONG p = m_args.rdbuf()->PutPosition();
  for (int a = m_current; a < m_argCount; ++a) {
    if (m_argIndex[a] < 0) continue;
    Placeholder &slot = m_placeholders[m_argIndex[a]];
    // Text in the argument stream that NextArg has not closed is left out.
    slot.offset = p;
    slot.length = 0;
  }
  m_current = m_argCount;
  WriteResult();
  m_argStart = p;
}

void OFormatStream::WriteLiteral(const WCHAR *from, const WCHAR *to, bool reduce) {
  WStreamBuf *out = rdbuf();
  if (!out || from >= to) return;
  if (!reduce) {
    out->sputn(from, to - from);
    return;
  }
  const WCHAR *run = from;
  for (const WCHAR *p = from; p < to; ++p) {
    if (*p == u'%' && p + 1 < to && p[1] == u'%') {
      out->sputn(run, p + 1 - run);  // up to and including the first percent sign
      ++p;
      run = p + 1;
    }
  }
  if (run < to) out->sputn(run, to - run);
}

void OFormatStream::WriteResult() {
  WStreamBuf *out = rdbuf();
  if (!out) return;
  const WCHAR *args = m_args.rdbuf()->Data();
  ULONG written = m_args.rdbuf()->PutPosition();
  const WCHAR *literal = m_scan;
  for (int i = 0; i < m_placeholderCount; ++i) {
    const Placeholder &slot = m_placeholders[i];
    WriteLiteral(literal, slot.percent, slot.reduceBefore);
    if (slot.length && slot.offset < written) {
      ULONG n = std::min(slot.length, written - slot.offset);
      out->sputn(args + slot.offset, n);
    }
    literal = slot.end;
  }
  WriteLiteral(literal, m_end, m_reduceAfter);
}

void OFormatStream::WriteNul() { m_args << std::ends; }

void OFormatStream::Reset() {
  m_current = 0;
  m_argStart = 0;
  for (int i = 0; i < m_placeholderCount; ++i)
    m_placeholders[i].offset = m_placeholders[i].length = 0;
  m_args.rdbuf()->Clear();
  m_args.clear();
  // The next result overwrites the old one from the start of the target.
  if (WStreamBuf *out = rdbuf()) out->pubseekpos(0, std::ios_base::out);
}

// StringStreamBuf is the first base and so exists before OFormatStream, whose constructor may
// already write to it.
OFormatStringStream::OFormatStringStream(const String &format)
    : StringStreamBuf(), OFormatStream(static_cast<StringStreamBuf *>(this), format) {}

OFormatStringStream::~OFormatStringStream() = default;

String OFormatStringStream::str() {
  Complete();
  return StringStreamBuf::str();
}

}  // namespace ZEL
