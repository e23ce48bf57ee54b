/*
 * Turns a data pad's columns and rows into one block of bytes and back, and moves that block to
 * and from an IStream. Saving copies the pad into a SavedPart, lays it out with Writer and then
 * writes the bytes out. Loading gathers the whole stream first, parses it through Reader, and
 * hands the pad its new contents only when the parse has succeeded. The bytes carry no field
 * names, so the writing and reading code must go through the fields in the same order and with the
 * same widths.
 */
#include "analysis/datapad/datapadstream.h"

#include <cstring>

#include "utility/text/zelstring.h"

namespace datapad {

namespace {

class Writer {
 public:
  void U8(BYTE v) { m_bytes.push_back(v); }
  void U16(WORD v) { Raw(&v, 2); }
  void U32(DWORD v) { Raw(&v, 4); }
  void U64(ULONGLONG v) { Raw(&v, 8); }
  void F64(double v) { Raw(&v, 8); }
  // Appends the value's bytes as they lie in memory, so the layout's little-endian order comes
  // from the platform's own.
  void Raw(const void *p, size_t n) {
    const BYTE *b = static_cast<const BYTE *>(p);
    m_bytes.insert(m_bytes.end(), b, b + n);
  }
  std::vector<BYTE> Take() { return std::move(m_bytes); }

 private:
  std::vector<BYTE> m_bytes;
};

// Reads from the bytes; every read checks what is left and a failure names the place.
class Reader {
 public:
  Reader(const BYTE *bytes, size_t size) : m_p(bytes), m_left(size), m_size(size) {}
  // The length is checked before anything is copied, so a failed read moves nothing and leaves out
  // as it was.
  bool Raw(void *out, size_t n, const char *what) {
    if (n > m_left) return Fail(what, "ends early");
    std::memcpy(out, m_p, n);
    m_p += n;
    m_left -= n;
    return true;
  }
  size_t Left() const { return m_left; }
  // Keeps only the first failure, the one nearest the cause. The place is the count of bytes
  // already consumed: with 20 bytes given and 8 left, the text ends "at byte 12". It returns false
  // so that callers can pass the result straight on.
  bool Fail(const char *what, const char *why) {
    if (m_error.empty())
      m_error = std::string(what) + " " + why + " at byte " + std::to_string(m_size - m_left);
    return false;
  }
  const std::string &Error() const { return m_error; }

