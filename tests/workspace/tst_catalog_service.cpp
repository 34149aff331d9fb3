// The catalogue on the wire, against the scripted HTTPS server: the exact POS.XML, POS.Catalog and
// POS.ReadProduct requests, the layout read with its failures, and the product search state (its
// messages and the rule that only the latest search counts).
#include "locale/pos_text.h"
#include "scripted_soap_server.h"
#include "soap/pos_error.h"
#include "soap/pos_service.h"
#include "soap/shared_functions.h"
#include "workspace/classic_article_search_state.h"
#include "workspace/classic_catalog_state.h"
#include "workspace/classic_layout_repository.h"

#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace pos;
using Reply = ScriptedSoapServer::Reply;

namespace {

// The service namespace is the xmlns of the Mob element. With "Mob" appended, it is also the
// SOAPAction header.
const QString ns = QStringLiteral("https://quenda.invalid/backoffice/");

// Pulls the alphanumeric ComId attribute out of a request body. It returns an empty string when
// none is found, so the format checks fail visibly.
QString comIdOf(const QByteArray &body)
{
    return QRegularExpression(QStringLiteral("ComId=\"([A-Za-z0-9]+)\"")).match(QString::fromUtf8(body)).captured(1);
}

// The exact envelope expected for POS.XML and POS.Catalog. Unlike the POS.ReadProduct envelope in
// productSearchRequest(), it has no XML declaration and no xsi or xsd namespaces. The session goes
// in unchanged, so the caller passes it already escaped.
QString compact(const QString &session, const QString &comId, const QString &elements)
{
    return QStringLiteral("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><Mob "
                          "xmlns=\"%1\"><Session>%2</Session><job><xml ComId=\"%3\">%4</xml></job></Mob></soap:Body>"
                          "</soap:Envelope>")
        .arg(ns, session, comId, elements);
}

// A reply whose MobResult holds result exactly as given, with no escaping.
QByteArray answer(const QString &result)
{
    return (QStringLiteral(
                "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><MobResponse><MobResult>") +
            result + QStringLiteral("</MobResult></MobResponse></soap:Body></soap:Envelope>"))
        .toUtf8();
}

// Escapes & first and then <, so the payload travels as text inside MobResult. For example,
// "<Familias>" becomes "&lt;Familias>".
QByteArray escapedAnswer(QString inner)
{
    inner.replace(QLatin1Char('&'), QStringLiteral("&amp;")).replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    return answer(inner);
}

// Two families. The first has AGUA with a relative picture and COLA with a blank one. The second
// has no Codigo attribute, and the expectations give it code "1".
const QByteArray layoutAnswer = escapedAnswer(QStringLiteral(
    "<Familias><Codigo_Familia Codigo=\"01\" Descricao=\"Bebidas\">"
    "<Produto Codigo_Produto=\"AGUA\" Descricao_Produto=\"Água\" Imagem=\"images/agua.png\"/>"
    "<Produto Codigo_Produto=\"COLA\" Descricao_Produto=\"Cola\" Imagem=\" \"/></Codigo_Familia>"
    "<Codigo_Familia Descricao=\"Cafetaria\"><Produto Codigo_Produto=\"CAFE\" Descricao_Produto=\"Café\"/>"
    "</Codigo_Familia></Familias>"));
// The catalogue gives COLA a relative picture and CAFE an absolute URL, and has no row for AGUA.
const QByteArray catalogueAnswer = escapedAnswer(QStringLiteral(
    "<NewDataSet><Table><Referencia>COLA</Referencia><Preco_Venda>1.50</Preco_Venda><Imagem>images/cola.png</Imagem>"
    "</Table><Table><Referencia>CAFE</Referencia><Imagem>http://cdn.example/cafe.png</Imagem></Table></NewDataSet>"));

// Each reference becomes one row described as "Artigo <reference>" at price 1.00. An empty list
// gives an empty dataset.
QByteArray productRows(const QStringList &references)
{
    QString rows;
    for (const QString &reference : references) {
        rows += QStringLiteral("<Table><Referencia>%1</Referencia><Descricao>Artigo %1</Descricao>"
                               "<Preco_Venda>1.00</Preco_Venda></Table>")
                    .arg(reference);
    }
    return escapedAnswer(QStringLiteral("<NewDataSet>") + rows + QStringLiteral("</NewDataSet>"));
}

// Reduces the search results to their references in order, for direct comparison with a
// QStringList.
QStringList referencesOf(const ClassicArticleSearchState &state)
{
    QStringList out;
    for (const ProdutoPos &product : state.products()) {
        out << product.referencia;
    }
    return out;
}

// The message of a failed task ("" when it did not fail); waitFor itself does not pass exceptions on.
QCoro::Task<QString> failureOf(QCoro::Task<void> task)
{
    QString message;
    try {
        // Only PosError is caught; any other exception leaves through the returned task.
        co_await task;
    } catch (const PosError &error) {
        message = error.message();
    }
    co_return message;
}

// Expected messages are read through the same text lookup, so the checks do not depend on a fixed
// translation.
QString ui(const char *key, const QVariantMap &params = {})
{
    return PosText::current().ui(QLatin1String(key), params);
}

} // namespace

