// Second languages of a document: the label table, dual labels, translated titles, payment statuses and
// names, the lines of the totals, locale keys and e-mail language codes.
#include "documents/pos_document_language.h"
#include "documents/pos_invoice_labels.h"
#include "documents/pos_payment_names.h"
#include "sample_invoices.h"

#include <QTest>

using namespace pos;

// Each `*_data` slot fills the table that QTest feeds, row by row, into the slot of the same name
// without the suffix. `QFETCH` reads the row's columns by the names given in `addColumn`.
class TestDocumentLabels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every entry of the table has every key with a text; the Portuguese entries are the Portuguese labels.
    void tableIsComplete()
    {
        // Nineteen locale keys. The first check is on the set of keys, not their order, so both
        // lists are sorted before they are compared.
        const QStringList expectedLocales = {"pt_PT", "pt_BR", "es_ES", "gl_ES", "ca_ES", "eu_ES", "en_GB",
                                             "en_US", "fr_FR", "it_IT", "de_DE", "ga_IE", "nl_NL", "fr_BE",
                                             "nl_BE", "it_CH", "de_CH", "fr_CH", "de_AT"};
        // `localeKeys()` promises no order. Sorting a copy lets a reordered label table still
        // pass.
        QStringList locales = PosInvoiceLabels::localeKeys();
        QStringList sortedExpected = expectedLocales;
        locales.sort();
        sortedExpected.sort();
        QCOMPARE(locales, sortedExpected);
        for (const QString &locale : expectedLocales) {
            for (const QString &key : PosInvoiceLabels::keys()) {
                // `tableText` gives an optional. A missing entry and an entry holding only blanks
                // both fail. The failure message names the locale and the key, so the gap can be
                // found.
                const auto text = PosInvoiceLabels::tableText(locale, key);
                QVERIFY2(text && !text->trimmed().isEmpty(), qPrintable(locale + " " + key));
            }
            // An unknown key gives an absent optional, not an empty string. Callers can then tell
            // "no entry" from "empty entry".
            QCOMPARE(PosInvoiceLabels::tableText(locale, "noSuchKey"), std::optional<QString>());
        }
        for (const QString &key : PosInvoiceLabels::keys()) {
            // The Brazilian entry must match the Portuguese one key for key.
            QCOMPARE(PosInvoiceLabels::tableText("pt_BR", key), PosInvoiceLabels::tableText("pt_PT", key));
        }
        // Every language but none has an entry of its own.
        for (PosDocumentLanguage language : PosDocumentLanguages::all()) {
            // `localeKey` must be absent exactly for `none`. Any key it does give must be one of
            // the nineteen table entries.
            const auto key = PosDocumentLanguages::localeKey(language);
            QCOMPARE(key.has_value(), language != PosDocumentLanguage::none);
            if (key) {
                QVERIFY2(expectedLocales.contains(*key), qPrintable(*key));
            }
        }
    }

    // Each row lists the six labels in the order given on the `labels` column. The Portuguese word
    // comes first, and the second language follows only where it differs from the Portuguese.
    void getters_data()
    {
        QTest::addColumn<PosDocumentLanguage>("language");
        QTest::addColumn<QStringList>("labels"); // date, customer, items, taxes section, total, thermal total
        // With no second language, the labels are the Portuguese ones alone.
        QTest::newRow("none") << PosDocumentLanguage::none
                              << QStringList{"Data",      "CLIENTE", "ARTIGOS / SERVIÇOS", "RESUMO DE IMPOSTOS",
                                             "TOTAL EUR", "TOTAL"};
        // European Portuguese as the second language adds nothing, because each of its texts
        // equals the Portuguese one.
        QTest::newRow("ptPt: nothing doubled")
            << PosDocumentLanguage::ptPt
            << QStringList{"Data", "CLIENTE", "ARTIGOS / SERVIÇOS", "RESUMO DE IMPOSTOS", "TOTAL EUR", "TOTAL"};
        // In Spanish only the date, items and taxes labels are doubled. Customer and the totals
        // stay single, which is what `dual` does when the second text matches ignoring case.
        QTest::newRow("esEs") << PosDocumentLanguage::esEs << QStringList{"Data / Fecha",
                                                                          "CLIENTE",
                                                                          "ARTIGOS / SERVIÇOS / ARTÍCULOS / SERVICIOS",
                                                                          "RESUMO DE IMPOSTOS / RESUMEN DE IMPUESTOS",
                                                                          "TOTAL EUR",
                                                                          "TOTAL"};
        // In Galician only the items section differs from the Portuguese, so it is the only
        // doubled label.
        QTest::newRow("glEs") << PosDocumentLanguage::glEs << QStringList{"Data",
                                                                          "CLIENTE",
                                                                          "ARTIGOS / SERVIÇOS / ARTIGOS / SERVIZOS",
                                                                          "RESUMO DE IMPOSTOS",
                                                                          "TOTAL EUR",
                                                                          "TOTAL"};
        // German of Austria differs on all six labels, so each one is doubled.
        QTest::newRow("deAt") << PosDocumentLanguage::deAt
                              << QStringList{"Data / Datum",
                                             "CLIENTE / KUNDE",
                                             "ARTIGOS / SERVIÇOS / ARTIKEL / LEISTUNGEN",
                                             "RESUMO DE IMPOSTOS / STEUERÜBERSICHT",
                                             "TOTAL EUR / GESAMT EUR",
                                             "TOTAL / GESAMT"};
    }
    void getters()
    {
        QFETCH(PosDocumentLanguage, language);
        QFETCH(QStringList, labels);
        const PosInvoiceLabels l(language);
        QCOMPARE((QStringList{l.date(), l.customerSection(), l.itemsSection(), l.taxSummarySection(), l.total(),
                              l.thermalTotal()}),
                 labels);
        // The date label is built by `dual`, from the fixed word "Data" and the language's
        // "invoiceDate" entry. With `none` this still has to give plain "Data".
        QCOMPARE(l.date(), PosInvoiceLabels::dual("Data", l.invoice("invoiceDate")));
    }

    // Rules of `dual`. If the second text is absent, blank, or equal to the Portuguese ignoring
    // case, the result is the Portuguese alone. Otherwise the second text is trimmed and appended
    // after " / ".
    void dual_data()
    {
        QTest::addColumn<QString>("portuguese");
        QTest::addColumn<std::optional<QString>>("other");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absent") << "Data" << std::optional<QString>() << "Data";
        QTest::newRow("blank") << "Data" << std::optional<QString>("  ") << "Data";
        QTest::newRow("same ignoring case") << "Estado" << std::optional<QString>("ESTADO") << "Estado";
        QTest::newRow("different, trimmed") << "Troco" << std::optional<QString>(" Change ") << "Troco / Change";
    }
    void dual()
    {
        QFETCH(QString, portuguese);
        QFETCH(std::optional<QString>, other);
        QFETCH(QString, expected);
        QCOMPARE(PosInvoiceLabels::dual(portuguese, other), expected);
    }

    // The title is matched after trimming and ignoring case, so " fatura simplificada " finds the
    // Spanish "Venta". A title with no translation comes back unchanged. Unlike the labels, the
    // result is the second-language title alone, not doubled.
    void titles_data()
    {
        QTest::addColumn<PosDocumentLanguage>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("translated");
        QTest::newRow("es simplified") << PosDocumentLanguage::esEs << " fatura simplificada "
                                       << "Venta";
        // A delivery note title has no Spanish entry, so the input is returned as given.
        QTest::newRow("es delivery note") << PosDocumentLanguage::esEs << "TALAO DE ENTREGA"
                                          << "TALAO DE ENTREGA";
        // For Portuguese the result is the table's mixed-case title, not the upper-case input.
        QTest::newRow("pt") << PosDocumentLanguage::ptPt << "FATURA SIMPLIFICADA"
                            << "Fatura Simplificada";
        QTest::newRow("br") << PosDocumentLanguage::ptBr << "FATURA SIMPLIFICADA"
                            << "Fatura Simplificada";
        QTest::newRow("gl") << PosDocumentLanguage::glEs << "FATURA SIMPLIFICADA"
                            << "Factura simplificada";
        QTest::newRow("ca") << PosDocumentLanguage::caEs << "FATURA SIMPLIFICADA"
                            << "Factura simplificada";
        QTest::newRow("eu") << PosDocumentLanguage::euEs << "FATURA SIMPLIFICADA"
                            << "Faktura sinplifikatua";
        QTest::newRow("gb") << PosDocumentLanguage::enGb << "FATURA SIMPLIFICADA"
                            << "Simplified Invoice - Coupon";
        QTest::newRow("us") << PosDocumentLanguage::enUs << "FATURA SIMPLIFICADA"
                            << "Simplified Invoice - Coupon";
        QTest::newRow("ga") << PosDocumentLanguage::gaIe << "FATURA SIMPLIFICADA"
                            << "Simplified Invoice - Coupon";
        QTest::newRow("fr-BE") << PosDocumentLanguage::frBe << "FATURA SIMPLIFICADA"
                               << "Coupon";
        QTest::newRow("de-CH") << PosDocumentLanguage::deCh << "FATURA SIMPLIFICADA"
                               << "Coupon";
        QTest::newRow("nl") << PosDocumentLanguage::nlNl << "FATURA SIMPLIFICADA"
                            << "Coupon";
        QTest::newRow("it-CH") << PosDocumentLanguage::itCh << "FATURA SIMPLIFICADA"
                               << "Fattura d'acconto Semplificata";
        // With no second language the translated title is empty.
        QTest::newRow("none") << PosDocumentLanguage::none << "FATURA SIMPLIFICADA"
                              << "";
    }
    void titles()
    {
        QFETCH(PosDocumentLanguage, language);
        QFETCH(QString, title);
        QFETCH(QString, translated);
        QCOMPARE(PosInvoiceLabels(language).documentTitle(title), translated);
        // Every language but `none`, European Portuguese included, counts as having a second
        // title, even when that title repeats the Portuguese.
        QCOMPARE(PosInvoiceLabels(language).hasSecondDocumentTitle(), language != PosDocumentLanguage::none);
    }

    // Only known statuses ("Pagamento parcial", "Totalmente pago") get a translation. Any other
    // status, and any status under a Portuguese language, stays single.
    void paymentStatus_data()
    {
        QTest::addColumn<PosDocumentLanguage>("language");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << PosDocumentLanguage::none << "Pagamento parcial"
                              << "Pagamento parcial";
        QTest::newRow("pt stays single") << PosDocumentLanguage::ptPt << "Totalmente pago"
                                         << "Totalmente pago";
        QTest::newRow("en partial") << PosDocumentLanguage::enGb << "Pagamento parcial"
                                    << "Pagamento parcial / Partially paid";
        QTest::newRow("en other status") << PosDocumentLanguage::enGb << "Pendente"
                                         << "Pendente";
        // Matching ignores case and surrounding blanks, but the status is kept exactly as passed.
        // " TOTALMENTE PAGO " plus " / " gives two spaces before the slash.
        QTest::newRow("de case and blanks") << PosDocumentLanguage::deAt << " TOTALMENTE PAGO "
                                            << " TOTALMENTE PAGO  / Vollständig bezahlt";
        QTest::newRow("ga") << PosDocumentLanguage::gaIe << "Totalmente pago"
                            << "Totalmente pago / Íoctha go hiomlán";
        // A known status can still stay single, as in this Galician row.
        QTest::newRow("gl partial") << PosDocumentLanguage::glEs << "Pagamento parcial"
                                    << "Pagamento parcial";
        QTest::newRow("eu") << PosDocumentLanguage::euEs << "Pagamento parcial"
                            << "Pagamento parcial / Partzialki ordainduta";
    }
    void paymentStatus()
    {
        QFETCH(PosDocumentLanguage, language);
        QFETCH(QString, status);
        QFETCH(QString, expected);
        // `paymentStatusValue` takes the raw status text; it does not trim it first.
        QCOMPARE(PosInvoiceLabels(language).paymentStatusValue(status), expected);
    }

    // The locale key is the table entry's key, empty for `none`. The e-mail code is what
    // `resolveEmailLanguageCode` gives when the fallback is " pt-PT ".
    void languageCodes_data()
    {
        QTest::addColumn<PosDocumentLanguage>("language");
        QTest::addColumn<QString>("localeKey");
        QTest::addColumn<QString>("emailCode");
        // With no second language the fallback is returned trimmed, as "pt-PT".
        QTest::newRow("none") << PosDocumentLanguage::none << ""
                              << "pt-PT";
        QTest::newRow("ptBr") << PosDocumentLanguage::ptBr << "pt_BR"
                              << "BR";
        QTest::newRow("caEs") << PosDocumentLanguage::caEs << "ca_ES"
                              << "ES";
        QTest::newRow("itCh") << PosDocumentLanguage::itCh << "it_CH"
                              << "IT";
        QTest::newRow("deAt") << PosDocumentLanguage::deAt << "de_AT"
                              << "DE";
        // Dutch of Belgium and Irish have locale keys but get "GB" as their e-mail code.
        QTest::newRow("nlBe") << PosDocumentLanguage::nlBe << "nl_BE"
                              << "GB";
        QTest::newRow("gaIe") << PosDocumentLanguage::gaIe << "ga_IE"
                              << "GB";
    }
    // Payment names and the lines of the totals: Portuguese, with the second language beside them; every
    // language the label table knows has them.
    void paymentNamesAndTotals_data()
    {
        // Each language in `PosDocumentLanguages::all()` is built here, so any new language has to
        // pass the doubling check below.
        QTest::addColumn<PosDocumentLanguage>("language");
        // The order of `texts` matches the six calls made in the test below.
        QTest::addColumn<QStringList>("texts"); // cash, credit card, a code without a name, net, gross, discount
        // " n " is trimmed and matched ignoring case to the cash name. "V" gives the credit-card
        // name. "TB" has no name, so the code itself is shown, and it is never translated.
        QTest::newRow("Portuguese only") << PosDocumentLanguage::none
                                         << QStringList{"Dinheiro",     "Cartao credito",     "TB",
                                                        "Total s/ IVA", "Total bruto c/ IVA", "Desconto c/ IVA"};
        // Brazilian Portuguese repeats the Portuguese words, so nothing is doubled.
        QTest::newRow("Portuguese twice stays single")
            << PosDocumentLanguage::ptBr
            << QStringList{"Dinheiro", "Cartao credito", "TB", "Total s/ IVA", "Total bruto c/ IVA", "Desconto c/ IVA"};
        QTest::newRow("English") << PosDocumentLanguage::enUs
                                 << QStringList{"Dinheiro / Cash",
                                                "Cartao credito / Credit card",
                                                "TB",
                                                "Total s/ IVA / Total excl. VAT",
                                                "Total bruto c/ IVA / Gross incl. VAT",
                                                "Desconto c/ IVA / Discount incl. VAT"};
        QTest::newRow("German of Austria") << PosDocumentLanguage::deAt
                                           << QStringList{"Dinheiro / Bar",
                                                          "Cartao credito / Kreditkarte",
                                                          "TB",
                                                          "Total s/ IVA / Summe netto",
                                                          "Total bruto c/ IVA / Summe brutto",
                                                          "Desconto c/ IVA / Rabatt brutto"};
    }
    void paymentNamesAndTotals()
    {
        QFETCH(PosDocumentLanguage, language);
        QFETCH(QStringList, texts);
        const PosInvoiceLabels labels(language);
        // `PosPaymentNames::portuguese` turns a method code into its Portuguese name.
        // `paymentMethodName` then adds the second language to that name.
        QCOMPARE((QStringList{labels.paymentMethodName(PosPaymentNames::portuguese(" n ")),
                              labels.paymentMethodName(PosPaymentNames::portuguese("V")),
                              labels.paymentMethodName(PosPaymentNames::portuguese("TB")), labels.netTotal(),
                              labels.grossBeforeDiscount(), labels.discount()}),
                 texts);
        // Every language other than `none`, `ptPt` and `ptBr` must double the "M" method name, the
        // `several()` name and the discount label. In this slot the doubling shows as a " / " in
        // the text.
        for (PosDocumentLanguage other : PosDocumentLanguages::all()) {
            const PosInvoiceLabels otherLabels(other);
            for (const QString &text :
                 {otherLabels.paymentMethodName(PosPaymentNames::portuguese("M")),
                  otherLabels.paymentMethodName(PosPaymentNames::several()), otherLabels.discount()}) {
                QVERIFY2(other == PosDocumentLanguage::none || other == PosDocumentLanguage::ptPt ||
                             other == PosDocumentLanguage::ptBr || text.contains(QStringLiteral(" / ")),
                         qPrintable(PosDocumentLanguages::name(other) + ": " + text));
            }
        }
    }

    void languageCodes()
    {
        QFETCH(PosDocumentLanguage, language);
        QFETCH(QString, localeKey);
        QFETCH(QString, emailCode);
        // `value_or` turns the absent key of `none` into "", so it can be compared with the row's
        // empty column.
        QCOMPARE(PosDocumentLanguages::localeKey(language).value_or(QString()), localeKey);
        // The fallback is passed with blanks around it. The `none` row shows it is trimmed before
        // being returned.
        QCOMPARE(PosDocumentLanguages::resolveEmailLanguageCode(language, " pt-PT "), emailCode);
        // `name` and `fromName` must round-trip for every row, `none` included.
        QCOMPARE(PosDocumentLanguages::fromName(PosDocumentLanguages::name(language)), language);
    }
};

// The tests need no GUI, so a core application object is enough to run them.
QTEST_GUILESS_MAIN(TestDocumentLabels)
#include "tst_document_labels.moc"
