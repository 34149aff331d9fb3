/*
 * Runs a scanner page's camera. It opens and closes the camera with active, and feeds each frame
 * to a throttled preview and to one background decode at a time. It emits detected when a decode
 * finds a code while still active. accept separately screens codes from any source against the
 * repeat interval. The camera-dependent properties notify through cameraChanged, which is emitted
 * whenever a camera is opened or found missing.
 */
#include "media/barcode_scanner_state.h"

#include "locale/pos_text.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtConcurrent>

namespace pos {

namespace {

// Test switch read by cameras(); while it is set, every query sees an empty device list.
bool camerasHidden = false;

QList<QCameraDevice> cameras()
{
    return camerasHidden ? QList<QCameraDevice>() : QMediaDevices::videoInputs();
}

} // namespace

BarcodeScannerState::BarcodeScannerState(QObject *parent)
    : QObject(parent)
    , m_decoding(new QFutureWatcher<QString>(this))
{
    // A result arriving after the page went inactive is dropped, and an empty result means nothing
    // was read.
    connect(m_decoding, &QFutureWatcherBase::finished, this, [this] {
        const QString code = m_decoding->result();
        if (m_active && !code.isEmpty()) {
            Q_EMIT detected(code);
        }
    });
}

BarcodeScannerState::~BarcodeScannerState()
{
    closeCamera();
    // Disconnecting first keeps the finished handler from running during destruction. Waiting lets
    // a running decode end before its watcher, a child of this object, is destroyed.
    m_decoding->disconnect(this);
    m_decoding->waitForFinished();
}

void BarcodeScannerState::setCamerasHidden(bool hidden)
{
    camerasHidden = hidden;
}

void BarcodeScannerState::setFormats(const QStringList &formats)
{
    if (formats == m_formats) {
        return;
    }
    m_formats = formats;
    Q_EMIT formatsChanged();
}

void BarcodeScannerState::setRepeatIntervalMs(int ms)
{
    if (ms == m_repeatIntervalMs) {
        return;
    }
    m_repeatIntervalMs = ms;
    Q_EMIT repeatIntervalMsChanged();
}

QString BarcodeScannerState::accept(const QString &code)
{
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty()) {
        return QString();
    }
    // Every reading counts, the ignored ones too: a label held in front of the camera is taken once.
    const bool repeat = m_repeatIntervalMs > 0 && trimmed == m_lastCode && m_lastCodeClock.isValid() &&
                        m_lastCodeClock.elapsed() < m_repeatIntervalMs;
    m_lastCode = trimmed;
    m_lastCodeClock.start();
    return repeat ? QString() : trimmed;
}

void BarcodeScannerState::setActive(bool active)
{
    if (active == m_active) {
        return;
    }
    m_active = active;
    if (m_active) {
        openCamera();
    } else {
        closeCamera();
    }
    Q_EMIT activeChanged();
}

bool BarcodeScannerState::cameraAvailable() const
{
    return !cameras().isEmpty();
}

bool BarcodeScannerState::torchAvailable() const
{
    return m_camera && m_camera->isTorchModeSupported(QCamera::TorchOn);
}

bool BarcodeScannerState::canSwitchCamera() const
{
    return cameras().size() > 1;
}

QString BarcodeScannerState::message() const
{
    return cameraAvailable() ? QString() : PosText::current().ui(QStringLiteral("noCamera"));
}

void BarcodeScannerState::toggleTorch()
{
    if (!torchAvailable()) {
        return;
    }
    m_torchOn = !m_torchOn;
    m_camera->setTorchMode(m_torchOn ? QCamera::TorchOn : QCamera::TorchOff);
    Q_EMIT torchOnChanged();
}

void BarcodeScannerState::switchCamera()
{
    const QList<QCameraDevice> devices = cameras();
    if (devices.size() < 2) {
        return;
    }
    // Wraps round, so with two cameras index 1 becomes 0. An inactive scanner simply uses the new
    // index at its next open.
    m_cameraIndex = (m_cameraIndex + 1) % devices.size();
    if (m_active) {
        closeCamera();
        openCamera();
    }
}

void BarcodeScannerState::openCamera()
{
    const QList<QCameraDevice> devices = cameras();
    if (devices.isEmpty()) {
        // Emitted even without a camera, so the page re-reads availability and shows the message.
        Q_EMIT cameraChanged();
        return;
    }
    // The device list can shrink between opens; with index 2 and two devices, index 1 is used.
    m_cameraIndex = std::clamp(m_cameraIndex, 0, int(devices.size()) - 1);
    m_session = std::make_unique<QMediaCaptureSession>();
    m_camera = std::make_unique<QCamera>(devices.at(m_cameraIndex));
    m_sink = new QVideoSink(this);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &BarcodeScannerState::processFrame);
    m_session->setCamera(m_camera.get());
    m_session->setVideoSink(m_sink);
    m_camera->start();
    Q_EMIT cameraChanged();
}

void BarcodeScannerState::closeCamera()
{
    if (m_camera) {
        m_camera->stop();
    }
    // The session goes before the camera it refers to. The sink is deleted here rather than left
    // to its parent, so each open gets a fresh one.
    m_session.reset();
    m_camera.reset();
    delete m_sink;
    m_sink = nullptr;
    // The flag is cleared with the camera, so torchOn never reports the torch of a closed camera.
    if (m_torchOn) {
        m_torchOn = false;
        Q_EMIT torchOnChanged();
    }
}

void BarcodeScannerState::processFrame(const QVideoFrame &frame)
{
    if (!m_active) {
        return;
    }
    // The preview is refreshed at most 30 times a second; decoding takes one frame at a time and drops
    // the frames that arrive meanwhile.
    const bool showFrame = !m_previewClock.isValid() || m_previewClock.elapsed() >= 33;
    if (!showFrame && m_decoding->isRunning()) {
        return;
    }
    const QImage image = BarcodeFrameDecoder::frameImage(frame);
    if (image.isNull()) {
        return;
    }
    if (showFrame) {
        m_preview = image;
        m_previewClock.start();
        Q_EMIT previewChanged();
    }
    if (m_decoding->isRunning()) {
        return;
    }
    // The decoder and image are captured by value, so the worker uses its own copies; a change of
    // formats applies from the next frame.
    const BarcodeFrameDecoder decoder(m_formats);
    m_decoding->setFuture(QtConcurrent::run([decoder, image] { return decoder.decode(image); }));
}

} // namespace pos