// m_session is shared by every test function. Its token mixes in markup characters to test
// escaping, and its path has padding spaces to test trimming. init() resets the server before each
// function and data row.
class TestCatalogService : public QObject
{
    Q_OBJECT

    ScriptedSoapServer *m_server = nullptr;
    GlobalData m_session;

    // Relative pictures are resolved against the padded path. The spaces are dropped, and
    // "images/agua.png" lands at the host root with the port kept, not under "/base/". COLA gets a
    // picture only from the catalogue, because its layout entry is blank. CAFE keeps its absolute
    // URL as is.
    QList<ClassicArticle> expectedArticles(bool withCatalogue) const
    {
        const auto url = [](const char *text) { return std::optional<QUrl>(QUrl(QString::fromLatin1(text))); };
        return {{QStringLiteral("AGUA"), QStringLiteral("Água"), QStringLiteral("01"),
                 url("https://bo.example:8443/images/agua.png")},
                {QStringLiteral("COLA"), QStringLiteral("Cola"), QStringLiteral("01"),
                 withCatalogue ? url("https://bo.example:8443/images/cola.png") : std::nullopt},
                {QStringLiteral("CAFE"), QStringLiteral("Café"), QStringLiteral("1"),
                 withCatalogue ? url("https://cdn.example/cafe.png") : std::nullopt}};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QSettings().clear();
        m_server = new ScriptedSoapServer(ScriptedSoapServer::Certificate::Trusted, this);
        QVERIFY(m_server->listen());
        ScriptedSoapServer::trustTestCa();
        ScriptedSoapServer::saveConfiguration(QStringLiteral("127.0.0.1:%1").arg(m_server->port()), true);
        m_session.sessao = QStringLiteral("tok<&>1");
        m_session.empresa = QStringLiteral("01");
        m_session.caminho = QStringLiteral(" https://bo.example:8443/base/ ");
    }

    // Runs before each test function and each data row, so request counts and scripted replies
    // start from nothing.
    void init()
    {
        m_server->clearRequests();
        m_server->clearScripts();
    }

