/*
 * Reads XML text into a tree of FXMLElement objects and writes such a tree back. Reading goes from
 * bytes to UTF-16 in ReadFile, then to Load, which takes off the declaration and hands the rest to
 * ParseElement, a state machine that calls itself for each child. Writing goes from ToXml, which
 * recurses over the tree, to Save, which adds the declaration, line ends and byte order. The
 * escaping helpers write as references what the parser would drop or fold, so a change on one side
 * needs its match on the other.
 */
#include "framework/settings/xmldocument.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include <unistd.h>

#include "platform/base/utf16.h"
#include "platform/kernel/registry.h"

namespace {

const std::u16string kInvalidName = u"Invalid.Empty.Name.Supplied";

bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsNameStart(char16_t c) { return IsLetter(c) || c == u'_' || c == u':' || c == u'{'; }
// "{" may start a name but not stand later in it, and "}" the reverse, so a braced identifier such
// as "{A1-B2}" is a valid name.
bool IsNameChar(char16_t c) {
  return IsLetter(c) || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-' || c == u':' ||
         c == u'.' || c == u'}';
}
bool IsSpace(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; }

// position must not exceed the text's size, or compare throws; a remainder shorter than the sought
// string simply compares unequal.
bool StartsAt(const std::u16string &text, size_t position, const std::u16string &what) {
  return text.compare(position, what.size(), what) == 0;
}

std::u16string Number(long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// Line breaks as character references: the writer turns LF into CR LF and the reader folds
// raw line breaks into one blank.
std::u16string WithLineBreakReferences(std::u16string text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c == u'\r')
      out += u"&#13;";
    else if (c == u'\n')
      out += u"&#10;";
    else
      out += c;
  }
  return out;
}

std::u16string AttributeText(const std::u16string &text) {
  // Escaping comes first: done after the line breaks, it would turn the "&" of "&#10;" into
  // "&amp;", and the break would be read back as literal text.
  return WithLineBreakReferences(FXML::EscapeText(text));
}

// The reader drops blanks before the first other character of a text, so a leading blank or
// tab is written as a reference.
std::u16string ElementText(const std::u16string &text) {
  std::u16string out = WithLineBreakReferences(FXML::EscapeText(text));
  // One reference is enough: two blanks and "a" become "&#32;", a blank and "a", and once the
  // decoded blank is in the token the reader keeps the blank after it.
  if (!out.empty() && out[0] == u' ') out.replace(0, 1, u"&#32;");
  if (!out.empty() && out[0] == u'\t') out.replace(0, 1, u"&#9;");
  return out;
}

// "]]>" cannot stand inside one section: it is split between two.
std::u16string CDataSections(const std::u16string &text) {
  // For "a]]>b" the first section holds "a]]" and the second ">b". The parser appends both to the
  // same token, which restores the text.
  std::u16string out = u"<![CDATA[";
  size_t from = 0;
  for (size_t end; (end = text.find(u"]]>", from)) != std::u16string::npos; from = end + 2)
    out.append(text, from, end + 2 - from).append(u"]]><![CDATA[");
  out.append(text, from, std::u16string::npos);
  return out + u"]]>";
}

