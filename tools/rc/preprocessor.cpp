#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/rc/rc.h"

namespace fs = std::filesystem;

namespace qvrc {

bool Token::IsWord(const char *word) const {
  if (kind != Tok::Ident) return false;
  size_t n = std::char_traits<char>::length(word);
  if (text.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) !=
        std::toupper(static_cast<unsigned char>(word[i])))
      return false;
  return true;
}

std::u16string Utf8ToUtf16(const std::string &s, const Loc &loc) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    size_t n;
    if (c < 0x80) {
      cp = c;
      n = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      n = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      n = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      n = 4;
    } else {
      throw Error(loc, "text is not valid UTF-8");
    }
    if (i + n > s.size()) throw Error(loc, "text is not valid UTF-8");
    for (size_t k = 1; k < n; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) throw Error(loc, "text is not valid UTF-8");
      cp = (cp << 6) | (d & 0x3F);
    }
    static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      throw Error(loc, "text is not valid UTF-8");
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += n;
  }
  return out;
}

namespace {

bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string Trim(const std::string &s) {
  size_t a = s.find_first_not_of(" \t\r\f\v");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t\r\f\v");
  return s.substr(a, b - a + 1);
}

// Files whose ordinary lines are C, not resource statements: only their directives count.
bool IsHeader(const std::string &path) {
  std::string ext = fs::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
  return ext == ".h" || ext == ".hh" || ext == ".hpp" || ext == ".hxx" || ext == ".c";
}

void AppendUtf16(std::u16string &out, uint32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

// Expression evaluation for #if over tokens.
class IfEval {
 public:
  IfEval(const std::vector<Token> &t, const Loc &loc) : t_(t), loc_(loc) {}
  int64_t Run() {
    int64_t v = Cond();
    if (p_ < t_.size()) throw Error(t_[p_].loc, "unexpected '" + t_[p_].text + "' in #if");
    return v;
  }

 private:
  const Token *Peek() const { return p_ < t_.size() ? &t_[p_] : nullptr; }
  bool Take(const char *op) {
    if (p_ < t_.size() && t_[p_].Is(op)) {
      ++p_;
      return true;
    }
    return false;
  }
  int64_t Cond() {
    int64_t c = Binary(0);
    if (Take("?")) {
      int64_t a = Cond();
      if (!Take(":")) throw Error(loc_, "expected ':' in #if");
      int64_t b = Cond();
      return c ? a : b;
    }
    return c;
  }
  static int Prec(const std::string &op) {
    static const std::map<std::string, int> k = {
        {"||", 1}, {"&&", 2}, {"|", 3}, {"^", 4},  {"&", 5},  {"==", 6},
        {"!=", 6}, {"<", 7},  {">", 7}, {"<=", 7}, {">=", 7}, {"<<", 8},
        {">>", 8}, {"+", 9},  {"-", 9}, {"*", 10}, {"/", 10}, {"%", 10}};
    auto it = k.find(op);
    return it == k.end() ? -1 : it->second;
  }
  int64_t Binary(int minPrec) {
    int64_t lhs = Unary();
    for (;;) {
      const Token *t = Peek();
      if (!t || t->kind != Tok::Punct) return lhs;
      int prec = Prec(t->text);
      if (prec < 0 || prec < minPrec) return lhs;
      std::string op = t->text;
      Loc at = t->loc;
      ++p_;
      int64_t rhs = Binary(prec + 1);
      if (op == "||")
        lhs = lhs || rhs;
      else if (op == "&&")
        lhs = lhs && rhs;
      else if (op == "|")
        lhs |= rhs;
      else if (op == "^")
        lhs ^= rhs;
      else if (op == "&")
        lhs &= rhs;
      else if (op == "==")
        lhs = lhs == rhs;
      else if (op == "!=")
        lhs = lhs != rhs;
      else if (op == "<")
        lhs = lhs < rhs;
      else if (op == ">")
        lhs = lhs > rhs;
      else if (op == "<=")
        lhs = lhs <= rhs;
      else if (op == ">=")
        lhs = lhs >= rhs;
      else if (op == "<<")
        lhs = rhs >= 0 && rhs < 63 ? lhs << rhs : 0;
      else if (op == ">>")
        lhs = rhs >= 0 && rhs < 63 ? lhs >> rhs : 0;
      else if (op == "+")
        lhs += rhs;
      else if (op == "-")
        lhs -= rhs;
      else if (op == "*")
        lhs *= rhs;
      else {
        if (rhs == 0) throw Error(at, "division by zero in #if");
        lhs = op == "/" ? lhs / rhs : lhs % rhs;
      }
    }
  }
  int64_t Unary() {
    const Token *t = Peek();
    if (!t) throw Error(loc_, "incomplete #if expression");
    ++p_;
    if (t->Is("!")) return !Unary();
    if (t->Is("~")) return ~Unary();
    if (t->Is("-")) return -Unary();
    if (t->Is("+")) return Unary();
    if (t->Is("(")) {
      int64_t v = Cond();
      if (!Take(")")) throw Error(t->loc, "expected ')' in #if");
      return v;
    }
    if (t->kind == Tok::Number) return t->number;
    if (t->kind == Tok::Ident) return 0;  // undefined names count as 0
    throw Error(t->loc, "unexpected '" + t->text + "' in #if");
  }
  const std::vector<Token> &t_;
  Loc loc_;
  size_t p_ = 0;
};

}  // namespace

Preprocessor::Preprocessor(const Options &opts) : opts_(opts) {
  Loc cmd;
  auto define = [&](const std::string &name, const std::string &value) {
    Macro m;
    m.body = Tokenize(value, cmd);
    macros_[name] = m;
  };
  define("RC_INVOKED", "1");
  define("QVRC_INVOKED", "1");
  for (auto &[k, v] : opts_.defines) define(k, v);
}

std::vector<Token> Preprocessor::Run(const std::string &path) {
  out_.clear();
  ProcessFile(path, Loc{}, 0);
  Token end;
  end.kind = Tok::End;
  end.text = "end of file";
  end.loc.file = std::make_shared<std::string>(path);
  end.loc.line = out_.empty() ? 1 : out_.back().loc.line;
  if (!out_.empty()) end.loc = out_.back().loc;
  out_.push_back(end);
  return std::move(out_);
}

std::string Preprocessor::FindInclude(const std::string &name, bool quoted,
                                      const std::string &curDir) {
  std::vector<std::string> dirs;
  if (quoted) dirs.push_back(curDir);
  dirs.insert(dirs.end(), opts_.includeDirs.begin(), opts_.includeDirs.end());
  if (fs::path(name).is_absolute()) return fs::exists(name) ? name : std::string();
  for (const std::string &d : dirs) {
    fs::path p = fs::path(d) / name;
    std::error_code ec;
    if (fs::is_regular_file(p, ec)) return p.lexically_normal().string();
  }
  return {};
}

void Preprocessor::ProcessFile(const std::string &path, const Loc &from, int depth) {
  if (depth > 32) throw Error(from, "#include nested too deeply (recursive include?)");
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Loc at = from;
    if (!at.file) at.file = std::make_shared<const std::string>(path);
    throw Error(at, "cannot open '" + path + "'");
  }
  files_.insert(fs::absolute(path).lexically_normal().string());
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);

  auto fileName = std::make_shared<const std::string>(path);
  bool header = IsHeader(path);
  std::vector<Cond> conds;
  bool inComment = false;
  size_t pos = 0;
  int lineNo = 0;
  while (pos < text.size()) {
    // One logical line: physical lines joined by backslash-newline.
    std::string raw;
    int startLine = lineNo + 1;
    for (;;) {
      size_t nl = text.find('\n', pos);
      std::string phys = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
      pos = nl == std::string::npos ? text.size() : nl + 1;
      ++lineNo;
      if (!phys.empty() && phys.back() == '\r') phys.pop_back();
      if (!phys.empty() && phys.back() == '\\' && pos < text.size()) {
        phys.pop_back();
        raw += phys;
        continue;
      }
      raw += phys;
      break;
    }
    Loc loc{fileName, startLine};
    // Remove comments, keeping strings intact.
    std::string line;
    bool inStr = false;
    for (size_t i = 0; i < raw.size(); ++i) {
      char c = raw[i];
      if (inComment) {
        if (c == '*' && i + 1 < raw.size() && raw[i + 1] == '/') {
          inComment = false;
          ++i;
          line += ' ';
        }
        continue;
      }
      if (inStr) {
        line += c;
        if (c == '\\' && i + 1 < raw.size()) {
          line += raw[++i];
        } else if (c == '"') {
          if (i + 1 < raw.size() && raw[i + 1] == '"')
            line += raw[++i];  // "" inside a string
          else
            inStr = false;
        }
        continue;
      }
      if (c == '"') {
        inStr = true;
        line += c;
      } else if (c == '/' && i + 1 < raw.size() && raw[i + 1] == '/') {
        break;
      } else if (c == '/' && i + 1 < raw.size() && raw[i + 1] == '*') {
        inComment = true;
        ++i;
      } else {
        line += c;
      }
    }
    std::string trimmed = Trim(line);
    if (!trimmed.empty() && trimmed[0] == '#') {
      Directive(Trim(trimmed.substr(1)), loc, path, depth, conds);
      continue;
    }
    bool active = conds.empty() || conds.back().active;
    if (!active || header || trimmed.empty()) continue;
    std::set<std::string> expanding;
    std::vector<Token> toks = Expand(Tokenize(line, loc), expanding);
    out_.insert(out_.end(), toks.begin(), toks.end());
  }
  if (!conds.empty()) throw Error(conds.back().loc, "#if without #endif");
}

