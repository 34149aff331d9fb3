// The back office over real HTTPS, as the point-of-sale client talks to it: sign-in, company
// settings, tables, ticket lines, temporary entries, the article layout and searches, and the
// safety rules of the service.
#include "backoffice_test_client.h"
#include "service.h"

#include <QImage>
#include <QRegularExpression>
#include <QtTest>

using namespace backoffice;
using namespace backoffice::test;

namespace {
const QString kInsert = QStringLiteral("POS.Insert");

Fields insertFields(const QString &command, const QString &reference, const QString &quantity, int table,
                    const QString &price = QStringLiteral("0"), const QString &discount = QStringLiteral("0"))
{
    return {{QStringLiteral("Command"), command},
            {QStringLiteral("Reference"), reference},
            {QStringLiteral("Quantity"), quantity},
            {QStringLiteral("Price"), price},
            {QStringLiteral("Discount"), discount},
            {QStringLiteral("Table"), QString::number(table)},
            {QStringLiteral("Position"), QStringLiteral("00")}};
}

qint64 cents(const QString &text)
{
    return qRound64(text.toDouble() * 100);
}
} // namespace

class TestBackofficeSale : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void signIn_data();
    void signIn();
    void signInListsCompaniesSessionFirst();
    void repeatedWrongPasswordsLockTheUser();
    void configAndTables();
    void unknownActionAndSessionFaults();
    void expiredSessionAfterIdleTime();
    void insertEditAndCancelLines();
    void menuAddsComponentRows();
    void priceAndDiscountLimitsByLevel_data();
    void priceAndDiscountLimitsByLevel();
    void ticketRowsShareOnePositionNamespace();
    void stockIsCheckedWhereTheCompanyAsksForIt_data();
    void stockIsCheckedWhereTheCompanyAsksForIt();
    void temporaryEntryReadInsertCommit();
    void layoutCatalogAndPictures();
    void productSearch_data();
    void productSearch();
    void customerPrices_data();
    void customerPrices();
    void lookups_data();
    void lookups();
    void readEntity_data();
    void readEntity();
    void accessRulesPerTerminalKind_data();
    void accessRulesPerTerminalKind();
    void refusesDeclarationsAndOversizedBodies();

private:
    QList<RowMap> mobRows(const QString &action, const QString &version, const QString &query,
                          const Fields &extra = {});
    HttpReply mob(const QString &action, const QString &version, const QString &query, const Fields &extra = {});

    std::unique_ptr<TestBackoffice> m_bo;
    QString m_session;
};

void TestBackofficeSale::initTestCase()
{
    m_bo = std::make_unique<TestBackoffice>();
    QVERIFY2(m_bo->started(), qPrintable(m_bo->error()));
    m_session = m_bo->signIn(demo::kUser, demo::kPassword);
    QVERIFY(!m_session.isEmpty());
}

HttpReply TestBackofficeSale::mob(const QString &action, const QString &version, const QString &query,
                                  const Fields &extra)
{
    return m_bo->mob(m_session, m_bo->nextComId(), action, version, query, extra);
}

QList<RowMap> TestBackofficeSale::mobRows(const QString &action, const QString &version, const QString &query,
                                          const Fields &extra)
{
    const HttpReply reply = mob(action, version, query, extra);
    [&] { QCOMPARE(reply.status, 200); }();
    return answer::rows(reply.body);
}

void TestBackofficeSale::signIn_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("level");
    // clang-format off
    QTest::newRow("demo card") << "Test" << "vexa" << true << "1";
    QTest::newRow("user name ignores case") << "test" << "vexa" << true << "1";
    QTest::newRow("administrator") << "admin" << "admin-demo" << true << "0";
    QTest::newRow("wrong password") << "caixa" << "VEXA" << false << "";
    QTest::newRow("unknown user") << "ninguem" << "vexa" << false << "";
    QTest::newRow("markup in password") << "admin" << "<x>&'\"" << false << "";
    // clang-format on
}

void TestBackofficeSale::signIn()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    QFETCH(QString, level);
    const HttpReply reply = m_bo->post(QStringLiteral("Access"), envelope::access(user, password));
    // Credentials never fault: a refusal is an answer with empty identifiers.
    QCOMPARE(reply.status, 200);
    QVERIFY(!answer::isFault(reply.body));
    const QString session = answer::first(reply.body, QStringLiteral("Sessao"));
    const QString userId = answer::first(reply.body, QStringLiteral("UserID"));
    QCOMPARE(!session.isEmpty() && !userId.isEmpty(), accepted);
    if (!accepted)
        return;
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(session).hasMatch());
    QCOMPARE(answer::first(reply.body, QStringLiteral("Nivel")), level);
    QCOMPARE(answer::first(reply.body, QStringLiteral("Caminho")), m_bo->baseUrl() + QLatin1Char('/'));
    QCOMPARE(answer::first(reply.body, QStringLiteral("Codigo_Lingua")), QStringLiteral("PT"));
    QVERIFY(answer::first(reply.body, QStringLiteral("Cabecalho")).contains(QLatin1String("NIF: ")));
    QVERIFY(!reply.body.contains(password.toUtf8()));
}

