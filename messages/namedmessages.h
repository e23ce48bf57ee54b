// Named messages with forms of their own: the short text message and the relative heights
// of a view's channel areas.
//
// Threads: GUI thread, as every message.
#pragma once

#include "framework/messaging/messages.h"
#include "messages/messagebases.h"
#include "messages/persistclass.h"
#include "utility/arrays/assignablearray.h"

// A text of at most 31 UTF-16 units in a 32-unit buffer: number 13 of {34A74B90-...}. Form:
// base header, then the whole 64-byte buffer raw. A stored buffer without a NUL is cut at
// 31 units. No parameter text beyond the empty one.
class Str31Msg : public ActiveDocSpecificMessageBase {
 public:
  static constexpr int kUnits = 32;

  explicit Str31Msg(DWORD id = 0, DWORD flags = 0) : ActiveDocSpecificMessageBase(id, flags) {}
  IMessage *NewCopy() const override;
  void WriteBase(IBinOutStream *out) override;
  void ReadBase(IBinInStream *in) override;
  DWORD ClassId() const override { return MsgTypeId<13>::Id(); }

  // Keeps the first 31 units; the rest of the buffer is zero.
  void SetText(const ZEL::String &text);
  ZEL::String Text() const { return ZEL::String::FromWideN(m_buffer, kUnits - 1); }
  const WCHAR *Buffer() const { return m_buffer; }

 private:
  WCHAR m_buffer[kUnits] = {};
};

// The relative heights of a view's channel areas, each a percentage of the whole: number 0
// of {4B0E4BC0-...}; the message of ids VEKIds::PositionSplitBar, SetChannelHeights and
// SetPSDPlotChannelHeights. Made with flags 0x100020, the view address {view type id, 1}
// and the key of SetChannelHeights for that view. Form: the VEKIdMessage form, u32 n,
// u32 -n, n floats. A count pair that does not cancel answers 0xA0048203, a short read
// E_FAIL; either leaves the positions as they were.
// Its parameter text: the relative positions as an array, then the view.
class PositionDragRectsMsg : public VEKIdMessage {
 public:
  using Positions = AssignableArrayInit<float, 1>;

  PositionDragRectsMsg() = default;
  PositionDragRectsMsg(DWORD id, const Positions &positions, DWORD viewTypeId);
  PositionDragRectsMsg(const PositionDragRectsMsg &other) = default;

  IMessage *NewCopy() const override;
  DWORD ClassId() const override;

  const Positions &RelPositions() const { return m_positions; }
  // "SAFEARRAY,RelPosArray,{{p1,p2,...}}," then the ViewId level of the view type id; the
  // positions pass through a float SAFEARRAY and are written in the classic locale.
  ZEL::String ParamText() const;

 protected:
  HRESULT SaveOwn(IBinOutStream *out) override;
  HRESULT ReadOwn(IBinInStream *in) override;
  void CommitOwn() override { m_positions = m_pending; }

 private:
  Positions m_positions;
  Positions m_pending;
};

// The persist classes of these messages, in one table.
IPersistClassObject *const *NamedMessagePersistClasses(size_t *count);
