// The bounded cache of labels kept with their pixels.
#include <algorithm>

#include "platform/gdi/keptlabels_internal.h"

namespace qv::gdi {

// Looks labels up by key: Admit asks Find, which makes a found entry the newest, and otherwise
// SeenBefore, so Put makes an entry once the hash has been noted. Entries live in slots_ and are
// named by slot number in both the hash index and a list linked from oldest to newest. The caller
// fills in the pixels and then calls Account, which updates the byte total and evicts from the
// oldest end. slots_ never grows past its reservation, so pointers stay valid, though an evicted
// slot can come to hold another key.
KeptLabels::KeptLabels(size_t entries, size_t bytes)
    : maxEntries_(std::max<size_t>(entries, 1)), maxBytes_(bytes) {
  size_t n = 16;
  while (n < 2 * maxEntries_) n *= 2;
  index_.assign(n, 0);
  // Reserved whole: entries handed out keep their address while others come and go.
  slots_.reserve(maxEntries_);
  free_.reserve(maxEntries_);
  seenPerGeneration_ = std::max<size_t>(maxEntries_ / 2, 1);
  size_t m = 16;
  while (m < 2 * seenPerGeneration_) m *= 2;
  seen_[0].assign(m, 0);
  seen_[1].assign(m, 0);
}

bool KeptLabels::SeenBefore(size_t hash) {
  if (!hash) hash = 1;  // 0 marks a free place
  const size_t mask = seen_[0].size() - 1;
  for (const std::vector<size_t> &g : seen_)
    for (size_t i = hash & mask; g[i]; i = (i + 1) & mask)
      if (g[i] == hash) return true;
  // The flip turns the older generation into the newer and clears it, so the hashes of the
  // generation just filled survive. With 10 entries a generation takes 5 hashes in 16 places, so a
  // probe meets a free place and ends.
  if (seenInNewer_ == seenPerGeneration_) {
    newer_ ^= 1;
    std::fill(seen_[newer_].begin(), seen_[newer_].end(), 0);
    seenInNewer_ = 0;
  }
  std::vector<size_t> &g = seen_[newer_];
  size_t i = hash & mask;
  while (g[i]) i = (i + 1) & mask;
  g[i] = hash;
  ++seenInNewer_;
  return false;
}

KeptLabel *KeptLabels::Admit(const std::string &key, size_t hash) {
  if (KeptLabel *e = Find(key, hash)) return e;
  return SeenBefore(hash) ? &Put(key, hash) : nullptr;
}

size_t KeptLabels::Slot(size_t hash, const std::string &key) const {
  const size_t mask = index_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const int s = index_[i];
    if (!s) return i;
    const KeptLabel &e = slots_[size_t(s - 1)];
    if (e.hash == hash && e.key == key) return i;
  }
}

KeptLabel *KeptLabels::Find(const std::string &key, size_t hash) {
  const int s = index_[Slot(hash, key)];
  if (!s) return nullptr;
  if (s - 1 != newest_) {
    Unlink(s - 1);
    PushNewest(s - 1);
  }
  return &slots_[size_t(s - 1)];
}

void KeptLabels::Unlink(int i) {
  KeptLabel &e = slots_[size_t(i)];
  if (e.older >= 0)
    slots_[size_t(e.older)].newer = e.newer;
  else
    oldest_ = e.newer;
  if (e.newer >= 0)
    slots_[size_t(e.newer)].older = e.older;
  else
    newest_ = e.older;
  e.older = e.newer = -1;
}

void KeptLabels::PushNewest(int i) {
  KeptLabel &e = slots_[size_t(i)];
  e.older = newest_;
  e.newer = -1;
  if (newest_ >= 0) slots_[size_t(newest_)].newer = i;
  newest_ = i;
  if (oldest_ < 0) oldest_ = i;
}

void KeptLabels::Forget(int i) {
  KeptLabel &e = slots_[size_t(i)];
  // Out of the index, moving later entries of the probe sequence back so none is cut off.
  const size_t mask = index_.size() - 1;
  size_t hole = Slot(e.hash, e.key);
  index_[hole] = 0;
  // With 16 places, hole 14 and j 1, an entry whose home is 15 or 0 stays, while one whose home is
  // 14 moves: its search would stop at the hole.
  for (size_t j = (hole + 1) & mask; index_[j]; j = (j + 1) & mask) {
    const size_t home = slots_[size_t(index_[j] - 1)].hash & mask;
    // The entry at j may move to the hole unless its home lies cyclically in (hole, j].
    const bool stays = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
    if (stays) continue;
    index_[hole] = index_[j];
    index_[j] = 0;
    hole = j;
  }
  Unlink(i);
  --used_;
}

KeptLabel &KeptLabels::Put(const std::string &key, size_t hash) {
  int i;
  if (!free_.empty()) {
    i = free_.back();
    free_.pop_back();
  } else if (slots_.size() < maxEntries_) {
    i = int(slots_.size());
    slots_.emplace_back();
  } else {
    // The old label's bytes stay in counted and bytes_ until Account replaces them with the new
    // figure.
    i = oldest_;
    Forget(i);  // its storage serves the new label
  }
  KeptLabel &e = slots_[size_t(i)];
  e.key = key;
  e.hash = hash;
  e.pixels = KeptLabel::Pixels::None;
  e.box = RECT{0, 0, 0, 0};  // its pixels, kept for their storage, are painted over
  e.adv.clear();
  e.total = 0;
  e.tm = TEXTMETRICW{};
  index_[Slot(e.hash, e.key)] = i + 1;
  PushNewest(i);
  ++used_;
  return e;
}

bool KeptLabels::Account(KeptLabel &e) {
  // Pointer arithmetic, so e must be an element of slots_, as Admit returns.
  const int self = int(&e - slots_.data());
  bytes_ = bytes_ - e.counted + Bytes(e);
  e.counted = Bytes(e);
  // The label being accounted for is not evicted by this loop; if it is too big by itself, it
  // loses its pixels below but keeps its entry.
  while (bytes_ > maxBytes_ && oldest_ >= 0 && oldest_ != self) {
    const int i = oldest_;
    KeptLabel &old = slots_[size_t(i)];
    Forget(i);
    bytes_ -= old.counted;
    old.counted = 0;
    // Swapping with an empty vector gives up the capacity, which is what Bytes counts; clear()
    // would keep it.
    std::vector<uint32_t>().swap(old.px);
    free_.push_back(i);
  }
  if (bytes_ <= maxBytes_) return true;
  bytes_ -= e.counted;
  e.counted = 0;
  std::vector<uint32_t>().swap(e.px);
  return false;
}

}  // namespace qv::gdi
