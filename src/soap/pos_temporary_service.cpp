/*
 * Sends the POS.Entry operation on a table's temporary document (Insert, Read or Commit) and
 * accepts only an answer that confirms that very request. request() draws a request id, normalises
 * the table, builds the compact Mob envelope, posts it with at most one retry, and passes the body
 * to parseResponse with the same id and table. inspect() walks the body and every nested payload
 * or XML-looking leaf, refusing on any Fault. It copies each PosEntry into a FoundEntry, and
 * parseResponse demands exactly one entry across all levels, whose echoed fields and lines must
 * match.
 */
#include "soap/pos_temporary_service.h"

#include "locale/pos_text.h"
#include "soap/internal/soap_xml.h"
#include "soap/pos_error.h"
#include "soap/pos_service.h"
#include "soap/soap_envelope.h"
#include "soap/soap_settings.h"

#include <QRegularExpression>

#include <stdexcept>
#include <vector>

namespace pos {

namespace {

using namespace soapxml;

// The body is depth 0, so depth 7 throws before any parsing.
constexpr int depthLimit = 6;

QString toQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Element children of a node, in document order.
std::vector<pugi::xml_node> childElements(const pugi::xml_node &node)
{
    // Only element nodes are kept, so text, comments and processing instructions are skipped, and
    // a node with text alone counts as a leaf.
    std::vector<pugi::xml_node> children;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) {
            children.push_back(child);
        }
    }
    return children;
}

bool isLeaf(const pugi::xml_node &node)
{
    return childElements(node).empty();
}

// Every element below a node, in document order (walked without recursion).
std::vector<pugi::xml_node> allElements(const pugi::xml_node &root)
{
    // An explicit stack keeps deep answers off the call stack. Pushing children in reverse makes
    // the first child pop first, so the list is in document order. The document node itself is not
    // an element and is not listed.
    std::vector<pugi::xml_node> all;
    std::vector<pugi::xml_node> stack{root};
    while (!stack.empty()) {
        const pugi::xml_node node = stack.back();
        stack.pop_back();
        const std::vector<pugi::xml_node> children = childElements(node);
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            stack.push_back(*it);
        }
        if (node.type() == pugi::node_element) {
            all.push_back(node);
        }
    }
    return all;
}

// A PosEntry element copied out of its document: the direct leaf children and the Lines list.
struct FoundEntry
{
    // Keyed by local name, with the first occurrence of a repeated name kept.
    QMap<QString, QString> fields;
    // Tells an entry without a Lines element apart from one whose Lines list is empty.
    // parseResponse rejects the first and accepts the second with no lines.
    bool hasLines = false;
    // Inside a Line a repeated field name replaces the earlier text, because QMap::insert
    // overwrites. Several Lines elements add their lines to one list.
    QList<QMap<QString, QString>> lines;
};

FoundEntry copyEntry(const pugi::xml_node &entry)
{
    FoundEntry found;
    for (const pugi::xml_node &child : childElements(entry)) {
        const QString name = toQString(localName(child));
        if (name == u"Lines") {
            found.hasLines = true;
            for (const pugi::xml_node &line : childElements(child)) {
                if (localName(line) != "Line") {
                    continue;
                }
                QMap<QString, QString> map;
                for (const pugi::xml_node &field : childElements(line)) {
                    map.insert(toQString(localName(field)), trimmedText(innerText(field)));
                }
                found.lines.append(map);
            }
        } else if (!found.fields.contains(name)) {
            found.fields.insert(name, trimmedText(innerText(child)));
        }
    }
    return found;
}

