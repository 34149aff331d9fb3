// Stock bookings of the stock terminal (SaveStock), over HTTPS: goods received and inventory counts reach the stock
// on hand and the open stock documents, the shop's stock refusal follows them, repeats book once.
#include "backoffice_test_client.h"
#include "database.h"

#include <QtTest>

using namespace backoffice;
using namespace backoffice::test;

namespace {

// Drives the backoffice's SaveStock and POS.Insert calls through one TestBackoffice started in
// initTestCase, checks each reply, then reads the stock tables straight from that server's
// database. save sends a booking under the stock user's session unless another session is given,
// and insert sells under the level-1 session in the shop kShop. onHand reads stock_level in
// thousandths of a unit, so a quantity of 3 shows as 3000. The slots share one database and run in
// declaration order, so most of them read an article's level before booking and compare against
// that level rather than a fixed value.
const QString kShop = QStringLiteral("02");

// One booking as the stock screen sends it; a company, when given, is sent as `Empresa`. Without one the booking is
// the session's: the stock user of the demo starts in the shop.
struct Booking
{
    QString mode; // "Entrance" or "Stock"
    // Supplier code for an entrance and 0 for an inventory count; the refusal rows show other
    // combinations being refused.
    QString entity;
    QString product;
    // Quantities travel as text exactly as typed, so refusal rows can send blanks, letters,
    // exponents and negatives; the defaults book one unit with no gross quantity.
    QString qty = QStringLiteral("1");
    QString grossQty = QStringLiteral("0");
    // Un and Br are booked in the tests below, while the refusal rows show Kg rejected as
    // unidade_invalida.
    QString unit = QStringLiteral("Un");
    QString company;
};

} // namespace

// Registers Booking with Qt's metatype system so refusals_data can hold whole bookings in one
// column and QFETCH can read them back.
Q_DECLARE_METATYPE(Booking)

class TestBackofficeStock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void entranceAndInventoryBookIntoOpenDocuments();
    void shopStockRefusalFollowsTheBookings();
    void repeatedComIdBooksOnce();
    void refusals_data();
    void refusals();
    void onlyStockUsersBook_data();
    void onlyStockUsersBook();

private:
    // An empty comId takes a fresh one and an empty session takes the stock user's, so a test
    // passes a comId only to repeat a request and a session only to book as another user.
    HttpReply save(const Booking &booking, const QString &comId = {}, const QString &session = {});
    HttpReply insert(const QString &reference, const QString &quantity);
    // Level on hand in thousandths of a unit for warehouse 1 of the given company, the shop unless
    // told otherwise.
    qint64 onHand(const QString &reference, const QString &company = kShop);
    QVariant scalar(const QString &sql, const QVariantList &values = {});

    std::unique_ptr<TestBackoffice> m_bo;
    QString m_stock; // armazem: level 2 with the stock flag
    QString m_pos;   // Test: level 1, sells
};

// Both sessions are opened once and used by every later slot; a failed check in initTestCase stops
// the whole run before any booking is sent.
void TestBackofficeStock::initTestCase()
{
    m_bo = std::make_unique<TestBackoffice>();
    QVERIFY2(m_bo->started(), qPrintable(m_bo->error()));
    m_stock = m_bo->signIn(QStringLiteral("armazem"), QStringLiteral("stock-demo"));
    m_pos = m_bo->signIn(demo::kUser, demo::kPassword);
    QVERIFY(!m_stock.isEmpty());
    QVERIFY(!m_pos.isEmpty());
}

