// The reports screen over HTTPS: a day of real sales in company 01 (a split payment with cash change, a menu, a
// document discount, a credit note, a document whose header discount its lines do not carry) read back by
// document type, payment, category and product; what is not a sale of the day and company is left out.
#include "backoffice_test_client.h"
#include "database.h"

#include <QScopeGuard>
#include <QtTest>

using namespace backoffice;
using namespace backoffice::test;

namespace {

// The action that serves every report. The report number travels as the query.
const QString kReport = QStringLiteral("Pos.Report");

// Rounds to whole cents, because "13.36" times 100 is not exactly 1336 in floating point.
// `qRound64` gives 1336. Text that is not a number reads as 0.
qint64 cents(const QString &text)
{
    return qRound64(text.toDouble() * 100);
}

// One sale as driven through the mobile actions. The defaults give a counter sale (VB) in company
// 01.
struct Sale
{
    QString docType = QStringLiteral("VB");
    int table = 0;
    // Each reference is inserted once, with quantity 1.
    QStringList references{};
    QList<QStringList> payments{}; // type, amount, as the payment screen registers them
    QString vatNumber{};
    QString entity{};
    QString discountPercent{}; // POS.Discount on the whole ticket
    // Extra fields appended to POS.Close that name the document a credit note returns.
    Fields creditOrigin{};
    // True closes with payment type CC instead of N.
    bool tableView = false;
    QString company = QStringLiteral("01");
};

} // namespace

class TestBackofficeReports : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void reportRows_data();
    void reportRows();
    void everyReportAddsUpToTheDocuments_data();
    void everyReportAddsUpToTheDocuments();
    void otherCompanyIsLeftOut();
    void otherDayAndCancelledAreLeftOut_data();
    void otherDayAndCancelledAreLeftOut();
    void unknownReportIsRefused_data();
    void unknownReportIsRefused();

private:
    // Sends one action for the signed-in session and adds the Empresa field, company 01 by
    // default.
    HttpReply mob(const QString &action, const QString &query, const Fields &extra,
                  const QString &version = QStringLiteral("1.0"), const QString &company = QStringLiteral("01"));
    QString sell(const Sale &sale);
    QList<RowMap> report(const QString &id, const QString &company = QStringLiteral("01"));

    std::unique_ptr<TestBackoffice> m_bo;
    QString m_session;
    // The first failed action and its body. It is checked at the end of setup, so a broken sale is
    // reported there rather than as wrong totals.
    QString m_failure;
    // The day of the sales. Every report reads that day only.
    QDate m_day;
    // The documents the reports must include. The sign is -1 for the credit note, which subtracts.
    QList<QPair<QString, int>> m_counted; // documents the reports count, with their sign
    // Ticket numbers of the two documents kept out of the reports: one moved to yesterday and one
    // cancelled.
    QString m_yesterday, m_cancelled;
};

HttpReply TestBackofficeReports::mob(const QString &action, const QString &query, const Fields &extra,
                                     const QString &version, const QString &company)
{
    // Each call takes the next communication id from the client.
    const HttpReply reply = m_bo->mob(m_session, m_bo->nextComId(), action, version, query,
                                      Fields{{QStringLiteral("Empresa"), company}} + extra);
    // Only the first failure is kept, since later ones usually follow from it.
    if (reply.status != 200 && m_failure.isEmpty())
        m_failure = action + QStringLiteral(": ") + QString::fromUtf8(reply.body);
    return reply;
}

