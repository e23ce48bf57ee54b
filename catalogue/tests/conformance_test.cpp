// Every registered script command against the catalogue's published tables (read from
// tests/data/command-tables.md, never from commands.def): texts, ids, kinds, flags, parameters,
// the counts over the whole list and the example calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "catalogue/catalogue.h"
#include "messages/calcuserunits.h"
#include "messages/docmessages.h"
#include "messages/findmessage.h"
#include "messages/guidelinevalue.h"
#include "messages/namedmessages.h"
#include "messages/testing/messages_fixtures.h"
#include "messages/testing/script_fakes.h"
#include "messages/testing/text_object.h"
#include "messages/variantconv.h"
#include "platform/testing/comma_locale.h"

namespace {

using scripttest::N;

struct PublishedParam {
  std::u16string name, word;
};

struct PublishedRow {
  std::u16string name, category, id, message, description, example;
  std::vector<PublishedParam> params;
  std::vector<std::u16string> helps;
  bool tableFlag = false;
};

struct Published {
  std::vector<std::u16string> flag62;
  std::vector<std::u16string> order;
  std::map<std::u16string, PublishedRow> rows;
};

std::u16string U(const std::string &s) { return ZEL::String::FromUtf8(s).ToStdWString(); }

// The quoted texts of s from pos on, their \", \\ and \n decoded; pos ends after the last.
std::vector<std::u16string> Quoted(const std::string &s, size_t pos = 0, size_t limit = 0) {
  std::vector<std::u16string> out;
  while (limit == 0 || out.size() < limit) {
    const size_t open = s.find('"', pos);
    if (open == std::string::npos) break;
    std::string text;
    size_t k = open + 1;
    for (; k < s.size() && s[k] != '"'; ++k) {
      if (s[k] == '\\' && k + 1 < s.size()) {
        ++k;
        text += s[k] == 'n' ? '\n' : s[k];
      } else {
        text += s[k];
      }
    }
    out.push_back(U(text));
    pos = k + 1;
  }
  return out;
}

std::vector<std::string> Cells(const std::string &line) {
  std::vector<std::string> cells;
  std::string inner = line.substr(2, line.size() - 4);  // "| a | b |"
  size_t start = 0;
  for (size_t p; (p = inner.find(" | ", start)) != std::string::npos; start = p + 3)
    cells.push_back(inner.substr(start, p - start));
  cells.push_back(inner.substr(start));
  return cells;
}

std::u16string Unquote(const std::string &cell) { return U(cell.substr(1, cell.size() - 2)); }

// "answers true for "A" and "B" and false for the other rows", "... for every row ...".
void ApplyFlagSentence(const std::string &line, const std::vector<std::u16string> &tableRows,
                       std::map<std::u16string, PublishedRow> &rows) {
  const size_t at = line.find("answers ") + 8;
  const bool first = line.compare(at, 4, "true") == 0;
  if (line.find("every row") != std::string::npos) {
    for (const auto &n : tableRows) rows[n].tableFlag = first;
    return;
  }
  const std::string listed = line.substr(at, line.find(" for the other rows") - at);
  const std::vector<std::u16string> names = Quoted(listed);
  for (const auto &n : tableRows)
    rows[n].tableFlag = std::find(names.begin(), names.end(), n) != names.end() ? first : !first;
}

Published ReadPublished() {
  std::ifstream in(QV_SOURCE_DIR "/catalogue/tests/data/command-tables.md");
  EXPECT_TRUE(in) << "command-tables.md";
  Published published;
  std::u16string category;
  std::vector<std::u16string> tableRows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("The command flag is 1", 0) == 0) {
      published.flag62 = Quoted(line, line.find("commands:"));
    } else if (line.rfind("- All registrations run", 0) == 0) {
      const size_t from = line.find("catalogue order:");
      published.order = Quoted(line.substr(0, line.find("; after them", from)), from);
      for (const auto &n : Quoted(line, line.find("; after them"))) published.order.push_back(n);
    } else if (line.rfind("Category \"", 0) == 0 ||
               line.rfind("Each command is registered with its script name, the category", 0) ==
                   0) {
      category = Quoted(line, line.find("ategory \""), 1).front();
      tableRows.clear();
    } else if (line.rfind("| \"", 0) == 0) {
      const std::vector<std::string> c = Cells(line);
      PublishedRow &row = published.rows[Unquote(c[0])];
      row.name = Unquote(c[0]);
      row.category = category;
      row.id = U(c[1]);
      row.message = U(c[2]);
      if (c[3] != "none") {
        std::stringstream list(c[3]);
        for (std::string p; std::getline(list, p, ';');) {
          if (p[0] == ' ') p.erase(0, 1);
          const size_t colon = p.find("`: ");
          row.params.push_back({U(p.substr(1, colon - 1)), U(p.substr(colon + 3))});
        }
      }
      tableRows.push_back(row.name);
    } else if (line.rfind("`IMsgIdMessageClassObject::QueryCommandFlag` answers", 0) == 0) {
      ApplyFlagSentence(line, tableRows, published.rows);
    } else if (line.rfind("- \"", 0) == 0) {
      const std::u16string name = Quoted(line, 0, 1).front();
      PublishedRow &row = published.rows[name];
      size_t pos = line.find(": Description: ") + 15;
      auto field = [&](std::u16string &out) {
        if (line.compare(pos, 4, "none") == 0) {
          pos += 4;
          return;
        }
        size_t end = pos + 1;
        while (line[end] != '"') end += line[end] == '\\' ? 2 : 1;
        out = Quoted(line.substr(pos, end + 1 - pos)).front();
        pos = end + 1;
      };
      field(row.description);
      pos = line.find("Example: ", pos) + 9;
      field(row.example);
      const size_t help = line.find("; Parameter help: ", pos);
      if (help != std::string::npos) row.helps = Quoted(line, help);
    }
  }
  return published;
}

