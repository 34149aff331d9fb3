#pragma once

#include "config/global_data.h"
#include "delivery/pos_email_suggestions.h"
#include "documents/pos_document_language.h"
#include "documents/pos_invoice.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QtQmlIntegration>

#include <QCoro/QCoroTask>

namespace pos {

// The behaviour of the document preview: the document and session it was opened with, the roll width and
// second language chosen on this screen (never stored), and the busy flags of the print and e-mail actions.
class PosInvoicePreviewState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant invoice READ invoiceValue WRITE setInvoiceValue NOTIFY invoiceChanged)
    Q_PROPERTY(QVariant session READ sessionValue WRITE setSessionValue NOTIFY sessionChanged)
    Q_PROPERTY(Layout layout READ layout WRITE setLayout NOTIFY layoutChanged)
    Q_PROPERTY(bool compact READ compact NOTIFY layoutChanged)
    Q_PROPERTY(int secondaryLanguage READ secondaryLanguageIndex WRITE setSecondaryLanguageIndex NOTIFY
                   secondaryLanguageChanged)
    Q_PROPERTY(QStringList languageLabels READ languageLabels CONSTANT)
    Q_PROPERTY(bool printing READ printing NOTIFY printingChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(QString pdfFileName READ pdfFileName NOTIFY invoiceChanged)
    Q_PROPERTY(QUrl pdfFolder READ pdfFolder NOTIFY pdfFolderChanged)

public:
    enum Layout { Mm58, Mm80 };
    Q_ENUM(Layout)

    explicit PosInvoicePreviewState(QObject *parent = nullptr);

    const PosInvoice &invoice() const { return m_invoice; }
    void setInvoice(const PosInvoice &invoice);
    QVariant invoiceValue() const { return QVariant::fromValue(m_invoice); }
    void setInvoiceValue(const QVariant &value);

    const GlobalData &session() const { return m_session; }
    QVariant sessionValue() const { return QVariant::fromValue(m_session); }
    void setSessionValue(const QVariant &value);

    Layout layout() const { return m_layout; }
    void setLayout(Layout layout);
    bool compact() const { return m_layout == Mm58; }
    // The roll width of every PDF built from this screen.
    PosInvoicePdfPaperSize paperSize() const;

    PosDocumentLanguage secondaryLanguage() const { return m_language; }
    void setSecondaryLanguage(PosDocumentLanguage language);
    // Position in PosDocumentLanguages::all(); an index outside it changes nothing.
    int secondaryLanguageIndex() const;
    void setSecondaryLanguageIndex(int index);
    // The drop-down's entries, in the order of PosDocumentLanguages::all(): the `none` text, then each
    // language's name in the interface language.
    QStringList languageLabels() const { return m_languageLabels; }

    bool printing() const { return m_printing; }
    bool sending() const { return m_sending; }

    QString pdfFileName() const;

    // The folder the last PDF was saved to (preference "pos.preview.pdf_folder.v1"), else the documents folder.
    QUrl pdfFolder() const;
    static constexpr auto kPdfFolderKey = "pos.preview.pdf_folder.v1";

    // The document as PDF for the chosen roll and second language. Throws PosError.
    QByteArray buildPdf() const;

    // Builds the PDF and writes it to the local file (written whole, then renamed); remembers its folder.
    // Ends with pdfSaved() or pdfFailed().
    Q_INVOKABLE void savePdf(const QUrl &file);

    // E-mail, first step: a document without a numeric internal id ends with emailBlocked(); otherwise the
    // proposed addresses are looked up and emailAddressRequested() opens the address dialog.
    Q_INVOKABLE void requestEmail();
    // The address dialog's check of the field: "" when the address can be used, else the message.
    Q_INVOKABLE QString emailAddressProblem(const QString &text) const;
    // E-mail, second step: sends the PDF and the back office's XML to the address chosen in the dialog,
    // then remembers it for the tax number when allowed. Ends with documentSent() or emailFailed(). Ignored
    // while a sending is running.
    Q_INVOKABLE void sendEmail(const QString &address);
    // The suggestions the address dialog was opened with.
    const PosEmailSuggestionResult &emailSuggestions() const { return m_suggestions; }

    // Starts from the configured roll: 80 mm when the configuration says so, 58 mm otherwise or without one.
    Q_INVOKABLE void loadConfiguredLayout();

    // Prints the document on the configured receipt printer with the chosen second language; ends with
    // printed() or printFailed(). Ignored while a print is running.
    Q_INVOKABLE void printInvoice();

Q_SIGNALS:
    void invoiceChanged();
    void sessionChanged();
    void layoutChanged();
    void secondaryLanguageChanged();
    void printingChanged();
    void sendingChanged();
    // The document reached the printer: the screen closes.
    void printed();
    // The operator's message ("printFailed" with the error filled in).
    void printFailed(const QString &message);
    void pdfFolderChanged();
    // The PDF has been written: the screen offers to open it.
    void pdfSaved(const QUrl &file, const QString &message);
    void pdfFailed(const QString &message);
    // E-mail cannot start (no numeric internal id): shown for 4 seconds.
    void emailBlocked(const QString &message);
    // The dialog's entries: maps with "email" and "source"; the field starts with the first one.
    void emailAddressRequested(const QVariantList &candidates, const QString &initialEmail);
    void documentSent(const QString &message);
    void emailFailed(const QString &message);

private:
    QCoro::Task<void> runPrint();
    QCoro::Task<void> runSuggestions();
    QCoro::Task<void> runSend(QString address);

    PosInvoice m_invoice;
    GlobalData m_session;
    Layout m_layout = Mm58;
    PosDocumentLanguage m_language = PosDocumentLanguage::none;
    QStringList m_languageLabels;
    bool m_printing = false;
    bool m_sending = false;
    bool m_resolving = false;
    PosEmailSuggestionResult m_suggestions;
};

} // namespace pos
