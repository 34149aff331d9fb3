// The salesperson screen's state end to end against the reference back office: a new customer with its
// state and city, an order of three lines for its own address, closed into a document that the back
// office keeps with its lines and delivery address; a refused tax number; a repeated line request.
// VIES is a scripted server.
#include "backoffice_process.h"
#include "config/config_service.h"
#include "config/pos_settings.h"
#include "entities/entity_tax_id_service.h"
#include "locale/pos_text.h"
#include "platform/secure_storage.h"
#include "salesperson/pos_vendedor_screen_state.h"
#include "salesperson/pos_vendor_service.h"
#include "scripted_soap_server.h"
#include "sign_in_probe.h"
#include "soap/pos_service.h"
#include "soap/shared_functions.h"
#include "soap/soap_envelope.h"
#include "soap/soap_settings.h"
#include "soap_texts.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using namespace pos;
using Reply = ScriptedSoapServer::Reply;

// Every test shares the one back office started in initTestCase and one signed-in session, and
// each test checks its results by reading the back office's own database rather than only the
// screen state.
class TestSalespersonE2e : public QObject
{
    Q_OBJECT

    BackofficeProcess m_backoffice;
    // Scripted server that answers the tax-number checks; it is created with this object as
    // parent, so Qt deletes it with the test object.
    ScriptedSoapServer *m_vies = nullptr;
    // The responder reads this at each request, so a test can set the VIES answer just before
    // saving; init puts it back to true so one data row's refusal does not carry into the next
    // test.
    bool m_viesValid = true;
    // Filled once by the sign-in in initTestCase and then handed to each screen state and to the
    // raw SOAP request.
    GlobalData m_session;

