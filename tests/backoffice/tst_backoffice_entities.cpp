// The entity actions over real HTTPS: create, find by tax number, read, update, refusals,
// replayed requests, supplier search, the reference lists and company isolation; the entity
// editor's tabs (contacts, addresses, files, equipment, variables, prices) and their actions.
#include "backoffice_test_client.h"
#include "service.h"

#include <QtTest>

using namespace backoffice;
using namespace backoffice::test;

namespace {

// Builds the record element the SX actions read: one child per field in the given order, its value
// passed through envelope::escape5 and the field name used as written. For example {"Nome","A &
// B"} gives a Nome element whose text is the escaped form of "A & B".
QString ficha(const Fields &values)
{
    QString out = QStringLiteral("<EntidadeFicha>");
    for (const auto &[key, value] : values)
        out += QStringLiteral("<%1>%2</%1>").arg(key, envelope::escape5(value));
    return out + QStringLiteral("</EntidadeFicha>");
}

// Keeps the row order, so tests that compare the result with a list also check the order the
// server returns.
QStringList column(const QList<RowMap> &rows, const QString &name)
{
    QStringList out;
    for (const RowMap &row : rows)
        out << row.value(name);
    return out;
}

} // namespace

// Drives one back office started in initTestCase through the SX endpoint and the mob actions, with
// the demo user's session. Qt Test runs the slots in their declared order and they share one
// database, so entities and tab records made by one slot are visible to the later ones; several
// checks depend on that, such as the next entity code and the broad "lda" search.
class TestBackofficeEntities : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void createFindReadAndUpdate();
    void replayedCreateIsAppliedOnce();
    void refusals_data();
    void refusals();
    void updateKeepsUnsentFieldsAndChecksTheResult();
    void supplierAndEntitySearch_data();
    void supplierAndEntitySearch();
    void lookups_data();
    void lookups();
    void companiesDoNotSeeEachOthersEntities();
    void seededTabRecords_data();
    void seededTabRecords();
    void priceListOfAnEntity();
    void contactRoundTrip();
    void addressRoundTrip();
    void fileRoundTrip();
    void equipmentAndVariableRoundTrip();
    void tabFaults_data();
    void tabFaults();

private:
    // An empty comId takes a fresh one and an empty session uses the demo user's; passing a comId
    // used before replays the request.
    HttpReply sx(const QString &action, const QString &query, const QString &raw = {}, QString comId = {},
                 const QString &session = {});
    // Posts an SX request with a fresh ComId, checks for status 200 and returns the answer's rows.
    QList<RowMap> sxRows(const QString &action, const QString &query, const QString &raw = {});
    // Counts the entity rows of one company straight from the database, to show whether an action
    // wrote anything.
    int entityCount(const QString &company);
    // Rows of every tab table of both companies.
    int tabRecordCount();

    std::unique_ptr<TestBackoffice> m_bo;
    QString m_session;
};

void TestBackofficeEntities::initTestCase()
{
    m_bo = std::make_unique<TestBackoffice>();
    QVERIFY2(m_bo->started(), qPrintable(m_bo->error()));
    m_session = m_bo->signIn(demo::kUser, demo::kPassword);
    QVERIFY(!m_session.isEmpty());
}

HttpReply TestBackofficeEntities::sx(const QString &action, const QString &query, const QString &raw, QString comId,
                                     const QString &session)
{
    if (comId.isEmpty())
        comId = m_bo->nextComId();
    // Every call here goes to the SX endpoint; the mob actions are reached through m_bo->mob
    // directly.
    return m_bo->post(QStringLiteral("SX"),
                      envelope::sx(session.isEmpty() ? m_session : session, comId, action, query, raw));
}

QList<RowMap> TestBackofficeEntities::sxRows(const QString &action, const QString &query, const QString &raw)
{
    const HttpReply reply = sx(action, query, raw);
    // QCOMPARE expands to a return statement that only works in a function returning void, so it
    // runs inside a lambda; a failure is recorded and the rows are still returned.
    [&] { QCOMPARE(reply.status, 200); }();
    return answer::rows(reply.body);
}

int TestBackofficeEntities::entityCount(const QString &company)
{
    return m_bo->server()
        .database()
        .scalar(QStringLiteral("SELECT COUNT(*) FROM entity WHERE company_code = ?"), {company})
        .toInt();
}

int TestBackofficeEntities::tabRecordCount()
{
    int total = 0;
    // Table names cannot be bound as query parameters, so each name from this fixed list is put
    // into the text with arg().
    for (const char *table :
         {"entity_contact", "entity_address", "entity_file", "entity_brand_model", "entity_variable"})
        total += m_bo->server()
                     .database()
                     .scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)))
                     .toInt();
    return total;
}

void TestBackofficeEntities::createFindReadAndUpdate()
{
    // The name carries < > and &, which ficha escapes, and the tax number is sent with a country
    // prefix and spaces; the reads below show both stored in their plain form.
    const HttpReply created = sx(QStringLiteral("Entity.Create"), QString(),
                                 ficha({{"Nome", "Padaria <Estrela> & Filhos"},
                                        {"Contribuinte", "PT 123 456 789"},
                                        {"Pais", "PT"},
                                        {"Actividade", "COM"},
                                        {"Morada1", "Rua de Cedofeita"},
                                        {"Numero", "410"},
                                        {"Localidade", "Porto"},
                                        {"Estado", "13"},
                                        {"Municipio", "1312"},
                                        {"Codigo_Postal", "4050-174"},
                                        {"Telefone", "222111333"},
                                        {"Email", "encomendas@estrela.example.pt"},
                                        {"Observacoes", "Entrega às 7h"},
                                        {"Cor", "red"}}));
    QCOMPARE(created.status, 200);
    const QList<RowMap> createdRows = answer::rows(created.body);
    QCOMPARE(createdRows.size(), 1);
    QCOMPARE(createdRows[0].value(QStringLiteral("Status")), QStringLiteral("OK"));
    const QString code = createdRows[0].value(QStringLiteral("Entidade"));
    // Codes follow the highest one of the company (supplier 101 in the demo data).
    QCOMPARE(code, QStringLiteral("102"));

    // Found by its tax number, written in any usual form, through the client's customer search.
    for (const QString &query : {QStringLiteral("123456789"), QStringLiteral("PT123456789"),
                                 QStringLiteral("123 456 789"), QStringLiteral("estrela filhos")}) {
        const HttpReply found =
            m_bo->mob(m_session, m_bo->nextComId(), QStringLiteral("ReadEntity"), QStringLiteral("2.0"), query);
        const QList<RowMap> rows = answer::rows(found.body);
        QCOMPARE(column(rows, QStringLiteral("Entidade")), QStringList{code});
        // The search answer gives the tax number without prefix or spaces.
        QCOMPARE(rows[0].value(QStringLiteral("Contribuinte")), QStringLiteral("123456789"));
    }
    // With version 1.0 the same ReadEntity action takes the code and answers with the entity's
    // detail.
    const HttpReply detail =
        m_bo->mob(m_session, m_bo->nextComId(), QStringLiteral("ReadEntity"), QStringLiteral("1.0"), code);
    QCOMPARE(answer::rows(detail.body).value(0).value(QStringLiteral("Email")),
             QStringLiteral("encomendas@estrela.example.pt"));

    QList<RowMap> full = sxRows(QStringLiteral("Entity.Read"), code);
    QCOMPARE(full.size(), 1);
    QCOMPARE(full[0].value(QStringLiteral("Nome")), QStringLiteral("Padaria <Estrela> & Filhos"));
    // Sent as "red", read back with an initial capital.
    QCOMPARE(full[0].value(QStringLiteral("Cor")), QStringLiteral("Red"));
    QCOMPARE(full[0].value(QStringLiteral("Estado")), QStringLiteral("13"));
    QCOMPARE(full[0].value(QStringLiteral("Municipio")), QStringLiteral("1312"));
    QCOMPARE(full[0].value(QStringLiteral("Actividade")), QStringLiteral("COM"));
    QCOMPARE(full[0].value(QStringLiteral("Observacoes")), QStringLiteral("Entrega às 7h"));
    // Sent as Email on create, yet the read carries it as E_Mail too.
    QCOMPARE(full[0].value(QStringLiteral("E_Mail")), QStringLiteral("encomendas@estrela.example.pt"));

    // The update sends only a few fields, the address under the E_Mail name; the read after it
    // also shows it as Email.
    const HttpReply updated = sx(QStringLiteral("Entity.Update"), code,
                                 ficha({{"Entidade", code},
                                        {"Nome", "Padaria Estrela, Lda."},
                                        {"Telemovel", "912000111"},
                                        {"E_Mail", "geral@estrela.example.pt"}}));
    QCOMPARE(updated.status, 200);
    QCOMPARE(answer::rows(updated.body).value(0).value(QStringLiteral("Entidade")), code);
    full = sxRows(QStringLiteral("Entity.Read"), code);
    QCOMPARE(full[0].value(QStringLiteral("Nome")), QStringLiteral("Padaria Estrela, Lda."));
    QCOMPARE(full[0].value(QStringLiteral("Telemovel")), QStringLiteral("912000111"));
    QCOMPARE(full[0].value(QStringLiteral("Email")), QStringLiteral("geral@estrela.example.pt"));
    // Fields the update did not send are kept.
    QCOMPARE(full[0].value(QStringLiteral("Observacoes")), QStringLiteral("Entrega às 7h"));
    QCOMPARE(full[0].value(QStringLiteral("Contribuinte")), QStringLiteral("123456789"));
    QCOMPARE(full[0].value(QStringLiteral("Cor")), QStringLiteral("Red"));
}

