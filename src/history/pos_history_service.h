#pragma once

#include "config/global_data.h"
#include "documents/pos_invoice.h"
#include "history/pos_history_document.h"

#include <QList>
#include <QString>

#include <optional>

#include <QCoro/QCoroTask>

namespace pos {

// The back-office side of the history: the list of the last documents and a document read back as a
// second copy.
class PosHistoryService
{
public:
    // POS.Get 0.2: the last documents issued. Throws PosError.
    static QCoro::Task<QList<PosHistoryDocument>> loadHistory(GlobalData session);
    // POS.Get 2.0 and Pos.IVA of the document's ticket, built into the printable document and marked as
    // a second copy; its fiscal identity is the one the back office keeps. Throws PosError.
    static QCoro::Task<PosInvoice> openDocument(GlobalData session, PosHistoryDocument document);
    // Pos.Report 1.0: the answer of one of the sales reports ("1" to "4"); nothing when the back office
    // could not be reached.
    static QCoro::Task<std::optional<QString>> report(GlobalData session, QString id);
    // The printable document of a POS.Get 2.0 answer and its VAT summary answer (blank: the summary is
    // read from the document's answer).
    static PosInvoice secondCopy(const GlobalData &session, const PosHistoryDocument &document, const QString &body,
                                 const QString &ivaBody);
};

} // namespace pos
