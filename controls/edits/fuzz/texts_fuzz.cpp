// libFuzzer entry for the texts of the edits: any channel list parses without growing past
// the channel limit and its text reads back as the same set; any number text validates and
// reads without failing, and a value written reads back close to itself; the numeric edit
// rounds and writes any value at any digit count; the spin edit reads only its first
// characters.
#include <cstdint>
#include <string>

#include "controls/edits/channellist.h"
#include "controls/edits/rangevalidator.h"
#include "controls/edits/spinedit.h"
#include "controls/edits/validatededits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2)
    text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  for (char16_t &c : text)
    if (c == 0) c = u'?';
  FltRangeValidator range(1e6, -1e6);
  range.IsValid(text);
  size_t used = 0;
  const double v = ZELControls::ReadNumber(text, &used);
  if (used > text.size()) __builtin_trap();
  // The edits' rounding and writing at any digit count, in both notations.
  const int digits = size ? static_cast<int>(data[0]) - 64 : 0;
  const double rounded = DoubleEdit::RoundToDigits(v, digits);
  if (v == v && v != 0 && rounded == 0 && (v > 1e-300 || v < -1e-300)) __builtin_trap();
  if (DoubleEdit::FormatValue(rounded, digits, size && (data[0] & 1)).empty()) __builtin_trap();
  if (v == v && v > -1e300 && v < 1e300) {
    const double back = ZELControls::ReadNumber(ZELControls::FormatNumber(v));
    const double diff = back > v ? back - v : v - back;
    if (diff > 1e-5 * (v < 0 ? -v : v) + 1e-300) __builtin_trap();
  }
  const double spin = TRangeSpinEdit::ReadValue(text);
  const double spinPrefix = ZELControls::ReadNumber(text.substr(0, TRangeSpinEdit::kReadLimit));
  if (!(spin == spinPrefix || (spin != spin && spinPrefix != spinPrefix))) __builtin_trap();
  const ZEL::Bitset set = ZELControls::ParseChannelList(ZEL::String::FromStdWString(text), u"All");
  if (set.Fill()) return 0;
  if (set.WordCount() > (ZEL::bitsetparser<ZEL::Bitset>::kMaxPosition + 1) / 32) __builtin_trap();
  const ZEL::String formatted = ZELControls::FormatChannelList(set, u"All");
  if (!(ZELControls::ParseChannelList(formatted, u"All") == set)) __builtin_trap();
  return 0;
}
