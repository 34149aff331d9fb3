#pragma once

#include <QString>

namespace pos {

// The back office's answer to ReadDocumentEmailPayload: the company's SMTP account, the document's XML and
// the texts of the message. The password is kept only in this record, for the one sending it came with.
struct PosDocumentEmailPayload
{
    QString smtpHost;
    int smtpPort = 587;
    QString smtpUser;
    QString smtpPassword;
    QString fromEmail;
    bool smtpSecure = false;
    QString smtpSecurity;
    QString documentXml;
    QString documentType;
    QString documentSeries;
    QString documentNumber;
    QString documentLabel;
    QString companyName;

    // The first payload row of the answer, checked. Throws PosError with the back office's Error/Erro text,
    // when the answer holds no row, or when the host, user, password, sender or XML is missing.
    static PosDocumentEmailPayload fromSoapResponse(const QString &text);

    // TLS from the first byte ("SSL" with the secure flag); otherwise STARTTLS on a plain connection.
    bool implicitTls() const;
    // The label, or type, series and number; then " - " and the company name.
    QString subject() const;
    // The label (or the subject) reduced to letters, digits, "_" and "-", plus ".xml".
    QString xmlFileName() const;

    // Runs of characters outside [a-zA-Z0-9_-] become "_", runs of "_" one, and one "_" goes from each end.
    static QString safeName(const QString &text);
};

} // namespace pos
