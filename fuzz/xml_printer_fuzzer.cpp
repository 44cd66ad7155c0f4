// The XML element helpers and the printer: whatever text a file brings, the
// printed document must read back as the same elements with the same texts (one
// escaping, CDATA sections split where they hold "]]>"), in both printed forms.
//
// The input drives a list of helper calls on nested elements; the harness keeps a
// model of what each call must add and compares it with the document that TinyXML's
// parser reads from the printed bytes.
#include <fuzzer/FuzzedDataProvider.h>
#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "report/XmlHelpers.h"
#include "report/XmlPrinter.h"

namespace {

constexpr const char* kNames[] = {"title", "lang", "li", "size", "file", "track", "chapter", "name"};

struct Expected {
  std::string name;
  std::string text;  // the element's text as a reader sees it
  bool hasAttributes = false;
  std::vector<Expected> children;
};

// Text as a reader of the printed document gets it back from EscapeXmlText.
std::string Unescaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') continue;
    out += c == '\n' ? ' ' : c;
  }
  return out;
}

// A text ends at its first NUL byte.
std::string Cut(const std::string& text) { return text.substr(0, text.find('\0')); }

std::string Digits(std::string text) {
  for (char& c : text) c = static_cast<char>('0' + static_cast<unsigned char>(c) % 10);
  return text;
}

class TreeBuilder {
 public:
  explicit TreeBuilder(FuzzedDataProvider& input) : in_(input) {
    root_ = new TiXmlElement("root");
    doc_.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    doc_.LinkEndChild(root_);
    model_.name = "root";
    path_.push_back(root_);
    models_.push_back(&model_);
  }

  void Run() {
    for (int calls = 0; calls < 64 && in_.remaining_bytes() > 0; ++calls) Step();
  }

  const TiXmlDocument& document() const { return doc_; }
  const Expected& model() const { return model_; }

 private:
  void Step() {
    TiXmlElement* parent = path_.back();
    const char* name = in_.PickValueInArray(kNames);
    switch (in_.ConsumeIntegralInRange(0, 11)) {
      case 0: {
        const std::string whole = in_.ConsumeRandomLengthString(2100), text = Cut(whole);
        AddTextElement(parent, name, whole, false);
        if (!text.empty() && text.size() <= 2047) Add(name, Unescaped(XmlCharacters(text)));
        break;
      }
      case 1: {
        const std::string whole = in_.ConsumeRandomLengthString(2100), text = Cut(whole);
        AddTextElement(parent, name, whole, true);
        if (!text.empty() && text.size() <= 2047) Add(name, XmlCharacters(text));
        break;
      }
      case 2: {
        const std::string text = Digits(in_.ConsumeRandomLengthString(1100));
        AddRawTextElement(parent, name, text, false);  // digits: never a NUL
        if (!text.empty() && text.size() <= 1023) Add(name, text);
        break;
      }
      case 3: {
        const std::string whole = in_.ConsumeRandomLengthString(1100), text = Cut(whole);
        AddRawTextElement(parent, name, whole, true);
        if (!text.empty() && text.size() <= 1023) Add(name, XmlCharacters(text));
        break;
      }
      case 4: {
        const auto value = in_.ConsumeIntegral<int32_t>();
        AddIntElement(parent, name, value);
        if (value != 0) Add(name, std::to_string(value));
        break;
      }
      case 5: {
        const auto value = in_.ConsumeIntegral<int64_t>();
        AddInt64Element(parent, name, value);
        if (value != 0) Add(name, std::to_string(value));
        break;
      }
      case 6: {
        const auto value = in_.ConsumeIntegral<int32_t>();
        AddHexElement(parent, name, value);
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", static_cast<uint32_t>(value));
        if (value != 0) Add(name, hex);
        break;
      }
      case 7: {
        const auto value = in_.ConsumeFloatingPoint<float>();
        AddFloatElement(parent, name, value);
        if (value != 0.0f) Add(name, "?");  // the number's form belongs to the report tests
        break;
      }
      case 8: {
        std::vector<std::string> notes(in_.ConsumeIntegralInRange(0, 4));
        for (std::string& note : notes) note = in_.ConsumeRandomLengthString(300);
        AddListElement(parent, notes);
        AddListModel(notes);
        break;
      }
      case 9: {
        const auto width = in_.ConsumeIntegral<int32_t>();
        const auto height = in_.ConsumeIntegral<int32_t>();
        AddSizeElement(parent, name, width, height);
        if (width > 0 || height > 0) {
          Add(name, "");
          models_.back()->children.back().hasAttributes = true;
        }
        break;
      }
      case 10:
        if (path_.size() < 8) {
          auto* child = new TiXmlElement(name);
          parent->LinkEndChild(child);
          Add(name, "");
          path_.push_back(child);
          models_.push_back(&models_.back()->children.back());
        }
        break;
      default:
        if (path_.size() > 1) {
          path_.pop_back();
          models_.pop_back();
        }
        break;
    }
  }

