// The resource compiler: preprocessor, script parser and output writer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace qvrc {

struct Loc {
  std::shared_ptr<const std::string> file;
  int line = 0;
  // "file:line", or the file alone when no line applies.
  std::string Text() const {
    std::string f = file ? *file : std::string("qvrc");
    return line > 0 ? f + ":" + std::to_string(line) : f;
  }
};

// A script error; what() is "file:line: reason".
class Error : public std::runtime_error {
 public:
  Error(const Loc &loc, const std::string &reason)
      : std::runtime_error(loc.Text() + ": " + reason) {}
};

enum class Tok { Ident, Number, String, Punct, End };

struct Token {
  Tok kind = Tok::End;
  std::string text;     // identifier, punctuation, or the number's spelling
  uint32_t number = 0;  // numbers
  bool isLong = false;  // number with an L suffix
  std::u16string str;   // strings, decoded
  bool wide = false;    // L"..."
  Loc loc;
  bool Is(const char *punct) const { return kind == Tok::Punct && text == punct; }
  bool IsWord(const char *word) const;  // identifier, compared ignoring case
};

struct Macro {
  bool function = false;
  std::vector<std::string> params;
  std::vector<Token> body;
  std::string error;  // set when the body could not be read
};

struct Options {
  std::vector<std::string> includeDirs;
  std::vector<std::pair<std::string, std::string>> defines;
};

// Runs the preprocessor over a script and its includes, giving the tokens of the
// resource statements with macros expanded.
class Preprocessor {
 public:
  explicit Preprocessor(const Options &opts);
  std::vector<Token> Run(const std::string &path);
  // Every file read, for the build's dependency list.
  const std::set<std::string> &Files() const { return files_; }
  void AddFile(const std::string &f) { files_.insert(f); }
  const std::vector<std::string> &IncludeDirs() const { return opts_.includeDirs; }

 private:
  struct Cond {
    bool parentActive, active, taken, sawElse;
    Loc loc;
  };
  void ProcessFile(const std::string &path, const Loc &from, int depth);
  void Directive(const std::string &line, const Loc &loc, const std::string &dir, int depth,
                 std::vector<Cond> &conds);
  std::vector<Token> Tokenize(const std::string &line, const Loc &loc);
  std::vector<Token> Expand(const std::vector<Token> &in, std::set<std::string> &active);
  int64_t EvalIf(const std::string &expr, const Loc &loc);
  std::string FindInclude(const std::string &name, bool quoted, const std::string &curDir);

  Options opts_;
  std::map<std::string, Macro> macros_;
  std::vector<Token> out_;
  std::set<std::string> files_;
};

// Resource ids and the compiled resources.
struct ResId {
  bool isName = false;
  uint16_t id = 0;
  std::u16string name;  // upper case
  bool operator<(const ResId &o) const {
    if (isName != o.isName) return isName;
    return isName ? name < o.name : id < o.id;
  }
  bool operator==(const ResId &o) const {
    return isName == o.isName && id == o.id && name == o.name;
  }
};

struct Resource {
  ResId type, name;
  uint16_t lang = 0;
  std::vector<uint8_t> data;
  Loc loc;
};

// Parses the tokens and builds every resource; throws Error.
std::vector<Resource> Compile(const std::vector<Token> &tokens, Preprocessor &pp,
                              const std::string &scriptPath);

// The resource blob, and the C++ source that places it in the module.
std::vector<uint8_t> BuildBlob(const std::vector<Resource> &res);
std::string GenerateSource(const std::vector<uint8_t> &blob, const std::string &scriptPath);

std::u16string Utf8ToUtf16(const std::string &s, const Loc &loc);

}  // namespace qvrc
