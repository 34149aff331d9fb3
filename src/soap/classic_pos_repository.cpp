/*
 * Reads row tables out of classic POS answers and checks Mob confirmations. readTables and
 * readTablesInPlace parse one level and send escaped payloads through readEscapedTables. They hand
 * each document to readTableDocument, which throws on Fault, recurses into the XML_ payload and
 * into leaves holding XML, and turns each Table or Empresa element with leaf children into a row.
 * Rows from every level go to one PosSoapRows in the order the walks reach them. requireNoFault
 * checks a confirmation, and read posts a compact Mob request and returns its body when it is not
 * blank.
 */
#include "soap/classic_pos_repository.h"

#include "locale/pos_text.h"
#include "soap/internal/soap_xml.h"
#include "soap/pos_error.h"
#include "soap/pos_service.h"
#include "soap/shared_functions.h"
#include "soap/soap_envelope.h"
#include "soap/soap_settings.h"

#include <algorithm>

namespace pos {

namespace {

using namespace soapxml;

// Depths 0 to 5 are read. At depth 6 a level is dropped silently, with no error.
constexpr int depthLimit = 6;

enum class OnMalformed { Fail, Skip };

// A Table or Empresa element needs at least one leaf child to become a row.
bool hasLeafChild(std::span<const Element> children)
{
    for (const Element &child : children) {
        if (child.leaf) {
            return true;
        }
    }
    return false;
}

// An element with an XML_ child is a wrapper, not a row; its payload is read through xmlPayload
// instead.
bool hasPayloadChild(std::span<const Element> children)
{
    for (const Element &child : children) {
        if (hasPrefix(child.name, "XML_")) {
            return true;
        }
    }
    return false;
}

void readTables(QByteArray text, int depth, OnMalformed onMalformed, PosSoapRows &out);
void readTablesInPlace(std::span<char> text, int depth, OnMalformed onMalformed, PosSoapRows &out);

void readEscapedTables(std::string_view text, int depth, OnMalformed onMalformed, PosSoapRows &out)
{
    QByteArray wrapped;
    wrapped.reserve(static_cast<qsizetype>(text.size()) + 7);
    // The wrapper adds 7 bytes and turns the escaped text into one element whose decoded content
    // is the next level.
    wrapped.append("<r>").append(text.data(), static_cast<qsizetype>(text.size())).append("</r>");
    const auto document = onMalformed == OnMalformed::Fail ? parse(std::move(wrapped)) : tryParse(std::move(wrapped));
    if (!document) {
        return;
    }
    // The usual payload decodes to one text, read where it lies; mixed content is assembled.
    const pugi::xml_node root = document->doc.document_element();
    if (const std::optional<std::span<char>> sole = soleText(root)) {
        readTablesInPlace(*sole, depth + 1, onMalformed, out);
        return;
    }
    readTables(innerText(root), depth + 1, onMalformed, out);
}

void readTableDocument(const pugi::xml_document &doc, bool mentionsFault, bool mentionsPayload, int depth,
                       PosSoapRows &out)
{
    // mentionsFault was taken from the raw text before parsing. Without the bytes "Fault", the
    // Fault walk is skipped.
    if (mentionsFault && anyElement(doc, [](const pugi::xml_node &node) { return localName(node) == "Fault"; })) {
        throw PosError(uiText("soapServerError"));
    }

    // Rows from the XML_ payload are appended before this document's own rows.
    if (mentionsPayload) {
        if (auto payload = xmlPayload(doc)) {
            readTables(std::move(*payload), depth + 1, OnMalformed::Fail, out);
        }
    }

    RowBuilder rows;
    std::vector<Element> pool;
    walkElements(
        doc, pool,
        [&](const Element &element, std::span<const Element> children) {
            const std::string_view name = element.name;
            // Only elements whose local name is exactly Table or Empresa qualify. Each of their
            // children becomes a name/text pair of one row, and the builder is sized to the child
            // count.
            if ((name != "Table" && name != "Empresa") || !hasLeafChild(children) || hasPayloadChild(children)) {
                return;
            }
            rows.begin(static_cast<qsizetype>(children.size()));
            for (const Element &child : children) {
                rows.add(child.name, textOf(child, rows.scratch()));
            }
            out.append(rows.finish());
        },
        [&](const Element &leaf) {
            // XML_ leaves are skipped because xmlPayload has already read them, and leaves that
            // mayHoldXml rejects stay plain text.
            if (hasPrefix(leaf.name, "XML_") || !mayHoldXml(leaf, rows.scratch())) {
                return;
            }
            const std::string_view inner = textOf(leaf, rows.scratch());
            if (looksLikeXml(inner)) {
                // A result element is meant to hold XML, so a malformed one is an error; any other
                // leaf whose text merely starts with "<" (an article called "<50cl>") is plain text.
                // Nothing reads this text again: it is parsed where it lies.
                rows.forgetTexts();
                readTablesInPlace(writableText(inner), depth + 1,
                                  isResultCarrier(leaf.name) ? OnMalformed::Fail : OnMalformed::Skip, out);
            }
        });
}

void readTables(QByteArray text, int depth, OnMalformed onMalformed, PosSoapRows &out)
{
    // Checked before any parsing, so a too-deep payload costs nothing.
    if (depth >= depthLimit) {
        return;
    }
    if (isEscapedPayload(view(text))) {
        readEscapedTables(view(text), depth, onMalformed, out);
        return;
    }
    // Both names are looked for before parsing consumes the buffer. If either is absent,
    // readTableDocument skips the matching walk.
    const bool fault = mentions(view(text), "Fault");
    const bool payload = mentions(view(text), "XML_");
    const auto document = onMalformed == OnMalformed::Fail ? parse(std::move(text)) : tryParse(std::move(text));
    if (document) {
        readTableDocument(document->doc, fault, payload, depth, out);
    }
}

// As readTables(), for a text of the calling level's document, parsed where it lies.
void readTablesInPlace(std::span<char> text, int depth, OnMalformed onMalformed, PosSoapRows &out)
{
    if (depth >= depthLimit) {
        return;
    }
    const std::string_view original(text.data(), text.size());
    if (isEscapedPayload(original)) {
        readEscapedTables(original, depth, onMalformed, out);
        return;
    }
    // The names looked for are read before the parser overwrites the text.
    const bool fault = mentions(original, "Fault");
    const bool payload = mentions(original, "XML_");
    const auto document = onMalformed == OnMalformed::Fail ? parseInPlace(text) : tryParseInPlace(text);
    if (document) {
        readTableDocument(document->doc, fault, payload, depth, out);
    }
}

} // namespace

PosSoapRows ClassicPosRepository::rows(const QString &text)
{
    PosSoapRows out;
    // Starts at depth 0 in Fail mode: a malformed answer fails, while malformed non-result leaves
    // inside it are skipped.
    readTables(utf8(text), 0, OnMalformed::Fail, out);
    return out;
}

void ClassicPosRepository::requireNoFault(const std::optional<QString> &text)
{
    // A missing answer and an answer made only of whitespace both count as unconfirmed.
    if (!text || std::all_of(text->cbegin(), text->cend(), [](QChar c) { return c.isSpace(); })) {
        throw PosError(uiText("mobNotConfirmed"));
    }
    QByteArray answer = utf8(*text);
    // Most confirmations name neither element; then a well-formed answer is all there is to check.
    const bool fault = mentions(view(answer), "Fault");
    const bool status = mentions(view(answer), "Status");
    // A malformed answer fails here even when it names neither Fault nor Status.
    const auto document = parse(std::move(answer));
    if (fault && anyElement(document->doc, [](const pugi::xml_node &node) { return localName(node) == "Fault"; })) {
        throw PosError(uiText("mobError"));
    }
    // Without the bytes "Status", a well-formed answer with no Fault is accepted.
    if (!status) {
        return;
    }
    std::string scratch;
    // The callback returns false, so every Status element is checked. After trimming and
    // uppercasing, "error", "Erro" or "fail" throws; any other value, including an empty one,
    // passes.
    anyElement(document->doc, [&scratch](const pugi::xml_node &node) {
        if (localName(node) != "Status") {
            return false;
        }
        const QString value = trimmedText(textView(node, scratch)).toUpper();
        if (value == u"ERROR" || value == u"ERRO" || value == u"FAIL") {
            throw PosError(uiText("mobRefused"));
        }
        return false;
    });
}

QCoro::Task<QString> ClassicPosRepository::read(GlobalData session, QString action, QList<SoapField> fields)
{
    const QString ns = SoapSettings::namespaceUri();
    // Each request gets a new communication id from the session. It is posted with the SOAP action
    // namespace + "Mob" to the endpoint PosService::apiOverride gives for the session, using the
    // default timeout.
    const QString text = SoapEnvelope::compactMob(session.sessao, PosService::newComId(session), action, fields, ns);
    const std::optional<QString> body = co_await SharedFunctions::soapPost(
        ns + QStringLiteral("Mob"), text, PosService::apiOverride(session), true, SharedFunctions::defaultTimeout);
    // A missing or blank body throws. Otherwise the body is returned as received, without
    // trimming.
    if (!body || body->trimmed().isEmpty()) {
        throw PosError(uiText("noSoapAnswer"));
    }
    co_return *body;
}

} // namespace pos
