// The stock screen's rules that need no server: dictated or typed lists, who may use the screen,
// quantities of a booking and of a scan, the product reader, and telling a HID scanner from a person.
#include "media/barcode_scanner_state.h"
#include "media/hid_scanner_filter.h"
#include "stock/stock_rules.h"

#include <QTest>

using namespace pos;

using Items = QList<QStringList>; // quantity, reference, detail

// Each data-driven slot has a matching _data slot, which QtTest runs first to supply its rows. The
// other slots build their input inline.
class TestStockRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A piece reads "number preposition reference [detail]". Pieces are split by ';' or line
    // breaks. The prepositions do, da, de, dos, das and d match in any case. A decimal comma
    // becomes a point, and the detail's runs of spaces collapse to one.
    void voiceList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Items>("expected");
        QTest::newRow("one") << "45 do L50" << Items{{"45", "L50", ""}};
        QTest::newRow("two with detail") << "45 do L50; 1200 do por1234 cor 0"
                                         << Items{{"45", "L50", ""}, {"1200", "por1234", "cor 0"}};
        QTest::newRow("line break, capitals")
            << "45 do L50\n1200 DA por1234 cor 0" << Items{{"45", "L50", ""}, {"1200", "por1234", "cor 0"}};
        QTest::newRow("decimal comma") << "2,5 da ABC" << Items{{"2.5", "ABC", ""}};
        QTest::newRow("decimal point, each preposition")
            << "1.25 de A; 3 dos B; 4 das C; 5 d D x   y"
            << Items{{"1.25", "A", ""}, {"3", "B", ""}, {"4", "C", ""}, {"5", "D", "x y"}};
        // Pieces with the reference first, a quantity in words, or no preposition are dropped
        // rather than reported.
        QTest::newRow("reversed") << "L50 45" << Items{};
        QTest::newRow("number words") << "quarenta e cinco do L50" << Items{};
        QTest::newRow("no preposition") << "45 L50" << Items{};
        // Blank and bad pieces are skipped, and the good ones keep their order.
        QTest::newRow("good and bad pieces")
            << " ; 45 do L50 ;; cinco do X; 7 do Y " << Items{{"45", "L50", ""}, {"7", "Y", ""}};
        QTest::newRow("blank") << "  \n ; " << Items{};
    }

    void voiceList()
    {
        QFETCH(QString, text);
        QFETCH(Items, expected);
        // "77" is the id prefix. Ids count only the kept items, so in "good and bad pieces" Y gets
        // "77-1" although it is the fifth piece.
        const QList<StockVoiceItem> items = stock::parseVoiceStock(text, QStringLiteral("77"));
        QCOMPARE(items.size(), expected.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            QCOMPARE(items[i].quantity, expected[i][0]);
            QCOMPARE(items[i].reference, expected[i][1]);
            QCOMPARE(items[i].detail, expected[i][2]);
            QCOMPARE(items[i].id, QStringLiteral("77-") + QString::number(i));
            // label() is the reference alone, or "reference · detail" when there is a detail, such
            // as "por1234 · cor 0".
            QCOMPARE(items[i].label(), expected[i][2].isEmpty()
                                           ? expected[i][1]
                                           : expected[i][1] + QStringLiteral(" · ") + expected[i][2]);
        }
    }

    // The rows allow levels "0" and " 2 " (spaces are ignored) and refuse "3", blank and "dois".
    // Either flag set to " S ", "Sim", "TRUE", "yes" or "1" refuses; "0", "nao", "no" and blank do
    // not.
    void access_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("posFlag");
        QTest::addColumn<QString>("sellerFlag");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("level 0") << "0"
                                 << ""
                                 << "" << true;
        QTest::newRow("level 2, flags off") << " 2 "
                                            << "0"
                                            << "nao" << true;
        QTest::newRow("level 3") << "3"
                                 << ""
                                 << "" << false;
        QTest::newRow("level blank") << ""
                                     << ""
                                     << "" << false;
        QTest::newRow("level not a number") << "dois"
                                            << ""
                                            << "" << false;
        QTest::newRow("POS flag S") << "1"
                                    << " S "
                                    << "" << false;
        QTest::newRow("POS flag sim") << "1"
                                      << "Sim"
                                      << "" << false;
        QTest::newRow("seller flag true") << "0"
                                          << ""
                                          << "TRUE" << false;
        QTest::newRow("seller flag yes") << "0"
                                         << ""
                                         << "yes" << false;
        QTest::newRow("seller flag 1") << "2"
                                       << ""
                                       << "1" << false;
        QTest::newRow("seller flag no") << "2"
                                        << ""
                                        << "no" << true;
    }

    void access()
    {
        QFETCH(QString, level);
        QFETCH(QString, posFlag);
        QFETCH(QString, sellerFlag);
        QFETCH(bool, allowed);
        GlobalData session;
        // Only the level and the two flags are set, on an otherwise default session.
        session.nivel = level;
        session.posAccess = posFlag;
        session.vendedorAccess = sellerFlag;
        QCOMPARE(stock::canUseStock(session), allowed);
    }

    // "booked" is what quantityText gives and "scanned" is what scanQuantity gives. Booking keeps
    // the typed number with a point, so "2,0" becomes "2.0" and "-3" stays. A scan drops a zero
    // fraction, so "2,0" becomes "2", and zero, negative, letters or empty all become "1".
    void quantities_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("booked"); // "-" when not a number
        QTest::addColumn<QString>("scanned");
        QTest::newRow("comma") << " 1,5 "
                               << "1.5"
                               << "1.5";
        QTest::newRow("whole with decimals") << "2,0"
                                             << "2.0"
                                             << "2";
        QTest::newRow("zero") << "0"
                              << "0"
                              << "1";
        QTest::newRow("negative") << "-3"
                                  << "-3"
                                  << "1";
        QTest::newRow("letters") << "abc"
                                 << "-"
                                 << "1";
        QTest::newRow("empty") << ""
                               << "-"
                               << "1";
        QTest::newRow("large whole") << "1200"
                                     << "1200"
                                     << "1200";
    }

    void quantities()
    {
        QFETCH(QString, field);
        QFETCH(QString, booked);
        QFETCH(QString, scanned);
        // value_or maps an empty optional to "-", so one string column covers both outcomes.
        QCOMPARE(stock::quantityText(field).value_or(QStringLiteral("-")), booked);
        QCOMPARE(stock::scanQuantity(field), scanned);
    }

    void productReader()
    {
        // Table rows with the alternative names, one row without code or description, and the rows
        // of a FOR XML column used only when there are no Table rows.
        const QString direct = QStringLiteral(
            "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><r>"
            "<Table><Reference>A_1</Reference><Referencia> </Referencia><Description>Arroz_agulha</Description>"
            "<Preco_Venda>1.20</Preco_Venda><Type>Un</Type><TemStock>Sim</TemStock><Existencias>4,5</Existencias></"
            "Table>"
            "<Table><Produto>B2</Produto><Unidade>Kg</Unidade><stock>0</stock></Table>"
            "<Table><Preco_Venda>3</Preco_Venda></Table>"
            "</r></soap:Body></soap:Envelope>");
        // Rows with neither code nor description are dropped, so three Table rows give two.
        const QList<ProdutoPos> rows = stock::parseStockProducts(direct);
        QCOMPARE(rows.size(), 2);
        // The code comes from Reference or Produto. A blank Referencia does not replace a filled
        // Reference.
        QCOMPARE(rows[0].code, QStringLiteral("A_1"));
        QCOMPARE(rows[0].descricao, QStringLiteral("Arroz_agulha"));
        // describe turns underscores into spaces and falls back to the code when there is no
        // description, as for B2.
        QCOMPARE(stock::describe(rows[0]), QStringLiteral("Arroz agulha"));
        QCOMPARE(rows[0].unidade, QStringLiteral("Un"));
        // The first row, with TemStock "Sim", has stock control on. B2, whose only stock field is
        // 0, has it off.
        QVERIFY(rows[0].hasStockEnabled());
        QCOMPARE(rows[1].code, QStringLiteral("B2"));
        QCOMPARE(stock::describe(rows[1]), QStringLiteral("B2"));
        QVERIFY(!rows[1].hasStockEnabled());

        const QString nested = QStringLiteral(
            "<Envelope><Body><XML_F52E2B61-18A1-11d1-B105-00805F49916B>&lt;Table&gt;&lt;Referencia&gt;C3&lt;/Referencia"
            "&gt;&lt;Stock&gt;1&lt;/Stock&gt;&lt;/Table&gt;&lt;Table&gt;&lt;Descricao&gt;Só texto&lt;/Descricao&gt;"
            "&lt;/Table&gt;</XML_F52E2B61-18A1-11d1-B105-00805F49916B>"
            "<XML_F52E2B61-18A1-11d1-B105-00805F49916B>&lt;Table&gt;&lt;broken</"
            "XML_F52E2B61-18A1-11d1-B105-00805F49916B>"
            "</Body></Envelope>");
        // The escaped inner XML is parsed as rows. C3 comes from Referencia and turns stock
        // control on through Stock 1. A row with only Descricao is kept. The broken second column
        // adds nothing and does not spoil the first.
        const QList<ProdutoPos> inner = stock::parseStockProducts(nested);
        QCOMPARE(inner.size(), 2);
        QCOMPARE(inner[0].code, QStringLiteral("C3"));
        QVERIFY(inner[0].hasStockEnabled());
        QCOMPARE(inner[1].descricao, QStringLiteral("Só texto"));
        // Input that is not XML gives an empty list, not an error.
        QVERIFY(stock::parseStockProducts(QStringLiteral("<not xml")).isEmpty());
    }

    // Key times in milliseconds; Enter comes last, after the gap given.
    void hidTiming_data()
    {
        // A scan needs short gaps and a short wait before Enter. With 8 ms gaps and Enter after 10
        // ms the code is read; the same keys with Enter after 400 ms give nothing. Gaps of 70 to
        // 95 ms, or only two keys, also give nothing.
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QList<int>>("gaps"); // before each key after the first
        QTest::addColumn<int>("enterGap");
        QTest::addColumn<QString>("code");
        QTest::newRow("scanner burst") << "5601234000019" << QList<int>(12, 8) << 10 << "5601234000019";
        QTest::newRow("person typing") << "560123" << QList<int>{180, 150, 220, 160, 200} << 250 << "";
        QTest::newRow("fast typist") << "1234" << QList<int>{90, 80, 95} << 70 << "";
        // "a" and "b" are 300 ms and then 400 ms apart from the next key. The burst of 13 keys
        // after them is read on its own.
        QTest::newRow("burst after slow keys")
            << "ab5601234000019" << (QList<int>{300, 400} + QList<int>(12, 5)) << 5 << "5601234000019";
        QTest::newRow("pause before Enter") << "5601234000019" << QList<int>(12, 8) << 400 << "";
        QTest::newRow("too short") << "12" << QList<int>{5} << 5 << "";
        // A pause starts the burst again: only what follows it counts.
        QTest::newRow("pause inside") << "56012340000" << (QList<int>(5, 5) + QList<int>{200} + QList<int>(4, 5)) << 5
                                      << "40000";
    }

    void hidTiming()
    {
        QFETCH(QString, keys);
        QFETCH(QList<int>, gaps);
        QFETCH(int, enterGap);
        QFETCH(QString, code);
        HidScanDetector detector;
        // Times are made-up milliseconds starting at 1000, so the result does not depend on real
        // timing.
        qint64 t = 1000;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (i > 0) {
                // gaps[i - 1] is the gap before key i; the first key has no gap.
                t += gaps.at(i - 1);
            }
            detector.character(keys.mid(i, 1), t);
        }
        const std::optional<QString> read = detector.enter(t + enterGap);
        // An empty optional compares as "", which is how the rows spell "no code".
        QCOMPARE(read.value_or(QString()), code);
        // The burst is over either way.
        QVERIFY(!detector.enter(t + enterGap + 1));
    }

    void repeatFilter()
    {
        BarcodeScannerState scanner;
        scanner.setRepeatIntervalMs(1200);
        // accept trims the code. It returns empty for a blank code, or for the last accepted code
        // repeated within the interval.
        QCOMPARE(scanner.accept(QStringLiteral(" 560987600001 ")), QStringLiteral("560987600001"));
        QCOMPARE(scanner.accept(QStringLiteral("560987600001")), QString());
        // A different code becomes the last one accepted, so the first code passes again at once,
        // even inside 1200 ms.
        QCOMPARE(scanner.accept(QStringLiteral("560987600002")), QStringLiteral("560987600002"));
        QCOMPARE(scanner.accept(QStringLiteral("560987600001")), QStringLiteral("560987600001"));
        QCOMPARE(scanner.accept(QStringLiteral("   ")), QString());
        // A 100 ms interval, with 150 ms waited, lets the same code through again.
        scanner.setRepeatIntervalMs(100);
        QTest::qWait(150);
        QCOMPARE(scanner.accept(QStringLiteral("560987600001")), QStringLiteral("560987600001"));
    }
};

// The GUI-less main is enough here, because these rules need no window.
QTEST_GUILESS_MAIN(TestStockRules)
#include "tst_stock_rules.moc"
