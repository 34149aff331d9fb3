/*
 * Backs the sign-in page. loadLogin fills in the stored credentials, the server list and whether
 * fingerprint sign-in is offered. selectApi switches server and reloads, and logar or
 * loginWithFinger run the sign-in through SignInService. Each coroutine holds a QPointer to itself
 * and checks it after every await, because the page can be destroyed while a task is suspended.
 * The Q_INVOKABLE wrappers start the tasks without awaiting them, and the loading flag is what the
 * page uses to block a second request.
 */
#include "signin/login_page_state.h"

#include "platform/secure_storage.h"

#include "config/config_service.h"
#include "config/pos_access_policy.h"
#include "locale/pos_locale_controller.h"
#include "locale/pos_text.h"
#include "platform/biometric_login_service.h"
#include "signin/credential_store.h"
#include "soap/shared_functions.h"
#include "signin/sign_in_service.h"
#include "soap/pos_error.h"

#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QPointer>
#include <QSettings>
#include <QTimer>

namespace pos {

namespace {
// Looks the key up in the current interface language's text table.
QString login(const char *key)
{
    return PosText::current().value(QLatin1String(key));
}
} // namespace

LoginPageState::LoginPageState(QObject *parent)
    : QObject(parent)
    , m_biometric(std::make_shared<BiometricLoginService>())
{}

LoginPageState::~LoginPageState() = default;

void LoginPageState::setUsername(const QString &value)
{
    if (m_username != value) {
        m_username = value;
        Q_EMIT usernameChanged();
    }
}

void LoginPageState::setPassword(const QString &value)
{
    if (m_password != value) {
        m_password = value;
        Q_EMIT passwordChanged();
    }
}

void LoginPageState::setPasswordHidden(bool hidden)
{
    if (m_passwordHidden != hidden) {
        m_passwordHidden = hidden;
        Q_EMIT passwordHiddenChanged();
    }
}

QString LoginPageState::demoUsername() const
{
    return SignInService::demoUsername();
}

QString LoginPageState::demoPassword() const
{
    return SignInService::demoPassword();
}

void LoginPageState::setBiometricService(std::shared_ptr<BiometricLoginService> service)
{
    m_biometric = std::move(service);
}

void LoginPageState::setLoading(bool loading)
{
    if (m_loading != loading) {
        m_loading = loading;
        Q_EMIT loadingChanged();
    }
}

void LoginPageState::showSnack(const QString &message)
{
    Q_EMIT messageRequested(message);
}

void LoginPageState::loadLogin()
{
    loadLoginTask();
}

QCoro::Task<void> LoginPageState::loadLoginTask()
{
    QPointer<LoginPageState> self(this);
    const auto config = ConfigService::load();
    const QString username = co_await CredentialStore::readUsername();
    const QString password = co_await CredentialStore::readPassword();
    if (!self) {
        co_return;
    }
    const bool biometricFlag = QSettings().value(QLatin1String(CredentialStore::kBiometricFlag), false).toBool();
    // With no configuration, biometric sign-in is allowed and uses the button mode.
    const bool allowed = config ? config->allowBiometricLogin : true;
    const BiometricLoginMode mode = config ? config->biometricLoginMode : BiometricLoginMode::button;
    // Fingerprint sign-in needs a stored user name and password as well as a device that can
    // authenticate.
    const bool available = allowed && !username.isEmpty() && !password.isEmpty() && m_biometric->canAuthenticate();

    m_loaded = true;
    Q_EMIT loadedChanged();
    m_biometricAvailable = available;
    Q_EMIT biometricAvailableChanged();
    setUsername(username);
    // Once a fingerprint sign-in has succeeded (flag set) and biometrics are allowed, the password
    // field stays empty. The stored password is then used only through loginWithFinger.
    setPassword(allowed && biometricFlag ? QString() : password);

    // Without a configuration, the server list comes from a default AppConfig.
    const AppConfig effective = config.value_or(AppConfig{});
    m_profiles.clear();
    for (const ApiConfiguration &profile : effective.normalizedApiConfigurations()) {
        m_profiles.append(QVariantMap{{QStringLiteral("id"), profile.id}, {QStringLiteral("label"), profile.label()}});
    }
    m_selectedProfileId = effective.activeApi().id;
    Q_EMIT profilesChanged();

    // The automatic prompt starts at most once per page, even when selectApi reloads. The
    // zero-delay timer runs it after this task has finished instead of inside it.
    if (biometricFlag && allowed && mode == BiometricLoginMode::automatic && available &&
        !m_automaticBiometricStarted) {
        m_automaticBiometricStarted = true;
        QTimer::singleShot(0, this, &LoginPageState::loginWithFinger);
    }
}

void LoginPageState::selectApi(const QString &id)
{
    // Ignored while a request is running, and for an empty id.
    if (m_loading || id.isEmpty()) {
        return;
    }
    selectApiTask(id);
}

QCoro::Task<void> LoginPageState::selectApiTask(QString id)
{
    QPointer<LoginPageState> self(this);
    setLoading(true);
    m_selectedProfileId = id;
    Q_EMIT profilesChanged();
    // The previous server's credentials and biometric option are cleared before the switch, so
    // they are not shown for the new server.
    setUsername(QString());
    setPassword(QString());
    m_biometricAvailable = false;
    Q_EMIT biometricAvailableChanged();
    try {
        ConfigService::selectApi(id);
        co_await loadLoginTask();
    } catch (const std::exception &error) {
        // A failed switch is only logged; loading is still cleared below.
        qDebug() << "server change failed:" << error.what();
    }
    if (self) {
        setLoading(false);
    }
}

void LoginPageState::fillDemoAccess()
{
    // From now on this page signs in with TestCountry::portugal, whatever the configuration says.
    m_demoFilled = true;
    setUsername(demoUsername());
    setPassword(demoPassword());
}

void LoginPageState::logar()
{
    logarComCredenciais(m_username.trimmed(), m_password.trimmed());
}

QCoro::Task<void> LoginPageState::logarComCredenciais(QString user, QString password)
{
    // Empty fields are refused before any network call.
    if (user.isEmpty() || password.isEmpty()) {
        showSnack(login("emptyLogin"));
        co_return;
    }
    QPointer<LoginPageState> self(this);
    setLoading(true);
    try {
        if (!m_selectedProfileId.isEmpty()) {
            // Re-selects the server shown on the page, so the sign-in goes where the operator sees
            // it going.
            ConfigService::selectApi(m_selectedProfileId);
        }
        const auto config = ConfigService::load();
        const TestCountry testCountry =
            m_demoFilled ? TestCountry::portugal : (config ? config->testCountry : TestCountry::automatic);
        const QString region = PosLocaleController::deviceLocale().countryCode;
        // The same demo endpoint is passed to both access and parseAccessAnswer.
        const auto demoEndpoint = SignInService::demoApiOverrideUri(user, password, region, testCountry);

        const auto answer = co_await SignInService::access(user, password, demoEndpoint);
        if (!self) {
            co_return;
        }
        if (!answer) {
            // A refused certificate is said as such: it is set right on the terminal, not by retrying.
            const QString refusal = SharedFunctions::transportFailureText(SharedFunctions::lastTransportFailure());
            showSnack(refusal.isEmpty() ? login("connectionError") : refusal);
        } else {
            const GlobalData session = SignInService::parseAccessAnswer(*answer, demoEndpoint);
            // An answer without a user id or session counts as wrong credentials.
            if (session.userId.isEmpty() || session.sessao.isEmpty()) {
                showSnack(login("badLogin"));
            } else if (!PosAccessPolicy::allows(config ? config->terminal : PosTerminal::restaurante, session.nivel,
                                                session.posAccess, session.vendedorAccess)) {
                showSnack(login("posAccessDenied"));
            } else {
                QString notice;
                // A storage failure does not block sign-in: the notice travels with signedIn
                // instead.
                if (SignInService::shouldPersistLoginCredentials(user, password)) {
                    try {
                        co_await CredentialStore::writeCredentials(user, password);
                    } catch (const SecureStorageError &error) {
                        // No keyring on this machine: the operator signs in all the same, and is told.
                        qDebug() << "password not remembered:" << error.what();
                        notice = login("passwordNotRemembered");
                    }
                }
                if (self) {
                    setLoading(false);
                    // The configuration is read again after the sign-in to decide between the
                    // configuration and session screens.
                    const bool toConfig = SignInService::shouldOpenConfigurationAfterLogin(ConfigService::load());
                    Q_EMIT signedIn(toConfig ? QStringLiteral("config") : QStringLiteral("session"), session, notice);
                }
                // Returns here so that the shared loading reset below is skipped, since it was
                // already done above.
                co_return;
            }
        }
    } catch (const PosSessionExpiredException &) {
        // the expired-session warning has already taken the operator back to sign-in
    } catch (const std::exception &error) {
        qDebug() << "sign-in failed:" << error.what();
        if (self) {
            showSnack(login("serverError"));
        }
    }
    // Common end of every refused or failed attempt.
    if (self) {
        setLoading(false);
    }
}

void LoginPageState::loginWithFinger()
{
    loginWithFingerTask();
}

QCoro::Task<void> LoginPageState::loginWithFingerTask()
{
    QPointer<LoginPageState> self(this);
    // Only the user name is trimmed; the password is used as stored.
    const QString user = (co_await CredentialStore::readUsername()).trimmed();
    const QString password = co_await CredentialStore::readPassword();
    if (!self) {
        co_return;
    }
    if (user.isEmpty() || password.isEmpty()) {
        showSnack(login("biometricMissingLogin"));
        co_return;
    }
    const bool recognised = co_await m_biometric->authenticate(login("biometricCancel"), login("biometricSubtitle"),
                                                               login("biometricTitle"));
    if (!self) {
        co_return;
    }
    if (!recognised) {
        showSnack(login("biometricFailed"));
        co_return;
    }
    // Recording the success makes the next loadLogin leave the password empty and allows the
    // automatic prompt.
    QSettings().setValue(QLatin1String(CredentialStore::kBiometricFlag), true);
    setUsername(user);
    setPassword(QString());
    // Failures from here show the same messages as a typed sign-in.
    co_await logarComCredenciais(user, password);
}

} // namespace pos