    void layoutRequests()
    {
        m_server->script(QStringLiteral("POS.XML"), Reply::ok(layoutAnswer));
        m_server->script(QStringLiteral("POS.Catalog"), Reply::ok(catalogueAnswer));
        ClassicLayoutRepository repository(m_session);
        // waitFor runs an event loop until the task ends, so the scripted server can answer in the
        // same thread.
        QCoro::waitFor(repository.loadLayout());

        // Exactly two requests, POS.XML first and POS.Catalog second. The catalogue request sends
        // an empty Category.
        QCOMPARE(m_server->requests().size(), 2);
        const QStringList elements = {QStringLiteral("<Action>POS.XML</Action><Version>1.0</Version>"),
                                      QStringLiteral("<Action>POS.Catalog</Action><Version>1.0</Version>"
                                                     "<Category></Category>")};
        for (int i = 0; i < 2; ++i) {
            const ScriptedSoapServer::Request &request = m_server->requests().at(i);
            const QString comId = comIdOf(request.body);
            // The ComId is the session token with its non-alphanumeric characters dropped,
            // followed by 23 digits. For example, "tok<&>1" gives "tok1".
            QVERIFY2(QRegularExpression(QStringLiteral("^tok1\\d{23}$")).match(comId).hasMatch(), qPrintable(comId));
            // In this envelope only the & and < of the session are escaped, so "tok<&>1" becomes
            // "tok&lt;&amp;>1".
            QCOMPARE(QString::fromUtf8(request.body), compact(QStringLiteral("tok&lt;&amp;>1"), comId, elements.at(i)));
            QCOMPARE(request.method, QByteArray("POST"));
            QCOMPARE(request.target, QByteArray("/service.asmx"));
            QCOMPARE(request.header("SOAPAction"), (ns + QStringLiteral("Mob")).toUtf8());
            QCOMPARE(request.header("Content-Type"), QByteArray("text/xml; charset=utf-8"));
            // Each request asks the server to close the connection after answering.
            QCOMPARE(request.header("Connection"), QByteArray("close"));
        }

        const QList<ClassicCategory> categories = {{QStringLiteral("01"), QStringLiteral("Bebidas")},
                                                   {QStringLiteral("1"), QStringLiteral("Cafetaria")}};
        QCOMPARE(repository.categories(), categories);
        QCOMPARE(repository.layout().articles, expectedArticles(true));
        // articles() filters by category code, so "1" yields only CAFE, the third expected
        // article.
        QCOMPARE(repository.articles(QStringLiteral("1")), expectedArticles(true).mid(2));
    }

    // Four ways the catalogue call can fail: a dropped connection, a fault, an empty 500 and a
    // payload that is not well formed.
    void catalogueFailureIsQuiet_data()
    {
        QTest::addColumn<Reply>("catalogue");
        QTest::newRow("dropped") << Reply::dropped();
        QTest::newRow("fault") << Reply::withStatus(
            500, "<soap:Envelope><soap:Body><soap:Fault/></soap:Body></soap:Envelope>");
        QTest::newRow("empty") << Reply::withStatus(500, "");
        QTest::newRow("malformed") << Reply::ok(answer(QStringLiteral("&lt;NewDataSet&gt;&lt;Table&gt;")));
    }
    void catalogueFailureIsQuiet()
    {
        QFETCH(Reply, catalogue);
        m_server->script(QStringLiteral("POS.XML"), Reply::ok(layoutAnswer));
        m_server->script(QStringLiteral("POS.Catalog"), catalogue);
        // readLayout is called statically here, without a repository object.
        const ClassicLayout layout = QCoro::waitFor(ClassicLayoutRepository::readLayout(m_session));
        // Whatever went wrong, the layout still loads and only the catalogue's pictures are
        // missing. AGUA keeps the picture from its own layout entry.
        QCOMPARE(layout.articles, expectedArticles(false));
        QCOMPARE(layout.categories.size(), 2);
    }

    void layoutFailure_data()
    {
        QTest::addColumn<Reply>("layout");
        QTest::addColumn<QString>("message");
        // These messages are fixed texts, not looked up through ui().
        const QString noAnswer = QStringLiteral("Sem resposta do servidor SOAP.");
        QTest::newRow("dropped") << Reply::dropped() << noAnswer;
        // A body of whitespace only counts as no answer, like a dropped connection.
        QTest::newRow("blank") << Reply::ok("  \n ") << noAnswer;
        QTest::newRow("error status without body") << Reply::withStatus(503, "") << noAnswer;
        QTest::newRow("fault on an error status")
            << Reply::withStatus(500, "<soap:Envelope xmlns:soap=\"urn:s\"><soap:Body><soap:Fault><faultstring>x"
                                      "</faultstring></soap:Fault></soap:Body></soap:Envelope>")
            << QStringLiteral("Erro SOAP ao ler o XML do POS.");
        // A well-formed answer without Familias fails with its own message.
        QTest::newRow("no families") << Reply::ok(answer(QStringLiteral("OK")))
                                     << QStringLiteral("O Soap_Mob não devolveu Familias de S_POS_XML.");
    }
    void layoutFailure()
    {
        QFETCH(Reply, layout);
        QFETCH(QString, message);
        m_server->script(QStringLiteral("POS.XML"), layout);
        m_server->script(QStringLiteral("POS.Catalog"), Reply::ok(catalogueAnswer));

        ClassicCatalogState state;
        state.setSession(m_session);
        QSignalSpy status(&state, &ClassicCatalogState::statusChanged);
        // The failure reaches the awaiter of loadTask() and is also kept in the state's errorText.
        QCOMPARE(QCoro::waitFor(failureOf(state.loadTask())), message);
        QCOMPARE(state.status(), ClassicCatalogState::Failed);
        QCOMPARE(state.errorText(), message);
        // Two status changes: to Loading and then to Failed.
        QCOMPARE(status.count(), 2);
        // Nothing else is asked once the layout itself failed.
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(m_server->requests().constFirst().action, QStringLiteral("POS.XML"));
    }

