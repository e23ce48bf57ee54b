// Every registered script command against the catalogue's published tables (read from
// tests/data/command-tables.md, never from commands.def): texts, ids, kinds, flags, parameters,
// the counts over the whole list and the example calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "catalogue/catalogue.h"
#include "messages/values/calcuserunits.h"
#include "messages/docmessages.h"
#include "messages/findmessage.h"
#include "messages/macro/macro.h"
#include "messages/macro/macrorecorder.h"
#include "messages/values/guidelinevalue.h"
#include "messages/namedmessages.h"
#include "messages/script/scripttextwriter.h"
#include "messages/testing/messages_fixtures.h"
#include "messages/testing/script_fakes.h"
#include "messages/testing/text_object.h"
#include "messages/values/variantconv.h"
#include "platform/testing/comma_locale.h"

namespace {

using scripttest::N;

// One item of a table's parameter cell: the name stands between backquotes and word is the type
// text after it, the key by which the tests choose values, widths and codes.
struct PublishedParam {
  std::u16string name, word;
};

// A command as the document describes it, filled in several steps: the table line gives id,
// message and params, a later sentence gives tableFlag, and the text line gives description,
// example and helps. The rows map joins them by name, in whichever order the lines come.
struct PublishedRow {
  std::u16string name, category, id, message, description, example;
  std::vector<PublishedParam> params;
  std::vector<std::u16string> helps;
  bool tableFlag = false;
};

// flag62 and order come from single sentences of the document and rows from its tables and text
// lists, so the tests can check one part against another as well as against the code.
struct Published {
  std::vector<std::u16string> flag62;
  std::vector<std::u16string> order;
  std::map<std::u16string, PublishedRow> rows;
};

std::u16string U(const std::string &s) { return ZEL::String::FromUtf8(s).ToStdWString(); }

// The quoted texts of s from pos on, their \", \\ and \n decoded; pos ends after the last.
std::vector<std::u16string> Quoted(const std::string &s, size_t pos = 0, size_t limit = 0) {
  std::vector<std::u16string> out;
  // A limit of 0 means no limit. The search also stops when no opening quote is left.
  while (limit == 0 || out.size() < limit) {
    const size_t open = s.find('"', pos);
    if (open == std::string::npos) break;
    std::string text;
    size_t k = open + 1;
    for (; k < s.size() && s[k] != '"'; ++k) {
      if (s[k] == '\\' && k + 1 < s.size()) {
        ++k;
        // After a backslash, n becomes a line break and any other character stands for itself, so
        // an escaped quote does not end the text.
        text += s[k] == 'n' ? '\n' : s[k];
      } else {
        text += s[k];
      }
    }
    out.push_back(U(text));
    // Continues after the closing quote; otherwise that quote would be taken for the next opening
    // one.
    pos = k + 1;
  }
  return out;
}

std::vector<std::string> Cells(const std::string &line) {
  std::vector<std::string> cells;
  // Cuts two characters from each end: "| a | b |" has 9, so 5 remain from index 2, "a | b". The
  // line must end in " |" without trailing blanks.
  std::string inner = line.substr(2, line.size() - 4);  // "| a | b |"
  size_t start = 0;
  for (size_t p; (p = inner.find(" | ", start)) != std::string::npos; start = p + 3)
    cells.push_back(inner.substr(start, p - start));
  cells.push_back(inner.substr(start));
  return cells;
}

// Drops the first and last character without looking at them, so the cell must hold a quoted text
// and nothing else. Escapes stay undecoded.
std::u16string Unquote(const std::string &cell) { return U(cell.substr(1, cell.size() - 2)); }

// "answers true for "A" and "B" and false for the other rows", "... for every row ...".
void ApplyFlagSentence(const std::string &line, const std::vector<std::u16string> &tableRows,
                       std::map<std::u16string, PublishedRow> &rows) {
  // The word after "answers " (8 characters) is the value for the listed names. "answers true for
  // "A" and false for the other rows" gives A true and the rest false; a sentence starting with
  // false gives the reverse.
  const size_t at = line.find("answers ") + 8;
  const bool first = line.compare(at, 4, "true") == 0;
  if (line.find("every row") != std::string::npos) {
    for (const auto &n : tableRows) rows[n].tableFlag = first;
    return;
  }
  // Cut before the words on the other rows, so only the names of the first group are collected.
  const std::string listed = line.substr(at, line.find(" for the other rows") - at);
  const std::vector<std::u16string> names = Quoted(listed);
  for (const auto &n : tableRows)
    rows[n].tableFlag = std::find(names.begin(), names.end(), n) != names.end() ? first : !first;
}

Published ReadPublished() {
  std::ifstream in(QV_SOURCE_DIR "/catalogue/tests/data/command-tables.md");
  EXPECT_TRUE(in) << "command-tables.md";
  Published published;
  // category and tableRows carry over from line to line: a category line opens a section, the
  // table lines after it add their names, and the flag sentence applies to the names gathered so
  // far.
  std::u16string category;
  std::vector<std::u16string> tableRows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("The command flag is 1", 0) == 0) {
      // Read from "commands:" on, so quoted text earlier in the sentence is not taken for a
      // command.
      published.flag62 = Quoted(line, line.find("commands:"));
    } else if (line.rfind("- All registrations run", 0) == 0) {
      const size_t from = line.find("catalogue order:");
      // The sentence lists the names in two runs, split at "; after them". The first is cut with a
      // substr from 0, which keeps from a valid index into it; the second run is then appended.
      published.order = Quoted(line.substr(0, line.find("; after them", from)), from);
      for (const auto &n : Quoted(line, line.find("; after them"))) published.order.push_back(n);
    } else if (line.rfind("Category \"", 0) == 0 ||
               line.rfind("Each command is registered with its script name, the category", 0) ==
                   0) {
      // Searching without the first letter finds both "Category" and "category", as the two kinds
      // of heading differ in its case.
      category = Quoted(line, line.find("ategory \""), 1).front();
      // A new section starts with no rows, or its flag sentence would overwrite the flags of the
      // section before.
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
          // colon is the index of the closing backquote. In "`On`: bool" it is 3: the name is the
          // 2 characters from index 1, "On", and the type starts 3 further, at index 6, "bool".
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
      // pos is moved along the line by what follows; ": Description: " has 15 characters, so it
      // starts on the value.
      size_t pos = line.find(": Description: ") + 15;
      // Reads one value at pos, either the bare word none, which leaves out empty, or a quoted
      // text, and moves pos behind it. The next field is searched from there, so a label inside a
      // quoted text already read cannot be mistaken for the real one.
      auto field = [&](std::u16string &out) {
        if (line.compare(pos, 4, "none") == 0) {
          pos += 4;
          return;
        }
        size_t end = pos + 1;
        while (line[end] != '"') end += line[end] == '\\' ? 2 : 1;
        // end rests on the closing quote here, as the loop above steps over a backslash together
        // with the character after it.
        out = Quoted(line.substr(pos, end + 1 - pos)).front();
        pos = end + 1;
      };
      field(row.description);
      pos = line.find("Example: ", pos) + 9;
      field(row.example);
      // A command without parameters has no such part, and its helps stay empty.
      const size_t help = line.find("; Parameter help: ", pos);
      if (help != std::string::npos) row.helps = Quoted(line, help);
    }
  }
  return published;
}

const Published &ThePublished() {
  // Read once, on first use, and shared by the tests from then on; they get it as const.
  static const Published published = ReadPublished();
  return published;
}

// The view name the calls below give, known to the message factory as a view type's name is.
constexpr DWORD kTrevoViewId = 0x8022FF01;
void KnowTheTrevoView() {
  IMessageFactory *factory = COMClassObjectAccessor<IMessageFactory>::Get();
  ASSERT_NE(factory, nullptr);
  DWORD id = 0;
  // Registers the name only when it is still unknown, so the function may run before any test and
  // any number of times.
  if (factory->GetIdOfName(0, ZEL::String(u"Trevo View").AsInterface(), &id) != S_OK)
    factory->RegisterIdName(kTrevoViewId, ZEL::String(u"Trevo View").AsInterface());
}

// Every object of the list of script commands, from the head.
std::vector<IMsgIdMessageClassObject *> Walk() {
  // The view name is made known here too, so any test that walks or looks up by name can also pass
  // "Trevo View" as an argument.
  KnowTheTrevoView();
  ZEL::BuildScriptCommands();
  std::vector<IMsgIdMessageClassObject *> all;
  for (ZEL::LinkedClassObject *n = ZEL::LinkedClassObject::Head(); n; n = n->Next())
    if (IMsgIdMessageClassObject *o = n->GetClassObject()) all.push_back(o);
  return all;
}

