// Golden-file and edge-case tests of the answer readers.

#include "golden_file.h"
#include "soap/classic_pos_repository.h"
#include "soap/entity_search_response.h"
#include "soap/pos_error.h"
#include "soap/pos_soap_rows.h"
#include "test_data.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

using namespace pos;

namespace {

// The directory comes from a string macro joined at compile time, so inputs and expected files are
// read from the source tree, not the build tree.
const QString dataDir = QStringLiteral(QUENDA_SOURCE_DIR "/tests/data/soap");

// Each row becomes an array of [name, text] pairs in column order, so the golden file records both
// order and values.
QJsonArray rowsToJson(const PosSoapRows &rows)
{
    QJsonArray out;
    for (const PosSoapRow &row : rows) {
        QJsonArray columns;
        for (const PosSoapRow::Column &c : row.columns()) {
            columns.append(QJsonArray{c.name, c.text});
        }
        out.append(columns);
    }
    return out;
}

// Entity elements use the same pair shape for their children, wrapped in an object with the
// element's name.
QJsonArray elementsToJson(const QList<PosSoapElement> &elements)
{
    QJsonArray out;
    for (const PosSoapElement &e : elements) {
        QJsonArray children;
        for (const PosSoapRow::Column &c : e.children) {
            children.append(QJsonArray{c.name, c.text});
        }
        out.append(QJsonObject{{QStringLiteral("name"), e.name}, {QStringLiteral("children"), children}});
    }
    return out;
}

// Runs one reader and describes its outcome in the shape of the expected files.
template<typename F> QJsonObject outcome(F &&read)
{
    // The parse-error clause is listed first, and C++ uses the first matching handler. A
    // PosXmlParseError is therefore recorded only as parseError, while any other PosError is
    // recorded by its message.
    try {
        return read();
    } catch (const PosXmlParseError &) {
        return QJsonObject{{QStringLiteral("parseError"), true}};
    } catch (const PosError &e) {
        return QJsonObject{{QStringLiteral("error"), e.message()}};
    }
}

} // namespace

class TestSoapReaders : public QObject
{
    Q_OBJECT

private slots:
    void goldenFiles_data();
    void goldenFiles();
    void duplicateColumnKeepsFirstPosition();
    void wideRowStaysOrdered();
    void requireNoFaultWithoutAnswer_data();
    void requireNoFaultWithoutAnswer();
    void statusValues_data();
    void statusValues();
    void rowLookupHelpers();
    void columnTextsAreValues();
    void largeAnswerTexts_data();
    void largeAnswerTexts();
};

// The rows are every .xml file in the data directory, in name order, each paired with the
// .expected.json of the same base name; chopped(4) removes ".xml". The QVERIFY fails the test when
// the directory holds no inputs.
void TestSoapReaders::goldenFiles_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("expected");
    const QStringList answers = QDir(dataDir).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    QVERIFY(!answers.isEmpty());
    for (const QString &file : answers) {
        const QString base = file.chopped(4);
        QTest::newRow(qPrintable(base)) << dataDir + u'/' + file << dataDir + u'/' + base + ".expected.json";
    }
}

void TestSoapReaders::goldenFiles()
{
    QFETCH(QString, answer);
    QFETCH(QString, expected);
    // All four readers parse the same text independently. A failure in one is recorded in that
    // reader's entry and does not stop the others.
    const QString text = test::readText(answer);

    const QJsonObject documentKeyRows = outcome([&] {
        return QJsonObject{{QStringLiteral("rows"), rowsToJson(readPosSoapRows(text))}};
    });
    const QJsonObject tableRows = outcome([&] {
        return QJsonObject{{QStringLiteral("rows"), rowsToJson(ClassicPosRepository::rows(text))}};
    });
    const QJsonObject confirmation = outcome([&] {
        ClassicPosRepository::requireNoFault(text);
        return QJsonObject{{QStringLiteral("accepted"), true}};
    });
    const QJsonObject entityRows = outcome([&] {
        return QJsonObject{{QStringLiteral("elements"), elementsToJson(entitySearchRows(text))}};
    });

    const QJsonObject outcomes{{QStringLiteral("readPosSoapRows"), documentKeyRows},
                               {QStringLiteral("rows"), tableRows},
                               {QStringLiteral("requireNoFault"), confirmation},
                               {QStringLiteral("entitySearchRows"), entityRows}};
    // Written as the expected files are: one element a line, one space deeper per level.
    const QStringList order{QStringLiteral("readPosSoapRows"), QStringLiteral("rows"), QStringLiteral("requireNoFault"),
                            QStringLiteral("entitySearchRows"), QStringLiteral("name"), QStringLiteral("children")};
    // The key order and indent 1 reproduce the layout of the expected files, and the added line
    // feed matches their final line.
    QUENDA_COMPARE_GOLDEN(expected, test::goldenJson(outcomes, order, 1) + '\n');
}

