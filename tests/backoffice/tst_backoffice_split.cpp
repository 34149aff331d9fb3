// Split bills (a document for part of a table), joined tables and copies of issued documents, over HTTPS.
#include "backoffice_test_client.h"
#include "database.h"
#include "fiscal.h"
#include "fiscal_signer.h"

#include <QFile>
#include <QtTest>

using namespace backoffice;
using namespace backoffice::test;

namespace {

// Drives a running back-office server through its Mob requests and checks three things: a partial
// close issues a signed document for only the picked lines, joining tables moves lines and
// payments onto one ticket, and a copy puts an issued document's lines back on a table at the
// document's prices. The fixture starts one server and signs in once in initTestCase, and every
// request then goes through mob() or compact(). These attach the session and a fresh ComId unless
// a test passes one in to replay a request. Helpers at the top turn decimal strings into whole
// cents and back, so totals are compared as integers rather than doubles. Checks read both the
// answers and the server's database, and each refusal must answer 500 with a status code and leave
// documents, tickets and lines as they were.
qint64 cents(const QString &text)
{
    // Scales to cents and rounds to the nearest one, so "12.35" gives 1235 even if the double is
    // 1234.9999…; an empty or non-numeric string gives 0, and "-1.50" gives -150.
    return qRound64(text.toDouble() * 100);
}

QString money(qint64 value)
{
    // Splits cents into whole units and a two-digit, zero-padded remainder, e.g. 1235 → "12.35"
    // and 5 → "0.05"; used here only to send amounts computed from totals.
    return QStringLiteral("%1.%2").arg(value / 100).arg(value % 100, 2, 10, QLatin1Char('0'));
}

// One picked line as the client writes it.
struct Pick
{
    // Each field is sent verbatim into one Linha element by partialClose, so line numbers and
    // quantity keep the text the server answered or the test chose (for example "1.000").
    QString lineNo, docLineNo, reference, quantity;
};

// "Referencia → Quantidade" of a set of line rows (menu components included).
QMap<QString, QString> quantities(const QList<RowMap> &rows)
{
    // Keyed by reference, so if two rows share a reference the later row's quantity replaces the
    // earlier one.
    QMap<QString, QString> out;
    for (const RowMap &row : rows)
        out.insert(row.value(QStringLiteral("Referencia")), row.value(QStringLiteral("Quantidade")));
    return out;
}

qint64 total(const QList<RowMap> &rows)
{
    qint64 sum = 0;
    // Component rows of a menu are summed too, so the result matches the ticket's total only if
    // the server prices components as part of it; an empty list gives 0.
    for (const RowMap &row : rows)
        sum += cents(row.value(QStringLiteral("Valor_Linha_Total")));
    return sum;
}

const RowMap *rowOf(const QList<RowMap> &rows, const QString &reference)
{
    // Returns the first match, as a pointer into the caller's list, which stays valid only while
    // that list lives unchanged; nullptr when no row has the reference.
    for (const RowMap &row : rows)
        if (row.value(QStringLiteral("Referencia")) == reference)
            return &row;
    return nullptr;
}

} // namespace

// Slots run in declaration order against one shared server, and each test uses its own tables (5,
// 15, 6, 7, 8, 10, 11, 12, 14), so tickets left open by one test do not collide with another's.
class TestBackofficeSplit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void partialCloseIssuesThePickedPart_data();
    void partialCloseIssuesThePickedPart();
    void partialCloseRefusals_data();
    void partialCloseRefusals();
    void joinTablesMovesLinesAndFreesSources();
    void copyPutsADocumentBackOnATable();

private:
    // Sends a request in the full envelope under the stored session; an empty comId takes the next
    // one from the server helper, and passing an explicit comId lets a test send the same request
    // twice.
    HttpReply mob(const QString &action, const QString &version, const QString &query, const Fields &extra = {},
                  const QString &comId = {});
    // Same session and ComId rule as mob(), but wraps the fields with envelope::compact and posts
    // them to the "Mob" endpoint; the join, discount and copy requests go this way.
    HttpReply compact(const QString &action, const Fields &fields, const QString &comId = {});
    // Returns the ticket number (Talao) the insert landed on, or an empty string on any non-200
    // reply, so tests can check that several inserts share one ticket.
    QString insert(int table, const QString &reference, const QString &quantity, const QString &discount = {});
    QList<RowMap> lines(int table);
    QList<RowMap> openTickets(int table);
    HttpReply partialClose(const QString &talao, int table, const QList<Pick> &picks,
                           const QList<QStringList> &payments, const QString &comId,
                           const QString &docType = QStringLiteral("VB"),
                           const QString &paymentType = QStringLiteral("N"),
                           const QString &amount = QStringLiteral("0"));
    bool verifiesAfter(const QString &documentId, const QString &previousHash);
    QVariant documentCount();

    // Created in initTestCase and kept for the whole run; every helper dereferences it, so no slot
    // can run before initTestCase.
    std::unique_ptr<TestBackoffice> m_bo;
    // Session token from the demo sign-in, attached to every request.
    QString m_session;
    // Raw bytes of the server's fiscal public key file, used by verifiesAfter to check document
    // signatures.
    QByteArray m_publicKey;
};

void TestBackofficeSplit::initTestCase()
{
    m_bo = std::make_unique<TestBackoffice>();
    // QVERIFY2 inside initTestCase aborts the whole run when the server does not start, and it
    // shows the server's own error text.
    QVERIFY2(m_bo->started(), qPrintable(m_bo->error()));
    m_session = m_bo->signIn(demo::kUser, demo::kPassword);
    QVERIFY(!m_session.isEmpty());
    QFile key(m_bo->server().fiscalPublicKeyPath());
    QVERIFY(key.open(QIODevice::ReadOnly));
    // The key is read once from the path the server reports, so signature checks use the same key
    // file the running server points to.
    m_publicKey = key.readAll();
}

