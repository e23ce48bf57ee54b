// A resource name: an integer id or a text name.
#pragma once

#include "platform/owl/defs.h"
#include "platform/resources/resources.h"

namespace owl {

class TResId {
 public:
  TResId() : Id(nullptr) {}
  TResId(LPCWSTR name) : Id(name) {}
  TResId(int id) : Id(MAKEINTRESOURCEW(static_cast<UINT_PTR>(id))) {}
  // MAKEINTRESOURCEW leaves an id in the low 16 bits, so TResId(5) is no string; TResId(0) equals
  // the null name.
  bool IsString() const { return Id && !::IS_INTRESOURCE(Id); }
  bool IsNull() const { return !Id; }
  // Meaningful only when IsString() is false; a text name would give its pointer cut to an int.
  int GetInt() const { return static_cast<int>(reinterpret_cast<UINT_PTR>(Id)); }
  LPCWSTR GetPointerRepresentation() const { return Id; }
  operator LPCWSTR() const { return Id; }
  bool operator==(const TResId &r) const;
  bool operator!=(const TResId &r) const { return !(*this == r); }

 private:
  LPCWSTR Id;
};

}  // namespace owl