void TestSoapReaders::duplicateColumnKeepsFirstPosition()
{
    // Setting a name again replaces its value but keeps the position it was first given. An absent
    // name gives a null string.
    PosSoapRow row;
    row.set(QStringLiteral("Talao"), QStringLiteral("1"));
    row.set(QStringLiteral("Mesa"), QStringLiteral("2"));
    row.set(QStringLiteral("Talao"), QStringLiteral("3"));
    QCOMPARE(row.names(), (QStringList{QStringLiteral("Talao"), QStringLiteral("Mesa")}));
    QCOMPARE(row.value(u"Talao"), QStringLiteral("3"));
    QCOMPARE(row.value(u"Absent"), QString());
}

void TestSoapReaders::wideRowStaysOrdered()
{
    // Rows wider than the linear-lookup threshold switch to an index; order and the repeat rule hold.
    QString xml = QStringLiteral("<Table><Talao>0</Talao>");
    QStringList names{QStringLiteral("Talao")};
    for (int i = 1; i < 60; ++i) {
        xml += QStringLiteral("<C%1>%1</C%1>").arg(i);
        names << QStringLiteral("C%1").arg(i);
    }
    // The repeated C7 and Talao at the end update their values in place. names stays the 60
    // first-seen names, Talao plus C1 to C59.
    xml += QStringLiteral("<C7>again</C7><Talao>last</Talao></Table>");
    const PosSoapRows rows = readPosSoapRows(xml);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].names(), names);
    QCOMPARE(rows[0].value(u"C7"), QStringLiteral("again"));
    QCOMPARE(rows[0].value(u"Talao"), QStringLiteral("last"));
    QCOMPARE(rows[0].value(u"C59"), QStringLiteral("59"));
}

void TestSoapReaders::requireNoFaultWithoutAnswer_data()
{
    QTest::addColumn<std::optional<QString>>("answer");
    // A missing answer, an empty one and a whitespace-only one must all be refused with the same
    // message.
    QTest::newRow("nothing") << std::optional<QString>();
    QTest::newRow("empty") << std::optional<QString>(QString());
    QTest::newRow("white space") << std::optional<QString>(QStringLiteral(" \n\t "));
}

void TestSoapReaders::requireNoFaultWithoutAnswer()
{
    QFETCH(std::optional<QString>, answer);
    try {
        ClassicPosRepository::requireNoFault(answer);
        QFAIL("a missing answer was accepted");
    } catch (const PosError &e) {
        QCOMPARE(e.message(), QStringLiteral("Sem confirmação do Soap_Mob. Atualize o talão antes de repetir."));
    }
}

void TestSoapReaders::statusValues_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("accepted");
    // The Status value is trimmed and matched whole. ok and empty pass; Erro, error and FAIL are
    // refusals. FAILED passes because it is not one of the markers.
    QTest::newRow("ok with spaces") << QStringLiteral(" ok ") << true;
    QTest::newRow("Erro with spaces") << QStringLiteral(" Erro ") << false;
    QTest::newRow("error") << QStringLiteral("error") << false;
    QTest::newRow("FAIL") << QStringLiteral("FAIL") << false;
    QTest::newRow("failed is not a marker") << QStringLiteral("FAILED") << true;
    QTest::newRow("empty") << QString() << true;
}

void TestSoapReaders::statusValues()
{
    QFETCH(QString, status);
    QFETCH(bool, accepted);
    const QString answer = QStringLiteral("<MobResponse><Talao>4</Talao><Status>%1</Status></MobResponse>").arg(status);
    // This starts true and turns false only when requireNoFault throws, and the refusal must also
    // carry the refusal message.
    bool wasAccepted = true;
    try {
        ClassicPosRepository::requireNoFault(answer);
    } catch (const PosError &e) {
        QCOMPARE(e.message(), QStringLiteral("O Soap_Mob recusou a operação."));
        wasAccepted = false;
    }
    QCOMPARE(wasAccepted, accepted);
}

