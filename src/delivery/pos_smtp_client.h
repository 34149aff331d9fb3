#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

#include <QCoro/QCoroTask>

namespace pos {

// An SMTP account for one sending. The password lives only in this value and its copies for that sending.
struct PosSmtpAccount
{
    QString host;
    int port = 587;
    QString user;
    QString password;
    // TLS from the first byte; otherwise the session starts plain and must be upgraded with STARTTLS.
    bool implicitTls = false;
    // A certificate authority trusted besides the system's (empty for none).
    QString extraCaFile;
};

struct PosMailAttachment
{
    QString fileName;
    QByteArray contentType;
    QByteArray bytes;
};

struct PosMailMessage
{
    QString fromName;
    QString fromAddress;
    QString to;
    QString subject;
    QString textBody;
    QString htmlBody;
    QList<PosMailAttachment> attachments;
};

// Hands a message to an SMTP server with libcurl: TLS always (implicit or STARTTLS, never authentication in
// the clear), certificates verified, a plain-text and an HTML body, attachments from memory, and the Date
// and Message-ID headers that curl does not add.
class PosSmtpClient
{
public:
    // Runs the exchange on a worker thread; completes when the server has accepted the message and throws
    // PosError with the operator's message otherwise.
    static QCoro::Task<void> send(PosSmtpAccount account, PosMailMessage message);

    // Why an exchange failed: a text key with its parameters, turned into the operator's message on the
    // interface thread.
    struct Failure
    {
        const char *key;
        QVariantMap params;

        QString message() const;
    };

    // The same exchange on the calling thread (any thread): nothing on success, else why it failed.
    static std::optional<Failure> sendBlocking(const PosSmtpAccount &account, const PosMailMessage &message);

    // A header value as RFC 2047 encoded words when it is not plain printable ASCII; line breaks and other
    // control characters never reach a header.
    static QByteArray headerText(const QString &text);
};

} // namespace pos
