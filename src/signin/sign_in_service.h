#pragma once

#include "config/app_config.h"
#include "config/global_data.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <stdexcept>

namespace pos {

// Thrown when the sign-in answer is not well-formed XML.
class AccessAnswerError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The sign-in exchange and its rules, without any screen.
class SignInService
{
public:
    static constexpr auto kDemoUsernameKey = "pos.demo.username";
    static constexpr auto kDemoPasswordKey = "pos.demo.password";

    static QString demoUsername(); // "Test" unless set
    static QString demoPassword(); // "vexa" unless set

    // The user name compared ignoring case and surrounding blanks, the password exactly.
    static bool isDemoLogin(const QString &user, const QString &password);
    // An explicit country stays; `automatic` is Brazil for the device region "BR", else Portugal.
    static TestCountry resolveTestCountry(TestCountry testCountry, const QString &region);
    // The endpoint of a demo sign-in, normalised; nothing for any other sign-in.
    static std::optional<QString> demoApiOverrideUri(const QString &user, const QString &password,
                                                     const QString &region, TestCountry testCountry);
    static bool shouldPersistLoginCredentials(const QString &user, const QString &password);
    static bool shouldOpenConfigurationAfterLogin(const std::optional<AppConfig> &config);

    // Sends Access (to the given endpoint, else the configured server) and returns the answer body,
    // or nothing when no answer came (error statuses give nothing for this operation).
    static QCoro::Task<std::optional<QString>> access(QString user, QString password,
                                                      std::optional<QString> endpoint);

    // The session record of an answer (accepted or not: check GlobalData::userId and sessao).
    // Throws AccessAnswerError when the text is not well-formed XML.
    static GlobalData parseAccessAnswer(const QString &answer, std::optional<QString> apiOverride);
};

} // namespace pos
