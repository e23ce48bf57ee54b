/*
 * Simulates a disk that loses power and checks what a storage session leaves behind. Each write or
 * resize changes the cache and, while the power is on, joins a pending list that a working flush
 * empties; Recover then applies a random part of that list to the durable image. A test first
 * records a run without a cut, whose event numbers CutMoment uses to choose cuts, and
 * ExpectOldOrNew replays the session once for each cut and compares the recovered trees.
 */
#include "platform/testing/powercut.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace qv::testing {

// The event that meets the cut is counted but refused, and later ones are neither counted nor
// accepted. With a cut at 3, events 1 and 2 pass and the count stays at 3. Counting starts at 1,
// so a cut at 0 is not reached.
bool PowerSupply::Event(bool flush) {
  if (!m_on) return false;
  if (++m_events == m_cutAt) {
    m_on = false;
    return false;
  }
  if (flush) m_flushes.push_back(m_events);
  return true;
}

PowerCutLockBytes::PowerCutLockBytes(std::shared_ptr<PowerSupply> power,
                                     std::vector<uint8_t> durable)
    : m_power(std::move(power)), m_current(durable), m_durable(std::move(durable)) {}

STDMETHODIMP PowerCutLockBytes::QueryInterface(REFIID riid, void **ppv) {
  return qv::QueryInterfaceList<ILockBytes>(this, riid, ppv);
}

STDMETHODIMP PowerCutLockBytes::ReadAt(ULARGE_INTEGER off, void *pv, ULONG cb, ULONG *got) {
  if (!pv && cb) return STG_E_INVALIDPOINTER;
  ULONG n = 0;
  // A read across the end is shortened and still succeeds: 5 bytes asked at offset 8 of 10 give 2,
  // and a read past the end gives 0.
  if (off.QuadPart < m_current.size())
    n = static_cast<ULONG>(std::min<uint64_t>(cb, m_current.size() - off.QuadPart));
  if (n) std::memcpy(pv, m_current.data() + off.QuadPart, n);
  if (got) *got = n;
  return S_OK;
}

STDMETHODIMP PowerCutLockBytes::WriteAt(ULARGE_INTEGER off, const void *pv, ULONG cb, ULONG *put) {
  if (put) *put = 0;
  if (!pv && cb) return STG_E_INVALIDPOINTER;
  // The limit of 16 GiB on the offset also keeps off + cb below from overflowing.
  if (off.QuadPart > (uint64_t{1} << 34)) return STG_E_MEDIUMFULL;
  const auto *p = static_cast<const uint8_t *>(pv);
  // Event comes first in the condition so that an empty write counts as well. After the cut the
  // cache still changes and the call succeeds, so the session runs on unaware.
  if (m_power->Event() && cb) m_pending.push_back({off.QuadPart, {p, p + cb}, false});
  if (off.QuadPart + cb > m_current.size()) m_current.resize(off.QuadPart + cb);
  if (cb) std::memcpy(m_current.data() + off.QuadPart, p, cb);
  if (put) *put = cb;
  return S_OK;
}

STDMETHODIMP PowerCutLockBytes::Flush() {
  // An ignored flush still counts as an event and as a flush moment, but its changes stay pending.
  // Flushes after the cut do not advance m_flushes.
  if (m_power->Event(true) && ++m_flushes != m_ignoredFlush) {
    m_durable = m_current;
    m_pending.clear();
  }
  return S_OK;
}

STDMETHODIMP PowerCutLockBytes::SetSize(ULARGE_INTEGER cb) {
  if (cb.QuadPart > (uint64_t{1} << 34)) return STG_E_MEDIUMFULL;
  if (m_power->Event()) m_pending.push_back({cb.QuadPart, {}, true});
  m_current.resize(cb.QuadPart);
  return S_OK;
}

STDMETHODIMP PowerCutLockBytes::Stat(STATSTG *st, DWORD) {
  if (!st) return STG_E_INVALIDPOINTER;
  *st = STATSTG{};
  st->type = STGTY_LOCKBYTES;
  st->cbSize.QuadPart = m_current.size();
  return S_OK;
}

size_t PowerCutLockBytes::PendingWrites() const {
  return std::count_if(m_pending.begin(), m_pending.end(),
                       [](const Change &c) { return !c.resize; });
}

