// Rules of the table-service workspace that need no server: table lists and statuses, the open
// ticket, ticket dates, line grouping, quantity and money texts, the keypads and the table choice.
#include "documents/linha_pos_reader.h"
#include "locale/pos_locale_controller.h"
#include "locale/pos_text.h"
#include "workspace/classic_keypad.h"
#include "workspace/classic_tables.h"
#include "workspace/classic_terminal_selector_state.h"
#include "workspace/classic_ticket_line.h"
#include "workspace/classic_ticket_line_model.h"
#include "workspace/classic_ticket_reader.h"
#include "workspace/classic_workspace_state.h"
#include "workspace/ticket_utils.h"

#include <QSignalSpy>
#include <QTest>

using namespace pos;

// Registers std::optional<ClassicTicketCustomer> with Qt's meta-type system, so
// ticketCustomer_data can use it as a column type for QTest::addColumn and QFETCH; without this
// the column declarations do not compile.
Q_DECLARE_METATYPE(std::optional<pos::ClassicTicketCustomer>)

namespace {

// A Table row element; an empty value leaves the column out.
QString tableRow(const QList<QPair<QString, QString>> &columns)
{
    QString xml = QStringLiteral("<Table>");
    for (const auto &[name, value] : columns) {
        // The %1 placeholder is used for both the opening and closing tag, so {"Mesa","5"} gives
        // <Mesa>5</Mesa>; values go in unescaped, so callers pass only plain text with no markup
        // characters.
        xml += QStringLiteral("<%1>%2</%1>").arg(name, value);
    }
    return xml + QStringLiteral("</Table>");
}

// Wraps the given Table rows in a SOAP envelope whose body nests MobResponse, MobResult and
// NewDataSet, which is the shape the readers under test parse; an empty list gives an empty
// NewDataSet, as used by the "no table rows" case.
QString dataSet(const QStringList &rows)
{
    return QStringLiteral("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                          "<MobResponse><MobResult><NewDataSet>") +
           rows.join(QString()) + QStringLiteral("</NewDataSet></MobResult></MobResponse></soap:Body></soap:Envelope>");
}

// Builds a data set with one Table row per entry, each carrying only a Mesa column, as input for
// classicTableNumbers.
QString mesas(const QStringList &numbers)
{
    QStringList rows;
    for (const QString &number : numbers) {
        rows << tableRow({{QStringLiteral("Mesa"), number}});
    }
    return dataSet(rows);
}

// The defaults describe an open TL ticket: state A, with Fechado and Anulado empty. Later
// parameters are positional, so a case that needs estado must also pass type and fechado.
PosSoapRow ticketRow(const QString &mesa, const QString &talao, const QString &date,
                     const QString &type = QStringLiteral("TL"), const QString &fechado = QString(),
                     const QString &estado = QStringLiteral("A"), const QString &anulado = QString())
{
    return PosSoapRow{{QStringLiteral("Mesa"), mesa},       {QStringLiteral("Tipo_Documento"), type},
                      {QStringLiteral("Talao"), talao},     {QStringLiteral("Data_Talao"), date},
                      {QStringLiteral("Fechado"), fechado}, {QStringLiteral("Estado"), estado},
                      {QStringLiteral("Anulado"), anulado}};
}

// Copies every text field as given, with comma decimals, signs and blanks untouched, so grouping
// and the filters see the raw server strings; unit goes to valor and total to valorLinhaTotal.
LinhaPos linha(const QString &number, const QString &reference, const QString &description, const QString &quantity,
               const QString &unit, const QString &total, const QString &flavours = QString())
{
    LinhaPos line;
    line.numeroLinha = number;
    line.referencia = reference;
    line.descricao = description;
    line.quantidade = quantity;
    line.valor = unit;
    line.valorLinhaTotal = total;
    line.flavours = flavours;
    return line;
}

} // namespace

// Each private slot is a test function, run in declaration order; a slot ending in _data supplies
// rows to the slot of the same name, which reads them with QFETCH or compares them with QTEST.
class TestTicketRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // ---- tables ------------------------------------------------------------------------------

