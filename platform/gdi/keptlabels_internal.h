// Opaque texts kept with their pixels, for text drawn again (a view's labels every frame).
// Internal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/internal.h"

namespace qv::gdi {

// One text as its key (the font, the text, its advances, its colours, the surface's kind)
// lays it out and paints it over its opaque box.
struct KeptLabel {
  // The layout, which depends on the key alone.
  TEXTMETRICW tm{};
  std::vector<int> adv;  // device advances
  int total = 0;         // their sum
  // The opaque box painted: background and coverage together, row by row, with the box
  // relative to the start of the baseline. Drawn: the text is drawn in full each time, its
  // coverage reaching outside that box (where the pixels depend on what is under them) or the
  // box too large to keep.
  enum class Pixels : uint8_t { None, Kept, Drawn };
  Pixels pixels = Pixels::None;
  RECT box{0, 0, 0, 0};
  std::vector<uint32_t> px;

  // Kept by KeptLabels.
  std::string key;
  size_t hash = 0;
  size_t counted = 0;  // bytes of pixels accounted for
  int older = -1, newer = -1;
};

// A bounded cache of KeptLabel by key, for one thread: at most `entries` of them holding at
// most `bytes` of pixels; when full, the label drawn least recently goes. Once full, a new
// label reuses the storage of the one it replaces. A key gets an entry when it comes again
// soon after its first sight, which only notes its hash: labels drawn once (a scale at a new
// zoom) cost no entry and evict none.
class KeptLabels {
 public:
  KeptLabels(size_t entries, size_t bytes);
  // Key's entry; else a new one, its layout and pixels empty, when key was seen lately (among
  // the last `entries / 2` to `entries` keys noted); else none, key noted as seen. hash is the
  // caller's, any function of key alone.
  KeptLabel *Admit(const std::string &key, size_t hash);
  // To call after e's pixels changed: labels drawn least recently give up theirs to keep the
  // bound (e's own too when they alone exceed it: then false).
  bool Account(KeptLabel &e);
  size_t size() const { return used_; }
  size_t bytes() const { return bytes_; }

 private:
  size_t Slot(size_t hash, const std::string &key) const;  // index_ position (key or free)
  KeptLabel *Find(const std::string &key, size_t hash);
  KeptLabel &Put(const std::string &key, size_t hash);  // key not there
  // Whether hash was noted in either generation; notes it in the newer when not.
  bool SeenBefore(size_t hash);
  void Unlink(int i);
  void PushNewest(int i);
  void Forget(int i);  // out of the index and the order, its pixels released
  static size_t Bytes(const KeptLabel &e) { return e.px.capacity() * sizeof(uint32_t); }

  size_t maxEntries_, maxBytes_;
  std::vector<KeptLabel> slots_;
  std::vector<int> index_;  // open addressing by hash: slot + 1, 0 for none
  std::vector<int> free_;
  size_t used_ = 0, bytes_ = 0;
  int newest_ = -1, oldest_ = -1;
  // Hashes of keys seen without an entry, in two generations of open addressing (0 for
  // none): when the newer holds seenPerGeneration_, the older is cleared and becomes newer.
  std::vector<size_t> seen_[2];
  size_t seenPerGeneration_, seenInNewer_ = 0;
  int newer_ = 0;
};

// Whether the calling thread's opaque texts are kept and copied when drawn again (the default)
// or drawn in full each time; for tests, which compare the two.
void KeepLabelPixels(bool on);

}  // namespace qv::gdi