HttpReply TestBackofficeSplit::mob(const QString &action, const QString &version, const QString &query,
                                   const Fields &extra, const QString &comId)
{
    // A fresh ComId per call keeps ordinary requests from being taken as replays of an earlier
    // one.
    return m_bo->mob(m_session, comId.isEmpty() ? m_bo->nextComId() : comId, action, version, query, extra);
}

HttpReply TestBackofficeSplit::compact(const QString &action, const Fields &fields, const QString &comId)
{
    return m_bo->post(QStringLiteral("Mob"),
                      envelope::compact(m_session, comId.isEmpty() ? m_bo->nextComId() : comId, action, fields));
}

QString TestBackofficeSplit::insert(int table, const QString &reference, const QString &quantity,
                                    const QString &discount)
{
    // Price "0" and Position "00" are sent on every insert; any price the lines later carry comes
    // from the server side, which copyPutsADocumentBackOnATable relies on when it changes article
    // prices.
    const HttpReply reply = mob(QStringLiteral("POS.Insert"), QStringLiteral("1.0"), QString(),
                                {{QStringLiteral("Command"), QStringLiteral("I")},
                                 {QStringLiteral("Reference"), reference},
                                 {QStringLiteral("Quantity"), quantity},
                                 {QStringLiteral("Price"), QStringLiteral("0")},
                                 {QStringLiteral("Discount"), discount.isEmpty() ? QStringLiteral("0") : discount},
                                 {QStringLiteral("Table"), QString::number(table)},
                                 {QStringLiteral("Position"), QStringLiteral("00")}});
    // Only the first Talao in the body is read; status codes other than 200 are folded into the
    // empty result.
    return reply.status == 200 ? answer::first(reply.body, QStringLiteral("Talao")) : QString();
}

QList<RowMap> TestBackofficeSplit::lines(int table)
{
    // The reply status is not checked; whatever rows answer::rows finds in the body are returned,
    // so a refused request reads as a list of rows that the callers' size checks then catch.
    return answer::rows(mob(QStringLiteral("POS.Lines"), QStringLiteral("1.0"), QString(),
                            {{QStringLiteral("Table"), QString::number(table)}})
                            .body);
}

QList<RowMap> TestBackofficeSplit::openTickets(int table)
{
    // Version 0.1 with the table number prefixed by a minus sign as the query, e.g. table 6 →
    // "-6", lists that table's open tickets, one row each.
    return answer::rows(mob(QStringLiteral("POS.Get"), QStringLiteral("0.1"), QStringLiteral("-%1").arg(table)).body);
}

HttpReply TestBackofficeSplit::partialClose(const QString &talao, int table, const QList<Pick> &picks,
                                            const QList<QStringList> &payments, const QString &comId,
                                            const QString &docType, const QString &paymentType, const QString &amount)
{
    // linhas and pagamentos hold XML fragments that go into the Linhas and Pagamentos fields as
    // plain text.
    QString linhas, pagamentos;
    // One Linha per pick, in pick order, with all four values filled in one arg() pass; e.g.
    // {"3","3","CAFE","1.000"} gives <Numero_Linha>3</Numero_Linha>…<Quantity>1.000</Quantity>.
    for (const Pick &pick : picks)
        linhas += QStringLiteral("<Linha><Numero_Linha>%1</Numero_Linha><Numero_Linha_Documento>%2"
                                 "</Numero_Linha_Documento><Reference>%3</Reference><Quantity>%4</Quantity></Linha>")
                      .arg(pick.lineNo, pick.docLineNo, pick.reference, pick.quantity);
    // Each payment must have at least two entries, type then amount, since at(0) and at(1) are
    // read unchecked; an empty list sends an empty Pagamentos field.
    for (const QStringList &payment : payments)
        pagamentos += QStringLiteral("<Pagamento><Payment_Type>%1</Payment_Type><Amount>%2</Amount></Pagamento>")
                          .arg(payment.at(0), payment.at(1));
    // Series is always "A", and the customer fields (Contribuinte, Nome, Telefone, Email) are sent
    // empty, which is what makes the FT refusal case fail on the missing tax number.
    const Fields fields{{QStringLiteral("Table"), QString::number(table)},
                        {QStringLiteral("Talao"), talao},
                        {QStringLiteral("Doc_Type"), docType},
                        {QStringLiteral("Serie"), QStringLiteral("A")},
                        {QStringLiteral("Payment_Type"), paymentType},
                        {QStringLiteral("Amount"), amount},
                        {QStringLiteral("Contribuinte"), QString()},
                        {QStringLiteral("Nome"), QString()},
                        {QStringLiteral("Telefone"), QString()},
                        {QStringLiteral("Email"), QString()},
                        {QStringLiteral("Linhas"), linhas},
                        {QStringLiteral("Pagamentos"), pagamentos}};
    // The ticket goes both in the Talao field and as the request's query; comId is passed through
    // so the main test can replay the exact request.
    return mob(QStringLiteral("POS.PartialClose"), QStringLiteral("1.0"), talao, fields, comId);
}

