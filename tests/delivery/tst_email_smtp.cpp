// Sending over a real SMTP exchange on loopback (the mail sink of tools/, aiosmtpd): STARTTLS with AUTH and
// implicit TLS deliver the message with both attachments byte-identical, its headers and bodies, non-ASCII
// names encoded; an untrusted certificate, a server without STARTTLS, a wrong password and a server that is
// down each fail with their message and send nothing in the clear. The password reaches no log line.
#include "delivery/pos_smtp_client.h"
#include "locale/pos_text.h"
#include "mail_sink_process.h"
#include "soap/pos_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace pos;

namespace {

// kPassword is both the password every Sink accepts and the text cleanupTestCase searches for in
// each captured log message, so it must stay distinctive enough never to occur in ordinary log
// output.
const QString kPassword = QStringLiteral("S3gr3do-da-caixa");
// QUENDA_SOURCE_DIR must expand to a string literal, because it is joined to the path literal at
// compile time. The directory holds the <name>.pem and <name>.key pairs that Sink picks by name,
// plus test-ca.pem.
const QString kCerts = QStringLiteral(QUENDA_SOURCE_DIR "/tests/support/certs");

// A function-local static, so the list exists before keepLog first runs and lasts until
// cleanupTestCase reads it. Every Qt message from the whole run is appended, whichever slot
// produced it.
QStringList &logLines()
{
    static QStringList lines;
    return lines;
}
// Set by initTestCase to whatever handler was active before. keepLog forwards each message to it,
// so output still reaches the usual destination while it is being recorded.
QtMessageHandler previousHandler = nullptr;
// Only the message text is recorded. Type and context are dropped, since the password check needs
// nothing else.
void keepLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    logLines().append(message);
    previousHandler(type, context, message);
}

// The mail sink on a free loopback port, with a certificate of tests/support/certs.
class Sink : public MailSinkProcess
{
public:
    // All sinks accept the same user and kPassword. The wrong-password row therefore changes only
    // the client's account. The certificate name selects the .pem/.key pair, and mode is passed on
    // as the sink's flags.
    explicit Sink(const QStringList &mode, const QString &certificate = QStringLiteral("server"))
        : MailSinkProcess(mode, kCerts + "/" + certificate + ".pem", kCerts + "/" + certificate + ".key",
                          QStringLiteral("caixa"), kPassword)
    {}
};

// Parses the JSON description the sink's helper gives for one stored message file. If that output
// is not a JSON object, the result is empty and every later field comparison fails.
QJsonObject summary(const QString &emlPath)
{
    return QJsonDocument::fromJson(MailSinkProcess::summary(emlPath)).object();
}

// The host is localhost, which is where the sink listens. The test CA is given as extra trust,
// which the STARTTLS and implicit-TLS rows need for the sink's "server" certificate to be
// accepted.
PosSmtpAccount account(int port, bool implicitTls, const QString &password = kPassword)
{
    PosSmtpAccount result;
    result.host = QStringLiteral("localhost");
    result.port = port;
    result.user = QStringLiteral("caixa");
    result.password = password;
    result.implicitTls = implicitTls;
    result.extraCaFile = kCerts + QStringLiteral("/test-ca.pem");
    return result;
}

// Produces 9 + 5000 + 7 = 5016 bytes, random on every call. Callers therefore compare against the
// same array they passed into message(), never against a fresh call.
QByteArray binaryPdf()
{
    QByteArray bytes("%PDF-1.4\n", 9);
    for (int i = 0; i < 5000; ++i) {
        bytes.append(char(QRandomGenerator::global()->bounded(256)));
    }
    // The explicit length 7 is needed: building a QByteArray from a char pointer without a size
    // would stop at the first NUL and drop the rest.
    bytes.append(QByteArray("\0\r\n.\r\n\0", 7)); // NUL bytes and a line that would end an unencoded message
    return bytes;
}

// The sender name holds a comma, a double quote and non-ASCII text. The subject is long and
// non-ASCII, and the text body has a line made of a single "." that must survive transport. The
// attachment order (PDF, then XML) is relied on by delivered().
PosMailMessage message(const QByteArray &pdf)
{
    PosMailMessage m;
    m.fromName = QStringLiteral("Café Sol, Lda \"Ç\"");
    m.fromAddress = QStringLiteral("faturas@example.pt");
    m.to = QStringLiteral("cliente@example.pt");
    m.subject = QStringLiteral("Fatura-Recibo FR A/12 - Café Sol, Lda: água, pão e ação em €, bem longo para dobrar");
    m.textBody = QStringLiteral("Segue em anexo o documento FR A/12 emitido por Café Sol.\n\n.\nLinha com ponto.\n");
    m.htmlBody = QStringLiteral("<p>Segue em anexo o documento FR A/12 emitido por Café Sol &amp; Cia.</p>\n");
    m.attachments = {{QStringLiteral("pos_FR_A_12.pdf"), "application/pdf", pdf},
                     {QStringLiteral("FR_A_12.xml"), "application/xml",
                      QStringLiteral("<?xml version=\"1.0\"?><AuditFile>Ação çãé €</AuditFile>").toUtf8()}};
    return m;
}