HttpReply TestBackofficeStock::save(const Booking &booking, const QString &comId, const QString &session)
{
    Fields fields{{QStringLiteral("Entity"), booking.entity},
                  {QStringLiteral("Product"), envelope::escape5(booking.product)},
                  {QStringLiteral("Qty"), booking.qty},
                  {QStringLiteral("GrossQty"), booking.grossQty},
                  {QStringLiteral("Type"), booking.unit}};
    // Empresa is added only when a company is set, so without one the booking falls to the
    // session's own company.
    if (!booking.company.isEmpty())
        fields.append({QStringLiteral("Empresa"), booking.company});
    // The booking's mode goes alongside the call name and version 2.0, and the fields go in the
    // order built above.
    return m_bo->mob(session.isEmpty() ? m_stock : session, comId.isEmpty() ? m_bo->nextComId() : comId,
                     QStringLiteral("SaveStock"), QStringLiteral("2.0"), booking.mode, fields);
}

HttpReply TestBackofficeStock::insert(const QString &reference, const QString &quantity)
{
    // A shop sale at price 0 on table 1, position 00, in kShop; only Reference and Quantity vary,
    // because the tests use it only to reach the stock refusal.
    return m_bo->mob(m_pos, m_bo->nextComId(), QStringLiteral("POS.Insert"), QStringLiteral("1.0"), QString(),
                     {{QStringLiteral("Command"), QStringLiteral("I")},
                      {QStringLiteral("Reference"), reference},
                      {QStringLiteral("Quantity"), quantity},
                      {QStringLiteral("Price"), QStringLiteral("0")},
                      {QStringLiteral("Discount"), QStringLiteral("0")},
                      {QStringLiteral("Table"), QStringLiteral("1")},
                      {QStringLiteral("Position"), QStringLiteral("00")},
                      {QStringLiteral("Empresa"), kShop}});
}

QVariant TestBackofficeStock::scalar(const QString &sql, const QVariantList &values)
{
    return m_bo->server().database().scalar(sql, values);
}

qint64 TestBackofficeStock::onHand(const QString &reference, const QString &company)
{
    return scalar(QStringLiteral("SELECT qty_milli FROM stock_level WHERE company_code = ? AND warehouse = '1' AND "
                                 "reference = ?"),
                  {company, reference})
        .toLongLong();
}

