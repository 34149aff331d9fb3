// The salesperson screen's actions, over HTTPS: the customer card (SaveEntity), delivery addresses, the Mob lookups,
// and the order taken line by line (SaveRequest) and closed into an order document (CloseRequest).
#include "backoffice_test_client.h"
#include "database.h"

#include <QtTest>

using namespace backoffice;
using namespace backoffice::test;

namespace {

// The customer card as the salesperson screen sends it (every element, in its order).
Fields card(const QString &code, const QMap<QString, QString> &given)
{
    // This list alone fixes which elements go out and in what order; adding a key only to `given`
    // or `defaults` sends nothing.
    const QStringList names{QStringLiteral("Entity"),
                            QStringLiteral("Country"),
                            QStringLiteral("Name"),
                            QStringLiteral("Alias"),
                            QStringLiteral("Type"),
                            QStringLiteral("Activity"),
                            QStringLiteral("VatNumber"),
                            QStringLiteral("Address"),
                            QStringLiteral("Number"),
                            QStringLiteral("Address_"),
                            QStringLiteral("District"),
                            QStringLiteral("State"),
                            QStringLiteral("City"),
                            QStringLiteral("ZipCode"),
                            QStringLiteral("Zip"),
                            QStringLiteral("Contact"),
                            QStringLiteral("Phone"),
                            QStringLiteral("Mobile"),
                            QStringLiteral("Email"),
                            QStringLiteral("Note"),
                            QStringLiteral("Date"),
                            QStringLiteral("StateRegistration"),
                            QStringLiteral("MunicipalRegistration"),
                            QStringLiteral("Inscricao_Estadual"),
                            QStringLiteral("Inscricao_Municipal"),
                            QStringLiteral("Color"),
                            QStringLiteral("Cor")};
    // Entity always defaults to `code`, so callers that pass "0" for a new customer also send
    // Entity as "0"; a `given` value of Color or Cor (as in customerOrderAndClose) replaces the
    // Green default.
    const QMap<QString, QString> defaults{{QStringLiteral("Entity"), code},
                                          {QStringLiteral("Country"), QStringLiteral("PT")},
                                          {QStringLiteral("Type"), QStringLiteral("C")},
                                          {QStringLiteral("Activity"), QStringLiteral("00")},
                                          {QStringLiteral("Color"), QStringLiteral("Green")},
                                          {QStringLiteral("Cor"), QStringLiteral("Green")}};
    Fields fields;
    for (const QString &name : names)
        fields.append({name, envelope::escape5(given.value(name, defaults.value(name)))});
    return fields;
}

// One order line as plain strings, so refusal rows can send values such as "dois" or "-1.00" that
// a numeric type could not carry.
struct OrderLine
{
    QString product, qty, price, discount;
};

} // namespace

// The slots share one backoffice and one salesperson session, and QtTest runs them in declaration
// order, so customerOrderAndClose sees a database where no earlier slot has closed an order (its
// A/1 and A/2 rely on that).
class TestBackofficeSalesperson : public QObject
{
    Q_OBJECT

private slots:
    // A failing initTestCase makes QtTest skip every test slot, so a server that does not start or
    // a refused sign-in stops the run here.
    void initTestCase();

    void lookupsAnswer_data();
    void lookupsAnswer();
    void customerOrderAndClose();
    void addressesOfACustomer();
    void taxNumbers_data();
    void taxNumbers();
    void orderRefusals_data();
    void orderRefusals();
    void onlySalespeopleWrite();

private:
    // Sends one Mob request in the salesperson session; an empty `comId` takes a fresh id from
    // nextComId, while passing an id already used replays that request.
    HttpReply mob(const QString &action, const QString &version, const QString &query, const Fields &extra = {},
                  const QString &comId = {});
    // The `code` goes both as the query and, through card(), as the Entity element; "0" creates a
    // customer and an existing code updates it.
    HttpReply saveEntity(const QString &code, const QMap<QString, QString> &given, const QString &comId = {});
    // The unit Type is fixed to "Un"; `query` defaults to "Encomenda" and orderRefusals passes
    // "Orcamento" to reach the refusal for another request type.
    HttpReply saveRequest(const QString &entity, const QString &address, const OrderLine &line,
                          const QString &comId = {}, const QString &query = QStringLiteral("Encomenda"));
    // Takes no comId, so each close is a new request; this lets customerOrderAndClose send
    // consecutive closes and see the later ones refused.
    HttpReply closeRequest(const QString &entity, const QString &address);
    // Reads the server's own database directly, so tests can check what a request wrote or left
    // untouched rather than only its answer.
    QVariant scalar(const QString &sql, const QVariantList &values = {});

