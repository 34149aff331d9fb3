/*
 * Backs the preview screen: it holds the invoice, session, roll and second language set from QML
 * and runs three QCoro jobs (printing, looking up e-mail suggestions and sending). Each job sets
 * its busy flag and copies what it needs before suspending. After resuming it checks a QPointer
 * before touching members, since the object may be deleted while the job waits. E-mail takes two
 * calls in order: requestEmail() resolves suggestions into m_suggestions, then sendEmail() sends
 * and remembers the address against them. Saving a PDF runs synchronously and builds with the
 * chosen roll and language.
 */
#include "preview/pos_invoice_preview_state.h"

#include "config/config_service.h"
#include "delivery/pos_email_addresses.h"
#include "delivery/pos_email_delivery_service.h"
#include "documents/pos_document_reference.h"
#include "locale/pos_locale_catalog.h"
#include "locale/pos_text.h"
#include "preview/pos_document_paper_text.h"
#include "preview/pos_invoice_pdf.h"
#include "printing/thermal_printer_service.h"
#include "soap/pos_error.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

#include <exception>

namespace pos {

PosInvoicePreviewState::PosInvoicePreviewState(QObject *parent)
    : QObject(parent)
{
    // Labels are built once, in the interface language current at construction; the property is
    // CONSTANT, so they are not rebuilt later. A language without a locale gets the "none" text.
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
    // Emitted even when the same invoice is set again; pdfFileName shares this signal.
    Q_EMIT invoiceChanged();
}

void PosInvoicePreviewState::setInvoiceValue(const QVariant &value)
{
    // A value that does not convert to PosInvoice is ignored without a signal.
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
    // Every layout other than Mm80 maps to the 58 mm roll.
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
        // Without a loaded configuration the current layout stays as it is.
        setLayout(config->printerPaperSize == PrinterPaperSize::mm80 ? Mm80 : Mm58);
    }
}

void PosInvoicePreviewState::printInvoice()
{
    // The returned task is not kept; the coroutine runs on by itself after this returns, and
    // m_printing blocks a second start meanwhile.
    if (!m_printing) {
        runPrint();
    }
}