// An entrance of three articles from supplier 100 (a decimal quantity, a gross-only one) adds to the stock on hand,
// in one open goods-received document; another supplier gets its own. An inventory count sets the stock: a
// shortage and a surplus go into the open INV- and INV documents against entity 0.
void TestBackofficeStock::entranceAndInventoryBookIntoOpenDocuments()
{
    // Starting levels are read first because earlier slots may already have moved these articles;
    // every later check adds to them.
    const qint64 rice = onHand(QStringLiteral("ARROZ1")), pasta = onHand(QStringLiteral("MASSA1")),
                 oil = onHand(QStringLiteral("AZEITE"));
    // Rice must already hold stock, so the entrance is seen to add to an existing level rather
    // than create one.
    QVERIFY(rice > 0);
    // The second line names its article by barcode and still books into MASSA1, 2.5 becoming 2500;
    // the third sends quantity 0 with gross 4 in Br and raises the level by the gross 4000.
    const QList<Booking> entrance{
        {QStringLiteral("Entrance"), QStringLiteral("100"), QStringLiteral("ARROZ1"), QStringLiteral("3")},
        {QStringLiteral("Entrance"), QStringLiteral("100"), QStringLiteral("560987600002"), QStringLiteral("2.5")},
        {QStringLiteral("Entrance"), QStringLiteral("100"), QStringLiteral("AZEITE"), QStringLiteral("0"),
         QStringLiteral("4"), QStringLiteral("Br")}};
    // Collecting the returned document ids in a set proves all three lines reached one open GRE:
    // three bookings, one id, size 1.
    QSet<QString> documents;
    for (const Booking &booking : entrance) {
        const HttpReply reply = save(booking);
        QCOMPARE(reply.status, 200);
        const QList<RowMap> rows = answer::rows(reply.body);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].value(QStringLiteral("Status")), QStringLiteral("OK"));
        QCOMPARE(rows[0].value(QStringLiteral("Tipo_Documento")), QStringLiteral("GRE"));
        documents.insert(rows[0].value(QStringLiteral("Documento")));
    }
    QCOMPARE(documents.size(), 1);
    const QString gre = *documents.cbegin();
    QCOMPARE(onHand(QStringLiteral("ARROZ1")), rice + 3000);
    QCOMPARE(onHand(QStringLiteral("MASSA1")), pasta + 2500);
    QCOMPARE(onHand(QStringLiteral("AZEITE")), oil + 4000);

    // The header must belong to the shop, be of type GRE, carry supplier 100 as entity and be in
    // state A.
    QSqlQuery document = m_bo->server().database().exec(
        QStringLiteral("SELECT company_code, doc_type, entity_code, state FROM stock_document WHERE id = ?"), {gre});
    QVERIFY(document.next());
    QCOMPARE(document.value(0).toString(), kShop);
    QCOMPARE(document.value(1).toString(), QStringLiteral("GRE"));
    QCOMPARE(document.value(2).toLongLong(), 100);
    QCOMPARE(document.value(3).toString(), QStringLiteral("A"));
    QSqlQuery lines = m_bo->server().database().exec(
        QStringLiteral("SELECT reference, qty_milli, gross_qty_milli, unit, before_milli, after_milli FROM "
                       "stock_document_line WHERE document_id = ? ORDER BY line_no"),
        {gre});
    // Each line keeps the quantities as sent, the unit and the levels before and after, so after
    // minus before equals the booked amount; comparing as text lets int and qint64 values match.
    const QList<QVariantList> expected{{QStringLiteral("ARROZ1"), 3000, 0, QStringLiteral("Un"), rice, rice + 3000},
                                       {QStringLiteral("MASSA1"), 2500, 0, QStringLiteral("Un"), pasta, pasta + 2500},
                                       {QStringLiteral("AZEITE"), 0, 4000, QStringLiteral("Br"), oil, oil + 4000}};
    for (const QVariantList &line : expected) {
        QVERIFY(lines.next());
        for (int i = 0; i < line.size(); ++i)
            QCOMPARE(lines.value(i).toString(), line[i].toString());
    }
    // No fourth line is allowed here, because the supplier-101 booking below must open a document
    // of its own.
    QVERIFY(!lines.next());

    // Default quantity 1 from supplier 101 gets a different document id, and rice ends at rice +
    // 3000 + 1000.
    const HttpReply other = save({QStringLiteral("Entrance"), QStringLiteral("101"), QStringLiteral("ARROZ1")});
    QCOMPARE(other.status, 200);
    QVERIFY(answer::first(other.body, QStringLiteral("Documento")) != gre);
    QCOMPARE(onHand(QStringLiteral("ARROZ1")), rice + 4000);

    // Inventory: sugar counted at 7, flour at 60 (the seed has 50 of each).
    const qint64 sugar = onHand(QStringLiteral("ACUCAR")), flour = onHand(QStringLiteral("FARINH"));
    // Pinning the seed keeps the movement sums exact: 7000 − 50000 = −43000 for sugar, 60000 −
    // 50000 = +10000 for flour.
    QCOMPARE(sugar, 50000);
    // A count below the level goes to INV- and one above it goes to INV; Existencias in the reply
    // echoes the counted quantity.
    const HttpReply shortage =
        save({QStringLiteral("Stock"), QStringLiteral("0"), QStringLiteral("ACUCAR"), QStringLiteral("7")});
    const HttpReply surplus =
        save({QStringLiteral("Stock"), QStringLiteral("0"), QStringLiteral("FARINH"), QStringLiteral("60")});
    QCOMPARE(shortage.status, 200);
    QCOMPARE(surplus.status, 200);
    QCOMPARE(answer::first(shortage.body, QStringLiteral("Tipo_Documento")), QStringLiteral("INV-"));
    QCOMPARE(answer::first(surplus.body, QStringLiteral("Tipo_Documento")), QStringLiteral("INV"));
    QCOMPARE(answer::first(shortage.body, QStringLiteral("Existencias")), QStringLiteral("7"));
    QCOMPARE(onHand(QStringLiteral("ACUCAR")), 7000);
    QCOMPARE(onHand(QStringLiteral("FARINH")), 60000);
    // The count's document carries entity 0, the entity each inventory booking here is sent with.
    QCOMPARE(scalar(QStringLiteral("SELECT entity_code FROM stock_document WHERE id = ?"),
                    {answer::first(shortage.body, QStringLiteral("Documento"))})
                 .toLongLong(),
             0);
    // The stock movements tell the difference, not the count.
    QCOMPARE(scalar(QStringLiteral("SELECT SUM(qty_delta_milli) FROM stock_movement WHERE company_code = ? AND "
                                   "reference = 'ACUCAR' AND source = 'inventory'"),
                    {kShop})
                 .toLongLong(),
             7000 - sugar);
    QCOMPARE(scalar(QStringLiteral("SELECT SUM(qty_delta_milli) FROM stock_movement WHERE company_code = ? AND "
                                   "reference = 'FARINH' AND source = 'inventory'"),
                    {kShop})
                 .toLongLong(),
             60000 - flour);
    // A second count of the same article lands in the same open document and sets the stock again.
    const HttpReply recount =
        save({QStringLiteral("Stock"), QStringLiteral("0"), QStringLiteral("ACUCAR"), QStringLiteral("5,5")});
    QCOMPARE(recount.status, 200);
    QCOMPARE(answer::first(recount.body, QStringLiteral("Documento")),
             answer::first(shortage.body, QStringLiteral("Documento")));
    QCOMPARE(onHand(QStringLiteral("ACUCAR")), 5500);
}

