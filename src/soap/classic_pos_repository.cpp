#include "classic_pos_repository.h"

#include "pos_error.h"
#include "pos_service.h"
#include "shared_functions.h"
#include "soap_envelope.h"
#include "soap_settings.h"
#include "soap_xml.h"

namespace pos {

namespace {

using namespace soapxml;

constexpr int depthLimit = 6;

enum class OnMalformed { Fail, Skip };

QString toQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool isResultCarrier(std::string_view name)
{
    return hasSuffix(name, "Result") || name == "string" || name == "return";
}

bool hasLeafChild(const pugi::xml_node &element)
{
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && isLeaf(child)) {
            return true;
        }
    }
    return false;
}

void readTables(QByteArray text, int depth, OnMalformed onMalformed, PosSoapRows &out);

std::unique_ptr<Document> parseOrSkip(QByteArray text, OnMalformed onMalformed)
{
    if (onMalformed == OnMalformed::Fail) {
        return parse(std::move(text));
    }
    return tryParse(std::move(text));
}

void readTables(QByteArray text, int depth, OnMalformed onMalformed, PosSoapRows &out)
{
    if (depth >= depthLimit) {
        return;
    }
    if (isEscapedPayload(view(text))) {
        QByteArray wrapped;
        wrapped.reserve(text.size() + 7);
        wrapped.append("<r>").append(text).append("</r>");
        const auto document = parseOrSkip(std::move(wrapped), onMalformed);
        if (document) {
            readTables(innerText(document->doc.document_element()), depth + 1, onMalformed, out);
        }
        return;
    }
    const auto document = parseOrSkip(std::move(text), onMalformed);
    if (!document) {
        return;
    }
    const std::vector<pugi::xml_node> all = elements(document->doc);

    for (const pugi::xml_node &element : all) {
        if (localName(element) == "Fault") {
            throw PosError(QStringLiteral("O servidor SOAP devolveu um erro."));
        }
    }

    QByteArray payload;
    bool hasPayload = false;
    for (const pugi::xml_node &element : all) {
        if (hasPrefix(localName(element), "XML_") && isLeaf(element)) {
            hasPayload = true;
            appendInnerText(element, payload);
        }
    }
    // An empty payload element carries no rows (rather than failing as text that is not XML).
    if (hasPayload && !isBlank(payload)) {
        readTables(std::move(payload), depth + 1, OnMalformed::Fail, out);
    }

    for (const pugi::xml_node &element : all) {
        const std::string_view name = localName(element);
        if (hasPrefix(name, "XML_")) {
            continue;
        }
        if ((name == "Table" || name == "Empresa") && hasLeafChild(element)) {
            PosSoapRow row;
            bool payloadColumn = false;
            for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
                if (child.type() != pugi::node_element) {
                    continue;
                }
                const std::string_view column = localName(child);
                payloadColumn = payloadColumn || hasPrefix(column, "XML_");
                row.set(toQString(column), trimmedText(innerText(child)));
            }
            if (!payloadColumn) {
                out.append(std::move(row));
            }
        }
        if (isLeaf(element)) {
            QByteArray inner = innerText(element).trimmed();
            if (looksLikeXml(view(inner))) {
                // A result element is meant to hold XML, so a malformed one is an error; any other
                // leaf whose text merely starts with "<" (an article called "<50cl>") is plain text.
                readTables(std::move(inner), depth + 1, isResultCarrier(name) ? OnMalformed::Fail : OnMalformed::Skip,
                           out);
            }
        }
    }
}

} // namespace

PosSoapRows ClassicPosRepository::rows(const QString &text)
{
    PosSoapRows out;
    readTables(text.toUtf8(), 0, OnMalformed::Fail, out);
    return out;
}

void ClassicPosRepository::requireNoFault(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty()) {
        throw PosError(QStringLiteral("Sem confirmação do Soap_Mob. Atualize o talão antes de repetir."));
    }
    const auto document = parse(text->toUtf8());
    const std::vector<pugi::xml_node> all = elements(document->doc);
    for (const pugi::xml_node &element : all) {
        if (localName(element) == "Fault") {
            throw PosError(QStringLiteral("O Soap_Mob devolveu um erro."));
        }
    }
    for (const pugi::xml_node &element : all) {
        if (localName(element) != "Status") {
            continue;
        }
        const QString status = trimmedText(innerText(element)).toUpper();
        if (status == u"ERROR" || status == u"ERRO" || status == u"FAIL") {
            throw PosError(QStringLiteral("O Soap_Mob recusou a operação."));
        }
    }
}

QCoro::Task<QString> ClassicPosRepository::read(GlobalData session, QString action, QList<SoapField> fields)
{
    const QString ns = SoapSettings::namespaceUri();
    const QString text = SoapEnvelope::compactMob(session.sessao, PosService::newComId(session), action, fields, ns);
    const std::optional<QString> body = co_await SharedFunctions::soapPost(
        ns + QStringLiteral("Mob"), text, PosService::apiOverride(session), true, SharedFunctions::defaultTimeout);
    if (!body || body->trimmed().isEmpty()) {
        throw PosError(QStringLiteral("Sem resposta do servidor SOAP."));
    }
    co_return *body;
}

} // namespace pos
