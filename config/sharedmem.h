// A named block of shared memory holding one text, private to the account: the first
// process to make a name creates the block and writes its text; later openers read the
// text the creator wrote. The creator's destruction removes the name.
#pragma once

#include <cstddef>
#include <string>

#include "utility/text/zelstring.h"

namespace ZEL {

class NamedSharedMem {
 public:
  // size is the block's size in bytes (at least room for the terminator); initialText may
  // be null. Names are made of letters, digits, "_" and "-" (others become "_"). A block
  // that cannot be made or opened leaves IsValid false and the text empty.
  NamedSharedMem(const String &name, size_t size, const WCHAR *initialText);
  ~NamedSharedMem();
  NamedSharedMem(const NamedSharedMem &) = delete;
  NamedSharedMem &operator=(const NamedSharedMem &) = delete;

  bool IsValid() const { return m_base != nullptr; }
  // True when this object created the block (no other process held the name).
  bool Created() const { return m_created; }
  // The text in the block, read up to its terminator or the block's end.
  String Text() const;

  // The name in the system's form ("/" + the account id + "-" + the cleaned name).
  static std::string SystemName(const String &name);

 private:
  std::string m_name;
  void *m_base = nullptr;
  size_t m_size = 0;
  bool m_created = false;
};

}  // namespace ZEL