void TestBackofficeSale::signInListsCompaniesSessionFirst()
{
    const HttpReply reply = m_bo->post(QStringLiteral("Access"), envelope::access(demo::kUser, demo::kPassword));
    const QList<RowMap> companies = answer::rows(reply.body);
    QCOMPARE(companies.size(), 2);
    QCOMPARE(answer::first(reply.body, QStringLiteral("Empresa")), companies.first().value(QStringLiteral("Empresa")));
    QVERIFY(companies[0].value(QStringLiteral("Empresa")) != companies[1].value(QStringLiteral("Empresa")));
    for (const RowMap &company : companies)
        QVERIFY(!company.value(QStringLiteral("Descricao")).isEmpty());
    // Each sign-in is a new session.
    QVERIFY(answer::first(reply.body, QStringLiteral("Sessao")) != m_session);
}

void TestBackofficeSale::repeatedWrongPasswordsLockTheUser()
{
    for (int i = 0; i < 5; ++i)
        QVERIFY(m_bo->signIn(QStringLiteral("armazem"), QStringLiteral("errada")).isEmpty());
    // Locked for a while: even the right password is refused now.
    QVERIFY(m_bo->signIn(QStringLiteral("armazem"), QStringLiteral("stock-demo")).isEmpty());
    m_bo->server().database().exec(
        QStringLiteral("UPDATE app_user SET locked_until = NULL WHERE username = 'armazem'"));
    QVERIFY(!m_bo->signIn(QStringLiteral("armazem"), QStringLiteral("stock-demo")).isEmpty());
}

void TestBackofficeSale::configAndTables()
{
    const QList<RowMap> config = mobRows(QStringLiteral("POS.Config"), QStringLiteral("1.0"), QString());
    QCOMPARE(config.size(), 1);
    QCOMPARE(config[0].value(QStringLiteral("Tipo_Documento")), QStringLiteral("VB"));
    QCOMPARE(config[0].value(QStringLiteral("Numero_Mesas")), QStringLiteral("20"));
    QVERIFY(QDateTime::fromString(
                config[0].value(QStringLiteral("Data_Acesso")).replace(QLatin1Char(' '), QLatin1Char('T')), Qt::ISODate)
                .isValid());

    const QList<RowMap> tables = mobRows(QStringLiteral("POS.Tables"), QStringLiteral("1.0"), QStringLiteral("%"));
    QStringList numbers;
    for (const RowMap &row : tables)
        numbers << row.value(QStringLiteral("Mesa"));
    QCOMPARE(numbers.size(), 20);
    QCOMPARE(numbers.first(), QStringLiteral("1"));
    QCOMPARE(numbers.last(), QStringLiteral("20"));
}

void TestBackofficeSale::unknownActionAndSessionFaults()
{
    HttpReply reply = mob(QStringLiteral("POS.Nothing"), QStringLiteral("1.0"), QString());
    QCOMPARE(reply.status, 500);
    QCOMPARE(answer::first(reply.body, QStringLiteral("Status")), QStringLiteral("acao_desconhecida"));
    QVERIFY(!reply.body.toLower().contains("session"));

    for (const QString &session :
         {QStringLiteral("0123456789abcdef0123456789abcdef"), QString(), m_session.toUpper()}) {
        reply = m_bo->mob(session, m_bo->nextComId(), QStringLiteral("POS.Tables"), QStringLiteral("1.0"),
                          QStringLiteral("%"));
        QCOMPARE(reply.status, 500);
        QVERIFY(
            answer::first(reply.body, QStringLiteral("faultstring")).contains(QLatin1String("POS_SESSION_EXPIRED")));
    }
}

void TestBackofficeSale::expiredSessionAfterIdleTime()
{
    const QString session = m_bo->signIn(demo::kUser, demo::kPassword);
    QCOMPARE(
        m_bo->mob(session, m_bo->nextComId(), QStringLiteral("POS.Tables"), QStringLiteral("1.0"), QStringLiteral("%"))
            .status,
        200);
    // Make the session look idle for longer than the configured limit (12 h by default).
    m_bo->server().database().exec(QStringLiteral("UPDATE session SET last_seen_at = ? WHERE token_hash = ?"),
                                   {QDateTime::currentDateTimeUtc().addSecs(-13 * 3600).toString(Qt::ISODateWithMs),
                                    SessionStore::tokenHash(session)});
    const HttpReply reply =
        m_bo->mob(session, m_bo->nextComId(), QStringLiteral("POS.Tables"), QStringLiteral("1.0"), QStringLiteral("%"));
    QCOMPARE(reply.status, 500);
    QVERIFY(answer::first(reply.body, QStringLiteral("faultstring")).contains(QLatin1String("POS_SESSION_EXPIRED")));
    // Tokens are stored only as digests.
    QVERIFY(!m_bo->server()
                 .database()
                 .scalar(QStringLiteral("SELECT 1 FROM session WHERE token_hash = ?"), {m_session})
                 .isValid());
    QVERIFY(
        m_bo->server()
            .database()
            .scalar(QStringLiteral("SELECT 1 FROM session WHERE token_hash = ?"), {SessionStore::tokenHash(m_session)})
            .isValid());
}

