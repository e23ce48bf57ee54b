/*
 * Builds, copies and streams the settings that cut data into pages. Assignment copies what the
 * other record's references name into held sets, then points its own references at those copies,
 * while reading and ReferOwn point them back at the record's own sets. Write and Read walk the
 * fields in one fixed order with no field tags, so a change to one needs the same change in the
 * other. Single stream calls go unchecked; the stream's status is answered at the end.
 */
#include "data/pages/triggersettings.h"

#include <cmath>

#include "storage/binstream.h"
#include "utility/xzel.h"

namespace ZELData {

namespace {

// Read tests this number for each later addition: above 1 the rejection block, above 2 the comment
// channels and text, above 3 the channel name, and exactly 5 the reference page. Raising it means
// looking at that last test too.
constexpr DWORD kRecordVersion = 5;
constexpr DWORD kRejectionVersion = 3;

// Typed reads through any input face; a failed read leaves the value as it was.
class Reader {
 public:
  explicit Reader(IBinInStream *in) : m_in(in) {}
  void Long(LONG &v) {
    DWORD d = 0;
    if (SUCCEEDED(m_in->ReadLong(&d))) v = LONG(d);
  }
  void Word(DWORD &v) {
    DWORD d = 0;
    if (SUCCEEDED(m_in->ReadLong(&d))) v = d;
  }
  void Double(double &v) {
    double d = 0;
    if (SUCCEEDED(m_in->ReadDouble(&d))) v = d;
  }
  // A nonzero byte becomes -1, so the 1 that Write stores for a true flag comes back as kTrue.
  void Flag(SHORT &v) {
    BYTE b = 0;
    if (SUCCEEDED(m_in->ReadByte(&b))) v = b ? kTrue : kFalse;
  }
  void Skip() {
    BYTE b = 0;
    m_in->ReadByte(&b);
  }
  void Text(ZEL::String &v) {
    ZEL::String text;
    if (SUCCEEDED(m_in->ReadString(text.Out()))) v = text;
  }

