// The script parser and the builders that lay each resource out as Windows holds it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>
#include <unordered_map>

#include "tools/rc/rc.h"

namespace fs = std::filesystem;

namespace qvrc {
namespace {

// Names a script may use for numbers, filled from symbols.inc. The table does more than look up
// values: NameOrId, TemplateName and StartsExpr ask whether an identifier is in it to decide
// between a number and a name. Adding an entry therefore turns an identifier that used to name a
// resource into an integer id.
const std::unordered_map<std::string, uint32_t> &Symbols() {
  static const std::unordered_map<std::string, uint32_t> k = {
#include "tools/rc/symbols.inc"
  };
  return k;
}

// Resource types with integer ids.
enum : uint16_t {
  kCursor = 1,
  kBitmap = 2,
  kIcon = 3,
  kMenu = 4,
  kDialog = 5,
  kString = 6,
  kFont = 8,
  kAccelerator = 9,
  kRcData = 10,
  kMessageTable = 11,
  // The group types are directories. IconGroup adds one kCursor or kIcon resource for each image
  // and a group resource that refers to them by id.
  kGroupCursor = 12,
  kGroupIcon = 14,
  kVersion = 16,
  kPlugPlay = 19,
  kVxd = 20,
  kAniCursor = 21,
  kAniIcon = 22,
  kHtml = 23,
  kManifest = 24,
};

// The styles the parser applies by itself, as defaults or because of a statement such as CAPTION
// or FONT. Style names written in a script are resolved through Symbols() instead.
constexpr uint32_t WS_POPUP = 0x80000000, WS_CHILD = 0x40000000, WS_VISIBLE = 0x10000000,
                   WS_CAPTION = 0x00C00000, WS_BORDER = 0x00800000, WS_SYSMENU = 0x00080000,
                   WS_GROUP = 0x00020000, WS_TABSTOP = 0x00010000, DS_SETFONT = 0x40;

// A growing output buffer that writes its integers low byte first whatever the host's byte order,
// so U16(0x1234) appends 34 12. Values wider than the field lose their high bits, so range checks
// belong in the caller.
class Bytes {
 public:
  std::vector<uint8_t> v;
  void U8(uint32_t x) { v.push_back(static_cast<uint8_t>(x)); }
  void U16(uint32_t x) {
    U8(x);
    U8(x >> 8);
  }
  void U32(uint32_t x) {
    U16(x);
    U16(x >> 16);
  }
  void Text(const std::u16string &s) {  // with its NUL
    for (char16_t c : s) U16(c);
    U16(0);
  }
  // Pads to a multiple of 4 counted from the start of this buffer, so a structure that needs
  // alignment has to be built in a buffer of its own, starting at offset 0.
  void Align4() {
    while (v.size() % 4) U8(0);
  }
  // Overwrites two bytes already written. VerNode::Write uses it to fill in a length known only
  // after the content; both bytes must exist.
  void Put16At(size_t at, uint32_t x) {
    v[at] = static_cast<uint8_t>(x);
    v[at + 1] = static_cast<uint8_t>(x >> 8);
  }
  size_t size() const { return v.size(); }
};

// Only a to z change; other characters are left as they are.
std::u16string Upper(std::u16string s) {
  for (char16_t &c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return s;
}

std::u16string Widen(const std::string &s) { return std::u16string(s.begin(), s.end()); }

std::string Narrow(const std::u16string &s) {  // UTF-16 to UTF-8
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    // A high surrogate followed by a low one becomes a single code point: D83D DE00 gives 0x10000
    // + (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F 98 80. The ++i below skips the second
    // half. A surrogate without its partner falls through and is encoded as three bytes.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Neither reader checks bounds, so the caller must make sure that at + 1, or at + 3 for Get32,
// lies inside the buffer.
uint16_t Get16(const std::vector<uint8_t> &b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
uint32_t Get32(const std::vector<uint8_t> &b, size_t at) {
  return Get16(b, at) | (static_cast<uint32_t>(Get16(b, at + 2)) << 16);
}

// A name or an ordinal inside a template (menu, class, control text).
struct NameOrOrd {
  bool ordinal = false;
  uint16_t id = 0;
  std::u16string text;
  // The word 0xFFFF tells a reader that an id follows instead of text: ordinal 0x80 is written as
  // FF FF 80 00. Empty text is just its terminator, 00 00, which templates read as "none".
  void Write(Bytes &b) const {
    if (ordinal) {
      b.U16(0xFFFF);
      b.U16(id);
    } else {
      b.Text(text);
    }
  }
};

// Serves both menu formats. Classic menus use flags and, for plain items, id; extended menus use
// id, type and state, and helpId for popups. children is filled only for popups, which may not be
// empty.
struct MenuItem {
  bool popup = false;
  std::u16string text;
  uint32_t id = 0, type = 0, state = 0, helpId = 0;
  uint32_t flags = 0;  // classic menus
  std::vector<MenuItem> children;
};

// One dialog control in a form independent of the template format. ParseControl fills it, and
// Dialog writes it out once the number of controls is known, since that count comes before the
// first control.
struct Control {
  uint32_t helpId = 0, exStyle = 0, style = 0, id = 0;
  int32_t x = 0, y = 0, cx = 0, cy = 0;
  NameOrOrd cls, text;
  std::vector<uint8_t> extra;
};

// A node of the version tree: a key, an optional value and nested nodes. valueLength is kept apart
// from value.size() because its unit depends on the kind: UTF-16 units including the NUL for text,
// bytes for binary.
struct VerNode {
  std::u16string key;
  bool text = true;
  std::vector<uint8_t> value;
  uint32_t valueLength = 0;
  std::vector<VerNode> children;
  void Write(Bytes &b) const {
    size_t start = b.size();
    // A placeholder for the length of the whole block, which includes the children and is patched
    // in at the end.
    b.U16(0);
    b.U16(valueLength);
    b.U16(text ? 1 : 0);
    b.Text(key);
    b.Align4();
    b.v.insert(b.v.end(), value.begin(), value.end());
    for (const VerNode &c : children) {
      // Padding goes in front of a child, before the child notes its own start. It thus counts
      // towards the parent's length and not towards that of the sibling before it, and nothing is
      // padded after the last child.
      b.Align4();
      c.Write(b);
    }
    size_t len = b.size() - start;
    // The length field has 16 bits. The check also covers valueLength, because a value too long
    // for its own field makes the block too long as well. VersionInfo catches the exception and
    // adds the script position.
    if (len > 0xFFFF) throw std::length_error("version block too large");
    b.Put16At(start, static_cast<uint32_t>(len));
  }
};

// A recursive-descent parser over the finished token list. Run takes one Statement at a time; each
// handler reads its body, lays it out in a Bytes buffer and passes the result to Add, which
// appends to out_. Strings are the exception: they gather in strings_ until the whole script is
// read, because several tables can feed one block. A cursor p_, the current language and the icon
// and cursor counters are shared between the handlers. Errors leave by exception, so no partial
// list is returned.
class Parser {
 public:
  Parser(const std::vector<Token> &t, Preprocessor &pp, const std::string &script)
      : t_(t), pp_(pp), scriptDir_(fs::path(script).parent_path().string()) {}

  // Good for a single call, since the result is moved out. String blocks must be emitted before
  // the duplicate check so that the check sees them too.
  std::vector<Resource> Run() {
    while (Peek().kind != Tok::End) Statement();
    EmitStringTables();
    CheckDuplicates();
    return std::move(out_);
  }

 private:
  // Tokens.
  const Token &Peek(size_t ahead = 0) const {
    // Looking past the end yields the last token. The list must therefore hold at least one token
    // and finish with Tok::End, on which the loops here rely to stop. The reference points into
    // t_, which does not change while parsing, so callers can keep a token for error messages
    // after moving on.
    size_t i = std::min(p_ + ahead, t_.size() - 1);
    return t_[i];
  }
  const Token &Next() {
    const Token &t = t_[p_];
    // The cursor stays on the last token, so reading at the end gives Tok::End again.
    if (p_ + 1 < t_.size()) ++p_;
    return t;
  }
  [[noreturn]] void Fail(const Token &at, const std::string &why) const {
    throw Error(at.loc, why);
  }
  static std::string Describe(const Token &t) {
    switch (t.kind) {
      case Tok::End:
        return "end of file";
      case Tok::String:
        return "a string";
      default:
        return "'" + t.text + "'";
    }
  }
  void Expect(const char *punct) {
    if (!Peek().Is(punct))
      Fail(Peek(), std::string("expected '") + punct + "' but found " + Describe(Peek()));
    Next();
  }
  bool Accept(const char *punct) {
    if (!Peek().Is(punct)) return false;
    Next();
    return true;
  }
  template <size_t N>
  static bool IsOneOf(const Token &t, const char *(&words)[N]) {
    for (const char *w : words)
      if (t.IsWord(w)) return true;
    return false;
  }
  bool IsBegin(const Token &t) const { return t.Is("{") || t.IsWord("BEGIN"); }
  bool IsEnd(const Token &t) const { return t.Is("}") || t.IsWord("END"); }
  void ExpectBegin() {
    if (!IsBegin(Peek())) Fail(Peek(), "expected BEGIN but found " + Describe(Peek()));
    Next();
  }
  // With join, neighbouring string tokens form one text: "ab" "cd" gives abcd. Without it just one
  // token is taken, and the next string is left for the caller.
  std::u16string String(const char *what, bool join = false) {
    if (Peek().kind != Tok::String)
      Fail(Peek(), std::string("expected ") + what + " but found " + Describe(Peek()));
    std::u16string s = Next().str;
    while (join && Peek().kind == Tok::String) s += Next().str;  // adjacent strings join
    return s;
  }

  // Expressions: | & + - * / ~ unary minus and parentheses over numbers and known names.
  uint32_t Expr() { return Or(); }
  // Precedence runs from | (loosest) through &, then + and -, then * and / to the unary operators,
  // with one method for each level. So 1 | 2 & 3 + 1 is 1 | (2 & 4), which is 1. Arithmetic is
  // unsigned and wraps at 32 bits; a negative number is held as its two's complement, -1 as
  // 0xFFFFFFFF.
  uint32_t Or() {
    uint32_t v = And();
    while (Accept("|")) v |= And();
    return v;
  }
  uint32_t And() {
    uint32_t v = Add();
    while (Accept("&")) v &= Add();
    return v;
  }
  uint32_t Add() {
    uint32_t v = Mul();
    // The loop makes + and - group from the left: 10 - 2 - 3 is 5.
    for (;;) {
      if (Accept("+"))
        v += Mul();
      else if (Accept("-"))
        v -= Mul();
      else
        return v;
    }
  }
  uint32_t Mul() {
    uint32_t v = Unary();
    for (;;) {
      if (Accept("*")) {
        v *= Unary();
      } else if (Peek().Is("/")) {
        const Token &at = Next();
        uint32_t d = Unary();
        if (d == 0) Fail(at, "division by zero");
        v /= d;
      } else {
        return v;
      }
    }
  }
  uint32_t Unary() {
    const Token &t = Peek();
    if (Accept("-")) return 0u - Unary();
    if (Accept("~")) return ~Unary();
    if (Accept("+")) return Unary();
    if (Accept("(")) {
      uint32_t v = Expr();
      Expect(")");
      return v;
    }
    if (t.kind == Tok::Number) {
      // Sticky: one L number anywhere makes the whole expression long, so 1 + 1L counts as long. A
      // caller that cares about the width clears the flag before calling Expr. Values from
      // Symbols() do not set it.
      sawLong_ = sawLong_ || t.isLong;
      Next();
      return t.number;
    }
    if (t.kind == Tok::Ident) {
      auto it = Symbols().find(t.text);
      if (it == Symbols().end()) Fail(t, "undefined symbol '" + t.text + "'");
      Next();
      return it->second;
    }
    Fail(t, "expected a number but found " + Describe(t));
  }
  uint16_t Word(const char *what) {
    const Token &at = Peek();
    uint32_t v = Expr();
    // Accepts 0 to 65535 and also -32768 to -1, which arrive as 0xFFFF8000 to 0xFFFFFFFF. An id of
    // -1 thus becomes 0xFFFF, while 70000 is refused.
    if (v > 0xFFFF && v < 0xFFFF8000u)
      Fail(at, std::string(what) + " out of range: " + std::to_string(v));
    return static_cast<uint16_t>(v);
  }
  int32_t Coord() {
    const Token &at = Peek();
    // The cast turns the wrapped unsigned value back into a signed one, so -5 passes the range
    // check as -5. Templates store coordinates as 16-bit signed numbers.
    int32_t v = static_cast<int32_t>(Expr());
    if (v < -32768 || v > 32767) Fail(at, "coordinate out of range: " + std::to_string(v));
    return v;
  }
  // A style: terms joined by |, each optionally NOT (which clears its bits), applied in
  // order to the default.
  uint32_t Style(uint32_t value) {
    do {
      if (Peek().IsWord("NOT")) {
        Next();
        value &= ~Add();
      } else {
        // And() stops in front of a |, leaving it for this loop. Calling Expr() here would swallow
        // the | and then trip over a NOT behind it.
        value |= And();
      }
    } while (Accept("|"));
    return value;
  }
  bool StartsExpr(const Token &t) const {
    return t.kind == Tok::Number || t.Is("(") || t.Is("-") || t.Is("~") || t.Is("+") ||
           (t.kind == Tok::Ident && (Symbols().count(t.text) || t.IsWord("NOT")));
  }

  // A resource name or type: a string or unknown identifier names it, a number counts.
  ResId NameOrId(const char *what) {
    const Token &t = Peek();
    ResId r;
    if (t.kind == Tok::String) {
      Next();
      if (t.str.empty()) Fail(t, std::string("empty ") + what);
      r.isName = true;
      r.name = Upper(t.str);
      return r;
    }
    if (t.kind == Tok::Ident && !Symbols().count(t.text)) {
      Next();
      r.isName = true;
      r.name = Upper(Widen(t.text));
      return r;
    }
    // Known symbols end up here as well as literal numbers, so an identifier listed in Symbols()
    // gives an integer id.
    r.id = Word(what);
    return r;
  }
  // A quoted name keeps its case, a bare identifier is upper-cased, and a number or known symbol
  // becomes an ordinal.
  NameOrOrd TemplateName() {  // menu or class name inside a dialog
    NameOrOrd n;
    if (Peek().kind == Tok::String) {
      n.text = String("a name");
    } else if (Peek().kind == Tok::Ident && !Symbols().count(Peek().text)) {
      n.text = Upper(Widen(Next().text));
    } else {
      n.ordinal = true;
      n.id = Word("id");
    }
    return n;
  }

  uint16_t Language() {
    uint32_t primary = Expr();
    Expect(",");
    uint32_t sub = Expr();
    // The primary language takes the low 10 bits and the sublanguage the 6 above: LANGUAGE 9, 1
    // gives 1 << 10 | 9 = 0x0409, the value lang_ starts with.
    return static_cast<uint16_t>(((sub & 0x3F) << 10) | (primary & 0x3FF));
  }
  // LANGUAGE, CHARACTERISTICS and VERSION before a resource's body.
  void ResourceOptions(uint16_t &lang) {
    for (;;) {
      if (Peek().IsWord("LANGUAGE")) {
        Next();
        lang = Language();
      } else if (Peek().IsWord("CHARACTERISTICS") || Peek().IsWord("VERSION")) {
        Next();
        Expr();
      } else {
        return;
      }
    }
  }
  // Skips any run of these words in any order. They have no effect on the resource.
  void MemoryOptions() {
    static const char *kWords[] = {"PRELOAD", "LOADONCALL", "FIXED",  "MOVEABLE", "DISCARDABLE",
                                   "PURE",    "IMPURE",     "SHARED", "NONSHARED"};
    for (;;) {
      bool any = false;
      for (const char *w : kWords)
        if (Peek().IsWord(w)) any = true;
      if (!any) return;
      Next();
    }
  }

  // Appends a finished resource. This overload has nothing to do with the expression method Add(),
  // which takes no arguments. loc is the position CheckDuplicates reports.
  void Add(const ResId &type, const ResId &name, uint16_t lang, std::vector<uint8_t> data,
           const Loc &loc) {
    Resource r;
    r.type = type;
    r.name = name;
    r.lang = lang;
    r.data = std::move(data);
    r.loc = loc;
    out_.push_back(std::move(r));
  }
  static ResId Type(uint16_t id) {
    ResId r;
    r.id = id;
    return r;
  }

  // Files named by the script: beside the file that names them, beside the script, then
  // on the include path.
  std::vector<uint8_t> ReadFile(const Token &at, const std::u16string &name16) {
    std::string name = Narrow(name16);
    // The order decides which file wins when several directories hold the same name. The first
    // entry comes from the token's own file, so a file included from another directory can name
    // its neighbours.
    std::vector<std::string> dirs = {fs::path(*at.loc.file).parent_path().string(), scriptDir_};
    for (const std::string &d : pp_.IncludeDirs()) dirs.push_back(d);
    fs::path found;
    if (fs::path(name).is_absolute()) {
      found = name;
    } else {
      for (const std::string &d : dirs) {
        // The error_code overload makes an unreadable or missing candidate count as "not a file"
        // and lets the search go on, where the other overload could throw.
        std::error_code ec;
        fs::path p = fs::path(d) / name;
        if (fs::is_regular_file(p, ec)) {
          found = p;
          break;
        }
      }
    }
    std::ifstream in(found, std::ios::binary);
    // found is still empty if no directory had a regular file of that name. An absolute path skips
    // the search, so for it the failed open is what reports the problem.
    if (found.empty() || !in) Fail(at, "cannot open file '" + name + "'");
    pp_.AddFile(fs::absolute(found).lexically_normal().string());
    std::stringstream ss;
    ss << in.rdbuf();
    std::string s = ss.str();
    return std::vector<uint8_t>(s.begin(), s.end());
  }

  // Top level.
  void Statement() {
    const Token &t = Peek();
    if (t.IsWord("LANGUAGE")) {
      Next();
      // At the top level LANGUAGE changes lang_ and so applies to the statements after it, until
      // the next one.
      lang_ = Language();
      return;
    }
    if (t.IsWord("CHARACTERISTICS") || t.IsWord("VERSION")) {
      Next();
      Expr();
      return;
    }
    if (t.IsWord("STRINGTABLE")) {
      Next();
      StringTable();
      return;
    }
    // The token may be a name or the start of a numeric id. Keywords that stand alone were handled
    // above, so from here on the form is: name, type, body.
    if (t.kind != Tok::String && t.kind != Tok::Ident && !StartsExpr(t))
      Fail(t, "expected a resource statement but found " + Describe(t));
    const Token &nameTok = Peek();
    ResId name = NameOrId("resource id");
    const Token &typeTok = Peek();
    if (typeTok.kind == Tok::End) Fail(typeTok, "expected a resource type after the resource id");
    // A copy, so that options inside a resource do not leak into the following ones.
    uint16_t lang = lang_;
    if (typeTok.IsWord("ACCELERATORS")) {
      Next();
      Accelerators(name, lang);
    } else if (typeTok.IsWord("MENU") || typeTok.IsWord("MENUEX")) {
      Next();
      Menu(name, lang, typeTok.IsWord("MENUEX"));
    } else if (typeTok.IsWord("DIALOG") || typeTok.IsWord("DIALOGEX")) {
      Next();
      Dialog(name, lang, typeTok.IsWord("DIALOGEX"));
    } else if (typeTok.IsWord("VERSIONINFO")) {
      Next();
      VersionInfo(name, lang);
    } else if (typeTok.IsWord("ICON") || typeTok.IsWord("CURSOR")) {
      Next();
      MemoryOptions();
      const Token &f = Peek();
      IconGroup(name, lang, ReadFile(f, String("a file name")), typeTok.IsWord("CURSOR"), f);
    } else if (typeTok.IsWord("BITMAP")) {
      Next();
      MemoryOptions();
      const Token &f = Peek();
      std::vector<uint8_t> file = ReadFile(f, String("a file name"));
      // 14 bytes of file header plus 12, the size of the smallest bitmap info header. The resource
      // holds the bitmap without the file header, which is why its 14 bytes are cut off.
      if (file.size() < 14 + 12 || file[0] != 'B' || file[1] != 'M')
        Fail(f, "'" + Narrow(f.str) + "' is not a BMP file");
      file.erase(file.begin(), file.begin() + 14);  // the BITMAPFILEHEADER
      Add(Type(kBitmap), name, lang, std::move(file), nameTok.loc);
    } else {
      UserResource(name, lang, nameTok);
    }
  }

  // Any other type: a file or inline data.
  void UserResource(const ResId &name, uint16_t lang, const Token &nameTok) {
    static const std::pair<const char *, uint16_t> kTypes[] = {{"RCDATA", kRcData},
                                                               {"HTML", kHtml},
                                                               {"MANIFEST", kManifest},
                                                               {"FONT", kFont},
                                                               {"MESSAGETABLE", kMessageTable},
                                                               {"PLUGPLAY", kPlugPlay},
                                                               {"VXD", kVxd},
                                                               {"ANICURSOR", kAniCursor},
                                                               {"ANIICON", kAniIcon}};
    const Token &tt = Peek();
    ResId type;
    bool known = false;
    // tt still refers to the type token after Next(), so later words are compared with the same
    // token and at most one can match.
    for (auto &[word, id] : kTypes)
      if (tt.IsWord(word)) {
        Next();
        type = Type(id);
        known = true;
      }
    if (!known) {
      if (tt.kind == Tok::String || tt.kind == Tok::Ident || StartsExpr(tt)) {
        if (tt.kind == Tok::Ident && IsEnd(tt)) Fail(tt, "END without BEGIN");
        type = NameOrId("resource type");
      } else {
        Fail(tt, "expected a resource type but found " + Describe(tt));
      }
    }
    // These types have layouts that StringTable and IconGroup build. The test is on the id, so it
    // also catches a type given as a number, such as 6 for strings.
    if (!type.isName && (type.id == kString || type.id == kGroupIcon || type.id == kGroupCursor))
      Fail(tt, "this resource type cannot be given as data");
    MemoryOptions();
    if (Peek().kind == Tok::String) {
      const Token &f = Peek();
      Add(type, name, lang, ReadFile(f, String("a file name")), nameTok.loc);
      return;
    }
    ResourceOptions(lang);
    if (!IsBegin(Peek()))
      Fail(Peek(), "expected a file name or BEGIN but found " + Describe(Peek()));
    Next();
    Add(type, name, lang, RawData(), nameTok.loc);
  }

  // Inline data up to END: numbers are WORDs (DWORDs with an L suffix), strings are
  // narrow bytes or, with L, UTF-16 code units, without terminators.
  std::vector<uint8_t> RawData() {
    Bytes b;
    for (;;) {
      const Token &t = Peek();
      if (IsEnd(t)) {
        Next();
        return b.v;
      }
      if (t.kind == Tok::End) Fail(t, "missing END");
      if (t.kind == Tok::String) {
        Next();
        if (t.wide) {
          for (char16_t c : t.str) b.U16(c);
        } else {
          for (char c : Narrow(t.str)) b.U8(static_cast<uint8_t>(c));
        }
      } else {
        sawLong_ = false;
        uint32_t v = Expr();
        // The width follows the suffix and not the value: 1 is stored as 01 00 and 1L as 01 00 00
        // 00.
        if (sawLong_)
          b.U32(v);
        else
          b.U16(v);
      }
      // Commas between items are optional, but they matter before a sign: 1, -2 is two items,
      // while 1 -2 is read as one expression.
      Accept(",");
    }
  }

  // String tables.
  void StringTable() {
    uint16_t lang = lang_;
    MemoryOptions();
    ResourceOptions(lang);
    ExpectBegin();
    for (;;) {
      const Token &t = Peek();
      if (IsEnd(t)) {
        Next();
        return;
      }
      if (t.kind == Tok::End) Fail(t, "missing END in STRINGTABLE");
      uint16_t id = Word("string id");
      Accept(",");
      std::u16string s = String("a string", true);
      if (s.size() > 0xFFFF) Fail(t, "string too long");
      // Keyed by language first, so separate STRINGTABLE statements in one language are merged,
      // and the same id may occur once per language.
      auto &table = strings_[lang];
      if (table.count(id)) Fail(t, "string id " + std::to_string(id) + " defined twice");
      table[id] = {s, t.loc};
    }
  }
  void EmitStringTables() {
    for (auto &[lang, table] : strings_) {
      std::map<uint16_t, std::vector<const std::u16string *>> blocks;
      std::map<uint16_t, Loc> locs;
      for (auto &[id, entry] : table) {
        // Windows keeps strings in blocks of 16, numbered from 1. Id 100 goes to block 100 / 16 +
        // 1 = 7, slot 100 % 16 = 4; ids 96 to 111 share that block.
        auto &block = blocks[static_cast<uint16_t>(id / 16 + 1)];
        block.resize(16, nullptr);
        block[id % 16] = &entry.first;
        // emplace keeps the first entry, so a block is reported at the position of its lowest
        // string id.
        locs.emplace(static_cast<uint16_t>(id / 16 + 1), entry.second);
      }
      for (auto &[blockId, list] : blocks) {
        Bytes b;
        for (const std::u16string *s : list) {
          // Each of the 16 slots is written, as a length and then the units without a terminator.
          // An unused slot is a zero length; leaving it out would shift the strings behind it to
          // wrong ids.
          b.U16(s ? static_cast<uint32_t>(s->size()) : 0);
          if (s)
            for (char16_t c : *s) b.U16(c);
        }
        ResId name;
        name.id = blockId;
        Add(Type(kString), name, lang, std::move(b.v), locs[blockId]);
      }
    }
  }

  // Accelerators: event, id [, type and options].
  void Accelerators(const ResId &name, uint16_t lang) {
    const Loc loc = Peek().loc;
    MemoryOptions();
    ResourceOptions(lang);
    ExpectBegin();
    Bytes b;
    size_t last = std::string::npos;
    for (;;) {
      const Token &t = Peek();
      if (IsEnd(t)) {
        Next();
        break;
      }
      if (t.kind == Tok::End) Fail(t, "missing END in ACCELERATORS");
      uint32_t key = 0;
      bool fromText = false, control = false;
      if (t.kind == Tok::String) {
        Next();
        std::u16string s = t.str;
        // ^ and a character stand for a control code: ^C, or ^c after upper-casing, gives 0x43 -
        // 0x40 = 3. The accepted range @ to _ maps to 0 to 31.
        if (s.size() == 2 && s[0] == u'^') {
          char16_t c = s[1];
          if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
          if (c < u'@' || c > u'_') Fail(t, "bad control character in accelerator");
          key = c - 0x40u;
          control = true;
        } else if (s.size() == 1) {
          key = s[0];
        } else {
          Fail(t, "an accelerator key must be one character or ^ and a letter");
        }
        fromText = true;
      } else {
        key = Expr();
      }
      Expect(",");
      uint16_t cmd = Word("command id");
      uint32_t flags = 0;
      bool ascii = false;
      static const char *kOptions[] = {"VIRTKEY", "ASCII", "NOINVERT", "SHIFT", "CONTROL", "ALT"};
      // Options may follow with or without commas, but after a comma an option word is required.
      while (Accept(",") || IsOneOf(Peek(), kOptions)) {
        const Token &o = Next();
        if (o.IsWord("VIRTKEY"))
          flags |= 0x01;
        else if (o.IsWord("ASCII"))
          ascii = true;
        else if (o.IsWord("NOINVERT"))
          flags |= 0x02;
        else if (o.IsWord("SHIFT"))
          flags |= 0x04;
        else if (o.IsWord("CONTROL"))
          flags |= 0x08;
        else if (o.IsWord("ALT"))
          flags |= 0x10;
        else
          Fail(o, "unknown accelerator option " + Describe(o));
      }
      if (ascii && (flags & 0x01)) Fail(t, "accelerator is both ASCII and VIRTKEY");
      if (control && (flags & 0x01)) Fail(t, "^ keys cannot be VIRTKEY");
      // Virtual-key codes of letters equal their upper-case characters, so "a" with VIRTKEY is
      // stored as 0x41. A key given as a number is left alone.
      if ((flags & 0x01) && fromText && key >= u'a' && key <= u'z') key -= 32;
      if (key > 0xFFFF) Fail(t, "accelerator key out of range");
      last = b.size();
      b.U16(flags);
      b.U16(key);
      b.U16(cmd);
      b.U16(0);
    }
    if (last == std::string::npos) Fail(Peek(), "empty accelerator table");
    // Bit 0x80 marks the final entry, which is how a reader finds the end of the table. last is
    // the offset of that entry's flags, whose low byte comes first.
    b.v[last] |= 0x80;
    Add(Type(kAccelerator), name, lang, std::move(b.v), loc);
  }

  // Menus.
  void Menu(const ResId &name, uint16_t lang, bool ex) {
    const Loc loc = Peek().loc;
    MemoryOptions();
    ResourceOptions(lang);
    ExpectBegin();
    const Token &first = Peek();
    std::vector<MenuItem> items = MenuItems(ex);
    if (items.empty()) Fail(first, "empty menu");
    Bytes b;
    if (ex) {
      b.U16(1);
      // The offset from the end of this field to the first item: the 4 bytes of the help id that
      // follows. The header is 8 bytes in all, so the first item starts aligned.
      b.U16(4);
      b.U32(0);
      WriteMenuEx(b, items);
    } else {
      b.U16(0);
      b.U16(0);
      WriteMenu(b, items);
    }
    Add(Type(kMenu), name, lang, std::move(b.v), loc);
  }
  uint32_t MenuOptions() {
    uint32_t flags = 0;
    static const char *kOptions[] = {"GRAYED",       "INACTIVE",  "CHECKED",
                                     "MENUBARBREAK", "MENUBREAK", "HELP"};
    while (Accept(",") || IsOneOf(Peek(), kOptions)) {
      const Token &o = Next();
      if (o.IsWord("GRAYED"))
        flags |= 0x01;
      else if (o.IsWord("INACTIVE"))
        flags |= 0x02;
      else if (o.IsWord("CHECKED"))
        flags |= 0x08;
      else if (o.IsWord("MENUBARBREAK"))
        flags |= 0x20;
      else if (o.IsWord("MENUBREAK"))
        flags |= 0x40;
      else if (o.IsWord("HELP"))
        flags |= 0x4000;
      else
        Fail(o, "unknown menu option " + Describe(o));
    }
    return flags;
  }
  // An optional extended-menu field after a comma; empty fields are 0.
  bool OptField(uint32_t &v) {
    if (!Accept(",")) return false;
    if (!Peek().Is(",") && StartsExpr(Peek())) v = Expr();
    return true;
  }
  // Reads items up to and including the matching END, calling itself for the body of each popup.
  // The caller has already consumed BEGIN.
  std::vector<MenuItem> MenuItems(bool ex) {
    std::vector<MenuItem> items;
    for (;;) {
      const Token &t = Peek();
      if (IsEnd(t)) {
        Next();
        break;
      }
      MenuItem m;
      if (t.IsWord("MENUITEM")) {
        Next();
        if (Peek().IsWord("SEPARATOR")) {
          Next();
          if (ex) m.type = 0x800;
        } else {
          m.text = String("the item text");
          if (ex) {
            if (OptField(m.id) && OptField(m.type)) OptField(m.state);
          } else {
            Expect(",");
            m.id = Word("menu item id");
            m.flags = MenuOptions();
          }
        }
      } else if (t.IsWord("POPUP")) {
        Next();
        m.popup = true;
        m.text = String("the popup text");
        if (ex) {
          if (OptField(m.id) && OptField(m.type) && OptField(m.state)) OptField(m.helpId);
        } else {
          // 0x10 marks a popup. WriteMenu leaves out the id of such an item and writes its
          // children straight after the text.
          m.flags = MenuOptions() | 0x10;
        }
        ExpectBegin();
        m.children = MenuItems(ex);
        if (m.children.empty()) Fail(t, "empty popup menu");
      } else if (t.kind == Tok::End) {
        Fail(t, "missing END in menu");
      } else {
        Fail(t, "expected MENUITEM, POPUP or END but found " + Describe(t));
      }
      items.push_back(std::move(m));
    }
    return items;
  }
  void WriteMenu(Bytes &b, const std::vector<MenuItem> &items) {
    for (size_t i = 0; i < items.size(); ++i) {
      const MenuItem &m = items[i];
      // 0x80 marks the last item of its own level. With no item counts in the format, this is what
      // lets a reader return from a submenu to its parent.
      uint32_t flags = m.flags | (i + 1 == items.size() ? 0x80 : 0);
      b.U16(flags);
      if (!m.popup) b.U16(m.id);
      b.Text(m.text);
      if (m.popup) WriteMenu(b, m.children);
    }
  }
  void WriteMenuEx(Bytes &b, const std::vector<MenuItem> &items) {
    for (size_t i = 0; i < items.size(); ++i) {
      const MenuItem &m = items[i];
      b.U32(m.type);
      b.U32(m.state);
      b.U32(m.id);
      b.U16((m.popup ? 0x01 : 0) | (i + 1 == items.size() ? 0x80 : 0));
      b.Text(m.text);
      // The next item, or a popup's help id, must start on a 4-byte boundary, and the text before
      // it can end on an odd word.
      b.Align4();
      if (m.popup) {
        b.U32(m.helpId);
        WriteMenuEx(b, m.children);
      }
    }
  }

  // Dialogs.
  void Dialog(const ResId &name, uint16_t lang, bool ex) {
    const Loc loc = Peek().loc;
    MemoryOptions();
    int32_t x = Coord();
    Expect(",");
    int32_t y = Coord();
    Expect(",");
    int32_t cx = Coord();
    Expect(",");
    int32_t cy = Coord();
    uint32_t helpId = 0;
    if (ex && Accept(",")) helpId = Expr();
    // Holds unless a STYLE statement appears, which replaces it completely.
    uint32_t style = WS_POPUP | WS_BORDER | WS_SYSMENU, exStyle = 0;
    bool caption = false, font = false;
    std::u16string title, face;
    uint32_t pointSize = 0, weight = 0, italic = 0, charset = 1;
    NameOrOrd menu, cls;
    for (;;) {
      const Token &o = Peek();
      if (o.IsWord("STYLE")) {
        Next();
        style = Style(0);
      } else if (o.IsWord("EXSTYLE")) {
        Next();
        exStyle = Style(0);
      } else if (o.IsWord("CAPTION")) {
        Next();
        title = String("the caption");
        caption = true;
      } else if (o.IsWord("FONT")) {
        Next();
        font = true;
        pointSize = Word("point size");
        Expect(",");
        face = String("the font name");
        if (ex && Accept(",")) {
          weight = Word("font weight");
          if (Accept(",")) {
            italic = Expr();
            if (Accept(",")) charset = Expr();
          }
        }
      } else if (o.IsWord("MENU")) {
        Next();
        menu = TemplateName();
      } else if (o.IsWord("CLASS")) {
        Next();
        cls = TemplateName();
      } else if (o.IsWord("LANGUAGE")) {
        Next();
        lang = Language();
      } else if (o.IsWord("CHARACTERISTICS") || o.IsWord("VERSION")) {
        Next();
        Expr();
      } else {
        break;
      }
    }
    // Added after all the header statements, so CAPTION and FONT set their style bits even when a
    // STYLE statement comes later.
    if (caption) style |= WS_CAPTION;
    if (font) style |= DS_SETFONT;
    ExpectBegin();
    std::vector<Control> controls;
    for (;;) {
      const Token &t = Peek();
      if (IsEnd(t)) {
        Next();
        break;
      }
      if (t.kind == Tok::End) Fail(t, "missing END in dialog");
      controls.push_back(ParseControl(ex));
    }
    if (controls.size() > 0xFFFF) Fail(Peek(), "too many controls");
    Bytes b;
    if (ex) {
      b.U16(1);
      b.U16(0xFFFF);
      // The extended header begins with version 1 and the marker 0xFFFF, and has exStyle before
      // style; the classic header has them the other way round. The controls below differ in the
      // same way.
      b.U32(helpId);
      b.U32(exStyle);
      b.U32(style);
    } else {
      b.U32(style);
      b.U32(exStyle);
    }
    b.U16(static_cast<uint32_t>(controls.size()));
    // The conversion keeps the low 16 bits of a coordinate, so -1 is stored as 0xFFFF. Coord has
    // already checked the range.
    for (int32_t v : {x, y, cx, cy}) b.U16(static_cast<uint32_t>(v));
    WriteNameOrEmpty(b, menu);
    WriteNameOrEmpty(b, cls);
    b.Text(title);
    // Depends on the style bit and not on whether FONT was seen, because a reader uses that bit to
    // decide whether these fields are present.
    if (style & DS_SETFONT) {
      b.U16(pointSize);
      if (ex) {
        b.U16(weight);
        b.U8(italic);
        b.U8(charset);
      }
      b.Text(face);
    }
    for (const Control &c : controls) {
      // Control records start on 4-byte boundaries, while the texts and extra data before them can
      // end anywhere.
      b.Align4();
      if (ex) {
        b.U32(c.helpId);
        b.U32(c.exStyle);
        b.U32(c.style);
      } else {
        b.U32(c.style);
        b.U32(c.exStyle);
      }
      for (int32_t v : {c.x, c.y, c.cx, c.cy}) b.U16(static_cast<uint32_t>(v));
      if (ex)
        b.U32(c.id);
      else
        b.U16(c.id);
      c.cls.Write(b);
      c.text.Write(b);
      b.U16(static_cast<uint32_t>(c.extra.size()));
      b.v.insert(b.v.end(), c.extra.begin(), c.extra.end());
    }
    Add(Type(kDialog), name, lang, std::move(b.v), loc);
  }
  static void WriteNameOrEmpty(Bytes &b, const NameOrOrd &n) {
    if (n.ordinal)
      n.Write(b);
    else
      b.Text(n.text);  // empty text: a single 0x0000
  }
  static NameOrOrd Atom(uint16_t a) {
    NameOrOrd n;
    n.ordinal = true;
    n.id = a;
    return n;
  }
  NameOrOrd ControlText() {
    NameOrOrd n;
    if (Peek().kind == Tok::String) {
      n.text = String("the control text");
    } else {
      n.ordinal = true;
      n.id = Word("control text id");
    }
    return n;
  }
  // Reads one control statement. A kKinds row supplies the class and default style and says
  // whether a text comes first; only CONTROL spells out its class and places its style before the
  // rectangle.
  Control ParseControl(bool ex) {
    struct Kind {
      const char *word;
      uint16_t atom;  // 0: CONTROL, which names its class
      uint32_t style;
      bool text;
    };
    static const Kind kKinds[] = {
        {"CONTROL", 0, 0, true},
        {"LTEXT", 0x82, 0x0 | WS_GROUP, true},
        {"RTEXT", 0x82, 0x2 | WS_GROUP, true},
        {"CTEXT", 0x82, 0x1 | WS_GROUP, true},
        {"PUSHBUTTON", 0x80, 0x0 | WS_TABSTOP, true},
        {"DEFPUSHBUTTON", 0x80, 0x1 | WS_TABSTOP, true},
        {"CHECKBOX", 0x80, 0x2 | WS_TABSTOP, true},
        {"AUTOCHECKBOX", 0x80, 0x3 | WS_TABSTOP, true},
        {"RADIOBUTTON", 0x80, 0x4 | WS_TABSTOP, true},
        {"STATE3", 0x80, 0x5 | WS_TABSTOP, true},
        {"AUTO3STATE", 0x80, 0x6 | WS_TABSTOP, true},
        {"GROUPBOX", 0x80, 0x7, true},
        {"AUTORADIOBUTTON", 0x80, 0x9 | WS_TABSTOP, true},
        {"PUSHBOX", 0x80, 0xA | WS_TABSTOP, true},
        {"EDITTEXT", 0x81, 0x0 | WS_BORDER | WS_TABSTOP, false},
        {"LISTBOX", 0x83, 0x1 | WS_BORDER, false},
        {"SCROLLBAR", 0x84, 0x0, false},
        {"COMBOBOX", 0x85, 0x1 | WS_TABSTOP, false},
        {"ICON", 0x82, 0x3, true},
    };
    const Token &t = Next();
    const Kind *kind = nullptr;
    for (const Kind &k : kKinds)
      if (t.IsWord(k.word)) kind = &k;
    if (!kind) Fail(t, "unknown control " + Describe(t));
    Control c;
    if (kind->text) {
      c.text = ControlText();
      Expect(",");
    }
    c.id = Expr();
    // Classic templates have 16 bits for the id and extended ones 32. -1 is therefore cut to
    // 0xFFFF in a DIALOG but kept as 0xFFFFFFFF in a DIALOGEX.
    if (!ex && c.id > 0xFFFF && c.id < 0xFFFF8000u) Fail(t, "control id out of range");
    if (!ex) c.id &= 0xFFFF;
    Expect(",");
    uint32_t base = WS_CHILD | WS_VISIBLE;
    if (kind->atom == 0) {  // CONTROL text, id, class, style, x, y, cx, cy [, exstyle [, help]]
      if (Peek().kind == Tok::String) {
        std::u16string given = String("the class name");
        std::u16string cls = Upper(given);
        static const std::pair<const char16_t *, uint16_t> kAtoms[] = {
            {u"BUTTON", 0x80},  {u"EDIT", 0x81},      {u"STATIC", 0x82},
            {u"LISTBOX", 0x83}, {u"SCROLLBAR", 0x84}, {u"COMBOBOX", 0x85}};
        // Any other class keeps its name as the script wrote it; the upper-case copy serves only
        // to recognise the six predefined classes, which are stored as atoms.
        c.cls.text = given;
        for (auto &[n, a] : kAtoms)
          if (cls == n) c.cls = Atom(a);
      } else {
        c.cls = Atom(Word("class"));
      }
      Expect(",");
      c.style = Style(base);
      Expect(",");
      Rect(c);
    } else {
      c.cls = Atom(kind->atom);
      Rect(c);
      c.style = base | kind->style;
      // The script's style works on top of the defaults and can take bits away. An EDITTEXT starts
      // at 0x50810000, and NOT 0x00800000 turns that into 0x50010000, a field without a border.
      if (Accept(",")) c.style = Style(c.style);
    }
    if (Accept(",")) c.exStyle = Style(0);
    if (ex && Accept(",")) c.helpId = Expr();
    if (IsBegin(Peek())) {
      if (!ex) Fail(Peek(), "control data needs DIALOGEX");
      Next();
      c.extra = RawData();
    }
    return c;
  }
  void Rect(Control &c) {
    c.x = Coord();
    Expect(",");
    c.y = Coord();
    // The size is optional and stays 0 if left out. Looking one token past the comma keeps the
    // comma in place for the caller when no expression follows it.
    if (Peek().Is(",") && StartsExpr(Peek(1))) {
      Next();
      c.cx = Coord();
      Expect(",");
      c.cy = Coord();
    }
  }

  // Icons and cursors: a group resource and one image resource per entry of the file.
  void IconGroup(const ResId &name, uint16_t lang, const std::vector<uint8_t> &f, bool cursor,
                 const Token &at) {
    const std::string what = cursor ? "cursor" : "icon";
    // The file starts with a zero word, the kind (1 for icons, 2 for cursors) and the image count;
    // directory entries of 16 bytes follow. Short or empty files stop here, before any entry is
    // read.
    if (f.size() < 6 || Get16(f, 0) != 0 || Get16(f, 2) != (cursor ? 2 : 1) || Get16(f, 4) == 0)
      Fail(at, "'" + Narrow(at.str) + "' is not a valid " + what + " file");
    size_t count = Get16(f, 4);
    if (f.size() < 6 + count * 16) Fail(at, "'" + Narrow(at.str) + "' is truncated");
    Bytes group;
    group.U16(0);
    group.U16(cursor ? 2 : 1);
    group.U16(static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i) {
      size_t e = 6 + i * 16;
      uint32_t size = Get32(f, e + 8), offset = Get32(f, e + 12);
      // Testing offset first keeps the subtraction from going below zero. Adding offset and size
      // as 32-bit numbers could wrap and let a huge size through.
      if (offset > f.size() || size > f.size() - offset || size == 0)
        Fail(at, "'" + Narrow(at.str) + "' has an image outside the file");
      std::vector<uint8_t> image(f.begin() + offset, f.begin() + offset + size);
      uint32_t planes = Get16(f, e + 4), bits = Get16(f, e + 6);
      // 40 is the size field of a BITMAPINFOHEADER. Other images, such as PNG, have no planes and
      // bit count at offsets 12 and 14; the test for 16 bytes makes those two reads possible.
      bool dib = size >= 16 && Get32(image, 0) == 40;
      // Image ids count up over the whole script, separately for icons and cursors, so several
      // groups do not collide. An image resource numbered by hand can still clash, which
      // CheckDuplicates reports.
      uint16_t id = cursor ? ++cursorIds_ : ++iconIds_;
      ResId imageName;
      imageName.id = id;
      if (cursor) {
        // In a cursor file these two directory fields hold the hot spot, so planes and bit count
        // must come from the image itself, or default to 1 and 32.
        uint32_t hotX = planes, hotY = bits;
        planes = dib ? Get16(image, 12) : 1;
        bits = dib ? Get16(image, 14) : 32;
        // The directory has one byte for each dimension, and 0 stands for 256.
        uint32_t w = f[e] ? f[e] : 256, h = f[e + 1] ? f[e + 1] : 256;
        Bytes data;
        data.U16(hotX);
        data.U16(hotY);
        data.v.insert(data.v.end(), image.begin(), image.end());
        Add(Type(kCursor), imageName, lang, std::move(data.v), at.loc);
        group.U16(w);
        // Cursor groups give the height of the colour and mask bitmaps together: a 32 by 32 cursor
        // is entered as 32 by 64.
        group.U16(h * 2);
        group.U16(planes);
        group.U16(bits);
        // The 4 extra bytes are the hot spot written in front of the image above.
        group.U32(size + 4);
        group.U16(id);
      } else {
        if (dib && planes == 0) planes = Get16(image, 12);
        if (dib && bits == 0) bits = Get16(image, 14);
        // This moves the image away, so the planes and bit count must be read from it before.
        Add(Type(kIcon), imageName, lang, std::move(image), at.loc);
        group.U8(f[e]);
        group.U8(f[e + 1]);
        group.U8(f[e + 2]);
        group.U8(0);
        group.U16(planes);
        group.U16(bits);
        group.U32(size);
        group.U16(id);
      }
    }
    Add(Type(cursor ? kGroupCursor : kGroupIcon), name, lang, std::move(group.v), at.loc);
  }

  // Version information.
  void VersionInfo(const ResId &name, uint16_t lang) {
    const Loc loc = Peek().loc;
    // The 13 values of a VS_FIXEDFILEINFO, 52 bytes, beginning with its signature and structure
    // version. Those the script does not set stay 0.
    uint32_t fixed[13] = {0xFEEF04BD, 0x00010000};
    auto version = [&](int at) {
      uint32_t parts[4] = {0, 0, 0, 0};
      for (int i = 0; i < 4; ++i) {
        parts[i] = Word("version part");
        // Parts may be left out from the right: FILEVERSION 1,2 stores 0x00010002 and 0. With four
        // parts 1,2,3,4 the second value is 0x00030004.
        if (i < 3 && !Accept(",")) break;
      }
      fixed[at] = parts[0] << 16 | parts[1];
      fixed[at + 1] = parts[2] << 16 | parts[3];
    };
    for (;;) {
      const Token &o = Peek();
      if (o.IsWord("FILEVERSION")) {
        Next();
        version(2);
      } else if (o.IsWord("PRODUCTVERSION")) {
        Next();
        version(4);
      } else if (o.IsWord("FILEFLAGSMASK")) {
        Next();
        fixed[6] = Expr();
      } else if (o.IsWord("FILEFLAGS")) {
        Next();
        fixed[7] = Expr();
      } else if (o.IsWord("FILEOS")) {
        Next();
        fixed[8] = Expr();
      } else if (o.IsWord("FILETYPE")) {
        Next();
        fixed[9] = Expr();
      } else if (o.IsWord("FILESUBTYPE")) {
        Next();
        fixed[10] = Expr();
      } else
        break;
    }
    ExpectBegin();
    VerNode root;
    root.key = u"VS_VERSION_INFO";
    root.text = false;
    Bytes fb;
    for (uint32_t v : fixed) fb.U32(v);
    root.value = fb.v;
    root.valueLength = 52;
    root.children = VersionBlocks();
    Bytes b;
    try {
      root.Write(b);
    } catch (const std::length_error &) {
      // VerNode knows nothing of script positions, so the exception is turned into an Error that
      // carries one.
      throw Error(loc, "version information too large");
    }
    Add(Type(kVersion), name, lang, std::move(b.v), loc);
  }
  // Reads up to the matching END and calls itself for a nested BLOCK. A BLOCK has no value of its
  // own and keeps the default text type with length 0.
  std::vector<VerNode> VersionBlocks() {
    std::vector<VerNode> nodes;
    for (;;) {
      const Token &t = Peek();
      if (IsEnd(t)) {
        Next();
        return nodes;
      }
      VerNode n;
      if (t.IsWord("BLOCK")) {
        Next();
        n.key = String("the block name");
        ExpectBegin();
        n.children = VersionBlocks();
      } else if (t.IsWord("VALUE")) {
        Next();
        n.key = String("the value name");
        bool anyText = false, anyNumber = false;
        Bytes v;
        std::u16string text;
        while (Accept(",")) {
          if (Peek().kind == Tok::String) {
            // Strings separated by commas are appended to each other just like adjacent ones, with
            // nothing in between; a single NUL ends the whole.
            text += String("a value", true);
            anyText = true;
          } else {
            sawLong_ = false;
            uint32_t x = Expr();
            if (sawLong_)
              v.U32(x);
            else
              v.U16(x);
            anyNumber = true;
          }
        }
        if (anyText && anyNumber) Fail(t, "a VALUE cannot mix text and numbers");
        if (anyNumber) {
          n.text = false;
          n.value = v.v;
          n.valueLength = static_cast<uint32_t>(v.size());
        } else if (anyText) {
          Bytes tb;
          tb.Text(text);
          n.value = tb.v;
          // Counted in UTF-16 units with the NUL: "1.0" has a valueLength of 4 although its value
          // takes 8 bytes. The binary case above counts bytes.
          n.valueLength = static_cast<uint32_t>(text.size() + 1);
        }
      } else if (t.kind == Tok::End) {
        Fail(t, "missing END in VERSIONINFO");
      } else {
        Fail(t, "expected BLOCK, VALUE or END but found " + Describe(t));
      }
      nodes.push_back(std::move(n));
    }
  }

  // Looks at generated resources as well as written ones. The map keeps pointers into out_, which
  // is sound because nothing is added to it here. The error points at the later definition and
  // names the earlier one.
  void CheckDuplicates() {
    std::map<std::tuple<ResId, ResId, uint16_t>, const Resource *> seen;
    for (const Resource &r : out_) {
      auto [it, fresh] = seen.emplace(std::make_tuple(r.type, r.name, r.lang), &r);
      if (!fresh) {
        std::string what =
            r.name.isName ? "'" + Narrow(r.name.name) + "'" : std::to_string(r.name.id);
        throw Error(r.loc, "resource " + what +
                               " of this type and language is defined twice (first at " +
                               it->second->loc.Text() + ")");
      }
    }
  }

  // References to the caller's objects, which must outlive the parser; Compile meets this by using
  // a temporary Parser within a single call.
  const std::vector<Token> &t_;
  size_t p_ = 0;
  Preprocessor &pp_;
  std::string scriptDir_;
  uint16_t lang_ = 0x0409;
  bool sawLong_ = false;
  // The last ids handed out. They are raised before use, so the first image gets id 1.
  uint16_t iconIds_ = 0, cursorIds_ = 0;
  // Language, then string id, then text and position. The maps are ordered, so blocks come out
  // sorted by language and id, independent of their order in the script.
  std::map<uint16_t, std::map<uint16_t, std::pair<std::u16string, Loc>>> strings_;
  std::vector<Resource> out_;
};

}  // namespace

// Turns the tokens of one script into its resources, in script order with the string blocks last.
// scriptPath is used only for its directory, where files named by the script are looked for.
std::vector<Resource> Compile(const std::vector<Token> &tokens, Preprocessor &pp,
                              const std::string &scriptPath) {
  return Parser(tokens, pp, scriptPath).Run();
}

}  // namespace qvrc
