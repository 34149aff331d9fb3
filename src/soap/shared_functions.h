#pragma once

#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace pos {

// The single transport to the back office and its endpoint rules.
class SharedFunctions
{
public:
    static constexpr std::chrono::milliseconds defaultTimeout{std::chrono::seconds(25)};
    // POS.Close and POS.PartialClose.
    static constexpr std::chrono::milliseconds closeTimeout{std::chrono::seconds(120)};
    // Larger answers are refused (the transfer is stopped and nothing is returned).
    static constexpr qint64 maxResponseBytes = qint64(64) * 1024 * 1024;

    // Posts one SOAP request over verified TLS and returns the answer body, or nothing.
    // - endpoint: when given it is used (normalised; a rejected one sends nothing); otherwise the
    //   saved configuration is read again and its active profile's URL is normalised.
    // - The envelope is compacted and sent as UTF-8 with exactly the headers SOAPAction,
    //   Content-Type "text/xml; charset=utf-8" and Connection "close", over a connection of its own.
    // - A body announcing an expired session makes the operator acknowledge the warning, after
    //   which PosSessionExpiredException is thrown (whatever the status).
    // - Status 200 gives the body; any other status gives the body only when returnBodyOnError is
    //   set and the body is not blank. Every transport failure (no connection, TLS, time-out,
    //   undecodable body) gives nothing.
    static QCoro::Task<std::optional<QString>> soapPost(QString soapAction, QString envelope,
                                                        std::optional<QString> endpoint = std::nullopt,
                                                        bool returnBodyOnError = false,
                                                        std::chrono::milliseconds timeout = defaultTimeout);

    // Why the last request got no answer at all; none after a request that was answered.
    enum class TransportFailure {
        none,
        timeout,
        connection,      // no connection, or it was closed without an answer
        tlsUntrusted,    // the server's certificate is not from an authority this terminal trusts
        tlsHostMismatch, // the certificate is for another host name
        tlsExpired,      // the certificate is out of its dates
        tls,             // another refusal of the server's certificate
    };
    static TransportFailure lastTransportFailure();
    // The operator's words for a refused certificate; "" for failures that are not about TLS.
    static QString transportFailureText(TransportFailure failure);

    // The https URL to post to, or nothing when the text is not an acceptable endpoint: it must
    // parse, have a host, carry no user information and use http or https (http becomes https);
    // "/service.asmx" is appended to a path that does not already end with it (case-insensitive).
    static std::optional<QUrl> normalizeApiUri(const QString &text);

    // The normalised URL of the active server profile of the saved configuration, or nothing.
    static std::optional<QUrl> configuredApiUri();

    // Verified TLS towards the back office's server: the system authorities plus the certificates of the
    // extra CA file setting, when it names a readable one.
    static QSslConfiguration tlsConfiguration();

    // Requests posted since the start and the wall time spent waiting for their answers (measuring only:
    // a benchmark tells the round trips of a sequence apart from its other waits).
    struct ExchangeTotals
    {
        qint64 requests = 0;
        qint64 nanoseconds = 0;
    };
    static ExchangeTotals exchangeTotals();

    // The text sent on the wire: trimmed, and every run of white space between ">" and the next
    // "<" removed.
    static QString compactXml(const QString &text);
};

} // namespace pos