 private:
  const BYTE *m_p;
  size_t m_left;
  size_t m_size;
  std::string m_error;
};

// Three 4-byte key fields, then the 8-byte start and end: 28 bytes before a row's first cell.
inline constexpr size_t kRowHeaderBytes = 12 + 8 + 8;

bool ReadCell(Reader &in, CellValue &cell) {
  BYTE kind = 0;
  if (!in.Raw(&kind, 1, "a cell's kind")) return false;
  switch (kind) {
    case 0: cell = std::monostate{}; return true;
    case 1: {
      double v;
      if (!in.Raw(&v, 8, "a number cell")) return false;
      cell = v;
      return true;
    }
    case 2: {
      LONG v;
      if (!in.Raw(&v, 4, "an integer cell")) return false;
      cell = v;
      return true;
    }
    case 3: {
      DWORD length = 0;
      if (!in.Raw(&length, 4, "a text cell's length")) return false;
      // Both checks come before the string is allocated, so a bad length costs no memory. The
      // length counts UTF-16 units, not bytes: a length of 5 needs 10 bytes left.
      if (length > kMaxSavedTextLength) return in.Fail("a text cell", "is too long");
      if (size_t(length) * 2 > in.Left()) return in.Fail("a text cell", "ends early");
      std::u16string text(length, u'\0');
      if (!in.Raw(text.data(), size_t(length) * 2, "a text cell")) return false;
      cell = std::move(text);
      return true;
    }
    default: return in.Fail("a cell", "has an unknown kind");
  }
}

}  // namespace

std::vector<BYTE> WriteSavedPart(const SavedPart &part) {
  Writer out;
  out.U32(kSavedPartMagic);
  out.U16(kSavedPartVersion);
  out.U16(0);
  out.U32(DWORD(part.columns.size()));
  for (const DataPadColumnSpec &c : part.columns) {
    out.U32(c.functionId);
    out.U32(DWORD(c.categoryIndex));
    out.U32(DWORD(c.channel));
  }
  out.U32(DWORD(part.rows.size()));
  for (const DataPadRow &row : part.rows) {
    out.U32(row.key.source);
    out.U32(row.key.qualifier);
    out.U32(row.key.extra);
    out.U64(row.start);
    out.U64(row.end);
    for (size_t i = 0; i < part.columns.size(); ++i) {
      const CellValue empty;
      // Each row is written with exactly as many cells as there are columns, because the reader
      // takes the number from the column count. A shorter row is filled up with empty cells, and
      // cells beyond the last column are not saved.
      const CellValue &cell = i < row.cells.size() ? row.cells[i] : empty;
      if (const double *d = std::get_if<double>(&cell)) {
        out.U8(1);
        out.F64(*d);
      } else if (const LONG *v = std::get_if<LONG>(&cell)) {
        out.U8(2);
        out.U32(DWORD(*v));
      } else if (const std::u16string *t = std::get_if<std::u16string>(&cell)) {
        // Longer text is cut to the limit, since ReadCell would refuse the whole part otherwise:
        // of 70000 units the first 65536 are kept.
        const size_t length = std::min<size_t>(t->size(), kMaxSavedTextLength);
        out.U8(3);
        out.U32(DWORD(length));
        out.Raw(t->data(), length * 2);
      } else {
        out.U8(0);
      }
    }
  }
  return out.Take();
}

HRESULT ReadSavedPart(const BYTE *bytes, size_t size, SavedPart &part, SavedPartError *error) {
  Reader in(bytes, size);
  // Everything is parsed into this local, which is moved into part only at the end, so any early
  // return leaves the caller's part alone.
  SavedPart read;
  HRESULT code = kDataPadStreamDamaged;
  // Captures by reference, so it reports the value code has at the time of the call; the
  // newer-version branch changes code first.
  auto fail = [&]() {
    if (error) {
      error->code = code;
      error->text = ZEL::String::FromUtf8(in.Error()).ToStdWString();
    }
    return code;
  };
  DWORD magic = 0, count = 0;
  WORD version = 0, reserved = 0;
  if (!in.Raw(&magic, 4, "the header")) return fail();
  if (magic != kSavedPartMagic) {
    in.Fail("the header", "is not a data pad's");
    return fail();
  }
  if (!in.Raw(&version, 2, "the version") || !in.Raw(&reserved, 2, "the header")) return fail();
  if (version == 0) {
    in.Fail("the version", "is 0");
    return fail();
  }
  if (version > kSavedPartVersion) {
    code = kDataPadStreamNewer;
    in.Fail("the version", "is newer than this program reads");
    return fail();
  }
  if (!in.Raw(&count, 4, "the column count")) return fail();
  // A column takes 12 bytes, so a count of 10 needs 120 bytes left. This must be tested before the
  // resize below, which trusts the count.
  if (count > kMaxSavedColumns || size_t(count) * 12 > in.Left()) {
    in.Fail("the column count", "is more than the stream holds");
    return fail();
  }
  read.columns.resize(count);
  for (DataPadColumnSpec &c : read.columns)
    if (!in.Raw(&c.functionId, 4, "a column") || !in.Raw(&c.categoryIndex, 4, "a column") ||
        !in.Raw(&c.channel, 4, "a column"))
      return fail();
  DWORD rows = 0;
  if (!in.Raw(&rows, 4, "the row count")) return fail();
  // With 3 columns a row takes at least 28 + 3 = 31 bytes, so 10 rows need at least 310 bytes
  // left. This is only a lower bound; the cells' own reads still check their values.
  const size_t rowBytes = kRowHeaderBytes + read.columns.size();  // a cell is at least a byte
  if (rows > DWORD(kMaxDataPadRows) || size_t(rows) * rowBytes > in.Left()) {
    in.Fail("the row count", "is more than the stream holds");
    return fail();
  }
  read.rows.resize(rows);
  for (DataPadRow &row : read.rows) {
    if (!in.Raw(&row.key.source, 4, "a row") || !in.Raw(&row.key.qualifier, 4, "a row") ||
        !in.Raw(&row.key.extra, 4, "a row") || !in.Raw(&row.start, 8, "a row") ||
        !in.Raw(&row.end, 8, "a row"))
      return fail();
    row.cells.resize(read.columns.size());
    for (CellValue &cell : row.cells)
      if (!ReadCell(in, cell)) return fail();
  }
  // Bytes after the last row make the part damaged, so the stream must hold the saved part and
  // nothing else.
  if (in.Left() != 0) {
    in.Fail("the stream", "goes on after the last row");
    return fail();
  }
  part = std::move(read);
  return S_OK;
}

HRESULT SaveDataPad(const DataPad &pad, IStream *stream) {
  if (!stream) return E_POINTER;
  SavedPart part;
  for (size_t i = 0; i < pad.ColumnCount(); ++i) part.columns.push_back(pad.ColumnSpec(i));
  part.rows = pad.Rows();
  const std::vector<BYTE> bytes = WriteSavedPart(part);
  size_t done = 0;
  // A stream may take fewer bytes than offered, so the loop goes on from what was actually
  // written. Chunks of at most 1 GiB keep the size within a ULONG.
  while (done < bytes.size()) {
    const ULONG chunk = ULONG(std::min<size_t>(bytes.size() - done, 1u << 30));
    ULONG written = 0;
    const HRESULT hr = stream->Write(bytes.data() + done, chunk, &written);
    if (FAILED(hr)) return hr;
    // Success with nothing written would otherwise repeat this loop for ever.
    if (written == 0) return STG_E_MEDIUMFULL;
    done += written;
  }
  return S_OK;
}

HRESULT LoadDataPad(DataPad &pad, IStream *stream, SavedPartError *error) {
  if (!stream) return E_POINTER;
  std::vector<BYTE> bytes;
  BYTE buffer[65536];
  for (;;) {
    ULONG got = 0;
    const HRESULT hr = stream->Read(buffer, sizeof buffer, &got);
    if (FAILED(hr)) {
      if (error) {
        error->code = hr;
        error->text = u"the stream cannot be read";
      }
      return hr;
    }
    // Tested before the block is appended, so the buffer never grows past the limit however long
    // the stream is.
    if (bytes.size() + got > kMaxSavedPartBytes) {
      if (error) {
        error->code = kDataPadStreamDamaged;
        error->text = u"the stream is longer than a data pad's";
      }
      return kDataPadStreamDamaged;
    }
    bytes.insert(bytes.end(), buffer, buffer + got);
    // A stream may signal its end by S_FALSE or by success with no bytes. The block is appended
    // first because S_FALSE can come with a last, partly filled buffer.
    if (got == 0 || hr == S_FALSE) break;
  }
  SavedPart part;
  const HRESULT read = ReadSavedPart(bytes.data(), bytes.size(), part, error);
  if (FAILED(read)) return read;
  pad.Assign(part.columns, std::move(part.rows));
  return S_OK;
}

}  // namespace datapad
