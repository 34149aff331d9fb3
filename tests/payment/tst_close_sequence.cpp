// The close against a scripted back office: the exact requests of a close, a lost close answer and
// what may be sent after it, fiscal data that arrives late, a ticket changed on another terminal,
// the server's refusals, a credit note, a second close tap, the quick close, the discount and the table view.
#include "fake_close_office.h"
#include "fake_close_screens.h"
#include "locale/pos_locale_controller.h"
#include "locale/pos_text.h"
#include "payment/classic_close_sequence.h"
#include "payment/pos_close_attempt_store.h"
#include "payment/pos_close_record_file.h"
#include "platform/secure_storage.h"
#include "soap/pos_session_navigation.h"
#include "soap/soap_settings.h"
#include "soap_texts.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include "payment/pos_partial_close_screen_state.h"
#include "workspace/pos_workspace_service.h"
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTimer>

using namespace pos;
using Line = FakeCloseOffice::Line;

namespace {

const QString kSession = QStringLiteral("SESS-close-42");

QString ui(const char *key, const QVariantMap &params = {})
{
    return PosText::current().ui(QString::fromLatin1(key), params);
}

// A Mob request as it goes on the wire.
QString mobWire(const QString &comId, const QString &action, const QString &version, const QString &query,
                const QString &elements)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n               "
                          "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"\n               "
                          "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><Mob xmlns=\"") +
           SoapSettings::namespaceUri() + QStringLiteral("\"><Session>") + kSession +
           QStringLiteral("</Session><job><xml ComId=\"") + comId + QStringLiteral("\"><Action>") + action +
           QStringLiteral("</Action><Version>") + version + QStringLiteral("</Version><Query>") + query +
           QStringLiteral("</Query>") + elements + QStringLiteral("</xml></job></Mob></soap:Body></soap:Envelope>");
}

QString body(const ScriptedSoapServer::Request &request)
{
    return QString::fromUtf8(request.body);
}

const QList<Line> kLunch{{QStringLiteral("AGUA"), QStringLiteral("Água 0,5 l"), 2, 1.00},
                         {QStringLiteral("BIFE"), QStringLiteral("Bife grelhado"), 1, 12.50}};

PaymentStep cash(const QString &keys)
{
    PaymentStep step;
    step.keys = keys;
    return step;
}

} // namespace

class TestCloseSequence : public QObject
{
    Q_OBJECT

    std::shared_ptr<MemorySecureStorage> m_storage;
    std::unique_ptr<ScriptedSoapServer> m_server;
    std::unique_ptr<FakeCloseOffice> m_office;
    std::unique_ptr<FakeCloseScreens> m_screens;
    std::unique_ptr<ClassicWorkspaceState> m_workspace;
    std::unique_ptr<ClassicCloseSequence> m_sequence;

    GlobalData session() const
    {
        GlobalData data;
        data.sessao = kSession;
        data.empresa = QStringLiteral("01");
        data.utilizador = QStringLiteral("caixa");
        data.pais = QStringLiteral("PT");
        data.descricao = QStringLiteral("Tasca do Rio, Lda.");
        data.apiOverride = m_server->url();
        return data;
    }

    QString openTable(const QList<Line> &lines)
    {
        const QString ticket = m_office->open(QStringLiteral("5"), lines);
        QCoro::waitFor(m_workspace->applyPositionTask(QStringLiteral("5")));
        return ticket;
    }

    void close(bool quick = false) { QCoro::waitFor(m_sequence->close(quick)); }

    int count(const QString &action) const { return m_office->requests(action).size(); }

    // Requests that change something on the server, in order.
    QStringList changes() const
    {
        static const QStringList changing{"Pos.Vat", "POS.Payment.Clear", "POS.Payment.Add", "POS.Close",
                                          "POS.Discount"};
        QStringList out;
        for (const QString &action : m_office->actions()) {
            if (changing.contains(action)) {
                out.append(action);
            }
        }
        return out;
    }

    QJsonObject pendingRecord() const
    {
        const QJsonObject records = PosCloseRecordFile::all();
        return records.size() == 1 ? records.constBegin()->toObject() : QJsonObject();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QSettings().clear();
        PosLocaleController::instance()->useConfiguredCode(QStringLiteral("pt_PT"));
        ScriptedSoapServer::trustTestCa();
    }

    void init()
    {
        m_storage = std::make_shared<MemorySecureStorage>();
        SecureStorage::setInstance(m_storage);
        QFile::remove(PosCloseRecordFile::path());
        m_server = std::make_unique<ScriptedSoapServer>();
        QVERIFY(m_server->listen());
        m_office = std::make_unique<FakeCloseOffice>(*m_server);
        m_screens = std::make_unique<FakeCloseScreens>();
        m_workspace = std::make_unique<ClassicWorkspaceState>();
        m_workspace->setSession(session());
        m_workspace->setTerminal(PosTerminal::restaurante);
        QCoro::waitFor(m_workspace->startTask());
        QCOMPARE(m_workspace->documentType(), QStringLiteral("VB"));
        m_sequence = std::make_unique<ClassicCloseSequence>(m_workspace.get(), m_screens.get());
    }

