// Crash recovery: the incremental log of a disk buffer replayed on top of its full map, record
// by record, following the chain of buffer files; what the log leaves inconsistent is
// repaired and the recovery reports whether it was complete.
//
// A chained file is followed only when it lies in the system's own buffer folders; it is
// opened for reading and the replay never deletes it (deleting old buffers is the
// document's, after a recovery).
#include <memory>

#include "data/comments/comment.h"
#include "data/recording/datamessages.h"
#include "data/recording/trevomemdata.h"
#include "data/recording/unitsruns.h"
#include "platform/win/msgbox.h"
#include "storage/blockstream.h"
#include "utility/xzel.h"

namespace ZELData {

namespace {

constexpr HRESULT kErrNewerVersion = static_cast<HRESULT>(0xA0048205);
constexpr DWORD kLogVersion = 1;

[[noreturn]] void Unreadable(const char *text) {
  throw XZEL(ZEL::String::FromUtf8(text), ZEL::kErrMapUnreadable);
}
[[noreturn]] void Unreadable() { throw XZEL(ZEL::kErrMapUnreadable); }

DWORD ReadWord(ZEL::BinIStream &in) {
  const DWORD value = in.GetLong();
  if (!in.Good()) Unreadable();
  return value;
}

// A logged comment comes back as the block reader makes its comments: an ordinary comment
// of the data's creation flags, which reading marks stored.
CComPtr<ZELTrevoComment> ReadLoggedComment(ZEL::BinIStream &in, IAllChan *block) {
  CComPtr<ZELTrevoComment> comment = ZELTrevoComment::MakeEmpty(block, CommentFlags::kDataMade);
  comment->LoadFrom(in);
  return comment;
}

// A comment read into a block that does not keep it (a block of its own when none is given).
void ReadDiscardedComment(ZEL::BinIStream &in, IAllChan *block) {
  CComPtr<AllChan> scratch;
  if (!block) {
    scratch.Attach(new AllChan(0));
    block = scratch;
  }
  ReadLoggedComment(in, block);
}

// The comment a log record names by block and index, read from the log; null when there is
// none.
ITrevoComment *NamedComment(ZEL::BinIStream &in, const TrevoMemData &data, AllChan **block,
                            DWORD *index) {
  const DWORD d = ReadWord(in);
  *index = ReadWord(in);
  *block = data.BlockAt(d);
  const CommentArray *list = *block ? (*block)->Comments() : nullptr;
  return list && *index < list->GetCount() ? list->GetAt(*index) : nullptr;
}

}  // namespace

bool TrevoMemData::IncrementalRecover(MapIStream &log, bool *namesChanged) {
  IUnknown *owner = static_cast<ITrevoData2 *>(this);
  ZEL::BinIStream *in = &log;
  std::unique_ptr<MapIStream> chained;  // the stream of the chained file being read
  HBlkIStream chainedBlocks;
  CComPtr<Record> current;
  LONGLONG offset = 0;  // record index in the log less the data's record count
  bool openRecord = false;
  bool incomplete = false;
  auto changedNames = [&] {
    if (namesChanged) *namesChanged = true;
  };

  try {
    for (;;) {
      if (!in->Good()) break;
      const DWORD code = in->GetLong();
      if (!in->Good()) break;  // the end of the log
      switch (code) {
        case 0: {
          const DWORD n = in->GetLong();
          BlockReadContext context;
          if (current) {
            context.rate = current->tickInterval;
            context.startTime[0] = current->startTime[0];
            context.startTime[1] = current->startTime[1];
            context.timeZeroTick = current->timeZeroTick;
          }
          CComPtr<AllChan> block;
          block.Attach(new AllChan(*in, context));
          if (!current) Unreadable("no currentRecord");
          if (n != current->BlockCount()) Unreadable("allChanIndex has unexpected value");
          if (BlockCount() >= kMaxBlockIndex) Unreadable();
          m_blockIndex.emplace_back(block);
          current->AppendOnlineBlock(block, nullptr);
          break;
        }
        case 1: {
          const DWORD index = ReadWord(*in);
          current = nullptr;
          CComPtr<Record> record;
          Record::ReadFromStream(owner, *in, &record.p, 0);
          if (!record || !in->Good()) Unreadable();
          if (LONGLONG(index) - offset != LONGLONG(RecordCount())) {
            ShowDataMessage(
                u"Record index mismatch opening .zelbak file with no full map stream. This could "
                u"result in missing records. If possible read map stream from saved file first.",
                u"Diskbuffer recovery", MB_ICONEXCLAMATION | MB_OK, 0);
            offset = LONGLONG(index) - LONGLONG(RecordCount());
          }
          if (size_t(BlockCount()) + record->BlockCount() > kMaxBlockIndex) Unreadable();
          for (DWORD b = 0; b < record->BlockCount(); ++b)
            m_blockIndex.emplace_back(record->Block(b));
          m_records.push_back(record);
          current = record;
          break;
        }
        case 2:
          if (!current) Unreadable();
          current->ReadLengthUpdate(*in);
          break;
        case 3: {
          const DWORD d = ReadWord(*in);
          if (AllChan *block = BlockAt(d)) {
            CComPtr<ZELTrevoComment> comment = ReadLoggedComment(*in, block);
            if (in->Good()) block->AddComment(comment);
          } else {
            ReadDiscardedComment(*in, BlockCount() ? BlockAt(BlockCount() - 1) : nullptr);
            incomplete = true;
          }
          break;
        }
        case 4: {
          AllChan *block = nullptr;
          DWORD index = 0;
          if (ITrevoComment *comment = NamedComment(*in, *this, &block, &index)) {
            comment->Load(in);
          } else {
            ReadDiscardedComment(*in, nullptr);
            incomplete = true;
          }
          break;
        }
        case 5: {
          AllChan *block = nullptr;
          DWORD index = 0;
          if (NamedComment(*in, *this, &block, &index))
            block->RemoveComment(index);
          else
            incomplete = true;
          break;
        }
        case 6: {
          const DWORD channel = ReadWord(*in);
          const DWORD kind = ReadWord(*in);
          const DWORD first = ReadWord(*in);
          const DWORD last = ReadWord(*in);
          UnitsRunArray runs;
          ReadUnitsRuns(*in, runs);
          if (!in->Good()) Unreadable();
          RebuildBlockIndex(false);
          SetUnitsRuns(runs, ULONGLONG(kind) << 32 | channel, first, last, nullptr);
          break;
        }
        case 7:
        case 14: {
          const DWORD index = ReadWord(*in);
          ZEL::String name;
          in->ReadString(name);
          if (!in->Good()) Unreadable();
          // A name beyond the channels a data object can have is not grown to.
          if (index >= 0x10000) Unreadable();
          AssignChannelName(index, name, nullptr);
          changedNames();
          break;
        }
        case 8:
          openRecord = true;
          break;
        case 9:
          current = nullptr;
          openRecord = false;
          break;
        case 10:
          channelNames.Read(*in);
          if (!in->Good()) Unreadable();
          changedNames();
          break;
        case 11: {
          ZEL::String name;
          in->ReadString(name);
          if (!in->Good() || name.IsEmpty()) Unreadable();
          // Only a buffer file of the system's own folders is followed.
          const ZEL::String path = ZEL::BlkStreamFileName(name);
          if (!ZEL::IsOwnTemporaryFile(path)) Unreadable("Failed to open chained BlkIStream");
          HBlkIStream blocks((new ZELBlkIStream(path, "Blocks_0", 0))->MakeUnique());
          blocks->Open(1);
          IStorage *storage = blocks->Storage();
          if (!storage) Unreadable("Failed to open chained BlkIStream");
          auto next = std::make_unique<StorageMapIStream>(storage, "IncMap", blocks.Get());
          const DWORD version = next->GetLong();
          if (!next->Good()) Unreadable();
          if (version > kLogVersion) throw XZEL(kErrNewerVersion);
          chained = std::move(next);
          chainedBlocks = std::move(blocks);
          in = chained.get();
          break;
        }
        case 12: {
          const DWORD count = in->GetLong();
          const DWORD check = in->GetLong();
          if (!in->Good() || count + check != 0) Unreadable();
          if (count >= RecordCount())
            throw XZEL(ZEL::String::FromUtf8("Attempt to open .zelbak file with no full map "
                                             "stream - read map stream from saved file first."),
                       ZEL::kErrBadCount);
          current = m_records.back();
          current->ReadIncrementalBlocks(*in);
          break;
        }
        case 13:
          if (!current) Unreadable();
          current->ReadOnlineUpdates(*in);
          break;
        default:
          incomplete = true;
          throw std::exception();  // ends the replay: an unknown record
      }
      if (!in->Good()) Unreadable();
    }
  } catch (const std::exception &e) {
    if (dynamic_cast<const XZEL *>(&e))
      ZEL::BootLogLine(std::string("IncrementalRecover() exception: ") + e.what());
    incomplete = true;
  }

  if (openRecord && current) {
    try {
      current->RecoverLength(-1);
    } catch (const std::exception &) {
      incomplete = true;
    }
  }
  // Comments beyond their block's ticks are dropped.
  for (const CComPtr<AllChan> &block : m_blockIndex) {
    CommentArray *list = block->Comments();
    if (!list) continue;
    for (DWORD i = 0; i < list->GetCount(); ++i) {
      ULONGLONG position = 0;
      if (FAILED(list->GetAt(i)->GetBlockPosition(&position))) {
        incomplete = true;
        break;
      }
      if (LONG(DWORD(position >> 32)) >= LONG(block->length)) {
        while (list->GetCount() > i) block->RemoveComment(list->GetCount() - 1);
        incomplete = true;
        break;
      }
    }
  }
  RebuildBlockIndex(false);
  RecomputeHighestComment();
  return !incomplete;
}

}  // namespace ZELData
