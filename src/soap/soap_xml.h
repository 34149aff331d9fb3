#pragma once

// pugixml helpers shared by the answer readers. Internal to the soap area.

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

#include <memory>
#include <string>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pos::soapxml {

// A parsed answer together with the buffer pugixml parsed in place.
struct Document
{
    QByteArray buffer;
    pugi::xml_document doc;
    size_t markupCount = 0; // "<" characters of the text: a bound for the number of elements
};

// Parses UTF-8 text. The parser keeps every text node (also white space between elements, so inner
// texts are exact), decodes the five predefined entities and character references only, and skips
// any DOCTYPE without reading it: no DTD is processed and no entity of any other kind is expanded.
// Throws PosXmlParseError when the text is not well-formed.
std::unique_ptr<Document> parse(QByteArray utf8);
// As parse(), but returns nullptr instead of throwing.
std::unique_ptr<Document> tryParse(QByteArray utf8);

// The element name without its namespace prefix.
std::string_view localName(const pugi::xml_node &element);
bool hasPrefix(std::string_view name, std::string_view prefix);
bool hasSuffix(std::string_view name, std::string_view suffix);

// An element as the readers need it, worked out in one walk of the document: local name, leaf or
// not, its place among the other elements (indices into the same list, -1 for none) and, when its
// content is at most one text node, that text.
struct ElementInfo
{
    pugi::xml_node node;
    std::string_view name;
    std::string_view text;
    int parent = -1;
    int firstChild = -1;
    int nextSibling = -1;
    int lastChild = -1;
    int textNodes = 0;
    bool leaf = true;
    bool hasOtherContent = false;
};
// Every element of the document, in document order (walked without recursion).
std::vector<ElementInfo> elements(const Document &document);
// The inner text of a listed element (see textView).
std::string_view textOf(const ElementInfo &element, std::string &scratch);
// All descendant text and CDATA of a node, concatenated in document order.
QByteArray innerText(const pugi::xml_node &node);
void appendInnerText(const pugi::xml_node &node, QByteArray &out);

// The inner text of a node as a view: straight into the document for the usual element holding one
// text node (or none), else assembled in scratch. Valid while the document and scratch live.
std::string_view textView(const pugi::xml_node &node, std::string &scratch);
// Trimmed text decoded from UTF-8.
QString trimmedText(std::string_view utf8);

// Hands out one shared QString per distinct element name of a document, so that the column names
// of thousands of rows are decoded once. Keys point into the document: use it while that lives.
class NameCache
{
public:
    const QString &operator()(std::string_view name);

private:
    std::unordered_map<std::string_view, QString> m_names;
};

// The text without the ASCII white space at its start.
std::string_view skipLeadingSpace(std::string_view text);
// Trimmed text decoded from UTF-8.
QString trimmedText(const QByteArray &utf8);
bool isBlank(const QByteArray &utf8);

// The texts of the leaf elements named "XML_..." joined in document order: a result carried as an
// XML payload. Nothing when there is no such element or its text is blank (no rows, not an error).
std::optional<QByteArray> xmlPayload(const std::vector<ElementInfo> &elements, std::string &scratch);
// True when the text, trimmed, starts with "<" or "&lt;".
bool looksLikeXml(std::string_view text);
// True when the text, after its leading white space, starts with "&lt;".
bool isEscapedPayload(std::string_view text);

inline std::string_view view(const QByteArray &bytes)
{
    return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

} // namespace pos::soapxml