    void cleanup()
    {
        m_sequence.reset();
        m_workspace.reset();
        m_screens.reset();
        m_office.reset();
        m_server.reset();
    }

    void cashCloseWithCustomer()
    {
        m_office->customers = {{"3", "Zé & Filhos <Lda>", "123456789", "ze@exemplo.pt"}};
        const QString ticket = openTable(kLunch);
        PaymentStep step = cash(QStringLiteral("20"));
        step.taxId = QStringLiteral("123 456 789");
        m_screens->steps = {step};
        close();
        QVERIFY2(m_workspace->statusText().isEmpty(), qPrintable(m_workspace->statusText()));

        QCOMPARE(changes(), (QStringList{"Pos.Vat", "POS.Payment.Clear", "POS.Payment.Add", "POS.Close"}));
        const auto request = [this](const QString &action) { return m_office->requests(action).constFirst(); };
        const auto expect = [&](const QString &action, const QString &version, const QString &elements) {
            const ScriptedSoapServer::Request sent = request(action);
            QCOMPARE(body(sent), mobWire(FakeCloseOffice::comId(sent.body), action, version, ticket, elements));
            QCOMPARE(sent.header("SOAPAction"), (SoapSettings::namespaceUri() + QStringLiteral("Mob")).toUtf8());
        };
        expect("Pos.Vat", "2.0",
               "<Table>5</Table><Position>00</Position><VatNumber>123456789</VatNumber><Entity>3</Entity>");
        expect("POS.Payment.Clear", "1.0", "<Talao>" + ticket + "</Talao>");
        expect("POS.Payment.Add", "1.0",
               "<Talao>" + ticket +
                   "</Talao><Payment_Type>N</Payment_Type><Amount>20.00</Amount><Method>Numerário</Method>");
        expect("POS.Close", "1.0",
               "<Doc_Type>VB</Doc_Type><Serie>A</Serie><Payment_Type>N</Payment_Type><Amount>0</Amount>"
               "<Contribuinte>123456789</Contribuinte><Nome>Zé &amp; Filhos &lt;Lda&gt;</Nome><Telefone></Telefone>"
               "<Email>ze@exemplo.pt</Email>");
        // The fiscal identity and VAT summary are read after the close.
        QCOMPARE(test::requestField(m_office->requests("POS.Get").constLast().body, "Version"), QStringLiteral("2.0"));
        QCOMPARE(count("Pos.IVA"), 1);

        QCOMPARE(m_office->issued().keys(), QStringList{ticket});
        QCOMPARE(m_screens->documents.size(), 1);
        const PosInvoice &document = m_screens->documents.constFirst();
        QCOMPARE(document.documentNumber.value_or(QString()), QStringLiteral("41"));
        QCOMPARE(document.atcud.value_or(QString()), QStringLiteral("AAJFJ7KZ-41"));
        QVERIFY(document.qrCode && document.qrCode->startsWith(QLatin1String("A:501964843*B:123456789*")));
        QCOMPARE(document.documentUniqueId, QStringLiteral("VB A/41"));
        QCOMPARE(document.customer.name, QStringLiteral("Zé & Filhos <Lda>"));
        QCOMPARE(document.customer.nif, QStringLiteral("123456789"));
        QCOMPARE(document.total, QStringLiteral("14,50"));
        QCOMPARE(document.items.size(), 2);
        QCOMPARE(document.tableNumber, QStringLiteral("5"));
        QCOMPARE(document.internalId.value_or(QString()), ticket);
        QVERIFY(document.payment);
        QCOMPARE(document.payment->paidAmount, QStringLiteral("20,00"));
        QCOMPARE(document.cashChange().value_or(QString()), QStringLiteral("5,50"));
        QVERIFY(!document.taxSummary.isEmpty());

        // The position is empty, and no pending close is left behind.
        QVERIFY(m_workspace->ticketNumber().isEmpty());
        QVERIFY(m_workspace->rawLines().isEmpty());
        QVERIFY(!m_workspace->selectedCustomer());
        QVERIFY(m_workspace->customerTaxLabel().isEmpty());
        QVERIFY(PosCloseRecordFile::all().isEmpty());
        QVERIFY(!m_sequence->running());
    }

