// E-mail delivery in the reference back office: the sending data of one issued document (the company's SMTP
// account from its table or the command line, the document as a well-formed SAF-T (PT)-style file with its
// hash, ATCUD, lines and totals) and the addresses used before for a tax number.
#include "backoffice_test_client.h"
#include "database.h"

#include <QXmlStreamReader>
#include <QtTest>

using namespace backoffice;
using namespace backoffice::test;

namespace {

// The texts of the leaf elements of an XML file in document order, and one empty entry per Line element;
// wellFormed tells whether the whole file parsed.
QMultiMap<QString, QString> elementTexts(const QString &xml, bool *wellFormed)
{
    // Entries are keyed by element name, so a name that occurs more than once keeps every text,
    // and value() on such a key gives the most recently inserted one.
    QMultiMap<QString, QString> texts;
    QXmlStreamReader reader(xml);
    QString text;
    bool leaf = false;
    // The loop also ends on a parse error, because atEnd() turns true then; hasError() below tells
    // the two endings apart.
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // The marker for a Line goes in when the element opens, whether or not it has
            // children, so count("Line") follows the number of Line elements and not their texts.
            if (reader.name() == QLatin1String("Line")) {
                texts.insert(QStringLiteral("Line"), QString());
            }
            // Each new element starts its text afresh, so text between earlier siblings is not
            // carried into it.
            text.clear();
            // An element counts as a leaf until a child opens; the child's StartElement sets the
            // flag again for itself, and the parent's EndElement then finds it cleared.
            leaf = true;
            break;
        case QXmlStreamReader::Characters:
            // Characters can arrive in several pieces, for example around an entity reference, so
            // they are appended rather than assigned.
            text += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            if (leaf) {
                // Only an element with no child element between its start and end gets an entry,
                // so container elements such as the header or a Line add nothing here.
                texts.insert(reader.name().toString(), text);
            }
            // Cleared so that the enclosing element, which closes next, is not taken for a leaf.
            leaf = false;
            break;
        default:
            break;
        }
    }
    *wellFormed = !reader.hasError();
    return texts;
}

} // namespace

