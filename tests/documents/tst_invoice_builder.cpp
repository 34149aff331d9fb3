// The document builder: which source wins for every printed value, the fallbacks, the formats, and the
// kinds of document that show no prices or no payment.
#include "documents/pos_invoice_builder.h"

#include <QTest>

using namespace pos;

namespace {

using Fields = QList<QPair<QString, QString>>;
using Parts = QList<PosInvoicePaymentPart>;
using Rows = QList<PosIvaSummary>;
using OptionalText = std::optional<QString>;

// The arguments of one build, with a plain simplified invoice as the starting point.
struct Input
{
    // Members follow fromPedido's parameter order, which build() passes one for one; the defaults
    // form a consistent simplified invoice: net 10.00 plus VAT 2.30 gives 12.30, paid in full with
    // code N.
    QString customerVat;
    GlobalData session;
    QString discount = "0";
    QString type = "FS";
    PosFiscalData fiscal;
    QString vatTotal = "2.30";
    Rows rows;
    QList<LinhaPos> lines;
    QString table = "0";
    QString paid = "12.30";
    QString paymentType = "N";
    QString net = "10.00";
    QString internalId = "4711";
    QString fee = "0";
    QString total = "12.30";
    PosInvoiceBuilderOptions options;

    // A fixed options.now makes the document date reproducible when the fiscal data has none; the
    // session's code and description are the company-name fallbacks that companyName relies on.
    Input()
    {
        session.empresa = "E1";
        session.descricao = "Empresa da Sessao";
        options.now = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5));
    }
    PosInvoice build() const
    {
        return PosInvoiceBuilder::fromPedido(customerVat, session, discount, type, fiscal, vatTotal, rows, lines, table,
                                             paid, paymentType, net, internalId, fee, total, options);
    }
};

// Builds one sale line with a fixed reference and description; quantity, price, total and rate are
// raw text so rows can feed commas, blanks or junk, and the rate defaults to "0".
LinhaPos line(const QString &quantity, const QString &price, const QString &total, const QString &rate = "0")
{
    LinhaPos result;
    result.referencia = "R1";
    result.descricao = "Artigo";
    result.quantidade = quantity;
    result.valor = price;
    result.valorLinhaTotal = total;
    result.percentagemImposto = rate;
    return result;
}

void setFields(PosFiscalData &fiscal, const Fields &fields)
{
    // Copies each pair into the raw field map of the fiscal data, in list order.
    for (const auto &[name, value] : fields) {
        fiscal.fields.insert(name, value);
    }
}

} // namespace

// QTest data columns of a custom type need that type registered as a metatype.
Q_DECLARE_METATYPE(LinhaPos)

