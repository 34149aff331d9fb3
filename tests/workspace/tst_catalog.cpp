// The article catalogue without a server: the layout and product readers (golden files and odd
// answers), picture addresses, paging, the layout built from families and catalogue, and the
// catalogue state behind the category and article grids.
#include "golden_file.h"
#include "locale/pos_text.h"
#include "soap/pos_error.h"
#include "test_data.h"
#include "workspace/classic_article_search_state.h"
#include "workspace/classic_catalog_state.h"
#include "workspace/classic_layout_repository.h"
#include "workspace/classic_pagination.h"
#include "workspace/pos_produto_parsers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

using namespace pos;

namespace {

const QString dataDir = QStringLiteral(QUENDA_SOURCE_DIR "/tests/data/workspace");

QJsonObject familiesToJson(const QList<ClassicLayoutFamily> &families)
{
    QJsonArray out;
    for (const ClassicLayoutFamily &family : families) {
        QJsonArray products;
        for (const ClassicLayoutProduct &product : family.products) {
            products.append(QJsonArray{product.reference, product.description, product.image});
        }
        out.append(QJsonObject{{QStringLiteral("code"), family.code ? QJsonValue(*family.code) : QJsonValue()},
                               {QStringLiteral("description"), family.description},
                               {QStringLiteral("products"), products}});
    }
    return {{QStringLiteral("families"), out}};
}

QJsonObject productsToJson(const QList<ProdutoPos> &products)
{
    QJsonArray out;
    for (const ProdutoPos &p : products) {
        const std::optional<double> quantity = p.stockQuantity();
        out.append(QJsonObject{{QStringLiteral("referencia"), p.referencia},
                               {QStringLiteral("code"), p.code},
                               {QStringLiteral("descricao"), p.descricao},
                               {QStringLiteral("precoVenda"), p.precoVenda},
                               {QStringLiteral("unidade"), p.unidade},
                               {QStringLiteral("stock"), p.stock},
                               {QStringLiteral("servico"), p.servico},
                               {QStringLiteral("existencias"), p.existencias},
                               {QStringLiteral("stockQuantity"), quantity ? QJsonValue(*quantity) : QJsonValue()}});
    }
    return {{QStringLiteral("products"), out}};
}

template<typename F> QJsonObject outcome(F &&read)
{
    try {
        return read();
    } catch (const PosXmlParseError &) {
        return QJsonObject{{QStringLiteral("parseError"), true}};
    } catch (const PosError &e) {
        return QJsonObject{{QStringLiteral("error"), e.message()}};
    }
}

// An outcome written as the expected files are: on one line, except that the items of its list go one a
// line; members in the order the functions above build them (a QJsonObject keeps them by name).
QByteArray storedForm(const QJsonObject &outcome)
{
    static const QStringList order{QStringLiteral("referencia"), QStringLiteral("code"), QStringLiteral("description"),
                                   QStringLiteral("descricao"), QStringLiteral("precoVenda"), QStringLiteral("unidade"),
                                   QStringLiteral("stock"), QStringLiteral("servico"), QStringLiteral("existencias"),
                                   QStringLiteral("stockQuantity"), QStringLiteral("products")};
    const QJsonArray items = outcome.size() == 1 ? outcome.begin()->toArray() : QJsonArray();
    if (items.isEmpty()) {
        return test::goldenJson(outcome, order) + '\n';
    }
    QByteArrayList lines;
    for (const QJsonValue &item : items) {
        lines.append("  " + test::goldenJson(item, order));
    }
    return "{" + test::goldenJson(outcome.begin().key()) + ": [\n" + lines.join(",\n") + "\n]}\n";
}

QJsonObject layoutOutcome(const QString &body)
{
    return outcome([&] { return familiesToJson(ClassicLayoutReader::parseLayout(body)); });
}

QString escaped(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
        .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
        .replace(QLatin1Char('>'), QStringLiteral("&gt;"));
}

const QString oneFamily = QStringLiteral("<Familias><Codigo_Familia Codigo=\"07\" Descricao=\"Vinhos\">"
                                         "<Produto Codigo_Produto=\"TINTO\" Descricao_Produto=\"Tinto\"/>"
                                         "</Codigo_Familia></Familias>");
const QJsonObject oneFamilyFound = familiesToJson(
    {{QStringLiteral("07"), QStringLiteral("Vinhos"), {{QStringLiteral("TINTO"), QStringLiteral("Tinto"), {}}}}});

// The family text inside levels leaves, each holding the previous level as text.
QString nested(int levels)
{
    QString text = oneFamily;
    for (int i = 0; i < levels; ++i) {
        text = QStringLiteral("<MobResult>") + escaped(text) + QStringLiteral("</MobResult>");
    }
    return text;
}

ClassicArticle article(const QString &reference, const QString &description, const QString &category)
{
    return {reference, description, category, std::nullopt};
}

// Slots of a grid as text: "-" empty, "<label>" navigation, the label of an item, "*" marking the
// selected one.
QStringList describe(const ClassicGridModel &model)
{
    QStringList out;
    for (int i = 0; i < model.slotCount(); ++i) {
        const ClassicGridSlot &slot = model.slotAt(i);
        switch (slot.kind) {
        case ClassicGridSlot::Empty:
            out << QStringLiteral("-");
            break;
        case ClassicGridSlot::Navigation:
            out << QLatin1Char('<') + slot.label + QLatin1Char('>');
            break;
        case ClassicGridSlot::Item:
            out << slot.label + (slot.selected ? QStringLiteral("*") : QString());
            break;
        }
    }
    return out;
}

} // namespace