void TestBackofficeEntities::replayedCreateIsAppliedOnce()
{
    // One ComId kept for the two identical requests and the different one that follows.
    const QString comId = m_bo->nextComId();
    const QString record = ficha({{"Nome", "Talho Central"}, {"Contribuinte", "509000126"}, {"Pais", "PT"}});
    const int before = entityCount(QStringLiteral("01"));
    const HttpReply first = sx(QStringLiteral("Entity.Create"), QString(), record, comId);
    QCOMPARE(first.status, 200);
    const HttpReply again = sx(QStringLiteral("Entity.Create"), QString(), record, comId);
    QCOMPARE(again.status, 200);
    // The replay is answered with exactly the first body and writes no second entity.
    QCOMPARE(again.body, first.body);
    QCOMPARE(entityCount(QStringLiteral("01")), before + 1);

    // The same ComId for a different record is refused, and nothing is written.
    const HttpReply reused = sx(QStringLiteral("Entity.Create"), QString(),
                                ficha({{"Nome", "Outro"}, {"Contribuinte", "510111220"}, {"Pais", "PT"}}), comId);
    // A known ComId with a different record is refused with status 500, and the count stays at one
    // more than before.
    QCOMPARE(reused.status, 500);
    QCOMPARE(answer::first(reused.body, QStringLiteral("Status")), QStringLiteral("comid_reutilizado"));
    QCOMPARE(entityCount(QStringLiteral("01")), before + 1);
}

void TestBackofficeEntities::refusals_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("status");
    // An empty status marks a record that must be accepted.
    const auto row = [](const char *name, const Fields &values, const char *status) {
        QTest::newRow(name) << ficha(values) << QString::fromLatin1(status);
    };
    row("wrong check digit", {{"Nome", "A"}, {"Contribuinte", "123456780"}, {"Pais", "PT"}}, "contribuinte_invalido");
    row("eight digits", {{"Nome", "A"}, {"Contribuinte", "12345678"}, {"Pais", "PT"}}, "contribuinte_invalido");
    // No country is sent, and the number is still held to the Portuguese rules.
    row("letters in a Portuguese number", {{"Nome", "A"}, {"Contribuinte", "12345678A"}}, "contribuinte_invalido");
    row("number of a seeded customer", {{"Nome", "A"}, {"Contribuinte", "234567813"}, {"Pais", "PT"}},
        "contribuinte_duplicado");
    // Refused for the missing name, so nothing is written and this tax number stays free in
    // company 01 for companiesDoNotSeeEachOthersEntities.
    row("no name", {{"Contribuinte", "273819208"}, {"Pais", "PT"}}, "nome_obrigatorio");
    row("unknown country", {{"Nome", "A"}, {"Pais", "XX"}}, "pais_desconhecido");
    // The district and the city are each known, but the city belongs to another district.
    row("city of another district", {{"Nome", "A"}, {"Pais", "PT"}, {"Estado", "11"}, {"Municipio", "1312"}},
        "municipio_desconhecido");
    row("unknown district", {{"Nome", "A"}, {"Pais", "PT"}, {"Estado", "77"}}, "estado_desconhecido");
    row("unknown activity", {{"Nome", "A"}, {"Actividade", "NOPE"}}, "actividade_desconhecida");
    row("colour outside the list", {{"Nome", "A"}, {"Cor", "Purple"}}, "cor_invalida");
    row("e-mail without at sign", {{"Nome", "A"}, {"Email", "geral.example.pt"}}, "email_invalido");
    // 121 characters is refused as too long.
    row("overlong name", {{"Nome", QString(121, QLatin1Char('x'))}}, "campo_demasiado_longo");
    row("unknown price type", {{"Nome", "A"}, {"Tipo_Preco", "9"}}, "tipo_preco_desconhecido");
    row("unknown payment term", {{"Nome", "A"}, {"Prazo_Pagamento", "90D"}}, "prazo_pagamento_desconhecido");
    // Accepted: a foreign number is not held to the Portuguese check digit; no number at all.
    row("Spanish number", {{"Nome", "Bar Galego"}, {"Contribuinte", "B15999999"}, {"Pais", "ES"}}, "");
    row("final consumer number", {{"Nome", "Balcão"}, {"Contribuinte", "999999990"}, {"Pais", "PT"}}, "");
    row("no number", {{"Nome", "Sem contribuinte"}, {"Pais", "PT"}}, "");
    row("listed price type and payment term", {{"Nome", "Revendedor"}, {"Tipo_Preco", "2"}, {"Prazo_Pagamento", "30D"}},
        "");
}

void TestBackofficeEntities::refusals()
{
    QFETCH(QString, record);
    QFETCH(QString, status);
    const int before = entityCount(QStringLiteral("01"));
    const HttpReply reply = sx(QStringLiteral("Entity.Create"), QString(), record);
    // An accepted record must come back with status 200, a new code and exactly one more entity.
    if (status.isEmpty()) {
        QCOMPARE(reply.status, 200);
        QVERIFY(!answer::rows(reply.body).value(0).value(QStringLiteral("Entidade")).isEmpty());
        QCOMPARE(entityCount(QStringLiteral("01")), before + 1);
        return;
    }
    // A refusal is a fault with status 500 whose Status element names the reason, and it writes
    // nothing.
    QCOMPARE(reply.status, 500);
    QVERIFY(answer::isFault(reply.body));
    QCOMPARE(answer::first(reply.body, QStringLiteral("Status")), status);
    QCOMPARE(entityCount(QStringLiteral("01")), before);
}

