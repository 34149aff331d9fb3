// The payment screen's rules: opening values, keypad, payment parts, document and payment types,
// customer by tax number, discount, series lookups, and every check of finishing with its message.
#include "locale/pos_locale_controller.h"
#include "locale/pos_text.h"
#include "payment/classic_payment_state.h"
#include "scripted_soap_server.h"
#include "soap/pos_error.h"
#include "soap/shared_functions.h"

#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTimer>

using namespace pos;
using Reply = ScriptedSoapServer::Reply;

namespace {

// Looks up the current locale's interface text for a key, so expected snack messages follow the
// pt_PT strings chosen in initTestCase instead of being written out in each row.
QString ui(const char *key)
{
    return PosText::current().ui(QString::fromLatin1(key));
}

// Wraps table rows in the SOAP envelope that the series, warehouse and seller lookups read:
// Envelope, Body, SXResponse, SXResult, NewDataSet.
QString sxAnswer(const QString &rows)
{
    return QStringLiteral("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                          "<SXResponse><SXResult><NewDataSet>%1</NewDataSet></SXResult></SXResponse></soap:Body>"
                          "</soap:Envelope>")
        .arg(rows);
}

// Builds one Table row with a Serie element for each code, in the given order. An empty list gives
// an empty string, so the envelope carries a NewDataSet with no rows.
QString seriesRows(const QStringList &series)
{
    QString rows;
    for (const QString &code : series) {
        rows += QStringLiteral("<Table><Serie>%1</Serie></Table>").arg(code);
    }
    return rows;
}

// Builds a ticket line whose reference also serves as its line number and description, with the
// tax fixed at 23. Amounts are passed as dot-decimal text, for example line("AGUA", "2", "1.00",
// "2.00").
LinhaPos line(const QString &reference, const QString &quantity, const QString &price, const QString &total)
{
    LinhaPos result;
    result.numeroLinha = reference;
    result.referencia = reference;
    result.descricao = reference;
    result.quantidade = quantity;
    result.valor = price;
    result.valorLinhaTotal = total;
    result.percentagemImposto = QStringLiteral("23");
    return result;
}

// Writes parts as code:amount joined by commas, for example "N:5.00,V:7.50". An empty list gives
// an empty string, which is how the data rows write "no parts".
QString partsText(const QList<PosInvoicePaymentPart> &parts)
{
    QStringList out;
    for (const PosInvoicePaymentPart &part : parts) {
        out.append(part.methodCode + u':' + part.amount);
    }
    return out.join(u',');
}

// Keys of the screen: digits, "C" and "," on the keypad; "+" adds a payment part; n, c, v, m choose
// cash, cheque, visa, multibanco.
void play(ClassicPaymentState &state, const QString &keys)
{
    for (const QChar key : keys) {
        // Checked before the case test because "+" is neither lower nor upper case.
        if (key == u'+') {
            state.addPaymentPart();
        } else if (key.isLower()) {
            state.selectPayment(QString(key.toUpper()));
        } else {
            state.press(QString(key));
        }
    }
}

} // namespace

// Shares one scripted SOAP server across all test functions. The customer lookup and the discount
// are fake coroutines whose behaviour the fields below steer, and init() resets those fields
// before each function runs.
class TestPaymentState : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScriptedSoapServer> m_server;
    // Carries the session id and points the client at the local scripted server through
    // apiOverride.
    GlobalData m_session;
    // Keyed by the bare nine-digit number, the form the fake lookup reduces typed numbers to.
    QHash<QString, PosEntitySearchResult> m_customers;
    // Decremented by each dropped reply, so a value of 1 fails only the next series request.
    int m_seriesDrops = 0; // series requests answered by a dropped connection
    // Counts calls to the fake customer lookup, which lets a test check whether a number was
    // looked up once, twice or not at all.
    int m_lookups = 0;
    // Delay before the fake lookup answers. A non-zero value keeps a lookup pending long enough
    // for a second wait or an edit to overlap it.
    int m_lookupDelayMs = 0;
    // When set, the fake lookup throws a PosError instead of answering.
    bool m_lookupFails = false;
    // Records the (percent, amount) pair of each discount call, so a refused discount shows up as
    // no entry.
    QList<QPair<double, double>> m_discounts;

    // Opens the screen on ticket 501 with a total of 1250 cents. The two lines add up to the same
    // 12,50 (2.00 + 10.50), so a partial pick or a discount can be checked against line amounts.
    // The company type is given in lower case as "fs", yet the screen is expected to report "FS".
    ClassicPaymentInputs inputs(bool withCustomer = false) const
    {
        ClassicPaymentInputs in;
        in.session = m_session;
        in.ticketNumber = QStringLiteral("501");
        in.total = Money::fromCents(1250);
        in.lines = {line("AGUA", "2", "1.00", "2.00"), line("BIFE", "1", "12.00", "10.50")};
        in.position = QStringLiteral("5");
        in.positionLabel = QStringLiteral("Posição");
        in.defaultSeller = QStringLiteral("caixa@tasca");
        in.defaultWarehouse = QStringLiteral("1");
        in.companyDocumentType = QStringLiteral("fs");
        in.companyCountry = QStringLiteral("PT");
        in.brand = QStringLiteral("tolvek");
        in.userName = QStringLiteral("caixa");
        // The optional customer is code 3, whose tax label matches the first entry of m_customers.
        if (withCustomer) {
            in.customerSelected = true;
            in.customerCode = QStringLiteral("3");
            in.customerName = QStringLiteral("Maria Lopes");
            in.customerEmail = QStringLiteral("maria@exemplo.pt");
            in.customerTaxLabel = QStringLiteral("123456789");
        }
        return in;
    }

    // Creates the state, hands it the fake discount and lookup, and waits for the first series
    // load. Each test therefore starts with the series list already loaded, or already failed when
    // m_seriesDrops was set beforehand.
    std::unique_ptr<ClassicPaymentState> open(const ClassicPaymentInputs &in)
    {
        auto state = std::make_unique<ClassicPaymentState>();
        // Whatever percent or amount is asked, the discount always answers 11,25 with every line
        // cut by a tenth: 2.00 becomes 1.80 and 10.50 becomes 9.45. This works for both the 10%
        // row and the 1,25 row, since 12,50 − 1,25 is also 11,25.
        ClassicPaymentState::DiscountAction discount = [this](double percent,
                                                              Money amount) -> QCoro::Task<ClassicTicketAmounts> {
            m_discounts.append({percent, amount.toDouble()});
            // The short sleep makes the discount suspend, so the state has to handle it as a
            // pending task rather than an immediate value.
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
            co_return ClassicTicketAmounts{Money::fromCents(1125),
                                           {line("AGUA", "2", "1.00", "1.80"), line("BIFE", "1", "12.00", "9.45")}};
        };
        ClassicPaymentState::CustomerLookup lookup =
            [this](QString taxNumber) -> QCoro::Task<std::optional<PosEntitySearchResult>> {
            ++m_lookups;
            co_await QCoro::sleepFor(std::chrono::milliseconds(m_lookupDelayMs));
            if (m_lookupFails) {
                throw PosError(QStringLiteral("sem resposta"));
            }
            // taxNumber is taken by value, so stripping it in place only changes this copy. "PT
            // 123 456 789" becomes the key "123456789".
            const QString key = taxNumber.remove(u' ').remove(QStringLiteral("PT"));
            if (m_customers.contains(key)) {
                co_return m_customers.value(key);
            }
            co_return std::nullopt;
        };
        state->open(in, std::move(discount), std::move(lookup));
        // waitFor runs the event loop until loadSeries has finished, which includes the network
        // round trip to the scripted server.
        QCoro::waitFor(state->loadSeries());
        return state;
    }

