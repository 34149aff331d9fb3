#pragma once

#include "documents/linha_pos.h"
#include "documents/pos_field_map.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace pos {

// One document of the history list, read from a POS.Get 0.2 row. Every text is trimmed.
struct PosHistoryDocument
{
    QString talao;
    QString tipoDocumento;
    QString serie;
    QString numero;
    QString data;
    QString total;
    QString clienteNome;
    QString clienteNif;
    QString mesa;
    PosFieldMap raw; // the whole row

    static PosHistoryDocument fromRow(const PosFieldMap &row);

    // What the card shows as the document's number: "FS A/12", "FS Talao 7", a unique identifier, ...
    QString displayNumber() const;
    // The customer's name, else the tax number, else "Consumidor final".
    QString displayCustomer() const;
    // The key lookup over the whole row (see PosHistoryReader::first).
    QString value(const QStringList &keys) const;
    // Everything the search looks in, normalised.
    QString searchText() const;

    bool operator==(const PosHistoryDocument &) const = default;
};

// Reads the history answers.
class PosHistoryReader
{
public:
    // The documents of a POS.Get 0.2 answer, in the answer's order: rows without ticket, number, type
    // and total are skipped, and so is a row whose ticket, type, series, number and date were seen
    // already. Throws the row reader's PosError (SOAP fault, not XML).
    static QList<PosHistoryDocument> parseHistory(const QString &body);
    // The lines of a POS.Get 2.0 answer; rows without reference, description and quantity are skipped.
    static QList<LinhaPos> parseLines(const QString &body);

    // The first key whose value is not blank; then, comparing names by their letters and digits only
    // and without case, the first entry of the row, in its order, that matches one of the keys.
    static QString first(const PosFieldMap &row, const QStringList &keys);
    // Lower case; "/" and "-" become blanks, "," a full stop; runs of white space one blank; trimmed.
    static QString normalizeSearch(const QString &text);
    // The documents that contain the normalised search text (all of them for an empty text), as their
    // positions in the list.
    static QList<qsizetype> filter(const QList<PosHistoryDocument> &documents, const QString &search);
};

} // namespace pos
