#pragma once

#include "config/global_data.h"

#include <QObject>
#include <QVariantList>
#include <QtQmlIntegration>

#include <QCoro/QCoroTask>

#include <memory>

namespace pos {

class BiometricLoginService;

// The sign-in screen's behaviour: stored credentials per server, the server choice, the demo card,
// the Access exchange and the hand-over to the next screen.
class LoginPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool passwordHidden READ passwordHidden WRITE setPasswordHidden NOTIFY passwordHiddenChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(bool biometricAvailable READ biometricAvailable NOTIFY biometricAvailableChanged)
    Q_PROPERTY(QVariantList profiles READ profiles NOTIFY profilesChanged)
    Q_PROPERTY(QString selectedProfileId READ selectedProfileId NOTIFY profilesChanged)
    Q_PROPERTY(QString demoUsername READ demoUsername CONSTANT)
    Q_PROPERTY(QString demoPassword READ demoPassword CONSTANT)

public:
    explicit LoginPageState(QObject *parent = nullptr);
    ~LoginPageState() override;

    QString username() const { return m_username; }
    void setUsername(const QString &value);
    QString password() const { return m_password; }
    void setPassword(const QString &value);
    bool passwordHidden() const { return m_passwordHidden; }
    void setPasswordHidden(bool hidden);
    bool loading() const { return m_loading; }
    bool loaded() const { return m_loaded; }
    bool biometricAvailable() const { return m_biometricAvailable; }
    QVariantList profiles() const { return m_profiles; }
    QString selectedProfileId() const { return m_selectedProfileId; }
    QString demoUsername() const;
    QString demoPassword() const;

    void setBiometricService(std::shared_ptr<BiometricLoginService> service);

    // Reads the stored credentials of the active server (at creation and after a server change).
    Q_INVOKABLE void loadLogin();
    Q_INVOKABLE void logar();
    Q_INVOKABLE void fillDemoAccess();
    Q_INVOKABLE void selectApi(const QString &id);
    Q_INVOKABLE void loginWithFinger();

    QCoro::Task<void> logarComCredenciais(QString user, QString password);
    QCoro::Task<void> loadLoginTask();

Q_SIGNALS:
    void usernameChanged();
    void passwordChanged();
    void passwordHiddenChanged();
    void loadingChanged();
    void loadedChanged();
    void biometricAvailableChanged();
    void profilesChanged();
    // A message for the operator (shown as a dialog with the title `error` and the button `ok`).
    void messageRequested(const QString &message);
    // Sign-in succeeded: `target` is "config" (incomplete configuration) or "session".
    // notice: a message for the operator on the next screen (empty when there is none).
    void signedIn(const QString &target, const pos::GlobalData &session, const QString &notice);

private:
    void setLoading(bool loading);
    void showSnack(const QString &message);
    QCoro::Task<void> loginWithFingerTask();
    QCoro::Task<void> selectApiTask(QString id);

    QString m_username;
    QString m_password;
    bool m_demoFilled = false;
    bool m_passwordHidden = true;
    bool m_loading = false;
    bool m_loaded = false;
    bool m_biometricAvailable = false;
    bool m_automaticBiometricStarted = false;
    QVariantList m_profiles;
    QString m_selectedProfileId;
    std::shared_ptr<BiometricLoginService> m_biometric;
};

} // namespace pos