void TestBackofficeSale::insertEditAndCancelLines()
{
    const int table = 7;
    QCOMPARE(mob(kInsert, QStringLiteral("1.0"), QString(), insertFields("I", "CAFE", "3", table)).status, 200);
    const HttpReply second = mob(kInsert, QStringLiteral("1.0"), QString(), insertFields("I", "PASTEL", "2", table));
    QCOMPARE(second.status, 200);
    QCOMPARE(answer::first(second.body, QStringLiteral("Status")), QStringLiteral("OK"));
    const QString talao = answer::first(second.body, QStringLiteral("Talao"));
    QVERIFY(talao.toLongLong() > 0);

    QList<RowMap> lines = mobRows(QStringLiteral("POS.Lines"), QStringLiteral("1.0"), QString(),
                                  {{QStringLiteral("Table"), QString::number(table)}});
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].value(QStringLiteral("Referencia")), QStringLiteral("CAFE"));
    QCOMPARE(lines[0].value(QStringLiteral("Quantidade")), QStringLiteral("3"));
    QCOMPARE(lines[0].value(QStringLiteral("Valor")), QStringLiteral("0.80"));
    QCOMPARE(lines[0].value(QStringLiteral("Valor_Linha_Total")), QStringLiteral("2.40"));
    QCOMPARE(lines[0].value(QStringLiteral("Iva")), QStringLiteral("23"));
    QCOMPARE(lines[1].value(QStringLiteral("Numero_Linha")), QStringLiteral("2"));
    for (const RowMap &line : lines) {
        QCOMPARE(line.value(QStringLiteral("Talao")), talao);
        QCOMPARE(cents(line.value(QStringLiteral("Valor_Linha"))) + cents(line.value(QStringLiteral("Valor_Imposto"))),
                 cents(line.value(QStringLiteral("Valor_Linha_Total"))));
    }
    // 1.0 by ticket gives the same rows.
    QCOMPARE(mobRows(QStringLiteral("POS.Get"), QStringLiteral("1.0"), talao), lines);

    // E takes quantity off; the last unit removes the line.
    QCOMPARE(mob(kInsert, QStringLiteral("1.0"), QString(), insertFields("E", "CAFE", "2", table)).status, 200);
    lines = mobRows(QStringLiteral("POS.Get"), QStringLiteral("1.0"), talao);
    QCOMPARE(lines[0].value(QStringLiteral("Quantidade")), QStringLiteral("1"));
    QCOMPARE(lines[0].value(QStringLiteral("Valor_Linha_Total")), QStringLiteral("0.80"));
    QCOMPARE(mob(kInsert, QStringLiteral("1.0"), QString(), insertFields("E", "CAFE", "1", table)).status, 200);
    QCOMPARE(mobRows(QStringLiteral("POS.Get"), QStringLiteral("1.0"), talao).size(), 1);
    HttpReply refused = mob(kInsert, QStringLiteral("1.0"), QString(), insertFields("E", "CAFE", "1", table));
    QCOMPARE(refused.status, 500);
    QCOMPARE(answer::first(refused.body, QStringLiteral("Status")), QStringLiteral("linha_inexistente"));
    refused = mob(kInsert, QStringLiteral("1.0"), QString(), insertFields("I", "NAOEXISTE", "1", table));
    QCOMPARE(answer::first(refused.body, QStringLiteral("Status")), QStringLiteral("artigo_inexistente"));

    // R cancels the ticket: the table is free and the next I opens a new ticket.
    QCOMPARE(mob(kInsert, QStringLiteral("1.0"), QString(), insertFields("R", "", "0", table)).status, 200);
    QVERIFY(mobRows(QStringLiteral("POS.Get"), QStringLiteral("0.1"), QStringLiteral("-7")).isEmpty());
    QVERIFY(mobRows(QStringLiteral("POS.Get"), QStringLiteral("1.0"), talao).isEmpty());
    const HttpReply reopened = mob(kInsert, QStringLiteral("1.0"), QString(), insertFields("I", "AGUA", "1", table));
    QVERIFY(answer::first(reopened.body, QStringLiteral("Talao")) != talao);
}

void TestBackofficeSale::menuAddsComponentRows()
{
    QCOMPARE(mob(kInsert, QStringLiteral("1.0"), QString(), insertFields("I", "MENUP", "2", 8)).status, 200);
    const QList<RowMap> lines = mobRows(QStringLiteral("POS.Lines"), QStringLiteral("1.0"), QString(),
                                        {{QStringLiteral("Table"), QStringLiteral("8")}});
    QCOMPARE(lines.size(), 5); // the menu and its four components
    QSet<QString> documentLines;
    qint64 total = 0;
    for (const RowMap &line : lines) {
        QCOMPARE(line.value(QStringLiteral("Numero_Linha")), QStringLiteral("1"));
        documentLines.insert(line.value(QStringLiteral("Numero_Linha_Documento")));
        total += cents(line.value(QStringLiteral("Valor_Linha_Total")));
        if (line.value(QStringLiteral("Referencia")) != QLatin1String("MENUP"))
            QCOMPARE(line.value(QStringLiteral("Valor_Linha_Total")), QStringLiteral("0.00"));
    }
    QCOMPARE(documentLines.size(), lines.size());
    QCOMPARE(total, qint64(2900));
    // Removing the menu removes its components.
    QCOMPARE(mob(kInsert, QStringLiteral("1.0"), QString(), insertFields("E", "MENUP", "2", 8)).status, 200);
    QVERIFY(mobRows(QStringLiteral("POS.Lines"), QStringLiteral("1.0"), QString(),
                    {{QStringLiteral("Table"), QStringLiteral("8")}})
                .isEmpty());
}