const Published &ThePublished() {
  static const Published published = ReadPublished();
  return published;
}

// The view name the calls below give, known to the message factory as a view type's name is.
constexpr DWORD kTrevoViewId = 0x8022FF01;
void KnowTheTrevoView() {
  IMessageFactory *factory = COMClassObjectAccessor<IMessageFactory>::Get();
  ASSERT_NE(factory, nullptr);
  DWORD id = 0;
  if (factory->GetIdOfName(0, ZEL::String(u"Trevo View").AsInterface(), &id) != S_OK)
    factory->RegisterIdName(kTrevoViewId, ZEL::String(u"Trevo View").AsInterface());
}

// Every object of the list of script commands, from the head.
std::vector<IMsgIdMessageClassObject *> Walk() {
  KnowTheTrevoView();
  ZEL::BuildScriptCommands();
  std::vector<IMsgIdMessageClassObject *> all;
  for (ZEL::LinkedClassObject *n = ZEL::LinkedClassObject::Head(); n; n = n->Next())
    if (IMsgIdMessageClassObject *o = n->GetClassObject()) all.push_back(o);
  return all;
}

std::u16string NameOf(IMsgIdMessageClassObject *o) {
  BSTR name = nullptr;
  o->GetName(&name);
  std::u16string s = name ? std::u16string(name) : std::u16string();
  SysFreeString(name);
  return s;
}

DWORD ExpectedId(const std::u16string &form) {
  if (form == u"TrevoMsgTypeId 19") return VEKIds::Channel_19();
  if (form == u"SetSelection::DocumentGUID + 0") return VEKIds::SpaceCC67F537_0();
  return DWORD(std::stoul(N(form), nullptr, 16));
}

// The flags of the message column: the block flags word, then the "made with" flags.
std::pair<DWORD, DWORD> FlagsOf(const std::u16string &message) {
  const std::string m = N(message);
  const size_t f = m.find("flags ");
  const DWORD block = DWORD(std::stoul(m.substr(f + 6)));
  const size_t made = m.find("made with flags ");
  return {block, made == std::string::npos ? block : DWORD(std::stoul(m.substr(made + 16)))};
}

const std::set<std::u16string> kHandWritten = {
    u"Wait", u"WaitWhileSampling", u"RepeatSelectEachBlock", u"MessageBox", u"SetSelection"};

TEST(CatalogueConformance, EveryCommandAsPublished) {
  const Published &published = ThePublished();
  ASSERT_EQ(published.rows.size(), 144u);
  ASSERT_EQ(published.flag62.size(), 62u);
  std::map<std::u16string, IMsgIdMessageClassObject *> byName;
  for (IMsgIdMessageClassObject *o : Walk()) byName[NameOf(o)] = o;
  for (const auto &[name, row] : published.rows) {
    SCOPED_TRACE(N(name));
    ASSERT_TRUE(byName.count(name));
    IMsgIdMessageClassObject *o = byName[name];
    DWORD id = 0;
    EXPECT_EQ(o->GetId(&id), S_OK);
    EXPECT_NE(id, 0u);
    BSTR category = nullptr;
    o->GetCategory(&category);
    EXPECT_EQ(N(category ? category : u""), N(row.category));
    SysFreeString(category);
    CComPtr<IZELString> description;
    o->GetDescription(&description.p);
    EXPECT_EQ(N(scripttest::S(scripttest::In(description))), N(row.description));
    auto *impl = dynamic_cast<ZEL::MsgIdMessageClassObjectRootImpl *>(o);
    ASSERT_NE(impl, nullptr);
    EXPECT_EQ(N(impl->Example().ToStdWString()), N(row.example));
    EXPECT_EQ(impl->MessageFlags(), 0u);
    VARIANT_BOOL callable = VARIANT_FALSE, flag = VARIANT_FALSE;
    o->IsAutomationMethod(0, &callable);
    o->HasOptionFlag(0, &flag);
    EXPECT_EQ(flag != VARIANT_FALSE, row.tableFlag);
    if (kHandWritten.count(name)) {
      EXPECT_EQ(id, std::stoul(N(row.id), nullptr, 16));
      EXPECT_EQ(callable, VARIANT_FALSE);
      continue;
    }
    EXPECT_EQ(id, ExpectedId(row.id));
    EXPECT_EQ(callable, VARIANT_TRUE);
    const bool in62 = std::find(published.flag62.begin(), published.flag62.end(), name) != published.flag62.end();
    EXPECT_EQ(in62, row.tableFlag);
    EXPECT_EQ(impl->LinkedId(), name == u"Find" ? 0x800C0043u : 0u);
    auto *command = dynamic_cast<ZEL::CatalogueCommand *>(o);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->CommandFlag(), in62);
    const ZEL::MessageKindInfo kind = command->MessageKind();
    const std::string message = N(row.message);
    if (message.rfind("`MsgData", 0) == 0) {
      EXPECT_EQ(kind.className, nullptr);
      EXPECT_EQ(kind.count, message[8] - '0');
      const auto [block, made] = FlagsOf(row.message);
      EXPECT_EQ(kind.blockFlags, block);
      EXPECT_EQ(command->ClassObjectFlags(), made);
    } else {
      ASSERT_NE(kind.className, nullptr);
      EXPECT_EQ(message.rfind("`" + N(kind.className), 0), 0u) << message;
      EXPECT_EQ(command->ClassObjectFlags(), name == u"SetChannelHeights" ? 96u : 0u);
    }
    ASSERT_EQ(command->ParamCount(), row.params.size());
    ASSERT_EQ(row.helps.size(), row.params.size());
    for (size_t i = 0; i < row.params.size(); ++i) {
      const ZEL::catalogue_detail::ParamInfo p = command->ParamAt(i);
      EXPECT_EQ(N(p.word), N(row.params[i].word)) << i;
      EXPECT_EQ(N(p.help.ToStdWString()), N(row.helps[i])) << i;
      // The table's name is the help line up to its first blank.
      EXPECT_EQ(N(row.helps[i].substr(0, row.helps[i].find(u' '))), N(row.params[i].name));
      EXPECT_TRUE(p.zero) << i;
    }
  }
}

