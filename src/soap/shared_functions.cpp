/*
 * Posts SOAP requests to the back office and reports how each one ended. soapPost resolves the
 * endpoint through normalizeApiUri or configuredApiUri, attaches the cached configuration from
 * tlsConfiguration, and sends the compactXml form of the envelope through a body that cannot be
 * read twice. It then turns the reply into a decoded body or nothing. Calls share process-wide
 * state: the atomic lastFailure record read by lastTransportFailure and worded by
 * transportFailureText, the exchange counters reported by exchangeTotals, and the mutex-guarded
 * TLS cache. Concurrent posts overwrite the same failure record, so it describes whichever call
 * stored last.
 */
#include "soap/shared_functions.h"

#include "config/config_service.h"
#include "config/pos_settings.h"
#include "locale/pos_text.h"
#include "soap/pos_error.h"
#include "soap/pos_network.h"
#include "soap/pos_session_navigation.h"

#include <QCoro/QCoroNetworkReply>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSslError>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <memory>

Q_LOGGING_CATEGORY(lcSoap, "pos.soap")

namespace pos {

namespace {

// Control characters would end or split the header line: such a value is never sent.
bool isSafeHeaderValue(const QString &value)
{
    // Each UTF-16 unit is checked, so a tab (0x09) or a CR/LF pair makes the value unusable just
    // as any other control character does.
    for (QChar c : value) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            return false;
        }
    }
    // An empty value is refused too, so soapPost sends nothing for an empty SOAPAction.
    return !value.isEmpty();
}

// The request body, readable once. Qt sends a request again on its own when a connection closes
// before any answer arrives; a body that cannot be rewound turns that silent repeat into a failure,
// so a request reaches the back office at most once per call (repeats are the caller's decision).
class OneShotBody : public QIODevice
{
public:
    OneShotBody(QByteArray data, QObject *parent)
        : QIODevice(parent)
        , m_data(std::move(data))
    {
        // Opened at construction so the network manager can start reading without opening it
        // itself.
        open(QIODevice::ReadOnly);
    }

    // Sequential with a failing reset means Qt cannot rewind the body; its own resend then ends
    // with ContentReSendError, which isHttpAnswer reports as a transport failure.
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    bool atEnd() const override { return m_position >= m_data.size() && QIODevice::atEnd(); }
    qint64 bytesAvailable() const override { return (m_data.size() - m_position) + QIODevice::bytesAvailable(); }

protected:
    // Hands out the bytes in order and returns -1 once all are consumed; a 10-byte body read with
    // maxSize 4 gives 4, 4, 2, then -1.
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, m_data.size() - m_position);
        if (n <= 0) {
            return m_position >= m_data.size() ? -1 : 0;
        }
        std::memcpy(data, m_data.constData() + m_position, static_cast<size_t>(n));
        m_position += n;
        return n;
    }
    // Writing is refused; the device is read-only.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_position = 0;
};

// An HTTP answer was received whole (whatever its status); anything else is a transport failure.
std::atomic<SharedFunctions::TransportFailure> lastFailure{SharedFunctions::TransportFailure::none};

// The refusal that tells the operator most: an authority not trusted first (nothing else about the
// certificate can be believed then), then its dates, then its host name.
SharedFunctions::TransportFailure tlsFailure(const QList<QSslError> &errors)
{
    using F = SharedFunctions::TransportFailure;
    // Starts from the generic tls kind at rank 0, so an empty list or a list of unranked errors
    // yields tls. A strictly larger weight is needed to replace the pick, so on a tie the first
    // error wins; [HostNameMismatch, CertificateExpired] gives tlsExpired.
    F found = F::tls;
    int rank = 0;
    for (const QSslError &error : errors) {
        F kind = F::tls;
        int weight = 0;
        switch (error.error()) {
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::CertificateUntrusted:
        case QSslError::CertificateRejected:
            kind = F::tlsUntrusted;
            weight = 3;
            break;
        case QSslError::CertificateExpired:
        case QSslError::CertificateNotYetValid:
            kind = F::tlsExpired;
            weight = 2;
            break;
        case QSslError::HostNameMismatch:
            kind = F::tlsHostMismatch;
            weight = 1;
            break;
        default:
            break;
        }
        if (weight > rank) {
            rank = weight;
            found = kind;
        }
    }
    return found;
}

