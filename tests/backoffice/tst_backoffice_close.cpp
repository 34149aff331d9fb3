// Closing tickets over HTTPS: documents with their Portuguese fiscal identity, credit notes,
// table views, discounts, replayed requests, company isolation and injected faults.
#include "backoffice_test_client.h"
#include "database.h"
#include "fiscal.h"
#include "fiscal_signer.h"

#include <QFile>
#include <QScopeGuard>
#include <QtTest>

using namespace backoffice;
using namespace backoffice::test;

namespace {

// Turns a decimal amount text into cents, rounding to the nearest cent, so 13.8 gives 1380 even
// though the double is slightly off. Text that is not a number gives 0.
qint64 cents(const QString &text)
{
    return qRound64(text.toDouble() * 100);
}

// Splits a QR payload of key:value pairs joined by * into a map, so A:123*B:9 gives A to 123 and B
// to 9. Each pair is cut at its first colon, so values may hold colons. A pair with no colon is
// stored whole as both key and value, because left(-1) and mid(0) both return the whole text.
QMap<QString, QString> qrFields(const QString &payload)
{
    QMap<QString, QString> out;
    for (const QString &pair : payload.split(QLatin1Char('*'))) {
        const qsizetype colon = pair.indexOf(QLatin1Char(':'));
        out.insert(pair.left(colon), pair.mid(colon + 1));
    }
    return out;
}

// The defaults (VB, series A, payment type N) describe a quick close paid with one cash part for
// the whole total.
struct CloseRequest
{
    QString docType = QStringLiteral("VB");
    QString serie = QStringLiteral("A");
    QString paymentType = QStringLiteral("N");
    QString payAmount;   // registered through POS.Payment.Add; empty = the ticket total
    QString vatNumber;   // sent with Pos.Vat when not empty
    QString entity;      // sent with Pos.Vat
    Fields creditOrigin; // Original_Doc_Type, Serial, Number, Raison
    // A table view, like a TL close, registers no payment in close().
    bool tableView = false;
    QList<QStringList> parts; // payment parts registered instead of one: type, amount, the operator's label
};

// Where the documents of the paper tests live: what the back office answers for them.
const QString kPaperDir = QStringLiteral(QUENDA_SOURCE_DIR "/tests/data/documents/backoffice/");

// A missing or unreadable file gives empty bytes, which paperDocuments reports as a missing
// recording.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An answer with what depends on the moment and on the signing key (the issue date and time, the hash
// characters) written as placeholders, so that two issues of the same sale compare equal.
QString stable(const QByteArray &body)
{
    QString text = QString::fromUtf8(body);
    const QString issued = answer::first(body, QStringLiteral("Data_Documento"));
    // Every occurrence of the QR's Q characters is replaced, which also covers the Hash and
    // certification elements that repeat them.
    const QString hash = qrFields(answer::first(body, QStringLiteral("QRCode"))).value(QStringLiteral("Q"));
    // The replacements run only for values that were found, so an empty text is never used as a
    // search pattern; an empty pattern would put placeholders between every character.
    if (!issued.isEmpty()) {
        text.replace(issued, QStringLiteral("{issued}"));
        // The QR F field holds only the date in yyyyMMdd form, so it is replaced separately from
        // the full issue date-time.
        text.replace(QStringLiteral("F:") + QDateTime::fromString(issued, QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                                .toString(QStringLiteral("yyyyMMdd")),
                     QStringLiteral("F:{date}"));
    }
    if (!hash.isEmpty())
        text.replace(hash, QStringLiteral("{hash}"));
    return text;
}

} // namespace

// Each case talks to the back office over HTTPS as the client does, and reads the database only
// for seed facts or stored results. All cases share the server and session from initTestCase, so
// each uses its own table numbers to keep its tickets apart.
class TestBackofficeClose : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void closeIssuesFiscalDocument_data();
    void closeIssuesFiscalDocument();
    void numberingIsGaplessAndHashChainVerifies();
    void closeRefusals_data();
    void closeRefusals();
    void creditNoteNeedsItsOrigin();
    void tableViewReopensACopy();
    void finalCloseRecordsItsTableView();
    void paperDocuments();
    void customerOnTicket_data();
    void customerOnTicket();
    void globalDiscount_data();
    void globalDiscount();
    void repeatedRequestsAreReplayedNotApplied();
    void companiesStayApart();
    void injectedFaults_data();
    void injectedFaults();
    void fiscalDataCanBeWithheld();

private:
    // Uses the shared session and a fresh command id unless the caller passes one, which the
    // replay cases do to resend the same id.
    HttpReply mob(const QString &action, const QString &version, const QString &query, const Fields &extra = {},
                  const QString &comId = {});
    QString openTicket(int table, const QStringList &references);
    QList<RowMap> ticketLines(int table);
    qint64 ticketTotal(int table);
    HttpReply close(const QString &talao, int table, const CloseRequest &request, const QString &comId = {});

    // Owns the shared server; paperDocuments swaps in a server of its own for its duration and
    // then puts this one back.
    std::unique_ptr<TestBackoffice> m_bo;
    QString m_session;
    // The server's fiscal public key, read once and used to verify every signature in the hash
    // chain.
    QByteArray m_publicKey;
};

// A failure here ends the run, since every case needs the started server, a demo session and the
// key.
void TestBackofficeClose::initTestCase()
{
    m_bo = std::make_unique<TestBackoffice>();
    QVERIFY2(m_bo->started(), qPrintable(m_bo->error()));
    m_session = m_bo->signIn(demo::kUser, demo::kPassword);
    QVERIFY(!m_session.isEmpty());
    QFile key(m_bo->server().fiscalPublicKeyPath());
    QVERIFY(key.open(QIODevice::ReadOnly));
    m_publicKey = key.readAll();
}

HttpReply TestBackofficeClose::mob(const QString &action, const QString &version, const QString &query,
                                   const Fields &extra, const QString &comId)
{
    return m_bo->mob(m_session, comId.isEmpty() ? m_bo->nextComId() : comId, action, version, query, extra);
}

// Adds one unit of each reference in turn, sending price 0 and discount 0 for each. The returned
// id is the Talao of the last insert, so all inserts are expected to land on one ticket, and an
// empty list gives an empty id.
QString TestBackofficeClose::openTicket(int table, const QStringList &references)
{
    QString talao;
    for (const QString &reference : references) {
        const HttpReply reply = mob(QStringLiteral("POS.Insert"), QStringLiteral("1.0"), QString(),
                                    {{QStringLiteral("Command"), QStringLiteral("I")},
                                     {QStringLiteral("Reference"), reference},
                                     {QStringLiteral("Quantity"), QStringLiteral("1")},
                                     {QStringLiteral("Price"), QStringLiteral("0")},
                                     {QStringLiteral("Discount"), QStringLiteral("0")},
                                     {QStringLiteral("Table"), QString::number(table)},
                                     {QStringLiteral("Position"), QStringLiteral("00")}});
        talao = answer::first(reply.body, QStringLiteral("Talao"));
    }
    return talao;
}

// The open ticket's lines for the table, as the Table rows of the POS.Lines answer.
QList<RowMap> TestBackofficeClose::ticketLines(int table)
{
    return answer::rows(mob(QStringLiteral("POS.Lines"), QStringLiteral("1.0"), QString(),
                            {{QStringLiteral("Table"), QString::number(table)}})
                            .body);
}

// Adds the line totals in whole cents, so 11.00 + 1.80 + 1.00 gives exactly 1380.
qint64 TestBackofficeClose::ticketTotal(int table)
{
    qint64 total = 0;
    for (const RowMap &line : ticketLines(table))
        total += cents(line.value(QStringLiteral("Valor_Linha_Total")));
    return total;
}