TEST(CatalogueConformance, ListOrderAndCounts) {
  const Published &published = ThePublished();
  const std::vector<IMsgIdMessageClassObject *> all = Walk();
  ASSERT_EQ(all.size(), 146u);
  ASSERT_EQ(published.order.size(), 146u);
  // The walk visits the last built first.
  for (size_t i = 0; i < all.size(); ++i)
    EXPECT_EQ(N(NameOf(all[i])), N(published.order[published.order.size() - 1 - i])) << i;
  EXPECT_EQ(NameOf(all.front()), u"SetSelection");
  EXPECT_EQ(NameOf(all.back()), u"Find");

  std::map<int, int> data;
  std::map<std::u16string, int> categories;
  std::set<std::vector<std::u16string>> shapes, lists;
  int flags = 0;
  for (IMsgIdMessageClassObject *o : all) {
    BSTR category = nullptr;
    o->GetCategory(&category);
    ++categories[category];
    SysFreeString(category);
    auto *command = dynamic_cast<ZEL::CatalogueCommand *>(o);
    // Commands of the catalogue are called as methods; the five written by hand are not.
    VARIANT_BOOL callable = VARIANT_FALSE;
    o->IsAutomationMethod(0, &callable);
    EXPECT_EQ(callable != VARIANT_FALSE, command != nullptr) << N(NameOf(o));
    EXPECT_EQ(kHandWritten.count(NameOf(o)) != 0, command == nullptr) << N(NameOf(o));
    if (!command) continue;
    if (!command->MessageKind().className) ++data[command->MessageKind().count];
    flags += command->CommandFlag();
    std::vector<std::u16string> words;
    for (size_t i = 0; i < command->ParamCount(); ++i) words.push_back(command->ParamAt(i).word);
    shapes.insert(words);
    for (size_t i = 0; i < words.size(); ++i)
      lists.insert(std::vector<std::u16string>(words.begin() + long(i), words.end()));
  }
  EXPECT_EQ(data, (std::map<int, int>{
                      {0, 34}, {1, 37}, {2, 30}, {3, 14}, {4, 9}, {5, 4}, {6, 4}, {7, 1}}));
  EXPECT_EQ(flags, 62);
  EXPECT_EQ(shapes.size(), 52u);
  EXPECT_EQ(lists.size(), 102u);
  const std::map<std::u16string, int> totals = {
      {u"Display", 43},  {u"Window", 18},  {u"Comments", 14}, {u"File", 12},     {u"Edit", 9},
      {u"Menus", 8},     {u"DVM", 7},      {u"Data", 6},      {u"TrevoView", 5}, {u"Layout", 5},
      {u"Selection", 5}, {u"Sampling", 3}, {u"Find", 2},      {u"DataPad", 2},   {u"Deprecated", 2},
      {u"Vimbe", 2},     {u"Analysis", 1}, {u"Timing", 1},    {u"Commands", 1}};
  EXPECT_EQ(categories, totals);
}

// The arguments of "Call Doc.<name> (...)" on the example's last call line; false when the
// example has no such call.
bool CallArguments(const std::u16string &example, std::u16string *name,
                   std::vector<std::u16string> *args) {
  const size_t call = example.rfind(u"Call Doc.");
  if (call == std::u16string::npos) return false;
  size_t p = call + 9, q = p;
  while (q < example.size() && (std::isalnum(example[q]) || example[q] == u'_')) ++q;
  *name = example.substr(p, q - p);
  if (q < example.size() && example[q] == u' ') ++q;
  if (q >= example.size() || example[q] != u'(') return false;
  std::u16string current;
  bool quoted = false;
  int depth = 0;
  for (++q; q < example.size(); ++q) {
    const char16_t c = example[q];
    if (c == u'"') quoted = !quoted;
    if (!quoted && c == u'(') ++depth;
    if (!quoted && c == u')' && depth-- == 0) break;
    if (!quoted && c == u',' && depth == 0) {
      args->push_back(current);
      current.clear();
      continue;
    }
    current += c;
  }
  if (q >= example.size()) return false;
  if (!current.empty() || !args->empty()) args->push_back(current);
  // Only a comment may follow the call.
  std::u16string rest = example.substr(q + 1);
  rest.erase(0, rest.find_first_not_of(u" \n"));
  return rest.empty() || rest[0] == u'\'';
}

