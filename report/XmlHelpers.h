#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TiXmlElement;

// Each helper adds one child element holding one value to `parent`, or nothing when
// the value counts as absent. The text stored is exactly what stands between the tags
// in the printed document (see PrintXml), so it is escaped here, once. A text ends
// at its first NUL byte, if it has one, and the limits apply to what comes before it;
// the rest then goes through XmlCharacters, so no report holds what XML cannot.

// Empty text or more than 2047 bytes: nothing. Plain text is escaped; with `cdata` the
// text goes into a CDATA section, split where it holds "]]>" so it cannot end early.
void AddTextElement(TiXmlElement* parent, const char* name, const std::string& text, bool cdata = false);
// For texts that cannot hold markup (hex digits, decimal sizes, paths in CDATA):
// empty or more than 1023 bytes gives nothing; plain text is stored unchanged.
void AddRawTextElement(TiXmlElement* parent, const char* name, const std::string& text, bool cdata = false);
// The numeric helpers add nothing for 0.
void AddIntElement(TiXmlElement* parent, const char* name, int32_t value);
void AddInt64Element(TiXmlElement* parent, const char* name, int64_t value);
// Lower-case hex of the value's 32 bits, no prefix.
void AddHexElement(TiXmlElement* parent, const char* name, int32_t value);
// Three decimals; any value but 0.0 is written.
void AddFloatElement(TiXmlElement* parent, const char* name, float value);
// The track notes as "private": one note as its text, more as "li" children.
void AddListElement(TiXmlElement* parent, const std::vector<std::string>& notes);
// An empty element with "width" and "height" when either is above 0.
void AddSizeElement(TiXmlElement* parent, const char* name, int32_t width, int32_t height);

// The text with every byte that is not UTF-8 and every character that XML 1.0 cannot
// hold (C0 controls but tab, line feed, carriage return; U+FFFE, U+FFFF) turned into
// U+FFFD. Library texts of damaged files carry such bytes.
std::string XmlCharacters(std::string_view text);
// Line feed becomes a blank, carriage return is dropped, & < > | become entities.
std::string EscapeXmlText(const std::string& text);
// "<![CDATA[" + text + "]]>", every "]]>" inside split across two sections.
std::string WrapCdata(const std::string& text);
