// The history and report readers on stored answers (golden files beside them), the history's search,
// the copy dialog's checks, the report codes in the interface language, and the printed reports at
// both roll widths.
#include "golden_file.h"
#include "history/copy_document_dialog_state.h"
#include "history/pos_history_document.h"
#include "history/pos_report.h"
#include "locale/pos_locale_controller.h"
#include "money/money.h"
#include "soap/pos_error.h"
#include "test_data.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace pos;

// Registers PosFieldMap with Qt's meta-type system so the data-driven tests can hold it in a QTest
// column and read it back with QFETCH.
Q_DECLARE_METATYPE(pos::PosFieldMap)

namespace {

// Builds the absolute path of a fixture under the source tree's tests/data/history folder, so the
// test runs from any build directory; the name is appended as given.
QString dataPath(const QString &name)
{
    return QStringLiteral(QUENDA_SOURCE_DIR "/tests/data/history/") + name;
}

// Flattens one row into a JSON object for golden comparison; entries are inserted in order, so
// when two entries share a name QJsonObject::insert keeps only the later value.
QJsonObject fields(const PosFieldMap &row)
{
    QJsonObject out;
    for (const PosFieldMap::Entry &entry : row.entries()) {
        out.insert(entry.name, entry.value);
    }
    return out;
}

} // namespace