// The document's signature chains on the given previous signature (and its hash characters are the answer's).
bool TestBackofficeSplit::verifiesAfter(const QString &documentId, const QString &previousHash)
{
    // Version 2.0 with a ticket or document id returns the issued document's header and line rows.
    const HttpReply document = mob(QStringLiteral("POS.Get"), QStringLiteral("2.0"), documentId);
    // The document date is parsed back with seconds precision; if it does not parse, QDateTime is
    // invalid and the rebuilt message will not be the one that was signed.
    const QDateTime when = QDateTime::fromString(answer::first(document.body, QStringLiteral("Data_Documento")),
                                                 QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The same timestamp is passed for both date arguments, and the total goes in as cents, so
    // Valor_Total must come back with the exact cents that were signed.
    const QString message =
        hashMessage(when, when, answer::first(document.body, QStringLiteral("uNike")),
                    cents(answer::first(document.body, QStringLiteral("Valor_Total"))), previousHash);
    // The full signature comes from the database, because the answer only exposes the characters
    // that hashCharacters() picks out of it.
    const QString signature = m_bo->server()
                                  .database()
                                  .scalar(QStringLiteral("SELECT hash FROM document WHERE id = ?"), {documentId})
                                  .toString();
    // Both conditions must hold: the signature verifies over the message chained on previousHash,
    // and the Hash shown in the answer is derived from that same stored signature.
    return FiscalSigner::verify(m_publicKey, message, signature) &&
           answer::first(document.body, QStringLiteral("Hash")) == hashCharacters(signature);
}

QVariant TestBackofficeSplit::documentCount()
{
    // Counts every document row, so comparing before and after a request shows whether anything
    // was issued regardless of type or series.
    return m_bo->server().database().scalar(QStringLiteral("SELECT COUNT(*) FROM document"));
}

void TestBackofficeSplit::partialCloseIssuesThePickedPart_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<QString>("discountAmount"); // a discount spread over the ticket before the split
    // Tables 5 and 15 keep the two rows apart, so the second row starts on a free table even
    // though the first leaves a closed ticket behind.
    QTest::newRow("list prices") << 5 << QString();
    // A 1.00 amount discount applied to the whole ticket before splitting, so the picked lines
    // carry a share of it and the exact-total check below is skipped.
    QTest::newRow("spread discount") << 15 << QStringLiteral("1.00");
}

