// The article catalogue end to end against the reference back office: the demo layout read (once
// escaped with the catalogue failing, once plainly) and checked against the seed it was made from,
// its pictures fetched from the back office's own address, the catalogue state behind the grids,
// and product searches.
#include "backoffice_process.h"
#include "locale/pos_text.h"
#include "media/file_image_store.h"
#include "media/product_image_cache.h"
#include "platform/secure_storage.h"
#include "sign_in_probe.h"
#include "soap/pos_error.h"
#include "workspace/classic_article_search_state.h"
#include "workspace/classic_catalog_state.h"
#include "workspace/classic_layout_repository.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace pos;

namespace {

// The layout the demo seed describes for a company: families by position, their active articles
// by position then reference, pictures as the server publishes them under caminho.
ClassicLayout seededLayout(const QString &company, const QString &caminho)
{
    // The seed is read from the source tree, not from the running back office, so the expected
    // layout does not depend on what the server returns; qFatal stops the whole run if the file
    // cannot be opened.
    QFile file(QStringLiteral(QUENDA_SOURCE_DIR "/backoffice/seed/demo.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("cannot read the demo seed");
    }
    QJsonObject seeded;
    // Each company is scanned and the last one whose code matches wins; with no match `seeded`
    // stays empty, the layout comes back with no categories, and demoLayout's count of 8 fails.
    for (const QJsonValue &value : QJsonDocument::fromJson(file.readAll()).object().value(u"companies").toArray()) {
        if (value.toObject().value(u"code").toString() == company) {
            seeded = value.toObject();
        }
    }
    QJsonArray families = seeded.value(u"families").toArray();
    QList<QJsonObject> ordered;
    for (const QJsonValue &family : families) {
        ordered.append(family.toObject());
    }
    // stable_sort keeps the seed's own order for families that share a position, and a missing
    // position reads as 0 and sorts first.
    std::stable_sort(ordered.begin(), ordered.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value(u"position").toInt() < b.value(u"position").toInt();
    });
    ClassicLayout layout;
    for (const QJsonObject &family : ordered) {
        const QString code = family.value(u"code").toString();
        layout.categories.append({code, family.value(u"description").toString()});
        QList<QJsonObject> articles;
        // The full article list is scanned again for every family, so each article lands under the
        // family its "family" field names; articles naming no seeded family are dropped.
        for (const QJsonValue &value : seeded.value(u"articles").toArray()) {
            if (value.toObject().value(u"family").toString() == code) {
                articles.append(value.toObject());
            }
        }
        std::stable_sort(articles.begin(), articles.end(), [](const QJsonObject &a, const QJsonObject &b) {
            const int pa = a.value(u"position").toInt();
            const int pb = b.value(u"position").toInt();
            // Ties on position fall back to the reference, so two articles at position 3 with
            // references "AGUA" and "CAFE" come out AGUA first.
            return pa != pb ? pa < pb : a.value(u"reference").toString() < b.value(u"reference").toString();
        });
        for (const QJsonObject &article : articles) {
            const QString reference = article.value(u"reference").toString();
            const QString picture = article.value(u"picture").toString();
            std::optional<QUrl> image;
            if (picture == u"own" || picture == u"absolute") {
                image = QUrl(caminho + QStringLiteral("images/") + reference.toLower() + QStringLiteral(".png"));
            } else if (picture == u"missing") {
                image =
                    QUrl(caminho + QStringLiteral("images/") + reference.toLower() + QStringLiteral("-em-falta.png"));
            }
            layout.articles.append({reference, article.value(u"description").toString(), code, image});
        }
    }
    return layout;
}

// Turns a PosError thrown by the cache into its message and gives an empty string when the load
// succeeds; other exception types are not caught. The key and address are taken by value so they
// live in the coroutine frame across the await, while the cache must outlive the task.
QCoro::Task<QString> loadFailure(ProductImageCache &cache, QString serverKey, QString address)
{
    QString failure;
    try {
        co_await cache.load(serverKey, address);
    } catch (const PosError &error) {
        failure = error.message();
    }
    co_return failure;
}

} // namespace

class TestE2eCatalog : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackofficeProcess> m_backoffice;
    // One signed-in session, filled by initTestCase and shared by every test below.
    GlobalData m_session;

