// The settings record of page data: how records are cut into pages (trigger source, pre- and
// post-trigger time, average size), sweep rejection, the comment trigger's channels and text,
// the reference page, and the record's stream form.
#pragma once

#include "platform/com/com.h"
#include "platform/vek/binstreams.h"
#include "utility/arrays/bitset.h"
#include "utility/text/zelstring.h"

namespace ZELData {

// Booleans of page data are 16 bits wide, true stored as -1.
inline constexpr SHORT kTrue = -1;
inline constexpr SHORT kFalse = 0;
inline SHORT NormalBool(SHORT v) { return v ? kTrue : kFalse; }

// Trigger source low halves.
inline constexpr LONG kTriggerBlocks = LONG(0x80000000u);
inline constexpr LONG kTriggerNone = -1;
inline constexpr LONG kTriggerEvents = -2;
inline constexpr LONG kTriggerComments = -3;
inline constexpr LONG kTriggerEventCommentsA = -4;
inline constexpr LONG kTriggerEventCommentsB = -5;
inline constexpr DWORD kDefaultKindWord = 0xc0000000u;

// The stream's errors: a newer version, a damaged record (a trigger time that is no time).
inline constexpr HRESULT kErrTooNew = static_cast<HRESULT>(0xA0048205);
inline constexpr HRESULT kErrBadTriggerTime = static_cast<HRESULT>(0xA0048200);

struct SweepRejectionSettings {
  LONG rejectionValue = 0;
  LONG rejectionChannel = kTriggerBlocks;
  DWORD rejectionKind = kDefaultKindWord;
  double upperLimit = 0.0;
  SHORT upperLimitOn = kFalse;
  double lowerLimit = 0.0;
  SHORT lowerLimitOn = kFalse;
  double allowedOutOfRangePercent = 0.0;
  double minimumLengthPercent = 100.0;
  SHORT rejectShortSweeps = kFalse;
  SHORT rejectClippedSweeps = kFalse;

  // Every boolean turned into -1 or 0.
  void Normalise();
};

class PageTriggerSettings {
 public:
  PageTriggerSettings();
  PageTriggerSettings(LONG triggerSource, DWORD triggerKind, double preTrigger, double postTrigger,
                      LONG averageSize, const SweepRejectionSettings &rejection);
  PageTriggerSettings(const PageTriggerSettings &other);
  // Takes every field up to the reference channel set reference, and the comment text read
  // through the other's comment text reference; the own channel sets and the trigger channel
  // name stay. The reference fields then point at this record's copies of what the other's
  // referenced, so that they never outlive what they point into.
  PageTriggerSettings &operator=(const PageTriggerSettings &other);
  ~PageTriggerSettings() = default;

  // The stream form. Write answers the stream's status; Read throws XZEL 0xA0048205 for a
  // version too new and answers the stream's status.
  HRESULT Write(IBinOutStream *out) const;
  HRESULT Read(IBinInStream *in);

  // Points the three reference fields at the record's own sets and comment text.
  void ReferOwn();
  // A triggered source: a channel index, -2, -4 or -5.
  bool IsTriggered() const;

  LONG averageSize = 1;
  LONG triggerSource = kTriggerBlocks;
  DWORD triggerKind = kDefaultKindWord;
  double preTrigger = -1.0;
  double postTrigger = -1.0;
  SweepRejectionSettings rejection;
  IZELBitset *commentChannelsRef = nullptr;
  IZELString *commentTextRef = nullptr;
  LONG referencePage = -1;
  LONG referenceSubPage = -1;
  SHORT referenceOn = kTrue;
  IZELBitset *referenceChannelsRef = nullptr;
  ZEL::Bitset commentChannels;
  ZEL::Bitset referenceChannels;
  ZEL::String commentText;
  ZEL::String triggerChannelName;

 private:
  // Copies of the sets an assignment's source referenced.
  ZEL::Bitset m_heldCommentChannels;
  ZEL::Bitset m_heldReferenceChannels;
};

// A set with every bit and the fill set.
ZEL::Bitset AllChannels();

}  // namespace ZELData