    // Created in initTestCase and alive for the whole class, so rows written by one slot stay for
    // the next.
    std::unique_ptr<TestBackoffice> m_bo;
    QString m_session; // vendedor: level 2 with the salesperson flag, company 02
};

void TestBackofficeSalesperson::initTestCase()
{
    m_bo = std::make_unique<TestBackoffice>();
    QVERIFY2(m_bo->started(), qPrintable(m_bo->error()));
    m_session = m_bo->signIn(QStringLiteral("vendedor"), QStringLiteral("vendas-demo"));
    QVERIFY(!m_session.isEmpty());
}

// Every helper below funnels through here, so all of them use `m_session`; only
// onlySalespeopleWrite calls m_bo->mob with another session.
HttpReply TestBackofficeSalesperson::mob(const QString &action, const QString &version, const QString &query,
                                         const Fields &extra, const QString &comId)
{
    return m_bo->mob(m_session, comId.isEmpty() ? m_bo->nextComId() : comId, action, version, query, extra);
}

HttpReply TestBackofficeSalesperson::saveEntity(const QString &code, const QMap<QString, QString> &given,
                                                const QString &comId)
{
    return mob(QStringLiteral("SaveEntity"), QStringLiteral("2.0"), code, card(code, given), comId);
}

HttpReply TestBackofficeSalesperson::saveRequest(const QString &entity, const QString &address, const OrderLine &line,
                                                 const QString &comId, const QString &query)
{
    return mob(QStringLiteral("SaveRequest"), QStringLiteral("2.0"), query,
               {{QStringLiteral("Entity"), entity},
                {QStringLiteral("Address"), address},
                {QStringLiteral("Product"), line.product},
                {QStringLiteral("Qty"), line.qty},
                {QStringLiteral("Price"), line.price},
                {QStringLiteral("Type"), QStringLiteral("Un")},
                {QStringLiteral("Discount"), line.discount}},
               comId);
}

HttpReply TestBackofficeSalesperson::closeRequest(const QString &entity, const QString &address)
{
    return mob(QStringLiteral("CloseRequest"), QStringLiteral("2.0"), QStringLiteral("Encomenda"),
               {{QStringLiteral("Entity"), entity}, {QStringLiteral("Address"), address}});
}

// Runs against the same database the server writes, with `values` bound to the ? placeholders in
// order.
QVariant TestBackofficeSalesperson::scalar(const QString &sql, const QVariantList &values)
{
    return m_bo->server().database().scalar(sql, values);
}

// Each row names the expected code column of the answer; `exact` rows also require that nothing
// else is listed.
void TestBackofficeSalesperson::lookupsAnswer_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("version"); // null: no Version element
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("state"); // null: no State element
    QTest::addColumn<QString>("codeName");
    QTest::addColumn<QStringList>("codes"); // codes that must be listed (all of them when `exact`)
    QTest::addColumn<bool>("exact");
    // The countries and activities lookups send no Version element, while ReadState sends "1.0".
    QTest::newRow("countries") << "ReadCountry" << QString() << "PT" << QString() << "Pais"
                               << QStringList{"PT", "ES", "FR", "DE", "BR", "IT", "GB"} << true;
    QTest::newRow("activities") << "ReadActivity" << QString() << "PT" << QString() << "Actividade"
                                << QStringList{"REST", "HOT", "COM", "GROS", "CONS", "SERV"} << true;
    // Not exact: the listed codes must appear, and others may appear too.
    QTest::newRow("Portuguese districts")
        << "ReadState"
        << "1.0"
        << "PT" << QString() << "Estado" << QStringList{"01", "11", "13", "18", "31", "41"} << false;
    QTest::newRow("states of Spain") << "ReadState"
                                     << "1.0"
                                     << "ES" << QString() << "Estado" << QStringList{"GA"} << true;
    // The two rows below expect the same four codes for the state given as the code "13" and as
    // the lower-case name "porto".
    QTest::newRow("cities by state code") << "ReadCity" << QString() << "PT"
                                          << "13"
                                          << "Municipio" << QStringList{"1306", "1308", "1312", "1317"} << true;
    QTest::newRow("cities by state name") << "ReadCity" << QString() << "PT"
                                          << "porto"
                                          << "Municipio" << QStringList{"1306", "1308", "1312", "1317"} << true;
    QTest::newRow("cities by accented name") << "ReadCity" << QString() << "PT"
                                             << "Setubal"
                                             << "Municipio" << QStringList{"1512"} << true;
    // An empty list with `exact` means the lookup must answer 200 with no rows at all.
    QTest::newRow("unknown state") << "ReadCity" << QString() << "PT"
                                   << "Atlantida"
                                   << "Municipio" << QStringList{} << true;
}

