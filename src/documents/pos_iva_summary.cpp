/*
 * Helpers of one VAT-summary row: a test that any column holds text, and a readable dump of all
 * five columns.
 */
#include "documents/pos_iva_summary.h"

namespace pos {

bool PosIvaSummary::hasAnyValue() const
{
    // A field of only spaces counts as empty, so a row of blank columns reports no value.
    for (const QString *field : {&imposto, &incidencia, &taxa, &lei, &valor}) {
        if (!field->trimmed().isEmpty()) {
            return true;
        }
    }
    return false;
}

QString PosIvaSummary::toString() const
{
    return QStringLiteral("PosIvaSummary(imposto=") + imposto + QStringLiteral(", incidencia=") + incidencia +
           QStringLiteral(", taxa=") + taxa + QStringLiteral(", lei=") + lei + QStringLiteral(", valor=") + valor +
           QLatin1Char(')');
}

} // namespace pos