// Rings the articles up on a table, registers the payments and issues the document; returns its ticket number.
QString TestBackofficeReports::sell(const Sale &sale)
{
    // The ticket number comes from each insert, so the last insert's answer is used. A sale with
    // no references gets an empty ticket.
    QString talao;
    for (const QString &reference : sale.references)
        talao = answer::first(mob(QStringLiteral("POS.Insert"), QString(),
                                  {{QStringLiteral("Command"), QStringLiteral("I")},
                                   {QStringLiteral("Reference"), reference},
                                   {QStringLiteral("Quantity"), QStringLiteral("1")},
                                   {QStringLiteral("Price"), QStringLiteral("0")},
                                   {QStringLiteral("Discount"), QStringLiteral("0")},
                                   {QStringLiteral("Table"), QString::number(sale.table)},
                                   {QStringLiteral("Position"), QStringLiteral("00")}},
                                  QStringLiteral("1.0"), sale.company)
                                  .body,
                              QStringLiteral("Talao"));
    // The ticket discount is applied before payments and close, so the issued total already
    // carries it.
    if (!sale.discountPercent.isEmpty())
        mob(QStringLiteral("POS.Discount"), talao,
            {{QStringLiteral("Table"), QString::number(sale.table)},
             {QStringLiteral("Discount"), sale.discountPercent},
             {QStringLiteral("Amount"), QStringLiteral("0.00")}},
            QStringLiteral("1.0"), sale.company);
    if (!sale.vatNumber.isEmpty())
        mob(QStringLiteral("Pos.Vat"), talao,
            {{QStringLiteral("Table"), QString::number(sale.table)},
             {QStringLiteral("VatNumber"), sale.vatNumber},
             {QStringLiteral("Entity"), sale.entity}},
            QStringLiteral("1.0"), sale.company);
    // Payments are registered in list order. The close below then issues the document with Amount
    // 0.
    for (const QStringList &payment : sale.payments)
        mob(QStringLiteral("POS.Payment.Add"), talao,
            {{QStringLiteral("Talao"), talao},
             {QStringLiteral("Payment_Type"), payment.at(0)},
             {QStringLiteral("Amount"), payment.at(1)}},
            QStringLiteral("1.0"), sale.company);
    mob(QStringLiteral("POS.Close"), talao,
        Fields{{QStringLiteral("Doc_Type"), sale.docType},
               {QStringLiteral("Serie"), QStringLiteral("A")},
               {QStringLiteral("Payment_Type"), sale.tableView ? QStringLiteral("CC") : QStringLiteral("N")},
               {QStringLiteral("Amount"), QStringLiteral("0")},
               {QStringLiteral("Contribuinte"), sale.vatNumber}} +
            sale.creditOrigin,
        QStringLiteral("1.0"), sale.company);
    return talao;
}

QList<RowMap> TestBackofficeReports::report(const QString &id, const QString &company)
{
    // Every report is read for one company, 01 by default, through the same action.
    return answer::rows(mob(kReport, id, {}, QStringLiteral("1.0"), company).body);
}

