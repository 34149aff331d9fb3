#include "soap_xml.h"

#include "pos_error.h"

namespace pos::soapxml {

namespace {

constexpr unsigned parseOptions = (pugi::parse_default | pugi::parse_ws_pcdata) & ~pugi::parse_doctype &
                                  ~pugi::parse_pi & ~pugi::parse_comments & ~pugi::parse_declaration;

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::unique_ptr<Document> load(QByteArray utf8, pugi::xml_parse_result &result)
{
    auto document = std::make_unique<Document>();
    document->buffer = std::move(utf8);
    document->buffer.detach();
    // An empty QByteArray has no writable storage of its own; pugixml is handed an empty range then.
    char *data = document->buffer.isEmpty() ? nullptr : document->buffer.data();
    result = document->doc.load_buffer_inplace(data, static_cast<size_t>(document->buffer.size()), parseOptions,
                                               pugi::encoding_utf8);
    return document;
}

} // namespace

std::unique_ptr<Document> parse(QByteArray utf8)
{
    pugi::xml_parse_result result;
    auto document = load(std::move(utf8), result);
    if (!result) {
        throw PosXmlParseError(QString::fromUtf8(result.description()), static_cast<qint64>(result.offset));
    }
    return document;
}

std::unique_ptr<Document> tryParse(QByteArray utf8)
{
    pugi::xml_parse_result result;
    auto document = load(std::move(utf8), result);
    return result ? std::move(document) : nullptr;
}

std::string_view localName(const pugi::xml_node &element)
{
    const std::string_view name(element.name());
    const size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool hasPrefix(std::string_view name, std::string_view prefix)
{
    return name.substr(0, prefix.size()) == prefix;
}

bool hasSuffix(std::string_view name, std::string_view suffix)
{
    return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

bool isLeaf(const pugi::xml_node &element)
{
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) {
            return false;
        }
    }
    return true;
}

std::vector<pugi::xml_node> elements(const pugi::xml_document &doc)
{
    std::vector<pugi::xml_node> out;
    pugi::xml_node node = doc.first_child();
    while (node) {
        if (node.type() == pugi::node_element) {
            out.push_back(node);
            if (node.first_child()) {
                node = node.first_child();
                continue;
            }
        }
        while (node && !node.next_sibling()) {
            node = node.parent();
            if (node == doc) {
                return out;
            }
        }
        if (node) {
            node = node.next_sibling();
        }
    }
    return out;
}

std::vector<pugi::xml_node> childElements(const pugi::xml_node &element)
{
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) {
            out.push_back(child);
        }
    }
    return out;
}

void appendInnerText(const pugi::xml_node &root, QByteArray &out)
{
    pugi::xml_node node = root.first_child();
    while (node) {
        const pugi::xml_node_type type = node.type();
        if (type == pugi::node_pcdata || type == pugi::node_cdata) {
            out.append(node.value());
        } else if (type == pugi::node_element && node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling()) {
            node = node.parent();
            if (node == root) {
                return;
            }
        }
        if (node) {
            node = node.next_sibling();
        }
    }
}

QByteArray innerText(const pugi::xml_node &node)
{
    // The common column holds one text node: hand it over without walking.
    const pugi::xml_node first = node.first_child();
    if (first && !first.next_sibling() && (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata)) {
        return QByteArray(first.value());
    }
    QByteArray out;
    appendInnerText(node, out);
    return out;
}

std::string_view skipLeadingSpace(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && isAsciiSpace(text[i])) {
        ++i;
    }
    return text.substr(i);
}

QString trimmedText(const QByteArray &utf8)
{
    return QString::fromUtf8(utf8).trimmed();
}

bool isBlank(const QByteArray &utf8)
{
    for (char c : utf8) {
        if (!isAsciiSpace(c)) {
            return trimmedText(utf8).isEmpty();
        }
    }
    return true;
}

bool looksLikeXml(std::string_view text)
{
    const std::string_view rest = skipLeadingSpace(text);
    return hasPrefix(rest, "<") || hasPrefix(rest, "&lt;");
}

bool isEscapedPayload(std::string_view text)
{
    return hasPrefix(skipLeadingSpace(text), "&lt;");
}

} // namespace pos::soapxml