// A menu of three (one picked), a drink (all picked) and two waters (left): the document holds exactly the picked
// part, the rest stays open at the table under another ticket, and closing it completes the original total.
void TestBackofficeSplit::partialCloseIssuesThePickedPart()
{
    QFETCH(int, table);
    QFETCH(QString, discountAmount);
    // MENUC quantity 3 adds the menu line plus three component lines, and COLA and AGUA must land
    // on the same Talao as the first insert.
    const QString talao = insert(table, QStringLiteral("MENUC"), QStringLiteral("3"));
    QVERIFY(!talao.isEmpty());
    QCOMPARE(insert(table, QStringLiteral("COLA"), QStringLiteral("1")), talao);
    QCOMPARE(insert(table, QStringLiteral("AGUA"), QStringLiteral("2")), talao);
    // Discount rate 0.00000 with an Amount tells the server to spread a fixed sum; Doc_Type, Serie
    // and Number are empty because the target is the open ticket named in Query.
    if (!discountAmount.isEmpty())
        QCOMPARE(compact(QStringLiteral("POS.Discount"), {{QStringLiteral("Query"), talao},
                                                          {QStringLiteral("Table"), QString::number(table)},
                                                          {QStringLiteral("Doc_Type"), QString()},
                                                          {QStringLiteral("Serie"), QString()},
                                                          {QStringLiteral("Number"), QString()},
                                                          {QStringLiteral("Discount"), QStringLiteral("0.00000")},
                                                          {QStringLiteral("Amount"), discountAmount}})
                     .status,
                 200);
    const QList<RowMap> before = lines(table);
    QCOMPARE(before.size(), 6); // the menu's three components included
    // Captured after any discount, so the later sums compare against the ticket as it stood just
    // before the split.
    const qint64 originalTotal = total(before);
    // The rows are copied before the helper's pointers into `before` could be used, so the values
    // stay valid even once the list changes.
    const RowMap menu = *rowOf(before, QStringLiteral("MENUC"));
    const RowMap cola = *rowOf(before, QStringLiteral("COLA"));
    const qint64 menuTotal = cents(menu.value(QStringLiteral("Valor_Linha_Total")));
    const qint64 colaTotal = cents(cola.value(QStringLiteral("Valor_Linha_Total")));
    Database &db = m_bo->server().database();
    // The series' last hash must be read before the partial close, because issuing a VB/A document
    // in company 01 moves it forward and the new document must chain on this value.
    const QString previousHash =
        db.scalar(QStringLiteral("SELECT last_hash FROM doc_series WHERE company_code = '01' AND doc_type = 'VB' AND "
                                 "series = 'A'"))
            .toString();
    const QVariant documentsBefore = documentCount();

    // One of the three menus and the single cola, both sent with the line numbers the server
    // reported; AGUA is not picked, so it must stay open.
    const QList<Pick> picks{
        {menu.value(QStringLiteral("Numero_Linha")), menu.value(QStringLiteral("Numero_Linha_Documento")),
         QStringLiteral("MENUC"), QStringLiteral("1.000")},
        {cola.value(QStringLiteral("Numero_Linha")), cola.value(QStringLiteral("Numero_Linha_Documento")),
         QStringLiteral("COLA"), QStringLiteral("1.000")}};
    // 5.00 by type V plus 20.00 by type N is 25.00 in total, which is more than the picked part,
    // so the change check below expects 2500 minus the issued total.
    const QList<QStringList> payments{{QStringLiteral("V"), QStringLiteral("5.00")},
                                      {QStringLiteral("N"), QStringLiteral("20.00")}};
    // Kept in a variable so the same ComId can be sent again below and must return this exact
    // reply.
    const QString comId = m_bo->nextComId();
    const HttpReply reply = partialClose(talao, table, picks, payments, comId);
    QCOMPARE(reply.status, 200);
    QCOMPARE(answer::first(reply.body, QStringLiteral("Status")), QStringLiteral("OK"));
    QCOMPARE(answer::first(reply.body, QStringLiteral("ComId")), comId);
    const QString issued = answer::first(reply.body, QStringLiteral("Talao_Emitido"));
    const QString rest = answer::first(reply.body, QStringLiteral("Talao_Restante"));
    // Two positive, different ticket numbers: one for the issued part and one for what stays open.
    QVERIFY(issued.toLongLong() > 0);
    QVERIFY(rest.toLongLong() > 0);
    QVERIFY(rest != issued);
    // Exactly one new document, so the split issues nothing for the part left open.
    QCOMPARE(documentCount().toInt(), documentsBefore.toInt() + 1);

    // The document: one menu with its components, the drink; a third of the menu's total.
    const HttpReply document = mob(QStringLiteral("POS.Get"), QStringLiteral("2.0"), issued);
    QCOMPARE(document.status, 200);
    QCOMPARE(answer::first(document.body, QStringLiteral("Tipo_Documento")), QStringLiteral("VB"));
    QCOMPARE(answer::first(document.body, QStringLiteral("Mesa")), QString::number(table));
    const QList<RowMap> documentLines = answer::rows(document.body);
    const QMap<QString, QString> expectedIssued{{QStringLiteral("MENUC"), QStringLiteral("1")},
                                                {QStringLiteral("BIFANA"), QStringLiteral("1")},
                                                {QStringLiteral("SUMOMA"), QStringLiteral("1")},
                                                {QStringLiteral("GELADO"), QStringLiteral("1")},
                                                {QStringLiteral("COLA"), QStringLiteral("1")}};
    // Five rows: the menu, its three components and the cola; the quantities come back as "1", not
    // the "1.000" that was sent.
    QCOMPARE(documentLines.size(), expectedIssued.size());
    QCOMPARE(quantities(documentLines), expectedIssued);
    const qint64 issuedTotal = cents(answer::first(document.body, QStringLiteral("Valor_Total")));
    // The line totals must add up to the header total with no remainder.
    QCOMPARE(total(documentLines), issuedTotal);
    QCOMPARE(cents(rowOf(documentLines, QStringLiteral("COLA"))->value(QStringLiteral("Valor_Linha_Total"))),
             colaTotal);
    const qint64 issuedMenu =
        cents(rowOf(documentLines, QStringLiteral("MENUC"))->value(QStringLiteral("Valor_Linha_Total")));
    // A third of the menu is allowed up to 3 cents off after multiplying back by 3, to absorb
    // rounding; e.g. if the menu's line totalled 2401 cents, an issued 800 gives 2400, off by 1.
    QVERIFY2(qAbs(issuedMenu * 3 - menuTotal) <= 3,
             qPrintable(QStringLiteral("%1 of %2").arg(issuedMenu).arg(menuTotal)));
    // Without a discount the issued total is fixed at 800 + 180 cents; with the spread discount
    // only the relations around it are checked.
    if (discountAmount.isEmpty())
        QCOMPARE(issuedTotal, qint64(800 + 180));
    // VAT by rate: the menu's and the drink's rates only, adding up to the total.
    const QList<RowMap> vat = answer::rows(mob(QStringLiteral("Pos.IVA"), QStringLiteral("1.0"), issued).body);
    QStringList rates;
    qint64 vatSum = 0;
    for (const RowMap &row : vat) {
        rates << row.value(QStringLiteral("Taxa"));
        // Each rate row contributes its base (Incidencia) plus its tax (Valor), so the sum over
        // rows must equal the issued total in cents.
        vatSum += cents(row.value(QStringLiteral("Incidencia"))) + cents(row.value(QStringLiteral("Valor")));
    }
    // Sorted so the check does not depend on the order the server lists the rates in.
    rates.sort();
    QCOMPARE(rates, QStringList({QStringLiteral("13"), QStringLiteral("23")}));
    QCOMPARE(vatSum, issuedTotal);
    // Paid in two parts, the change from the cash.
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM document_payment WHERE document_id = ?"), {issued}).toInt(),
             2);
    // The change is the 2500 cents paid minus the issued total, e.g. 2500 − 980 = 1520 for the
    // list-price row.
    QCOMPARE(db.scalar(QStringLiteral("SELECT change_cents FROM document WHERE id = ?"), {issued}).toLongLong(),
             2500 - issuedTotal);
    // Proves the partial document took its place in the signature chain right after the series
    // hash captured before the close.
    QVERIFY(verifiesAfter(issued, previousHash));

    // The rest is open at the same table under the other ticket.
    const QList<RowMap> open = openTickets(table);
    QCOMPARE(open.size(), 1);
    QCOMPARE(open.first().value(QStringLiteral("Talao")), rest);
    const QList<RowMap> after = lines(table);
    // COLA is gone because its only unit was picked, the menu and each component drop from 3 to 2,
    // and AGUA is untouched.
    QCOMPARE(quantities(after), (QMap<QString, QString>{{QStringLiteral("MENUC"), QStringLiteral("2")},
                                                        {QStringLiteral("BIFANA"), QStringLiteral("2")},
                                                        {QStringLiteral("SUMOMA"), QStringLiteral("2")},
                                                        {QStringLiteral("GELADO"), QStringLiteral("2")},
                                                        {QStringLiteral("AGUA"), QStringLiteral("2")}}));
    // The remaining lines moved to the new ticket, which is why their Talao is `rest` and not the
    // original one.
    QCOMPARE(after.first().value(QStringLiteral("Talao")), rest);
    QCOMPARE(total(after), originalTotal - issuedTotal);
    // The open-ticket listing's Total must match the remaining lines, i.e. the original total
    // minus the issued part, in cents.
    QCOMPARE(cents(open.first().value(QStringLiteral("Total"))), originalTotal - issuedTotal);

    // Sent again with the same ComId: the same answer, nothing issued; another request under it is refused.
    const HttpReply replay = partialClose(talao, table, picks, payments, comId);
    QCOMPARE(replay.status, 200);
    // A replay under the same ComId returns the stored reply byte for byte and issues no second
    // document; the checks right after confirm that the count and lines did not change.
    QCOMPARE(replay.body, reply.body);
    QCOMPARE(documentCount().toInt(), documentsBefore.toInt() + 1);
    QCOMPARE(total(lines(table)), originalTotal - issuedTotal);
    // Dropping the last pick (the cola) makes a different request under a used ComId, which must
    // be refused with comid_reutilizado rather than replayed.
    QList<Pick> other = picks;
    other.removeLast();
    const HttpReply reused = partialClose(talao, table, other, payments, comId);
    QCOMPARE(answer::first(reused.body, QStringLiteral("Status")), QStringLiteral("comid_reutilizado"));

    // The rest closes normally: the next number of the series, chained on the partial document, and both
    // documents together make the original ticket.
    mob(QStringLiteral("POS.Payment.Add"), QStringLiteral("1.0"), rest,
        {{QStringLiteral("Talao"), rest},
         {QStringLiteral("Payment_Type"), QStringLiteral("N")},
         {QStringLiteral("Amount"), money(originalTotal - issuedTotal)},
         {QStringLiteral("Method"), QStringLiteral("Dinheiro")}});
    // The remaining part is paid in cash for exactly its total, via money(), before closing, so
    // the close needs no further amount.
    const HttpReply closed = mob(QStringLiteral("POS.Close"), QStringLiteral("1.0"), rest,
                                 {{QStringLiteral("Doc_Type"), QStringLiteral("VB")},
                                  {QStringLiteral("Serie"), QStringLiteral("A")},
                                  {QStringLiteral("Payment_Type"), QStringLiteral("N")},
                                  {QStringLiteral("Amount"), QStringLiteral("0")},
                                  {QStringLiteral("Contribuinte"), QString()},
                                  {QStringLiteral("Nome"), QString()},
                                  {QStringLiteral("Telefone"), QString()},
                                  {QStringLiteral("Email"), QString()}});
    QCOMPARE(closed.status, 200);
    QCOMPARE(answer::first(closed.body, QStringLiteral("Talao")), rest);
    const HttpReply second = mob(QStringLiteral("POS.Get"), QStringLiteral("2.0"), rest);
    // The two documents together must reproduce the original ticket's total to the cent.
    QCOMPARE(cents(answer::first(second.body, QStringLiteral("Valor_Total"))) + issuedTotal, originalTotal);
    // The close takes the next number in series VB/A, one after the partial document's.
    QCOMPARE(answer::first(second.body, QStringLiteral("Numero_Documento")).toInt(),
             answer::first(document.body, QStringLiteral("Numero_Documento")).toInt() + 1);
    // The second document's chain anchor is the partial document's own stored hash, read from the
    // database after the split.
    QVERIFY(
        verifiesAfter(rest, db.scalar(QStringLiteral("SELECT hash FROM document WHERE id = ?"), {issued}).toString()));
    // Once both parts are issued, nothing is left open on the table.
    QVERIFY(openTickets(table).isEmpty());
}

