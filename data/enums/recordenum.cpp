/*
 * Delivers the samples of a record channel one by one, converted and optionally scaled, by walking
 * its blocks. A request passes from a per-format factory through MakeBlockEnum, which fixes the
 * sample type, scaler and interface as template arguments and builds a RecordEnum. Next and Skip
 * lock the current block for the length of the call, re-read its bounds where needed, and look up
 * another block when the position leaves it. The state they share is the block, its start
 * position, the cursor within it and m_status, which decides whether the walk may go on past the
 * block. Per-pixel requests are passed on to MakePixEnum.
 */
#include "data/enums/recordenum.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <type_traits>

#include "data/enums/blockwalk.h"
#include "data/enums/enumkernels.h"

namespace TrevoBlockData {

namespace {

// What an interface decides: output type, position width, IID.
template <class Face>
struct FaceTraits;
template <>
struct FaceTraits<IEnumShortEx> {
  using Out = SHORT;
  using Position = LONG;
  using Base = IEnumExBase;
  // Serves both as the largest end a request may have and, through kUnset, as the mark for having
  // no block start.
  static constexpr LONGLONG kNoEnd = 0x7FFFFFFF;
  static const IID &Iid() { return IID_IEnumShortEx; }
};
template <>
struct FaceTraits<IEnumFloatEx> {
  using Out = float;
  using Position = LONG;
  using Base = IEnumExBase;
  static constexpr LONGLONG kNoEnd = 0x7FFFFFFF;
  static const IID &Iid() { return IID_IEnumFloatEx; }
};
template <>
struct FaceTraits<IEnumFloatEx64> {
  using Out = float;
  using Position = LONGLONG;
  using Base = IEnumEx64Base;
  static constexpr LONGLONG kNoEnd = INT64_MAX;
  static const IID &Iid() { return IID_IEnumFloatEx64; }
};
// Shares the types and limits of the 64-bit float interface; only the IID differs.
template <>
struct FaceTraits<IEnumVectorFloatEx> : FaceTraits<IEnumFloatEx64> {
  static const IID &Iid() { return IID_IEnumVectorFloatEx; }
};

// Converts n samples into the output.
template <class S, class Out>
void Convert(const S *in, size_t n, Out *out, bool scaling, double scale, double offset) {
  if constexpr (std::is_same_v<S, int16_t> && std::is_same_v<Out, float>) {
    // The kernel takes the offset before the scale, the reverse of this function's own parameters.
    if (scaling) return EnumKernels::ScaledInt16ToFloat(in, n, offset, scale, out);
  }
  if (scaling) {
    for (size_t i = 0; i < n; ++i) {
      // The offset is in raw units and is added before scaling: raw 100 with offset -20 and scale
      // 0.5 gives 40.
      const double v = (double(in[i]) + offset) * scale;
      if constexpr (std::is_same_v<Out, float>)
        out[i] = float(v);
      else
        out[i] = TruncateTo<int16_t>(v);  // saturating
    }
  } else if constexpr (std::is_same_v<S, Out>) {
    std::memcpy(out, in, n * sizeof(S));
  } else if constexpr (std::is_same_v<S, int16_t> && std::is_same_v<Out, float>) {
    EnumKernels::Int16ToFloat(in, n, out);
  } else {
    // Reached when no scaling applies and the types differ other than from int16 to float, such as
    // double narrowed to float.
    for (size_t i = 0; i < n; ++i) out[i] = Out(in[i]);
  }
}

// An enumerator over the samples from the start position up to, but not including, m_end. m_cursor
// counts from m_blockStart, and m_data may be read only while the block is locked, because the
// samples may have moved or gone between calls.
template <class S, class Face, class Scaler>
class RecordEnum final : public Face {
  using Traits = FaceTraits<Face>;
  using Out = typename Traits::Out;
  using Position = typename Traits::Position;
  using Base = typename Traits::Base;
  static constexpr LONGLONG kUnset = Traits::kNoEnd;