// The shop refuses to sell more than it has on hand: after a count of 2 it sells 2, not 3; an entrance of 3 more
// lets 3 more be sold and no further.
void TestBackofficeStock::shopStockRefusalFollowsTheBookings()
{
    // The count sets LEITE to exactly 2 whatever earlier slots left behind, which gives the
    // refusal a known start.
    QCOMPARE(save({QStringLiteral("Stock"), QStringLiteral("0"), QStringLiteral("LEITE"), QStringLiteral("2")}).status,
             200);
    // A refused sale answers HTTP 500 with status stock_insuficiente.
    HttpReply refused = insert(QStringLiteral("LEITE"), QStringLiteral("3"));
    QCOMPARE(refused.status, 500);
    QCOMPARE(answer::first(refused.body, QStringLiteral("Status")), QStringLiteral("stock_insuficiente"));
    QCOMPARE(insert(QStringLiteral("LEITE"), QStringLiteral("2")).status, 200);

    QCOMPARE(
        save({QStringLiteral("Entrance"), QStringLiteral("100"), QStringLiteral("LEITE"), QStringLiteral("3")}).status,
        200);
    // On hand is 2000 + 3000 = 5000 although 2 were already sold, so the inserts below show the
    // refusal counting the quantity already sold: 2 + 3 = 5 passes, and one more makes 6 and is
    // refused.
    QCOMPARE(onHand(QStringLiteral("LEITE")), 5000);
    QCOMPARE(insert(QStringLiteral("LEITE"), QStringLiteral("3")).status, 200);
    refused = insert(QStringLiteral("LEITE"), QStringLiteral("1"));
    QCOMPARE(answer::first(refused.body, QStringLiteral("Status")), QStringLiteral("stock_insuficiente"));
}