void TestBackofficeSale::priceAndDiscountLimitsByLevel_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("total");
    // clang-format off
    QTest::newRow("supervisor sets a price") << "Test" << "vexa" << "COLA" << "2.00" << "0" << "OK" << "2.00";
    QTest::newRow("supervisor discount") << "Test" << "vexa" << "COLA" << "0" << "12.5" << "OK" << "1.58";
    QTest::newRow("supervisor discount too high") << "Test" << "vexa" << "COLA" << "0" << "60" << "desconto_nao_autorizado" << "";
    QTest::newRow("waiter cannot set a price") << "empregado" << "mesa-demo" << "COLA" << "2.00" << "0" << "preco_nao_autorizado" << "";
    QTest::newRow("waiter on open-price article") << "empregado" << "mesa-demo" << "VALEOF" << "25.00" << "0" << "OK" << "25.00";
    QTest::newRow("waiter small discount") << "empregado" << "mesa-demo" << "COLA" << "0" << "10" << "OK" << "1.62";
    // clang-format on
}

void TestBackofficeSale::priceAndDiscountLimitsByLevel()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, reference);
    QFETCH(QString, price);
    QFETCH(QString, discount);
    QFETCH(QString, status);
    QFETCH(QString, total);
    const QString session = m_bo->signIn(user, password);
    QVERIFY(!session.isEmpty());
    const int table = 11;
    m_bo->mob(session, m_bo->nextComId(), kInsert, QStringLiteral("1.0"), QString(), insertFields("R", "", "0", table));
    const HttpReply reply = m_bo->mob(session, m_bo->nextComId(), kInsert, QStringLiteral("1.0"), QString(),
                                      insertFields("I", reference, "1", table, price, discount));
    QCOMPARE(answer::first(reply.body, QStringLiteral("Status")), status);
    if (status != QLatin1String("OK"))
        return;
    const QList<RowMap> lines =
        answer::rows(m_bo->mob(session, m_bo->nextComId(), QStringLiteral("POS.Lines"), QStringLiteral("1.0"),
                               QString(), {{QStringLiteral("Table"), QString::number(table)}})
                         .body);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].value(QStringLiteral("Valor_Linha_Total")), total);
}

void TestBackofficeSale::ticketRowsShareOnePositionNamespace()
{
    // An order card opened by a card terminal (version 2.0, position -1).
    Fields card = insertFields("I", "CERVEJ", "2", 150);
    card.last().second = QStringLiteral("-1");
    const HttpReply opened = mob(kInsert, QStringLiteral("2.0"), QString(), card);
    const QString talao = answer::first(opened.body, QStringLiteral("Talao"));
    QCOMPARE(opened.status, 200);

    const QList<RowMap> byCard = mobRows(QStringLiteral("POS.Get"), QStringLiteral("0.3"), QStringLiteral("-150"));
    const QList<RowMap> byTable = mobRows(QStringLiteral("POS.Get"), QStringLiteral("0.1"), QStringLiteral("-150"));
    QCOMPARE(byCard.size(), 1);
    QCOMPARE(byCard, byTable);
    const RowMap &row = byCard.first();
    QCOMPARE(row.value(QStringLiteral("Talao")), talao);
    QCOMPARE(row.value(QStringLiteral("Mesa")), QStringLiteral("150"));
    QCOMPARE(row.value(QStringLiteral("Posicao")), QStringLiteral("-1"));
    QCOMPARE(row.value(QStringLiteral("Tipo_Documento")), QStringLiteral("VB"));
    QCOMPARE(row.value(QStringLiteral("Estado")), QStringLiteral("A"));
    QCOMPARE(row.value(QStringLiteral("Fechado")), QStringLiteral("0"));
    QCOMPARE(row.value(QStringLiteral("Anulado")), QStringLiteral("0"));
    QCOMPARE(row.value(QStringLiteral("Total")), QStringLiteral("3.00"));

    const QList<RowMap> all = mobRows(QStringLiteral("POS.Get"), QStringLiteral("0.1"), QStringLiteral("%"));
    QVERIFY(std::any_of(all.cbegin(), all.cend(),
                        [&](const RowMap &r) { return r.value(QStringLiteral("Talao")) == talao; }));
    for (const RowMap &r : all)
        QCOMPARE(r.value(QStringLiteral("Estado")), QStringLiteral("A"));
}