    // The answer to the close is lost before the server applied it: the close stays pending; a different
    // close of the ticket is refused without sending anything; the same close goes out again with the
    // same request id and is issued once.
    void lostCloseAnswerRepeatsOnlyTheSameClose()
    {
        const QString ticket = openTable(kLunch);
        m_office->closeMode = FakeCloseOffice::CloseMode::LoseAnswer;
        m_screens->steps = {cash("20"), cash("v"), cash("20")};

        close();
        QCOMPARE(m_workspace->statusText(), PosCloseUncertainException::text());
        QVERIFY(m_screens->documents.isEmpty());
        QCOMPARE(count("POS.Close"), 1);
        const QByteArray firstClose = m_office->requests("POS.Close").constFirst().body;
        QCOMPARE(pendingRecord().value("comId").toString(), FakeCloseOffice::comId(firstClose));
        QVERIFY(!pendingRecord().contains("response"));
        QVERIFY(m_office->ticketAt("5"));

        const QStringList before = changes();
        close();
        QCOMPARE(m_workspace->statusText(), PosCloseUncertainException::text());
        QCOMPARE(changes(), before);
        QVERIFY(m_screens->documents.isEmpty());

        // The operator signs in again: the same close goes out under the new session, with the same id.
        GlobalData later = session();
        later.sessao = QStringLiteral("SESS-after-sign-in");
        m_workspace->setSession(later);
        close();
        QVERIFY2(m_workspace->statusText().isEmpty(), qPrintable(m_workspace->statusText()));
        QCOMPARE(count("POS.Close"), 2);
        const QByteArray repeated = m_office->requests("POS.Close").constLast().body;
        QCOMPARE(FakeCloseOffice::comId(repeated), FakeCloseOffice::comId(firstClose));
        QCOMPARE(test::requestField(repeated, "Session"), QStringLiteral("SESS-after-sign-in"));
        QCOMPARE(QString::fromUtf8(repeated).replace(QLatin1String("SESS-after-sign-in"), session().sessao),
                 QString::fromUtf8(firstClose));
        QCOMPARE(m_office->issued().keys(), QStringList{ticket});
        QCOMPARE(m_screens->documents.size(), 1);
        QVERIFY(PosCloseRecordFile::all().isEmpty());
    }

    // A ticket that names the final consumer by code "0" closes as any other when the server keeps no
    // code for the final consumer: the final consumer's codes are one customer.
    void finalConsumerCodesAreOneCustomer()
    {
        m_office->open(QStringLiteral("5"), kLunch);
        m_office->ticket("5").entity = QStringLiteral("0");
        QCoro::waitFor(m_workspace->applyPositionTask(QStringLiteral("5")));
        QCOMPARE(m_workspace->selectedCustomer().value_or(ClassicTicketCustomer()).code, QStringLiteral("0"));
        m_office->finalConsumerCodeDropped = true;
        m_screens->steps = {cash("20")};
        close();
        QVERIFY2(m_workspace->statusText().isEmpty(), qPrintable(m_workspace->statusText()));
        QCOMPARE(m_screens->documents.size(), 1);
    }

    // Closed, but the answer was lost: the ticket has left the table, so the close is found issued and
    // its document shown as if the answer had come; nothing is sent twice.
    void closeAppliedButAnswerLost()
    {
        const QString ticket = openTable(kLunch);
        m_office->closeMode = FakeCloseOffice::CloseMode::IssueAndLoseAnswer;
        m_screens->steps = {cash("20"), cash("v")};
        close();
        QVERIFY2(m_workspace->statusText().isEmpty(), qPrintable(m_workspace->statusText()));
        QCOMPARE(m_screens->documents.size(), 1);
        QCOMPARE(m_screens->documents.constFirst().internalId.value_or(QString()), ticket);
        QCOMPARE(m_screens->documents.constFirst().documentNumber.value_or(QString()), QStringLiteral("41"));
        QVERIFY(PosCloseRecordFile::all().isEmpty());
        close();
        QCOMPARE(m_screens->notices, QStringList{ui("document") + u'|' + ui("selectTicketWithItems")});
        QCOMPARE(m_screens->totals.size(), 1);
        QCOMPARE(count("POS.Close"), 1);
        QCOMPARE(m_office->issued().size(), 1);
    }

