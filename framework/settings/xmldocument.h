// The program's own small XML model, reader and writer: FXMLElement trees, parsed from and
// written to files as UTF-16LE text with CR LF line ends.
//
// The reader takes the subset the writer produces plus comments and processing instructions
// before an element, CDATA sections, the five predefined entities and character references. It
// never throws for bad text: Load answers null with an error code and text. Ownership: a root
// belongs to whoever received it, every other element to its parent; deleting an element removes it
// from its parent. Threads: none shared; GUI thread.
#pragma once

#include <map>
#include <string>
#include <vector>

class FXMLElement {
 public:
  FXMLElement() = default;
  FXMLElement(const FXMLElement &) = delete;
  FXMLElement &operator=(const FXMLElement &) = delete;
  // Destroys the children and takes this element out of its parent's list.
  virtual ~FXMLElement();

  // An empty name becomes "Invalid.Empty.Name.Supplied", as for attribute names.
  void SetName(const std::u16string &name);
  void SetText(const std::u16string &text);       // clears the CDATA flag
  void SetCDataText(const std::u16string &text);  // sets it
  // False, and the old value kept, when the name is present.
  bool SetAttribute(const std::u16string &name, const std::u16string &value);
  bool GetAttribute(const std::u16string &name, std::u16string *value) const;
  // A new child with that name and text, appended to parent's children.
  static FXMLElement *AddChild(FXMLElement *parent, const std::u16string &name,
                               const std::u16string &text);
  // Appends an element made elsewhere; it becomes this element's.
  void AdoptChild(FXMLElement *child);

  std::u16string ToXml() const;

  const std::u16string &Name() const { return m_name; }
  const std::u16string &Text() const { return m_text; }
  bool IsCData() const { return m_cdata; }
  FXMLElement *Parent() const { return m_parent; }
  const std::vector<FXMLElement *> &Children() const { return m_children; }
  const std::map<std::u16string, std::u16string> &Attributes() const { return m_attributes; }

 private:
  std::u16string m_name;
  std::u16string m_text;
  std::map<std::u16string, std::u16string> m_attributes;
  bool m_cdata = false;
  bool m_destroying = false;
  FXMLElement *m_parent = nullptr;
  std::vector<FXMLElement *> m_children;
};

namespace FXML {
// < > ' " and & as their entities; everything else unchanged. Element texts and attribute
// values are written with line breaks, and a text's leading blank or tab, as character
// references, which the reader takes back (decimal or hexadecimal, one UTF-16 unit).
std::u16string EscapeText(const std::u16string &text);
}  // namespace FXML

class FXMLDocument {
 public:
  // 0 and the text; -1 when the file cannot be opened or decoded. A file that starts FF FE
  // is UTF-16LE (an odd byte count fails), one that starts FE FF fails, any other is UTF-8
  // and fails when its bytes are ill-formed.
  static int ReadFile(const std::string &path, std::u16string *text);
  // The root element (the caller's) or null with ErrorCode and ErrorText set.
  FXMLElement *Load(const std::u16string &text);
  // The declaration (as read, or <?xml version='1.0'?>), a line end and the tree, through a
  // temporary file synced and renamed over path, then the folder synced: a failed write or
  // a power loss leaves the old file or the new one, whole. False when it could not be
  // written.
  bool Save(const std::string &path, const FXMLElement *root) const;

  const std::u16string &Header() const { return m_header; }
  int ErrorCode() const { return m_errorCode; }
  // The line the parse stopped at (from 1; 0 after a parse that succeeded).
  int ErrorLine() const { return m_errorLine; }
  const std::u16string &ErrorText() const { return m_errorText; }

 private:
  // Elements nest at most this deep; a deeper text fails to parse rather than exhaust the
  // stack.
  static constexpr int kMaxDepth = 512;
  FXMLElement *ParseElement(const std::u16string &text, size_t &position, int &line, int depth);
  bool Fail(int code, const std::u16string &text);

  std::u16string m_header;
  int m_errorCode = 0;
  int m_errorLine = 0;
  std::u16string m_errorText;
};
