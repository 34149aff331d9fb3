#pragma once

#include "config/global_data.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace pos {

// The back-office operations of e-mail delivery (Mob, through PosService::postMob).
class PosEmailOperations
{
public:
    // ReadDocumentEmailPayload 1.0: the company's SMTP account, the document's XML and the message texts.
    // The document id must be a numeric internal id (PosDocumentReference); without one nothing is sent and
    // PosError is thrown. A blank language code takes the session's.
    static QCoro::Task<std::optional<QString>> getDocumentEmailPayload(GlobalData session, QString documentId,
                                                                       QString languageCode);
    // POS.Email.Candidates 1.0: addresses used on earlier documents of a tax number.
    static QCoro::Task<std::optional<QString>> searchDocumentEmailsByVat(GlobalData session, QString vat);
};

} // namespace pos