TEST(CatalogueConformance, ExamplesCallTheirCommands) {
  const Published &published = ThePublished();
  // Stored as published; they do not fit their commands.
  const std::set<std::u16string> known = {u"SetViewPosition", u"SetPSDPlotChannelHeights",
                                          u"SetChannelOverlayTraceColor", u"SaveViewAsImage",
                                          u"SetMarker"};
  std::set<std::u16string> misfits;
  for (IMsgIdMessageClassObject *o : Walk()) {
    auto *command = dynamic_cast<ZEL::CatalogueCommand *>(o);
    auto *impl = dynamic_cast<ZEL::MsgIdMessageClassObjectRootImpl *>(o);
    if (!command || impl->Example().IsEmpty()) continue;
    const std::u16string name = NameOf(o);
    std::u16string called;
    std::vector<std::u16string> args;
    const size_t n = command->ParamCount();
    const bool viewSpecific = (command->ClassObjectFlags() & 64) != 0;
    bool fits = CallArguments(impl->Example().ToStdWString(), &called, &args) && called == name;
    // No parameters: none or the view; view-specific: n or n + 1; all others exactly n.
    const bool counted =
        n == 0 ? args.size() <= 1 : args.size() == n || (viewSpecific && args.size() == n + 1);
    fits = fits && counted;
    for (size_t i = 0; fits && i < args.size(); ++i) {
      std::u16string a = args[i];
      a.erase(0, a.find_first_not_of(u' '));
      const bool text = !a.empty() && a[0] == u'"';
      const std::u16string word = i < n ? command->ParamAt(i).word : u"String";
      const bool textual = word == u"String" || word == u"VEKId" || word == u"IPersistObject*";
      if (text && !textual) fits = false;
    }
    if (!fits) misfits.insert(name);
  }
  EXPECT_EQ(misfits, known);
  EXPECT_EQ(published.rows.at(u"SetMarker").params.size(), 7u);
}

}  // namespace

// ---- Messages of the generic commands, against the table's types, codes and widths

