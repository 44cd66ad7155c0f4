#pragma once
#include <string>

class TiXmlNode;

// Prints a tree with `indent` once per level and `lineBreak` after each line; an
// element holding one text node stays on one line, an empty one ends in " />".
// Text nodes are written exactly as stored: the element helpers store them in their
// final, escaped form. PrintXml(doc, "", "") is the compact form that is sent,
// PrintXml(doc, " ", "\n") the form shown in the report.
std::string PrintXml(const TiXmlNode& node, const std::string& indent, const std::string& lineBreak);
