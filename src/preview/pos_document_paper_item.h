#pragma once

#include "documents/pos_document_language.h"
#include "documents/pos_invoice.h"

#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQmlIntegration>

namespace pos {

// The document paper on screen: draws PosDocumentPaper with the preview's measures and takes its height as
// implicit height. Width 338 on both rolls.
class PosDocumentPaperItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(DocumentPaper)
    Q_PROPERTY(QVariant invoice READ invoiceValue WRITE setInvoiceValue NOTIFY invoiceChanged)
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY compactChanged)
    Q_PROPERTY(int language READ languageIndex WRITE setLanguageIndex NOTIFY languageChanged)

public:
    explicit PosDocumentPaperItem(QQuickItem *parent = nullptr);

    QVariant invoiceValue() const { return QVariant::fromValue(m_invoice); }
    void setInvoiceValue(const QVariant &value);
    bool compact() const { return m_compact; }
    void setCompact(bool compact);
    // Position in PosDocumentLanguages::all().
    int languageIndex() const;
    void setLanguageIndex(int index);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void invoiceChanged();
    void compactChanged();
    void languageChanged();

private:
    void relayout();

    PosInvoice m_invoice;
    bool m_compact = true;
    PosDocumentLanguage m_language = PosDocumentLanguage::none;
};

} // namespace pos
