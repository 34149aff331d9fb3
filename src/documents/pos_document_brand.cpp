/*
 * Reads the brand's web domain from the terminal settings, falling back to the built-in domain,
 * and builds the printed "@" tag from it.
 */
#include "documents/pos_document_brand.h"

#include "config/pos_settings.h"

namespace pos {

QString PosDocumentBrand::webDomain()
{
    return PosSettings::value(kWebDomainKey, QStringLiteral("quenda.pt"));
}

QString PosDocumentBrand::webTag()
{
    return QLatin1Char('@') + webDomain();
}

} // namespace pos
