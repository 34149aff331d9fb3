#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace backoffice {

// Five-entity escaping for element text and attribute values. Characters XML 1.0 cannot carry
// (C0 controls other than tab, line feed, carriage return) are dropped.
QString xmlEscape(const QString &text);

using Row = QList<QPair<QString, QString>>;

// Writes `<Name>escaped value</Name>`.
QString element(const QString &name, const QString &value);
// Writes the children of one row, in order.
QString rowChildren(const Row &row);
// `<NewDataSet><Table>…</Table>…</NewDataSet>`; an empty set is `<NewDataSet/>`.
QString dataSet(const QList<Row> &rows);

// The standard answer: `<OpResponse xmlns="NS"><OpResult>inner</OpResult></OpResponse>` in a
// SOAP 1.1 envelope. `inner` is real XML, already escaped where needed.
QByteArray answerEnvelope(const QString &operation, const QString &namespaceUri, const QString &inner);
// The same answer with the inner XML carried as escaped text (test knob).
QByteArray escapedAnswerEnvelope(const QString &operation, const QString &namespaceUri, const QString &inner);
// SOAP 1.1 fault: faultstring "CODE: text", detail with Status and ComId.
QByteArray faultEnvelope(const QString &code, const QString &text, const QString &comId);

// The namespace this service uses when a request names none.
QString defaultNamespace();

} // namespace backoffice