// Makes the day's sales once for all tests and ends with exactly ten documents. Five are counted:
// counter, menu, invoice, credit and header discount. Five are left out: TL, table view, company
// 02, yesterday and cancelled.
void TestBackofficeReports::initTestCase()
{
    m_bo = std::make_unique<TestBackoffice>();
    QVERIFY2(m_bo->started(), qPrintable(m_bo->error()));
    m_session = m_bo->signIn(demo::kUser, demo::kPassword);
    QVERIFY(!m_session.isEmpty());
    m_day = QDate::currentDate();
    Database &db = m_bo->server().database();
    // The tax number of entity 1 in company 01, used for the invoice and the credit note.
    const QString nif =
        db.scalar(QStringLiteral("SELECT nif FROM entity WHERE company_code = '01' AND code = 1")).toString();

    // BITOQ 11.00 + COLA 1.80 + AGUA 1.00 = 13.80: 5.00 by card and 10.00 in cash, 1.20 given back.
    const QString counter =
        sell({.table = 1, .references = {"BITOQ", "COLA", "AGUA"}, .payments = {{"V", "5.00"}, {"N", "10.00"}}});
    // A menu (its components add nothing) and a coffee: 12.50 + 0.80.
    const QString menu =
        sell({.docType = "FS", .table = 2, .references = {"MENUD", "CAFE"}, .payments = {{"M", "13.30"}}});
    // 10 % off the ticket: GDOURO 18.00 → 16.20, PUDIM 3.20 → 2.88.
    const QString invoice = sell({.docType = "FT",
                                  .table = 4,
                                  .references = {"GDOURO", "PUDIM"},
                                  .payments = {{"C", "19.08"}},
                                  .vatNumber = nif,
                                  .discountPercent = "10.00000"});
    // Version 2.0 of POS.Get returns the issued number of the counter sale. The credit note needs
    // it to name its origin.
    const QString counterNumber = answer::first(mob(QStringLiteral("POS.Get"), counter, {}, QStringLiteral("2.0")).body,
                                                QStringLiteral("Numero_Documento"));
    // A counter return (SAF-T NC) of the cola of the first sale.
    const QString credit =
        sell({.docType = "DB",
              .table = 5,
              .references = {"COLA"},
              .payments = {{"N", "1.80"}},
              .vatNumber = nif,
              .entity = "1",
              .creditOrigin = {
                  {"Original_Doc_Type", "VB"}, {"Serial", "A"}, {"Number", counterNumber}, {"Raison", "Devolvido"}}});
    // SARDIN 11.00 + TAKEAW 0.30 + LIMON 2.20 = 13.50 paid in cash; then 0.14 comes off the header alone, as
    // with a discount kept on the document rather than spread over its lines (POS.Discount spreads it, so the
    // document is changed directly). In proportion the exact shares are 11.41, 0.31 and 2.28 cents: 11 + 0 + 2
    // whole cents, and the cent left goes to the largest remainder, the fish: 10.88, 0.30, 2.18. The cash part
    // now exceeds the total and is reported as 13.36.
    const QString headerDiscount =
        sell({.docType = "FS", .table = 6, .references = {"SARDIN", "TAKEAW", "LIMON"}, .payments = {{"N", "13.50"}}});
    // Lowers only the document gross by 14 cents and leaves the lines unchanged. The reports must
    // then spread the difference themselves.
    db.exec(QStringLiteral("UPDATE document SET gross_cents = gross_cents - 14 WHERE id = ?"), {headerDiscount});
    // Articles that left the catalogue, and one whose family did.
    db.exec(QStringLiteral("DELETE FROM article WHERE company_code = '01' AND reference = 'TAKEAW'"));
    db.exec(QStringLiteral("UPDATE article SET family_code = '99' WHERE company_code = '01' AND reference = 'LIMON'"));
    // Signed totals: 1380 + 1330 + 1908 - 180 + 1336 = 5774 cents.
    m_counted = {{counter, 1}, {menu, 1}, {invoice, 1}, {credit, -1}, {headerDiscount, 1}};

    // Not sales: a delivery note (GR) and a table view (CM).
    sell({.docType = "TL", .table = 7, .references = {"AGUA"}});
    // Closed with payment type CC through `tableView`.
    sell({.table = 8, .references = {"CERVEJ"}, .tableView = true});
    // The other company's sale.
    sell({.table = 1, .references = {"ARROZ1"}, .payments = {{"N", "1.29"}}, .company = "02"});
    // Issued yesterday, and cancelled.
    m_yesterday = sell({.table = 9, .references = {"ESPUM"}, .payments = {{"N", "22.00"}}});
    // The stored timestamp is parsed and written back one day earlier in the same format, so the
    // query that reads it still works.
    const QDateTime issued = QDateTime::fromString(
        db.scalar(QStringLiteral("SELECT issued_at FROM document WHERE id = ?"), {m_yesterday}).toString(),
        QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QVERIFY(issued.isValid());
    db.exec(QStringLiteral("UPDATE document SET issued_at = ? WHERE id = ?"),
            {issued.addDays(-1).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), m_yesterday});
    m_cancelled = sell({.table = 10, .references = {"PORTO"}, .payments = {{"N", "3.50"}}});
    // Status 'A' marks the document cancelled.
    db.exec(QStringLiteral("UPDATE document SET status = 'A' WHERE id = ?"), {m_cancelled});

    QVERIFY2(m_failure.isEmpty(), qPrintable(m_failure));
    // Ten documents, all written by the sales above.
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM document")).toInt(), 10);
}

void TestBackofficeReports::init()
{
    // Sales are dated `m_day`. After midnight the reports would be read for a new day, and every
    // expected figure would be wrong.
    if (QDate::currentDate() != m_day)
        QSKIP("The day changed since the sales were made.");
}