void TestBackofficeEntities::updateKeepsUnsentFieldsAndChecksTheResult()
{
    // Seeded customer 3 is Portuguese; an invalid number sent alone is checked against that country.
    HttpReply reply = sx(QStringLiteral("Entity.Update"), QStringLiteral("3"), ficha({{"Contribuinte", "198765437"}}));
    QCOMPARE(answer::first(reply.body, QStringLiteral("Status")), QStringLiteral("contribuinte_invalido"));
    // The refused update left the stored number unchanged.
    QCOMPARE(sxRows(QStringLiteral("Entity.Read"), QStringLiteral("3")).value(0).value(QStringLiteral("Contribuinte")),
             QStringLiteral("198765436"));
    // Taking the number of another customer is refused; keeping its own is not.
    reply = sx(QStringLiteral("Entity.Update"), QStringLiteral("3"), ficha({{"Contribuinte", "234567813"}}));
    QCOMPARE(answer::first(reply.body, QStringLiteral("Status")), QStringLiteral("contribuinte_duplicado"));
    // Sending the entity's own number again is not taken for a duplicate, and BLUE is stored with
    // only an initial capital.
    reply = sx(QStringLiteral("Entity.Update"), QStringLiteral("3"),
               ficha({{"Contribuinte", "198765436"}, {"Cor", "BLUE"}}));
    QCOMPARE(reply.status, 200);
    const RowMap row = sxRows(QStringLiteral("Entity.Read"), QStringLiteral("3")).value(0);
    QCOMPARE(row.value(QStringLiteral("Cor")), QStringLiteral("Blue"));
    // Name and city were not sent and keep their seeded values.
    QCOMPARE(row.value(QStringLiteral("Nome")), QStringLiteral("João Pereira"));
    QCOMPARE(row.value(QStringLiteral("Localidade")), QStringLiteral("Braga"));

    // A code unknown to the company, one that is not a number, and no code at all are all refused
    // the same way.
    for (const QString &code : {QStringLiteral("999"), QStringLiteral("x"), QString()}) {
        reply = sx(QStringLiteral("Entity.Update"), code, ficha({{"Nome", "Ninguém"}}));
        QCOMPARE(reply.status, 500);
        QCOMPARE(answer::first(reply.body, QStringLiteral("Status")), QStringLiteral("entidade_inexistente"));
    }
}

void TestBackofficeEntities::supplierAndEntitySearch_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("codes");
    // clang-format off
    QTest::newRow("supplier by name") << "ReadSupplier" << "distribuidora" << QStringList{"100"};
    // The query is the unaccented form of a word, and the test expects no supplier to match it.
    QTest::newRow("supplier by accented word") << "ReadSupplier" << "comercio" << QStringList{};
    // The tax number with prefix and spaces is compared in its plain form.
    QTest::newRow("supplier by tax number") << "ReadSupplier" << "PT 505 554 445" << QStringList{"101"};
    QTest::newRow("supplier by code") << "ReadSupplier" << "100" << QStringList{"100"};
    // ReadSupplier lists suppliers only, so a customer's name finds nothing.
    QTest::newRow("customers are not suppliers") << "ReadSupplier" << "maria" << QStringList{};
    QTest::newRow("empty supplier query") << "ReadSupplier" << "" << QStringList{};
    QTest::newRow("editor search, customer") << "Entity.Query" << "maria" << QStringList{"1"};
    QTest::newRow("editor search, supplier") << "Entity.Query" << "ribeiro" << QStringList{"101"};
    // Entity.Query spans customers and suppliers; codes are expected in ascending order.
    QTest::newRow("editor search, both kinds") << "Entity.Query" << "lda" << QStringList{"6", "100", "101"};
    // clang-format on
}

void TestBackofficeEntities::supplierAndEntitySearch()
{
    QFETCH(QString, action);
    QFETCH(QString, query);
    QFETCH(QStringList, codes);
    // ReadSupplier is a mob action at version 2.0; Entity.Query goes through SX.
    const HttpReply reply = action == QLatin1String("ReadSupplier")
                                ? m_bo->mob(m_session, m_bo->nextComId(), action, QStringLiteral("2.0"), query)
                                : sx(action, query);
    QCOMPARE(reply.status, 200);
    const QList<RowMap> rows = answer::rows(reply.body);
    QStringList found = column(rows, QStringLiteral("Entidade"));
    // Entities made by the other tests may match the broad query; the seeded ones are checked.
    if (query == QLatin1String("lda"))
        found.removeIf([](const QString &code) { return code.toInt() > 101; });
    QCOMPARE(found, codes);
    // Every row, whichever the action, must carry the tax number and the name.
    for (const RowMap &row : rows)
        QVERIFY(row.contains(QStringLiteral("Contribuinte")) && row.contains(QStringLiteral("Nome")));
}

