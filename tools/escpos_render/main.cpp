// escpos-render: a virtual receipt printer. It reads an ESC/POS stream from a file (or standard input) or
// accepts print jobs on a TCP port like a printer on 9100, and writes a PNG of the paper roll for each one,
// with a text transcript beside it when asked. A stream with a command it does not know is refused with a
// message naming the command and where it was; nothing is drawn for it.

#include "escpos_roll.h"
#include "escpos_roll_painter.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHostAddress>
#include <QImageWriter>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>

#include <cstdio>
#include <memory>

using namespace pos::escpos;

namespace {

// A receipt is a few kilobytes; a stream beyond this is not a receipt.
constexpr qint64 kMaxStream = 16 * 1024 * 1024;

void complain(const QString &message)
{
    // Errors go to standard error and are flushed right away, so they appear in order even when
    // the output is piped.
    std::fprintf(stderr, "escpos-render: %s\n", qPrintable(message));
    std::fflush(stderr);
}

void announce(const QString &message)
{
    // Progress messages, such as the listening port and the files written, go to standard output,
    // flushed for the same reason.
    std::fprintf(stdout, "escpos-render: %s\n", qPrintable(message));
    std::fflush(stdout);
}

bool saveBytes(const QString &path, const QByteArray &bytes, QString *error)
{
    // `QSaveFile` writes to a temporary file and renames it only on `commit`, so a failed or short
    // write leaves no partial file at the path.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool savePng(const QString &path, const QImage &image, QString *error)
{
    // The PNG is written the same way; a failure in encoding or in the commit reports the image
    // writer's error text.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    QImageWriter writer(&file, "png");
    if (!writer.write(image) || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, writer.errorString());
        return false;
    }
    return true;
}

// Paper width in millimetres (58 or 80, checked in `main`) and pixels per dot (1–8).
struct Options
{
    int paper = 80;
    int scale = 1;
};

// Decodes and writes one job; the message of a refused stream or a failed write goes to *error.
bool render(const QByteArray &stream, const Options &options, const QString &png, const QString &text, QString *error)
{
    // The PNG is written first, and the transcript only when a path is given. A transcript that
    // fails to write leaves the PNG in place and still returns false. Transcript lines are joined
    // with newlines, given a final newline and written as UTF-8.
    Roll roll;
    try {
        roll = EscPosDecoder::decode(stream, options.paper);
    } catch (const DecodeError &refused) {
        *error = QStringLiteral("refused: %1 at byte %2").arg(refused.message()).arg(refused.offset());
        return false;
    }
    if (!savePng(png, RollPainter::paint(roll, options.scale), error)) {
        return false;
    }
    if (!text.isEmpty()) {
        return saveBytes(text, (roll.transcript().join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(), error);
    }
    return true;
}

// Accepts print jobs: each connection's bytes, up to the moment the sender closes, are one receipt.
class PrinterServer : public QObject
{
public:
    PrinterServer(Options options, QDir directory, int count)
        : m_options(options)
        , m_directory(std::move(directory))
        , m_count(count)
    {
        // The lambda runs in this object's context, so it stops being called once the server
        // object is destroyed.
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
    }

    bool listen(const QHostAddress &address, quint16 port)
    {
        if (!m_server.listen(address, port)) {
            complain(QStringLiteral("cannot listen on %1:%2: %3")
                         .arg(address.toString())
                         .arg(port)
                         .arg(m_server.errorString()));
            return false;
        }
        // Reports the bound port rather than the requested one, so `--listen 0` shows which free
        // port was chosen.
        announce(QStringLiteral("listening on %1:%2").arg(address.toString()).arg(m_server.serverPort()));
        return true;
    }

private:
    void accept()
    {
        // One `newConnection` signal can stand for several waiting connections, so all of them are
        // taken here.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            // The buffer and the oversize flag are shared by the socket's two handlers and last as
            // long as either handler does.
            auto buffer = std::make_shared<QByteArray>();
            auto refused = std::make_shared<bool>(false);
            // Bytes pile up with each `readyRead`. Past the limit the connection is aborted once,
            // and the flag makes the job be reported as too large instead of rendered.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer, refused] {
                buffer->append(socket->readAll());
                if (buffer->size() > kMaxStream && !*refused) {
                    *refused = true;
                    socket->abort();
                }
            });
            QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket, buffer, refused] {
                // Picks up any bytes still unread when the peer closes. `deleteLater` is used
                // because the socket is still sending this signal.
                buffer->append(socket->readAll());
                socket->deleteLater();
                finishJob(*buffer, *refused);
            });
        }
    }

    void finishJob(const QByteArray &stream, bool tooLarge)
    {
        // The job number goes up for failed jobs too, so file names follow arrival order:
        // receipt-001, receipt-002, and so on. The number is padded to three digits and grows past
        // them after 999.
        ++m_jobs;
        const QString base = m_directory.filePath(QStringLiteral("receipt-%1").arg(m_jobs, 3, 10, QLatin1Char('0')));
        QString error;
        bool ok = false;
        if (tooLarge) {
            error = QStringLiteral("refused: the stream is larger than %1 bytes").arg(kMaxStream);
        } else {
            // In listening mode a transcript is always written beside each PNG.
            ok = render(stream, m_options, base + QStringLiteral(".png"), base + QStringLiteral(".txt"), &error);
        }
        if (ok) {
            announce(QStringLiteral("wrote %1.png").arg(base));
        } else {
            m_failed = true;
            complain(QStringLiteral("job %1: %2").arg(m_jobs).arg(error));
            QString ignored;
            // A failed job leaves a `.error` file with the message in place of the PNG; a failure
            // to write that file is ignored.
            saveBytes(base + QStringLiteral(".error"), (error + QLatin1Char('\n')).toUtf8(), &ignored);
        }
        // With `--count` of 0 the server never exits by itself. Otherwise it exits after that many
        // jobs, with code 2 if any job failed and 0 if none did.
        if (m_count > 0 && m_jobs >= m_count) {
            QCoreApplication::exit(m_failed ? 2 : 0);
        }
    }

    QTcpServer m_server;
    Options m_options;
    QDir m_directory;
    int m_count;
    int m_jobs = 0;
    bool m_failed = false;
};

} // namespace

