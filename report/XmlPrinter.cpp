/*
 * Prints a TinyXML tree with a visitor that appends to one string, indenting by nesting depth and
 * ending each line with the given break. Text, CDATA, comments and unknown nodes are copied
 * unchanged; only attribute values are escaped. VisitEnter, Visit for text and VisitExit share the
 * inlineText_ flag. It is set when an element's single child is plain text, so the text and the
 * closing tag follow the opening tag on one line.
 */
#include "report/XmlPrinter.h"

#include <tinyxml.h>

namespace {

// Attribute values are the only text the printer escapes itself: the writers set
// them from integers, so this never changes what they wrote.
void AppendAttributeValue(std::string& out, const char* value) {
  // Only '&', '<' and '"' become entities; '>' is legal inside a quoted value.
  for (const char* p = value; *p != '\0'; ++p) {
    switch (*p) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      default: out += *p; break;
    }
  }
}

class VerbatimPrinter : public TiXmlVisitor {
 public:
  VerbatimPrinter(const std::string& indent, const std::string& lineBreak)
      : indent_(indent), lineBreak_(lineBreak) {}

  bool VisitEnter(const TiXmlElement& element, const TiXmlAttribute* attribute) override {
    Indent();
    out_ += '<';
    out_ += element.Value();
    for (; attribute != nullptr; attribute = attribute->Next()) {
      out_ += ' ';
      out_ += attribute->Name();
      out_ += "=\"";
      AppendAttributeValue(out_, attribute->Value());
      out_ += '"';
    }
    const TiXmlNode* first = element.FirstChild();
    if (first == nullptr) {
      out_ += " />";
      out_ += lineBreak_;
    } else {
      out_ += '>';
      const TiXmlText* text = first->ToText();
      // Inline only when the first child is non-CDATA text and is also the last child, as in
      // "<a>x</a>".
      inlineText_ = text != nullptr && !text->CDATA() && element.LastChild() == first;
      if (!inlineText_) out_ += lineBreak_;
    }
    // Depth grows for empty elements too; VisitExit lowers it before its early return, so the two
    // stay balanced.
    ++depth_;
    return true;
  }

  bool VisitExit(const TiXmlElement& element) override {
    --depth_;
    // An element without children was already closed with " />" in VisitEnter.
    if (element.FirstChild() == nullptr) return true;
    // No nested element can change the flag in between, since an inline element holds only its
    // text.
    if (inlineText_)
      inlineText_ = false;
    else
      Indent();
    out_ += "</";
    out_ += element.Value();
    out_ += '>';
    out_ += lineBreak_;
    return true;
  }

  bool Visit(const TiXmlText& text) override {
    // A CDATA node always gets its own indented line, which is why it never counts as inline.
    if (text.CDATA()) {
      Indent();
      out_ += "<![CDATA[";
      out_ += text.Value();
      out_ += "]]>";
      out_ += lineBreak_;
    } else if (inlineText_) {
      out_ += text.Value();
    } else {
      Indent();
      out_ += text.Value();
      out_ += lineBreak_;
    }
    return true;
  }

  bool Visit(const TiXmlDeclaration& declaration) override {
    Indent();
    out_ += "<?xml";
    AppendPseudoAttribute("version", declaration.Version());
    AppendPseudoAttribute("encoding", declaration.Encoding());
    AppendPseudoAttribute("standalone", declaration.Standalone());
    out_ += "?>";
    out_ += lineBreak_;
    return true;
  }

  bool Visit(const TiXmlComment& comment) override {
    Indent();
    out_ += "<!--";
    out_ += comment.Value();
    out_ += "-->";
    out_ += lineBreak_;
    return true;
  }

  bool Visit(const TiXmlUnknown& unknown) override {
    Indent();
    out_ += '<';
    out_ += unknown.Value();
    out_ += '>';
    out_ += lineBreak_;
    return true;
  }

  // Moves the text out, so it is meant to be called once, after Accept.
  std::string Take() { return std::move(out_); }

 private:
  void Indent() {
    for (int i = 0; i < depth_; ++i) out_ += indent_;
  }

  void AppendPseudoAttribute(const char* name, const char* value) {
    // Absent or empty declaration values are left out entirely.
    if (value == nullptr || *value == '\0') return;
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    AppendAttributeValue(out_, value);
    out_ += '"';
  }

  // These are references: the strings must outlive the printer, which PrintXml's parameters do for
  // the length of the call.
  const std::string& indent_;
  const std::string& lineBreak_;
  std::string out_;
  int depth_ = 0;
  bool inlineText_ = false;
};

}  // namespace

std::string PrintXml(const TiXmlNode& node, const std::string& indent, const std::string& lineBreak) {
  VerbatimPrinter printer(indent, lineBreak);
  node.Accept(&printer);
  return printer.Take();
}
