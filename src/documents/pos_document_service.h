#pragma once

#include "config/global_data.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace pos {

// Back-office operations of the fiscal documents.
class PosDocumentService
{
public:
    // `Pos.IVA` 1.0: the VAT summary of a closed document, by its ticket number. The reply text, also on
    // an error status; nothing when the back office could not be reached.
    static QCoro::Task<std::optional<QString>> getIvaResumo(GlobalData session, QString ticket);
};

} // namespace pos