// Each lookup answers rows with the code under the name the screen reads first, and a description.
void TestBackofficeSalesperson::lookupsAnswer()
{
    QFETCH(QString, action);
    QFETCH(QString, version);
    QFETCH(QString, query);
    QFETCH(QString, state);
    QFETCH(QString, codeName);
    QFETCH(QStringList, codes);
    QFETCH(bool, exact);
    // The State element is only added when the row gives a non-null state, so only the ReadCity
    // rows send it.
    Fields extra;
    if (!state.isNull())
        extra.append({QStringLiteral("State"), state});
    const HttpReply reply = mob(action, version, query, extra);
    QCOMPARE(reply.status, 200);
    QStringList listed;
    // Every listed row must carry a non-empty Descricao; with no rows this loop is skipped, which
    // the unknown-state row relies on.
    for (const RowMap &row : answer::rows(reply.body)) {
        listed << row.value(codeName);
        QVERIFY(!row.value(QStringLiteral("Descricao")).isEmpty());
    }
    for (const QString &code : codes)
        QVERIFY2(listed.contains(code), qPrintable(code));
    // With `exact`, equal sizes plus every expected code present means the list holds exactly
    // those codes.
    if (exact)
        QCOMPARE(listed.size(), codes.size());
}

// A new customer with a valid tax number and an address; an order of three lines at that address, one line sent
// twice under the same id; the close answers type, number and total, and the order document holds the lines and
// the address. A closed order takes no more lines.
void TestBackofficeSalesperson::customerOrderAndClose()
{
    // The tax number goes in with a country prefix and spaces, and the state and city as names;
    // the stored record below expects "501964843", "13" and "1308".
    const QMap<QString, QString> given{{QStringLiteral("Name"), QStringLiteral("Mercearia Nova & Filhos, Lda.")},
                                       {QStringLiteral("Activity"), QStringLiteral("COM")},
                                       {QStringLiteral("VatNumber"), QStringLiteral("PT 501 964 843")},
                                       {QStringLiteral("Address"), QStringLiteral("Rua Nova")},
                                       {QStringLiteral("Number"), QStringLiteral("7")},
                                       {QStringLiteral("District"), QStringLiteral("Porto")},
                                       {QStringLiteral("State"), QStringLiteral("Porto")},
                                       {QStringLiteral("City"), QStringLiteral("Matosinhos")},
                                       {QStringLiteral("ZipCode"), QStringLiteral("4450-001")},
                                       {QStringLiteral("Zip"), QStringLiteral("Matosinhos")},
                                       {QStringLiteral("Email"), QStringLiteral("compras@nova.example.pt")},
                                       {QStringLiteral("Color"), QStringLiteral("Blue")},
                                       {QStringLiteral("Cor"), QStringLiteral("Blue")}};
    // Kept so the create can be sent a second time under the same id.
    const QString createId = m_bo->nextComId();
    const HttpReply created = saveEntity(QStringLiteral("0"), given, createId);
    QCOMPARE(created.status, 200);
    // A new customer answers its assigned code in Entidade, which must be a positive number.
    const QString code = answer::first(created.body, QStringLiteral("Entidade"));
    QVERIFY(code.toLongLong() > 0);
    // The same request again creates nothing more.
    QCOMPARE(saveEntity(QStringLiteral("0"), given, createId).body, created.body);
    // Exactly one customer of company 02 has this tax number, so the replay above created no
    // second one.
    QCOMPARE(
        scalar(QStringLiteral("SELECT COUNT(*) FROM entity WHERE company_code = '02' AND nif = '501964843'")).toInt(),
        1);

    // The selected columns match the `stored` list position by position.
    QSqlQuery record = m_bo->server().database().exec(
        QStringLiteral("SELECT kind, name, nif, country, activity, address1, number, state, city, postal_code, "
                       "postal_description, email, color FROM entity WHERE company_code = '02' AND code = ?"),
        {code});
    QVERIFY(record.next());
    const QStringList stored{QStringLiteral("C"),          QStringLiteral("Mercearia Nova & Filhos, Lda."),
                             QStringLiteral("501964843"),  QStringLiteral("PT"),
                             QStringLiteral("COM"),        QStringLiteral("Rua Nova"),
                             QStringLiteral("7"),          QStringLiteral("13"),
                             QStringLiteral("1308"),       QStringLiteral("4450-001"),
                             QStringLiteral("Matosinhos"), QStringLiteral("compras@nova.example.pt"),
                             QStringLiteral("Blue")};
    // Compared by index, so the SELECT column list and `stored` must change together.
    for (int i = 0; i < stored.size(); ++i)
        QCOMPARE(record.value(i).toString(), stored[i]);

    // The full read gives the card back; an update through the card keeps what the card does not show.
    m_bo->server().database().exec(
        QStringLiteral("UPDATE entity SET address2 = 'Loja 2' WHERE company_code = '02' AND code = ?"), {code});
    // Reads the card back by code; the Estado check shows the state name given at creation was
    // stored as its code.
    const QList<RowMap> detail = answer::rows(mob(QStringLiteral("ReadEntity"), QStringLiteral("1.0"), code).body);
    QCOMPARE(detail.size(), 1);
    QCOMPARE(detail[0].value(QStringLiteral("Actividade")), QStringLiteral("COM"));
    QCOMPARE(detail[0].value(QStringLiteral("Cor")), QStringLiteral("Blue"));
    QCOMPARE(detail[0].value(QStringLiteral("Estado")), QStringLiteral("13"));
    // The update sends state and city as codes rather than names and adds a phone; address2 is not
    // a card element.
    QMap<QString, QString> changed = given;
    changed.insert(QStringLiteral("Phone"), QStringLiteral("229000111"));
    changed.insert(QStringLiteral("State"), QStringLiteral("13"));
    changed.insert(QStringLiteral("City"), QStringLiteral("1308"));
    // A fresh comId, so this is a real update, not a replay of the create.
    const HttpReply updated = saveEntity(code, changed);
    QCOMPARE(updated.status, 200);
    QCOMPARE(answer::first(updated.body, QStringLiteral("Entidade")), code);
    // Both halves must hold: the new phone is stored and address2, set directly above, is kept by
    // the card update.
    QCOMPARE(
        scalar(QStringLiteral("SELECT phone || '|' || address2 FROM entity WHERE company_code = '02' AND code = ?"),
               {code})
            .toString(),
        QStringLiteral("229000111|Loja 2"));

    // An empty query with an Entity element lists that customer's delivery addresses.
    const QList<RowMap> addresses = answer::rows(
        mob(QStringLiteral("ReadAddress"), QStringLiteral("2.0"), QString(), {{QStringLiteral("Entity"), code}}).body);
    QCOMPARE(addresses.size(), 1);
    QCOMPARE(addresses[0].value(QStringLiteral("Codigo_Morada")), QStringLiteral("0"));
    // The customer's own address (code 0) joins address, number, address2, district, postal code
    // and postal description; kept to compare with the document below.
    const QString address = addresses[0].value(QStringLiteral("Morada"));
    QCOMPARE(address, QStringLiteral("Rua Nova 7, Loja 2, Porto, 4450-001 Matosinhos"));

    // Three lines: a price given, a price with a line discount, and the customer's own price (0).
    const QList<OrderLine> order{
        {QStringLiteral("ARROZ1"), QStringLiteral("2"), QStringLiteral("1.29"), QStringLiteral("0")},
        {QStringLiteral("AZEITE"), QStringLiteral("2"), QStringLiteral("7.50"), QStringLiteral("10")},
        {QStringLiteral("560987600007"), QStringLiteral("12"), QStringLiteral("0"), QStringLiteral("0")}};
    // The first line is sent twice under this id; the second answer must be byte-identical.
    const QString repeatedId = m_bo->nextComId();
    const HttpReply first = saveRequest(code, QStringLiteral("0"), order[0], repeatedId);
    QCOMPARE(first.status, 200);
    QCOMPARE(saveRequest(code, QStringLiteral("0"), order[0], repeatedId).body, first.body);
    // The open order's id, which each later line must answer too.
    const QString orderId = answer::first(first.body, QStringLiteral("Encomenda"));
    // The remaining two lines use fresh ids and must join the same open order rather than start
    // one.
    for (const OrderLine &line : order.mid(1)) {
        const HttpReply reply = saveRequest(code, QStringLiteral("0"), line);
        QCOMPARE(reply.status, 200);
        QCOMPARE(answer::first(reply.body, QStringLiteral("Encomenda")), orderId);
    }
    // Three lines for three distinct line requests: the replay of the first added none.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM sales_order_line WHERE order_id = ?"), {orderId}).toInt(), 3);

    // Closing the order for this customer and address turns it into one order document.
    const HttpReply closed = closeRequest(code, QStringLiteral("0"));
    QCOMPARE(closed.status, 200);
    // The close answers exactly one summary row.
    const QList<RowMap> summary = answer::rows(closed.body);
    QCOMPARE(summary.size(), 1);
    QCOMPARE(summary[0].value(QStringLiteral("Tipo_Documento")), QStringLiteral("NE"));
    QCOMPARE(summary[0].value(QStringLiteral("Numero")), QStringLiteral("A/1"));
    // 2 × 1.29 + 2 × 7.50 less 10 % + 12 × 0.85 (retail; the customer has no price list)
    QCOMPARE(summary[0].value(QStringLiteral("Total")), QStringLiteral("26.28"));
    // What the screen reads first for the number and the type is exactly these.
    QVERIFY(!closed.body.contains("<Documento>") && !closed.body.contains("<Talao>"));

    // Links the summary to the document row so its stored fields can be checked.
    const QString documentId = summary[0].value(QStringLiteral("Documento_Id"));
    // The last two columns only check that atcud and hash are not empty, without depending on
    // their values.
    QSqlQuery document = m_bo->server().database().exec(
        QStringLiteral("SELECT doc_type, saft_type, unique_id, entity_code, customer_nif, customer_address, "
                       "gross_cents, atcud <> '', hash <> '' FROM document WHERE id = ? AND company_code = '02'"),
        {documentId});
    QVERIFY(document.next());
    QCOMPARE(document.value(0).toString(), QStringLiteral("NE"));
    QCOMPARE(document.value(1).toString(), QStringLiteral("NE"));
    // The unique id joins the document type and the number answered above.
    QCOMPARE(document.value(2).toString(), QStringLiteral("NE A/1"));
    QCOMPARE(document.value(3).toString(), code);
    QCOMPARE(document.value(4).toString(), QStringLiteral("501964843"));
    // The document keeps the same address text that ReadAddress gave.
    QCOMPARE(document.value(5).toString(), address);
    // The answered total 26.28 held in cents: 258 + 1350 + 1020 = 2628.
    QCOMPARE(document.value(6).toLongLong(), 2628);
    QVERIFY(document.value(7).toBool());
    QVERIFY(document.value(8).toBool());
    QSqlQuery lines = m_bo->server().database().exec(
        QStringLiteral("SELECT reference, qty_milli, unit_cents, discount_mp, gross_cents FROM document_line WHERE "
                       "document_id = ? ORDER BY line_no"),
        {documentId});
    // Quantities in thousandths (2 → 2000), prices in cents (1.29 → 129), and the 10 % discount as
    // 10000. AZEITE: 2 × 750 = 1500 less 10 % = 1350. The line sent as product 560987600007 at
    // price 0 is stored under reference LEITE at 85 cents, 12 × 85 = 1020.
    const QList<QVariantList> expected{{QStringLiteral("ARROZ1"), 2000, 129, 0, 258},
                                       {QStringLiteral("AZEITE"), 2000, 750, 10000, 1350},
                                       {QStringLiteral("LEITE"), 12000, 85, 0, 1020}};
    // Values are compared as strings, so the integer type the database returns does not matter.
    for (const QVariantList &line : expected) {
        QVERIFY(lines.next());
        for (int i = 0; i < line.size(); ++i)
            QCOMPARE(lines.value(i).toString(), line[i].toString());
    }
    // No fourth line: the replayed first line never reached the document.
    QVERIFY(!lines.next());

    // Closed: the order keeps its three lines. A replayed line adds nothing; a new line opens the next order; a
    // second close with nothing open is refused.
    QCOMPARE(saveRequest(code, QStringLiteral("0"), order[0], repeatedId).body, first.body);
    // Only the HTTP status is checked here; the closed order left nothing open, and the replay
    // before it did not reopen one.
    QCOMPARE(closeRequest(code, QStringLiteral("0")).status, 500);
    // A fresh line after the close must open a new order with a different id.
    const HttpReply next = saveRequest(code, QStringLiteral("0"), order[1]);
    QCOMPARE(next.status, 200);
    QVERIFY(answer::first(next.body, QStringLiteral("Encomenda")) != orderId);
    // Neither the closed order nor its document gains a line from anything sent after the close.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM sales_order_line WHERE order_id = ?"), {orderId}).toInt(), 3);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM document_line WHERE document_id = ?"), {documentId}).toInt(),
             3);
    // The second document takes the next number; its total is the single AZEITE line: 2 × 7.50 =
    // 15.00 less 10 % = 13.50.
    const HttpReply second = closeRequest(code, QStringLiteral("0"));
    QCOMPARE(answer::first(second.body, QStringLiteral("Numero")), QStringLiteral("A/2"));
    QCOMPARE(answer::first(second.body, QStringLiteral("Total")), QStringLiteral("13.50"));
    // Nothing is open again, and the refusal carries its Status code.
    const HttpReply nothing = closeRequest(code, QStringLiteral("0"));
    QCOMPARE(answer::first(nothing.body, QStringLiteral("Status")), QStringLiteral("encomenda_inexistente"));
}

