// The catalogue's screen parts offscreen, placed as on the sales canvas: the category and article
// grids (paging, a tap, the tap badge, pictures from a loopback picture server) and the product
// search dialog against the scripted server. Screenshots go to <build>/screenshots.
#include "app/pos_application.h"
#include "media/product_image_cache.h"
#include "picture_server.h"
#include "qml_test_support.h"
#include "scripted_soap_server.h"
#include "workspace/classic_catalog_state.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>

#include <algorithm>

// Imports the statically linked QML module plugins so that the components loaded from qrc: in
// create() and searchDialog() can resolve their types.
Q_IMPORT_QML_PLUGIN(Quenda_AppPlugin)
Q_IMPORT_QML_PLUGIN(Quenda_LocalePlugin)
Q_IMPORT_QML_PLUGIN(Quenda_MediaPlugin)
Q_IMPORT_QML_PLUGIN(Quenda_WorkspacePlugin)

using namespace pos;
using Reply = ScriptedSoapServer::Reply;

namespace {

// Builds a POS.ReadProduct reply. The rows are wrapped in a NewDataSet and then escaped, so the
// dataset travels as escaped text inside MobResult rather than as child elements.
QByteArray products(const QString &rows)
{
    QString inner = QStringLiteral("<NewDataSet>") + rows + QStringLiteral("</NewDataSet>");
    // The ampersand is escaped first, because escaping it after the angle bracket would turn every
    // "&lt;" into "&amp;lt;". Only & and < are escaped, since > is legal in XML text. For example,
    // "<Table>" becomes "&lt;Table>".
    inner.replace(QLatin1Char('&'), QStringLiteral("&amp;")).replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    return (QStringLiteral("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                           "<MobResponse><MobResult>") +
            inner + QStringLiteral("</MobResult></MobResponse></soap:Body></soap:Envelope>"))
        .toUtf8();
}

// One Table row with the unit fixed to UN. The stock flag, service flag and quantity are the
// inputs that decide which search results get a stock line in searchDialog().
QString product(const QString &reference, const QString &description, const QString &price, const QString &stock,
                const QString &service, const QString &quantity)
{
    return QStringLiteral("<Table><Referencia>%1</Referencia><Descricao>%2</Descricao><Preco_Venda>%3</Preco_Venda>"
                          "<Unidade>UN</Unidade><Stock>%4</Stock><Servico>%5</Servico><Existencias>%6</Existencias>"
                          "</Table>")
        .arg(reference, description, price, stock, service, quantity);
}

// Visible items of that name in reading order (top to bottom, left to right).
QList<QQuickItem *> visibleInOrder(QQuickItem *root, const QString &name)
{
    // Hidden items are dropped before sorting because the grids keep slots that are not shown,
    // such as the page buttons of a category that fits on one page. paging() relies on that list
    // being empty.
    QList<QQuickItem *> items;
    for (QQuickItem *item : test::findItems(root, name)) {
        if (item->isVisible()) {
            items.append(item);
        }
    }
    // Sorts by scene position, row first. Two slots at the same y, at x 284 and x 374, come out
    // left then right, so an index into the list matches a grid cell.
    std::sort(items.begin(), items.end(), [](QQuickItem *a, QQuickItem *b) {
        const QPointF pa = a->mapToScene({0, 0});
        const QPointF pb = b->mapToScene({0, 0});
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return items;
}

// Reads the slot's label property, which holds both the category names and the page button
// captions.
QString labelOf(QQuickItem *button)
{
    return button->property("label").toString();
}

} // namespace

// The fields are created once in initTestCase() and kept across test functions, which QtTest runs
// in declaration order. tapsAndBadge() and paging() start from the page, category and slot state
// left by the functions before them. Both grids share m_catalog, so choosing a category in one
// grid changes what the other grid shows.
class TestCatalogScreen : public QObject
{
    Q_OBJECT

    test::PictureServer m_pictures;
    // Parented to the test object, like m_engine and m_catalog. The window has no parent and is
    // deleted in cleanupTestCase().
    ScriptedSoapServer *m_server = nullptr;
    QQmlEngine *m_engine = nullptr;
    QQuickWindow *m_window = nullptr;
    ClassicCatalogState *m_catalog = nullptr;
    QQuickItem *m_categories = nullptr;
    QQuickItem *m_articles = nullptr;

    // A failed QVERIFY here returns only from this helper. The calling test function keeps running
    // after the failure has been recorded.
    void click(QQuickItem *item)
    {
        QVERIFY(item && item->isVisible());
        test::clickCentre(m_window, item);
    }

    // Properties are given at creation so the component's bindings see the catalog and geometry
    // from the start. A component that fails to load, or an object that is not a QQuickItem,
    // yields nullptr, which initTestCase() rejects. setParentItem puts the item into the window's
    // scene so it is drawn and receives clicks.
    QQuickItem *create(const QString &file, const QVariantMap &properties)
    {
        QQmlComponent component(m_engine, QUrl(QStringLiteral("qrc:/Quenda/Workspace/") + file));
        if (!component.isReady()) {
            qWarning("%s", qPrintable(component.errorString()));
            return nullptr;
        }
        QObject *object = component.createWithInitialProperties(properties);
        auto *item = qobject_cast<QQuickItem *>(object);
        if (item) {
            item->setParentItem(m_window->contentItem());
        }
        return item;
    }

    // Queried afresh on each call because paging and category changes alter which slots are
    // visible and what they show.
    QList<QQuickItem *> articleButtons() { return visibleInOrder(m_articles, QStringLiteral("articleSlot")); }

private Q_SLOTS:
    void initTestCase()
    {
        // Installed before anything else so every warning of the run is gathered and checked in
        // cleanupTestCase().
        test::MessageCollector::install();
        // Clears the application settings so that none left by an earlier run change the
        // configuration saved below.
        QSettings().clear();
        PosApplication::loadBundledFonts();
        QQuickStyle::setStyle(QStringLiteral("Material"));
        // Emptying the shared image cache makes the pictures come from this run's picture server.
        // The status check in gridsOnTheCanvas() therefore tests a real load.
        ProductImageCache::shared().clearAll();
        QVERIFY(m_pictures.listen());
        // Four single-colour PNGs are served as /p0.png to /p3.png, and each article picks one by
        // its index modulo 4.
        const QColor colours[] = {QColor("#00897b"), QColor("#e53935"), QColor("#fb8c00"), QColor("#3949ab")};
        for (int i = 0; i < 4; ++i) {
            m_pictures.serve(QStringLiteral("/p%1.png").arg(i), {200, "image/png", test::pngPicture(colours[i]), 0});
        }
        m_server = new ScriptedSoapServer(ScriptedSoapServer::Certificate::Trusted, this);
        QVERIFY(m_server->listen());
        // Trusts the scripted server's test CA so the HTTPS requests to the loopback port are
        // accepted. saveConfiguration then points the application at that port.
        ScriptedSoapServer::trustTestCa();
        ScriptedSoapServer::saveConfiguration(QStringLiteral("127.0.0.1:%1").arg(m_server->port()), true);

        m_engine = new QQmlEngine(this);
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        // A 970 by 600 window holds both grids, since the article grid ends at x 955 and y 585.
        m_window = new QQuickWindow;
        m_window->resize(970, 600);
        m_window->setColor(QColor("#1d252c"));

        GlobalData session;
        session.sessao = QStringLiteral("sessao-ecra");
        session.caminho = QStringLiteral("https://bo.example/");
        session.empresa = QStringLiteral("01");
        m_catalog = new ClassicCatalogState(this);
        m_catalog->setSession(session);
        // Category codes are two-digit and 1-based: i = 0 gives "01" and i = 10 gives "11". With
        // eight categories per page, "?" at index 8 gets code "09" and opens the second page, as
        // paging() expects.
        ClassicLayout layout;
        const QStringList families = {"Bebidas", "Cafetaria", "Entradas", "Carne",    "Peixe",  "Sobremesas",
                                      "Vinhos",  "Menus",     "?",        "Petiscos", "Saladas"};
        for (int i = 0; i < families.size(); ++i) {
            layout.categories.append({QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0')), families.at(i)});
        }
        const QStringList drinks = {"Água 33cl", "Água com gás", "Cola",   "Sumo de laranja natural",
                                    "Ice tea",   "Cerveja",      "Caneca", "Tónica",
                                    "Limonada",  "Sumo de maçã"};
        // 26 articles in category "01". B0 to B9 take the drink names, and the rest fall back to
        // "Bebida N" through value()'s default. Every third one (B0, B3 … B24, nine in all) has a
        // picture. Only B0 to B21 of those land on the first page, which is why gridsOnTheCanvas()
        // counts eight.
        for (int i = 0; i < 26; ++i) {
            ClassicArticle article{QStringLiteral("B%1").arg(i), drinks.value(i, QStringLiteral("Bebida %1").arg(i)),
                                   QStringLiteral("01"), std::nullopt};
            if (i % 3 == 0) {
                article.imageUri = m_pictures.url(QStringLiteral("/p%1.png").arg(i % 4));
            }
            layout.articles.append(article);
        }
        layout.articles[4].reference = QStringLiteral("0"); // shown blank
        // The only article of category "02", so that category fits on one page and shows no page
        // buttons.
        layout.articles.append({QStringLiteral("BICA"), QStringLiteral("Café"), QStringLiteral("02"), std::nullopt});
        m_catalog->setLayout(layout);

        // Wraps the QObject pointer in a QVariant so the QML catalog property receives the state
        // object itself.
        const QVariant catalog = QVariant::fromValue(m_catalog);
        // A 175 by 245 grid gives two columns by five rows of 85 by 45 slots on a 90 by 50 step. A
        // 475 by 495 grid gives five by five slots of 91 by 95 on a 96 by 100 step.
        m_categories = create(QStringLiteral("ClassicCategoryGrid.qml"),
                              {{"catalog", catalog}, {"x", 284}, {"y", 340}, {"width", 175}, {"height", 245}});
        m_articles = create(QStringLiteral("ClassicArticleGrid.qml"),
                            {{"catalog", catalog}, {"x", 480}, {"y", 90}, {"width", 475}, {"height", 495}});
        QVERIFY(m_categories && m_articles);
        m_window->show();
        // Waits until the window is exposed so scene positions are final before the first click or
        // screenshot.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanupTestCase()
    {
        // The window is deleted before the warnings are read, so warnings raised while the QML
        // items are destroyed also fail the run.
        delete m_window;
        const QStringList warnings = test::MessageCollector::warnings();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    void gridsOnTheCanvas()
    {
        // Ten visible slots: the two page buttons on the top row, then eight categories. With two
        // pages, both buttons lead to page 2, which is why both captions name it.
        const QList<QQuickItem *> categories = visibleInOrder(m_categories, QStringLiteral("categorySlot"));
        QCOMPARE(categories.size(), 10);
        QCOMPARE(labelOf(categories.at(0)), QStringLiteral("< Pag 2"));
        QCOMPARE(labelOf(categories.at(1)), QStringLiteral("Pag 2 >"));
        QCOMPARE(labelOf(categories.at(2)), QStringLiteral("Bebidas"));
        QVERIFY(categories.at(2)->property("selected").toBool());
        // Bebidas sits one row (50) below the grid's top because the page buttons take row 0. Slot
        // 9 is row 4, column 1, at 284 + 90 and 340 + 4 × 50.
        QCOMPARE(categories.at(2)->mapToScene({0, 0}), QPointF(284, 340 + 50));
        QCOMPARE(categories.at(9)->mapToScene({0, 0}), QPointF(284 + 90, 340 + 200));
        QCOMPARE(categories.at(9)->size(), QSizeF(85, 45));

        const QList<QQuickItem *> pages = visibleInOrder(m_articles, QStringLiteral("articlePageSlot"));
        QCOMPARE(pages.size(), 2);
        QCOMPARE(labelOf(pages.at(0)), QStringLiteral("< Pag 2"));
        QCOMPARE(labelOf(pages.at(1)), QStringLiteral("Pag 2 >"));
        const QList<QQuickItem *> buttons = articleButtons();
        // 23 is 25 slots minus the two page buttons. B0 to B22 fill them, and the last sits at
        // column 4, row 4.
        QCOMPARE(buttons.size(), 23);
        QCOMPARE(buttons.last()->mapToScene({0, 0}), QPointF(480 + 4 * 96, 90 + 4 * 100));
        QCOMPARE(buttons.last()->size(), QSizeF(91, 95));
        QCOMPARE(buttons.at(0)->property("description").toString(), QStringLiteral("Água 33cl"));
        QVERIFY(!buttons.at(4)->property("tapEnabled").toBool()); // reference "0"

        // Every article with a picture shows it.
        QList<QQuickItem *> pictures = visibleInOrder(m_articles, QStringLiteral("articlePicture"));
        // Status 1 means Ready for a Qt Quick Image. QTRY keeps polling while the pictures load
        // over the loopback connection.
        QCOMPARE(pictures.size(), 8);
        for (QQuickItem *picture : pictures) {
            QTRY_COMPARE(picture->property("status").toInt(), 1);
        }
        QVERIFY(test::saveScreenshot(m_window, QStringLiteral("workspace_catalog_grids")));
    }

    void tapsAndBadge()
    {
        // The signal is declared in QML, so it is named by its SIGNAL string.
        QSignalSpy tapped(m_articles, SIGNAL(articleTapped(QVariant)));
        // Slot 2 on the first page holds B2, "Cola".
        QQuickItem *cola = articleButtons().at(2);
        QQuickItem *badge = test::findItem(cola, QStringLiteral("tapBadge"));
        QVERIFY(badge && !badge->isVisible());
        QElapsedTimer sinceLastTap;
        // The timer restarts at each tap, so after the loop it measures the time since the last
        // one.
        for (int i = 0; i < 3; ++i) {
            if (i > 0) {
                QTest::qWait(100); // taps 100 ms apart: a count timed from the first tap would go too soon
            }
            click(cola);
            sinceLastTap.start();
        }
        QCOMPARE(tapped.count(), 3);
        // The map sent with a tap carries the article's reference and description.
        const QVariantMap article = tapped.constFirst().constFirst().toMap();
        QCOMPARE(article.value(QStringLiteral("reference")).toString(), QStringLiteral("B2"));
        QCOMPARE(article.value(QStringLiteral("description")).toString(), QStringLiteral("Cola"));
        QVERIFY(badge->isVisible());
        QCOMPARE(test::findItem(cola, QStringLiteral("tapBadgeText"))->property("text").toString(),
                 QStringLiteral("+3"));
        // Waits for the badge's scale to settle at full size before the screenshot is taken.
        QTRY_COMPARE(badge->scale(), 1.0);
        QVERIFY(test::saveScreenshot(m_window, QStringLiteral("workspace_catalog_tapped")));
        // The count goes 650 ms after the last tap, not before.
        QTRY_VERIFY_WITH_TIMEOUT(!badge->isVisible(), 3000);
        // A bound of 600 leaves 50 ms of slack under the 650 ms delay for timer jitter.
        QVERIFY2(sinceLastTap.elapsed() >= 600, qPrintable(QString::number(sinceLastTap.elapsed())));

        // Slot 4 is B4, whose reference "0" disables taps, so the spy's count stays at 3.
        click(articleButtons().at(4)); // a blank button
        QCOMPARE(tapped.count(), 3);
    }

    void paging()
    {
        // A button that shows another article drops its count at once.
        QQuickItem *cola = articleButtons().at(2);
        // The badge from tapsAndBadge() has already gone, so this tap shows it again.
        click(cola);
        QQuickItem *badge = test::findItem(cola, QStringLiteral("tapBadge"));
        QVERIFY(badge->isVisible());
        QList<QQuickItem *> pages = visibleInOrder(m_articles, QStringLiteral("articlePageSlot"));
        // pages.at(1) is the forward button. On page 1 the same slot item shows B25, so the badge
        // checked next belongs to that same item.
        click(pages.at(1));
        QCOMPARE(m_catalog->articlePage(), 1);
        QCOMPARE(cola->property("description").toString(), QStringLiteral("Bebida 25"));
        QVERIFY(!badge->isVisible());
        QList<QQuickItem *> buttons = articleButtons();
        QCOMPARE(buttons.at(0)->property("description").toString(), QStringLiteral("Bebida 23"));
        QCOMPARE(buttons.at(2)->property("description").toString(), QStringLiteral("Bebida 25"));
        // The second page holds only B23 to B25, so slot 3 is empty and cannot be tapped.
        QVERIFY(!buttons.at(3)->property("tapEnabled").toBool());
        click(pages.at(1)); // wraps to the first page
        QCOMPARE(m_catalog->articlePage(), 0);

        QList<QQuickItem *> categories = visibleInOrder(m_categories, QStringLiteral("categorySlot"));
        // Index 3 because slots 0 and 1 are the page buttons and slot 2 is Bebidas.
        click(categories.at(3)); // Cafetaria
        QCOMPARE(m_catalog->selectedCategory(), QStringLiteral("02"));
        // Category "02" holds one article, so the article grid hides its page buttons.
        QVERIFY(visibleInOrder(m_articles, QStringLiteral("articlePageSlot")).isEmpty());
        QCOMPARE(articleButtons().at(0)->property("description").toString(), QStringLiteral("Café"));
        QVERIFY(!articleButtons().at(1)->property("tapEnabled").toBool());

        // Index 1 is the forward page button of the category grid.
        click(categories.at(1)); // next page: its first category is chosen
        QCOMPARE(m_catalog->categoryPage(), 1);
        QCOMPARE(m_catalog->selectedCategory(), QStringLiteral("09"));
        // Re-read because the slots now show the second page's categories.
        categories = visibleInOrder(m_categories, QStringLiteral("categorySlot"));
        QCOMPARE(labelOf(categories.at(2)), QStringLiteral("?"));
        QVERIFY(!categories.at(2)->property("active").toBool());
        QVERIFY(test::saveScreenshot(m_window, QStringLiteral("workspace_catalog_second_page")));
        // Going back also selects the page's first category, "01", the selection the grids started
        // with.
        click(categories.at(0));
        QCOMPARE(m_catalog->selectedCategory(), QStringLiteral("01"));
    }

    void searchDialog()
    {
        // Two replies are queued for the same action and used in order. The first answers the
        // typed "cafe", and the second, an empty dataset, answers the scanned code. Among the
        // rows, only DESCAF is a service and GALAO has stock "0".
        m_server->script(QStringLiteral("POS.ReadProduct"),
                         Reply::ok(products(product("CAFE", "Café_expresso", "0.80", "S", "", "1234,5") +
                                            product("DESCAF", "Descafeinado", "0.90", "1", "sim", "3") +
                                            product("GALAO", "Galão", "1.40", "0", "", "12"))));
        m_server->script(QStringLiteral("POS.ReadProduct"), Reply::ok(products(QString())));
        // Only the session token is set. The dialog's request is checked for the query and the
        // entity code.
        GlobalData session;
        session.sessao = QStringLiteral("sessao-ecra");
        QQmlComponent component(m_engine, QUrl(QStringLiteral("qrc:/Quenda/Workspace/ClassicArticleSearchDialog.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // The unique_ptr owns the popup and deletes it when the function returns.
        std::unique_ptr<QObject> popup(
            component.createWithInitialProperties({{"parent", QVariant::fromValue(m_window->contentItem())},
                                                   {"session", QVariant::fromValue(session)},
                                                   {"entityCode", QStringLiteral("12")},
                                                   {"scanAvailable", true}}));
        QVERIFY(popup);
        QSignalSpy chosen(popup.get(), SIGNAL(productChosen(QVariant)));
        QSignalSpy rejected(popup.get(), SIGNAL(rejected()));
        QSignalSpy scan(popup.get(), SIGNAL(scanRequested()));
        QMetaObject::invokeMethod(popup.get(), "open");
        // opened becomes true only after the open transition, so it is polled.
        QTRY_VERIFY(popup->property("opened").toBool());
        QQuickItem *root = m_window->contentItem();
        QQuickItem *field = test::findItem(root, QStringLiteral("searchField"));
        QVERIFY(field);
        // Keys are sent to the window, so the search field must hold active focus for them to
        // reach it.
        QTRY_VERIFY(field->hasActiveFocus());

        QTest::keyClick(m_window, Qt::Key_Return); // nothing typed
        QQuickItem *message = test::findItem(root, QStringLiteral("searchMessage"));
        QTRY_VERIFY(message->isVisible());
        // A blank search shows the message without sending any request.
        QVERIFY(m_server->requests().isEmpty());

        for (const char key : {'c', 'a', 'f', 'e'}) {
            QTest::keyClick(m_window, key);
        }
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE(visibleInOrder(root, QStringLiteral("searchResult")).size(), 3);
        QVERIFY(!message->isVisible());
        // Entity 12 comes from the dialog's entityCode property.
        QVERIFY(m_server->requests().constLast().body.contains("<Query>cafe</Query><Entity>12</Entity>"));
        QList<QQuickItem *> stockLines = visibleInOrder(root, QStringLiteral("stockLine"));
        QCOMPARE(stockLines.size(), 1); // only the stocked article that is not a service
        // The stock line ends with the row's unit, UN as set by product().
        QVERIFY(stockLines.constFirst()->property("text").toString().endsWith(QStringLiteral(" UN")));
        QVERIFY(test::saveScreenshot(m_window, QStringLiteral("workspace_article_search")));

        // The dialog only asks for a scan. The test plays the scanner by calling searchCode
        // itself.
        click(test::findItem(root, QStringLiteral("scanButton")));
        QCOMPARE(scan.count(), 1);
        QMetaObject::invokeMethod(popup.get(), "searchCode", Q_ARG(QVariant, QStringLiteral(" 5601234 ")));
        // The code is trimmed before it is put into the field and searched.
        QCOMPARE(field->property("text").toString(), QStringLiteral("5601234"));
        QTRY_VERIFY(message->isVisible()); // nothing found
        QVERIFY(visibleInOrder(root, QStringLiteral("searchResult")).isEmpty());
        QVERIFY(test::saveScreenshot(m_window, QStringLiteral("workspace_article_search_none")));

        // Drops any unused script so the next search gets the GALAO reply.
        m_server->clearScripts();
        m_server->script(QStringLiteral("POS.ReadProduct"),
                         Reply::ok(products(product("GALAO", "Galão", "1.40", "0", "", "12"))));
        QMetaObject::invokeMethod(popup.get(), "searchCode", Q_ARG(QVariant, QStringLiteral("galao")));
        QTRY_COMPARE(visibleInOrder(root, QStringLiteral("searchResult")).size(), 1);
        // Choosing a result emits productChosen with the row's fields under their server names. It
        // closes the popup without emitting rejected.
        click(visibleInOrder(root, QStringLiteral("searchResult")).constFirst());
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.constFirst().constFirst().toMap().value(QStringLiteral("referencia")).toString(),
                 QStringLiteral("GALAO"));
        QTRY_VERIFY(!popup->property("visible").toBool());
        QVERIFY(rejected.isEmpty());

        // Reopened on the same object. Cancel then emits rejected and no further productChosen.
        QMetaObject::invokeMethod(popup.get(), "open");
        QTRY_VERIFY(popup->property("opened").toBool());
        click(test::findItem(root, QStringLiteral("searchCancel")));
        QTRY_COMPARE(rejected.count(), 1);
        QCOMPARE(chosen.count(), 1);
    }
};

// Creates the application object and runs the private slots in declaration order. The moc include
// is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestCatalogScreen)
#include "tst_catalog_screen.moc"