    // A partial close whose answer is lost before the server applied it: the ticket stays as it was, a
    // different pick is refused without sending anything, and the same pick goes out again with the same
    // request id and is issued once, leaving the rest open at the table.
    void lostPartialCloseAnswerRepeatsOnlyTheSamePick()
    {
        const QString ticket = openTable(kLunch);
        m_office->closeMode = FakeCloseOffice::CloseMode::LoseAnswer;
        m_screens->steps = {partialStep({"AGUA"}, "20"), partialStep({"BIFE"}, "20"), partialStep({"AGUA"}, "20")};

        close();
        QCOMPARE(m_workspace->statusText(), PosCloseUncertainException::text());
        QVERIFY(m_screens->documents.isEmpty());
        QCOMPARE(count("POS.PartialClose"), 1);
        const QByteArray first = m_office->requests("POS.PartialClose").constFirst().body;
        QCOMPARE(pendingRecord().value("comId").toString(), FakeCloseOffice::comId(first));
        QCOMPARE(m_workspace->ticketNumber(), ticket);

        close();
        QCOMPARE(m_workspace->statusText(), PosCloseUncertainException::text());
        QCOMPARE(count("POS.PartialClose"), 1);

        close();
        QVERIFY2(m_workspace->statusText().isEmpty(), qPrintable(m_workspace->statusText()));
        QCOMPARE(count("POS.PartialClose"), 2);
        QCOMPARE(m_office->requests("POS.PartialClose").constLast().body, first);
        QCOMPARE(m_office->issued().keys(), QStringList{ticket});
        QCOMPARE(m_screens->documents.size(), 1);
        QCOMPARE(m_screens->documents.constFirst().total, QStringLiteral("1,00"));
        QVERIFY(PosCloseRecordFile::all().isEmpty());
        // The rest is on screen: one water and the steak, under the new ticket.
        QVERIFY(m_workspace->ticketNumber() != ticket);
        QCOMPARE(m_workspace->ticketPanel()->total().toText(), QStringLiteral("13,50"));
        QVERIFY(!changes().contains(QStringLiteral("POS.Payment.Add"))); // the close carries its payment
    }

    // Applied, but the answer lost: the rest of the ticket at the table under another number shows
    // that the picked part was issued, and its document is shown.
    void partialCloseAppliedButAnswerLost()
    {
        const QString ticket = openTable(kLunch);
        m_office->closeMode = FakeCloseOffice::CloseMode::IssueAndLoseAnswer;
        m_screens->steps = {partialStep({"BIFE"}, "")};
        close();
        QVERIFY2(m_workspace->statusText().isEmpty(), qPrintable(m_workspace->statusText()));
        QCOMPARE(m_screens->documents.size(), 1);
        QCOMPARE(m_screens->documents.constFirst().internalId.value_or(QString()), ticket);
        QCOMPARE(m_screens->documents.constFirst().total, QStringLiteral("12,50"));
        QCOMPARE(m_screens->documents.constFirst().items.size(), 1);
        QVERIFY(PosCloseRecordFile::all().isEmpty());
        QCOMPARE(m_workspace->ticketPanel()->total().toText(), QStringLiteral("2,00"));
    }

    void lateFiscalIdentity_data()
    {
        QTest::addColumn<int>("withheld");
        QTest::addColumn<int>("garbled");
        QTest::addColumn<int>("reads");
        QTest::addColumn<bool>("shown");
        QTest::newRow("at once") << 0 << 0 << 1 << true;
        QTest::newRow("on the third read") << 2 << 0 << 3 << true;
        QTest::newRow("after an answer that is not XML") << 0 << 1 << 2 << true;
        QTest::newRow("never") << 6 << 0 << 6 << false;
        QTest::newRow("never readable") << 0 << 6 << 6 << false;
    }

    void lateFiscalIdentity()
    {
        QFETCH(int, withheld);
        QFETCH(int, garbled);
        QFETCH(int, reads);
        QFETCH(bool, shown);
        const QString ticket = openTable(kLunch);
        m_office->fiscalReadsWithheld = withheld;
        m_office->fiscalReadsGarbled = garbled;
        m_screens->steps = {cash("")};
        close();
        int fiscalReads = 0;
        for (const ScriptedSoapServer::Request &request : m_office->requests("POS.Get")) {
            fiscalReads += test::requestField(request.body, "Version") == u"2.0" ? 1 : 0;
        }
        QCOMPARE(fiscalReads, reads);
        QCOMPARE(m_office->issued().keys(), QStringList{ticket});
        QCOMPARE(m_screens->documents.size(), shown ? 1 : 0);
        if (shown) {
            QVERIFY(m_workspace->statusText().isEmpty());
            QCOMPARE(m_screens->documents.constFirst().atcud.value_or(QString()), QStringLiteral("AAJFJ7KZ-41"));
        } else {
            // Issued, and said so, naming the ticket to print from the history.
            QCOMPARE(m_workspace->statusText(),
                     QStringLiteral("Documento fechado (talão %1), mas os dados fiscais definitivos ainda não estão "
                                    "disponíveis. Consulte o histórico antes de imprimir.")
                         .arg(ticket));
            QCOMPARE(count("Pos.IVA"), 0);
        }
    }

