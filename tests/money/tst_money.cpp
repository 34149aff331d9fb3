// Money in whole cents and the readers of amount and number texts: each reading rule pinned by one
// table, the display and wire forms, and sums that never drift.
#include "money/money.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace pos;

using OptionalNumber = std::optional<double>;
// Registers the optional double with Qt's meta-type system so QTest can hold it in the "typed"
// column and compare it with QTEST.
Q_DECLARE_METATYPE(OptionalNumber)

class TestMoney : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One text, every reader: the amount rule (Money and number::readDecimal), the plain rule of
    // quantities, and the typed rule of discount fields.
    void readers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<double>("plain");
        QTest::addColumn<OptionalNumber>("typed");
        // An empty optional is the typed rule's answer for text it refuses.
        const OptionalNumber none;
        QTest::newRow("comma") << "12,5" << "12,50" << qint64(1250) << true << 12.5 << OptionalNumber(12.5);
        QTest::newRow("point") << " 2.000 " << "2,00" << qint64(200) << true << 2.0 << OptionalNumber(2.0);
        // Thousands separators: an amount, never 0; the plain rule of quantities does not read it.
        QTest::newRow("thousands") << "1.234,50" << "1234,50" << qint64(123450) << true << 0.0 << none;
        // Blanks between digits are dropped by the amount and plain rules, but the typed rule
        // refuses the text.
        QTest::newRow("blanks inside") << " 1 234,5 " << "1234,50" << qint64(123450) << true << 1234.5 << none;
        QTest::newRow("tab and line break") << "\t7,25\n" << "7,25" << qint64(725) << true << 7.25
                                            << OptionalNumber(7.25);
        // Unreadable text: tryRead gives no value, while read falls back to zero cents.
        QTest::newRow("empty") << "" << "0,00" << qint64(0) << false << 0.0 << none;
        QTest::newRow("words") << "doze" << "0,00" << qint64(0) << false << 0.0 << none;
        QTest::newRow("infinity") << "inf" << "0,00" << qint64(0) << false << 0.0 << none;
        QTest::newRow("not a number") << "nan" << "0,00" << qint64(0) << false << 0.0 << none;
        QTest::newRow("negative") << "-3,10" << "-3,10" << qint64(-310) << true << -3.1 << OptionalNumber(-3.1);
        // Rounds to zero cents, shown as 0,00 with no minus sign, yet the text still counts as
        // readable.
        QTest::newRow("tiny negative") << "-0,001" << "0,00" << qint64(0) << true << -0.001
                                       << OptionalNumber(-0.001);
        // Half a cent rounds up, so 0.005 becomes 1 cent.
        QTest::newRow("half a cent") << "0,005" << "0,01" << qint64(1) << true << 0.005 << OptionalNumber(0.005);
        // 1e300 as cents cannot fit in qint64, so the amount rule refuses it while the plain and
        // typed rules still return the double.
        QTest::newRow("too large for cents") << "1e300" << "0,00" << qint64(0) << false << 1e300
                                             << OptionalNumber(1e300);
    }
    void readers()
    {
        QFETCH(QString, text);
        QFETCH(qint64, cents);
        QFETCH(bool, readable);
        QTEST(Money::read(text).toText(), "amount");
        QCOMPARE(Money::read(text).cents(), cents);
        QCOMPARE(Money::tryRead(text).has_value(), readable);
        if (readable) {
            // readDecimal is checked only for readable text; scaling by 100 and rounding with
            // llround must land on the same cents, e.g. 12.5 gives 1250.
            QCOMPARE(std::llround(number::readDecimal(text) * 100), cents);
        }
        QTEST(number::readPlain(text), "plain");
        QTEST(number::readTyped(text), "typed");
    }

    void displayAndWire_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("wire");
        // 0.1 + 0.2 - 0.3 leaves about 5.6e-17; minus 1e-16 this becomes a tiny negative that must
        // print as zero, not -0,00.
        QTest::newRow("sum left with the last bits of a double") << (0.1 + 0.2 - 0.3 - 1e-16) << "0,00" << "0.00";
        QTest::newRow("below half a cent") << -0.004 << "0,00" << "0.00";
        QTest::newRow("negative zero") << -0.0 << "0,00" << "0.00";
        QTest::newRow("a cent owed") << -0.01 << "-0,01" << "-0.01";
        QTest::newRow("a credit") << -12.5 << "-12,50" << "-12.50";
        QTest::newRow("no thousands separator") << 1234567.891 << "1234567,89" << "1234567.89";
        // The double nearest 2.675 lies just below it, yet the expected result is 268 cents.
        QTest::newRow("halves away from zero") << 2.675 << "2,68" << "2.68";
        QTest::newRow("not finite") << std::numeric_limits<double>::infinity() << "0,00" << "0.00";
    }
    void displayAndWire()
    {
        QFETCH(double, value);
        const Money money = Money::fromDouble(value);
        QTEST(money.toText(), "shown");
        QTEST(money.toWireText(), "wire");
        // Both the shown and the wire text must read back to the same amount.
        QCOMPARE(Money::read(money.toText()), money);
        QCOMPARE(Money::read(money.toWireText()), money);
    }

    // A thousand lines of 0,10 are 100,00, where a sum of doubles is not.
    void sumsDoNotDrift()
    {
        Money sum;
        double naive = 0;
        for (int i = 0; i < 1000; ++i) {
            sum += Money::read(QStringLiteral("0,10"));
            naive += 0.1;
        }
        QCOMPARE(sum.toText(), QStringLiteral("100,00"));
        // Confirms the premise: a thousand double additions of 0.1 do not land exactly on 100.
        QVERIFY(naive != 100.0);
        // 10000 cents minus 10001 cents is one cent owed.
        QCOMPARE((sum - Money::fromCents(10001)).toText(), QStringLiteral("-0,01"));
    }

    void times_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<double>("factor");
        QTest::addColumn<QString>("result");
        QTest::newRow("quantity") << "1,15" << 3.0 << "3,45";
        // 2,99 × 1.5 = 4.485, which rounds half away from zero to 4,49.
        QTest::newRow("fractional quantity") << "2,99" << 1.5 << "4,49";
        QTest::newRow("rate rounds half away") << "0,05" << 0.5 << "0,03";
        QTest::newRow("credit") << "-4,10" << 2.0 << "-8,20";
    }
    void times()
    {
        QFETCH(QString, price);
        QFETCH(double, factor);
        QTEST(Money::read(price).times(factor).toText(), "result");
    }

    void numberTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("decimal");
        // Quantities show no decimals when whole and three otherwise; the decimal text always
        // shows two.
        QTest::newRow("whole") << 2.0 << "2" << "2,00";
        QTest::newRow("fraction") << 1.5 << "1,500" << "1,50";
        // A value within a tiny distance of a whole number shows as that whole number.
        QTest::newRow("nearly whole") << 2.00000000001 << "2" << "2,00";
        QTest::newRow("negative zero") << -0.0 << "0" << "0,00";
        QTest::newRow("rate") << 6.5 << "6,500" << "6,50";
    }
    void numberTexts()
    {
        QFETCH(double, value);
        QTEST(number::quantityText(value), "quantity");
        QTEST(number::decimalText(value), "decimal");
    }
};

QTEST_GUILESS_MAIN(TestMoney)
#include "tst_money.moc"
