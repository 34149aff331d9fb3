#include "preview/pos_invoice_preview_state.h"

#include "config/config_service.h"
#include "locale/pos_locale_catalog.h"
#include "locale/pos_text.h"
#include "preview/pos_document_paper_text.h"
#include "printing/thermal_printer_service.h"
#include "soap/pos_error.h"

#include <QPointer>

#include <exception>

namespace pos {

PosInvoicePreviewState::PosInvoicePreviewState(QObject *parent)
    : QObject(parent)
{
    const PosText text = PosText::current();
    for (PosDocumentLanguage language : PosDocumentLanguages::all()) {
        const auto locale = PosDocumentLanguages::locale(language);
        m_languageLabels.append(locale ? text.localeLabel(PosLocaleCatalog::resolveLocale(*locale).code)
                                       : text.ui(QStringLiteral("none")));
    }
}

void PosInvoicePreviewState::setInvoice(const PosInvoice &invoice)
{
    m_invoice = invoice;
    Q_EMIT invoiceChanged();
}

void PosInvoicePreviewState::setInvoiceValue(const QVariant &value)
{
    if (value.canConvert<PosInvoice>()) {
        setInvoice(value.value<PosInvoice>());
    }
}

void PosInvoicePreviewState::setSessionValue(const QVariant &value)
{
    if (value.canConvert<GlobalData>()) {
        m_session = value.value<GlobalData>();
        Q_EMIT sessionChanged();
    }
}

void PosInvoicePreviewState::setLayout(Layout layout)
{
    if (m_layout != layout) {
        m_layout = layout;
        Q_EMIT layoutChanged();
    }
}

PosInvoicePdfPaperSize PosInvoicePreviewState::paperSize() const
{
    return m_layout == Mm80 ? PosInvoicePdfPaperSize::mm80 : PosInvoicePdfPaperSize::mm58;
}

void PosInvoicePreviewState::setSecondaryLanguage(PosDocumentLanguage language)
{
    if (m_language != language) {
        m_language = language;
        Q_EMIT secondaryLanguageChanged();
    }
}

int PosInvoicePreviewState::secondaryLanguageIndex() const
{
    return static_cast<int>(PosDocumentLanguages::all().indexOf(m_language));
}

void PosInvoicePreviewState::setSecondaryLanguageIndex(int index)
{
    const auto &languages = PosDocumentLanguages::all();
    if (index >= 0 && index < languages.size()) {
        setSecondaryLanguage(languages.at(index));
    }
}

QString PosInvoicePreviewState::pdfFileName() const
{
    return PosDocumentPaperText::pdfFileName(m_invoice);
}

void PosInvoicePreviewState::loadConfiguredLayout()
{
    const auto config = ConfigService::load();
    if (config) {
        setLayout(config->printerPaperSize == PrinterPaperSize::mm80 ? Mm80 : Mm58);
    }
}

void PosInvoicePreviewState::printInvoice()
{
    if (!m_printing) {
        runPrint();
    }
}

QCoro::Task<void> PosInvoicePreviewState::runPrint()
{
    QPointer<PosInvoicePreviewState> self(this);
    m_printing = true;
    Q_EMIT printingChanged();
    const PosInvoice invoice = m_invoice;
    const PosDocumentLanguage language = m_language;
    std::optional<QString> failure;
    try {
        co_await ThermalPrinterService::printInvoice(invoice, language);
    } catch (const PosError &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self) {
        co_return; // the screen has gone; nothing is left to tell
    }
    m_printing = false;
    Q_EMIT printingChanged();
    if (failure) {
        Q_EMIT printFailed(PosText::current().ui(QStringLiteral("printFailed"), {{QStringLiteral("error"), *failure}}));
    } else {
        Q_EMIT printed();
    }
}

} // namespace pos
