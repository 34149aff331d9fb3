#pragma once

// pugixml helpers of the document readers. Internal to the documents area.

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

#include <functional>
#include <memory>

namespace pos::documentxml {

struct Document
{
    QByteArray buffer;
    pugi::xml_document doc;
};

// Parses text as XML. Only the five predefined entities and character references are decoded; a DOCTYPE
// is skipped unread, so no DTD is processed and no other entity is expanded. Nothing when the text is not
// well-formed; `error` then holds pugixml's description and offset.
std::unique_ptr<Document> parse(const QString &text, QString *error = nullptr, qint64 *offset = nullptr);

// A document or a payload nested inside one (depth > 0): blank text, or text nested deeper than
// maxDepth, gives nothing; text that is not XML throws PosXmlParseError at depth 0 and gives nothing
// below it.
std::unique_ptr<Document> parseNested(const QString &text, int depth, int maxDepth);

// Every element, in document order, walked without recursion.
void forEachElement(const pugi::xml_document &doc, const std::function<void(const pugi::xml_node &)> &visit);
// The element's name without its namespace prefix.
QString localName(const pugi::xml_node &element);
bool hasChildElements(const pugi::xml_node &element);
// All text below the element, concatenated in document order and trimmed.
QString innerText(const pugi::xml_node &element);
// Text that, after its leading blanks, starts with "<" and holds a ">": an XML document sent as text.
bool looksLikeNestedXml(const QString &text);

} // namespace pos::documentxml