// An object without a name gives the empty text. The BSTR belongs to the caller and is freed once
// copied.
std::u16string NameOf(IMsgIdMessageClassObject *o) {
  BSTR name = nullptr;
  o->GetName(&name);
  std::u16string s = name ? std::u16string(name) : std::u16string();
  SysFreeString(name);
  return s;
}

// Two rows give their id as an expression, matched here letter by letter; the other ids are
// hexadecimal numbers, with or without 0x. A text that is neither makes stoul throw and fails the
// test.
DWORD ExpectedId(const std::u16string &form) {
  if (form == u"TrevoMsgTypeId 19") return VEKIds::Channel_19();
  if (form == u"SetSelection::DocumentGUID + 0") return VEKIds::SpaceCC67F537_0();
  return DWORD(std::stoul(N(form), nullptr, 16));
}

// The flags of the message column: the block flags word, then the "made with" flags.
std::pair<DWORD, DWORD> FlagsOf(const std::u16string &message) {
  const std::string m = N(message);
  const size_t f = m.find("flags ");
  // The first "flags " in the text must be the block's. With "flags 0 ... made with flags 32" the
  // result is {0, 32}; without the second phrase both values are the block's. stoul stops at the
  // first character that is not a digit.
  const DWORD block = DWORD(std::stoul(m.substr(f + 6)));
  const size_t made = m.find("made with flags ");
  return {block, made == std::string::npos ? block : DWORD(std::stoul(m.substr(made + 16)))};
}

// These are in the list of script commands but are not CatalogueCommand objects, so checks that
// need that class have to leave them out.
const std::set<std::u16string> kHandWritten = {
    u"Wait", u"WaitWhileSampling", u"RepeatSelectEachBlock", u"MessageBox", u"SetSelection"};

TEST(CatalogueConformance, EveryCommandAsPublished) {
  const Published &published = ThePublished();
  // The tables hold 144 commands while the walk finds 146 objects, so this test goes from table to
  // object and leaves the surplus objects to the order test.
  ASSERT_EQ(published.rows.size(), 144u);
  ASSERT_EQ(published.flag62.size(), 62u);
  std::map<std::u16string, IMsgIdMessageClassObject *> byName;
  for (IMsgIdMessageClassObject *o : Walk()) byName[NameOf(o)] = o;
  for (const auto &[name, row] : published.rows) {
    SCOPED_TRACE(N(name));
    // Checked before byName[name], which would otherwise insert a null pointer for a missing
    // command.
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
    // For these only the texts, the id and the two flags can be compared; the cast to
    // CatalogueCommand below would give null.
    if (kHandWritten.count(name)) {
      EXPECT_EQ(id, std::stoul(N(row.id), nullptr, 16));
      EXPECT_EQ(callable, VARIANT_FALSE);
      continue;
    }
    EXPECT_EQ(id, ExpectedId(row.id));
    EXPECT_EQ(callable, VARIANT_TRUE);
    // The document states the flag twice, in one long sentence and per table; both statements must
    // agree, and CommandFlag must agree with them.
    const bool in62 = std::find(published.flag62.begin(), published.flag62.end(), name) != published.flag62.end();
    EXPECT_EQ(in62, row.tableFlag);
    EXPECT_EQ(impl->LinkedId(), name == u"Find" ? VEKIds::OpenFindDialog : 0u);
    auto *command = dynamic_cast<ZEL::CatalogueCommand *>(o);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->CommandFlag(), in62);
    const ZEL::MessageKindInfo kind = command->MessageKind();
    const std::string message = N(row.message);
    if (message.rfind("`MsgData", 0) == 0) {
      EXPECT_EQ(kind.className, nullptr);
      // In "`MsgData5..." the backquote is at 0 and the digit at 8, so '5' - '0' gives the count
      // 5. A count is thus a single digit.
      EXPECT_EQ(kind.count, message[8] - '0');
      const auto [block, made] = FlagsOf(row.message);
      EXPECT_EQ(kind.blockFlags, block);
      EXPECT_EQ(command->ClassObjectFlags(), made);
    } else {
      ASSERT_NE(kind.className, nullptr);
      // For a command with a message class of its own, the table text must open with a backquote
      // and that class's name.
      EXPECT_EQ(message.rfind("`" + N(kind.className), 0), 0u) << message;
      // These rows state no flags, so the expected value is given here: 96 is 64 + 32, and the 64
      // makes SetChannelHeights accept a view argument.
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
      // The default value of every parameter must be the zero of its type; the calls written
      // without an example rely on that.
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
  // The walk is the reverse of the registration order, so the last one registered comes first.
  EXPECT_EQ(NameOf(all.front()), u"SetSelection");
  EXPECT_EQ(NameOf(all.back()), u"Find");

  std::map<int, int> data;
  std::map<std::u16string, int> categories;
  // shapes collects the distinct parameter type lists, lists their distinct non-empty tails as
  // well. A command taking (int, bool) adds one shape but two lists, {int, bool} and {bool},
  // because a parameter list is nested and each tail is a list type of its own.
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
    // A null className marks a generic message block; count is then its number of values.
    if (!command->MessageKind().className) ++data[command->MessageKind().count];
    flags += command->CommandFlag();
    std::vector<std::u16string> words;
    for (size_t i = 0; i < command->ParamCount(); ++i) words.push_back(command->ParamAt(i).word);
    shapes.insert(words);
    for (size_t i = 0; i < words.size(); ++i)
      lists.insert(std::vector<std::u16string>(words.begin() + long(i), words.end()));
  }
  // The counts add up to 133, the number of generic messages that the packing test below makes.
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
  // The totals add up to 146, so hand-written commands and those outside the tables are counted
  // too.
  EXPECT_EQ(categories, totals);
}

// The arguments of "Call Doc.<name> (...)" on the example's last call line; false when the
// example has no such call.
bool CallArguments(const std::u16string &example, std::u16string *name,
                   std::vector<std::u16string> *args) {
  // An example may hold several statements; the last call is the one that counts.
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
  // Quotes are followed first, since commas and parentheses inside a text do not separate. depth
  // counts inner parentheses, so only a closing one at depth 0 ends the call and only a comma at
  // depth 0 ends an argument.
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
  // The text ended before the closing parenthesis.
  if (q >= example.size()) return false;
  // Empty parentheses give no argument, while "(1,)" gives two, the second empty.
  if (!current.empty() || !args->empty()) args->push_back(current);
  // Only a comment may follow the call.
  std::u16string rest = example.substr(q + 1);
  // When only blanks are left, find_first_not_of gives npos and erase removes everything, so rest
  // becomes empty.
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
    // The name is compared as well: an example calling some other command is a misfit, even with a
    // matching count.
    bool fits = CallArguments(impl->Example().ToStdWString(), &called, &args) && called == name;
    // No parameters: none or the view; view-specific: n or n + 1; all others exactly n.
    const bool counted =
        n == 0 ? args.size() <= 1 : args.size() == n || (viewSpecific && args.size() == n + 1);
    fits = fits && counted;
    for (size_t i = 0; fits && i < args.size(); ++i) {
      std::u16string a = args[i];
      a.erase(0, a.find_first_not_of(u' '));
      const bool text = !a.empty() && a[0] == u'"';
      // An argument beyond the parameters can only be the view, which is given by name and so
      // treated as a String.
      const std::u16string word = i < n ? command->ParamAt(i).word : u"String";
      const bool textual = word == u"String" || word == u"VEKId" || word == u"IPersistObject*";
      // Only quoted text for a non-text parameter is a misfit; a bare word may be a variable and
      // is let through.
      if (text && !textual) fits = false;
    }
    if (!fits) misfits.insert(name);
  }
  // Compared as whole sets, so the test fails both when a new example stops fitting and when a
  // known misfit starts to fit.
  EXPECT_EQ(misfits, known);
  EXPECT_EQ(published.rows.at(u"SetMarker").params.size(), 7u);
}

}  // namespace

// ---- Messages of the generic commands, against the table's types, codes and widths