void TestBackofficeReports::reportRows_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QList<QStringList>>("expected");
    const QString db = QStringLiteral("Devolução Balcão"), fs = QStringLiteral("Fatura Simplificada"),
                  ft = QStringLiteral("Fatura"), vb = QStringLiteral("Venda ao Balcão");
    // clang-format off
    QTest::newRow("by document type") << "1"
        << QStringList{"Tipo_Documento", "Descricao_Tipo_Documento", "Quantidade_Documentos", "Total"}
        << QList<QStringList>{{"DB", db, "1", "-1.80"},
                              {"FS", fs, "2", "26.66"},
                              {"FT", ft, "1", "19.08"},
                              {"VB", vb, "1", "13.80"}};
    // What each payment applied: the cash of the counter sale less its change, the header discount off cash.
    QTest::newRow("by payment") << "2"
        << QStringList{"Tipo_Documento", "Descricao_Tipo_Documento", "Tipo_Pagamento", "Descricao_Tipo_Pagamento",
                       "Total"}
        << QList<QStringList>{{"DB", db, "N", "Numerário", "-1.80"},
                              {"FS", fs, "M", "Multibanco", "13.30"},
                              {"FS", fs, "N", "Numerário", "13.36"},
                              {"FT", ft, "C", "Cheque", "19.08"},
                              {"VB", vb, "N", "Numerário", "8.80"},
                              {"VB", vb, "V", "Visa", "5.00"}};
    // The deleted TAKEAW shows as "-" and the regrouped LIMON as its family code "99". The FS rows
    // add to 0.30 + 2.18 + 0.80 + 12.50 + 10.88 = 26.66.
    QTest::newRow("by category") << "3"
        << QStringList{"Tipo_Documento", "Descricao_Tipo_Documento", "Categoria", "Total"}
        << QList<QStringList>{{"DB", db, "Bebidas", "-1.80"},
                              {"FS", fs, "-", "0.30"},
                              {"FS", fs, "99", "2.18"},
                              {"FS", fs, "Cafetaria", "0.80"},
                              {"FS", fs, "Menus", "12.50"},
                              {"FS", fs, "Peixe", "10.88"},
                              {"FT", ft, "Sobremesas", "2.88"},
                              {"FT", ft, "Vinhos", "16.20"},
                              {"VB", vb, "Bebidas", "2.80"},
                              {"VB", vb, "Carne", "11.00"}};
    // The menu's components (a second BITOQ, COLA and CAFE) are not products sold; the returned cola nets out.
    QTest::newRow("by product") << "4"
        << QStringList{"Referencia", "Descricao_Produto", "Qtd", "Total"}
        << QList<QStringList>{{"AGUA", "Água 0,5L", "1", "1.00"},
                              {"BITOQ", "Bitoque", "1", "11.00"},
                              {"CAFE", "Café", "1", "0.80"},
                              {"COLA", "Refrigerante cola", "0", "0.00"},
                              {"GDOURO", "Douro tinto (garrafa)", "1", "16.20"},
                              {"LIMON", "Limonada", "1", "2.18"},
                              {"MENUD", "Menu do dia", "1", "12.50"},
                              {"PUDIM", "Pudim flan", "1", "2.88"},
                              {"SARDIN", "Sardinhas assadas", "1", "10.88"},
                              {"TAKEAW", "Embalagem take-away", "1", "0.30"}};
    // clang-format on
}

void TestBackofficeReports::reportRows()
{
    QFETCH(QString, id);
    QFETCH(QStringList, columns);
    QFETCH(QList<QStringList>, expected);
    // The rows are compared as one list, so their order and their number both count.
    const QList<RowMap> rows = report(id);
    QList<QStringList> got;
    for (const RowMap &row : rows) {
        QStringList names = columns;
        names.sort();
        // The row keys must equal the sorted column names exactly, so a row with a missing or
        // extra column fails.
        QCOMPARE(row.keys(), names);
        QStringList values;
        for (const QString &column : columns)
            values << row.value(column);
        got << values;
    }
    QCOMPARE(got, expected);
}

void TestBackofficeReports::everyReportAddsUpToTheDocuments_data()
{
    QTest::addColumn<QString>("id");
    for (const char *id : {"1", "2", "3", "4"})
        QTest::newRow(id) << QString::fromLatin1(id);
}

// Adds the signed Valor_Total of the counted documents and checks it against the fixed figure. The
// chosen report's Total column must add up to the same cents. For example, the product totals add
// to 5774.
void TestBackofficeReports::everyReportAddsUpToTheDocuments()
{
    QFETCH(QString, id);
    qint64 documents = 0;
    // Each document is read back with POS.Get version 2.0, which returns Valor_Total.
    for (const auto &[talao, sign] : m_counted)
        documents += sign * cents(answer::first(mob(QStringLiteral("POS.Get"), talao, {}, QStringLiteral("2.0")).body,
                                                QStringLiteral("Valor_Total")));
    QCOMPARE(documents, 1380 + 1330 + 1908 - 180 + 1336);
    qint64 reported = 0;
    for (const RowMap &row : report(id))
        reported += cents(row.value(QStringLiteral("Total")));
    QCOMPARE(reported, documents);
}

