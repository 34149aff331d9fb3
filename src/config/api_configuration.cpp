/*
 * Normalizes back-office server profiles and converts them to and from URLs and JSON. Every
 * construction path ends in normalizeServer, so a stored server never carries a scheme, the
 * service suffix or trailing slashes. apiUrl rebuilds the full address from that server and the
 * useHttps flag. fromJson hands its fields to fromUrl, which finishes with normalized.
 */
#include "config/api_configuration.h"

#include "config/pos_settings.h"
#include "locale/pos_text.h"

#include <QUrl>

namespace pos {

namespace {
const QString kServiceSuffix = QStringLiteral("/service.asmx");
}

QString ApiConfiguration::normalizeServer(const QString &text)
{
    QString server = text.trimmed();
    for (const QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://")}) {
        if (server.startsWith(scheme, Qt::CaseInsensitive)) {
            server = server.mid(scheme.size());
            break;
        }
    }
    if (server.endsWith(kServiceSuffix, Qt::CaseInsensitive)) {
        server.chop(kServiceSuffix.size());
    }
    while (server.endsWith(QLatin1Char('/'))) {
        server.chop(1);
    }
    return server.trimmed();
}

QString ApiConfiguration::apiUrl() const
{
    return (useHttps ? QStringLiteral("https") : QStringLiteral("http")) + QStringLiteral("://")
           + normalizeServer(server) + kServiceSuffix;
}

QString ApiConfiguration::label() const
{
    const QString trimmed = description.trimmed();
    return trimmed.isEmpty() ? uiText("serverProfileUnnamed") : trimmed;
}

ApiConfiguration ApiConfiguration::normalized(const QString &fallbackId) const
{
    ApiConfiguration result;
    const QString trimmedId = id.trimmed();
    // The id falls back from its own trimmed value to fallbackId and then to "api_1". The
    // description is cut to 15 characters, so "Restaurant Main Hall" is stored as "Restaurant
    // Main".
    result.id = !trimmedId.isEmpty() ? trimmedId : (!fallbackId.isEmpty() ? fallbackId : QStringLiteral("api_1"));
    result.description = description.trimmed().left(15);
    result.server = normalizeServer(server);
    result.useHttps = useHttps;
    return result;
}

ApiConfiguration ApiConfiguration::fromUrl(const QString &url, const QString &description, bool useHttps,
                                           const QString &id)
{
    const QString trimmed = url.trimmed();
    QString serverText = trimmed;
    bool https = useHttps;
    const QUrl parsed(trimmed, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    // Only a valid http or https URL is taken apart, and then its scheme overrides the useHttps
    // argument while any query or fragment is dropped. Other text goes to normalizeServer as
    // typed. For example, "host:8080" parses with the scheme "host", so it stays whole.
    if (parsed.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
        https = scheme == QLatin1String("https");
        // The port stays part of the server text: a profile must reach the host it names.
        serverText = parsed.host();
        if (parsed.port() != -1) {
            serverText += QLatin1Char(':') + QString::number(parsed.port());
        }
        serverText += parsed.path();
    }
    ApiConfiguration profile;
    profile.id = id.trimmed().isEmpty() ? QStringLiteral("api_1") : id.trimmed();
    profile.description = description.trimmed().isEmpty() ? QStringLiteral("POS") : description.trimmed();
    profile.server = normalizeServer(serverText);
    if (profile.server.isEmpty()) {
        profile.server = normalizeServer(PosSettings::defaultBackofficeHost());
    }
    profile.useHttps = https;
    return profile.normalized(profile.id);
}

ApiConfiguration ApiConfiguration::fromJson(const QJsonObject &json, const QString &fallbackId)
{
    QString serverText;
    if (json.contains(QLatin1String("server"))) {
        serverText = json.value(QLatin1String("server")).toVariant().toString();
    } else if (json.contains(QLatin1String("apiUrl"))) {
        serverText = json.value(QLatin1String("apiUrl")).toVariant().toString();
    }
    QString id = json.value(QLatin1String("id")).toVariant().toString().trimmed();
    if (id.isEmpty()) {
        id = fallbackId;
    }
    const QString description = json.value(QLatin1String("description")).toVariant().toString();
    const QJsonValue https = json.value(QLatin1String("useHttps"));
    // "server" wins over "apiUrl", and a non-boolean useHttps counts as true. Even so, an http or
    // https scheme inside the server text still decides through fromUrl.
    return fromUrl(serverText, description, https.isBool() ? https.toBool() : true, id);
}

QJsonObject ApiConfiguration::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("description"), description},
                       {QStringLiteral("server"), server},
                       {QStringLiteral("useHttps"), useHttps}};
}

} // namespace pos
