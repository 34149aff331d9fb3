// The document preview: the paper's text rules, the paper drawn by the shared routine (its QR code read
// back), the preview state, and the screen loaded offscreen without QML warnings. Pictures of every sample
// document at 58 and 80 mm go to the build folder for a human look.
#include "app/pos_application.h"
#include "config/config_service.h"
#include "locale/pos_text.h"
#include "preview/pos_document_paper.h"
#include "preview/pos_document_paper_text.h"
#include "preview/pos_invoice_preview_state.h"
#include "sample_invoices.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

// The macro is defined before the ZXing header so that the header sees it when included; readQr
// turns the decoded text into a QString with QString::fromStdString, which reads UTF-8.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

// These imports register the statically linked Quenda QML modules, which the screen test needs
// when it loads PosInvoicePreviewScreen.qml from qrc.
Q_IMPORT_QML_PLUGIN(Quenda_PreviewPlugin)
Q_IMPORT_QML_PLUGIN(Quenda_LocalePlugin)

using namespace pos;

namespace {

// A function-local static list, created on first use, that gathers kept messages for the whole
// run; cleanupTestCase fails if it holds anything.
QStringList &warnings()
{
    static QStringList list;
    return list;
}
// Holds the handler that initTestCase replaces, so collectWarnings can still pass every message on
// to the normal output.
QtMessageHandler previousHandler = nullptr;
void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Debug and info messages are not counted, and neither is any message naming XDG_RUNTIME_DIR;
    // warnings, criticals and fatals are kept.
    if (type != QtDebugMsg && type != QtInfoMsg && !message.contains(QLatin1String("XDG_RUNTIME_DIR"))) {
        warnings().append(message);
    }
    // Every message is forwarded, whether it was kept or not.
    previousHandler(type, context, message);
}

QString screenshotDir()
{
    // QUENDA_BINARY_DIR is a compile-time string literal, so it joins the relative part by literal
    // concatenation.
    const QString dir = QStringLiteral(QUENDA_BINARY_DIR "/screenshots/preview");
    // mkpath creates any missing parent folders and also succeeds when the folder already exists,
    // so calling it before each save costs nothing.
    QDir().mkpath(dir);
    return dir;
}

// The paper drawn at twice the screen's scale on a white image.
QImage drawPaper(const PosInvoice &invoice, PosDocumentLanguage language, PosInvoicePdfPaperSize size)
{
    const PosDocumentPaper paper(invoice, language, PosDocumentPaperMetrics::screen(size));
    // A 1×1 image gives height() a paint device to measure text against without drawing anything
    // visible.
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    const qreal height = paper.height(&probe);
    // Both sides are doubled and rounded up to match the 2× scale below; a screen metric width of
    // 338 gives 676 pixels.
    QImage image(qCeil(paper.metrics().width * 2), qCeil(height * 2), QImage::Format_ARGB32_Premultiplied);
    // The image is filled gray, so any area that paint() leaves untouched stays gray in the saved
    // picture.
    image.fill(Qt::gray);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scaling by 2 lets paint() work in screen units while covering every pixel of the doubled
    // image.
    painter.scale(2, 2);
    const qreal painted = paper.paint(&painter);
    painter.end();
    // paint() returns the height it covered; if that differs from the measured height, a null
    // image is returned, and paper() rejects it.
    return painted == height ? image : QImage();
}

QString readQr(const QImage &image)
{
    // Grayscale8 stores one byte per pixel, which is the layout ZXing's Lum format expects.
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    // Only QR codes are searched for, so other patterns on the paper cannot produce a result.
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    // When no code is found the result is an empty string, which paper() expects for invoices that
    // carry no QR payload.
    return result.isValid() ? QString::fromStdString(result.text()) : QString();
}

} // namespace

class TestDocumentPreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The handler is installed first so that messages from the setup steps below are also
        // collected.
        previousHandler = qInstallMessageHandler(collectWarnings);
        // Removes settings left by earlier runs; state() depends on there being no printer
        // configuration at the start.
        QSettings().clear();
        PosApplication::loadBundledFonts();
        // The style has to be set before any QML engine loads the screen.
        QQuickStyle::setStyle(QStringLiteral("Material"));
    }

    // Reports every collected warning, one per line, so a single failure at the end shows them
    // all.
    void cleanupTestCase() { QVERIFY2(warnings().isEmpty(), qPrintable(warnings().join('\n'))); }

    void textRules_data()
    {
        // rule names a key in the map built in textRules(); input is passed to that function, and
        // output is the expected result.
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        // With a comma present, the dot is treated as a thousands separator and dropped; the
        // result always has a comma and two decimals, so "1.234,56" becomes "1234,56".
        QTest::newRow("thousands") << "qty"
                                   << "1.234,56"
                                   << "1234,56";
        QTest::newRow("not a number") << "qty"
                                      << "abc"
                                      << "0,00";
        QTest::newRow("one") << "qty"
                             << "1"
                             << "1,00";
        // A lone dot is read as the decimal point: "12.5" becomes "12,50".
        QTest::newRow("point") << "qty"
                               << "12.5"
                               << "12,50";
        QTest::newRow("thousands one decimal") << "qty"
                                               << "1.234,5"
                                               << "1234,50";
        // A blank rate gives an empty string, while "23" gets two decimals and a percent sign.
        QTest::newRow("empty rate") << "rate"
                                    << " "
                                    << "";
        QTest::newRow("rate") << "rate"
                              << "23"
                              << "23,00%";
        // cleanDetail trims spaces, commas, semicolons, dots and dashes, including the en and em
        // dashes, from both ends, so input made only of these becomes empty.
        QTest::newRow("dash only") << "cleanDetail"
                                   << " - "
                                   << "";
        QTest::newRow("semicolon") << "cleanDetail"
                                   << " ; "
                                   << "";
        QTest::newRow("punctuation around") << "cleanDetail"
                                            << ", ;Sem gelo; ,"
                                            << "Sem gelo";
        QTest::newRow("dashes and dots") << "cleanDetail"
                                         << "\u2013 . \u2014"
                                         << "";
        // A value that already starts with letters and a space is kept as it is, whatever its
        // case; bare digits are trimmed and get "PT "; a prefix glued to the digits is not
        // recognised and gets "PT " as well.
        QTest::newRow("prefixed NIF") << "countryPrefix"
                                      << "pt 123456789"
                                      << "pt 123456789";
        QTest::newRow("plain NIF") << "countryPrefix"
                                   << " 123456789 "
                                   << "PT 123456789";
        QTest::newRow("glued prefix") << "countryPrefix"
                                      << "PT123456789"
                                      << "PT PT123456789";
        // A bare code is trimmed and gets "ATCUD: "; one that already has the prefix, in any case,
        // is returned unchanged.
        QTest::newRow("bare ATCUD") << "atcud"
                                    << " ABC-1 "
                                    << "ATCUD: ABC-1";
        QTest::newRow("prefixed ATCUD") << "atcud"
                                        << "atcud:ABC-1"
                                        << "atcud:ABC-1";
    }
    void textRules()
    {
        QFETCH(QString, rule);
        QFETCH(QString, input);
        QFETCH(QString, output);
        using T = PosDocumentPaperText;
        // Each static function is wrapped as a std::function so a single test body can serve every
        // rule; every data row must name one of these keys.
        const QHash<QString, std::function<QString(const QString &)>> rules = {
            {"qty", &T::qty},
            {"rate", &T::rate},
            {"cleanDetail", &T::cleanDetail},
            {"countryPrefix", &T::countryPrefix},
            {"atcud", &T::atcud},
        };
        QCOMPARE(rules.value(rule)(input), output);
    }

    void documentTexts()
    {
        using T = PosDocumentPaperText;
        PosInvoice invoice;
        // Expected outcomes: the company-name paragraph wins over "A1"; once name is "AB-12345",
        // that value is returned; when neither paragraph qualifies (a taxpayer label, a bare
        // dash), "E1" comes back.
        invoice.company = {"A1", "", "", "<p>NIF: 500000000</p><p>Restaurante Sol, Lda</p>"};
        QCOMPARE(T::emitterName(invoice), QStringLiteral("Restaurante Sol, Lda"));
        invoice.company.name = "AB-12345";
        QCOMPARE(T::emitterName(invoice), QStringLiteral("AB-12345"));
        invoice.company = {"E1", "", "", "<p>contribuinte 1</p><p> - </p>"};
        QCOMPARE(T::emitterName(invoice), QStringLiteral("E1"));
        // A default invoice still gets one header line, "Empresa".
        QCOMPARE(T::companyHeaderLines(PosInvoice{}), QStringList{"Empresa"});

        // The title is trimmed, inner runs of spaces are collapsed, and each word is capitalised,
        // with the accent kept.
        invoice.documentTitle = " NOTA DE  CRÉDITO ";
        QCOMPARE(T::documentTitle(invoice), QStringLiteral("Nota De Crédito"));
        invoice.documentTitle = "fatura simplificada";
        QCOMPARE(T::documentTitle(invoice), QStringLiteral("Fatura Simplificada"));

        invoice.documentNumber = "12";
        QCOMPARE(T::documentNumber(invoice), QStringLiteral("12"));
        // Once set, documentUniqueId takes precedence over documentNumber.
        invoice.documentUniqueId = "FR A/12";
        QCOMPARE(T::documentNumber(invoice), QStringLiteral("FR A/12"));
        // The file name is "pos_" plus the identifier with spaces and slashes turned into
        // underscores, so "FR A/12" gives "pos_FR_A_12.pdf".
        QCOMPARE(T::pdfFileName(invoice), QStringLiteral("pos_FR_A_12.pdf"));
        // When the identifier holds no usable character, the fallback name "documento" is used.
        invoice.documentUniqueId = " /?* ";
        QCOMPARE(T::pdfFileName(invoice), QStringLiteral("pos_documento.pdf"));
        invoice.documentUniqueId = "";
        invoice.documentNumber = "";
        invoice.documentTitle = "Nota/Crédito";
        // With no identifier or number, the title is used, and the non-ASCII "é" also becomes an
        // underscore.
        QCOMPARE(T::pdfFileName(invoice), QStringLiteral("pos_Nota_Cr_dito.pdf"));
        // Only the ISO date is printed; 23:59 stays on 7 March.
        QCOMPARE(T::date(QDateTime(QDate(2025, 3, 7), QTime(23, 59))), QStringLiteral("2025-03-07"));
        // A blank name paired with the number 999999990 is shown as "Consumidor final".
        invoice.customer = {" ", "999999990"};
        QCOMPARE(T::customerName(invoice), QStringLiteral("Consumidor final"));
    }

    // Every sample at both widths: the paper is drawn by the shared routine, its QR code reads back as the
    // document's payload, and the 80 mm paper keeps the 58 mm width. Pictures go to the build folder.
    void paper_data()
    {
        QTest::addColumn<PosInvoice>("invoice");
        QTest::addColumn<PosDocumentLanguage>("language");
        QTest::addColumn<QString>("name");
        // Each sample gives one row; its name serves as both the row tag and the base of the
        // picture file names.
        for (const samples::Sample &sample : samples::all()) {
            QTest::newRow(qPrintable(sample.name)) << sample.invoice << sample.language << sample.name;
        }
    }
    void paper()
    {
        QFETCH(PosInvoice, invoice);
        QFETCH(PosDocumentLanguage, language);
        QFETCH(QString, name);
        for (const auto size : {PosInvoicePdfPaperSize::mm58, PosInvoicePdfPaperSize::mm80}) {
            const QImage image = drawPaper(invoice, language, size);
            QVERIFY(!image.isNull());
            // 676 is twice the screen width of 338, and both roll sizes are expected to give it,
            // matching the paper width checked in screen().
            QCOMPARE(image.width(), 676);
            const QString suffix = size == PosInvoicePdfPaperSize::mm58 ? "_58mm" : "_80mm";
            QVERIFY(image.save(screenshotDir() + "/" + name + suffix + ".png"));
            // A QR code is expected only when the payload exists and is not empty after
            // cleanDetail.
            const bool hasQr = invoice.qrCode && !PosDocumentPaperText::cleanDetail(*invoice.qrCode).isEmpty();
            // The payload is compared after trimming, since that is what the decoded image is
            // expected to hold.
            QCOMPARE(readQr(image), hasQr ? invoice.qrCode->trimmed() : QString());
        }
    }

    // More lines make a longer paper; a delivery note, without prices and totals, is shorter than the sale.
    void paperGrowsWithContent()
    {
        QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
        const auto metrics = PosDocumentPaperMetrics::screen(PosInvoicePdfPaperSize::mm58);
        PosInvoice invoice = samples::simplifiedInvoice();
        const qreal base = PosDocumentPaper(invoice, PosDocumentLanguage::none, metrics).height(&probe);
        // Appending the list to itself doubles the item count.
        invoice.items.append(invoice.items);
        const qreal longer = PosDocumentPaper(invoice, PosDocumentLanguage::none, metrics).height(&probe);
        QVERIFY(longer > base);
        const qreal delivery =
            PosDocumentPaper(samples::deliveryNote(), PosDocumentLanguage::none, metrics).height(&probe);
        QVERIFY(delivery < base);
        // A secondary language such as esEs adds translated lines, so the same invoice grows
        // taller.
        const qreal bilingual =
            PosDocumentPaper(samples::simplifiedInvoice(), PosDocumentLanguage::esEs, metrics).height(&probe);
        QVERIFY(bilingual > base);
    }

    // The PDF measures put the roll's width in points on the page.
    void pdfMetrics()
    {
        const auto narrow = PosDocumentPaperMetrics::pdf(PosInvoicePdfPaperSize::mm58);
        const auto wide = PosDocumentPaperMetrics::pdf(PosInvoicePdfPaperSize::mm80);
        // At 72 points per inch, 58 mm is 58 / 25.4 × 72 ≈ 164.41 pt and 80 mm is ≈ 226.77 pt;
        // comparing rounded hundredths avoids exact floating-point equality.
        QCOMPARE(qRound(narrow.width * 100), 16441);
        QCOMPARE(qRound(wide.width * 100), 22677);
        QCOMPARE(narrow.paddingLeft, 10.0);
        QCOMPARE(wide.paddingRight, 14.0);
        // Unlike screen metrics, the PDF metrics leave the currency sign off.
        QVERIFY(!narrow.currencySign);
    }

    void state()
    {
        PosInvoicePreviewState state;
        QCOMPARE(state.layout(), PosInvoicePreviewState::Mm58);
        QCOMPARE(state.secondaryLanguage(), PosDocumentLanguage::none);
        QVERIFY(!state.printing());
        QVERIFY(!state.sending());
        // There is one label per language, and the first one is the "none" entry.
        QCOMPARE(state.languageLabels().size(), PosDocumentLanguages::all().size());
        QCOMPARE(state.languageLabels().constFirst(), PosText::current().ui("none"));

        // No configuration: the layout stays; an 80 mm printer switches to 80 mm, a 58 mm one back.
        state.loadConfiguredLayout();
        QCOMPARE(state.layout(), PosInvoicePreviewState::Mm58);
        // ConfigService::save writes the configuration that loadConfiguredLayout reads back on
        // each call.
        AppConfig config;
        config.printerPaperSize = PrinterPaperSize::mm80;
        ConfigService::save(config);
        state.loadConfiguredLayout();
        QCOMPARE(state.layout(), PosInvoicePreviewState::Mm80);
        QCOMPARE(state.paperSize(), PosInvoicePdfPaperSize::mm80);
        config.printerPaperSize = PrinterPaperSize::mm58;
        ConfigService::save(config);
        state.loadConfiguredLayout();
        QCOMPARE(state.paperSize(), PosInvoicePdfPaperSize::mm58);
        // Clears the saved printer size so that later tests start without configuration.
        QSettings().clear();

        // Index 3 is expected to select esEs.
        state.setSecondaryLanguageIndex(3);
        QCOMPARE(state.secondaryLanguage(), PosDocumentLanguage::esEs);
        // Both indices are out of range and are ignored, so the previous choice stays.
        state.setSecondaryLanguageIndex(99);
        state.setSecondaryLanguageIndex(-1);
        QCOMPARE(state.secondaryLanguage(), PosDocumentLanguage::esEs);

        state.setInvoice(samples::invoiceReceipt());
        // The state builds its file name by the same rule as PosDocumentPaperText::pdfFileName.
        QCOMPARE(state.pdfFileName(), QStringLiteral("pos_FR_B_7.pdf"));
    }

    // Saving the PDF writes the file of the current roll and remembers its folder; a file that cannot be
    // written shows the PDF failure and leaves the remembered folder as it was.
    void savePdf()
    {
        QTemporaryDir dir;
        PosInvoicePreviewState state;
        state.setInvoice(samples::invoiceReceipt());
        // Choosing the 80 mm roll makes the page width 226.771654 pt, which the MediaBox check
        // below looks for.
        state.setLayout(PosInvoicePreviewState::Mm80);
        // Sizes are checked right after savePdf, so both signals are expected to fire
        // synchronously.
        QSignalSpy saved(&state, &PosInvoicePreviewState::pdfSaved);
        QSignalSpy failed(&state, &PosInvoicePreviewState::pdfFailed);
        const QString path = dir.filePath(state.pdfFileName());
        state.savePdf(QUrl::fromLocalFile(path));
        QCOMPARE(saved.size(), 1);
        QCOMPARE(failed.size(), 0);
        QCOMPARE(saved.at(0).at(0).toUrl(), QUrl::fromLocalFile(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray pdf = file.readAll();
        QVERIFY(pdf.startsWith("%PDF-"));
        // Only the MediaBox width is checked, because the height depends on the content; on
        // failure, the start of the file is shown.
        QVERIFY2(pdf.contains("/MediaBox [0 0 226.771654 "), pdf.left(400).constData());
        // The remembered folder is the directory of the saved file.
        QCOMPARE(state.pdfFolder(), QUrl::fromLocalFile(dir.path()));

        // Missing parent folders are not created, so this save is expected to fail.
        state.savePdf(QUrl::fromLocalFile(dir.filePath("missing/folder/x.pdf")));
        QCOMPARE(failed.size(), 1);
        // The failure text begins with the localized message formatted with an empty error, so
        // only the prefix is compared.
        QVERIFY(failed.at(0).at(0).toString().startsWith(
            PosText::current().ui("generatePdfFailed", {{"error", QString()}})));
        QCOMPARE(state.pdfFolder(), QUrl::fromLocalFile(dir.path()));
        // Clears the remembered folder for later tests.
        QSettings().clear();
    }

    // E-mail cannot start without a numeric internal id: the 4-second message, no lookup, no dialog. The
    // dialog's field check names a blank and a malformed address.
    void emailGuards()
    {
        PosInvoicePreviewState state;
        PosInvoice invoice = samples::simplifiedInvoice();
        // "FS A/12" is not numeric, so requestEmail has to refuse.
        invoice.internalId = QStringLiteral("FS A/12");
        state.setInvoice(invoice);
        QSignalSpy blocked(&state, &PosInvoicePreviewState::emailBlocked);
        QSignalSpy requested(&state, &PosInvoicePreviewState::emailAddressRequested);
        state.requestEmail();
        QCOMPARE(blocked.size(), 1);
        QCOMPARE(blocked.at(0).at(0).toString(), PosText::current().ui("emailNeedsInternalId"));
        QCOMPARE(requested.size(), 0);
        QVERIFY(!state.sending());

        // Blank input asks for an address; a space inside it is reported as invalid; surrounding
        // spaces are accepted.
        QCOMPARE(state.emailAddressProblem("  "), PosText::current().ui("enterEmail"));
        QCOMPARE(state.emailAddressProblem("ana silva@example.pt"), PosText::current().ui("invalidEmail"));
        QCOMPARE(state.emailAddressProblem(" ana@example.pt "), QString());
    }

    // The screen offscreen: it loads without warnings, the pills change the roll, the language box the
    // labels, the PDF and e-mail actions are available.
    void screen()
    {
        QQmlApplicationEngine engine;
        // The qrc root is added so the Quenda modules inside the resources resolve.
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Quenda/Preview/PosInvoicePreviewScreen.qml")));
        QQuickWindow window;
        window.resize(760, 1000);
        window.setColor(QColor("#eceff1"));
        // Declared after the window, so the page is destroyed before the window it is shown in.
        std::unique_ptr<QObject> object(
            component.createWithInitialProperties({{"invoice", QVariant::fromValue(samples::simplifiedInvoice())}}));
        // On failure, the component's error text becomes the test message.
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *page = qobject_cast<QQuickItem *>(object.get());
        // Placing the page under the content item shows it in the window; its size is set to fill
        // the window.
        page->setParentItem(window.contentItem());
        page->setSize(window.size());
        window.show();
        // Sizes and grabs are only meaningful once the window has been exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The screen exposes its C++ state through the screenState property.
        auto *state = page->property("screenState").value<PosInvoicePreviewState *>();
        QVERIFY(state);
        auto *paper = page->findChild<QQuickItem *>("documentPaper");
        QVERIFY(paper);
        // 338 is the 58 mm screen width, half of the 676-pixel images drawn in paper().
        QCOMPARE(paper->width(), 338.0);
        QVERIFY(page->findChild<QQuickItem *>("printButton")->isEnabled());
        for (const char *name : {"pdfPill", "emailPill"}) {
            auto *action = page->findChild<QQuickItem *>(name);
            QVERIFY2(action && action->isEnabled(), name);
        }
        // The note is expected not to exist while the PDF and e-mail actions are enabled.
        QVERIFY(!page->findChild<QQuickItem *>("actionsNote"));

        QVERIFY(window.grabWindow().save(screenshotDir() + "/screen_58mm.png"));
        const qreal narrowHeight = paper->height();

        // Invoking the clicked signal acts like a tap on the 80 mm pill.
        QMetaObject::invokeMethod(page->findChild<QQuickItem *>("pill80"), "clicked");
        QCOMPARE(state->layout(), PosInvoicePreviewState::Mm80);
        QVERIFY(!paper->property("compact").toBool());
        QVERIFY(paper->height() != narrowHeight);
        QVERIFY(window.grabWindow().save(screenshotDir() + "/screen_80mm.png"));

        auto *languageBox = page->findChild<QQuickItem *>("languageBox");
        // Activating index 10 is expected to select enGb; the paper's language property holds the
        // same index.
        QMetaObject::invokeMethod(languageBox, "activated", Q_ARG(int, 10));
        QCOMPARE(state->secondaryLanguage(), PosDocumentLanguage::enGb);
        QCOMPARE(paper->property("language").toInt(), 10);
        QVERIFY(window.grabWindow().save(screenshotDir() + "/screen_80mm_en.png"));

        // The address dialog with proposals: the field starts with the first, a malformed or blank address is
        // named and keeps the dialog open, cancelling closes it.
        auto *dialog = page->findChild<QObject *>("emailDialog");
        QVERIFY(dialog);
        const QVariantList candidates{
            QVariantMap{{"email", "ana@example.pt"}, {"source", "Ficha do cliente"}},
            QVariantMap{{"email", "rui.costa.e.filhos.lda@um-dominio-bastante-comprido.example.pt"},
                        {"source", "Talões do NIF"}},
            QVariantMap{{"email", "rui@example.pt"}, {"source", "Guardado no POS"}}};
        // The candidates go in with the address the field should start with.
        QMetaObject::invokeMethod(dialog, "openWith", Q_ARG(QVariant, QVariant(candidates)),
                                  Q_ARG(QVariant, QVariant(QStringLiteral("ana@example.pt"))));
        // QTRY_ retries, because the dialog may not be open immediately after openWith.
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(dialog->property("email").toString(), QStringLiteral("ana@example.pt"));
        QVERIFY(window.grabWindow().save(screenshotDir() + "/email_dialog_candidates.png"));
        dialog->setProperty("email", QStringLiteral("ana silva@example.pt"));
        // trySend is expected to report the problem and leave the dialog visible.
        QMetaObject::invokeMethod(dialog, "trySend");
        QCOMPARE(dialog->property("problem").toString(), PosText::current().ui("invalidEmail"));
        QVERIFY(dialog->property("visible").toBool());
        dialog->setProperty("email", QStringLiteral("  "));
        QMetaObject::invokeMethod(dialog, "trySend");
        QCOMPARE(dialog->property("problem").toString(), PosText::current().ui("enterEmail"));
        QVERIFY(window.grabWindow().save(screenshotDir() + "/email_dialog_problem.png"));
        // No send starts while the address is rejected.
        QVERIFY(!state->sending());
        QMetaObject::invokeMethod(dialog, "close");
        // Closing may not take effect at once, so the check is retried.
        QTRY_VERIFY(!dialog->property("visible").toBool());

        // A saved PDF: the screen offers to open it.
        QTemporaryDir pdfDir;
        // Saving through the screen's own state emits pdfSaved, which the screen answers with
        // pdfSavedDialog.
        state->savePdf(QUrl::fromLocalFile(pdfDir.filePath(state->pdfFileName())));
        auto *saved = page->findChild<QObject *>("pdfSavedDialog");
        QVERIFY(saved);
        QTRY_VERIFY(saved->property("opened").toBool());
        QVERIFY(saved->property("text").toString().contains(state->pdfFileName()));
        QVERIFY(window.grabWindow().save(screenshotDir() + "/pdf_saved_dialog.png"));
        QMetaObject::invokeMethod(saved, "close");
        // Clears the folder remembered by this save.
        QSettings().clear();
    }
};

// QTEST_MAIN creates the GUI application object that the QML engine and windows need, then runs
// every private slot in order.
QTEST_MAIN(TestDocumentPreview)
#include "tst_document_preview.moc"
