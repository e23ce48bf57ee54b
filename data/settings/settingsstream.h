// What the settings readers and writers of this folder share: count pairs, blocks and
// values that read as 0 once the stream has failed.
#pragma once

#include "storage/binstream.h"

namespace SettingsStream {

double GetDouble(ZEL::BinIStream &in);
BYTE GetByte(ZEL::BinIStream &in);

// The count of a (n, -n) pair; XZEL 0xA0048203 when the two do not cancel. A stream too
// short for the pair answers 0 (the stream's state tells). Callers add elements as they
// arrive, so that a count never reserves room the stream does not hold.
DWORD ReadCount(ZEL::BinIStream &in);
void WriteCount(ZEL::BinOStream &out, DWORD n);

// A u32 length and the bytes it counts. The reader positions the stream at the block's end
// when done, skipping what newer writers added; the writer patches the length.
class BlockReader {
 public:
  explicit BlockReader(ZEL::BinIStream &in);
  // Moves to the block's end unless the stream has failed.
  void Finish();

 private:
  ZEL::BinIStream &m_in;
  std::streamoff m_end = -1;
};

class BlockWriter {
 public:
  explicit BlockWriter(ZEL::BinOStream &out);
  // Patches the length; false when the stream failed.
  bool Finish();

 private:
  ZEL::BinOStream &m_out;
  std::streamoff m_lengthAt;
};

}  // namespace SettingsStream
