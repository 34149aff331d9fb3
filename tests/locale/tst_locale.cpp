/*
 * Checks the locale layer. PosLocaleCatalog turns loose codes and device locales into catalogue
 * entries and derived codes. PosText looks up login, ui and config texts through fallback chains,
 * PosTranslationAssets overrides those tables from files on disk, and PosLocaleController switches
 * the active language and signals the change. The fixture tables under tests/locale/data/texts are
 * set by init() before each test. The shipped-table tests point PosText at the :/texts resource
 * and set the fixture root back at their end. The table root, the loaded assets and the controller
 * are process-wide, so the order in which a test sets and restores them matters.
 */
#include "locale/pos_locale_catalog.h"
#include "locale/pos_locale_controller.h"
#include "locale/pos_text.h"
#include "locale/pos_translation_assets.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace pos;

// Lets PosLocale be used as a QTest data column.
Q_DECLARE_METATYPE(pos::PosLocale)

class TestLocale : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // init runs before every test, so each starts from the fixture tables with no loaded
    // translation assets, whatever the previous test left.
    void init()
    {
        PosText::setTableRoot(QStringLiteral(QUENDA_SOURCE_DIR "/tests/locale/data/texts"));
        PosTranslationAssets::clear();
    }

    void resolveCode_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // Codes may use _ or - and any case, and come back in the catalogue's form: pt_br gives
        // pt-BR, and " ES_LATAM " is trimmed first.
        QTest::newRow("underscore region") << "pt_br" << "pt-BR";
        QTest::newRow("latin american alias") << "es-la" << "es-419";
        QTest::newRow("latam alias") << " ES_LATAM " << "es-419";
        QTest::newRow("uk alias") << "en-uk" << "en-GB";
        QTest::newRow("bare upper case") << "PT" << "pt";
        // When a bare entry's speech code and another entry's exact code both match, the exact
        // code wins: pt-pt gives pt-PT.
        QTest::newRow("speech code of bare entry wins by exact code") << "pt-pt" << "pt-PT";
        // es_MX finds es-419 through that entry's locale key.
        QTest::newRow("locale key of es-419") << "es_MX" << "es-419";
        QTest::newRow("austrian alias") << "de-au" << "de-AT";
        QTest::newRow("irish alias") << "ei-ie" << "ga-IE";
        // A script subtag keeps its title case (zh_hant gives zh-Hant), and zh-cn resolves through
        // a speech code to zh-Hans.
        QTest::newRow("script") << "zh_hant" << "zh-Hant";
        QTest::newRow("speech code") << "zh-cn" << "zh-Hans";
        // Unknown or blank input gives no entry.
        QTest::newRow("unknown") << "xx" << "";
        QTest::newRow("blank") << "  " << "";
    }
    void resolveCode()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        const auto resolved = PosLocaleCatalog::tryResolve(input);
        QCOMPARE(resolved ? resolved->code : QString(), expected);
        // normalizeConfiguredCode falls back to pt-PT where tryResolve finds nothing, so an empty
        // expected value stands for pt-PT in the second check.
        QCOMPARE(PosLocaleCatalog::normalizeConfiguredCode(input), expected.isEmpty() ? "pt-PT" : expected);
    }

    void catalogue()
    {
        const auto &options = PosLocaleCatalog::options();
        QStringList codes;
        for (const auto &option : options) {
            // Catalogue codes must be unique; a repeat is reported by its code.
            QVERIFY2(!codes.contains(option.code), qPrintable(option.code));
            codes.append(option.code);
        }
        for (const char *needed : {"fr", "fr-FR", "fr-BE", "fr-CH", "gl", "gl-ES", "de", "de-DE", "de-AT", "de-CH",
                                   "ga", "ga-IE", "it", "it-IT", "it-CH", "pt", "pt-PT", "pt-BR", "es", "es-ES",
                                   "es-419"}) {
            QVERIFY2(codes.contains(QLatin1String(needed)), needed);
        }
        // The catalogue keeps its own order, starting az, sq, ar, and ar at index 2 is marked
        // right-to-left.
        QCOMPARE(codes.mid(0, 5), QStringList({"az", "sq", "ar", "hy", "eu"}));
        QVERIFY(options.at(2).rtl);
        // ptPt's locale key uses an underscore, pt_PT, unlike its code pt-PT.
        QCOMPARE(PosLocaleCatalog::ptPt().localeKey(), QStringLiteral("pt_PT"));

        QStringList visible;
        for (const auto &option : PosLocaleCatalog::visibleOptions()) {
            visible.append(option.code);
        }
        // The visible list hides bare pt and es but keeps pt-PT; normalizeVisibleConfiguredCode
        // moves a bare or aliased code to a visible entry, e.g. PT to pt-PT and gl to gl-ES.
        QVERIFY(!visible.contains("pt") && !visible.contains("es") && visible.contains("pt-PT"));
        QCOMPARE(PosLocaleCatalog::normalizeVisibleConfiguredCode("PT"), QStringLiteral("pt-PT"));
        QCOMPARE(PosLocaleCatalog::normalizeVisibleConfiguredCode("gl"), QStringLiteral("gl-ES"));
        QCOMPARE(PosLocaleCatalog::normalizeVisibleConfiguredCode("es-la"), QStringLiteral("es-419"));
    }

    void resolveLocale_data()
    {
        QTest::addColumn<PosLocale>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("galician") << PosLocale{"gl", {}, "ES"} << "gl-ES";
        QTest::newRow("austrian") << PosLocale{"de", {}, "AT"} << "de-AT";
        // An unknown language falls back to pt-PT.
        QTest::newRow("unknown") << PosLocale{"xx", {}, "YY"} << "pt-PT";
        // A known language with an unlisted region gives the bare language: fr with LU gives fr.
        QTest::newRow("unknown region of known language") << PosLocale{"fr", {}, "LU"} << "fr";
        // The script is tried before the region: zh with Hant and HK gives zh-Hant.
        QTest::newRow("script first") << PosLocale{"zh", "Hant", "HK"} << "zh-Hant";
        // Deprecated subtags are mapped first: iw becomes he and DD becomes DE.
        QTest::newRow("deprecated language") << PosLocale{"iw", {}, "IL"} << "he";
        QTest::newRow("deprecated region") << PosLocale{"de", {}, "DD"} << "de-DE";
        QTest::newRow("brazil") << PosLocale{"pt", {}, "BR"} << "pt-BR";
        QTest::newRow("mexico") << PosLocale{"es", {}, "MX"} << "es-419";
    }
    void resolveLocale()
    {
        QFETCH(PosLocale, locale);
        QFETCH(QString, expected);
        QCOMPARE(PosLocaleCatalog::resolveLocale(locale).code, expected);
    }

    void codes_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("translation");
        QTest::addColumn<QString>("privacy");
        QTest::addColumn<QString>("lookup");
        // The three derived codes can differ from each other and from the resolved code: gl-ES
        // gives translation gl, privacy es-ga and lookup ES.
        QTest::newRow("zh hant") << "zh_hant" << "zh-Hant" << "zh-hant" << "GB";
        QTest::newRow("french belgium") << "fr-BE" << "fr" << "fr-be" << "FR";
        QTest::newRow("brazil") << "pt-BR" << "pt-BR" << "pt-br" << "BR";
        QTest::newRow("latam") << "es_la" << "es-419" << "es-419" << "ES";
        QTest::newRow("galician") << "gl-ES" << "gl" << "es-ga" << "ES";
        QTest::newRow("english") << "en" << "en" << "en-uk" << "GB";
        QTest::newRow("german") << "de-AT" << "de" << "de-au" << "DE";
        QTest::newRow("portugal") << "pt" << "pt" << "pt-pt" << "PT";
        // Unknown input follows the pt-PT fallback in all three codes.
        QTest::newRow("unknown") << "xx" << "pt" << "pt-pt" << "PT";
    }
    void codes()
    {
        QFETCH(QString, input);
        QFETCH(QString, translation);
        QFETCH(QString, privacy);
        QFETCH(QString, lookup);
        QCOMPARE(PosLocaleCatalog::translationCode(input), translation);
        QCOMPARE(PosLocaleCatalog::resolve(input).privacyCode, privacy);
        QCOMPARE(PosLocaleCatalog::normalizeLookupLanguageCode(input), lookup);
    }

    void lookupLanguageCompactForms_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // Compact and spaced forms such as pt_br, es-ga and ca ES are read too.
        QTest::newRow("PTBR") << "pt_br" << "BR";
        QTest::newRow("ES-GA") << "es-ga" << "ES";
        QTest::newRow("CA ES") << "ca ES" << "ES";
        QTest::newRow("italian") << "it-CH" << "IT";
        // Empty input gives PT.
        QTest::newRow("blank") << "" << "PT";
    }
    void lookupLanguageCompactForms()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(PosLocaleCatalog::normalizeLookupLanguageCode(input), expected);
    }

    // Fallback chains over the fixture tables.
    void textFallbacks_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        // Login texts try the regional table, then Portuguese, and never English: pt-BR lacks
        // signIn so it gets Entrar from Portugal, and fr also gets Entrar, not Sign in.
        QTest::newRow("brazil login override") << "pt-BR" << "login" << "badLogin" << "Usuário ou senha inválidos.";
        QTest::newRow("brazil login missing → Portugal") << "pt-BR" << "login" << "signIn" << "Entrar";
        QTest::newRow("login skips english") << "fr" << "login" << "signIn" << "Entrar";
        QTest::newRow("english login") << "en-US" << "login" << "signIn" << "Sign in";
        QTest::newRow("german ui") << "de-DE" << "ui" << "back" << "Zurück";
        // For ui, a language with a table built from Portuguese gets Juntar mesas, a language with
        // no table gets the English text, and a key English lacks still reaches Portuguese.
        QTest::newRow("german table starts from Portuguese") << "de" << "ui" << "joinTables" << "Juntar mesas";
        QTest::newRow("no table → english") << "fr" << "ui" << "joinTables" << "Join tables";
        QTest::newRow("only in pt → Portuguese") << "fr" << "ui" << "openedAt" << "Aberta às {time}";
        // An unknown key returns the key itself, in ui and in login alike.
        QTest::newRow("unknown key") << "pt-PT" << "ui" << "noSuchKey" << "noSuchKey";
        QTest::newRow("unknown login key") << "pt-PT" << "login" << "noSuchKey" << "noSuchKey";
    }
    void textFallbacks()
    {
        QFETCH(QString, code);
        QFETCH(QString, group);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const PosText text = PosText::fromCode(code);
        // Login rows go through value(), ui rows through ui() and any other group through
        // config().
        const QString actual = group == "login" ? text.value(key) : group == "ui" ? text.ui(key) : text.config(key);
        QCOMPARE(actual, expected);
    }

    void parameters()
    {
        const PosText text = PosText::fromCode("pt-PT");
        // Named {placeholders} are filled from the map; a null QVariant fills as empty, so the
        // text ends after the colon and space.
        QCOMPARE(text.config("savedApis", {{"count", 3}}), QStringLiteral("APIs gravadas: 3"));
        QCOMPARE(text.config("characters", {{"current", 4}, {"max", 15}}), QStringLiteral("4/15 caracteres"));
        QCOMPARE(text.ui("addTicketPaymentFailed", {{"payment", "MB"}, {"response", QVariant()}}),
                 QStringLiteral("Falha no pagamento MB: "));
    }

    void translationAssetsComeFirst()
    {
        // QTemporaryDir removes the folder and its files when the test ends.
        QTemporaryDir dir;
        QFile translations(dir.filePath("pos_translations.json"));
        QVERIFY(translations.open(QIODevice::WriteOnly));
        // The fr entry also holds a number and a null: the number must read back as "3" and the
        // null as an empty string.
        translations.write(R"({"pt-BR":{"login":{"signIn":"Acessar"}},"fr":{"ui":{"back":"Retour","n":3,"z":null}}})");
        translations.close();
        QFile names(dir.filePath("pos_language_names.json"));
        QVERIFY(names.open(QIODevice::WriteOnly));
        names.write(R"j({"en":{"gl-ES":"Galician (Spain)"}})j");
        names.close();
        // load must report success for this folder before the overrides are checked.
        QVERIFY(PosTranslationAssets::load(dir.path()));

        // Loaded assets win over the fixture tables: pt-BR signIn becomes Acessar, and fr-CH
        // reaches the fr entry.
        QCOMPARE(PosText::fromCode("pt-BR").value("signIn"), QStringLiteral("Acessar"));
        QCOMPARE(PosText::fromCode("fr-CH").ui("back"), QStringLiteral("Retour"));
        QCOMPARE(PosText::fromCode("fr").ui("n"), QStringLiteral("3"));
        QCOMPARE(PosText::fromCode("fr").ui("z"), QString());
        // language names: interface language, else English
        QCOMPARE(PosText::fromCode("de").localeLabel("gl_es"), QStringLiteral("Galician (Spain)"));

        // Loading a missing folder returns false and drops the earlier assets, so pt-BR signIn is
        // back to the fixture's Entrar.
        QVERIFY(!PosTranslationAssets::load(QStringLiteral("/nonexistent")));
        QCOMPARE(PosText::fromCode("pt-BR").value("signIn"), QStringLiteral("Entrar"));
    }

    void localeLabels()
    {
        // localeLabel names a language in the interface language's own words.
        QCOMPARE(PosText::fromCode("pt-PT").localeLabel("gl-ES"), QStringLiteral("Galego (Espanha)"));
        QCOMPARE(PosText::fromCode("es-ES").localeLabel("gl-ES"), QStringLiteral("Gallego (España)"));
        // a blank regional label falls through to the language table, then to the native name
        QCOMPARE(PosText::fromCode("es-419").localeLabel("gl-ES"), QStringLiteral("Gallego (España)"));
        // es-ES also names pt-PT in Spanish, with the region in parentheses.
        QCOMPARE(PosText::fromCode("es-ES").localeLabel("pt-PT"), QStringLiteral("Português (Portugal)"));
    }

    // The shipped tables: Portuguese (Portugal) complete and non-blank; every other table translates
    // only keys Portuguese has and keeps their placeholders.
    void shippedTables()
    {
        // Switches to the built-in resource tables for this test only; if a check fails the
        // restore at the end is skipped, and init() resets the root for the next test.
        PosText::setTableRoot(QStringLiteral(":/texts"));
        // Only letters inside braces count as a placeholder, so {time} matches; the static object
        // is built once for all calls.
        static const QRegularExpression placeholder(QStringLiteral("\\{[A-Za-z]+\\}"));
        auto placeholders = [](const QString &text) {
            QStringList found;
            auto it = placeholder.globalMatch(text);
            while (it.hasNext()) {
                found.append(it.next().captured());
            }
            // Sorting lets a translation put placeholders in another order, while the set, repeats
            // included, must still match Portuguese.
            found.sort();
            return found;
        };
        for (const QString &group : {QStringLiteral("login"), QStringLiteral("ui"), QStringLiteral("config")}) {
            const auto *portugal = PosText::builtInTable(group, QStringLiteral("pt_PT"));
            QVERIFY2(portugal, qPrintable(group));
            // The pt_PT table of each group must exist, hold more than 50 keys and have no blank
            // text.
            QVERIFY(portugal->size() > 50);
            for (auto it = portugal->constBegin(); it != portugal->constEnd(); ++it) {
                QVERIFY2(!it.value().trimmed().isEmpty(), qPrintable(group + "/" + it.key()));
            }
            // Every JSON file in the group's resource folder, pt_PT itself included, may hold only
            // Portuguese keys, each with the same placeholders.
            QDirIterator files(QStringLiteral(":/texts/") + group, {QStringLiteral("*.json")});
            while (files.hasNext()) {
                const QString name = QFileInfo(files.next()).completeBaseName();
                const auto *table = PosText::builtInTable(group, name);
                QVERIFY(table);
                for (auto it = table->constBegin(); it != table->constEnd(); ++it) {
                    const QString where = group + "/" + name + "/" + it.key();
                    QVERIFY2(portugal->contains(it.key()), qPrintable(where + " is not a Portuguese key"));
                    QVERIFY2(placeholders(it.value()) == placeholders(portugal->value(it.key())), qPrintable(where));
                }
            }
        }
        const PosText portugal = PosText::fromCode(QStringLiteral("pt-PT"));
        QCOMPARE(portugal.config("savedApis", {{"count", 3}}), QStringLiteral("APIs gravadas: 3"));
        QCOMPARE(portugal.config("characters", {{"current", 4}, {"max", 15}}), QStringLiteral("4/15 caracteres"));
        QCOMPARE(portugal.ui("joinTables"), QStringLiteral("Juntar mesas"));
        QCOMPARE(portugal.localeLabel(QStringLiteral("es-419")), QStringLiteral("Castelhano (América Latina)"));
        // A Brazilian login text falls back to Portugal's where Brazil keeps it.
        const PosText brazil = PosText::fromCode(QStringLiteral("pt_BR"));
        // Brazil shares Portugal's signIn text but keeps its own username text.
        QCOMPARE(brazil.signIn(), portugal.signIn());
        QVERIFY(brazil.username() != portugal.username());
        PosText::setTableRoot(QStringLiteral(QUENDA_SOURCE_DIR "/tests/locale/data/texts"));
    }

    // Every translation table holds every key of its group, or leaves it to the Portuguese text on
    // purpose: tests/locale/data/fallback_keys.json lists, per table and group, the keys left out.
    void translationTablesComplete_data()
    {
        QTest::addColumn<QString>("table");
        // Names with an underscore, like es_419, skip the label check at the end.
        for (const char *table : {"es", "es_419", "ca", "gl", "eu", "fr", "it", "en", "de", "ga", "nl"}) {
            QTest::newRow(table) << QString::fromLatin1(table);
        }
    }
    void translationTablesComplete()
    {
        QFETCH(QString, table);
        PosText::setTableRoot(QStringLiteral(":/texts"));
        // readObject gives nullopt both for a missing file and for JSON that is not an object, so
        // either fails the same check.
        auto readObject = [](const QString &path) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                return std::optional<QJsonObject>();
            }
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
            return document.isObject() ? std::optional(document.object()) : std::nullopt;
        };
        const auto fallbacks = readObject(QStringLiteral(QUENDA_SOURCE_DIR "/tests/locale/data/fallback_keys.json"));
        QVERIFY(fallbacks);
        // Each table needs its own entry in fallback_keys.json, even when it leaves nothing out.
        QVERIFY2(fallbacks->value(table).isObject(), qPrintable(table + " is not listed in fallback_keys.json"));
        for (const QString &group : {QStringLiteral("login"), QStringLiteral("ui"), QStringLiteral("config")}) {
            const auto texts = readObject(QStringLiteral(":/texts/%1/%2.json").arg(group, table));
            QVERIFY2(texts, qPrintable(group + "/" + table + ".json is missing or not an object"));
            // The group's Portuguese keys are the list every other table is measured against.
            const QStringList portuguese = PosText::keys(group);
            QStringList leftOut;
            // A group missing from the entry gives an empty array, so nothing counts as left out.
            for (const QJsonValue &key : fallbacks->value(table).toObject().value(group).toArray()) {
                leftOut.append(key.toString());
            }
            // A listed key must be a Portuguese key and must not be translated, so the list cannot
            // hide a translation or name a key that no longer exists.
            for (const QString &key : leftOut) {
                const QString where = group + "/" + table + "/" + key;
                QVERIFY2(portuguese.contains(key), qPrintable(where + " is listed but is not a Portuguese key"));
                QVERIFY2(!texts->contains(key), qPrintable(where + " is listed as left out but is translated"));
            }
            // Every Portuguese key not listed must be translated with non-blank text.
            for (const QString &key : portuguese) {
                const QString where = group + "/" + table + "/" + key;
                if (leftOut.contains(key)) {
                    continue;
                }
                QVERIFY2(texts->contains(key), qPrintable(where + " is neither translated nor listed as left out"));
                QVERIFY2(!texts->value(key).toString().trimmed().isEmpty(), qPrintable(where + " is blank"));
            }
        }
        // The language labels of an interface language name every language the Portuguese labels name.
        if (!table.contains(QLatin1Char('_'))) {
            // Every code in labels/pt.json needs a non-blank label in this language's labels file.
            const auto portugueseLabels = readObject(QStringLiteral(":/texts/labels/pt.json"));
            const auto labels = readObject(QStringLiteral(":/texts/labels/%1.json").arg(table));
            QVERIFY2(portugueseLabels && labels, qPrintable("labels/" + table + ".json"));
            for (const QString &code : portugueseLabels->keys()) {
                QVERIFY2(!labels->value(code).toString().trimmed().isEmpty(), qPrintable("labels/" + table + "/" + code));
            }
        }
        PosText::setTableRoot(QStringLiteral(QUENDA_SOURCE_DIR "/tests/locale/data/texts"));
    }

    void controller()
    {
        PosLocaleController *controller = PosLocaleController::instance();
        // With a device locale of de, AT and following the device, the active language is de-AT
        // while configuredCode stays empty.
        PosLocaleController::setDeviceLocaleForTesting(PosLocale{"de", {}, "AT"});
        controller->followDevice();
        // The spy is created after followDevice, so that first switch is not counted.
        QSignalSpy changed(controller, &PosLocaleController::configuredCodeChanged);
        QCOMPARE(controller->activeDefinition().code, QStringLiteral("de-AT"));
        QVERIFY(controller->configuredCode().isEmpty());
        QCOMPARE(controller->textObject()->ui("back"), QStringLiteral("Zurück"));

        // Choosing ar emits configuredCodeChanged once and turns right-to-left on.
        controller->useConfiguredCode("ar");
        QCOMPARE(changed.size(), 1);
        QCOMPARE(controller->configuredCode(), QStringLiteral("ar"));
        QVERIFY(controller->rightToLeft());
        // en_uk is stored as en-GB, and the text object switches to English.
        controller->useConfiguredCode("en_uk");
        QCOMPARE(controller->configuredCode(), QStringLiteral("en-GB"));
        QCOMPARE(controller->textObject()->ui("back"), QStringLiteral("Back"));
        controller->useConfiguredCode("en-GB"); // same language: no rebuild
        // The count stays at 2, so repeating the code emits nothing.
        QCOMPARE(changed.size(), 2);
        controller->followDevice();
        // Going back to the device emits again, and de-AT turns right-to-left off.
        QCOMPARE(changed.size(), 3);
        QVERIFY(!controller->rightToLeft());
        // Clears the device locale set for testing, so later tests see the real one.
        PosLocaleController::setDeviceLocaleForTesting(std::nullopt);
    }
};

// QTEST_GUILESS_MAIN supplies main() without a display, and the .moc include provides the
// meta-object of this file's Q_OBJECT class.
QTEST_GUILESS_MAIN(TestLocale)
#include "tst_locale.moc"
