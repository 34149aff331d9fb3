/*
 * Builds and posts the back-office requests of a ticket's close: clearing and adding payments,
 * putting the customer on the ticket, and the POS.Close itself. It also reads the replies. The
 * smaller requests go straight through PosService::postMob. closePOS first validates the fields,
 * then hands PosCloseAttemptStore four callables: one builds the envelope, one judges a reply, one
 * makes a request id and one posts. The store then decides whether the close goes out and with
 * which id. closeElements is shared with the partial close. closeFingerprint hashes the same
 * envelope text that closePOS's builder gives with empty id and token, so with the same seed it
 * equals the fingerprint send computes.
 */
#include "payment/pos_close_service.h"

#include "documents/pos_document_types.h"
#include "documents/pos_fiscal_parser.h"
#include "locale/pos_text.h"
#include "payment/customer_document_policy.h"
#include "payment/pos_close_attempt_store.h"
#include "soap/pos_error.h"
#include "soap/pos_service.h"
#include "soap/shared_functions.h"
#include "soap/soap_envelope.h"
#include "soap/soap_settings.h"
#include "workspace/pos_workspace_service.h"

#include <QRegularExpression>

namespace pos {

namespace {

XmlFragment element(const char *name, const QString &value)
{
    return XmlFragment::element(QString::fromLatin1(name), value);
}

QString mobAction()
{
    return SoapSettings::namespaceUri() + QStringLiteral("Mob");
}

// Plain case-sensitive substring test that stops at the first word found; callers lowercase the
// text first, and an empty list gives false.
bool containsAny(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *word : words) {
        if (text.contains(QLatin1String(word))) {
            return true;
        }
    }
    return false;
}


} // namespace

bool PosCloseFields::isCreditNote() const
{
    return PosDocumentTypes::creditNote(documentType);
}

QCoro::Task<std::optional<QString>> PosCloseService::clearTalaoPaymentsPOS(GlobalData session, QString ticket)
{
    // Clearing names only the ticket, which is also passed as the request's query.
    QList<XmlFragment> elements{element("Talao", ticket)};
    co_return co_await PosService::postMob(std::move(session), QStringLiteral("POS.Payment.Clear"),
                                           QStringLiteral("1.0"), ticket, std::move(elements));
}

QCoro::Task<std::optional<QString>> PosCloseService::addTalaoPaymentPOS(GlobalData session, PosInvoicePaymentPart part,
                                                                        QString ticket)
{
    QList<XmlFragment> elements{element("Talao", ticket), element("Payment_Type", part.methodCode),
                                element("Amount", part.amount), element("Method", part.methodName)};
    co_return co_await PosService::postMob(std::move(session), QStringLiteral("POS.Payment.Add"), QStringLiteral("1.0"),
                                           ticket, std::move(elements));
}

QCoro::Task<std::optional<QString>> PosCloseService::posVat(GlobalData session, QString entity, QString position,
                                                            QString positionCode, QString ticket, QString taxNumber)
{
    const QString table = PosWorkspaceService::formatMesa(position);
    // A blank or whitespace-only code becomes "00"; a non-blank code is sent untrimmed.
    const QString code = positionCode.trimmed().isEmpty() ? QStringLiteral("00") : positionCode;
    QList<XmlFragment> elements{element("Table", table), element("Position", code),
                                element("VatNumber", taxNumber.trimmed()), element("Entity", entity.trimmed())};
    // Unlike the payment requests, the ticket is trimmed here, and the call runs under vatTimeout.
    co_return co_await PosService::postMob(std::move(session), QStringLiteral("Pos.Vat"), QStringLiteral("2.0"),
                                           ticket.trimmed(), std::move(elements), vatTimeout);
}

void PosCloseService::checkClose(const PosCloseFields &fields)
{
    // The tax check comes first, so a credit note lacking both a tax number and its origin gets
    // TAX_ID_REQUIRED.
    if (!CustomerDocumentPolicy::canIssue(fields.documentType, fields.taxId)) {
        throw PosError(QStringLiteral("TAX_ID_REQUIRED"));
    }
    if (fields.isCreditNote()) {
        const bool knownOrigin = PosDocumentTypes::isCreditOrigin(fields.originType);
        // Whitespace-only series, number or reason count as missing.
        if (!knownOrigin || fields.originSeries.trimmed().isEmpty() || fields.originNumber.trimmed().isEmpty() ||
            fields.reason.trimmed().isEmpty()) {
            throw PosError(QStringLiteral("CREDIT_NOTE_REFERENCE_REQUIRED"));
        }
    }
}

QString PosCloseService::closeEnvelope(const GlobalData &session, const QString &comId, const PosCloseFields &fields)
{
    SoapEnvelope::Mob request;
    request.session = session.sessao;
    request.comId = comId;
    request.action = QStringLiteral("POS.Close");
    request.query = fields.ticket;
    // The ticket travels as the request's query; closeElements supplies the document fields.
    request.elements = closeElements(fields);
    return SoapEnvelope::mob(request, SoapSettings::namespaceUri());
}

