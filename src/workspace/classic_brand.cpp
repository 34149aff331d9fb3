/*
 * Picks the skin's brand by substring tests on the trimmed, lower-cased back-office address, and
 * maps each brand to the name the screens use.
 */
#include "workspace/classic_brand.h"

namespace pos {

ClassicBrand classicBrandForServer(const QString &address)
{
    const QString text = address.trimmed().toLower();
    // Tested in this order, so an address containing both names gets the first match; an address
    // with neither, empty included, gets the default brand.
    if (text.contains(u"quorvel")) {
        return ClassicBrand::quorvel;
    }
    if (text.contains(u"brisana")) {
        return ClassicBrand::brisana;
    }
    return ClassicBrand::tolvek;
}

ClassicBrand classicBrandForSession(const GlobalData &session)
{
    // An override that is set but blank counts as unset.
    const QString override = session.apiOverride.value_or(QString()).trimmed();
    return classicBrandForServer(override.isEmpty() ? session.caminho : override);
}

QString classicBrandName(ClassicBrand brand)
{
    switch (brand) {
    case ClassicBrand::brisana:
        return QStringLiteral("brisana");
    case ClassicBrand::quorvel:
        return QStringLiteral("quorvel");
    case ClassicBrand::tolvek:
        break;
    }
    return QStringLiteral("tolvek");
}

} // namespace pos
