#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace backoffice {

// One incoming SOAP request, reduced to what the actions need. Element names are local names
// (prefixes dropped); values are decoded text.
struct SoapRequest
{
    QString operation; // "Access", "Mob" or "SX"
    QString namespaceUri;
    QString session;
    QString comId;
    QString action;
    QString version;
    bool hasVersion = false;
    // Direct children of the request element (`xml` for Mob/SX, `Access` for sign-in), in
    // document order. A child with element children has its inner text as value and its
    // children listed in `nested` under "Parent/Child" names.
    QList<QPair<QString, QString>> fields;
    QList<QPair<QString, QString>> nested;
    // Canonical text of everything that defines the request except `Session`; two requests
    // with the same canonical text ask for the same thing.
    QString canonical;

    QString value(const QString &name) const;
    bool has(const QString &name) const;
    QString query() const { return value(QStringLiteral("Query")); }
};

struct SoapParseError
{
    QString code;
    QString text;
};

// Parses a request body. Refuses document type declarations and entity declarations.
std::optional<SoapRequest> parseSoapRequest(const QByteArray &body, SoapParseError *error);

} // namespace backoffice