void TestSoapReaders::rowLookupHelpers()
{
    // Talao holds only a space, so firstValue passes over it and returns the Talão value. A list
    // in which no name has a value yields a null string.
    const PosSoapRows rows = ClassicPosRepository::rows(
        QStringLiteral("<NewDataSet><Table><Talao> </Talao><Talão>12</Talão></Table></NewDataSet>"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].firstValue({QStringLiteral("Talao"), QStringLiteral("Talão")}), QStringLiteral("12"));
    QCOMPARE(rows[0].firstValue({QStringLiteral("Numero")}), QString());
}

void TestSoapReaders::columnTextsAreValues()
{
    // The texts of an answer are stored together, and a text repeated row after row is shared (more
    // often than a block of texts holds texts); each must still live and change on its own.
    QString xml = QStringLiteral("<NewDataSet>");
    // With 3000 rows of four columns, Aberto and 5 each repeat 3000 times.
    for (int i = 0; i < 3000; ++i) {
        xml +=
            QStringLiteral("<Table><Talao>%1</Talao><Obs>texto %1</Obs><Estado>Aberto</Estado><Mesa>5</Mesa></Table>")
                .arg(i);
    }
    xml += QStringLiteral("</NewDataSet>");
    QStringList kept;
    {
        const PosSoapRows rows = ClassicPosRepository::rows(xml);
        QCOMPARE(rows.size(), 3000);
        // Every seventh row is sampled: kept[3k], kept[3k+1] and kept[3k+2] come from row 7k. So
        // kept[3] comes from row 7 and must read texto 7.
        for (qsizetype i = 0; i < rows.size(); i += 7) {
            kept << rows[i].value(u"Obs") << rows[i].value(u"Estado") << rows[i].value(u"Mesa");
        }
    }
    // Changing each copy must leave every other copy as it was, including copies of the same
    // repeated text.
    for (qsizetype i = 0; i < kept.size(); ++i) {
        kept[i].append(QStringLiteral(" mais"));
        kept[i].prepend(u'+');
    }
    for (qsizetype i = 0; i < kept.size(); i += 3) {
        QCOMPARE(kept[i], QStringLiteral("+texto %1 mais").arg(i / 3 * 7));
        QCOMPARE(kept[i + 1], QStringLiteral("+Aberto mais"));
        QCOMPARE(kept[i + 2], QStringLiteral("+5 mais"));
    }
}

void TestSoapReaders::largeAnswerTexts_data()
{
    // Answers past a million characters are converted to UTF-8 apart from smaller ones.
    QTest::addColumn<QString>("text");
    // 1.1 million ASCII characters, past the million-character threshold.
    QTest::newRow("ascii") << QString(1100000, u'a');
    QTest::newRow("accents") << QStringLiteral("Açúcar e café.").repeated(80000);
    QTest::newRow("two-byte") << QString(1100000, u'ç');
    QTest::newRow("three-byte") << QString(1100000, u'€');
    // An ASCII run followed by a tail of three-byte characters, so the text is not uniform.
    QTest::newRow("ascii, three-byte tail") << QString(1100000, u'a') + QString(200000, u'€');
    // Each repeat is three UTF-16 units, one ASCII letter and a surrogate pair, so 400000 repeats
    // give 1.2 million units.
    QTest::newRow("surrogate pairs") << QStringLiteral("x\U0001F377").repeated(400000);
}

void TestSoapReaders::largeAnswerTexts()
{
    QFETCH(QString, text);
    const QString xml =
        QStringLiteral("<NewDataSet><Table><Talao>7</Talao><Obs>%1</Obs></Table></NewDataSet>").arg(text);
    // Each of the three readers must return the value exactly. Using QVERIFY with == avoids
    // printing megabytes of text when the check fails.
    const PosSoapRows keyed = readPosSoapRows(xml);
    QCOMPARE(keyed.size(), 1);
    QVERIFY(keyed[0].value(u"Obs") == text);
    const PosSoapRows tables = ClassicPosRepository::rows(xml);
    QCOMPARE(tables.size(), 1);
    QVERIFY(tables[0].value(u"Obs") == text);
    const QList<PosSoapElement> elements = entitySearchRows(xml);
    QCOMPARE(elements.size(), 1);
    QVERIFY(elements[0].childText(u"Obs") == text);
}

QTEST_GUILESS_MAIN(TestSoapReaders)
#include "tst_soap_readers.moc"