QList<XmlFragment> PosCloseService::closeElements(const PosCloseFields &fields)
{
    QList<XmlFragment> elements{element("Doc_Type", fields.documentType),
                                element("Serie", fields.series),
                                element("Payment_Type", fields.paymentType),
                                element("Amount", fields.amount),
                                element("Contribuinte", fields.taxId),
                                element("Nome", fields.name),
                                element("Telefone", QString()),
                                element("Email", fields.email)};
    if (fields.isCreditNote()) {
        // Only the origin type is trimmed and upper-cased for the wire; series, number and reason
        // go as entered.
        elements << element("Original_Doc_Type", fields.originType.trimmed().toUpper())
                 << element("Serial", fields.originSeries) << element("Number", fields.originNumber)
                 << element("Raison", fields.reason);
    }
    return elements;
}

QCoro::Task<std::optional<QString>> PosCloseService::postClose(GlobalData session, QString envelope)
{
    std::optional<QString> endpoint = PosService::apiOverride(session);
    // The endpoint comes from the session's override through PosService::apiOverride; the close
    // uses SharedFunctions::closeTimeout rather than the default limit.
    co_return co_await SharedFunctions::soapPost(mobAction(), std::move(envelope), std::move(endpoint), true,
                                                 SharedFunctions::closeTimeout);
}

QString PosCloseService::closeFingerprint(const GlobalData &session, const PosCloseFields &fields, const QString &seed)
{
    GlobalData anonymous = session;
    // Clearing the token and passing an empty comId reproduce exactly the text the store
    // fingerprints in send.
    anonymous.sessao.clear();
    return PosCloseAttemptStore::fingerprint(closeEnvelope(anonymous, QString(), fields), seed);
}

QCoro::Task<QString> PosCloseService::closePOS(GlobalData session, PosCloseFields fields, QString fingerprintSeed)
{
    // Validation runs before the store is touched, so a refused close writes no record and sends
    // nothing.
    checkClose(fields);
    // The comId is ignored: a reply is kept only when soapOk holds and temErroFecho finds no
    // failure word.
    PosCloseAttemptStore::Acceptance accepted = [](const QString &reply, const QString &) {
        return soapOk(reply) && !temErroFecho(reply);
    };
    // The store calls this twice, with empty id and token for the fingerprint and with the
    // record's id and session.sessao for the request.
    PosCloseAttemptStore::BodyBuilder body = [session, fields](const QString &comId, const QString &sessionToken) {
        GlobalData sender = session;
        sender.sessao = sessionToken;
        return closeEnvelope(sender, comId, fields);
    };
    // Called by the store only when no record exists, so a retry keeps the first id.
    PosCloseAttemptStore::ComIdMaker comId = [session]() { return PosService::newComId(session); };
    PosCloseAttemptStore::Sender sender = [session](QString envelope) -> QCoro::Task<std::optional<QString>> {
        return postClose(session, std::move(envelope));
    };
    QString ticket = fields.ticket;
    co_return co_await PosCloseAttemptStore::send(std::move(accepted), std::move(body), std::move(fingerprintSeed),
                                                  std::move(session), std::move(comId), std::move(ticket),
                                                  std::move(sender));
}

bool PosCloseService::soapOk(const QString &reply)
{
    const QString text = reply.toLower();
    // Failure words are checked first, so "<Status>NOK</Status>" is false even though it contains
    // "ok".
    if (containsAny(text, {"nok", "fault", "error", "exception"})) {
        return false;
    }
    // Example: "<Status>OK</Status>" lowercases to contain ">ok<" and is true; the escaped forms
    // cover a reply nested as text.
    if (containsAny(text, {">ok<", "&gt;ok&lt;", "<mobresponse", "&lt;mobresponse"})) {
        return true;
    }
    static const QRegularExpression word(QStringLiteral("\\bok\\b"));
    // Last resort: "token ok" matches the whole word, while "token" alone does not.
    return word.match(text).hasMatch();
}

bool PosCloseService::temErroFecho(const QString &reply)
{
    // Wider than soapOk's list: "<status>ok</status><code>erro_x</code>" passes soapOk, since
    // "erro_x" holds no "error", but is caught here by "erro_".
    return containsAny(reply.toLower(), {"fault", "error", "erro_", "exception"});
}

QString PosCloseService::mensagemErroFecho(const QString &reply)
{
    const QString text = reply.toLower();
    // Specific codes are tested before the generic words; since "erro_" codes contain no "error",
    // a reply with only an unknown erro_ code falls through to closeConfirmFailed.
    if (text.contains(QLatin1String("erro_talao_contribuinte_obrigatorio"))) {
        return uiText("taxId") + QStringLiteral(": ") + uiText("required");
    }
    if (text.contains(QLatin1String("erro_nota_credito_referencia_obrigatoria"))) {
        return uiText("documentType") + QStringLiteral(", ") + uiText("series") + QStringLiteral(", ") +
               uiText("number") + QStringLiteral(", ") + uiText("reason") + QStringLiteral(": ") + uiText("required");
    }
    if (containsAny(text, {"erro_alterar_documento_erro_numeracao", "erro_talao_serie_nula"})) {
        return uiText("serverCloseNumberingError");
    }
    if (containsAny(text, {"fault", "error", "exception"})) {
        return uiText("serverCloseError");
    }
    return uiText("closeConfirmFailed");
}

} // namespace pos