// Each private slot is a test QTest runs in turn, and each slot ending in _data feeds rows to the
// slot of the same name without the suffix.
class TestHistoryReaders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Sets the interface language once before any test, since the fallback number text, the
    // customer text, the dialog's messages and the report codes are compared as pt_PT strings;
    // reportCodesInEnglish switches away and back to keep this.
    void initTestCase() { PosLocaleController::instance()->useConfiguredCode(QStringLiteral("pt_PT")); }

    // Duplicates collapse, rows without any key are skipped, and each card shows the number and the
    // customer by its rules.
    void historyRows()
    {
        // The golden output records the result of the collapsing and skipping rules, so any change
        // to them shows as a diff against history_rows.expected.json.
        const QList<PosHistoryDocument> documents =
            PosHistoryReader::parseHistory(test::readText(dataPath(QStringLiteral("history_rows.xml"))));
        QJsonArray out;
        for (const PosHistoryDocument &doc : documents) {
            // Each card is written with its raw fields beside the two derived texts, so a golden
            // diff shows which input produced which shown number or customer.
            out.append(QJsonObject{{QStringLiteral("talao"), doc.talao},
                                   {QStringLiteral("tipo"), doc.tipoDocumento},
                                   {QStringLiteral("serie"), doc.serie},
                                   {QStringLiteral("numero"), doc.numero},
                                   {QStringLiteral("data"), doc.data},
                                   {QStringLiteral("total"), doc.total},
                                   {QStringLiteral("mesa"), doc.mesa},
                                   {QStringLiteral("displayNumber"), doc.displayNumber()},
                                   {QStringLiteral("displayCustomer"), doc.displayCustomer()}});
        }
        // The trailing newline is part of the compared text, so the stored file must end with one;
        // the JSON is indented by two spaces.
        QUENDA_COMPARE_GOLDEN(dataPath(QStringLiteral("history_rows.expected.json")),
                              test::goldenJson(out, {}, 2) + '\n');
    }

    void displayNumber_data()
    {
        QTest::addColumn<PosFieldMap>("row");
        QTest::addColumn<QString>("shown");
        using E = PosFieldMap::Entry;
        // The full form joins the three as "type series/number": FS, A and 12 give "FS A/12".
        QTest::newRow("type, series and number")
            << PosFieldMap{E{"Tipo_Documento", "FS"}, E{"Serie", "A"}, E{"Numero_Documento", "12"}} << "FS A/12";
        // Without series or number the ticket follows the type after the word Talao: type VD and
        // ticket 7 give "VD Talao 7".
        QTest::newRow("type and ticket only") << PosFieldMap{E{"Talao", "7"}, E{"Tipo_Documento", "VD"}} << "VD Talao 7";
        QTest::newRow("type alone") << PosFieldMap{E{"Tipo_Documento", "VD"}} << "VD";
        // With no number, the UniqueId is shown verbatim instead of the type and series being
        // joined.
        QTest::newRow("unique id without number")
            << PosFieldMap{E{"Tipo_Documento", "FS"}, E{"Serie", "A"}, E{"UniqueId", "FS A/99"}} << "FS A/99";
        QTest::newRow("series only") << PosFieldMap{E{"Serie", "A"}} << "A";
        QTest::newRow("ticket only") << PosFieldMap{E{"Talao", "7"}} << "Talao 7";
        // A row with none of the keys shows the word Documento, the pt_PT text set in
        // initTestCase.
        QTest::newRow("nothing") << PosFieldMap{E{"Mesa", "3"}} << "Documento";
        // Keys are matched regardless of case, with hyphen and underscore treated alike, so
        // tipo-documento, SERIE and numero_documento read as the usual keys.
        QTest::newRow("keys in another case and spelling")
            << PosFieldMap{E{"tipo-documento", "FT"}, E{"SERIE", "B"}, E{"numero_documento", "3"}} << "FT B/3";
    }
    void displayNumber()
    {
        QFETCH(PosFieldMap, row);
        // fromRow builds the document from the loose field map, so this checks key matching and
        // displayNumber together.
        QTEST(PosHistoryDocument::fromRow(row).displayNumber(), "shown");
    }

    void displayCustomer_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("nif");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a name") << " Padaria Lda. " << "501964843" << "Padaria Lda.";
        QTest::newRow("no name: the tax number") << "" << "501964843" << "501964843";
        // Besides the empty value, the values NULL (in any case, as "NuLL" shows), none, 0 and
        // 999999990 all show Consumidor final instead of the number.
        QTest::newRow("null tax number") << "" << "NuLL" << "Consumidor final";
        QTest::newRow("none") << "" << "none" << "Consumidor final";
        QTest::newRow("zero") << "" << "0" << "Consumidor final";
        QTest::newRow("nothing") << "" << "" << "Consumidor final";
        QTest::newRow("final consumer number") << "" << "999999990" << "Consumidor final";
    }
    void displayCustomer()
    {
        QFETCH(QString, name);
        QFETCH(QString, nif);
        PosHistoryDocument doc;
        // Trimming happens here in the test, so these rows do not check that displayCustomer trims
        // the name itself.
        doc.clienteNome = name.trimmed();
        doc.clienteNif = nif;
        QTEST(doc.displayCustomer(), "shown");
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qsizetype>>("found");
        // Search text made only of spaces returns every index, 0 to 4, of the five documents
        // parsed from the fixture.
        QTest::newRow("empty: all") << "  " << QList<qsizetype>{0, 1, 2, 3, 4};
        // Matching ignores case and accepts a dash between series and number, so "nc a-2" finds
        // the document at index 3.
        QTest::newRow("a unique id") << "nc a-2" << QList<qsizetype>{3};
        QTest::newRow("series-number with a dash, other case") << "fr b-4" << QList<qsizetype>{1};
        QTest::newRow("series/number") << "A/12" << QList<qsizetype>{0};
        QTest::newRow("customer name") << "PADARIA" << QList<qsizetype>{1};
        // A total typed with a decimal comma still matches the stored total.
        QTest::newRow("total with a comma") << "25,00" << QList<qsizetype>{1};
        QTest::newRow("nothing matches") << "xyz" << QList<qsizetype>{};
    }
    void search()
    {
        QFETCH(QString, text);
        const QList<PosHistoryDocument> documents =
            PosHistoryReader::parseHistory(test::readText(dataPath(QStringLiteral("history_rows.xml"))));
        // filter returns positions into documents, not the documents themselves; the expected
        // lists are in ascending order.
        QTEST(PosHistoryReader::filter(documents, text), "found");
    }

    void historyFault()
    {
        const QString fault = QStringLiteral(
            "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><soap:Fault>"
            "<faultcode>soap:Server</faultcode><faultstring>boom</faultstring></soap:Fault></soap:Body>"
            "</soap:Envelope>");
        // A SOAP fault answer must raise PosError, while text that is not well-formed XML must
        // raise PosXmlParseError.
        QVERIFY_THROWS_EXCEPTION(PosError, PosHistoryReader::parseHistory(fault));
        QVERIFY_THROWS_EXCEPTION(PosXmlParseError, PosHistoryReader::parseHistory(QStringLiteral("<Table><Talao>")));
    }

    void documentLines()
    {
        // Line values stay as the text the answer holds, e.g. quantity "2.000" and tax "23" are
        // not reformatted.
        const QList<LinhaPos> lines =
            PosHistoryReader::parseLines(test::readText(dataPath(QStringLiteral("document_lines.xml"))));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].referencia, QStringLiteral("AGUA"));
        QCOMPARE(lines[0].descricao, QStringLiteral("Água 50cl"));
        QCOMPARE(lines[0].quantidade, QStringLiteral("2.000"));
        QCOMPARE(lines[0].valorLinhaTotal, QStringLiteral("2.00"));
        QCOMPARE(lines[0].percentagemImposto, QStringLiteral("6.00"));
        QCOMPARE(lines[0].flavours, QStringLiteral("fresca"));
        // numeroLinha and numeroLinhaDocumento are read separately; the second line's values 2 and
        // 3 show neither is copied from the other.
        QCOMPARE(lines[1].numeroLinha, QStringLiteral("2"));
        QCOMPARE(lines[1].numeroLinhaDocumento, QStringLiteral("3"));
        QCOMPARE(lines[1].descricao, QStringLiteral("Vinho tinto"));
        QCOMPARE(lines[1].valor, QStringLiteral("12.00"));
        QCOMPARE(lines[1].valorLinhaTotal, QStringLiteral("12.00"));
        QCOMPARE(lines[1].percentagemImposto, QStringLiteral("23"));
        QCOMPARE(lines[1].lei, QStringLiteral("M07"));
    }

    void copyDialogChecks_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("valid");
        QTest::newRow("1") << "1" << true;
        // Surrounding spaces are ignored, and 2147483647, the largest 32-bit signed int, is
        // accepted while one more is rejected, so the number must fit an int.
        QTest::newRow("largest") << " 2147483647 " << true;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("too large") << "2147483648" << false;
        // A twenty-digit value is rejected rather than wrapping around.
        QTest::newRow("far too large") << "99999999999999999999" << false;
        QTest::newRow("a letter") << "12a" << false;
        // Only plain digits pass: a plus sign, a letter, zero and blank text all get the same
        // message.
        QTest::newRow("a sign") << "+5" << false;
        QTest::newRow("blank") << "  " << false;
    }
    void copyDialogChecks()
    {
        QFETCH(QString, number);
        QFETCH(bool, valid);
        // numberProblem returns an empty string for a valid number and the pt_PT message
        // otherwise.
        QCOMPARE(CopyDocumentDialogState::numberProblem(number),
                 valid ? QString() : QStringLiteral("Indique um número válido."));
    }

    // The dialog: types from the loader, a failing loader and retry, a choice no longer listed
    // forgotten, and the request only for a valid form.
    void copyDialog()
    {
        // Each load is awaited synchronously with QCoro::waitFor, so every following check sees a
        // finished load.
        CopyDocumentDialogState dialog;
        bool fail = true;
        CopyDocumentDialogState::DocumentTypes offered{{"FS", "Fatura simplificada"}, {"FT", "Fatura"}};
        // The loader captures fail and offered by reference, so changing them between loads
        // changes what the next loadTask sees.
        dialog.setLoader([&]() -> QCoro::Task<CopyDocumentDialogState::DocumentTypes> {
            if (fail) {
                throw PosError(QStringLiteral("sem rede"));
            }
            co_return offered;
        });
        // First load: the loader throws, so failed() is set, copying is disabled and request gives
        // no value even for filled fields.
        QCoro::waitFor(dialog.loadTask());
        QVERIFY(dialog.failed());
        QVERIFY(!dialog.canCopy());
        QVERIFY(!dialog.request(QStringLiteral("A"), QStringLiteral("3")));

        fail = false;
        // Retrying after the failure clears failed() and enables copying; no type is chosen yet,
        // so typeProblem reports it.
        QCoro::waitFor(dialog.loadTask());
        QVERIFY(!dialog.failed());
        QVERIFY(dialog.canCopy());
        QCOMPARE(dialog.typeProblem(), QStringLiteral("Selecione o tipo de documento"));
        dialog.setChosenType(QStringLiteral("FT"));
        QVERIFY(dialog.typeProblem().isEmpty());
        QCOMPARE(dialog.seriesProblem(QStringLiteral("  ")), QStringLiteral("Indique a série."));
        // request returns std::nullopt whenever series or number fails its check; a blank series
        // or the number 0 is enough.
        QVERIFY(!dialog.request(QStringLiteral(" "), QStringLiteral("3")));
        QVERIFY(!dialog.request(QStringLiteral("A"), QStringLiteral("0")));
        // With a type chosen, request trims series and number and carries the chosen type code,
        // giving FT, A and 3.
        QCOMPARE(dialog.request(QStringLiteral(" A "), QStringLiteral(" 3 ")),
                 std::optional(CopyDocumentRequest{QStringLiteral("FT"), QStringLiteral("A"), QStringLiteral("3")}));

        // Reloading with FT no longer offered clears the chosen type, so a choice missing from the
        // new list is not kept.
        offered = {{"FS", "Fatura simplificada"}};
        QCoro::waitFor(dialog.loadTask());
        QVERIFY(dialog.chosenType().isEmpty());
    }

    // Each rule of the report reader on an answer of its shape.
    void reportRows_data()
    {
        QTest::addColumn<QString>("answer");
        // Each fixture name maps to a golden file with the same base name ending in
        // .expected.json.
        QTest::newRow("Table rows, as the back office writes them") << "report_table.xml";
        // This answer holds both Empresa and Table rows, and only the Empresa rows are expected in
        // the output.
        QTest::newRow("Empresa rows win over Table rows") << "report_products.xml";
        QTest::newRow("the children of Message") << "report_message.xml";
        QTest::newRow("rows found by a total or document field") << "report_loose.xml";
        QTest::newRow("a result sent as escaped XML") << "report_escaped.xml";
    }
    void reportRows()
    {
        QFETCH(QString, answer);
        QJsonArray out;
        for (const PosReportRow &row : PosReport::parseRows(test::readText(dataPath(answer)))) {
            out.append(fields(row));
        }
        // QString(answer) copies the name before replace, so answer itself is unchanged:
        // report_table.xml gives report_table.expected.json.
        QUENDA_COMPARE_GOLDEN(dataPath(QString(answer).replace(QStringLiteral(".xml"), QStringLiteral(".expected.json"))),
                              test::goldenJson(out, {}, 2) + '\n');
    }

    void reportNotXml()
    {
        // An unclosed document raises PosXmlParseError, while well-formed XML with no recognised
        // rows gives an empty list, not an error.
        QVERIFY_THROWS_EXCEPTION(PosXmlParseError, PosReport::parseRows(QStringLiteral("<Table><Total>")));
        QVERIFY(PosReport::parseRows(QStringLiteral("<Vazio/>")).isEmpty());
    }

    void reportCodes_data()
    {
        QTest::addColumn<bool>("payment");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // Document texts are matched by code or words, ignoring case and accents, and mapped to
        // short pt_PT labels.
        QTest::newRow("FS") << false << "FS" << "Fatura S.";
        QTest::newRow("simplified in words") << false << "Factura simplificada" << "Fatura S.";
        QTest::newRow("credit note") << false << "Nota de crédito" << "N. Crédito";
        QTest::newRow("credit note, no preposition") << false << "NOTA CREDITO" << "N. Crédito";
        // Fatura-Recibo must give Fac/Rec, not Fatura, so the invoice-receipt match has to be
        // tried before the plain invoice match.
        QTest::newRow("invoice-receipt before invoice") << false << "Fatura-Recibo" << "Fac/Rec";
        QTest::newRow("FAC") << false << "fac" << "Fatura";
        QTest::newRow("counter sale, accents") << false << "Venda ao Balcão" << "Venda ao balcão";
        QTest::newRow("entry guide") << false << "Guia de entrada" << "G. Entrada";
        // Unrecognised text is returned unchanged.
        QTest::newRow("unknown code as it is") << false << "ZZ" << "ZZ";
        // Text made only of separators keeps them with the spaces collapsed: "  -  / " becomes "-
        // /".
        QTest::newRow("blank token: collapsed") << false << "  -  / " << "- /";
        QTest::newRow("cash") << true << "Numerário" << "Numerário";
        QTest::newRow("NU") << true << "nu" << "Numerário";
        // Several spellings map to one payment label: NU and Efectivo both give Numerário, MB the
        // debit card text and VISA the credit card text.
        QTest::newRow("efectivo") << true << "Efectivo" << "Numerário";
        QTest::newRow("multibanco") << true << "MB" << "Cartão de débito";
        QTest::newRow("visa") << true << "VISA" << "Cartão de crédito";
        QTest::newRow("cheque") << true << "CH" << "Cheque";
        QTest::newRow("unknown payment") << true << "CC" << "CC";
    }
    void reportCodes()
    {
        QFETCH(bool, payment);
        QFETCH(QString, text);
        // The payment flag picks which of the two mapping functions is under test; both read the
        // current interface language.
        QTEST(payment ? PosReport::localizedPaymentText(text) : PosReport::localizedDocumentText(text), "shown");
    }

    void reportCodesInEnglish()
    {
        // English is used only for the one call, and pt_PT is restored before the comparison, so a
        // failing QCOMPARE cannot leave later tests in English.
        PosLocaleController::instance()->useConfiguredCode(QStringLiteral("en"));
        const QString shown = PosReport::localizedDocumentText(QStringLiteral("NC"));
        PosLocaleController::instance()->useConfiguredCode(QStringLiteral("pt_PT"));
        QCOMPARE(shown, QStringLiteral("Credit note"));
    }

    // The printed reports at both widths: nothing past the line, every total whole and ending at the
    // right edge.
    void printedReports_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("width");
        // Each of the four report ids runs at 42 and at 48 columns, giving eight rows plus the
        // empty one.
        for (const int width : {42, 48}) {
            QTest::addRow("1 at %d", width) << "1" << "report_table.xml" << width;
            QTest::addRow("2 at %d", width) << "2" << "report_table.xml" << width;
            QTest::addRow("3 at %d", width) << "3" << "report_message.xml" << width;
            QTest::addRow("4 at %d", width) << "4" << "report_products.xml" << width;
        }
        // Report 2 with no rows checks the layout when there is nothing to list; its golden name
        // gets the _empty suffix.
        QTest::newRow("no rows") << "2" << "" << 42;
    }
    void printedReports()
    {
        QFETCH(QString, id);
        QFETCH(QString, answer);
        QFETCH(int, width);
        const QList<PosReportRow> rows =
            answer.isEmpty() ? QList<PosReportRow>() : PosReport::parseRows(test::readText(dataPath(answer)));
        // The heading values and a fixed date-time are passed in, so the output is identical on
        // every run and can match the golden file.
        const QStringList lines =
            PosReport::buildPrintLines(id, rows, width, QStringLiteral("Tasca do Rio, Lda."), QStringLiteral("PT501964843"),
                                       QDateTime(QDate(2026, 12, 14), QTime(23, 5, 9)));
        const qsizetype tableStart = 8;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // Every line, the heading included, must fit the roll width.
            QVERIFY2(lines.at(i).size() <= width, qPrintable(lines.at(i)));
            // Only body lines are checked, and only when there are rows; each must fill the width
            // exactly.
            if (i > tableStart && i < lines.size() - 1 && !rows.isEmpty()) {
                QCOMPARE(lines.at(i).size(), width);
                // The row's total, whole, at the right edge.
                const QString total = PosReport::reportValue(rows.at(i - tableStart - 1),
                                                             {QStringLiteral("Total"), QStringLiteral("Valor_Total")});
                // reportValue is given Total and Valor_Total as the keys to look for; a value
                // Money can read is compared in Money's text form, any other value as it is.
                const QString shown = Money::tryRead(total) ? Money::tryRead(total)->toText() : total;
                // The leading space ensures the total is printed whole and not run into the column
                // before it.
                QVERIFY2(lines.at(i).endsWith(u' ' + shown), qPrintable(lines.at(i)));
            }
        }
        // The golden name joins id, width and the _empty suffix: report 2 at 42 with no rows reads
        // printed_report_2_42_empty.txt.
        QUENDA_COMPARE_GOLDEN(dataPath(QStringLiteral("printed_report_%1_%2%3.txt")
                                           .arg(id)
                                           .arg(width)
                                           .arg(rows.isEmpty() ? QStringLiteral("_empty") : QString())),
                              lines.join(u'\n').toUtf8() + '\n');
    }
};

QTEST_GUILESS_MAIN(TestHistoryReaders)
#include "tst_history_readers.moc"
