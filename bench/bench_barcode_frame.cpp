// Decoding one 1280 × 720 camera frame for a barcode, as the scanner pages do on a worker thread: a
// frame holding an EAN-13 and a frame holding none (the common case while the operator aims), against
// turning the frame's picture grey alone. Prints the medians, the ratios to the conversion and each
// against the 33 ms between two frames at 30 frames a second.

#include "media/barcode_frame_decoder.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The formats the decoder is built for, handed to its constructor below.
const QStringList stockFormats{"EAN-13", "Code 39", "Code 128", "UPC-A", "UPC-E", "QR"};

QImage cameraPicture(bool withCode)
{
    // Flat grey, so the frame holds no edges except the symbol's.
    QImage frame(1280, 720, QImage::Format_RGB32);
    frame.fill(qRgb(150, 150, 145));
    if (withCode) {
        const ZXing::BitMatrix matrix =
            ZXing::MultiFormatWriter(ZXing::BarcodeFormat::EAN13).setMargin(10).encode("4006381333931", 300, 120);
        QImage symbol(matrix.width(), matrix.height(), QImage::Format_RGB32);
        for (int y = 0; y < matrix.height(); ++y) {
            for (int x = 0; x < matrix.width(); ++x) {
                // Draws the set modules black on white, one pixel per matrix cell.
                symbol.setPixel(x, y, matrix.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
            }
        }
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Centres the symbol in the 1280 × 720 frame, tilts it 6° and enlarges it 1.8 times with
        // smooth resampling. The decoder therefore sees a slanted, interpolated code, not a
        // pixel-exact one.
        painter.translate(640, 360);
        painter.rotate(6);
        painter.scale(1.8, 1.8);
        painter.drawImage(QPointF(-symbol.width() / 2.0, -symbol.height() / 2.0), symbol);
    }
    return frame;
}

QVideoFrame videoFrame(const QImage &image)
{
    // On a little-endian machine, the RGB32 image's bytes in memory are B, G, R, X, matching this
    // frame format.
    QVideoFrame frame(QVideoFrameFormat(image.size(), QVideoFrameFormat::Format_BGRX8888));
    frame.map(QVideoFrame::WriteOnly);
    for (int y = 0; y < image.height(); ++y) {
        // Copies row by row, because the frame's bytes per line may be larger than the 1280 × 4
        // bytes of a row.
        std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), image.constScanLine(y), size_t(image.width()) * 4);
    }
    frame.unmap();
    return frame;
}

class MedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            // Keeps only the median aggregate, keyed by the name the benchmark was registered
            // under. The runs still go to the console unchanged.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians; // in the unit of the runs (ms)
};

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QVideoFrame withCode = videoFrame(cameraPicture(true));
    const QVideoFrame empty = videoFrame(cameraPicture(false));
    const pos::BarcodeFrameDecoder decoder(stockFormats);
    // Checks that the decoder reads the drawn code before timing it. Timing a decoder that fails
    // would measure the wrong path.
    if (decoder.decode(withCode) != QStringLiteral("4006381333931")) {
        std::fprintf(stderr, "the frame's code was not read\n");
        return 1;
    }

    // The frame keeps its picture once made, so the baseline is the grey picture the decoder reads.
    const QImage picture = pos::BarcodeFrameDecoder::frameImage(withCode);
    benchmark::RegisterBenchmark("grey picture",
                                 [&](benchmark::State &state) {
                                     for (auto _ : state) {
                                         benchmark::DoNotOptimize(picture.convertToFormat(QImage::Format_Grayscale8));
                                     }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    // The same frame object is decoded on each iteration.
    benchmark::RegisterBenchmark("decode frame with EAN-13",
                                 [&](benchmark::State &state) {
                                     for (auto _ : state) {
                                         benchmark::DoNotOptimize(decoder.decode(withCode));
                                     }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("decode frame without code",
                                 [&](benchmark::State &state) {
                                     for (auto _ : state) {
                                         benchmark::DoNotOptimize(decoder.decode(empty));
                                     }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

    // The flags are appended after the user's own arguments, so Initialize parses them like
    // command-line options. The strings must outlive Initialize, since args only points into them.
    std::vector<char *> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=7";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    args.push_back(repetitions.data());
    args.push_back(aggregates.data());
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // operator[] yields 0 for a benchmark that did not run, and the ratio column then prints 0.
    const double base = reporter.medians["grey picture"];
    const double frameMs = 1000.0 / 30.0;
    std::printf("\n%-28s %10s %12s %14s\n", "median of 7", "ms", "x grey", "x 30 fps frame");
    for (const char *name : {"grey picture", "decode frame with EAN-13", "decode frame without code"}) {
        const double ms = reporter.medians[name];
        // At 30 fps a frame lasts 33.33 ms, so a 10 ms decode prints 0.30.
        std::printf("%-28s %10.2f %12.1f %14.2f\n", name, ms, base > 0 ? ms / base : 0.0, ms / frameMs);
    }
    return 0;
}
