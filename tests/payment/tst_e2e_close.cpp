// Closing tickets end to end against the reference back office, on a machine without a keyring (the
// secure storage reads nothing and refuses every write): a table paid in cash and printed, an
// invoice-receipt to a registered customer, a quick close, a table view followed by the table's final
// close, and a close whose answer is lost; each read back into the document with its number, ATCUD and
// fiscal QR code. The back office withholds the fiscal data of the first documents read back, as a
// server that numbers a moment after the close does.
#include "backoffice_process.h"
#include "config/config_service.h"
#include "entities/pos_entity_search_state.h"
#include "fake_close_screens.h"
#include "locale/pos_locale_controller.h"
#include "locale/pos_text.h"
#include "payment/classic_close_sequence.h"
#include "payment/pos_close_attempt_store.h"
#include "payment/pos_close_record_file.h"
#include "payment/pos_partial_close.h"
#include "payment/pos_partial_close_screen_state.h"
#include "documents/pos_fiscal_parser.h"
#include "workspace/pos_workspace_service.h"
#include "platform/secure_storage.h"
#include "printing/thermal_printer_service.h"
#include "sign_in_probe.h"
#include "soap/pos_error.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace pos;

class TestE2eClose : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackofficeProcess> m_backoffice;
    std::shared_ptr<MemorySecureStorage> m_storage;
    GlobalData m_session;

    std::unique_ptr<ClassicWorkspaceState> tableWith(const QString &table, const QStringList &references)
    {
        return workspaceAtTable(m_session, table, references);
    }

    // Closes the ticket through the payment screens scripted in screens (a quick close skips them); true
    // when the close ended without a message and with one document.
    static bool closeTable(ClassicWorkspaceState &workspace, FakeCloseScreens &screens, bool quick = false)
    {
        ClassicCloseSequence sequence(&workspace, &screens);
        QCoro::waitFor(sequence.close(quick));
        if (!workspace.statusText().isEmpty()) {
            qWarning().noquote() << "the close ended with:" << workspace.statusText();
        }
        return workspace.statusText().isEmpty() && screens.documents.size() == 1;
    }

    // Closes in cash with the amount typed on the payment keypad; the issued document, or nothing when
    // the close ended otherwise.
    static std::optional<PosInvoice> closeInCash(ClassicWorkspaceState &workspace, const QString &keys)
    {
        FakeCloseScreens screens;
        PaymentStep cash;
        cash.keys = keys;
        screens.steps = {cash};
        if (!closeTable(workspace, screens)) {
            return std::nullopt;
        }
        return screens.documents.constFirst();
    }

    // The document's fiscal identity hangs together: ATCUD = series code + "-" + number, and the QR code
    // names the issuer, the buyer, the document and its ATCUD.
    static void checkFiscalIdentity(const PosInvoice &document, const QString &buyer)
    {
        QVERIFY(document.documentNumber);
        const QRegularExpressionMatch atcud =
            QRegularExpression(QStringLiteral("^([A-Z0-9]{8,})-(\\d+)$")).match(document.atcud.value_or(QString()));
        QVERIFY2(atcud.hasMatch(), qPrintable(document.atcud.value_or(QStringLiteral("<none>"))));
        QCOMPARE(atcud.captured(2), *document.documentNumber);
        QVERIFY(document.qrCode);
        const QString qr = *document.qrCode;
        QVERIFY2(qr.startsWith(QStringLiteral("A:501964843*B:") + buyer + u'*'), qPrintable(qr));
        QVERIFY2(qr.contains(QStringLiteral("*G:") + document.documentUniqueId + u'*'), qPrintable(qr));
        QVERIFY2(qr.contains(QStringLiteral("*H:") + *document.atcud + u'*'), qPrintable(qr));
        QVERIFY(document.documentUniqueId.endsWith(u'/' + *document.documentNumber));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QSettings().clear();
        PosLocaleController::instance()->useConfiguredCode(QStringLiteral("pt_PT"));
        m_storage = std::make_shared<MemorySecureStorage>();
        m_storage->setUnavailable(true);
        SecureStorage::setInstance(m_storage);
        QFile::remove(PosCloseRecordFile::path());
        m_backoffice = std::make_unique<BackofficeProcess>(
            QStringList{QStringLiteral("--fault"), QStringLiteral("POS.Get=withhold-fiscal*2")});
        QVERIFY2(m_backoffice->start(), qPrintable(m_backoffice->output()));
        m_backoffice->configureClient();
        // Signed in, told that the password is not remembered.
        const test::SignInOutcome outcome = test::signIn(QStringLiteral("caixa"), QStringLiteral("caixa-demo"));
        QVERIFY2(outcome.message.isEmpty(), qPrintable(outcome.message));
        QCOMPARE(outcome.target, QStringLiteral("session"));
        QCOMPARE(outcome.notice, PosText::current().value(QStringLiteral("passwordNotRemembered")));
        m_session = outcome.session;
    }

    void cleanupTestCase() { m_backoffice.reset(); }

    void cashClose()
    {
        auto workspace = tableWith(QStringLiteral("7"), {"AGUA", "COLA", "AGUA"});
        QCOMPARE(workspace->pendingMutations(), 0);
        QCOMPARE(workspace->ticketPanel()->total().toText(), QStringLiteral("3,80"));
        const QString ticket = workspace->ticketNumber();
        const std::optional<PosInvoice> issued = closeInCash(*workspace, QStringLiteral("5"));
        QVERIFY(issued);
        const PosInvoice &document = *issued;
        checkFiscalIdentity(document, QStringLiteral("999999990"));
        QCOMPARE(document.internalId.value_or(QString()), ticket);
        QCOMPARE(document.total, QStringLiteral("3,80"));
        QCOMPARE(document.customer.displayName(), QStringLiteral("Consumidor final"));
        QCOMPARE(document.items.size(), 3); // one line per tap
        QVERIFY(!document.taxSummary.isEmpty());
        QVERIFY(document.payment);
        QCOMPARE(document.payment->paidAmount, QStringLiteral("5,00"));
        QCOMPARE(document.cashChange().value_or(QString()), QStringLiteral("1,20"));

        // The table is free on the server, and nothing is left pending.
        QVERIFY(workspace->ticketNumber().isEmpty());
        QCoro::waitFor(workspace->applyPositionTask(QStringLiteral("7")));
        QVERIFY(workspace->ticketNumber().isEmpty());
        QVERIFY(PosCloseRecordFile::all().isEmpty());

        // And it prints, on a network printer.
        CapturingPrinter printer;
        printer.configure(PrinterPaperSize::mm80);
        const QByteArray &paper = printer.paper;
        QCoro::waitFor(ThermalPrinterService::printInvoice(document, PosDocumentLanguage::none));
        QTRY_VERIFY_WITH_TIMEOUT(paper.contains(document.documentUniqueId.toLatin1()), 10000);
        QVERIFY(paper.contains(document.atcud->toLatin1()));
    }

    // A table view leaves the table open under a copy of its ticket; the table then closes as a final
    // consumer's simplified invoice, like any other.
    void tableViewThenFinalClose()
    {
        auto workspace = tableWith(QStringLiteral("12"), {"CAFE", "AGUA"});
        QCOMPARE(workspace->ticketPanel()->total().toText(), QStringLiteral("1,80"));
        const QString viewed = workspace->ticketNumber();
        FakeCloseScreens screens;
        PaymentStep view;
        view.more = [](ClassicPaymentState &payment) -> QCoro::Task<void> {
            payment.selectDocumentType(QStringLiteral("VM"));
            co_await seriesLoaded(payment);
        };
        screens.steps = {view};
        QVERIFY(closeTable(*workspace, screens));
        const PosInvoice preview = screens.documents.constFirst();
        QCOMPARE(preview.total, QStringLiteral("1,80"));
        const QString copy = workspace->ticketNumber();
        QVERIFY(!copy.isEmpty() && copy != viewed);
        QCOMPARE(workspace->ticketPanel()->total().toText(), QStringLiteral("1,80"));
        // The copy names no customer, as the viewed ticket did not.
        QCOMPARE(workspace->ticketEntityCode(), QString());

        const std::optional<PosInvoice> document = closeInCash(*workspace, QStringLiteral("2"));
        QVERIFY(document);
        checkFiscalIdentity(*document, QStringLiteral("999999990"));
        QCOMPARE(document->internalId.value_or(QString()), copy);
        QCOMPARE(document->total, QStringLiteral("1,80"));
        QVERIFY(workspace->ticketNumber().isEmpty());
        QVERIFY(PosCloseRecordFile::all().isEmpty());
    }

    // The back office issues the document but the answer never arrives: the close finds it issued (the
    // ticket has left the table) and shows it; nothing is closed twice and nothing stays pending.
    void closeAnswerLost()
    {
        auto workspace = tableWith(QStringLiteral("14"), {"COLA"});
        const QString ticket = workspace->ticketNumber();
        QVERIFY(m_backoffice->addFaults(QStringLiteral("POS.Close=drop*1")));
        const std::optional<PosInvoice> document = closeInCash(*workspace, QStringLiteral("5"));
        QVERIFY(document);
        checkFiscalIdentity(*document, QStringLiteral("999999990"));
        QCOMPARE(document->internalId.value_or(QString()), ticket);
        QVERIFY(workspace->ticketNumber().isEmpty());
        QVERIFY(PosCloseRecordFile::all().isEmpty());
    }

    void invoiceReceiptToARegisteredCustomer()
    {
        auto workspace = tableWith(QStringLiteral("8"), {"CAFE", "CAFE"});
        QCOMPARE(workspace->ticketPanel()->total().toText(), QStringLiteral("1,60"));
        FakeCloseScreens screens;
        PaymentStep receipt;
        receipt.taxId = QStringLiteral("234 567 813");
        receipt.more = [](ClassicPaymentState &payment) -> QCoro::Task<void> {
            payment.selectDocumentType(QStringLiteral("RC"));
            co_await seriesLoaded(payment);
        };
        screens.steps = {receipt};
        QVERIFY(closeTable(*workspace, screens));
        const PosInvoice &document = screens.documents.constFirst();
        checkFiscalIdentity(document, QStringLiteral("234567813"));
        QVERIFY2(document.documentUniqueId.startsWith(QLatin1String("FR ")), qPrintable(document.documentUniqueId));
        QCOMPARE(document.customer.name, QStringLiteral("Maria Fernandes"));
        QCOMPARE(document.customer.nif, QStringLiteral("234567813"));
        QCOMPARE(document.total, QStringLiteral("1,60"));
    }

    // An invoice-receipt to a customer, part by card and the rest in cash with change handed back.
    void cardAndCashWithChange()
    {
        auto workspace = tableWith(QStringLiteral("13"), {"CAFE", "CAFE", "CAFE"});
        QCOMPARE(workspace->ticketPanel()->total().toText(), QStringLiteral("2,40"));
        FakeCloseScreens screens;
        PaymentStep receipt;
        receipt.taxId = QStringLiteral("234567813");
        receipt.more = [](ClassicPaymentState &payment) -> QCoro::Task<void> {
            payment.selectDocumentType(QStringLiteral("RC"));
            co_await seriesLoaded(payment);
            payment.selectPayment(QStringLiteral("V"));
            payment.press(QStringLiteral("1"));
            payment.addPaymentPart();
            payment.selectPayment(QStringLiteral("N"));
            payment.press(QStringLiteral("5"));
        };
        screens.steps = {receipt};
        QVERIFY(closeTable(*workspace, screens));
        const PosInvoice &document = screens.documents.constFirst();
        checkFiscalIdentity(document, QStringLiteral("234567813"));
        QCOMPARE(document.total, QStringLiteral("2,40"));
        QVERIFY(document.payment);
        QStringList parts;
        for (const PosInvoicePaymentPart &part : document.payment->paymentParts) {
            parts << part.methodCode + u'=' + part.amount;
        }
        QVERIFY2(parts.size() == 2 && parts.constFirst().startsWith(QLatin1String("V=1")),
                 qPrintable(parts.join(u' ')));
        QCOMPARE(document.cashChange().value_or(QString()), QStringLiteral("3,60"));
        // The table is free again: the ticket was closed once.
        QVERIFY(workspace->ticketNumber().isEmpty());
    }

    // A customer found by name in the customer search goes on the ticket, and the invoice-receipt is
    // issued to it: its tax number on the document and in the QR code's buyer field.
    void customerChosenInTheSearch()
    {
        PosEntitySearchScreenState search;
        search.setSession(m_session);
        search.setQuery(QStringLiteral("Maria"));
        QCoro::waitFor(search.searchTask());
        QVERIFY2(search.errorText().isEmpty(), qPrintable(search.errorText()));
        QVERIFY(!search.results().isEmpty());
        const PosEntitySearchResult chosen = search.resultFor(search.results().constFirst());

        auto workspace = tableWith(QStringLiteral("14"), {"CAFE"});
        FakeCloseScreens screens;
        ClassicCloseSequence applying(workspace.get(), &screens);
        QCoro::waitFor(applying.applyCustomerVat(
            chosen.vat, ClassicTicketCustomer{chosen.entity, chosen.name, chosen.vat, chosen.email}));
        QTRY_VERIFY_WITH_TIMEOUT(!workspace->busy(), 10000);
        QCOMPARE(workspace->customerName(), chosen.name);
        QCOMPARE(workspace->ticketVat(), chosen.vat);

        PaymentStep receipt;
        receipt.more = [](ClassicPaymentState &payment) -> QCoro::Task<void> {
            payment.selectDocumentType(QStringLiteral("RC"));
            co_await seriesLoaded(payment);
        };
        screens.steps = {receipt};
        QVERIFY(closeTable(*workspace, screens));
        const PosInvoice &document = screens.documents.constFirst();
        QCOMPARE(document.customer.nif, chosen.vat);
        QCOMPARE(document.customer.name, chosen.name);
        checkFiscalIdentity(document, chosen.vat);
    }

    // "Juntar mesas" on the payment screen of a third table: the other tables' open tickets are offered
    // with their amounts, the ticked ones move onto this ticket, the amount to pay becomes the new total
    // and the close issues one document for all of it. A source equal to the destination is refused
    // before anything is sent.
    void joinTablesWhilePaying()
    {
        auto first = tableWith(QStringLiteral("17"), {"CAFE"});
        auto second = tableWith(QStringLiteral("18"), {"AGUA", "AGUA"});
        auto destination = tableWith(QStringLiteral("19"), {"COLA"});
        const QString firstTicket = first->ticketNumber();
        const QString secondTicket = second->ticketNumber();
        const QString before = destination->ticketNumber();

        QVariantList offered;
        FakeCloseScreens screens;
        PaymentStep join;
        join.more = [&offered, firstTicket, secondTicket](ClassicPaymentState &payment) -> QCoro::Task<void> {
            co_await payment.openJoinTask();
            offered = payment.joinCandidateList();
            const QStringList tickets{firstTicket, secondTicket};
            co_await payment.joinTablesTask(tickets);
        };
        screens.steps = {join};
        QVERIFY(closeTable(*destination, screens));
        QCOMPARE(screens.totals, QStringList{QStringLiteral("1,80")});

        QStringList labels;
        for (const QVariant &row : std::as_const(offered)) {
            const QVariantMap table = row.toMap();
            labels << table.value(QStringLiteral("label")).toString() + u'=' + table.value(QStringLiteral("amount")).toString();
            QVERIFY(table.value(QStringLiteral("ticket")).toString() != before);
        }
        QVERIFY2(labels.contains(QStringLiteral("Mesa 17=0,80")), qPrintable(labels.join(u' ')));
        QVERIFY2(labels.contains(QStringLiteral("Mesa 18=2,00")), qPrintable(labels.join(u' ')));
        QVERIFY2(!labels.contains(QStringLiteral("Mesa 19=1,80")), qPrintable(labels.join(u' ')));

        const PosInvoice &document = screens.documents.constFirst();
        QCOMPARE(document.internalId.value_or(QString()), before);
        QCOMPARE(document.total, QStringLiteral("4,60"));
        QCOMPARE(document.items.size(), 4);
        QCoro::waitFor(first->applyPositionTask(QStringLiteral("17")));
        QVERIFY(first->ticketNumber().isEmpty()); // the joined table is free

        auto again = tableWith(QStringLiteral("19"), {"COLA"});
        const QStringList itself{again->ticketNumber()};
        const QString refused = QCoro::waitFor([&]() -> QCoro::Task<QString> {
            try {
                co_await again->joinTablesTask(itself);
            } catch (const PosError &error) {
                co_return error.message();
            }
            co_return QString();
        }());
        QCOMPARE(refused, QStringLiteral("Invalid tickets"));
    }

    // "Parcial" twice, then the rest: a table of four lines paid as three documents. Each has its own
    // fiscal identity, their totals add up to the table's, the pending records are settled, and the
    // rest stays open at the table (under another ticket) until the last close.
    void splitBillInThree()
    {
        auto workspace = tableWith(QStringLiteral("15"), {"CAFE", "COLA", "AGUA", "LARANJ"});
        const QString ticket = workspace->ticketNumber();
        QCOMPARE(workspace->ticketPanel()->total().toText(), QStringLiteral("6,10"));

        FakeCloseScreens first;
        first.steps = {partialStep({QStringLiteral("CAFE"), QStringLiteral("COLA")}, QStringLiteral("5"))};
        QVERIFY(closeTable(*workspace, first));
        const PosInvoice &coffeeAndCola = first.documents.constFirst();
        checkFiscalIdentity(coffeeAndCola, QStringLiteral("999999990"));
        QCOMPARE(coffeeAndCola.internalId.value_or(QString()), ticket);
        QCOMPARE(coffeeAndCola.total, QStringLiteral("2,60"));
        QCOMPARE(coffeeAndCola.items.size(), 2);
        for (const PosInvoiceItem &item : coffeeAndCola.items) {
            QVERIFY(item.reference == QLatin1String("CAFE") || item.reference == QLatin1String("COLA"));
        }
        QVERIFY(coffeeAndCola.payment);
        QCOMPARE(coffeeAndCola.payment->paidAmount, QStringLiteral("5,00"));
        QCOMPARE(coffeeAndCola.cashChange().value_or(QString()), QStringLiteral("2,40"));
        QVERIFY(PosCloseRecordFile::all().isEmpty()); // settled: the next close of the table is not uncertain
        // The rest is on screen at once, under another ticket.
        const QString rest = workspace->ticketNumber();
        QVERIFY(!rest.isEmpty() && rest != ticket);
        QCOMPARE(workspace->ticketPanel()->total().toText(), QStringLiteral("3,50"));

        FakeCloseScreens second;
        second.steps = {partialStep({QStringLiteral("AGUA")}, QString())};
        QVERIFY(closeTable(*workspace, second));
        const PosInvoice &water = second.documents.constFirst();
        checkFiscalIdentity(water, QStringLiteral("999999990"));
        QCOMPARE(water.internalId.value_or(QString()), rest);
        QCOMPARE(water.total, QStringLiteral("1,00"));
        QCOMPARE(workspace->ticketPanel()->total().toText(), QStringLiteral("2,50"));

        const std::optional<PosInvoice> last = closeInCash(*workspace, QStringLiteral("5"));
        QVERIFY(last);
        checkFiscalIdentity(*last, QStringLiteral("999999990"));
        QCOMPARE(last->total, QStringLiteral("2,50"));
        QVERIFY(workspace->ticketNumber().isEmpty());
        QCOMPARE(Money::read(coffeeAndCola.total) + Money::read(water.total) + Money::read(last->total),
                 Money::read(QStringLiteral("6,10")));
        QVERIFY(*coffeeAndCola.documentNumber != *water.documentNumber &&
                *water.documentNumber != *last->documentNumber);
    }

    void quickClose()
    {
        auto workspace = tableWith(QStringLiteral("9"), {"LARANJ"});
        QCOMPARE(workspace->ticketPanel()->total().toText(), QStringLiteral("2,50"));
        FakeCloseScreens screens;
        QVERIFY(closeTable(*workspace, screens, true));
        QVERIFY(screens.totals.isEmpty());
        checkFiscalIdentity(screens.documents.constFirst(), QStringLiteral("999999990"));
        QCOMPARE(screens.documents.constFirst().total, QStringLiteral("2,50"));
        QCOMPARE(screens.documents.constFirst().payment->paidAmount, QStringLiteral("2,50"));
    }
};

QTEST_GUILESS_MAIN(TestE2eClose)
#include "tst_e2e_close.moc"