void TestBackofficeStock::repeatedComIdBooksOnce()
{
    const Booking booking{QStringLiteral("Entrance"), QStringLiteral("100"), QStringLiteral("OVOS12"),
                          QStringLiteral("3")};
    const qint64 before = onHand(QStringLiteral("OVOS12"));
    // One comId is taken and reused on purpose; save draws a fresh one only when none is passed.
    const QString comId = m_bo->nextComId();
    const HttpReply first = save(booking, comId);
    const HttpReply again = save(booking, comId);
    QCOMPARE(first.status, 200);
    QCOMPARE(again.status, 200);
    // The repeat gets the first reply byte for byte and books nothing more: OVOS12 rises by 3000
    // once, and only one document line carries the comId.
    QCOMPARE(again.body, first.body);
    QCOMPARE(onHand(QStringLiteral("OVOS12")), before + 3000);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM stock_document_line WHERE comid = ?"), {comId}).toInt(), 1);

    // The same id for another booking is refused, and books nothing.
    Booking other = booking;
    // The same comId with a different quantity is a different request, so it cannot be answered
    // from the stored first reply.
    other.qty = QStringLiteral("4");
    const HttpReply reused = save(other, comId);
    QCOMPARE(answer::first(reused.body, QStringLiteral("Status")), QStringLiteral("comid_reutilizado"));
    QCOMPARE(onHand(QStringLiteral("OVOS12")), before + 3000);
}

void TestBackofficeStock::refusals_data()
{
    // Each row holds a booking that must be refused and the status code its fault must carry.
    QTest::addColumn<Booking>("booking");
    QTest::addColumn<QString>("status");
    const QString in = QStringLiteral("Entrance"), count = QStringLiteral("Stock"), rice = QStringLiteral("ARROZ1");
    QTest::newRow("unknown article") << Booking{in, QStringLiteral("100"), QStringLiteral("NAOHA1")}
                                     << QStringLiteral("artigo_inexistente");
    // SERVM is booked in company 01, so refusals reads its before-level there rather than in the
    // shop.
    QTest::newRow("article without stock control") << Booking{count,
                                                              QStringLiteral("0"),
                                                              QStringLiteral("SERVM"),
                                                              QStringLiteral("1"),
                                                              QStringLiteral("0"),
                                                              QStringLiteral("Un"),
                                                              QStringLiteral("01")}
                                                   << QStringLiteral("artigo_sem_stock");
    QTest::newRow("quantity and gross both zero")
        << Booking{count, QStringLiteral("0"), rice, QStringLiteral("0"), QStringLiteral("0")}
        << QStringLiteral("quantidade_obrigatoria");
    // Blank quantities get the same code as zeros, not the code for invalid text.
    QTest::newRow("quantities blank") << Booking{in, QStringLiteral("100"), rice, QString(), QString()}
                                      << QStringLiteral("quantidade_obrigatoria");
    QTest::newRow("quantity not a number")
        << Booking{count, QStringLiteral("0"), rice, QStringLiteral("abc"), QStringLiteral("2")}
        << QStringLiteral("quantidade_invalida");
    // Exponent notation such as 1e3 is refused even though it is numeric.
    QTest::newRow("gross quantity not a number")
        << Booking{count, QStringLiteral("0"), rice, QStringLiteral("1"), QStringLiteral("1e3")}
        << QStringLiteral("quantidade_invalida");
    // A negative quantity is refused even with a valid gross quantity beside it.
    QTest::newRow("negative quantity") << Booking{in, QStringLiteral("100"), rice, QStringLiteral("-2"),
                                                  QStringLiteral("3")}
                                       << QStringLiteral("quantidade_invalida");
    // Entity 1 is a customer and 0 is no supplier at all; both get the same code as an unknown
    // supplier code.
    QTest::newRow("customer as supplier")
        << Booking{in, QStringLiteral("1"), rice} << QStringLiteral("fornecedor_inexistente");
    QTest::newRow("unknown supplier") << Booking{in, QStringLiteral("999"), rice}
                                      << QStringLiteral("fornecedor_inexistente");
    QTest::newRow("entrance without supplier")
        << Booking{in, QStringLiteral("0"), rice} << QStringLiteral("fornecedor_inexistente");
    // A non-numeric entity containing quotes is refused as an unknown supplier, the same as 999.
    QTest::newRow("supplier not a number")
        << Booking{in, QStringLiteral("100' OR '1'='1"), rice} << QStringLiteral("fornecedor_inexistente");
    // The reverse of the entrance rule: a count must not name a supplier, and doing so gives
    // entidade_invalida.
    QTest::newRow("inventory against a supplier")
        << Booking{count, QStringLiteral("100"), rice} << QStringLiteral("entidade_invalida");
    // Saida is not a booking type, so it is refused with tipo_movimento_invalido.
    QTest::newRow("unknown booking type")
        << Booking{QStringLiteral("Saida"), QStringLiteral("0"), rice} << QStringLiteral("tipo_movimento_invalido");
    QTest::newRow("unknown unit")
        << Booking{count, QStringLiteral("0"), rice, QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("Kg")}
        << QStringLiteral("unidade_invalida");
}

