/*
 * Table-driven QtTest checks of EntityTaxIdService's static helpers, with no network involved.
 * normalize turns typed input into the bare number, countryCode maps the typed country to the code
 * used onward, and locallyValid gives a three-way verdict. Each `_data` slot builds named rows,
 * and Qt runs the matching slot once per row, fetching its columns by name.
 */
#include "entities/entity_tax_id_service.h"

#include <QTest>

using namespace pos;

class TestTaxIdLocal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void normalize_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("expected");
        // A prefix is dropped only when it names the given country; case and surrounding spaces
        // are ignored on both inputs.
        QTest::newRow("pt prefix and separators") << "pt" << "pt 501.234-567" << "501234567";
        QTest::newRow("greece typed GR") << "GR" << "GR123456789" << "123456789";
        // For Greece, both GR and EL count as its own prefix, so " el " with "gr ..." still loses
        // the prefix.
        QTest::newRow("greece typed EL with GR") << " el " << "gr 123 456 789" << "123456789";
        // Slashes go like spaces, dots and dashes, and letters are upper-cased: "b/1234567/8"
        // becomes "B12345678".
        QTest::newRow("slashes") << "ES" << "b/1234567/8" << "B12345678";
        // The ES prefix is kept because the country is PT, so the number reaches validation with
        // it still attached.
        QTest::newRow("other country prefix kept") << "PT" << "ES12345678Z" << "ES12345678Z";
    }
    void normalize()
    {
        QFETCH(QString, country);
        QFETCH(QString, number);
        QFETCH(QString, expected);
        // QFETCH must use the same name and type as the matching addColumn, or the row fails at
        // run time.
        QCOMPARE(EntityTaxIdService::normalize(country, number), expected);
    }

    void countryCode()
    {
        // Trims and upper-cases the code, and turns Greece's GR into EL.
        QCOMPARE(EntityTaxIdService::countryCode(" gr "), QStringLiteral("EL"));
        QCOMPARE(EntityTaxIdService::countryCode("pt"), QStringLiteral("PT"));
    }

    void locallyValid_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("expected"); // 1 valid, 0 invalid, -1 no rule
        // Blank input counts as valid (1), not as "no rule", so an empty field never blocks a
        // sale.
        QTest::newRow("blank is valid") << "PT" << "   " << 1;
        QTest::newRow("pt valid") << "PT" << "501964843" << 1;
        QTest::newRow("pt typed with prefix") << "pt" << "PT 501 964 843" << 1;
        QTest::newRow("pt wrong check digit") << "PT" << "501964844" << 0;
        QTest::newRow("pt first digit 4") << "PT" << "412345678" << 0;
        QTest::newRow("pt first digit 0") << "PT" << "012345678" << 0;
        // Per the row name, a check digit that works out to 10 is written as 0, so this number
        // passes.
        QTest::newRow("pt check digit from 10 is 0") << "PT" << "100000002" << 1;
        // The final-consumer numbers are accepted even though they are not ordinary registered
        // numbers.
        QTest::newRow("pt final consumer 0") << "PT" << "999999990" << 1;
        QTest::newRow("pt final consumer 9") << "PT" << "999999999" << 1;
        QTest::newRow("pt short") << "PT" << "50196484" << 0;
        QTest::newRow("pt letter") << "PT" << "50196484A" << 0;
        // A symbol that normalize does not strip makes the number invalid instead of being
        // silently dropped.
        QTest::newRow("pt stray symbol") << "PT" << "501964843!" << 0;
        QTest::newRow("it valid") << "IT" << "01234567897" << 1;
        QTest::newRow("it invalid") << "IT" << "01234567890" << 0;
        QTest::newRow("it length") << "IT" << "0123456789" << 0;
        QTest::newRow("be valid") << "BE" << "0123456749" << 1;
        QTest::newRow("be invalid") << "BE" << "0123456748" << 0;
        QTest::newRow("lu valid") << "LU" << "12345613" << 1;
        QTest::newRow("lu invalid") << "LU" << "12345614" << 0;
        QTest::newRow("fr format") << "FR" << "FR40303265045" << 1;
        QTest::newRow("fr letters key") << "FR" << "AB303265045" << 1;
        QTest::newRow("fr short") << "FR" << "4030326504" << 0;
        QTest::newRow("es dni valid") << "ES" << "12345678Z" << 1;
        QTest::newRow("es dni wrong letter") << "ES" << "12345678A" << 0;
        QTest::newRow("es nie format") << "ES" << "X1234567L" << 1;
        QTest::newRow("es company") << "ES" << "B12345678" << 1;
        QTest::newRow("es company letter control") << "ES" << "A1234567J" << 1;
        QTest::newRow("es nonsense") << "ES" << "I1234567J" << 0;
        QTest::newRow("nl valid") << "NL" << "123456789B01" << 1;
        QTest::newRow("nl invalid") << "NL" << "123456789B1" << 0;
        QTest::newRow("ie old") << "IE" << "1234567T" << 1;
        QTest::newRow("ie two letters") << "IE" << "1234567TW" << 1;
        QTest::newRow("ie letter second") << "IE" << "1A12345BC" << 1;
        QTest::newRow("ie invalid") << "IE" << "12345678" << 0;
        QTest::newRow("at with U") << "AT" << "U12345678" << 1;
        QTest::newRow("at without U") << "AT" << "12345678" << 1;
        QTest::newRow("at short") << "AT" << "U1234567" << 0;
        // DE and CH have no local rule, so the answer is nullopt (-1) and the decision is left to
        // a remote check.
        QTest::newRow("de no rule") << "DE" << "123456789" << -1;
        QTest::newRow("ch no rule") << "CH" << "CHE123456789" << -1;
        // Even without a country rule, a character that is not allowed still gives false, so the
        // character check runs before the "no rule" answer.
        QTest::newRow("de symbol still invalid") << "DE" << "12345_789" << 0;
    }
    void locallyValid()
    {
        QFETCH(QString, country);
        QFETCH(QString, number);
        QFETCH(int, expected);
        const std::optional<bool> actual = EntityTaxIdService::locallyValid(country, number);
        // Folds the optional<bool> into one int, so has_value and the value are compared in a
        // single column.
        QCOMPARE(actual.has_value() ? int(*actual) : -1, expected);
    }
};

QTEST_GUILESS_MAIN(TestTaxIdLocal)
#include "tst_tax_id_local.moc"
