/*
 * Tests the report helpers that add typed child elements to a TinyXML element, the two text
 * escapers, and PrintXml's compact and indented layouts. Most tests fill the fixture's root
 * element and compare its children printed with no indent or line break, so each expected string
 * is the exact serialization. Values that read as absent, such as zero numbers, empty or over-long
 * text and null parents, must add no element at all. A few outputs are also handed to xmllint to
 * prove they parse.
 */
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <limits>
#include <string>
#include <vector>

#include "XmlCheck.h"
#include "report/XmlHelpers.h"
#include "report/XmlPrinter.h"

namespace {

// Each test fills the children of one root element and reads them back compactly.
class XmlHelpers : public ::testing::Test {
 protected:
  // Each child is printed on its own with empty indent and newline, so the root's own tags are
  // left out and an empty root gives an empty string.
  std::string Children() {
    std::string out;
    for (const TiXmlNode* child = root.FirstChild(); child != nullptr; child = child->NextSibling())
      out += PrintXml(*child, "", "");
    return out;
  }
  TiXmlElement root{"r"};
};

TEST_F(XmlHelpers, NumbersAndTheirAbsentValues) {
  // Zero counts as absent for the int, int64, hex and float helpers, so the first channels, size
  // and date calls and the zero fps add nothing; -6 still prints because only zero is dropped.
  AddIntElement(&root, "channels", 0);
  AddIntElement(&root, "channels", 2);
  AddIntElement(&root, "rcode", -6);
  AddInt64Element(&root, "size", 0);
  AddInt64Element(&root, "size", 5000000000);
  AddHexElement(&root, "date", 0);
  AddHexElement(&root, "date", 255);
  AddHexElement(&root, "date", 4096);
  // -2 prints as fffffffe, its 32-bit two's-complement pattern in lowercase hex with no leading
  // zeros, just as 255 gives ff and 4096 gives 1000.
  AddHexElement(&root, "date", -2);
  AddFloatElement(&root, "fps", 0.0f);
  AddFloatElement(&root, "fps", 23.976f);
  AddFloatElement(&root, "fps", -2.0f);
  // 0.0004 is not zero, so the element is kept, even though three decimals round it to 0.000.
  AddFloatElement(&root, "ar", 0.0004f);
  EXPECT_EQ(Children(),
            "<channels>2</channels><rcode>-6</rcode><size>5000000000</size><date>ff</date>"
            "<date>1000</date><date>fffffffe</date><fps>23.976</fps><fps>-2.000</fps><ar>0.000</ar>");
}

TEST_F(XmlHelpers, FloatsThatAreNotFiniteStillPrintOneForm) {
  // Infinity and NaN are not treated as absent; each prints as a fixed word. A huge finite float
  // prints every integer digit of its exact binary value, then three decimals.
  AddFloatElement(&root, "a", std::numeric_limits<float>::infinity());
  AddFloatElement(&root, "b", std::numeric_limits<float>::quiet_NaN());
  AddFloatElement(&root, "c", 3e38f);
  EXPECT_EQ(Children(), "<a>inf</a><b>nan</b><c>300000000549775575777803994281145270272.000</c>");
}

TEST(EscapeXmlText, ReplacesMarkupAndLineBreaks) {
  // The ampersand and the pipe become entities, and the CR LF pair yields a single space, so c,
  // CR, LF, d ends as "c d".
  EXPECT_EQ(EscapeXmlText("a&b|c\r\nd"), "a&amp;b&#124;c d");
  // Angle brackets are escaped, but quotes, apostrophes and tabs pass through unchanged.
  EXPECT_EQ(EscapeXmlText("<x>\"y'\t"), "&lt;x&gt;\"y'\t");
  // Multibyte UTF-8 and a control byte are left as they are by this function.
  EXPECT_EQ(EscapeXmlText("caf\xc3\xa9\x01"), "caf\xc3\xa9\x01");
  EXPECT_EQ(EscapeXmlText(""), "");
}

TEST(WrapCdata, SplitsEveryEndMarker) {
  EXPECT_EQ(WrapCdata("a&b"), "<![CDATA[a&b]]>");
  // Each ]]> is split across two sections: the first keeps ]] and closes, and the next opens with
  // >. No single section ever holds the end marker.
  EXPECT_EQ(WrapCdata("x]]>y"), "<![CDATA[x]]]]><![CDATA[>y]]>");
  EXPECT_EQ(WrapCdata("]]>]]>"), "<![CDATA[]]]]><![CDATA[>]]]]><![CDATA[>]]>");
  // A bare ]] with no > after it is not split.
  EXPECT_EQ(WrapCdata("]]"), "<![CDATA[]]]]>");
}

TEST_F(XmlHelpers, TextLimitsAndForms) {
  // Empty text and text of 2048 bytes or more add nothing; for raw text the cut is at 1024.
  AddTextElement(&root, "t", "");
  AddTextElement(&root, "t", std::string(2048, 'x'));
  AddRawTextElement(&root, "r", std::string(1024, 'y'));
  AddRawTextElement(&root, "r", "");
  EXPECT_EQ(Children(), "");
  // One byte under each limit is kept whole: 2047 for escaped text and 1023 for raw text.
  AddTextElement(&root, "t", std::string(2047, 'x'));
  AddRawTextElement(&root, "r", std::string(1023, 'y'));
  EXPECT_EQ(Children(), "<t>" + std::string(2047, 'x') + "</t><r>" + std::string(1023, 'y') + "</r>");
}

TEST_F(XmlHelpers, EscapedRawAndCdataText) {
  AddTextElement(&root, "title", "A & B | <C>");
  // Raw text is stored unescaped, so the bare ampersand of A&B appears as it is in the output.
  AddRawTextElement(&root, "raw", "A&B");
  // The trailing true selects a CDATA section built the way WrapCdata builds it, so the markup
  // inside stays literal.
  AddTextElement(&root, "tag", "R&B ]]> <i>", true);
  AddRawTextElement(&root, "name", "x]]>y", true);
  const std::string children = Children();
  EXPECT_EQ(children,
            "<title>A &amp; B &#124; &lt;C&gt;</title><raw>A&B</raw>"
            "<tag><![CDATA[R&B ]]]]><![CDATA[> <i>]]></tag><name><![CDATA[x]]]]><![CDATA[>y]]></name>");
  // The raw text is the caller's promise; everything else must stay well formed.
  TiXmlElement checked("r");
  AddTextElement(&checked, "title", "A & B | <C> ]]>");
  AddTextElement(&checked, "tag", "R&B ]]> <i>", true);
  EXPECT_TRUE(IsWellFormedXml(PrintXml(checked, " ", "\n")));
}

TEST_F(XmlHelpers, NotesBecomeOneOrSeveralPrivateElements) {
  TiXmlElement one("a"), two("b"), skipped("c");
  // A single note becomes the text of the private element. Two or more notes become one li child
  // each, escaped like any other text.
  AddListElement(&one, {"fps(max=25.000,min=23.976)"});
  AddListElement(&two, {"timecodes", "aspect & more"});
  // The empty note and the over-long note are both skipped, but the private element is still
  // added, empty.
  AddListElement(&skipped, {"", std::string(3000, 'n')});
  // Unlike the list above, an empty list and a list holding one empty note leave the root with no
  // children.
  AddListElement(&root, {});
  AddListElement(&root, {""});
  EXPECT_EQ(PrintXml(one, "", ""), "<a><private>fps(max=25.000,min=23.976)</private></a>");
  EXPECT_EQ(PrintXml(two, "", ""), "<b><private><li>timecodes</li><li>aspect &amp; more</li></private></b>");
  EXPECT_EQ(PrintXml(skipped, "", ""), "<c><private /></c>");
  EXPECT_EQ(Children(), "");
}

TEST_F(XmlHelpers, SizeElements) {
  // 0x0 and -1x0 add nothing, while 640x0 and 0x480 are kept with their zero side printed as an
  // attribute.
  AddSizeElement(&root, "res_d", 0, 0);
  AddSizeElement(&root, "res_d", -1, 0);
  AddSizeElement(&root, "res_p", 640, 0);
  AddSizeElement(&root, "res_d", 0, 480);
  EXPECT_EQ(Children(), "<res_p width=\"640\" height=\"0\" /><res_d width=\"0\" height=\"480\" />");
}

// Without a parent nothing is built: no element is left anywhere (the leak check of
// the sanitizer build sees one made and dropped) and the next call works as usual.
TEST_F(XmlHelpers, NullParentIsIgnored) {
  AddTextElement(nullptr, "t", "x");
  AddRawTextElement(nullptr, "t", "x");
  AddIntElement(nullptr, "t", 1);
  AddListElement(nullptr, {"a", "b"});
  AddSizeElement(nullptr, "t", 1, 1);
  EXPECT_EQ(Children(), "");
  AddIntElement(&root, "t", 1);
  EXPECT_EQ(Children(), "<t>1</t>");
}

TEST(PrintXml, CompactAndReportLayouts) {
  TiXmlDocument doc;
  // Once linked, each element is owned by its parent, so these raw new calls need no delete.
  auto* file = new TiXmlElement("file");
  doc.LinkEndChild(file);
  AddRawTextElement(file, "size", "1234");
  auto* inner = new TiXmlElement("pelm");
  inner->SetAttribute("rcode", -6);
  file->LinkEndChild(inner);
  AddTextElement(inner, "app", "x & y");
  auto* video = new TiXmlElement("video");
  inner->LinkEndChild(video);
  AddSizeElement(video, "res_p", 640, 480);
  AddTextElement(inner, "tag", "a]]>b", true);
  EXPECT_EQ(PrintXml(doc, "", ""),
            "<file><size>1234</size><pelm rcode=\"-6\"><app>x &amp; y</app><video><res_p width=\"640\" "
            "height=\"480\" /></video><tag><![CDATA[a]]]]><![CDATA[>b]]></tag></pelm></file>");
  // With one space per level and a newline, each element starts on its own indented line. Elements
  // holding only text stay on one line.
  const std::string report = PrintXml(doc, " ", "\n");
  EXPECT_EQ(report,
            "<file>\n"
            " <size>1234</size>\n"
            " <pelm rcode=\"-6\">\n"
            "  <app>x &amp; y</app>\n"
            "  <video>\n"
            "   <res_p width=\"640\" height=\"480\" />\n"
            "  </video>\n"
            "  <tag><![CDATA[a]]]]><![CDATA[>b]]></tag>\n"
            " </pelm>\n"
            "</file>\n");
  EXPECT_TRUE(IsWellFormedXml(report));
  EXPECT_TRUE(IsWellFormedXml(PrintXml(doc, "", "")));
}

TEST(PrintXml, MixedContentAndLibraryCdataNodes) {
  TiXmlElement root("m");
  root.LinkEndChild(new TiXmlText("lead"));
  auto* cdata = new TiXmlText("raw <x>");
  cdata->SetCDATA(true);
  root.LinkEndChild(cdata);
  root.LinkEndChild(new TiXmlElement("e"));
  // Text beside child elements goes on its own line at the children's depth. A TiXmlText flagged
  // as CDATA prints inside a CDATA section, unaltered.
  EXPECT_EQ(PrintXml(root, " ", "\n"), "<m>\n lead\n <![CDATA[raw <x>]]>\n <e />\n</m>\n");
}

}  // namespace