 public:
  RecordEnum(DWORD flags, IZELRecordChannel *channel, LONGLONG start, LONGLONG end,
             const double *scale, bool live)
      : m_channel(channel), m_position(start), m_end(end), m_flags(flags), m_live(live) {
    m_channel->AddRef();
    // S_OK means more samples may still arrive behind the current ones; S_FALSE lets the walk go
    // on to following blocks until none is found.
    m_status = live ? S_OK : S_FALSE;
    m_scaling = Scaler::Apply(scale, m_scale, m_offset);
    // A live record cannot be entered beyond the samples it has so far.
    if (live) m_position = std::min(m_position, SampleCountOf(m_channel));
  }
  // The copy takes its own references to block and channel. m_ref and m_inner are left out on
  // purpose: a clone starts with its own count and is not aggregated, even when the original is.
  // The copied m_data is renewed by Attach before it is read.
  RecordEnum(const RecordEnum &other)
      : m_block(other.m_block),
        m_channel(other.m_channel),
        m_position(other.m_position),
        m_end(other.m_end),
        m_blockStart(other.m_blockStart),
        m_flags(other.m_flags),
        m_data(other.m_data),
        m_cursor(other.m_cursor),
        m_valid(other.m_valid),
        m_scale(other.m_scale),
        m_offset(other.m_offset),
        m_status(other.m_status),
        m_live(other.m_live),
        m_scaling(other.m_scaling) {
    if (m_block) m_block->AddRef();
    m_channel->AddRef();
  }
  ~RecordEnum() {
    if (m_block) m_block->Release();
    m_channel->Release();
  }

  // The aggregated form: the enumerator's IUnknown forwards to outer; the inner unknown
  // (returned to the outer object) owns the count.
  IUnknown *Aggregate(IUnknown *outer) {
    m_ref.SetOuter(outer);
    m_inner.self = this;
    return &m_inner;
  }

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    if (IUnknown *outer = m_ref.Outer()) return outer->QueryInterface(iid, object);
    return OwnQueryInterface(iid, object);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return m_ref.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_ref.Release(this); }

  STDMETHODIMP Clone(Base **clone) override {
    if (!clone) return E_POINTER;
    *clone = new RecordEnum(*this);
    return S_OK;
  }
  STDMETHODIMP GetPosition(Position *position) override {
    if (!position) return E_POINTER;
    *position = Position(m_position);
    return S_OK;
  }
  // Reports the status left by the last call and does not look at the channel again.
  STDMETHODIMP HasData(VARIANT_BOOL *has) override {
    if (has) *has = m_status == S_OK ? VARIANT_TRUE : VARIANT_FALSE;
    return m_status == S_OK ? S_OK : S_FALSE;
  }
  STDMETHODIMP GetRate(EnumRate *rate) override {
    if (!rate) return E_POINTER;
    // The defaults stand if the channel leaves the record alone, since the rate is written
    // whatever the result is.
    ZELData::RateRecord r{1, 1, 0};
    const HRESULT hr = m_channel->GetSampleRateAndOffset(0, &r);
    *rate = EnumRate{r.numerator, r.denominator, r.offset};
    return hr;
  }

