#pragma once

#include "locale/pos_locale_catalog.h"

#include <QHash>
#include <QString>
#include <QVariantMap>

namespace pos {

// Text lookup by key in the active language. Three groups of texts ("login", "ui", "config") live in
// JSON tables compiled into the program (texts/<group>/<table>.json); Portuguese (Portugal) is complete
// and every lookup ends there.
class PosText
{
public:
    PosText(PosLocale locale, QString configuredCode);

    static PosText fromCode(const QString &code);
    // The language the interface uses now: the configured code when set, else the device locale.
    static PosText current();

    const PosLocale &locale() const { return m_locale; }
    const QString &configuredCode() const { return m_configuredCode; }
    const QString &translationCode() const { return m_translationCode; }

    QString value(const QString &key) const; // login group
    QString ui(const QString &key, const QVariantMap &params = {}) const;
    QString config(const QString &key, const QVariantMap &params = {}) const;
    QString localeLabel(const QString &optionCode) const;

    static QList<PosLocale> supportedLocales() { return PosLocaleCatalog::supportedLocales(); }

    // Every key of a group's Portuguese (Portugal) table, in file order.
    static QStringList keys(const QString &group);
    // The built-in table named name, if the program has one ("pt" and "pt_PT" share one).
    static const QHash<QString, QString> *builtInTable(const QString &group, const QString &name);
    // Where the text tables are read from (default ":/texts"); tests point it at fixture tables.
    static void setTableRoot(const QString &root);

    // Named getters of the login group.
    QString passwordHint() const { return value(QStringLiteral("passwordHint")); }
    QString username() const { return value(QStringLiteral("username")); }
    QString password() const { return value(QStringLiteral("password")); }
    QString signIn() const { return value(QStringLiteral("signIn")); }
    QString settings() const { return value(QStringLiteral("settings")); }
    QString demoAccess() const { return value(QStringLiteral("demoAccess")); }
    QString emptyLogin() const { return value(QStringLiteral("emptyLogin")); }
    QString badLogin() const { return value(QStringLiteral("badLogin")); }
    QString posAccessDenied() const { return value(QStringLiteral("posAccessDenied")); }
    QString serverError() const { return value(QStringLiteral("serverError")); }
    QString connectionError() const { return value(QStringLiteral("connectionError")); }
    QString privacyTitle() const { return value(QStringLiteral("privacyTitle")); }

private:
    QString lookup(const QString &group, const QString &key, bool englishStep) const;
    const QHash<QString, QString> *regionalTable(const QString &group) const;

    PosLocale m_locale;
    QString m_configuredCode;
    QString m_translationCode;
};

// A text of the ui group in the language the interface uses now, its {placeholders} filled in.
QString uiText(const char *key, const QVariantMap &params = {});

} // namespace pos