 private:
  IBinInStream *m_in;
};

}  // namespace

void SweepRejectionSettings::Normalise() {
  upperLimitOn = NormalBool(upperLimitOn);
  lowerLimitOn = NormalBool(lowerLimitOn);
  rejectShortSweeps = NormalBool(rejectShortSweeps);
  rejectClippedSweeps = NormalBool(rejectClippedSweeps);
}

ZEL::Bitset AllChannels() {
  ZEL::Bitset set;
  set.Reserve(0) = 0xFFFFFFFFu;
  set.Reserve(1) = 0xFFFFFFFFu;
  set.SetFill(1);
  return set;
}

// The references can be taken only once the sets and the text are built, so the body does it.
PageTriggerSettings::PageTriggerSettings()
    : commentChannels(AllChannels()), referenceChannels(AllChannels()) {
  ReferOwn();
}

PageTriggerSettings::PageTriggerSettings(LONG source, DWORD kind, double pre, double post,
                                         LONG average, const SweepRejectionSettings &rej)
    : PageTriggerSettings() {
  triggerSource = source;
  triggerKind = kind;
  preTrigger = pre;
  postTrigger = post;
  averageSize = average;
  rejection = rej;
  rejection.Normalise();
}

// Assignment leaves the own sets and the channel name alone, so they get their defaults first.
PageTriggerSettings::PageTriggerSettings(const PageTriggerSettings &other) : PageTriggerSettings() {
  *this = other;
}

PageTriggerSettings &PageTriggerSettings::operator=(const PageTriggerSettings &other) {
  if (this == &other) return *this;
  averageSize = other.averageSize;
  triggerSource = other.triggerSource;
  triggerKind = other.triggerKind;
  preTrigger = other.preTrigger;
  postTrigger = other.postTrigger;
  rejection = other.rejection;
  rejection.Normalise();
  referencePage = other.referencePage;
  referenceSubPage = other.referenceSubPage;
  referenceOn = NormalBool(other.referenceOn);
  // What the other's references name is copied before this record's storage changes: they
  // may point into this record.
  ZEL::Bitset comments(other.commentChannelsRef);
  ZEL::Bitset references(other.referenceChannelsRef);
  if (other.commentTextRef) {
    commentText = ZEL::String::FromInterface(other.commentTextRef);
  } else {
    commentText = ZEL::String();
  }
  m_heldCommentChannels = comments;
  m_heldReferenceChannels = references;
  // A null set reference stays null in the copy. The text differs: a null reference gives an empty
  // string, and commentTextRef is still set.
  commentChannelsRef = other.commentChannelsRef ? m_heldCommentChannels.AsInterface() : nullptr;
  referenceChannelsRef =
      other.referenceChannelsRef ? m_heldReferenceChannels.AsInterface() : nullptr;
  commentTextRef = commentText.AsInterface();
  return *this;
}

void PageTriggerSettings::ReferOwn() {
  commentChannelsRef = commentChannels.AsInterface();
  referenceChannelsRef = referenceChannels.AsInterface();
  commentTextRef = commentText.AsInterface();
}

// Blocks (0x80000000, negative as a LONG), none (-1) and comments (-3) answer false.
bool PageTriggerSettings::IsTriggered() const {
  return triggerSource >= 0 || triggerSource == kTriggerEvents ||
         triggerSource == kTriggerEventCommentsA || triggerSource == kTriggerEventCommentsB;
}

HRESULT PageTriggerSettings::Write(IBinOutStream *out) const {
  if (!out) return E_POINTER;
  // Only a ZEL::BinOStream can take the channel sets; through another stream both are left out.
  // Read makes the matching test for ZEL::BinIStream.
  auto *own = dynamic_cast<ZEL::BinOStream *>(out);
  const auto flag = [](SHORT v) { return BYTE(v ? 1 : 0); };
  out->WriteLong(kRecordVersion);
  out->WriteLong(DWORD(averageSize));
  out->WriteLong(DWORD(triggerSource));
  out->WriteLong(triggerKind);
  out->WriteDouble(preTrigger);
  out->WriteDouble(postTrigger);
  // The rejection block has a version of its own, so it can grow without a new record version.
  out->WriteLong(kRejectionVersion);
  out->WriteLong(DWORD(rejection.rejectionChannel));
  out->WriteLong(rejection.rejectionKind);
  out->WriteDouble(rejection.upperLimit);
  out->WriteDouble(rejection.lowerLimit);
  out->WriteDouble(rejection.allowedOutOfRangePercent);
  out->WriteDouble(rejection.minimumLengthPercent);
  out->WriteByte(flag(rejection.upperLimitOn));
  out->WriteByte(flag(rejection.lowerLimitOn));
  // Read skips this byte, but it must stay to keep the two flags after it in place.
  out->WriteByte(1);
  out->WriteByte(flag(rejection.rejectShortSweeps));
  out->WriteByte(flag(rejection.rejectClippedSweeps));
  if (own) commentChannels.Write(*own);
  out->WriteString(commentText.AsInterface());
  out->WriteString(triggerChannelName.AsInterface());
  out->WriteLong(DWORD(referencePage));
  out->WriteLong(DWORD(referenceSubPage));
  out->WriteLong(referenceOn ? 1 : 0);
  if (own) referenceChannels.Write(*own);
  return out->GetStatus();
}

// Fields are filled in place, so a throw leaves those already read with their new values.
HRESULT PageTriggerSettings::Read(IBinInStream *in) {
  if (!in) return E_POINTER;
  auto *own = dynamic_cast<ZEL::BinIStream *>(in);
  // Reading a set may replace its representation: the references follow however the read
  // ends.
  struct ReferOnExit {
    PageTriggerSettings *record;
    ~ReferOnExit() { record->ReferOwn(); }
  } refer{this};
  Reader r(in);
  LONG version = 0;
  r.Long(version);
  // The cast also refuses negative versions: -1 becomes 0xFFFFFFFF, which is above 5. A version
  // that could not be read stays 0, and then only the fields common to all versions are tried.
  if (DWORD(version) > kRecordVersion) throw XZEL(kErrTooNew);
  r.Long(averageSize);
  r.Long(triggerSource);
  r.Word(triggerKind);
  // A pre-trigger time is a length of time: one that is no number or infinite is refused and
  // not taken (a post-trigger time that is not finite means pages without end).
  double pre = preTrigger;
  r.Double(pre);
  if (!std::isfinite(pre)) throw XZEL(kErrBadTriggerTime);
  preTrigger = pre;
  r.Double(postTrigger);
  if (version > 1) {
    LONG block = 0;
    r.Long(block);
    if (DWORD(block) > kRejectionVersion) throw XZEL(kErrTooNew);
    r.Long(rejection.rejectionChannel);
    r.Word(rejection.rejectionKind);
    r.Double(rejection.upperLimit);
    r.Double(rejection.lowerLimit);
    r.Double(rejection.allowedOutOfRangePercent);
    r.Double(rejection.minimumLengthPercent);
    if (block > 1) {
      r.Flag(rejection.upperLimitOn);
      r.Flag(rejection.lowerLimitOn);
      r.Skip();
      r.Flag(rejection.rejectShortSweeps);
    }
    // Blocks before version 3 hold no clipped flag, so it is cleared rather than left from the
    // record's earlier contents.
    if (block >= 3) {
      r.Flag(rejection.rejectClippedSweeps);
    } else {
      rejection.rejectClippedSweeps = kFalse;
    }
    // This value is not in the stream, so one from before the read must not linger.
    rejection.rejectionValue = 0;
  }
  // Pages without end are not averaged when the source is negative: source -1 with an infinite
  // post-trigger time and average size 10 ends with size 1. A channel source, 0 or more, keeps its
  // size.
  if (triggerSource < 0 && !std::isfinite(postTrigger) && averageSize > 1) averageSize = 1;
  if (version > 2) {
    if (own) commentChannels.Read(*own);
    r.Text(commentText);
  }
  if (version > 3) r.Text(triggerChannelName);
  if (version == 5) {
    r.Long(referencePage);
    r.Long(referenceSubPage);
    LONG on = 0;
    r.Long(on);
    // Only 1, the value Write stores for true, turns the reference on; another number reads as
    // off.
    referenceOn = on == 1 ? kTrue : kFalse;
    if (own) referenceChannels.Read(*own);
  }
  return in->GetStatus();
}

}  // namespace ZELData
