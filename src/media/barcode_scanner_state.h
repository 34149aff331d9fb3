#pragma once

#include "media/barcode_frame_decoder.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQmlIntegration>

#include <memory>

class QCamera;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

namespace pos {

// The camera of a scanner page: the frames go to the preview and, one at a time on a worker thread, to
// the barcode decoder; every code read is reported with detected(). Without a camera the page says so
// (message) and a HID scanner still works. The torch and the camera switch are offered only where the
// device has them.
class BarcodeScannerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList formats READ formats WRITE setFormats NOTIFY formatsChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool cameraAvailable READ cameraAvailable NOTIFY cameraChanged)
    Q_PROPERTY(bool torchAvailable READ torchAvailable NOTIFY cameraChanged)
    Q_PROPERTY(bool torchOn READ torchOn NOTIFY torchOnChanged)
    Q_PROPERTY(bool canSwitchCamera READ canSwitchCamera NOTIFY cameraChanged)
    // A code read again within this many milliseconds of its previous reading is ignored (0: never).
    Q_PROPERTY(int repeatIntervalMs READ repeatIntervalMs WRITE setRepeatIntervalMs NOTIFY repeatIntervalMsChanged)
    // A line for the operator: the no-camera text, else "".
    Q_PROPERTY(QString message READ message NOTIFY cameraChanged)

public:
    explicit BarcodeScannerState(QObject *parent = nullptr);
    ~BarcodeScannerState() override;

    QStringList formats() const { return m_formats; }
    void setFormats(const QStringList &formats);
    bool active() const { return m_active; }
    void setActive(bool active);
    bool cameraAvailable() const;
    bool torchAvailable() const;
    bool torchOn() const { return m_torchOn; }
    bool canSwitchCamera() const;
    QString message() const;

    // The latest frame, for the preview.
    QImage preview() const { return m_preview; }

    int repeatIntervalMs() const { return m_repeatIntervalMs; }
    void setRepeatIntervalMs(int ms);
    // A code from the camera or a HID scanner: trimmed, or "" when it is blank or a repeat of the
    // previous code within the repeat interval.
    Q_INVOKABLE QString accept(const QString &code);

    Q_INVOKABLE void toggleTorch();
    Q_INVOKABLE void switchCamera();

    // A frame as the camera hands it over: shown, and decoded unless a frame is still being decoded.
    void processFrame(const QVideoFrame &frame);
    // Tests: the cameras the device offers count as none.
    static void setCamerasHidden(bool hidden);

Q_SIGNALS:
    void formatsChanged();
    void activeChanged();
    void cameraChanged();
    void torchOnChanged();
    void previewChanged();
    void repeatIntervalMsChanged();
    // A code read from a frame (trimmed, never blank).
    void detected(const QString &code);

private:
    void openCamera();
    void closeCamera();

    QStringList m_formats;
    bool m_active = false;
    bool m_torchOn = false;
    int m_cameraIndex = 0;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QCamera> m_camera;
    QVideoSink *m_sink = nullptr;
    QFutureWatcher<QString> *m_decoding = nullptr;
    QImage m_preview;
    int m_repeatIntervalMs = 0;
    QString m_lastCode;
    QElapsedTimer m_lastCodeClock;
    QElapsedTimer m_previewClock;
};

} // namespace pos
