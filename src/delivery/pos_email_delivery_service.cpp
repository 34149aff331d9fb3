/*
 * Sends one document by e-mail. sendInvoice checks the document's internal id, asks the back
 * office for the payload, reads it with PosDocumentEmailPayload::fromSoapResponse, builds the SMTP
 * account and the message, then hands both to PosSmtpClient::send. composeMessage writes
 * plain-text and HTML bodies in Portuguese with the maker's two-line signature and attaches the
 * PDF and the document XML. Every failure surfaces as PosError.
 */
#include "delivery/pos_email_delivery_service.h"

#include "config/pos_settings.h"
#include "delivery/pos_email_operations.h"
#include "documents/pos_document_reference.h"
#include "locale/pos_text.h"
#include "soap/pos_error.h"

namespace pos {

namespace {

// The maker's signature under every message: its web host and messaging handle, settings of the build.
QStringList signatureLines()
{
    // composeMessage reads these lines by index 0 and 1, so the list must keep two entries.
    return {QStringLiteral("power by ") + QStringLiteral(QUENDA_MAKER_WEB_HOST),
            QStringLiteral("whats: ") + QStringLiteral(QUENDA_MAKER_MESSAGING_HANDLE)};
}

} // namespace

QString PosEmailDeliveryService::escapeHtml(const QString &text)
{
    QString result = text;
    // "&" goes first; done later, it would turn the "&" of "&lt;" into "&amp;lt;".
    result.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    result.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    result.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    result.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    result.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    return result;
}

PosSmtpAccount PosEmailDeliveryService::accountOf(const PosDocumentEmailPayload &payload)
{
    PosSmtpAccount account;
    account.host = payload.smtpHost;
    account.port = payload.smtpPort;
    account.user = payload.smtpUser;
    account.password = payload.smtpPassword;
    account.implicitTls = payload.implicitTls();
    // Not part of the payload: the terminal's own setting, applied to every sending.
    account.extraCaFile = PosSettings::extraCaFile();
    return account;
}

PosMailMessage PosEmailDeliveryService::composeMessage(const PosDocumentEmailPayload &payload,
                                                       const QByteArray &pdfBytes, const QString &pdfFileName,
                                                       const QString &to)
{
    // The message goes to the customer in the issuer's name: Portuguese, like the document itself.
    const QString issuer =
        payload.companyName.trimmed().isEmpty() ? QStringLiteral("a empresa emissora") : payload.companyName;
    const QStringList signature = signatureLines();
    PosMailMessage message;
    // A blank company name reaches the client as a blank display name, which then writes the bare
    // address.
    message.fromName = payload.companyName;
    message.fromAddress = payload.fromEmail;
    // Trimmed here but not validated; the SMTP client rejects an invalid recipient as
    // invalidEmail.
    message.to = to.trimmed();
    message.subject = payload.subject();
    // The label goes into the plain text unchanged, while the HTML body escapes both it and the
    // issuer.
    message.textBody = QStringLiteral("Segue em anexo o documento ") + payload.documentLabel +
                       QStringLiteral(" emitido por ") + issuer +
                       QStringLiteral(".\n\nEste envio é efetuado por conta da empresa emissora.\n\n") +
                       signature.join(QLatin1Char('\n')) + QStringLiteral("\n");
    message.htmlBody = QStringLiteral("<p>Segue em anexo o documento ") + escapeHtml(payload.documentLabel) +
                       QStringLiteral(" emitido por ") + escapeHtml(issuer) +
                       QStringLiteral(".</p>\n<p>Este envio é efetuado por conta da empresa emissora.</p>\n<p>\n") +
                       escapeHtml(signature.at(0)) + QStringLiteral("<br>\n") + escapeHtml(signature.at(1)) +
                       QStringLiteral("\n</p>\n");
    // The XML attachment's name comes from the label or subject, while the PDF name is used as
    // given.
    message.attachments = {
        {pdfFileName, QByteArrayLiteral("application/pdf"), pdfBytes},
        {payload.xmlFileName(), QByteArrayLiteral("application/xml"), payload.documentXml.toUtf8()},
    };
    return message;
}

QCoro::Task<void> PosEmailDeliveryService::sendInvoice(GlobalData session, PosInvoice invoice, QString languageCode,
                                                       QByteArray pdfBytes, QString pdfFileName, QString to)
{
    // An invoice without a numeric internal id fails before any request goes out.
    const std::optional<QString> id = PosDocumentReference::normalizeInternalId(invoice.internalId);
    if (!id) {
        throw PosError(uiText("emailDocumentIdMissing"));
    }
    const std::optional<QString> answer =
        co_await PosEmailOperations::getDocumentEmailPayload(std::move(session), *id, std::move(languageCode));
    // An absent answer and a blank one are treated alike.
    if (!answer || answer->trimmed().isEmpty()) {
        throw PosError(uiText("emailPayloadAbsent"));
    }
    PosDocumentEmailPayload payload = PosDocumentEmailPayload::fromSoapResponse(*answer);
    PosSmtpAccount account = accountOf(payload);
    PosMailMessage message = composeMessage(payload, pdfBytes, pdfFileName, to);
    payload.smtpPassword.clear(); // from here on only the account holds it, for this one sending
    // Account and message are moved into the client, whose PosError on an SMTP failure propagates
    // from this task.
    co_await PosSmtpClient::send(std::move(account), std::move(message));
}

} // namespace pos
