/*
 * Supplies the fixed labels of a printed invoice in Portuguese, each doubled with a second
 * language's text when the document has one. Per-locale rows are indexed by position in kKeys;
 * invoice() looks a key up in the document language's locale, then that language's default locale,
 * then pt_PT. dual joins Portuguese and translation unless the translation is blank or equal
 * ignoring case. Payment status, amount-line and title texts come from separate tables keyed by
 * language or title code; all tables are function-local statics built on first use and only read
 * afterwards.
 */
#include "documents/pos_invoice_labels.h"

#include "documents/pos_payment_names.h"

#include <QHash>

#include <array>

namespace pos {

namespace {

// Every row must hold exactly this many texts in kKeys order; a longer list fails to compile, and
// a shorter one fills the tail with null pointers.
constexpr int kLabelCount = 19;

// Keys in the order of the texts below.
constexpr std::array<const char *, kLabelCount> kKeys = {
    "invoiceDate",       "invoiceCustomer", "invoiceItemsServices", "invoiceTaxSummary", "invoiceQty",
    "invoicePrice",      "invoiceVat",      "invoiceAmount",        "invoiceRate",       "invoiceTaxable",
    "invoiceLaw",        "invoiceSubtotal", "invoiceTaxes",         "invoicePayment",    "invoicePaymentMethod",
    "invoicePaidAmount", "invoiceChange",   "invoicePaymentStatus", "invoiceTotalEur"};

// A locale key such as "pt_PT" with its row of texts.
struct LabelEntry
{
    const char *localeKey;
    std::array<const char *, kLabelCount> texts;
};

constexpr std::array<const char *, kLabelCount> kPortuguese = {"Data",
                                                               "CLIENTE",
                                                               "ARTIGOS / SERVIÇOS",
                                                               "RESUMO DE IMPOSTOS",
                                                               "Qtd.",
                                                               "Preço",
                                                               "IVA",
                                                               "Valor",
                                                               "Taxa",
                                                               "Incidência",
                                                               "Lei",
                                                               "Subtotal",
                                                               "Impostos",
                                                               "PAGAMENTO",
                                                               "Forma",
                                                               "Valor pago",
                                                               "Troco",
                                                               "Estado",
                                                               "TOTAL EUR"};
constexpr std::array<const char *, kLabelCount> kEnglish = {
    "Date",   "CUSTOMER",    "ITEMS / SERVICES", "TAX SUMMARY", "Qty",      "Price", "VAT",
    "Amount", "Rate",        "Taxable",          "Law",         "Subtotal", "Taxes", "PAYMENT",
    "Method", "Amount paid", "Change",           "Status",      "TOTAL EUR"};
constexpr std::array<const char *, kLabelCount> kFrench = {"Date",
                                                           "CLIENT",
                                                           "ARTICLES / SERVICES",
                                                           "RÉCAPITULATIF TVA",
                                                           "Qté",
                                                           "Prix",
                                                           "TVA",
                                                           "Montant",
                                                           "Taux",
                                                           "Base HT",
                                                           "Loi",
                                                           "Sous-total",
                                                           "Taxes",
                                                           "PAIEMENT",
                                                           "Mode",
                                                           "Montant payé",
                                                           "Rendu",
                                                           "Statut",
                                                           "TOTAL EUR"};
constexpr std::array<const char *, kLabelCount> kItalian = {
    "Data",      "CLIENTE",   "ARTICOLI / SERVIZI", "RIEPILOGO IMPOSTE", "Qtà",   "Prezzo",
    "IVA",       "Importo",   "Aliquota",           "Imponibile",        "Legge", "Subtotale",
    "Imposte",   "PAGAMENTO", "Modalità",           "Importo pagato",    "Resto", "Stato",
    "TOTALE EUR"};
constexpr std::array<const char *, kLabelCount> kDutch = {"Datum",         "KLANT",      "ARTIKELEN / DIENSTEN",
                                                          "BTW-OVERZICHT", "Aantal",     "Prijs",
                                                          "BTW",           "Bedrag",     "Tarief",
                                                          "Grondslag",     "Wet",        "Subtotaal",
                                                          "Belastingen",   "BETALING",   "Wijze",
                                                          "Betaald",       "Wisselgeld", "Status",
                                                          "TOTAAL EUR"};

// One German row whose VAT column is the only variable text, so de_DE, de_CH and de_AT differ only
// there.
std::array<const char *, kLabelCount> german(const char *vat)
{
    return {"Datum",
            "KUNDE",
            "ARTIKEL / LEISTUNGEN",
            "STEUERÜBERSICHT",
            "Menge",
            "Preis",
            vat,
            "Betrag",
            "Satz",
            "Nettobetrag",
            "Gesetz",
            "Zwischensumme",
            "Steuern",
            "ZAHLUNG",
            "Zahlungsart",
            "Bezahlt",
            "Rückgeld",
            "Status",
            "GESAMT EUR"};
}

// Built once on first call. Lookup scans it in this order and the first matching locale wins, and
// localeKeys reports the same order; entries that share an array, such as pt_PT and pt_BR, print
// the same texts.
const QList<LabelEntry> &labelTable()
{
    static const QList<LabelEntry> table = {
        {"pt_PT", kPortuguese},
        {"pt_BR", kPortuguese},
        {"es_ES",
         {"Fecha", "CLIENTE", "ARTÍCULOS / SERVICIOS", "RESUMEN DE IMPUESTOS", "Cant.", "Precio", "IVA", "Importe",
          "Tasa", "Base imponible", "Ley", "Subtotal", "Impuestos", "PAGO", "Forma", "Importe pagado", "Cambio",
          "Estado", "TOTAL EUR"}},
        {"gl_ES",
         {"Data", "CLIENTE", "ARTIGOS / SERVIZOS", "RESUMO DE IMPOSTOS", "Cant.", "Prezo", "IVE", "Importe", "Taxa",
          "Base impoñible", "Lei", "Subtotal", "Impostos", "PAGAMENTO", "Forma", "Importe pagado", "Cambio", "Estado",
          "TOTAL EUR"}},
        {"ca_ES",
         {"Data", "CLIENT", "ARTICLES / SERVEIS", "RESUM D'IMPOSTOS", "Quant.", "Preu", "IVA", "Import", "Tipus",
          "Base imposable", "Llei", "Subtotal", "Impostos", "PAGAMENT", "Forma", "Import pagat", "Canvi", "Estat",
          "TOTAL EUR"}},
        {"eu_ES",
         {"Data", "BEZEROA", "ARTIKULUAK / ZERBITZUAK", "ZERGEN LABURPENA", "Kop.", "Prezioa", "BEZ", "Zenbatekoa",
          "Tasa", "Zerga-oinarria", "Legea", "Azpitotala", "Zergak", "ORDAINKETA", "Modua", "Ordaindutakoa", "Itzulia",
          "Egoera", "GUZTIRA EUR"}},
        {"en_GB", kEnglish},
        {"en_US", kEnglish},
        {"fr_FR", kFrench},
        {"it_IT", kItalian},
        {"de_DE", german("MwSt.")},
        {"ga_IE",
         {"Dáta", "CUSTAIMÉIR", "EARRAÍ / SEIRBHÍSÍ", "ACHOIMRE CÁNACH", "Líon", "Praghas", "CBL", "Méid", "Ráta",
          "Bonn cánach", "Dlí", "Fo-iomlán", "Cánacha", "ÍOCAÍOCHT", "Modh", "Méid íoctha", "Sóinseáil", "Stádas",
          "IOMLÁN EUR"}},
        {"nl_NL", kDutch},
        {"fr_BE", kFrench},
        {"nl_BE", kDutch},
        {"it_CH", kItalian},
        {"de_CH", german("MWST")},
        {"fr_CH", kFrench},
        {"de_AT", german("USt.")},
    };
    return table;
}

// Position of a key in kKeys, -1 when unknown; the position is also the column in every row.
int keyIndex(const QString &key)
{
    for (int i = 0; i < kLabelCount; ++i) {
        if (key == QLatin1String(kKeys[i])) {
            return i;
        }
    }
    return -1;
}

// Returns a pointer into the static table, valid for the program's life, or null when the locale
// is not listed.
const LabelEntry *findEntry(const QString &localeKey)
{
    for (const LabelEntry &candidate : labelTable()) {
        if (localeKey == QLatin1String(candidate.localeKey)) {
            return &candidate;
        }
    }
    return nullptr;
}

// Maps a bare language code to its default locale, e.g. "fr" to fr_FR, so a French locale missing
// from the table still gets French texts; unknown or empty codes fall to pt_PT.
QString fallbackLocaleKey(const QString &languageCode)
{
    static const QHash<QString, QString> fallbacks = {
        {"pt", "pt_PT"}, {"es", "es_ES"}, {"gl", "gl_ES"}, {"ca", "ca_ES"}, {"eu", "eu_ES"}, {"en", "en_GB"},
        {"fr", "fr_FR"}, {"it", "it_IT"}, {"de", "de_DE"}, {"ga", "ga_IE"}, {"nl", "nl_NL"},
    };
    return fallbacks.value(languageCode, QStringLiteral("pt_PT"));
}

// Keyed by PosDocumentLanguages::titleCode; an unknown code gives empty text.
QString titleFor(const QString &titleCode)
{
    static const QHash<QString, QString> titles = {
        {"BR", "Fatura Simplificada"},
        {"PT", "Fatura Simplificada"},
        {"ES", "Venta"},
        {"GL", "Factura simplificada"},
        {"CA", "Factura simplificada"},
        {"EU", "Faktura sinplifikatua"},
        {"GB", "Simplified Invoice - Coupon"},
        {"GA", "Simplified Invoice - Coupon"},
        {"FR", "Coupon"},
        {"DE", "Coupon"},
        {"NL", "Coupon"},
        {"IT", "Fattura d'acconto Semplificata"},
    };
    return titles.value(titleCode);
}

struct StatusTexts
{
    const char *fullyPaid;
    const char *partiallyPaid;
};

// Languages missing from the table get the English pair.
StatusTexts statusTexts(const QString &languageCode)
{
    static const QHash<QString, StatusTexts> table = {
        {"pt", {"Totalmente pago", "Pagamento parcial"}},     {"en", {"Fully paid", "Partially paid"}},
        {"es", {"Totalmente pagado", "Pago parcial"}},        {"gl", {"Totalmente pagado", "Pagamento parcial"}},
        {"ca", {"Totalment pagat", "Pagament parcial"}},      {"eu", {"Guztiz ordainduta", "Partzialki ordainduta"}},
        {"fr", {"Entièrement payé", "Paiement partiel"}},     {"it", {"Interamente pagato", "Pagamento parziale"}},
        {"nl", {"Volledig betaald", "Gedeeltelijk betaald"}}, {"de", {"Vollständig bezahlt", "Teilweise bezahlt"}},
        {"ga", {"Íoctha go hiomlán", "Íoctha go páirteach"}},
    };
    return table.value(languageCode, table.value(QStringLiteral("en")));
}

// The lines of the totals that say whether VAT is in them: the total without VAT, and the total before
// the discount and the discount, both with VAT.
struct AmountTexts
{
    const char *netTotal;
    const char *grossBeforeDiscount;
    const char *discount;
};

// Unlike the status table, an unknown language gives nullopt, so the amount line stays Portuguese
// only.
std::optional<AmountTexts> amountTexts(const QString &languageCode)
{
    static const QHash<QString, AmountTexts> table = {
        {"pt", {"Total s/ IVA", "Total bruto c/ IVA", "Desconto c/ IVA"}},
        {"en", {"Total excl. VAT", "Gross incl. VAT", "Discount incl. VAT"}},
        {"es", {"Total sin IVA", "Bruto con IVA", "Descuento con IVA"}},
        {"gl", {"Total sen IVE", "Bruto con IVE", "Desconto con IVE"}},
        {"ca", {"Total sense IVA", "Brut amb IVA", "Descompte amb IVA"}},
        {"eu", {"Guztira BEZik gabe", "Gordina BEZ barne", "Deskontua BEZ barne"}},
        {"fr", {"Total HT", "Brut TTC", "Remise TTC"}},
        {"it", {"Totale IVA esclusa", "Lordo IVA inclusa", "Sconto IVA inclusa"}},
        {"nl", {"Totaal excl. btw", "Bruto incl. btw", "Korting incl. btw"}},
        {"de", {"Summe netto", "Summe brutto", "Rabatt brutto"}},
        {"ga", {"Iomlán gan CBL", "Comhlán le CBL", "Lascaine le CBL"}},
    };
    const auto found = table.constFind(languageCode);
    if (found == table.cend()) {
        return std::nullopt;
    }
    return found.value();
}

// The part before the first underscore of the language's locale key, e.g. "de_AT" gives "de";
// empty when the language has no locale key.
QString languageCodeOf(PosDocumentLanguage language)
{
    const QString key = PosDocumentLanguages::localeKey(language).value_or(QString());
    return key.section(QLatin1Char('_'), 0, 0);
}

// The Portuguese text of an amount line, doubled with the second language's.
QString amountLabel(PosDocumentLanguage language, const char *AmountTexts::*text)
{
    // The "pt" entry is in the table, so this dereference always finds a value; `text` is a
    // pointer to member, so one function serves all three AmountTexts columns.
    const QString portuguese = QString::fromUtf8((*amountTexts(QStringLiteral("pt"))).*text);
    // Without a document language only the Portuguese text is printed.
    const auto other = language == PosDocumentLanguage::none ? std::nullopt : amountTexts(languageCodeOf(language));
    return PosInvoiceLabels::dual(portuguese,
                                  other ? std::optional<QString>(QString::fromUtf8((*other).*text)) : std::nullopt);
}

} // namespace

// Built once from kKeys in row column order and returned by reference to the same static list.
const QStringList &PosInvoiceLabels::keys()
{
    static const QStringList list = [] {
        QStringList result;
        for (const char *key : kKeys) {
            result.append(QString::fromLatin1(key));
        }
        return result;
    }();
    return list;
}

// A fresh list on each call, in table order, with one entry per locale even where locales share a
// row.
QStringList PosInvoiceLabels::localeKeys()
{
    QStringList result;
    for (const LabelEntry &candidate : labelTable()) {
        result.append(QString::fromLatin1(candidate.localeKey));
    }
    return result;
}

// Needs both a listed locale and a known key; either missing gives nullopt rather than empty text.
std::optional<QString> PosInvoiceLabels::tableText(const QString &localeKey, const QString &key)
{
    const LabelEntry *found = findEntry(localeKey);
    const int index = keyIndex(key);
    if (!found || index < 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(found->texts.at(static_cast<size_t>(index)));
}

// A language with no locale key, such as none, gets no translation at all. Otherwise three steps:
// the exact locale, the language's default locale, then pt_PT; e.g. a key "de_LU" finds no row and
// uses de_DE. An unknown label key fails every step.
std::optional<QString> PosInvoiceLabels::invoice(const QString &key) const
{
    const auto localeKey = PosDocumentLanguages::localeKey(m_language);
    if (!localeKey) {
        return std::nullopt;
    }
    if (auto text = tableText(*localeKey, key)) {
        return text;
    }
    if (auto text = tableText(fallbackLocaleKey(languageCodeOf(m_language)), key)) {
        return text;
    }
    return tableText(QStringLiteral("pt_PT"), key);
}

// Only the translation is trimmed before the case-blind comparison, so "Subtotal" with "SUBTOTAL"
// prints once, while "Data" with "Date" prints "Data / Date".
QString PosInvoiceLabels::dual(const QString &portuguese, const std::optional<QString> &other)
{
    const QString translated = other ? other->trimmed() : QString();
    if (translated.isEmpty() || translated.compare(portuguese, Qt::CaseInsensitive) == 0) {
        return portuguese;
    }
    return portuguese + QStringLiteral(" / ") + translated;
}

// Only the simplified-invoice title is replaced, ignoring case and surrounding blanks, by the
// language's own title; any other title prints unchanged.
QString PosInvoiceLabels::documentTitle(const QString &title) const
{
    if (title.trimmed().toUpper() == QLatin1String("FATURA SIMPLIFICADA")) {
        return titleFor(PosDocumentLanguages::titleCode(m_language));
    }
    return title;
}

// Recognizes the two Portuguese texts the invoice builder writes, ignoring case and blanks; the
// status keeps its own spelling before the slash, and anything else prints unchanged.
QString PosInvoiceLabels::paymentStatusValue(const QString &status) const
{
    if (m_language == PosDocumentLanguage::none) {
        return status;
    }
    const QString normalized = status.trimmed().toLower();
    const StatusTexts texts = statusTexts(languageCodeOf(m_language));
    if (normalized == QLatin1String("totalmente pago")) {
        return dual(status, QString::fromUtf8(texts.fullyPaid));
    }
    if (normalized == QLatin1String("pagamento parcial")) {
        return dual(status, QString::fromUtf8(texts.partiallyPaid));
    }
    return status;
}

// The Portuguese text is passed in rather than read from the pt_PT row, so both must be kept in
// step; for a Portuguese document the translation equals it and dual prints it once, and a nullopt
// translation leaves it alone.
QString PosInvoiceLabels::labelled(const char *portuguese, const char *key) const
{
    return dual(QString::fromUtf8(portuguese), invoice(QString::fromLatin1(key)));
}

// Each accessor below pairs its fixed Portuguese text with the matching kKeys entry.
QString PosInvoiceLabels::date() const
{
    return labelled("Data", "invoiceDate");
}
QString PosInvoiceLabels::customerSection() const
{
    return labelled("CLIENTE", "invoiceCustomer");
}
QString PosInvoiceLabels::itemsSection() const
{
    return labelled("ARTIGOS / SERVIÇOS", "invoiceItemsServices");
}
QString PosInvoiceLabels::taxSummarySection() const
{
    return labelled("RESUMO DE IMPOSTOS", "invoiceTaxSummary");
}
QString PosInvoiceLabels::price() const
{
    return labelled("Preço", "invoicePrice");
}
QString PosInvoiceLabels::vat() const
{
    return labelled("IVA", "invoiceVat");
}
QString PosInvoiceLabels::amount() const
{
    return labelled("Valor", "invoiceAmount");
}
QString PosInvoiceLabels::rate() const
{
    return labelled("Taxa", "invoiceRate");
}
QString PosInvoiceLabels::taxable() const
{
    return labelled("Incidência", "invoiceTaxable");
}
QString PosInvoiceLabels::subtotal() const
{
    return labelled("Subtotal", "invoiceSubtotal");
}
QString PosInvoiceLabels::taxes() const
{
    return labelled("Impostos", "invoiceTaxes");
}
QString PosInvoiceLabels::paymentSection() const
{
    return labelled("PAGAMENTO", "invoicePayment");
}
QString PosInvoiceLabels::paymentMethod() const
{
    return labelled("Forma", "invoicePaymentMethod");
}
QString PosInvoiceLabels::paidAmount() const
{
    return labelled("Valor pago", "invoicePaidAmount");
}
QString PosInvoiceLabels::change() const
{
    return labelled("Troco", "invoiceChange");
}
QString PosInvoiceLabels::paymentStatus() const
{
    return labelled("Estado", "invoicePaymentStatus");
}
QString PosInvoiceLabels::total() const
{
    return labelled("TOTAL EUR", "invoiceTotalEur");
}

// The translation comes from PosPaymentNames by Portuguese name and language code; without a
// document language the name stays alone.
QString PosInvoiceLabels::paymentMethodName(const QString &portugueseName) const
{
    if (m_language == PosDocumentLanguage::none) {
        return portugueseName;
    }
    return dual(portugueseName, PosPaymentNames::translation(portugueseName, languageCodeOf(m_language)));
}

// These three read the amount table, not the locale rows, so they say whether VAT is included.
QString PosInvoiceLabels::netTotal() const
{
    return amountLabel(m_language, &AmountTexts::netTotal);
}
QString PosInvoiceLabels::grossBeforeDiscount() const
{
    return amountLabel(m_language, &AmountTexts::grossBeforeDiscount);
}
QString PosInvoiceLabels::discount() const
{
    return amountLabel(m_language, &AmountTexts::discount);
}

// Drops a trailing " EUR" from the translation, so Italian gives "TOTAL / TOTALE" and Irish "TOTAL
// / IOMLÁN"; for English the stripped text is "TOTAL", equal to the Portuguese, so only "TOTAL"
// prints.
QString PosInvoiceLabels::thermalTotal() const
{
    QString other = invoice(QStringLiteral("invoiceTotalEur")).value_or(QString()).trimmed();
    if (other.toUpper().endsWith(QLatin1String(" EUR"))) {
        other.chop(4);
    }
    return dual(QStringLiteral("TOTAL"), other.trimmed());
}

} // namespace pos
