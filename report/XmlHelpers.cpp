#include "report/XmlHelpers.h"

#include <tinyxml.h>

#include <cstdio>

#include "platform/Text.h"
#include "report/ReportStream.h"

namespace {

constexpr size_t kMaxText = 2047;
constexpr size_t kMaxRawText = 1023;

// A text node ends at its first NUL byte when it is printed: a text that held one
// would lose its tail there, and a CDATA section its end marker with it. So the
// text of an element is what comes before the first NUL, as a C string would have it.
std::string BeforeNul(const std::string& text) { return text.substr(0, text.find('\0')); }

void AppendTextChild(TiXmlElement* parent, const char* name, const std::string& stored) {
  auto* element = new TiXmlElement(name);
  element->LinkEndChild(new TiXmlText(stored));
  parent->LinkEndChild(element);
}

// What XML 1.0 has no character for: C0 controls but tab, line feed and carriage
// return, and the two non-characters U+FFFE and U+FFFF.
bool IsNotXmlCharacter(uint32_t cp) {
  return (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || cp == 0xFFFE || cp == 0xFFFF;
}

}  // namespace

std::string XmlCharacters(std::string_view text) { return ReplaceWithReplacementCharacter(text, IsNotXmlCharacter); }

std::string EscapeXmlText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\n': out += ' '; break;
      case '\r': break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '|': out += "&#124;"; break;
      default: out += c; break;
    }
  }
  return out;
}

std::string WrapCdata(const std::string& text) {
  std::string out = "<![CDATA[";
  size_t start = 0;
  for (size_t at = text.find("]]>"); at != std::string::npos; at = text.find("]]>", start)) {
    // "]]" closes this section, ">" opens the next one.
    out.append(text, start, at + 2 - start);
    out += "]]><![CDATA[";
    start = at + 2;
  }
  out.append(text, start, std::string::npos);
  out += "]]>";
  return out;
}

void AddTextElement(TiXmlElement* parent, const char* name, const std::string& whole, bool cdata) {
  const std::string text = BeforeNul(whole);
  if (parent == nullptr || text.empty() || text.size() > kMaxText) return;
  const std::string safe = XmlCharacters(text);
  AppendTextChild(parent, name, cdata ? WrapCdata(safe) : EscapeXmlText(safe));
}

void AddRawTextElement(TiXmlElement* parent, const char* name, const std::string& whole, bool cdata) {
  const std::string text = BeforeNul(whole);
  if (parent == nullptr || text.empty() || text.size() > kMaxRawText) return;
  const std::string safe = XmlCharacters(text);
  AppendTextChild(parent, name, cdata ? WrapCdata(safe) : safe);
}

void AddIntElement(TiXmlElement* parent, const char* name, int32_t value) {
  if (value == 0) return;
  AddTextElement(parent, name, std::to_string(value));
}

void AddInt64Element(TiXmlElement* parent, const char* name, int64_t value) {
  if (value == 0) return;
  AddTextElement(parent, name, std::to_string(value));
}

void AddHexElement(TiXmlElement* parent, const char* name, int32_t value) {
  if (value == 0) return;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%x", static_cast<uint32_t>(value));
  AddTextElement(parent, name, buffer);
}

void AddFloatElement(TiXmlElement* parent, const char* name, float value) {
  if (value == 0.0f) return;
  AddTextElement(parent, name, FormatReportNumber(value, ReportStream::Notation::Fixed, 3));
}

void AddListElement(TiXmlElement* parent, const std::vector<std::string>& notes) {
  if (parent == nullptr || notes.empty()) return;
  if (notes.size() == 1) {
    AddTextElement(parent, "private", notes.front());
    return;
  }
  auto* list = new TiXmlElement("private");
  for (const std::string& note : notes) AddTextElement(list, "li", note);
  parent->LinkEndChild(list);
}

void AddSizeElement(TiXmlElement* parent, const char* name, int32_t width, int32_t height) {
  if (parent == nullptr || (width <= 0 && height <= 0)) return;
  auto* element = new TiXmlElement(name);
  element->SetAttribute("width", width);
  element->SetAttribute("height", height);
  parent->LinkEndChild(element);
}
