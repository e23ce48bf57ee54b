// What the layout tests share: a settings store kept in memory (optionally saved to a file
// by writing a new file and renaming it over the old), and a layout host that records what
// the manager asks of the application.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "framework/application.h"
#include "framework/commands/commands.h"
#include "platform/com/unknown_impl.h"
#include "trevo/layouts/layouts.h"

namespace layouttest {

// Keeps layout settings as strings in a sorted map and lets tests watch the layout code work on
// them. RecordingHost hands out its MemorySettings as the user's store and notes each request in a
// vector or counter, while its dialog and capture answers come from what the test set beforehand.
// Keys pass through Lower on the way in and on look-up, so paths match without regard to the case
// of A to Z; other letters are left as they are. Text and Face convert between the string
// interface and plain strings at that border. Save can write the map to a file, and Load reads
// such a file back into a map.
inline std::u16string Lower(std::u16string s) {
  for (char16_t &c : s)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return s;
}

inline std::u16string Text(IZELString *s) { return ZEL::String::FromInterface(s).ToStdWString(); }

inline CComPtr<IZELString> Face(const std::u16string &s) {
  CComPtr<IZELString> face;
  ZEL::String::FromStdWString(s).GetInterface(&face.p);
  return face;
}

// The children of one context: contexts as (empty name, full path with "\"), values as
// (name, text).
class ChildList final : public qv::ImmortalObject<IContextEnum> {
 public:
  std::vector<std::pair<std::u16string, std::u16string>> items;
  // The cursor only moves forward, so a list can be walked once; a second walk needs a new
  // EnumContext call.
  size_t next = 0;
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IContextEnum>(this, iid, out);
  }
  STDMETHODIMP NextString(IZELString **name, IZELString **value) override {
    // At the end both outputs are left untouched, so the caller must go by S_FALSE and not by the
    // strings.
    if (next >= items.size()) return S_FALSE;
    // CopyTo gives the caller a reference of its own, which outlasts the temporary made by Face.
    Face(items[next].first).CopyTo(name);
    Face(items[next].second).CopyTo(value);
    ++next;
    return S_OK;
  }
  STDMETHODIMP NextInt32(IZELString **, LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP NextDouble(IZELString **, double *) override { return E_NOTIMPL; }
  STDMETHODIMP NextRect(IZELString **, RECT *) override { return E_NOTIMPL; }
};

// String values under lower-cased key paths.
class MemorySettings final : public qv::ImmortalObject<IXMLSettings> {
 public:
  // The sort order matters: EnumContext relies on the keys of one child context standing next to
  // each other.
  std::map<std::u16string, std::u16string> values;
  int saves = 0;
  bool failSave = false;
  std::string file;              // saved here (new file, then rename) when set
  std::function<void()> onSave;  // after each save that succeeded
  // Owns the lists handed out by EnumContext, so their pointers stay good until this object is
  // destroyed.
  std::vector<std::unique_ptr<ChildList>> lists;

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IXMLSettings>(this, iid, out);
  }
  STDMETHODIMP SetString(IZELString *key, IZELString *value) override {
    values[Lower(Text(key))] = Text(value);
    return S_OK;
  }
  STDMETHODIMP GetString(IZELString *key, IZELString **value) override {
    auto it = values.find(Lower(Text(key)));
    // A missing key fails and leaves the output alone, while a key stored with empty text
    // succeeds.
    if (it == values.end()) return E_FAIL;
    Face(it->second).CopyTo(value);
    return S_OK;
  }
  STDMETHODIMP EnumContext(IZELString *key, IContextEnum **items) override {
    std::u16string prefix = Lower(Text(key));
    // The closing backslash keeps a sibling out: "a\layout_1" must not match "a\layout_10\x".
    if (prefix.empty() || prefix.back() != u'\\') prefix += u'\\';
    auto list = std::make_unique<ChildList>();
    for (const auto &[path, text] : values) {
      if (path.compare(0, prefix.size(), prefix) != 0) continue;
      const std::u16string rest = path.substr(prefix.size());
      const size_t slash = rest.find(u'\\');
      if (slash == std::u16string::npos) {
        list->items.emplace_back(rest, text);
      } else {
        // Only the first step below the prefix counts. With prefix "a\", the keys "a\b\x" and
        // "a\b\c\y" both give the child "a\b\", which is listed once.
        const std::u16string child = prefix + rest.substr(0, slash + 1);
        // Comparing with the last item is enough to drop repeats, because the sorted map delivers
        // all keys of a child in one run.
        if (list->items.empty() || list->items.back().second != child)
          list->items.emplace_back(u"", child);
      }
    }
    // A context without children is reported as a failure, not as an empty list.
    if (list->items.empty()) return E_FAIL;
    *items = list.get();
    // Moving the owner does not move the list itself, so the pointer given out above stays valid.
    lists.push_back(std::move(list));
    return S_OK;
  }
  STDMETHODIMP Delete(IZELString *key) override {
    const std::u16string path = Lower(Text(key));
    size_t removed = 0;
    // A closing backslash asks for the whole context, otherwise just one value goes: "a\" removes
    // "a\b" and "a\c\d" but not "a", and "a" removes only "a".
    if (!path.empty() && path.back() == u'\\') {
      for (auto it = values.begin(); it != values.end();)
        if (it->first.compare(0, path.size(), path) == 0) {
          // Erase returns the next entry; the old iterator is no longer valid and must not be
          // advanced.
          it = values.erase(it);
          ++removed;
        } else {
          ++it;
        }
    } else {
      removed = values.erase(path);
    }
    return removed ? S_OK : E_FAIL;
  }
  STDMETHODIMP Save() override {
    // Counted before anything can fail, so this is the number of attempts and not of successes.
    ++saves;
    if (failSave) return E_FAIL;
    if (!file.empty()) {
      const std::string next = file + ".new";
      {
        std::ofstream out(next, std::ios::binary | std::ios::trunc);
        out << Serialise(values);
        // Flushing before the test brings buffered write errors to light while the old file is
        // still untouched. The enclosing block then closes the stream before the rename.
        out.flush();
        if (!out) return E_FAIL;
      }
      if (std::rename(next.c_str(), file.c_str()) != 0) return E_FAIL;
    }
    // Without a file name the save still counts as successful, so the callback runs then too.
    if (onSave) onSave();
    return S_OK;
  }

