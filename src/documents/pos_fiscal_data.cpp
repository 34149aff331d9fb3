/*
 * Decides whether read-back data carries a usable fiscal identity, treating placeholder ATCUD or
 * QR texts such as "ATCUD:0" as absent.
 */
#include "documents/pos_fiscal_data.h"

namespace pos {

bool PosFiscalData::isFiscalValue(const std::optional<QString> &value)
{
    if (!value || value->trimmed().isEmpty()) {
        return false;
    }
    QString rest = value->toUpper();
    // Upper-casing first lets "atcud: 0" reduce to "0" as well.
    rest.remove(QStringLiteral("ATCUD")).remove(QLatin1Char(':'));
    rest = rest.trimmed();
    return !rest.isEmpty() && rest != QLatin1String("0");
}

bool PosFiscalData::hasFiscalIdentity() const
{
    return (documentNumber && !documentNumber->trimmed().isEmpty()) || isFiscalValue(atcud) || isFiscalValue(qrCode);
}

} // namespace pos
