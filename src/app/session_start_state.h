#pragma once

#include "config/app_config.h"
#include "config/global_data.h"

#include <QObject>
#include <QPointer>
#include <QtQmlIntegration>
#include <functional>
#include <optional>

namespace pos {

// Chooses the working module after sign-in: reads the configuration (at most kConfigLimitMs; a slower
// read counts as no configuration) and names the module screen of the terminal kind.
class SessionStartState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pos::GlobalData session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString module READ module NOTIFY statusChanged)
    Q_PROPERTY(QString terminal READ terminal NOTIFY statusChanged)

public:
    enum class Status { Loading, Failed, Ready };
    Q_ENUM(Status)

    static constexpr int kConfigLimitMs = 5000;
    using ConfigLoader = std::function<std::optional<AppConfig>()>;

    explicit SessionStartState(QObject *parent = nullptr);

    GlobalData session() const { return m_session; }
    void setSession(const GlobalData &session);
    Status status() const { return m_status; }
    // "stock", "vendedor" or "workspace".
    QString module() const { return m_module; }
    // The terminal kind by its stored name; "mesaZero" without a configuration.
    QString terminal() const { return m_terminal; }

    // Reads the configuration in the background; the loader and limit can be replaced for tests.
    Q_INVOKABLE void load();
    void setConfigLoader(ConfigLoader loader, int limitMs = kConfigLimitMs);

    static QString moduleFor(PosTerminal terminal);

Q_SIGNALS:
    void sessionChanged();
    void statusChanged();

private:
    void finish(std::optional<AppConfig> config);

    GlobalData m_session;
    Status m_status = Status::Loading;
    QString m_module;
    QString m_terminal;
    ConfigLoader m_loader;
    int m_limitMs = kConfigLimitMs;
    bool m_loading = false;
};

} // namespace pos