void TestBackofficeEntities::lookups_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("codeColumn");
    QTest::addColumn<QStringList>("mustHave");
    QTest::addColumn<QStringList>("absent");
    // A count of -1 leaves the number of rows unchecked.
    QTest::addColumn<int>("count");
    const QStringList none;
    // clang-format off
    QTest::newRow("countries") << "Lookup.Country" << "PT" << "Pais" << QStringList{"PT", "ES", "FR", "DE", "BR"} << none << -1;
    QTest::newRow("activities") << "Lookup.Activity" << "PT" << "Actividade" << QStringList{"REST", "COM"} << none << -1;
    // States are listed per country given as the query; "br" in lower case finds the Brazilian
    // ones and a country with none gives an empty list.
    QTest::newRow("Portuguese districts") << "Lookup.State" << "PT" << "Estado" << QStringList{"01", "11", "13", "18"} << none << 20;
    QTest::newRow("Brazilian states") << "Lookup.State" << "br" << "Estado" << QStringList{"SP", "RJ"} << none << 2;
    QTest::newRow("no states") << "Lookup.State" << "FR" << "Estado" << none << none << 0;
    // The query is country|district, narrowing the cities to one district; a country alone lists
    // all its cities.
    QTest::newRow("cities of Porto") << "Lookup.City" << "PT|13" << "Municipio" << QStringList{"1306", "1308", "1312", "1317"} << none << 4;
    QTest::newRow("cities of Braga") << "Lookup.City" << "PT|03" << "Municipio" << QStringList{"0303", "0308", "0312"} << none << 3;
    QTest::newRow("cities of a country") << "Lookup.City" << "PT" << "Municipio" << QStringList{"0303", "1312", "1823"} << none << 16;
    // A district code of one country used with another country finds no city.
    QTest::newRow("state of another country") << "Lookup.City" << "ES|13" << "Municipio" << none << none << 0;
    QTest::newRow("Galician city") << "Lookup.City" << "ES|GA" << "Municipio" << QStringList{"15078"} << none << 1;
    QTest::newRow("company VAT rates") << "Lookup.Vat" << "" << "Codigo_Iva_Empresa" << QStringList{"NOR", "INT", "RED"} << none << 4;
    QTest::newRow("entity kinds") << "Lookup.EntityType" << "PT" << "Tipo_Entidade" << QStringList{"C", "S"} << none << 2;
    QTest::newRow("payment terms") << "Lookup.PaymentTerm" << "" << "Prazo_Pagamento" << QStringList{"PP", "15D", "30D", "30FM", "60D"} << none << 5;
    QTest::newRow("contact types") << "Lookup.ContactType" << "" << "Tipo_Contacto" << QStringList{"GER", "COM", "COMP", "FIN", "TEC", "OUT"} << none << 6;
    QTest::newRow("price types") << "Lookup.PriceType" << "" << "Tipo_Preco" << QStringList{"1", "2", "3"} << none << 3;
    QTest::newRow("brands") << "Lookup.Brand" << "" << "Marca" << QStringList{"CIMBALI", "DELTA", "FAGOR", "JORDAO"} << none << 4;
    // The query names a brand in any case; only its models are listed, so a model of another brand
    // must be absent.
    QTest::newRow("models of a brand") << "Lookup.Model" << "cimbali" << "Modelo" << QStringList{"M26", "M100"} << QStringList{"CO402"} << 2;
    QTest::newRow("models of every brand") << "Lookup.Model" << "" << "Modelo" << QStringList{"M26", "QOOL", "CO402", "SMART"} << none << 7;
    QTest::newRow("variables") << "Lookup.Variable" << "" << "Variavel" << QStringList{"ALERGIAS", "DESCANSO", "HORARIO", "LUGARES", "ROTA"} << none << 5;
    // With an entity code as query, only the variables not yet set for that entity are listed, so
    // one it already has must be absent.
    QTest::newRow("variables free for customer 2") << "Lookup.Variable" << "2" << "Variavel" << QStringList{"ALERGIAS", "ROTA"} << QStringList{"HORARIO"} << 4;
    QTest::newRow("variables free for supplier 100") << "Lookup.Variable" << "100" << "Variavel" << QStringList{"HORARIO"} << QStringList{"ROTA"} << 4;
    QTest::newRow("sellers") << "Lookup.Seller" << "" << "Utilizador" << QStringList{"joana@tascadorio.example.pt", "rui@tascadorio.example.pt"} << none << 2;
    QTest::newRow("warehouses") << "Lookup.Warehouse" << "" << "Codigo" << QStringList{"1", "2"} << none << 2;
    // clang-format on
}

void TestBackofficeEntities::lookups()
{
    QFETCH(QString, action);
    QFETCH(QString, query);
    QFETCH(QString, codeColumn);
    QFETCH(QStringList, mustHave);
    QFETCH(QStringList, absent);
    QFETCH(int, count);
    const QList<RowMap> rows = sxRows(action, query);
    // Codes are gathered from the column the case names, as each lookup keys its rows differently.
    const QStringList codes = column(rows, codeColumn);
    for (const QString &code : mustHave)
        QVERIFY2(codes.contains(code), qPrintable(code));
    for (const QString &code : absent)
        QVERIFY2(!codes.contains(code), qPrintable(code));
    if (count >= 0)
        QCOMPARE(rows.size(), count);
    // Every lookup row, of any list, must have a non-empty description.
    for (const RowMap &row : rows)
        QVERIFY(!row.value(QStringLiteral("Descricao")).isEmpty());
    if (action == QLatin1String("Lookup.Vat"))
        QCOMPARE(column(rows, QStringLiteral("Taxa")).first(), QStringLiteral("23.00"));
    if (action == QLatin1String("Lookup.City") && query.contains(QLatin1Char('|')))
        for (const RowMap &row : rows)
            QCOMPARE(row.value(QStringLiteral("Estado")), query.section(QLatin1Char('|'), 1));
    if (action == QLatin1String("Lookup.Model") && !query.isEmpty())
        for (const RowMap &row : rows)
            QCOMPARE(row.value(QStringLiteral("Marca")), query.toUpper());
}

void TestBackofficeEntities::companiesDoNotSeeEachOthersEntities()
{
    // Prepended to the record, this element sends the request to company 02, which the demo user
    // may reach.
    const QString inOther = QStringLiteral("<Empresa>02</Empresa>");
    const HttpReply created =
        sx(QStringLiteral("Entity.Create"), QString(),
           inOther + ficha({{"Nome", "Mercado Oculto"}, {"Contribuinte", "273819208"}, {"Pais", "PT"}}));
    QCOMPARE(created.status, 200);
    const QString code = answer::rows(created.body).value(0).value(QStringLiteral("Entidade"));
    QVERIFY(!code.isEmpty());

    // Company 02 finds it; company 01 (the session's) does not, by number, name or code.
    QCOMPARE(column(sxRows(QStringLiteral("Entity.Query"), QStringLiteral("273819208"), inOther),
                    QStringLiteral("Entidade")),
             QStringList{code});
    for (const QString &query : {QStringLiteral("273819208"), QStringLiteral("oculto")}) {
        const HttpReply reply =
            m_bo->mob(m_session, m_bo->nextComId(), QStringLiteral("ReadEntity"), QStringLiteral("2.0"), query);
        QVERIFY(answer::rows(reply.body).isEmpty());
        // Neither the mob search nor the editor's search in company 01 returns the other company's
        // entity.
        QVERIFY(sxRows(QStringLiteral("Entity.Query"), query).isEmpty());
    }
    // Codes are numbered per company, so the same code may name an entity of company 01; the check
    // is only that it is not the hidden one.
    for (const RowMap &row : sxRows(QStringLiteral("Entity.Read"), code))
        QVERIFY(row.value(QStringLiteral("Nome")) != QLatin1String("Mercado Oculto"));

    // A number taken in one company is free in the other.
    const HttpReply sameNumber =
        sx(QStringLiteral("Entity.Create"), QString(),
           ficha({{"Nome", "Mercado Visível"}, {"Contribuinte", "273819208"}, {"Pais", "PT"}}));
    // Uniqueness of the tax number holds within a company only.
    QCOMPARE(sameNumber.status, 200);

    // A user of company 01 only cannot write into company 02.
    const QString cashier = m_bo->signIn(QStringLiteral("caixa"), QStringLiteral("caixa-demo"));
    QVERIFY(!cashier.isEmpty());
    // The request names company 02 and the entity's code, with the cashier's session and a fresh
    // ComId.
    const HttpReply refused =
        sx(QStringLiteral("Entity.Update"), code, inOther + ficha({{"Nome", "Tomado"}}), {}, cashier);
    QCOMPARE(answer::first(refused.body, QStringLiteral("Status")), QStringLiteral("empresa_invalida"));
    // The name in company 02 is unchanged, so the refusal wrote nothing.
    QCOMPARE(m_bo->server()
                 .database()
                 .scalar(QStringLiteral("SELECT name FROM entity WHERE company_code = '02' AND code = ?"),
                         {code.toLongLong()})
                 .toString(),
             QStringLiteral("Mercado Oculto"));
}

