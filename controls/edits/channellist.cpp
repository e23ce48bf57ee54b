#include "controls/edits/channellist.h"

#include <boost/spirit/include/classic_core.hpp>

#include <algorithm>
#include <string>

#include "platform/base/wcrt.h"
#include "utility/locale/localesetup.h"
#include "utility/text/resstring.h"

namespace sc = BOOST_SPIRIT_CLASSIC_NS;

namespace ZEL {

namespace {

using Parser = bitsetparser<Bitset>;

constexpr UINT kAllChannelsId = 22033;

// One or more decimal digits that fit 32 bits unsigned.
const sc::uint_parser<unsigned, 10, 1, -1> kNumber{};

void SetChannel(Bitset &target, ULONG channel) {
  if (channel == 0 || channel - 1 > Parser::kMaxPosition) return;
  const ULONG pos = channel - 1;
  // Past the words a set fill already reads set.
  if (pos / 32 >= target.WordCount() && target.Fill()) return;
  target.SetBit(pos, true);
}

sc::strlit<const WCHAR *> Literal(const String &s) {
  return sc::strlit<const WCHAR *>(s.c_str(), s.c_str() + s.length());
}

}  // namespace

void Parser::set_bitpos::operator()(unsigned n) const {
  if (number) *number = n;
  SetChannel(target, n);
}

void Parser::set_range::operator()(const WCHAR *first, const WCHAR *last) const {
  ULONG a = 0, b = 0;
  const set_bitpos lo{target, &a}, hi{target, &b};
  if (!sc::parse(first, last, kNumber[lo] >> Literal(rangeSep) >> kNumber[hi]).full) return;
  const ULONG from = std::max<ULONG>(std::min(a, b), 1);
  const ULONG to = std::min<ULONG>(std::max(a, b), kMaxPosition + 1);
  for (ULONG c = from; c <= to; ++c) SetChannel(target, c);
}

Parser::bitsetparser(Bitset &target, const String &listSep, const String &rangeSep)
    : m_target(target), m_listSep(listSep), m_rangeSep(rangeSep) {}

void Parser::Parse(const WCHAR *text) {
  if (!text) return;
  const WCHAR *end = text;
  while (*end) ++end;
  // The range is tried first and acts only once whole, so "2-" is read as the number 2.
  const auto range = kNumber >> Literal(m_rangeSep) >> kNumber;
  const auto item = range[set_range{m_target, m_rangeSep}] | kNumber[set_bitpos{m_target}];
  const auto list = item >> *(Literal(m_listSep) >> item);
  sc::parse(text, end, list);
}

}  // namespace ZEL

namespace ZELControls {

namespace {

ZEL::String Lowered(const ZEL::String &s) {
  std::u16string t = s.ToStdWString();
  for (char16_t &c : t) c = towlower(c);
  return ZEL::String::FromStdWString(t);
}

ZEL::String ListSeparator() {
  const LocaleInfo *info = ZEL::GetLocaleInfo();
  return ZEL::String(info && info->listSep[0] ? info->listSep : u",");
}

}  // namespace

bool MeansAllChannels(const ZEL::Bitset &set) {
  if (!set.Fill()) return false;
  for (ULONG w = 0; w < set.WordCount(); ++w)
    if (set.Word(w) != 0xFFFFFFFFu) return false;
  return true;
}

ZEL::Bitset AllChannelsSet() {
  ZEL::Bitset all;
  all.SetFill(1);
  for (ULONG w = 0; w < all.WordCount(); ++w) all.Reserve(w) = 0xFFFFFFFFu;
  return all;
}

ZEL::String AllChannelsWord() {
  static const ZEL::String word = [] {
    ZEL::String w;
    ZEL::LoadResString(w, nullptr, ZEL::kAllChannelsId, true);
    return w;
  }();
  return word;
}

ZEL::Bitset ParseChannelList(const ZEL::String &text, const ZEL::String &allWord) {
  const ZEL::String word = Lowered(allWord.IsEmpty() ? AllChannelsWord() : allWord);
  const ZEL::String lowered = Lowered(text);
  // A word that is empty (missing resource) would match every text.
  if (!word.IsEmpty() &&
      ZEL::Find(lowered.c_str(), lowered.length(), word.c_str(), 0) != ZEL::npos) {
    return AllChannelsSet();
  }
  ZEL::Bitset set;
  ZEL::bitsetparser<ZEL::Bitset> parser(set, ListSeparator(), ZEL::String(u"-"));
  parser.Parse(text.c_str());
  return set;
}

ZEL::String FormatChannelList(ZEL::Bitset set, const ZEL::String &allWord) {
  if (MeansAllChannels(set)) return allWord;
  const ULONG found = set.FindLast();
  const ULONG last = found == ZEL::Bitset::kNone ? set.WordCount() * 32 : found;
  const ZEL::String sep = ListSeparator();
  std::u16string out;
  auto number = [&out](ULONG pos) {
    for (char c : std::to_string(static_cast<unsigned long long>(pos) + 1)) out.push_back(c);
  };
  for (ULONG p = 0; p < last;) {
    if (!set.GetBit(p)) {
      ++p;
      continue;
    }
    ULONG q = p;
    while (q + 1 < last && set.GetBit(q + 1)) ++q;
    if (!out.empty()) out += sep.ToStdWString();
    number(p);
    if (q > p) {
      out.push_back(u'-');
      number(q);
    }
    p = q + 1;
  }
  return ZEL::String::FromStdWString(out);
}

}  // namespace ZELControls
