// The rules the close is built from: which documents need a customer, how replies are read, the lookup
// rows of the payment screen, and the pending-close record that keeps a close from being sent twice
// in two forms.
#include "locale/pos_locale_controller.h"
#include "locale/pos_text.h"
#include "payment/classic_payment_lookups.h"
#include "payment/customer_document_policy.h"
#include "payment/pos_close_attempt_store.h"
#include "payment/pos_close_record_file.h"
#include "payment/pos_close_service.h"
#include "payment/pos_table_preview_contract.h"
#include "platform/secure_storage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTest>

#include <QCoro/QCoroTimer>

using namespace pos;

namespace {

// A fixed signed-in session. Its token is not part of the attempt key: a resend under another
// token still finds the same record.
GlobalData session()
{
    GlobalData data;
    data.sessao = QStringLiteral("SESS-rules");
    data.empresa = QStringLiteral("01");
    data.caminho = QStringLiteral("https://backoffice.example/");
    return data;
}

// Puts inner into SXResult without escaping, so callers can pass rows either as raw XML or as text
// that is already escaped.
QString mobAnswer(const QString &inner)
{
    return QStringLiteral("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                          "<SXResponse><SXResult>%1</SXResult></SXResponse></soap:Body></soap:Envelope>")
        .arg(inner);
}

// A sender that records what it was given and answers from a list (nothing once the list is empty).
struct RecordingSender
{
    // Every body handed to the sender, in order, with the ComId and session token already filled
    // in.
    QStringList bodies;
    // Taken from the front; an empty list gives nullopt, which the store treats as a lost answer.
    QList<std::optional<QString>> answers;
    // Time to sleep before answering, which keeps one send in flight while another starts.
    int delayMs = 0;

    PosCloseAttemptStore::Sender sender()
    {
        // The lambda captures this, so the RecordingSender must outlive every send that uses it.
        return [this](QString body) -> QCoro::Task<std::optional<QString>> {
            bodies.append(body);
            if (delayMs > 0) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
            }
            co_return answers.isEmpty() ? std::nullopt : answers.takeFirst();
        };
    }
};

struct SendOutcome
{
    // Set when send returns a reply; failure holds the message of an error thrown instead.
    std::optional<QString> reply;
    QString failure;
};

// Runs one PosCloseAttemptStore::send for ticket 77 with the given request text and turns its
// result or its thrown error into a SendOutcome. signedIn defaults to the test session.
QCoro::Task<SendOutcome> sendClose(QString request, RecordingSender &sender, int *comIds,
                                   GlobalData signedIn = session())
{
    // A reply is accepted when it contains OK, case-sensitive, so "refused" is not kept while
    // "<Status>OK</Status>" is.
    PosCloseAttemptStore::Acceptance accepted = [](const QString &reply, const QString &) {
        return reply.contains(QLatin1String("OK"));
    };
    // ComId and token go into attributes around the request. The stored fingerprint is taken from
    // this body with both left empty, as the check in attemptRecordAllowsOnlyTheSameRequest shows.
    PosCloseAttemptStore::BodyBuilder body = [request](const QString &comId, const QString &token) {
        return QStringLiteral("<close id=\"%1\" session=\"%2\">%3</close>").arg(comId, token, request);
    };
    // Ids come from a shared counter as C1, C2 and so on, so a test can tell a reused kept id from
    // a newly drawn one.
    PosCloseAttemptStore::ComIdMaker comId = [comIds]() { return QStringLiteral("C%1").arg(++*comIds); };
    PosCloseAttemptStore::Sender post = sender.sender();
    SendOutcome outcome;
    try {
        // The fixed seed and ticket "77" make every send in these tests use the record under
        // recordKey().
        outcome.reply = co_await PosCloseAttemptStore::send(std::move(accepted), std::move(body),
                                                            QStringLiteral("seed"), std::move(signedIn),
                                                            std::move(comId), QStringLiteral("77"), std::move(post));
    } catch (const PosError &error) {
        // PosError gives the operator's message, and any other std::exception is reported through
        // what(), so tests compare text either way.
        outcome.failure = error.message();
    } catch (const std::exception &error) {
        outcome.failure = QString::fromUtf8(error.what());
    }
    co_return outcome;
}

// Whether the ticket's record refuses a close of that fingerprint (the exception is caught inside a
// coroutine: QCoro::waitFor does not carry one out).
QCoro::Task<bool> refusedBy(QString ticket, QString fingerprint,
                            std::optional<std::chrono::seconds> expiredAfter = std::nullopt)
{
    try {
        // When expiredAfter is given, a record of a different fingerprint older than that age is
        // dropped instead of refusing.
        co_await PosCloseAttemptStore::requireSameOrNone(session(), ticket, fingerprint, expiredAfter);
    } catch (const PosCloseUncertainException &) {
        co_return true;
    }
    co_return false;
}

} // namespace