private Q_SLOTS:
    void initTestCase()
    {
        // Settings are cleared and secrets kept in memory, so nothing left by an earlier run can
        // affect sign-in.
        QSettings().clear();
        SecureStorage::setInstance(std::make_shared<MemorySecureStorage>());
        // The first layout read comes back escaped and its catalogue read fails.
        m_backoffice = std::make_unique<BackofficeProcess>(
            QStringList{QStringLiteral("--fault"), QStringLiteral("POS.XML=escaped*1"), QStringLiteral("--fault"),
                        QStringLiteral("POS.Catalog=http500*1")});
        QVERIFY2(m_backoffice->start(), qPrintable(m_backoffice->output()));
        m_backoffice->configureClient();
        const test::SignInOutcome outcome = test::signIn(QStringLiteral("caixa"), QStringLiteral("caixa-demo"));
        QVERIFY2(outcome.message.isEmpty(), qPrintable(outcome.message));
        m_session = outcome.session;
        // The tests below build picture URLs and cache keys from caminho, so it must be an https
        // address.
        QVERIFY(m_session.caminho.startsWith(QStringLiteral("https://")));
    }

    void demoLayout()
    {
        // QTest runs the slots in declaration order, so this is the first layout read and the one
        // that receives the single escaped answer and catalogue failure set up in initTestCase.
        const ClassicLayout expected = seededLayout(m_session.empresa, m_session.caminho);
        QCOMPARE(expected.categories.size(), 8);

        // Matching the seed here shows the escaped answer is decoded and the failing catalogue
        // read does not change the layout.
        const ClassicLayout escaped = QCoro::waitFor(ClassicLayoutRepository::readLayout(m_session));
        QCOMPARE(escaped.categories, expected.categories);
        QCOMPARE(escaped.articles, expected.articles);

        // The second read gets the plain answer; the repository's cached layout and its
        // per-category list for "02" must both match the seed.
        ClassicLayoutRepository repository(m_session);
        QCoro::waitFor(repository.loadLayout());
        QCOMPARE(repository.layout(), expected);
        QCOMPARE(repository.articles(QStringLiteral("02")), expected.articlesOf(QStringLiteral("02")));
    }

    void picturesComeFromTheBackOffice()
    {
        const ClassicLayout layout = QCoro::waitFor(ClassicLayoutRepository::readLayout(m_session));
        // A reference that is not in the layout yields a default article whose empty image URI
        // fails the check below, with the reference as the message.
        const auto find = [&](const char *reference) {
            for (const ClassicArticle &article : layout.articles) {
                if (article.reference == QLatin1String(reference)) {
                    return article;
                }
            }
            return ClassicArticle{};
        };
        QTemporaryDir store;
        // The cache writes into the temporary directory, which is removed when the test ends.
        ProductImageCache cache{FileImageStore(store.path())};
        // The key joins caminho and company with "|", so pictures of different servers or
        // companies do not share entries.
        const QString serverKey = m_session.caminho + QLatin1Char('|') + m_session.empresa;
        for (const char *reference : {"CAFE", "AGUA"}) {
            const ClassicArticle article = find(reference);
            QVERIFY2(!article.imageUri.text().isEmpty(), reference);
            const QByteArray bytes = QCoro::waitFor(cache.load(serverKey, article.imageUri.text()));
            QVERIFY2(!QImage::fromData(bytes).isNull(), reference);
        }
        const ClassicArticle missing = find("CATAPL");
        // CATAPL has an address, from its "missing" picture, but loading it must fail with the
        // cache's invalid-answer text rather than yield bytes.
        QVERIFY(missing.imageUri.address());
        QCOMPARE(QCoro::waitFor(loadFailure(cache, serverKey, missing.imageUri.text())),
                 ProductImageCache::invalidAnswerText());
        // COUVRT has no picture at all, so it has no address.
        QVERIFY(!find("COUVRT").imageUri.address());
    }

    void catalogueState()
    {
        ClassicCatalogState state;
        state.setSession(m_session);
        // load() runs asynchronously; QTRY_COMPARE polls the status for up to 20 seconds.
        state.load();
        QTRY_COMPARE_WITH_TIMEOUT(state.status(), ClassicCatalogState::Ready, 20000);
        QCOMPARE(state.selectedCategory(), QStringLiteral("01"));
        QCOMPARE(state.articleCount(), 10);
        QCOMPARE(state.articleSlots()->slotAt(0).article.reference, state.articles().constFirst().reference);
        // The first category holds ten articles, so slot 10, the eleventh, is an empty cell.
        QCOMPARE(state.articleSlots()->slotAt(10).kind, ClassicGridSlot::Empty);
        // Category slot 7 is the eighth and last of the seeded categories.
        QCOMPARE(state.categorySlots()->slotAt(7).label, QStringLiteral("Menus"));
    }

    void productSearch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reference");
        // stockLine says whether the found product carries a stock quantity; the service row has
        // none.
        QTest::addColumn<bool>("stockLine");
        QTest::newRow("reference") << "AGUA"
                                   << "AGUA" << true;
        QTest::newRow("words of the description") << "galão"
                                                  << "GALAO" << true;
        QTest::newRow("service") << "couvert"
                                 << "COUVRT" << false;
    }
    void productSearch()
    {
        QFETCH(QString, text);
        QFETCH(QString, reference);
        QFETCH(bool, stockLine);
        ClassicArticleSearchState state;
        state.setSession(m_session);
        state.setText(text);
        QCoro::waitFor(state.searchTask());
        QVERIFY2(state.message().isEmpty(), qPrintable(state.message()));
        const auto found = std::find_if(state.products().cbegin(), state.products().cend(),
                                        [&](const ProdutoPos &p) { return p.referencia == reference; });
        QVERIFY2(found != state.products().cend(), qPrintable(text));
        QVERIFY(!found->descricao.isEmpty());
        // The sale price text must use a dot as its decimal separator.
        QVERIFY(found->precoVenda.contains(QLatin1Char('.')));
        QCOMPARE(found->stockQuantity().has_value(), stockLine);
    }

    void nothingFound()
    {
        ClassicArticleSearchState state;
        state.setSession(m_session);
        state.setText(QStringLiteral("zzz sem resultado"));
        QCoro::waitFor(state.searchTask());
        QVERIFY(state.products().isEmpty());
        // An empty result is not an error; it is reported through the current language's
        // noProductsFound text.
        QCOMPARE(state.message(), PosText::current().ui(QStringLiteral("noProductsFound")));
    }
};

QTEST_MAIN(TestE2eCatalog)
#include "tst_e2e_catalog.moc"
