// The history and the reports against the reference back office: sales closed at tables, the history
// listing them newest first, one reopened as a second copy with the fiscal identity it was issued with
// and printed (decoded from the bytes the printer gets, and drawn as the roll would print it), the four
// reports adding up to the documents issued here, a credit note lowering them; then the screens
// offscreen through the root window's routes, with screenshots.
#include "backoffice_process.h"
#include "config/config_service.h"
#include "escpos_roll.h"
#include "escpos_roll_painter.h"
#include "fake_close_screens.h"
#include "history/copy_document_dialog_state.h"
#include "history/pos_history_screen_state.h"
#include "history/pos_history_service.h"
#include "history/pos_report.h"
#include "history/pos_report_screen_state.h"
#include "locale/pos_locale_controller.h"
#include "money/money.h"
#include "payment/classic_close_sequence.h"
#include "platform/secure_storage.h"
#include "printing/pos_receipt_text.h"
#include "printing/thermal_printer_service.h"
#include "qml_test_support.h"
#include "sign_in_probe.h"

#include <QDir>
#include <QRegularExpression>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace pos;

// Qt Test runs the private slots in declaration order, and they share one session and the issued
// list, so later tests rely on earlier ones. initTestCase issues the three sales. The history
// tests reopen the second of them. reportsAddUpToTheDocuments appends a credit note, which every
// later report comparison then counts.
class TestHistoryE2e : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackofficeProcess> m_backoffice;
    // Signed in once in initTestCase and passed to every service call, state object and pushed
    // route below.
    GlobalData m_session;
    // Index 1 is the invoice-receipt to the registered customer, which several tests reopen, copy
    // or credit; the credit note is appended after the three sales.
    QList<PosInvoice> m_issued; // in the order they were issued

    // Closes the table's ticket through the scripted payment screen; the document, or nothing.
    std::optional<PosInvoice> close(const QString &table, const QStringList &references, PaymentStep step)
    {
        // The workspace is opened at the given table with the given references. The close sequence
        // then works on it through the scripted screens.
        auto workspace = workspaceAtTable(m_session, table, references);
        FakeCloseScreens screens;
        // The scripted screens hold exactly one payment step, so the close gets a single payment
        // round.
        screens.steps = {std::move(step)};
        ClassicCloseSequence sequence(workspace.get(), &screens);
        // waitFor blocks the test until the close coroutine has finished.
        QCoro::waitFor(sequence.close(false));
        // A close counts only when the workspace shows no status text and exactly one document
        // came out. Otherwise the status and notices are logged and nullopt is returned, which the
        // callers' QVERIFY turns into a failure.
        if (!workspace->statusText().isEmpty() || screens.documents.size() != 1) {
            qWarning().noquote() << "the close ended with:" << workspace->statusText() << screens.notices;
            return std::nullopt;
        }
        return screens.documents.constFirst();
    }

    // A payment step that carries only the keys to enter, every other field left at its default;
    // for example, cash("5") enters 5.
    static PaymentStep cash(const QString &keys)
    {
        PaymentStep step;
        step.keys = keys;
        return step;
    }

    // The grand total of a report: the sum of its rows' totals.
    Money reportTotal(const QString &id)
    {
        // With no body, the report total is zero Money, so the caller's comparison fails whenever
        // anything was issued.
        const std::optional<QString> body = QCoro::waitFor(PosHistoryService::report(m_session, id));
        if (!body) {
            qWarning("no answer to the report");
            return Money();
        }
        Money sum;
        // Each row's "Total" value is read as Money and added; rows of 3.00 and 2.60 would give
        // 5.60.
        for (const PosReportRow &row : PosReport::parseRows(*body)) {
            sum = sum + Money::read(PosReport::reportValue(row, {QStringLiteral("Total")}));
        }
        return sum;
    }

    // Adds each document's total as a magnitude, then signs it by type: credit notes ("NC")
    // subtract and every other type adds. For example, 3.00, 2.60 and a credit note of 1.00 give
    // 4.60.
    Money issuedTotal() const
    {
        Money sum;
        for (const PosInvoice &document : m_issued) {
            const Money total = Money::read(document.total);
            // The absolute value makes the result independent of whether a credit note's total is
            // stored as negative or positive.
            const Money size = total < Money() ? -total : total;
            sum += document.documentType == QLatin1String("NC") ? -size : size;
        }
        return sum;
    }

    // ---- screens ---------------------------------------------------------------------------------

    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Set only in screens(); the helpers below dereference it, so they can be used only after the
    // main window has loaded.
    QQuickWindow *m_window = nullptr;

    QQuickItem *currentItem() const { return test::currentScreen(m_window); }
    QQuickItem *item(const QString &name) const { return test::findItem(m_window->contentItem(), name); }
    // The route is pushed with the shared session as its "session" property.
    void push(const QString &route)
    {
        test::pushRoute(m_window, route, {{QStringLiteral("session"), QVariant::fromValue(m_session)}});
    }
    // Waits for the window to settle before saving, so the image shows the finished screen under
    // history/. A QVERIFY failure here returns only from this helper, but the test is still marked
    // failed.
    void screenshot(const QString &name)
    {
        QVERIFY(test::waitUntilSettled(m_window));
        QVERIFY(test::saveScreenshot(m_window, QStringLiteral("history/") + name));
    }

