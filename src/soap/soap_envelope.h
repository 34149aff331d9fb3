#pragma once

#include "soap/xml_fragment.h"

#include <QList>
#include <QString>

#include <optional>

namespace pos {

// The request texts of the back-office protocol. Each builder returns the exact text of one of the
// four request families; the transport compacts it before sending. Every value is escaped and
// every caller-supplied element arrives as an XmlFragment, so outside text never changes the shape
// of a request.
class SoapEnvelope
{
public:
    static constexpr auto xsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";
    static constexpr auto xsdNamespace = "http://www.w3.org/2001/XMLSchema";
    static constexpr auto envelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";

    // Indented Mob request: Session, then job/xml with Action, Version (left out when absent),
    // Query and the operation's own elements, one per line; ends with a line feed.
    struct Mob
    {
        QString session;
        QString comId;
        QString action;
        std::optional<QString> version = QStringLiteral("1.0");
        QString query;
        QList<XmlFragment> elements;
    };
    static QString mob(const Mob &request, const QString &namespaceUri);

    // Single-line Mob request without XML declaration: Action, Version "1.0" and the fields, each
    // value escaped as asked (text-node escaping for the generic readers, five-entity escaping for
    // the hand-built edits).
    static QString compactMob(const QString &session, const QString &comId, const QString &action,
                              const QList<SoapField> &fields, const QString &namespaceUri,
                              ValueEscaping escaping = ValueEscaping::TextNode);

    // Tab-indented SX request; `action` is the name already translated for the wire, `query` is
    // trimmed here, `extra` follows the Page element.
    static QString sx(const QString &session, const QString &comId, const QString &action, const QString &query,
                      const XmlFragment &extra, const QString &namespaceUri);

    // Sign-in request; no line feed at the end.
    static QString access(const QString &user, const QString &password, const QString &ip, const QString &namespaceUri);
};

} // namespace pos