void TestBackofficeSale::stockIsCheckedWhereTheCompanyAsksForIt_data()
{
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<bool>("checked");
    // clang-format off
    QTest::newRow("shop checks stock") << "02" << "ATUM" << true;
    QTest::newRow("restaurant does not") << "01" << "TONICA" << false;
    // clang-format on
}

void TestBackofficeSale::stockIsCheckedWhereTheCompanyAsksForIt()
{
    QFETCH(QString, company);
    QFETCH(QString, reference);
    QFETCH(bool, checked);
    const Fields inCompany{{QStringLiteral("Empresa"), company}};
    const QList<RowMap> product = mobRows(QStringLiteral("POS.ReadProduct"), QStringLiteral("2.0"), reference,
                                          inCompany + Fields{{QStringLiteral("Entity"), QStringLiteral("0")}});
    QCOMPARE(product.size(), 1);
    const QString onHand = product.first().value(QStringLiteral("Existencias"));
    QVERIFY(onHand.toInt() > 1);
    const auto insert = [&](int table, const QString &quantity) {
        return mob(kInsert, QStringLiteral("1.0"), QString(),
                   inCompany + insertFields("I", reference, quantity, table));
    };
    // Everything on hand can be sold, spread over two tickets; one more unit cannot.
    QCOMPARE(insert(1, QString::number(onHand.toInt() - 1)).status, 200);
    QCOMPARE(insert(2, QStringLiteral("1")).status, 200);
    const HttpReply more = insert(2, QStringLiteral("1"));
    QCOMPARE(more.status == 500, checked);
    if (checked)
        QCOMPARE(answer::first(more.body, QStringLiteral("Status")), QStringLiteral("stock_insuficiente"));
    for (const int table : {1, 2})
        mob(kInsert, QStringLiteral("1.0"), QString(), inCompany + insertFields("R", "", "0", table));
}

void TestBackofficeSale::temporaryEntryReadInsertCommit()
{
    const auto entry = [&](const QString &comId, const QString &operation, const QString &command,
                           const QString &reference, const QString &quantity) {
        const Fields fields{{QStringLiteral("Query"), operation},
                            {QStringLiteral("Empresa"), QStringLiteral("01")},
                            {QStringLiteral("User"), demo::kUser},
                            {QStringLiteral("Table"), QStringLiteral("12")},
                            {QStringLiteral("Command"), command},
                            {QStringLiteral("Reference"), reference},
                            {QStringLiteral("Quantity"), quantity},
                            {QStringLiteral("Price"), QStringLiteral("0")},
                            {QStringLiteral("Discount"), QStringLiteral("0")},
                            {QStringLiteral("Position"), QStringLiteral("00")},
                            {QStringLiteral("RequestId"), comId}};
        return m_bo->post(QStringLiteral("Mob"),
                          envelope::compact(m_session, comId, QStringLiteral("POS.Entry"), fields));
    };
    const auto checkContract = [](const HttpReply &reply, const QString &comId, const QString &operation) {
        QCOMPARE(reply.status, 200);
        QCOMPARE(answer::rows(reply.body, QStringLiteral("PosEntry")).size(), 1);
        QCOMPARE(answer::first(reply.body, QStringLiteral("Entry_Contract")), QStringLiteral("1"));
        QCOMPARE(answer::first(reply.body, QStringLiteral("Status")), QStringLiteral("OK"));
        QCOMPARE(answer::first(reply.body, QStringLiteral("ComId")), comId);
        QCOMPARE(answer::first(reply.body, QStringLiteral("Entry_Operation")), operation);
        QCOMPARE(answer::first(reply.body, QStringLiteral("Table")), QStringLiteral("12"));
        QVERIFY(reply.body.contains("<Lines"));
    };

    QString id = m_bo->nextComId();
    HttpReply reply = entry(id, QStringLiteral("Read"), QStringLiteral("I"), QString(), QStringLiteral("0.000"));
    checkContract(reply, id, QStringLiteral("Read"));
    QVERIFY(answer::rows(reply.body, QStringLiteral("Line")).isEmpty());

    id = m_bo->nextComId();
    reply = entry(id, QStringLiteral("Insert"), QStringLiteral("I"), QStringLiteral("GALAO"), QStringLiteral("2.000"));
    checkContract(reply, id, QStringLiteral("Insert"));
    // The same request again (the client's retry after a time-out) is not applied twice.
    const HttpReply retry =
        entry(id, QStringLiteral("Insert"), QStringLiteral("I"), QStringLiteral("GALAO"), QStringLiteral("2.000"));
    QCOMPARE(retry.body, reply.body);
    id = m_bo->nextComId();
    reply = entry(id, QStringLiteral("Insert"), QStringLiteral("I"), QStringLiteral("TORRAD"), QStringLiteral("1.000"));
    QList<RowMap> lines = answer::rows(reply.body, QStringLiteral("Line"));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].value(QStringLiteral("Referencia")), QStringLiteral("GALAO"));
    QCOMPARE(lines[0].value(QStringLiteral("Quantidade")), QStringLiteral("2"));
    QCOMPARE(lines[0].value(QStringLiteral("Valor_Linha_Total")), QStringLiteral("2.60"));
    QCOMPARE(lines[0].value(QStringLiteral("Percentagem_Imposto")), QStringLiteral("23"));
    for (const RowMap &line : lines)
        QVERIFY(!line.value(QStringLiteral("Numero_Linha_Documento")).isEmpty());

    // Nothing reaches the table before the commit.
    QVERIFY(mobRows(QStringLiteral("POS.Get"), QStringLiteral("0.1"), QStringLiteral("-12")).isEmpty());
    id = m_bo->nextComId();
    reply = entry(id, QStringLiteral("Commit"), QStringLiteral("I"), QString(), QStringLiteral("0.000"));
    checkContract(reply, id, QStringLiteral("Commit"));
    QCOMPARE(answer::rows(reply.body, QStringLiteral("Line")), lines);
    const QList<RowMap> ticket = mobRows(QStringLiteral("POS.Lines"), QStringLiteral("1.0"), QString(),
                                         {{QStringLiteral("Table"), QStringLiteral("12")}});
    QCOMPARE(ticket.size(), 2);
    QCOMPARE(ticket[1].value(QStringLiteral("Referencia")), QStringLiteral("TORRAD"));
    id = m_bo->nextComId();
    QVERIFY(
        answer::rows(entry(id, QStringLiteral("Read"), QStringLiteral("I"), QString(), QStringLiteral("0.000")).body,
                     QStringLiteral("Line"))
            .isEmpty());

    // A company the user does not have is refused.
    const Fields foreign{{QStringLiteral("Query"), QStringLiteral("Read")},
                         {QStringLiteral("Empresa"), QStringLiteral("99")},
                         {QStringLiteral("Table"), QStringLiteral("12")}};
    reply = m_bo->post(QStringLiteral("Mob"),
                       envelope::compact(m_session, m_bo->nextComId(), QStringLiteral("POS.Entry"), foreign));
    QCOMPARE(answer::first(reply.body, QStringLiteral("Status")), QStringLiteral("empresa_invalida"));
}