    // Another terminal adds a coffee while the operator pays: nothing is registered or closed, the
    // operator is told the new total, and the payment starts again from it.
    void ticketChangedOnAnotherTerminal()
    {
        openTable(kLunch);
        QSignalSpy snacks(m_workspace.get(), &ClassicWorkspaceState::snackRequested);
        PaymentStep first = cash("20");
        first.meanwhile = [this]() { m_office->addLine("5", Line{"CAFE", "Café", 1, 0.80}); };
        m_screens->steps = {first, cash("")};
        close();
        QVERIFY2(m_workspace->statusText().isEmpty(), qPrintable(m_workspace->statusText()));
        QCOMPARE(m_screens->totals, (QStringList{"14,50", "15,30"}));
        QCOMPARE(snacks.size(), 1);
        QCOMPARE(snacks.constFirst().constFirst().toString(),
                 QStringLiteral("O talão foi alterado noutro posto. As parcelas indicadas foram limpas. Novo total: "
                                "15,30."));
        QCOMPARE(changes(), (QStringList{"POS.Payment.Clear", "POS.Payment.Add", "POS.Close"}));
        QCOMPARE(test::requestField(m_office->requests("POS.Payment.Add").constFirst().body, "Amount"),
                 QStringLiteral("15.30"));
        QCOMPARE(m_screens->documents.size(), 1);
        QCOMPARE(m_screens->documents.constFirst().total, QStringLiteral("15,30"));
        QCOMPARE(m_screens->documents.constFirst().items.size(), 3);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<bool>("recordKept");
        const QStringList paid{"POS.Payment.Clear", "POS.Payment.Add", "POS.Close"};
        QTest::newRow("series without numbering") << "numbering" << ui("serverCloseNumberingError") << paid << false;
        QTest::newRow("tax number required by the server") << "taxId"
                                                           << "NIF: Obrigatório" << paid << false;
        QTest::newRow("other refusal") << "refused" << ui("serverCloseError") << paid << false;
        QTest::newRow("ticket stays at the table")
            << "keptOpen"
            << "Fecho pendente de confirmação. Consulte o histórico." << paid << true;
        QTest::newRow("payment refused") << "payment"
                                         << "" << QStringList{"POS.Payment.Clear", "POS.Payment.Add"} << false;
        QTest::newRow("customer not confirmed")
            << "vatIgnored"
            << "O servidor não confirmou a entidade no talão; o fecho foi impedido." << QStringList{"Pos.Vat"} << false;
        QTest::newRow("tax number not confirmed")
            << "vatNumberIgnored"
            << "O servidor não confirmou o NIF no talão; o fecho foi impedido." << QStringList{"Pos.Vat"} << false;
        QTest::newRow("invoice to a final consumer")
            << "invoice"
            << "O documento requer contribuinte válido." << QStringList{} << false;
        QTest::newRow("credit note without customer")
            << "creditNote"
            << "Nota de crédito requer cliente associado." << QStringList{} << false;
        QTest::newRow("receipt without customer")
            << "receipt"
            << "Fatura/Recibo requer cliente associado." << QStringList{} << false;
    }

