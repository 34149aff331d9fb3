#pragma once

#include "config/global_data.h"

#include <QObject>
#include <QtQmlIntegration>

class QQmlEngine;
class QJSEngine;

namespace pos {

// Texts and addresses of the shared footers: the data-protection line and the session line.
class PosFooters : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr auto kPrivacyBaseKey = "pos.privacy.base_url";
    static constexpr auto kContactKey = "pos.privacy.contact";

    static PosFooters *create(QQmlEngine *, QJSEngine *) { return new PosFooters(); }

    // Base address (a setting) + the privacy code of the configured language, else of the device
    // locale, else of Portuguese (Portugal), + "/".
    Q_INVOKABLE static QString privacyUrl();
    Q_INVOKABLE static QString contactAddress();
    // "Empresa X  •  user  •  Nível N  •  v1.2.64+106"
    Q_INVOKABLE static QString sessionLine(const pos::GlobalData &session);
};

} // namespace pos
