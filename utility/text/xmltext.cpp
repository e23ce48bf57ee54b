#include "utility/text/xmltext.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <sstream>
#include <string>

namespace ZEL {

bool XmlMayNestDeeperThan(std::string_view text, int limit) {
  int depth = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '<' && text[i + 1] == '/') {
      if (depth > 0) --depth;
    } else if (text[i] == '/' && text[i + 1] == '>') {
      if (depth > 0) --depth;
    } else if (text[i] == '<' && text[i + 1] != '?' && text[i + 1] != '!') {
      if (++depth > limit) return true;
    }
  }
  return false;
}

}  // namespace ZEL

namespace {

namespace pt = boost::property_tree;

// The tree reader recurses once per level.
constexpr int kMaxDepth = 256;

bool IsMarkup(const std::string &name) {
  return name == "<xmlattr>" || name == "<xmlcomment>" || name == "<xmltext>";
}

void Line(std::u16string &out, const std::u16string &indent, int level, const std::string &name,
          const std::string &text) {
  for (int i = 0; i < level; ++i) out += indent;
  out += ZEL::String::FromUtf8(name).c_str();
  if (!text.empty()) {
    out += u": ";
    out += ZEL::String::FromUtf8(text).c_str();
  }
  out += u"\r\n";
}

void WriteNode(std::u16string &out, const std::u16string &indent, int level,
               const std::string &name, const pt::ptree &node) {
  Line(out, indent, level, name, node.data());
  if (const auto attributes = node.get_child_optional("<xmlattr>"))
    for (const auto &a : *attributes) Line(out, indent, level + 1, a.first, a.second.data());
  for (const auto &child : node)
    if (!IsMarkup(child.first)) WriteNode(out, indent, level + 1, child.first, child.second);
}

}  // namespace

ZEL::String GetXMLSettingsNodeTextString(const ZEL::String &xml, const ZEL::String &indent) {
  const std::string utf8 = xml.ToUtf8();
  if (utf8.empty() || ZEL::XmlMayNestDeeperThan(utf8, kMaxDepth)) return {};
  pt::ptree document;
  try {
    std::istringstream text(utf8);
    pt::read_xml(text, document, pt::xml_parser::trim_whitespace);
  } catch (const std::exception &) {
    return {};
  }
  std::u16string out;
  const std::u16string step = indent.c_str();
  for (const auto &node : document)
    if (!IsMarkup(node.first)) WriteNode(out, step, 0, node.first, node.second);
  return ZEL::String::FromStdWString(out);
}
