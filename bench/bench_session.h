#pragma once

// The start of the benchmarks that sell against the reference back office: preferences of their own,
// no keyring, the back office started on loopback and trusted, the demo cashier signed in.

#include "backoffice_process.h"
#include "platform/secure_storage.h"
#include "sign_in_probe.h"

#include <QCoreApplication>
#include <QSettings>

namespace bench {

inline pos::GlobalData startAndSignIn(pos::BackofficeProcess &backoffice, const QString &organisation)
{
    QCoreApplication::setOrganizationName(organisation);
    QSettings().clear();
    pos::SecureStorage::setInstance(std::make_shared<pos::MemorySecureStorage>());
    if (!backoffice.start()) {
        qFatal("the back office did not start: %s", qPrintable(backoffice.output()));
    }
    backoffice.configureClient();
    const pos::test::SignInOutcome outcome = pos::test::signIn(QStringLiteral("caixa"), QStringLiteral("caixa-demo"));
    if (!outcome.message.isEmpty()) {
        qFatal("sign-in failed: %s", qPrintable(outcome.message));
    }
    return outcome.session;
}

} // namespace bench