// Qt reports HTTP error statuses as codes in the 201–299 and 401–499 ranges, so those replies
// still carried a server answer. ContentReSendError lies inside the first range but means the
// one-shot body could not be sent again, hence it is excluded before the range test.
// ProtocolInvalidOperationError is also counted as an answer.
bool isHttpAnswer(QNetworkReply::NetworkError error)
{
    const int code = static_cast<int>(error);
    if (error == QNetworkReply::ContentReSendError) {
        return false;
    }
    return error == QNetworkReply::NoError || (code >= 201 && code <= 299) || (code >= 401 && code <= 499) ||
           error == QNetworkReply::ProtocolInvalidOperationError;
}

// The charset comes from the Content-Type parameters, with UTF-8 when none is given and the last
// charset= winning when several are. Matching surrounding quotes are stripped, so
// charset="ISO-8859-1" becomes ISO-8859-1. An unknown charset or bytes invalid in it give nothing
// rather than a partly decoded text.
std::optional<QString> decodeBody(const QByteArray &bytes, const QByteArray &contentType)
{
    QByteArray charset = "UTF-8";
    for (const QByteArray &part : contentType.split(';')) {
        const QByteArray param = part.trimmed();
        if (param.toLower().startsWith("charset=")) {
            charset = param.mid(8).trimmed();
            if (charset.size() >= 2 && (charset.startsWith('"') || charset.startsWith('\'')) &&
                charset.back() == charset.front()) {
                charset = charset.mid(1, charset.size() - 2);
            }
        }
    }
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid()) {
        qCWarning(lcSoap) << "answer in an unsupported character set" << charset;
        return std::nullopt;
    }
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        qCWarning(lcSoap) << "answer that is not valid" << charset;
        return std::nullopt;
    }
    return text;
}

// Relaxed counters: they only accumulate totals, so the two loads in exchangeTotals are not
// guaranteed to form a pair taken at the same instant.
std::atomic<qint64> exchangeRequests{0};
std::atomic<qint64> exchangeNanoseconds{0};

} // namespace

SharedFunctions::ExchangeTotals SharedFunctions::exchangeTotals()
{
    return ExchangeTotals{exchangeRequests.load(std::memory_order_relaxed),
                          exchangeNanoseconds.load(std::memory_order_relaxed)};
}

QSslConfiguration SharedFunctions::tlsConfiguration()
{
    // Reading and parsing the system authorities costs far more than a request on a local network, so
    // the configuration is built once per extra CA file (its path, size and modification time).
    struct Cached
    {
        QString path;
        qint64 size = -1;
        QDateTime modified;
        QSslConfiguration config;
    };
    static QMutex mutex;
    static std::optional<Cached> cached;

    // The file is examined before the lock is taken; an empty setting is keyed as size -1 and a
    // null date, so it still hits the cache on later calls.
    const QString extraFile = PosSettings::extraCaFile().trimmed();
    const QFileInfo info(extraFile);
    const qint64 size = extraFile.isEmpty() ? -1 : info.size();
    const QDateTime modified = extraFile.isEmpty() ? QDateTime() : info.lastModified();
    const QMutexLocker lock(&mutex);
    if (cached && cached->path == extraFile && cached->size == size && cached->modified == modified) {
        return cached->config;
    }

    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    config.setProtocol(QSsl::SecureProtocols);
    if (!extraFile.isEmpty()) {
        // Only PEM certificates are read. A file yielding none is logged and the configuration
        // keeps the system store alone.
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(extraFile, QSsl::Pem);
        if (extra.isEmpty()) {
            qCWarning(lcSoap) << "no certificate could be read from the extra CA file" << extraFile;
        } else {
            // Setting the list replaces the system store, so the system authorities are listed too.
            QList<QSslCertificate> authorities = QSslConfiguration::systemCaCertificates();
            authorities += extra;
            config.setCaCertificates(authorities);
        }
    }
    // The result is cached even when the extra file gave nothing, so the warning repeats only
    // after the file's path, size or modification time changes.
    cached = Cached{extraFile, size, modified, config};
    return config;
}

