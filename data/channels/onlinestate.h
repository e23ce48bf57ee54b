// The online state of a block-owning record channel while its record is sampled: the data
// source binding, the block being filled, the blocks handed to the channel's allocator for the
// disk buffer while recording, and the ring of newest blocks while only monitoring.
//
// The state belongs to its channel (RecordChannelBlockOwner::m_online); the channel's
// operations OnRecordStart, PullOnlineData, StopSampling, OnRecordStop, PersistCurrentBlock,
// CommitOnlineBlock and WriteOnlineUpdateTo (onlinestate.cpp) drive it on the GUI thread.
// Promotion of a filled block and the start and stop run under the channel's block creation
// mutex; readers see a block in the list only once it holds samples.
#pragma once

#include <vector>

#include "data/recording/recordchannel.h"

namespace ZELData {

// A ring of counted blocks: capacity a power of two, 4 at the first push, doubled when a push
// would fill it. Pushing takes a reference, popping and destruction release.
class BlockRing {
 public:
  BlockRing() = default;
  BlockRing(const BlockRing &) = delete;
  BlockRing &operator=(const BlockRing &) = delete;
  ~BlockRing();

  void Push(IZELBlockDataCpp *block);
  // Releases the oldest entry; nothing when empty.
  void PopOldest();
  DWORD Size() const { return m_size; }
  DWORD Capacity() const { return DWORD(m_slots.size()); }
  // The entry back places before the newest (0: the newest); null past the oldest.
  IZELBlockDataCpp *FromNewest(DWORD back) const;

 private:
  std::vector<IZELBlockDataCpp *> m_slots;
  DWORD m_head = 0;  // the oldest entry
  DWORD m_size = 0;
};

// Blocks are filled 16000 samples at a time.
inline constexpr DWORD kOnlineCapacity = 16000;
// PullOnlineData gives the GUI thread back after this long while data keeps arriving.
inline constexpr DWORD kPullLimitMs = 50;
// Data flag: keep the data source of the previous record.
inline constexpr DWORD kKeepDataSource = 0x8000000;
// The bound of a monitoring ring.
inline constexpr DWORD kDefaultRingSize = 2;

struct RecordChannelOnlineState {
  RecordChannelOnlineState() = default;
  RecordChannelOnlineState(const RecordChannelOnlineState &) = delete;
  RecordChannelOnlineState &operator=(const RecordChannelOnlineState &) = delete;
  // Lets the lock on the block being filled go first; a calculated channel's current block is
  // compacted, and while recording it is flushed to its file.
  ~RecordChannelOnlineState();

  // Takes a reference on the new allocator before the old one is released.
  void SetAllocator(IPersistBlockAllocCpp *allocator);
  // Locks block's memory as the one being filled, letting the previous lock go.
  void LockFilling(IZELBlockDataCpp *block);

  CComPtr<IPersistBlockAllocCpp> allocator;
  CComPtr<IZELBlockDataCpp> current;
  CComPtr<IZELBlockDataCpp> next;
  IZELBlockDataCpp *filling = nullptr;  // holds one IMemBytes lock
  CComPtr<IZELBlockDataCpp> templ;
  CComPtr<IUnknown> allChan;
  BlockRing ring;
  DWORD blocksStarted = 0;
  DWORD samplesInNewest = 0;
  IHeap *calcHeap = nullptr;
  DWORD ringSize = kDefaultRingSize;
  const void *rememberedStream = nullptr;
  WORD sampling = 0;
  WORD recording = 0;
  WORD sampled = 0;
};

}  // namespace ZELData