// A customer's own address comes first (code 0), then the addresses of its record's tab.
void TestBackofficeSalesperson::addressesOfACustomer()
{
    // Customer 6 of the seed data has two addresses.
    const QList<RowMap> rows = answer::rows(mob(QStringLiteral("ReadAddress"), QStringLiteral("2.0"), QString(),
                                                {{QStringLiteral("Entity"), QStringLiteral("6")}})
                                                .body);
    QCOMPARE(rows.size(), 2);
    // The record's own address comes first as code 0, then the delivery address coded 1.
    QCOMPARE(rows[0].value(QStringLiteral("Codigo_Morada")), QStringLiteral("0"));
    QCOMPARE(rows[0].value(QStringLiteral("Morada")), QStringLiteral("Cais da Ribeira 9, 4050-510 Porto"));
    QCOMPARE(rows[1].value(QStringLiteral("Codigo_Morada")), QStringLiteral("1"));
    QCOMPARE(rows[1].value(QStringLiteral("Morada")), QStringLiteral("Rua de São João 60, 4050-552 Porto"));
    // A supplier is no customer to deliver to.
    const HttpReply supplier =
        mob(QStringLiteral("ReadAddress"), QStringLiteral("2.0"), QString(), {{QStringLiteral("Entity"), "100"}});
    // Entity 100 is a supplier, and ReadAddress answers it as if no such customer existed.
    QCOMPARE(answer::first(supplier.body, QStringLiteral("Status")), QStringLiteral("entidade_inexistente"));
}

