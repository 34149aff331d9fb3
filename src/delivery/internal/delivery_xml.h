#pragma once

#include <QString>

#include <pugixml.hpp>

namespace pos::delivery_xml {

// Parses the text; false when it is not well-formed XML.
bool parse(pugi::xml_document &document, const QString &text);
// The element's name without its namespace prefix.
QString localName(const pugi::xml_node &element);
// All text beneath the element, concatenated in document order.
QString innerText(const pugi::xml_node &element);
bool hasChildElements(const pugi::xml_node &element);

} // namespace pos::delivery_xml