void TestBackofficeSplit::partialCloseRefusals_data()
{
    // Picks: "REF:QTY" picks the line of that reference, "REF>OTHER:QTY" sends another reference with it,
    // "#N:QTY" names document line N.
    QTest::addColumn<QString>("picks");
    QTest::addColumn<QString>("docType");
    QTest::addColumn<QString>("paymentType");
    // A non-empty value becomes one Pagamento of the row's payment type; the request's own Amount
    // is always "0".
    QTest::addColumn<QString>("paid"); // one part of this amount; empty: no parts, the request's amount is 0
    QTest::addColumn<int>("table");
    // The Status value each refused request must answer with.
    QTest::addColumn<QString>("code");
    // clang-format off
    QTest::newRow("line not on the ticket") << "#99:1.000" << "VB" << "N" << "50.00" << 6 << "linha_inexistente";
    QTest::newRow("another line's reference") << "CAFE>AGUA:1.000" << "VB" << "N" << "50.00" << 6 << "linha_inexistente";
    QTest::newRow("a menu component") << "BIFANA:1.000" << "VB" << "N" << "50.00" << 6 << "linha_inexistente";
    QTest::newRow("more than the line has") << "CAFE:4.000" << "VB" << "N" << "50.00" << 6 << "quantidade_excessiva";
    QTest::newRow("the same line twice, too much") << "CAFE:2.000;CAFE:2.000" << "VB" << "N" << "50.00" << 6 << "quantidade_excessiva";
    QTest::newRow("zero") << "CAFE:0.000" << "VB" << "N" << "50.00" << 6 << "quantidade_invalida";
    QTest::newRow("negative") << "CAFE:-1.000" << "VB" << "N" << "50.00" << 6 << "quantidade_invalida";
    QTest::newRow("no lines") << "" << "VB" << "N" << "50.00" << 6 << "linhas_obrigatorias";
    // Every top-level line at its full quantity (CAFE 3, AGUA 1, MENUC 1) would close the whole
    // ticket, which a partial close refuses.
    QTest::newRow("the whole ticket") << "CAFE:3.000;AGUA:1.000;MENUC:1.000" << "VB" << "N" << "50.00" << 6 << "fecho_total";
    QTest::newRow("payment short") << "CAFE:2.000" << "VB" << "N" << "1.50" << 6 << "pagamento_insuficiente";
    QTest::newRow("no payment") << "CAFE:1.000" << "VB" << "N" << "" << 6 << "pagamento_insuficiente";
    QTest::newRow("unknown payment type") << "CAFE:1.000" << "VB" << "ZZ" << "50.00" << 6 << "tipo_pagamento_invalido";
    QTest::newRow("invoice without tax number") << "CAFE:1.000" << "FT" << "N" << "50.00" << 6 << "erro_talao_contribuinte_obrigatorio";
    // Payment type CC with no payment parts must be refused as fecho_parcial_invalido.
    QTest::newRow("table view of a part") << "CAFE:1.000" << "VB" << "CC" << "" << 6 << "fecho_parcial_invalido";
    QTest::newRow("ticket of another table") << "CAFE:1.000" << "VB" << "N" << "50.00" << 7 << "talao_outra_posicao";
    // clang-format on
}