  void Add(const char* name, const std::string& text) { models_.back()->children.push_back({name, text, false, {}}); }

  void AddListModel(const std::vector<std::string>& notes) {
    auto keeps = [](const std::string& note) { return !Cut(note).empty() && Cut(note).size() <= 2047; };
    if (notes.size() == 1) {
      if (keeps(notes[0])) Add("private", Unescaped(XmlCharacters(Cut(notes[0]))));
    } else if (notes.size() > 1) {
      Add("private", "");
      for (const std::string& note : notes)
        if (keeps(note)) models_.back()->children.back().children.push_back({"li", Unescaped(XmlCharacters(Cut(note))), false, {}});
    }
  }

  FuzzedDataProvider& in_;
  TiXmlDocument doc_;
  TiXmlElement* root_;
  Expected model_;
  std::vector<TiXmlElement*> path_;
  std::vector<Expected*> models_;  // stable: a child is added only to the innermost element
};

// Every text node below the element, CDATA sections included, in order. With
// `skipBlank`, text nodes of white space only count as nothing unless the text is
// the element's only child: the indented form puts every other child on a line of
// its own.
std::string TextOf(const TiXmlElement& element, bool skipBlank) {
  const TiXmlNode* first = element.FirstChild();
  if (first != nullptr && first == element.LastChild() && first->ToText() != nullptr && !first->ToText()->CDATA())
    skipBlank = false;
  std::string text;
  for (const TiXmlNode* node = element.FirstChild(); node != nullptr; node = node->NextSibling()) {
    const TiXmlText* piece = node->ToText();
    if (piece == nullptr) continue;
    const std::string value = piece->ValueStr();
    if (skipBlank && !piece->CDATA() && value.find_first_not_of(" \n") == std::string::npos) continue;
    text += value;
  }
  return text;
}

void CompareChildren(const Expected& expected, const TiXmlElement& element, bool skipBlank);

void Compare(const Expected& expected, const TiXmlElement& element, bool skipBlank) {
  FUZZ_CHECK(expected.name == element.ValueStr());
  FUZZ_CHECK((element.FirstAttribute() != nullptr) == expected.hasAttributes);
  if (expected.text != "?") {
    const std::string text = TextOf(element, skipBlank);
    // TinyXML's parser drops a text of white space only; a reader that keeps it
    // gets the text back, so that is no fault of the printed document.
    const bool blank = expected.text.find_first_not_of(" \t\n\v\f\r") == std::string::npos;
    if (text.empty() && blank) return CompareChildren(expected, element, skipBlank);
    if (text != expected.text) std::fprintf(stderr, "<%s>: read back %zu bytes [%s], made %zu bytes [%s]\n",
                                            expected.name.c_str(), text.size(), text.c_str(), expected.text.size(),
                                            expected.text.c_str());
    FUZZ_CHECK(text == expected.text);
  }
  CompareChildren(expected, element, skipBlank);
}

void CompareChildren(const Expected& expected, const TiXmlElement& element, bool skipBlank) {
  const TiXmlElement* child = element.FirstChildElement();
  for (const Expected& e : expected.children) {
    FUZZ_CHECK(child != nullptr);
    Compare(e, *child, skipBlank);
    child = child->NextSiblingElement();
  }
  FUZZ_CHECK(child == nullptr);
}

void CheckReadsBack(const std::string& printed, const Expected& model, bool skipBlank) {
  TiXmlDocument parsed;
  parsed.Parse(printed.c_str(), nullptr, TIXML_ENCODING_LEGACY);
  if (parsed.Error()) std::fprintf(stderr, "parse error: %s\n%s\n", parsed.ErrorDesc(), printed.c_str());
  FUZZ_CHECK(!parsed.Error());
  FUZZ_CHECK(printed.find('\0') == std::string::npos);
  const TiXmlElement* root = parsed.RootElement();
  FUZZ_CHECK(root != nullptr);
  Compare(model, *root, skipBlank);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TiXmlBase::SetCondenseWhiteSpace(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  TreeBuilder builder(input);
  builder.Run();
  // The compact form is the one sent; the indented one is shown in the report.
  CheckReadsBack(PrintXml(builder.document(), "", ""), builder.model(), false);
  CheckReadsBack(PrintXml(builder.document(), " ", "\n"), builder.model(), true);
  return 0;
}
