// XML settings texts: the nesting check the tree reader needs before it reads a text, and
// the readable, indented form of a settings description (a device input's or output's
// settings, a record channel's settings).
#pragma once

#include <string_view>

#include "utility/text/zelstring.h"

namespace ZEL {

// Whether the text may nest elements more than limit levels deep. Counted over the raw text,
// so markup inside comments and character data counts too: a true answer may be cautious.
bool XmlMayNestDeeperThan(std::string_view text, int limit);

}  // namespace ZEL

// The settings text as indented node lines, one line per node, each ending in "\r\n" and
// starting with indent once per level (the root element at level 0): "name" for an element
// without text, "name: text" with its text (blanks around it dropped); an element's
// attributes come one level in, as "name: value", before its child elements. Comments and
// declarations are not shown. Empty when the text is empty, no XML, holds no element or
// nests more than 256 levels deep.
ZEL::String GetXMLSettingsNodeTextString(const ZEL::String &xml, const ZEL::String &indent);
