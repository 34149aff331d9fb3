/*
 * Builds the texts of the shared footers: the privacy address from a setting plus the active
 * language's privacy code, the contact address from a setting, and the session line joined from
 * company, user, access level and build tag.
 */
#include "ui/pos_footers.h"

#include "config/pos_settings.h"
#include "locale/pos_locale_controller.h"
#include "locale/pos_text.h"

namespace pos {

QString PosFooters::privacyUrl()
{
    QString base = PosSettings::value(kPrivacyBaseKey, QStringLiteral("https://quenda.pt/privacidade/"));
    // A missing trailing slash is added so the code never fuses with the last path segment: base
    // "x/p" with code "c" gives "x/p/c/".
    if (!base.endsWith(QLatin1Char('/'))) {
        base += QLatin1Char('/');
    }
    return base + PosLocaleController::instance()->activeDefinition().privacyCode + QLatin1Char('/');
}

QString PosFooters::contactAddress()
{
    return PosSettings::value(kContactKey, QStringLiteral("privacidade@quenda.pt"));
}

QString PosFooters::sessionLine(const GlobalData &session)
{
    QStringList parts;
    const QString empresa = session.empresa.trimmed();
    parts.append(empresa.isEmpty() ? uiText("companyNotSet") : uiText("companyNumber", {{QStringLiteral("company"), empresa}}));
    // The user name wins; a blank one falls back to the user id, and when both are blank the user
    // part is left out of the line.
    const QString user = session.utilizador.trimmed().isEmpty() ? session.userId.trimmed() : session.utilizador.trimmed();
    if (!user.isEmpty()) {
        parts.append(user);
    }
    if (!session.nivel.trimmed().isEmpty()) {
        parts.append(uiText("accessLevel", {{QStringLiteral("level"), session.nivel.trimmed()}}));
    }
    parts.append(QStringLiteral("v1.2.64+106"));
    return parts.join(QStringLiteral(u"  •  "));
}

} // namespace pos
