/*
 * Parses back-office answers with pugixml in place and gives the readers cheap access to them.
 * parse and tryParse move the UTF-8 text into a Document whose buffer the parsed tree points into,
 * so the Document must outlive every node, name and text view taken from it. elements flattens the
 * tree in one non-recursive walk into an index-linked list of ElementInfo. textOf, textView and
 * innerText then return element text either as views into the buffer or assembled in a scratch
 * string or a new byte array. The other helpers trim, test and join those texts, and xmlPayload
 * collects the texts of XML_ leaves.
 */
#include "soap_xml.h"

#include "pos_error.h"

#include <algorithm>

namespace pos::soapxml {

namespace {

// Default parsing plus text nodes made only of white space, minus DOCTYPE, processing
// instructions, comments and the XML declaration, so none of those become nodes and the tree walks
// below only meet element, PCDATA and CDATA children.
constexpr unsigned parseOptions = (pugi::parse_default | pugi::parse_ws_pcdata) & ~pugi::parse_doctype &
                                  ~pugi::parse_pi & ~pugi::parse_comments & ~pugi::parse_declaration;

// Only the six ASCII white-space bytes. Every byte of a multi-byte UTF-8 sequence is at least 0x80
// and never matches, so trimming by these never splits a character.
bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::unique_ptr<Document> load(QByteArray utf8, pugi::xml_parse_result &result)
{
    auto document = std::make_unique<Document>();
    document->buffer = std::move(utf8);
    // Detaching gives the Document its own copy of the bytes: load_buffer_inplace writes decoded
    // text and terminators into them, which must not show through any other QByteArray sharing the
    // data.
    document->buffer.detach();
    const char *text = document->buffer.constData();
    // Counted before parsing, because in-place parsing rewrites the buffer. For example
    // "<a><b/></a>" has 3, so elements reserves 3 / 2 + 1 = 2 entries for its two elements.
    document->markupCount = static_cast<size_t>(std::count(text, text + document->buffer.size(), '<'));
    // An empty QByteArray has no writable storage of its own; pugixml is handed an empty range then.
    char *data = document->buffer.isEmpty() ? nullptr : document->buffer.data();
    // The tree keeps pointers into buffer for names and values, which is why buffer and doc live
    // together in one heap-allocated Document and the buffer is not touched afterwards.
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
        // The error carries pugixml's description and the byte offset at which parsing stopped.
        throw PosXmlParseError(QString::fromUtf8(result.description()), static_cast<qint64>(result.offset));
    }
    return document;
}

std::unique_ptr<Document> tryParse(QByteArray utf8)
{
    pugi::xml_parse_result result;
    auto document = load(std::move(utf8), result);
    // A failed parse still builds a Document; here it is dropped and nullptr is returned instead.
    return result ? std::move(document) : nullptr;
}

std::string_view localName(const pugi::xml_node &element)
{
    // Cut at the last colon, so "a:b:c" gives "c" and a name without a colon is returned whole.
    // The view points into the document buffer.
    const std::string_view name(element.name());
    const size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool hasPrefix(std::string_view name, std::string_view prefix)
{
    // substr clamps to the name's length, so a name shorter than the prefix compares unequal
    // rather than throwing.
    return name.substr(0, prefix.size()) == prefix;
}

bool hasSuffix(std::string_view name, std::string_view suffix)
{
    return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

std::vector<ElementInfo> elements(const Document &document)
{
    // Iterative pre-order walk. Stepping into a first child makes its element current, and
    // climbing past a last sibling moves current to its parent's index. Each element is appended
    // before its children, so a parent's index is always smaller than its children's.
    const pugi::xml_document &doc = document.doc;
    std::vector<ElementInfo> out;
    // Most elements take a start and an end tag; growing from there is rare.
    out.reserve(document.markupCount / 2 + 1);
    int current = -1; // the element whose content is being walked
    pugi::xml_node node = doc.first_child();
    while (node) {
        const pugi::xml_node_type type = node.type();
        if (type == pugi::node_element) {
            const int index = static_cast<int>(out.size());
            ElementInfo info;
            info.node = node;
            info.name = localName(node);
            info.parent = current;
            out.push_back(info);
            // Linking a new child clears the parent's leaf flag and sets hasOtherContent, so
            // textOf rebuilds the parent's text. The previous last child gets nextSibling, so
            // children form a chain starting at firstChild.
            if (current >= 0) {
                ElementInfo &parent = out[static_cast<size_t>(current)];
                parent.leaf = false;
                parent.hasOtherContent = true;
                if (parent.lastChild >= 0) {
                    out[static_cast<size_t>(parent.lastChild)].nextSibling = index;
                } else {
                    parent.firstChild = index;
                }
                parent.lastChild = index;
            }
            // Only an element with children becomes current. An empty element such as <b/> stays a
            // leaf with an empty text.
            const pugi::xml_node first = node.first_child();
            if (first) {
                current = index;
                node = first;
                continue;
            }
        } else if (current >= 0 && (type == pugi::node_pcdata || type == pugi::node_cdata)) {
            // The first text node is kept as a view and a second one marks mixed content. Example:
            // for <a>x<b/>y</a>, a stores "x", then b and "y" set hasOtherContent, so textOf walks
            // and gives "xy".
            ElementInfo &owner = out[static_cast<size_t>(current)];
            if (owner.textNodes++ == 0) {
                owner.text = node.value();
            } else {
                owner.hasOtherContent = true;
            }
        }
        // Climb until a node with a next sibling is found; reaching the document node ends the
        // walk. Each step up leaves the content of the current element, so current moves to its
        // parent in step with node.
        while (node && !node.next_sibling()) {
            node = node.parent();
            if (node == doc) {
                return out;
            }
            current = current >= 0 ? out[static_cast<size_t>(current)].parent : -1;
        }
        if (node) {
            node = node.next_sibling();
        }
    }
    return out;
}

std::string_view textOf(const ElementInfo &element, std::string &scratch)
{
    // The stored view is only used when the element holds at most one text node and no child
    // element. Otherwise the text is rebuilt in scratch, replacing what scratch held.
    return element.hasOtherContent ? textView(element.node, scratch) : element.text;
}

void appendInnerText(const pugi::xml_node &root, QByteArray &out)
{
    // Same non-recursive descent as elements, bounded by root: climbing back to root ends it, so
    // siblings of root are never visited. Empty child elements add nothing.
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

std::string_view textView(const pugi::xml_node &node, std::string &scratch)
{
    // With no children the result is an empty view, and with one text child it is a view into the
    // document. Anything else clears scratch and joins all descendant text, so an earlier view
    // into scratch becomes invalid.
    const pugi::xml_node first = node.first_child();
    if (!first) {
        return {};
    }
    if (!first.next_sibling() && (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata)) {
        return first.value();
    }
    scratch.clear();
    pugi::xml_node current = first;
    while (current) {
        const pugi::xml_node_type type = current.type();
        if (type == pugi::node_pcdata || type == pugi::node_cdata) {
            scratch.append(current.value());
        } else if (type == pugi::node_element && current.first_child()) {
            current = current.first_child();
            continue;
        }
        while (current && !current.next_sibling()) {
            current = current.parent();
            if (current == node) {
                return scratch;
            }
        }
        if (current) {
            current = current.next_sibling();
        }
    }
    return scratch;
}

QString trimmedText(std::string_view utf8)
{
    // ASCII white space is trimmed on the bytes so that only the rest is decoded. For example "
    // ab \n" decodes just "ab".
    size_t begin = 0;
    size_t end = utf8.size();
    while (begin < end && isAsciiSpace(utf8[begin])) {
        ++begin;
    }
    while (end > begin && isAsciiSpace(utf8[end - 1])) {
        --end;
    }
    QString text = QString::fromUtf8(utf8.data() + begin, static_cast<qsizetype>(end - begin));
    // Other white space (no-break space, line separators) is rare; QString knows all of it.
    if (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace())) {
        // Any Unicode white space left at either end is removed by QString::trimmed, called on an
        // rvalue so it can reuse the storage.
        return std::move(text).trimmed();
    }
    return text;
}

const QString &NameCache::operator()(std::string_view name)
{
    // The first lookup of a name decodes it and stores it under a key that views the document;
    // later lookups return a reference to the same QString. References stay valid while the cache
    // lives, because unordered_map keeps its elements in place when it rehashes.
    auto it = m_names.find(name);
    if (it == m_names.end()) {
        it = m_names.emplace(name, QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))).first;
    }
    return it->second;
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
    return trimmedText(view(utf8));
}

bool isBlank(const QByteArray &utf8)
{
    // Text made only of ASCII white space returns true without decoding. On the first other byte
    // the whole text is decoded and trimmed, so text made only of Unicode white space also counts
    // as blank.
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
    // Accepts raw markup and markup escaped once as text; for example "  &lt;Table&gt;" counts.
    return hasPrefix(rest, "<") || hasPrefix(rest, "&lt;");
}

bool isEscapedPayload(std::string_view text)
{
    return hasPrefix(skipLeadingSpace(text), "&lt;");
}

std::optional<QByteArray> xmlPayload(const std::vector<ElementInfo> &elements, std::string &scratch)
{
    QByteArray payload;
    bool found = false;
    // Every leaf whose local name starts with XML_ contributes, in list order, joined without a
    // separator. A payload split over several such elements comes back whole, and one that exists
    // but is blank gives nullopt just like no such element.
    for (const ElementInfo &info : elements) {
        if (info.leaf && hasPrefix(info.name, "XML_")) {
            found = true;
            const std::string_view text = textOf(info, scratch);
            payload.append(text.data(), static_cast<qsizetype>(text.size()));
        }
    }
    if (!found || isBlank(payload)) {
        return std::nullopt;
    }
    return payload;
}

} // namespace pos::soapxml
