// The PDF of a 40-line document against drawing the same document on screen: the preview's paper measured
// and painted at twice its scale (what the on-screen item does on a high-density display), and the whole PDF
// at 58 and 80 mm (fonts, page, painting, writing). Prints the timings and each PDF as a ratio to the screen
// drawing of the same roll.

#include "app/pos_application.h"
#include "preview/pos_document_paper.h"
#include "preview/pos_invoice_pdf.h"
#include "ratio_table.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <map>
#include <string>

namespace {

pos::PosInvoice fortyLines()
{
    pos::PosInvoice invoice;
    invoice.company.name = QStringLiteral("Restaurante Sol, Lda");
    invoice.company.nif = QStringLiteral("501964843");
    invoice.company.address = QStringLiteral("Rua do Sol, 10, 1100-001 Lisboa");
    invoice.documentTitle = QStringLiteral("FATURA SIMPLIFICADA");
    invoice.documentType = QStringLiteral("FS");
    invoice.documentUniqueId = QStringLiteral("FS A/12");
    invoice.date = QDateTime(QDate(2025, 3, 5), QTime(14, 3, 9));
    invoice.customer.name = QStringLiteral("Consumidor final");
    for (int i = 1; i <= 40; ++i) {
        invoice.items.append({QStringLiteral("ART%1").arg(i), QStringLiteral("Artigo de teste número %1").arg(i),
                              QStringLiteral("%1").arg(i % 4 + 1), QStringLiteral("2.50"),
                              i % 2 ? QStringLiteral("23") : QStringLiteral("13"),
                              QStringLiteral("%1.00").arg((i % 4 + 1) * 2.5),
                              i % 7 ? QString() : QStringLiteral("Sem gelo"), QString()});
    }
    // The tax summary, totals, ATCUD and QR text are fixed strings, so they stay the same whatever
    // the line loop yields.
    invoice.taxSummary = {{QStringLiteral("23"), QString(), QStringLiteral("100.00"), QStringLiteral("23.00")},
                          {QStringLiteral("13"), QString(), QStringLiteral("100.00"), QStringLiteral("13.00")}};
    invoice.netSubtotal = QStringLiteral("200.00");
    invoice.vatTotal = QStringLiteral("36.00");
    invoice.total = QStringLiteral("236.00");
    invoice.atcud = QStringLiteral("ATCUD:CDF7T5HD-12");
    invoice.qrCode = QStringLiteral("A:501964843*B:999999990*C:PT*D:FS*E:N*F:20250305*G:FS A/12*H:CDF7T5HD-12*I1:PT*"
                                    "I5:100.00*I6:13.00*I7:100.00*I8:23.00*N:36.00*O:236.00*Q:YhGV*R:4710");
    invoice.certificationText = QStringLiteral("Processado por programa certificado n.º 4710/AT");
    return invoice;
}

void drawOnScreen(benchmark::State &state, pos::PosInvoicePdfPaperSize size)
{
    // The invoice is built once, outside the timed loop, so only drawing is measured.
    const pos::PosInvoice invoice = fortyLines();
    for (auto _ : state) {
        // The paper is built and measured inside the loop, so its layout work is timed along with
        // the painting.
        const pos::PosDocumentPaper paper(invoice, pos::PosDocumentLanguage::none,
                                          pos::PosDocumentPaperMetrics::screen(size));
        // The height is measured against a 1×1 image because the target image's size depends on
        // that height.
        QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
        const qreal height = paper.height(&probe);
        // Both sides are doubled and rounded up. For example, a width of 200.4 and a height of
        // 812.1 give a 401 × 1625 image.
        QImage image(qCeil(paper.metrics().width * 2), qCeil(height * 2), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // With the scale set to 2, the paper paints in its own units while filling the doubled
        // image.
        painter.scale(2, 2);
        paper.paint(&painter);
        painter.end();
        // Reading the pixels keeps the painting from being optimized away.
        benchmark::DoNotOptimize(image.constBits());
    }
}

void buildPdf(benchmark::State &state, pos::PosInvoicePdfPaperSize size)
{
    const pos::PosInvoice invoice = fortyLines();
    for (auto _ : state) {
        // Each iteration builds the whole PDF: fonts, page, painting and writing.
        benchmark::DoNotOptimize(pos::buildPosInvoicePdf(invoice, size, pos::PosDocumentLanguage::none));
    }
}

} // namespace

int main(int argc, char **argv)
{
    // An explicitly chosen platform is kept; otherwise the run is offscreen, so no display is
    // needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    // The fonts are loaded once, before any benchmark, so their loading is not timed in either
    // measure.
    pos::PosApplication::loadBundledFonts();
    using Size = pos::PosInvoicePdfPaperSize;
    // The names must read "screen " or "pdf " followed by the roll, because the table below
    // rebuilds them that way.
    benchmark::RegisterBenchmark("screen 58mm", drawOnScreen, Size::mm58);
    benchmark::RegisterBenchmark("screen 80mm", drawOnScreen, Size::mm80);
    benchmark::RegisterBenchmark("pdf 58mm", buildPdf, Size::mm58);
    benchmark::RegisterBenchmark("pdf 80mm", buildPdf, Size::mm80);

    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::map<std::string, double> &times = reporter.times; // nanoseconds of CPU per iteration
    std::printf("\n%-12s %16s %16s\n", "roll", "pdf / screen", "pdf (ms)");
    for (const char *roll : {"58mm", "80mm"}) {
        const std::string screen = std::string("screen ") + roll;
        const std::string pdf = std::string("pdf ") + roll;
        // A roll is skipped when either measure did not run, for instance under a filter, or when
        // the screen time is zero. With pdf 3e6 ns and screen 1.5e6 ns, the row reads 2.00 and
        // 3.00 ms.
        if (times.count(screen) && times.count(pdf) && times.at(screen) > 0) {
            std::printf("%-12s %16.2f %16.2f\n", roll, times.at(pdf) / times.at(screen), times.at(pdf) / 1e6);
        }
    }
    benchmark::Shutdown();
    return 0;
}