int main(int argc, char **argv)
{
    // Uses the offscreen platform unless the user chose one, so the program can start and draw
    // text without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("escpos-render"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Virtual receipt printer: draws an ESC/POS stream as a PNG of the paper roll."));
    parser.addHelpOption();
    const QCommandLineOption paperOption(QStringLiteral("paper"), QStringLiteral("Roll width: 58 or 80 (mm)."),
                                         QStringLiteral("mm"), QStringLiteral("80"));
    const QCommandLineOption outputOption(QStringLiteral("output"), QStringLiteral("PNG to write (file input)."),
                                          QStringLiteral("file"));
    const QCommandLineOption textOption(QStringLiteral("text"),
                                        QStringLiteral("Text transcript to write (file input)."), QStringLiteral("file"));
    const QCommandLineOption listenOption(QStringLiteral("listen"),
                                          QStringLiteral("Accept print jobs on this TCP port (0: any free port)."),
                                          QStringLiteral("port"));
    const QCommandLineOption bindOption(QStringLiteral("bind"), QStringLiteral("Address to listen on."),
                                        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption directoryOption(QStringLiteral("output-dir"),
                                             QStringLiteral("Folder for receipt-NNN.png and .txt (listening)."),
                                             QStringLiteral("dir"));
    const QCommandLineOption countOption(QStringLiteral("count"),
                                         QStringLiteral("Stop after this many jobs (listening; 0: never)."),
                                         QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption scaleOption(QStringLiteral("scale"), QStringLiteral("Pixels per printer dot (1 to 8)."),
                                         QStringLiteral("n"), QStringLiteral("1"));
    parser.addOptions({paperOption, outputOption, textOption, listenOption, bindOption, directoryOption, countOption,
                       scaleOption});
    parser.addPositionalArgument(QStringLiteral("input"), QStringLiteral("ESC/POS file, or - for standard input."));
    if (!parser.parse(QCoreApplication::arguments())) {
        complain(parser.errorText());
        return 1;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        parser.showHelp(0);
    }

    Options options;
    const QString paper = parser.value(paperOption);
    // Only the exact strings "58" and "80" are accepted.
    if (paper != QLatin1String("58") && paper != QLatin1String("80")) {
        complain(QStringLiteral("--paper must be 58 or 80"));
        return 1;
    }
    options.paper = paper.toInt();
    bool ok = false;
    // Out-of-range scales are refused here; `paint` would otherwise clamp them without a word.
    options.scale = parser.value(scaleOption).toInt(&ok);
    if (!ok || options.scale < 1 || options.scale > 8) {
        complain(QStringLiteral("--scale must be a whole number from 1 to 8"));
        return 1;
    }

    if (parser.isSet(listenOption)) {
        const int port = parser.value(listenOption).toInt(&ok);
        // Port 0 asks the system for any free port.
        if (!ok || port < 0 || port > 65535) {
            complain(QStringLiteral("--listen must be a port from 0 to 65535"));
            return 1;
        }
        // A string that is not an IP address gives a null address; host names are refused.
        const QHostAddress address(parser.value(bindOption));
        if (address.isNull()) {
            complain(QStringLiteral("--bind must be an IP address"));
            return 1;
        }
        const int count = parser.value(countOption).toInt(&ok);
        if (!ok || count < 0) {
            complain(QStringLiteral("--count must be a whole number"));
            return 1;
        }
        // Listening mode writes numbered files into a folder that must already exist, and it reads
        // no input file.
        if (!parser.isSet(directoryOption) || !parser.positionalArguments().isEmpty()) {
            complain(QStringLiteral("--listen takes --output-dir and no input file"));
            return 1;
        }
        const QDir directory(parser.value(directoryOption));
        if (!directory.exists()) {
            complain(QStringLiteral("--output-dir %1 does not exist").arg(directory.path()));
            return 1;
        }
        // The server lives on this stack frame for the whole event loop; the process exit code
        // comes from `QCoreApplication::exit` in `finishJob`.
        PrinterServer server(options, directory, count);
        if (!server.listen(address, static_cast<quint16>(port))) {
            return 1;
        }
        return app.exec();
    }

    const QStringList inputs = parser.positionalArguments();
    if (inputs.size() != 1 || !parser.isSet(outputOption)) {
        complain(QStringLiteral("give one input file and --output, or --listen (see --help)"));
        return 1;
    }
    QFile input;
    // "-" reads the stream from standard input.
    if (inputs.constFirst() == QLatin1String("-")) {
        if (!input.open(stdin, QIODevice::ReadOnly)) {
            complain(QStringLiteral("cannot read standard input"));
            return 1;
        }
    } else {
        input.setFileName(inputs.constFirst());
        if (!input.open(QIODevice::ReadOnly)) {
            complain(QStringLiteral("cannot read %1: %2").arg(input.fileName(), input.errorString()));
            return 1;
        }
    }
    // Reading one byte past the limit tells a stream of exactly 16 MiB, which is allowed, from a
    // larger one, which is refused.
    const QByteArray stream = input.read(kMaxStream + 1);
    if (stream.size() > kMaxStream) {
        complain(QStringLiteral("refused: the stream is larger than %1 bytes").arg(kMaxStream));
        // Exit code 1 means bad arguments or unreadable input; 2 means a stream that was refused
        // or output that could not be written.
        return 2;
    }
    QString error;
    if (!render(stream, options, parser.value(outputOption), parser.value(textOption), &error)) {
        complain(error);
        return 2;
    }
    return 0;
}