// Does what the client does at close: set the customer when a tax number or entity is given, clear
// and register payments, then send POS.Close. Only the close answer is returned; the answers of
// the earlier calls are not checked, so a refused Pos.Vat shows up through the close's own
// refusal.
HttpReply TestBackofficeClose::close(const QString &talao, int table, const CloseRequest &request, const QString &comId)
{
    if (!request.vatNumber.isEmpty() || !request.entity.isEmpty())
        mob(QStringLiteral("Pos.Vat"), QStringLiteral("2.0"), talao,
            {{QStringLiteral("Table"), QString::number(table)},
             {QStringLiteral("Position"), QStringLiteral("00")},
             {QStringLiteral("VatNumber"), request.vatNumber},
             {QStringLiteral("Entity"), request.entity}});
    // Delivery notes (TL) and table views register no payment. Every other close registers either
    // the given parts or one part.
    const bool pays = request.docType != QLatin1String("TL") && !request.tableView;
    // Each part is type, amount, then the operator's label, sent as Method; the list is cleared
    // first so earlier parts do not add up.
    if (pays && !request.parts.isEmpty()) {
        mob(QStringLiteral("POS.Payment.Clear"), QStringLiteral("1.0"), talao, {{QStringLiteral("Talao"), talao}});
        for (const QStringList &part : request.parts)
            mob(QStringLiteral("POS.Payment.Add"), QStringLiteral("1.0"), talao,
                {{QStringLiteral("Talao"), talao},
                 {QStringLiteral("Payment_Type"), part.at(0)},
                 {QStringLiteral("Amount"), part.at(1)},
                 {QStringLiteral("Method"), part.at(2)}});
    } else if (pays) {
        mob(QStringLiteral("POS.Payment.Clear"), QStringLiteral("1.0"), talao, {{QStringLiteral("Talao"), talao}});
        // With no amount given, the total in cents is written as units and two-digit cents, so
        // 1242 becomes 12.42 and 905 becomes 9.05. ticketTotal is called twice, one POS.Lines
        // request each.
        const QString amount = request.payAmount.isEmpty() ? QStringLiteral("%1.%2")
                                                                 .arg(ticketTotal(table) / 100)
                                                                 .arg(ticketTotal(table) % 100, 2, 10, QLatin1Char('0'))
                                                           : request.payAmount;
        mob(QStringLiteral("POS.Payment.Add"), QStringLiteral("1.0"), talao,
            {{QStringLiteral("Talao"), talao},
             {QStringLiteral("Payment_Type"), request.paymentType},
             {QStringLiteral("Amount"), amount},
             {QStringLiteral("Method"), QStringLiteral("Dinheiro")}});
    }
    // The close's own Amount is 0, or 0.00 for TL, while the paid amount goes through
    // POS.Payment.Add above. Nome, Telefone and Email are sent empty.
    Fields fields{{QStringLiteral("Doc_Type"), request.docType},
                  {QStringLiteral("Serie"), request.serie},
                  {QStringLiteral("Payment_Type"), request.paymentType},
                  {QStringLiteral("Amount"),
                   request.docType == QLatin1String("TL") ? QStringLiteral("0.00") : QStringLiteral("0")},
                  {QStringLiteral("Contribuinte"), request.vatNumber},
                  {QStringLiteral("Nome"), QString()},
                  {QStringLiteral("Telefone"), QString()},
                  {QStringLiteral("Email"), QString()}};
    // The credit-note origin fields go after the fixed ones, and only requests that have them send
    // them.
    fields += request.creditOrigin;
    return mob(QStringLiteral("POS.Close"), QStringLiteral("1.0"), talao, fields, comId);
}

// Each row gives the type sent, the type the document reports, the type expected in the QR D
// field, the customer tax number and address to expect, and the payment type. A value customer:N
// stands for seed entity N's tax number, looked up in the case.
void TestBackofficeClose::closeIssuesFiscalDocument_data()
{
    QTest::addColumn<QString>("docType");
    QTest::addColumn<QString>("serie");
    QTest::addColumn<QString>("vatNumber");
    QTest::addColumn<QString>("entity");
    QTest::addColumn<QString>("reported");
    QTest::addColumn<QString>("saft");
    QTest::addColumn<QString>("customerNif");
    QTest::addColumn<QString>("paymentType");
    QTest::addColumn<QString>("customerAddress"); // from the customer's record; none for an unknown customer
    // clang-format off
    QTest::newRow("quick close") << "VB" << "A" << "" << "" << "VB" << "FS" << "999999990" << "N" << "";
    QTest::newRow("simplified invoice, second series") << "FS" << "B" << "" << "" << "FS" << "FS" << "999999990" << "V" << "";
    QTest::newRow("invoice with tax number") << "FT" << "A" << "123456789" << "" << "FT" << "FT" << "123456789" << "M" << "";
    // The RC button is reported as FR; entity 2's record supplies the customer's number and
    // address.
    QTest::newRow("invoice-receipt button") << "RC" << "A" << "" << "2" << "FR" << "FR" << "customer:2" << "N"
                                            << "Avenida da Liberdade, 200, 1250-147 Lisboa";
    // A delivery note reports TL but shows GR in the QR.
    QTest::newRow("delivery note") << "TL" << "A" << "" << "" << "TL" << "GR" << "999999990" << "N" << "";
    // Paid on account: not the table-view marker, because the part was registered first.
    QTest::newRow("account payment") << "VB" << "A" << "" << "3" << "VB" << "FS" << "customer:3" << "CC"
                                     << "Largo do Carmo, 3, 4700-309 Braga";
    // A known customer's tax number alone finds the customer's record.
    QTest::newRow("invoice by tax number alone") << "FT" << "A" << "customer:1" << "" << "FT" << "FT" << "customer:1"
                                                 << "N" << "Rua das Flores, 12, 4050-262 Porto";
    // clang-format on
}

