#pragma once

#include "documents/pos_document_language.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace pos {

// Label texts of a document in the chosen second language, set beside the Portuguese ones. Independent of
// the interface language: documents are always Portuguese first.
class PosInvoiceLabels
{
public:
    explicit PosInvoiceLabels(PosDocumentLanguage language = PosDocumentLanguage::none)
        : m_language(language)
    {}

    PosDocumentLanguage language() const { return m_language; }

    // The second-language text of a label key ("invoiceDate", ...); nothing with `none`.
    std::optional<QString> invoice(const QString &key) const;
    // The Portuguese text alone, or "portuguese / other" when the other text is present and different.
    static QString dual(const QString &portuguese, const std::optional<QString> &other);
    // The translated title of a simplified invoice; any other title unchanged.
    QString documentTitle(const QString &title) const;
    // "Totalmente pago" and "Pagamento parcial" doubled with their translation; any other status unchanged.
    QString paymentStatusValue(const QString &status) const;
    bool hasSecondDocumentTitle() const { return m_language != PosDocumentLanguage::none; }

    QString date() const;
    QString customerSection() const;
    QString itemsSection() const;
    QString taxSummarySection() const;
    QString price() const;
    QString vat() const;
    QString amount() const;
    QString rate() const;
    QString taxable() const;
    QString subtotal() const;
    QString taxes() const;
    QString paymentSection() const;
    QString paymentMethod() const;
    QString paidAmount() const;
    QString change() const;
    QString paymentStatus() const;
    QString total() const;
    // "TOTAL", doubled with the second language's total label without its currency.
    QString thermalTotal() const;
    // The lines of the totals, each saying whether VAT is in it: "Total s/ IVA" (the sum of the VAT bases),
    // "Total bruto c/ IVA" (the total before the discount) and "Desconto c/ IVA", doubled like the labels.
    QString netTotal() const;
    QString grossBeforeDiscount() const;
    QString discount() const;
    // A payment method's Portuguese name (PosPaymentNames), doubled with its name in the second language.
    QString paymentMethodName(const QString &portugueseName) const;

    // Every label key, in table order.
    static const QStringList &keys();
    // Every locale key the label table has an entry for.
    static QStringList localeKeys();
    // The text of one entry of the label table; nothing when the entry or the key is unknown.
    static std::optional<QString> tableText(const QString &localeKey, const QString &key);

private:
    QString labelled(const char *portuguese, const char *key) const;

    PosDocumentLanguage m_language;
};

} // namespace pos
