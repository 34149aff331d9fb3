// The customer and supplier searches: the fault test, rows to maps (escaped answers, rows without a
// code), the choice a row gives, when a search runs (3 characters never, 4 after the pause, the
// button at once), the fallback to ReadEntity, the latest answer winning, and the supplier rules — on a
// scripted HTTPS server; then against the reference back office.
#include "backoffice_process.h"
#include "entities/entity_form_state.h"
#include "entities/pos_entity_search_state.h"
#include "locale/pos_locale_controller.h"
#include "platform/secure_storage.h"
#include "scripted_soap_server.h"
#include "soap/pos_error.h"
#include "sign_in_probe.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace pos;
using Reply = ScriptedSoapServer::Reply;

namespace {

// Wraps the inner text as the MobResult of a SOAP MobResponse. The text is inserted as it is, so
// an escaped data set stays escaped inside the envelope.
QByteArray rows(const QString &inner)
{
    return ("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><MobResponse><MobResult>" +
            inner + "</MobResult></MobResponse></soap:Body></soap:Envelope>")
        .toUtf8();
}

// A single customer row shared by several tests, as a plain, unescaped data set.
const QString kMaria = QStringLiteral("<NewDataSet><Table><Entidade>3</Entidade><Nome>Maria Lopes</Nome>"
                                      "<Contribuinte>123456789</Contribuinte><Email>maria@exemplo.pt</Email>"
                                      "</Table></NewDataSet>");

} // namespace

class TestEntitySearch : public QObject
{
    Q_OBJECT

    ScriptedSoapServer *m_server = nullptr;
    // The session holds a token, a company and a country. Its country "PT" is the fallback that
    // the choice test relies on for rows without Pais.
    GlobalData m_session;

    // Lists the SOAP actions of all recorded requests in the order they arrived. Tests use it to
    // check which calls a search made, and in what order.
    QStringList actions() const
    {
        QStringList out;
        for (const auto &request : m_server->requests()) {
            out << request.action;
        }
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QSettings().clear();
        // The locale is fixed to Portuguese, so the error texts below compare against Portuguese
        // strings.
        PosLocaleController::instance()->useConfiguredCode(QStringLiteral("pt_PT"));
        // Stored secrets are kept in memory for this run.
        SecureStorage::setInstance(std::make_shared<MemorySecureStorage>());
        m_server = new ScriptedSoapServer(ScriptedSoapServer::Certificate::Trusted, this);
        QVERIFY(m_server->listen());
        ScriptedSoapServer::trustTestCa();
        ScriptedSoapServer::saveConfiguration(QStringLiteral("127.0.0.1:%1").arg(m_server->port()), true);
        m_session.sessao = QStringLiteral("0123456789abcdef");
        m_session.empresa = QStringLiteral("01");
        m_session.pais = QStringLiteral("PT");
        // Nothing leaves the machine: the VIES service is a closed local port ("not checked").
        QSettings().setValue(QString::fromLatin1(EntityTaxIdService::kViesEndpointKey), QStringLiteral("http://127.0.0.1:9/"));
    }

    void init()
    {
        m_server->clearScripts();
        m_server->clearRequests();
        // An empty responder hands every request back to the scripts and the default reply.
        m_server->setResponder({});
    }