void TestBackofficeEntities::seededTabRecords_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("keyColumn");
    QTest::addColumn<QStringList>("keys");
    // Elements every row carries: the ones the editor's tab table and tab dialog read.
    QTest::addColumn<QStringList>("elements");
    // Raw text sent before the record to query company 02 instead of the session's company.
    const QString inOther = QStringLiteral("<Empresa>02</Empresa>");
    const QStringList contact{"Entidade", "Contacto",    "Nome",    "Tipo_Contacto", "Telefone",
                              "E_Mail",   "Observacoes", "Sistema", "Data"};
    const QStringList address{
        "Entidade",         "Codigo_Morada", "Morada",          "Morada1", "Numero",    "Morada2",
        "Localidade",       "Pais",          "Pais_Descricao",  "Estado",  "Municipio", "Codigo_Postal",
        "Descricao_Postal", "Vendedor",      "Correspondencia", "X",       "Y",         "Sistema"};
    const QStringList file{"Entidade", "Nome", "Nome_Ficheiro", "Descricao", "Data"};
    const QStringList equipment{"Entidade", "Codigo_MM", "Marca", "Modelo", "Marca_Modelo", "Observacoes", "Data"};
    const QStringList price{"Entidade", "Referencia", "Descricao", "Tipo_Preco", "Preco"};
    // clang-format off
    QTest::newRow("contacts of a customer") << "Entity.Contact.Query" << "2" << "" << "Nome" << QStringList{"Eng.ª Teresa Gomes", "Paulo Reis"} << contact;
    QTest::newRow("contacts of a supplier") << "Entity.Contact.Query" << "100" << "" << "Contacto" << QStringList{"1"} << contact;
    // An entity with no contacts gives an empty list, not an error.
    QTest::newRow("no contacts") << "Entity.Contact.Query" << "3" << "" << "Contacto" << QStringList{} << contact;
    QTest::newRow("contacts of the other company") << "Entity.Contact.Query" << "6" << inOther << "Nome" << QStringList{"Filipe Costa"} << contact;
    // Entity 6 of company 01 has no contacts, though entity 6 of company 02 has.
    QTest::newRow("same code, this company") << "Entity.Contact.Query" << "6" << "" << "Nome" << QStringList{} << contact;
    // The spaces around the code are sent on purpose; the check at the end compares Entidade with
    // the trimmed query.
    QTest::newRow("addresses") << "Entity.Address.Query" << " 2 " << "" << "Codigo_Morada" << QStringList{"1", "2"} << address;
    QTest::newRow("files") << "Entity.File.Query" << "2" << "" << "Nome" << QStringList{"Contrato de fornecimento 2024", "Certidão permanente"} << file;
    QTest::newRow("equipment") << "Ver_Marca_Modelo" << "101" << "" << "Marca_Modelo" << QStringList{"Jordão Cooling Systems Armário frigorífico Smart", "La Cimbali M26 TE, 2 grupos"} << equipment;
    // Customer 1 has no price list, and customer 6 of company 01 has a price type for which no
    // prices are listed; both give empty lists.
    QTest::newRow("no price list") << "Ver_Precos" << "1" << "" << "Referencia" << QStringList{} << price;
    QTest::newRow("price type without a list") << "Ver_Precos" << "6" << "" << "Referencia" << QStringList{} << price;
    // clang-format on
}

void TestBackofficeEntities::seededTabRecords()
{
    QFETCH(QString, action);
    QFETCH(QString, query);
    QFETCH(QString, raw);
    QFETCH(QString, keyColumn);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, elements);
    const QList<RowMap> rows = sxRows(action, query, raw);
    // Comparing whole lists also checks the order the server returns the rows in.
    QCOMPARE(column(rows, keyColumn), keys);
    for (const RowMap &row : rows) {
        for (const QString &name : elements)
            QVERIFY2(row.contains(name), qPrintable(name));
        // Every row belongs to the entity queried, written without surrounding spaces.
        QCOMPARE(row.value(QStringLiteral("Entidade")), query.trimmed());
    }
}

void TestBackofficeEntities::priceListOfAnEntity()
{
    // Customer 6 of company 02 buys at the reseller price list (type 2, 90 % of the retail price).
    const QList<RowMap> rows =
        sxRows(QStringLiteral("Ver_Precos"), QStringLiteral("6"), QStringLiteral("<Empresa>02</Empresa>"));
    // The expected number of rows is every price of type 2 listed for company 02.
    const int listed = m_bo->server()
                           .database()
                           .scalar(QStringLiteral("SELECT COUNT(*) FROM article_price WHERE company_code = '02' AND "
                                                  "price_type = '2'"))
                           .toInt();
    QVERIFY(listed > 0);
    QCOMPARE(rows.size(), listed);
    for (const RowMap &row : rows) {
        QCOMPARE(row.value(QStringLiteral("Tipo_Preco")), QStringLiteral("2"));
        QCOMPARE(row.value(QStringLiteral("Descricao_Tipo_Preco")), QStringLiteral("Revenda"));
        QVERIFY(!row.value(QStringLiteral("Descricao")).isEmpty());
        const qint64 retail = m_bo->server()
                                  .database()
                                  .scalar(QStringLiteral("SELECT price_cents FROM article WHERE company_code = '02' "
                                                         "AND reference = ?"),
                                          {row.value(QStringLiteral("Referencia"))})
                                  .toLongLong();
        // Integer cents rounded half up: for a retail price of 155 cents, (155 * 90 + 50) / 100 is
        // 140, shown as "1.40"; for 250 cents it is 225, shown as "2.25".
        QCOMPARE(row.value(QStringLiteral("Preco")), QString::number(double((retail * 90 + 50) / 100) / 100.0, 'f', 2));
    }
    QStringList references = column(rows, QStringLiteral("Referencia"));
    QStringList sorted = references;
    // QStringList::sort is a plain case-sensitive ordering, so the rows must come back sorted by
    // reference that way.
    sorted.sort();
    QCOMPARE(references, sorted);
}

