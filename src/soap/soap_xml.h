#pragma once

// pugixml helpers shared by the answer readers. Internal to the soap area.

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

#include <memory>
#include <string_view>
#include <vector>

namespace pos::soapxml {

// A parsed answer together with the buffer pugixml parsed in place.
struct Document
{
    QByteArray buffer;
    pugi::xml_document doc;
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

// An element without child elements (it may hold text).
bool isLeaf(const pugi::xml_node &element);
// Every element of the document, in document order (walked without recursion).
std::vector<pugi::xml_node> elements(const pugi::xml_document &doc);
// The child elements of an element, in order.
std::vector<pugi::xml_node> childElements(const pugi::xml_node &element);
// All descendant text and CDATA of a node, concatenated in document order.
QByteArray innerText(const pugi::xml_node &node);
void appendInnerText(const pugi::xml_node &node, QByteArray &out);

// The text without the ASCII white space at its start.
std::string_view skipLeadingSpace(std::string_view text);
// Trimmed text decoded from UTF-8.
QString trimmedText(const QByteArray &utf8);
bool isBlank(const QByteArray &utf8);
// True when the text, trimmed, starts with "<" or "&lt;".
bool looksLikeXml(std::string_view text);
// True when the text, after its leading white space, starts with "&lt;".
bool isEscapedPayload(std::string_view text);

inline std::string_view view(const QByteArray &bytes)
{
    return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

} // namespace pos::soapxml