namespace {

struct Code {
  DWORD code;
  size_t width;
};
const std::map<std::u16string, Code> kCodes = {
    {u"int", {2, 4}},    {u"uint32", {1, 4}}, {u"bool", {1, 4}},
    {u"double", {3, 8}}, {u"String", {7, 8}}, {u"VEKId", {4, 4}},
    {u"CmdId", {4, 4}},  {u"RECT", {8, 16}},  {u"LONGLONG", {0xB, 8}}};

// A VARIANT cleared when it goes.
struct Arg {
  VARIANT v;
  Arg() { VariantInit(&v); }
  Arg(const Arg &other) {
    VariantInit(&v);
    VariantCopy(&v, &other.v);
  }
  Arg &operator=(const Arg &other) {
    if (this != &other) {
      VariantClear(&v);
      VariantCopy(&v, &other.v);
    }
    return *this;
  }
  ~Arg() { VariantClear(&v); }
  static Arg Text(const char16_t *s) {
    Arg a;
    a.v.vt = VT_BSTR;
    a.v.bstrVal = s ? SysAllocString(s) : nullptr;
    return a;
  }
  static Arg Long(LONG n) {
    Arg a;
    a.v.vt = VT_I4;
    a.v.lVal = n;
    return a;
  }
  static Arg Double(double d) {
    Arg a;
    a.v.vt = VT_R8;
    a.v.dblVal = d;
    return a;
  }
  // The zero of a parameter type word.
  static Arg Zero(const std::u16string &word) {
    Arg a;
    if (word == u"int") return Long(0);
    if (word == u"uint32") {
      a.v.vt = VT_UI4;
      a.v.ulVal = 0;
    } else if (word == u"bool") {
      a.v.vt = VT_BOOL;
      a.v.boolVal = VARIANT_FALSE;
    } else if (word == u"double") {
      return Double(0);
    } else if (word == u"LONGLONG") {
      a.v.vt = VT_I8;
      a.v.llVal = 0;
    } else if (word == u"RECT") {
      SAFEARRAY *array = SafeArrayCreateVector(VT_VARIANT, 0, 4);
      for (LONG i = 0; i < 4; ++i) {
        Arg e = Long(0);
        SafeArrayPutElement(array, &i, &e.v);
      }
      a.v.vt = VT_ARRAY | VT_VARIANT;
      a.v.parray = array;
    } else {
      return Text(u"");  // String, VEKId, CmdId
    }
    return a;
  }
};

// Calls name's CreateMessage with args in call order.
HRESULT Create(IMsgIdMessageClassObject *o, const std::vector<Arg> &args,
               CComPtr<IMessage> &message) {
  std::vector<VARIANT> reversed;
  for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(it->v);
  DISPPARAMS params{reversed.data(), nullptr, UINT(reversed.size()), 0};
  message.Release();
  return o->CreateMessage(0, &params, &message.p);
}

IMsgIdMessageClassObject *ByName(const std::u16string &name) {
  for (IMsgIdMessageClassObject *o : Walk())
    if (NameOf(o) == name) return o;
  return nullptr;
}

ULONGLONG ViewOf(IMessage *message) {
  CComPtr<IViewSpecificMessage> view;
  message->QueryInterface(IID_IViewSpecificMessage, reinterpret_cast<void **>(&view.p));
  ULONGLONG id = 0;
  if (view) view->GetViewId(&id);
  return id;
}

TEST(CatalogueMessages, EveryGenericCommandPacksItsZeroArguments) {
  const Published &published = ThePublished();
  int made = 0;
  for (const auto &[name, row] : published.rows) {
    if (N(row.message).rfind("`MsgData", 0) != 0) continue;
    SCOPED_TRACE(N(name));
    IMsgIdMessageClassObject *o = ByName(name);
    ASSERT_NE(o, nullptr);
    std::vector<Arg> args;
    for (const PublishedParam &p : row.params) args.push_back(Arg::Zero(p.word));
    CComPtr<IMessage> message;
    ASSERT_EQ(Create(o, args, message), S_OK);
    ASSERT_TRUE(message);
    DWORD id = 0, flags = 0;
    message->GetId(&id);
    message->GetFlags(&flags);
    EXPECT_EQ(id, ExpectedId(row.id));
    EXPECT_EQ(flags, FlagsOf(row.message).second);
    EXPECT_EQ(ViewOf(message), 0u);
    // The record from its type signature on, packed by hand from the table.
    const void *data = nullptr;
    ASSERT_EQ(message->GetData(&data), S_OK);
    ASSERT_NE(data, nullptr);
    const auto *bytes = static_cast<const unsigned char *>(data);
    DWORD signature = 0;
    for (size_t i = 0; i < row.params.size(); ++i)
      signature |= kCodes.at(row.params[i].word).code << (4 * i);
    DWORD stored = 0;
    std::memcpy(&stored, bytes, 4);
    EXPECT_EQ(stored, signature);
    size_t at = 4;
    for (const PublishedParam &p : row.params) {
      const Code c = kCodes.at(p.word);
      if (c.code == 7) {
        const WCHAR *chars = nullptr;
        std::memcpy(&chars, bytes + at, sizeof chars);
        EXPECT_EQ(chars ? std::u16string(chars) : std::u16string(), u"") << N(p.name);
      } else {
        for (size_t k = 0; k < c.width; ++k) EXPECT_EQ(bytes[at + k], 0) << N(p.name) << k;
      }
      at += c.width;
    }
    // One more argument: the view name where the command admits it.
    const bool admitted = row.params.empty() || (FlagsOf(row.message).second & 64) != 0;
    std::vector<Arg> more = args;
    more.push_back(Arg::Text(u"Trevo View"));
    CComPtr<IMessage> viewed;
    const HRESULT hr = Create(o, more, viewed);
    if (admitted) {
      EXPECT_EQ(hr, S_OK);
      if (FlagsOf(row.message).second & 64) {
        Arg view = Arg::Text(u"Trevo View");
        const ULONGLONG expected =
            ULONGLONG(ZEL::Automation::VariantToVEKId(view.v)) | (ULONGLONG(1) << 32);
        EXPECT_EQ(ViewOf(viewed), expected);
      }
    } else {
      EXPECT_EQ(hr, DISP_E_BADPARAMCOUNT);
      EXPECT_FALSE(viewed);
    }
    more.push_back(Arg::Text(u"Trevo View"));
    EXPECT_EQ(Create(o, more, viewed), DISP_E_BADPARAMCOUNT);
    ++made;
  }
  EXPECT_EQ(made, 133);
}

TEST(CatalogueMessages, BlocksAndConversions) {
  Walk();
  const void *data = nullptr;
  CComPtr<IMessage> m;
  // (double, bool): 0x13 and 12 value bytes.
  Arg yes;
  yes.v.vt = VT_BOOL;
  yes.v.boolVal = VARIANT_TRUE;
  ASSERT_EQ(Create(ByName(u"SetLeftXCompression"), {Arg::Double(20), yes}, m), S_OK);
  m->GetData(&data);
  const auto *b = static_cast<const unsigned char *>(data);
  DWORD word = 0;
  std::memcpy(&word, b, 4);
  EXPECT_EQ(word, 0x13u);
  double value = 0;
  std::memcpy(&value, b + 4, 8);
  EXPECT_EQ(value, 20.0);
  std::memcpy(&word, b + 12, 4);
  EXPECT_EQ(word, 1u);
  // (long, bool, String, String, String, long): 0x277712.
  ASSERT_EQ(Create(ByName(u"SetCalcUserUnits"),
                   {Arg::Long(3), yes, Arg::Text(u"1.5 mV"), Arg::Text(u"m"), Arg::Text(nullptr),
                    Arg::Long(-2)},
                   m),
            S_OK);
  m->GetData(&data);
  b = static_cast<const unsigned char *>(data);
  std::memcpy(&word, b, 4);
  EXPECT_EQ(word, 0x277712u);
  const WCHAR *chars = nullptr;
  std::memcpy(&chars, b + 12, sizeof chars);
  EXPECT_EQ(std::u16string(chars), u"1.5 mV");
  std::memcpy(&chars, b + 28, sizeof chars);  // a null BSTR: the empty text
  EXPECT_EQ(std::u16string(chars ? chars : u""), u"");
  LONG last = 0;
  std::memcpy(&last, b + 36, 4);
  EXPECT_EQ(last, -2);
  // (VEKId, unsigned long, RECT, unsigned long): 0x1814 and 28 value bytes.
  Arg rect = Arg::Zero(u"RECT");
  for (LONG i = 0; i < 4; ++i) {
    Arg e = Arg::Long(10 * (i + 1));
    SafeArrayPutElement(rect.v.parray, &i, &e.v);
  }
  Arg seven;
  seven.v.vt = VT_UI4;
  seven.v.ulVal = 7;
  ASSERT_EQ(Create(ByName(u"PositionWindowEx"), {Arg::Text(u""), seven, rect, seven}, m), S_OK);
  m->GetData(&data);
  b = static_cast<const unsigned char *>(data);
  std::memcpy(&word, b, 4);
  EXPECT_EQ(word, 0x1814u);
  RECT r{};
  std::memcpy(&r, b + 12, 16);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.bottom, 40);
  std::memcpy(&word, b + 28, 4);
  EXPECT_EQ(word, 7u);
  DWORD flags = 0;
  m->GetFlags(&flags);
  EXPECT_EQ(flags, 524320u);
  // "SetGuidelineValue": the record its dialog's block gives, from the signature on.
  ASSERT_EQ(
      Create(ByName(u"SetGuidelineValue"),
             {Arg::Long(2), Arg::Long(1), Arg::Double(0.25), Arg::Text(u"V"), Arg::Text(u"m")}, m),
      S_OK);
  MsgData5<SetGuidelineValue> guide(0, 0, 0, ZEL::String(), ZEL::String());
  const ZEL::String units(u"V"), prefix(u"m");
  MsgData5<SetGuidelineValue>::Make(&guide, 2, 1, 0.25, units, prefix);
  m->GetData(&data);
  EXPECT_EQ(std::memcmp(data, guide.Record(), 20), 0);
  std::memcpy(&chars, static_cast<const unsigned char *>(data) + 20, sizeof chars);
  EXPECT_EQ(std::u16string(chars), u"V");
  std::memcpy(&chars, static_cast<const unsigned char *>(data) + 28, sizeof chars);
  EXPECT_EQ(std::u16string(chars), u"m");
  // "SetCalcUserUnits": the record of its own block's Make.
  ASSERT_EQ(Create(ByName(u"SetCalcUserUnits"),
                   {Arg::Long(3), Arg::Long(-1), Arg::Text(u"1.5 mV; 2 kHz; 0.5 V; 0 kHz"),
                    Arg::Text(u"m"), Arg::Text(u"k"), Arg::Long(2)},
                   m),
            S_OK);
  MsgData6<SetCalcUserUnits> calcUnits;
  const ZEL::String conversion(u"1.5 mV; 2 kHz; 0.5 V; 0 kHz"), basePrefix(u"m"), userPrefix(u"k");
  MsgData6<SetCalcUserUnits>::Make(&calcUnits, 3, true, conversion, basePrefix, userPrefix, 2);
  m->GetData(&data);
  b = static_cast<const unsigned char *>(data);
  EXPECT_EQ(std::memcmp(b, calcUnits.Record(), 12), 0);
  EXPECT_EQ(std::memcmp(b + 36, &calcUnits.decimalPlaces, 4), 0);
  const char16_t *texts[] = {u"1.5 mV; 2 kHz; 0.5 V; 0 kHz", u"m", u"k"};
  for (int i = 0; i < 3; ++i) {
    std::memcpy(&chars, b + 12 + 8 * i, sizeof chars);
    EXPECT_EQ(std::u16string(chars), texts[i]);
  }
  // "SetCommentText" copies each argument before reading it: references are followed, and a
  // copy that fails ends the call.
  DWORD number = 3;
  BSTR comment = SysAllocString(u"Renamed");
  Arg numberRef, commentRef;
  numberRef.v.vt = VT_BYREF | VT_UI4;
  numberRef.v.pulVal = &number;
  commentRef.v.vt = VT_BYREF | VT_BSTR;
  commentRef.v.pbstrVal = &comment;
  ASSERT_EQ(Create(ByName(u"SetCommentText"), {numberRef, commentRef}, m), S_OK);
  SysFreeString(comment);
  m->GetData(&data);
  b = static_cast<const unsigned char *>(data);
  std::memcpy(&word, b + 4, 4);
  EXPECT_EQ(word, 3u);
  std::memcpy(&chars, b + 8, sizeof chars);
  EXPECT_EQ(std::u16string(chars), u"Renamed");
  VARIANT badCall[2];  // last first
  VariantInit(&badCall[0]);
  badCall[0].vt = 0x7FFF;
  badCall[1] = Arg::Long(1).v;
  DISPPARAMS badArgs{badCall, nullptr, 2, 0};
  IMessage *notMade = reinterpret_cast<IMessage *>(1);
  EXPECT_EQ(ByName(u"SetCommentText")->CreateMessage(0, &badArgs, &notMade), DISP_E_BADVARTYPE);
  EXPECT_EQ(ZEL::LastFailedArgument(), 1);
  EXPECT_EQ(notMade, nullptr);
  // "SetTimeMode": flags 32 over a block word 0.
  ASSERT_EQ(Create(ByName(u"SetTimeMode"), {seven}, m), S_OK);
  m->GetFlags(&flags);
  EXPECT_EQ(flags, 32u);