    // A read-only look at the back office's database.
    QSqlDatabase database()
    {
        // The fixed connection name lets every later call reuse the connection made by the first
        // call instead of adding a new one each time.
        const QString name = QStringLiteral("backoffice-look");
        if (QSqlDatabase::contains(name)) {
            return QSqlDatabase::database(name);
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(m_backoffice.dataDir() + QStringLiteral("/backoffice.sqlite"));
        // Opened read-only so the checks cannot change what the back office keeps; the busy
        // timeout waits up to 5000 ms while the back office holds a write lock instead of failing
        // at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        db.open();
        return db;
    }

    // Linear search that returns the position of the first entry whose code matches exactly, or -1
    // when none does; callers wrap it in QTRY so they keep polling until the list has loaded.
    static int indexOfCode(const PosVendedorScreenState &state, VendorLookupKind kind, const QString &code)
    {
        const QList<VendorLookup> &list = state.lookupList(kind);
        for (int i = 0; i < list.size(); ++i) {
            if (list[i].code == code) {
                return i;
            }
        }
        return -1;
    }

    // Searches for the reference, picks the product whose code equals it, and adds it with the
    // given quantity; because it uses QTest macros, a failed check returns from this helper only,
    // and the calling test then carries on.
    static void addLine(PosVendedorScreenState &state, const QString &reference, const QString &quantity)
    {
        state.setProductQuery(reference);
        state.submitProductSearch();
        // The search runs asynchronously, so this polls for up to 10 s; an empty result keeps
        // polling until the timeout.
        QTRY_VERIFY_WITH_TIMEOUT(!state.productSearching() && !state.products().isEmpty(), 10000);
        int index = -1;
        const QVariantList products = state.products();
        // The loop does not stop at a match, so when several products share the code, the last one
        // is used.
        for (int i = 0; i < products.size(); ++i) {
            if (products[i].toMap().value(QStringLiteral("code")).toString() == reference) {
                index = i;
            }
        }
        QVERIFY2(index >= 0, qPrintable(reference));
        state.setQuantity(quantity);
        // Runs an event loop until the coroutine finishes, so the notice read next belongs to this
        // line.
        QCoro::waitFor(state.addProductTask(index));
        QCOMPARE(state.notice(), uiText("vendorLineSaved"));
    }

private Q_SLOTS:
    // Order matters here: settings are emptied and an in-memory secure storage installed before
    // anything reads them, the back office must be running before the client is configured, and
    // the trust file and VIES endpoint are stored before any test saves a customer.
    void initTestCase()
    {
        // Clears the settings stored under the organisation and application names set in main, so
        // values from an earlier run cannot steer this one.
        QSettings().clear();
        SecureStorage::setInstance(std::make_shared<MemorySecureStorage>());
        QVERIFY2(m_backoffice.start(), qPrintable(m_backoffice.output()));
        m_backoffice.configureClient();
        m_vies = new ScriptedSoapServer(ScriptedSoapServer::Certificate::Trusted, this);
        QVERIFY(m_vies->listen());
        // The answer repeats the number asked for, as VIES does.
        m_vies->setResponder([this](const ScriptedSoapServer::Request &request) -> std::optional<Reply> {
            // Takes the number from the request so the reply echoes whatever the client sent.
            const QString number = test::requestField(request.body, QStringLiteral("vatNumber"));
            const QString body =
                QStringLiteral(
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><env:Envelope "
                    "xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\"><env:Body><ns2:checkVatResponse "
                    "xmlns:ns2=\"urn:ec.europa.eu:taxud:vies:services:checkVat:types\"><ns2:countryCode>PT"
                    "</ns2:countryCode><ns2:vatNumber>%1</ns2:vatNumber><ns2:valid>%2</ns2:valid>"
                    "</ns2:checkVatResponse></env:Body></env:Envelope>")
                    .arg(number, m_viesValid ? QStringLiteral("true") : QStringLiteral("false"));
            return Reply::ok(body.toUtf8());
        });
        // Both authorities trusted: the back office's and the test one of the scripted VIES.
        QFile both(m_backoffice.dataDir() + QStringLiteral("/trusted.pem"));
        QVERIFY(both.open(QIODevice::WriteOnly));
        // Each file is followed by a newline so the last certificate of one file and the first of
        // the next stay separate PEM blocks.
        for (const QString &path : {m_backoffice.caFile(), ScriptedSoapServer::testCaFile()}) {
            QFile pem(path);
            QVERIFY(pem.open(QIODevice::ReadOnly));
            both.write(pem.readAll() + "\n");
        }
        both.close();
        // The combined bundle is given as the one extra authority file, so both servers'
        // certificates are accepted.
        PosSettings::setValue(PosSettings::kExtraCaFileKey, both.fileName());
        PosSettings::setValue(EntityTaxIdService::kViesEndpointKey, m_vies->url(QStringLiteral("/vies")));
        test::useTerminal(PosTerminal::vendedor);
        m_session = test::signIn(QStringLiteral("vendedor"), QStringLiteral("vendas-demo")).session;
        QVERIFY(m_session.isValid());
        // The signed-in user must pass the same access rule that the rules test covers row by row.
        QVERIFY(PosVendedorScreenState::canUseVendedor(m_session.nivel, m_session.posAccess, m_session.vendedorAccess));
    }

    void init() { m_viesValid = true; }

    // Walks the whole flow on one screen state: load lookups, create a customer with state and
    // city, take its first address, add three lines, close, then confirm the document, its lines
    // and the customer record in the database.
    void customerOrderAndClose()
    {
        PosVendedorScreenState state;
        state.setSession(m_session);
        state.start();
        // start() loads the lookups and the states together; this waits up to 15 s for both.
        QTRY_VERIFY_WITH_TIMEOUT(!state.lookupsLoading() && !state.statesLoading(), 15000);
        // Until a refresh, the countries are the current one alone.
        QCOMPARE(state.lookupList(VendorLookupKind::countries).size(), 1);
        QCOMPARE(state.lookupList(VendorLookupKind::countries).first().code, QStringLiteral("PT"));
        QVERIFY(state.lookupList(VendorLookupKind::activities).size() > 1);

        state.newClient();
        // The states arrive asynchronously after newClient, so this polls until code 13 is in the
        // list.
        QTRY_VERIFY_WITH_TIMEOUT(!state.statesLoading() && indexOfCode(state, VendorLookupKind::states, "13") >= 0,
                                 10000);
        // Choosing the state fills its text from the lookup and starts loading its cities, which
        // the next wait polls for.
        state.chooseState(QStringLiteral("13"));
        QCOMPARE(state.field("stateText"), QStringLiteral("Porto"));
        QTRY_VERIFY_WITH_TIMEOUT(indexOfCode(state, VendorLookupKind::cities, "1317") >= 0, 10000);
        state.chooseCity(QStringLiteral("1317"));
        state.setField("vat", "512343217");
        state.setField("name", "Mercearia Boa Vista & Filhos");
        state.setField("address", "Rua da Boa Vista");
        state.setField("number", "12");
        state.setField("locality", "Gaia");
        state.setField("zipCode", "4400-123");
        state.setField("zipDescription", "Vila Nova de Gaia");
        QCoro::waitFor(state.saveClientTask());
        QCOMPARE(state.notice(), uiText("customerSaved"));
        // On failure the message shows the status, or -1 when there is no VIES result, together
        // with how many requests reached the scripted VIES.
        QVERIFY2(state.vatResult() && state.vatResult()->status == EntityTaxIdStatus::checked,
                 qPrintable(QStringLiteral("status %1, VIES requests %2")
                                .arg(state.vatResult() ? int(state.vatResult()->status) : -1)
                                .arg(m_vies->requests().size())));
        QVERIFY(state.hasCustomer());
        // The new customer's code is kept to find its document and record in the database.
        const QString code = state.selectedCode();
        QTRY_VERIFY_WITH_TIMEOUT(!state.addresses().isEmpty(), 10000);
        // After a save the addresses load on their own, and the first one becomes the order
        // address.
        QCOMPARE(state.selectedAddress(), state.addresses().first().code);

        state.openOrder();
        addLine(state, QStringLiteral("ARROZ1"), QStringLiteral("2"));
        // The quantity is typed with a decimal comma, as the screen takes it.
        addLine(state, QStringLiteral("AZEITE"), QStringLiteral("1,5"));
        addLine(state, QStringLiteral("LEITE"), QStringLiteral("12"));
        QCOMPARE(state.lines().size(), 3);
        // The line keeps the quantity as typed, comma included; conversion happens only when the
        // line is sent.
        QCOMPARE(state.lines()[1].quantity, QStringLiteral("1,5"));

        QCoro::waitFor(state.closeRequestTask());
        QCOMPARE(state.notice(), uiText("vendorOrderClosed"));
        // A successful close empties the order's lines on the screen.
        QVERIFY(state.lines().isEmpty());
        QVERIFY2(state.closeSummary().startsWith(uiText("vendorDocumentGenerated") + QStringLiteral(" · NE · ")),
                 qPrintable(state.closeSummary()));

        QSqlQuery document(database());
        // Company code '02' is fixed; the lookup is by the customer code returned from the save.
        QVERIFY(document.prepare(QStringLiteral("SELECT id, doc_type, customer_nif, customer_address FROM document "
                                                "WHERE company_code = '02' AND entity_code = ?")));
        document.addBindValue(code);
        QVERIFY(document.exec());
        QVERIFY(document.next());
        QCOMPARE(document.value(1).toString(), QStringLiteral("NE"));
        QCOMPARE(document.value(2).toString(), QStringLiteral("512343217"));
        QVERIFY2(document.value(3).toString().contains(QStringLiteral("Rua da Boa Vista")),
                 qPrintable(document.value(3).toString()));
        const QString documentId = document.value(0).toString();
        // Exactly one document for the customer; a second row would mean the close booked twice.
        QVERIFY(!document.next());
        QSqlQuery lines(database());
        QVERIFY(lines.prepare(QStringLiteral("SELECT reference, qty_milli FROM document_line WHERE document_id = ? "
                                             "ORDER BY line_no")));
        lines.addBindValue(documentId);
        QVERIFY(lines.exec());
        QStringList booked;
        while (lines.next()) {
            booked.append(lines.value(0).toString() + QLatin1Char('x') + lines.value(1).toString());
        }
        // qty_milli holds the quantity times 1000: 2 becomes 2000, "1,5" becomes 1500, and 12
        // becomes 12000, in line order.
        QCOMPARE(booked, (QStringList{"ARROZ1x2000", "AZEITEx1500", "LEITEx12000"}));

        // The saved card is the customer's record: its state and city by code.
        QSqlQuery entity(database());
        QVERIFY(entity.prepare(
            QStringLiteral("SELECT name, state, city FROM entity WHERE company_code = '02' AND code = ?")));
        entity.addBindValue(code);
        QVERIFY(entity.exec() && entity.next());
        QCOMPARE(entity.value(0).toString(), QStringLiteral("Mercearia Boa Vista & Filhos"));
        // State and city are stored as the codes chosen, 13 and 1317, not as their texts.
        QCOMPARE(entity.value(1).toString(), QStringLiteral("13"));
        QCOMPARE(entity.value(2).toString(), QStringLiteral("1317"));
    }

    // A number VIES does not know stops the save here (the entity editor would keep it); so does a
    // wrong check digit. Nothing reaches the back office.
    void refusedTaxNumber_data()
    {
        QTest::addColumn<QString>("vat");
        QTest::addColumn<bool>("viesValid");
        QTest::newRow("not registered") << "512343225" << false;
        // This row lets VIES answer true, so only the screen's own check of the number can refuse
        // it.
        QTest::newRow("check digit") << "512343226" << true;
    }
    void refusedTaxNumber()
    {
        QFETCH(QString, vat);
        QFETCH(bool, viesValid);
        m_viesValid = viesValid;
        PosVendedorScreenState state;
        state.setSession(m_session);
        state.newClient();
        state.setField("vat", vat);
        state.setField("name", "Recusado");
        QCoro::waitFor(state.saveClientTask());
        QCOMPARE(state.notice(), uiText("taxIdInvalid"));
        QVERIFY(!state.hasCustomer());
        QSqlQuery entity(database());
        // Counting by tax number or by name catches a record stored under either one.
        QVERIFY(entity.prepare(QStringLiteral("SELECT COUNT(*) FROM entity WHERE nif = ? OR name = 'Recusado'")));
        entity.addBindValue(vat);
        QVERIFY(entity.exec() && entity.next());
        QCOMPARE(entity.value(0).toInt(), 0);
    }

    // The same SaveRequest sent twice with one request id books one line and answers the same.
    void repeatedLineBooksOnce()
    {
        const QString ns = SoapSettings::namespaceUri();
        SoapEnvelope::Mob request;
        request.session = m_session.sessao;
        // The comId is the request id; both posts reuse the same envelope, so they carry the same
        // id.
        request.comId = PosService::newComId(m_session);
        request.action = QStringLiteral("SaveRequest");
        request.version = QStringLiteral("2.0");
        request.query = QStringLiteral("Encomenda");
        // Positional values, mapped as the rules test shows: entity 1, address 0, product MASSA1,
        // quantity 3, blank price and type, discount 0.
        request.elements = PosVendorService::saveRequestElements({"1", "0", "MASSA1", "3", "", "", "0"});
        const QString envelope = SoapEnvelope::mob(request, ns);
        const auto first = QCoro::waitFor(SharedFunctions::soapPost(ns + QStringLiteral("Mob"), envelope, {}, true));
        const auto second = QCoro::waitFor(SharedFunctions::soapPost(ns + QStringLiteral("Mob"), envelope, {}, true));
        // The first answer must be present and not a fault before the repeat is compared with it.
        QVERIFY(first && !VendorReader::isFault(first));
        // The repeated post gets a reply equal to the first one, not an error and not a second
        // booking.
        QCOMPARE(second, first);
        QSqlQuery lines(database());
        QVERIFY(lines.prepare(QStringLiteral("SELECT COUNT(*) FROM sales_order_line WHERE comid = ?")));
        lines.addBindValue(request.comId);
        QVERIFY(lines.exec() && lines.next());
        // One stored line for the request id, although the request arrived twice.
        QCOMPARE(lines.value(0).toInt(), 1);
    }
};

int main(int argc, char **argv)
{
    // The application object supplies the event loop that QTRY and QCoro::waitFor run, and the
    // names set next decide where QSettings reads and writes.
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quenda"));
    QCoreApplication::setApplicationName(QStringLiteral("quenda"));
    TestSalespersonE2e test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_salesperson_e2e.moc"