// Every refusal is a SOAP fault with its code, and changes neither the stock nor the documents.
void TestBackofficeStock::refusals()
{
    QFETCH(Booking, booking);
    QFETCH(QString, status);
    // The level is read in the booking's company, so the SERVM row checks company 01.
    const QString company = booking.company.isEmpty() ? kShop : booking.company;
    const qint64 before = onHand(booking.product, company);
    // Row counts of both document tables are taken before the call, so a refusal that opened a
    // document or added a line fails the check even when the stock is unchanged.
    const QVariant lines = scalar(QStringLiteral("SELECT COUNT(*) FROM stock_document_line"));
    const QVariant documents = scalar(QStringLiteral("SELECT COUNT(*) FROM stock_document"));
    const HttpReply reply = save(booking);
    QCOMPARE(reply.status, 500);
    QVERIFY(answer::isFault(reply.body));
    QCOMPARE(answer::first(reply.body, QStringLiteral("Status")), status);
    QCOMPARE(onHand(booking.product, company), before);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM stock_document_line")), lines);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM stock_document")), documents);
}

void TestBackofficeStock::onlyStockUsersBook_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("company");
    QTest::addColumn<bool>("allowed");
    // The rows show who may book: the stock user and the level-1 user in company 02 may; a level-2
    // salesperson, a level-2 waiter in company 01 and a level-3 user may not.
    QTest::newRow("level 2 with the stock flag") << "armazem"
                                                 << "stock-demo"
                                                 << "02" << true;
    QTest::newRow("level 1") << "Test"
                             << "vexa"
                             << "02" << true;
    QTest::newRow("level 2 salesperson") << "vendedor"
                                         << "vendas-demo"
                                         << "02" << false;
    QTest::newRow("level 2 waiter") << "empregado"
                                    << "mesa-demo"
                                    << "01" << false;
    QTest::newRow("level 3") << "consulta"
                             << "consulta-demo"
                             << "02" << false;
}

void TestBackofficeStock::onlyStockUsersBook()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, company);
    QFETCH(bool, allowed);
    // Each row signs in afresh, so the booking runs under that user's session, with the row's
    // company sent as Empresa.
    const QString session = m_bo->signIn(user, password);
    QVERIFY(!session.isEmpty());
    Booking booking{QStringLiteral("Entrance"), QStringLiteral("100"), QStringLiteral("SACOS")};
    booking.company = company;
    const qint64 before = onHand(booking.product, company);
    const HttpReply reply = save(booking, {}, session);
    // Allowed bookings answer 200 and add 1000 to SACOS; refused ones carry acesso_negado and
    // leave the level untouched.
    QCOMPARE(reply.status == 200, allowed);
    if (!allowed)
        QCOMPARE(answer::first(reply.body, QStringLiteral("Status")), QStringLiteral("acesso_negado"));
    QCOMPARE(onHand(booking.product, company), before + (allowed ? 1000 : 0));
}

// The moc include below is needed because the Q_OBJECT test class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestBackofficeStock)
#include "tst_backoffice_stock.moc"