    void stateLoadsAndSelectsTheFirstCategory()
    {
        m_server->script(QStringLiteral("POS.XML"), Reply::ok(layoutAnswer));
        m_server->script(QStringLiteral("POS.Catalog"), Reply::ok(catalogueAnswer));
        ClassicCatalogState state;
        state.setSession(m_session);
        // The server key uses caminho as stored, spaces included, joined to the company code by
        // "|".
        QCOMPARE(state.serverKey(), m_session.caminho + QStringLiteral("|01"));
        // load() starts the task without waiting, so the status is Loading on return.
        state.load();
        QCOMPARE(state.status(), ClassicCatalogState::Loading);
        QTRY_COMPARE(state.status(), ClassicCatalogState::Ready);
        QCOMPARE(state.errorText(), QString());
        QCOMPARE(state.categoryCount(), 2);
        QCOMPARE(state.selectedCategory(), QStringLiteral("01"));
        // The first category, "01", is selected on its own, so only AGUA and COLA are listed.
        QCOMPARE(state.articles(), expectedArticles(true).mid(0, 2));
        QCOMPARE(state.articleSlots()->slotAt(0).article, expectedArticles(true).at(0));
        QVERIFY(state.categorySlots()->slotAt(0).selected);
    }

    void productSearchRequest_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QString>("elements");
        // In row one, the text is trimmed, & and ' become entities, and a blank entity is sent as
        // "0". In row two, markup in both fields stays text, with the entity trimmed and its
        // quotes escaped.
        QTest::newRow("words, no customer") << "  água & 'gás'  "
                                            << " "
                                            << "<Query>água &amp; &apos;gás&apos;</Query><Entity>0</Entity>"
                                               "<Reference></Reference>";
        QTest::newRow("markup stays text") << "<Reference>x</Reference>"
                                           << " 12<\"3\"> "
                                           << "<Query>&lt;Reference&gt;x&lt;/Reference&gt;</Query>"
                                              "<Entity>12&lt;&quot;3&quot;&gt;</Entity><Reference></Reference>";
    }
    void productSearchRequest()
    {
        QFETCH(QString, query);
        QFETCH(QString, entity);
        QFETCH(QString, elements);
        m_server->script(QStringLiteral("POS.ReadProduct"), Reply::ok(productRows({QStringLiteral("A")})));
        // searchProdutos yields the reply body, which here is the whole answer as sent.
        const std::optional<QString> body = QCoro::waitFor(PosService::searchProdutos(m_session, entity, query));
        QCOMPARE(body.value_or(QString()), QString::fromUtf8(productRows({QStringLiteral("A")})));

        const ScriptedSoapServer::Request &request = m_server->requests().constLast();
        const QString comId = comIdOf(request.body);
        QVERIFY(comId.startsWith(QStringLiteral("tok1")));
        // Unlike the layout envelopes, the POS.ReadProduct envelope has an XML declaration and xsi
        // and xsd namespaces on indented lines. It uses version 2.0 and a fully escaped session,
        // ">" included. Reference is sent empty in both rows.
        const QString expected =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n               "
                           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"\n               "
                           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><Mob xmlns=\"") +
            ns + QStringLiteral("\"><Session>tok&lt;&amp;&gt;1</Session><job><xml ComId=\"") + comId +
            QStringLiteral("\"><Action>POS.ReadProduct</Action><Version>2.0</Version>") + elements +
            QStringLiteral("</xml></job></Mob></soap:Body></soap:Envelope>");
        QCOMPARE(QString::fromUtf8(request.body), expected);
        QCOMPARE(request.header("SOAPAction"), (ns + QStringLiteral("Mob")).toUtf8());
    }

    void searchOutcomes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<int>("results");
        QTest::addColumn<QString>("message");
        QStringList many;
        // 130 rows, of which only the first 100 are kept.
        for (int i = 0; i < 130; ++i) {
            many << QStringLiteral("R%1").arg(i);
        }
        // A blank text sets the message without sending a request.
        QTest::newRow("blank text") << " \t " << Reply::ok(productRows({QStringLiteral("A")})) << 0
                                    << ui("articleSearchRequired");
        QTest::newRow("found") << "art" << Reply::ok(productRows({QStringLiteral("A"), QStringLiteral("B")})) << 2
                               << "";
        QTest::newRow("first hundred") << "r" << Reply::ok(productRows(many)) << 100 << "";
        QTest::newRow("none") << "xyz" << Reply::ok(productRows({})) << 0 << ui("noProductsFound");
        // A 500 with no body and a SOAP fault both become productSearchError. The first wraps
        // serverNoResponse and the second a fixed text.
        QTest::newRow("no answer") << "xyz" << Reply::withStatus(500, "") << 0
                                   << ui("productSearchError", {{QStringLiteral("error"), ui("serverNoResponse")}});
        QTest::newRow("fault") << "xyz"
                               << Reply::withStatus(500, "<soap:Envelope xmlns:soap=\"urn:s\"><soap:Body><soap:Fault>"
                                                         "<faultstring>x</faultstring></soap:Fault></soap:Body>"
                                                         "</soap:Envelope>")
                               << 0
                               << ui("productSearchError",
                                     {{QStringLiteral("error"), QStringLiteral("O servidor devolveu um erro SOAP.")}});
    }
    void searchOutcomes()
    {
        QFETCH(QString, text);
        QFETCH(Reply, reply);
        QFETCH(int, results);
        QFETCH(QString, message);
        // The results of an earlier search are replaced in every case.
        m_server->script(QStringLiteral("POS.ReadProduct"),
                         Reply::ok(productRows({QStringLiteral("E1"), QStringLiteral("E2"), QStringLiteral("E3")})));
        m_server->script(QStringLiteral("POS.ReadProduct"), reply);
        ClassicArticleSearchState state;
        state.setSession(m_session);
        state.setText(QStringLiteral("earlier"));
        QCoro::waitFor(state.searchTask());
        QCOMPARE(state.products().size(), 3);

        state.setText(text);
        QCoro::waitFor(state.searchTask());
        QCOMPARE(state.products().size(), results);
        QCOMPARE(state.results().size(), results);
        QCOMPARE(state.message(), message);
        QVERIFY(!state.searching());
        // One request when the text is blank, two otherwise.
        QCOMPARE(m_server->requests().size(), text.trimmed().isEmpty() ? 1 : 2);
    }

    void latestSearchWins_data()
    {
        QTest::addColumn<Reply>("older");
        QTest::addColumn<Reply>("newer");
        QTest::addColumn<QStringList>("results");
        QTest::addColumn<QString>("message");
        const QString failed = ui("productSearchError", {{QStringLiteral("error"), ui("serverNoResponse")}});
        Reply slowA = Reply::ok(productRows({QStringLiteral("A1"), QStringLiteral("A2")}));
        // The 700 ms delay keeps the older reply on its way until the newer one has been handled.
        slowA.delayMs = 700;
        Reply slowFailure = Reply::withStatus(500, "");
        slowFailure.delayMs = 700;
        QTest::newRow("older answer arrives last")
            << slowA << Reply::ok(productRows({QStringLiteral("B1")})) << QStringList{QStringLiteral("B1")} << "";
        QTest::newRow("older failure arrives last")
            << slowFailure << Reply::ok(productRows({QStringLiteral("B1")})) << QStringList{QStringLiteral("B1")} << "";
        // Here the newer search fails and the older answer arrives last. The failure stands and
        // the late rows are not shown.
        QTest::newRow("newer failure, older answer last")
            << slowA << Reply::withStatus(500, "") << QStringList() << failed;
    }
    void latestSearchWins()
    {
        QFETCH(Reply, older);
        QFETCH(Reply, newer);
        QFETCH(QStringList, results);
        QFETCH(QString, message);
        m_server->script(QStringLiteral("POS.ReadProduct"), older);
        m_server->script(QStringLiteral("POS.ReadProduct"), newer);
        ClassicArticleSearchState state;
        state.setSession(m_session);
        QSignalSpy searching(&state, &ClassicArticleSearchState::searchingChanged);
        // The running total of exchanges lets the test tell when the delayed reply has been read.
        const qint64 exchanged = SharedFunctions::exchangeTotals().requests;

        state.setText(QStringLiteral("agua"));
        state.search();
        QVERIFY(state.searching());
        // Waiting for the first request to reach the server keeps the two scripted replies matched
        // to "agua" and "bica", in that order.
        QTRY_COMPARE(m_server->requests().size(), 1);
        state.setText(QStringLiteral("bica"));
        state.search();
        QTRY_COMPARE(m_server->requests().size(), 2);
        QVERIFY(m_server->requests().at(1).body.contains("<Query>bica</Query>"));

        QTRY_VERIFY(!state.searching());
        QCOMPARE(referencesOf(state), results);
        QCOMPARE(state.message(), message);
        // The older answer comes in afterwards and changes nothing.
        QSignalSpy changed(&state, &ClassicArticleSearchState::resultsChanged);
        QSignalSpy messages(&state, &ClassicArticleSearchState::messageChanged);
        QTRY_COMPARE(SharedFunctions::exchangeTotals().requests, exchanged + 2); // the older answer has been read
        // Lets any handling queued after the late reply run before the checks.
        QCoreApplication::processEvents();
        QCOMPARE(referencesOf(state), results);
        QCOMPARE(state.message(), message);
        // Neither the results nor the message change when the late reply arrives.
        QVERIFY(changed.isEmpty() && messages.isEmpty());
        QCOMPARE(searching.count(), 2); // set once, cleared once
    }

    // The text is cleared and searched while a search is on its way: the late answer shows nothing.
    void blankSearchEndsTheOneOnItsWay()
    {
        Reply slow = Reply::ok(productRows({QStringLiteral("A1")}));
        slow.delayMs = 500;
        m_server->script(QStringLiteral("POS.ReadProduct"), slow);
        ClassicArticleSearchState state;
        state.setSession(m_session);
        const qint64 exchanged = SharedFunctions::exchangeTotals().requests;
        state.setText(QStringLiteral("agua"));
        state.search();
        QTRY_COMPARE(m_server->requests().size(), 1);
        // A blank search ends the one in flight at once. searching is false and the message is set
        // without waiting.
        state.setText(QStringLiteral("  "));
        state.search();
        QVERIFY(!state.searching());
        const QString required = ui("articleSearchRequired");
        QCOMPARE(state.message(), required);
        QTRY_COMPARE(SharedFunctions::exchangeTotals().requests, exchanged + 1); // the late answer has been read
        QCoreApplication::processEvents();
        // The late A1 row is never shown.
        QVERIFY(referencesOf(state).isEmpty());
        QCOMPARE(state.message(), required);
        QVERIFY(!state.searching());
    }

    void scannedCode()
    {
        m_server->script(QStringLiteral("POS.ReadProduct"), Reply::ok(productRows({QStringLiteral("5601234")})));
        ClassicArticleSearchState state;
        state.setSession(m_session);
        state.setText(QStringLiteral("typed"));
        // A blank code is ignored: the typed text stays and no search starts.
        state.searchCode(QStringLiteral("   "));
        QCOMPARE(state.text(), QStringLiteral("typed"));
        QVERIFY(!state.searching());
        // A code with spaces and a newline is trimmed, put in the text and searched.
        state.searchCode(QStringLiteral("  5601234 \n"));
        QCOMPARE(state.text(), QStringLiteral("5601234"));
        QTRY_COMPARE(state.products().size(), 1);
        // Only one request, since the blank code sent none.
        QCOMPARE(m_server->requests().size(), 1);
        QVERIFY(m_server->requests().constFirst().body.contains("<Query>5601234</Query>"));
    }
};

// Creates the application object and runs the private slots in declaration order. The moc include
// serves the Q_OBJECT class declared in this file.
QTEST_MAIN(TestCatalogService)
#include "tst_catalog_service.moc"