    void refusals()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, message);
        QFETCH(bool, recordKept);
        openTable(kLunch);
        m_office->customers = {{"3", "Maria Lopes", "123456789", "maria@exemplo.pt"}};
        PaymentStep step = cash("");
        ClassicPaymentRequest crafted;
        crafted.paymentType = QStringLiteral("N");
        crafted.series = QStringLiteral("A");
        crafted.amount = QStringLiteral("14.50");
        crafted.originType = QStringLiteral("VB");
        crafted.originSeries = QStringLiteral("A");
        crafted.originNumber = QStringLiteral("12");
        crafted.reason = QStringLiteral("Troca");
        m_office->closeMode = FakeCloseOffice::CloseMode::Refuse;
        if (scenario == u"numbering") {
            m_office->closeRefusal = QStringLiteral("erro_talao_serie_nula: A série indicada não existe.");
        } else if (scenario == u"taxId") {
            m_office->closeRefusal = QStringLiteral("erro_talao_contribuinte_obrigatorio: Exige o NIF do cliente.");
        } else if (scenario == u"refused") {
            m_office->closeRefusal = QStringLiteral("acesso_negado: Sem permissão para emitir este tipo de documento.");
        } else if (scenario == u"keptOpen") {
            m_office->closeMode = FakeCloseOffice::CloseMode::KeepOpen;
        } else if (scenario == u"payment") {
            m_office->paymentAddRefused = true;
        } else if (scenario == u"vatIgnored") {
            m_office->vatIgnored = true;
            step.taxId = QStringLiteral("123456789");
        } else if (scenario == u"vatNumberIgnored") {
            // A number nobody is registered with: no entity, and the server keeps no number either.
            m_office->vatIgnored = true;
            step.taxId = QStringLiteral("502011378");
        } else if (scenario == u"invoice") {
            crafted.documentType = QStringLiteral("FT");
            crafted.taxId = QStringLiteral("999999990");
            step.crafted = crafted;
        } else if (scenario == u"creditNote") {
            crafted.documentType = QStringLiteral("DB");
            crafted.taxId = QStringLiteral("123456789");
            step.crafted = crafted;
        } else if (scenario == u"receipt") {
            crafted.documentType = QStringLiteral("RC");
            crafted.taxId = QStringLiteral("123456789");
            step.crafted = crafted;
        }
        m_screens->steps = {step, cash("v")};
        close();
        if (scenario == u"payment") {
            // The message carries the server's answer after the payment's name.
            message = ui("addTicketPaymentFailed", {{"payment", QStringLiteral("Numerário")}, {"response", QString()}});
            QCOMPARE(message, QStringLiteral("Não foi possível registar o pagamento Numerário: "));
            QVERIFY(m_workspace->statusText().startsWith(message));
            QVERIFY(m_workspace->statusText().contains(QLatin1String("tipo_pagamento_invalido")));
        } else {
            QCOMPARE(m_workspace->statusText(), message);
        }
        QTEST(changes(), "changes");
        QVERIFY(m_screens->documents.isEmpty());
        QVERIFY(m_office->ticketAt("5"));
        QCOMPARE(!pendingRecord().isEmpty(), recordKept);
        if (recordKept) {
            QVERIFY(pendingRecord().contains("response"));
            return;
        }
        // Nothing is pending after a refusal: a corrected close goes through.
        m_office->closeMode = FakeCloseOffice::CloseMode::Issue;
        m_office->paymentAddRefused = false;
        m_office->vatIgnored = false;
        close();
        QVERIFY2(m_workspace->statusText().isEmpty(), qPrintable(m_workspace->statusText()));
        QCOMPARE(m_screens->documents.size(), 1);
        QCOMPARE(test::requestField(m_office->requests("POS.Close").constLast().body, "Payment_Type"),
                 QStringLiteral("V"));
    }

    // A credit note to a registered customer names the document it corrects; what the operator typed
    // goes out escaped and cannot add elements of its own.
    void creditNoteNamesItsOrigin()
    {
        m_office->customers = {{"3", "Maria Lopes", "123456789", "maria@exemplo.pt"}};
        const QString ticket = openTable(kLunch);
        PaymentStep step = cash("");
        ClassicPaymentRequest crafted;
        crafted.paymentType = QStringLiteral("N");
        crafted.documentType = QStringLiteral("DB");
        crafted.series = QStringLiteral("A");
        crafted.amount = QStringLiteral("14.50");
        crafted.taxId = QStringLiteral("123456789");
        crafted.entity = QStringLiteral("3");
        crafted.name = QStringLiteral("Maria Lopes");
        crafted.email = QStringLiteral("maria@exemplo.pt");
        crafted.originType = QStringLiteral(" vb ");
        crafted.originSeries = QStringLiteral("A</Serial><Serial>B");
        crafted.originNumber = QStringLiteral("12");
        crafted.reason = QStringLiteral("Troca <parcial> & devolução");
        step.crafted = crafted;
        m_screens->steps = {step};
        close();
        QVERIFY2(m_workspace->statusText().isEmpty(), qPrintable(m_workspace->statusText()));

        QCOMPARE(changes(), (QStringList{"Pos.Vat", "POS.Payment.Clear", "POS.Payment.Add", "POS.Close"}));
        const ScriptedSoapServer::Request sent = m_office->requests("POS.Close").constFirst();
        QCOMPARE(body(sent),
                 mobWire(FakeCloseOffice::comId(sent.body), "POS.Close", "1.0", ticket,
                         "<Doc_Type>DB</Doc_Type><Serie>A</Serie><Payment_Type>N</Payment_Type><Amount>0</Amount>"
                         "<Contribuinte>123456789</Contribuinte><Nome>Maria Lopes</Nome><Telefone></Telefone>"
                         "<Email>maria@exemplo.pt</Email><Original_Doc_Type>VB</Original_Doc_Type>"
                         "<Serial>A&lt;/Serial&gt;&lt;Serial&gt;B</Serial><Number>12</Number>"
                         "<Raison>Troca &lt;parcial&gt; &amp; devolução</Raison>"));
        QCOMPARE(m_office->issued().keys(), QStringList{ticket});
        QCOMPARE(m_screens->documents.size(), 1);
    }

    // Two taps on "Fechar" before the first close has ended: one payment screen, one close, one document.
    void secondCloseTapIsIgnored()
    {
        const QString ticket = openTable(kLunch);
        m_screens->steps = {cash("20"), cash("20")};
        QCoro::Task<void> first = m_sequence->close(false);
        QCoro::Task<void> second = m_sequence->close(false);
        QCoro::waitFor(std::move(second));
        QVERIFY(m_sequence->running());
        QCoro::waitFor(std::move(first));
        QVERIFY2(m_workspace->statusText().isEmpty(), qPrintable(m_workspace->statusText()));
        QCOMPARE(m_screens->totals.size(), 1);
        QCOMPARE(count("POS.Close"), 1);
        QCOMPARE(m_office->issued().keys(), QStringList{ticket});
        QCOMPARE(m_screens->documents.size(), 1);
        QVERIFY(!m_sequence->running());
    }

    // The workspace had a customer selected; the operator types another number, registered to nobody.
    // The document goes to that number alone, not under the selected customer's code and name.
    void anotherTaxNumberIsNotTheSelectedCustomer()
    {
        openTable(kLunch);
        m_workspace->setSelectedCustomer(ClassicTicketCustomer{QStringLiteral("3"), QStringLiteral("Maria Lopes"),
                                                               QString(), QStringLiteral("maria@x.pt")});
        PaymentStep step = cash(QString());
        step.taxId = QStringLiteral("502011378");
        m_screens->steps = {step};
        close();
        QVERIFY2(m_workspace->statusText().isEmpty(), qPrintable(m_workspace->statusText()));
        const QByteArray vat = m_office->requests("Pos.Vat").constFirst().body;
        QCOMPARE(test::requestField(vat, "VatNumber"), QStringLiteral("502011378"));
        QCOMPARE(test::requestField(vat, "Entity"), QString());
        const QByteArray closeBody = m_office->requests("POS.Close").constFirst().body;
        QCOMPARE(test::requestField(closeBody, "Contribuinte"), QStringLiteral("502011378"));
        QCOMPARE(test::requestField(closeBody, "Nome"), QString());
        QCOMPARE(test::requestField(closeBody, "Email"), QString());
        QCOMPARE(m_screens->documents.size(), 1);
        QCOMPARE(m_screens->documents.constFirst().customer.nif, QStringLiteral("502011378"));
    }

    // The session expires while the close is on its way: one warning, back to sign-in, no document.
    void expiredSessionDuringTheClose()
    {
        openTable(kLunch);
        m_office->closeMode = FakeCloseOffice::CloseMode::Refuse;
        m_office->closeRefusal = QStringLiteral("POS_SESSION_EXPIRED");
        m_screens->steps = {cash(QStringLiteral("20"))};
        PosSessionNavigation *navigation = PosSessionNavigation::instance();
        QSignalSpy reset(navigation, &PosSessionNavigation::resetNavigation);
        // The root window's part: show the warning; the operator confirms it.
        int warnings = 0;
        const QMetaObject::Connection window =
            connect(navigation, &PosSessionNavigation::expiredWarningRequested, navigation, [navigation, &warnings] {
                ++warnings;
                QTimer::singleShot(50, navigation, &PosSessionNavigation::acknowledgeExpiredWarning);
            });
        close();
        disconnect(window);
        QCOMPARE(warnings, 1);
        QCOMPARE(reset.size(), 1);
        QCOMPARE(reset.constFirst().constFirst().toString(), QStringLiteral("/login"));
        QVERIFY(m_office->issued().isEmpty());
        QVERIFY(m_screens->documents.isEmpty());
        QCOMPARE(count("POS.Close"), 1);
    }

    void quickClose()
    {
        // An empty position: a notice, and nothing sent.
        QCoro::waitFor(m_workspace->applyPositionTask(QStringLiteral("5")));
        close(true);
        QCOMPARE(m_screens->notices, QStringList{ui("document") + u'|' + ui("selectTicketWithItems")});
        QVERIFY(changes().isEmpty());

        // Without the payment screen: the company's type, series A, cash, the whole total.
        const QString ticket = openTable(kLunch);
        close(true);
        QVERIFY2(m_workspace->statusText().isEmpty(), qPrintable(m_workspace->statusText()));
        QVERIFY(m_screens->totals.isEmpty());
        QCOMPARE(changes(), (QStringList{"POS.Payment.Clear", "POS.Payment.Add", "POS.Close"}));
        const QByteArray add = m_office->requests("POS.Payment.Add").constFirst().body;
        QCOMPARE(test::requestField(add, "Amount"), QStringLiteral("14.50"));
        QCOMPARE(test::requestField(add, "Payment_Type"), QStringLiteral("N"));
        const ScriptedSoapServer::Request closeRequest = m_office->requests("POS.Close").constFirst();
        QCOMPARE(body(closeRequest), mobWire(FakeCloseOffice::comId(closeRequest.body), "POS.Close", "1.0", ticket,
                                             "<Doc_Type>VB</Doc_Type><Serie>A</Serie><Payment_Type>N</Payment_Type>"
                                             "<Amount>0</Amount><Contribuinte></Contribuinte><Nome></Nome>"
                                             "<Telefone></Telefone><Email></Email>"));
        QCOMPARE(m_screens->documents.size(), 1);
        QCOMPARE(m_screens->documents.constFirst().payment->paidAmount, QStringLiteral("14,50"));
    }

    void discountFromThePaymentScreen()
    {
        const QString ticket = openTable(kLunch);
        PaymentStep step;
        step.more = [](ClassicPaymentState &payment) -> QCoro::Task<void> {
            payment.setDiscountPercent(QStringLiteral("10"));
            co_await payment.applyDiscountTask();
        };
        m_screens->steps = {step};
        QSignalSpy snacks(m_workspace.get(), &ClassicWorkspaceState::snackRequested);
        close();
        QVERIFY2(m_workspace->statusText().isEmpty(), qPrintable(m_workspace->statusText()));
        const ScriptedSoapServer::Request discount = m_office->requests("POS.Discount").constFirst();
        QCOMPARE(body(discount),
                 QStringLiteral("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                                "<Mob xmlns=\"") +
                     SoapSettings::namespaceUri() + QStringLiteral("\"><Session>") + kSession +
                     QStringLiteral("</Session><job><xml ComId=\"") + FakeCloseOffice::comId(discount.body) +
                     QStringLiteral("\"><Action>POS.Discount</Action><Version>1.0</Version><Query>") + ticket +
                     QStringLiteral("</Query><Table>5</Table><Doc_Type></Doc_Type><Serie></Serie><Number></Number>"
                                    "<Discount>10.00000</Discount><Amount>0.00</Amount></xml></job></Mob></soap:Body>"
                                    "</soap:Envelope>"));
        // The discounted ticket is the one paid: no "changed elsewhere", one payment screen.
        QVERIFY(snacks.isEmpty());
        QCOMPARE(m_screens->totals, QStringList{"14,50"});
        QCOMPARE(changes(), (QStringList{"POS.Discount", "POS.Payment.Clear", "POS.Payment.Add", "POS.Close"}));
        QCOMPARE(test::requestField(m_office->requests("POS.Payment.Add").constFirst().body, "Amount"),
                 QStringLiteral("13.05"));
        QCOMPARE(m_screens->documents.constFirst().total, QStringLiteral("13,05"));
    }

    // POS.JoinTables on the wire: one line, the tickets trimmed and joined with ",", five-entity
    // escaping; a source equal to the destination, or a ticket that is not a whole number, is refused
    // before anything is sent.
    void joinTablesOnTheWire()
    {
        const int before = int(m_server->requests().size());
        const GlobalData joining = session();
        QCoro::waitFor(PosWorkspaceService::joinTables(QStringLiteral("C-77"), joining, QStringLiteral(" 501 "),
                                                       {QStringLiteral("502"), QStringLiteral(" 503")}));
        QCOMPARE(int(m_server->requests().size()), before + 1);
        const QString wire = body(m_server->requests().constLast());
        QVERIFY2(wire.contains(QStringLiteral("<Session>") + kSession + QStringLiteral("</Session><job><xml ComId=\"C-77\">"
                                                                                     "<Action>POS.JoinTables</Action><Version>1.0</Version>"
                                                                                     "<DestinationTicket>501</DestinationTicket>"
                                                                                     "<SourceTickets>502,503</SourceTickets></xml></job>")),
                 qPrintable(wire));
        QVERIFY(!wire.contains(u'\n'));
        for (const QStringList &sources : {QStringList{QStringLiteral("501")}, QStringList{QStringLiteral("5a")},
                                           QStringList{}}) {
            const QString refused = QCoro::waitFor([&]() -> QCoro::Task<QString> {
                try {
                    co_await PosWorkspaceService::joinTables(QStringLiteral("C-78"), joining, QStringLiteral("501"),
                                                             sources);
                } catch (const PosError &error) {
                    co_return error.message();
                }
                co_return QString();
            }());
            QCOMPARE(refused, QStringLiteral("Invalid tickets"));
        }
        QCOMPARE(int(m_server->requests().size()), before + 1);
    }

    void tableViewLeavesTheCopyOpen()
    {
        const QString ticket = openTable(kLunch);
        PaymentStep step;
        step.more = [](ClassicPaymentState &payment) -> QCoro::Task<void> {
            payment.selectDocumentType(QStringLiteral("VM"));
            co_await seriesLoaded(payment);
        };
        m_screens->steps = {step};
        close();
        QVERIFY2(m_workspace->statusText().isEmpty(), qPrintable(m_workspace->statusText()));
        QCOMPARE(changes(), QStringList{"POS.Close"});
        const QByteArray closeBody = m_office->requests("POS.Close").constFirst().body;
        QCOMPARE(test::requestField(closeBody, "Doc_Type"), QStringLiteral("VB"));
        QCOMPARE(test::requestField(closeBody, "Payment_Type"), QStringLiteral("CC"));
        QCOMPARE(test::requestField(closeBody, "Amount"), QStringLiteral("0"));
        QCOMPARE(m_screens->documents.size(), 1);
        QCOMPARE(m_screens->documents.constFirst().documentTitle, QStringLiteral("VISUALIZACAO DE MESA"));
        // The copy stays open at the table, and the workspace shows it.
        QVERIFY(!m_workspace->ticketNumber().isEmpty());
        QVERIFY(m_workspace->ticketNumber() != ticket);
        QCOMPARE(m_workspace->rawLines().size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestCloseSequence)
#include "tst_close_sequence.moc"