void Preprocessor::Directive(const std::string &body, const Loc &loc, const std::string &path,
                             int depth, std::vector<Cond> &conds) {
  size_t n = 0;
  while (n < body.size() && IsIdentChar(body[n])) ++n;
  std::string dir = body.substr(0, n);
  std::string rest = Trim(body.substr(n));
  bool active = conds.empty() || conds.back().active;

  if (dir == "if" || dir == "ifdef" || dir == "ifndef") {
    bool value = false;
    if (active) {
      if (dir == "if") {
        value = EvalIf(rest, loc) != 0;
      } else {
        std::vector<Token> t = Tokenize(rest, loc);
        if (t.size() != 1 || t[0].kind != Tok::Ident)
          throw Error(loc, "#" + dir + " needs one name");
        value = macros_.count(t[0].text) == (dir == "ifdef" ? 1u : 0u);
      }
    }
    conds.push_back(Cond{active, active && value, active && value, false, loc});
    return;
  }
  if (dir == "elif" || dir == "else" || dir == "endif") {
    if (conds.empty()) throw Error(loc, "#" + dir + " without #if");
    Cond &c = conds.back();
    if (dir == "endif") {
      conds.pop_back();
      return;
    }
    if (c.sawElse) throw Error(loc, "#" + dir + " after #else");
    if (dir == "else") {
      c.sawElse = true;
      c.active = c.parentActive && !c.taken;
      c.taken = c.taken || c.active;
    } else {
      bool v = c.parentActive && !c.taken && EvalIf(rest, loc) != 0;
      c.active = v;
      c.taken = c.taken || v;
    }
    return;
  }
  if (!active) return;
  if (dir.empty()) return;  // a lone '#'
  if (dir == "define") {
    size_t k = 0;
    while (k < rest.size() && IsIdentChar(rest[k])) ++k;
    std::string name = rest.substr(0, k);
    if (name.empty() || !IsIdentStart(name[0])) throw Error(loc, "#define needs a name");
    Macro m;
    std::string value;
    if (k < rest.size() && rest[k] == '(') {
      m.function = true;
      size_t close = rest.find(')', k);
      if (close == std::string::npos) throw Error(loc, "missing ')' in macro parameters");
      for (const Token &t : Tokenize(rest.substr(k + 1, close - k - 1), loc)) {
        if (t.kind == Tok::Ident)
          m.params.push_back(t.text);
        else if (!t.Is(","))
          throw Error(loc, "bad macro parameter '" + t.text + "'");
      }
      value = rest.substr(close + 1);
    } else {
      value = rest.substr(k);
    }
    try {
      m.body = Tokenize(value, loc);
    } catch (const Error &e) {
      m.error = e.what();  // reported only if the macro is used
    }
    macros_[name] = std::move(m);
    return;
  }
  if (dir == "undef") {
    macros_.erase(rest);
    return;
  }
  if (dir == "include") {
    std::string name;
    bool quoted = false;
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') {
      name = rest.substr(1, rest.size() - 2);
      quoted = true;
    } else if (rest.size() >= 2 && rest.front() == '<' && rest.back() == '>') {
      name = rest.substr(1, rest.size() - 2);
    } else {
      throw Error(loc, "#include needs \"file\" or <file>");
    }
    std::string found = FindInclude(name, quoted, fs::path(path).parent_path().string());
    if (found.empty()) throw Error(loc, "cannot find include file '" + name + "'");
    ProcessFile(found, loc, depth + 1);
    return;
  }
  if (dir == "error") throw Error(loc, "#error " + rest);
  if (dir == "pragma" || dir == "line" || dir == "warning") return;
  throw Error(loc, "unknown directive #" + dir);
}