std::optional<QUrl> SharedFunctions::normalizeApiUri(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        return std::nullopt;
    }
    // User information is refused even when empty ("https://@host"): an endpoint never carries it.
    const qsizetype authorityStart = trimmed.indexOf(QLatin1StringView("://"));
    if (authorityStart < 0) {
        return std::nullopt;
    }
    // The authority is the text after "://" up to the first '/', '?' or '#', or the whole rest
    // when none appears.
    const QStringView rest = QStringView(trimmed).mid(authorityStart + 3);
    qsizetype authorityEnd = rest.size();
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] == u'/' || rest[i] == u'?' || rest[i] == u'#') {
            authorityEnd = i;
            break;
        }
    }
    if (rest.left(authorityEnd).contains(u'@') || !url.userInfo().isEmpty()) {
        return std::nullopt;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https") {
        return std::nullopt;
    }
    url.setScheme(QStringLiteral("https"));
    url.setFragment(QString());
    QString path = url.path(QUrl::FullyEncoded).trimmed();
    if (!path.toLower().endsWith(QLatin1StringView("/service.asmx"))) {
        if (path.endsWith(QLatin1Char('/'))) {
            path.chop(1);
        }
        path += QLatin1StringView("/service.asmx");
    }
    // Strict mode can reject the rebuilt path, in which case nothing is returned.
    url.setPath(path, QUrl::StrictMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

std::optional<QUrl> SharedFunctions::configuredApiUri()
{
    // The saved configuration is loaded again on every call, so an edited profile takes effect on
    // the next request.
    const std::optional<AppConfig> config = ConfigService::load();
    if (!config) {
        return std::nullopt;
    }
    const QString url = config->apiUrl().trimmed();
    if (url.isEmpty()) {
        return std::nullopt;
    }
    return normalizeApiUri(url);
}

// White space is dropped only when the run sits between '>' and '<'. "<a>\n  <b>1</b>\n</a>"
// becomes "<a><b>1</b></a>", and "<a>  </a>" becomes "<a></a>". Text such as "<a> x </a>" keeps
// its spaces.
QString SharedFunctions::compactXml(const QString &text)
{
    const QString trimmed = text.trimmed();
    QString out;
    out.reserve(trimmed.size());
    const qsizetype n = trimmed.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = trimmed[i];
        out += c;
        ++i;
        if (c != u'>') {
            continue;
        }
        qsizetype j = i;
        while (j < n && trimmed[j].isSpace()) {
            ++j;
        }
        if (j > i && j < n && trimmed[j] == u'<') {
            i = j;
        }
    }
    return out;
}

