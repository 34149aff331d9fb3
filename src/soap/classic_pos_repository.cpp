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

bool isResultCarrier(std::string_view name)
{
    return hasSuffix(name, "Result") || name == "string" || name == "return";
}

bool hasLeafChild(const std::vector<ElementInfo> &all, const ElementInfo &element)
{
    for (int c = element.firstChild; c >= 0; c = all[static_cast<size_t>(c)].nextSibling) {
        if (all[static_cast<size_t>(c)].leaf) {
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
    const std::vector<ElementInfo> all = elements(*document);
    NameCache names;
    std::string scratch;

    for (const ElementInfo &info : all) {
        if (info.name == "Fault") {
            throw PosError(QStringLiteral("O servidor SOAP devolveu um erro."));
        }
    }

    if (auto payload = xmlPayload(all, scratch)) {
        readTables(std::move(*payload), depth + 1, OnMalformed::Fail, out);
    }

    for (const ElementInfo &info : all) {
        const std::string_view name = info.name;
        if (hasPrefix(name, "XML_")) {
            continue;
        }
        if ((name == "Table" || name == "Empresa") && hasLeafChild(all, info)) {
            PosSoapRow row;
            row.reserve(16);
            bool payloadColumn = false;
            for (int c = info.firstChild; c >= 0; c = all[static_cast<size_t>(c)].nextSibling) {
                const ElementInfo &child = all[static_cast<size_t>(c)];
                payloadColumn = payloadColumn || hasPrefix(child.name, "XML_");
                row.set(names(child.name), trimmedText(textOf(child, scratch)));
            }
            if (!payloadColumn) {
                out.append(std::move(row));
            }
        }
        if (info.leaf) {
            const std::string_view inner = textOf(info, scratch);
            if (looksLikeXml(inner)) {
                // A result element is meant to hold XML, so a malformed one is an error; any other
                // leaf whose text merely starts with "<" (an article called "<50cl>") is plain text.
                readTables(QByteArray(inner.data(), static_cast<qsizetype>(inner.size())).trimmed(), depth + 1,
                           isResultCarrier(name) ? OnMalformed::Fail : OnMalformed::Skip, out);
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
    const std::vector<ElementInfo> all = elements(*document);
    for (const ElementInfo &info : all) {
        if (info.name == "Fault") {
            throw PosError(QStringLiteral("O Soap_Mob devolveu um erro."));
        }
    }
    for (const ElementInfo &info : all) {
        if (info.name != "Status") {
            continue;
        }
        std::string scratch;
        const QString status = trimmedText(textOf(info, scratch)).toUpper();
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