    void faultTest_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("fault");
        QTest::newRow("rows") << kMaria << false;
        // A fault element counts in any letter case and with or without a prefix. So do exception
        // names and the text about too many arguments. The plain rows must not count.
        QTest::newRow("a fault element") << "<Fault>x</Fault>" << true;
        QTest::newRow("a soap fault") << "<SOAP:FAULT>x</SOAP:FAULT>" << true;
        QTest::newRow("SqlException") << "<r>System.Data.SqlClient.SqlException: boom</r>" << true;
        QTest::newRow("any exception") << "<r>NullReferenceException</r>" << true;
        QTest::newRow("too many arguments") << "<r>Procedure has Too Many Arguments</r>" << true;
    }
    void faultTest()
    {
        QFETCH(QString, answer);
        QTEST(PosEntitySearchScreenState::isSoapFault(answer), "fault");
        // A missing answer is always treated as a fault.
        QVERIFY(PosEntitySearchScreenState::isSoapFault(std::nullopt));
    }

    void rowsToMaps()
    {
        // Rows without a code are left out of entity answers, kept in lookups; a later child wins.
        const QString answer = QStringLiteral(
            "<r><Table><Entidade>7</Entidade><Nome>A</Nome><Nome>B</Nome></Table><Table><Entidade> </Entidade>"
            "<Nome>Sem código</Nome></Table><Empresa><Codigo>9</Codigo><Nome>C</Nome></Empresa>"
            "<Table><Descricao>Lisboa</Descricao></Table><Table/></r>");
        // With the entity filter on, the first Table (code 7) and the Empresa row (code 9) are
        // kept. The Table with a blank Entidade and the Table with only Descricao are dropped,
        // which leaves two rows.
        const QList<EntityRowMap> entities = PosEntitySearchScreenState::maps(answer, true);
        QCOMPARE(entities.size(), 2);
        // The first row has two Nome children, and the later one, "B", wins.
        QCOMPARE(entities[0].value("Nome").toString(), QStringLiteral("B"));
        QCOMPARE(entities[1].value("Codigo").toString(), QStringLiteral("9"));
        // Without the filter, four rows are kept, including the ones without a code.
        QCOMPARE(PosEntitySearchScreenState::maps(answer, false).size(), 4);
        // Rows inside an escaped data set, and a document that is not XML.
        QString escaped = kMaria;
        // The ampersands are escaped first, so the ones added for < and > are not escaped a second
        // time.
        escaped.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;")).replace(u'>', QStringLiteral("&gt;"));
        // The escaped data set inside the envelope is unescaped and then parsed as rows.
        const QList<EntityRowMap> nested = PosEntitySearchScreenState::maps(QString::fromUtf8(rows(escaped)), true);
        QCOMPARE(nested.size(), 1);
        QCOMPARE(nested[0].value("Nome").toString(), QStringLiteral("Maria Lopes"));
        // Text that does not parse gives an empty list; no exception is thrown.
        QVERIFY(PosEntitySearchScreenState::maps(QStringLiteral("<r><x>&lt;broken</x></r>"), true).isEmpty());
    }

    void choice_data()
    {
        QTest::addColumn<QVariantMap>("row");
        QTest::addColumn<QStringList>("result"); // entity, name, vat, email
        QTest::newRow("a customer") << QVariantMap{{"Entidade", "3"}, {"Nome", "Maria"}, {"Contribuinte", " 123456789 "},
                                                   {"Email", "m@x.pt"}}
                                    << QStringList{"3", "Maria", "123456789", "m@x.pt"};
        // Codigo and Descricao stand in for Entidade and Nome. The country is matched after
        // trimming and without regard to case. A Portuguese row without a tax number gets the
        // fixed number this row expects.
        QTest::newRow("Portuguese without a tax number")
            << QVariantMap{{"Codigo", "4"}, {"Descricao", "Rui"}, {"Pais", " pt "}}
            << QStringList{"4", "Rui", "999999990", ""};
        // Without Pais, the session's country "PT" applies, so the same fixed number is expected.
        QTest::newRow("no country: the session's")
            << QVariantMap{{"Entidade", "5"}, {"Nome", "Ana"}} << QStringList{"5", "Ana", "999999990", ""};
        // Other countries get an empty tax number, not the Portuguese default.
        QTest::newRow("Spanish without a tax number")
            << QVariantMap{{"Entidade", "6"}, {"Nome", "Pablo"}, {"Pais", "ES"}} << QStringList{"6", "Pablo", "", ""};
        // The first key present wins even when it is empty, so Entidade "" is taken over Codigo
        // "8". For the e-mail, E_mail is chosen although Mail also holds an address.
        QTest::newRow("first present, even empty; e-mail keys in order")
            << QVariantMap{{"Entidade", ""}, {"Codigo", "8"}, {"Nome", "Zé"}, {"Contribuinte", "1"},
                           {"Email", "  "}, {"Mail", "b@x.pt"}, {"E_mail", "a@x.pt"}}
            << QStringList{"", "Zé", "1", "a@x.pt"};
    }
    void choice()
    {
        QFETCH(QVariantMap, row);
        QFETCH(QStringList, result);
        PosEntitySearchScreenState state;
        // The session must be set before resultFor, since the country fallback reads it.
        state.setSession(m_session);
        const PosEntitySearchResult chosen = state.resultFor(row);
        QCOMPARE((QStringList{chosen.entity, chosen.name, chosen.vat, chosen.email}), result);
    }

    // Three characters send nothing; four search once, 400 ms after the last keystroke; the SX answer
    // with an SqlException falls back to ReadEntity.
    void whenTheSearchRuns()
    {
        // The SX query answers with an SqlException, which isSoapFault counts as a fault, so the
        // state has to go on to ReadEntity.
        m_server->script(QStringLiteral("Entity.Query"), Reply::ok(rows("<r>SqlException: timeout</r>")));
        m_server->script(QStringLiteral("ReadEntity"), Reply::ok(rows(kMaria)));
        PosEntitySearchScreenState state;
        state.setSession(m_session);
        state.setQuery(QStringLiteral("Mar"));
        // 600 ms is well past the 400 ms pause, yet three characters must still send nothing.
        QTest::qWait(600);
        QVERIFY(m_server->requests().isEmpty());
        QVERIFY(!state.searched());
        state.setQuery(QStringLiteral("Mari"));
        QTest::qWait(200);
        // This keystroke comes 200 ms after "Mari", inside the pause, so the timer starts again.
        state.setQuery(QStringLiteral("Maria"));
        QVERIFY(state.debouncing());
        // 250 ms after the last keystroke is 450 ms after the first one with four characters, so
        // nothing may have been sent yet.
        QTest::qWait(250);
        QVERIFY(m_server->requests().isEmpty()); // the pause restarted with the last keystroke
        // Waits, with the default QTRY timeout, for both calls and the fallback to finish.
        QTRY_VERIFY(!state.loading() && state.searched());
        QCOMPARE(actions(), (QStringList{"Entity.Query", "ReadEntity"}));
        QCOMPARE(state.results().size(), 1);
        QVERIFY(state.errorText().isEmpty());

        // The selected signal carries one map. Its "vat" value comes from the row's Contribuinte.
        QSignalSpy chosen(&state, &PosEntitySearchScreenState::selected);
        state.select(0);
        QCOMPARE(chosen.constFirst().constFirst().toMap().value("vat").toString(), QStringLiteral("123456789"));

        // Both answers faulty: the message, and the field keeps its text.
        m_server->clearScripts();
        m_server->script(QStringLiteral("Entity.Query"), Reply::ok(rows("<r>SqlException: timeout</r>")));
        m_server->script(QStringLiteral("ReadEntity"), Reply::withStatus(500, "<soap:Fault>x</soap:Fault>"));
        // searchTask runs at once with the query already held, without the pause.
        QCoro::waitFor(state.searchTask());
        // When both answers are faulty, the Portuguese message is shown and the query is left as
        // it was.
        QCOMPARE(state.errorText(), QStringLiteral("Soap_Sx sem resposta."));
        QCOMPARE(state.query(), QStringLiteral("Maria"));

        // clear resets the query, the results, the searched flag and the error text together.
        state.clear();
        QVERIFY(state.query().isEmpty() && state.results().isEmpty() && !state.searched() && state.errorText().isEmpty());
    }

    // A slow first answer arriving after a second search does not replace the second's results.
    void theLatestAnswerWins()
    {
        // served counts the Entity.Query requests. The first is answered with one row after 900
        // ms, and the second is answered at once with a different row.
        int served = 0;
        m_server->setResponder([&served](const ScriptedSoapServer::Request &request) -> std::optional<Reply> {
            if (request.action != QLatin1String("Entity.Query")) {
                // nullopt sends every other action to the scripts and the default reply.
                return std::nullopt;
            }
            Reply reply = Reply::ok(rows(served++ == 0 ? kMaria : QStringLiteral(
                "<NewDataSet><Table><Entidade>12</Entidade><Nome>Silva, Lda.</Nome></Table></NewDataSet>")));
            // served has already been incremented by this point, so the value 1 means this is the
            // first request.
            reply.delayMs = served == 1 ? 900 : 0;
            return reply;
        });
        PosEntitySearchScreenState state;
        state.setSession(m_session);
        state.setQuery(QStringLiteral("Maria"));
        state.searchNow();
        // Waits until the first request has reached the server, so the second search really
        // overlaps it.
        QTRY_COMPARE(m_server->requests().size(), 1);
        state.setQuery(QStringLiteral("Silva"));
        state.searchNow();
        // loading clears when the second answer arrives. The wait below outlasts the first
        // answer's 900 ms delay, so the stale answer has come in before the results are checked.
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), 5000);
        QTest::qWait(1200); // the first answer has arrived by now
        QCOMPARE(state.results().size(), 1);
        QCOMPARE(state.results().constFirst().value("Nome").toString(), QStringLiteral("Silva, Lda."));
    }

    void suppliers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("found"); // code=name
        // A repeated code replaces the earlier entry in its place: 12 stays first and now holds
        // "Novo".
        QTest::newRow("by code, a repeat replacing in place")
            << "<NewDataSet><Table><Entidade>12</Entidade><Nome>Velho</Nome></Table><Table><Entidade>13</Entidade>"
               "<Nome>Outro</Nome></Table><Table><Entidade>12</Entidade><Nome>Novo</Nome></Table></NewDataSet>"
            << QStringList{"12=Novo", "13=Outro"};
        // Only codes that are positive integers are kept, so 0 and "ABC" are both dropped.
        QTest::newRow("code 0 and letters skipped")
            << "<NewDataSet><Table><Entidade>0</Entidade><Nome>Zero</Nome></Table><Table><Entidade>ABC</Entidade>"
               "<Nome>Letras</Nome></Table></NewDataSet>"
            << QStringList{};
    }
    void suppliers()
    {
        QFETCH(QString, answer);
        QStringList found;
        for (const PosEntitySearchResult &supplier : PosSupplierSearchScreenState::suppliers(answer)) {
            found << supplier.entity + u'=' + supplier.name;
        }
        QTEST(found, "found");
        // A blank answer and an envelope with a prefixed Fault both throw PosError, rather than
        // returning an empty list.
        QVERIFY_THROWS_EXCEPTION(PosError, PosSupplierSearchScreenState::suppliers(QStringLiteral(" ")));
        QVERIFY_THROWS_EXCEPTION(PosError, PosSupplierSearchScreenState::suppliers(
                                               QStringLiteral("<s:Envelope xmlns:s=\"x\"><s:Fault/></s:Envelope>")));
    }

    // Against the reference back office: "Maria" finds the seeded customer, the supplier search its
    // suppliers.
    void againstTheBackOffice()
    {
        BackofficeProcess backoffice;
        // If the back office fails to start, its output is shown.
        QVERIFY2(backoffice.start(), qPrintable(backoffice.output()));
        backoffice.configureClient();
        const test::SignInOutcome outcome = test::signIn(QStringLiteral("caixa"), QStringLiteral("caixa-demo"));
        QVERIFY2(outcome.message.isEmpty(), qPrintable(outcome.message));

        PosEntitySearchScreenState customers;
        customers.setSession(outcome.session);
        customers.setQuery(QStringLiteral("Maria"));
        customers.searchNow();
        QTRY_VERIFY_WITH_TIMEOUT(customers.searched() && !customers.loading(), 10000);
        QVERIFY2(customers.errorText().isEmpty(), qPrintable(customers.errorText()));
        QVERIFY(!customers.results().isEmpty());
        // The first result is turned into a choice. Its name and tax number must be those of the
        // seeded customer.
        const PosEntitySearchResult maria = customers.resultFor(customers.results().constFirst());
        QCOMPARE(maria.name, QStringLiteral("Maria Fernandes"));
        QCOMPARE(maria.vat, QStringLiteral("234567813"));

        // A new customer with every field of the record, a contact and an address, read back equal;
        // the same tax number again is refused and the form keeps what was typed.
        customers.newEntity();
        EntityFormState form;
        form.setHost(&customers);
        // The form is hosted by the search state. Passing true opens it as a new record, and its
        // lookups must load, the country list among them.
        QCoro::waitFor(form.openTask(customers.formValues(), true));
        QVERIFY(!form.lookup("countries").isEmpty());
        // The name holds markup characters, quotes and a CDATA terminator, so escaping is tested
        // both on save and on read-back.
        const QVariantMap typed{{"Nome", "Padaria <Pão> & \"Bolos\" ]]>"}, {"Alias", "Padaria"},
                                {"Contribuinte", "519876547"}, {"Morada1", "Rua do Forno"}, {"Numero", "7"},
                                {"Morada2", "Loja B"}, {"Localidade", "Porto"}, {"Codigo_Postal", "4000-001"},
                                {"Descricao_Postal", "Porto"}, {"Nome_Contacto", "Joana"}, {"Telefone", "220000001"},
                                {"Telemovel", "910000001"}, {"Fax", "220000002"}, {"E_Mail", "padaria@example.pt"},
                                {"Limite_Credito", "1500.00"}, {"Desconto1", "5"}, {"Desconto2", "2.5"},
                                {"Observacoes", "Entrega às 7h\nPorta lateral"}, {"Cor", "Blue"}};
        for (auto it = typed.cbegin(); it != typed.cend(); ++it) {
            form.setField(it.key(), it.value().toString());
        }
        // Choosing state "13" loads its cities, so the form waits for that list before a
        // municipality is chosen.
        form.choose(QStringLiteral("Estado"), QStringLiteral("13"));
        QTRY_VERIFY(!form.lookup("cities").isEmpty());
        form.choose(QStringLiteral("Municipio"), QStringLiteral("1312"));
        for (const char *list : {"priceTypes", "paymentTerms", "companyVats", "activities"}) {
            QVERIFY2(!form.lookup(list).isEmpty(), list);
        }
        form.choose(QStringLiteral("Tipo_Preco"), form.lookup("priceTypes").constFirst().code);
        form.choose(QStringLiteral("Prazo_Pagamento"), form.lookup("paymentTerms").constFirst().code);
        form.choose(QStringLiteral("Codigo_Iva_Empresa"), form.lookup("companyVats").constFirst().code);
        form.choose(QStringLiteral("Actividade"), form.lookup("activities").constFirst().code);
        // The fields are captured before saving, to be compared field by field after they are read
        // back.
        const QVariantMap sentFields = form.fields();
        QVERIFY(QCoro::waitFor(form.saveTask()));
        // A successful save closes the host's form.
        QVERIFY(!customers.formOpen());

        // Searching by the new tax number must find exactly the record that was just saved.
        customers.setQuery(QStringLiteral("519876547"));
        QCoro::waitFor(customers.searchTask());
        QCOMPARE(customers.results().size(), 1);
        QCoro::waitFor(customers.editTask(0));
        QVERIFY(customers.formOpen());
        EntityFormState readBack;
        readBack.setHost(&customers);
        QCoro::waitFor(readBack.openTask(customers.formValues(), false));
        for (const QString &key : EntityFormState::fieldKeys()) {
            // These four keys are left out of the comparison. Every other field must read back
            // exactly as sent, and the type is checked separately below.
            if (key == QLatin1String("Entidade") || key == QLatin1String("Tipo_Entidade") || key == QLatin1String("Vendedor") ||
                key == QLatin1String("Zona")) {
                continue;
            }
            QVERIFY2(readBack.field(key) == sentFields.value(key).toString(),
                     qPrintable(key + QStringLiteral(": ") + readBack.field(key) + QStringLiteral(" != ") + sentFields.value(key).toString()));
        }
        QCOMPARE(readBack.type(), QStringLiteral("C"));

        // A contact and an address on the new customer's tabs.
        QCoro::waitFor(readBack.selectTabTask(1));
        // Index -1 opens the dialog for a new row. After saving, the new contact's name is the
        // first cell of the tab.
        QCoro::waitFor(readBack.openTabDialogTask(-1));
        QVERIFY(QCoro::waitFor(readBack.saveTabDialogTask({{"Nome", "Joana Ribeiro"}, {"Observacoes", "Encomendas"}})));
        QCOMPARE(readBack.tabCells().constFirst().toStringList().constFirst(), QStringLiteral("Joana Ribeiro"));
        QCoro::waitFor(readBack.selectTabTask(2));
        // The address count is taken before adding, so the check below can prove that exactly one
        // row was added.
        const qsizetype addresses = readBack.tabRows(2).size();
        QCoro::waitFor(readBack.openTabDialogTask(-1));
        QVERIFY(QCoro::waitFor(readBack.saveTabDialogTask(
            {{"Morada", "Armazém do Freixo"}, {"Localidade", "Porto"}, {"Pais", "PT"}, {"Codigo_Postal", "4300-001"},
             {"Descricao_Postal", "Porto"}})));
        QCOMPARE(readBack.tabRows(2).size(), addresses + 1);
        // The form is closed without saving before a second new record is opened.
        customers.cancelForm();

        customers.newEntity();
        EntityFormState again;
        again.setHost(&customers);
        QCoro::waitFor(again.openTask(customers.formValues(), true));
        for (auto it = typed.cbegin(); it != typed.cend(); ++it) {
            again.setField(it.key(), it.value().toString());
        }
        // The failed signal carries the message that is shown to the user.
        QSignalSpy refused(&again, &EntityFormState::failed);
        // Saving with the same tax number again is refused. The save returns false, the form stays
        // open, and the typed address line is kept.
        QVERIFY(!QCoro::waitFor(again.saveTask()));
        QCOMPARE(refused.constFirst().constFirst().toString(), QStringLiteral("Não foi possível gravar a entidade."));
        QVERIFY(customers.formOpen());
        QCOMPARE(again.field(QStringLiteral("Morada2")), QStringLiteral("Loja B"));
        customers.cancelForm();

        PosSupplierSearchScreenState suppliers;
        suppliers.setSession(outcome.session);
        QCoro::waitFor(suppliers.searchTask(QStringLiteral("Distribuidora")));
        QVERIFY(!suppliers.failed());
        QVERIFY(!suppliers.results().isEmpty());
        for (const PosEntitySearchResult &supplier : suppliers.results()) {
            // Every supplier found in the seeded data must have a code of 100 or more.
            QVERIFY(supplier.entity.toInt() >= 100);
        }
    }
};

QTEST_GUILESS_MAIN(TestEntitySearch)
#include "tst_entity_search.moc"