  STDMETHODIMP Next(ULONG count, Out *values, ULONG *delivered) override {
    if (delivered) *delivered = 0;
    if (count && !values) return E_POINTER;
    LONGLONG limit = count;
    // Compared by subtraction because m_end may be the largest 64-bit value. A position beyond the
    // end gives a limit of 0 rather than a negative one.
    if (m_end - m_position < limit) limit = std::max<LONGLONG>(0, m_end - m_position);
    bool locked = Attach();
    LONGLONG done = 0;
    while (done < limit) {
      if (m_cursor >= m_valid) {
        // While the status is S_OK the current block is the newest, so the walk waits at its end
        // instead of searching on. An unset block start means that Attach found no block and there
        // is nothing to continue from.
        if (m_status == S_OK || m_blockStart == kUnset) break;
        // The next block is searched by position: a block starting at 2000 with 500 valid samples
        // leads to 2500.
        const LONGLONG next = m_blockStart + m_valid;
        // The lock must be returned before SetBlock drops the reference to this block. LookUp
        // delivers the new block already locked, hence the flag set below.
        if (locked) m_block->Unlock();
        locked = false;
        const FoundBlock found = LookUp(m_channel, m_flags, next);
        m_status = found.result;
        SetBlock(found.block);
        if (!found.block) {
          m_blockStart = kUnset;
          m_data = nullptr;
          m_cursor = m_valid = 0;
          break;
        }
        locked = true;
        const Bounds<S> b = BoundsOf<S>(found.block, m_flags);
        m_status = b.result;
        if (FAILED(b.result)) {
          m_data = nullptr;
          m_cursor = m_valid = 0;
          break;
        }
        m_data = b.first;
        m_valid = b.count;
        m_cursor = 0;
        m_blockStart = next;
      }
      // A run ends at the request's limit or at the end of the block, whichever comes first.
      const LONGLONG n = std::min(limit - done, m_valid - m_cursor);
      Convert(m_data + m_cursor, size_t(n), values + done, m_scaling, m_scale, m_offset);
      m_cursor += n;
      m_position += n;
      done += n;
    }
    if (delivered) *delivered = ULONG(done);
    if (locked) m_block->Unlock();
    // A short delivery under status S_OK still returns S_OK, so callers must use the delivered
    // count to see how much they got.
    return (done < LONGLONG(count) && m_status != S_OK) ? S_FALSE : S_OK;
  }

  // Moves by count samples, back or forward, without reading them. If the target lies in the
  // current block only the cursor changes; otherwise the block is looked up anew. The distance
  // moved may be smaller than asked and is reported in skipped.
  STDMETHODIMP Skip(Position count, Position *skipped) override {
    if (skipped) *skipped = 0;
    if (count == 0) return S_OK;
    LONGLONG target = std::clamp<LONGLONG>(m_position + LONGLONG(count), 0, m_end);
    bool locked = m_block && m_block->Lock(0) == S_OK;
    bool lookUp = true;
    if (locked && m_blockStart != kUnset) {
      if (count < 0) {
        // Going back inside the block needs no new bounds, as those samples were already passed.
        if (target >= m_blockStart) {
          m_cursor = target - m_blockStart;
          lookUp = false;
        }
      } else if (m_status == S_OK) {
        // A block still being filled may have gained samples since the last call, so its valid
        // count is read again first.
        Rebase();
        if (target < m_blockStart + m_valid) {
          m_cursor = target - m_blockStart;
          lookUp = false;
        } else if (m_status == S_OK) {
          // The target lies beyond what has arrived, so the skip stops at the end of the valid
          // samples. With block start 1000, 300 valid samples and position 1250, a skip of 100
          // moves 50 and returns S_OK.
          target = m_position + (m_valid - m_cursor);
          m_cursor = m_valid;
          lookUp = false;
        }
      }
    }
    if (lookUp) {
      // Cleared before the lookup, so that a failed one leaves no stale block start for the next
      // call.
      m_blockStart = kUnset;
      if (locked) m_block->Unlock();
      const FoundBlock found = LookUp(m_channel, m_flags, target);
      m_status = found.result;
      SetBlock(found.block);
      locked = found.block != nullptr;
      // The lookup has the last word on the position; moved is computed from it, not from the
      // request.
      target = found.position;
      m_data = nullptr;
      m_cursor = m_valid = 0;
      if (found.block) {
        const Bounds<S> b = BoundsOf<S>(found.block, m_flags);
        m_status = b.result;
        m_data = b.first;
        m_valid = b.count;
        m_cursor = found.offset;
        // Offset is the distance of the found position into its block, so this recovers the
        // block's first position.
        m_blockStart = target - found.offset;
      }
    }
    const LONGLONG moved = target - m_position;
    m_position = target;
    if (skipped) *skipped = Position(moved);
    if (locked) m_block->Unlock();
    return moved == LONGLONG(count) ? S_OK : m_status;
  }

