#pragma once

#include "soap/pos_soap_row.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace pos {

// A row element of an entity answer: its local name and its child elements (local name and
// trimmed inner text each, in document order, repeated names kept).
struct PosSoapElement
{
    QString name;
    QList<PosSoapRow::Column> children;

    bool hasChild(QStringView localName) const;
    // The trimmed text of the first child with that local name, or an empty text.
    QString childText(QStringView localName) const;
    // The first non-empty childText of the names, in their order, or an empty text.
    QString firstChildText(const QStringList &localNames) const;
    // The children as a row (a repeated name keeps its first position and its last text).
    PosSoapRow toRow() const;

    friend bool operator==(const PosSoapElement &, const PosSoapElement &) = default;
};

// The element names an entity's e-mail address goes under, in order of preference.
const QStringList &entityEmailFields();

// The entity row elements of an answer: every Table element, or else the Empresa elements that look
// like an entity (a child named entidade/entity and one named nome/name/contribuinte/vatnumber/nif,
// compared in lower case). When the answer has none, leaf texts holding "<Table" or "<Empresa" are
// read in turn, at most two levels further down, and the first that gives rows wins.
// Throws PosXmlParseError when the answer itself is not well-formed; nested texts that are not are
// skipped.
QList<PosSoapElement> entitySearchRows(const QString &text);

} // namespace pos