// Each row creates a customer with only a name, tax number and country; a row whose status is
// empty must be saved.
void TestBackofficeSalesperson::taxNumbers_data()
{
    QTest::addColumn<QString>("vat");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("status"); // empty: saved
    QTest::newRow("wrong check digit") << "501964842"
                                       << "PT"
                                       << "contribuinte_invalido";
    QTest::newRow("eight digits") << "50196484"
                                  << "PT"
                                  << "contribuinte_invalido";
    // The spaced, prefixed form of a number another customer already holds must still be found as
    // a duplicate.
    QTest::newRow("another customer's") << "PT 234 567 813"
                                        << "PT"
                                        << "contribuinte_duplicado";
    // The row named final consumer and the empty tax number are both saved, so each run of those
    // rows adds a customer.
    QTest::newRow("final consumer") << "999999990"
                                    << "PT"
                                    << "";
    QTest::newRow("no tax number") << ""
                                   << "PT"
                                   << "";
    QTest::newRow("Spanish") << "ESB15999999"
                             << "ES"
                             << "";
}

// The card's tax number follows the entity editor's rules; a refusal is a SOAP fault (the screen shows that the
// customer was not saved) and writes nothing.
void TestBackofficeSalesperson::taxNumbers()
{
    QFETCH(QString, vat);
    QFETCH(QString, country);
    QFETCH(QString, status);
    // Counted before the request so a refusal can be shown to write nothing.
    const QVariant before = scalar(QStringLiteral("SELECT COUNT(*) FROM entity WHERE company_code = '02'"));
    // The name includes the tax number so each row's customer differs; "0" with a fresh comId
    // always asks for a new customer.
    const HttpReply reply = saveEntity(QStringLiteral("0"), {{QStringLiteral("Name"), QStringLiteral("Cliente ") + vat},
                                                             {QStringLiteral("VatNumber"), vat},
                                                             {QStringLiteral("Country"), country}});
    // A saved card adds exactly one entity to company 02.
    if (status.isEmpty()) {
        QCOMPARE(reply.status, 200);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM entity WHERE company_code = '02'")).toInt(),
                 before.toInt() + 1);
        return;
    }
    // A refusal answers 500 with a fault body whose Status is the row's code.
    QCOMPARE(reply.status, 500);
    QVERIFY(answer::isFault(reply.body));
    QCOMPARE(answer::first(reply.body, QStringLiteral("Status")), status);
    // Compares the QVariant counts directly, so the count must equal the one taken before.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM entity WHERE company_code = '02'")), before);
}