 private:
  struct Inner final : IUnknown {
    RecordEnum *self = nullptr;
    // By hand: the inner unknown answers IUnknown itself and hands the rest to the own list.
    STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
      if (!object) return E_POINTER;
      if (iid == IID_IUnknown) {
        *object = this;
        // The outer object owns this reference, so it goes on the enumerator's own count and not
        // through the forwarding AddRef.
        self->m_ref.Own().AddRef();
        return S_OK;
      }
      return self->OwnQueryInterface(iid, object);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return self->m_ref.Own().AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return self->m_ref.Own().Release(self); }
  };

  // By hand: the IID comes from the traits class, not from the face.
  HRESULT OwnQueryInterface(REFIID iid, void **object) {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == Traits::Iid()) {
      *object = static_cast<Face *>(this);
      // Goes through m_ref, so that in the aggregated form interface references are counted by the
      // outer object, as COM aggregation requires.
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

  // Makes block current (AddRef new, Release old).
  void SetBlock(IZELBlockDataCpp *block) {
    // The new block is referenced first, so passing the current block again cannot drop its last
    // reference. The reference keeps the pointer usable for Lock after the block has been
    // unlocked.
    if (block) block->AddRef();
    if (m_block) m_block->Release();
    m_block = block;
  }
  // Re-reads the locked current block's bounds; the cursor keeps its sample.
  void Rebase() {
    // The caller must hold the lock. The start position does not change, so m_cursor still points
    // at the same sample from the new m_data.
    const Bounds<S> b = BoundsOf<S>(m_block, m_flags);
    m_status = b.result;
    m_data = b.first;
    m_valid = b.count;
  }
  // Locks the current block, or looks the position up anew; true with a locked block.
  bool Attach() {
    // Any other result means the block's samples are no longer available, and the channel is asked
    // again by position.
    if (m_block && m_block->Lock(0) == S_OK) {
      Rebase();
      return true;
    }
    m_blockStart = kUnset;
    const FoundBlock found = LookUp(m_channel, m_flags, m_position);
    m_status = found.result;
    SetBlock(found.block);
    m_data = nullptr;
    m_cursor = m_valid = 0;
    // With cursor and valid count both zero and the block start unset, Next leaves its loop at
    // once and never touches the null block.
    if (!found.block) return false;
    const Bounds<S> b = BoundsOf<S>(found.block, m_flags);
    m_status = b.result;
    m_data = b.first;
    m_valid = b.count;
    m_cursor = found.offset;
    m_blockStart = found.position - found.offset;
    return true;
  }

  qv::AggregatableCount<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<1>> m_ref;
  IZELBlockDataCpp *m_block = nullptr;
  IZELRecordChannel *m_channel;
  LONGLONG m_position;
  LONGLONG m_end;
  LONGLONG m_blockStart = kUnset;
  DWORD m_flags;
  // The current block's samples: the cursor and the valid count in samples from m_data.
  const S *m_data = nullptr;
  LONGLONG m_cursor = 0;
  LONGLONG m_valid = 0;
  double m_scale = 1.0;
  double m_offset = 0.0;
  HRESULT m_status;
  bool m_live;
  bool m_scaling = false;
  Inner m_inner;
};

template <class S, class Face, class Scaler>
HRESULT MakeSampleEnum(const ZELData::BlockEnumRequest &request, void **out) {
  // This reference is held only during construction. The enumerator takes its own in the
  // constructor, so the one here is released afterwards.
  IZELRecordChannel *channel = ChannelFace(request.channel);
  if (!channel) return E_INVALIDARG;
  LONGLONG end = request.end;
  // Keeps positions within what the interface can report: for a LONG interface an end of INT64_MAX
  // becomes 0x7FFFFFFF.
  if (end > FaceTraits<Face>::kNoEnd) end = FaceTraits<Face>::kNoEnd;
  auto *made = new RecordEnum<S, Face, Scaler>(request.flags, channel, request.start, end,
                                               request.scale, request.live != 0);
  channel->Release();
  *out = request.outer ? static_cast<void *>(made->Aggregate(request.outer))
                       : static_cast<void *>(static_cast<Face *>(made));
  return S_OK;
}

template <class S, class Scaler>
HRESULT MakeForFormat(const ZELData::BlockEnumRequest &request, void **out) {
  using ZELData::BlockEnumKind;
  switch (request.kind) {
    case BlockEnumKind::Float:
      return MakeSampleEnum<S, IEnumFloatEx, Scaler>(request, out);
    case BlockEnumKind::Float64:
    case BlockEnumKind::Float64Plain:
      return MakeSampleEnum<S, IEnumFloatEx64, Scaler>(request, out);
    case BlockEnumKind::Vector:
      return MakeSampleEnum<S, IEnumVectorFloatEx, Scaler>(request, out);
    case BlockEnumKind::Short:
      // Short output exists for int16 samples alone. The compile-time test keeps the other
      // combinations from being instantiated, and they get E_INVALIDARG.
      if constexpr (std::is_same_v<S, int16_t>)
        return MakeSampleEnum<S, IEnumShortEx, Scaler>(request, out);
      else
        return E_INVALIDARG;
    default:
      return E_INVALIDARG;
  }
}

// This and the three functions below bind a format code to the factory signature, which carries
// none.
HRESULT Factory12(IZELBlockDataCpp *block, const ZELData::BlockEnumRequest &r, void **out) {
  return MakeBlockEnum(ZELData::kFormat12Bit, block, r, out);
}
HRESULT Factory16(IZELBlockDataCpp *block, const ZELData::BlockEnumRequest &r, void **out) {
  return MakeBlockEnum(ZELData::kFormat16Bit, block, r, out);
}
HRESULT FactoryFloat(IZELBlockDataCpp *block, const ZELData::BlockEnumRequest &r, void **out) {
  return MakeBlockEnum(ZELData::kFormatFloat, block, r, out);
}
HRESULT FactoryDouble(IZELBlockDataCpp *block, const ZELData::BlockEnumRequest &r, void **out) {
  return MakeBlockEnum(ZELData::kFormatDouble, block, r, out);
}

// The factories are the blocks' from the moment the library is loaded.
const bool g_registered = [] {
  // Runs during static initialization, so the factories must not depend on globals that another
  // source file initializes at run time.
  ZELData::SetBlockEnumFactory(ZELData::kFormat12Bit, Factory12);
  ZELData::SetBlockEnumFactory(ZELData::kFormat16Bit, Factory16);
  ZELData::SetBlockEnumFactory(ZELData::kFormatFloat, FactoryFloat);
  ZELData::SetBlockEnumFactory(ZELData::kFormatDouble, FactoryDouble);
  return true;
}();

}  // namespace

ZELData::BlockEnumFactory BlockEnumFactoryFor(DWORD formatCode) {
  switch (formatCode) {
    case ZELData::kFormat12Bit:
      return Factory12;
    case ZELData::kFormat16Bit:
      return Factory16;
    case ZELData::kFormatFloat:
      return FactoryFloat;
    case ZELData::kFormatDouble:
      return FactoryDouble;
    default:
      return nullptr;
  }
}

// The block argument is ignored; the walk begins from the channel and start position in the
// request. The output is cleared first, so it is null after any refusal.
HRESULT MakeBlockEnum(DWORD formatCode, IZELBlockDataCpp *,
                      const ZELData::BlockEnumRequest &request, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  using ZELData::BlockEnumKind;
  if (request.kind == BlockEnumKind::MinMaxPix || request.kind == BlockEnumKind::MeanPix)
    return MakePixEnum(formatCode, request, out);
  // ForFormat picks the sample type and scaler for the code and calls the lambda with them as
  // template arguments.
  return ForFormat<InTypeNullScaler>(
      formatCode, [&]<class S, class Scaler>() { return MakeForFormat<S, Scaler>(request, out); });
}

}  // namespace TrevoBlockData