void TestBackofficeSale::layoutCatalogAndPictures()
{
    const HttpReply layout =
        m_bo->post(QStringLiteral("Mob"), envelope::compact(m_session, m_bo->nextComId(), QStringLiteral("POS.XML")));
    QCOMPARE(layout.status, 200);
    const QList<RowMap> families = answer::rows(layout.body, QStringLiteral("Codigo_Familia"));
    QCOMPARE(families.size(), 8);
    QByteArray body = layout.body;
    QVERIFY(body.contains(
        "<Familias><Codigo_Familia Codigo=\"01\" Descricao=\"Bebidas\"><Produto Codigo_Produto=\"AGUA\""));
    QVERIFY(body.contains("Codigo_Produto=\"CAFE\" Descricao_Produto=\"Café\" Imagem=\"https://localhost:"));

    const HttpReply catalog =
        m_bo->post(QStringLiteral("Mob"), envelope::compact(m_session, m_bo->nextComId(), QStringLiteral("POS.Catalog"),
                                                            {{QStringLiteral("Category"), QString()}}));
    const QList<RowMap> articles = answer::rows(catalog.body);
    QCOMPARE(articles.size(), 80);
    RowMap bitoque;
    for (const RowMap &article : articles)
        if (article.value(QStringLiteral("Referencia")) == QLatin1String("BITOQ"))
            bitoque = article;
    QCOMPARE(bitoque.value(QStringLiteral("Preco_Venda")), QStringLiteral("11.00"));
    QCOMPARE(bitoque.value(QStringLiteral("Imagem")), QStringLiteral("images/bitoq.png"));

    const HttpReply picture = m_bo->get(QLatin1Char('/') + bitoque.value(QStringLiteral("Imagem")));
    QCOMPARE(picture.status, 200);
    QCOMPARE(picture.contentType, QByteArray("image/png"));
    const QImage image = QImage::fromData(picture.body, "PNG");
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(96, 96));
    QCOMPARE(m_bo->get(QStringLiteral("/images/../backoffice.sqlite")).status, 404);
    QCOMPARE(m_bo->get(QStringLiteral("/images/catapl-em-falta.png")).status, 404);
}

void TestBackofficeSale::productSearch_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("entity");
    QTest::addColumn<QStringList>("references");
    // clang-format off
    QTest::newRow("reference") << "BITOQ" << "0" << QStringList{"BITOQ"};
    QTest::newRow("barcode") << "barcode:BITOQ" << "0" << QStringList{"BITOQ"};
    QTest::newRow("shared barcode") << "5601234999990" << "0" << QStringList{"AGUA", "AGUAG"};
    QTest::newRow("words without accents") << "bacalhau bras" << "0" << QStringList{"BACALH"};
    QTest::newRow("words any order") << "LAGAREIRO polvo" << "0" << QStringList{"POLVO"};
    QTest::newRow("nothing") << "zzzz" << "0" << QStringList{};
    // clang-format on
}