// Runs the send to completion synchronously through QCoro::waitFor. Success yields an empty string
// and a PosError yields its message; any other exception type propagates. The lambda captures
// nothing and takes its arguments by value, so the coroutine frame owns its own copies.
QString failureOf(const PosSmtpAccount &smtp, const PosMailMessage &mail)
{
    auto run = [](PosSmtpAccount a, PosMailMessage m) -> QCoro::Task<QString> {
        try {
            co_await PosSmtpClient::send(std::move(a), std::move(m));
        } catch (const PosError &error) {
            co_return error.message();
        }
        co_return QString();
    };
    return QCoro::waitFor(run(smtp, mail));
}

} // namespace

class TestEmailSmtp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Installed before any test slot runs, so every log line of the run is captured.
    void initTestCase() { previousHandler = qInstallMessageHandler(keepLog); }

    // The previous handler is restored first, then every captured line is checked. A leak anywhere
    // in the run fails here, and QVERIFY2 prints the offending line.
    void cleanupTestCase()
    {
        qInstallMessageHandler(previousHandler);
        for (const QString &line : std::as_const(logLines())) {
            QVERIFY2(!line.contains(kPassword), qPrintable(line));
        }
    }

    // The message arrives over TLS after authentication, with its headers, both bodies and both
    // attachments byte-identical.
    void delivered_data()
    {
        QTest::addColumn<bool>("implicitTls");
        QTest::newRow("STARTTLS") << false;
        QTest::newRow("implicit TLS") << true;
    }
    void delivered()
    {
        QFETCH(bool, implicitTls);
        // Only the implicit-TLS row passes a flag to the sink. The STARTTLS row starts it with no
        // flags.
        Sink sink(implicitTls ? QStringList{"--implicit-tls"} : QStringList{});
        QVERIFY(sink.port() > 0);
        const QByteArray pdf = binaryPdf();
        const PosMailMessage mail = message(pdf);
        // An empty string means send() finished without throwing a PosError.
        QCOMPARE(failureOf(account(sink.port(), implicitTls), mail), QString());

        QCOMPARE(sink.messages().size(), 1);
        // The envelope line shows tls=True, so MAIL FROM and RCPT TO were sent only after
        // encryption.
        QVERIFY2(sink.log("envelopes.log").contains("from=faturas@example.pt to=cliente@example.pt tls=True"),
                 qPrintable(sink.log("envelopes.log")));
        QCOMPARE(sink.log("auth-attempts.log").count("tls=True ok=True"), 1);
        QVERIFY(!sink.log("auth-attempts.log").contains("tls=False"));

        const QJsonObject eml = summary(sink.path(sink.messages().first()));
        QCOMPARE(eml["from_name"].toString(), mail.fromName);
        QCOMPARE(eml["from_address"].toString(), mail.fromAddress);
        QCOMPARE(eml["to"].toArray(), QJsonArray{"cliente@example.pt"});
        QCOMPARE(eml["subject"].toString(), mail.subject);
        // The Date header must parse as RFC 2822 and lie within 120 seconds of now in either
        // direction, because qAbs covers a clock slightly ahead or behind.
        QVERIFY(QDateTime::fromString(eml["date"].toString(), Qt::RFC2822Date).isValid());
        QVERIFY(
            qAbs(QDateTime::fromString(eml["date"].toString(), Qt::RFC2822Date).secsTo(QDateTime::currentDateTime())) <
            120);
        // The Message-ID must be one angle-bracketed local part without <, >, @ or whitespace,
        // followed by @example.pt.
        QVERIFY2(QRegularExpression("^<[^<>@\\s]+@example\\.pt>$").match(eml["message_id"].toString()).hasMatch(),
                 qPrintable(eml["message_id"].toString()));
        QCOMPARE(eml["top_type"].toString(), QStringLiteral("multipart/mixed"));

        QList<QJsonObject> leaves;
        QStringList types;
        for (const QJsonValue &value : eml["parts"].toArray()) {
            types.append(value["type"].toString());
            if (!value["type"].toString().startsWith("multipart/")) {
                leaves.append(value.toObject());
            }
        }
        QCOMPARE(types, (QStringList{"multipart/mixed", "multipart/alternative", "text/plain", "text/html",
                                     "application/pdf", "application/xml"}));
        QCOMPARE(leaves.at(0)["text"].toString(), mail.textBody);
        QCOMPARE(leaves.at(1)["text"].toString(), mail.htmlBody);
        // Leaf 2+i is compared with attachment i. This holds only while message() lists the PDF
        // before the XML.
        for (int i = 0; i < 2; ++i) {
            const QJsonObject part = leaves.at(2 + i);
            QCOMPARE(part["disposition"].toString(), QStringLiteral("attachment"));
            QCOMPARE(part["filename"].toString(), mail.attachments.at(i).fileName);
            // Decoding the base64 and comparing whole arrays catches any changed byte, including
            // the NULs and the CR LF "." CR LF sequence.
            QCOMPARE(QByteArray::fromBase64(part["base64"].toString().toLatin1()), mail.attachments.at(i).bytes);
        }
    }

    // Each failure has its own message, and nothing is said in the clear: no authentication without TLS, no
    // message handed over.
    void refused_data()
    {
        // key is a uiText key. In mode, the entry "implicit" is a marker for the client side only
        // and is never passed to the sink.
        QTest::addColumn<QStringList>("mode");
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("key");
        QTest::newRow("untrusted certificate")
            << QStringList{} << "untrusted" << kPassword << "smtpCertificateRejected";
        QTest::newRow("certificate for another host")
            << QStringList{} << "wrong-host" << kPassword << "smtpCertificateRejected";
        QTest::newRow("no STARTTLS") << QStringList{"--no-tls"} << "" << kPassword << "smtpNoEncryption";
        QTest::newRow("plain server for implicit TLS")
            << QStringList{"--no-tls", "implicit"} << "" << kPassword << "smtpNoEncryption";
        QTest::newRow("wrong password") << QStringList{} << "server"
                                        << "errada"
                                        << "smtpLoginRejected";
    }
    void refused()
    {
        QFETCH(QStringList, mode);
        QFETCH(QString, certificate);
        QFETCH(QString, password);
        QFETCH(QString, key);
        // removeAll returns how many entries it removed. A count above zero makes the client use
        // implicit TLS, and the sink then receives only "--no-tls".
        const bool implicitTls = mode.removeAll("implicit") > 0;
        Sink sink(mode, certificate);
        QVERIFY(sink.port() > 0);
        // The expected message names the server as host:port, for example localhost:2525.
        const QString server = QStringLiteral("localhost:%1").arg(sink.port());
        const QString failure = failureOf(account(sink.port(), implicitTls, password), message(binaryPdf()));
        QCOMPARE(failure, uiText(key.toLatin1().constData(), {{"server", server}}));
        // The three checks below show that a refusal delivers nothing, logs in nowhere without
        // TLS, and opens no envelope.
        QVERIFY(sink.messages().isEmpty());
        QVERIFY2(!sink.log("auth-attempts.log").contains("tls=False"), qPrintable(sink.log("auth-attempts.log")));
        QVERIFY(sink.log("envelopes.log").isEmpty());
    }

    // Nobody listens: the connection failure names the server.
    void serverDown()
    {
        // Binding port 0 and closing at once leaves a port that was just free and now has no
        // listener.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const int port = probe.serverPort();
        probe.close();
        // A 4-byte attachment is enough here, because the failure happens before any data is sent.
        QCOMPARE(failureOf(account(port, false), message("%PDF")),
                 uiText("smtpConnectFailed", {{"server", QStringLiteral("localhost:%1").arg(port)}}));
    }

    // Outside values never shape the exchange: a host with URL characters and a recipient with a line break
    // are refused before any connection.
    void unsafeValues()
    {
        // Port 25 is never contacted: both values are refused before a connection, as the slot's
        // comment states.
        PosSmtpAccount smtp = account(25, false);
        smtp.host = QStringLiteral("evil.example/x?@localhost");
        // Only checks that some failure occurs, not which message is given.
        QVERIFY(!failureOf(smtp, message("%PDF")).isEmpty());
        PosMailMessage mail = message("%PDF");
        // The CR LF would add a second RCPT command if it reached the wire. It must be rejected as
        // an invalid address.
        mail.to = QStringLiteral("a@example.pt\r\nRCPT TO:<b@example.pt>");
        QCOMPARE(failureOf(account(25, false), mail), uiText("invalidEmail"));
        QCOMPARE(PosSmtpClient::headerText(QStringLiteral("Olá\r\nBcc: x@y.pt")).indexOf('\n'), -1);
        QCOMPARE(PosSmtpClient::headerText(QStringLiteral("Sol\r\nBcc: x@y.pt")), QByteArray("Sol Bcc: x@y.pt"));
    }
};

// Creates a QCoreApplication without a GUI, which the event loop behind QCoro::waitFor and the
// sink process rely on.
QTEST_GUILESS_MAIN(TestEmailSmtp)
#include "tst_email_smtp.moc"
