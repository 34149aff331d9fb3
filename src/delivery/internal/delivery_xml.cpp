/*
 * Helpers over pugixml for the delivery code: parse turns a QString into a document, and the other
 * three read element names, text and structure, ignoring namespace prefixes, comments and
 * processing instructions.
 */
#include "delivery/internal/delivery_xml.h"

#include <string>

namespace pos::delivery_xml {

bool parse(pugi::xml_document &document, const QString &text)
{
    // The text is handed over as UTF-8 with the encoding stated explicitly, so pugixml decodes it
    // as UTF-8 instead of detecting an encoding.
    const QByteArray utf8 = text.toUtf8();
    return document.load_buffer(utf8.constData(), static_cast<size_t>(utf8.size()), pugi::parse_default,
                                pugi::encoding_utf8);
}

QString localName(const pugi::xml_node &element)
{
    const std::string_view name = element.name();
    // Only what follows the last colon is kept: "soap:Body" gives "Body", and a name without a
    // colon is returned whole.
    const auto colon = name.rfind(':');
    const std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
    return QString::fromUtf8(local.data(), static_cast<qsizetype>(local.size()));
}

namespace {
void appendText(const pugi::xml_node &node, std::string &out)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        // Only text and CDATA add characters; comments and processing instructions are skipped and
        // child elements are descended into, so "<a>x<b>y</b>z</a>" gives "xyz".
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            out += child.value();
        } else if (child.type() == pugi::node_element) {
            appendText(child, out);
        }
    }
}
} // namespace

QString innerText(const pugi::xml_node &element)
{
    std::string text;
    appendText(element, text);
    return QString::fromStdString(text);
}

bool hasChildElements(const pugi::xml_node &element)
{
    // Only direct children count; an element holding only text gives false.
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) {
            return true;
        }
    }
    return false;
}

} // namespace pos::delivery_xml
