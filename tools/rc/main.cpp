// qvrc: compiles a resource script into C++ source for its module.
//   qvrc [-I dir]... [-D name[=value]]... -o out.cpp [--depfile out.d] script.rc
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tools/rc/rc.h"

namespace fs = std::filesystem;

namespace {

int Usage() {
  std::cerr
      << "usage: qvrc [-I dir]... [-D name[=value]]... -o out.cpp [--depfile out.d] script.rc\n";
  return 2;
}

// Writes beside the target and renames over it, so a failed write leaves the old file.
bool WriteAtomically(const std::string &path, const std::string &text) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    out.close();
    if (!out) {
      std::remove(tmp.c_str());
      return false;
    }
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) std::remove(tmp.c_str());
  return !ec;
}

std::string DepEscape(const std::string &p) {
  std::string out;
  for (char c : p) {
    if (c == ' ' || c == '#' || c == '\\') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  qvrc::Options opts;
  std::string out, depfile, script;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string &dst) {
      if (i + 1 >= argc) return false;
      dst = argv[++i];
      return true;
    };
    std::string v;
    if (a == "-I") {
      if (!value(v)) return Usage();
      opts.includeDirs.push_back(v);
    } else if (a.rfind("-I", 0) == 0) {
      opts.includeDirs.push_back(a.substr(2));
    } else if (a == "-D" || a.rfind("-D", 0) == 0) {
      if (a == "-D") {
        if (!value(v)) return Usage();
      } else {
        v = a.substr(2);
      }
      size_t eq = v.find('=');
      opts.defines.emplace_back(v.substr(0, eq), eq == std::string::npos ? "1" : v.substr(eq + 1));
    } else if (a == "-o") {
      if (!value(out)) return Usage();
    } else if (a == "--depfile") {
      if (!value(depfile)) return Usage();
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else if (script.empty()) {
      script = a;
    } else {
      return Usage();
    }
  }
  if (script.empty() || out.empty()) return Usage();
  try {
    qvrc::Preprocessor pp(opts);
    std::vector<qvrc::Token> tokens = pp.Run(script);
    std::vector<qvrc::Resource> res = qvrc::Compile(tokens, pp, script);
    std::vector<uint8_t> blob = qvrc::BuildBlob(res);
    if (!WriteAtomically(out, qvrc::GenerateSource(blob, fs::path(script).filename().string()))) {
      std::cerr << "qvrc: cannot write " << out << "\n";
      return 1;
    }
    if (!depfile.empty()) {
      std::string d = DepEscape(out) + ":";
      for (const std::string &f : pp.Files()) d += " \\\n  " + DepEscape(f);
      d += "\n";
      if (!WriteAtomically(depfile, d)) {
        std::cerr << "qvrc: cannot write " << depfile << "\n";
        return 1;
      }
    }
  } catch (const qvrc::Error &e) {
    std::cerr << e.what() << "\n";
    return 1;
  } catch (const std::exception &e) {
    std::cerr << script << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
