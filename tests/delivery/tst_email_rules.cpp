// The rules of e-mail delivery: reading the back office's sending data, the subject and file names, address
// validity and extraction, what is remembered per tax number, the order of the proposed addresses, the
// message's texts and the two requests as sent.
#include "delivery/pos_document_email_payload.h"
#include "delivery/pos_email_addresses.h"
#include "delivery/pos_email_delivery_service.h"
#include "delivery/pos_email_operations.h"
#include "delivery/pos_email_suggestions.h"
#include "golden_file.h"
#include "locale/pos_locale_controller.h"
#include "locale/pos_text.h"
#include "scripted_soap_server.h"
#include "soap/pos_error.h"
#include "soap_texts.h"
#include "test_data.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QSettings>
#include <QTest>

using namespace pos;

namespace {

using Reply = ScriptedSoapServer::Reply;

// The payload row inside a Mob answer; `fields` are written as they are (already XML).
QString answerWith(const QString &fields)
{
    // Wraps the given fields in a SOAP envelope down to MobResponse/MobResult/NewDataSet/Table,
    // which is where the payload reader looks for its row.
    return QStringLiteral("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                          "<MobResponse xmlns=\"http://tempuri.org/\"><MobResult><NewDataSet><Table>%1</Table>"
                          "</NewDataSet></MobResult></MobResponse></soap:Body></soap:Envelope>")
        .arg(fields);
}

// A complete set of sending fields. DocumentXml holds escaped markup, so once read it becomes
// "<AuditFile/>". The port is 465, yet every row built on this without a secure flag still reports
// starttls.
const QString kComplete = QStringLiteral(
    "<SmtpHost>mail.example.pt</SmtpHost><SmtpPort>465</SmtpPort><SmtpUser>caixa</SmtpUser>"
    "<SmtpPassword>s3gredo</SmtpPassword><FromEmail>faturas@example.pt</FromEmail><DocumentXml>&lt;AuditFile/&gt;"
    "</DocumentXml>");

// What fromSoapResponse gives: the failure's message, or the fields that matter here.
QString readPayload(const QString &answer)
{
    // A parse failure arrives as a PosError and is turned into "error: " plus its message. That
    // way each data row compares one string, whether parsing succeeds or fails.
    try {
        const auto p = PosDocumentEmailPayload::fromSoapResponse(answer);
        // Reports only host, port, user, sender, the TLS choice and the document XML; the password
        // and the document's naming fields are left out.
        return QStringLiteral("%1:%2 user=%3 from=%4 tls=%5 xml=%6")
            .arg(p.smtpHost)
            .arg(p.smtpPort)
            .arg(p.smtpUser, p.fromEmail, p.implicitTls() ? "implicit" : "starttls", p.documentXml);
    } catch (const PosError &error) {
        return QStringLiteral("error: ") + error.message();
    }
}

// Runs a task that may throw; its error's message, or nothing.
template<typename Task> QString failureOf(Task task)
{
    // Catching inside a coroutine turns a PosError into its message, so waitFor can return a plain
    // string. An empty string means the task finished without a PosError. The task is taken by
    // value and moved in, because a task can be awaited only once.
    auto wrapper = [](Task inner) -> QCoro::Task<QString> {
        try {
            co_await std::move(inner);
        } catch (const PosError &error) {
            co_return error.message();
        }
        co_return QString();
    };
    // waitFor spins an event loop until the wrapper finishes, so the network requests made by the
    // task can complete.
    return QCoro::waitFor(wrapper(std::move(task)));
}

// Sets only the tax number and fromEntity, the two fields these tests give to rememberManualEmail;
// everything else keeps its default.
PosEmailSuggestionResult suggestion(const QString &vat, bool fromEntity)
{
    PosEmailSuggestionResult result;
    result.vat = vat;
    result.fromEntity = fromEntity;
    return result;
}

// Like answerWith, except that the caller writes the Table rows itself. A reply can then hold
// several rows, or none.
QString entityAnswer(const QString &rows)
{
    return QStringLiteral("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                          "<MobResponse xmlns=\"http://tempuri.org/\"><MobResult><NewDataSet>%1</NewDataSet>"
                          "</MobResult></MobResponse></soap:Body></soap:Envelope>")
        .arg(rows);
}

} // namespace

class TestEmailRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Selecting pt_PT makes the error messages and body texts come out in Portuguese, which is
        // the language the expected strings are written in.
        PosLocaleController::instance()->useConfiguredCode(QStringLiteral("pt_PT"));
        QCoreApplication::setOrganizationName(QStringLiteral("Quenda"));
        QCoreApplication::setApplicationName(QStringLiteral("quenda"));
        // Settings are cleared here and again after each test. Remembered addresses from one test
        // would otherwise show up as candidates in another.
        QSettings().clear();
    }
    void cleanup() { QSettings().clear(); }

    void payload_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("complete") << answerWith(kComplete)
                                  << "mail.example.pt:465 user=caixa from=faturas@example.pt tls=starttls "
                                     "xml=<AuditFile/>";
        // Besides the Smtp-prefixed names, Port, User, Password, Email and Xml are also read. A
        // port that cannot be read falls back to 587.
        QTest::newRow("port abc is 587")
            << answerWith("<SmtpHost>h</SmtpHost><Port>abc</Port><User>u</User><Password>p</Password>"
                          "<Email>a@b.pt</Email><Xml>x</Xml>")
            << "h:587 user=u from=a@b.pt tls=starttls xml=x";
        // Implicit TLS is chosen only when the secure flag is "Sim" and the security is "ssl". The
        // next two rows show that "1" with TLS, and SSL without the flag, both stay on STARTTLS.
        QTest::newRow("Sim with ssl is implicit TLS")
            << answerWith(kComplete + "<SmtpSecure>Sim</SmtpSecure><SmtpSecurity>ssl</SmtpSecurity>")
            << "mail.example.pt:465 user=caixa from=faturas@example.pt tls=implicit xml=<AuditFile/>";
        QTest::newRow("1 with TLS is STARTTLS")
            << answerWith(kComplete + "<Secure>1</Secure><Caminho>TLS</Caminho>")
            << "mail.example.pt:465 user=caixa from=faturas@example.pt tls=starttls xml=<AuditFile/>";
        QTest::newRow("SSL without the flag is STARTTLS")
            << answerWith(kComplete + "<SmtpSecurity>SSL</SmtpSecurity>")
            << "mail.example.pt:465 user=caixa from=faturas@example.pt tls=starttls xml=<AuditFile/>";
        // The Site element comes before SmtpHost and supplies the host "second". When several host
        // names are present, the first child in document order is taken.
        QTest::newRow("the first child in document order wins")
            << answerWith("<Site>second</Site>" + kComplete)
            << "second:465 user=caixa from=faturas@example.pt tls=starttls xml=<AuditFile/>";
        // The row arrives as escaped text inside MobResult. The entities already in kComplete get
        // their "&" escaped first, then "<" and ">" are escaped. After one unescape the row is XML
        // again, and DocumentXml's own "&lt;AuditFile/&gt;" still reads as "<AuditFile/>".
        QTest::newRow("row inside an escaped NewDataSet")
            << QStringLiteral("<Envelope><Body><MobResult>&lt;NewDataSet&gt;&lt;Table&gt;%1&lt;/Table&gt;"
                              "&lt;/NewDataSet&gt;</MobResult></Body></Envelope>")
                   .arg(QString(kComplete)
                            .replace("&lt;", "&amp;lt;")
                            .replace("&gt;", "&amp;gt;")
                            .replace("<", "&lt;")
                            .replace(">", "&gt;"))
            << "mail.example.pt:465 user=caixa from=faturas@example.pt tls=starttls xml=<AuditFile/>";
        // Host, user and password are present, but both the sender and the XML are missing. Only
        // the sender's error is reported, so the sender is checked before the XML.
        QTest::newRow("sender missing before the XML")
            << answerWith("<SmtpHost>h</SmtpHost><SmtpUser>u</SmtpUser><SmtpPassword>p</SmtpPassword>")
            << "error: Falta o email do remetente.";
        // A host made only of blanks counts as missing. The following rows each add one more
        // field, which traces the order of checks: host, user, password, sender, XML.
        QTest::newRow("host missing") << answerWith("<SmtpHost> </SmtpHost><SmtpUser>u</SmtpUser>")
                                      << "error: Falta o servidor SMTP.";
        QTest::newRow("user missing") << answerWith("<SmtpHost>h</SmtpHost>") << "error: Falta o utilizador SMTP.";
        QTest::newRow("password missing")
            << answerWith("<SmtpHost>h</SmtpHost><SmtpUser>u</SmtpUser>") << "error: Falta a senha SMTP.";
        QTest::newRow("XML missing") << answerWith(
                                            "<SmtpHost>h</SmtpHost><SmtpUser>u</SmtpUser><SmtpPassword>p</SmtpPassword>"
                                            "<FromEmail>a@b.pt</FromEmail>")
                                     << "error: Falta o XML do documento.";
        // A non-blank Erro element is reported trimmed, even when every sending field is present;
        // the blank Error in the next row is ignored.
        QTest::newRow("back-office error")
            << answerWith("<Erro> Documento desconhecido. </Erro>" + kComplete) << "error: Documento desconhecido.";
        QTest::newRow("blank error is none") << answerWith("<Error> </Error>" + kComplete)
                                             << "mail.example.pt:465 user=caixa from=faturas@example.pt "
                                                "tls=starttls xml=<AuditFile/>";
        // Well-formed XML without a data row, and text that is not XML at all, both produce the
        // same "no sending data" message.
        QTest::newRow("no row") << QStringLiteral("<a><Host>h</Host></a>")
                                << "error: O servidor não devolveu os dados de envio.";
        QTest::newRow("not XML") << QStringLiteral("SmtpHost h") << "error: O servidor não devolveu os dados de envio.";
    }
    void payload()
    {
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        QCOMPARE(readPayload(answer), expected);
    }

    // A whole answer as the back office writes it, with the row as XML and as escaped text: both read to
    // the same payload (tests/data/delivery/email_payload.expected.json).
    void payloadGolden_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << QStringLiteral("email_payload.xml");
        QTest::newRow("escaped") << QStringLiteral("email_payload_escaped.xml");
    }
    // Both input files must produce the same expected JSON, so the escaped row and the plain row
    // are read identically.
    void payloadGolden()
    {
        QFETCH(QString, file);
        const QString dir = QStringLiteral(QUENDA_SOURCE_DIR "/tests/data/delivery/");
        const auto p = PosDocumentEmailPayload::fromSoapResponse(test::readText(dir + file));
        const QJsonObject read{
            {"smtpHost", p.smtpHost},
            {"smtpPort", p.smtpPort},
            {"smtpUser", p.smtpUser},
            {"smtpPassword", p.smtpPassword},
            {"fromEmail", p.fromEmail},
            {"smtpSecure", p.smtpSecure},
            {"smtpSecurity", p.smtpSecurity},
            {"implicitTls", p.implicitTls()},
            {"documentXml", p.documentXml},
            {"documentType", p.documentType},
            {"documentSeries", p.documentSeries},
            {"documentNumber", p.documentNumber},
            {"documentLabel", p.documentLabel},
            {"companyName", p.companyName},
            {"subject", p.subject()},
            {"xmlFileName", p.xmlFileName()},
        };
        // This list fixes the order of keys in the written JSON, with documentXml placed last.
        const QStringList order{"smtpHost",     "smtpPort",       "smtpUser",       "smtpPassword",
                                "fromEmail",    "smtpSecure",     "smtpSecurity",   "implicitTls",
                                "documentType", "documentSeries", "documentNumber", "documentLabel",
                                "companyName",  "subject",        "xmlFileName",    "documentXml"};
        // A newline is appended so the result can match the expected file, which ends with one.
        QUENDA_COMPARE_GOLDEN(dir + QStringLiteral("email_payload.expected.json"),
                              test::goldenJson(read, order, 2) + '\n');
    }

    // A non-blank label is trimmed and takes the place of type, series and number, while blank
    // parts are left out. A non-blank company is added after " - ". Without a label, the file name
    // follows the subject ("FR A 12 - Sol Lda" gives "FR_A_12_-_Sol_Lda.xml"); with a label, it
    // follows the label only ("FS_A_12.xml"). When nothing is given, the file is "documento.xml".
    void subjectAndFileName_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("xmlFile");
        QTest::newRow("from type, series and number") << ""
                                                      << "FR"
                                                      << "A"
                                                      << "12"
                                                      << "Sol Lda"
                                                      << "FR A 12 - Sol Lda"
                                                      << "FR_A_12_-_Sol_Lda.xml";
        QTest::newRow("label") << " FS A/12 "
                               << "FS"
                               << "A"
                               << "12"
                               << " Café Sol, Lda "
                               << "FS A/12 - Café Sol, Lda"
                               << "FS_A_12.xml";
        QTest::newRow("no company") << "FS A/12"
                                    << ""
                                    << ""
                                    << ""
                                    << " "
                                    << "FS A/12"
                                    << "FS_A_12.xml";
        QTest::newRow("blanks left out") << ""
                                         << "FR"
                                         << " "
                                         << "12"
                                         << ""
                                         << "FR 12"
                                         << "FR_12.xml";
        QTest::newRow("company only") << ""
                                      << ""
                                      << ""
                                      << ""
                                      << "Sol"
                                      << "Sol"
                                      << "Sol.xml";
        QTest::newRow("nothing") << ""
                                 << ""
                                 << ""
                                 << ""
                                 << ""
                                 << ""
                                 << "documento.xml";
        QTest::newRow("only one underscore off each end") << "__a/b__"
                                                          << ""
                                                          << ""
                                                          << ""
                                                          << ""
                                                          << "__a/b__"
                                                          << "a_b.xml";
        // The subject keeps the text as it is, while the file name becomes "etc_passwd_x.xml": no
        // dots, slashes or angle brackets are left in it.
        QTest::newRow("path and markup") << "../../etc/passwd<x>"
                                         << ""
                                         << ""
                                         << ""
                                         << ""
                                         << "../../etc/passwd<x>"
                                         << "etc_passwd_x.xml";
    }
    void subjectAndFileName()
    {
        QFETCH(QString, label);
        QFETCH(QString, type);
        QFETCH(QString, series);
        QFETCH(QString, number);
        QFETCH(QString, company);
        // The payload is built directly instead of parsed, so only the five naming fields are set.
        PosDocumentEmailPayload payload;
        payload.documentLabel = label;
        payload.documentType = type;
        payload.documentSeries = series;
        payload.documentNumber = number;
        payload.companyName = company;
        QTEST(payload.subject(), "subject");
        QTEST(payload.xmlFileName(), "xmlFile");
    }

    void addressValidity_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        const QString local64 = QString(64, 'a');
        const QString domain = QString(63, 'b') + "." + QString(63, 'c') + "." + QString(50, 'd') + ".pt";
        QTest::newRow("plain") << "ana@example.pt" << true;
        // Blanks around the address are trimmed before the check, whereas a blank or tab inside
        // the address refuses it.
        QTest::newRow("trimmed") << "  ana@example.pt " << true;
        QTest::newRow("backtick and symbols") << "a`b{c}|~!#$%&'*+/=?^_@ex-ample.co.uk" << true;
        // 245 letters plus the 9 characters of "@ex.ample" make 254, the longest address accepted;
        // the next row, at 255, is refused.
        QTest::newRow("254 characters") << (QString(254 - 9, 'a') + "@ex.ample") << true;
        QTest::newRow("255 characters") << (QString(255 - 9, 'a') + "@ex.ample") << false;
        QTest::newRow("blank inside") << "ana silva@example.pt" << false;
        QTest::newRow("tab inside") << "ana@exa\tmple.pt" << false;
        QTest::newRow("no dot in the domain") << "ana@localhost" << false;
        QTest::newRow("two at signs") << "a@b@example.pt" << false;
        QTest::newRow("label ends with hyphen") << "ana@exa-.pt" << false;
        // A domain label of 64 characters is refused.
        QTest::newRow("label of 64") << ("ana@" + QString(64, 'x') + ".pt") << false;
        // An address followed by a line break and a further header line is refused.
        QTest::newRow("line break") << "ana@example.pt\r\nBcc: x@y.pt" << false;
        QTest::newRow("empty") << "" << false;
        // A non-ASCII character in the local part refuses the address.
        QTest::newRow("accented") << "joão@example.pt" << false;
    }
    void addressValidity()
    {
        QFETCH(QString, address);
        QTEST(isValidEmailAddress(address), "valid");
    }

    void vat_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normalized");
        QTest::addColumn<bool>("real");
        // Blanks, dashes and dots are removed and the letter prefix is kept. The final-consumer
        // number 999999990 is not a real tax number, with or without the PT prefix; neither are
        // letters only, or empty text. "../1/2" keeps only its digits, "12", and counts as real.
        QTest::newRow("prefix and blanks") << " PT 502 011 378 "
                                           << "PT502011378" << true;
        QTest::newRow("punctuation") << "502-011.378"
                                     << "502011378" << true;
        QTest::newRow("final consumer") << "999 999 990"
                                        << "999999990" << false;
        QTest::newRow("final consumer with prefix") << "PT999999990"
                                                    << "PT999999990" << false;
        QTest::newRow("letters only") << "ESX"
                                      << "ESX" << false;
        QTest::newRow("empty") << ""
                               << "" << false;
        QTest::newRow("path characters") << "../1/2"
                                         << "12" << true;
    }
    void vat()
    {
        QFETCH(QString, text);
        QFETCH(QString, normalized);
        QCOMPARE(normalizeVat(text), normalized);
        QTEST(hasRealVat(normalizeVat(text)), "real");
    }

    void emailsFromAnswer_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("emails");
        // Only elements whose names are mail-like are read (Email, E_Mail, email2); the Nome
        // element holding an address is ignored. "; " splits one field into two addresses. Of ana
        // and Ana, which differ only in case, the first spelling met is kept.
        QTest::newRow("mail elements only, first of each case")
            << "<r><Email>Ana@Example.pt</Email><Nome>rui@example.pt</Nome><E_Mail>ana@example.pt; "
               "b@example.pt</E_Mail><Contact><email2>c@example.pt</email2></Contact></r>"
            << QStringList{"Ana@Example.pt", "b@example.pt", "c@example.pt"};
        // Escaped text inside an element is parsed again, here down to a second level of escaping.
        QTest::newRow("escaped document two levels down")
            << "<r><Result>&lt;NewDataSet&gt;&lt;Table&gt;&lt;Email&gt;d@example.pt&lt;/Email&gt;&lt;Inner&gt;"
               "&amp;lt;x&amp;gt;&amp;lt;Mail&amp;gt;e@example.pt&amp;lt;/Mail&amp;gt;&amp;lt;/x&amp;gt;"
               "&lt;/Inner&gt;&lt;/Table&gt;&lt;/NewDataSet&gt;</Result></r>"
            << QStringList{"d@example.pt", "e@example.pt"};
        // When the answer is not XML, the whole raw text is searched for addresses.
        QTest::newRow("not XML: the raw text")
            << "Email: f@example.pt, <broken g@example.pt" << QStringList{"f@example.pt", "g@example.pt"};
        // h@localhost fails the validity rules (there is no dot in its domain) and is dropped.
        QTest::newRow("invalid dropped") << "<r><Email>h@localhost</Email><Email>i@example.pt</Email></r>"
                                         << QStringList{"i@example.pt"};
        QTest::newRow("none") << "<r><Nome>Ana</Nome></r>" << QStringList{};
    }
    void emailsFromAnswer()
    {
        QFETCH(QString, answer);
        QTEST(emailsFromXmlResponse(answer), "emails");
    }

    // After a sending: stored for a real tax number of a customer without a record, most recent first, one
    // entry per address whatever its case, at most eight.
    void remember()
    {
        // The store key is the prefix followed by the normalized tax number.
        const QString key = QStringLiteral("pos_document_email_by_vat_502011378");
        const auto stored = [&key] { return QSettings().value(key).toStringList(); };
        PosEmailSuggestionService::rememberManualEmail("a@example.pt", suggestion("502011378", true));
        PosEmailSuggestionService::rememberManualEmail("a@example.pt", suggestion("999999990", false));
        PosEmailSuggestionService::rememberManualEmail("a@example.pt", suggestion("", false));
        PosEmailSuggestionService::rememberManualEmail("not an address", suggestion("502011378", false));
        // None of the four calls stores anything: the customer came from a record, the number is
        // the final consumer, the number is empty, or the text is not an address. Not even an
        // empty key is written.
        QVERIFY(QSettings().allKeys().isEmpty());

        PosEmailSuggestionService::rememberManualEmail(" a@example.pt ", suggestion("502011378", false));
        PosEmailSuggestionService::rememberManualEmail("b@example.pt", suggestion("502011378", false));
        PosEmailSuggestionService::rememberManualEmail("A@Example.PT", suggestion("502011378", false));
        QCOMPARE(stored(), (QStringList{"A@Example.PT", "b@example.pt"}));
        for (int i = 1; i <= 7; ++i) {
            PosEmailSuggestionService::rememberManualEmail(QStringLiteral("n%1@example.pt").arg(i),
                                                           suggestion("502011378", false));
        }
        const QStringList full = stored();
        QCOMPARE(full.size(), 8);
        QCOMPARE(full.first(), QStringLiteral("n7@example.pt"));
        QCOMPARE(full.last(), QStringLiteral("A@Example.PT"));
        QVERIFY(!full.contains("b@example.pt")); // the ninth address pushed out the oldest
        QCOMPARE(PosEmailSuggestionService::rememberedEmails("PT 502 011 378").size(), 0); // another key
        QCOMPARE(PosEmailSuggestionService::rememberedEmails("502011378"), full);
    }

    // The proposals, against a scripted back office: the user, record 0, then the customer's record when the
    // tax number has one, else earlier documents and the addresses remembered here; each address once, the
    // first source winning; a failing lookup is skipped.
    void resolve_data()
    {
        QTest::addColumn<QString>("vat");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("fromEntity");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("actions");
        // search is the reply to a ReadEntity lookup by tax number. In found, the record's
        // Contribuinte "PT 502 011 378" matches the invoice's tax number, so record 77 is read.
        // other holds a different number, so there is no customer record.
        const QString found = entityAnswer("<Table><Entidade>77</Entidade><Nome>Oficina</Nome>"
                                           "<Contribuinte>PT 502 011 378</Contribuinte></Table>");
        const QString other = entityAnswer("<Table><Entidade>78</Entidade><Contribuinte>123456789</Contribuinte>"
                                           "</Table>");
        QTest::newRow("customer with a record")
            << "PT502011378" << found << true
            << QStringList{"caixa@example.pt|Utilizador", "geral@example.pt|Entidade 0",
                           "oficina@example.pt|Ficha do cliente"}
            << QStringList{"ReadEntity", "ReadEntity", "ReadEntity"};
        // The history adds antigo, while its GERAL repeats record 0's address and is dropped. Of
        // the remembered addresses, only guardado is new.
        QTest::newRow("no record: history then remembered")
            << "PT502011378" << other << false
            << QStringList{"caixa@example.pt|Utilizador", "geral@example.pt|Entidade 0",
                           "antigo@example.pt|Talões do NIF", "guardado@example.pt|Guardado no POS"}
            << QStringList{"ReadEntity", "ReadEntity", "POS.Email.Candidates"};
        // For the final-consumer number only record 0 is read: there is no search by tax number,
        // no history request, and the addresses remembered under that key are not used.
        QTest::newRow("final consumer: no lookups by tax number")
            << "999999990" << found << false
            << QStringList{"caixa@example.pt|Utilizador", "geral@example.pt|Entidade 0"} << QStringList{"ReadEntity"};
    }
    void resolve()
    {
        QFETCH(QString, vat);
        QFETCH(QString, search);
        QFETCH(bool, fromEntity);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, actions);
        ScriptedSoapServer server;
        QVERIFY(server.listen());
        ScriptedSoapServer::trustTestCa();
        ScriptedSoapServer::saveConfiguration(QStringLiteral("127.0.0.1:%1").arg(server.port()), true);
        // ReadEntity is answered according to its Query. "0" returns record 0, with an upper-case
        // duplicate in a second row; "77" returns the customer's record; anything else returns the
        // row's search answer. Returning nullopt leaves all other actions to the scripted replies.
        server.setResponder([&](const ScriptedSoapServer::Request &request) -> std::optional<Reply> {
            if (request.action != QLatin1String("ReadEntity")) {
                return std::nullopt;
            }
            const QString query = test::requestField(request.body, QStringLiteral("Query"));
            if (query == QLatin1String("0")) {
                return Reply::ok(entityAnswer("<Table><Entidade>0</Entidade><Email>geral@example.pt</Email>"
                                              "<Email2>caixa@example.pt</Email2></Table>"
                                              "<Table><Email>GERAL@example.pt</Email></Table>")
                                     .toUtf8());
            }
            if (query == QLatin1String("77")) {
                return Reply::ok(entityAnswer("<Table><Entidade>77</Entidade><Email>oficina@example.pt</Email>"
                                              "<Email2>Caixa@Example.pt</Email2></Table>")
                                     .toUtf8());
            }
            return Reply::ok(search.toUtf8());
        });
        server.script(QStringLiteral("POS.Email.Candidates"),
                      Reply::ok(entityAnswer("<Table><Email>antigo@example.pt</Email></Table>"
                                             "<Table><Email>GERAL@example.pt</Email></Table>")
                                    .toUtf8()));
        // Addresses are seeded under the normalized key of each row, so the remembered source has
        // something to offer.
        QSettings().setValue(QStringLiteral("pos_document_email_by_vat_") + normalizeVat(vat),
                             QStringList{"guardado@example.pt", "antigo@example.pt"});

        GlobalData session;
        session.sessao = QStringLiteral("token");
        // The user name has blanks around it; the candidate is shown trimmed.
        session.utilizador = QStringLiteral(" caixa@example.pt ");
        PosInvoice invoice;
        invoice.customer.nif = vat;
        const PosEmailSuggestionResult result = QCoro::waitFor(PosEmailSuggestionService::resolve(session, invoice));
        QStringList shown;
        for (const PosEmailCandidate &candidate : result.candidates) {
            shown.append(candidate.email + "|" + candidate.source);
        }
        QCOMPARE(shown, expected);
        QCOMPARE(result.fromEntity, fromEntity);
        QCOMPARE(result.vat, normalizeVat(vat));
        QStringList sent;
        // Requests are listed in the order they reached the server, so the expected actions also
        // check that no extra lookup was made.
        for (const auto &request : server.requests()) {
            sent.append(request.action);
        }
        QCOMPARE(sent, actions);
    }

    // Every lookup failing still gives the user's address; a user name that is no address gives nothing.
    void resolveSurvivesFailures()
    {
        ScriptedSoapServer server;
        QVERIFY(server.listen());
        ScriptedSoapServer::trustTestCa();
        ScriptedSoapServer::saveConfiguration(QStringLiteral("127.0.0.1:%1").arg(server.port()), true);
        // Every request is dropped, so each lookup fails. The user's address needs no request, and
        // it still comes back as the only candidate.
        server.setDefaultReply(Reply::dropped());
        GlobalData session;
        session.sessao = QStringLiteral("token");
        session.utilizador = QStringLiteral("caixa@example.pt");
        PosInvoice invoice;
        invoice.customer.nif = QStringLiteral("502011378");
        auto result = QCoro::waitFor(PosEmailSuggestionService::resolve(session, invoice));
        QCOMPARE(result.candidates, (QList<PosEmailCandidate>{{"caixa@example.pt", "Utilizador"}}));
        QVERIFY(!result.fromEntity);
        // "Test" is not an address, so the user gives no candidate either, and the result is
        // empty.
        session.utilizador = QStringLiteral("Test");
        result = QCoro::waitFor(PosEmailSuggestionService::resolve(session, invoice));
        QVERIFY(result.candidates.isEmpty());
    }

    // The two requests as sent; a document without a numeric id sends nothing.
    void requests()
    {
        ScriptedSoapServer server;
        QVERIFY(server.listen());
        ScriptedSoapServer::trustTestCa();
        ScriptedSoapServer::saveConfiguration(QStringLiteral("127.0.0.1:%1").arg(server.port()), true);
        server.setDefaultReply(Reply::ok(answerWith(kComplete).toUtf8()));
        GlobalData session;
        session.sessao = QStringLiteral("token");
        // The session's language code has blanks; it is sent trimmed as "PT".
        session.codigoLingua = QStringLiteral(" PT ");

        // "FS A/1" is not numeric, and "000" is made of digits but refused too. Both fail with
        // emailNeedsNumericId before any request is sent.
        QCOMPARE(failureOf(PosEmailOperations::getDocumentEmailPayload(session, "FS A/1", "EN")),
                 uiText("emailNeedsNumericId"));
        QCOMPARE(failureOf(PosEmailOperations::getDocumentEmailPayload(session, "000", "EN")),
                 uiText("emailNeedsNumericId"));
        QVERIFY(server.requests().isEmpty());

        // " 0042 " is sent as "42", trimmed and without leading zeros, in both Query and Document.
        // The blank language argument falls back to the session's code.
        QVERIFY(QCoro::waitFor(PosEmailOperations::getDocumentEmailPayload(session, " 0042 ", " ")));
        // The tax number is trimmed but keeps its "<", which is escaped as "&lt;" in the request
        // body.
        QVERIFY(QCoro::waitFor(PosEmailOperations::searchDocumentEmailsByVat(session, " 502<011 ")));
        QCOMPARE(server.requests().size(), 2);
        const QByteArray payload = server.requests().at(0).body;
        QCOMPARE(server.requests().at(0).action, QStringLiteral("ReadDocumentEmailPayload"));
        QCOMPARE(test::requestField(payload, "Query"), QStringLiteral("42"));
        QCOMPARE(test::requestField(payload, "Document"), QStringLiteral("42"));
        QCOMPARE(test::requestField(payload, "Codigo_Lingua"), QStringLiteral("PT"));
        // The body's elements must appear in this order: Query, then Document, then Codigo_Lingua.
        QVERIFY(payload.indexOf("<Query>") < payload.indexOf("<Document>"));
        QVERIFY(payload.indexOf("<Document>") < payload.indexOf("<Codigo_Lingua>"));
        const QByteArray candidates = server.requests().at(1).body;
        QCOMPARE(server.requests().at(1).action, QStringLiteral("POS.Email.Candidates"));
        QCOMPARE(test::requestField(candidates, "VatNumber"), QStringLiteral("502<011"));
        QVERIFY(candidates.contains("502&lt;011"));
    }

    // The message: sender, subject, the bodies with the issuer escaped in HTML, and the attachments in order.
    void message()
    {
        PosDocumentEmailPayload payload;
        payload.fromEmail = QStringLiteral("faturas@example.pt");
        payload.documentLabel = QStringLiteral("FR A/12");
        payload.companyName = QStringLiteral("Sol & <Mar>, \"Lda\" d'Ouro");
        payload.documentXml = QStringLiteral("<AuditFile>ç</AuditFile>");
        const PosMailMessage message =
            PosEmailDeliveryService::composeMessage(payload, "%PDF-1.4", "pos_FR_A_12.pdf", " ana@example.pt ");
        QCOMPARE(message.fromName, payload.companyName);
        QCOMPARE(message.to, QStringLiteral("ana@example.pt"));
        QCOMPARE(message.subject, QStringLiteral("FR A/12 - Sol & <Mar>, \"Lda\" d'Ouro"));
        const QString signatureText =
            QStringLiteral("power by " QUENDA_MAKER_WEB_HOST "\nwhats: " QUENDA_MAKER_MESSAGING_HANDLE);
        // The plain body holds the company name as it is, with no escaping.
        QCOMPARE(message.textBody,
                 QStringLiteral("Segue em anexo o documento FR A/12 emitido por Sol & <Mar>, \"Lda\" d'Ouro.\n\n"
                                "Este envio é efetuado por conta da empresa emissora.\n\n") +
                     signatureText + "\n");
        // In the HTML body, &, <, >, " and ' in the issuer's name are each escaped, and the
        // signature's two lines are split by <br>.
        QCOMPARE(message.htmlBody,
                 QStringLiteral("<p>Segue em anexo o documento FR A/12 emitido por Sol &amp; &lt;Mar&gt;, "
                                "&quot;Lda&quot; d&#39;Ouro.</p>\n<p>Este envio é efetuado por conta da empresa "
                                "emissora.</p>\n<p>\npower by " QUENDA_MAKER_WEB_HOST
                                "<br>\nwhats: " QUENDA_MAKER_MESSAGING_HANDLE "\n</p>\n"));
        QCOMPARE(message.attachments.size(), 2);
        QCOMPARE(message.attachments.at(0).fileName, QStringLiteral("pos_FR_A_12.pdf"));
        QCOMPARE(message.attachments.at(0).contentType, QByteArray("application/pdf"));
        // The XML attachment takes its name from the payload's label ("FR A/12" gives
        // "FR_A_12.xml"), and its bytes are the document XML encoded as UTF-8.
        QCOMPARE(message.attachments.at(1).fileName, QStringLiteral("FR_A_12.xml"));
        QCOMPARE(message.attachments.at(1).contentType, QByteArray("application/xml"));
        QCOMPARE(message.attachments.at(1).bytes, QStringLiteral("<AuditFile>ç</AuditFile>").toUtf8());

        // Without a company name, the bodies name "a empresa emissora" as the issuer. Empty PDF
        // bytes are accepted here.
        payload.companyName.clear();
        QVERIFY(PosEmailDeliveryService::composeMessage(payload, {}, "x.pdf", "a@b.pt")
                    .textBody.startsWith("Segue em anexo o documento FR A/12 emitido por a empresa emissora.\n"));
    }

    // A document without a numeric internal id fails before anything is asked.
    void sendNeedsAnId()
    {
        GlobalData session;
        session.sessao = QStringLiteral("token");
        PosInvoice invoice;
        // The internal id is not numeric, so sendInvoice fails with emailDocumentIdMissing, a
        // different key from the one used for the payload request.
        invoice.internalId = QStringLiteral("FS A/12");
        QCOMPARE(failureOf(PosEmailDeliveryService::sendInvoice(session, invoice, "PT", "%PDF", "a.pdf", "a@b.pt")),
                 uiText("emailDocumentIdMissing"));
    }
};

// Runs the slots with a QCoreApplication only; the event loop it provides is the one waitFor spins
// for the scripted server.
QTEST_GUILESS_MAIN(TestEmailRules)
#include "tst_email_rules.moc"
