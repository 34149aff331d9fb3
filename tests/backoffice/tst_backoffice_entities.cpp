// The entity actions over real HTTPS: create, find by tax number, read, update, refusals,
// replayed requests, supplier search, the reference lists and company isolation.
#include "backoffice_test_client.h"
#include "service.h"

#include <QtTest>

using namespace backoffice;
using namespace backoffice::test;

namespace {

QString ficha(const Fields &values)
{
    QString out = QStringLiteral("<EntidadeFicha>");
    for (const auto &[key, value] : values)
        out += QStringLiteral("<%1>%2</%1>").arg(key, envelope::escape5(value));
    return out + QStringLiteral("</EntidadeFicha>");
}

QStringList column(const QList<RowMap> &rows, const QString &name)
{
    QStringList out;
    for (const RowMap &row : rows)
        out << row.value(name);
    return out;
}

} // namespace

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

private:
    HttpReply sx(const QString &action, const QString &query, const QString &raw = {}, QString comId = {},
                 const QString &session = {});
    QList<RowMap> sxRows(const QString &action, const QString &query, const QString &raw = {});
    int entityCount(const QString &company);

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
    return m_bo->post(QStringLiteral("SX"),
                      envelope::sx(session.isEmpty() ? m_session : session, comId, action, query, raw));
}

QList<RowMap> TestBackofficeEntities::sxRows(const QString &action, const QString &query, const QString &raw)
{
    const HttpReply reply = sx(action, query, raw);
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

void TestBackofficeEntities::createFindReadAndUpdate()
{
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
        QCOMPARE(rows[0].value(QStringLiteral("Contribuinte")), QStringLiteral("123456789"));
    }
    const HttpReply detail =
        m_bo->mob(m_session, m_bo->nextComId(), QStringLiteral("ReadEntity"), QStringLiteral("1.0"), code);
    QCOMPARE(answer::rows(detail.body).value(0).value(QStringLiteral("Email")),
             QStringLiteral("encomendas@estrela.example.pt"));

    QList<RowMap> full = sxRows(QStringLiteral("Entity.Read"), code);
    QCOMPARE(full.size(), 1);
    QCOMPARE(full[0].value(QStringLiteral("Nome")), QStringLiteral("Padaria <Estrela> & Filhos"));
    QCOMPARE(full[0].value(QStringLiteral("Cor")), QStringLiteral("Red"));
    QCOMPARE(full[0].value(QStringLiteral("Estado")), QStringLiteral("13"));
    QCOMPARE(full[0].value(QStringLiteral("Municipio")), QStringLiteral("1312"));
    QCOMPARE(full[0].value(QStringLiteral("Actividade")), QStringLiteral("COM"));
    QCOMPARE(full[0].value(QStringLiteral("Observacoes")), QStringLiteral("Entrega às 7h"));
    QCOMPARE(full[0].value(QStringLiteral("E_Mail")), QStringLiteral("encomendas@estrela.example.pt"));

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
    const QString comId = m_bo->nextComId();
    const QString record = ficha({{"Nome", "Talho Central"}, {"Contribuinte", "509000126"}, {"Pais", "PT"}});
    const int before = entityCount(QStringLiteral("01"));
    const HttpReply first = sx(QStringLiteral("Entity.Create"), QString(), record, comId);
    QCOMPARE(first.status, 200);
    const HttpReply again = sx(QStringLiteral("Entity.Create"), QString(), record, comId);
    QCOMPARE(again.status, 200);
    QCOMPARE(again.body, first.body);
    QCOMPARE(entityCount(QStringLiteral("01")), before + 1);

    // The same ComId for a different record is refused, and nothing is written.
    const HttpReply reused = sx(QStringLiteral("Entity.Create"), QString(),
                                ficha({{"Nome", "Outro"}, {"Contribuinte", "510111220"}, {"Pais", "PT"}}), comId);
    QCOMPARE(reused.status, 500);
    QCOMPARE(answer::first(reused.body, QStringLiteral("Status")), QStringLiteral("comid_reutilizado"));
    QCOMPARE(entityCount(QStringLiteral("01")), before + 1);
}

