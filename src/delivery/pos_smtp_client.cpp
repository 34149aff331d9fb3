/*
 * Sends one mail message over SMTP with libcurl. send runs sendBlocking on a thread-pool thread
 * and turns its Failure into PosError. sendBlocking checks host, port and addresses, configures a
 * curl handle for TLS with verified certificates, builds the headers and a MIME tree (text and
 * HTML alternative, then each attachment in base64) and maps the curl result to a UI text key.
 * Easy owns the curl objects of one sending and frees them when it goes out of scope, while
 * headerText and mailbox encode names and subjects for headers.
 */
#include "delivery/pos_smtp_client.h"

#include "delivery/pos_email_addresses.h"
#include "locale/pos_text.h"
#include "soap/pos_error.h"

#include <QDateTime>
#include <QFile>
#include <QFuture>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace pos {

namespace {

void initCurl()
{
    static std::once_flag once;
    // curl_global_init is not thread safe and sendBlocking runs on pool threads, so call_once
    // makes the first sending do it and any concurrent one wait.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QString withoutControls(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        // Control characters, line breaks included, become spaces and simplified then collapses
        // and trims white space, so no header text can start a new header line.
        result.append(c.category() == QChar::Other_Control ? QLatin1Char(' ') : c);
    }
    return result.simplified();
}

// A host name, an IPv4 address or a bracketed IPv6 address: nothing else may shape the URL.
bool isPlainHost(const QString &host)
{
    // Letters, digits, dots and hyphens, or brackets around hex digits, colons and dots; "/", "@",
    // spaces or ":" outside brackets fail, so "host:25" is rejected.
    static const QRegularExpression name(
        QStringLiteral("^(?:[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?|\\[[0-9A-Fa-f:.]+\\])$"));
    return name.match(host).hasMatch();
}

QByteArray mailbox(const QString &name, const QString &address)
{
    const QString clean = withoutControls(name);
    if (clean.isEmpty()) {
        // A blank name leaves just "<address>".
        return "<" + address.toUtf8() + ">";
    }
    QByteArray phrase = PosSmtpClient::headerText(clean);
    // Encoded words go out bare, since they may not stand inside a quoted string.
    if (!phrase.startsWith("=?")) {
        // A quoted string, so that commas, colons and the like stay part of the name.
        phrase.replace('\\', "\\\\").replace('"', "\\\"");
        phrase = '"' + phrase + '"';
    }
    return phrase + " <" + address.toUtf8() + ">";
}

QByteArray messageId(const QString &fromAddress)
{
    // Without "@", lastIndexOf gives -1 and mid(0) takes the whole address; sendBlocking only
    // calls this after validating the sender.
    const QString domain = fromAddress.mid(fromAddress.lastIndexOf(QLatin1Char('@')) + 1);
    QByteArray random(12, Qt::Uninitialized);
    // 12 bytes fill three 32-bit words; toHex makes them 24 hex digits after the millisecond
    // timestamp.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
    return "<" + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + "." + random.toHex() + "@" +
           domain.toUtf8() + ">";
}

struct Easy
{
    // curl_easy_init may return null; sendBlocking checks curl before using it.
    CURL *curl = curl_easy_init();
    curl_mime *mime = nullptr;
    curl_slist *recipients = nullptr;
    curl_slist *headers = nullptr;
    curl_slist *alternativeHeaders = nullptr;
    ~Easy()
    {
        curl_slist_free_all(recipients);
        curl_slist_free_all(headers);
        curl_slist_free_all(alternativeHeaders);
        // The handle is cleaned up last, after the lists and the MIME tree built on it.
        curl_mime_free(mime);
        curl_easy_cleanup(curl);
    }
};

void addTextPart(curl_mime *mime, const QString &text, const char *type)
{
    const QByteArray utf8 = text.toUtf8();
    curl_mimepart *part = curl_mime_addpart(mime);
    curl_mime_data(part, utf8.constData(), static_cast<size_t>(utf8.size()));
    curl_mime_type(part, type);
    // Quoted-printable keeps the UTF-8 bodies in printable ASCII lines.
    curl_mime_encoder(part, "quoted-printable");
}

} // namespace

QByteArray PosSmtpClient::headerText(const QString &text)
{
    const QString clean = withoutControls(text);
    bool plain = true;
    for (const QChar c : clean) {
        // After withoutControls only characters above printable ASCII can clear plain here.
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) {
            plain = false;
            break;
        }
    }
    // Plain text holding "=?" is encoded too, so a reader cannot take it for an encoded word.
    if (plain && !clean.contains(QLatin1String("=?"))) {
        return clean.toLatin1();
    }
    // Encoded words of at most 45 bytes of UTF-8 each, never splitting a character.
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < clean.size(); ++i) {
        // A surrogate pair is taken as one character so its four UTF-8 bytes stay in one word; a
        // lone high surrogate at the end is taken alone.
        const qsizetype length = clean.at(i).isHighSurrogate() && i + 1 < clean.size() ? 2 : 1;
        const QByteArray character = clean.mid(i, length).toUtf8();
        i += length - 1;
        // 45 bytes of UTF-8 become 60 Base64 characters, plus 12 for "=?UTF-8?B?" and "?=", 72 per
        // word.
        if (chunk.size() + character.size() > 45) {
            words.append(chunk);
            chunk.clear();
        }
        chunk += character;
    }
    if (!chunk.isEmpty()) {
        words.append(chunk);
    }
    QByteArray result;
    for (const QByteArray &word : std::as_const(words)) {
        if (!result.isEmpty()) {
            result += ' ';
        }
        result += "=?UTF-8?B?" + word.toBase64() + "?=";
    }
    return result;
}

