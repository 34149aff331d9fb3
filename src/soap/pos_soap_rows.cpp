/*
 * Extracts keyed rows from a back-office answer, however deeply it wraps them. read() and
 * readInPlace() first check the depth and send escaped payloads to readEscaped, which wraps them
 * in a root element so the parser decodes them. Otherwise they note whether the raw text mentions
 * a fault or an XML_ payload, parse it, and pass the tree to readDocument. readDocument throws on
 * a fault, reads the payload one level deeper, and then walks the elements. An element whose leaf
 * children include a key column becomes a row, and a result leaf whose text looks like XML is read
 * in place one level deeper.
 */
#include "soap/pos_soap_rows.h"

#include "locale/pos_text.h"
#include "soap/internal/soap_xml.h"
#include "soap/pos_error.h"

#include <array>

namespace pos {

namespace {

using namespace soapxml;

// The top answer is depth 0, so the answer and up to 8 nested levels are read, and a ninth level
// throws before it is parsed.
constexpr int maxDepth = 8;

bool isKeyColumn(std::string_view name)
{
    // The match is exact and case-sensitive. An element becomes a row only when at least one of
    // its column children has one of these names.
    static constexpr std::array<std::string_view, 4> keys{"Referencia", "Talao", "Tipo_Documento", "Numero_Documento"};
    for (std::string_view key : keys) {
        if (name == key) {
            return true;
        }
    }
    return false;
}

bool isColumn(const Element &child)
{
    // XML_ leaves are excluded because readDocument reads them as payloads, not as columns.
    return child.leaf && !hasPrefix(child.name, "XML_");
}

// A result element that may hold the rows as XML. Payload elements are read on their own.
bool isCarrier(std::string_view name)
{
    // For example "ListResult", "string" and "return" qualify, while "XML_Result" does not.
    return (hasSuffix(name, "Result") || name == "string" || name == "return") && !hasPrefix(name, "XML_");
}

// What a text mentions, looked at before the parser overwrites it.
struct Mentions
{
    // The word checks on the raw text gate the full-tree fault search and the payload lookup, so
    // answers that mention neither skip both.
    explicit Mentions(std::string_view text)
        : fault(mentions(text, "Fault"))
        , payload(mentions(text, "XML_"))
    {}
    bool fault;
    bool payload;
};

void read(QByteArray text, int depth, PosSoapRows &out);
void readInPlace(std::span<char> text, int depth, PosSoapRows &out);

void readEscaped(std::string_view text, int depth, PosSoapRows &out)
{
    QByteArray wrapped;
    // The 7 extra bytes are the "<r>" and "</r>" added around the text.
    wrapped.reserve(static_cast<qsizetype>(text.size()) + 7);
    wrapped.append("<r>").append(text.data(), static_cast<qsizetype>(text.size())).append("</r>");
    const auto document = parse(std::move(wrapped));
    // The usual payload decodes to one text, read where it lies; mixed content is assembled.
    const pugi::xml_node root = document->doc.document_element();
    if (const std::optional<std::span<char>> sole = soleText(root)) {
        readInPlace(*sole, depth + 1, out);
        return;
    }
    // Both branches go one level deeper, so an escaped payload costs a level against maxDepth.
    read(innerText(root), depth + 1, out);
}

void readDocument(const pugi::xml_document &doc, Mentions mentioned, int depth, PosSoapRows &out)
{
    // The fault test comes first, so an answer holding a fault yields no rows even when it also
    // holds keyed elements. The text of the whole document decides between the two messages.
    if (mentioned.fault && anyElement(doc, [](const pugi::xml_node &node) { return localName(node) == "Fault"; })) {
        if (innerText(doc).contains("POS_SESSION_EXPIRED")) {
            throw PosError(uiText("sessionEndedSignInAgain"));
        }
        throw PosError(uiText("serverReturnedSoapError"));
    }

    // Rows from the payload are appended before the rows of this document's own elements.
    if (mentioned.payload) {
        if (auto payload = xmlPayload(doc)) {
            read(std::move(*payload), depth + 1, out);
        }
    }

    RowBuilder rows;
    std::vector<Element> pool;
    walkElements(
        doc, pool,
        [&](const Element &, std::span<const Element> children) {
            bool keyed = false;
            for (const Element &child : children) {
                if (isColumn(child) && isKeyColumn(child.name)) {
                    keyed = true;
                    break;
                }
            }
            if (!keyed) {
                return;
            }
            // The builder is sized for all children, although only the column children are added.
            rows.begin(static_cast<qsizetype>(children.size()));
            for (const Element &child : children) {
                if (isColumn(child)) {
                    rows.add(child.name, textOf(child, rows.scratch()));
                }
            }
            out.append(rows.finish());
        },
        [&](const Element &leaf) {
            if (!isCarrier(leaf.name)) {
                return;
            }
            const std::string_view inner = textOf(leaf, rows.scratch());
            if (looksLikeXml(inner)) {
                // Nothing reads this text again: it is parsed where it lies.
                rows.forgetTexts();
                // Rows found inside a carrier are appended while the walk is running, so they land
                // between the rows of the elements around it.
                readInPlace(writableText(inner), depth + 1, out);
            }
        });
}

void read(QByteArray text, int depth, PosSoapRows &out)
{
    if (depth > maxDepth) {
        throw PosError(uiText("soapAnswerTooDeep"));
    }
    if (isEscapedPayload(view(text))) {
        readEscaped(view(text), depth, out);
        return;
    }
    // The mentions are taken before parse() is given the buffer.
    const Mentions mentioned(view(text));
    const auto document = parse(std::move(text));
    readDocument(document->doc, mentioned, depth, out);
}

// As read(), for a text of the calling level's document, parsed where it lies.
void readInPlace(std::span<char> text, int depth, PosSoapRows &out)
{
    if (depth > maxDepth) {
        throw PosError(uiText("soapAnswerTooDeep"));
    }
    const std::string_view original(text.data(), text.size());
    if (isEscapedPayload(original)) {
        readEscaped(original, depth, out);
        return;
    }
    const Mentions mentioned(original);
    const auto document = parseInPlace(text);
    readDocument(document->doc, mentioned, depth, out);
}

} // namespace

PosSoapRows readPosSoapRows(const QString &text)
{
    PosSoapRows rows;
    // The top level is depth 0, and the text is converted to UTF-8 once before parsing.
    read(utf8(text), 0, rows);
    return rows;
}

} // namespace pos