void TestBackofficeSplit::partialCloseRefusals()
{
    QFETCH(QString, picks);
    QFETCH(QString, docType);
    QFETCH(QString, paymentType);
    QFETCH(QString, paid);
    QFETCH(int, table);
    QFETCH(QString, code);
    // Every data row works on the same ticket at table 6; it is seeded only when the table has no
    // open ticket, which relies on each earlier row leaving it unchanged.
    const int home = 6;
    if (openTickets(home).isEmpty()) {
        // Three coffees, one water and one menu give six rows once the menu's three components are
        // counted.
        QVERIFY(!insert(home, QStringLiteral("CAFE"), QStringLiteral("3")).isEmpty());
        insert(home, QStringLiteral("AGUA"), QStringLiteral("1"));
        insert(home, QStringLiteral("MENUC"), QStringLiteral("1"));
    }
    const QString talao = openTickets(home).first().value(QStringLiteral("Talao"));
    const QList<RowMap> before = lines(home);
    QCOMPARE(before.size(), 6);
    const QVariant documentsBefore = documentCount();

    QList<Pick> list;
    // Entries are split on ';' and empty ones skipped, so the "no lines" row yields an empty list
    // and an empty Linhas field.
    for (const QString &entry : picks.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString key = entry.section(QLatin1Char(':'), 0, 0);
        // Everything after the first ':' is the quantity, so negative values such as "-1.000" pass
        // through unchanged.
        const QString quantity = entry.section(QLatin1Char(':'), 1);
        // "#N" uses N for both line numbers, with CAFE as the reference, to name a line the ticket
        // does not have.
        if (key.startsWith(QLatin1Char('#'))) {
            list.append({key.mid(1), key.mid(1), QStringLiteral("CAFE"), quantity});
            continue;
        }
        // The part before '>' picks which existing row supplies the line numbers; a component such
        // as BIFANA is found too, since component rows are in `before`.
        const RowMap *row = rowOf(before, key.section(QLatin1Char('>'), 0, 0));
        // Stops the row before the pointer is dereferenced when the test data names a reference
        // not on the ticket.
        QVERIFY(row);
        // With "REF>OTHER" the line numbers are REF's but the reference sent is OTHER, so the line
        // and the reference no longer agree.
        list.append({row->value(QStringLiteral("Numero_Linha")), row->value(QStringLiteral("Numero_Linha_Documento")),
                     key.contains(QLatin1Char('>')) ? key.section(QLatin1Char('>'), 1) : key, quantity});
    }
    QList<QStringList> payments;
    if (!paid.isEmpty())
        payments.append({paymentType, paid});
    // A fresh ComId per row keeps a refusal from being answered as a replay of an earlier row.
    const HttpReply reply =
        partialClose(talao, table, list, payments, m_bo->nextComId(), docType, paymentType, QStringLiteral("0"));
    QCOMPARE(reply.status, 500);
    QCOMPARE(answer::first(reply.body, QStringLiteral("Status")), code);
    // Nothing issued, nothing moved: the same ticket with the same lines.
    QCOMPARE(documentCount(), documentsBefore);
    QCOMPARE(openTickets(home).size(), 1);
    QCOMPARE(openTickets(home).first().value(QStringLiteral("Talao")), talao);
    // Whole-row equality, so any change in quantity, value or ticket number on any line fails the
    // row.
    QVERIFY(lines(home) == before);
}

