// A till that signs in, opens a table and closes it in cash, as the fault suite's second process: the
// suite kills it while the close is on its way, as a terminal switched off in the middle of a close.
// It shares the suite's preferences and pending-close records (same application name, same folders).
#include "fake_close_screens.h"
#include "platform/secure_storage.h"
#include "sign_in_probe.h"

#include <QCoreApplication>

#include <cstdio>

using namespace pos;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tst_fault_suite"));
    SecureStorage::setInstance(std::make_shared<MemorySecureStorage>());
    const QString table = app.arguments().value(1);
    const test::SignInOutcome outcome = test::signIn(QStringLiteral("caixa"), QStringLiteral("caixa-demo"));
    if (!outcome.message.isEmpty()) {
        std::fprintf(stderr, "sign-in failed: %s\n", qPrintable(outcome.message));
        return 2;
    }
    std::unique_ptr<ClassicWorkspaceState> workspace = workspaceAtTable(outcome.session, table, {});
    FakeCloseScreens screens;
    screens.steps = {PaymentStep()};
    ClassicCloseSequence sequence(workspace.get(), &screens);
    std::puts("closing");
    std::fflush(stdout);
    QCoro::waitFor(sequence.close(false));
    return screens.documents.isEmpty() ? 1 : 0;
}
