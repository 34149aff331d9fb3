/*
 * Turns the sign-in answer's level and two access flags into a yes or no for the configured
 * terminal module. A level that is not an integer matches no level list, so then only the flags
 * can grant access.
 */
#include "config/pos_access_policy.h"

#include <QStringList>

namespace pos {

bool PosAccessPolicy::enabled(const QString &text)
{
    static const QStringList truthy = {QStringLiteral("1"), QStringLiteral("true"), QStringLiteral("sim"),
                                       QStringLiteral("yes"), QStringLiteral("s")};
    return truthy.contains(text.trimmed().toLower());
}

bool PosAccessPolicy::allows(PosTerminal terminal, const QString &nivel, const QString &posAccess,
                             const QString &vendedorAccess)
{
    bool isNumber = false;
    const int level = nivel.trimmed().toInt(&isNumber);
    auto levelIs = [&](std::initializer_list<int> levels) {
        return isNumber && std::find(levels.begin(), levels.end(), level) != levels.end();
    };
    const bool pos = enabled(posAccess);
    const bool vendedor = enabled(vendedorAccess);
    switch (terminal) {
    case PosTerminal::stock:
        return !vendedor && !pos && levelIs({0, 1, 2});
    case PosTerminal::vendedor:
        // Example: level 2 with vendedor "s" and pos "0" is allowed; the same with pos "1" is
        // refused.
        return !pos && (levelIs({0, 1}) || (levelIs({2}) && vendedor));
    default:
        return levelIs({0, 1}) || pos;
    }
}

} // namespace pos