namespace {

// code is the type's 4-bit digit in the record's signature, width the number of bytes its value
// takes in the record.
struct Code {
  DWORD code;
  size_t width;
};
// bool shares the digit and width of uint32, so a record does not tell the two apart. A String is
// stored as a pointer, which makes its 8 bytes those of a 64-bit build.
const std::map<std::u16string, Code> kCodes = {
    {u"int", {2, 4}},    {u"uint32", {1, 4}}, {u"bool", {1, 4}},
    {u"double", {3, 8}}, {u"String", {7, 8}}, {u"VEKId", {4, 4}},
    {u"CmdId", {4, 4}},  {u"RECT", {8, 16}},  {u"LONGLONG", {0xB, 8}}};

// A VARIANT cleared when it goes.
struct Arg {
  VARIANT v;
  Arg() { VariantInit(&v); }
  // VariantCopy clears its target before writing, so v must be initialised first. The copy owns
  // its own string or array, and both destructors can clear what they hold.
  Arg(const Arg &other) {
    VariantInit(&v);
    VariantCopy(&v, &other.v);
  }
  Arg &operator=(const Arg &other) {
    // Without this test, assigning an Arg to itself would clear the value before copying it.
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
    // A null s stays a null BSTR, which is a different input from the empty text and is tested as
    // such.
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
      // A rectangle is passed the way a script passes one, as an array of four VARIANTs.
      // SafeArrayPutElement copies the element, so e may be cleared on each turn.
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
  // These are plain bitwise copies that own nothing: args keeps the strings and arrays, must
  // outlive the call and does the clearing.
  std::vector<VARIANT> reversed;
  for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(it->v);
  // With no arguments data() may be null; the count of 0 makes that a valid call.
  DISPPARAMS params{reversed.data(), nullptr, UINT(reversed.size()), 0};
  // The result is written straight into message.p, so an earlier message has to be released first.
  message.Release();
  return o->CreateMessage(0, &params, &message.p);
}

// Walks again on each call, which also builds the commands and registers the view name. The
// pointer returned is borrowed, and null for an unknown name.
IMsgIdMessageClassObject *ByName(const std::u16string &name) {
  for (IMsgIdMessageClassObject *o : Walk())
    if (NameOf(o) == name) return o;
  return nullptr;
}

// The view id is in the low 32 bits and the number of the view's instance in the high ones. A
// message without the interface gives 0, as does one with no view set.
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
    // Commands with a message class of their own have no generic record to compare.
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
    // The first parameter takes the lowest digit: (uint32, String) gives 1 | 7 << 4 = 0x71. Eight
    // digits fit a DWORD.
    for (size_t i = 0; i < row.params.size(); ++i)
      signature |= kCodes.at(row.params[i].word).code << (4 * i);
    DWORD stored = 0;
    std::memcpy(&stored, bytes, 4);
    EXPECT_EQ(stored, signature);
    // Values follow the 4-byte signature without padding, so an 8-byte value may start at an
    // address not divisible by 8; that is why they are read with memcpy.
    size_t at = 4;
    for (const PublishedParam &p : row.params) {
      const Code c = kCodes.at(p.word);
      // A string's bytes are a pointer and need not be zero, so the text behind it is compared;
      // null counts as empty.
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
        // A name without a "#" number means the first instance, hence the 1 in the high half.
        const ULONGLONG expected =
            ULONGLONG(ZEL::Automation::VariantToVEKId(view.v)) | (ULONGLONG(1) << 32);
        EXPECT_EQ(ViewOf(viewed), expected);
      }
    } else {
      EXPECT_EQ(hr, DISP_E_BADPARAMCOUNT);
      EXPECT_FALSE(viewed);
    }
    // Two arguments too many are refused by every command, whether it admits a view or not.
    more.push_back(Arg::Text(u"Trevo View"));
    EXPECT_EQ(Create(o, more, viewed), DISP_E_BADPARAMCOUNT);
    ++made;
  }
  // Guards against the loop passing because the filter on the message column skipped too much.
  EXPECT_EQ(made, 133);
}