void TestBackofficeSplit::joinTablesMovesLinesAndFreesSources()
{
    // Table 7 gets two coffees and a water, table 8 one menu (four rows), and table 10's cola
    // ticket is the join's destination.
    const QString first = insert(7, QStringLiteral("CAFE"), QStringLiteral("2"));
    insert(7, QStringLiteral("AGUA"), QStringLiteral("1"));
    const QString second = insert(8, QStringLiteral("MENUC"), QStringLiteral("1"));
    const QString destination = insert(10, QStringLiteral("COLA"), QStringLiteral("1"));
    QVERIFY(!first.isEmpty() && !second.isEmpty() && !destination.isEmpty());
    // Summed before the join, so the destination must end up with exactly the three tables'
    // combined line totals.
    const qint64 expectedTotal = total(lines(7)) + total(lines(8)) + total(lines(10));
    // A 3.00 payment on the source ticket at table 8, used below to check that payments move with
    // the lines.
    mob(QStringLiteral("POS.Payment.Add"), QStringLiteral("1.0"), second,
        {{QStringLiteral("Talao"), second},
         {QStringLiteral("Payment_Type"), QStringLiteral("V")},
         {QStringLiteral("Amount"), QStringLiteral("3.00")},
         {QStringLiteral("Method"), QStringLiteral("Visa")}});

    // Sources are sent as one comma-separated list of ticket numbers.
    const Fields join{{QStringLiteral("DestinationTicket"), destination},
                      {QStringLiteral("SourceTickets"), first + QLatin1Char(',') + second}};
    const QString comId = m_bo->nextComId();
    const HttpReply reply = compact(QStringLiteral("POS.JoinTables"), join, comId);
    QCOMPARE(reply.status, 200);
    QCOMPARE(answer::first(reply.body, QStringLiteral("OK")), QStringLiteral("Ok"));
    QCOMPARE(answer::first(reply.body, QStringLiteral("Talao_Destino")), destination);
    const QList<RowMap> joined = lines(10);
    QCOMPARE(joined.size(), 7); // cola, coffee, water, the menu and its three components
    // The destination's own line stays first, and the moved lines follow it.
    QCOMPARE(joined.first().value(QStringLiteral("Referencia")), QStringLiteral("COLA"));
    QCOMPARE(total(joined), expectedTotal);
    // The two coffees arrive as one line of quantity 2, not as separate units.
    QCOMPARE(quantities(joined).value(QStringLiteral("CAFE")), QStringLiteral("2"));
    // The menu's components stay with it.
    QCOMPARE(rowOf(joined, QStringLiteral("BIFANA"))->value(QStringLiteral("Numero_Linha")),
             rowOf(joined, QStringLiteral("MENUC"))->value(QStringLiteral("Numero_Linha")));
    QVERIFY(openTickets(7).isEmpty());
    QVERIFY(openTickets(8).isEmpty());
    // The 300 cents paid on the table 8 ticket must now be recorded against the destination
    // ticket.
    QCOMPARE(
        m_bo->server()
            .database()
            .scalar(QStringLiteral("SELECT SUM(amount_cents) FROM ticket_payment WHERE ticket_id = ?"), {destination})
            .toLongLong(),
        qint64(300));
    // Freed tables take new orders.
    QVERIFY(!insert(7, QStringLiteral("CAFE"), QStringLiteral("1")).isEmpty());

    // Replayed, not applied again.
    const HttpReply replay = compact(QStringLiteral("POS.JoinTables"), join, comId);
    // Replaying the same ComId returns the first reply, and the destination still has seven lines,
    // not fourteen.
    QCOMPARE(replay.body, reply.body);
    QCOMPARE(lines(10).size(), 7);

    // Refusals leave every ticket as it was, the valid sources of a refused join included.
    const QString fresh = openTickets(7).first().value(QStringLiteral("Talao"));
    const struct
    {
        QString destination, sources, code;
    } refusals[] = {
        {destination, fresh + QStringLiteral(",999999"), QStringLiteral("talao_inexistente")},
        {destination, first, QStringLiteral("talao_inexistente")}, // cancelled by the join
        {destination, destination, QStringLiteral("talao_origem_igual_destino")},
        {destination, QString(), QStringLiteral("taloes_origem_obrigatorios")},
        {QStringLiteral("999999"), fresh, QStringLiteral("talao_inexistente")},
        {destination, QStringLiteral("mesa"), QStringLiteral("talao_invalido")},
    };
    // Each refusal goes out under a new ComId, then both tables are recounted: seven lines at 10,
    // and the single coffee at 7.
    for (const auto &refusal : refusals) {
        const HttpReply refused =
            compact(QStringLiteral("POS.JoinTables"), {{QStringLiteral("DestinationTicket"), refusal.destination},
                                                       {QStringLiteral("SourceTickets"), refusal.sources}});
        QCOMPARE(refused.status, 500);
        QCOMPARE(answer::first(refused.body, QStringLiteral("Status")), refusal.code);
        QCOMPARE(lines(10).size(), 7);
        QCOMPARE(lines(7).size(), 1);
    }
}