private Q_SLOTS:
    // The order matters. Collector, settings, locale and in-memory secure storage are set up
    // first, then the back office is started and the client configured, and only then does sign-in
    // run.
    void initTestCase()
    {
        test::MessageCollector::install();
        // Clearing the settings keeps stored configuration from an earlier run out of these tests.
        QSettings().clear();
        // The amounts expected later as text, such as "2,60", are written with this locale's
        // decimal comma.
        PosLocaleController::instance()->useConfiguredCode(QStringLiteral("pt_PT"));
        SecureStorage::setInstance(std::make_shared<MemorySecureStorage>());
        m_backoffice = std::make_unique<BackofficeProcess>();
        // On failure, the back office's output is printed.
        QVERIFY2(m_backoffice->start(), qPrintable(m_backoffice->output()));
        m_backoffice->configureClient();
        const test::SignInOutcome outcome = test::signIn(QStringLiteral("caixa"), QStringLiteral("caixa-demo"));
        QVERIFY2(outcome.message.isEmpty(), qPrintable(outcome.message));
        m_session = outcome.session;

        // Three sales, the second an invoice-receipt to a registered customer.
        const std::optional<PosInvoice> first = close(QStringLiteral("5"), {"AGUA", "COLA"}, cash(QStringLiteral("5")));
        QVERIFY(first);
        m_issued << *first;
        PaymentStep receipt = cash(QStringLiteral("10"));
        receipt.taxId = QStringLiteral("234567813");
        // After the keys are entered, the step switches the document type to RC and awaits
        // seriesLoaded before the close goes on.
        receipt.more = [](ClassicPaymentState &payment) -> QCoro::Task<void> {
            payment.selectDocumentType(QStringLiteral("RC"));
            co_await seriesLoaded(payment);
        };
        const std::optional<PosInvoice> second = close(QStringLiteral("6"), {"CAFE", "CAFE", "AGUA"}, receipt);
        QVERIFY(second);
        m_issued << *second;
        const std::optional<PosInvoice> third = close(QStringLiteral("11"), {"LARANJ"}, cash(QStringLiteral("5")));
        QVERIFY(third);
        m_issued << *third;
    }

    void cleanupTestCase()
    {
        m_engine.reset();
        m_backoffice.reset();
    }

    void historyListsTheDocumentsNewestFirst()
    {
        // At least three documents are required rather than exactly three, so earlier documents in
        // the back office do not fail the test. Newest first means history entry i matches
        // m_issued.at(2 - i): entry 0 is the table-11 sale and entry 2 the table-5 sale.
        const QList<PosHistoryDocument> documents = QCoro::waitFor(PosHistoryService::loadHistory(m_session));
        QVERIFY(documents.size() >= 3);
        for (int i = 0; i < 3; ++i) {
            const PosInvoice &issued = m_issued.at(2 - i);
            // A document without an internal id is compared as an empty string.
            QCOMPARE(documents.at(i).talao, issued.internalId.value_or(QString()));
            QCOMPARE(documents.at(i).displayNumber(), issued.documentUniqueId);
            QCOMPARE(Money::read(documents.at(i).total), Money::read(issued.total));
        }
        // Entry 1, the second sale, carries the registered customer's name; entry 0, sold without
        // a tax id, shows the final-consumer name.
        QCOMPARE(documents.at(1).displayCustomer(), QStringLiteral("Maria Fernandes"));
        QCOMPARE(documents.at(0).displayCustomer(), QStringLiteral("Consumidor final"));
    }

    // The second sale reopened: the same document, marked as a copy, printed with the same ATCUD and QR.
    void secondCopyIsTheIssuedDocument()
    {
        const QList<PosHistoryDocument> documents = QCoro::waitFor(PosHistoryService::loadHistory(m_session));
        const PosInvoice &issued = m_issued.at(1);
        // Entry 1 is the second sale by the order checked in the previous test.
        const PosInvoice copy = QCoro::waitFor(PosHistoryService::openDocument(m_session, documents.at(1)));
        QVERIFY(copy.secondCopy);
        QCOMPARE(copy.documentUniqueId, issued.documentUniqueId);
        QCOMPARE(copy.atcud, issued.atcud);
        QCOMPARE(copy.qrCode, issued.qrCode);
        QCOMPARE(copy.certificationText, issued.certificationText);
        QCOMPARE(copy.total, issued.total);
        QCOMPARE(copy.customer, issued.customer);
        QCOMPARE(copy.items.size(), issued.items.size());
        QCOMPARE(copy.taxSummary, issued.taxSummary);
        QCOMPARE(copy.date, issued.date);

        // Printed on a network printer: the mark under the title, the original's identity.
        CapturingPrinter printer;
        // paper is a reference to the capture buffer, so it sees the bytes that arrive later.
        printer.configure(PrinterPaperSize::mm80);
        const QByteArray &paper = printer.paper;
        QCoro::waitFor(ThermalPrinterService::printInvoice(copy, PosDocumentLanguage::none));
        // QTRY polls for up to ten seconds, so the ATCUD may reach the capture after printInvoice
        // has returned.
        QTRY_VERIFY_WITH_TIMEOUT(paper.contains(issued.atcud->toLatin1()), 10000);
        // The captured bytes are decoded at an 80 mm width into lines and QR payloads.
        const escpos::Roll roll = escpos::EscPosDecoder::decode(paper, 80);
        const QStringList text = roll.transcript();
        // The mark right under the title, once.
        const qsizetype mark = text.indexOf(QRegularExpression(QStringLiteral("^\\s*2\\.ª via\\s*$")));
        // mark must be above zero because the line before it is read next; on failure the whole
        // transcript is printed.
        QVERIFY2(mark > 0, qPrintable(text.join(u'\n')));
        QCOMPARE(text.at(mark - 1).trimmed(), PosReceiptText::documentTitle(copy));
        // This match is unanchored, so a second mark anywhere on the roll fails the count.
        QCOMPARE(text.filter(QRegularExpression(QStringLiteral("2\\.ª via"))).size(), 1);
        // The roll must carry exactly one QR code, and it must hold the original's payload.
        QCOMPARE(roll.qrPayloads(), QList<QByteArray>{issued.qrCode->toUtf8()});
        const QString folder = QStringLiteral(QUENDA_BINARY_DIR "/screenshots/history");
        // The folder is created first, since saving the image does not create missing folders.
        QDir().mkpath(folder);
        QVERIFY(escpos::RollPainter::paint(roll).save(folder + QStringLiteral("/second_copy_receipt.png")));
    }

    // Every report adds up to the documents issued here; a credit note returning the water of the
    // invoice-receipt lowers them by its amount.
    void reportsAddUpToTheDocuments()
    {
        // All four reports must equal the signed sum of the documents issued here, compared as
        // text.
        for (const QString id : {"1", "2", "3", "4"}) {
            QCOMPARE(reportTotal(id).toText(), issuedTotal().toText());
        }
        // Report 1's total before the credit note, for the final check.
        const Money before = reportTotal(QStringLiteral("1"));
        const PosInvoice original = m_issued.at(1);
        PaymentStep credit = cash(QString());
        // The credit note is issued to the same tax id as the document it credits.
        credit.taxId = original.customer.nif;
        credit.more = [original](ClassicPaymentState &payment) -> QCoro::Task<void> {
            payment.selectDocumentType(QStringLiteral("NC"));
            co_await seriesLoaded(payment);
            payment.setOriginType(QStringLiteral("RC")); // issued as RC, numbered as FR
            // The series is the second space-separated word of the unique id, up to its first
            // slash; an id such as "FR AB/7" gives "AB".
            payment.setOriginSeries(original.documentUniqueId.section(u' ', 1).section(u'/', 0, 0));
            // An absent document number is sent as an empty string.
            payment.setOriginNumber(original.documentNumber.value_or(QString()));
            payment.setReason(QStringLiteral("Devolução"));
            // Messages from the payment screen are logged as warnings, so a refused credit note
            // shows why the close failed.
            QObject::connect(&payment, &ClassicPaymentState::snackRequested,
                             [](const QString &message) { qWarning().noquote() << "payment screen:" << message; });
        };
        // Table 12 with one AGUA; the cash step has no keys.
        const std::optional<PosInvoice> note = close(QStringLiteral("12"), {"AGUA"}, credit);
        QVERIFY(note);
        QCOMPARE(note->documentType, QStringLiteral("NC"));
        m_issued << *note;
        for (const QString id : {"1", "2", "3", "4"}) {
            QCOMPARE(reportTotal(id).toText(), issuedTotal().toText());
        }
        // After the note, report 1 must be exactly 1.00 lower than before.
        QCOMPARE(reportTotal(QStringLiteral("1")), before - Money::read(QStringLiteral("1.00")));
    }

    // A report printed on a 58 mm network printer: the lines come off the roll as they were built, at
    // the printer's line width, and the operator is told.
    void reportPrints()
    {
        CapturingPrinter printer;
        // At 58 mm the configured text width must then be 42 characters.
        printer.configure(PrinterPaperSize::mm58);
        const QByteArray &paper = printer.paper;

        PosReportScreenState report;
        report.setSession(m_session);
        // The report is loaded before printing so that rows exist; an empty report fails here.
        QCoro::waitFor(report.loadTask(QStringLiteral("2")));
        QVERIFY(!report.rows().isEmpty());
        // The spy is attached before printTask, so the one message sent during printing is caught.
        QSignalSpy told(&report, &PosReportScreenState::snackRequested);
        QCoro::waitFor(report.printTask());
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.constFirst().constFirst().toString(), QStringLiteral("Relatório impresso."));
        const int width = ThermalPrinterService::configuredTextLineWidth();
        QCOMPARE(width, 42);
        // The printed text is decoded only after "Fac/Rec" has reached the paper.
        QTRY_VERIFY_WITH_TIMEOUT(paper.contains("Fac/Rec"), 10000);
        QStringList printed;
        for (const QString &line : escpos::EscPosDecoder::decode(paper, 58).transcript()) {
            // Lines are trimmed on both sides, so padding differences do not break the comparison.
            printed << line.trimmed();
        }
        // Every table line (the moment aside, which moves on) is on the paper as built.
        const QStringList built = report.printLines(width);
        // The first eight built lines are left out, the moment among them, since it differs
        // between printing and this rebuild.
        for (const QString &line : built.mid(8)) {
            QVERIFY2(printed.contains(line.trimmed()), qPrintable(line + u'\n' + printed.join(u'\n')));
        }
    }

    // "Copiar": the invoice-receipt's lines onto an empty table's ticket (a new ticket), then again
    // onto that ticket; the copy dialog's list is the back office's document types.
    void copyIntoATable()
    {
        // The second sale is copied, here and below by its type, series and number.
        const PosInvoice &issued = m_issued.at(1); // FR to Maria Fernandes: CAFE, CAFE, AGUA
        auto workspace = workspaceAtTable(m_session, QStringLiteral("16"), {});
        // Table 16 starts with no ticket number, so the first copy has to open a new ticket.
        QVERIFY(workspace->ticketNumber().isEmpty());
        const QString series = issued.documentUniqueId.section(u' ', 1).section(u'/', 0, 0);
        QCoro::waitFor(workspace->copyDocumentTask(QStringLiteral("RC"), series, issued.documentNumber.value_or(QString())));
        QVERIFY2(workspace->statusText().isEmpty(), qPrintable(workspace->statusText()));
        QVERIFY(!workspace->ticketNumber().isEmpty());
        // The copy lands on the new ticket, and its total is 2,60.
        QCOMPARE(workspace->ticketPanel()->total().toText(), QStringLiteral("2,60"));
        QCoro::waitFor(workspace->copyDocumentTask(QStringLiteral("RC"), series, issued.documentNumber.value_or(QString())));
        QVERIFY2(workspace->statusText().isEmpty(), qPrintable(workspace->statusText()));
        // The second copy adds the same lines again to the same ticket, so the total doubles: 2,60
        // × 2 = 5,20.
        QCOMPARE(workspace->ticketPanel()->total().toText(), QStringLiteral("5,20"));
        // An unknown document is refused with the back office's message; the ticket stays as it was.
        QCoro::waitFor(workspace->copyDocumentTask(QStringLiteral("RC"), series, QStringLiteral("9999")));
        QVERIFY(!workspace->statusText().isEmpty());
        // The refused copy leaves the total at 5,20.
        QCOMPARE(workspace->ticketPanel()->total().toText(), QStringLiteral("5,20"));

        CopyDocumentDialogState dialog;
        dialog.setSessionValue(QVariant::fromValue(m_session));
        // The dialog loads the document types with the session passed as a QVariant; each type's
        // code is read from the "code" key of its map.
        QCoro::waitFor(dialog.loadTask());
        QVERIFY(!dialog.failed());
        QStringList codes;
        for (const QVariant &type : dialog.types()) {
            codes << type.toMap().value("code").toString();
        }
        QVERIFY2(codes.contains(QStringLiteral("RC")) && codes.contains(QStringLiteral("FS")), qPrintable(codes.join(u',')));
    }

    // Runs last. It drives the real main window through its routes and ends by checking the
    // warnings held by the message collector installed in initTestCase.
    void screens()
    {
        m_engine = test::loadMainWindow();
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // Routes are pushed only once the startup screen is current.
        QTRY_COMPARE_WITH_TIMEOUT(currentItem()->objectName(), QStringLiteral("appStartupScreen"), 8000);

        // The history, searched, and a document reopened into the preview.
        push(QStringLiteral("/history"));
        QTRY_COMPARE(currentItem()->objectName(), QStringLiteral("historyScreen"));
        auto *history = currentItem()->property("history").value<PosHistoryScreenState *>();
        QVERIFY(history);
        QTRY_VERIFY_WITH_TIMEOUT(!history->loading(), 10000);
        QVERIFY2(history->errorText().isEmpty(), qPrintable(history->errorText()));
        QCOMPARE(history->cards().size(), history->documentCount());
        screenshot(QStringLiteral("history"));
        const QString second = m_issued.at(1).documentUniqueId;
        // The search is the second document's id with slashes turned to dashes and lowercased; "FR
        // AB/7" becomes "fr ab-7". Exactly one card must match it.
        history->setSearchText(QString(second).replace(u'/', u'-').toLower());
        QCOMPARE(history->cards().size(), 1);
        screenshot(QStringLiteral("history_search"));
        // The card's object name is built from the "index" field of the single matching card.
        QQuickItem *card = item(QStringLiteral("historyCard_%1").arg(history->cards().constFirst().toMap().value("index").toInt()));
        QVERIFY(card);
        test::clickCentre(m_window, card);
        QTRY_COMPARE_WITH_TIMEOUT(currentItem()->objectName(), QStringLiteral("invoicePreviewScreen"), 10000);
        // The preview must hold the reopened document marked as a second copy.
        QVERIFY(currentItem()->property("invoice").value<PosInvoice>().secondCopy);
        screenshot(QStringLiteral("second_copy_preview"));
        test::clickCentre(m_window, item(QStringLiteral("backButton")));
        QTRY_COMPARE(currentItem()->objectName(), QStringLiteral("historyScreen"));
        // Returning from the preview keeps the search text.
        QCOMPARE(history->searchText(), QString(second).replace(u'/', u'-').toLower());
        // The history is left before the reports route is pushed.
        test::clickCentre(m_window, item(QStringLiteral("historyBack")));

        // Each report.
        push(QStringLiteral("/history/reports"));
        QTRY_COMPARE(currentItem()->objectName(), QStringLiteral("reportScreen"));
        auto *reports = currentItem()->property("reports").value<PosReportScreenState *>();
        QVERIFY(reports);
        for (const QString id : {"1", "2", "3", "4"}) {
            test::clickCentre(m_window, item(QStringLiteral("reportChip_") + id));
            // After each chip is clicked, the test waits until the state shows that report id and
            // has finished loading before it checks rows and takes the screenshot.
            QTRY_VERIFY_WITH_TIMEOUT(reports->reportId() == id && !reports->loading(), 10000);
            QVERIFY2(reports->errorText().isEmpty(), qPrintable(reports->errorText()));
            QVERIFY(!reports->rows().isEmpty());
            screenshot(QStringLiteral("report_") + id);
        }
        // Any warning collected during the run fails here, the ones logged by the helpers above
        // included.
        QVERIFY2(test::MessageCollector::warnings().isEmpty(), qPrintable(test::MessageCollector::warnings().join(u'\n')));
    }
};

QTEST_MAIN(TestHistoryE2e)
#include "tst_history_e2e.moc"
