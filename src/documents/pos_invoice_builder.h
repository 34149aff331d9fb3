#pragma once

#include "config/global_data.h"
#include "documents/linha_pos.h"
#include "documents/pos_fiscal_data.h"
#include "documents/pos_invoice.h"
#include "documents/pos_iva_summary.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace pos {

// What the operator chose at payment beside the positional values.
struct PosInvoiceBuilderOptions
{
    QString clienteNome = QStringLiteral("CONSUMIDOR FINAL");
    std::optional<QString> creditReason;
    std::optional<QString> creditReference;
    QList<PosInvoicePaymentPart> paymentParts;
    // The moment used as document date when the fiscal data has none; the current local time when absent.
    std::optional<QDateTime> now;
};

// Turns what the terminal knows about a closed ticket into the printable document. For every printed value
// it takes the most authoritative source that has a usable value: the fiscal data read back from the
// server, then the server's VAT summary, the session, and what the operator chose. It never fails: missing
// data gives empty text, "0,00" or a default.
class PosInvoiceBuilder
{
public:
    static PosInvoice fromPedido(const QString &customerVat, const GlobalData &session, const QString &discount,
                                 const QString &documentType, const PosFiscalData &fiscal, const QString &vatTotal,
                                 const QList<PosIvaSummary> &ivaRows, const QList<LinhaPos> &lines,
                                 const QString &tableNumber, const QString &paidAmount, const QString &paymentType,
                                 const QString &netSubtotal, const QString &internalIdCandidate,
                                 const QString &serviceFee, const QString &total,
                                 const PosInvoiceBuilderOptions &options = {});

    // The printed title of a document type code ("FS" → "FATURA SIMPLIFICADA").
    static QString titleForType(const QString &documentType);
    // A VAT rate for a document line: whole rates without decimals ("23"), others with two ("13.50").
    static QString formatRate(double rate);
};

} // namespace pos
