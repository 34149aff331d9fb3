/*
 * Builds the short texts shown in screen footers: the privacy link for the active language, the
 * contact address, and a one-line summary of the signed-in session. Settings override the built-in
 * defaults for the link base and the contact.
 */
#include "pos_footers.h"

#include "pos_locale_controller.h"
#include "pos_settings.h"

namespace pos {

QString PosFooters::privacyUrl()
{
    // A base stored without a trailing slash still gets exactly one slash before the language's
    // privacy code.
    QString base = PosSettings::value(kPrivacyBaseKey, QStringLiteral("https://quenda.pt/privacidade/"));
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
    parts.append(empresa.isEmpty() ? QStringLiteral(u"Empresa não definida") : QStringLiteral("Empresa ") + empresa);
    // The user's name wins, and the user id is shown only when the name is blank.
    const QString user = session.utilizador.trimmed().isEmpty() ? session.userId.trimmed() : session.utilizador.trimmed();
    if (!user.isEmpty()) {
        parts.append(user);
    }
    if (!session.nivel.trimmed().isEmpty()) {
        parts.append(QStringLiteral(u"Nível ") + session.nivel.trimmed());
    }
    parts.append(QStringLiteral("v1.2.64+106"));
    return parts.join(QStringLiteral(u"  •  "));
}

} // namespace pos