QCoro::Task<void> PosInvoicePreviewState::runPrint()
{
    // Becomes null if the object is destroyed while the print is suspended.
    QPointer<PosInvoicePreviewState> self(this);
    m_printing = true;
    Q_EMIT printingChanged();
    // Copied before suspending, so changing the invoice or language during the print does not
    // alter the print already under way.
    const PosInvoice invoice = m_invoice;
    const PosDocumentLanguage language = m_language;
    std::optional<QString> failure;
    try {
        co_await ThermalPrinterService::printInvoice(invoice, language);
    } catch (const PosError &error) {
        // PosError is caught first so that its own message is used; any other std::exception
        // reports what().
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

QUrl PosInvoicePreviewState::pdfFolder() const
{
    // The stored folder is used only while it still exists as a directory.
    const QString stored = QSettings().value(QLatin1String(kPdfFolderKey)).toString();
    if (!stored.isEmpty() && QFileInfo(stored).isDir()) {
        return QUrl::fromLocalFile(stored);
    }
    return QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QByteArray PosInvoicePreviewState::buildPdf() const
{
    return buildPosInvoicePdf(m_invoice, paperSize(), m_language);
}

void PosInvoicePreviewState::savePdf(const QUrl &file)
{
    const QString path = file.toLocalFile();
    const PosText text = PosText::current();
    try {
        // A URL with no local path, such as a remote one, ends in pdfFailed naming the URL as
        // displayed.
        if (path.isEmpty()) {
            throw PosError(
                text.ui(QStringLiteral("pdfSaveFailed"), {{QStringLiteral("path"), file.toDisplayString()}}));
        }
        const QByteArray pdf = buildPdf();
        QSaveFile out(path);
        // QSaveFile replaces the target only on commit, so a failed or short write leaves an
        // existing file untouched.
        if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size() || !out.commit()) {
            throw PosError(
                text.ui(QStringLiteral("pdfSaveFailed"), {{QStringLiteral("path"), QDir::toNativeSeparators(path)}}));
        }
    } catch (const PosError &error) {
        // Errors from building and from writing are both wrapped in the "generatePdfFailed" text.
        // Exceptions other than PosError are not caught here.
        Q_EMIT pdfFailed(text.ui(QStringLiteral("generatePdfFailed"), {{QStringLiteral("error"), error.message()}}));
        return;
    }
    // The folder is remembered only after a successful write.
    QSettings().setValue(QLatin1String(kPdfFolderKey), QFileInfo(path).absolutePath());
    Q_EMIT pdfFolderChanged();
    Q_EMIT pdfSaved(QUrl::fromLocalFile(path),
                    text.ui(QStringLiteral("pdfSaved"), {{QStringLiteral("path"), QDir::toNativeSeparators(path)}}));
}

void PosInvoicePreviewState::requestEmail()
{
    // m_resolving has no signal of its own; it only stops a second request while suggestions load.
    if (m_sending || m_resolving) {
        return;
    }
    if (!PosDocumentReference::normalizeInternalId(m_invoice.internalId)) {
        Q_EMIT emailBlocked(uiText("emailNeedsInternalId"));
        return;
    }
    runSuggestions();
}

QCoro::Task<void> PosInvoicePreviewState::runSuggestions()
{
    QPointer<PosInvoicePreviewState> self(this);
    m_resolving = true;
    PosEmailSuggestionResult result;
    try {
        result = co_await PosEmailSuggestionService::resolve(m_session, m_invoice);
    } catch (const std::exception &) {
        // A failed lookup still opens the dialog, with no entries and an empty field.
        result = {}; // the dialog opens without proposals
    }
    if (!self) {
        co_return;
    }
    m_resolving = false;
    // Kept for runSend(), which copies it when it starts.
    m_suggestions = result;
    QVariantList candidates;
    for (const PosEmailCandidate &candidate : std::as_const(result.candidates)) {
        candidates.append(
            QVariantMap{{QStringLiteral("email"), candidate.email}, {QStringLiteral("source"), candidate.source}});
    }
    Q_EMIT emailAddressRequested(candidates,
                                 result.candidates.isEmpty() ? QString() : result.candidates.constFirst().email);
}

QString PosInvoicePreviewState::emailAddressProblem(const QString &text) const
{
    // Blank or whitespace-only text asks for an address; otherwise the validity check decides, and
    // an empty result means usable.
    if (text.trimmed().isEmpty()) {
        return uiText("enterEmail");
    }
    return isValidEmailAddress(text) ? QString() : uiText("invalidEmail");
}

void PosInvoicePreviewState::sendEmail(const QString &address)
{
    if (!m_sending && emailAddressProblem(address).isEmpty()) {
        // Re-checked here, so an invalid address sends nothing and emits nothing. This does not
        // check m_resolving.
        runSend(address.trimmed());
    }
}

QCoro::Task<void> PosInvoicePreviewState::runSend(QString address)
{
    QPointer<PosInvoicePreviewState> self(this);
    m_sending = true;
    Q_EMIT sendingChanged();
    // Copied before suspending, so a new suggestion lookup during the send does not change what
    // the address is remembered against.
    const PosEmailSuggestionResult suggestions = m_suggestions;
    const QString language = PosDocumentLanguages::resolveEmailLanguageCode(m_language, m_session.codigoLingua);
    std::optional<QString> failure;
    try {
        // A PDF that fails to build ends in emailFailed, the same as a failed send.
        const QByteArray pdf = buildPdf();
        co_await PosEmailDeliveryService::sendInvoice(m_session, m_invoice, language, pdf, pdfFileName(), address);
    } catch (const PosError &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self) {
        co_return; // the screen has gone; nothing is left to tell
    }
    m_sending = false;
    Q_EMIT sendingChanged();
    if (!failure) {
        // The address is remembered only after a successful send.
        PosEmailSuggestionService::rememberManualEmail(address, suggestions);
    }
    if (failure) {
        Q_EMIT emailFailed(uiText("emailFailed", {{QStringLiteral("error"), *failure}}));
    } else {
        Q_EMIT documentSent(uiText("documentSent", {{QStringLiteral("email"), address}}));
    }
}

} // namespace pos
