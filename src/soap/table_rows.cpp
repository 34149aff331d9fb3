/*
 * Extracts row maps from a lookup or entity answer with pugixml. readRows parses one text, walks
 * its elements in document order with an explicit stack, and turns each Table or Empresa element
 * that has child elements into a PosSoapRow, filtered by keep. Only when no row is found does it
 * look at the leaf elements, whose text may itself be an XML document, and read them one level
 * deeper. tableRows starts this at depth 0.
 */
#include "soap/table_rows.h"

#include <pugixml.hpp>

#include <string_view>

namespace pos {

namespace {

std::string_view localName(const pugi::xml_node &node)
{
    const std::string_view name = node.name();
    // Cut at the first colon: "x:Table" gives "Table".
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

void appendText(const pugi::xml_node &node, QByteArray &out)
{
    // Recursive. Collects all descendant text and CDATA in document order.
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            out.append(child.value());
        } else if (child.type() == pugi::node_element) {
            appendText(child, out);
        }
    }
}

QString trimmedText(const pugi::xml_node &node)
{
    QByteArray text;
    appendText(node, text);
    // After decoding, QString::trimmed removes Unicode white space at both ends.
    return QString::fromUtf8(text).trimmed();
}

bool hasChildElement(const pugi::xml_node &node)
{
    return static_cast<bool>(
        node.find_child([](const pugi::xml_node &child) { return child.type() == pugi::node_element; }));
}

PosSoapRows readRows(const QString &text, int depth, int maxDepth, const std::function<bool(const PosSoapRow &)> &keep)
{
    // Depth guard. For example maxDepth 2 reads the outer text at depth 0 and nested texts at
    // depths 1 and 2, then stops.
    if (depth > maxDepth || text.trimmed().isEmpty()) {
        return {};
    }
    const QByteArray utf8 = text.toUtf8();
    pugi::xml_document document;
    // parse_default decodes entities, so a leaf holding "&lt;Table&gt;..." yields text that starts
    // with "<" and can be parsed again below.
    if (!document.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8)) {
        return {};
    }
    PosSoapRows rows;
    QList<pugi::xml_node> leaves;
    // Every element in document order, without recursion.
    QList<pugi::xml_node> pending{document.document_element()};
    while (!pending.isEmpty()) {
        const pugi::xml_node node = pending.takeLast();
        if (!node) {
            continue;
        }
        const std::string_view name = localName(node);
        const bool children = hasChildElement(node);
        // A Table or Empresa element without child elements is collected as a leaf, not a row. A
        // row's children are still pushed afterwards, so a Table nested inside a Table also
        // becomes a row.
        if (children && (name == "Table" || name == "Empresa")) {
            PosSoapRow row;
            for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
                // Only direct child elements become columns; a child's own descendants contribute
                // their text to its value.
                if (child.type() == pugi::node_element) {
                    const std::string_view childName = localName(child);
                    row.set(QString::fromUtf8(childName.data(), qsizetype(childName.size())), trimmedText(child));
                }
            }
            if (!keep || keep(row)) {
                rows.append(row);
            }
        } else if (!children) {
            leaves.append(node);
        }
        // Children go on the stack last first, so the first child is taken next.
        for (pugi::xml_node child = node.last_child(); child; child = child.previous_sibling()) {
            if (child.type() == pugi::node_element) {
                pending.append(child);
            }
        }
    }
    // Nested documents are tried only when this level has no rows. Leaves are tried in document
    // order and the first that gives rows wins.
    if (!rows.isEmpty()) {
        return rows;
    }
    for (const pugi::xml_node &leaf : std::as_const(leaves)) {
        const QString inner = trimmedText(leaf);
        // Only text that, once trimmed, starts with "<" is parsed again.
        if (inner.startsWith(QLatin1Char('<'))) {
            PosSoapRows nested = readRows(inner, depth + 1, maxDepth, keep);
            if (!nested.isEmpty()) {
                return nested;
            }
        }
    }
    return {};
}

} // namespace

PosSoapRows tableRows(const QString &text, int maxDepth, const std::function<bool(const PosSoapRow &)> &keep)
{
    return readRows(text, 0, maxDepth, keep);
}

} // namespace pos