std::optional<PosSmtpClient::Failure> PosSmtpClient::sendBlocking(const PosSmtpAccount &account, const PosMailMessage &message)
{
    const QString server = account.host + QLatin1Char(':') + QString::number(account.port);
    // Checked before any curl call, because the host goes straight into the URL.
    if (!isPlainHost(account.host) || account.port <= 0 || account.port > 65535) {
        // The server text passes through withoutControls because it comes from the payload and is
        // shown in a UI message.
        return Failure{"smtpConnectFailed", {{QStringLiteral("server"), withoutControls(server)}}};
    }
    // isValidEmailAddress trims, so padded addresses pass; they are trimmed again wherever they
    // are written.
    if (!isValidEmailAddress(message.fromAddress)) {
        return Failure{"senderEmailMissing", {}};
    }
    if (!isValidEmailAddress(message.to)) {
        return Failure{"invalidEmail", {}};
    }
    initCurl();
    Easy easy;
    if (!easy.curl) {
        return Failure{"smtpSendFailed", {{QStringLiteral("error"), QStringLiteral("curl")}}};
    }
    CURL *curl = easy.curl;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray url = (account.implicitTls ? QByteArrayLiteral("smtps://") : QByteArrayLiteral("smtp://")) +
                           account.host.toUtf8() + ':' + QByteArray::number(account.port);
    const QByteArray user = account.user.toUtf8();
    QByteArray password = account.password.toUtf8();
    const QByteArray from = "<" + message.fromAddress.trimmed().toUtf8() + ">";
    const QByteArray to = "<" + message.to.trimmed().toUtf8() + ">";
    const QByteArray caFile = QFile::encodeName(account.extraCaFile);

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    // Restricts this handle to the two SMTP schemes.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // TLS for the whole session: STARTTLS must succeed before anything else is said, or nothing is sent.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    // TLS 1.2 is the lowest version accepted.
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty()) {
        // The extra file replaces libcurl's default bundle, and CAPATH points at the system
        // certificate directory so the system's authorities are still trusted.
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
        curl_easy_setopt(curl, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    // Exactly one recipient; the list is freed by Easy.
    easy.recipients = curl_slist_append(nullptr, to.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, easy.recipients);
    // The handle runs on a worker thread, so libcurl must not use signals for its timeouts.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    // 15 seconds to connect and 120 seconds for the whole sending, attachments included.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
    // errorBuffer lives on this frame and is read after perform for the default failure.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);

    const QByteArray headerLines[] = {
        "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1(),
        "From: " + mailbox(message.fromName, message.fromAddress.trimmed()),
        "To: <" + message.to.trimmed().toUtf8() + ">",
        "Subject: " + headerText(message.subject),
        "Message-ID: " + messageId(message.fromAddress.trimmed()),
    };
    for (const QByteArray &line : headerLines) {
        easy.headers = curl_slist_append(easy.headers, line.constData());
    }
    // For SMTP, libcurl sends these lines as the message's top-level headers.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, easy.headers);

    // The top-level MIME holds the alternative part first, then one part per attachment in the
    // message's order.
    easy.mime = curl_mime_init(curl);
    curl_mime *alternative = curl_mime_init(curl);
    addTextPart(alternative, message.textBody, "text/plain; charset=utf-8");
    addTextPart(alternative, message.htmlBody, "text/html; charset=utf-8");
    curl_mimepart *bodies = curl_mime_addpart(easy.mime);
    curl_mime_subparts(bodies, alternative);
    curl_mime_type(bodies, "multipart/alternative");
    // Ownership flag 0 below leaves the list with Easy, which frees it.
    easy.alternativeHeaders = curl_slist_append(nullptr, "Content-Disposition: inline");
    curl_mime_headers(bodies, easy.alternativeHeaders, 0);
    for (const PosMailAttachment &attachment : message.attachments) {
        curl_mimepart *part = curl_mime_addpart(easy.mime);
        curl_mime_data(part, attachment.bytes.constData(), static_cast<size_t>(attachment.bytes.size()));
        curl_mime_type(part, attachment.contentType.constData());
        // Non-ASCII file names go out as encoded words.
        curl_mime_filename(part, headerText(attachment.fileName).constData());
        curl_mime_encoder(part, "base64");
    }
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, easy.mime);

    const CURLcode code = curl_easy_perform(curl);
    // This copy of the password is zeroed as soon as the transfer ends, on success and failure
    // alike.
    password.fill('\0');
    if (code == CURLE_OK) {
        return std::nullopt;
    }
    const QVariantMap where{{QStringLiteral("server"), server}};
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
        return Failure{"smtpConnectFailed", where};
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return Failure{"smtpCertificateRejected", where};
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
        return Failure{"smtpNoEncryption", where};
    case CURLE_LOGIN_DENIED:
        // A rejected login names no server.
        return Failure{"smtpLoginRejected", {}};
    default: {
        // The handle's own message is preferred; curl's generic text for the code is the fallback.
        const QString detail =
            errorBuffer[0] ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(curl_easy_strerror(code));
        return Failure{"smtpSendFailed", {{QStringLiteral("error"), detail.trimmed()}}};
    }
    }
}

QString PosSmtpClient::Failure::message() const
{
    return uiText(key, params);
}

QCoro::Task<void> PosSmtpClient::send(PosSmtpAccount account, PosMailMessage message)
{
    // The blocking transfer runs on Qt's global thread pool; the lambda owns the moved account and
    // message while it runs.
    QFuture<std::optional<Failure>> future = QtConcurrent::run(
        [account = std::move(account), message = std::move(message)] { return sendBlocking(account, message); });
    // The coroutine resumes when the worker finishes, leaving the caller's thread free meanwhile.
    const std::optional<Failure> failure = co_await future;
    if (failure) {
        throw PosError(failure->message());
    }
}

} // namespace pos