void TestBackofficeSale::productSearch()
{
    QFETCH(QString, query);
    QFETCH(QString, entity);
    QFETCH(QStringList, references);
    if (query.startsWith(QLatin1String("barcode:")))
        query = m_bo->server()
                    .database()
                    .scalar(QStringLiteral(
                                "SELECT barcode FROM article_barcode WHERE company_code = '01' AND reference = ?"),
                            {query.mid(8)})
                    .toString();
    QVERIFY(!query.isEmpty());
    const QList<RowMap> rows = mobRows(QStringLiteral("POS.ReadProduct"), QStringLiteral("2.0"), query,
                                       {{QStringLiteral("Entity"), entity}, {QStringLiteral("Reference"), QString()}});
    QStringList found;
    for (const RowMap &row : rows) {
        found << row.value(QStringLiteral("Referencia"));
        QVERIFY(row.contains(QStringLiteral("Preco_Venda")));
        QVERIFY(row.contains(QStringLiteral("Existencias")));
        QVERIFY(QStringList({"0", "1"}).contains(row.value(QStringLiteral("Stock"))));
    }
    found.sort();
    QCOMPARE(found, references);
}

void TestBackofficeSale::customerPrices_data()
{
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("entity");
    QTest::addColumn<int>("percentOfRetail");
    // clang-format off
    QTest::newRow("price list of a reseller") << "02" << "ARROZ1" << "6" << 90;
    QTest::newRow("article outside the list") << "02" << "DETERG" << "6" << 100;
    QTest::newRow("customer discount") << "01" << "BITOQ" << "2" << 95;
    QTest::newRow("ordinary customer") << "01" << "BITOQ" << "1" << 100;
    // clang-format on
}

void TestBackofficeSale::customerPrices()
{
    QFETCH(QString, company);
    QFETCH(QString, reference);
    QFETCH(QString, entity);
    QFETCH(int, percentOfRetail);
    const Fields inCompany{{QStringLiteral("Empresa"), company}};
    const auto priceFor = [&](const QString &customer) {
        const QList<RowMap> rows = mobRows(QStringLiteral("POS.ReadProduct"), QStringLiteral("2.0"), reference,
                                           inCompany + Fields{{QStringLiteral("Entity"), customer}});
        return rows.size() == 1 ? cents(rows.first().value(QStringLiteral("Preco_Venda"))) : -1;
    };
    const qint64 retail = priceFor(QStringLiteral("0"));
    QVERIFY(retail > 0);
    const qint64 expected = (retail * percentOfRetail + 50) / 100;
    QCOMPARE(priceFor(entity), expected);

    // A ticket that names the customer sells at the same price.
    const int table = 3;
    const QString opener = company == QLatin1String("01") ? QStringLiteral("CAFE") : QStringLiteral("ACUCAR");
    mob(kInsert, QStringLiteral("1.0"), QString(), inCompany + insertFields("R", "", "0", table));
    const QString ticket = answer::first(
        mob(kInsert, QStringLiteral("1.0"), QString(), inCompany + insertFields("I", opener, "1", table)).body,
        QStringLiteral("Talao"));
    QVERIFY(!ticket.isEmpty());
    const Fields customer{{QStringLiteral("Table"), QString::number(table)},
                          {QStringLiteral("Position"), QStringLiteral("00")},
                          {QStringLiteral("VatNumber"), QString()},
                          {QStringLiteral("Entity"), entity}};
    QCOMPARE(mob(QStringLiteral("Pos.Vat"), QStringLiteral("2.0"), ticket, inCompany + customer).status, 200);
    QCOMPARE(
        mob(kInsert, QStringLiteral("1.0"), QString(), inCompany + insertFields("I", reference, "1", table)).status,
        200);
    const QList<RowMap> lines = mobRows(QStringLiteral("POS.Lines"), QStringLiteral("1.0"), QString(),
                                        inCompany + Fields{{QStringLiteral("Table"), QString::number(table)}});
    QCOMPARE(lines.last().value(QStringLiteral("Referencia")), reference);
    QCOMPARE(cents(lines.last().value(QStringLiteral("Valor_Linha_Total"))), expected);
    mob(kInsert, QStringLiteral("1.0"), QString(), inCompany + insertFields("R", "", "0", table));
}

void TestBackofficeSale::lookups_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::newRow("series of the ticket type") << "Lookup.DocumentSeries" << "VB" << "Serie" << "A";
    QTest::newRow("receipt numbers in the FR series") << "Lookup.DocumentSeries" << "RC" << "Serie" << "A";
    QTest::newRow("warehouses") << "Lookup.Warehouse" << "" << "Codigo" << "1";
    QTest::newRow("sellers") << "Lookup.Seller" << "" << "Utilizador" << "joana@tascadorio.example.pt";
    QTest::newRow("copyable types") << "Lookup.DocumentType" << "" << "Tipo_Documento" << "FS";
    // clang-format on
}

void TestBackofficeSale::lookups()
{
    QFETCH(QString, action);
    QFETCH(QString, query);
    QFETCH(QString, column);
    QFETCH(QString, expected);
    const HttpReply reply = m_bo->post(QStringLiteral("SX"), envelope::sx(m_session, m_bo->nextComId(), action, query));
    QCOMPARE(reply.status, 200);
    QVERIFY(reply.body.contains("<SXResult>"));
    QStringList values;
    for (const RowMap &row : answer::rows(reply.body))
        values << row.value(column);
    QVERIFY2(values.contains(expected), qPrintable(values.join(QLatin1Char(','))));
    if (action == QLatin1String("Lookup.DocumentType"))
        QVERIFY(!values.contains(QStringLiteral("NC"))); // credit notes are not copied
}