private Q_SLOTS:
    // The draft's amounts: what is left to pay stays within [0, payable], typed or not.
    void draftAmounts_data()
    {
        // Parts are written with dot decimals, as the server uses them, while typed text and the
        // expected results use the comma that the pt_PT locale shows.
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("beforeTyping");
        QTest::addColumn<QString>("remaining");
        // Worked rows: with parts of 2.50 and 4.00, 6,50 is paid and 6,00 remains before typing,
        // and typing 6,00 leaves 0,00. With 10.00 paid, 2,50 remains, and typing 5,00 would go
        // below zero, so the result is clamped at 0,00.
        QTest::newRow("nothing paid") << QStringList{} << "" << "12,50" << "12,50";
        QTest::newRow("typed part of it") << QStringList{} << "5,00" << "12,50" << "7,50";
        QTest::newRow("two parts and the rest typed") << QStringList{"2.50", "4.00"} << "6,00" << "6,00" << "0,00";
        QTest::newRow("more typed than due") << QStringList{"10.00"} << "5,00" << "2,50" << "0,00";
        QTest::newRow("parts above the total") << QStringList{"13.00"} << "" << "0,00" << "0,00";
        // The dot is read as a thousands separator, so the typed text is a thousand, far more than
        // 12,50, and what is left clamps to 0,00.
        QTest::newRow("thousands in the keypad text") << QStringList{} << "1.000,00" << "12,50" << "0,00";
    }
    // Uses ClassicPaymentDraft on its own, with no server or state, and makes every part a cash
    // (N) part.
    void draftAmounts()
    {
        QFETCH(QStringList, parts);
        QFETCH(QString, typed);
        ClassicPaymentDraft draft;
        for (const QString &amount : parts) {
            draft.parts.append(PosInvoicePaymentPart{QStringLiteral("N"), QStringLiteral("Numerário"), amount});
        }
        draft.amountText = typed;
        const Money payable = Money::fromCents(1250);
        QTEST(draft.remainingBeforeTyping(payable).toText(), "beforeTyping");
        QTEST(draft.remaining(payable).toText(), "remaining");
    }

    void initTestCase()
    {
        // Clears stored settings so values saved by an earlier run cannot change the opening
        // values.
        QSettings().clear();
        // Fixes the locale to pt_PT. The comma decimals and the ui() texts compared below depend
        // on it.
        PosLocaleController::instance()->useConfiguredCode(QStringLiteral("pt_PT"));
        // Lets the client accept the certificate of the local scripted server.
        ScriptedSoapServer::trustTestCa();
        m_server = std::make_unique<ScriptedSoapServer>();
        QVERIFY(m_server->listen());
        // Answers only series lookups here. Every other action returns nullopt and is left to the
        // fixed replies scripted below, such as warehouses and sellers.
        m_server->setResponder([this](const ScriptedSoapServer::Request &request) -> std::optional<Reply> {
            if (request.action != u"Lookup.DocumentSeries") {
                return std::nullopt;
            }
            // A dropped connection is the failure that seriesLookupFailureIsRetried relies on.
            if (m_seriesDrops > 0) {
                --m_seriesDrops;
                return Reply::dropped();
            }
            const QString body = QString::fromUtf8(request.body);
            // Takes the text between the first <Query> and </Query> as the document type. Types
            // missing from the table below, such as TL, VM and FT, get an empty list.
            const QString type = body.section(QStringLiteral("<Query>"), 1).section(QStringLiteral("</Query>"), 0, 0);
            static const QHash<QString, QStringList> series{
                {"FS", {"A", "B"}}, {"VB", {"A"}}, {"DB", {"A"}}, {"RC", {"A"}}, {"NC", {"C"}}};
            Reply reply = Reply::ok(sxAnswer(seriesRows(series.value(type))).toUtf8());
            // The FS list is slow: a later request for another type answers first.
            reply.delayMs = type == u"FT" ? 300 : 0;
            return reply;
        });
        // The second warehouse has no Descricao, which sellersAndWarehouses uses to show that its
        // code stands in as the description.
        m_server->script(QStringLiteral("Lookup.Warehouse"),
                         Reply::ok(sxAnswer("<Table><Codigo>1</Codigo><Descricao>Loja</Descricao></Table>"
                                            "<Table><Codigo>2</Codigo></Table>")
                                       .toUtf8()));
        // The sellers are listed as zeca before ana, yet the screen is expected to sort them.
        m_server->script(QStringLiteral("Lookup.Seller"),
                         Reply::ok(sxAnswer("<Table><Utilizador>zeca@tasca</Utilizador></Table>"
                                            "<Table><Utilizador>ana@tasca</Utilizador></Table>")
                                       .toUtf8()));
        m_session.sessao = QStringLiteral("SESS-payment");
        m_session.apiOverride = m_server->url();
        // Maria Lopes matches the customer given by inputs(true). Tasca do Rio has no email, so a
        // lookup of that number brings no address.
        m_customers.insert(QStringLiteral("123456789"),
                           PosEntitySearchResult{"3", "Maria Lopes", "123456789", "maria@exemplo.pt"});
        m_customers.insert(QStringLiteral("501964843"), PosEntitySearchResult{"8", "Tasca do Rio", "501964843", ""});
    }

    void init()
    {
        // QtTest calls init before every test function and every data row, so a delay, failure or
        // dropped reply set by one never reaches the next.
        m_seriesDrops = 0;
        m_lookups = 0;
        m_lookupDelayMs = 0;
        m_lookupFails = false;
        m_discounts.clear();
    }

    void opening_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("taxLabel");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("taxId");
        QTest::addColumn<QString>("nameField");
        QTest::newRow("registered customer") << "3"
                                             << "Maria Lopes"
                                             << "123456789" << true << true << "123456789"
                                             << "Maria Lopes";
        // The final consumer counts as not found, and both the tax id and the name are left blank,
        // whatever code and name were given.
        QTest::newRow("final consumer") << "99999990"
                                        << " Consumidor Final "
                                        << "999999990" << true << false << ""
                                        << "";
        // Code 0, or a customer that is not selected, counts as not found but keeps the given tax
        // id and name.
        QTest::newRow("code zero") << "0"
                                   << "Ana"
                                   << "501964843" << true << false << "501964843"
                                   << "Ana";
        QTest::newRow("not selected") << "4"
                                      << "Rui"
                                      << "123456789" << false << false << "123456789"
                                      << "Rui";
        QTest::newRow("nobody") << ""
                                << ""
                                << "" << false << false << ""
                                << "";
    }

    // Besides the customer fields, checks the opening values. The document type is FS. The keypad
    // is filled with the whole 12,50, so nothing remains. The series come from the server's FS
    // list. The seller is the default one.
    void opening()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, taxLabel);
        QFETCH(bool, selected);
        QFETCH(bool, found);
        ClassicPaymentInputs in = inputs();
        in.customerCode = code;
        in.customerName = name;
        in.customerTaxLabel = taxLabel;
        in.customerSelected = selected;
        in.customerEmail = QStringLiteral("given@exemplo.pt");
        auto state = open(in);
        QCOMPARE(state->customerFound(), found);
        QTEST(state->taxId(), "taxId");
        QTEST(state->name(), "nameField");
        // Only a found customer's tax label counts as already validated. In every other row the
        // validated number is empty.
        QCOMPARE(state->validatedTaxId(), found ? taxLabel : QString());
        QCOMPARE(state->documentType(), QStringLiteral("FS"));
        QCOMPARE(state->amountText(), QStringLiteral("12,50"));
        QCOMPARE(state->remainingText(), QStringLiteral("0,00"));
        QCOMPARE(state->seriesList(), (QStringList{"A", "B"}));
        QCOMPARE(state->seller(), QStringLiteral("caixa@tasca"));
    }

    void keypad_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("amount");
        // The keypad opens holding 12,50, and the first digit replaces that text instead of being
        // appended to it.
        QTest::newRow("first digit replaces the filled amount") << "5"
                                                                << "5";
        QTest::newRow("decimal comma first") << ",5"
                                             << "0,5";
        // The third decimal is refused, a second comma is ignored, and input stops at twelve
        // characters.
        QTest::newRow("no third decimal") << "1,234"
                                          << "1,23";
        QTest::newRow("one comma") << "12,,3"
                                   << "12,3";
        QTest::newRow("twelve characters at most") << "1234567890123"
                                                   << "123456789012";
        QTest::newRow("clear") << "7C"
                               << "";
        // A comma typed first, or right after a clear, gets a leading zero.
        QTest::newRow("comma after clear") << "C,7"
                                           << "0,7";
        QTest::newRow("clear then digits") << "C20"
                                           << "20";
        // Any other character is ignored.
        QTest::newRow("keys that are not keys") << "5x"
                                                << "5";
    }

    // Sends every character straight to press, without play, so a lower-case letter here reaches
    // the keypad and not the payment choice.
    void keypad()
    {
        auto state = open(inputs());
        QFETCH(QString, keys);
        for (const QChar key : keys) {
            state->press(QString(key));
        }
        QTEST(state->amountText(), "amount");
    }

    void partsAndAmounts_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("parts");
        QTest::addColumn<QString>("amount");
        // Missing is the remaining text, what is still due after the parts and the typed amount.
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QString>("message");
        // After adding a part of 5, the keypad refills with the 7,50 still due. That refill is why
        // the remaining text reads 0,00.
        QTest::newRow("part of five") << "5+"
                                      << "N:5.00"
                                      << "7,50"
                                      << "0,00"
                                      << "";
        QTest::newRow("typed and not added") << "5"
                                             << ""
                                             << "5"
                                             << "7,50"
                                             << "";
        // After the cash part, v picks visa, and typing 7,5 replaces the refilled 7,50. Adding it
        // brings the total paid to 12,50, so the keypad shows 0,00.
        QTest::newRow("two parts by two methods") << "5+v7,5+"
                                                  << "N:5.00,V:7.50"
                                                  << "0,00"
                                                  << "0,00"
                                                  << "";
        // A part larger than what is due, or a part of zero, is refused with a message and the
        // typed text stays. In "10+5+" the rest after 10 is 2,50, so the 5 is refused.
        QTest::newRow("more than what is missing") << "13+"
                                                   << ""
                                                   << "13"
                                                   << "0,00"
                                                   << "paymentValueTooHigh";
        QTest::newRow("nothing") << "0+"
                                 << ""
                                 << "0"
                                 << "12,50"
                                 << "paymentValueRequired";
        QTest::newRow("second part too high") << "10+5+"
                                              << "N:10.00"
                                              << "5"
                                              << "0,00"
                                              << "paymentValueTooHigh";
    }

    void partsAndAmounts()
    {
        auto state = open(inputs());
        QSignalSpy snacks(state.get(), &ClassicPaymentState::snackRequested);
        QFETCH(QString, keys);
        QFETCH(QString, message);
        play(*state, keys);
        QTEST(partsText(state->paymentParts()), "parts");
        QTEST(state->amountText(), "amount");
        QTEST(state->remainingText(), "missing");
        // When no message is expected, this also checks that no snack was sent, since any snack
        // would make the left side non-empty.
        QCOMPARE(snacks.isEmpty() ? QString() : snacks.constLast().constFirst().toString(),
                 message.isEmpty() ? QString() : ui(message.toLatin1()));
    }

    void documentAndPaymentTypes()
    {
        auto state = open(inputs());
        // Adds a cash part of 5 and then picks visa.
        play(*state, QStringLiteral("5+v"));
        QCOMPARE(state->paymentType(), QStringLiteral("V"));

        // A delivery note has no payment: parts go, the amount shows 0,00, the keypad is off, and the
        // series falls back to A when the server lists none.
        state->selectDocumentType(QStringLiteral("tl"));
        QCOMPARE(state->documentType(), QStringLiteral("TL"));
        QVERIFY(state->noPaymentDocument());
        QVERIFY(state->paymentParts().isEmpty());
        QCOMPARE(state->paymentType(), QStringLiteral("N"));
        QCOMPARE(state->amountDisplay(), QStringLiteral("0,00"));
        state->press(QStringLiteral("7"));
        QCOMPARE(state->amountDisplay(), QStringLiteral("0,00"));
        // Choosing a type starts a series request at once, so loading is already true before the
        // event loop runs.
        QVERIFY(state->seriesLoading());
        QTRY_VERIFY(!state->seriesLoading());
        QCOMPARE(state->seriesList(), QStringList{QStringLiteral("A")});

        // Choosing a payment leaves it for the company's type with the whole amount.
        state->selectPayment(QStringLiteral("M"));
        QCOMPARE(state->documentType(), QStringLiteral("FS"));
        QCOMPARE(state->amountText(), QStringLiteral("12,50"));
        // The list for the company type is asked for again, and it arrives asynchronously.
        QTRY_COMPARE(state->seriesList(), (QStringList{"A", "B"}));

        // Table view through the forecast button; a credit note shows its own fields.
        state->selectDocumentType(QStringLiteral("VM"));
        QVERIFY(state->noPaymentDocument());
        state->selectDocumentType(QStringLiteral("DB"));
        QVERIFY(state->creditNote());
        QVERIFY(!state->noPaymentDocument());
        QCOMPARE(state->amountText(), QStringLiteral("12,50"));
        // Debit notes are listed with series A only, so that series is picked.
        QCOMPARE(state->series(), QStringLiteral("A"));
    }

    // Only the latest series request applies, and only while its document type is still chosen.
    void latestSeriesRequestWins()
    {
        auto state = open(inputs());
        // Takes the request counter now, so the wait below can tell when both lookups made after
        // this point have been answered.
        const qint64 exchanged = SharedFunctions::exchangeTotals().requests;
        // B exists for FS but not for NC, so the later NC list has to replace the choice with C.
        state->setSeries(QStringLiteral("B"));
        state->selectDocumentType(QStringLiteral("FT")); // slow, answers nothing
        state->selectDocumentType(QStringLiteral("NC")); // quick: series C
        QTRY_VERIFY(!state->seriesLoading());
        QCOMPARE(state->seriesList(), QStringList{QStringLiteral("C")});
        QCOMPARE(state->series(), QStringLiteral("C"));
        // The FT answer arrives and changes nothing.
        QTRY_COMPARE(SharedFunctions::exchangeTotals().requests, exchanged + 2);
        // Lets any queued handling of the late FT reply run before the checks, so a reply that did
        // change the state would show up here.
        QCoreApplication::processEvents();
        QCOMPARE(state->seriesList(), QStringList{QStringLiteral("C")});
        QVERIFY(!state->seriesLoading());
        QCOMPARE(state->documentType(), QStringLiteral("NC"));
    }

    // The series could not be read: the close is not refused for good. It says so, asks again by
    // itself (the screen's retry key does the same), and the next attempt goes through.
    void seriesLookupFailureIsRetried()
    {
        // Set before open, so the series load made inside open() is the one that fails.
        m_seriesDrops = 1;
        auto state = open(inputs());
        QVERIFY(state->seriesFailed());
        QVERIFY(state->seriesList().isEmpty());
        QSignalSpy snacks(state.get(), &ClassicPaymentState::snackRequested);
        // The refused close is also what starts the automatic second request, which the checks
        // below wait for.
        QVERIFY(!QCoro::waitFor(state->finishTask()));
        QCOMPARE(snacks.constLast().constFirst().toString(), ui("seriesLookupFailed"));
        QTRY_VERIFY(!state->seriesLoading());
        QVERIFY(!state->seriesFailed());
        QCOMPARE(state->seriesList(), (QStringList{"A", "B"}));
        const std::optional<ClassicPaymentRequest> result = QCoro::waitFor(state->finishTask());
        QVERIFY(result);
        // With the list loaded again, the first series, A, is used.
        QCOMPARE(result->series, QStringLiteral("A"));

        auto other = open(inputs());
        // Set after opening, so this state's first load succeeds and only the NC request is
        // dropped.
        m_seriesDrops = 1;
        other->selectDocumentType(QStringLiteral("NC"));
        QTRY_VERIFY(other->seriesFailed());
        // Asks again by hand. With the drop already used up, the NC list arrives.
        other->retrySeries();
        QTRY_COMPARE(other->seriesList(), QStringList{QStringLiteral("C")});
        QVERIFY(!other->seriesFailed());
    }

    // Sellers and warehouses are separate loads from open() and must be awaited by themselves.
    void sellersAndWarehouses()
    {
        auto state = open(inputs());
        QCoro::waitFor(state->loadSellers());
        QCoro::waitFor(state->loadWarehouses());
        QCOMPARE(state->sellers(), (QStringList{"ana@tasca", "zeca@tasca"}));
        // Labels drop the part from the "@" on, and the sellers are sorted, although the server
        // listed zeca first.
        QCOMPARE(state->sellerLabels(), (QStringList{"ana", "zeca"}));
        // The opening default is cleared when the loaded list does not contain it. Its label is
        // still offered separately.
        QCOMPARE(state->seller(), QString()); // the default is not among them
        QCOMPARE(state->defaultSellerLabel(), QStringLiteral("caixa"));
        QCOMPARE(state->warehouse(), QStringLiteral("1"));
        QCOMPARE(state->warehouseList().size(), 2);
        // The second warehouse had no description, so its code, "2", is shown instead.
        QCOMPARE(state->warehouseList().at(1).toMap().value("description").toString(), QStringLiteral("2"));
    }

    void taxNumber_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("lookups");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("taxId");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        // The final consumer number is accepted without a lookup, and its spaces are kept in the
        // field. A blank number is accepted the same way.
        QTest::newRow("final consumer") << "999 999 990" << true << 0 << false << "999 999 990"
                                        << "Rui"
                                        << "";
        // Refused on the spot, with no lookup, and the name stays unchanged.
        QTest::newRow("invalid") << "123456780" << false << 0 << false << "123456780"
                                 << "Rui"
                                 << "taxIdInvalid";
        // The "PT" prefix and the spaces are stripped before the lookup. The stored bare number
        // and the customer's name replace the typed text.
        QTest::newRow("registered") << "PT 123 456 789" << true << 1 << true << "123456789"
                                    << "Maria Lopes"
                                    << "";
        // A valid number that is not registered still counts as valid, but it clears the name and
        // tells that it could not be validated.
        QTest::newRow("not registered") << "502011378" << true << 1 << false << "502011378"
                                        << ""
                                        << "taxIdNotValidated";
        QTest::newRow("blank") << "  " << true << 0 << false << "  "
                               << "Rui"
                               << "";
    }

    // Opens with a name and a code but no selected customer, so a change of name shows what the
    // lookup did.
    void taxNumber()
    {
        ClassicPaymentInputs in = inputs();
        in.customerName = QStringLiteral("Rui");
        in.customerCode = QStringLiteral("4");
        auto state = open(in);
        QSignalSpy snacks(state.get(), &ClassicPaymentState::snackRequested);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        state->taxIdEdited(typed);
        QTEST(QCoro::waitFor(state->validateCustomerVat()), "valid");
        QTEST(m_lookups, "lookups");
        QTEST(state->customerFound(), "found");
        QTEST(state->taxId(), "taxId");
        QTEST(state->name(), "name");
        QCOMPARE(snacks.isEmpty() ? QString() : snacks.constLast().constFirst().toString(),
                 message.isEmpty() ? QString() : ui(message.toLatin1()));
        // Once validated, the number is not looked up again.
        const int lookups = m_lookups;
        QTEST(QCoro::waitFor(state->validateCustomerVat()), "valid");
        QCOMPARE(m_lookups, lookups);
    }

    void taxNumberWhileTyping()
    {
        auto state = open(inputs());
        // The delay keeps the first lookup pending while the second wait starts.
        m_lookupDelayMs = 100;
        state->taxIdEdited(QStringLiteral("123456789"));
        // Two waits share one lookup.
        QCoro::Task<bool> first = state->validateCustomerVat();
        // Both waits are started before either is awaited. They are then awaited in reverse order,
        // and both still resolve to true with one lookup.
        QCoro::Task<bool> second = state->validateCustomerVat();
        QVERIFY(state->validating());
        QVERIFY(QCoro::waitFor(std::move(second)));
        QVERIFY(QCoro::waitFor(std::move(first)));
        QCOMPARE(m_lookups, 1);
        QVERIFY(state->customerFound());
        // The email comes from the lookup result, the stored customer's address.
        QCOMPARE(state->email(), QStringLiteral("maria@exemplo.pt"));

        // Another number forgets the customer; a number changed while it is looked up does not count.
        state->taxIdEdited(QStringLiteral("501964843"));
        QVERIFY(!state->customerFound());
        QVERIFY(state->name().isEmpty());
        QCoro::Task<bool> pending = state->validateCustomerVat();
        // Editing the number while its lookup is pending makes that pending validation answer
        // false. The late answer neither marks a customer as found nor leaves the state
        // validating.
        state->taxIdEdited(QStringLiteral("50196484"));
        QVERIFY(!QCoro::waitFor(std::move(pending)));
        QVERIFY(!state->customerFound());
        QVERIFY(!state->validating());

        // A lookup that fails says so and lets nothing through.
        m_lookupFails = true;
        QSignalSpy snacks(state.get(), &ClassicPaymentState::snackRequested);
        // The number was validated earlier, but other numbers were typed since, so it is looked up
        // again and this time fails.
        state->taxIdEdited(QStringLiteral("123456789"));
        QVERIFY(!QCoro::waitFor(state->validateCustomerVat()));
        QCOMPARE(snacks.constLast().constFirst().toString(), ui("entitySearchFailed"));
        QVERIFY(!state->validating());
    }

    void discount_data()
    {
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("applied");
        // Only one of percent and value may be set. The percent must be between 0 and 100 and the
        // value at most the 12,50 total, so 12,51 is refused.
        QTest::newRow("ten percent") << "10"
                                     << "0" << true;
        QTest::newRow("amount with a comma") << "0"
                                             << "1,25" << true;
        QTest::newRow("both") << "10"
                              << "1,00" << false;
        QTest::newRow("neither") << "0"
                                 << "0" << false;
        QTest::newRow("over a hundred percent") << "101"
                                                << "0" << false;
        QTest::newRow("more than the total") << "0"
                                             << "12,51" << false;
        QTest::newRow("negative") << "-5"
                                  << "0" << false;
        QTest::newRow("not a number") << "dez"
                                      << "0" << false;
        // An empty percent counts as invalid rather than zero, so even a valid value of 1 is
        // refused with it.
        QTest::newRow("blank") << ""
                               << "1" << false;
    }

    void discount()
    {
        auto state = open(inputs());
        // Adds a part first, which shows that a discount clears parts when it applies and keeps
        // them when it is refused.
        play(*state, QStringLiteral("5+"));
        QSignalSpy snacks(state.get(), &ClassicPaymentState::snackRequested);
        QFETCH(QString, percent);
        QFETCH(QString, value);
        QFETCH(bool, applied);
        state->setDiscountPercent(percent);
        state->setDiscountValue(value);
        QCoro::waitFor(state->applyDiscountTask());
        QCOMPARE(m_discounts.size(), applied ? 1 : 0);
        if (applied) {
            QVERIFY(snacks.isEmpty());
            // The fake always answers 11,25, and the keypad is refilled with that new total.
            QCOMPARE(state->payableTotalText(), QStringLiteral("11,25"));
            QCOMPARE(state->amountText(), QStringLiteral("11,25"));
            QVERIFY(state->paymentParts().isEmpty());
            // Both discount fields return to "0" once a discount has been applied.
            QCOMPARE(state->discountPercent(), QStringLiteral("0"));
            QCOMPARE(state->discountValue(), QStringLiteral("0"));
            QCOMPARE(state->currentLines().constLast().valorLinhaTotal, QStringLiteral("9.45"));
        } else {
            QCOMPARE(snacks.size(), 1);
            // A refusal sends exactly one snack, with the refusal text as its first argument and
            // 4000 as its second.
            QCOMPARE(snacks.constFirst().at(0).toString(), ClassicPaymentState::discountRefusedText());
            QCOMPARE(snacks.constFirst().at(1).toInt(), 4000);
            QCOMPARE(state->payableTotalText(), QStringLiteral("12,50"));
            QCOMPARE(state->paymentParts().size(), 1);
        }
        QVERIFY(!state->discountBusy());
    }

    void finish_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("taxId");
        QTest::addColumn<bool>("customer");
        // The four fields are set only when all of them are present. An empty origin splits into
        // one field, so nothing is set for it.
        QTest::addColumn<QString>("origin"); // type|series|number|reason
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("request"); // payment type|amount|parts, empty when none
        QTest::addColumn<QString>("parts");   // parts left on the screen

        // Cash may exceed what is due. The request carries the typed 20.00 as both the amount and
        // the only part.
        QTest::newRow("cash gives change") << ""
                                           << "20"
                                           << "" << false << ""
                                           << ""
                                           << ""
                                           << "N|20.00|N:20.00"
                                           << "";
        // Picking visa leaves the filled 12,50, which becomes the visa part.
        QTest::newRow("card untouched") << ""
                                        << "v"
                                        << "" << false << ""
                                        << ""
                                        << ""
                                        << "V|12.50|V:12.50"
                                        << "";
        // A typed amount below what is due does not close the screen. It is turned into a part, no
        // request comes back, and no message is shown.
        QTest::newRow("short amount becomes a part") << ""
                                                     << "5"
                                                     << "" << false << ""
                                                     << ""
                                                     << ""
                                                     << ""
                                                     << "N:5.00";
        // The remaining 7,50 becomes the visa part of the request, but the screen keeps only the
        // 5,00 part it had. The request's payment type is N and its amount is the full 12,50.
        QTest::newRow("parts by two methods") << ""
                                              << "5+v"
                                              << "" << false << ""
                                              << ""
                                              << ""
                                              << "N|12.50|N:5.00,V:7.50"
                                              << "N:5.00";
        // Cash typed over the rest is added as a second cash part, and the amount grows to 25.00.
        QTest::newRow("cash over the rest") << ""
                                            << "5+20"
                                            << "" << false << ""
                                            << ""
                                            << ""
                                            << "N|25.00|N:5.00,N:20.00"
                                            << "N:5.00";
        QTest::newRow("zero typed") << ""
                                    << "0"
                                    << "" << false << ""
                                    << ""
                                    << "paymentValueRequired"
                                    << ""
                                    << "";
        // An empty keypad pays the whole total and sends no parts.
        QTest::newRow("amount cleared pays the total") << ""
                                                       << "C"
                                                       << "" << false << ""
                                                       << ""
                                                       << ""
                                                       << "N|12.50|"
                                                       << "";
        // Documents without a payment close with a zero amount and no parts.
        QTest::newRow("delivery note") << "TL"
                                       << ""
                                       << "" << false << ""
                                       << ""
                                       << ""
                                       << "N|0.00|"
                                       << "";
        QTest::newRow("table view") << "VM"
                                    << ""
                                    << "" << false << ""
                                    << ""
                                    << ""
                                    << "N|0.00|"
                                    << "";
        // The missing customer is told with a fixed text, not with a ui() key. The finish()
        // function maps the marker "customer" to that text.
        QTest::newRow("credit note without customer") << "DB"
                                                      << ""
                                                      << "" << false << ""
                                                      << ""
                                                      << "customer"
                                                      << ""
                                                      << "";
        // A debit note with no origin set stops at the missing numbering.
        QTest::newRow("credit note without origin") << "DB"
                                                    << ""
                                                    << "" << true << ""
                                                    << ""
                                                    << "documentNumberingMissing"
                                                    << ""
                                                    << "";
        QTest::newRow("credit note without origin series") << "DB"
                                                           << ""
                                                           << "" << true << "VB|||"
                                                           << ""
                                                           << "originalSeriesRequired"
                                                           << ""
                                                           << "";
        // Origin values are trimmed. " A " counts as a series, while a blank number or a reason of
        // only spaces counts as missing.
        QTest::newRow("credit note without origin number") << "NC"
                                                           << ""
                                                           << "" << true << "RC| A ||"
                                                           << ""
                                                           << "originalNumberRequired"
                                                           << ""
                                                           << "";
        QTest::newRow("credit note without reason") << "DB"
                                                    << ""
                                                    << "" << true << "VB|A|12| "
                                                    << ""
                                                    << "creditNoteReasonRequired"
                                                    << ""
                                                    << "";
        QTest::newRow("credit note") << "DB"
                                     << ""
                                     << "" << true << "VB| A | 12 | Troca "
                                     << ""
                                     << ""
                                     << "N|12.50|N:12.50"
                                     << "";
        QTest::newRow("receipt without customer") << "RC"
                                                  << ""
                                                  << "" << false << ""
                                                  << ""
                                                  << "customer"
                                                  << ""
                                                  << "";
        // A receipt needs a customer, and the final consumer's number does not count as one.
        QTest::newRow("receipt to a final consumer number") << "RC"
                                                            << ""
                                                            << "999999990" << true << ""
                                                            << ""
                                                            << "customer"
                                                            << ""
                                                            << "";
        QTest::newRow("receipt") << "RC"
                                 << ""
                                 << "" << true << ""
                                 << ""
                                 << ""
                                 << "N|12.50|N:12.50"
                                 << "";
        // A series that the server did not list is refused, while " B " is accepted once trimmed.
        QTest::newRow("series not listed") << ""
                                           << ""
                                           << "" << false << ""
                                           << "Z"
                                           << "documentNumberingMissing"
                                           << ""
                                           << "";
        QTest::newRow("second series") << ""
                                       << ""
                                       << "" << false << ""
                                       << " B "
                                       << ""
                                       << "N|12.50|N:12.50"
                                       << "";
        QTest::newRow("invalid tax id") << ""
                                        << ""
                                        << "123456780" << false << ""
                                        << ""
                                        << "taxIdInvalid"
                                        << ""
                                        << "";
        QTest::newRow("final consumer tax id") << ""
                                               << ""
                                               << "999999990" << false << ""
                                               << ""
                                               << ""
                                               << "N|12.50|N:12.50"
                                               << "";
    }

    // Runs each step in the order a cashier would: document type, keys, tax number, origin,
    // series, and then the close.
    void finish()
    {
        QFETCH(QString, type);
        QFETCH(QString, keys);
        QFETCH(QString, taxId);
        QFETCH(bool, customer);
        QFETCH(QString, origin);
        QFETCH(QString, series);
        QFETCH(QString, message);
        QFETCH(QString, request);
        auto state = open(inputs(customer));
        QSignalSpy snacks(state.get(), &ClassicPaymentState::snackRequested);
        if (!type.isEmpty()) {
            state->selectDocumentType(type);
            // Waits for the new type's series, so the series set below is not replaced by a late
            // list.
            QTRY_VERIFY(!state->seriesLoading());
        }
        play(*state, keys);
        if (!taxId.isEmpty()) {
            state->taxIdEdited(taxId);
        }
        const QStringList originParts = origin.split(u'|');
        if (originParts.size() == 4) {
            state->setOriginType(originParts[0]);
            state->setOriginSeries(originParts[1]);
            state->setOriginNumber(originParts[2]);
            state->setReason(originParts[3]);
        }
        // Set after the type change, whose reload would otherwise replace it.
        if (!series.isEmpty()) {
            state->setSeries(series);
        }
        const std::optional<ClassicPaymentRequest> result = QCoro::waitFor(state->finishTask());

        QString expectedMessage;
        if (message == u"customer") {
            expectedMessage = QStringLiteral("Cliente: Obrigatório");
        } else if (!message.isEmpty()) {
            expectedMessage = ui(message.toLatin1());
        }
        QCOMPARE(snacks.isEmpty() ? QString() : snacks.constLast().constFirst().toString(), expectedMessage);
        QTEST(partsText(state->paymentParts()), "parts");
        // A request comes back exactly when the row expects one, and only then is the screen done.
        QCOMPARE(result.has_value(), !request.isEmpty());
        QCOMPARE(state->isDone(), result.has_value());
        if (!result) {
            return;
        }
        QCOMPARE(result->paymentType + u'|' + result->amount + u'|' + partsText(result->parts), request);
        QCOMPARE(result->documentType, type.isEmpty() ? QStringLiteral("FS") : type);
        QCOMPARE(result->series, series.isEmpty() ? QStringLiteral("A") : series.trimmed());
        QCOMPARE(result->entity, customer ? QStringLiteral("3") : QString());
        // When no number is typed, a selected customer's stored tax label is sent.
        QCOMPARE(result->taxId, taxId.isEmpty() && customer ? QStringLiteral("123456789") : taxId);
        QCOMPARE(result->name, customer ? QStringLiteral("Maria Lopes") : QString());
        if (originParts.size() == 4) {
            QCOMPARE(result->originType, originParts[0]);
            QCOMPARE(result->originSeries, originParts[1].trimmed());
            QCOMPARE(result->originNumber, originParts[2].trimmed());
            QCOMPARE(result->reason, originParts[3].trimmed());
        }
        // The screen is done: the close waiting for it gets the same request.
        QCOMPARE(QCoro::waitFor(state->result()), result);
    }

    // "Parcial": the picker offers the current lines, the picked share becomes the amount to pay, the
    // parts typed before are dropped, and the request carries the picked lines; the typed cash is
    // not a payment part of a partial close. Going back from the picker changes nothing.
    void partialLines()
    {
        auto state = open(inputs());
        play(*state, QStringLiteral("5+"));
        // QPointer becomes null if the picker is deleted, so the checks below also show that the
        // picker is alive when it is used.
        QPointer<PosPartialCloseScreenState> picker;
        connect(state.get(), &ClassicPaymentState::partialPickerRequested, this,
                [&picker](PosPartialCloseScreenState *opened) { picker = opened; });

        state->selectPartial();
        QVERIFY(picker);
        // Going back leaves the screen as it was: nothing is picked and the 5,00 part stays.
        picker->back();
        QVERIFY(!state->partialSelected());
        QCOMPARE(state->paymentParts().size(), 1);

        state->selectPartial();
        QVERIFY(picker);
        QCOMPARE(picker->ticket(), QStringLiteral("501"));
        QCOMPARE(picker->lineCards().size(), 2);
        // Picking one AGUA at 1.00 makes the payable total 1,00, which is also refilled into the
        // keypad, and the earlier parts are dropped.
        picker->plus(QStringLiteral("AGUA"));
        picker->accept();
        QVERIFY(state->partialSelected());
        QCOMPARE(state->payableTotalText(), QStringLiteral("1,00"));
        QCOMPARE(state->amountText(), QStringLiteral("1,00"));
        QVERIFY(state->paymentParts().isEmpty());

        // Opened again, the picker shows what is already picked.
        state->selectPartial();
        QVERIFY(picker);
        QCOMPARE(picker->selected(QStringLiteral("AGUA")), 1.0);
        picker->back();

        // Clears the keypad and types 2. The request carries 2.00 as its amount but no parts, and
        // one picked line with a quantity of 1.
        play(*state, QStringLiteral("C2"));
        const std::optional<ClassicPaymentRequest> request = QCoro::waitFor(state->finishTask());
        QVERIFY(request);
        QCOMPARE(request->amount, QStringLiteral("2.00"));
        QVERIFY(request->parts.isEmpty());
        QCOMPARE(request->partialLines.size(), 1);
        QCOMPARE(request->partialLines.constFirst().referencia, QStringLiteral("AGUA"));
        QCOMPARE(request->partialLines.constFirst().selectedQuantity, 1.0);
    }

    // "Juntar mesas": offered only where the workspace gives the actions and the terminal allows it;
    // a join replaces the total and lines and drops picked lines and parts; a failure is told and
    // changes nothing.
    void joinTables()
    {
        ClassicPaymentInputs in = inputs();
        in.joinTablesShown = true;
        QStringList joined;
        bool failing = false;
        // Both actions capture locals by reference, so setting failing later changes what the next
        // load does. The single candidate is ticket 601 at position 6, worth 4,50.
        ClassicPaymentState::JoinCandidatesLoader candidates = [&failing]() -> QCoro::Task<QList<ClassicJoinCandidate>> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            if (failing) {
                throw PosError(QStringLiteral("Sem resposta do servidor."));
            }
            co_return QList<ClassicJoinCandidate>{{QStringLiteral("601"), QStringLiteral("6"), Money::fromCents(450)}};
        };
        // Records the tickets it is asked to join and answers the old 12,50 plus 4,50, which is
        // 17,00 with three lines.
        ClassicPaymentState::JoinAction join = [&joined](QStringList tickets) -> QCoro::Task<ClassicTicketAmounts> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            joined = tickets;
            co_return ClassicTicketAmounts{Money::fromCents(1700),
                                           {line("AGUA", "2", "1.00", "2.00"), line("BIFE", "1", "12.00", "10.50"),
                                            line("VINHO", "1", "4.50", "4.50")}};
        };

        // Actions are given but the inputs do not ask for the join, so it stays hidden.
        auto hidden = open(inputs());
        hidden->setJoinActions(candidates, join);
        QVERIFY(!hidden->joinTablesShown()); // a counter or an order-card terminal

        auto state = open(in);
        // The reverse case: the join is asked for but no actions are given yet, and showing it
        // needs both.
        QVERIFY(!state->joinTablesShown()); // no actions given
        state->setJoinActions(candidates, join);
        QVERIFY(state->joinTablesShown());
        QSignalSpy ready(state.get(), &ClassicPaymentState::joinCandidatesReady);
        QSignalSpy failed(state.get(), &ClassicPaymentState::joinFailed);

        play(*state, QStringLiteral("5+"));
        state->openJoin();
        QVERIFY(state->joinBusy());
        // Going back is ignored while the candidates are loading, so the screen is not done.
        state->back(); // not while joining
        QVERIFY(!state->isDone());
        QTRY_COMPARE(ready.size(), 1);
        QVERIFY(!state->joinBusy());
        const QVariantMap offered = state->joinCandidateList().constFirst().toMap();
        // The label is the localized word for table followed by the candidate's position. The
        // amount is shown with a comma.
        QCOMPARE(offered.value(QStringLiteral("label")).toString(), ui("table") + QStringLiteral(" 6"));
        QCOMPARE(offered.value(QStringLiteral("amount")).toString(), QStringLiteral("4,50"));

        // The join replaces the total and the lines, refills the keypad with 17,00 and drops the
        // earlier part.
        QCoro::waitFor(state->joinTablesTask({QStringLiteral("601")}));
        QCOMPARE(joined, QStringList{QStringLiteral("601")});
        QCOMPARE(state->payableTotalText(), QStringLiteral("17,00"));
        QCOMPARE(state->amountText(), QStringLiteral("17,00"));
        QCOMPARE(state->currentLines().size(), 3);
        QVERIFY(state->paymentParts().isEmpty());
        QVERIFY(failed.isEmpty());

        failing = true;
        // A failing load sends joinFailed with the error's text and leaves the joined total as it
        // was.
        QCoro::waitFor(state->openJoinTask());
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.constFirst().constFirst().toString(), QStringLiteral("Sem resposta do servidor."));
        QCOMPARE(state->payableTotalText(), QStringLiteral("17,00"));
    }

    // Going back emits completed once and makes result() give nothing. A later finish gives
    // nothing as well.
    void backReturnsNothing()
    {
        auto state = open(inputs());
        QSignalSpy completed(state.get(), &ClassicPaymentState::completed);
        state->back();
        QCOMPARE(completed.size(), 1);
        QVERIFY(!QCoro::waitFor(state->result()));
        // Nothing more is finished after going back.
        QVERIFY(!QCoro::waitFor(state->finishTask()));
    }
};

// Runs with a QCoreApplication, since the state needs only an event loop and no GUI.
QTEST_GUILESS_MAIN(TestPaymentState)
#include "tst_payment_state.moc"
