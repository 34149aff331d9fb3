#pragma once

#include "locale/pos_locale_catalog.h"
#include "locale/pos_text.h"

#include <QObject>
#include <QVariantMap>
#include <QtQmlIntegration>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace pos {

// The texts of one language state, for screens. A new object is published whenever the language
// changes, so every binding that reads PosLocaleController.text re-evaluates in the new language.
class PosTextQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(PosTextObject)
    QML_UNCREATABLE("published by PosLocaleController")

public:
    PosTextQml(PosText text, QObject *parent = nullptr);

    Q_INVOKABLE QString login(const QString &key) const { return m_text.value(key); }
    Q_INVOKABLE QString ui(const QString &key, const QVariantMap &params = {}) const { return m_text.ui(key, params); }
    Q_INVOKABLE QString config(const QString &key, const QVariantMap &params = {}) const
    {
        return m_text.config(key, params);
    }
    Q_INVOKABLE QString localeLabel(const QString &code) const { return m_text.localeLabel(code); }

    const PosText &text() const { return m_text; }

private:
    PosText m_text;
};

// Process-wide language state: both values absent means "follow the device language".
class PosLocaleController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString configuredCode READ configuredCode NOTIFY configuredCodeChanged)
    Q_PROPERTY(QString localeName READ localeName NOTIFY configuredCodeChanged)
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY configuredCodeChanged)
    Q_PROPERTY(pos::PosTextQml *text READ textObject NOTIFY configuredCodeChanged)

public:
    static PosLocaleController *instance();
    static PosLocaleController *create(QQmlEngine *, QJSEngine *);

    // Empty when the device decides.
    QString configuredCode() const { return m_configuredCode.value_or(QString()); }
    std::optional<PosLocale> current() const { return m_current; }

    // The configured locale, else the device's.
    PosLocale activeLocale() const;
    // The catalogue entry the interface follows now.
    PosLocaleDefinition activeDefinition() const;
    QString localeName() const { return activeLocale().toQLocale().name(); }
    bool rightToLeft() const { return activeDefinition().rtl; }
    PosTextQml *textObject();

    Q_INVOKABLE void useConfiguredCode(const QString &code);
    Q_INVOKABLE void followDevice();

    // The device locale; tests may replace it.
    static PosLocale deviceLocale();
    static void setDeviceLocaleForTesting(std::optional<PosLocale> locale);

Q_SIGNALS:
    void configuredCodeChanged();

private:
    explicit PosLocaleController(QObject *parent = nullptr);
    void publish();

    std::optional<PosLocale> m_current;
    std::optional<QString> m_configuredCode;
    PosTextQml *m_text = nullptr;
};

} // namespace pos
