// A document e-mailed end to end: a sale closed against the reference back office, whose SMTP account is the
// local mail sink (STARTTLS with a certificate of the back office's authority); sent from the preview screen
// through its address dialog; the .eml that arrived holds the subject, the PDF of the document and the back
// office's XML of it. The SMTP password appears in no log line and no settings file.
#include "backoffice_process.h"
#include "fake_close_screens.h"
#include "locale/pos_locale_controller.h"
#include "locale/pos_text.h"
#include "mail_sink_process.h"
#include "payment/classic_close_sequence.h"
#include "platform/secure_storage.h"
#include "preview/pos_invoice_preview_state.h"
#include "qml_test_support.h"
#include "sign_in_probe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <QtQml/QQmlExtensionPlugin>

// The preview and locale QML modules are linked statically and must be imported this way so that
// the qrc screen below can be loaded.
Q_IMPORT_QML_PLUGIN(Quenda_PreviewPlugin)
Q_IMPORT_QML_PLUGIN(Quenda_LocalePlugin)

using namespace pos;

namespace {

// The test later searches the log and the settings file for this exact text, so it must be
// distinctive enough not to appear anywhere by chance.
const QString kPassword = QStringLiteral("Senha-SMTP-da-demo-42");

// A function-local static, built on first use, holds every message logged from initTestCase until
// the handler is restored.
QStringList &logLines()
{
    static QStringList lines;
    return lines;
}
QtMessageHandler previousHandler = nullptr;
// Each message is recorded and then passed on to the handler that was installed before, so the
// normal output is kept.
void keepLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    logLines().append(message);
    previousHandler(type, context, message);
}

// Listens on a port the system picks and reads its number; the probe closes when it goes out of
// scope, leaving the number for the mail sink to bind. If listening fails, serverPort() gives 0.
int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// Returns the text of the first element with this name anywhere in the document, or an empty
// string when none exists or reading stops early; for "<Invoice><InvoiceNo>FT
// A/1</InvoiceNo></Invoice>" and "InvoiceNo" it gives "FT A/1".
QString leafText(const QByteArray &xml, const QString &name)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == name) {
            return reader.readElementText();
        }
    }
    return QString();
}

} // namespace

class TestE2eEmail : public QObject
{
    Q_OBJECT

    QTemporaryDir m_secrets;
    // Both processes live for the whole test case and are stopped in cleanupTestCase, the sink
    // first.
    std::unique_ptr<BackofficeProcess> m_backoffice;
    std::unique_ptr<MailSinkProcess> m_sink;
    GlobalData m_session;

private Q_SLOTS:
    void initTestCase()
    {
        // The handler is installed before anything else, so messages logged during start-up and
        // sign-in are checked too.
        previousHandler = qInstallMessageHandler(keepLog);
        QSettings().clear();
        QQuickStyle::setStyle(QStringLiteral("Material"));
        // The Portuguese locale makes uiText and the texts on screen come from the same catalogue.
        PosLocaleController::instance()->useConfiguredCode(QStringLiteral("pt_PT"));
        SecureStorage::setInstance(std::make_shared<MemorySecureStorage>());

        // The password reaches the back office only through this file in a temporary directory,
        // never on its command line.
        QFile secret(m_secrets.filePath(QStringLiteral("smtp-password")));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write(kPassword.toUtf8() + "\n");
        secret.close();
        // The port is chosen before the back office starts because its SMTP settings must name it,
        // while the sink can only start afterwards since it uses the certificate and key from the
        // back office's data directory.
        const int smtpPort = freePort();
        m_backoffice = std::make_unique<BackofficeProcess>(
            QStringList{"--smtp-host", "localhost", "--smtp-port", QString::number(smtpPort), "--smtp-user", "caixa",
                        "--smtp-password-file", secret.fileName(), "--smtp-from", "faturas@example.pt"});
        QVERIFY2(m_backoffice->start(), qPrintable(m_backoffice->output()));
        m_backoffice->configureClient();
        const QString dir = m_backoffice->dataDir();
        m_sink = std::make_unique<MailSinkProcess>(QStringList{}, dir + "/server-cert.pem", dir + "/server-key.pem",
                                                   QStringLiteral("caixa"), kPassword, smtpPort);
        // The sink must actually have bound the port the back office was given, or no mail could
        // reach it.
        QVERIFY2(m_sink->port() == smtpPort, qPrintable(m_sink->output()));

        const test::SignInOutcome outcome = test::signIn(QStringLiteral("caixa"), QStringLiteral("caixa-demo"));
        QVERIFY2(outcome.message.isEmpty(), qPrintable(outcome.message));
        m_session = outcome.session;
    }