// The valid baseline is customer 6, address 1, ARROZ1, quantity 1, price 0, discount 0 and query
// Encomenda; most rows change one of these.
void TestBackofficeSalesperson::orderRefusals_data()
{
    QTest::addColumn<QString>("entity");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("qty");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("status");
    QTest::newRow("unknown article") << "6"
                                     << "1"
                                     << "NAOHA1"
                                     << "1"
                                     << "0"
                                     << "0"
                                     << "Encomenda"
                                     << "artigo_inexistente";
    QTest::newRow("quantity zero") << "6"
                                   << "1"
                                   << "ARROZ1"
                                   << "0"
                                   << "0"
                                   << "0"
                                   << "Encomenda"
                                   << "quantidade_invalida";
    QTest::newRow("quantity not a number") << "6"
                                           << "1"
                                           << "ARROZ1"
                                           << "dois"
                                           << "0"
                                           << "0"
                                           << "Encomenda"
                                           << "quantidade_invalida";
    QTest::newRow("negative price") << "6"
                                    << "1"
                                    << "ARROZ1"
                                    << "1"
                                    << "-1.00"
                                    << "0"
                                    << "Encomenda"
                                    << "preco_invalido";
    QTest::newRow("discount above 100") << "6"
                                        << "1"
                                        << "ARROZ1"
                                        << "1"
                                        << "0"
                                        << "120"
                                        << "Encomenda"
                                        << "desconto_invalido";
    QTest::newRow("address of no one") << "6"
                                       << "9"
                                       << "ARROZ1"
                                       << "1"
                                       << "0"
                                       << "0"
                                       << "Encomenda"
                                       << "morada_inexistente";
    // Address 1 exists under customer 6, but sent with entity 1 it must still be refused.
    QTest::newRow("another customer's address") << "1"
                                                << "1"
                                                << "ARROZ1"
                                                << "1"
                                                << "0"
                                                << "0"
                                                << "Encomenda"
                                                << "morada_inexistente";
    // Entity 0 with address 0 asks for a line with no customer.
    QTest::newRow("no customer") << "0"
                                 << "0"
                                 << "ARROZ1"
                                 << "1"
                                 << "0"
                                 << "0"
                                 << "Encomenda"
                                 << "cliente_obrigatorio";
    // The supplier 100 is refused here with the same code ReadAddress gives it.
    QTest::newRow("a supplier") << "100"
                                << "0"
                                << "ARROZ1"
                                << "1"
                                << "0"
                                << "0"
                                << "Encomenda"
                                << "entidade_inexistente";
    QTest::newRow("not an order") << "6"
                                  << "1"
                                  << "ARROZ1"
                                  << "1"
                                  << "0"
                                  << "0"
                                  << "Orcamento"
                                  << "tipo_pedido_invalido";
}