// With strict set, text that fails to parse throws; without it, that text is skipped. The body,
// escaped payloads and joined XML_ payloads are strict, while leaf texts that merely look like XML
// are lenient.
void inspect(QByteArray text, int depth, bool strict, QList<FoundEntry> &out)
{
    if (depth > depthLimit) {
        throw PosError(uiText("entryAnswerTooDeep"));
    }
    if (isEscapedPayload(view(text))) {
        QByteArray wrapped;
        wrapped.reserve(text.size() + 7);
        wrapped.append("<r>").append(text).append("</r>");
        const auto document = strict ? parse(std::move(wrapped)) : tryParse(std::move(wrapped));
        if (document) {
            // The decoded text is always inspected strictly, even when the wrapper was parsed
            // leniently.
            inspect(innerText(document->doc.document_element()), depth + 1, true, out);
        }
        return;
    }
    const auto document = strict ? parse(std::move(text)) : tryParse(std::move(text));
    if (!document) {
        return;
    }
    const std::vector<pugi::xml_node> all = allElements(document->doc);
    // The fault check covers the whole tree before any entry is taken, so a fault at any level
    // refuses the answer even if it also holds a PosEntry.
    for (const pugi::xml_node &element : all) {
        if (localName(element) == "Fault") {
            throw PosError(uiText("entryRefused"));
        }
    }
    // Entries of this level are appended before those of nested levels.
    for (const pugi::xml_node &element : all) {
        if (localName(element) == "PosEntry") {
            out.append(copyEntry(element));
        }
    }
    QByteArray payload;
    // The texts of all XML_ leaves are joined into one buffer and read as one document, so
    // together they must be well-formed, or the strict parse throws.
    for (const pugi::xml_node &element : all) {
        if (hasPrefix(localName(element), "XML_") && isLeaf(element)) {
            appendInnerText(element, payload);
        }
    }
    if (!isBlank(payload)) {
        inspect(std::move(payload), depth + 1, true, out);
    }
    for (const pugi::xml_node &element : all) {
        if (hasPrefix(localName(element), "XML_") || !isLeaf(element)) {
            continue;
        }
        // Trimmed so that leading whitespace does not hide an opening "<".
        QByteArray inner = innerText(element).trimmed();
        if (looksLikeXml(view(inner))) {
            // A leaf that merely starts with "<" (a description such as "<50cl>") is plain text.
            inspect(std::move(inner), depth + 1, false, out);
        }
    }
}

QString quantityText(int quantity)
{
    // Example: 3 gives "3.000", and a removal, sent with 0, gives "0.000".
    return QString::number(quantity) + QStringLiteral(".000");
}

} // namespace

QString PosTemporaryService::normalizeTable(const QString &table)
{
    // One to six ASCII digits after trimming; an empty value, a sign or a seventh digit throws.
    // Example: " 007 " becomes "7". Six digits always fit in an int.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,6}$"));
    const QString trimmed = table.trimmed();
    if (!digits.match(trimmed).hasMatch()) {
        throw PosError(uiText("positionTooLong"));
    }
    return QString::number(trimmed.toInt());
}

QString PosTemporaryService::buildEnvelope(const GlobalData &session, const QString &comId, const EntryRequest &request)
{
    const bool insert = request.operation == u"Insert";
    // The operation names are matched case-sensitively. A misuse throws std::invalid_argument, not
    // PosError.
    if (!insert && request.operation != u"Read" && request.operation != u"Commit") {
        throw std::invalid_argument("operation");
    }
    // Read and Commit always send command I, an empty reference, quantity "1.000", and price and
    // discount "0", whatever the request holds.
    QString command = QStringLiteral("I");
    QString reference;
    QString price = QStringLiteral("0");
    QString discount = QStringLiteral("0");
    int quantity = 1;
    if (insert) {
        command = request.command;
        if (command != u"I" && command != u"E" && command != u"R") {
            throw std::invalid_argument("command");
        }
        quantity = command == u"R" ? 0 : request.quantity;
        if (command != u"R" && (quantity < 1 || quantity > 999999)) {
            throw std::invalid_argument("quantity");
        }
        reference = request.reference.trimmed();
        price = request.price;
        discount = request.discount;
    }
    // The fields are written in this order. The table is taken as given, and request() has already
    // normalised it. RequestId repeats the id carried in the envelope's header.
    const QList<SoapField> fields{
        {QStringLiteral("Query"), request.operation},
        {QStringLiteral("Empresa"), session.empresa},
        {QStringLiteral("User"), session.utilizador},
        {QStringLiteral("Table"), request.table},
        {QStringLiteral("Command"), command},
        {QStringLiteral("Reference"), reference},
        {QStringLiteral("Quantity"), quantityText(quantity)},
        {QStringLiteral("Price"), price},
        {QStringLiteral("Discount"), discount},
        {QStringLiteral("Position"), request.position},
        {QStringLiteral("RequestId"), comId},
    };
    return SoapEnvelope::compactMob(session.sessao, comId, QStringLiteral("POS.Entry"), fields,
                                    SoapSettings::namespaceUri(), ValueEscaping::TextNode);
}

