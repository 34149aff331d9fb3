#pragma once

#include "config/config_service.h"
#include "config/global_data.h"
#include "signin/login_page_state.h"

#include <QSignalSpy>

#include <QCoro/QCoroTask>

namespace pos::test {

// Makes the saved configuration's terminal this kind, as the settings screen would: who may sign in
// and which screen follows depend on it.
inline void useTerminal(PosTerminal terminal)
{
    AppConfig config = ConfigService::load().value_or(AppConfig());
    config.terminal = terminal;
    ConfigService::save(config);
}

// One sign-in through the screen's state, awaited: the message shown (empty when it signed in),
// the next screen, the session record handed to it and the notice for that screen.
struct SignInOutcome
{
    QString message;
    QString target;
    QString notice; // shown on the next screen
    GlobalData session;
};

inline SignInOutcome signIn(const QString &user, const QString &password, bool demoCard = false)
{
    LoginPageState state;
    QSignalSpy messages(&state, &LoginPageState::messageRequested);
    QSignalSpy done(&state, &LoginPageState::signedIn);
    if (demoCard) {
        state.fillDemoAccess();
    }
    state.setUsername(user);
    state.setPassword(password);
    // what logar() runs, awaited
    QCoro::waitFor(state.logarComCredenciais(state.username().trimmed(), state.password().trimmed()));
    SignInOutcome outcome;
    if (!messages.isEmpty()) {
        outcome.message = messages.first().first().toString();
    }
    if (!done.isEmpty()) {
        outcome.target = done.first().at(0).toString();
        outcome.session = done.first().at(1).value<GlobalData>();
        outcome.notice = done.first().at(2).toString();
    }
    return outcome;
}

} // namespace pos::test
