#pragma once

#include "config/global_data.h"
#include "soap/pos_soap_row.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace pos {

// The lists of the payment screen (document series, warehouses, sellers) and the document types of
// the copy dialog, asked of the back office's SX operation (version 1.0, page 0).
class ClassicPaymentLookups
{
public:
    using Warehouses = QList<QPair<QString, QString>>; // code → description, in the server's order

    // The rows of a lookup reply: every Table or Empresa element with child elements, as child name →
    // trimmed text. Without any, the XML documents sent as text inside leaf elements are read the
    // same way (five levels at most); the first that gives rows wins. Blank or malformed replies give
    // no rows.
    static PosSoapRows lookupRows(const QString &reply);

    // Series codes (Serie, else Codigo): non-empty, in order, without repeats.
    static QStringList series(const QString &reply);
    // Warehouses (Codigo, else Armazem; Descricao, else the code); rows without a code are left out.
    static Warehouses warehouses(const QString &reply);
    // Sellers (Valor, else Utilizador, else Codigo): non-empty, without repeats, sorted.
    static QStringList sellers(const QString &reply);
    // Document types (Tipo_Documento, else Codigo) with their Descricao, rows with both only. Read
    // with the generic rows reader: a fault is an error.
    static QList<QPair<QString, QString>> documentTypes(const QString &reply);

    // The requests; nothing when the transport failed.
    static QCoro::Task<std::optional<QString>> requestSeries(GlobalData session, QString documentType);
    static QCoro::Task<std::optional<QString>> requestWarehouses(GlobalData session);
    static QCoro::Task<std::optional<QString>> requestSellers(GlobalData session);
    static QCoro::Task<std::optional<QString>> requestDocumentTypes(GlobalData session);
};

} // namespace pos