PosTemporaryResult PosTemporaryService::parseResponse(const QString &body, const QString &comId, const QString &table,
                                                      const QString &operation)
{
    // Also the case when both attempts gave no answer, since request() passes an empty text then.
    if (body.trimmed().isEmpty()) {
        throw PosError(uiText("entryNotConfirmed"));
    }
    QList<FoundEntry> entries;
    inspect(body.toUtf8(), 0, true, entries);
    // Zero entries and several entries, counted over all nested levels, are both refused.
    if (entries.size() != 1) {
        throw PosError(uiText("entryContractNotConfirmed"));
    }
    const FoundEntry &entry = entries.constFirst();
    // A missing field yields an empty text, which then fails its comparison.
    const auto field = [&entry](const char *name) { return entry.fields.value(QString::fromLatin1(name)); };
    // Every comparison is exact. The ComId must equal this request's id, so an answer that belongs
    // to another request is refused.
    if (field("Entry_Contract") != u"1" || field("Status") != u"OK" || field("ComId") != comId ||
        field("Entry_Operation") != operation || field("Table") != table) {
        throw PosError(uiText("entryConfirmationMismatch"));
    }
    if (!entry.hasLines) {
        throw PosError(uiText("entryWithoutLines"));
    }
    // copyEntry has already trimmed these texts, so a text made only of spaces counts as empty
    // here.
    for (const QMap<QString, QString> &line : entry.lines) {
        if (line.value(QStringLiteral("Referencia")).isEmpty() ||
            line.value(QStringLiteral("Numero_Linha_Documento")).isEmpty()) {
            throw PosError(uiText("entryInvalidLine"));
        }
    }
    return PosTemporaryResult{operation, entry.lines};
}

QCoro::Task<std::optional<QString>> PosTemporaryService::postWithSingleRetry(QString envelope, Post post)
{
    // The retry happens only when no answer came back. A body that parseResponse later refuses is
    // not retried, and both attempts send the same envelope, hence the same request id.
    std::optional<QString> first = co_await post(envelope);
    if (first) {
        co_return first;
    }
    co_return co_await post(envelope);
}

QCoro::Task<PosTemporaryResult> PosTemporaryService::request(GlobalData session, EntryRequest entry,
                                                             std::chrono::milliseconds timeout)
{
    // The id is drawn before anything else, because the envelope carries it and parseResponse
    // checks it in the answer.
    const QString comId = PosService::newComId(session);
    // The normalised table is stored back, so the envelope and the check in parseResponse both use
    // it. An invalid table throws before anything is sent.
    entry.table = normalizeTable(entry.table);
    const QString envelope = buildEnvelope(session, comId, entry);
    const QString ns = SoapSettings::namespaceUri();
    const std::optional<QString> endpoint = PosService::apiOverride(session);
    // Built before the co_await: GCC 12 mishandles temporaries in a co_await's arguments.
    Post post = [ns, endpoint, timeout](QString text) {
        return SharedFunctions::soapPost(ns + QStringLiteral("Mob"), std::move(text), endpoint, true, timeout);
    };
    const std::optional<QString> body = co_await postWithSingleRetry(envelope, std::move(post));
    // An absent answer becomes an empty text, which parseResponse refuses as unconfirmed.
    co_return parseResponse(body.value_or(QString()), comId, entry.table, entry.operation);
}

QCoro::Task<PosTemporaryResult> PosTemporaryService::insertTemporary(GlobalData session, QString command, QString table,
                                                                     QString position, int quantity, QString reference,
                                                                     QString price, QString discount,
                                                                     std::chrono::milliseconds timeout)
{
    // Command, quantity and reference are checked in buildEnvelope, not here.
    EntryRequest entry;
    entry.operation = QStringLiteral("Insert");
    entry.command = std::move(command);
    entry.table = std::move(table);
    entry.position = std::move(position);
    entry.quantity = quantity;
    entry.reference = std::move(reference);
    entry.price = std::move(price);
    entry.discount = std::move(discount);
    co_return co_await request(std::move(session), std::move(entry), timeout);
}

QCoro::Task<PosTemporaryResult> PosTemporaryService::readTemporary(GlobalData session, QString table, QString position)
{
    // Command, quantity, reference, price and discount keep their defaults, which buildEnvelope
    // ignores for Read.
    EntryRequest entry;
    entry.operation = QStringLiteral("Read");
    entry.table = std::move(table);
    entry.position = std::move(position);
    co_return co_await request(std::move(session), std::move(entry), SharedFunctions::defaultTimeout);
}

QCoro::Task<PosTemporaryResult> PosTemporaryService::commitTemporary(GlobalData session, QString table,
                                                                     QString position)
{
    // As for Read, only the table and position carry over from the caller, and the default
    // time-out applies.
    EntryRequest entry;
    entry.operation = QStringLiteral("Commit");
    entry.table = std::move(table);
    entry.position = std::move(position);
    co_return co_await request(std::move(session), std::move(entry), SharedFunctions::defaultTimeout);
}

} // namespace pos
