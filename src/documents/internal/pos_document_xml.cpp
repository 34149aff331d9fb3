/*
 * Wraps pugixml for the document readers. parse keeps the UTF-8 bytes and the pugi document
 * together in the returned Document, and parseNested adds the depth limit and the rule that only
 * the outermost text may throw. forEachElement and innerText share nextInOrder, a preorder step
 * bounded by a root, so they walk a subtree in document order without recursion however deep it
 * nests.
 */
#include "documents/internal/pos_document_xml.h"

#include "soap/pos_error.h"

namespace pos::documentxml {

namespace {

// Default options plus whitespace-only text nodes, with the doctype, processing instructions,
// comments and the XML declaration kept out of the tree, so the walkers meet only elements and
// text.
constexpr unsigned kParseOptions = (pugi::parse_default | pugi::parse_ws_pcdata) & ~pugi::parse_doctype &
                                   ~pugi::parse_pi & ~pugi::parse_comments & ~pugi::parse_declaration;

// The next node in document order below `root`, or an empty node at the end.
pugi::xml_node nextInOrder(pugi::xml_node node, const pugi::xml_node &root)
{
    // Descend first; otherwise climb until a node below root has a next sibling. Stopping at root
    // keeps the walk inside the subtree: the last text of an element handed to innerText ends the
    // walk instead of moving on to that element's sibling.
    if (node.first_child()) {
        return node.first_child();
    }
    while (node && node != root) {
        if (node.next_sibling()) {
            return node.next_sibling();
        }
        node = node.parent();
    }
    return {};
}

} // namespace

std::unique_ptr<Document> parse(const QString &text, QString *error, qint64 *offset)
{
    auto document = std::make_unique<Document>();
    document->buffer = text.toUtf8();
    const pugi::xml_parse_result result = document->doc.load_buffer(
        document->buffer.constData(), static_cast<size_t>(document->buffer.size()), kParseOptions, pugi::encoding_utf8);
    // error and offset are written only when given; offset counts bytes of the UTF-8 buffer, so
    // with non-ASCII text before the fault it is larger than the QString position.
    if (!result) {
        if (error) {
            *error = QString::fromUtf8(result.description());
        }
        if (offset) {
            *offset = static_cast<qint64>(result.offset);
        }
        return nullptr;
    }
    return document;
}

void forEachElement(const pugi::xml_document &doc, const std::function<void(const pugi::xml_node &)> &visit)
{
    // Bounded by doc itself, so every top-level node and all its descendants are visited; nodes
    // other than elements are stepped over.
    for (pugi::xml_node node = doc.first_child(); node; node = nextInOrder(node, doc)) {
        if (node.type() == pugi::node_element) {
            visit(node);
        }
    }
}

QString localName(const pugi::xml_node &element)
{
    // The last colon decides, so "soap:Body" gives "Body" and a name without a prefix comes back
    // unchanged.
    const QString name = QString::fromUtf8(element.name());
    const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
    return colon < 0 ? name : name.mid(colon + 1);
}

bool hasChildElements(const pugi::xml_node &element)
{
    // Only direct children count; an element holding just text or CDATA gives false.
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) {
            return true;
        }
    }
    return false;
}

QString innerText(const pugi::xml_node &element)
{
    QByteArray text;
    // Bounded by element, so text inside nested elements is gathered too: <a> x<b>y</b> </a>
    // collects " xy " and returns "xy". The bytes are joined before one UTF-8 decode.
    for (pugi::xml_node node = element.first_child(); node; node = nextInOrder(node, element)) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
            text += node.value();
        }
    }
    return QString::fromUtf8(text).trimmed();
}

bool looksLikeNestedXml(const QString &text)
{
    qsizetype first = 0;
    while (first < text.size() && text.at(first).isSpace()) {
        ++first;
    }
    // The search for ">" starts at the first non-blank "<", so it must come after it: "  <a>" is
    // true, "a<b>" and a lone "<" are false.
    return first < text.size() && text.at(first) == QLatin1Char('<') && text.indexOf(QLatin1Char('>'), first) > 0;
}

std::unique_ptr<Document> parseNested(const QString &text, int depth, int maxDepth)
{
    // Blank text and a depth beyond maxDepth give nullptr before any parse is tried.
    if (depth > maxDepth || text.trimmed().isEmpty()) {
        return nullptr;
    }
    QString error;
    qint64 offset = 0;
    auto document = parse(text, &error, &offset);
    // Only the outermost text must be XML; a nested payload that fails to parse gives nullptr
    // instead of throwing.
    if (!document && depth == 0) {
        throw PosXmlParseError(error, offset);
    }
    return document;
}

} // namespace pos::documentxml