QCoro::Task<std::optional<QString>> SharedFunctions::soapPost(QString soapAction, QString envelope,
                                                              std::optional<QString> endpoint, bool returnBodyOnError,
                                                              std::chrono::milliseconds timeout)
{
    // Both checks come before any request is built. When either fails, nothing is sent and the
    // last failure record is left as it was.
    const std::optional<QUrl> url = endpoint ? normalizeApiUri(*endpoint) : configuredApiUri();
    if (!url) {
        qCDebug(lcSoap) << "no usable back-office endpoint; nothing sent";
        co_return std::nullopt;
    }
    if (!isSafeHeaderValue(soapAction)) {
        qCWarning(lcSoap) << "refusing a SOAPAction that is not a single header value";
        co_return std::nullopt;
    }

    QNetworkRequest request(*url);
    request.setRawHeader("SOAPAction", soapAction.toUtf8());
    request.setRawHeader("Content-Type", "text/xml; charset=utf-8");
    request.setRawHeader("Connection", "close");
    // Redirects are not followed. A 3xx reply is treated like any other status other than 200.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Caching is bypassed both ways, so every call reaches the server and no answer is stored.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setSslConfiguration(tlsConfiguration());

    // Content-Length counts the UTF-8 bytes of the compacted text. Not buffering the upload makes
    // Qt read straight from the OneShotBody, which keeps its no-rewind rule in force.
    const QByteArray payload = compactXml(envelope).toUtf8();
    request.setHeader(QNetworkRequest::ContentLengthHeader, payload.size());
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);

    // One connection per request (the header above), through the shared client so that the TLS context
    // is not built again for every request. The reply can finish inside a call made on it (abort), so it
    // is released from the event loop rather than when this coroutine ends.
    const PosNetwork::Lease network = PosNetwork::acquire(request.sslConfiguration());
    // Created without a parent and then given to the reply, so the body is destroyed together with
    // the reply.
    auto *upload = new OneShotBody(payload, nullptr);
    const std::unique_ptr<QNetworkReply, DeleteLater> owner(network.manager()->post(request, upload));
    QNetworkReply *reply = owner.get();
    upload->setParent(reply);

    // Abort alone gives the same cancellation error for a time-out and for an oversized answer, so
    // each abort first marks its cause on the reply.
    static constexpr const char *timedOutProperty = "pos_soap_timed_out";
    static constexpr const char *tooLargeProperty = "pos_soap_too_large";
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply] {
        reply->setProperty(timedOutProperty, true);
        reply->abort();
    });
    // Both the bytes received and the announced total are checked. A Content-Length above the
    // limit aborts before the body is downloaded; an unknown total (-1) waits for the received
    // count.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > maxResponseBytes || total > maxResponseBytes) {
            reply->setProperty(tooLargeProperty, true);
            reply->abort();
        }
    });
    // The reasons a certificate is refused; the reply then fails and nothing is ignored.
    auto refusals = std::make_shared<QList<QSslError>>();
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [refusals](const QList<QSslError> &errors) { *refusals = errors; });
    // The timer runs from here until the reply finishes, so the time-out covers connecting, the
    // TLS handshake, the upload and the download together.
    timer->start(timeout);
    QElapsedTimer exchange;
    exchange.start();
    co_await reply;
    timer->stop();
    // Timed-out and failed exchanges are counted and timed as well.
    exchangeRequests.fetch_add(1, std::memory_order_relaxed);
    exchangeNanoseconds.fetch_add(exchange.nsecsElapsed(), std::memory_order_relaxed);

    // Checked before the status, since an aborted reply would otherwise be reported as a
    // connection failure.
    if (reply->property(timedOutProperty).toBool()) {
        qCDebug(lcSoap) << "request timed out";
        lastFailure.store(TransportFailure::timeout);
        co_return std::nullopt;
    }
    if (reply->property(tooLargeProperty).toBool()) {
        qCWarning(lcSoap) << "answer larger than" << maxResponseBytes << "bytes refused";
        co_return std::nullopt;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A missing status attribute means no HTTP answer arrived at all (refused connection, reset,
    // handshake failure).
    if (!status.isValid() || !isHttpAnswer(reply->error())) {
        qCDebug(lcSoap) << "transport failure:" << reply->error() << *refusals;
        // A failed handshake or any reported certificate error is classed as TLS; every other
        // failure is a connection failure.
        lastFailure.store(reply->error() == QNetworkReply::SslHandshakeFailedError || !refusals->isEmpty()
                              ? tlsFailure(*refusals)
                              : TransportFailure::connection);
        co_return std::nullopt;
    }
    // Stored before decoding, so an answer in an unusable character set still leaves none as the
    // last failure.
    lastFailure.store(TransportFailure::none);
    const std::optional<QString> body = decodeBody(reply->readAll(), reply->rawHeader("Content-Type"));
    if (!body) {
        co_return std::nullopt;
    }
    // Checked before the status is looked at, so an error page that announces expiry also returns
    // the operator to login.
    if (PosError::responseHasExpiredSession(*body)) {
        co_await PosSessionNavigation::instance()->warnAndReturnToLogin();
        throw PosSessionExpiredException();
    }
    // Only 200 counts as success; 204 or 500 falls to the rule below.
    if (status.toInt() == 200) {
        co_return body;
    }
    // A blank or whitespace-only body gives nothing even when error bodies were requested.
    if (returnBodyOnError && !body->trimmed().isEmpty()) {
        co_return body;
    }
    co_return std::nullopt;
}

SharedFunctions::TransportFailure SharedFunctions::lastTransportFailure()
{
    // Process-wide and not tied to the caller's request, so it reflects whichever call stored
    // last.
    return lastFailure.load();
}

QString SharedFunctions::transportFailureText(TransportFailure failure)
{
    switch (failure) {
    case TransportFailure::tlsUntrusted:
        return uiText("tlsUntrusted");
    case TransportFailure::tlsHostMismatch:
        return uiText("tlsHostMismatch");
    case TransportFailure::tlsExpired:
        return uiText("tlsExpired");
    case TransportFailure::tls:
        return uiText("tlsRefused");
    // none, timeout and connection get no text here.
    default:
        return QString();
    }
}

} // namespace pos