// A document goes back on a free table (a new ticket) and onto a table with an open ticket, at the document's
// prices even after the catalogue changed.
void TestBackofficeSplit::copyPutsADocumentBackOnATable()
{
    // Two FRANCE with discount "10" and one menu make a sale of five lines, paid in cash and
    // closed below as a VB/A document.
    const QString sale = insert(11, QStringLiteral("FRANCE"), QStringLiteral("2"), QStringLiteral("10"));
    insert(11, QStringLiteral("MENUC"), QStringLiteral("1"));
    const qint64 saleTotal = total(lines(11));
    mob(QStringLiteral("POS.Payment.Add"), QStringLiteral("1.0"), sale,
        {{QStringLiteral("Talao"), sale},
         {QStringLiteral("Payment_Type"), QStringLiteral("N")},
         {QStringLiteral("Amount"), money(saleTotal)},
         {QStringLiteral("Method"), QStringLiteral("Dinheiro")}});
    QCOMPARE(mob(QStringLiteral("POS.Close"), QStringLiteral("1.0"), sale,
                 {{QStringLiteral("Doc_Type"), QStringLiteral("VB")},
                  {QStringLiteral("Serie"), QStringLiteral("A")},
                  {QStringLiteral("Payment_Type"), QStringLiteral("N")},
                  {QStringLiteral("Amount"), QStringLiteral("0")},
                  {QStringLiteral("Contribuinte"), QString()},
                  {QStringLiteral("Nome"), QString()},
                  {QStringLiteral("Telefone"), QString()},
                  {QStringLiteral("Email"), QString()}})
                 .status,
             200);
    // Looked up by the closed sale's ticket number; the document's lines are the reference the
    // copies must match.
    const HttpReply document = mob(QStringLiteral("POS.Get"), QStringLiteral("2.0"), sale);
    const QString number = answer::first(document.body, QStringLiteral("Numero_Documento"));
    const QList<RowMap> documentLines = answer::rows(document.body);
    QCOMPARE(documentLines.size(), 5);
    // Raising both articles' prices by 150 cents after the sale means a copy that took current
    // catalogue prices would fail the Valor comparisons.
    m_bo->server().database().exec(
        QStringLiteral("UPDATE article SET price_cents = price_cents + 150 WHERE company_code = '01' AND "
                       "reference IN ('FRANCE', 'MENUC')"));

    // Query "0" asks for a new ticket on the given table, while an open ticket number appends to
    // that ticket; the discount and amount are sent as zero.
    const auto copy = [&](const QString &query, int table, const QString &docType, const QString &docNumber,
                          const QString &comId) {
        return compact(QStringLiteral("POS.Copy"),
                       {{QStringLiteral("Query"), query},
                        {QStringLiteral("Table"), QString::number(table)},
                        {QStringLiteral("Doc_Type"), docType},
                        {QStringLiteral("Serie"), QStringLiteral("A")},
                        {QStringLiteral("Number"), docNumber},
                        {QStringLiteral("Discount"), QStringLiteral("0.00000")},
                        {QStringLiteral("Amount"), QStringLiteral("0.00")}},
                       comId);
    };
    // Compares line by line at the same index, so the copy must keep the document's line order as
    // well as its quantities and prices.
    const auto sameLines = [&documentLines](const QList<RowMap> &copied) {
        // A failing QCOMPARE only returns from this lambda, so after each call the test checks
        // QTest::currentTestFailed() and stops itself.
        QCOMPARE(copied.size(), documentLines.size());
        for (qsizetype i = 0; i < copied.size(); ++i)
            for (const char *field : {"Referencia", "Quantidade", "Valor", "Valor_Linha_Total"})
                QCOMPARE(copied[i].value(QLatin1String(field)), documentLines[i].value(QLatin1String(field)));
    };

    // Onto a free table: a new ticket there.
    const QString comId = m_bo->nextComId();
    // Table 12 has no open ticket, so the copy must open a new one there.
    const HttpReply reply = copy(QStringLiteral("0"), 12, QStringLiteral("VB"), number, comId);
    QCOMPARE(reply.status, 200);
    QCOMPARE(answer::first(reply.body, QStringLiteral("Status")), QStringLiteral("OK"));
    QCOMPARE(answer::first(reply.body, QStringLiteral("ComId")), comId);
    const QString talao = answer::first(reply.body, QStringLiteral("Talao"));
    QVERIFY(talao.toLongLong() > 0);
    QVERIFY(talao != sale);
    // The new ticket is the one open on table 12, and it holds the document's lines unchanged.
    QCOMPARE(openTickets(12).first().value(QStringLiteral("Talao")), talao);
    sameLines(lines(12));
    if (QTest::currentTestFailed())
        return;
    // Because the lines keep the document's prices, their total equals the original sale's despite
    // the price rise.
    QCOMPARE(total(lines(12)), saleTotal);
    // Replayed, not copied twice.
    QCOMPARE(copy(QStringLiteral("0"), 12, QStringLiteral("VB"), number, comId).body, reply.body);
    QCOMPARE(lines(12).size(), documentLines.size());

    // Onto a table with an open ticket: after its own lines.
    const QString open = insert(14, QStringLiteral("COLA"), QStringLiteral("1"));
    // An empty comId here, so the copy takes a fresh one.
    const HttpReply added = copy(open, 14, QStringLiteral("VB"), number, {});
    QCOMPARE(added.status, 200);
    QCOMPARE(answer::first(added.body, QStringLiteral("Talao")), open);
    QList<RowMap> onOpen = lines(14);
    // takeFirst removes the table's own cola, so what remains must be exactly the copied document.
    QCOMPARE(onOpen.takeFirst().value(QStringLiteral("Referencia")), QStringLiteral("COLA"));
    sameLines(onOpen);
    if (QTest::currentTestFailed())
        return;

    // Refused: an unknown document, a ticket of another table; nothing is added.
    const struct
    {
        QString query;
        QString docType, number, code;
    } refusals[] = {
        {QStringLiteral("0"), QStringLiteral("VB"), QString::number(number.toInt() + 100),
         QStringLiteral("documento_inexistente")},
        {QStringLiteral("0"), QStringLiteral("XX"), number, QStringLiteral("documento_inexistente")},
        {talao, QStringLiteral("VB"), number, QStringLiteral("talao_outra_posicao")},
    };
    for (const auto &refusal : refusals) {
        // Every refusal targets table 14, so afterwards the table must still hold the cola plus
        // one copy.
        const HttpReply refused = copy(refusal.query, 14, refusal.docType, refusal.number, {});
        QCOMPARE(refused.status, 500);
        QCOMPARE(answer::first(refused.body, QStringLiteral("Status")), refusal.code);
        QCOMPARE(lines(14).size(), documentLines.size() + 1);
    }
}

// QTEST_MAIN generates main() and runs the private slots in declaration order; the .moc include is
// needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestBackofficeSplit)
#include "tst_backoffice_split.moc"