TEST(CatalogueMessages, BlocksAndConversions) {
  // Called for its side effects, building the commands and registering the view name; its result
  // is not needed.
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
  // The signature takes 4 bytes and the double 8, so the bool stands at 12.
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
  // Signature, long and bool fill 12 bytes; the three texts stand at 12, 20 and 28 and the last
  // long at 36.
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
  // Read from the lowest digit: 4 the id, 1 the number, 8 the rectangle, 1 the number. Their
  // offsets are 4, 8, 12 and, after 16 bytes of rectangle, 28.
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
  // The first 20 bytes are signature, two longs and a double (4 + 4 + 4 + 8). The pointers after
  // them differ between two records, so the texts are compared through them.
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
  // The bytes from 12 up to 36 are three text pointers, so the record is compared around them and
  // the texts one at a time below.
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
  // Freed before the record is read: the message must hold a text of its own, not the caller's.
  SysFreeString(comment);
  m->GetData(&data);
  b = static_cast<const unsigned char *>(data);
  std::memcpy(&word, b + 4, 4);
  EXPECT_EQ(word, 3u);
  std::memcpy(&chars, b + 8, sizeof chars);
  EXPECT_EQ(std::u16string(chars), u"Renamed");
  // Index 0 is the call's second argument, so the unknown type placed there must be reported as
  // argument 1.
  VARIANT badCall[2];  // last first
  VariantInit(&badCall[0]);
  badCall[0].vt = 0x7FFF;
  // The temporary Arg is cleared at the end of this line, but a VT_I4 owns nothing, so the copied
  // bits stay valid.
  badCall[1] = Arg::Long(1).v;
  DISPPARAMS badArgs{badCall, nullptr, 2, 0};
  // An invalid start value shows that a failing call sets the pointer to null rather than leaving
  // it alone.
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
  // Proves that the comma locale is in force, without which the conversions of "1.5" below would
  // show nothing.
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
  // 2147483648.0 is one above the largest LONG and -1 does not fit an unsigned parameter, so both
  // overflow, whereas text that is no number or truth value is a type mismatch.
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
    // A message is handed out exactly when the call succeeds.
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
  // rfind gives the index of the last '-'; taking that many characters from index 1 drops the
  // opening quote and keeps everything up to and including the '-'. The added 7 then replaces 19.
  const std::u16string seventh = quoted.substr(1, quoted.rfind(u'-')) + u"7";
  ASSERT_EQ(Create(ByName(u"CloseView"), {Arg::Text(seventh.c_str()), seven}, m), S_OK);
  m->GetData(&data);
  std::memcpy(&word, static_cast<const unsigned char *>(data) + 4, 4);
  // The number after the GUID is the low 16 bits of the id and the GUID decides the high ones, so
  // only the low half changes.
  EXPECT_EQ(word, (VEKIds::Channel_19() & 0xFFFF0000u) | 7u);
  // View names are found whatever their case.
  ASSERT_EQ(Create(ByName(u"GotoViewStart"), {Arg::Text(u"trevo view")}, m), S_OK);
  EXPECT_EQ(ViewOf(m), ULONGLONG(ZEL::Automation::VariantToVEKId(Arg::Text(u"Trevo View").v)) |
                           (ULONGLONG(1) << 32));
  // The first failing argument of a generic command decides, and is named.
  EXPECT_EQ(
      Create(ByName(u"SetChannelDataRange"), {Arg::Long(-1), Arg::Double(1), Arg::Text(u"x")}, m),
      DISP_E_OVERFLOW);
  // The first and the third argument are both wrong here, and the first is the one named. The next
  // call makes the first valid, so the third, index 2, is reported.
  EXPECT_EQ(ZEL::LastFailedArgument(), 0);
  EXPECT_EQ(Create(ByName(u"SetChannelDataRange"), {seven, Arg::Double(1), Arg::Text(u"x")}, m),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(ZEL::LastFailedArgument(), 2);
  EXPECT_EQ(Create(ByName(u"GotoStart"), {Arg::Text(u"A"), Arg::Text(u"B")}, m),
            DISP_E_BADPARAMCOUNT);
  // A wrong count is found before any argument is read, so none is named, and the index from the
  // failure before must not linger.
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
  // The total of one argument would suit AutoScale; it is refused because that one is named.
  DISPPARAMS withName{one, &named, 1, 1};
  EXPECT_EQ(ByName(u"AutoScale")->CreateMessage(0, &withName, &none), DISP_E_BADPARAMCOUNT);
  // Exactly one reference for the caller.
  IMessage *raw = nullptr;
  DISPPARAMS empty{};
  ASSERT_EQ(ByName(u"GotoStart")->CreateMessage(0, &empty, &raw), S_OK);
  // A remaining count of 0 shows that the caller held the only reference.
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
  EXPECT_EQ(id, VEKIds::SetMarker);

  // The drag rectangles: an array of percentages, or a number (no positions).
  Arg positions;
  positions.v.vt = VT_ARRAY | VT_VARIANT;
  positions.v.parray = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  // Each element is copied into the array, so e can go at the end of the turn.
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
  // A plain number is accepted in place of the array and gives no positions, not an error.
  ASSERT_EQ(Create(ByName(u"PositionSplitBar"), {Arg::Long(7), Arg::Text(u"")}, m), S_OK);
  EXPECT_EQ(dynamic_cast<PositionDragRectsMsg *>(m.p)->RelPositions().GetCount(), 0u);
  // Both commands take positions and a view id, but only SetChannelHeights admits the third
  // argument.
  EXPECT_EQ(
      Create(ByName(u"PositionSplitBar"), {positions, Arg::Text(u""), Arg::Text(u"Trevo View")}, m),
      DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(Create(ByName(u"SetChannelHeights"),
                   {positions, Arg::Text(u""), Arg::Text(u"Trevo View")}, m),
            S_OK);
  m->GetId(&id);
  EXPECT_EQ(id, VEKIds::SetChannelHeights);

  // "SetChannelCalculation": the empty text is no settings object; a number is none of its
  // forms.
  ASSERT_EQ(
      Create(ByName(u"SetChannelCalculation"), {Arg::Text(u""), Arg::Long(2), Arg::Text(u"")}, m),
      S_OK);
  // Starts at a value other than the one expected, so an untouched out-parameter would be noticed
  // for channel below.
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
  // Create released the message of the call before, so a failed call has to leave the pointer
  // null.
  EXPECT_FALSE(m);
  // A class text: an object of the named class, given its settings text.
  static msgtest::GainClass gain(msgtest::NamedId(93, u"InputGain"));
  ASSERT_EQ(VEK::GetClassRegistry()->RegisterClassObject(&gain), S_OK);
  ASSERT_EQ(Create(ByName(u"SetChannelCalculation"),
                   {Arg::Text(u""), Arg::Long(4), Arg::Text(u"InputGain 10 mV")}, m),
            S_OK);
  // Both pointers are written through their raw members below, so the old references are given up
  // first.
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
  // Two arguments are wrong at once: 4294967296.0 does not fit the LONG of the first, and the
  // array is no text for the ninth. Which error comes back shows the order of conversion.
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
  // With the ninth argument put right, the first one's overflow comes to light, reported as index
  // 0.
  find[8] = Arg::Text(u"NoiseThreshold=0.05;");
  EXPECT_EQ(Create(ByName(u"Find"), find, m), DISP_E_OVERFLOW);
  EXPECT_EQ(ZEL::LastFailedArgument(), 0);
  find[0] = Arg::Long(-1);
  ASSERT_EQ(Create(ByName(u"Find"), find, m), S_OK);
  // found points into the message that m holds and has no reference of its own.
  auto *found = Trevo::FindDlgMessage::Of(m.p);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->ChannelIndex, -1);
  EXPECT_EQ(found->Direction, 1);
  m->GetId(&id);
  EXPECT_EQ(id, VEKIds::Find);

  ASSERT_EQ(Create(ByName(u"ShowComment"), {Arg::Long(3)}, m), S_OK);
  m->GetId(&id);
  EXPECT_EQ(id, 0x800C0034u);
  ASSERT_EQ(Create(ByName(u"SelectInSeconds"), {Arg::Text(u"True")}, m), S_OK);
  m->GetId(&id);
  EXPECT_EQ(id, VEKIds::SpaceCC67F537_0());
  // Exactly one reference for the caller.
  EXPECT_EQ(m.Detach()->Release(), 0u);
}

// ---------------------------------------------------------------------------------------
// Help and example calls

// Whether the command addresses a view: its block flags have 0x40; the tables give the
// named rows no flags, and "SetChannelHeights" is the one of them made with 96.
bool ViewSpecific(const PublishedRow &row) {
  // Rows that name their own class carry no flags to parse, so they are decided by name before
  // FlagsOf is called.
  if (N(row.message).rfind("`MsgData", 0) != 0) return row.name == u"SetChannelHeights";
  return (FlagsOf(row.message).second & 0x40) != 0;
}

// Collects the help as the writer has split it into lines. A failing WriteHelp is reported, but
// the lines gathered so far are still returned.
std::vector<std::u16string> HelpLines(IMsgIdMessageClassObject *o, DWORD flags = 0) {
  CComPtr<ZEL::HelpTextWriter> help = ZEL::HelpTextWriter::Create();
  EXPECT_EQ(o->WriteHelp(0, help, flags), S_OK);
  std::vector<std::u16string> lines;
  for (const ZEL::String &l : help->Lines()) lines.push_back(l.ToStdWString());
  return lines;
}

TEST(CatalogueHelp, EveryCommandAsPublished) {
  const Published &published = ThePublished();
  int viewLines = 0;
  for (IMsgIdMessageClassObject *o : ZEL::CatalogueClassObjects()) {
    const PublishedRow &row = published.rows.at(NameOf(o));
    SCOPED_TRACE(N(row.name));
    std::vector<std::u16string> expected = {u"Name:        " + row.name};
    if (!row.description.empty()) expected.push_back(u"Description: " + row.description);
    std::vector<std::u16string> params = row.helps;
    if (ViewSpecific(row)) {
      // The view line comes after the command's own parameters and is numbered with them, so it
      // gets the "Parameters:" label when there are no others.
      params.push_back(u"viewId - Id of the view the action is being performed on");
      ++viewLines;
    }
    for (size_t i = 0; i < params.size(); ++i) {
      // "Parameters:  " has 13 characters, the same as the blanks that open the further lines, so
      // the texts line up.
      std::u16string line = (i == 0 ? u"Parameters:  " : std::u16string(13, u' ')) + params[i];
      // Semicolons in the help text appear as commas in the output. The separating comma is added
      // afterwards, to all lines but the last.
      std::replace(line.begin(), line.end(), u';', u',');
      if (i + 1 < params.size()) line += u",";
      expected.push_back(line);
    }
    EXPECT_EQ(HelpLines(o), expected);
  }
  // Makes sure that the view line was really expected for 25 commands.
  EXPECT_EQ(viewLines, 25);
}

TEST(CatalogueHelp, WorkedExamples) {
  ZEL::BuildScriptCommands();
  const std::u16string pad(13, u' ');
  const std::u16string view = u"viewId - Id of the view the action is being performed on";
  EXPECT_EQ(HelpLines(ByName(u"ShowGraticule")),
            (std::vector<std::u16string>{u"Name:        ShowGraticule",
                                         u"Description: Turns the channel graticule on or off.",
                                         u"Parameters:  On - Can be either True or False"}));
  EXPECT_EQ(HelpLines(ByName(u"SetLeftXCompression")),
            (std::vector<std::u16string>{u"Name:        SetLeftXCompression",
                                         u"Parameters:  NewCompression,",
                                         pad + u"CenterOnSelection,", pad + view}));
  EXPECT_EQ(HelpLines(ByName(u"Find")).at(8),
            pad + u"Direction       - Find direction. Can be one of: kSearchForward, kSearchBack,");
  const std::vector<std::u16string> cut = HelpLines(ByName(u"Cut"));
  EXPECT_EQ(cut.back(), u"Parameters:  " + view);
  const std::vector<std::u16string> heights = HelpLines(ByName(u"SetChannelHeights"));
  // Name, description, two parameters and the view line. The parameter ViewId and the view the
  // command is performed on are separate lines.
  ASSERT_EQ(heights.size(), 5u);
  EXPECT_EQ(heights[2].substr(0, 25), u"Parameters:  RelPosArray ");
  EXPECT_EQ(heights[3].substr(0, 19), pad + u"ViewId");
  EXPECT_EQ(heights[4], pad + view);
  EXPECT_EQ(HelpLines(ByName(u"GotoStart")),
            (std::vector<std::u16string>{
                u"Name:        GotoStart",
                u"Description: Scrolls the Trevo view to the start of the file."}));
  // A help text holding a real comma keeps its fields lined up: the line shows it as written.
  EXPECT_EQ(HelpLines(ByName(u"IsInScaleAll")).at(3),
            pad + u"Include in AutoScale All (0 to exclude, 1 to include),");
  // The caller's flags go with every line; a null writer writes nothing and succeeds.
  CComPtr<scripttest::RecordingHelpWriter> flags;
  flags.Attach(new scripttest::RecordingHelpWriter);
  ASSERT_EQ(ByName(u"ShowGraticule")->WriteHelp(0, flags, 0x8), S_OK);
  // ShowGraticule has three lines, name, description and one parameter, so the flags come three
  // times.
  EXPECT_EQ(flags->flags, (std::vector<DWORD>{0x8, 0x8, 0x8}));
  EXPECT_EQ(ByName(u"ShowGraticule")->WriteHelp(0, nullptr, 0), S_OK);
  // A refused line does not stop the others; the result is the last line's.
  CComPtr<scripttest::RecordingHelpWriter> refusing;
  refusing.Attach(new scripttest::RecordingHelpWriter);
  refusing->refuse = 1;
  EXPECT_EQ(ByName(u"ShowGraticule")->WriteHelp(0, refusing, 0), S_OK);
  EXPECT_EQ(refusing->flags.size(), 3u);
}

// The default of a parameter as the text writer gives it.
std::u16string DefaultText(const std::u16string &word) {
  // Identifiers differ in their default: a VEKId is written as the empty text, a CmdId as the zero
  // GUID with number 0. Other types, numbers among them, give 0.
  if (word == u"bool") return u"False";
  if (word == u"String" || word == u"VEKId" || word == u"IPersistObject*") return u"\"\"";
  if (word == u"CmdId") return u"\"{00000000-0000-0000-0000-000000000000}-0\"";
  return u"0";
}

// The call of a command without an example over its defaults: one line for up to three
// scalar parameters, else the block of assignments and arrays around the call.
std::u16string ComposedCall(const PublishedRow &row, bool comments) {
  std::u16string call = u"Call Doc." + row.name;
  // Arrays cannot be written inside a call, so a single one forces the block form even with three
  // parameters or fewer.
  const bool block = row.params.size() > 3 ||
                     std::any_of(row.params.begin(), row.params.end(), [](const auto &p) {
                       return p.word == u"RECT" || p.word == u"SAFEARRAY";
                     });
  std::u16string statements, arguments;
  for (const PublishedParam &p : row.params) {
    if (!arguments.empty()) arguments += u", ";
    if (!block) {
      arguments += DefaultText(p.word);
    } else if (p.word == u"RECT") {
      // Dim Position(3) declares indices 0 to 3, hence the four assignments.
      statements += u"Dim " + p.name + u"(3)\n";
      for (char16_t i = u'0'; i < u'4'; ++i)
        statements += p.name + u"(" + std::u16string(1, i) + u") = 0\n";
      arguments += p.name;
    } else if (p.word == u"SAFEARRAY") {
      // The default array has one element, index 0, holding 0.
      statements += u"Dim " + p.name + u"(0)\n" + p.name + u"(0) = 0\n";
      arguments += p.name;
    } else {
      statements += p.name + u" = " + DefaultText(p.word) + u"\n";
      arguments += p.name;
    }
  }
  // A command without parameters is written without parentheses.
  if (!row.params.empty()) call += u" (" + arguments + u")";
  call += u"\n";
  if (!block) return call;
  // Leaving out the comments also leaves out the blank line that closes the block.
  if (!comments) return statements + call;
  return u"' Begin " + row.name + u"\n" + statements + call + u"' End " + row.name + u"\n\n";
}

TEST(CatalogueExampleCalls, EveryCommandThroughTheTextWriter) {
  const Published &published = ThePublished();
  // Keeps count of the commands that took the composed path, so the test cannot pass merely
  // because all of them had an example.
  std::map<int, int> composed;  // parameter count class: 0, 1 (one to three), 4 (more)
  for (IMsgIdMessageClassObject *o : ZEL::CatalogueClassObjects()) {
    const PublishedRow &row = published.rows.at(NameOf(o));
    SCOPED_TRACE(N(row.name));
    // The first value stands for arbitrary caller flags that must be passed on, the second
    // switches off the comments around a block.
    for (DWORD flags : {DWORD(0x5), DWORD(kScriptNoBlockComments)}) {
      CComPtr<ZEL::ScriptTextWriter> w = ZEL::ScriptTextWriter::Create();
      ASSERT_EQ(o->WriteCall(0, w, flags), S_OK);
      if (!row.example.empty()) {
        // As stored, in one write with the caller's flags.
        ASSERT_EQ(w->Pieces().size(), 1u);
        EXPECT_EQ(N(w->Pieces()[0].first.ToStdWString()), N(row.example));
        EXPECT_EQ(w->Pieces()[0].second, flags);
        continue;
      }
      EXPECT_EQ(N(w->Text().ToStdWString()),
                N(ComposedCall(row, flags != DWORD(kScriptNoBlockComments))));
      // Counted for one of the two flag values only, or each command would count twice.
      if (flags == 0x5) {
        ++composed[row.params.size() > 3 ? 4 : row.params.empty() ? 0 : 1];
        // Only a block's opening line carries 0x20000000.
        for (size_t i = 0; i < w->Pieces().size(); ++i) {
          const bool opening = w->Pieces()[i].first.ToStdWString().rfind(u"' Begin ", 0) == 0;
          EXPECT_EQ(w->Pieces()[i].second, opening ? 0x20000005u : 0x5u) << i;
        }
      }
    }
  }
  // Some commands of each writer have no example of their own.
  EXPECT_GT(composed[0], 0);
  EXPECT_GT(composed[1], 0);
  EXPECT_GT(composed[4], 0);
  // Unlike WriteHelp, which succeeds with a null writer, WriteCall fails.
  EXPECT_EQ(ByName(u"PositionWindow")->WriteCall(0, nullptr, 0), E_FAIL);
}

TEST(CatalogueExampleCalls, WorkedExamples) {
  ZEL::BuildScriptCommands();
  auto written = [](const char16_t *name, DWORD flags = 0) {
    CComPtr<ZEL::ScriptTextWriter> w = ZEL::ScriptTextWriter::Create();
    EXPECT_EQ(ByName(name)->WriteCall(0, w, flags), S_OK);
    return w->Text().ToStdWString();
  };
  // Stored examples are written exactly as they are, so the first has no line break at the end and
  // the second has one; a composed call ends its line.
  EXPECT_EQ(written(u"PositionSplitBar"),
            u"Dim RelPosArray(1)\nRelPosArray(0) = 50\nRelPosArray(1) = 50\n"
            u"Call Doc.PositionSplitBar (RelPosArray, \"Trevo View\")");
  EXPECT_EQ(written(u"AddCommentAtPosition"),
            u"Call Doc.AddCommentAtPosition (0, \"New Comment\", 0, 0) ' Creates a comment called "
            u"'New Comment' at the start of the first block in the first channel.\n");
  // No example and a view flag: no view argument.
  EXPECT_EQ(written(u"SetLeftXPos"), u"Call Doc.SetLeftXPos (0)\n");
  // Three parameters with a rectangle: the block form with its array statements.
  EXPECT_EQ(written(u"PositionWindow"),
            u"' Begin PositionWindow\nViewTypeId = \"\"\nViewInstance = 0\nDim Position(3)\n"
            u"Position(0) = 0\nPosition(1) = 0\nPosition(2) = 0\nPosition(3) = 0\n"
            u"Call Doc.PositionWindow (ViewTypeId, ViewInstance, Position)\n"
            u"' End PositionWindow\n\n");
  // Five parameters are above the limit of three, so each gets an assignment. The same text
  // without the Begin and End lines is expected once block comments are off.
  const std::u16string five =
      u"Channel = 0\nTop = 0\nBottom = 0\nUnits = \"\"\nPrefix = \"\"\n"
      u"Call Doc.SetChannelDataRangeInUnits (Channel, Top, Bottom, Units, Prefix)\n";
  EXPECT_EQ(written(u"SetChannelDataRangeInUnits"),
            u"' Begin SetChannelDataRangeInUnits\n" + five +
                u"' End SetChannelDataRangeInUnits\n\n");
  EXPECT_EQ(written(u"SetChannelDataRangeInUnits", kScriptNoBlockComments), five);
}

// ---------------------------------------------------------------------------------------
// Messages written back as calls and read back

// A reader of the text writer's own forms: the call of name, with its arguments from
// literals, truth values, numbers, and the variables and arrays of a block before it.
class ScriptReader {
 public:
  // Goes through the script line by line, remembering assignments until the call of name is found,
  // which ends the reading. Statements must therefore come before the call, and the call's line
  // must end in a line break, as text after the last one is not looked at.
  bool Read(const std::u16string &script, const std::u16string &name, std::vector<Arg> *args) {
    size_t start = 0;
    for (size_t end; (end = script.find(u'\n', start)) != std::u16string::npos; start = end + 1) {
      const std::u16string line = script.substr(start, end - start);
      if (line.empty() || line[0] == u'\'') continue;
      const std::u16string call = u"Call Doc." + name;
      if (line.rfind(call, 0) == 0) return ReadCall(line.substr(call.size()), args);
      if (line.rfind(u"Dim ", 0) == 0) {
        const size_t open = line.find(u'(');
        // stoul stops at the parenthesis, so "Dim Position(3)" gives 3, and one more makes the
        // four elements.
        m_arrays[line.substr(4, open - 4)].resize(std::stoul(N(line.substr(open + 1))) + 1);
        continue;
      }
      const size_t eq = line.find(u" = ");
      // Any line that is no comment, call, Dim or assignment fails the reading, so unexpected
      // output does not go unnoticed.
      if (eq == std::u16string::npos) return false;
      size_t at = eq + 3;
      Arg value;
      if (!Value(line, at, value)) return false;
      const std::u16string target = line.substr(0, eq);
      const size_t open = target.find(u'(');
      if (open == std::u16string::npos) {
        m_variables[target] = value;
      } else {
        auto &array = m_arrays[target.substr(0, open)];
        const size_t index = std::stoul(N(target.substr(open + 1)));
        // An index beyond the Dim fails. An array that was never declared has been created empty
        // just above and so fails here too.
        if (index >= array.size()) return false;
        array[index] = value;
      }
    }
    return false;
  }

 private:
  bool ReadCall(const std::u16string &rest, std::vector<Arg> *args) {
    if (rest.empty()) return true;
    // The arguments must be in parentheses after one blank, with nothing behind them.
    if (rest.rfind(u" (", 0) != 0 || rest.back() != u')') return false;
    size_t at = 2;
    // Runs up to the closing parenthesis at the end. After each value there must be either ", " or
    // that parenthesis.
    while (at < rest.size() - 1) {
      Arg value;
      if (!Value(rest, at, value)) return false;
      args->push_back(value);
      if (rest.compare(at, 2, u", ") == 0) at += 2;
      else if (at != rest.size() - 1) return false;
    }
    return true;
  }

  // Reads one value from index at and leaves at behind it, which is what lets ReadCall find the
  // separator. It takes a quoted text, True or False, a known variable or array, or a number,
  // tried in that order.
  bool Value(const std::u16string &s, size_t &at, Arg &out) {
    if (at < s.size() && s[at] == u'"') {
      std::u16string text;
      for (;;) {
        ++at;
        for (; at < s.size(); ++at) {
          if (s[at] != u'"') {
            text += s[at];
          } else if (at + 1 < s.size() && s[at + 1] == u'"') {
            text += u'"';
            ++at;
          } else {
            break;
          }
        }
        // The text ended without a closing quote.
        if (at >= s.size()) return false;
        ++at;  // the closing quote
        const std::u16string join = u" & VbCrLf & \"";
        if (s.compare(at, join.size(), join) != 0) break;
        text += u"\r\n";
        // Leaves at on the opening quote of the next piece; the increment at the top of the loop
        // then steps over it. Texts joined with VbCrLf become one text with a line break.
        at += join.size() - 1;
      }
      out = Arg::Text(text.c_str());
      return true;
    }
    size_t end = at;
    while (end < s.size() && s[end] != u',' && s[end] != u')') ++end;
    const std::u16string token = s.substr(at, end - at);
    at = end;
    if (token == u"True" || token == u"False") {
      out.v.vt = VT_BOOL;
      out.v.boolVal = token == u"True" ? VARIANT_TRUE : VARIANT_FALSE;
      return true;
    }
    if (!token.empty() && std::isalpha(int(token[0]))) {
      // Variables are looked up before arrays, so a name holding both would give the variable.
      if (m_variables.count(token)) {
        out = m_variables[token];
        return true;
      }
      auto array = m_arrays.find(token);
      if (array == m_arrays.end()) return false;
      // Makes a new array for each use. The elements are copied into it, so the stored ones stay
      // with the reader.
      SAFEARRAY *elements = SafeArrayCreateVector(VT_VARIANT, 0, ULONG(array->second.size()));
      for (LONG i = 0; i < LONG(array->second.size()); ++i)
        SafeArrayPutElement(elements, &i, &array->second[size_t(i)].v);
      out.v.vt = VT_ARRAY | VT_VARIANT;
      out.v.parray = elements;
      return true;
    }
    const std::string number = N(token);
    char *stop = nullptr;
    const double d = std::strtod(number.c_str(), &stop);
    // *stop is the first character strtod did not use, so trailing characters make the token
    // invalid.
    if (number.empty() || *stop) return false;
    // Whole numbers within the LONG range become a LONG. 4294967295 is above it and becomes a
    // double, which still converts to an unsigned parameter without loss.
    if (number.find_first_of(".eE") == std::string::npos && d >= -2147483648.0 &&
        d <= 2147483647.0)
      out = Arg::Long(LONG(d));
    else
      out = Arg::Double(d);
    return true;
  }

  std::map<std::u16string, Arg> m_variables;
  std::map<std::u16string, std::vector<Arg>> m_arrays;
};

// Gives a zero-based array of VARIANTs holding doubles, owned by the Arg returned.
Arg ArrayOf(std::initializer_list<double> values) {
  Arg a;
  SAFEARRAY *array = SafeArrayCreateVector(VT_VARIANT, 0, ULONG(values.size()));
  LONG i = 0;
  for (double v : values) {
    Arg e = Arg::Double(v);
    SafeArrayPutElement(array, &i, &e.v);
    ++i;
  }
  a.v.vt = VT_ARRAY | VT_VARIANT;
  a.v.parray = array;
  return a;
}

// An argument other than the default for a parameter type word; k varies the choice.
Arg NonDefault(const std::u16string &word, size_t k) {
  // Texts that strain the writer and the reader: separators, braces, quotes that must be doubled
  // and a line break that splits the literal.
  static const char16_t *const kTexts[] = {u"a,b", u"x;;y", u"{{z", u"say \"hi\"",
                                           u"one\r\ntwo", u"}},{{"};
  Arg a;
  // The smallest LONG is written as a subtraction because 2147483648 by itself does not fit a
  // 32-bit type before the minus sign is applied.
  if (word == u"int") return Arg::Long(k % 2 ? LONG(-2147483647 - 1) : -7);
  if (word == u"uint32") {
    a.v.vt = VT_UI4;
    // The largest value, above what a LONG holds, so it returns from the script as a double.
    a.v.ulVal = 0xFFFFFFFF;
    return a;
  }
  if (word == u"double") return Arg::Double(k % 2 ? 1e-05 : 1.5);
  if (word == u"float") return Arg::Double(33.5);
  if (word == u"String") return Arg::Text(kTexts[k % 6]);
  if (word == u"VEKId") return Arg::Text(u"Trevo View");
  if (word == u"CmdId") {
    const std::u16string id = ZEL::Automation::VEKIdToGuidText(kTrevoViewId).ToStdWString();
    // The text comes with quotes around it; the first and last characters are cut off to leave the
    // bare "{GUID}-n".
    return Arg::Text(id.substr(1, id.size() - 2).c_str());
  }
  if (word == u"IPersistObject*") return Arg::Text(u"");
  if (word == u"RECT") return ArrayOf({-8, 20, -1288, 1032});
  if (word == u"SAFEARRAY") return ArrayOf({0.5, 25});
  if (word == u"bool") {
    a.v.vt = VT_BOOL;
    a.v.boolVal = VARIANT_TRUE;
  } else if (word == u"LONGLONG") {
    a.v.vt = VT_I8;
    // Outside the 32-bit range in both directions, so a value cut to 32 bits would be seen.
    a.v.llVal = k % 2 ? -5000000000LL : 5000000000LL;
  }
  return a;
}

// The record's values, strings by their text.
std::vector<std::u16string> RecordOf(IMessage *message) {
  const void *data = nullptr;
  message->GetData(&data);
  std::vector<std::u16string> values;
  // A message without a record gives an empty list.
  if (!data) return values;
  const auto *record = static_cast<const unsigned char *>(data);
  DWORD signature;
  std::memcpy(&signature, record, 4);
  size_t at = 4;
  // Takes the signature's digits from the lowest up and ends at the first 0 digit, so no separate
  // count is needed.
  for (DWORD digits = signature; digits & 0xF; digits >>= 4) {
    const DWORD digit = digits & 0xF;
    const size_t width = digit == 8 ? 16 : (digit == 3 || digit == 7 || digit == 0xB) ? 8 : 4;
    // Two messages hold the same text at different addresses, so the pointer is followed. The
    // prefix marks the value as a text in the comparison.
    if (digit == 7) {
      const WCHAR *chars;
      std::memcpy(&chars, record + at, sizeof chars);
      values.push_back(u"text:" + std::u16string(chars ? chars : u""));
    } else {
      // Other values are kept as raw bytes, two to a char16_t: a 4-byte value gives 2 units, a
      // rectangle 8.
      values.emplace_back(reinterpret_cast<const char16_t *>(record + at), width / 2);
    }
    at += width;
  }
  return values;
}

std::u16string ScriptOf(IMsgIdMessageClassObject *o, IMessage *m, DWORD flags = 0) {
  CComPtr<ZEL::ScriptTextWriter> w = ZEL::ScriptTextWriter::Create();
  EXPECT_EQ(o->MessageToScript(0, m, w, flags), S_OK);
  return w->Text().ToStdWString();
}

// Makes a message, writes it as script, reads that back and makes a second message. Id, flags,
// view, record and the second script must all be equal, which needs the writer and the argument
// conversion to be inverse to each other.
TEST(CatalogueMessageScripts, EveryCommandReadsBackToTheSameMessage) {
  const Published &published = ThePublished();
  KnowTheTrevoView();
  for (IMsgIdMessageClassObject *o : ZEL::CatalogueClassObjects()) {
    const PublishedRow &row = published.rows.at(NameOf(o));
    SCOPED_TRACE(N(row.name));
    std::vector<Arg> args;
    for (size_t i = 0; i < row.params.size(); ++i)
      args.push_back(NonDefault(row.params[i].word, i));
    const bool generic = N(row.message).rfind("`MsgData", 0) == 0;
    // The second instance is used because a lost "#2" would fall back to the first and be seen.
    // Commands with their own message class get their declared arguments alone.
    if (generic && ViewSpecific(row)) args.push_back(Arg::Text(u"Trevo View#2"));
    CComPtr<IMessage> first, second;
    ASSERT_EQ(Create(o, args, first), S_OK);
    const std::u16string script = ScriptOf(o, first);
    SCOPED_TRACE(N(script));
    std::vector<Arg> read;
    ScriptReader reader;
    ASSERT_TRUE(reader.Read(script, row.name, &read));
    ASSERT_EQ(Create(o, read, second), S_OK);
    DWORD id1 = 0, id2 = 0, flags1 = 0, flags2 = 0;
    first->GetId(&id1);
    second->GetId(&id2);
    first->GetFlags(&flags1);
    second->GetFlags(&flags2);
    EXPECT_EQ(id1, id2);
    EXPECT_EQ(flags1, flags2);
    EXPECT_EQ(ViewOf(first), ViewOf(second));
    // Checked on its own, since two messages that had both lost the instance would still be equal.
    if (generic && ViewSpecific(row)) EXPECT_EQ(ViewOf(first) >> 32, 2u);
    EXPECT_EQ(RecordOf(first), RecordOf(second));
    EXPECT_EQ(ScriptOf(o, second), script);
  }
}

TEST(CatalogueMessageScripts, WorkedExamplesAndDamagedMessages) {
  KnowTheTrevoView();
  ZEL::BuildScriptCommands();
  CComPtr<IMessage> m;
  ASSERT_EQ(Create(ByName(u"SetCommentText"), {Arg::Long(3), Arg::Text(u"abc")}, m), S_OK);
  CComPtr<scripttest::RecordingWriter> log;
  log.Attach(new scripttest::RecordingWriter);
  ASSERT_EQ(ByName(u"SetCommentText")->MessageToScript(0, m, log, 0), S_OK);
  EXPECT_EQ(log->log, (std::vector<std::u16string>{u"Argument|CommentNumber|3|0",
                                                   u"Argument|Comment|abc|2",
                                                   u"Write|call|00000000"}));
  EXPECT_EQ(ScriptOf(ByName(u"SetCommentText"), m), u"Call Doc.SetCommentText (3, \"abc\")\n");

  // A command without parameters: the view alone, or nothing without a message.
  ASSERT_EQ(Create(ByName(u"Cut"), {Arg::Text(u"Trevo View")}, m), S_OK);
  EXPECT_EQ(ScriptOf(ByName(u"Cut"), m), u"Call Doc.Cut (\"Trevo View\")\n");
  // Without parameters a null message is allowed and gives the bare call; with parameters it is
  // E_FAIL, as shown further down.
  EXPECT_EQ(ScriptOf(ByName(u"Cut"), nullptr), u"Call Doc.Cut\n");

  // Four parameters: a block, its opening line with 0x20000000, unless 0x10000000.
  ASSERT_EQ(Create(ByName(u"AddCommentAtPosition"),
                   {Arg::Long(0), Arg::Text(u"abc"), Arg::Long(0), Arg::Long(0)}, m),
            S_OK);
  CComPtr<ZEL::ScriptTextWriter> w = ZEL::ScriptTextWriter::Create();
  ASSERT_EQ(ByName(u"AddCommentAtPosition")->MessageToScript(0, m, w, 0x4), S_OK);
  EXPECT_EQ(w->Text().ToStdWString(),
            u"' Begin AddCommentAtPosition\nChannelIndexOrAll = 0\nComment = \"abc\"\n"
            u"RecordIndex = 0\nRecordOffset = 0\n"
            u"Call Doc.AddCommentAtPosition (ChannelIndexOrAll, Comment, RecordIndex, "
            u"RecordOffset)\n' End AddCommentAtPosition\n\n");
  ASSERT_FALSE(w->Pieces().empty());
  EXPECT_EQ(w->Pieces().front().second, 0x20000004u);
  EXPECT_EQ(ScriptOf(ByName(u"AddCommentAtPosition"), m, kScriptNoBlockComments).find(u"'"),
            std::u16string::npos);

  // A view name with a comma and a quote, on its third view, reads back; a registered name
  // that itself ends in "#" and digits is that view's first instance.
  IMessageFactory *factory = COMClassObjectAccessor<IMessageFactory>::Get();
  // The second name looks like a view name followed by an instance number, which puts the order of
  // the two readings to the test.
  const std::pair<DWORD, const char16_t *> views[] = {{0x8022FF02, u"Wide, \"odd\" view"},
                                                      {0x8022FF03, u"Pane#5"}};
  for (const auto &[id, name] : views) {
    DWORD known = 0;
    if (factory->GetIdOfName(0, ZEL::String(name).AsInterface(), &known) != S_OK)
      factory->RegisterIdName(id, ZEL::String(name).AsInterface());
  }
  ASSERT_EQ(Create(ByName(u"AutoScale"), {Arg::Long(2), Arg::Text(u"Wide, \"odd\" view#3")}, m),
            S_OK);
  // "#3" is split off and becomes 3 in the high half. In the script below, each quote inside the
  // name is doubled.
  EXPECT_EQ(ViewOf(m), 0x8022FF02ull | 3ull << 32);
  EXPECT_EQ(ScriptOf(ByName(u"AutoScale"), m),
            u"Call Doc.AutoScale (2, \"Wide, \"\"odd\"\" view#3\")\n");
  ASSERT_EQ(Create(ByName(u"AutoScale"), {Arg::Long(2), Arg::Text(u"Pane#5")}, m), S_OK);
  // The whole text is a registered name, so it wins over reading "#5" as an instance number, and
  // the instance is 1.
  EXPECT_EQ(ViewOf(m), 0x8022FF03ull | 1ull << 32);
  ASSERT_EQ(Create(ByName(u"AutoScale"), {Arg::Long(2), Arg::Text(u"Trevo View#2")}, m), S_OK);
  EXPECT_EQ(ViewOf(m), ULONGLONG(kTrevoViewId) | 2ull << 32);
  EXPECT_EQ(Create(ByName(u"AutoScale"), {Arg::Long(2), Arg::Text(u"Nowhere#2")}, m),
            E_INVALIDARG);

  // Damaged messages: nothing written.
  IVEKMessageMaker *maker = VEKMessageMaker::Get();
  ASSERT_NE(maker, nullptr);
  // Three ways for a message not to fit the command: bare has the right id but no record, other
  // belongs to a different command, and wrongSignature has a record of other types.
  CComPtr<IMessage> bare, other, wrongSignature;
  ASSERT_EQ(maker->MakeMessage(VEKIds::SetCommentText, 0, 0, nullptr, nullptr, &bare.p), S_OK);
  ASSERT_EQ(Create(ByName(u"SetCursorChannel"), {Arg::Long(1)}, other), S_OK);
  // Read from the lowest digit, 0x21 means 1 then 2, whereas SetCommentText needs 0x71, so the
  // second value would be taken for a text pointer.
  const unsigned char record[] = {0x21, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0};  // int, uint32
  ASSERT_EQ(maker->MakeMessage(VEKIds::SetCommentText, 0, 0, nullptr, record, &wrongSignature.p),
            S_OK);
  // Records made elsewhere: a bool word of 2 is true, a null text empty.
  const DWORD two[] = {0x1, 2};
  CComPtr<IMessage> boolTwo, nullText;
  ASSERT_EQ(maker->MakeMessage(VEKIds::ShowGraticule, 0, 0, nullptr, two, &boolTwo.p), S_OK);
  EXPECT_EQ(ScriptOf(ByName(u"ShowGraticule"), boolTwo), u"Call Doc.ShowGraticule (True)\n");
  // The signature 0x71 and the number 3 fill 8 bytes; the remaining zeros are a null text pointer.
  unsigned char numberAndNull[16] = {0x71, 0, 0, 0, 3};
  ASSERT_EQ(maker->MakeMessage(VEKIds::SetCommentText, 0, 0, nullptr, numberAndNull, &nullText.p),
            S_OK);
  EXPECT_EQ(ScriptOf(ByName(u"SetCommentText"), nullText),
            u"Call Doc.SetCommentText (3, \"\")\n");
  for (IMessage *damaged : {bare.p, other.p, wrongSignature.p}) {
    CComPtr<scripttest::RecordingWriter> nothing;
    nothing.Attach(new scripttest::RecordingWriter);
    EXPECT_EQ(ByName(u"SetCommentText")->MessageToScript(0, damaged, nothing, 0), E_INVALIDARG);
    // The message is checked before writing starts, so not even a first argument has reached the
    // writer.
    EXPECT_TRUE(nothing->log.empty());
  }
  EXPECT_EQ(ByName(u"SetCommentText")->MessageToScript(0, nullptr, log, 0), E_FAIL);
  EXPECT_EQ(ByName(u"Cut")->MessageToScript(0, nullptr, nullptr, 0), E_FAIL);

  // A failure raised while the text is made is the call's HRESULT.
  CComPtr<IMessage> heights;
  ASSERT_EQ(Create(ByName(u"SetChannelHeights"), {ArrayOf({40, 60}), Arg::Text(u"Trevo View")},
                   heights),
            S_OK);
  // Makes each array lock fail from here on, so that the failure arises while the positions are
  // being turned into text.
  ZEL::Automation::SetSafeArrayLockForTesting([](SAFEARRAY *) -> HRESULT { return E_ACCESSDENIED; });
  CComPtr<scripttest::RecordingWriter> none;
  none.Attach(new scripttest::RecordingWriter);
  const HRESULT locked = ByName(u"SetChannelHeights")->MessageToScript(0, heights, none, 0);
  // Put back before the checks, because the hook is shared by the whole process and the last check
  // writes an array again.
  ZEL::Automation::SetSafeArrayLockForTesting(nullptr);
  EXPECT_EQ(locked, E_ACCESSDENIED);
  EXPECT_TRUE(none->log.empty());
  // The same message is written correctly afterwards, so the failed attempt has not changed it.
  EXPECT_EQ(ScriptOf(ByName(u"SetChannelHeights"), heights),
            u"' Begin SetChannelHeights\nDim RelPosArray(1)\nRelPosArray(0) = 40\n"
            u"RelPosArray(1) = 60\nViewId = \"Trevo View\"\n"
            u"Call Doc.SetChannelHeights (RelPosArray, ViewId)\n' End SetChannelHeights\n\n");
}

TEST(CatalogueMessageScripts, ARecordedMacroAsScript) {
  msgtest::EnsureRegistered();
  KnowTheTrevoView();
  ZEL::BuildScriptCommands();
  CComPtr<MacroRecorder> recorder;
  recorder.p = new MacroRecorder();
  // Assigning to p directly adds no reference, so the one that the CComPtr releases at the end is
  // taken here.
  recorder.p->AddRef();
  Macro macro;
  ASSERT_NE(macro.Get(), nullptr);
  CComPtr<IMessageContainer> root;
  macro.Get()->QueryInterface(IID_IMessageContainer, reinterpret_cast<void **>(&root.p));
  ASSERT_EQ(recorder->Start(root), S_OK);
  const Arg yes = NonDefault(u"bool", 0);
  const std::vector<std::pair<const char16_t *, std::vector<Arg>>> calls = {
      {u"AutoScale", {Arg::Long(-1), Arg::Text(u"Trevo View")}},
      {u"SetLeftXCompression", {Arg::Double(20), yes, Arg::Text(u"Trevo View")}},
      {u"SetMarker",
       {Arg::Long(0), Arg::Long(100), Arg::Double(2.5), Arg::Long(1), yes, Arg::Text(u""),
        Arg::Long(0)}},
      {u"Find",
       {Arg::Long(-1), Arg::Long(0), Arg::Long(1), Arg::Double(1), Arg::Long(1), yes,
        Arg::Long(0), Arg::Text(u"Local maxima"), Arg::Text(u"NoiseThreshold=0.05;")}},
  };
  for (const auto &[name, args] : calls) {
    CComPtr<IMessage> m;
    ASSERT_EQ(Create(ByName(name), args, m), S_OK) << N(name);
    // The recorder is handed the message itself, not script text; m goes at the end of the turn
    // and the recording has to last beyond it.
    recorder->HandleMessage(m);
  }
  CComPtr<IMessageContainer> recorded;
  ASSERT_EQ(recorder->Stop(&recorded.p), S_OK);
  // Each message written by the class object of its id.
  CComPtr<ZEL::ScriptTextWriter> w = ZEL::ScriptTextWriter::Create();
  CComPtr<IUnknown> items;
  recorded->EnumMessages(&items.p);
  CComPtr<IEnumUnknown> e;
  items->QueryInterface(IID_IEnumUnknown, reinterpret_cast<void **>(&e.p));
  int written = 0;
  // item is released at each step because Next writes straight into item.p.
  for (CComPtr<IUnknown> item; e->Next(1, &item.p, nullptr) == S_OK; item.Release()) {
    CComPtr<IMessage> m;
    item->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&m.p));
    DWORD id = 0;
    m->GetId(&id);
    // The recording holds messages without their command names, so the writer is found by
    // comparing ids.
    for (IMsgIdMessageClassObject *o : ZEL::CatalogueClassObjects()) {
      DWORD own = 0;
      o->GetId(&own);
      if (own != id) continue;
      EXPECT_EQ(o->MessageToScript(0, m, w, 0), S_OK);
      ++written;
    }
  }
  // One for each recorded call: a lower number means an id without a class object, a higher one an
  // id claimed by two.
  EXPECT_EQ(written, 4);
  // SetLeftXCompression stays on one line although three arguments are written, as the view comes
  // on top of its two parameters. SetMarker with seven and Find with nine take the block form.
  EXPECT_EQ(N(w->Text().ToStdWString()),
            "Call Doc.AutoScale (-1, \"Trevo View\")\n"
            "Call Doc.SetLeftXCompression (20, True, \"Trevo View\")\n"
            "' Begin SetMarker\n"
            "blockIndex = 0\nblockOffset = 100\nvalue = 2.5\nchannel = 1\nactive = True\n"
            "AspectType = \"\"\nAspectIndex = 0\n"
            "Call Doc.SetMarker (blockIndex, blockOffset, value, channel, active, AspectType, "
            "AspectIndex)\n"
            "' End SetMarker\n\n"
            "' Begin Find\n"
            "ChannelIndex = -1\nSetAction = 0\nSelectMode = 1\nSelectTime = 1\n"
            "DataDisplayMode = 1\nSelectAll = True\nDirection = 0\nFindType = \"Local maxima\"\n"
            "FindData = \"NoiseThreshold=0.05;\"\n"
            "Call Doc.Find (ChannelIndex, SetAction, SelectMode, SelectTime, DataDisplayMode, "
            "SelectAll, Direction, FindType, FindData)\n"
            "' End Find\n\n");
}

}  // namespace