// Every test starts from an empty record file and a fresh in-memory secure storage, which init
// sets up.
class TestCloseRules : public QObject
{
    Q_OBJECT

    std::shared_ptr<MemorySecureStorage> m_storage;

    // The key of ticket 77 in the test session, which is the record every sendClose uses.
    static QString recordKey() { return PosCloseAttemptStore::key(session(), QStringLiteral("77")); }

    // An empty object stands for no record, so value() lookups on a missing record read as empty.
    static QJsonObject storedRecord() { return PosCloseRecordFile::read(recordKey()).value_or(QJsonObject()); }

    // Creates the parent folder first. A failing QVERIFY marks the test failed but returns only
    // from this helper, so the caller carries on.
    static void writeFile(const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(PosCloseRecordFile::path()).absolutePath());
        QFile file(PosCloseRecordFile::path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Settings are cleared so configuration from earlier runs does not leak in; pt_PT makes
        // the literal Portuguese messages below match.
        QSettings().clear();
        PosLocaleController::instance()->useConfiguredCode(QStringLiteral("pt_PT"));
    }

    void init()
    {
        // A fresh in-memory storage per test, so the legacy-entry test and the check that nothing
        // reached secure storage both start from empty.
        m_storage = std::make_shared<MemorySecureStorage>();
        SecureStorage::setInstance(m_storage);
        // Both a file and a folder at the record path are removed, since a test may leave either
        // there.
        QFile::remove(PosCloseRecordFile::path());
        QDir(PosCloseRecordFile::path()).removeRecursively();
    }