void TestBackofficeEntities::refusals_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("status");
    const auto row = [](const char *name, const Fields &values, const char *status) {
        QTest::newRow(name) << ficha(values) << QString::fromLatin1(status);
    };
    row("wrong check digit", {{"Nome", "A"}, {"Contribuinte", "123456780"}, {"Pais", "PT"}}, "contribuinte_invalido");
    row("eight digits", {{"Nome", "A"}, {"Contribuinte", "12345678"}, {"Pais", "PT"}}, "contribuinte_invalido");
    row("letters in a Portuguese number", {{"Nome", "A"}, {"Contribuinte", "12345678A"}}, "contribuinte_invalido");
    row("number of a seeded customer", {{"Nome", "A"}, {"Contribuinte", "234567813"}, {"Pais", "PT"}},
        "contribuinte_duplicado");
    row("no name", {{"Contribuinte", "273819208"}, {"Pais", "PT"}}, "nome_obrigatorio");
    row("unknown country", {{"Nome", "A"}, {"Pais", "XX"}}, "pais_desconhecido");
    row("city of another district", {{"Nome", "A"}, {"Pais", "PT"}, {"Estado", "11"}, {"Municipio", "1312"}},
        "municipio_desconhecido");
    row("unknown district", {{"Nome", "A"}, {"Pais", "PT"}, {"Estado", "77"}}, "estado_desconhecido");
    row("unknown activity", {{"Nome", "A"}, {"Actividade", "NOPE"}}, "actividade_desconhecida");
    row("colour outside the list", {{"Nome", "A"}, {"Cor", "Purple"}}, "cor_invalida");
    row("e-mail without at sign", {{"Nome", "A"}, {"Email", "geral.example.pt"}}, "email_invalido");
    row("overlong name", {{"Nome", QString(121, QLatin1Char('x'))}}, "campo_demasiado_longo");
    // Accepted: a foreign number is not held to the Portuguese check digit; no number at all.
    row("Spanish number", {{"Nome", "Bar Galego"}, {"Contribuinte", "B15999999"}, {"Pais", "ES"}}, "");
    row("final consumer number", {{"Nome", "Balcão"}, {"Contribuinte", "999999990"}, {"Pais", "PT"}}, "");
    row("no number", {{"Nome", "Sem contribuinte"}, {"Pais", "PT"}}, "");
}

void TestBackofficeEntities::refusals()
{
    QFETCH(QString, record);
    QFETCH(QString, status);
    const int before = entityCount(QStringLiteral("01"));
    const HttpReply reply = sx(QStringLiteral("Entity.Create"), QString(), record);
    if (status.isEmpty()) {
        QCOMPARE(reply.status, 200);
        QVERIFY(!answer::rows(reply.body).value(0).value(QStringLiteral("Entidade")).isEmpty());
        QCOMPARE(entityCount(QStringLiteral("01")), before + 1);
        return;
    }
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
    QCOMPARE(sxRows(QStringLiteral("Entity.Read"), QStringLiteral("3")).value(0).value(QStringLiteral("Contribuinte")),
             QStringLiteral("198765436"));
    // Taking the number of another customer is refused; keeping its own is not.
    reply = sx(QStringLiteral("Entity.Update"), QStringLiteral("3"), ficha({{"Contribuinte", "234567813"}}));
    QCOMPARE(answer::first(reply.body, QStringLiteral("Status")), QStringLiteral("contribuinte_duplicado"));
    reply = sx(QStringLiteral("Entity.Update"), QStringLiteral("3"),
               ficha({{"Contribuinte", "198765436"}, {"Cor", "BLUE"}}));
    QCOMPARE(reply.status, 200);
    const RowMap row = sxRows(QStringLiteral("Entity.Read"), QStringLiteral("3")).value(0);
    QCOMPARE(row.value(QStringLiteral("Cor")), QStringLiteral("Blue"));
    QCOMPARE(row.value(QStringLiteral("Nome")), QStringLiteral("João Pereira"));
    QCOMPARE(row.value(QStringLiteral("Localidade")), QStringLiteral("Braga"));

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
    QTest::newRow("supplier by accented word") << "ReadSupplier" << "comercio" << QStringList{};
    QTest::newRow("supplier by tax number") << "ReadSupplier" << "PT 505 554 445" << QStringList{"101"};
    QTest::newRow("supplier by code") << "ReadSupplier" << "100" << QStringList{"100"};
    QTest::newRow("customers are not suppliers") << "ReadSupplier" << "maria" << QStringList{};
    QTest::newRow("empty supplier query") << "ReadSupplier" << "" << QStringList{};
    QTest::newRow("editor search, customer") << "Entity.Query" << "maria" << QStringList{"1"};
    QTest::newRow("editor search, supplier") << "Entity.Query" << "ribeiro" << QStringList{"101"};
    QTest::newRow("editor search, both kinds") << "Entity.Query" << "lda" << QStringList{"6", "100", "101"};
    // clang-format on
}

void TestBackofficeEntities::supplierAndEntitySearch()
{
    QFETCH(QString, action);
    QFETCH(QString, query);
    QFETCH(QStringList, codes);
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
    for (const RowMap &row : rows)
        QVERIFY(row.contains(QStringLiteral("Contribuinte")) && row.contains(QStringLiteral("Nome")));
}

