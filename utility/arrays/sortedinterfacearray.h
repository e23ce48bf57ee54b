// An interface array kept in the order of a less-than comparator. Elements that the order puts
// neither side of each other form an equal range, kept in the order they were added; lookups
// search that range by binary search and match inside it with an equality comparator.
//
// Less and Equal are stateless function objects: bool operator()(I *a, I *b) const. The array
// holds one reference on each element. Threads: not locked; its owner guards it.
#pragma once

#include "utility/arrays/arrays.h"

template <class I, class Less, class Equal>
class SortedInterfaceArray : public InterfaceArray<I> {
 public:
  static constexpr ULONG kNotFound = 0xFFFFFFFF;

  explicit SortedInterfaceArray(ULONG capacity = 0) : InterfaceArray<I>(capacity) {}

  // First index whose element is not before p.
  ULONG LowerBound(I *p) const {
    return Bound(p, [p](I *element) { return Less{}(element, p); });
  }
  // First index whose element p is before: one past p's equal range.
  ULONG UpperBound(I *p) const {
    return Bound(p, [p](I *element) { return !Less{}(p, element); });
  }

  // Puts p after every element equal to it in order and takes a reference; the index it now
  // has, or kNotFound for null. Appends without a search when p is not before the last element.
  ULONG InsertSorted(I *p) {
    if (!p) return kNotFound;
    const ULONG n = this->GetCount();
    const ULONG index = (n == 0 || !Less{}(p, this->GetAt(n - 1))) ? n : UpperBound(p);
    p->AddRef();
    this->InsertAt(index, p);
    return index;
  }

  // Index of the first element of p's equal range that Equal matches, or kNotFound.
  ULONG Find(I *p) const {
    if (!p) return kNotFound;
    const ULONG end = UpperBound(p);
    for (ULONG i = LowerBound(p); i < end; ++i)
      if (Equal{}(this->GetAt(i), p)) return i;
    return kNotFound;
  }
  ULONG FindByName(I *p) const { return Find(p); }

  // Replaces the element Find matches (p gains a reference, the old element is released), or
  // else inserts p after its equal range with a reference; the index p now has, or kNotFound
  // for null.
  ULONG AddByName(I *p) {
    if (!p) return kNotFound;
    const ULONG found = Find(p);
    if (found == kNotFound) return InsertSorted(p);
    p->AddRef();
    I *old = this->GetAt(found);
    this->ElementAt(found) = static_cast<IUnknown *>(p);
    old->Release();
    return found;
  }

 private:
  // The first index at which before(element) turns false; the array is partitioned by it.
  template <class Before>
  ULONG Bound(I *p, Before before) const {
    if (!p) return kNotFound;
    ULONG low = 0;
    ULONG high = this->GetCount();
    while (low < high) {
      const ULONG mid = low + (high - low) / 2;
      if (before(this->GetAt(mid)))
        low = mid + 1;
      else
        high = mid;
    }
    return low;
  }
};
