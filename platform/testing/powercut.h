// Lock bytes over a simulated disk that can lose power. Writes reach the disk's cache at once
// (reads see them) and become durable only at Flush. At a power cut the writes and size
// changes sent since the last Flush reach the disk as a seeded random subset, in any order,
// each whole, dropped, or cut at a 512-byte boundary of the file; what is sent after the
// cut never reaches the disk.
//
// One PowerSupply drives every device of a test, so a cut falls at the same moment on all
// of them. Single-threaded: the objects are not locked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "platform/com/objidl_storage.h"
#include "platform/com/refcount.h"
#include "platform/testing/storage_tree.h"

namespace qv::testing {

// Counts the events of the devices (writes, size changes, flushes, folder changes) from 1
// and cuts the power before event cutAt (0: never).
class PowerSupply {
 public:
  explicit PowerSupply(uint64_t cutAt = 0) : m_cutAt(cutAt) {}
  // Called by a device before an event: true while the power is on, so that the event
  // counts for the disk.
  bool Event(bool flush = false);
  bool On() const { return m_on; }
  uint64_t Events() const { return m_events; }
  // The numbers of the flush events seen with the power on.
  const std::vector<uint64_t> &Flushes() const { return m_flushes; }

 private:
  uint64_t m_cutAt;
  uint64_t m_events = 0;
  bool m_on = true;
  std::vector<uint64_t> m_flushes;
};

// The sector size the disk writes atomically.
inline constexpr uint64_t kPowerCutSector = 512;

class PowerCutLockBytes final : public HeapObject<ILockBytes> {
 public:
  // A disk holding durable; power may be shared with other devices.
  explicit PowerCutLockBytes(std::shared_ptr<PowerSupply> power, std::vector<uint8_t> durable = {});

  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
  STDMETHODIMP ReadAt(ULARGE_INTEGER off, void *pv, ULONG cb, ULONG *got) override;
  STDMETHODIMP WriteAt(ULARGE_INTEGER off, const void *pv, ULONG cb, ULONG *put) override;
  STDMETHODIMP Flush() override;
  STDMETHODIMP SetSize(ULARGE_INTEGER cb) override;
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Stat(STATSTG *st, DWORD flags) override;

  // What reads see (the cache).
  const std::vector<uint8_t> &Current() const { return m_current; }
  const std::vector<uint8_t> &Durable() const { return m_durable; }
  size_t PendingCount() const { return m_pending.size(); }
  size_t PendingWrites() const;
  // Flushes that do nothing, counted from 1 on this device: a missing barrier for tests that
  // show the simulation finds one (0: every flush works).
  void SetIgnoredFlush(int number) { m_ignoredFlush = number; }
  // The disk after the power went: the durable image and a random subset of the pending
  // changes drawn from seed. The same seed gives the same image.
  std::vector<uint8_t> Recover(uint64_t seed) const;

 private:
  struct Change {
    uint64_t offset;
    std::vector<uint8_t> bytes;  // empty with resize: a size change to offset
    bool resize;
  };
  std::shared_ptr<PowerSupply> m_power;
  std::vector<uint8_t> m_current;
  std::vector<uint8_t> m_durable;
  std::vector<Change> m_pending;
  int m_flushes = 0;
  int m_ignoredFlush = 0;
};

// A session over a disk: opens its file on the lock bytes, changes it and commits.
using PowerCutSession = std::function<void(ILockBytes *lockBytes)>;

// A session's run without a cut: the disk before and after, and the moments of its events.
struct PowerCutRun {
  std::vector<uint8_t> before, after;
  uint64_t events = 0;
  std::vector<uint64_t> flushes;
  size_t unflushed = 0;  // writes the session left pending (size changes aside)
};
PowerCutRun RunWithoutCut(const std::vector<uint8_t> &before, const PowerCutSession &session);
// The disk after the session of run with the power cut before event cutAt, drawn with seed;
// flush number ignoredFlush of the session does nothing (0: none).
std::vector<uint8_t> RunWithCut(const PowerCutRun &run, const PowerCutSession &session,
                                uint64_t cutAt, uint64_t seed, int ignoredFlush = 0);
// The moment of cut number k of a run: before and after each flush first, then after the
// last event, then moments drawn from rng.
uint64_t CutMoment(const PowerCutRun &run, int k, std::mt19937_64 &rng);

// The tree a disk image opens with: nullopt, with the error in *hr, when it does not open.
using PowerCutReader = std::function<std::optional<Tree>(const std::vector<uint8_t> &, HRESULT *)>;
struct PowerCutTally {
  int cuts = 0, sawOld = 0, sawNew = 0, sawBetween = 0;
};
// Cuts the session of run cuts times (moments from CutMoment, image k drawn with seed + k) and
// expects each image to open with S_OK holding exactly the tree before or after it, or one
// of the states between (the images of commits the session made before its last); a
// failure names the moment and the seed.
void ExpectOldOrNew(const PowerCutRun &run, const PowerCutSession &session,
                    const PowerCutReader &read, int cuts, uint64_t seed, PowerCutTally *tally,
                    const std::vector<std::vector<uint8_t>> &between = {});

// How many cuts a power-cut test runs: QV_POWERCUT_CUTS when set (the long run outside CI),
// otherwise ciDefault.
int PowerCutCount(int ciDefault);

}  // namespace qv::testing