void TestBackofficeClose::closeIssuesFiscalDocument()
{
    QFETCH(QString, docType);
    QFETCH(QString, serie);
    QFETCH(QString, vatNumber);
    QFETCH(QString, entity);
    QFETCH(QString, reported);
    QFETCH(QString, saft);
    QFETCH(QString, customerNif);
    QFETCH(QString, paymentType);
    QFETCH(QString, customerAddress);
    Database &db = m_bo->server().database();
    // A customer:N row reads entity N's tax number from the seed and sends it as the VAT number
    // too. mid(9) skips the nine characters of customer:.
    if (customerNif.startsWith(QLatin1String("customer:"))) {
        customerNif = db.scalar(QStringLiteral("SELECT nif FROM entity WHERE company_code = '01' AND code = ?"),
                                {customerNif.mid(9).toInt()})
                          .toString();
        vatNumber = customerNif;
    }
    const int table = 2;
    const QString talao = openTicket(table, {QStringLiteral("BITOQ"), QStringLiteral("COLA"), QStringLiteral("AGUA")});
    const qint64 total = ticketTotal(table);
    QVERIFY(total > 0);

    CloseRequest request;
    request.docType = docType;
    request.serie = serie;
    request.vatNumber = vatNumber;
    request.entity = entity;
    request.paymentType = paymentType;
    // A close answers 200 with Status OK and the ticket id in Talao.
    const HttpReply closed = close(talao, table, request);
    QCOMPARE(closed.status, 200);
    QCOMPARE(answer::first(closed.body, QStringLiteral("Status")), QStringLiteral("OK"));
    QCOMPARE(answer::first(closed.body, QStringLiteral("Talao")), talao);
    // The body is lowercased, so none of these words may appear in any letter case.
    for (const char *word : {"fault", "error", "erro_", "exception", "nok"})
        QVERIFY(!closed.body.toLower().contains(word));
    // The table is free at once.
    QVERIFY(answer::rows(mob(QStringLiteral("POS.Get"), QStringLiteral("0.1"), QStringLiteral("-2")).body).isEmpty());

    // POS.Get version 2.0 with the ticket id returns the issued document. Documento_Id shows that
    // the document keeps the ticket's id.
    const HttpReply document = mob(QStringLiteral("POS.Get"), QStringLiteral("2.0"), talao);
    QCOMPARE(document.status, 200);
    const QString number = answer::first(document.body, QStringLiteral("Numero_Documento"));
    const QString uniqueId = answer::first(document.body, QStringLiteral("uNike"));
    const QString atcud = answer::first(document.body, QStringLiteral("ATCUD"));
    // The series' validation code in the database is the first part of the ATCUD, so code X with
    // number 7 must give X-7.
    const QString validation =
        db.scalar(QStringLiteral("SELECT validation_code FROM doc_series WHERE company_code = '01' "
                                 "AND doc_type = ? AND series = ?"),
                  {reported, serie})
            .toString();
    QVERIFY(number.toInt() > 0);
    // The unique id is the reported type, a space, the series, a slash and the number, as in FT
    // A/7.
    QCOMPARE(uniqueId, reported + QLatin1Char(' ') + serie + QLatin1Char('/') + number);
    QCOMPARE(atcud, validation + QLatin1Char('-') + number);
    QCOMPARE(answer::first(document.body, QStringLiteral("Tipo_Documento")), reported);
    QCOMPARE(answer::first(document.body, QStringLiteral("Documento_Id")), talao);
    QCOMPARE(answer::first(document.body, QStringLiteral("Contribuinte")), customerNif);
    // Compared in cents, so 13.8 and 13.80 count as equal.
    QCOMPARE(cents(answer::first(document.body, QStringLiteral("Valor_Total"))), total);
    QVERIFY(!answer::first(document.body, QStringLiteral("Cabecalho")).isEmpty());
    QVERIFY(!answer::first(document.body, QStringLiteral("Nome")).isEmpty());
    QCOMPARE(answer::first(document.body, QStringLiteral("Morada_Cliente")),
             customerAddress.isEmpty() ? QString() : customerAddress);
    // Header before lines; the lines carry no VAT-total or customer names.
    QVERIFY(document.body.indexOf("</Doc>") < document.body.indexOf("<Linhas>"));
    // rows() looks for Table elements by default, so these are the document's line rows.
    const QList<RowMap> lines = answer::rows(document.body);
    QCOMPARE(lines.size(), 3);
    qint64 linesTotal = 0;
    for (const RowMap &line : lines) {
        linesTotal += cents(line.value(QStringLiteral("Valor_Linha_Total")));
        // Keys are matched exactly, so a line may still carry a field such as Valor_Linha_Total.
        for (const char *forbidden : {"IVA", "Iva", "Total", "Valor_Total", "Nome", "Data", "Serie", "NIF"})
            QVERIFY(!line.contains(QString::fromLatin1(forbidden)));
    }
    QCOMPARE(linesTotal, total);

    // QR: issuer, customer, type, unique id, ATCUD, totals and hash characters.
    const QMap<QString, QString> qr = qrFields(answer::first(document.body, QStringLiteral("QRCode")));
    QCOMPARE(qr.value(QStringLiteral("A")), answer::first(document.body, QStringLiteral("NIF_Empresa")));
    QCOMPARE(qr.value(QStringLiteral("B")), customerNif);
    QCOMPARE(qr.value(QStringLiteral("D")), saft);
    QCOMPARE(qr.value(QStringLiteral("E")), QStringLiteral("N"));
    // The date is today's, so the close and this check must fall on the same day.
    QCOMPARE(qr.value(QStringLiteral("F")), QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    QCOMPARE(qr.value(QStringLiteral("G")), uniqueId);
    QCOMPARE(qr.value(QStringLiteral("H")), atcud);
    QCOMPARE(cents(qr.value(QStringLiteral("O"))), total);
    QCOMPARE(qr.value(QStringLiteral("N")), answer::first(document.body, QStringLiteral("Valor_Impostos")));
    QCOMPARE(qr.value(QStringLiteral("Q")), answer::first(document.body, QStringLiteral("Hash")));
    // The Q field holds exactly four characters, and R is always 0000 on this server.
    QCOMPARE(qr.value(QStringLiteral("Q")).size(), 4);
    QCOMPARE(qr.value(QStringLiteral("R")), QStringLiteral("0000"));
    // The certification line carries the same hash characters and certificate number as the QR code.
    QCOMPARE(answer::first(document.body, QStringLiteral("Certificacao")),
             qr.value(QStringLiteral("Q")) + QStringLiteral("-Processado por programa certificado n.º ") +
                 qr.value(QStringLiteral("R")) + QStringLiteral("/AT"));

    // VAT summary: bases and VAT add up to the total, and match the QR's normal-rate fields.
    const QList<RowMap> vat = answer::rows(mob(QStringLiteral("Pos.IVA"), QStringLiteral("1.0"), talao).body);
    // Three products are expected to give at least two VAT rows.
    QVERIFY(vat.size() >= 2);
    qint64 sum = 0, vatSum = 0;
    for (const RowMap &row : vat) {
        // Base plus VAT of every row must add up to the document total to the cent.
        sum += cents(row.value(QStringLiteral("Incidencia"))) + cents(row.value(QStringLiteral("Valor")));
        vatSum += cents(row.value(QStringLiteral("Valor")));
        // Only the 23 rate row is tied to the QR I7 and I8 fields; the other rates are checked
        // only through the sums.
        if (row.value(QStringLiteral("Taxa")) == QLatin1String("23")) {
            QCOMPARE(row.value(QStringLiteral("Incidencia")), qr.value(QStringLiteral("I7")));
            QCOMPARE(row.value(QStringLiteral("Valor")), qr.value(QStringLiteral("I8")));
        }
    }
    QCOMPARE(sum, total);
    QCOMPARE(vatSum, cents(qr.value(QStringLiteral("N"))));

    // History lists it first, without line fields.
    const QList<RowMap> history =
        answer::rows(mob(QStringLiteral("POS.Get"), QStringLiteral("0.2"), QStringLiteral("%")).body);
    QVERIFY(!history.isEmpty());
    QCOMPARE(history.first().value(QStringLiteral("uNike")), uniqueId);
    QVERIFY(!history.first().contains(QStringLiteral("Referencia")));
}

// Issues three one-item sales on table 13, then walks every VB series A document of company 01 in
// number order. Numbers must rise by one starting at 1. Each stored signature must verify over the
// message built from the issue date-time, unique id, total in cents and the previous document's
// signature, which is empty for the first.
void TestBackofficeClose::numberingIsGaplessAndHashChainVerifies()
{
    QStringList taloes;
    for (int i = 0; i < 3; ++i) {
        const QString talao = openTicket(3 + 10, {QStringLiteral("CAFE")});
        QCOMPARE(close(talao, 13, {}).status, 200);
        taloes << talao;
    }
    QString previousHash;
    int previousNumber = 0;
    // Read from the database so the chain includes the documents of earlier cases on the shared
    // server, which must verify as well.
    QSqlQuery chain = m_bo->server().database().exec(
        QStringLiteral("SELECT id, number, hash FROM document WHERE company_code = '01' AND reported_type = 'VB' "
                       "AND series = 'A' ORDER BY number"));
    QList<qint64> ids;
    while (chain.next()) {
        const qint64 id = chain.value(0).toLongLong();
        ids << id;
        const HttpReply document = mob(QStringLiteral("POS.Get"), QStringLiteral("2.0"), QString::number(id));
        const int number = answer::first(document.body, QStringLiteral("Numero_Documento")).toInt();
        QCOMPARE(number, previousNumber + 1);
        const QString issued = answer::first(document.body, QStringLiteral("Data_Documento"));
        const QDateTime when = QDateTime::fromString(issued, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The issue date-time is passed twice, and the chain links through the previous full
        // signature, not its four characters.
        const QString message =
            hashMessage(when, when, answer::first(document.body, QStringLiteral("uNike")),
                        cents(answer::first(document.body, QStringLiteral("Valor_Total"))), previousHash);
        const QString signature = chain.value(2).toString();
        QVERIFY2(FiscalSigner::verify(m_publicKey, message, signature), qPrintable(message));
        // The document shows only the characters derived from the signature.
        QCOMPARE(answer::first(document.body, QStringLiteral("Hash")), hashCharacters(signature));
        previousHash = signature;
        previousNumber = number;
    }
    // Since a document keeps its ticket's id, the three new tickets must be among the chain's ids.
    for (const QString &talao : taloes)
        QVERIFY(ids.contains(talao.toLongLong()));
}

// Every row is expected to be refused with the Status code in the last column.
void TestBackofficeClose::closeRefusals_data()
{
    QTest::addColumn<QString>("docType");
    QTest::addColumn<QString>("serie");
    QTest::addColumn<QString>("vatNumber");
    QTest::addColumn<QString>("entity");
    QTest::addColumn<QString>("payAmount");
    QTest::addColumn<QString>("code");
    // clang-format off
    QTest::newRow("invoice without tax number") << "FT" << "A" << "" << "" << "" << "erro_talao_contribuinte_obrigatorio";
    // 123456780 fails the check digit, so the FT close is refused as if no tax number were given.
    QTest::newRow("invalid tax number") << "FT" << "A" << "123456780" << "" << "" << "erro_talao_contribuinte_obrigatorio";
    QTest::newRow("unknown series") << "VB" << "Z" << "" << "" << "" << "erro_talao_serie_nula";
    QTest::newRow("series without validation code") << "PF" << "A" << "" << "" << "" << "erro_alterar_documento_erro_numeracao";
    QTest::newRow("receipt without customer") << "RC" << "A" << "123456789" << "" << "" << "erro_talao_cliente_obrigatorio";
    // Registers 0.50 instead of the full total, so the payment falls short.
    QTest::newRow("payment short") << "VB" << "A" << "" << "" << "0.50" << "pagamento_insuficiente";
    QTest::newRow("unknown type") << "XX" << "A" << "" << "" << "" << "tipo_documento_desconhecido";
    // clang-format on
}

void TestBackofficeClose::closeRefusals()
{
    QFETCH(QString, docType);
    QFETCH(QString, serie);
    QFETCH(QString, vatNumber);
    QFETCH(QString, entity);
    QFETCH(QString, payAmount);
    QFETCH(QString, code);
    const int table = 4;
    // Command R with no reference is sent first so this row starts from a ticket of its own; a
    // refused close from an earlier row leaves its ticket open on table 4.
    mob(QStringLiteral("POS.Insert"), QStringLiteral("1.0"), QString(),
        {{QStringLiteral("Command"), QStringLiteral("R")},
         {QStringLiteral("Reference"), QString()},
         {QStringLiteral("Quantity"), QStringLiteral("0")},
         {QStringLiteral("Price"), QStringLiteral("0")},
         {QStringLiteral("Discount"), QStringLiteral("0")},
         {QStringLiteral("Table"), QString::number(table)},
         {QStringLiteral("Position"), QStringLiteral("00")}});
    const QString talao = openTicket(table, {QStringLiteral("FRANCE"), QStringLiteral("CERVEJ")});
    // Counts every document, not just this table's, so nothing may have been issued anywhere.
    const QVariant documentsBefore = m_bo->server().database().scalar(QStringLiteral("SELECT COUNT(*) FROM document"));
    CloseRequest request;
    request.docType = docType;
    request.serie = serie;
    request.vatNumber = vatNumber;
    request.entity = entity;
    request.payAmount = payAmount;
    // Pos.Vat refuses an invalid number itself; send the close with it all the same.
    const HttpReply reply = close(talao, table, request);
    // Refusals come back as HTTP 500, with the code in Status and somewhere in the body.
    QCOMPARE(reply.status, 500);
    QCOMPARE(answer::first(reply.body, QStringLiteral("Status")), code);
    QVERIFY(reply.body.toLower().contains(code.toLower().toUtf8()));
    // Nothing was issued and the ticket is still open with its lines.
    QCOMPARE(m_bo->server().database().scalar(QStringLiteral("SELECT COUNT(*) FROM document")), documentsBefore);
    QCOMPARE(ticketLines(table).size(), 2);
}

void TestBackofficeClose::creditNoteNeedsItsOrigin()
{
    // Reads a product's stock (Existencias) through POS.ReadProduct, or -1 when no row comes back.
    const auto stockOf = [this](const QString &reference) {
        const QList<RowMap> rows = answer::rows(
            mob(QStringLiteral("POS.ReadProduct"), QStringLiteral("2.0"), reference,
                {{QStringLiteral("Entity"), QStringLiteral("0")}, {QStringLiteral("Reference"), QString()}})
                .body);
        return rows.isEmpty() ? -1.0 : rows.first().value(QStringLiteral("Existencias")).toDouble();
    };
    const double stockBefore = stockOf(QStringLiteral("SUMOMA"));
    const QString sale = openTicket(5, {QStringLiteral("SUMOMA"), QStringLiteral("SUMOMA")});
    QCOMPARE(close(sale, 5, {}).status, 200);
    // Selling two units lowers the stock by 2.
    QCOMPARE(stockOf(QStringLiteral("SUMOMA")), stockBefore - 2);
    const HttpReply origin = mob(QStringLiteral("POS.Get"), QStringLiteral("2.0"), sale);
    const QString number = answer::first(origin.body, QStringLiteral("Numero_Documento"));
    // The credit note is made out to entity 1, whose tax number is read from the seed.
    const QString nif = m_bo->server()
                            .database()
                            .scalar(QStringLiteral("SELECT nif FROM entity WHERE company_code = '01' AND code = 1"))
                            .toString();

    // Opens a ticket of the given number of SUMOMA units on table 6 and closes it as a DB credit
    // note against VB A with the given number. A refused close leaves the ticket open, so Command
    // R clears table 6 before the next call. Returns the ticket id and the close answer.
    const auto creditNote = [&](const QString &originNumber, int units) {
        QStringList refs;
        for (int i = 0; i < units; ++i)
            refs << QStringLiteral("SUMOMA");
        const QString talao = openTicket(6, refs);
        CloseRequest request;
        request.docType = QStringLiteral("DB");
        request.vatNumber = nif;
        request.entity = QStringLiteral("1");
        request.creditOrigin = {{QStringLiteral("Original_Doc_Type"), QStringLiteral("VB")},
                                {QStringLiteral("Serial"), QStringLiteral("A")},
                                {QStringLiteral("Number"), originNumber},
                                {QStringLiteral("Raison"), QStringLiteral("Artigo devolvido")}};
        const HttpReply reply = close(talao, 6, request);
        if (reply.status != 200)
            mob(QStringLiteral("POS.Insert"), QStringLiteral("1.0"), QString(),
                {{QStringLiteral("Command"), QStringLiteral("R")},
                 {QStringLiteral("Reference"), QString()},
                 {QStringLiteral("Quantity"), QStringLiteral("0")},
                 {QStringLiteral("Price"), QStringLiteral("0")},
                 {QStringLiteral("Discount"), QStringLiteral("0")},
                 {QStringLiteral("Table"), QStringLiteral("6")},
                 {QStringLiteral("Position"), QStringLiteral("00")}});
        return qMakePair(talao, reply);
    };

    // A number 100 past the sale points at no document, so the note is refused.
    const auto missing = creditNote(QString::number(number.toInt() + 100), 1);
    QCOMPARE(answer::first(missing.second.body, QStringLiteral("Status")),
             QStringLiteral("erro_nota_credito_referencia_obrigatoria"));
    const auto first = creditNote(number, 1);
    QCOMPARE(first.second.status, 200);
    const HttpReply note = mob(QStringLiteral("POS.Get"), QStringLiteral("2.0"), first.first);
    // The origin joins type, series and number, as in VB A/12.
    QCOMPARE(answer::first(note.body, QStringLiteral("Documento_Origem")), QStringLiteral("VB A/") + number);
    QCOMPARE(answer::first(note.body, QStringLiteral("Motivo")), QStringLiteral("Artigo devolvido"));
    QCOMPARE(qrFields(answer::first(note.body, QStringLiteral("QRCode"))).value(QStringLiteral("D")),
             QStringLiteral("NC"));
    // Returning one unit puts it back, so the stock is now only one below where it started.
    QCOMPARE(stockOf(QStringLiteral("SUMOMA")), stockBefore - 1);
    // Only one unit is left to return.
    const auto tooMany = creditNote(number, 2);
    QCOMPARE(answer::first(tooMany.second.body, QStringLiteral("Status")),
             QStringLiteral("erro_nota_credito_referencia_obrigatoria"));
}

// A table-view close issues a VM document, shown as CM in the QR, without registering a payment.
// It then reopens the table on a new ticket with the same lines.
void TestBackofficeClose::tableViewReopensACopy()
{
    const QString talao = openTicket(9, {QStringLiteral("ROJOES"), QStringLiteral("VTINTO")});
    CloseRequest request;
    request.paymentType = QStringLiteral("CC");
    request.tableView = true;
    const HttpReply reply = close(talao, 9, request);
    QCOMPARE(reply.status, 200);
    const HttpReply view = mob(QStringLiteral("POS.Get"), QStringLiteral("2.0"), talao);
    QCOMPARE(answer::first(view.body, QStringLiteral("Tipo_Documento")), QStringLiteral("VM"));
    QCOMPARE(qrFields(answer::first(view.body, QStringLiteral("QRCode"))).value(QStringLiteral("D")),
             QStringLiteral("CM"));
    // POS.Get 0.1 with the negated table number lists that table's open tickets. There must be
    // exactly one, and not the ticket that was closed.
    const QList<RowMap> reopened =
        answer::rows(mob(QStringLiteral("POS.Get"), QStringLiteral("0.1"), QStringLiteral("-9")).body);
    QCOMPARE(reopened.size(), 1);
    QVERIFY(reopened[0].value(QStringLiteral("Talao")) != talao);
    const QList<RowMap> lines = ticketLines(9);
    QCOMPARE(lines.size(), 2);
    // The lines now belong to the new ticket and keep their order, so the second is still VTINTO.
    QCOMPARE(lines[0].value(QStringLiteral("Talao")), reopened[0].value(QStringLiteral("Talao")));
    QCOMPARE(lines[1].value(QStringLiteral("Referencia")), QStringLiteral("VTINTO"));
}

// The table is viewed, more is ordered, and the table is closed: the final document names the table view
// it comes from, in the database and in the answers that read it back.
void TestBackofficeClose::finalCloseRecordsItsTableView()
{
    const int table = 11;
    const QString viewed = openTicket(table, {QStringLiteral("FRANGO"), QStringLiteral("VBRANC")});
    CloseRequest view;
    view.paymentType = QStringLiteral("CC");
    view.tableView = true;
    QCOMPARE(close(viewed, table, view).status, 200);
    const QList<RowMap> reopened =
        answer::rows(mob(QStringLiteral("POS.Get"), QStringLiteral("0.1"), QStringLiteral("-11")).body);
    QCOMPARE(reopened.size(), 1);
    const QString copy = reopened[0].value(QStringLiteral("Talao"));
    // One more item goes onto the copy the view reopened before it is closed as FS.
    openTicket(table, {QStringLiteral("MOUSSE")});
    CloseRequest final;
    final.docType = QStringLiteral("FS");
    QCOMPARE(close(copy, table, final).status, 200);

    const HttpReply viewDocument = mob(QStringLiteral("POS.Get"), QStringLiteral("2.0"), viewed);
    const HttpReply finalDocument = mob(QStringLiteral("POS.Get"), QStringLiteral("2.0"), copy);
    const QString viewId = answer::first(viewDocument.body, QStringLiteral("uNike"));
    QVERIFY(viewId.startsWith(QLatin1String("VM A/")));
    QVERIFY(answer::first(finalDocument.body, QStringLiteral("uNike")).startsWith(QLatin1String("FS A/")));
    QCOMPARE(answer::first(finalDocument.body, QStringLiteral("OriginatingON")), viewId);
    // The view itself names no origin.
    QVERIFY(answer::first(viewDocument.body, QStringLiteral("OriginatingON")).isNull());
    // The credit-note origin stays for credit notes.
    QVERIFY(answer::first(finalDocument.body, QStringLiteral("Documento_Origem")).isNull());
    // Three lines: the two viewed items plus MOUSSE.
    QCOMPARE(answer::rows(finalDocument.body).size(), 3);

    // The join checks the stored link: order_document_id is the view's ticket id and
    // order_unique_id is its unique id, and the linked row is a CM document.
    QSqlQuery stored = m_bo->server().database().exec(
        QStringLiteral("SELECT f.order_document_id, f.order_unique_id, v.saft_type, v.unique_id FROM document f JOIN "
                       "document v ON v.id = f.order_document_id WHERE f.id = ?"),
        {copy.toLongLong()});
    QVERIFY(stored.next());
    QCOMPARE(stored.value(0).toLongLong(), viewed.toLongLong());
    QCOMPARE(stored.value(1).toString(), viewId);
    QCOMPARE(stored.value(2).toString(), QStringLiteral("CM"));
    QCOMPARE(stored.value(3).toString(), viewId);

    const QList<RowMap> history =
        answer::rows(mob(QStringLiteral("POS.Get"), QStringLiteral("0.2"), QStringLiteral("%")).body);
    QStringList origins;
    // History rows of the two tickets are written as ticket>origin and sorted, so the check does
    // not depend on list order; the view's entry has an empty origin.
    for (const RowMap &row : history)
        if (row.value(QStringLiteral("Talao")) == copy || row.value(QStringLiteral("Talao")) == viewed)
            origins << row.value(QStringLiteral("Talao")) + QLatin1Char('>') +
                           row.value(QStringLiteral("OriginatingON"));
    origins.sort();
    QStringList expected{copy + QLatin1Char('>') + viewId, viewed + QLatin1Char('>')};
    expected.sort();
    QCOMPARE(origins, expected);
}

// The sales whose documents the paper tests print (tests/documents/sample_invoices), issued by a back office of
// their own: its answers are the files under tests/data/documents/backoffice, the issue moment and the hash
// characters aside. QUENDA_UPDATE_GOLDEN=1 writes the files anew.
void TestBackofficeClose::paperDocuments()
{
    // std::exchange keeps the shared server and starts a fresh one, so the numbers in the recorded
    // answers do not depend on earlier cases. The scope guard puts the shared server and session
    // back on any exit, including a failed check.
    auto shared = std::exchange(m_bo, std::make_unique<TestBackoffice>());
    QVERIFY2(m_bo->started(), qPrintable(m_bo->error()));
    const QString sharedSession = std::exchange(m_session, m_bo->signIn(demo::kUser, demo::kPassword));
    const auto restore = qScopeGuard([&] {
        m_bo = std::move(shared);
        m_session = sharedSession;
    });

    // One recorded sale: file base name, table, items, close request and an optional global
    // discount percent.
    struct Sale
    {
        QString name;
        int table;
        QStringList references;
        CloseRequest request;
        QString discountPercent;
    };
    CloseRequest simplified;
    simplified.docType = QStringLiteral("FS");
    simplified.payAmount = QStringLiteral("20.00");
    CloseRequest company;
    company.docType = QStringLiteral("FR");
    company.vatNumber = QStringLiteral("508134579");
    company.entity = QStringLiteral("2");
    company.paymentType = QStringLiteral("V");
    CloseRequest view;
    view.paymentType = QStringLiteral("CC");
    view.tableView = true;
    CloseRequest discounted;
    discounted.docType = QStringLiteral("FS");
    // The operator works in English: the labels of the payment screen reach the back office as they are.
    CloseRequest english;
    english.docType = QStringLiteral("FS");
    english.paymentType = QStringLiteral("X");
    // Two parts with English method labels. The X payment type is still sent as the close's
    // Payment_Type.
    english.parts = {{QStringLiteral("V"), QStringLiteral("10.00"), QStringLiteral("Visa")},
                     {QStringLiteral("N"), QStringLiteral("5.00"), QStringLiteral("Cash")}};
    const QList<Sale> sales = {
        {QStringLiteral("simplified_invoice"),
         4,
         {QStringLiteral("BITOQ"), QStringLiteral("COLA"), QStringLiteral("AGUA")},
         simplified,
         {}},
        {QStringLiteral("invoice_receipt_company"),
         5,
         {QStringLiteral("ROJOES"), QStringLiteral("VTINTO"), QStringLiteral("VTINTO")},
         company,
         {}},
        {QStringLiteral("table_view"), 6, {QStringLiteral("FRANGO"), QStringLiteral("VBRANC")}, view, {}},
        {QStringLiteral("discount"),
         7,
         {QStringLiteral("CAFE"), QStringLiteral("CERVEJ")},
         discounted,
         QStringLiteral("10.00000")},
        {QStringLiteral("english_interface"), 8, {QStringLiteral("BITOQ"), QStringLiteral("VTINTO")}, english, {}},
    };
    // Only the value 1 rewrites the recordings; any other value, or none, compares against them.
    const bool update = qEnvironmentVariableIntValue("QUENDA_UPDATE_GOLDEN") == 1;
    for (const Sale &sale : sales) {
        const QString talao = openTicket(sale.table, sale.references);
        // The discount is sent in the one-line compact envelope, as the globalDiscount case does.
        if (!sale.discountPercent.isEmpty()) {
            const HttpReply discount = m_bo->post(
                QStringLiteral("Mob"), envelope::compact(m_session, m_bo->nextComId(), QStringLiteral("POS.Discount"),
                                                         {{QStringLiteral("Query"), talao},
                                                          {QStringLiteral("Table"), QString::number(sale.table)},
                                                          {QStringLiteral("Doc_Type"), QString()},
                                                          {QStringLiteral("Serie"), QString()},
                                                          {QStringLiteral("Number"), QString()},
                                                          {QStringLiteral("Discount"), sale.discountPercent},
                                                          {QStringLiteral("Amount"), QStringLiteral("0.00")}}));
            QCOMPARE(discount.status, 200);
        }
        QCOMPARE(close(talao, sale.table, sale.request).status, 200);
        // Each sale is recorded twice: the document itself and its VAT summary.
        const QList<QPair<QString, HttpReply>> answers = {
            {sale.name + QStringLiteral(".xml"), mob(QStringLiteral("POS.Get"), QStringLiteral("2.0"), talao)},
            {sale.name + QStringLiteral("_iva.xml"), mob(QStringLiteral("Pos.IVA"), QStringLiteral("1.0"), talao)},
        };
        for (const auto &[file, reply] : answers) {
            QCOMPARE(reply.status, 200);
            // In update mode the answer is written as received and not compared.
            if (update) {
                QFile out(kPaperDir + file);
                QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
                out.write(reply.body);
                continue;
            }
            const QByteArray recorded = readFile(kPaperDir + file);
            QVERIFY2(!recorded.isEmpty(), qPrintable(file));
            // Both sides go through stable, so the issue moment and hash characters compare as
            // placeholders.
            QCOMPARE(stable(reply.body), stable(recorded));
        }
    }
}

void TestBackofficeClose::customerOnTicket_data()
{
    QTest::addColumn<QString>("vatNumber");
    QTest::addColumn<QString>("entity");
    QTest::addColumn<bool>("accepted");
    // storedNif is the number expected on the ticket after cleaning. The PT prefix and dots are
    // removed, and ES is stripped from the Spanish number.
    QTest::addColumn<QString>("storedNif");
    QTest::addColumn<QString>("name");
    // clang-format off
    QTest::newRow("known customer by number") << "customer:1" << "" << true << "customer:1" << "Maria Fernandes";
    QTest::newRow("prefix and dots removed") << "PT 123.456.789" << "" << true << "123456789" << "";
    QTest::newRow("entity fills the name") << "customer:2" << "2" << true << "customer:2" << "Construções Lusas, S.A.";
    QTest::newRow("Spanish customer") << "ESB15123456" << "5" << true << "B15123456" << "Hostelería Gallega, S.L.";
    // A bad check digit and an unknown entity with no number are both refused.
    QTest::newRow("bad check digit") << "123456780" << "" << false << "" << "";
    QTest::newRow("unknown entity") << "" << "777" << false << "" << "";
    // clang-format on
}

void TestBackofficeClose::customerOnTicket()
{
    QFETCH(QString, vatNumber);
    QFETCH(QString, entity);
    QFETCH(bool, accepted);
    QFETCH(QString, storedNif);
    QFETCH(QString, name);
    Database &db = m_bo->server().database();
    // Replaces customer:N with entity N's tax number from the seed, in place; other texts stay as
    // they are.
    const auto resolve = [&](QString &text) {
        if (text.startsWith(QLatin1String("customer:")))
            text = db.scalar(QStringLiteral("SELECT nif FROM entity WHERE company_code = '01' AND code = ?"),
                             {text.mid(9).toInt()})
                       .toString();
    };
    resolve(vatNumber);
    resolve(storedNif);
    const int table = 14;
    // Command R clears table 14 so each row starts from a fresh ticket.
    mob(QStringLiteral("POS.Insert"), QStringLiteral("1.0"), QString(),
        {{QStringLiteral("Command"), QStringLiteral("R")},
         {QStringLiteral("Reference"), QString()},
         {QStringLiteral("Quantity"), QStringLiteral("0")},
         {QStringLiteral("Price"), QStringLiteral("0")},
         {QStringLiteral("Discount"), QStringLiteral("0")},
         {QStringLiteral("Table"), QString::number(table)},
         {QStringLiteral("Position"), QStringLiteral("00")}});
    const QString talao = openTicket(table, {QStringLiteral("CAFE")});
    // Pos.Vat is sent directly, not through close, so its own answer can be checked.
    const HttpReply reply = mob(QStringLiteral("Pos.Vat"), QStringLiteral("2.0"), talao,
                                {{QStringLiteral("Table"), QString::number(table)},
                                 {QStringLiteral("Position"), QStringLiteral("00")},
                                 {QStringLiteral("VatNumber"), vatNumber},
                                 {QStringLiteral("Entity"), entity}});
    // Status 200 means accepted; any other status counts as a refusal.
    QCOMPARE(reply.status == 200, accepted);
    const QList<RowMap> rows =
        answer::rows(mob(QStringLiteral("POS.Get"), QStringLiteral("0.1"), QStringLiteral("-14")).body);
    QCOMPARE(rows.size(), 1);
    // A refused number leaves the open ticket with no customer.
    if (!accepted) {
        QVERIFY(rows[0].value(QStringLiteral("Contribuinte")).isEmpty());
        return;
    }
    QCOMPARE(rows[0].value(QStringLiteral("Contribuinte")), storedNif);
    // Entidade echoes the entity sent, which is empty in the rows that send none.
    QCOMPARE(rows[0].value(QStringLiteral("Entidade")), entity);
    QCOMPARE(rows[0].value(QStringLiteral("Nome")), name);
    // The line rows carry the customer too.
    QCOMPARE(ticketLines(table).first().value(QStringLiteral("Contribuinte")), storedNif);
}

void TestBackofficeClose::globalDiscount_data()
{
    QTest::addColumn<QString>("percent");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<qint64>("expectedTotal");
    // BITOQ 11.00 + COLA 1.80 + AGUA 1.00 = 13.80
    // clang-format off
    QTest::newRow("ten percent") << "10.00000" << "0.00" << true << qint64(1242);
    // 3.80 off 13.80 leaves 10.00, spread over the three lines.
    QTest::newRow("amount spread over lines") << "0.00000" << "3.80" << true << qint64(1000);
    // A percent and an amount together are refused, and the total stays at 1380.
    QTest::newRow("both at once") << "10.00000" << "1.00" << false << qint64(1380);
    QTest::newRow("more than the total") << "0.00000" << "20.00" << false << qint64(1380);
    QTest::newRow("above the level's limit") << "75.00000" << "0.00" << false << qint64(1380);
    // clang-format on
}

void TestBackofficeClose::globalDiscount()
{
    QFETCH(QString, percent);
    QFETCH(QString, amount);
    QFETCH(bool, accepted);
    QFETCH(qint64, expectedTotal);
    const int table = 16;
    // Command R clears table 16 so the refused rows leave nothing for the next row.
    mob(QStringLiteral("POS.Insert"), QStringLiteral("1.0"), QString(),
        {{QStringLiteral("Command"), QStringLiteral("R")},
         {QStringLiteral("Reference"), QString()},
         {QStringLiteral("Quantity"), QStringLiteral("0")},
         {QStringLiteral("Price"), QStringLiteral("0")},
         {QStringLiteral("Discount"), QStringLiteral("0")},
         {QStringLiteral("Table"), QString::number(table)},
         {QStringLiteral("Position"), QStringLiteral("00")}});
    const QString talao = openTicket(table, {QStringLiteral("BITOQ"), QStringLiteral("COLA"), QStringLiteral("AGUA")});
    // The id is kept so the answer can be checked to echo it in ComId.
    const QString comId = m_bo->nextComId();
    const HttpReply reply =
        m_bo->post(QStringLiteral("Mob"), envelope::compact(m_session, comId, QStringLiteral("POS.Discount"),
                                                            {{QStringLiteral("Query"), talao},
                                                             {QStringLiteral("Table"), QString::number(table)},
                                                             {QStringLiteral("Doc_Type"), QString()},
                                                             {QStringLiteral("Serie"), QString()},
                                                             {QStringLiteral("Number"), QString()},
                                                             {QStringLiteral("Discount"), percent},
                                                             {QStringLiteral("Amount"), amount}}));
    QCOMPARE(reply.status == 200, accepted);
    if (accepted) {
        QCOMPARE(answer::first(reply.body, QStringLiteral("Status")), QStringLiteral("OK"));
        QCOMPARE(answer::first(reply.body, QStringLiteral("ComId")), comId);
        QCOMPARE(answer::first(reply.body, QStringLiteral("Talao")), talao);
    } else {
        // A refusal here is a SOAP fault with a faultstring, not a Status code.
        QVERIFY(!answer::first(reply.body, QStringLiteral("faultstring")).isEmpty());
    }
    // Checked for every row: an accepted discount changes the line totals, and a refused one
    // leaves them at 1380.
    QCOMPARE(ticketTotal(table), expectedTotal);
    if (!accepted)
        return;
    // The discount reaches the document.
    QCOMPARE(close(talao, table, {}).status, 200);
    const HttpReply document = mob(QStringLiteral("POS.Get"), QStringLiteral("2.0"), talao);
    QCOMPARE(cents(answer::first(document.body, QStringLiteral("Valor_Total"))), expectedTotal);
    // Valor_Descontos is the difference from the undiscounted 1380, so 138 cents for ten percent.
    QCOMPARE(cents(answer::first(document.body, QStringLiteral("Valor_Descontos"))), 1380 - expectedTotal);
}

void TestBackofficeClose::repeatedRequestsAreReplayedNotApplied()
{
    const int table = 17;
    const Fields insert{
        {QStringLiteral("Command"), QStringLiteral("I")},  {QStringLiteral("Reference"), QStringLiteral("GELADO")},
        {QStringLiteral("Quantity"), QStringLiteral("1")}, {QStringLiteral("Price"), QStringLiteral("0")},
        {QStringLiteral("Discount"), QStringLiteral("0")}, {QStringLiteral("Table"), QString::number(table)},
        {QStringLiteral("Position"), QStringLiteral("00")}};
    // One id is reused for the first insert, the replay and the changed request.
    const QString comId = m_bo->nextComId();
    const HttpReply first = mob(QStringLiteral("POS.Insert"), QStringLiteral("1.0"), QString(), insert, comId);
    QCOMPARE(first.status, 200);
    // Same id and content from a new session (after a new sign-in): replayed, not applied.
    const QString otherSession = m_bo->signIn(demo::kUser, demo::kPassword);
    const HttpReply replay =
        m_bo->mob(otherSession, comId, QStringLiteral("POS.Insert"), QStringLiteral("1.0"), QString(), insert);
    QCOMPARE(replay.status, 200);
    // The replay returns the first answer byte for byte and adds no line.
    QCOMPARE(replay.body, first.body);
    QCOMPARE(ticketLines(table).size(), 1);
    // Same id, other content: refused.
    Fields changed = insert;
    // changed[1] is the Reference pair, so swapping GELADO for PUDIM keeps the id but changes the
    // content.
    changed[1].second = QStringLiteral("PUDIM");
    const HttpReply reused = mob(QStringLiteral("POS.Insert"), QStringLiteral("1.0"), QString(), changed, comId);
    QCOMPARE(reused.status, 500);
    QCOMPARE(answer::first(reused.body, QStringLiteral("Status")), QStringLiteral("comid_reutilizado"));
    QCOMPARE(ticketLines(table).size(), 1);

    // A repeated close issues one document.
    const QString talao = answer::first(first.body, QStringLiteral("Talao"));
    const QString closeId = m_bo->nextComId();
    // closeId goes only to POS.Close; the payment calls inside close() get fresh ids each time.
    const HttpReply closed = close(talao, table, {}, closeId);
    QCOMPARE(closed.status, 200);
    const QVariant count = m_bo->server().database().scalar(QStringLiteral("SELECT COUNT(*) FROM document"));
    // The second close with the same id gets the same bytes back and adds no document.
    const HttpReply again = close(talao, table, {}, closeId);
    QCOMPARE(again.body, closed.body);
    QCOMPARE(m_bo->server().database().scalar(QStringLiteral("SELECT COUNT(*) FROM document")), count);
}

void TestBackofficeClose::companiesStayApart()
{
    const QString talao = openTicket(18, {QStringLiteral("PUDIM")});
    QCOMPARE(close(talao, 18, {}).status, 200);
    // Empresa 02 in the fields asks for the other company within the same session.
    const Fields otherCompany{{QStringLiteral("Empresa"), QStringLiteral("02")}};
    // The same user working in the other company sees none of it.
    HttpReply reply = mob(QStringLiteral("POS.Get"), QStringLiteral("2.0"), talao, otherCompany);
    QCOMPARE(reply.status, 500);
    QCOMPARE(answer::first(reply.body, QStringLiteral("Status")), QStringLiteral("documento_inexistente"));
    reply = mob(QStringLiteral("Pos.IVA"), QStringLiteral("1.0"), talao, otherCompany);
    QCOMPARE(reply.status, 500);
    const QString open = openTicket(19, {QStringLiteral("PUDIM")});
    reply = mob(QStringLiteral("POS.Get"), QStringLiteral("0.1"), QStringLiteral("%"), otherCompany);
    for (const RowMap &row : answer::rows(reply.body))
        QVERIFY(row.value(QStringLiteral("Talao")) != open);
    reply = mob(QStringLiteral("POS.Get"), QStringLiteral("1.0"), open, otherCompany);
    QVERIFY(answer::rows(reply.body).isEmpty());
    reply = mob(QStringLiteral("POS.Payment.Clear"), QStringLiteral("1.0"), open,
                otherCompany + Fields{{QStringLiteral("Talao"), open}});
    QCOMPARE(answer::first(reply.body, QStringLiteral("Status")), QStringLiteral("talao_inexistente"));
    const QList<RowMap> config =
        answer::rows(mob(QStringLiteral("POS.Config"), QStringLiteral("1.0"), QString(), otherCompany).body);
    // Company 02 answers with its own configuration of 4 tables.
    QCOMPARE(config.first().value(QStringLiteral("Numero_Mesas")), QStringLiteral("4"));

    // A user of one company cannot name the other.
    const QString cashier = m_bo->signIn(QStringLiteral("caixa"), QStringLiteral("caixa-demo"));
    reply = m_bo->mob(cashier, m_bo->nextComId(), QStringLiteral("POS.Tables"), QStringLiteral("1.0"),
                      QStringLiteral("%"), otherCompany);
    QCOMPARE(answer::first(reply.body, QStringLiteral("Status")), QStringLiteral("empresa_invalida"));
}

void TestBackofficeClose::injectedFaults_data()
{
    // A rule is an action, an equals sign, a fault kind, an asterisk and a use count, posted to
    // /admin/faults. status is the HTTP status expected, with 0 for a closed connection that sends
    // nothing and -1 for an answer cut short; both go through rawPost. applied says whether the
    // line is still added despite the fault.
    QTest::addColumn<QString>("rule");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QString>("marker");
    // clang-format off
    QTest::newRow("server error") << "POS.Insert=http500*1" << 500 << false << "falha_injetada";
    QTest::newRow("expired session") << "POS.Insert=expired*1" << 500 << false << "POS_SESSION_EXPIRED";
    QTest::newRow("malformed answer") << "POS.Insert=malformed*1" << 200 << true << "";
    QTest::newRow("escaped answer") << "POS.Insert=escaped*1" << 200 << true << "&lt;Status&gt;OK&lt;/Status&gt;";
    QTest::newRow("dropped connection") << "POS.Insert=drop*1" << 0 << true << "";
    QTest::newRow("answer cut short") << "POS.Insert=truncated*1" << -1 << true << "";
    QTest::newRow("added latency") << "POS.Insert=latency:50*1" << 200 << true << "<Status>OK</Status>";
    // clang-format on
}

void TestBackofficeClose::injectedFaults()
{
    QFETCH(QString, rule);
    QFETCH(int, status);
    QFETCH(bool, applied);
    QFETCH(QString, marker);
    // The server echoes the rule it accepted.
    const HttpReply set = m_bo->send("POST", QStringLiteral("/admin/faults"), rule.toUtf8());
    QCOMPARE(set.status, 200);
    QVERIFY(set.body.contains(rule.toUtf8()));

    const int table = 10;
    // Counted first rather than assumed empty, because every earlier row leaves one more line on
    // table 10.
    const int before = ticketLines(table).size();
    const Fields insert{
        {QStringLiteral("Command"), QStringLiteral("I")},  {QStringLiteral("Reference"), QStringLiteral("ANANAS")},
        {QStringLiteral("Quantity"), QStringLiteral("1")}, {QStringLiteral("Price"), QStringLiteral("0")},
        {QStringLiteral("Discount"), QStringLiteral("0")}, {QStringLiteral("Table"), QString::number(table)},
        {QStringLiteral("Position"), QStringLiteral("00")}};
    const QString comId = m_bo->nextComId();
    HttpReply reply;
    if (status <= 0) {
        // A bare socket: the network access manager would quietly resend the request.
        const QByteArray raw = m_bo->rawPost(
            envelope::mob(m_session, comId, QStringLiteral("POS.Insert"), QStringLiteral("1.0"), QString(), insert));
        if (status == 0) {
            // Dropped connection: the server closed without sending a byte.
            QVERIFY2(raw.isEmpty(), raw.constData());
        } else {
            // Cut short: the headers announce the whole answer, less than half of it arrives.
            const qsizetype split = raw.indexOf("\r\n\r\n");
            QVERIFY2(raw.startsWith("HTTP/1.1 200 ") && split > 0, raw.constData());
            const QRegularExpression length(QStringLiteral("Content-Length: (\\d+)"),
                                            QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch announced = length.match(QString::fromLatin1(raw.left(split)));
            QVERIFY(announced.hasMatch());
            // Counts the body bytes after the blank line, so an announced length of 400 allows at
            // most 200 received.
            const qsizetype received = raw.size() - split - 4;
            QVERIFY2(received > 0 && 2 * received <= announced.captured(1).toLongLong(), raw.constData());
        }
    } else {
        reply = mob(QStringLiteral("POS.Insert"), QStringLiteral("1.0"), QString(), insert, comId);
        QCOMPARE(reply.status, status);
    }
    // For the raw cases reply stays default-constructed, which is why their markers are empty.
    if (!marker.isEmpty())
        QVERIFY2(reply.body.contains(marker.toUtf8()), reply.body.constData());
    // A malformed answer gives no rows and no Status, even though the line was added.
    if (rule.contains(QLatin1String("malformed")))
        QVERIFY(answer::rows(reply.body).isEmpty() && answer::first(reply.body, QStringLiteral("Status")).isNull());
    QCOMPARE(ticketLines(table).size(), before + (applied ? 1 : 0));

    // The rule is used up; the same request now gets its normal (or replayed) answer.
    QCOMPARE(m_bo->send("GET", QStringLiteral("/admin/faults")).body, QByteArray());
    // Resent with the same comId. If the first attempt was applied it is replayed and adds
    // nothing; if not, it is applied now. Either way the table ends one line above the start.
    const HttpReply retry = mob(QStringLiteral("POS.Insert"), QStringLiteral("1.0"), QString(), insert, comId);
    QCOMPARE(retry.status, 200);
    QCOMPARE(answer::first(retry.body, QStringLiteral("Status")), QStringLiteral("OK"));
    QCOMPARE(ticketLines(table).size(), before + 1);
    // DELETE removes every rule so later rows and cases run without faults.
    QCOMPARE(m_bo->send("DELETE", QStringLiteral("/admin/faults")).status, 200);
}

void TestBackofficeClose::fiscalDataCanBeWithheld()
{
    const QString talao = openTicket(20, {QStringLiteral("TARTE")});
    QCOMPARE(close(talao, 20, {}).status, 200);
    // The rule withholds the fiscal identity from the next two POS.Get answers: ATCUD is 0 and
    // there is no document number. The third answer has them again.
    QCOMPARE(m_bo->send("POST", QStringLiteral("/admin/faults"), "POS.Get=withhold-fiscal*2\n").status, 200);
    for (int poll = 0; poll < 2; ++poll) {
        const HttpReply early = mob(QStringLiteral("POS.Get"), QStringLiteral("2.0"), talao);
        QCOMPARE(answer::first(early.body, QStringLiteral("ATCUD")), QStringLiteral("0"));
        QVERIFY(answer::first(early.body, QStringLiteral("Numero_Documento")).isNull());
    }
    const HttpReply late = mob(QStringLiteral("POS.Get"), QStringLiteral("2.0"), talao);
    QVERIFY(answer::first(late.body, QStringLiteral("ATCUD")).contains(QLatin1Char('-')));
    QVERIFY(answer::first(late.body, QStringLiteral("Numero_Documento")).toInt() > 0);
}

// QTEST_GUILESS_MAIN runs the cases under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestBackofficeClose)
#include "tst_backoffice_close.moc"
