#pragma once

#include <QJsonObject>
#include <QString>

namespace pos {

// One saved back-office server profile.
struct ApiConfiguration
{
    QString id;
    QString description;
    QString server; // host[:port] and optional path; no scheme, no "/service.asmx", no trailing "/"
    bool useHttps = true;

    QString apiUrl() const;
    QString label() const;

    ApiConfiguration normalized(const QString &fallbackId = {}) const;

    static QString normalizeServer(const QString &text);
    static ApiConfiguration fromUrl(const QString &url, const QString &description, bool useHttps,
                                    const QString &id);
    // A profile without an id of its own takes fallbackId (its position in a stored list).
    static ApiConfiguration fromJson(const QJsonObject &json, const QString &fallbackId = QStringLiteral("api_1"));
    QJsonObject toJson() const;

    bool operator==(const ApiConfiguration &) const = default;
};

} // namespace pos