    void cleanupTestCase()
    {
        // The earlier handler is restored before the processes are stopped.
        qInstallMessageHandler(previousHandler);
        m_sink.reset();
        m_backoffice.reset();
    }

    void sendFromThePreview()
    {
        // A sale at table 7, closed in cash.
        auto workspace = std::make_unique<ClassicWorkspaceState>();
        workspace->setSession(m_session);
        workspace->setTerminal(PosTerminal::restaurante);
        QCoro::waitFor(workspace->startTask());
        QCoro::waitFor(workspace->applyPositionTask(QStringLiteral("7")));
        // The spy is created before the inserts so that a refresh finishing quickly is not missed.
        QSignalSpy refreshed(workspace.get(), &ClassicWorkspaceState::ticketRefreshFinished);
        for (const char *reference : {"AGUA", "CAFE", "COLA"}) {
            // Articles are given by reference alone; the back office fills in description and
            // price.
            workspace->insert(ClassicArticle{QString::fromLatin1(reference), {}, {}, std::nullopt});
        }
        QVERIFY(refreshed.wait(20000));
        FakeCloseScreens screens;
        PaymentStep cash;
        cash.keys = QStringLiteral("10");
        // A single cash step: keys "10" pays ten in cash.
        screens.steps = {cash};
        ClassicCloseSequence sequence(workspace.get(), &screens);
        QCoro::waitFor(sequence.close(false));
        QCOMPARE(screens.documents.size(), 1);
        const PosInvoice invoice = screens.documents.constFirst();
        // The closed document must have been given an internal id by the back office.
        QVERIFY(invoice.internalId);

        // The preview, its e-mail pill, the address dialog, the send button.
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Quenda/Preview/PosInvoicePreviewScreen.qml")));
        QQuickWindow window;
        window.resize(760, 1000);
        // invoice and session are set at creation, so the screen has them before its bindings
        // first run; the unique_ptr owns the page, and the window only shows it.
        std::unique_ptr<QObject> object(component.createWithInitialProperties(
            {{"invoice", QVariant::fromValue(invoice)}, {"session", QVariant::fromValue(m_session)}}));
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *page = qobject_cast<QQuickItem *>(object.get());
        page->setParentItem(window.contentItem());
        page->setSize(window.size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *state = page->property("screenState").value<PosInvoicePreviewState *>();
        QSignalSpy asked(state, &PosInvoicePreviewState::emailAddressRequested);
        QSignalSpy sent(state, &PosInvoicePreviewState::documentSent);
        QSignalSpy failed(state, &PosInvoicePreviewState::emailFailed);
        // Invoking "clicked" emits the pill's signal as a tap would.
        QMetaObject::invokeMethod(page->findChild<QQuickItem *>("emailPill"), "clicked");
        QVERIFY(asked.wait(20000));
        auto *field = test::findItem(window.contentItem(), QStringLiteral("emailField"));
        QVERIFY(field);
        QVERIFY(field->isVisible());
        field->setProperty("text", QStringLiteral("cliente@example.pt"));
        QVERIFY(test::waitUntilSettled(&window));
        QVERIFY(test::saveScreenshot(&window, QStringLiteral("preview/email_dialog")));
        QMetaObject::invokeMethod(test::findItem(window.contentItem(), QStringLiteral("emailSend")), "clicked");
        // sending() must already be true right after the click, before the mail has gone out.
        QVERIFY(state->sending());
        // Sending may take up to a minute; when it fails, the first argument of emailFailed is
        // shown as the reason.
        QVERIFY2(sent.wait(60000), qPrintable(failed.isEmpty() ? QString() : failed.first().first().toString()));
        QVERIFY(!state->sending());
        QCOMPARE(sent.first().first().toString(), uiText("documentSent", {{"email", "cliente@example.pt"}}));

        // What arrived.
        QCOMPARE(m_sink->messages().size(), 1);
        // The sink's stored .eml is summarised as JSON holding subject, sender, recipients and the
        // decoded parts.
        const QJsonObject eml =
            QJsonDocument::fromJson(MailSinkProcess::summary(m_sink->path(m_sink->messages().first()))).object();
        const QString label = invoice.documentUniqueId.trimmed();
        QVERIFY(!label.isEmpty());
        // The subject must begin with the document's unique id followed by " - ".
        QVERIFY2(eml["subject"].toString().startsWith(label + " - "), qPrintable(eml["subject"].toString()));
        QCOMPARE(eml["from_address"].toString(), QStringLiteral("faturas@example.pt"));
        QCOMPARE(eml["to"].toArray(), QJsonArray{"cliente@example.pt"});
        QByteArray pdf;
        QByteArray xml;
        for (const QJsonValue &part : eml["parts"].toArray()) {
            if (part["type"].toString() == QLatin1String("application/pdf")) {
                QCOMPARE(part["filename"].toString(), state->pdfFileName());
                pdf = QByteArray::fromBase64(part["base64"].toString().toLatin1());
            } else if (part["type"].toString() == QLatin1String("application/xml")) {
                xml = QByteArray::fromBase64(part["base64"].toString().toLatin1());
            }
        }
        // The PDF sent is the one the preview builds, apart from the moment it was made.
        static const QRegularExpression made(QStringLiteral("/CreationDate \\(D:\\d+Z\\)"));
        const auto withoutMoment = [](const QByteArray &bytes) {
            return QString::fromLatin1(bytes).remove(made).toLatin1();
        };
        QVERIFY(pdf.contains("/CreationDate (D:"));
        QCOMPARE(withoutMoment(pdf), withoutMoment(state->buildPdf()));
        QTemporaryDir dir;
        QFile pdfFile(dir.filePath("sent.pdf"));
        QVERIFY(pdfFile.open(QIODevice::WriteOnly));
        pdfFile.write(pdf);
        pdfFile.close();
        QProcess text;
        // pdftotext writes the text of the sent PDF to standard output, so the ATCUD can be
        // searched in what a reader would see.
        text.start(QStringLiteral("pdftotext"), {pdfFile.fileName(), QStringLiteral("-")});
        QVERIFY(text.waitForFinished(30000));
        const QString pdfText = QString::fromUtf8(text.readAllStandardOutput());
        // When the invoice has no ATCUD, "?" is searched for instead.
        QVERIFY2(pdfText.contains(invoice.atcud.value_or("?").trimmed()), qPrintable(pdfText));
        // Whichever of InvoiceNo or DocumentNumber the XML carries must equal the document's
        // unique id.
        QCOMPARE(leafText(xml, QStringLiteral("InvoiceNo")).isEmpty() ? leafText(xml, QStringLiteral("DocumentNumber"))
                                                                      : leafText(xml, QStringLiteral("InvoiceNo")),
                 label);
        // Only the text after the last colon of the invoice's ATCUD is compared, so "ATCUD:ABCD-1"
        // is expected as "ABCD-1".
        QCOMPARE(leafText(xml, QStringLiteral("ATCUD")), invoice.atcud.value_or(QString()).section(':', -1).trimmed());

        // A final consumer's address is not remembered; the password is nowhere but in memory.
        QSettings settings;
        // sync() writes pending settings to disk so that the file read below holds them.
        settings.sync();
        for (const QString &key : settings.allKeys()) {
            QVERIFY2(!key.startsWith(QLatin1String("pos_document_email_by_vat_")), qPrintable(key));
        }
        QFile settingsFile(settings.fileName());
        // A settings file that was never written cannot be opened and the check is skipped.
        if (settingsFile.open(QIODevice::ReadOnly)) {
            QVERIFY(!settingsFile.readAll().contains(kPassword.toUtf8()));
        }
        // Every message logged since initTestCase, including those of the SMTP exchange, is
        // checked.
        for (const QString &line : std::as_const(logLines())) {
            QVERIFY2(!line.contains(kPassword), qPrintable(line));
        }
    }
};

QTEST_MAIN(TestE2eEmail)
#include "tst_e2e_email.moc"