void TestBackofficeSale::readEntity_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("codes");
    // clang-format off
    QTest::newRow("by name part") << "2.0" << "maria" << QStringList{"1"};
    QTest::newRow("accents ignored") << "2.0" << "construcoes" << QStringList{"2"};
    QTest::newRow("by tax number with prefix") << "2.0" << "PT 51234567" << QStringList{};
    QTest::newRow("suppliers are not customers") << "2.0" << "distribuidora" << QStringList{};
    QTest::newRow("detail") << "1.0" << "5" << QStringList{"5"};
    QTest::newRow("final consumer") << "1.0" << "0" << QStringList{"0"};
    // clang-format on
}

void TestBackofficeSale::readEntity()
{
    QFETCH(QString, version);
    QFETCH(QString, query);
    QFETCH(QStringList, codes);
    const HttpReply reply = mob(QStringLiteral("ReadEntity"), version, query);
    QStringList found;
    const QList<RowMap> rows = answer::rows(reply.body);
    for (const RowMap &row : rows)
        found << row.value(QStringLiteral("Entidade"));
    if (query.startsWith(QLatin1String("PT "))) {
        // The seeded NIF of that customer, found with prefix and blanks.
        const QString nif = m_bo->server()
                                .database()
                                .scalar(QStringLiteral("SELECT nif FROM entity WHERE company_code = '01' AND code = 6"))
                                .toString();
        const HttpReply byNif = mob(QStringLiteral("ReadEntity"), version, QStringLiteral("PT ") + nif);
        QCOMPARE(answer::rows(byNif.body).size(), 1);
        QCOMPARE(answer::rows(byNif.body)[0].value(QStringLiteral("Contribuinte")), nif);
        return;
    }
    QCOMPARE(found, codes);
    // Entity code comes before the street number in every row.
    if (!rows.isEmpty())
        QVERIFY(reply.body.indexOf("<Entidade>") < reply.body.indexOf("<Numero"));
    if (query == QLatin1String("5"))
        QCOMPARE(rows[0].value(QStringLiteral("Pais")), QStringLiteral("ES"));
}

void TestBackofficeSale::accessRulesPerTerminalKind_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("allowed");
    // clang-format off
    QTest::newRow("waiter with POS flag sells") << "empregado" << "mesa-demo" << "POS.Tables" << true;
    QTest::newRow("salesperson cannot sell") << "vendedor" << "vendas-demo" << "POS.Tables" << false;
    QTest::newRow("salesperson searches products") << "vendedor" << "vendas-demo" << "POS.ReadProduct" << true;
    QTest::newRow("stock user cannot sell") << "armazem" << "stock-demo" << "POS.Config" << false;
    QTest::newRow("level 3 reads nothing") << "consulta" << "consulta-demo" << "POS.ReadProduct" << false;
    // clang-format on
}

void TestBackofficeSale::accessRulesPerTerminalKind()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, action);
    QFETCH(bool, allowed);
    const QString session = m_bo->signIn(user, password);
    QVERIFY(!session.isEmpty());
    const HttpReply reply = m_bo->mob(session, m_bo->nextComId(), action, QStringLiteral("1.0"), QStringLiteral("%"));
    QCOMPARE(reply.status == 200, allowed);
    if (!allowed)
        QCOMPARE(answer::first(reply.body, QStringLiteral("Status")), QStringLiteral("acesso_negado"));
}

void TestBackofficeSale::refusesDeclarationsAndOversizedBodies()
{
    const QByteArray withEntity =
        QByteArrayLiteral("<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x SYSTEM "
                          "\"file:///etc/passwd\">]><soap:Envelope xmlns:soap=\"e\"><soap:Body>"
                          "<Access><Username>&x;</Username></Access></soap:Body></soap:Envelope>");
    HttpReply reply = m_bo->post(QStringLiteral("Access"), withEntity);
    QCOMPARE(reply.status, 500);
    QCOMPARE(answer::first(reply.body, QStringLiteral("Status")), QStringLiteral("dtd_recusado"));
    QVERIFY(!reply.body.contains("root:"));

    const QByteArray huge = envelope::mob(m_session, m_bo->nextComId(), QStringLiteral("POS.Tables"),
                                          QStringLiteral("1.0"), QString(2 * 1024 * 1024, QLatin1Char('x')));
    reply = m_bo->post(QStringLiteral("Mob"), huge);
    QCOMPARE(reply.status, 413);
    QCOMPARE(m_bo->mob(m_session, m_bo->nextComId(), QStringLiteral("POS.Tables"), QStringLiteral("1.0"),
                       QStringLiteral("%"))
                 .status,
             200);
}

QTEST_GUILESS_MAIN(TestBackofficeSale)
#include "tst_backoffice_sale.moc"