    void tableNumbers_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("expected");
        // "03" counts as a repeat of "3" once leading zeros are stripped, and "0" is not listed as
        // a table, so only 3 and 12 remain.
        QTest::newRow("duplicates, leading zeros and 0 dropped")
            << mesas({"3", "12", "03", "0"}) << QStringList{"3", "12"};
        // A text sort would give 1, 10, 100, 9; the expected order sorts by numeric value.
        QTest::newRow("numeric order, not text order")
            << mesas({"10", "9", "100", "1"}) << QStringList{"1", "9", "10", "100"};
        QTest::newRow("005 is table 5") << mesas({"005", " 7 "}) << QStringList{"5", "7"};
        // Only all-digit values count: "4a" and "-2" are rejected, as are words and blanks.
        QTest::newRow("words and blanks skipped") << mesas({"Bar", "", "4a", "-2", "6"}) << QStringList{"6"};
        QTest::newRow("no table rows") << dataSet({}) << QStringList{};
    }
    void tableNumbers()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, expected);
        QCOMPARE(classicTableNumbers(body), expected);
    }

    void defaultTableList_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("last");
        QTest::newRow("ten") << 10 << "10";
        // A count of 0 is clamped to 1, so the list is "0","1"; 5000 is clamped to 999, giving the
        // 1000 entries "0" to "999".
        QTest::newRow("clamped up to one") << 0 << "1";
        QTest::newRow("clamped down to 999") << 5000 << "999";
    }
    void defaultTableList()
    {
        QFETCH(int, count);
        QFETCH(QString, last);
        const QStringList list = classicDefaultTableNumbers(count);
        // The list always starts at table 0 and the loop checks that there are no gaps, so its
        // size is the clamped count plus one.
        QCOMPARE(list.constFirst(), QStringLiteral("0"));
        QCOMPARE(list.constLast(), last);
        for (qsizetype i = 0; i < list.size(); ++i) {
            QCOMPARE(list.at(i), QString::number(i));
        }
    }

    void tableCountFromConfig_data()
    {
        QTest::addColumn<PosSoapRow>("row");
        QTest::addColumn<int>("count");
        // The keys are tried in order and the first positive whole number wins, so Numero_Mesas 25
        // beats Mesas 7.
        QTest::newRow("first key") << PosSoapRow{{"Numero_Mesas", "25"}, {"Mesas", "7"}} << 25;
        QTest::newRow("zero falls through") << PosSoapRow{{"Numero_Mesas", "0"}, {"Mesas", "7"}} << 7;
        QTest::newRow("words fall through") << PosSoapRow{{"Numero_Mesas", "abc"}, {"POS.Mesas", "12"}} << 12;
        // Both the accented spelling of the key and surrounding blanks are accepted.
        QTest::newRow("accented key") << PosSoapRow{{"Número_Mesas", " 30 "}} << 30;
        QTest::newRow("above 999") << PosSoapRow{{"Numero_Mesas", "5000"}} << 999;
        // When no key gives a positive number, the count falls back to 10.
        QTest::newRow("none qualifies") << PosSoapRow{{"Numero_Mesas", "0"}, {"Mesas", "-3"}} << 10;
    }
    void tableCountFromConfig()
    {
        QFETCH(PosSoapRow, row);
        QFETCH(int, count);
        QCOMPARE(classicReadNumeroMesas(row), count);
    }

    void companySettings()
    {
        // The expectations show the document type trimmed and upper-cased, and Data_Acesso parsed
        // from its space-separated date and time.
        const ClassicCompanySettings settings = ClassicCompanySettings::fromConfigRow(
            PosSoapRow{{"Tipo_Documento", " tl "}, {"Numero_Mesas", "20"}, {"Data_Acesso", "2025-03-05 14:03:09"}});
        QCOMPARE(settings.documentType, QStringLiteral("TL"));
        QCOMPARE(settings.tableCount, 20);
        QVERIFY(settings.accessTime);
        QCOMPARE(*settings.accessTime, QDateTime(QDate(2025, 3, 5), QTime(14, 3, 9)));
        // Unparsable text leaves accessTime as an empty optional rather than an invalid date.
        QVERIFY(!ClassicCompanySettings::fromConfigRow(PosSoapRow{{"Data_Acesso", "ontem"}}).accessTime);
    }

    void openTableStatuses()
    {
        const QString body = dataSet({
            tableRow({{"Mesa", "05"}, {"Tipo_Documento", "TL"}, {"Talao", "77"}, {"Total", "12,50"}}),
            tableRow({{"Mesa", "005"}, {"Tipo_Documento", "TL"}, {"Talao", "78"}, {"Total", "3"}}),
            tableRow({{"Mesa", "8"}, {"Tipo_Documento", "TL"}, {"Talao", "80"}, {"Valor_Total", " 1 234.5 "}}),
            tableRow({{"Mesa", "9"}, {"Tipo_Documento", "FS"}, {"Talao", "81"}, {"Total", "9"}}),
            tableRow({{"Mesa", "3"}, {"Tipo_Documento", "TL"}, {"Talao", "82"}, {"Fechado", "1"}}),
            tableRow({{"Mesa", "4"}, {"Tipo_Documento", "TL"}, {"Talao", "83"}}),
        });
        // The type "tl" is matched against "TL" without regard to case. Table 9 (type FS) and
        // table 3 (Fechado 1) are excluded. Table 4 has no total and still counts as open with a
        // zero Money. Table 8's " 1 234.5 " from Valor_Total becomes 123450 cents.
        const QMap<QString, ClassicTableStatus> statuses = classicOpenTableStatuses(body, QStringLiteral("tl"));
        // "05" pads to the key of table 5; "005" does not, so ticket 78 belongs to no button.
        const QMap<QString, ClassicTableStatus> expected{
            {"5", {Money::fromCents(1250), true}}, {"8", {Money::fromCents(123450), true}}, {"4", {Money(), true}}};
        QCOMPARE(statuses, expected);
    }

    void openTicket_data()
    {
        QTest::addColumn<PosSoapRows>("rows");
        QTest::addColumn<QString>("talao");
        // The closed ticket 1 is skipped even though its time is later.
        QTest::newRow("closed one skipped")
            << PosSoapRows{ticketRow("7", "1", "2025-01-01 10:00", "TL", "1"), ticketRow("7", "2", "2025-01-01 09:00")}
            << "2";
        // "07" matches the requested " 7", so table numbers are compared as numbers after
        // trimming; ticket 2 wins because of its later time.
        QTest::newRow("later date wins") << PosSoapRows{ticketRow("7", "1", "2025-01-01 10:00"),
                                                        ticketRow("07", "2", "2025-01-01 11:00")}
                                         << "2";
        // An unparsable date ranks below any parsed date, even a very old one.
        QTest::newRow("unparsable date loses")
            << PosSoapRows{ticketRow("7", "1", "quando"), ticketRow("7", "2", "1950-06-01 00:00")} << "2";
        QTest::newRow("other document type never") << PosSoapRows{ticketRow("7", "1", "2025-01-01 10:00", "FS")} << "";
        // Each of these rows is excluded: state "f" counts as closed even in lower case, Anulado
        // "1" marks a cancelled ticket, and an empty Talao cannot be opened.
        QTest::newRow("state F, cancelled, no ticket number")
            << PosSoapRows{ticketRow("7", "1", "2025-01-01", "TL", "", "f"),
                           ticketRow("7", "2", "2025-01-01", "TL", "", "A", "1"), ticketRow("7", "", "2025-01-01")}
            << "";
        QTest::newRow("another table") << PosSoapRows{ticketRow("17", "1", "2025-01-01")} << "";
    }
    void openTicket()
    {
        QFETCH(PosSoapRows, rows);
        QFETCH(QString, talao);
        // The table " 7" has a blank and the type is lower case, so trimming and case are left to
        // classicOpenTicket. An expected empty talao means no row was returned.
        const std::optional<PosSoapRow> found = classicOpenTicket(rows, QStringLiteral(" 7"), QStringLiteral("tl"));
        QCOMPARE(found ? found->value(u"Talao") : QString(), talao);
    }

    // The tables that can be joined into ticket 20: one open ticket per whole-number table of the
    // document type, the current ticket and closed or other-type tickets left out, sorted by table.
    void joinCandidates()
    {
        const PosSoapRows rows{
            {{"Mesa", "12"}, {"Talao", "31"}, {"Tipo_Documento", "VB"}},
            {{"Mesa", "3"}, {"Talao", "20"}, {"Tipo_Documento", "VB"}},
            {{"Mesa", "5"}, {"Talao", "25"}, {"Tipo_Documento", "VB"}, {"Fechado", "1"}},
            {{"Mesa", "5"}, {"Talao", "26"}, {"Tipo_Documento", "VB"}},
            {{"Mesa", "8"}, {"Talao", "27"}, {"Tipo_Documento", "FS"}},
            {{"Mesa", "x"}, {"Talao", "28"}, {"Tipo_Documento", "VB"}},
            {{"Mesa", "-1"}, {"Talao", "29"}, {"Tipo_Documento", "VB"}},
            {{"Mesa", "12"}, {"Talao", "31"}, {"Tipo_Documento", "VB"}},
        };
        QStringList tickets;
        // The current ticket "20" is left out, which removes table 3. The row for 12/31 appears at
        // both ends, so the expected list checks that each ticket is listed once. The expected
        // order 5 then 12 checks numeric sorting, since text order would put 12 first.
        for (const PosSoapRow &row : classicJoinTableCandidates(rows, QStringLiteral("vb"), QStringLiteral("20"))) {
            // Each candidate is formatted as table=ticket so the whole result can be compared as
            // one list.
            tickets << row.value(u"Mesa") + u'=' + row.value(u"Talao");
        }
        QCOMPARE(tickets, (QStringList{"5=26", "12=31"}));
    }

    void ticketDates_data()
    {
        QTest::addColumn<PosSoapRows>("rows");
        QTest::addColumn<QDateTime>("expected");
        // A space between date and time is accepted in place of the ISO "T" separator.
        QTest::newRow("blank becomes T") << PosSoapRows{{{"Data_Talao", "2025-03-05 14:03:09"}}}
                                         << QDateTime(QDate(2025, 3, 5), QTime(14, 3, 9));
        // Data_Talao fails to parse, so the next key, Data_Abertura, is used, keeping its
        // milliseconds.
        QTest::newRow("later key when the first does not parse")
            << PosSoapRows{{{"Data_Talao", "amanhã"}, {"Data_Abertura", "2025-03-05T08:00:00.250"}}}
            << QDateTime(QDate(2025, 3, 5), QTime(8, 0, 0, 250));
        // An empty date in the first row moves the search on to the next row; a date without a
        // time gives midnight.
        QTest::newRow("next row") << PosSoapRows{{{"Data", ""}}, {{"Data", "2024-12-31"}}}
                                  << QDateTime(QDate(2024, 12, 31), QTime(0, 0));
        QTest::newRow("none") << PosSoapRows{{{"Data", "x"}}} << QDateTime();
    }
    void ticketDates()
    {
        QFETCH(PosSoapRows, rows);
        QFETCH(QDateTime, expected);
        // value_or turns a missing date into an invalid QDateTime, so the "none" row expects
        // QDateTime().
        QCOMPARE(classicTicketDateFromRows(rows).value_or(QDateTime()), expected);
    }

    void commandCodes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        // A code is trimmed and its leading zeros are dropped, but "000" becomes "0" rather than
        // empty. More than six digits, any letter, or an empty text gives nullopt, which value_or
        // turns into the expected "".
        QTest::newRow("trimmed, leading zero dropped") << " 042 "
                                                       << "42";
        QTest::newRow("007 is card 7") << "007"
                                       << "7";
        QTest::newRow("zero") << "000"
                              << "0";
        QTest::newRow("six digits") << "123456"
                                    << "123456";
        QTest::newRow("seven digits") << "1234567"
                                      << "";
        QTest::newRow("letters") << "12a"
                                 << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void commandCodes()
    {
        QFETCH(QString, text);
        QFETCH(QString, code);
        QCOMPARE(classicCommandCode(text).value_or(QString()), code);
    }

    void terminalFlags_data()
    {
        QTest::addColumn<PosTerminal>("terminal");
        QTest::addColumn<bool>("mesaZero");
        QTest::addColumn<bool>("card");
        QTest::addColumn<bool>("entryOnly");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("version");
        // In these rows entryPosition and insertVersion follow isCard: card terminals give "-1"
        // and "2.0", the others "00" and "1.0". entryOnly varies independently, and only mesaZero
        // sets the mesaZero flag.
        QTest::newRow("mesaZero") << PosTerminal::mesaZero << true << false << false << "00"
                                  << "1.0";
        QTest::newRow("restaurante") << PosTerminal::restaurante << false << false << false << "00"
                                     << "1.0";
        QTest::newRow("restaurante2") << PosTerminal::restaurante2 << false << false << true << "00"
                                      << "1.0";
        QTest::newRow("balcao") << PosTerminal::balcao << false << true << false << "-1"
                                << "2.0";
        QTest::newRow("varejo") << PosTerminal::varejo << false << true << true << "-1"
                                << "2.0";
    }
    void terminalFlags()
    {
        QFETCH(PosTerminal, terminal);
        const ClassicTerminalFlags flags = ClassicTerminalFlags::of(terminal);
        // QTEST compares each value with the column of the same name in the current data row.
        QTEST(flags.mesaZero, "mesaZero");
        QTEST(flags.isCard, "card");
        QTEST(flags.entryOnly, "entryOnly");
        QTEST(flags.entryPosition(), "position");
        QTEST(flags.insertVersion(), "version");
    }

    // ---- the table selector --------------------------------------------------------------------

    void selectorKeypad()
    {
        ClassicTerminalSelectorState selector;
        selector.setNumber(QStringLiteral("12"));
        // ⌫ removes the last character, so "12" becomes "1".
        selector.press(QStringLiteral("⌫"));
        QCOMPARE(selector.number(), QStringLiteral("1"));
        selector.press(QStringLiteral("C"));
        // After C clears the number, ⌫ on the empty number leaves it empty.
        selector.press(QStringLiteral("⌫"));
        QCOMPARE(selector.number(), QString());
        // Eleven presses give the digits 0 to 9 and then 0 again; the eleventh is dropped, so the
        // number holds at most ten characters and keeps its leading zero.
        for (int i = 0; i < 11; ++i) {
            selector.press(QString::number(i % 10));
        }
        QCOMPARE(selector.number(), QStringLiteral("0123456789"));
        // A key that is not a digit, C or ⌫ leaves the number unchanged.
        selector.press(QStringLiteral("x"));
        QCOMPARE(selector.number(), QStringLiteral("0123456789"));
    }

    // The selector's title and table buttons follow a change of the interface language while shown.
    void selectorFollowsTheLanguage()
    {
        ClassicTerminalSelectorState selector;
        // The table count is set before the spies are attached, so only emissions caused by the
        // language changes are counted.
        selector.setTableCount(2);
        QSignalSpy title(&selector, &ClassicTerminalSelectorState::terminalChanged);
        QSignalSpy buttons(&selector, &ClassicTerminalSelectorState::tablesChanged);
        PosLocaleController::instance()->useConfiguredCode(QStringLiteral("en-GB"));
        const QString english = selector.title();
        // PosLocaleController is a process-wide instance, so this test leaves the interface
        // language at pt-PT for the tests that run after it.
        PosLocaleController::instance()->useConfiguredCode(QStringLiteral("pt-PT"));
        QVERIFY(title.size() >= 2);
        QVERIFY(buttons.size() >= 2);
        QVERIFY(selector.title() != english);
        // The title must end with the current translation of "table", which confirms it was
        // rebuilt in the new language.
        QVERIFY(selector.title().endsWith(PosText::current().ui(QStringLiteral("table"))));
    }

    void selectorChoice_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("chosen");
        // A typed value loses its leading zeros, so "007" chooses table 7.
        QTest::newRow("typed 007") << "007"
                                   << ""
                                   << "7";
        QTest::newRow("typed, with blanks") << " 3 "
                                            << ""
                                            << "3";
        // A button's table takes precedence over the typed number.
        QTest::newRow("button wins over the field") << "3"
                                                    << "12"
                                                    << "12";
        // Table 0 is in the default list, so typing "0" is a valid choice.
        QTest::newRow("counter position") << "0"
                                          << ""
                                          << "0";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        // Table 13 is outside the list of a 12-table count. The far larger typed value below is
        // also rejected rather than producing a table.
        QTest::newRow("not in the list") << "13"
                                         << ""
                                         << "";
        QTest::newRow("too large to be a table") << "99999999999999999999999"
                                                 << ""
                                                 << "";
    }
    void selectorChoice()
    {
        QFETCH(QString, typed);
        QFETCH(QString, button);
        QFETCH(QString, chosen);
        ClassicTerminalSelectorState selector;
        selector.setTableCount(12);
        // No server configured: the load falls back to the list of the table count.
        QCoro::waitFor(selector.loadTables());
        // With 12 tables the fallback list runs from "0" to "12".
        QCOMPARE(selector.tables(), classicDefaultTableNumbers(12));
        QSignalSpy spy(&selector, &ClassicTerminalSelectorState::chosen);
        selector.setNumber(typed);
        selector.choose(button);
        // On success there is exactly one chosen signal, whose first argument is the table text,
        // and no error text.
        if (!chosen.isEmpty()) {
            QCOMPARE(spy.size(), 1);
            QCOMPARE(spy.constFirst().constFirst().toString(), chosen);
            QVERIFY(selector.errorText().isEmpty());
            return;
        }
        // On failure no chosen signal is emitted and a Portuguese error text is set; pressing C
        // clears that error.
        QVERIFY(spy.isEmpty());
        QCOMPARE(selector.errorText(), QStringLiteral("Selecione uma mesa cadastrada."));
        selector.press(QStringLiteral("C"));
        QVERIFY(selector.errorText().isEmpty());
    }

    // ---- grouping and texts --------------------------------------------------------------------

    void grouping_data()
    {
        QTest::addColumn<QList<LinhaPos>>("lines");
        QTest::addColumn<QList<LinhaUI>>("expected");
        // The second row repeats line number 1, so "Sopa" becomes a detail of the menu line
        // instead of a line of its own. LinhaUI holds reference, description, quantity, the total
        // formatted with a comma and two decimals, and the details.
        QTest::newRow("menu component is a detail of its line")
            << QList<LinhaPos>{linha("1", "MENU", "Menu do dia", "1", "9", "9"),
                               linha("1", "SOPA", "Sopa", "1", "0", "0"), linha("2", "AGUA", "Água", "2", "1", "2")}
            << QList<LinhaUI>{{"MENU", "Menu do dia", "1", "9,00", "Sopa"}, {"AGUA", "Água", "2", "2,00", ""}};
        // A row with no number and zero amounts is appended to the previous line's details, joined
        // by newlines: the earlier flavours, then the row's description, then its flavour parts,
        // with blanks trimmed and the lone "-" part dropped.
        QTest::newRow("row without number or amounts folds into the latest line")
            << QList<LinhaPos>{linha("3", "BIFE", "Bife", "1", "12", "12", "mal passado"),
                               linha("", "", "Sem sal", "0", "0", "0", "extra; -;batata")}
            << QList<LinhaUI>{{"BIFE", "Bife", "1", "12,00", "mal passado\nSem sal\nextra\nbatata"}};
        // A non-zero total keeps a row without a line number as a separate line.
        QTest::newRow("same row with an amount is its own line")
            << QList<LinhaPos>{linha("3", "BIFE", "Bife", "1", "12", "12"),
                               linha("", "MOLHO", "Molho", "1", "0", "1,00")}
            << QList<LinhaUI>{{"BIFE", "Bife", "1", "12,00", ""}, {"MOLHO", "Molho", "1", "1,00", ""}};
        // Lines with the same article are never merged.
        QTest::newRow("equal articles stay apart")
            << QList<LinhaPos>{linha("1", "CAFE", "Café", "1", "0,80", "0,80"),
                               linha("2", "CAFE", "Café", "1", "0,80", "0,80")}
            << QList<LinhaUI>{{"CAFE", "Café", "1", "0,80", ""}, {"CAFE", "Café", "1", "0,80", ""}};
        // A line with a negative quantity is left out of the display entirely.
        QTest::newRow("negative quantity hidden")
            << QList<LinhaPos>{linha("1", "CAFE", "Café", "-1", "0,80", "-0,80")} << QList<LinhaUI>{};
        // A fractional quantity 0,5 is shown with three decimals as "0,500"; the detail "fatiado",
        // coming from both the flavours and the component row, is kept only once.
        QTest::newRow("repeated detail kept once, fractional quantity")
            << QList<LinhaPos>{linha("4", "QUEIJO", "Queijo", "0,5", "10", "5", "fatiado"),
                               linha("4", "X", "fatiado", "1", "0", "0")}
            << QList<LinhaUI>{{"QUEIJO", "Queijo", "0,500", "5,00", "fatiado"}};
        // The total "2.469,00" is read with the point as a thousands separator and printed without
        // grouping as "2469,00"; the quantity "2.000" is expected as "2".
        QTest::newRow("thousands point") << QList<LinhaPos>{linha("1", "VINHO", "Vinho", "2.000", "1.234,50",
                                                                  "2.469,00")}
                                         << QList<LinhaUI>{{"VINHO", "Vinho", "2", "2469,00", ""}};
    }
    void grouping()
    {
        QFETCH(QList<LinhaPos>, lines);
        QFETCH(QList<LinhaUI>, expected);
        QCOMPARE(ticket::agruparLinhas(lines), expected);
    }

    void details_data()
    {
        QTest::addColumn<QString>("flavours");
        QTest::addColumn<QString>("clean");
        // Parts are split on semicolons and line breaks, then trimmed; empty parts and "-" parts
        // are dropped and the rest are joined with "\n".
        QTest::newRow("three parts, middle dash") << "sem gelo; - ;limão"
                                                  << "sem gelo\nlimão";
        QTest::newRow("line breaks") << "a\r\n\r\nb\n"
                                     << "a\nb";
        QTest::newRow("dash alone") << " - "
                                    << "";
    }
    void details()
    {
        QFETCH(QString, flavours);
        QTEST(ticket::cleanDetail(flavours), "clean");
    }

    void flavorText()
    {
        // The text is the trimmed description followed by each flavour part on its own line.
        QCOMPARE(ticket::linhaFlavorText(linha("1", "R1", " Batatas ", "1", "0", "0", "fritas;sal")),
                 QStringLiteral("Batatas\nfritas\nsal"));
        // An empty description with no flavours falls back to the reference; with both description
        // and reference empty, only the flavours remain.
        QCOMPARE(ticket::linhaFlavorText(linha("1", "R1", "", "1", "0", "0", "")), QStringLiteral("R1"));
        QCOMPARE(ticket::linhaFlavorText(linha("1", "", "", "1", "0", "0", "só isto")), QStringLiteral("só isto"));
    }

    void partialCloseFilter_data()
    {
        QTest::addColumn<LinhaPos>("line");
        QTest::addColumn<bool>("counts");
        // Whether a line counts toward a partial close depends on its line total, not its unit
        // price ("total only" counts). A zero-total component and a returned line with negative
        // quantity do not count.
        QTest::newRow("priced") << linha("1", "A", "A", "1", "2", "2") << true;
        QTest::newRow("total only") << linha("1", "A", "A", "1", "0", "2") << true;
        QTest::newRow("free component") << linha("1", "A", "A", "1", "0", "0") << false;
        QTest::newRow("returned") << linha("1", "A", "A", "-1", "2", "-2") << false;
    }
    void partialCloseFilter()
    {
        QFETCH(LinhaPos, line);
        QTEST(ticket::linhaContaParaParcial(line), "counts");
    }

    void lineRecords()
    {
        // fromRow fills the description from Referencia when there is no description column, reads
        // Taxa_Imposto as the tax percentage and Flavor as the flavours, turns a missing value
        // into "0" and a missing Lei into an empty string.
        const LinhaPos fromRow = LinhaPosReader::fromRow(PosSoapRow{
            {"Linha", "4"}, {"Referencia", "CAFE"}, {"Taxa_Imposto", "23"}, {"Flavor", "curto"}, {"Quantidade", "2"}});
        QCOMPARE(fromRow.numeroLinha, QStringLiteral("4"));
        QCOMPARE(fromRow.descricao, QStringLiteral("CAFE"));
        QCOMPARE(fromRow.percentagemImposto, QStringLiteral("23"));
        QCOMPARE(fromRow.flavours, QStringLiteral("curto"));
        QCOMPARE(fromRow.valor, QStringLiteral("0"));
        QCOMPARE(fromRow.lei, QString());
        // fromEntryLine reads other column names (Numero_Linha_Documento, Percentagem_Imposto,
        // Lei) and also turns a missing quantity into "0".
        const LinhaPos fromEntry = LinhaPosReader::fromEntryLine(
            {{"Numero_Linha_Documento", "9"}, {"Referencia", "X"}, {"Percentagem_Imposto", "6"}, {"Lei", "M07"}});
        QCOMPARE(fromEntry.numeroLinhaDocumento, QStringLiteral("9"));
        QCOMPARE(fromEntry.percentagemImposto, QStringLiteral("6"));
        QCOMPARE(fromEntry.lei, QStringLiteral("M07"));
        QCOMPARE(fromEntry.quantidade, QStringLiteral("0"));
    }

    // ---- the entry keypad ----------------------------------------------------------------------

    void keypad_data()
    {
        QTest::addColumn<ClassicField>("field");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("entry");
        // A leading zero is replaced by the next digit, so pressing 0 then 3 gives "3".
        QTest::newRow("quantity 0 then 3") << ClassicField::Quantity << QStringList{"0", "3"} << "3";
        QTest::newRow("price 12,5") << ClassicField::Value << QStringList{"1", "2", ",", "5"} << "12,5";
        // Values accept at most two decimals, so the 9 is ignored.
        QTest::newRow("third decimal ignored") << ClassicField::Value << QStringList{"1", ",", "2", "5", "9"} << "1,25";
        // A comma pressed first gets a zero before it, giving "0,5".
        QTest::newRow("comma first") << ClassicField::Value << QStringList{",", "5"} << "0,5";
        QTest::newRow("second comma ignored") << ClassicField::Value << QStringList{"1", ",", ","} << "1,";
        // The tenth key is ignored because an entry holds at most nine characters.
        QTest::newRow("nine characters at most")
            << ClassicField::Quantity << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "1"} << "123456789";
        // A discount key is rejected when it would push the value above 100: "1005" stays "100",
        // while "99,5" is allowed.
        QTest::newRow("discount above 100 ignored")
            << ClassicField::Discount << QStringList{"1", "0", "0", "5"} << "100";
        QTest::newRow("discount 99,5") << ClassicField::Discount << QStringList{"9", "9", ",", "5"} << "99,5";
        // The reference field accepts no comma.
        QTest::newRow("no comma in reference") << ClassicField::Reference << QStringList{"7", ","} << "7";
        // backspace removes the last character and C clears the field, so only the 8 remains.
        QTest::newRow("backspace and clear")
            << ClassicField::Value << QStringList{"4", "2", "backspace", "C", "8"} << "8";
        // Letters, "*" and the multi-character key "12" are all ignored.
        QTest::newRow("other keys ignored") << ClassicField::Quantity << QStringList{"a", "*", "12", "5"} << "5";
    }
    void keypad()
    {
        QFETCH(ClassicField, field);
        QFETCH(QStringList, keys);
        ClassicKeypad pad;
        pad.select(field);
        for (const QString &key : keys) {
            pad.press(key);
        }
        QTEST(pad.value(field), "entry");
    }

    void keypadFields()
    {
        ClassicKeypad pad;
        // From a fresh keypad, successive calls cycle Value, Discount, Quantity. From Reference,
        // which is outside that cycle, the next field is Quantity.
        QCOMPARE(pad.selectNextForMesaZero(), ClassicField::Value);
        QCOMPARE(pad.selectNextForMesaZero(), ClassicField::Discount);
        QCOMPARE(pad.selectNextForMesaZero(), ClassicField::Quantity);
        pad.select(ClassicField::Reference);
        QCOMPARE(pad.selectNextForMesaZero(), ClassicField::Quantity);

        pad.select(ClassicField::Discount);
        // From Discount, the first multiplyTarget gives Value and leaves quantity at "1". A second
        // call gives Discount, and lastSelected still reports Discount.
        QCOMPARE(pad.multiplyTarget(), ClassicField::Value);
        QCOMPARE(pad.quantity(), QStringLiteral("1"));
        QCOMPARE(pad.multiplyTarget(), ClassicField::Discount);
        QCOMPARE(pad.lastSelected(), ClassicField::Discount);

        pad.press(QStringLiteral("5"));
        pad.setReference(QStringLiteral("ABC"));
        // clear empties all four fields, including the reference set through setReference, but
        // keeps the active field.
        pad.clear();
        QCOMPARE(pad.activeField(), ClassicField::Discount);
        for (const ClassicField f :
             {ClassicField::Quantity, ClassicField::Value, ClassicField::Discount, ClassicField::Reference}) {
            QVERIFY(pad.value(f).isEmpty());
        }
    }

    // ---- the ticket's customer -----------------------------------------------------------------

    void ticketCustomer_data()
    {
        QTest::addColumn<std::optional<ClassicTicketCustomer>>("selected");
        QTest::addColumn<PosSoapRows>("lineRows");
        QTest::addColumn<std::optional<ClassicTicketCustomer>>("expected");
        QTest::addColumn<QString>("taxLabel");
        const ClassicTicketCustomer ana{"C12", "Ana Lima", "501964843", "ana@example.pt"};
        // The generic entity code keeps the selected customer and shows no tax label.
        QTest::newRow("generic entity keeps the selection")
            << std::optional(ana) << PosSoapRows{{{"Entidade", "99999990"}}} << std::optional(ana) << "";
        // Without a selection, the generic entity becomes a customer with that code and the name
        // "Consumidor final".
        QTest::newRow("generic entity without selection")
            << std::optional<ClassicTicketCustomer>() << PosSoapRows{{{"Entidade", "99999990"}}}
            << std::optional(ClassicTicketCustomer{"99999990", "Consumidor final", "", ""}) << "";
        // A customer from Cliente, Nome_Cliente and NIF replaces the selection, and the tax label
        // shows the NIF.
        QTest::newRow("the ticket's customer replaces the selection")
            << std::optional(ana) << PosSoapRows{{{"Cliente", "C7"}, {"Nome_Cliente", "Rui"}, {"NIF", "123456789"}}}
            << std::optional(ClassicTicketCustomer{"C7", "Rui", "123456789", ""}) << "123456789";
        // "PT 501 964 843" counts as the same tax number as the selection's digits, so its e-mail
        // is kept; the label shows the text exactly as read.
        QTest::newRow("same tax number keeps the known e-mail")
            << std::optional(ana) << PosSoapRows{{{"Entidade", "C99"}, {"Contribuinte", "PT 501 964 843"}}}
            << std::optional(ClassicTicketCustomer{"C99", "Consumidor final", "PT 501 964 843", "ana@example.pt"})
            << "PT 501 964 843";
        // Rows are scanned in order and the first row with a name ends the search, so the later
        // Entidade C5 is ignored and the customer has no code.
        QTest::newRow("a row with only a name stops the search")
            << std::optional<ClassicTicketCustomer>()
            << PosSoapRows{{{"Referencia", "A"}}, {{"Nome", "Mesa do fundo"}}, {{"Entidade", "C5"}}}
            << std::optional(ClassicTicketCustomer{"", "Mesa do fundo", "", ""}) << "";
        // With no customer data in the rows, a selection that has no code is cleared to nullopt.
        QTest::newRow("nothing clears the selection without a code")
            << std::optional(ClassicTicketCustomer{"", "Avulso", "", ""}) << PosSoapRows{{{"Referencia", "A"}}}
            << std::optional<ClassicTicketCustomer>() << "";
    }
    void ticketCustomer()
    {
        QFETCH(std::optional<ClassicTicketCustomer>, selected);
        QFETCH(PosSoapRows, lineRows);
        QFETCH(std::optional<ClassicTicketCustomer>, expected);
        ClassicWorkspaceState state;
        state.setSelectedCustomer(selected);
        // With no ticket row (nullopt), the entity comes only from the line rows.
        state.applyTicketCustomerInfo(ClassicTicketReader::fromRows(std::nullopt, lineRows).entity);
        QCOMPARE(state.selectedCustomer(), expected);
        QTEST(state.customerTaxLabel(), "taxLabel");
    }

    void ticketRowComesFirst()
    {
        ClassicWorkspaceState state;
        // The ticket row's entity takes precedence over the entity found in the line rows.
        state.applyTicketCustomerInfo(ClassicTicketReader::fromRows(PosSoapRow{{"Entidade", "C1"}, {"Nome", "Primeiro"}},
                                                                    PosSoapRows{{{"Entidade", "C2"}, {"Nome", "Segundo"}}})
                                          .entity);
        QCOMPARE(state.ticketEntityCode(), QStringLiteral("C1"));
        QCOMPARE(state.customerName(), QStringLiteral("Primeiro"));
    }

    // The ticket read from its rows: rows without reference, description and flavours are left out
    // but a line's Talao names the ticket; totals are summed in cents.
    void ticketRecordFromRows()
    {
        const ClassicTicketRecord record = ClassicTicketReader::fromRows(
            PosSoapRow{{"Talao", "70"}, {"Data_Talao", "2025-03-05 12:30:00"}},
            PosSoapRows{{{"Referencia", "CAFE"}, {"Valor_Linha", "0,65"}, {"Valor_Imposto", "0,15"},
                         {"Valor_Linha_Total", "0,80"}},
                        {{"Talao", "71"}},
                        {{"Referencia", "VINHO"}, {"Valor_Linha", "1.003,66"}, {"Valor_Imposto", "230,84"},
                         {"Valor_Linha_Total", "1.234,50"}}});
        // The Talao from the line row, 71, replaces the 70 from the ticket row.
        QCOMPARE(record.ticketNumber, QStringLiteral("71"));
        QCOMPARE(record.openedAt, QDateTime(QDate(2025, 3, 5), QTime(12, 30)));
        // The row that holds only Talao is not a line, so two lines remain.
        QCOMPARE(record.lines.size(), 2);
        // In cents: 80 + 123450 = 123530, printed as "1235,30" without grouping. Net 65 + 100366
        // plus tax 15 + 23084 gives the same sum.
        QCOMPARE(record.total.toText(), QStringLiteral("1235,30"));
        QCOMPARE((record.net + record.tax).toText(), QStringLiteral("1235,30"));
    }

    // A new ticket changes only the rows that differ: no reset, an added line is one inserted row.
    void lineModelChangesOnlyWhatDiffers()
    {
        ClassicTicketLineModel model;
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        const ClassicTicketLine cafe{"CAFE", "Café", "", "1", Money::fromCents(80)};
        const ClassicTicketLine agua{"AGUA", "Água", "", "1", Money::fromCents(100)};
        // The first call inserts row 0 and the second only row 1, giving two rowsInserted signals.
        // Since cafe is unchanged, no dataChanged is emitted.
        model.setLines({cafe});
        model.setLines({cafe, agua});
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(inserted.last().at(1).toInt(), 1); // only the new row
        QVERIFY(changed.isEmpty());
        ClassicTicketLine twoCafes = cafe;
        twoCafes.quantity = QStringLiteral("2");
        twoCafes.total = Money::fromCents(160);
        // Changing cafe's quantity emits one dataChanged covering only row 0, and TotalRole shows
        // the 160 cents as "1,60".
        model.setLines({twoCafes, agua});
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.last().at(0).toModelIndex().row(), 0);
        QCOMPARE(changed.last().at(1).toModelIndex().row(), 0);
        QCOMPARE(model.data(model.index(0), ClassicTicketLineModel::TotalRole).toString(), QStringLiteral("1,60"));
        // Dropping agua removes one row, and no model reset happens at any step.
        model.setLines({twoCafes});
        QCOMPARE(removed.size(), 1);
        QCOMPARE(model.rowCount(), 1);
        QVERIFY(resets.isEmpty());
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication. The .moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestTicketRules)
#include "tst_ticket_rules.moc"