  // Conversions at 1033 whatever the process locale: here one with a decimal comma.
  std::optional<qv::testing::ScopedCommaLocale> comma(std::in_place);
  ASSERT_TRUE(comma->active());
  ASSERT_EQ(std::strtod("1,5", nullptr), 1.5);
  ASSERT_EQ(Create(ByName(u"SetLeftXCompression"), {Arg::Text(u"1.5"), Arg::Text(u"False")}, m),
            S_OK);
  m->GetData(&data);
  std::memcpy(&value, static_cast<const unsigned char *>(data) + 4, 8);
  EXPECT_EQ(value, 1.5);
  std::memcpy(&word, static_cast<const unsigned char *>(data) + 12, 4);
  EXPECT_EQ(word, 0u);
  double referenced = 2.5;
  Arg byRefDouble;
  byRefDouble.v.vt = VT_BYREF | VT_R8;
  byRefDouble.v.pdblVal = &referenced;
  const struct {
    const char16_t *command;
    std::vector<Arg> args;
    HRESULT result;
  } cases[] = {
      {u"AutoScale", {Arg::Text(u"abc")}, DISP_E_TYPEMISMATCH},
      {u"AutoScale", {Arg::Double(2147483648.0)}, DISP_E_OVERFLOW},
      {u"SetCursorChannel", {Arg::Long(-1)}, DISP_E_OVERFLOW},
      {u"ShowGraticule", {Arg::Text(u"True")}, S_OK},
      {u"ShowGraticule", {Arg::Long(-1)}, S_OK},
      {u"ShowGraticule", {Arg::Text(u"maybe")}, DISP_E_TYPEMISMATCH},
      {u"ShowGraticule", {Arg::Text(u"False")}, S_OK},
      {u"AutoScale", {Arg::Text(u"2")}, S_OK},
      {u"SetLeftXCompression", {byRefDouble, Arg::Text(u"True")}, S_OK},
      {u"SetCommentText", {Arg::Long(1), Arg::Text(nullptr)}, S_OK},
      // The first failing argument decides.
      {u"SetChannelDataRange", {Arg::Long(-1), Arg::Double(1), Arg::Text(u"x")}, DISP_E_OVERFLOW},
      // A named argument, or none at all.
      {u"GotoStart", {Arg::Text(u"Trevo View"), Arg::Text(u"More")}, DISP_E_BADPARAMCOUNT},
      {u"SetGraticuleColor", {seven, seven}, DISP_E_BADPARAMCOUNT},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(N(c.command));
    CComPtr<IMessage> out;
    EXPECT_EQ(Create(ByName(c.command), c.args, out), c.result);
    EXPECT_EQ(out != nullptr, SUCCEEDED(c.result));
  }
  comma.reset();
  // Ids by name: the empty text is 0, an unknown name an error, "{GUID}-n" its id.
  EXPECT_EQ(Create(ByName(u"AutoScale"), {Arg::Long(1), Arg::Text(u"No Such View")}, m),
            E_INVALIDARG);
  EXPECT_EQ(Create(ByName(u"CloseView"), {Arg::Text(u"NoSuchViewType"), seven}, m), E_INVALIDARG);
  EXPECT_EQ(Create(ByName(u"SetBackgroundColor"), {Arg::Long(0), Arg::Long(0)}, m), S_OK);
  std::u16string quoted =
      ZEL::Automation::VEKIdToGuidText(VEKIds::Channel_19()).ToStdWString();  // "\"{..}-19\""
  const std::u16string seventh = quoted.substr(1, quoted.rfind(u'-')) + u"7";
  ASSERT_EQ(Create(ByName(u"CloseView"), {Arg::Text(seventh.c_str()), seven}, m), S_OK);
  m->GetData(&data);
  std::memcpy(&word, static_cast<const unsigned char *>(data) + 4, 4);
  EXPECT_EQ(word, (VEKIds::Channel_19() & 0xFFFF0000u) | 7u);
  ASSERT_EQ(Create(ByName(u"GotoViewStart"), {Arg::Text(u"trevo view")}, m), S_OK);
  EXPECT_EQ(ViewOf(m), ULONGLONG(ZEL::Automation::VariantToVEKId(Arg::Text(u"Trevo View").v)) |
                           (ULONGLONG(1) << 32));
  // The first failing argument of a generic command decides, and is named.
  EXPECT_EQ(
      Create(ByName(u"SetChannelDataRange"), {Arg::Long(-1), Arg::Double(1), Arg::Text(u"x")}, m),
      DISP_E_OVERFLOW);
  EXPECT_EQ(ZEL::LastFailedArgument(), 0);
  EXPECT_EQ(Create(ByName(u"SetChannelDataRange"), {seven, Arg::Double(1), Arg::Text(u"x")}, m),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(ZEL::LastFailedArgument(), 2);
  EXPECT_EQ(Create(ByName(u"GotoStart"), {Arg::Text(u"A"), Arg::Text(u"B")}, m),
            DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(ZEL::LastFailedArgument(), -1);
  // ShowGraticule: -1 and True are stored as 1.
  ASSERT_EQ(Create(ByName(u"ShowGraticule"), {Arg::Long(-1)}, m), S_OK);
  m->GetData(&data);
  std::memcpy(&word, static_cast<const unsigned char *>(data) + 4, 4);
  EXPECT_EQ(word, 1u);
  IMessage *none = reinterpret_cast<IMessage *>(1);
  EXPECT_EQ(ByName(u"GotoStart")->CreateMessage(0, nullptr, &none), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(none, nullptr);
  DISPID named = 0;
  VARIANT one[1];
  VariantInit(&one[0]);
  DISPPARAMS withName{one, &named, 1, 1};
  EXPECT_EQ(ByName(u"AutoScale")->CreateMessage(0, &withName, &none), DISP_E_BADPARAMCOUNT);
  // Exactly one reference for the caller.
  IMessage *raw = nullptr;
  DISPPARAMS empty{};
  ASSERT_EQ(ByName(u"GotoStart")->CreateMessage(0, &empty, &raw), S_OK);
  EXPECT_EQ(raw->Release(), 0u);
}

TEST(CatalogueMessages, NamedClassesBuildTheirOwn) {
  Walk();
  CComPtr<IMessage> m;
  Arg yes;
  yes.v.vt = VT_BOOL;
  yes.v.boolVal = VARIANT_TRUE;
  // "SetMarker": seven arguments, the record in its order.
  const std::vector<Arg> five = {Arg::Long(2), Arg::Long(100), Arg::Double(0.5), Arg::Long(1), yes};
  EXPECT_EQ(Create(ByName(u"SetMarker"), five, m), DISP_E_BADPARAMCOUNT);
  std::vector<Arg> seven = five;
  seven.push_back(Arg::Text(u""));
  seven.push_back(Arg::Long(0));
  ASSERT_EQ(Create(ByName(u"SetMarker"), seven, m), S_OK);
  auto *marker = dynamic_cast<TrevoClient::MarkerMessage2 *>(m.p);
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->blockIndex, 2);
  EXPECT_EQ(marker->blockOffset, 100);
  EXPECT_EQ(marker->value, 0.5f);
  EXPECT_EQ(marker->channel, 1);
  EXPECT_EQ(marker->active, 1);
  EXPECT_EQ(marker->word, 1u);
  EXPECT_EQ(marker->further2, 0x80000000u);
  DWORD id = 0, flags = 0;
  m->GetId(&id);
  EXPECT_EQ(id, 0x800C0067u);

  // The drag rectangles: an array of percentages, or a number (no positions).
  Arg positions;
  positions.v.vt = VT_ARRAY | VT_VARIANT;
  positions.v.parray = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  for (LONG i = 0; i < 2; ++i) {
    Arg e = Arg::Long(50);
    SafeArrayPutElement(positions.v.parray, &i, &e.v);
  }
  ASSERT_EQ(Create(ByName(u"PositionSplitBar"), {positions, Arg::Text(u"")}, m), S_OK);
  auto *rects = dynamic_cast<PositionDragRectsMsg *>(m.p);
  ASSERT_NE(rects, nullptr);
  EXPECT_EQ(rects->RelPositions().GetCount(), 2u);
  EXPECT_EQ(rects->RelPositions()[1], 50.0f);
  m->GetFlags(&flags);
  EXPECT_EQ(flags, 0x100020u);
  ASSERT_EQ(Create(ByName(u"PositionSplitBar"), {Arg::Long(7), Arg::Text(u"")}, m), S_OK);
  EXPECT_EQ(dynamic_cast<PositionDragRectsMsg *>(m.p)->RelPositions().GetCount(), 0u);
  EXPECT_EQ(
      Create(ByName(u"PositionSplitBar"), {positions, Arg::Text(u""), Arg::Text(u"Trevo View")}, m),
      DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(Create(ByName(u"SetChannelHeights"),
                   {positions, Arg::Text(u""), Arg::Text(u"Trevo View")}, m),
            S_OK);
  m->GetId(&id);
  EXPECT_EQ(id, 0x800C0033u);

  // "SetChannelCalculation": the empty text is no settings object; a number is none of its
  // forms.
  ASSERT_EQ(
      Create(ByName(u"SetChannelCalculation"), {Arg::Text(u""), Arg::Long(2), Arg::Text(u"")}, m),
      S_OK);
  DWORD calcType = 1, channel = 0;
  CComPtr<IPersistObject> settings;
  CComPtr<ISetChanCalcMsg> calc;
  m->QueryInterface(IID_ISetChanCalcMsg, reinterpret_cast<void **>(&calc.p));
  ASSERT_TRUE(calc);
  calc->GetCalculation(&calcType, &channel, &settings.p);
  EXPECT_EQ(channel, 2u);
  EXPECT_FALSE(settings);
  EXPECT_EQ(
      Create(ByName(u"SetChannelCalculation"), {Arg::Text(u""), Arg::Long(2), Arg::Long(5)}, m),
      E_INVALIDARG);
  EXPECT_FALSE(m);
  // A class text: an object of the named class, given its settings text.
  static msgtest::GainClass gain(msgtest::NamedId(93, u"InputGain"));
  ASSERT_EQ(VEK::GetClassRegistry()->RegisterClassObject(&gain), S_OK);
  ASSERT_EQ(Create(ByName(u"SetChannelCalculation"),
                   {Arg::Text(u""), Arg::Long(4), Arg::Text(u"InputGain 10 mV")}, m),
            S_OK);
  calc.Release();
  settings.Release();
  m->QueryInterface(IID_ISetChanCalcMsg, reinterpret_cast<void **>(&calc.p));
  ASSERT_TRUE(calc);
  calc->GetCalculation(&calcType, &channel, &settings.p);
  EXPECT_EQ(channel, 4u);
  ASSERT_TRUE(settings);
  DWORD classId = 0;
  settings->GetClassId(&classId);
  EXPECT_EQ(classId, msgtest::NamedId(93, nullptr));
  CComPtr<IPersistObjectText> settingsText;
  settings->QueryInterface(IID_IPersistObjectText, reinterpret_cast<void **>(&settingsText.p));
  ASSERT_TRUE(settingsText);
  CComPtr<IZELString> got;
  settingsText->GetText(&got.p);
  EXPECT_EQ(scripttest::S(scripttest::In(got)), u"10 mV");
  EXPECT_EQ(Create(ByName(u"SetChannelCalculation"),
                   {Arg::Text(u""), Arg::Long(4), Arg::Text(u"InputGain refused")}, m),
            E_INVALIDARG);

  // "Find" converts its last argument first: the ninth's failure decides.
  Arg array = positions;
  std::vector<Arg> find = {Arg::Double(4294967296.0),
                           Arg::Long(0),
                           Arg::Long(0),
                           Arg::Double(1),
                           Arg::Long(0),
                           yes,
                           Arg::Long(1),
                           Arg::Text(u"Local maxima"),
                           array};
  EXPECT_EQ(Create(ByName(u"Find"), find, m), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(ZEL::LastFailedArgument(), 8);
  find[8] = Arg::Text(u"NoiseThreshold=0.05;");
  EXPECT_EQ(Create(ByName(u"Find"), find, m), DISP_E_OVERFLOW);
  EXPECT_EQ(ZEL::LastFailedArgument(), 0);
  find[0] = Arg::Long(-1);
  ASSERT_EQ(Create(ByName(u"Find"), find, m), S_OK);
  auto *found = Trevo::FindDlgMessage::Of(m.p);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->ChannelIndex, -1);
  EXPECT_EQ(found->Direction, 1);
  m->GetId(&id);
  EXPECT_EQ(id, 0x800C0028u);

  ASSERT_EQ(Create(ByName(u"ShowComment"), {Arg::Long(3)}, m), S_OK);
  m->GetId(&id);
  EXPECT_EQ(id, 0x800C0034u);
  ASSERT_EQ(Create(ByName(u"SelectInSeconds"), {Arg::Text(u"True")}, m), S_OK);
  m->GetId(&id);
  EXPECT_EQ(id, VEKIds::SpaceCC67F537_0());
  // Exactly one reference for the caller.
  EXPECT_EQ(m.Detach()->Release(), 0u);
}

}  // namespace