  // One line per value: key, tab, text; backslash, tab and line feed escaped.
  static std::string Serialise(const std::map<std::u16string, std::u16string> &values) {
    // Escaping leaves one raw tab in each line, the separator, and one raw line feed, the end. The
    // key a\b with the text "x", tab, "y" is written as a\\b, a raw tab, then x\ty.
    std::string out;
    const auto put = [&out](const std::u16string &s) {
      for (char16_t c : s) {
        if (c == u'\\')
          out += "\\\\";
        else if (c == u'\t')
          out += "\\t";
        else if (c == u'\n')
          out += "\\n";
        else
          out += ZEL::String::FromStdWString(std::u16string(1, c)).ToUtf8();
      }
    };
    for (const auto &[key, text] : values) {
      put(key);
      out += '\t';
      put(text);
      out += '\n';
    }
    return out;
  }
  static std::map<std::u16string, std::u16string> Load(const std::string &file) {
    std::map<std::u16string, std::u16string> values;
    // A file that cannot be opened yields no lines, and so an empty map.
    std::ifstream in(file, std::ios::binary);
    std::string line;
    const auto unescape = [](const std::string &s) {
      std::string plain;
      for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
          // Both characters of an escape are consumed together, so an escaped backslash followed
          // by "t" stays a backslash and a "t" and does not turn into a tab. A lone backslash at
          // the end is kept.
          const char c = s[++i];
          plain += c == 't' ? '\t' : c == 'n' ? '\n' : c;
        } else {
          plain += s[i];
        }
      }
      return ZEL::String::FromUtf8(plain).ToStdWString();
    };
    while (std::getline(in, line)) {
      // The split comes before the unescaping; the other way round, a tab inside the key could be
      // taken for the separator.
      const size_t tab = line.find('\t');
      if (tab == std::string::npos) continue;
      // Keys are taken as they stand in the file, without Lower. Look-ups work because they were
      // lower-cased when first stored.
      values[unescape(line.substr(0, tab))] = unescape(line.substr(tab + 1));
    }
    return values;
  }

  // Only strings are kept. The typed calls answer E_NOTIMPL and change nothing.
  STDMETHODIMP SetInt32(IZELString *, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetInt32(IZELString *, LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP SetDouble(IZELString *, double) override { return E_NOTIMPL; }
  STDMETHODIMP GetDouble(IZELString *, double *) override { return E_NOTIMPL; }
  STDMETHODIMP SetRect(IZELString *, const RECT *) override { return E_NOTIMPL; }
  STDMETHODIMP GetRect(IZELString *, RECT *) override { return E_NOTIMPL; }
  STDMETHODIMP SetInt64(IZELString *, LONGLONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetInt64(IZELString *, LONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP SetBoolean(IZELString *, bool) override { return E_NOTIMPL; }
  STDMETHODIMP GetBoolean(IZELString *, bool *) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveBoolean(IZELString *) override { return E_NOTIMPL; }
};

class RecordingHost final : public Layout::LayoutHost {
 public:
  MemorySettings settings;
  // When cleared, UserSettings returns null, which lets a test run the layout code with no store
  // at all.
  bool hasStore = true;
  std::function<int(Layout::LayoutButtonInfo &)> dialog;  // IDCANCEL when unset
  // Each Capture returns a copy of this, whatever options it was given; the options are only
  // recorded.
  Layout::CapturedValues captured;
  std::vector<DWORD> captures;  // the options of each capture
  std::vector<Layout::StoredLayout> restores;
  std::vector<DWORD> restoreMessages;
  std::vector<std::u16string> images;  // the labels drawn
  int saveFailures = 0, commandEvents = 0;

  CComPtr<IXMLSettings> UserSettings() override {
    return hasStore ? CComPtr<IXMLSettings>(&settings) : nullptr;
  }
  IVEKCommandClass *CommandClass() override { return VEK::CommandClassObject(); }
  int RunLayoutDialog(Layout::LayoutButtonInfo &info) override {
    return dialog ? dialog(info) : IDCANCEL;
  }
  void ReportSaveFailure() override { ++saveFailures; }
  void CommandsChanged() override { ++commandEvents; }
  void DrawButtonImage(const ZEL::String &label, IVEKCommand *) override {
    images.push_back(label.ToStdWString());
  }
  Layout::CapturedValues Capture(DWORD options) override {
    captures.push_back(options);
    return captured;
  }
  // The layout is copied, so the record does not change if the caller alters its own afterwards.
  void Restore(const Layout::StoredLayout &layout) override { restores.push_back(layout); }
  void SendRestoreMessage(DWORD number) override { restoreMessages.push_back(number); }
  ZEL::String DefaultTooltip() override { return ZEL::String(u"Restore Layout"); }

  // The stored value under "ZEL\Layouts\Layout_<index>\<name>"; "-" when missing.
  std::u16string Stored(int index, const std::u16string &name) const {
    // Reads the map directly, so the key needs the same lower-casing that SetString applies.
    auto it = settings.values.find(Lower(Layout::LayoutKey(index).ToStdWString() + u"\\" + name));
    return it == settings.values.end() ? u"-" : it->second;
  }
  void Describe(int index, const std::u16string &description) {
    // Goes straight into the map without a Save, so the save count and the callback are not
    // disturbed. For index 3 the key ends in "layout_3\dialog".
    settings.values[Lower(Layout::LayoutKey(index).ToStdWString() + u"\\Dialog")] = description;
  }
};

// The toolbar key of a command ("" without one).
inline std::u16string ToolbarKey(IVEKCommand *command) {
  if (!command) return u"";
  DWORD flags = 0;
  CComPtr<IZELString> second, placement;
  VARIANT_BOOL image = VARIANT_FALSE;
  // All four outputs are supplied, but only the third, the placement, is used.
  command->GetInfo(&flags, &second.p, &placement.p, &image);
  return Text(placement);
}

}  // namespace layouttest
