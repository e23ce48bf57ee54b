/*
 * Reads and writes the count pairs and length-prefixed blocks of settings streams. ReadCount and
 * BlockReader take in what WriteCount and BlockWriter put out, so both sides must change together.
 */
#include "data/settings/settingsstream.h"

#include "data/settings/displayinfo.h"
#include "utility/xzel.h"

namespace SettingsStream {

double GetDouble(ZEL::BinIStream &in) {
  double v = 0;
  if (in.ReadDouble(&v) != S_OK) v = 0;
  return v;
}

BYTE GetByte(ZEL::BinIStream &in) {
  const int b = in.GetByte();
  return b < 0 ? 0 : BYTE(b);
}

DWORD ReadCount(ZEL::BinIStream &in) {
  const DWORD n = in.GetLong();
  const DWORD check = in.GetLong();
  if (!in.Good()) return 0;
  // The sum wraps at 32 bits: 3 and 0xFFFFFFFD add up to 0.
  if (DWORD(n + check) != 0) throw XZEL(kErrSettingsBadCount);
  return n;
}

void WriteCount(ZEL::BinOStream &out, DWORD n) {
  out.PutLong(n);
  out.PutLong(DWORD(0u - n));
}

BlockReader::BlockReader(ZEL::BinIStream &in) : m_in(in) {
  const DWORD length = in.GetLong();
  if (!in.Good()) return;
  const std::streamoff start = in.Tell();
  if (start >= 0) m_end = start + std::streamoff(length);
}

void BlockReader::Finish() {
  if (m_end >= 0 && m_in.Good()) m_in.SeekIn(m_end, std::ios_base::beg);
}

BlockWriter::BlockWriter(ZEL::BinOStream &out) : m_out(out), m_lengthAt(out.Tell()) {
  out.PutLong(0);
}

bool BlockWriter::Finish() {
  const std::streamoff end = m_out.Tell();
  if (!m_out.Good() || m_lengthAt < 0 || end < m_lengthAt + 4) return false;
  m_out.SeekTo(m_lengthAt);
  // The length leaves out its own four bytes, since BlockReader counts from behind them. Seeking
  // back to the end afterwards lets later writes follow the block.
  m_out.PutLong(DWORD(end - m_lengthAt - 4));
  m_out.SeekTo(end);
  return m_out.Good();
}

}  // namespace SettingsStream