void TestBackofficeEntities::lookups_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("codeColumn");
    QTest::addColumn<QStringList>("mustHave");
    QTest::addColumn<int>("count");
    // clang-format off
    QTest::newRow("countries") << "Lookup.Country" << "PT" << "Pais" << QStringList{"PT", "ES", "FR", "DE", "BR"} << -1;
    QTest::newRow("activities") << "Lookup.Activity" << "PT" << "Actividade" << QStringList{"REST", "COM"} << -1;
    QTest::newRow("Portuguese districts") << "Lookup.State" << "PT" << "Estado" << QStringList{"01", "11", "13", "18"} << 20;
    QTest::newRow("Brazilian states") << "Lookup.State" << "br" << "Estado" << QStringList{"SP", "RJ"} << 2;
    QTest::newRow("no states") << "Lookup.State" << "FR" << "Estado" << QStringList{} << 0;
    QTest::newRow("cities of Porto") << "Lookup.City" << "PT|13" << "Municipio" << QStringList{"1306", "1308", "1312", "1317"} << 4;
    QTest::newRow("cities of Braga") << "Lookup.City" << "PT|03" << "Municipio" << QStringList{"0303", "0308", "0312"} << 3;
    QTest::newRow("cities of a country") << "Lookup.City" << "PT" << "Municipio" << QStringList{"0303", "1312", "1823"} << 16;
    QTest::newRow("state of another country") << "Lookup.City" << "ES|13" << "Municipio" << QStringList{} << 0;
    QTest::newRow("Galician city") << "Lookup.City" << "ES|GA" << "Municipio" << QStringList{"15078"} << 1;
    QTest::newRow("company VAT rates") << "Lookup.Vat" << "" << "Codigo_Iva_Empresa" << QStringList{"NOR", "INT", "RED"} << 4;
    QTest::newRow("entity kinds") << "Lookup.EntityType" << "PT" << "Tipo_Entidade" << QStringList{"C", "S"} << 2;
    // clang-format on
}

void TestBackofficeEntities::lookups()
{
    QFETCH(QString, action);
    QFETCH(QString, query);
    QFETCH(QString, codeColumn);
    QFETCH(QStringList, mustHave);
    QFETCH(int, count);
    const QList<RowMap> rows = sxRows(action, query);
    const QStringList codes = column(rows, codeColumn);
    for (const QString &code : mustHave)
        QVERIFY2(codes.contains(code), qPrintable(code));
    if (count >= 0)
        QCOMPARE(rows.size(), count);
    for (const RowMap &row : rows)
        QVERIFY(!row.value(QStringLiteral("Descricao")).isEmpty());
    if (action == QLatin1String("Lookup.Vat"))
        QCOMPARE(column(rows, QStringLiteral("Taxa")).first(), QStringLiteral("23.00"));
    if (action == QLatin1String("Lookup.City") && query.contains(QLatin1Char('|')))
        for (const RowMap &row : rows)
            QCOMPARE(row.value(QStringLiteral("Estado")), query.section(QLatin1Char('|'), 1));
}

void TestBackofficeEntities::companiesDoNotSeeEachOthersEntities()
{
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
        QVERIFY(sxRows(QStringLiteral("Entity.Query"), query).isEmpty());
    }
    for (const RowMap &row : sxRows(QStringLiteral("Entity.Read"), code))
        QVERIFY(row.value(QStringLiteral("Nome")) != QLatin1String("Mercado Oculto"));

    // A number taken in one company is free in the other.
    const HttpReply sameNumber =
        sx(QStringLiteral("Entity.Create"), QString(),
           ficha({{"Nome", "Mercado Visível"}, {"Contribuinte", "273819208"}, {"Pais", "PT"}}));
    QCOMPARE(sameNumber.status, 200);

    // A user of company 01 only cannot write into company 02.
    const QString cashier = m_bo->signIn(QStringLiteral("caixa"), QStringLiteral("caixa-demo"));
    QVERIFY(!cashier.isEmpty());
    const HttpReply refused =
        sx(QStringLiteral("Entity.Update"), code, inOther + ficha({{"Nome", "Tomado"}}), {}, cashier);
    QCOMPARE(answer::first(refused.body, QStringLiteral("Status")), QStringLiteral("empresa_invalida"));
    QCOMPARE(m_bo->server()
                 .database()
                 .scalar(QStringLiteral("SELECT name FROM entity WHERE company_code = '02' AND code = ?"),
                         {code.toLongLong()})
                 .toString(),
             QStringLiteral("Mercado Oculto"));
}

QTEST_GUILESS_MAIN(TestBackofficeEntities)
#include "tst_backoffice_entities.moc"