// A character reference at position ("&#10;", "&#x3bc;"): the code unit and the reference's
// length, or 0 when there is none there. Only references to one UTF-16 unit are taken.
size_t CharacterReference(const std::u16string &text, size_t position, char16_t *unit) {
  if (!StartsAt(text, position, u"&#")) return 0;
  size_t i = position + 2;
  const bool hex = i < text.size() && text[i] == u'x';
  if (hex) ++i;
  unsigned long value = 0;
  const size_t digits = i;
  // Six digits at most keep value far from overflow; a seventh fails the test for ";" below.
  // "&#x3bc;" gives 0x3BC and a length of 7.
  for (; i < text.size() && i - digits < 6; ++i) {
    const char16_t c = text[i];
    int digit = -1;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    if (hex && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    if (hex && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    if (digit < 0) break;
    value = value * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
  }
  if (i == digits || i >= text.size() || text[i] != u';' || value == 0 || value > 0xFFFF ||
      (value >= 0xD800 && value <= 0xDFFF))
    return 0;
  *unit = static_cast<char16_t>(value);
  return i + 1 - position;
}

// Where ParseElement stands within one element. The token it gathers means what the state says: a
// tag or attribute name, a value, the content, or the name in an end tag. ClosingTag serves
// self-closing tags and end tags alike; Markup skips to the ">" that ends a comment or processing
// instruction.
enum class State {
  BeforeRoot,
  TagOpened,
  TagName,
  InTag,
  AttributeName,
  AfterEquals,
  AttributeValue,
  Content,
  ClosingTag,
  Markup,
};

}  // namespace

FXMLElement::~FXMLElement() {
  // Set before the children go: each child's destructor would otherwise erase itself from
  // m_children while the loop walks it, which invalidates the iterator.
  m_destroying = true;
  m_attributes.clear();
  for (FXMLElement *child : m_children) delete child;
  m_children.clear();
  if (m_parent && !m_parent->m_destroying) {
    auto &list = m_parent->m_children;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

void FXMLElement::SetName(const std::u16string &name) { m_name = name.empty() ? kInvalidName : name; }

void FXMLElement::SetText(const std::u16string &text) {
  m_text = text;
  m_cdata = false;
}

void FXMLElement::SetCDataText(const std::u16string &text) {
  m_text = text;
  m_cdata = true;
}

bool FXMLElement::SetAttribute(const std::u16string &name, const std::u16string &value) {
  // emplace leaves an existing entry alone, so the first value of an attribute repeated in a file
  // wins. The map sorts its keys, so ToXml writes attributes in name order, not in the order they
  // were set.
  return m_attributes.emplace(name.empty() ? kInvalidName : name, value).second;
}

bool FXMLElement::GetAttribute(const std::u16string &name, std::u16string *value) const {
  auto found = m_attributes.find(name.empty() ? kInvalidName : name);
  if (found == m_attributes.end()) {
    if (value) value->clear();
    return false;
  }
  if (value) *value = found->second;
  return true;
}

FXMLElement *FXMLElement::AddChild(FXMLElement *parent, const std::u16string &name,
                                   const std::u16string &text) {
  auto child = std::make_unique<FXMLElement>();
  child->SetName(name);
  child->SetText(text);
  FXMLElement *made = child.release();
  if (parent) parent->AdoptChild(made);
  return made;
}

// The child must not be in another parent's list: nothing here takes it out, and both parents
// would delete it.
void FXMLElement::AdoptChild(FXMLElement *child) {
  child->m_parent = this;
  m_children.push_back(child);
}

// The text is written in one piece before the children, wherever parts of it stood between them
// when read.
std::u16string FXMLElement::ToXml() const {
  std::u16string out = u"<" + m_name;
  for (const auto &[name, value] : m_attributes)
    out += u" " + name + u"=\"" + AttributeText(value) + u"\"";
  if (m_text.empty() && m_children.empty()) return out + u"/>\n";
  out += u">";
  out += m_cdata ? CDataSections(m_text) : ElementText(m_text);
  if (!m_children.empty()) {
    // This break does not become part of the text on reading: the "<" of the child that follows
    // drops the pending blank.
    out += u"\n";
    for (const FXMLElement *child : m_children) out += child->ToXml();
  }
  return out + u"</" + m_name + u">\n";
}

std::u16string FXML::EscapeText(const std::u16string &text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    switch (c) {
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'\'': out += u"&apos;"; break;
      case u'"': out += u"&quot;"; break;
      case u'&': out += u"&amp;"; break;
      default: out += c;
    }
  }
  return out;
}

int FXMLDocument::ReadFile(const std::string &path, std::u16string *text) {
  text->clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return -1;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) return -1;
  if (bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
    // An odd byte count is a file cut short.
    if (bytes.size() % 2 != 0) return -1;
    text->reserve(bytes.size() / 2 - 1);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      *text += static_cast<char16_t>(byte(i) | (byte(i + 1) << 8));
    return 0;
  }
  // Without a byte-order mark the file is UTF-8; well-formed bytes are exactly those that
  // come back from their decoding.
  std::u16string decoded = qv::Utf8ToUtf16(bytes);
  if (qv::Utf16ToUtf8(decoded) != bytes) return -1;
  *text = std::move(decoded);
  return 0;
}

bool FXMLDocument::Fail(int code, const std::u16string &text) {
  m_errorCode = code;
  m_errorText = text;
  return false;
}

FXMLElement *FXMLDocument::Load(const std::u16string &source) {
  m_errorCode = 0;
  m_errorLine = 0;
  m_errorText.clear();
  if (source.empty()) {
    Fail(-1, u"File not found or empty");
    return nullptr;
  }
  std::u16string text = source;
  // The declaration is optional, but where present it must come first. It is kept for Save to
  // write back, and what stands between it and the next "<" is dropped.
  const size_t declaration = text.find(u"<?xml version=");
  if (declaration != std::u16string::npos) {
    if (declaration != 0) {
      Fail(-2, u"Junk before the xml version header.");
      return nullptr;
    }
    const size_t close = text.find(u"?>");
    if (close == std::u16string::npos) {
      Fail(-3, u"Missing closing header bracket.");
      return nullptr;
    }
    m_header = text.substr(0, close + 2);
    text.erase(0, close + 2);
    const size_t open = text.find(u'<');
    if (open != std::u16string::npos) text.erase(0, open);
  }
  size_t position = 0;
  int line = 1;
  FXMLElement *root = ParseElement(text, position, line, 0);
  // An end tag where the root should start ("</a>") names no element: saved, it would not
  // read back.
  if (root && !root->Name().empty() && root->Name()[0] == u'/') {
    delete root;
    root = nullptr;
  }
  m_errorLine = root ? 0 : line;
  if (!root) {
    // Not every failure goes through Fail: a bad name character leaves only its text and so
    // reports -4 with that text, while input that ends too early or nests too deep gets both
    // defaults.
    if (m_errorCode == 0) m_errorCode = -4;
    if (m_errorText.empty()) m_errorText = u"FXML reports parse error.";
  }
  return root;
}

// Parses one element, from its "<" to the end of its closing tag. position and line are shared
// with the caller; on success position rests on the last character taken, because the caller's
// loop then steps past it. On null the half-built element is freed together with the children it
// has adopted.
FXMLElement *FXMLDocument::ParseElement(const std::u16string &text, size_t &position, int &line,
                                        int depth) {
  if (depth > kMaxDepth) return nullptr;
  State state = State::BeforeRoot;
  State returnState = State::BeforeRoot;
  std::u16string token;
  std::u16string attributeName;
  std::u16string closingName;
  char16_t quote = u' ';
  bool skipSpace = false;
  bool pendingSpace = false;
  std::unique_ptr<FXMLElement> element;

  const auto setName = [&] {
    element->SetName(token);
    closingName = token;
  };
  // Rule for every character not taken by markup: false ends the parse with an error.
  const auto plain = [&](char16_t c) {
    // A line break and the blanks after it become one blank, and only once another character
    // follows: "a", CR LF, two blanks and "b" give "a b".
    if (pendingSpace) token += u' ';
    pendingSpace = skipSpace = false;
    switch (state) {
      case State::TagOpened:
        if (c != u'/' && !IsNameStart(c)) break;
        state = State::TagName;
        token += c;
        return true;
      case State::InTag:
        if (!IsNameStart(c)) break;
        state = State::AttributeName;
        token += c;
        return true;
      case State::TagName:
      case State::AttributeName:
        if (!IsNameChar(c)) {
          m_errorText = u"Bad name character " + std::u16string(1, c) +
                        u". Must be alphnumeric or one of '.-_:'";
          return false;
        }
        token += c;
        return true;
      case State::Markup:
        return true;
      default:
        token += c;
        return true;
    }
    return Fail(-9, u"Bad name first character " + std::u16string(1, c) +
                        u". Must be alphabetic or either '_' or ':'.");
  };

  for (; position < text.size(); ++position) {
    char16_t c = text[position];
    // Only raw breaks are counted. One decoded from a reference appears after the blank test
    // below, so it is neither counted nor folded.
    if (c == u'\n') ++line;
    if (IsSpace(c)) {
      if (skipSpace) continue;
      if (state == State::Content) {
        if (c == u'\n' || c == u'\r') {
          pendingSpace = skipSpace = true;
        } else if (!token.empty()) {
          token += c;
        }
      } else if (state == State::AttributeValue) {
        token += c;
      } else if (state == State::TagName) {
        setName();
        token.clear();
        state = State::InTag;
      }
      continue;
    }
    switch (c) {
      case u'!':
      case u'?':
        if (state == State::TagOpened) {
          // The element made at "<" outlasts a comment: after the comment's ">" the state is
          // TagOpened again, the next "<" changes nothing, and the name that follows becomes this
          // element's.
          returnState = State::TagOpened;
          state = State::Markup;
          continue;
        }
        break;
      case u'"':
      case u'\'':
        if (state == State::AfterEquals) {
          quote = c;
          state = State::AttributeValue;
          continue;
        }
        // Only the quote that opened the value ends it; the other kind is text, so "it's" can
        // stand within double quotes.
        if (state == State::AttributeValue && c == quote) {
          element->SetAttribute(attributeName, token);
          token.clear();
          attributeName.clear();
          quote = u' ';
          state = State::InTag;
          continue;
        }
        if (state == State::Markup) continue;
        break;
      case u'&': {
        static const std::u16string entities[] = {u"&lt;", u"&gt;", u"&amp;", u"&apos;", u"&quot;"};
        static const char16_t decoded[] = {u'<', u'>', u'&', u'\'', u'"'};
        bool matched = false;
        for (size_t i = 0; i < 5 && !matched; ++i) {
          if (StartsAt(text, position, entities[i])) {
            // Stops on the reference's last character, since the loop adds one: "&lt;" moves
            // position by 3. The decoded character goes straight to plain, so a decoded "<" cannot
            // open a tag.
            position += entities[i].size() - 1;
            c = decoded[i];
            matched = true;
          }
        }
        if (!matched && (state == State::Content || state == State::AttributeValue)) {
          if (const size_t length = CharacterReference(text, position, &c)) {
            position += length - 1;
            break;
          }
          Fail(-6, u"Unrecognised entity or bogus &.");
          return nullptr;
        }
        break;
      }
      case u'/':
        if (state == State::TagName || state == State::InTag) {
          // From TagName the token still holds the name and so equals closingName at the ">"; from
          // InTag it is empty, which the check there accepts.
          if (state == State::TagName) setName();
          state = State::ClosingTag;
          continue;
        }
        if (state == State::Markup || state == State::ClosingTag) continue;
        break;
      case u'<':
        if (state == State::AttributeValue) break;
        // Drops a folded blank that no character has followed, so it cannot slip into a tag name
        // or the text after a child.
        skipSpace = pendingSpace = false;
        if (state == State::BeforeRoot) {
          // Text before the root is no part of its name.
          token.clear();
          element = std::make_unique<FXMLElement>();
          state = State::TagOpened;
        } else if (state == State::Content) {
          if (StartsAt(text, position, u"<![CDATA[")) {
            const size_t from = position + 9;
            const size_t end = text.find(u"]]>", from);
            if (end == std::u16string::npos) {
              Fail(-5, u"Mismatched CDATA tag.");
              return nullptr;
            }
            // Section text is taken raw, with no entities decoded and no blanks folded. Its line
            // breaks are counted here because the loop skips over them.
            token.append(text, from, end - from);
            line += static_cast<int>(std::count(text.begin() + from, text.begin() + end, u'\n'));
            // Sets only the flag, as the text handed over is the element's own. The new text waits
            // in token until the end tag, where the flag decides how it is stored.
            element->SetCDataText(element->Text());
            position = end + 2;
          } else if (position + 1 < text.size() && text[position + 1] == u'/') {
            // The whole content arrives in one token, so text on both sides of a child is joined:
            // "x", a child and "y" give "xy".
            if (element->IsCData())
              element->SetCDataText(token);
            else
              element->SetText(token);
            token.clear();
            state = State::ClosingTag;
          } else {
            FXMLElement *child = ParseElement(text, position, line, depth + 1);
            if (!child) return nullptr;
            element->AdoptChild(child);
            state = State::Content;
          }
        }
        continue;
      case u'=':
        if (state == State::AttributeName) {
          attributeName = token;
          token.clear();
          state = State::AfterEquals;
          continue;
        }
        if (state == State::Markup) continue;
        break;
      case u'>':
        if (state == State::Content || state == State::AttributeValue) break;
        if (state == State::ClosingTag) {
          if (!token.empty() && token != closingName) {
            Fail(-7, u"FXML reports parsing error.  Unmatched tag: Expecting " + closingName +
                         u" but encountered " + token + u" at line: " + Number(line));
            return nullptr;
          }
          // Takes one character of the line end behind the tag, and counts it if it is LF, because
          // the caller's loop steps past it unseen.
          if (position + 1 < text.size() && (text[position + 1] == u'\n' || text[position + 1] == u'\r')) {
            ++position;
            if (text[position] == u'\n') ++line;
          }
          return element.release();
        }
        if (state == State::TagName) {
          setName();
          token.clear();
          state = State::Content;
        } else if (state == State::InTag) {
          token.clear();
          state = State::Content;
        } else if (state == State::Markup) {
          state = returnState;
        }
        continue;
      case u']':
        // A section's own end never gets here, as the whole section was taken at its "<". Within
        // an attribute value the sequence is plain text.
        if (StartsAt(text, position, u"]]>") && state != State::AttributeValue &&
            state != State::AfterEquals) {
          Fail(-8, u"CDEnd character sequence (\"]]>\") outside CData section.");
          return nullptr;
        }
        break;
      default:
        break;
    }
    if (!plain(c)) return nullptr;
  }
  return nullptr;
}

bool FXMLDocument::Save(const std::string &path, const FXMLElement *root) const {
  std::u16string text = m_header.empty() ? std::u16string(u"<?xml version='1.0'?>") : m_header;
  text += u"\n";
  if (root) text += root->ToXml();
  std::string bytes = "\xFF\xFE";
  bytes.reserve(text.size() * 2 + 64);
  const auto put = [&](char16_t c) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  };
  for (char16_t c : text) {
    // Line breaks in escaped texts and attribute values are references by now, so an LF seen here
    // comes from the layout, the declaration or a CDATA section.
    if (c == u'\n') put(u'\r');
    put(c);
  }
  // Synced before and after the rename, so a power loss leaves the old file or the new one.
  return qv::WriteFileAtomically(path, bytes);
}
