/*
 * Maps the company's ticket document type to the type a table view is issued in. Any other type is
 * refused with PosError.
 */
#include "payment/pos_table_preview_contract.h"

#include "locale/pos_text.h"
#include "soap/pos_error.h"

namespace pos {

QString PosTablePreviewContract::sourceDocumentType(const QString &companyDocumentType)
{
    // Trimming and upper-casing make " cfe" match CFE, which is then sent as "CFe".
    const QString type = companyDocumentType.trimmed().toUpper();
    if (type == u"VB" || type == u"VR" || type == u"CF") {
        return type;
    }
    if (type == u"CFE") {
        return QStringLiteral("CFe");
    }
    throw PosError(uiText("tableViewUnsupported", {{QStringLiteral("type"), type}}));
}

} // namespace pos