int64_t Preprocessor::EvalIf(const std::string &expr, const Loc &loc) {
  std::vector<Token> raw = Tokenize(expr, loc);
  // defined NAME and defined(NAME) first, before expansion.
  std::vector<Token> t;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i].kind == Tok::Ident && raw[i].text == "defined") {
      std::string name;
      if (i + 1 < raw.size() && raw[i + 1].kind == Tok::Ident) {
        name = raw[++i].text;
      } else if (i + 3 < raw.size() && raw[i + 1].Is("(") && raw[i + 2].kind == Tok::Ident &&
                 raw[i + 3].Is(")")) {
        name = raw[i + 2].text;
        i += 3;
      } else {
        throw Error(loc, "bad use of 'defined'");
      }
      Token v;
      v.kind = Tok::Number;
      v.number = macros_.count(name) ? 1 : 0;
      v.text = std::to_string(v.number);
      v.loc = loc;
      t.push_back(v);
    } else {
      t.push_back(raw[i]);
    }
  }
  std::set<std::string> active;
  t = Expand(t, active);
  if (t.empty()) throw Error(loc, "#if needs an expression");
  return IfEval(t, loc).Run();
}

std::vector<Token> Preprocessor::Expand(const std::vector<Token> &in,
                                        std::set<std::string> &active) {
  std::vector<Token> out;
  for (size_t i = 0; i < in.size(); ++i) {
    const Token &t = in[i];
    auto it = t.kind == Tok::Ident ? macros_.find(t.text) : macros_.end();
    if (it == macros_.end() || active.count(t.text)) {
      out.push_back(t);
      continue;
    }
    const Macro &m = it->second;
    if (!m.error.empty()) throw Error(t.loc, "macro '" + t.text + "' cannot be used: " + m.error);
    std::vector<Token> body;
    if (!m.function) {
      body = m.body;
    } else {
      if (i + 1 >= in.size() || !in[i + 1].Is("(")) {  // a function-like name alone stays
        out.push_back(t);
        continue;
      }
      std::vector<std::vector<Token>> args(1);
      int level = 0;
      size_t j = i + 2;
      for (; j < in.size(); ++j) {
        if (in[j].Is("(")) ++level;
        if (in[j].Is(")")) {
          if (level == 0) break;
          --level;
        }
        if (in[j].Is(",") && level == 0) {
          args.emplace_back();
          continue;
        }
        args.back().push_back(in[j]);
      }
      if (j >= in.size()) throw Error(t.loc, "unterminated call of macro '" + t.text + "'");
      if (m.params.empty() && args.size() == 1 && args[0].empty()) args.clear();
      if (args.size() != m.params.size())
        throw Error(t.loc, "macro '" + t.text + "' takes " + std::to_string(m.params.size()) +
                               " arguments");
      for (const Token &b : m.body) {
        auto p = b.kind == Tok::Ident ? std::find(m.params.begin(), m.params.end(), b.text)
                                      : m.params.end();
        if (p == m.params.end()) {
          body.push_back(b);
        } else {
          std::vector<Token> arg = Expand(args[static_cast<size_t>(p - m.params.begin())], active);
          body.insert(body.end(), arg.begin(), arg.end());
        }
      }
      i = j;
    }
    for (Token &b : body) b.loc = t.loc;
    active.insert(t.text);
    std::vector<Token> exp = Expand(body, active);
    active.erase(t.text);
    out.insert(out.end(), exp.begin(), exp.end());
  }
  return out;
}