class TestCatalog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void goldenFiles_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected");
        const QStringList answers = QDir(dataDir).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
        QVERIFY(!answers.isEmpty());
        for (const QString &name : answers) {
            const QString base = dataDir + QLatin1Char('/') + name.chopped(4);
            QTest::newRow(qPrintable(name)) << base + QStringLiteral(".xml") << base + QStringLiteral(".expected.json");
        }
    }
    void goldenFiles()
    {
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        const QString body = test::readText(answer);
        const QJsonObject got = QFileInfo(answer).fileName().startsWith(QLatin1String("layout_"))
                                    ? layoutOutcome(body)
                                    : outcome([&] { return productsToJson(parseProdutosFromXml(body)); });
        QUENDA_COMPARE_GOLDEN(expected, storedForm(got));
    }

    void oddLayouts_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QJsonObject>("expected");
        const QJsonObject notFound{
            {QStringLiteral("error"), QStringLiteral("O Soap_Mob não devolveu Familias de S_POS_XML.")}};
        const QJsonObject fault{{QStringLiteral("error"), QStringLiteral("Erro SOAP ao ler o XML do POS.")}};
        const QJsonObject parseError{{QStringLiteral("parseError"), true}};

        QTest::newRow("six levels down") << nested(6) << oneFamilyFound;
        QTest::newRow("seven levels down is too deep") << nested(7) << notFound;
        QTest::newRow("escaped at the top, blanks first")
            << QStringLiteral("\n  ") + escaped(oneFamily) << oneFamilyFound;
        QTest::newRow("twice escaped") << QStringLiteral("<r><s>") + escaped(escaped(oneFamily)) +
                                              QStringLiteral("</s></r>")
                                       << oneFamilyFound;
        QTest::newRow("namespace prefixes")
            << QStringLiteral("<a:R xmlns:a=\"urn:a\"><a:Familias><a:Codigo_Familia Codigo=\"07\" Descricao=\"Vinhos\">"
                              "<a:Produto Codigo_Produto=\"TINTO\" Descricao_Produto=\"Tinto\"/></a:Codigo_Familia>"
                              "</a:Familias></a:R>")
            << oneFamilyFound;
        QTest::newRow("first Familias wins")
            << QStringLiteral("<r>") + oneFamily +
                   QStringLiteral("<Familias><Codigo_Familia Codigo=\"08\" Descricao=\"Menus\"/></Familias></r>")
            << oneFamilyFound;
        QTest::newRow("Familias without families")
            << QStringLiteral("<r><Familias/></r>") << QJsonObject{{QStringLiteral("families"), QJsonArray()}};
        QTest::newRow("note that looks like XML is skipped")
            << QStringLiteral("<r><Obs>&lt;50cl&gt; sem gelo</Obs><Texto>") + escaped(oneFamily) +
                   QStringLiteral("</Texto></r>")
            << oneFamilyFound;
        QTest::newRow("CDATA payload") << QStringLiteral("<r><string><![CDATA[") + oneFamily +
                                              QStringLiteral("]]></string></r>")
                                       << oneFamilyFound;
        QTest::newRow("payload in an element with children is not read")
            << QStringLiteral("<r><Dados>") + escaped(oneFamily) + QStringLiteral("<x/></Dados></r>") << notFound;
        QTest::newRow("blank XML_ payload, result in a leaf")
            << QStringLiteral("<r><XML_Dados>  </XML_Dados><MobResult>") + escaped(oneFamily) +
                   QStringLiteral("</MobResult></r>")
            << oneFamilyFound;
        QTest::newRow("fault inside the payload")
            << QStringLiteral("<r><MobResult>") +
                   escaped(QStringLiteral("<x><Fault>no</Fault>") + oneFamily + QStringLiteral("</x>")) +
                   QStringLiteral("</MobResult></r>")
            << fault;
        QTest::newRow("fault after the families")
            << QStringLiteral("<r>") + oneFamily + QStringLiteral("<x><Fault>no</Fault></x></r>") << fault;
        QTest::newRow("the word Fault in a text is no fault")
            << QStringLiteral("<r><Nota>Fault</Nota>") + oneFamily + QStringLiteral("</r>") << oneFamilyFound;
        QTest::newRow("fault with a prefix")
            << QStringLiteral("<s:Envelope xmlns:s=\"urn:s\"><s:Body><s:Fault/></s:Body></s:Envelope>") << fault;
        QTest::newRow("malformed result payload")
            << QStringLiteral("<r><MobResult>&lt;Familias&gt;&lt;Codigo_Familia&gt;</MobResult></r>") << parseError;
        QTest::newRow("malformed answer") << QStringLiteral("<r><Familias></r>") << parseError;
        QTest::newRow("empty answer") << QString() << parseError;
        // No DTD is read: a declared entity stays unexpanded text, an undeclared one is not an error.
        QTest::newRow("declared entity not expanded")
            << QStringLiteral("<!DOCTYPE r [<!ENTITY big \"EXPANDED\">]><r><Familias><Codigo_Familia Codigo=\"&big;\" "
                              "Descricao=\"x\"/></Familias></r>")
            << familiesToJson({{QStringLiteral("&big;"), QStringLiteral("x"), {}}});
    }
    void oddLayouts()
    {
        QFETCH(QString, body);
        QFETCH(QJsonObject, expected);
        QCOMPARE(QJsonDocument(layoutOutcome(body)).toJson(QJsonDocument::Compact),
                 QJsonDocument(expected).toJson(QJsonDocument::Compact));
    }

    // Article texts are kept as written (white space and every kind of character; a leading byte
    // order mark goes, as QString::fromUtf8 drops it), also thousands of them in one layout.
    void articleTextsAsWritten()
    {
        QStringList texts = {QString(),
                             QStringLiteral("  com espaços  "),
                             QStringLiteral("Café com leite"),
                             QStringLiteral("€ 3,50 ½"),
                             QStringLiteral("Cerveja 🍺 fresca"),
                             QStringLiteral("\u00a0sem quebra\u00a0"),
                             QStringLiteral("\ufeffcom marca"),
                             QStringLiteral("שלום مرحبا"),
                             QStringLiteral("ç").repeated(300),
                             QStringLiteral("x").repeated(2000)};
        for (int i = 0; i < 3000; ++i) {
            texts << QStringLiteral("Artigo %1 número %2").arg(i).arg(QString(QChar(0x00e0 + i % 20)));
        }
        QString body = QStringLiteral("<Familias><Codigo_Familia Codigo=\"1\" Descricao=\"F\">");
        for (qsizetype i = 0; i < texts.size(); ++i) {
            body += QStringLiteral("<Produto Codigo_Produto=\"R%1\" Descricao_Produto=\"%2\" Imagem=\"%2\"/>")
                        .arg(i)
                        .arg(texts.at(i).toHtmlEscaped());
        }
        body += QStringLiteral("</Codigo_Familia></Familias>");
        const QList<ClassicLayoutFamily> families = ClassicLayoutReader::parseLayout(body);
        QCOMPARE(families.size(), 1);
        const QList<ClassicLayoutProduct> &products = families.constFirst().products;
        QCOMPARE(products.size(), texts.size());
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const QString written = QString::fromUtf8(texts.at(i).toUtf8());
            QCOMPARE(products.at(i).reference, QStringLiteral("R%1").arg(i));
            QCOMPARE(products.at(i).description, written);
            QCOMPARE(products.at(i).image, written);
        }
        QCOMPARE(products.at(6).description, QStringLiteral("com marca"));
    }

    void deeplyNestedAnswer()
    {
        // Far deeper than any answer: read without recursion, so it neither crashes nor finds anything.
        const int depth = 200000;
        QString body;
        body.reserve(depth * 7 + 16);
        for (int i = 0; i < depth; ++i) {
            body += QStringLiteral("<a>");
        }
        for (int i = 0; i < depth; ++i) {
            body += QStringLiteral("</a>");
        }
        QCOMPARE(layoutOutcome(body).value(QStringLiteral("error")).toString(),
                 QStringLiteral("O Soap_Mob não devolveu Familias de S_POS_XML."));
    }

    void imageUri_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("caminho");
        QTest::addColumn<QString>("expected"); // "" for no address

        const QString server = QStringLiteral("https://bo.example:8443/api/service.asmx?x=1#top");
        QTest::newRow("relative") << "images/agua.png" << server << "https://bo.example:8443/images/agua.png";
        QTest::newRow("relative with a blank, leading slash")
            << " /images/água fresca.png " << server << "https://bo.example:8443/images/%C3%A1gua%20fresca.png";
        QTest::newRow("backslashes") << "\\images\\cafe.png"
                                     << "http://bo.example\\"
                                     << "https://bo.example/images/cafe.png";
        QTest::newRow("relative query and fragment")
            << "images/x.png?v=2#f" << server << "https://bo.example:8443/images/x.png?v=2#f";
        QTest::newRow("dot segments stay on the server")
            << "../../etc/passwd" << server << "https://bo.example:8443/etc/passwd";
        QTest::newRow("network path stays on the server")
            << "//evil.example/x.png" << server << "https://bo.example:8443/evil.example/x.png";
        QTest::newRow("scheme hidden behind the slash")
            << "/javascript:alert(1)" << server << "https://bo.example:8443/javascript:alert(1)";
        QTest::newRow("scheme and blanks behind the slash")
            << "/oap:Envelope x=\"y\">" << server << "https://bo.example:8443/oap:Envelope%20x=%22y%22%3E";
        QTest::newRow("server without host") << "images/x.png"
                                             << "bo.example"
                                             << "";
        QTest::newRow("server with a scheme only") << "images/x.png"
                                                   << "localhost:8443/"
                                                   << "";
        QTest::newRow("no server") << "images/x.png"
                                   << ""
                                   << "";
        QTest::newRow("http becomes https") << "http://cdn.example/p/x.png" << server << "https://cdn.example/p/x.png";
        QTest::newRow("explicit port kept")
            << "HTTP://CDN.example:80/x.png" << server << "https://cdn.example:80/x.png";
        QTest::newRow("user information dropped")
            << "https://user:secret@cdn.example/x.png" << server << "https://cdn.example/x.png";
        QTest::newRow("encoded slash kept in its segment")
            << "https://cdn.example/a%2Fb/c%20d.png" << server << "https://cdn.example/a%2Fb/c%20d.png";
        QTest::newRow("quotes and angle brackets encoded")
            << "https://cdn.example/x\".png?<q>" << server << "https://cdn.example/x%22.png?%3Cq%3E";
        QTest::newRow("empty fragment dropped")
            << "https://cdn.example/x.png#" << server << "https://cdn.example/x.png";
        QTest::newRow("ftp") << "ftp://cdn.example/x.png" << server << "";
        QTest::newRow("file") << "file:///etc/passwd" << server << "";
        QTest::newRow("javascript") << "javascript:alert(1)" << server << "";
        QTest::newRow("data") << "data:image/png;base64,iVBORw0KGgo=" << server << "";
        QTest::newRow("drive letter") << "C:\\fotos\\x.png" << server << "";
        QTest::newRow("empty") << "" << server << "";
        QTest::newRow("blank") << "   " << server << "";
        QTest::newRow("dot") << " . " << server << "";
    }
    void imageUri()
    {
        QFETCH(QString, text);
        QFETCH(QString, caminho);
        QFETCH(QString, expected);
        const std::optional<QUrl> address = ClassicLayoutRepository::imageUri(text, caminho);
        QCOMPARE(address ? address->toString(QUrl::FullyEncoded) : QString(), expected);
        if (address) {
            QCOMPARE(address->scheme(), QStringLiteral("https"));
            QVERIFY(address->userInfo().isEmpty());
        }
    }

    // Plain relative paths are written out directly; every other text goes through QUrl. Both ways must
    // give the same address, equal as a QUrl and as text.
    void imageUriShortWayMatchesQUrl_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("caminho");

        const QStringList servers = {QStringLiteral("https://bo.example:8443/api/service.asmx?x=1#top"),
                                     QStringLiteral("http://BO.Example"),
                                     QStringLiteral("https://ana:pw@bo.example:443/"),
                                     QStringLiteral("https://[::1]:8443/"),
                                     QStringLiteral("https://192.168.1.20/"),
                                     QStringLiteral("bo.example")};
        const QStringList texts = {QStringLiteral("images/agua.png"),
                                   QStringLiteral("images/artigo 12.png"),
                                   QStringLiteral(" /images/ dois  espaços .png "),
                                   QStringLiteral("IMG_001~v2-final.JPG"),
                                   QStringLiteral("images/"),
                                   QStringLiteral("/"),
                                   QStringLiteral("//evil.example/x.png"),
                                   QStringLiteral("images//x.png"),
                                   QStringLiteral("./x.png"),
                                   QStringLiteral("images/./x.png"),
                                   QStringLiteral("images/../x.png"),
                                   QStringLiteral("../../etc/passwd"),
                                   QStringLiteral("images/..."),
                                   QStringLiteral(".hidden/x.png"),
                                   QStringLiteral("images\\cafe.png"),
                                   QStringLiteral("images/água.png"),
                                   QStringLiteral("images/a%20b.png"),
                                   QStringLiteral("images/x.png?v=2"),
                                   QStringLiteral("images/x.png#f"),
                                   QStringLiteral("a:b/x.png"),
                                   QStringLiteral("images/tab\tx.png"),
                                   QStringLiteral("images/x+y,z;w=1@2!$&'()*.png")};
        for (const QString &server : servers) {
            for (const QString &text : texts) {
                QTest::addRow("%s against %s", qPrintable(text), qPrintable(server)) << text << server;
            }
        }
    }
    void imageUriShortWayMatchesQUrl()
    {
        QFETCH(QString, text);
        QFETCH(QString, caminho);
        const std::optional<QUrl> shortWay = ClassicLayoutRepository::imageUri(text, caminho);
        const std::optional<QUrl> throughQUrl = ClassicLayoutRepository::resolvedImageUri(text, caminho);
        QCOMPARE(shortWay.has_value(), throughQUrl.has_value());
        if (shortWay) {
            QCOMPARE(shortWay->toString(QUrl::FullyEncoded), throughQUrl->toString(QUrl::FullyEncoded));
            QCOMPARE(*shortWay, *throughQUrl);
        }
        // A whole layout takes the same addresses.
        const QList<ClassicLayoutFamily> families = {
            {QStringLiteral("01"), QStringLiteral("F"), {{QStringLiteral("R"), QStringLiteral("D"), text}}}};
        const ClassicImageUri fromLayout = ClassicLayoutRepository::buildLayout(families, {}, caminho).articles.constFirst().imageUri;
        QCOMPARE(fromLayout.address(), throughQUrl);
        QCOMPARE(fromLayout.text(), throughQUrl ? throughQUrl->toString(QUrl::FullyEncoded) : QString());
    }

    void safeImageUri_data()
    {
        QTest::addColumn<QUrl>("address");
        QTest::addColumn<QString>("expected");
        QUrl decoded;
        decoded.setScheme(QStringLiteral("https"));
        decoded.setHost(QStringLiteral("cdn.example"));
        decoded.setPath(QStringLiteral("/menu do dia/%zz/ç.png"));
        QTest::newRow("path segments encoded again")
            << decoded << "https://cdn.example/menu%20do%20dia/%25zz/%C3%A7.png";
        QUrl withUser(QStringLiteral("https://ana:pw@cdn.example:8443/x.png?a=1&b=%20#sec"));
        QTest::newRow("user dropped, port, query and fragment kept")
            << withUser << "https://cdn.example:8443/x.png?a=1&b=%20#sec";
    }
    void safeImageUri()
    {
        QFETCH(QUrl, address);
        QFETCH(QString, expected);
        const std::optional<QUrl> safe = ClassicLayoutRepository::safeImageUri(address);
        QVERIFY(safe);
        QCOMPARE(safe->toString(QUrl::FullyEncoded), expected);
    }

    void buildLayout()
    {
        const QList<ClassicLayoutFamily> families = {
            {QStringLiteral("01"),
             QStringLiteral("Bebidas"),
             {{QStringLiteral("AGUA"), QStringLiteral("Água"), QStringLiteral("images/agua.png")},
              {QStringLiteral("COLA"), QStringLiteral("Cola"), QStringLiteral("  ")},
              {QStringLiteral("SUMO"), QStringLiteral("Sumo"), QString()}}},
            {std::nullopt, QStringLiteral("Sem código"), {{QStringLiteral("PAO"), QStringLiteral("Pão"), QString()}}},
            {std::nullopt, QStringLiteral("Outra"), {}},
        };
        const QHash<QString, QString> catalogue = {{QStringLiteral("AGUA"), QStringLiteral("images/outra.png")},
                                                   {QStringLiteral("COLA"), QStringLiteral("images/cola.png")},
                                                   {QStringLiteral("PAO"), QStringLiteral("ftp://x/pao.png")}};
        const ClassicLayout layout =
            ClassicLayoutRepository::buildLayout(families, catalogue, QStringLiteral("https://bo.example:8443/"));

        const QList<ClassicCategory> categories = {{QStringLiteral("01"), QStringLiteral("Bebidas")},
                                                   {QStringLiteral("1"), QStringLiteral("Sem código")},
                                                   {QStringLiteral("2"), QStringLiteral("Outra")}};
        QCOMPARE(layout.categories, categories);
        const QList<ClassicArticle> articles = {
            {QStringLiteral("AGUA"), QStringLiteral("Água"), QStringLiteral("01"),
             QUrl(QStringLiteral("https://bo.example:8443/images/agua.png"))},
            {QStringLiteral("COLA"), QStringLiteral("Cola"), QStringLiteral("01"),
             QUrl(QStringLiteral("https://bo.example:8443/images/cola.png"))},
            {QStringLiteral("SUMO"), QStringLiteral("Sumo"), QStringLiteral("01"), std::nullopt},
            {QStringLiteral("PAO"), QStringLiteral("Pão"), QStringLiteral("1"), std::nullopt},
        };
        QCOMPARE(layout.articles, articles);
        QCOMPARE(layout.articlesOf(QStringLiteral("1")), articles.mid(3));
        QVERIFY(layout.articlesOf(QStringLiteral("2")).isEmpty());
    }

    void catalogueImages()
    {
        const QString body =
            QStringLiteral("<NewDataSet><Table><Referencia>AGUA</Referencia><Imagem>a1.png</Imagem><Preco_Venda>1</"
                           "Preco_Venda></Table>"
                           "<Table><Referencia>AGUA</Referencia><Imagem>a2.png</Imagem></Table>"
                           "<Table><Descricao>sem referência</Descricao><Imagem>x.png</Imagem></Table></NewDataSet>");
        const QHash<QString, QString> images = ClassicLayoutRepository::catalogueImages(body);
        const QHash<QString, QString> expected = {{QStringLiteral("AGUA"), QStringLiteral("a2.png")},
                                                  {QString(), QStringLiteral("x.png")}};
        QCOMPARE(images, expected);
    }

    void pagination_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pages");
        // The item of every slot ("-" for none), then the two labels when paged.
        QTest::addColumn<QString>("cells");

        QTest::newRow("26 of 25, first page") << 26 << 25 << 0 << 0 << 2
                                              << "- - 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 "
                                                 "| < Pag 2 | Pag 2 >";
        QTest::newRow("26 of 25, second page") << 26 << 25 << 1 << 1 << 2
                                               << "- - 23 24 25 - - - - - - - - - - - - - - - - - - - - "
                                                  "| < Pag 1 | Pag 1 >";
        QTest::newRow("26 of 25, next from the last wraps") << 26 << 25 << 2 << 0 << 2
                                                            << "- - 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 "
                                                               "19 20 21 22 | < Pag 2 | Pag 2 >";
        QTest::newRow("negative index") << 26 << 25 << -1 << 1 << 2
                                        << "- - 23 24 25 - - - - - - - - - - - - - - - - - - - - | < Pag 1 | Pag 1 >";
        QTest::newRow("25 of 25 fit") << 25 << 25 << 7 << 0 << 1
                                      << "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24";
        QTest::newRow("none") << 0 << 10 << 3 << 0 << 1 << "- - - - - - - - - -";
        QTest::newRow("17 categories, three pages")
            << 17 << 10 << 1 << 1 << 3 << "- - 8 9 10 11 12 13 14 15 | < Pag 1 | Pag 3 >";
        QTest::newRow("17 categories, last page")
            << 17 << 10 << 2 << 2 << 3 << "- - 16 - - - - - - - | < Pag 2 | Pag 1 >";
        QTest::newRow("huge index") << 26 << 25 << 2147483647 << 1 << 2
                                    << "- - 23 24 25 - - - - - - - - - - - - - - - - - - - - | < Pag 1 | Pag 1 >";
    }
    void pagination()
    {
        QFETCH(int, count);
        QFETCH(int, size);
        QFETCH(int, index);
        QFETCH(int, page);
        QFETCH(int, pages);
        QFETCH(QString, cells);
        const ClassicPagination p(count, size, index);
        QCOMPARE(p.page(), page);
        QCOMPARE(p.pages(), pages);
        QStringList got;
        for (int slot = 0; slot < size; ++slot) {
            const std::optional<int> item = p.item(slot);
            got << (item ? QString::number(*item) : QStringLiteral("-"));
        }
        QString text = got.join(QLatin1Char(' '));
        if (p.paged()) {
            text += QStringLiteral(" | ") + p.label(0) + QStringLiteral(" | ") + p.label(1);
        }
        QCOMPARE(text, cells);
        QVERIFY(!p.item(-1) && !p.item(size));
    }

    void stockLine_data()
    {
        QTest::addColumn<QString>("stock");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("expected");
        QTest::newRow("flag s, decimal comma") << " S "
                                               << ""
                                               << "1234,5"
                                               << "UN"
                                               << "Stock: 1,234.5 UN";
        QTest::newRow("service sim") << "S"
                                     << "Sim"
                                     << "1234,5"
                                     << "UN"
                                     << "";
        QTest::newRow("stock off") << "0"
                                   << ""
                                   << "3"
                                   << "UN"
                                   << "";
        QTest::newRow("yes, no unit") << "yes"
                                      << "no"
                                      << "3"
                                      << ""
                                      << "Stock: 3";
        QTest::newRow("three decimals at most") << "true"
                                                << ""
                                                << "12.34567"
                                                << "kg"
                                                << "Stock: 12.346 kg";
        QTest::newRow("negative") << "1"
                                  << ""
                                  << "-2,50"
                                  << "UN"
                                  << "Stock: -2.5 UN";
        QTest::newRow("not a number") << "1"
                                      << ""
                                      << "1.234,5"
                                      << "UN"
                                      << "";
        QTest::newRow("infinite") << "1"
                                  << ""
                                  << "inf"
                                  << "UN"
                                  << "";
        QTest::newRow("empty") << "1"
                               << ""
                               << ""
                               << "UN"
                               << "";
    }
    void stockLine()
    {
        QFETCH(QString, stock);
        QFETCH(QString, service);
        QFETCH(QString, quantity);
        QFETCH(QString, unit);
        QFETCH(QString, expected);
        ProdutoPos product;
        product.stock = stock;
        product.servico = service;
        product.existencias = quantity;
        product.unidade = unit;
        QCOMPARE(ClassicArticleSearchState::stockLine(product, PosText::fromCode(QStringLiteral("pt_PT")),
                                                      QLocale(QLocale::English, QLocale::UnitedStates)),
                 expected);
    }

    void resultRowTexts()
    {
        ProdutoPos product;
        product.referencia = QStringLiteral("CAFE");
        product.descricao = QStringLiteral("Café expresso");
        product.precoVenda = QStringLiteral("1234.50");
        product.stock = QStringLiteral("s");
        product.existencias = QStringLiteral("1234,5");
        product.unidade = QStringLiteral("UN");
        const QVariantMap row = ClassicArticleSearchState::toVariant(
            product, PosText::fromCode(QStringLiteral("pt_PT")), QLocale(QLocale::Portuguese, QLocale::Portugal));
        QCOMPARE(row.value(QStringLiteral("priceText")).toString(), QStringLiteral("1234,50"));
        const QString grouped = QLocale(QLocale::Portuguese, QLocale::Portugal).toString(1234);
        QCOMPARE(row.value(QStringLiteral("stockLine")).toString(), QStringLiteral("Stock: %1,5 UN").arg(grouped));
        QCOMPARE(row.value(QStringLiteral("referencia")).toString(), product.referencia);
    }

    void categoryGrid()
    {
        ClassicCatalogState state;
        ClassicLayout layout;
        for (int i = 0; i < 17; ++i) {
            layout.categories.append({QStringLiteral("C%1").arg(i), QStringLiteral("Família %1").arg(i)});
            layout.articles.append(article(QStringLiteral("A%1").arg(i), QStringLiteral("Artigo %1").arg(i),
                                           QStringLiteral("C%1").arg(i)));
        }
        layout.categories[3].description = QStringLiteral("N/a");
        state.setLayout(layout);
        QCOMPARE(state.selectedCategory(), QStringLiteral("C0"));
        QCOMPARE(describe(*state.categorySlots()),
                 QStringList({"<< Pag 3>", "<Pag 2 >>", "Família 0*", "Família 1", "Família 2", "N/a", "Família 4",
                              "Família 5", "Família 6", "Família 7"}));
        QVERIFY(!state.categorySlots()->slotAt(5).enabled);
        QCOMPARE(state.categorySlots()->slotAt(2).sprite, QStringLiteral("pos_botoes_linha_b_peq.png"));
        QCOMPARE(state.categorySlots()->slotAt(9).sprite, QStringLiteral("pos_botoes_linha_e_peq.png"));
        QCOMPARE(state.categorySlots()->slotAt(0).sprite, QStringLiteral("pos_botoes_linha_e_peq.png"));

        state.activateCategorySlot(5); // "N/a" cannot be chosen
        QCOMPARE(state.selectedCategory(), QStringLiteral("C0"));
        state.activateCategorySlot(3);
        QCOMPARE(state.selectedCategory(), QStringLiteral("C1"));
        QCOMPARE(state.articles(), layout.articlesOf(QStringLiteral("C1")));

        // Paging selects the first category of the new page.
        QSignalSpy selected(&state, &ClassicCatalogState::selectedCategoryChanged);
        state.activateCategorySlot(0);
        QCOMPARE(state.categoryPage(), 2);
        QCOMPARE(state.selectedCategory(), QStringLiteral("C16"));
        QCOMPARE(describe(*state.categorySlots()),
                 QStringList({"<< Pag 2>", "<Pag 1 >>", "Família 16*", "-", "-", "-", "-", "-", "-", "-"}));
        state.activateCategorySlot(1);
        QCOMPARE(state.categoryPage(), 0);
        QCOMPARE(state.selectedCategory(), QStringLiteral("C0"));
        QCOMPARE(selected.count(), 2);
        state.activateCategorySlot(0);
        state.activateCategorySlot(4); // an empty slot
        QCOMPARE(state.selectedCategory(), QStringLiteral("C16"));
    }

    void articleGrid()
    {
        ClassicCatalogState state;
        ClassicLayout layout;
        layout.categories = {{QStringLiteral("01"), QStringLiteral("Bebidas")},
                             {QStringLiteral("02"), QStringLiteral("Pratos")}};
        for (int i = 0; i < 26; ++i) {
            layout.articles.append(
                article(QStringLiteral("B%1").arg(i), QStringLiteral("Bebida %1").arg(i), QStringLiteral("01")));
        }
        layout.articles[1].reference = QStringLiteral("0");
        layout.articles[2].description = QStringLiteral("?");
        layout.articles.append(article(QStringLiteral("P1"), QStringLiteral("Prato"), QStringLiteral("02")));
        state.setLayout(layout);

        QStringList first = {"<< Pag 2>", "<Pag 2 >>", "Bebida 0", "-", "-"};
        for (int i = 3; i < 23; ++i) {
            first << QStringLiteral("Bebida %1").arg(i);
        }
        QCOMPARE(describe(*state.articleSlots()), first);
        QCOMPARE(state.articleSlots()->slotAt(7).sprite, QStringLiteral("pos_botoes_linha_b.png"));
        QCOMPARE(state.articleSlots()->slotAt(0).sprite, QStringLiteral("pos_botoes_linha_e.png"));
        QCOMPARE(state.activateArticleSlot(2).value(QStringLiteral("reference")).toString(), QStringLiteral("B0"));
        QVERIFY(state.activateArticleSlot(3).isEmpty()); // reference "0"
        QVERIFY(!state.articleAt(4));                    // description "?"

        QVERIFY(state.activateArticleSlot(1).isEmpty());
        QCOMPARE(state.articlePage(), 1);
        QCOMPARE(describe(*state.articleSlots()).mid(0, 6),
                 QStringList({"<< Pag 1>", "<Pag 1 >>", "Bebida 23", "Bebida 24", "Bebida 25", "-"}));
        state.activateArticleSlot(1);
        QCOMPARE(state.articlePage(), 0);

        state.activateArticleSlot(0);
        QCOMPARE(state.articlePage(), 1);
        state.selectCategory(QStringLiteral("02")); // a new category starts on its first page
        QCOMPARE(state.articlePage(), 0);
        QCOMPARE(describe(*state.articleSlots()).mid(0, 2), QStringList({"Prato", "-"}));
        QCOMPARE(state.articleSlots()->slotAt(0).sprite, QStringLiteral("pos_botoes_linha_a.png"));
    }
};

QTEST_MAIN(TestCatalog)
#include "tst_catalog.moc"