class TestInvoiceBuilder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Columns: raw fields, the server's customer name, the name given at payment, the server's VAT
    // number, the argument VAT number, then the expected printed name and NIF.
    void customer_data()
    {
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<OptionalText>("fiscalName");
        QTest::addColumn<QString>("given");
        QTest::addColumn<OptionalText>("fiscalVat");
        QTest::addColumn<QString>("argumentVat");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("nif");
        // With no usable name the default "Consumidor final" is printed, and the argument number
        // of this row is not printed, so the NIF stays empty.
        QTest::newRow("nothing known") << Fields{} << OptionalText() << "" << OptionalText() << "999999990"
                                       << "Consumidor final"
                                       << "";
        QTest::newRow("two-word default stays a name")
            << Fields{} << OptionalText() << "CONSUMIDOR FINAL" << OptionalText() << ""
            << "CONSUMIDOR FINAL"
            << "";
        // Single-word placeholders, in the fields or in the given name even after trimming, and
        // the server's "none" are all rejected as names, so the default is used.
        QTest::newRow("one-word placeholders are no names")
            << Fields{{"xNome", "ConsumidorFinal"}} << OptionalText("none") << " ContribuinteFinal " << OptionalText()
            << ""
            << "Consumidor final"
            << "";
        // A non-zero Entidade marks a registered customer: the server's name and VAT number win
        // over the ticket's xNome, the given name and the argument number.
        QTest::newRow("entity: server name first")
            << Fields{{"Entidade", "123"}, {"xNome", "Nome do Talao"}} << OptionalText("Cliente Registado") << "Dado"
            << OptionalText("502011378") << "123456789"
            << "Cliente Registado"
            << "502011378";
        // With Entidade "0" the ticket's xNome wins over the server name, and the argument number
        // is kept because the server gave none.
        QTest::newRow("entity 0: ticket name first")
            << Fields{{"Entidade", "0"}, {"xNome", "Nome do Talao"}} << OptionalText("Cliente Registado") << "Dado"
            << OptionalText() << "123456789"
            << "Nome do Talao"
            << "123456789";
        // Without Entidade another name field, NomeTalao, is read and trimmed, still ahead of the
        // given name.
        QTest::newRow("no entity: later field names")
            << Fields{{"NomeTalao", " Mesa 4 "}} << OptionalText() << "Dado" << OptionalText() << ""
            << "Mesa 4"
            << "";
        // Blank server values count as missing, so the trimmed given name and argument number are
        // used.
        QTest::newRow("given name when nothing else")
            << Fields{} << OptionalText(" ") << "Rui Costa" << OptionalText(" ") << " 123456789 "
            << "Rui Costa"
            << "123456789";
        // The spaced run of nines here and the punctuated run of ones below are both dropped,
        // leaving an empty NIF while the name is kept.
        QTest::newRow("final-consumer numbers are dropped")
            << Fields{} << OptionalText() << "Ana" << OptionalText("999 999 999") << ""
            << "Ana"
            << "";
        QTest::newRow("eleven ones") << Fields{} << OptionalText() << "Ana" << OptionalText() << "111.111.111-11"
                                     << "Ana"
                                     << "";
    }
    void customer()
    {
        QFETCH(Fields, fields);
        QFETCH(OptionalText, fiscalName);
        QFETCH(QString, given);
        QFETCH(OptionalText, fiscalVat);
        QFETCH(QString, argumentVat);
        QFETCH(QString, name);
        QFETCH(QString, nif);
        Input input;
        setFields(input.fiscal, fields);
        input.fiscal.customerName = fiscalName;
        input.fiscal.customerNif = fiscalVat;
        input.options.clienteNome = given;
        input.customerVat = argumentVat;
        const PosInvoice invoice = input.build();
        QCOMPARE(invoice.customer.name, name);
        QCOMPARE(invoice.customer.nif, nif);
    }

    // Columns: one line, the VAT rows, and the unit price, VAT rate and amount expected on the
    // printed item; amounts print with a comma and two decimals.
    void lines_data()
    {
        QTest::addColumn<LinhaPos>("line");
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("unitPrice");
        QTest::addColumn<QString>("vatRate");
        QTest::addColumn<QString>("amount");
        const Rows none;
        // The line's own rate wins: "23" prints as a whole number, "13,5" as "13.50" with a dot
        // and two decimals.
        QTest::newRow("own whole rate") << line("2", "1.50", "3.00", "23") << none << "1,50"
                                        << "23"
                                        << "3,00";
        QTest::newRow("own fractional rate") << line("1", "2", "2", "13,5") << none << "2,00"
                                             << "13.50"
                                             << "2,00";
        // With no rate of its own the line takes the summary rate when one distinct rate is
        // present; "23,00" and " 23,00 " count as the same rate, printed as "23".
        QTest::newRow("one summary rate")
            << line("1", "2", "2") << Rows{{"IVA", "1", "23,00", "", "0.23"}, {"IVA", "1", " 23,00 ", "", "0.23"}}
            << "2,00"
            << "23"
            << "2,00";
        // Two different rates leave the item rate empty rather than picking one.
        QTest::newRow("several summary rates")
            << line("1", "2", "2") << Rows{{"IVA", "1", "23", "", "0.23"}, {"IVA", "1", "6", "", "0.06"}} << "2,00"
            << ""
            << "2,00";
        // Zero rates are left out before counting, so 0 and 6 count as the single rate 6.
        QTest::newRow("zero summary rates ignored")
            << line("1", "2", "2") << Rows{{"IVA", "1", "0", "M07", "0"}, {"IVA", "1", "6", "", "0.06"}} << "2,00"
            << "6"
            << "2,00";
        // A blank total is computed as quantity times price: 3 × 1.10 = 3,30.
        QTest::newRow("blank total: computed") << line("3", "1.10", " ") << none << "1,10"
                                               << ""
                                               << "3,30";
        // A zero price forces a zero amount even though the line carries a total of 4.00.
        QTest::newRow("free article with a total") << line("2", "0", "4.00") << none << "0,00"
                                                   << ""
                                                   << "0,00";
        // 2 × 1.25 = 2.50 differs from the given 2.60 by ten cents, more than a cent, so the
        // computed amount is printed.
        QTest::newRow("total off by more than a cent") << line("2", "1.25", "2.60") << none << "1,25"
                                                       << ""
                                                       << "2,50";
        // 3 × 0.33 = 0.99 is one cent from the given 1.00, so the given total is kept.
        QTest::newRow("total within a cent") << line("3", "0.33", "1.00") << none << "0,33"
                                             << ""
                                             << "1,00";
        // The price "1.234,5" is read with a dot grouping thousands and a comma as decimal point,
        // giving 1234,50, which agrees with the total.
        QTest::newRow("own total kept as given") << line("1", "1.234,5", "1234.50") << none << "1234,50"
                                                 << ""
                                                 << "1234,50";
    }
    void lines()
    {
        QFETCH(LinhaPos, line);
        QFETCH(Rows, rows);
        QFETCH(QString, unitPrice);
        QFETCH(QString, vatRate);
        QFETCH(QString, amount);
        Input input;
        input.rows = rows;
        input.lines = {line};
        const PosInvoice invoice = input.build();
        QCOMPARE(invoice.items.size(), 1);
        const PosInvoiceItem &item = invoice.items.constFirst();
        QCOMPARE(item.unitPrice, unitPrice);
        QCOMPARE(item.vatRate, vatRate);
        QCOMPARE(item.amount, amount);
    }

    // Lines without a positive quantity are left out; texts are cleaned; the rest keeps its order.
    void itemSelectionAndTexts()
    {
        Input input;
        LinhaPos first = line("1", "1", "1");
        first.descricao = " Prego_no_pao ";
        first.flavours = "_bem_passado_";
        first.lei = "M07_isento";
        // Zero, negative and unparsable quantities are each dropped, so only the first and last
        // lines remain, in their order.
        LinhaPos zero = line("0", "1", "0");
        LinhaPos negative = line("-1", "1", "-1");
        LinhaPos unparsable = line("abc", "1", "1");
        LinhaPos last = line(" 2,5 ", "1", "2.5");
        last.referencia = " REF ";
        input.lines = {first, zero, negative, unparsable, last};
        const PosInvoice invoice = input.build();
        QCOMPARE(invoice.items.size(), 2);
        // Underscores become spaces and the ends are trimmed in the description, in the note taken
        // from flavours, and in the law text.
        QCOMPARE(invoice.items.at(0).description, QStringLiteral("Prego no pao"));
        QCOMPARE(invoice.items.at(0).note, QStringLiteral("bem passado"));
        QCOMPARE(invoice.items.at(0).law, QStringLiteral("M07 isento"));
        // The quantity is trimmed but keeps its comma, while the reference is printed untrimmed.
        QCOMPARE(invoice.items.at(1).quantity, QStringLiteral("2,5"));
        QCOMPARE(invoice.items.at(1).reference, QStringLiteral(" REF "));
    }

    // Columns: the server's net, VAT and total, the VAT rows, and the net, VAT, total and discount
    // arguments; input amounts may use a comma or a dot.
    void totals_data()
    {
        QTest::addColumn<OptionalText>("fiscalNet");
        QTest::addColumn<OptionalText>("fiscalVat");
        QTest::addColumn<OptionalText>("fiscalTotal");
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("net");
        QTest::addColumn<QString>("vat");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QStringList>("expected"); // net, vat, total, total before discount, discount
        const OptionalText absent;
        const Rows none;
        // Total less VAT is 12,30 − 2,30 = 10,00, below the given 12,00, so the net is lowered to
        // 10,00.
        QTest::newRow("net above total less VAT is lowered")
            << absent << absent << absent << none << "12,00"
            << "2,30"
            << "12,30"
            << "0" << QStringList{"10,00", "2,30", "12,30", "12,30", "0,00"};
        // 10,01 is one cent above 10,00, within the two-cent tolerance, so the given net is kept.
        QTest::newRow("net within two cents stays") << absent << absent << absent << none << "10,01"
                                                    << "2,30"
                                                    << "12,30"
                                                    << "0" << QStringList{"10,01", "2,30", "12,30", "12,30", "0,00"};
        // With no net it is derived as total less VAT: 12,30 − 2,30 = 10,00.
        QTest::newRow("no net: total less VAT") << absent << absent << absent << none << ""
                                                << "2,30"
                                                << "12,30"
                                                << "0" << QStringList{"10,00", "2,30", "12,30", "12,30", "0,00"};
        // The row bases add up to 8,00 + 1,00 = 9,00, the blank base counting as nothing, and that
        // sum beats both the server's net of 99 and the argument 7,00.
        QTest::newRow("official base wins")
            << OptionalText("99") << absent << absent
            << Rows{{"IVA", "8,00", "23", "", "1,84"}, {"IVA", "1,00", "6", "", "0,06"}, {"IVA", " ", "0", "", "0"}}
            << "7,00"
            << "1,90"
            << "10,90"
            << "0" << QStringList{"9,00", "1,90", "10,90", "10,90", "0,00"};
        // Engaged server amounts replace the arguments for net, VAT and total alike.
        QTest::newRow("fiscal values win over arguments")
            << OptionalText("20") << OptionalText("4,60") << OptionalText("24,60") << none << "10"
            << "2.30"
            << "12.30"
            << "0" << QStringList{"10,00", "4,60", "24,60", "24,60", "0,00"};
        // Server amounts that are zero-like, "0" or "0,00", are ignored and the arguments apply.
        QTest::newRow("zero fiscal values fall back")
            << OptionalText("0") << OptionalText("0,00") << OptionalText("0") << none << "10"
            << "2.30"
            << "12.30"
            << "0" << QStringList{"10,00", "2,30", "12,30", "12,30", "0,00"};
        // A blank total is rebuilt as net plus VAT: 10 + 2.30 = 12,30.
        QTest::newRow("total from net and VAT") << absent << absent << absent << none << "10"
                                                << "2.30"
                                                << ""
                                                << "0" << QStringList{"10,00", "2,30", "12,30", "12,30", "0,00"};
        // The discount includes VAT, as the total does: the total before it is the total plus the discount.
        QTest::newRow("discount gives the total before it")
            << absent << absent << absent << none << "10"
            << "2.30"
            << "12.30"
            << "1,5" << QStringList{"10,00", "2,30", "12,30", "13,80", "1,50"};
        // Server values and the row agree on 1.68 + 0.39 = 2.07; the discount of 0.23 is added
        // back, giving 2,30 before it, of which 0.23 is ten percent.
        QTest::newRow("back office's ten percent")
            << OptionalText("1.68") << OptionalText("0.39") << OptionalText("2.07")
            << Rows{{"IVA", "1.68", "23", "", "0.39"}} << "1.68"
            << "0.39"
            << "2.07"
            << "0.23" << QStringList{"1,68", "0,39", "2,07", "2,30", "0,23"};
        // With every input blank all five amounts print as 0,00 rather than empty.
        QTest::newRow("nothing at all") << absent << absent << absent << none << ""
                                        << ""
                                        << ""
                                        << "" << QStringList{"0,00", "0,00", "0,00", "0,00", "0,00"};
    }
    void totals()
    {
        QFETCH(OptionalText, fiscalNet);
        QFETCH(OptionalText, fiscalVat);
        QFETCH(OptionalText, fiscalTotal);
        QFETCH(Rows, rows);
        QFETCH(QString, net);
        QFETCH(QString, vat);
        QFETCH(QString, total);
        QFETCH(QString, discount);
        QFETCH(QStringList, expected);
        Input input;
        input.fiscal.netTotal = fiscalNet;
        input.fiscal.vatTotal = fiscalVat;
        input.fiscal.total = fiscalTotal;
        input.rows = rows;
        input.net = net;
        input.vatTotal = vat;
        input.total = total;
        input.discount = discount;
        const PosInvoice invoice = input.build();
        // The five printed amounts are compared as one list, in the order of the expected column.
        QCOMPARE((QStringList{invoice.netSubtotal, invoice.vatTotal, invoice.total, invoice.grossSubtotal,
                              invoice.discount}),
                 expected);
    }

    // A row is (name, base, rate, law code, VAT); a summary entry is (rate, code, base, VAT).
    void taxSummary_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QStringList>("rates");
        QTest::addColumn<QString>("vat");
        QTest::addColumn<QList<PosInvoiceTaxSummary>>("summary");
        // Server rows are reformatted one to one: rate "23" becomes "23,00", the code is trimmed,
        // "10" becomes "10,00" and "2.3" becomes "2,30"; an all-blank row stays all blank.
        QTest::newRow("server rows formatted")
            << Rows{{"IVA", "10", "23", " M01 ", "2.3"}, {"IVA", "", "", "", ""}} << QStringList{"23"} << "2.30"
            << QList<PosInvoiceTaxSummary>{{"23,00", "M01", "10,00", "2,30"}, {"", "", "", ""}};
        // Without server rows one entry is built from the totals, net 10,00 and the given VAT; the
        // item rates 23, 23 and 0 share one non-zero rate, printed as "23,00".
        QTest::newRow("one row from the totals with the shared rate")
            << Rows{} << QStringList{"23", "23", "0"} << "2,30"
            << QList<PosInvoiceTaxSummary>{{"23,00", "", "10,00", "2,30"}};
        // Rates 23 and 6 differ, so the single entry carries no rate.
        QTest::newRow("mixed item rates leave the rate empty")
            << Rows{} << QStringList{"23", "6"} << "2,30" << QList<PosInvoiceTaxSummary>{{"", "", "10,00", "2,30"}};
        // A VAT total of zero produces no entry at all.
        QTest::newRow("no VAT, no summary") << Rows{} << QStringList{"23"} << "0" << QList<PosInvoiceTaxSummary>{};
    }
    void taxSummary()
    {
        QFETCH(Rows, rows);
        QFETCH(QStringList, rates);
        QFETCH(QString, vat);
        QFETCH(QList<PosInvoiceTaxSummary>, summary);
        Input input;
        input.rows = rows;
        input.vatTotal = vat;
        // With the total blank it is derived from the net and each row's VAT, as the totals test
        // shows.
        input.total = "";
        for (const QString &rate : rates) {
            // Each rate gets its own one-unit line, so the mix of item rates varies per row.
            input.lines.append(line("1", "1", "1", rate));
        }
        QCOMPARE(input.build().taxSummary, summary);
    }

    // Delivery notes show quantities only; table views show totals but neither QR code nor payment.
    void documentKinds()
    {
        Input input;
        // One input with QR code, ATCUD, discount, fee, law and VAT row is built as three document
        // types, so each difference comes from the type alone.
        input.fiscal.qrCode = "A:501964843*B:999999990";
        input.fiscal.atcud = "ATCUD:ABC-1";
        input.fiscal.vatTotal = "2.30";
        input.discount = "1";
        input.fee = "0.50";
        input.lines = {line("2", "1.50", "3.00", "23")};
        input.lines[0].lei = "M07";
        input.rows = {{"IVA", "10", "23", "", "2.30"}};

        // The type is trimmed and matched in any case, so " tl " is a delivery note.
        input.type = " tl ";
        const PosInvoice delivery = input.build();
        QCOMPARE(delivery.documentTitle, QStringLiteral("TALAO DE ENTREGA"));
        QCOMPARE(delivery.items.size(), 1);
        // A delivery-note item keeps only reference, description and quantity; price, rate, amount
        // and even the law M07 are blanked.
        QCOMPARE(delivery.items.constFirst(), (PosInvoiceItem{"R1", "Artigo", "2", "", "", "", "", ""}));
        // Every amount is zeroed, the discount of 1 and the fee of 0.50 included.
        for (const QString &amount : {delivery.netSubtotal, delivery.grossSubtotal, delivery.discount,
                                      delivery.serviceFee, delivery.vatTotal, delivery.total}) {
            QCOMPARE(amount, QStringLiteral("0,00"));
        }
        QVERIFY(delivery.taxSummary.isEmpty());
        QVERIFY(!delivery.qrCode);
        QVERIFY(!delivery.payment);
        // The ATCUD is printed even though prices and QR code are not.
        QCOMPARE(delivery.atcud, input.fiscal.atcud);

        input.type = "VM";
        const PosInvoice view = input.build();
        QCOMPARE(view.documentTitle, QStringLiteral("VISUALIZACAO DE MESA"));
        // A table view keeps the amounts: total 12,30 and the fee formatted as 0,50.
        QCOMPARE(view.total, QStringLiteral("12,30"));
        QCOMPARE(view.serviceFee, QStringLiteral("0,50"));
        QCOMPARE(view.taxSummary.size(), 1);
        QVERIFY(!view.qrCode);
        QVERIFY(!view.payment);

        input.type = "FS";
        const PosInvoice sale = input.build();
        // Only the sale carries the QR code and a payment, and its item keeps the law text.
        QCOMPARE(sale.qrCode, input.fiscal.qrCode);
        QVERIFY(sale.payment);
        QCOMPARE(sale.items.constFirst().law, QStringLiteral("M07"));
    }

    // Types are trimmed and matched in any case; blank and unknown types fall back to the
    // simplified invoice, NC shares the title of DB, and VR that of FR.
    void titles_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("title");
        QTest::newRow("FS") << "FS"
                            << "FATURA SIMPLIFICADA";
        QTest::newRow("blank") << ""
                               << "FATURA SIMPLIFICADA";
        QTest::newRow("unknown") << "ZZ"
                                 << "FATURA SIMPLIFICADA";
        QTest::newRow("DB") << "DB"
                            << "DEVOLUCAO BALCAO";
        QTest::newRow("NC") << " nc "
                            << "DEVOLUCAO BALCAO";
        QTest::newRow("TL") << "TL"
                            << "TALAO DE ENTREGA";
        QTest::newRow("VM") << "VM"
                            << "VISUALIZACAO DE MESA";
        QTest::newRow("VR") << "VR"
                            << "FACTURA RECIBO";
        QTest::newRow("FR") << "FR"
                            << "FACTURA RECIBO";
        // Guides and full invoices are not simplified invoices.
        QTest::newRow("GT") << "GT"
                            << "GUIA DE TRANSPORTE";
        QTest::newRow("GE") << "ge"
                            << "GUIA DE ENTRADA";
        QTest::newRow("FT") << "FT"
                            << "FATURA";
    }
    void titles()
    {
        QFETCH(QString, type);
        QFETCH(QString, title);
        Input input;
        input.type = type;
        QCOMPARE(input.build().documentTitle, title);
        // The fiscal data's type wins over the one chosen at payment.
        if (type.trimmed().isEmpty()) {
            // A blank type gives the fiscal data nothing to win with, so that row ends after the
            // first check.
            return;
        }
        // The argument is switched to TL so a matching title can only come from the fiscal type.
        input.fiscal.documentType = type;
        input.type = "TL";
        QCOMPARE(input.build().documentTitle, title);
    }

    // Columns: the payment parts, the paid amount and type arguments, raw fields, the total, then
    // the expected payment and the name printed for each part.
    void payment_data()
    {
        QTest::addColumn<Parts>("parts");
        QTest::addColumn<QString>("paid");
        QTest::addColumn<QString>("type");
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QStringList>("expected");  // code, name, paid, status; empty for no payment
        QTest::addColumn<QStringList>("partNames"); // the names the document gives the parts
        // Two or more parts print as code X, "Multiplos", paid 5,00 + 7,50 = 12,50, which covers
        // 12,50 and so is "Totalmente pago"; each part's name comes from its code, not its label,
        // and an unknown code such as TB prints as itself.
        QTest::newRow("two parts, fully paid")
            << Parts{{"N", "Dinheiro", "5,00"}, {"V", "Visa", "7.50"}} << ""
            << "" << Fields{} << "12,50" << QStringList{"X", "Multiplos", "12,50", "Totalmente pago"}
            << QStringList{"Dinheiro", "Cartao credito"};
        // The same 12,50 falls one cent short of 12,51, giving "Pagamento parcial".
        QTest::newRow("two parts, one cent short")
            << Parts{{"N", "Dinheiro", "5,00"}, {"V", "Visa", "7.50"}} << ""
            << "" << Fields{} << "12,51" << QStringList{"X", "Multiplos", "12,50", "Pagamento parcial"}
            << QStringList{"Dinheiro", "Cartao credito"};
        // The labels of an English payment screen never reach the document.
        QTest::newRow("parts named in English")
            << Parts{{"N", "Cash", "5,00"}, {"C", "Cheque", "7.50"}, {"TB", "Bank", "1"}} << ""
            << "" << Fields{} << "13,50" << QStringList{"X", "Multiplos", "13,50", "Totalmente pago"}
            << QStringList{"Dinheiro", "Cheque", "TB"};
        // A single part is the payment itself: its code and name replace the arguments, and its
        // 12.50 replaces the paid argument of 99.
        QTest::newRow("one part") << Parts{{"M", "Multibanco", "12.50"}} << "99"
                                  << "N" << Fields{} << "12,50"
                                  << QStringList{"M", "Cartao debito", "12,50", "Totalmente pago"}
                                  << QStringList{"Cartao debito"};
        // Without parts the trimmed type argument is kept as the code, "n" in lower case, while
        // the name still resolves; 20 paid on 12,50 is full payment.
        QTest::newRow("cash") << Parts{} << "20"
                              << " n " << Fields{} << "12,50"
                              << QStringList{"n", "Dinheiro", "20,00", "Totalmente pago"} << QStringList{};
        // Types written out in words, accents included, map to the unaccented method names.
        QTest::newRow("debit card spelt out")
            << Parts{} << "12,5"
            << "Cartão Débito" << Fields{} << "12,50"
            << QStringList{"Cartão Débito", "Cartao debito", "12,50", "Totalmente pago"} << QStringList{};
        QTest::newRow("transfer") << Parts{} << "12,5"
                                  << "transferência" << Fields{} << "12,50"
                                  << QStringList{"transferência", "Transferencia", "12,50", "Totalmente pago"}
                                  << QStringList{};
        QTest::newRow("cheque") << Parts{} << "12,5"
                                << "C" << Fields{} << "12,50" << QStringList{"C", "Cheque", "12,50", "Totalmente pago"}
                                << QStringList{};
        // A code with no known name prints the code as the name.
        QTest::newRow("code without a name")
            << Parts{} << "12,5"
            << "TB" << Fields{} << "12,50" << QStringList{"TB", "TB", "12,50", "Totalmente pago"} << QStringList{};
        // With blank arguments the type and amount come from the Tipo_Pagamento and ValorPago
        // fields; 5 of 12,50 is a partial payment.
        QTest::newRow("from the fields") << Parts{} << ""
                                         << "" << Fields{{"Tipo_Pagamento", "V"}, {"ValorPago", "5"}} << "12,50"
                                         << QStringList{"V", "Cartao credito", "5,00", "Pagamento parcial"}
                                         << QStringList{};
        // An amount without a type still makes a payment, with empty code and name.
        QTest::newRow("amount without type")
            << Parts{} << "3"
            << "" << Fields{} << "3" << QStringList{"", "", "3,00", "Totalmente pago"} << QStringList{};
        // A blank or zero amount without a type produces no payment.
        QTest::newRow("nothing") << Parts{} << " "
                                 << "" << Fields{} << "12,50" << QStringList{} << QStringList{};
        QTest::newRow("zero amount without type") << Parts{} << "0"
                                                  << "" << Fields{} << "12,50" << QStringList{} << QStringList{};
    }
    void payment()
    {
        QFETCH(Parts, parts);
        QFETCH(QString, paid);
        QFETCH(QString, type);
        QFETCH(Fields, fields);
        QFETCH(QString, total);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, partNames);
        Input input;
        input.options.paymentParts = parts;
        input.paid = paid;
        input.paymentType = type;
        setFields(input.fiscal, fields);
        input.total = total;
        const PosInvoice invoice = input.build();
        if (expected.isEmpty()) {
            QVERIFY(!invoice.payment);
            return;
        }
        QVERIFY(invoice.payment);
        QCOMPARE((QStringList{invoice.payment->methodCode, invoice.payment->methodName, invoice.payment->paidAmount,
                              invoice.payment->status}),
                 expected);
        // Parts keep their order and their codes and amounts as given, "7.50" not reformatted;
        // only the names are replaced.
        QCOMPARE(invoice.payment->paymentParts.size(), parts.size());
        QStringList names;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const PosInvoicePaymentPart &part = invoice.payment->paymentParts.at(i);
            QCOMPARE(part.methodCode, parts.at(i).methodCode);
            QCOMPARE(part.amount, parts.at(i).amount);
            names.append(part.methodName);
        }
        QCOMPARE(names, partNames);
    }

    // Columns: the server's header HTML, the session's header, the server's NIF and address, and
    // the expected company name, NIF and address.
    void company_data()
    {
        QTest::addColumn<OptionalText>("fiscalHeader");
        QTest::addColumn<QString>("sessionHeader");
        QTest::addColumn<OptionalText>("fiscalNif");
        QTest::addColumn<OptionalText>("fiscalAddress");
        QTest::addColumn<QStringList>("expected"); // name, nif, address
        // The header is split at its breaks; the line labelled as the taxpayer number gives the
        // NIF with spaces removed, the name line is not repeated, and the other lines form the
        // address, which is longer than the server's.
        QTest::newRow("tax number from a labelled header line")
            << OptionalText("Empresa da Sessao<br>Rua A, 1<br>Tel. 210000000<br>Contribuinte n.º 501 964 843") << ""
            << OptionalText() << OptionalText("Rua A")
            << QStringList{"Empresa da Sessao", "501964843", "Rua A, 1, Tel. 210000000"};
        // Here the session header applies; a line of exactly nine digits serves as the NIF and the
        // other paragraphs form the address.
        QTest::newRow("tax number from a nine-digit line")
            << OptionalText() << "<p>Loja</p><p>Praça 2</p><p>502011378</p>" << OptionalText() << OptionalText()
            << QStringList{"Empresa da Sessao", "502011378", "Loja, Praça 2"};
        // The server's NIF wins over the one in the header, and its address wins because it is
        // longer than what the header yields.
        QTest::newRow("server address when longer")
            << OptionalText() << "<p>Loja</p><p>NIF 502011378</p>" << OptionalText("111111111")
            << OptionalText("Avenida da Liberdade 200, Lisboa")
            << QStringList{"Empresa da Sessao", "111111111", "Avenida da Liberdade 200, Lisboa"};
    }
    void company()
    {
        QFETCH(OptionalText, fiscalHeader);
        QFETCH(QString, sessionHeader);
        QFETCH(OptionalText, fiscalNif);
        QFETCH(OptionalText, fiscalAddress);
        QFETCH(QStringList, expected);
        Input input;
        input.fiscal.companyHeader = fiscalHeader;
        input.session.cabecalho = sessionHeader;
        input.fiscal.companyNif = fiscalNif;
        input.fiscal.companyAddress = fiscalAddress;
        const PosInvoice invoice = input.build();
        QCOMPARE((QStringList{invoice.company.name, invoice.company.nif, invoice.company.address}), expected);
        // The header HTML is the server's when engaged, else the session's, passed through
        // unchanged.
        QCOMPARE(invoice.company.headerHtml, fiscalHeader.value_or(sessionHeader));
    }

    // Names of the company fall back from the server to the session's description and code.
    void companyName()
    {
        Input input;
        // The server name is trimmed; once it is removed and the session description is blank, the
        // session code E1 is used.
        input.fiscal.companyName = " Servidor SA ";
        QCOMPARE(input.build().company.name, QStringLiteral("Servidor SA"));
        input.fiscal.companyName.reset();
        input.session.descricao = " ";
        QCOMPARE(input.build().company.name, QStringLiteral("E1"));
    }

    // Identification, credit references, dates and footer texts.
    void identification()
    {
        Input input;
        // Type NC, series " A " and number 12 yield "NC A/12": the trimmed series between the type
        // and the number.
        input.type = "NC";
        input.fiscal.series = " A ";
        input.fiscal.documentNumber = "12";
        input.fiscal.documentId = "0099";
        setFields(input.fiscal, {{"DocumentoOrigem", "FS A/7"}, {"Reason", "Troca"}});
        PosInvoice invoice = input.build();
        QCOMPARE(invoice.documentUniqueId, QStringLiteral("NC A/12"));
        // A numeric internal id argument is used as given.
        QCOMPARE(invoice.internalId, OptionalText("4711"));
        // Without options the credit reference and reason come from the DocumentoOrigem and Reason
        // fields.
        QCOMPARE(invoice.creditReference, QStringLiteral("FS A/7"));
        QCOMPARE(invoice.creditReason, QStringLiteral("Troca"));
        QCOMPARE(invoice.date, *input.options.now);
        QCOMPARE(invoice.footerMessage, QStringLiteral("Obrigado pela sua visita"));

        // A non-numeric internal id falls back to the server's document id, printed without
        // leading zeros: "0099" becomes "99".
        input.internalId = "abc";
        // Options win over the fields, and the reason is trimmed.
        input.options.creditReference = "FR B/1";
        input.options.creditReason = " Defeito ";
        // The server's own unique id, trimmed, replaces the built one, and the server date
        // replaces options.now.
        input.fiscal.uniqueId = " NC A/0012 ";
        input.fiscal.date = QDateTime(QDate(2024, 3, 7), QTime(9, 5, 2));
        invoice = input.build();
        QCOMPARE(invoice.documentUniqueId, QStringLiteral("NC A/0012"));
        QCOMPARE(invoice.internalId, OptionalText("99"));
        QCOMPARE(invoice.creditReference, QStringLiteral("FR B/1"));
        QCOMPARE(invoice.creditReason, QStringLiteral("Defeito"));
        QCOMPARE(invoice.date, *input.fiscal.date);

        // Without a unique id or a series no id is built, even though type and number are known.
        input.fiscal.uniqueId.reset();
        input.fiscal.series.reset();
        QCOMPARE(input.build().documentUniqueId, QString());
    }

    // The certification line is the document's own: hash characters and certificate number from its QR code
    // (or its signature), a back-office line only when it holds both and agrees; nothing built in.
    void certification_data()
    {
        QTest::addColumn<OptionalText>("qrCode");
        QTest::addColumn<OptionalText>("hash");
        QTest::addColumn<OptionalText>("serverText");
        QTest::addColumn<QString>("line");
        const OptionalText none;
        // The Q field of the QR code gives the hash characters and the R field the certificate
        // number; the line reads "<hash>-Processado por programa certificado n.º <number>/AT".
        const OptionalText qr("A:501964843*B:999999990*N:0.39*O:2.07*Q:Kx9w*R:0000");
        const QString fromQr = "Kx9w-Processado por programa certificado n.º 0000/AT";
        QTest::newRow("from the QR code") << qr << none << none << fromQr;
        // A server line without hash characters is ignored in favour of the line built from the QR
        // code.
        QTest::newRow("server line without hash characters")
            << qr << none << OptionalText("Processado por programa certificado n.º 0000/AT") << fromQr;
        QTest::newRow("server line disagreeing with the QR code")
            << qr << none << OptionalText("Kx9w-Processado por programa certificado n.º 4710/AT") << fromQr;
        // A server line that agrees once trimmed and compared without case still gives way to the
        // text built from the QR code.
        QTest::newRow("server line agreeing")
            << qr << none << OptionalText(" Kx9w - processado por programa certificado n.º 0000/AT ") << fromQr;
        QTest::newRow("hash characters differ in case")
            << qr << none << OptionalText("kx9w-Processado por programa certificado n.º 0000/AT") << fromQr;
        // Without a QR code the hash characters are the signature's 1st, 11th, 21st and 31st
        // characters, A, K, U and e, making "AKUe"; that matches the server line, whose number
        // 1234 is then used.
        QTest::newRow("hash characters from the signature, number from the server line")
            << none << OptionalText("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnop")
            << OptionalText("AKUe-Processado por programa certificado n.º 1234/AT")
            << "AKUe-Processado por programa certificado n.º 1234/AT";
        // A QR code without an R field gives no certificate number, so no line is printed.
        QTest::newRow("QR code without certificate number") << OptionalText("A:501964843*Q:Kx9w") << none << none << "";
        QTest::newRow("nothing") << none << none << none << "";
        // A server line without hash characters, with no QR code or signature, leaves the line
        // empty.
        QTest::newRow("a line of the old kind")
            << none << none << OptionalText("Processado por programa certificado n.º 4710/AT") << "";
    }
    void certification()
    {
        QFETCH(OptionalText, qrCode);
        QFETCH(OptionalText, hash);
        QFETCH(OptionalText, serverText);
        QFETCH(QString, line);
        Input input;
        input.fiscal.qrCode = qrCode;
        input.fiscal.hash = hash;
        input.fiscal.certificationText = serverText;
        QCOMPARE(input.build().certificationText, line);
        // A table view prints no QR code, yet is signed like any document.
        input.type = "VM";
        QCOMPARE(input.build().certificationText, line);
    }

    // The submission line is the back office's word, never the document date's.
    void submission()
    {
        Input input;
        // A document date alone does not produce a submission line.
        input.fiscal.date = QDateTime(QDate(2024, 3, 7), QTime(9, 5, 2));
        QCOMPARE(input.build().atSubmissionText, QString());
        // The server's text is used trimmed and otherwise as given.
        input.fiscal.atSubmissionText = " Enviado para a AT às 2024-03-08 10:00:00. ";
        QCOMPARE(input.build().atSubmissionText, QStringLiteral("Enviado para a AT às 2024-03-08 10:00:00."));
    }

    // The customer's address is the customer's, from the answer's customer elements.
    void customerAddress()
    {
        Input input;
        // The company's address never stands in for the customer's.
        input.fiscal.companyAddress = "Rua da Ribeira, 21, 4050-513 Porto";
        QCOMPARE(input.build().customer.address, QString());
        // The line break becomes a single space and the ends are trimmed.
        input.fiscal.customerAddress = " Avenida da Liberdade, 200,\n1250-147 Lisboa ";
        QCOMPARE(input.build().customer.address, QStringLiteral("Avenida da Liberdade, 200, 1250-147 Lisboa"));
    }
};

// Runs the tests under a QCoreApplication, since no widgets are needed.
QTEST_GUILESS_MAIN(TestInvoiceBuilder)
#include "tst_invoice_builder.moc"