    void customerPolicy_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("taxId");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("requiresTaxId");
        QTest::addColumn<bool>("requiresCustomer");
        QTest::addColumn<bool>("hasTaxId");
        QTest::addColumn<bool>("hasCustomer");
        QTest::addColumn<bool>("canIssue");
        // The final consumer's number and customer code 0 count as neither a tax id nor a
        // customer, yet a VB can still be issued.
        QTest::newRow("simplified, final consumer") << "VB"
                                                    << "999999990"
                                                    << "0" << false << false << false << false << true;
        // The type is read with spaces and in lower case. An FT needs a tax id, and the spaced PT
        // form of the final consumer's number gives none, so it cannot be issued.
        QTest::newRow("invoice, final consumer") << " ft "
                                                 << "PT 999 999 990"
                                                 << "" << true << false << false << false << false;
        QTest::newRow("invoice, real number") << "FT"
                                              << "501.964.843"
                                              << "12" << true << false << true << true << true;
        // Code 99999990 counts as no customer even though the tax id counts, and the receipt can
        // still be issued.
        QTest::newRow("receipt, generic customer") << "rc"
                                                   << "123456789"
                                                   << "99999990" << true << true << true << false << true;
        // An all-ones tax id counts as none while code 3 counts as a customer; a DB requires both
        // and cannot be issued.
        QTest::newRow("credit note, placeholder") << "DB"
                                                  << "11111111111"
                                                  << "3" << true << true << false << true << false;
        // A tax id of only separators and a non-numeric code count as neither.
        QTest::newRow("credit note NC, blank") << "NC"
                                               << " - / "
                                               << "abc" << true << true << false << false << false;
        // A TL requires nothing, so it issues with an empty tax id; code -4 is not a customer.
        QTest::newRow("delivery note") << "TL"
                                       << ""
                                       << "-4" << false << false << false << false << true;
        // PT999999999 is not taken as a tax id, so an ND, which requires one, cannot be issued.
        QTest::newRow("debit note") << "ND"
                                    << "PT999999999"
                                    << "1" << true << false << false << true << false;
    }

    // canIssue looks only at the type and the tax id; the customer code is tested through
    // hasCustomer alone.
    void customerPolicy()
    {
        QFETCH(QString, type);
        QFETCH(QString, taxId);
        QFETCH(QString, code);
        QTEST(CustomerDocumentPolicy::requiresTaxId(type), "requiresTaxId");
        QTEST(CustomerDocumentPolicy::requiresCustomer(type), "requiresCustomer");
        QTEST(CustomerDocumentPolicy::hasTaxId(taxId), "hasTaxId");
        QTEST(CustomerDocumentPolicy::hasCustomer(code), "hasCustomer");
        QTEST(CustomerDocumentPolicy::canIssue(type, taxId), "canIssue");
    }

    void closeReplies_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("closeError");
        QTest::addColumn<QString>("messageKey");
        // OK is found as a status whether its tags are real or escaped, and as a whole word in
        // plain text, in any case.
        QTest::newRow("status ok") << "<MobResponse><Status>OK</Status></MobResponse>" << true << false
                                   << "closeConfirmFailed";
        QTest::newRow("escaped ok") << "<r>&lt;Status&gt;ok&lt;/Status&gt;</r>" << true << false
                                    << "closeConfirmFailed";
        QTest::newRow("plain word") << "done: ok." << true << false << "closeConfirmFailed";
        // "token" has ok only inside a word, and NOK is not OK, so the match is on the whole word.
        QTest::newRow("word inside another") << "token" << false << false << "closeConfirmFailed";
        QTest::newRow("nok") << "<Status>NOK</Status>" << false << false << "closeConfirmFailed";
        // Error codes match in any case, inside a fault or bare, and each maps to its own message.
        // messageKey names a UI text key or one of the two literal field-list texts checked below.
        QTest::newRow("series") << "<soap:Fault><faultstring>erro_talao_serie_nula: x</faultstring></soap:Fault>"
                                << false << true << "numbering";
        QTest::newRow("numbering") << "Erro_Alterar_Documento_Erro_Numeracao" << false << true << "numbering";
        QTest::newRow("tax id") << "<faultstring>ERRO_TALAO_CONTRIBUINTE_OBRIGATORIO</faultstring>" << false << true
                                << "taxId";
        QTest::newRow("credit reference") << "erro_nota_credito_referencia_obrigatoria" << false << true << "credit";
        // A reply naming System.Exception is a close error with the generic server message. An
        // unknown erro_ code is still a close error but falls back to closeConfirmFailed, the same
        // text as a reply that is not OK.
        QTest::newRow("exception") << "System.Exception: timeout" << false << true << "serverCloseError";
        QTest::newRow("other erro_") << "erro_desconhecido" << false << true << "closeConfirmFailed";
    }

    void closeReplies()
    {
        QFETCH(QString, reply);
        QFETCH(QString, messageKey);
        QTEST(PosCloseService::soapOk(reply), "ok");
        QTEST(PosCloseService::temErroFecho(reply), "closeError");
        // Expected texts come from the locale chosen in initTestCase, except the two field-list
        // messages, which are compared literally.
        const PosText text = PosText::current();
        QString expected;
        if (messageKey == u"numbering") {
            expected = text.ui(QStringLiteral("serverCloseNumberingError"));
        } else if (messageKey == u"taxId") {
            expected = QStringLiteral("NIF: Obrigatório");
        } else if (messageKey == u"credit") {
            expected = QStringLiteral("Tipo de documento, Série, Número, Motivo: Obrigatório");
        } else {
            expected = text.ui(messageKey);
        }
        QCOMPARE(PosCloseService::mensagemErroFecho(reply), expected);
    }

    void closeRefusedBeforeSending_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("taxId");
        QTest::addColumn<QString>("originType");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("refusal");
        // An FT with the final consumer's number is refused as TAX_ID_REQUIRED by checkClose,
        // before any envelope is built.
        QTest::newRow("invoice without tax id") << "FT"
                                                << "999999990"
                                                << ""
                                                << ""
                                                << "TAX_ID_REQUIRED";
        // A DB with origin type FT is refused for its reference even though it has a reason, while
        // origin rc with a reason passes, so the origin type itself is checked.
        QTest::newRow("credit note of unknown origin") << "DB"
                                                       << "123456789"
                                                       << "FT"
                                                       << "Troca"
                                                       << "CREDIT_NOTE_REFERENCE_REQUIRED";
        // A reason of a single space counts as missing.
        QTest::newRow("credit note without reason") << "NC"
                                                    << "123456789"
                                                    << "vb"
                                                    << " "
                                                    << "CREDIT_NOTE_REFERENCE_REQUIRED";
        QTest::newRow("credit note complete") << "DB"
                                              << "123456789"
                                              << "rc"
                                              << "Troca"
                                              << "";
        // A VB with an empty tax id passes: it requires neither a tax id nor an origin.
        QTest::newRow("simplified") << "VB"
                                    << ""
                                    << ""
                                    << ""
                                    << "";
    }

    void closeRefusedBeforeSending()
    {
        QFETCH(QString, type);
        QFETCH(QString, taxId);
        QFETCH(QString, originType);
        QFETCH(QString, reason);
        QFETCH(QString, refusal);
        // Origin series and number are always filled, so only type, tax id, origin type and reason
        // decide each row.
        PosCloseFields fields;
        fields.ticket = QStringLiteral("9");
        fields.documentType = type;
        fields.taxId = taxId;
        fields.originType = originType;
        fields.originSeries = QStringLiteral("A");
        fields.originNumber = QStringLiteral("12");
        fields.reason = reason;
        QString thrown;
        try {
            PosCloseService::checkClose(fields);
        } catch (const PosError &error) {
            thrown = error.message();
        }
        QCOMPARE(thrown, refusal);
        // The credit-note block goes on the wire only for credit notes, origin type in upper case.
        const QString body = PosCloseService::closeEnvelope(session(), QStringLiteral("X"), fields);
        QCOMPARE(body.contains(QLatin1String("<Original_Doc_Type>")), fields.isCreditNote());
        if (fields.isCreditNote()) {
            QVERIFY(body.contains(QStringLiteral("<Original_Doc_Type>%1</Original_Doc_Type>")
                                      .arg(fields.originType.trimmed().toUpper())));
        }
    }

    void tableViewSourceType_data()
    {
        QTest::addColumn<QString>("companyType");
        QTest::addColumn<QString>("source");
        // The company's type is trimmed and case-folded into the preview source: " vb " gives VB
        // and "cfe" gives CFe, while FS is refused with a message naming it.
        QTest::newRow("VB") << " vb "
                            << "VB";
        QTest::newRow("CFE") << "cfe"
                             << "CFe";
        QTest::newRow("FS") << "FS"
                            << "";
    }

    void tableViewSourceType()
    {
        QFETCH(QString, companyType);
        QFETCH(QString, source);
        QString thrown;
        QString got;
        try {
            got = PosTablePreviewContract::sourceDocumentType(companyType);
        } catch (const PosError &error) {
            thrown = error.message();
        }
        QCOMPARE(got, source);
        // Exactly one of a result and an error: an empty expected source means the call must have
        // thrown.
        QCOMPARE(thrown.isEmpty(), !source.isEmpty());
        if (source.isEmpty()) {
            QCOMPARE(thrown, QStringLiteral("Visualização de mesa não suportada para o tipo de documento FS."));
        }
    }

    void lookupRows_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("series");
        QTest::addColumn<QStringList>("sellers");
        QTest::addColumn<QStringList>("warehouses");
        // Series come from Serie, trimmed and in first-seen order with the duplicate B dropped.
        // Sellers come from Valor or Utilizador, with ana@x ahead of zeca rather than in row
        // order. Warehouses pair Codigo or Armazem with Descricao, falling back to the code, as in
        // 2=2.
        QTest::newRow("plain rows") << mobAnswer("<NewDataSet><Table><Serie> B </Serie><Codigo>1</Codigo>"
                                                 "<Utilizador>zeca</Utilizador><Descricao>Loja</Descricao></Table>"
                                                 "<Table><Serie>A</Serie><Valor>ana@x</Valor></Table>"
                                                 "<Table><Serie>B</Serie><Armazem>2</Armazem></Table></NewDataSet>")
                                    << QStringList{"B", "A"} << QStringList{"ana@x", "zeca"}
                                    << QStringList{"1=Loja", "2=2"};
        // Empresa elements are read as rows as well. Codigo serves as series, seller and
        // warehouse, and an Empresa holding only text gives nothing.
        QTest::newRow("company rows") << "<r><Empresa><Codigo>X</Codigo></Empresa><Empresa>text</Empresa></r>"
                                      << QStringList{"X"} << QStringList{"X"} << QStringList{"X=X"};
        // A result holding its rows as escaped text is parsed again as a document.
        QTest::newRow("document sent as text")
            << mobAnswer("&lt;NewDataSet&gt;&lt;Table&gt;&lt;Serie&gt;C&lt;/Serie&gt;&lt;/Table&gt;"
                         "&lt;/NewDataSet&gt;")
            << QStringList{"C"} << QStringList{} << QStringList{};
        // Text escaped twice is unwrapped level by level until the rows appear.
        QTest::newRow("twice as text") << "<a><b>&lt;c&gt;&amp;lt;Table&amp;gt;&amp;lt;Serie&amp;gt;D&amp;lt;/Serie"
                                          "&amp;gt;&amp;lt;/Table&amp;gt;&lt;/c&gt;</b></a>"
                                       << QStringList{"D"} << QStringList{} << QStringList{};
        // Unterminated XML gives empty lists, not the rows read before the break.
        QTest::newRow("malformed") << "<NewDataSet><Table><Serie>A</Serie>" << QStringList{} << QStringList{}
                                   << QStringList{};
        QTest::newRow("blank") << "  " << QStringList{} << QStringList{} << QStringList{};
        // A Table holding only text has no fields and yields no row.
        QTest::newRow("table without children")
            << "<r><Table>A</Table></r>" << QStringList{} << QStringList{} << QStringList{};
    }

    void lookupRows()
    {
        QFETCH(QString, reply);
        QTEST(ClassicPaymentLookups::series(reply), "series");
        QTEST(ClassicPaymentLookups::sellers(reply), "sellers");
        QStringList warehouses;
        // warehouses returns code and description pairs, flattened to code=description for
        // comparison.
        for (const auto &[code, description] : ClassicPaymentLookups::warehouses(reply)) {
            warehouses.append(code + u'=' + description);
        }
        QTEST(warehouses, "warehouses");
    }

    void lookupRowsStopAtFiveLevels()
    {
        // A row five documents deep is read; six deep is not.
        auto wrap = [](QString text, int levels) {
            for (int i = 0; i < levels; ++i) {
                // Each level escapes the text so far and wraps it in a new element, putting the
                // row one document deeper per level.
                text = QStringLiteral("<w>") + text.toHtmlEscaped() + QStringLiteral("</w>");
            }
            return text;
        };
        const QString row = QStringLiteral("<Table><Serie>Z</Serie></Table>");
        QCOMPARE(ClassicPaymentLookups::series(wrap(row, 5)), QStringList{QStringLiteral("Z")});
        QCOMPARE(ClassicPaymentLookups::series(wrap(row, 6)), QStringList{});
    }

    void documentTypesFailOnFault()
    {
        // Rows are read from Tipo_Documento or Codigo with a trimmed Descricao; the row with no
        // description is left out.
        QCOMPARE(ClassicPaymentLookups::documentTypes(mobAnswer(
                     "<NewDataSet><Table><Tipo_Documento>FT</Tipo_Documento><Descricao>Fatura</Descricao></Table>"
                     "<Table><Codigo>NC</Codigo><Descricao> Nota </Descricao></Table><Table><Codigo>X</Codigo>"
                     "</Table></NewDataSet>")),
                 (QList<QPair<QString, QString>>{{"FT", "Fatura"}, {"NC", "Nota"}}));
        // A SOAP fault throws rather than returning an empty list.
        QVERIFY_THROWS_EXCEPTION(PosError, ClassicPaymentLookups::documentTypes(
                                               "<soap:Envelope xmlns:soap=\"s\"><soap:Body><soap:Fault/></soap:Body>"
                                               "</soap:Envelope>"));
    }

    // The first attempt writes its record before sending; no answer keeps it; only the same request
    // goes out again, with the same id; an accepted answer is kept and returned without sending.
    void attemptRecordAllowsOnlyTheSameRequest()
    {
        RecordingSender sender;
        int comIds = 0;
        // No answer is queued, so the send gets nullopt and the close is uncertain; the record
        // stays with no response.
        SendOutcome first = QCoro::waitFor(sendClose(QStringLiteral("cash"), sender, &comIds));
        QCOMPARE(first.failure, PosCloseUncertainException::text());
        QCOMPARE(sender.bodies, QStringList{"<close id=\"C1\" session=\"SESS-rules\">cash</close>"});
        QCOMPARE(storedRecord().value("comId").toString(), QStringLiteral("C1"));
        QCOMPARE(storedRecord().value("ticket").toString(), QStringLiteral("77"));
        // The fingerprint is taken from the body built with an empty id and token, combined with
        // the seed, so the same request matches under another ComId or session.
        QCOMPARE(storedRecord().value("fingerprint").toString(),
                 PosCloseAttemptStore::fingerprint(QStringLiteral("<close id=\"\" session=\"\">cash</close>"),
                                                   QStringLiteral("seed")));
        QVERIFY(!storedRecord().contains("response"));

        // A different request for the same ticket is refused without being sent, because a close
        // that may have gone through is still pending.
        SendOutcome other = QCoro::waitFor(sendClose(QStringLiteral("card"), sender, &comIds));
        QCOMPARE(other.failure, PosCloseUncertainException::text());
        QCOMPARE(sender.bodies.size(), 1);

        // The same close after a new sign-in (another session token) is the same request: it goes out
        // again with the kept id, under the new session.
        GlobalData again = session();
        again.sessao = QStringLiteral("SESS-later");
        // Only one answer is queued, so exactly this resend is accepted.
        sender.answers = {QStringLiteral("<Status>OK</Status>")};
        SendOutcome resent = QCoro::waitFor(sendClose(QStringLiteral("cash"), sender, &comIds, again));
        QCOMPARE(resent.reply, QStringLiteral("<Status>OK</Status>"));
        QCOMPARE(sender.bodies.last(), QStringLiteral("<close id=\"C1\" session=\"SESS-later\">cash</close>"));
        QCOMPARE(storedRecord().value("response").toString(), QStringLiteral("<Status>OK</Status>"));

        // The kept accepted answer is returned without sending again.
        SendOutcome replayed = QCoro::waitFor(sendClose(QStringLiteral("cash"), sender, &comIds));
        QCOMPARE(replayed.reply, QStringLiteral("<Status>OK</Status>"));
        QCOMPARE(sender.bodies.size(), 2);

        // confirm removes the record; after that a different request is allowed and draws the new
        // id C2.
        QCoro::waitFor(PosCloseAttemptStore::confirm(session(), QStringLiteral("77")));
        QVERIFY(!PosCloseRecordFile::read(recordKey()));
        sender.answers = {QStringLiteral("refused")};
        SendOutcome fresh = QCoro::waitFor(sendClose(QStringLiteral("card"), sender, &comIds));
        QCOMPARE(fresh.reply, QStringLiteral("refused"));
        QCOMPARE(sender.bodies.last(), QStringLiteral("<close id=\"C2\" session=\"SESS-rules\">card</close>"));
        // An answer that is not accepted is not kept: the next attempt sends again.
        QVERIFY(!storedRecord().contains("response"));
        // Nothing of the close ever went to the secure storage.
        QVERIFY(m_storage->entries().isEmpty());
    }

    void attemptRecordGuards()
    {
        // A record that cannot be written sends nothing, and says so in the operator's words.
        RecordingSender sender;
        int comIds = 0;
        QDir().mkpath(PosCloseRecordFile::path()); // a folder where the file should be
        SendOutcome refused = QCoro::waitFor(sendClose(QStringLiteral("cash"), sender, &comIds));
        QVERIFY(!refused.reply);
        QCOMPARE(refused.failure, PosText::current().ui(QStringLiteral("pendingCloseNotSaved")));
        QVERIFY(sender.bodies.isEmpty());
        QDir(PosCloseRecordFile::path()).removeRecursively();

        // Two sends of one ticket at once: the second is refused while the first is under way.
        sender.delayMs = 100;
        sender.answers = {QStringLiteral("OK")};
        QCoro::Task<SendOutcome> running = sendClose(QStringLiteral("cash"), sender, &comIds);
        SendOutcome second = QCoro::waitFor(sendClose(QStringLiteral("cash"), sender, &comIds));
        QCOMPARE(second.failure, PosCloseUncertainException::text());
        SendOutcome first = QCoro::waitFor(std::move(running));
        QCOMPARE(first.reply, QStringLiteral("OK"));
        QCOMPARE(sender.bodies.size(), 1);

        // A damaged record is not a licence to send.
        writeFile(QStringLiteral("{\"format\": 1, \"records\": {\"%1\": \"not a record\"}}").arg(recordKey()).toUtf8());
        SendOutcome damaged = QCoro::waitFor(sendClose(QStringLiteral("cash"), sender, &comIds));
        QCOMPARE(damaged.failure, PosCloseUncertainException::text());
        QCOMPARE(sender.bodies.size(), 1);

        // A file that is not JSON at all is kept aside for a look, and the till goes on.
        const QDir folder = QFileInfo(PosCloseRecordFile::path()).dir();
        // Damaged copies left by earlier runs are removed first, so the count below sees only the
        // one made by this read.
        const QStringList damagedCopies{QStringLiteral("pending-closes.json.damaged-*")};
        for (const QString &earlier : folder.entryList(damagedCopies, QDir::Files)) {
            QFile::remove(folder.filePath(earlier));
        }
        // Truncated JSON makes read return nothing and leaves exactly one damaged copy beside the
        // file.
        writeFile("{\"format\": 1, \"records\": {\"pos.close");
        QVERIFY(!PosCloseRecordFile::read(recordKey()));
        QCOMPARE(folder.entryList(damagedCopies, QDir::Files).size(), 1);
    }

    // The file is read by later versions and written back by this one without losing what a newer
    // version added; records kept in the secure storage by earlier versions move into it.
    void recordFileFormats()
    {
        // A format 2 file with an extra terminal field, and a record carrying an extra lines
        // field.
        writeFile(QStringLiteral("{\"format\": 2, \"terminal\": \"T1\", \"records\": {\"%1\": {\"fingerprint\": "
                                 "\"f\", \"comId\": \"C9\", \"lines\": 3}}}")
                      .arg(recordKey())
                      .toUtf8());
        QCOMPARE(storedRecord().value("comId").toString(), QStringLiteral("C9"));
        // Writing another record keeps the format, the terminal and the extra record field, and
        // adds to records, which now holds 2.
        PosCloseRecordFile::write(QStringLiteral("pos.close.pending.other"), QJsonObject{{"comId", "C10"}});
        QFile file(PosCloseRecordFile::path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject whole = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(whole.value("format").toInt(), 2);
        QCOMPARE(whole.value("terminal").toString(), QStringLiteral("T1"));
        QCOMPARE(storedRecord().value("lines").toInt(), 3);
        QCOMPARE(whole.value("records").toObject().size(), 2);

        QFile::remove(PosCloseRecordFile::path());
        // A legacy record in secure storage, under the same key the file uses.
        const QString legacyKey = PosCloseAttemptStore::key(session(), QStringLiteral("78"));
        m_storage->setEntry(legacyKey, QStringLiteral("{\"fingerprint\":\"old\",\"comId\":\"C7\"}"));
        // Asking with a different fingerprint is refused, and the asking moves the entry out of
        // storage into the file, marked adopted.
        QVERIFY(QCoro::waitFor(refusedBy(QStringLiteral("78"), QStringLiteral("new"))));
        QVERIFY(m_storage->entries().isEmpty());
        QCOMPARE(PosCloseRecordFile::read(legacyKey).value_or(QJsonObject()).value("comId").toString(),
                 QStringLiteral("C7"));
        QVERIFY(PosCloseRecordFile::read(legacyKey).value_or(QJsonObject()).value("adopted").toBool());
    }

    // Records left for tickets settled without this terminal do not pile up: writing a record lets
    // those older than the kept days go, and keeps recent ones and those without a time.
    void oldRecordsOfOtherTicketsGo()
    {
        const auto savedDaysAgo = [](int days) {
            return QJsonObject{{"fingerprint", "f"},
                               {"comId", QStringLiteral("C%1").arg(days)},
                               {"savedAt", QDateTime::currentDateTimeUtc().addDays(-days).toString(Qt::ISODate)}};
        };
        // keptDays decides expiry. A record one day past it goes on the next write, while one a
        // day short of it stays.
        const int kept = PosCloseRecordFile::keptDays;
        PosCloseRecordFile::write(QStringLiteral("pos.close.pending.old"), savedDaysAgo(kept + 1));
        PosCloseRecordFile::write(QStringLiteral("pos.close.pending.recent"), savedDaysAgo(kept - 1));
        // A record without savedAt has no age and is kept.
        PosCloseRecordFile::write(QStringLiteral("pos.close.pending.untimed"), QJsonObject{{"comId", "C0"}});
        QCOMPARE(PosCloseRecordFile::all().keys(),
                 (QStringList{"pos.close.pending.recent", "pos.close.pending.untimed"}));
        // A record rewritten under its own key stays, however old its time.
        PosCloseRecordFile::write(QStringLiteral("pos.close.pending.recent"), savedDaysAgo(kept + 5));
        QVERIFY(PosCloseRecordFile::all().contains(QStringLiteral("pos.close.pending.recent")));
    }

    // A record of another close keeps a ticket from closing only while that close could still be
    // under way; the caller, who has just read the ticket open, may let an older one go.
    void recordOfAnotherCloseExpires_data()
    {
        QTest::addColumn<int>("ageSeconds"); // -1: kept by an earlier version, without a time
        QTest::addColumn<bool>("sameRequest");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("kept");
        // All rows allow 240 seconds. Another close's record 30 s old still refuses and stays. At
        // 300 s, or with no time, it is dropped and the close allowed. The same request's record
        // is allowed and kept.
        QTest::newRow("another, recent") << 30 << false << false << true;
        QTest::newRow("another, expired") << 300 << false << true << false;
        QTest::newRow("another, from an earlier version") << -1 << false << true << false;
        QTest::newRow("the same, expired") << 300 << true << true << true;
    }

    void recordOfAnotherCloseExpires()
    {
        QFETCH(int, ageSeconds);
        QFETCH(bool, sameRequest);
        QFETCH(bool, allowed);
        QFETCH(bool, kept);
        // The record holds the fingerprint "mine" exactly when the row is the same request, which
        // matches what refusedBy asks with.
        QJsonObject record{{"fingerprint", sameRequest ? "mine" : "theirs"}, {"comId", "C3"}};
        if (ageSeconds >= 0) {
            record.insert("savedAt", QDateTime::currentDateTimeUtc().addSecs(-ageSeconds).toString(Qt::ISODate));
        }
        PosCloseRecordFile::write(recordKey(), record);
        const bool refused =
            QCoro::waitFor(refusedBy(QStringLiteral("77"), QStringLiteral("mine"), std::chrono::seconds(240)));
        QCOMPARE(!refused, allowed);
        QCOMPARE(PosCloseRecordFile::read(recordKey()).has_value(), kept);
        // Without leave to expire, another close's record always refuses.
        PosCloseRecordFile::write(recordKey(), record);
        QCOMPARE(QCoro::waitFor(refusedBy(QStringLiteral("77"), QStringLiteral("mine"))), !sameRequest);
    }

    void attemptKeyNamesServerCompanyAndTicket()
    {
        // Sessions that differ only in company or in an API override, and a change of ticket, must
        // each give a different key.
        GlobalData a = session();
        GlobalData b = session();
        b.empresa = QStringLiteral("02");
        GlobalData c = session();
        c.apiOverride = QStringLiteral("https://demo.example/service.asmx");
        const QString key = PosCloseAttemptStore::key(a, QStringLiteral("77"));
        QVERIFY(key.startsWith(QLatin1String("pos.close.pending.")));
        // The pos.close.pending. prefix is 18 characters, and a fixed 64-character part follows
        // it.
        QCOMPARE(key.size(), 18 + 64);
        QVERIFY(key != PosCloseAttemptStore::key(b, QStringLiteral("77")));
        QVERIFY(key != PosCloseAttemptStore::key(c, QStringLiteral("77")));
        QVERIFY(key != PosCloseAttemptStore::key(a, QStringLiteral("78")));
        // serverAddress uses the API override when set, otherwise the session's path.
        QCOMPARE(PosCloseAttemptStore::serverAddress(c), QStringLiteral("https://demo.example/service.asmx"));
        QCOMPARE(PosCloseAttemptStore::serverAddress(a), QStringLiteral("https://backoffice.example/"));
    }
};

QTEST_GUILESS_MAIN(TestCloseRules)
#include "tst_close_rules.moc"