void TestBackofficeReports::otherCompanyIsLeftOut()
{
    // Company 02 sees only its own 1.29 counter sale of ARROZ1.
    const QList<RowMap> rows = report(QStringLiteral("1"), QStringLiteral("02"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value(QStringLiteral("Tipo_Documento")), QStringLiteral("VB"));
    QCOMPARE(rows[0].value(QStringLiteral("Quantidade_Documentos")), QStringLiteral("1"));
    QCOMPARE(rows[0].value(QStringLiteral("Total")), QStringLiteral("1.29"));
    const QList<RowMap> products = report(QStringLiteral("4"), QStringLiteral("02"));
    QCOMPARE(products.size(), 1);
    QCOMPARE(products[0].value(QStringLiteral("Referencia")), QStringLiteral("ARROZ1"));
}

// A document left out for its day or its status counts once it is of today and in force again: what kept it out
// was that alone.
void TestBackofficeReports::otherDayAndCancelledAreLeftOut_data()
{
    // Each row gives the column that kept a document out, a value that puts it back in force, and
    // its gross in cents.
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("inForce");
    QTest::addColumn<qint64>("gross");
    // The start of today brings the document moved to yesterday back into the day. Its gross is
    // ESPUM at 22.00.
    QTest::newRow("issued yesterday") << "issued_at" << m_day.toString(Qt::ISODate) + QStringLiteral(" 00:00:00")
                                      << qint64(2200);
    // Status N brings the cancelled PORTO, at 3.50, back into force.
    QTest::newRow("cancelled") << "status"
                               << "N" << qint64(350);
}

void TestBackofficeReports::otherDayAndCancelledAreLeftOut()
{
    QFETCH(QString, column);
    QFETCH(QString, inForce);
    QFETCH(qint64, gross);
    const QString talao = column == QLatin1String("status") ? m_cancelled : m_yesterday;
    // Gives the VB row's document count and total in cents, or (0, 0) when there is no VB row.
    const auto counterSales = [this] {
        for (const RowMap &row : report(QStringLiteral("1")))
            if (row.value(QStringLiteral("Tipo_Documento")) == QLatin1String("VB"))
                return qMakePair(row.value(QStringLiteral("Quantidade_Documentos")).toInt(),
                                 cents(row.value(QStringLiteral("Total"))));
        return qMakePair(0, qint64(0));
    };
    // Before the change, only the first counter sale is counted.
    QCOMPARE(counterSales(), qMakePair(1, qint64(1380)));

    Database &db = m_bo->server().database();
    // Column names come from the fixed rows above.
    const QString read = QStringLiteral("SELECT %1 FROM document WHERE id = ?").arg(column);
    const QString write = QStringLiteral("UPDATE document SET %1 = ? WHERE id = ?").arg(column);
    // The original value is saved so the guard can write it back.
    const QVariant leftOut = db.scalar(read, {talao});
    // The guard restores the value on any return, including a failed comparison, so the next row
    // and later tests again find the document left out.
    const auto restore = qScopeGuard([&] { db.exec(write, {leftOut, talao}); });
    db.exec(write, {inForce, talao});
    // The same document now counts, which shows that this column alone kept it out.
    QCOMPARE(counterSales(), qMakePair(2, 1380 + gross));
}

void TestBackofficeReports::unknownReportIsRefused_data()
{
    QTest::addColumn<QString>("id");
    QTest::newRow("blank") << "";
    QTest::newRow("zero") << "0";
    // Only reports 1 to 4 exist.
    QTest::newRow("past the last") << "5";
    // "01" is refused, so the report number is matched as exact text.
    QTest::newRow("padded") << "01";
    QTest::newRow("a name") << "Vendas";
    QTest::newRow("SQL") << "1 OR 1=1";
}

void TestBackofficeReports::unknownReportIsRefused()
{
    QFETCH(QString, id);
    // Sent with no Empresa field, and with the id escaped, so it reaches the server exactly as
    // written.
    const HttpReply reply =
        m_bo->mob(m_session, m_bo->nextComId(), kReport, QStringLiteral("1.0"), envelope::escape5(id));
    QCOMPARE(reply.status, 500);
    // The refusal comes as HTTP 500 with Status `relatorio_invalido`.
    QCOMPARE(answer::first(reply.body, QStringLiteral("Status")), QStringLiteral("relatorio_invalido"));
}

QTEST_GUILESS_MAIN(TestBackofficeReports)
#include "tst_backoffice_reports.moc"