// Every refused line is a SOAP fault with its code, and no order or line is written.
void TestBackofficeSalesperson::orderRefusals()
{
    QFETCH(QString, entity);
    QFETCH(QString, address);
    QFETCH(QString, product);
    QFETCH(QString, qty);
    QFETCH(QString, price);
    QFETCH(QString, discount);
    QFETCH(QString, query);
    QFETCH(QString, status);
    // Both counts cover every company, so any order or line written anywhere would show.
    const QVariant orders = scalar(QStringLiteral("SELECT COUNT(*) FROM sales_order"));
    const QVariant lines = scalar(QStringLiteral("SELECT COUNT(*) FROM sales_order_line"));
    // The empty comId gives each row a fresh id, so no row is answered from an earlier one.
    const HttpReply reply = saveRequest(entity, address, {product, qty, price, discount}, {}, query);
    // Each refused line answers 500 with the row's Status code.
    QCOMPARE(reply.status, 500);
    QCOMPARE(answer::first(reply.body, QStringLiteral("Status")), status);
    // Neither an order header nor a line may be left behind by a refused line.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM sales_order")), orders);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM sales_order_line")), lines);
}

// The card and the order are the salesperson's (and the managers'): a stock user may read customers, not write
// them or take orders.
void TestBackofficeSalesperson::onlySalespeopleWrite()
{
    // A second session, signed in as a stock user.
    const QString stock = m_bo->signIn(QStringLiteral("armazem"), QStringLiteral("stock-demo"));
    QVERIFY(!stock.isEmpty());
    // Requests from this session carry Empresa 02 ahead of their other fields.
    const Fields company{{QStringLiteral("Empresa"), QStringLiteral("02")}};
    // Counts across all companies, so a write in any company would show.
    const QVariant entities = scalar(QStringLiteral("SELECT COUNT(*) FROM entity"));
    const QVariant lines = scalar(QStringLiteral("SELECT COUNT(*) FROM sales_order_line"));
    // Inside its own initializer the plain name card already means this HttpReply, so the card
    // builder must be named as ::card.
    const HttpReply card =
        m_bo->mob(stock, m_bo->nextComId(), QStringLiteral("SaveEntity"), QStringLiteral("2.0"), QStringLiteral("0"),
                  company + ::card(QStringLiteral("0"), {{QStringLiteral("Name"), "Sem acesso"}}));
    QCOMPARE(answer::first(card.body, QStringLiteral("Status")), QStringLiteral("acesso_negado"));
    // The same valid line orderRefusals builds from, so only the session's rights can cause the
    // refusal.
    const HttpReply line = m_bo->mob(stock, m_bo->nextComId(), QStringLiteral("SaveRequest"), QStringLiteral("2.0"),
                                     QStringLiteral("Encomenda"),
                                     company + Fields{{QStringLiteral("Entity"), QStringLiteral("6")},
                                                      {QStringLiteral("Address"), QStringLiteral("1")},
                                                      {QStringLiteral("Product"), QStringLiteral("ARROZ1")},
                                                      {QStringLiteral("Qty"), QStringLiteral("1")},
                                                      {QStringLiteral("Price"), QStringLiteral("0")},
                                                      {QStringLiteral("Type"), QStringLiteral("Un")},
                                                      {QStringLiteral("Discount"), QStringLiteral("0")}});
    QCOMPARE(answer::first(line.body, QStringLiteral("Status")), QStringLiteral("acesso_negado"));
    // Reading is allowed: customer 6's two addresses come back as for the salesperson.
    const HttpReply read = m_bo->mob(stock, m_bo->nextComId(), QStringLiteral("ReadAddress"), QStringLiteral("2.0"),
                                     QString(), company + Fields{{QStringLiteral("Entity"), QStringLiteral("6")}});
    QCOMPARE(answer::rows(read.body).size(), 2);
    // Both refused writes left no entity and no order line.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM entity")), entities);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM sales_order_line")), lines);
}

// Supplies main() with a QCoreApplication, since these tests need no GUI.
QTEST_GUILESS_MAIN(TestBackofficeSalesperson)
#include "tst_backoffice_salesperson.moc"