std::vector<uint8_t> PowerCutLockBytes::Recover(uint64_t seed) const {
  std::mt19937_64 rng(seed);
  std::vector<size_t> order(m_pending.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), rng);
  std::vector<uint8_t> disk = m_durable;
  for (size_t i : order) {
    const Change &c = m_pending[i];
    const unsigned fate = rng() % 4;  // 0 dropped, 1 whole, 2 first part, 3 last part
    if (fate == 0) continue;
    if (c.resize) {
      disk.resize(c.offset);
      continue;
    }
    uint64_t from = c.offset, to = c.offset + c.bytes.size();
    // The sector boundaries strictly inside the write.
    const uint64_t first = from / kPowerCutSector + 1, last = (to - 1) / kPowerCutSector;
    // A write of 1000 bytes at 300 ends at 1300, so first is 1 and last is 2, and the cut falls at
    // 512 or 1024. A write within one sector has first > last and lands whole.
    if (fate >= 2 && first <= last) {
      const uint64_t cut = (first + rng() % (last - first + 1)) * kPowerCutSector;
      if (fate == 2)
        to = cut;
      else
        from = cut;
    }
    // A gap before a write beyond the end is filled with zeros, as when an earlier write or resize
    // was dropped.
    if (to > disk.size()) disk.resize(to);
    std::memcpy(disk.data() + from, c.bytes.data() + (from - c.offset), to - from);
  }
  return disk;
}

PowerCutRun RunWithoutCut(const std::vector<uint8_t> &before, const PowerCutSession &session) {
  auto power = std::make_shared<PowerSupply>();
  auto *lb = new PowerCutLockBytes(power, before);
  session(lb);
  // The results are copied out before Release, which may destroy the object.
  PowerCutRun run{before, lb->Durable(), power->Events(), power->Flushes(), lb->PendingWrites()};
  lb->Release();
  return run;
}

std::vector<uint8_t> RunWithCut(const PowerCutRun &run, const PowerCutSession &session,
                                uint64_t cutAt, uint64_t seed, int ignoredFlush) {
  auto *lb = new PowerCutLockBytes(std::make_shared<PowerSupply>(cutAt), run.before);
  lb->SetIgnoredFlush(ignoredFlush);
  session(lb);
  std::vector<uint8_t> disk = lb->Recover(seed);
  lb->Release();
  return disk;
}

// With flushes at 3 and 7, k = 0 to 3 gives 3, 4, 7 and 8, and k = 4 gives events + 1, where no
// event is cut but unflushed changes can still be lost. Later values are drawn from 1 to events +
// 1.
uint64_t CutMoment(const PowerCutRun &run, int k, std::mt19937_64 &rng) {
  const size_t fixed = run.flushes.size() * 2;
  if (static_cast<size_t>(k) < fixed) return run.flushes[k / 2] + k % 2;
  if (static_cast<size_t>(k) == fixed) return run.events + 1;
  return 1 + rng() % (run.events + 1);
}

void ExpectOldOrNew(const PowerCutRun &run, const PowerCutSession &session,
                    const PowerCutReader &read, int cuts, uint64_t seed, PowerCutTally *tally,
                    const std::vector<std::vector<uint8_t>> &between) {
  HRESULT hr = S_OK;
  const auto oldTree = read(run.before, &hr);
  ASSERT_TRUE(oldTree) << "the state before does not open: " << std::hex << hr;
  const auto newTree = read(run.after, &hr);
  ASSERT_TRUE(newTree) << "the state after does not open: " << std::hex << hr;
  // Equal trees would make an old result indistinguishable from a new one.
  ASSERT_NE(*oldTree, *newTree);
  std::vector<Tree> middle;
  for (const auto &image : between) {
    auto t = read(image, &hr);
    ASSERT_TRUE(t) << "a state between does not open: " << std::hex << hr;
    middle.push_back(std::move(*t));
  }
  std::mt19937_64 rng(seed);
  for (int k = 0; k < cuts; ++k) {
    const uint64_t cutAt = CutMoment(run, k, rng), s = seed + k;
    const auto t = read(RunWithCut(run, session, cutAt, s), &hr);
    ++tally->cuts;
    ASSERT_TRUE(t) << "cut before event " << cutAt << " of " << run.events << ", seed " << s
                   << ": open failed with " << std::hex << hr;
    if (*t == *oldTree)
      ++tally->sawOld;
    else if (*t == *newTree)
      ++tally->sawNew;
    else if (std::find(middle.begin(), middle.end(), *t) != middle.end())
      ++tally->sawBetween;
    else
      FAIL() << "cut before event " << cutAt << " of " << run.events << ", seed " << s
             << ": neither the old nor the new state";
  }
}

int PowerCutCount(int ciDefault) {
  const char *v = std::getenv("QV_POWERCUT_CUTS");
  if (!v || !*v) return ciDefault;
  const long n = std::strtol(v, nullptr, 10);
  // Text without a leading positive number falls back to the default, and the cap keeps the value
  // within int.
  return n > 0 ? static_cast<int>(std::min<long>(n, 10000000)) : ciDefault;
}

}  // namespace qv::testing