// Runs against one back office started once for the whole test case, with one signed-in session
// and one cash sale made in initTestCase. Qt Test runs the slots in the order they are declared,
// so noAccountIsAnError sees the company before any SMTP account is added. payloadOfTheDocument
// removes its account again before the later slots run.
class TestBackofficeEmail : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Each test slot below shares this server and its database, so rows one slot writes are
        // visible to the next.
        m_bo = std::make_unique<TestBackoffice>();
        QVERIFY2(m_bo->started(), qPrintable(m_bo->error()));
        m_session = m_bo->signIn(demo::kUser, demo::kPassword);
        QVERIFY(!m_session.isEmpty());
        // A counter sale of three articles in cash.
        QString talao;
        // talao is overwritten on each insert, so the payment and the close below use the Talao
        // the last insert answered with.
        for (const char *reference : {"BITOQ", "COLA", "AGUA"}) {
            talao = answer::first(mob(QStringLiteral("POS.Insert"), QString(),
                                      {{"Command", "I"},
                                       {"Reference", reference},
                                       {"Quantity", "1"},
                                       {"Price", "0"},
                                       {"Discount", "0"},
                                       {"Table", "3"},
                                       {"Position", "00"}})
                                      .body,
                                  QStringLiteral("Talao"));
        }
        // A cash payment of 20.00, then a close as a VB document of series A with no tax number,
        // which issues the document the e-mail tests read.
        mob(QStringLiteral("POS.Payment.Add"), talao, {{"Talao", talao}, {"Payment_Type", "N"}, {"Amount", "20.00"}});
        mob(QStringLiteral("POS.Close"), talao,
            {{"Doc_Type", "VB"}, {"Serie", "A"}, {"Payment_Type", "N"}, {"Amount", "0"}, {"Contribuinte", ""}});
        // The newest document row is taken as the one the close just issued; this holds only while
        // nothing else issues documents in between.
        m_documentId = m_bo->server().database().scalar(QStringLiteral("SELECT MAX(id) FROM document")).toLongLong();
        QVERIFY(m_documentId > 0);
    }

    // Without an account of its own or on the command line, the company's answer is an Error element.
    void noAccountIsAnError()
    {
        // payload() sends the id both as the query and as the Document field.
        const auto rows = answer::rows(payload(QString::number(m_documentId)).body);
        QCOMPARE(rows.size(), 1);
        // The default server has no command-line account and the table has no row yet, so the
        // company has no account at all.
        QCOMPARE(rows.first().value("Error"), QStringLiteral("A empresa não tem conta de email configurada."));
    }

    // The company's account and the document: every field the client reads, the XML well-formed with the
    // document's own number, ATCUD, hash, lines and totals, values escaped (a company name with & and <).
    void payloadOfTheDocument()
    {
        Database &db = m_bo->server().database();
        // SSL security is expected below to come back as SmtpSecure "true" next to SmtpSecurity
        // "SSL".
        db.exec(QStringLiteral("INSERT INTO smtp_account (company_code, host, port, username, password, from_email, "
                               "security) VALUES ('01', 'mail.example.pt', 465, 'caixa', 's3gredo', "
                               "'faturas@example.pt', 'SSL')"));
        // The & and < in the name check that the value is escaped both in the answer's own fields
        // and inside DocumentXml, which must still parse.
        db.exec(QStringLiteral("UPDATE company SET name = 'Sol & Mar <Lda>' WHERE code = '01'"));
        const auto rows = answer::rows(payload(QString::number(m_documentId)).body);
        // Deleted before any check, because a failing QCOMPARE returns from the slot at once and
        // would otherwise leave the account in place for the later slots.
        db.exec(QStringLiteral("DELETE FROM smtp_account"));
        QCOMPARE(rows.size(), 1);
        const RowMap &row = rows.first();
        // The subquery counts only lines with a non-zero quantity, so lines with zero quantity are
        // not expected in the XML.
        QSqlQuery doc =
            db.exec(QStringLiteral("SELECT reported_type, series, number, unique_id, atcud, hash, "
                                   "gross_cents, (SELECT COUNT(*) FROM document_line l WHERE "
                                   "l.document_id = d.id AND l.qty_milli <> 0) FROM document d WHERE id = ?"),
                    {m_documentId});
        QVERIFY(doc.next());
        // DocumentLabel is compared with the document's unique_id, the same value the XML must
        // carry as InvoiceNo.
        const QMap<QString, QString> expected{
            {"SmtpHost", "mail.example.pt"},
            {"SmtpPort", "465"},
            {"SmtpUser", "caixa"},
            {"SmtpPassword", "s3gredo"},
            {"FromEmail", "faturas@example.pt"},
            {"SmtpSecure", "true"},
            {"SmtpSecurity", "SSL"},
            {"DocumentType", doc.value(0).toString()},
            {"DocumentSeries", doc.value(1).toString()},
            {"DocumentNumber", doc.value(2).toString()},
            {"DocumentLabel", doc.value(3).toString()},
            {"CompanyName", "Sol & Mar <Lda>"},
        };
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            QCOMPARE(row.value(it.key()), it.value());
        }
        bool wellFormed = false;
        // DocumentXml is an XML text inside one field of the answer row; it is parsed here on its
        // own.
        const auto xml = elementTexts(row.value("DocumentXml"), &wellFormed);
        QVERIFY2(wellFormed, qPrintable(row.value("DocumentXml")));
        QCOMPARE(xml.value("CompanyName"), QStringLiteral("Sol & Mar <Lda>"));
        QCOMPARE(xml.value("InvoiceNo"), doc.value(3).toString());
        QCOMPARE(xml.value("ATCUD"), doc.value(4).toString());
        QCOMPARE(xml.value("Hash"), doc.value(5).toString());
        QVERIFY(!doc.value(5).toString().isEmpty());
        // Ties the XML to the database: one Line element for each line with a non-zero quantity.
        QCOMPARE(xml.count("Line"), doc.value(7).toInt());
        QVERIFY(xml.count("Line") >= 3); // three articles rung up, menu components included
        // The XML total is in units with decimals and the column in cents; for example "12.35"
        // times 100 may give 1234.9999, which qRound64 turns into 1235 before the comparison.
        QCOMPARE(qRound64(xml.value("GrossTotal").toDouble() * 100), doc.value(6).toLongLong());
        // Puts back the name the later slots and the demo data use.
        db.exec(QStringLiteral("UPDATE company SET name = 'Restaurante Sol' WHERE code = '01'"));
    }

    // An id that is not one of this company's documents.
    void unknownDocument_data()
    {
        QTest::addColumn<QString>("id");
        // An id that is a number but names no document, one that is not a number at all, and zero
        // are each answered with the same single Error row.
        QTest::newRow("absent") << QStringLiteral("999999");
        QTest::newRow("not a number") << QStringLiteral("FS A/1");
        QTest::newRow("zero") << QStringLiteral("0");
    }
    void unknownDocument()
    {
        QFETCH(QString, id);
        const auto rows = answer::rows(payload(id).body);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value("Error"), QStringLiteral("Documento desconhecido."));
    }

    // The command line's account serves companies without their own; its password comes from a file.
    void accountFromTheCommandLine()
    {
        // Declared before the server, so the server is destroyed first and the directory, which is
        // also its data directory, is removed only after it.
        QTemporaryDir dir;
        QFile secret(dir.filePath("smtp-password"));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        // The trailing newline is written on purpose: the answer below must carry the password
        // without it.
        secret.write("linha-secreta\n");
        secret.close();
        QString message;
        // Only the password comes from a file; no security mode is given, and the answer is
        // expected to report STARTTLS.
        const auto options = parseServerOptions(
            {"quenda-backoffice", "--data-dir", dir.path(), "--smtp-host", "localhost", "--smtp-port", "2525",
             "--smtp-user", "demo", "--smtp-password-file", secret.fileName(), "--smtp-from", "pos@example.pt"},
            &message);
        QVERIFY2(options, qPrintable(message));
        // A second server built from these options with its own data directory, so its database
        // starts without the sale from initTestCase and without any smtp_account row.
        TestBackoffice other(*options);
        QVERIFY2(other.started(), qPrintable(other.error()));
        const QString session = other.signIn(demo::kUser, demo::kPassword);
        // The slot's own mob helper talks to m_bo, so calls to this server pass the session, a
        // fresh ComId and the Empresa field themselves.
        QString talao = answer::first(other
                                          .mob(session, other.nextComId(), "POS.Insert", "1.0", QString(),
                                               {{"Empresa", "01"},
                                                {"Command", "I"},
                                                {"Reference", "CAFE"},
                                                {"Quantity", "1"},
                                                {"Price", "0"},
                                                {"Discount", "0"},
                                                {"Table", "2"},
                                                {"Position", "00"}})
                                          .body,
                                      "Talao");
        other.mob(session, other.nextComId(), "POS.Payment.Add", "1.0", talao,
                  {{"Empresa", "01"}, {"Talao", talao}, {"Payment_Type", "N"}, {"Amount", "5.00"}});
        other.mob(session, other.nextComId(), "POS.Close", "1.0", talao,
                  {{"Empresa", "01"}, {"Doc_Type", "VB"}, {"Serie", "A"}, {"Payment_Type", "N"}, {"Amount", "0"}});
        // As in initTestCase, the newest document is the one the close just issued on this server.
        const qint64 id = other.server().database().scalar("SELECT MAX(id) FROM document").toLongLong();
        const auto rows =
            answer::rows(other
                             .mob(session, other.nextComId(), "ReadDocumentEmailPayload", "1.0", QString::number(id),
                                  {{"Empresa", "01"}, {"Document", QString::number(id)}})
                             .body);
        QCOMPARE(rows.size(), 1);
        // An empty Error shows that the command-line account took the place of the company's
        // missing one.
        QVERIFY2(rows.first().value("Error").isEmpty(), qPrintable(rows.first().value("Error")));
        QCOMPARE(rows.first().value("SmtpHost"), QStringLiteral("localhost"));
        QCOMPARE(rows.first().value("SmtpPort"), QStringLiteral("2525"));
        QCOMPARE(rows.first().value("SmtpPassword"), QStringLiteral("linha-secreta"));
        QCOMPARE(rows.first().value("SmtpSecurity"), QStringLiteral("STARTTLS"));

        // An SMTP host alone, without the other SMTP options, makes parseServerOptions fail.
        QVERIFY(
            !parseServerOptions({"quenda-backoffice", "--data-dir", dir.path(), "--smtp-host", "localhost"}, &message));
    }

    // Addresses of earlier documents of the tax number: most recent first, each once whatever its case,
    // other tax numbers and other companies left out.
    void candidates()
    {
        Database &db = m_bo->server().database();
        // Each call adds one FS document of series Z with the next number in that series; only the
        // company, tax number, address and issue time vary.
        const auto document = [&db](const QString &company, const QString &nif, const QString &email,
                                    const QString &issued) {
            db.exec(QStringLiteral("INSERT INTO document (company_code, doc_type, reported_type, series, number, "
                                   "unique_id, issued_at, customer_nif, customer_name, customer_email, net_cents, "
                                   "vat_cents, gross_cents, comid) VALUES (?, 'FS', 'FS', 'Z', "
                                   "(SELECT COALESCE(MAX(number), 0) + 1 FROM document WHERE series = 'Z'), "
                                   "'FS Z/x', ?, ?, 'X', ?, 100, 23, 123, 'c')"),
                    {company, issued, nif, email});
        };
        // The same address appears twice in different case; the upper-case one is the newer, so
        // that address is expected first, ahead of the other one issued in between.
        document("01", "502011378", "velho@example.pt", "2025-01-01T10:00:00");
        document("01", "502011378", "novo@example.pt", "2025-02-01T10:00:00");
        document("01", "502011378", "VELHO@example.pt", "2025-03-01T10:00:00");
        // A document with an empty address must add nothing to the list.
        document("01", "502011378", "", "2025-03-02T10:00:00");
        // A different tax number in company 01 and the same number in company 02 must both be left
        // out.
        document("01", "123456789", "outro@example.pt", "2025-03-03T10:00:00");
        document("02", "502011378", "empresa2@example.pt", "2025-03-04T10:00:00");
        // Spaces around the tax number are sent on purpose; the lookup is expected to ignore them.
        const auto rows = answer::rows(mob("POS.Email.Candidates", " 502011378 ", {{"VatNumber", " 502011378 "}}).body);
        QStringList emails;
        for (const RowMap &row : rows) {
            // Lower-cased before the comparison, so the test checks the order and that duplicates
            // of different case are merged, not which spelling is returned.
            emails.append(row.value("Email").toLower());
        }
        QCOMPARE(emails, (QStringList{"velho@example.pt", "novo@example.pt"}));
        // A tax number with no earlier documents gives no rows rather than an error.
        QVERIFY(answer::rows(mob("POS.Email.Candidates", "999", {{"VatNumber", "999"}}).body).isEmpty());
    }

private:
    // Every call gets a fresh ComId, so no two requests here are taken for replays, and Empresa 01
    // is put before the caller's fields.
    HttpReply mob(const QString &action, const QString &query, const Fields &extra)
    {
        return m_bo->mob(m_session, m_bo->nextComId(), action, QStringLiteral("1.0"), query,
                         Fields{{QStringLiteral("Empresa"), QStringLiteral("01")}} + extra);
    }
    HttpReply payload(const QString &id)
    {
        // Codigo_Lingua is always PT; the id goes both into the query and into the Document field.
        return mob(QStringLiteral("ReadDocumentEmailPayload"), id,
                   {{QStringLiteral("Document"), id}, {QStringLiteral("Codigo_Lingua"), QStringLiteral("PT")}});
    }

    std::unique_ptr<TestBackoffice> m_bo;
    QString m_session;
    qint64 m_documentId = 0;
};

QTEST_MAIN(TestBackofficeEmail)
#include "tst_backoffice_email.moc"