void TestBackofficeEntities::contactRoundTrip()
{
    // The seeded supplier contact carries the editor's fields and its type's description.
    const RowMap seeded = sxRows(QStringLiteral("Entity.Contact.Query"), QStringLiteral("100")).value(0);
    QCOMPARE(seeded.value(QStringLiteral("Tipo_Contacto")), QStringLiteral("COM"));
    QCOMPARE(seeded.value(QStringLiteral("Descricao_Tipo_Contacto")), QStringLiteral("Comercial"));
    QCOMPARE(seeded.value(QStringLiteral("Sistema")), QStringLiteral("0"));

    // The type is sent in lower case and the address under the Email name; the read below shows
    // COM and E_Mail.
    const QString record = ficha({{"Entidade", "4"},
                                  {"Nome", "Rita <Sousa> & Filhos"},
                                  {"Tipo_Contacto", "com"},
                                  {"Telefone", "239000111"},
                                  {"Email", "rita@example.pt"},
                                  {"Observacoes", "Prefere contacto de manhã"}});
    const QString comId = m_bo->nextComId();
    const HttpReply created = sx(QStringLiteral("Criar_Contacto"), QStringLiteral("4"), record, comId);
    QCOMPARE(created.status, 200);
    const RowMap answer = answer::rows(created.body).value(0);
    QCOMPARE(answer.value(QStringLiteral("Status")), QStringLiteral("OK"));
    QCOMPARE(answer.value(QStringLiteral("Entidade")), QStringLiteral("4"));
    // Contact numbers are counted per entity, so the first contact of entity 4 gets 1, as the
    // seeded one of supplier 100 does.
    QCOMPARE(answer.value(QStringLiteral("Contacto")), QStringLiteral("1"));
    // The same request again is answered from the replay log and adds nothing.
    const int before = tabRecordCount();
    // The same ComId with the same record is answered with the first body.
    QCOMPARE(sx(QStringLiteral("Criar_Contacto"), QStringLiteral("4"), record, comId).body, created.body);
    QCOMPARE(tabRecordCount(), before);

    QList<RowMap> rows = sxRows(QStringLiteral("Entity.Contact.Query"), QStringLiteral("4"));
    QCOMPARE(rows.size(), 1);
    RowMap row = rows[0];
    QCOMPARE(row.value(QStringLiteral("Nome")), QStringLiteral("Rita <Sousa> & Filhos"));
    QCOMPARE(row.value(QStringLiteral("Tipo_Contacto")), QStringLiteral("COM"));
    QCOMPARE(row.value(QStringLiteral("E_Mail")), QStringLiteral("rita@example.pt"));
    QCOMPARE(row.value(QStringLiteral("Sistema")), QStringLiteral("0"));
    // Data must be a timestamp in the given format that the server sets itself.
    QVERIFY(QDateTime::fromString(row.value(QStringLiteral("Data")), QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid());

    // A change sends the dialog's values; read-only Sistema and Data are not taken from it.
    HttpReply reply = sx(QStringLiteral("Alterar_Contacto"), QStringLiteral("4"),
                         ficha({{"Entidade", "4"},
                                {"Contacto", "1"},
                                {"Observacoes", "Só à tarde"},
                                {"Sistema", "1"},
                                {"Data", "2000-01-01 00:00:00"}}));
    QCOMPARE(reply.status, 200);
    row = sxRows(QStringLiteral("Entity.Contact.Query"), QStringLiteral("4")).value(0);
    QCOMPARE(row.value(QStringLiteral("Observacoes")), QStringLiteral("Só à tarde"));
    // The name was not sent and is kept.
    QCOMPARE(row.value(QStringLiteral("Nome")), QStringLiteral("Rita <Sousa> & Filhos"));
    QCOMPARE(row.value(QStringLiteral("Sistema")), QStringLiteral("0"));
    QVERIFY(row.value(QStringLiteral("Data")) != QLatin1String("2000-01-01 00:00:00"));

    // The delete sends the row as it was loaded.
    Fields loaded;
    // Every field of the read row goes back, as the editor sends it on delete.
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        loaded.append({it.key(), it.value()});
    reply = sx(QStringLiteral("Eliminar_Contacto"), QStringLiteral("4"), ficha(loaded));
    QCOMPARE(reply.status, 200);
    QVERIFY(sxRows(QStringLiteral("Entity.Contact.Query"), QStringLiteral("4")).isEmpty());
    // Deleting the same contact again is refused because it no longer exists.
    reply = sx(QStringLiteral("Eliminar_Contacto"), QStringLiteral("4"), ficha(loaded));
    QCOMPARE(answer::first(reply.body, QStringLiteral("Status")), QStringLiteral("contacto_inexistente"));

    // A system contact can be changed but not deleted.
    reply = sx(QStringLiteral("Alterar_Contacto"), QStringLiteral("1"),
               ficha({{"Contacto", "1"}, {"Telefone", "220000000"}}));
    QCOMPARE(reply.status, 200);
    // The change above went through, yet the delete of the same system contact is refused, and the
    // read shows the new phone with Sistema still 1.
    reply = sx(QStringLiteral("Eliminar_Contacto"), QStringLiteral("1"), ficha({{"Contacto", "1"}}));
    QCOMPARE(answer::first(reply.body, QStringLiteral("Status")), QStringLiteral("contacto_de_sistema"));
    row = sxRows(QStringLiteral("Entity.Contact.Query"), QStringLiteral("1")).value(0);
    QCOMPARE(row.value(QStringLiteral("Telefone")), QStringLiteral("220000000"));
    QCOMPARE(row.value(QStringLiteral("Sistema")), QStringLiteral("1"));
}

void TestBackofficeEntities::addressRoundTrip()
{
    // The country is sent in lower case and the longitude with a decimal comma; the read shows PT
    // and a decimal point.
    HttpReply reply = sx(QStringLiteral("Criar_Morada"), QStringLiteral("4"),
                         ficha({{"Entidade", "4"},
                                {"Morada", "Rua Ferreira Borges"},
                                {"Numero", "85"},
                                {"Localidade", "Coimbra"},
                                {"Pais", "pt"},
                                {"Estado", "06"},
                                {"Municipio", "0603"},
                                {"Codigo_Postal", "3000-180"},
                                {"Descricao_Postal", "Coimbra"},
                                {"Vendedor", "joana@tascadorio.example.pt"},
                                {"Correspondencia", "1"},
                                {"X", "-8,4292"},
                                {"Y", "40.2089"}}));
    QCOMPARE(reply.status, 200);
    QCOMPARE(answer::rows(reply.body).value(0).value(QStringLiteral("Codigo_Morada")), QStringLiteral("1"));
    // The country defaults to the entity's; a second correspondence address takes the mark over.
    reply = sx(QStringLiteral("Criar_Morada"), QStringLiteral("4"),
               ficha({{"Morada1", "Avenida Fernão de Magalhães"}, {"Numero", "12"}, {"Correspondencia", "sim"}}));
    QCOMPARE(reply.status, 200);
    QCOMPARE(answer::rows(reply.body).value(0).value(QStringLiteral("Codigo_Morada")), QStringLiteral("2"));

    QList<RowMap> rows = sxRows(QStringLiteral("Entity.Address.Query"), QStringLiteral("4"));
    QCOMPARE(rows.size(), 2);
    // The street sent as Morada on the first address comes back as Morada1, and the one sent as
    // Morada1 on the second comes back as Morada, so both names carry the street.
    QCOMPARE(rows[0].value(QStringLiteral("Morada1")), QStringLiteral("Rua Ferreira Borges"));
    QCOMPARE(rows[0].value(QStringLiteral("Pais")), QStringLiteral("PT"));
    QCOMPARE(rows[0].value(QStringLiteral("Pais_Descricao")), QStringLiteral("Portugal"));
    QCOMPARE(rows[0].value(QStringLiteral("Municipio")), QStringLiteral("0603"));
    QCOMPARE(rows[0].value(QStringLiteral("X")), QStringLiteral("-8.4292"));
    QCOMPARE(rows[0].value(QStringLiteral("Y")), QStringLiteral("40.2089"));
    QCOMPARE(rows[0].value(QStringLiteral("Vendedor")), QStringLiteral("joana@tascadorio.example.pt"));
    // Only one address keeps the correspondence mark: the second one took it from the first.
    QCOMPARE(rows[0].value(QStringLiteral("Correspondencia")), QStringLiteral("0"));
    QCOMPARE(rows[1].value(QStringLiteral("Morada")), QStringLiteral("Avenida Fernão de Magalhães"));
    QCOMPARE(rows[1].value(QStringLiteral("Pais")), QStringLiteral("PT"));
    QCOMPARE(rows[1].value(QStringLiteral("Correspondencia")), QStringLiteral("1"));

    // A city of another district is refused and nothing changes; a valid change is kept.
    reply = sx(QStringLiteral("Alterar_Morada"), QStringLiteral("4"),
               ficha({{"Codigo_Morada", "1"}, {"Municipio", "1312"}}));
    QCOMPARE(answer::first(reply.body, QStringLiteral("Status")), QStringLiteral("municipio_desconhecido"));
    // Setting the mark on address 1 moves it back from address 2.
    reply = sx(QStringLiteral("Alterar_Morada"), QStringLiteral("4"),
               ficha({{"Codigo_Morada", "1"}, {"Numero", "87"}, {"Correspondencia", "1"}}));
    QCOMPARE(reply.status, 200);
    rows = sxRows(QStringLiteral("Entity.Address.Query"), QStringLiteral("4"));
    QCOMPARE(rows[0].value(QStringLiteral("Numero")), QStringLiteral("87"));
    // The refused change left the city as it was.
    QCOMPARE(rows[0].value(QStringLiteral("Municipio")), QStringLiteral("0603"));
    QCOMPARE(column(rows, QStringLiteral("Correspondencia")), (QStringList{"1", "0"}));

    // After this delete only address 2 is left; numbers are not reused or shifted.
    reply = sx(QStringLiteral("Eliminar_Morada"), QStringLiteral("4"),
               ficha({{"Entidade", "4"}, {"Codigo_Morada", "1"}, {"Morada", "Rua Ferreira Borges"}}));
    QCOMPARE(reply.status, 200);
    QCOMPARE(
        column(sxRows(QStringLiteral("Entity.Address.Query"), QStringLiteral("4")), QStringLiteral("Codigo_Morada")),
        QStringList{"2"});
    // Another entity's address of the same number is not this one's.
    QCOMPARE(sxRows(QStringLiteral("Entity.Address.Query"), QStringLiteral("2")).size(), 2);
}

void TestBackofficeEntities::fileRoundTrip()
{
    HttpReply reply = sx(QStringLiteral("Criar_Ficheiro"), QStringLiteral("4"),
                         ficha({{"Entidade", "4"}, {"Nome", "Contrato 2025/26"}, {"Descricao", "Fornecimento anual"}}));
    QCOMPARE(reply.status, 200);
    QCOMPARE(answer::rows(reply.body).value(0).value(QStringLiteral("Nome")), QStringLiteral("Contrato 2025/26"));
    // The same name in other case is taken for the same file.
    reply = sx(QStringLiteral("Criar_Ficheiro"), QStringLiteral("4"), ficha({{"Nome", "contrato 2025/26"}}));
    QCOMPARE(answer::first(reply.body, QStringLiteral("Status")), QStringLiteral("ficheiro_duplicado"));
    // A file name with a parent-directory part is refused.
    reply = sx(QStringLiteral("Criar_Ficheiro"), QStringLiteral("4"),
               ficha({{"Nome", "Planta"}, {"Nome_Ficheiro", "../planta.pdf"}}));
    QCOMPARE(answer::first(reply.body, QStringLiteral("Status")), QStringLiteral("nome_ficheiro_invalido"));

    RowMap row = sxRows(QStringLiteral("Entity.File.Query"), QStringLiteral("4")).value(0);
    // The stored file name is derived from the name, with the slash turned into a dash.
    QCOMPARE(row.value(QStringLiteral("Nome_Ficheiro")), QStringLiteral("Contrato 2025-26"));
    QCOMPARE(row.value(QStringLiteral("Descricao")), QStringLiteral("Fornecimento anual"));

    // Files are named by their name, in any case.
    reply = sx(QStringLiteral("Alterar_Ficheiro"), QStringLiteral("4"),
               ficha({{"Nome", "CONTRATO 2025/26"}, {"Descricao", "Assinado em janeiro"}}));
    QCOMPARE(reply.status, 200);
    QCOMPARE(answer::rows(reply.body).value(0).value(QStringLiteral("Nome")), QStringLiteral("Contrato 2025/26"));
    const QList<RowMap> rows = sxRows(QStringLiteral("Entity.File.Query"), QStringLiteral("4"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value(QStringLiteral("Descricao")), QStringLiteral("Assinado em janeiro"));

    // Deleted by name alone, after which the entity has no files.
    reply = sx(QStringLiteral("Eliminar_Ficheiro"), QStringLiteral("4"), ficha({{"Nome", "Contrato 2025/26"}}));
    QCOMPARE(reply.status, 200);
    QVERIFY(sxRows(QStringLiteral("Entity.File.Query"), QStringLiteral("4")).isEmpty());
}

void TestBackofficeEntities::equipmentAndVariableRoundTrip()
{
    // Brand and model are given in lower case and stored in upper case.
    HttpReply reply = sx(QStringLiteral("Criar_Marca_Modelo"), QStringLiteral("4"),
                         ficha({{"Marca", "fagor"}, {"Modelo", "co402"}, {"Observacoes", "Balcão do bar"}}));
    QCOMPARE(reply.status, 200);
    // Equipment numbers are counted per entity, so the first for entity 4 is 1.
    QCOMPARE(answer::rows(reply.body).value(0).value(QStringLiteral("Codigo_MM")), QStringLiteral("1"));
    RowMap row = sxRows(QStringLiteral("Ver_Marca_Modelo"), QStringLiteral("4")).value(0);
    QCOMPARE(row.value(QStringLiteral("Marca")), QStringLiteral("FAGOR"));
    QCOMPARE(row.value(QStringLiteral("Modelo")), QStringLiteral("CO402"));
    // The combined description is taken from the brand and model lists.
    QCOMPARE(row.value(QStringLiteral("Marca_Modelo")),
             QStringLiteral("Fagor Industrial Máquina de lavar copos CO-402"));
    // A model of another brand is refused; changing brand and model together is not.
    reply =
        sx(QStringLiteral("Alterar_Marca_Modelo"), QStringLiteral("4"), ficha({{"Codigo_MM", "1"}, {"Modelo", "M26"}}));
    QCOMPARE(answer::first(reply.body, QStringLiteral("Status")), QStringLiteral("modelo_desconhecido"));
    reply = sx(QStringLiteral("Alterar_Marca_Modelo"), QStringLiteral("4"),
               ficha({{"Codigo_MM", "1"}, {"Marca", "CIMBALI"}, {"Modelo", "M26"}}));
    QCOMPARE(reply.status, 200);
    QCOMPARE(sxRows(QStringLiteral("Ver_Marca_Modelo"), QStringLiteral("4")).value(0).value(QStringLiteral("Modelo")),
             QStringLiteral("M26"));
    reply = sx(QStringLiteral("Eliminar_Marca_Modelo"), QStringLiteral("4"), ficha({{"Codigo_MM", "1"}}));
    QCOMPARE(reply.status, 200);
    QVERIFY(sxRows(QStringLiteral("Ver_Marca_Modelo"), QStringLiteral("4")).isEmpty());

    // A variable set for the entity leaves its list of free variables, and comes back when removed.
    reply = sx(QStringLiteral("Criar_Variavel"), QStringLiteral("4"),
               ficha({{"Variavel", "descanso"}, {"Valor", "Segunda-feira"}}));
    QCOMPARE(reply.status, 200);
    QCOMPARE(answer::rows(reply.body).value(0).value(QStringLiteral("Variavel")), QStringLiteral("DESCANSO"));
    // Once set, the variable drops out of the entity's list of free variables.
    QVERIFY(!column(sxRows(QStringLiteral("Lookup.Variable"), QStringLiteral("4")), QStringLiteral("Variavel"))
                 .contains(QStringLiteral("DESCANSO")));
    // Setting a variable the entity already has is refused; Alterar_Variavel is the way to change
    // its value.
    reply = sx(QStringLiteral("Criar_Variavel"), QStringLiteral("4"),
               ficha({{"Variavel", "DESCANSO"}, {"Valor", "Domingo"}}));
    QCOMPARE(answer::first(reply.body, QStringLiteral("Status")), QStringLiteral("variavel_duplicada"));
    reply = sx(QStringLiteral("Alterar_Variavel"), QStringLiteral("4"),
               ficha({{"Variavel", "DESCANSO"}, {"Valor", "Domingo"}}));
    QCOMPARE(reply.status, 200);
    // The new value is read straight from the table.
    QCOMPARE(m_bo->server()
                 .database()
                 .scalar(QStringLiteral("SELECT value FROM entity_variable WHERE company_code = '01' AND "
                                        "entity_code = 4 AND variable = 'DESCANSO'"))
                 .toString(),
             QStringLiteral("Domingo"));
    reply = sx(QStringLiteral("Eliminar_Variavel"), QStringLiteral("4"), ficha({{"Variavel", "DESCANSO"}}));
    QCOMPARE(reply.status, 200);
    // Removing the variable makes it free for the entity again.
    QVERIFY(column(sxRows(QStringLiteral("Lookup.Variable"), QStringLiteral("4")), QStringLiteral("Variavel"))
                .contains(QStringLiteral("DESCANSO")));
}

void TestBackofficeEntities::tabFaults_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("status");
    // A case with no fields sends no record at all, not an empty EntidadeFicha element.
    const auto row = [](const char *name, const char *action, const char *query, const Fields &values,
                        const char *status) {
        QTest::newRow(name) << QString::fromLatin1(action) << QString::fromLatin1(query)
                            << (values.isEmpty() ? QString() : ficha(values)) << QString::fromLatin1(status);
    };
    row("contacts of an unknown entity", "Entity.Contact.Query", "999", {}, "entidade_inexistente");
    // An empty query gives no entity, so even a read is refused.
    row("addresses without an entity", "Entity.Address.Query", "", {}, "entidade_inexistente");
    row("files of a non-numeric entity", "Entity.File.Query", "abc", {}, "entidade_inexistente");
    row("equipment of an unknown entity", "Ver_Marca_Modelo", "999", {}, "entidade_inexistente");
    row("prices of an unknown entity", "Ver_Precos", "999", {}, "entidade_inexistente");
    row("variables of an unknown entity", "Lookup.Variable", "999", {}, "entidade_inexistente");
    row("models of an unknown brand", "Lookup.Model", "NOPE", {}, "marca_desconhecida");
    row("contact for an unknown entity", "Criar_Contacto", "999", {{"Nome", "X"}}, "entidade_inexistente");
    // With an empty query, the entity is looked up by the Entidade field of the record.
    row("contact naming the entity only in the record", "Criar_Contacto", "", {{"Entidade", "998"}, {"Nome", "X"}},
        "entidade_inexistente");
    // The query names one entity and the record another.
    row("record of another entity", "Criar_Contacto", "4", {{"Entidade", "5"}, {"Nome", "X"}}, "entidade_divergente");
    row("contact without name", "Criar_Contacto", "4", {{"Observacoes", "x"}}, "nome_obrigatorio");
    row("unknown contact type", "Criar_Contacto", "4", {{"Nome", "X"}, {"Tipo_Contacto", "XYZ"}},
        "tipo_contacto_desconhecido");
    row("contact e-mail", "Criar_Contacto", "4", {{"Nome", "X"}, {"Email", "sem.arroba"}}, "email_invalido");
    // Contact names are refused at 81 characters.
    row("overlong contact name", "Criar_Contacto", "4", {{"Nome", QString(81, QLatin1Char('x'))}},
        "campo_demasiado_longo");
    row("unknown contact", "Alterar_Contacto", "4", {{"Contacto", "99"}, {"Nome", "X"}}, "contacto_inexistente");
    // Contacts are counted per entity, so contact 1 of another entity is not found under entity 3.
    row("contact of another entity", "Alterar_Contacto", "3", {{"Contacto", "1"}, {"Nome", "X"}},
        "contacto_inexistente");
    // A change that names no contact is taken for an unknown one.
    row("change without a contact", "Alterar_Contacto", "4", {{"Nome", "X"}}, "contacto_inexistente");
    row("system contact", "Eliminar_Contacto", "1", {{"Contacto", "1"}}, "contacto_de_sistema");
    row("address without street", "Criar_Morada", "4", {{"Numero", "1"}}, "morada_obrigatoria");
    row("address in an unknown country", "Criar_Morada", "4", {{"Morada", "R"}, {"Pais", "XX"}}, "pais_desconhecido");
    row("address in an unknown district", "Criar_Morada", "4", {{"Morada", "R"}, {"Estado", "77"}},
        "estado_desconhecido");
    row("address of an unknown seller", "Criar_Morada", "4", {{"Morada", "R"}, {"Vendedor", "ninguem@example.pt"}},
        "vendedor_desconhecido");
    // A longitude of 200 is out of range, and a latitude that is not a number is refused the same
    // way.
    row("longitude out of range", "Criar_Morada", "4", {{"Morada", "R"}, {"X", "200"}}, "coordenadas_invalidas");
    row("latitude not a number", "Criar_Morada", "4", {{"Morada", "R"}, {"Y", "norte"}}, "coordenadas_invalidas");
    row("unknown address", "Eliminar_Morada", "4", {{"Codigo_Morada", "x"}}, "morada_inexistente");
    row("file without name", "Criar_Ficheiro", "4", {{"Descricao", "x"}}, "nome_obrigatorio");
    row("unknown file", "Eliminar_Ficheiro", "4", {{"Nome", "Nada"}}, "ficheiro_inexistente");
    row("equipment without brand", "Criar_Marca_Modelo", "4", {{"Modelo", "M26"}}, "marca_obrigatoria");
    row("unknown brand", "Criar_Marca_Modelo", "4", {{"Marca", "NOPE"}}, "marca_desconhecida");
    row("unknown equipment", "Eliminar_Marca_Modelo", "4", {{"Codigo_MM", "7"}}, "marca_modelo_inexistente");
    row("unknown variable", "Criar_Variavel", "4", {{"Variavel", "NOPE"}, {"Valor", "x"}}, "variavel_desconhecida");
    row("variable without value", "Criar_Variavel", "4", {{"Variavel", "ROTA"}}, "valor_obrigatorio");
    row("variable the entity has not", "Alterar_Variavel", "4", {{"Variavel", "ROTA"}, {"Valor", "x"}},
        "variavel_inexistente");
    // An action name for a tab that has no actions is refused as unknown.
    row("object without actions", "Criar_Relacionado", "4", {{"Nome", "R"}}, "acao_desconhecida");
}

void TestBackofficeEntities::tabFaults()
{
    QFETCH(QString, action);
    QFETCH(QString, query);
    QFETCH(QString, record);
    QFETCH(QString, status);
    // Counted across every tab table of both companies, so any write by a refused action shows.
    const int before = tabRecordCount();
    const HttpReply reply = sx(action, query, record);
    // Every case here is a fault with status 500 whose Status element names the reason, and it
    // must leave all tab tables as they were.
    QCOMPARE(reply.status, 500);
    QVERIFY(answer::isFault(reply.body));
    QCOMPARE(answer::first(reply.body, QStringLiteral("Status")), status);
    QCOMPARE(tabRecordCount(), before);
}

QTEST_GUILESS_MAIN(TestBackofficeEntities)
#include "tst_backoffice_entities.moc"