std::vector<Token> Preprocessor::Tokenize(const std::string &s, const Loc &loc) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    Token t;
    t.loc = loc;
    bool wideStr = (c == 'L' || c == 'l') && i + 1 < s.size() && s[i + 1] == '"';
    if (c == '"' || wideStr) {
      t.kind = Tok::String;
      t.wide = wideStr;
      if (wideStr) ++i;
      ++i;
      std::string bytes;  // UTF-8 runs between escapes
      std::u16string str;
      auto flush = [&] {
        str += Utf8ToUtf16(bytes, loc);
        bytes.clear();
      };
      bool closed = false;
      while (i < s.size()) {
        char d = s[i++];
        if (d == '"') {
          if (i < s.size() && s[i] == '"') {  // "" is a quotation mark
            bytes += '"';
            ++i;
            continue;
          }
          closed = true;
          break;
        }
        if (d != '\\' || i >= s.size()) {
          bytes += d;
          continue;
        }
        char e = s[i++];
        uint32_t cp;
        switch (e) {
          case 'n':
            cp = '\n';
            break;
          case 't':
            cp = '\t';
            break;
          case 'r':
            cp = '\r';
            break;
          case 'a':
            cp = 7;
            break;
          case 'b':
            cp = 8;
            break;
          case 'f':
            cp = 12;
            break;
          case 'v':
            cp = 11;
            break;
          case '\\':
            cp = '\\';
            break;
          case '"':
            cp = '"';
            break;
          case '\'':
            cp = '\'';
            break;
          case 'x':
          case 'X': {
            cp = 0;
            int digits = 0;
            while (i < s.size() && digits < 4 && std::isxdigit(static_cast<unsigned char>(s[i]))) {
              cp = cp * 16 + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(s[i]))
                                                       ? s[i] - '0'
                                                       : (std::tolower(s[i]) - 'a' + 10));
              ++i;
              ++digits;
            }
            if (digits == 0) throw Error(loc, "\\x needs hexadecimal digits");
            break;
          }
          default:
            if (e >= '0' && e <= '7') {
              cp = static_cast<uint32_t>(e - '0');
              for (int k = 0; k < 2 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++k)
                cp = cp * 8 + static_cast<uint32_t>(s[i++] - '0');
            } else {
              throw Error(loc, std::string("unknown escape \\") + e);
            }
        }
        flush();
        AppendUtf16(str, cp);
      }
      if (!closed) throw Error(loc, "unterminated string");
      flush();
      t.str = std::move(str);
      t.text = "string";
      out.push_back(std::move(t));
      continue;
    }
    if (c == '\'' && i + 2 < s.size()) {  // a character constant
      size_t j = i + 1;
      uint32_t v = static_cast<unsigned char>(s[j]);
      if (s[j] == '\\' && j + 1 < s.size()) {
        char e = s[++j];
        v = e == 'n'   ? 10
            : e == 't' ? 9
            : e == 'r' ? 13
            : e == '0' ? 0
                       : static_cast<unsigned char>(e);
      }
      if (j + 1 >= s.size() || s[j + 1] != '\'') throw Error(loc, "bad character constant");
      t.kind = Tok::Number;
      t.number = v;
      t.text = s.substr(i, j + 2 - i);
      i = j + 2;
      out.push_back(std::move(t));
      continue;
    }
    if (IsIdentStart(c)) {
      size_t j = i;
      while (j < s.size() && IsIdentChar(s[j])) ++j;
      t.kind = Tok::Ident;
      t.text = s.substr(i, j - i);
      i = j;
      out.push_back(std::move(t));
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      size_t j = i;
      uint64_t v = 0;
      int base = 10;
      if (c == '0' && j + 1 < s.size() && (s[j + 1] == 'x' || s[j + 1] == 'X')) {
        base = 16;
        j += 2;
      } else if (c == '0') {
        base = 8;
      }
      size_t digitsStart = j;
      while (j < s.size() && std::isxdigit(static_cast<unsigned char>(s[j]))) {
        int d = std::isdigit(static_cast<unsigned char>(s[j])) ? s[j] - '0'
                                                               : std::tolower(s[j]) - 'a' + 10;
        if (d >= base) break;
        v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        if (v > 0xFFFFFFFFull) throw Error(loc, "number too large: " + s.substr(i, j - i + 1));
        ++j;
      }
      if (base == 16 && j == digitsStart)
        throw Error(loc, "bad number '" + s.substr(i, j - i) + "'");
      while (j < s.size() && (s[j] == 'L' || s[j] == 'l' || s[j] == 'U' || s[j] == 'u')) {
        if (s[j] == 'L' || s[j] == 'l') t.isLong = true;
        ++j;
      }
      if (j < s.size() && IsIdentChar(s[j]))
        throw Error(loc, "bad number '" + s.substr(i, j - i + 1) + "'");
      t.kind = Tok::Number;
      t.number = static_cast<uint32_t>(v);
      t.text = s.substr(i, j - i);
      i = j;
      out.push_back(std::move(t));
      continue;
    }
    static const char *kTwo[] = {"==", "!=", "<=", ">=", "&&", "||", "<<", ">>"};
    t.kind = Tok::Punct;
    for (const char *two : kTwo)
      if (s.compare(i, 2, two) == 0) t.text = two;
    if (t.text.empty()) {
      if (std::string("{}(),|&+-*/%~!^<>?:=").find(c) == std::string::npos)
        throw Error(loc, std::string("unexpected character '") + c + "'");
      t.text = std::string(1, c);
    }
    i += t.text.size();
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace qvrc
