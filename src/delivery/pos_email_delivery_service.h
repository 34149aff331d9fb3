#pragma once

#include "config/global_data.h"
#include "delivery/pos_document_email_payload.h"
#include "delivery/pos_smtp_client.h"
#include "documents/pos_invoice.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

namespace pos {

// Sends a closed document to one address through the company's SMTP account, which the back office hands
// over for each sending together with the document's XML.
class PosEmailDeliveryService
{
public:
    // Completes when the SMTP server has accepted the message; throws PosError otherwise (a document without
    // a numeric internal id, an absent or failing payload answer, an SMTP failure).
    static QCoro::Task<void> sendInvoice(GlobalData session, PosInvoice invoice, QString languageCode,
                                         QByteArray pdfBytes, QString pdfFileName, QString to);

    // The message for a payload: sender, one recipient, subject, the two bodies and the PDF and XML
    // attachments in that order.
    static PosMailMessage composeMessage(const PosDocumentEmailPayload &payload, const QByteArray &pdfBytes,
                                         const QString &pdfFileName, const QString &to);
    // The payload's SMTP account: implicit TLS for "SSL" with the secure flag, STARTTLS otherwise; the
    // terminal's extra certificate authority is trusted besides the system's.
    static PosSmtpAccount accountOf(const PosDocumentEmailPayload &payload);

    // "&", "<", ">", '"' and "'" as entities, in that order.
    static QString escapeHtml(const QString &text);
};

} // namespace pos
