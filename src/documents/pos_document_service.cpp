/*
 * Fetches a closed document's VAT summary with one PosService::postMob call and passes its result
 * back unchanged.
 */
#include "documents/pos_document_service.h"

#include "soap/pos_service.h"

namespace pos {

QCoro::Task<std::optional<QString>> PosDocumentService::getIvaResumo(GlobalData session, QString ticket)
{
    co_return co_await PosService::postMob(std::move(session), QStringLiteral("Pos.IVA"), QStringLiteral("1.0"),
                                           std::move(ticket), {});
}

} // namespace pos
