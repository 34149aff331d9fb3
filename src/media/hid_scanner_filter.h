#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QtQmlIntegration>

#include <optional>

namespace pos {

// Tells a barcode reader that works as a keyboard (a HID scanner) from a person typing: the reader
// sends a code's characters much faster than anyone types and ends it with Enter.
class HidScanDetector
{
public:
    // Longest pause between two characters of one code, and before its Enter.
    static constexpr qint64 maxGapMs = 50;
    // Shortest code taken (EAN-8 and the short Code 39 labels are longer).
    static constexpr int minLength = 3;

    // A printable character typed at timeMs (any monotonic clock in milliseconds).
    void character(const QString &text, qint64 timeMs);
    // Enter at timeMs: the code when the characters before it came as one fast burst, else nothing.
    // Either way the burst ends.
    std::optional<QString> enter(qint64 timeMs);
    // Anything else (a navigation key, a focus change) ends the burst.
    void reset();

private:
    QString m_buffer;
    qint64 m_lastMs = 0;
};

// Listens to the key presses of a window and reports the codes a HID scanner types, wherever the
// focus is, except inside an editable text field: there typing stays typing. Only the Enter that
// ends a code is taken from the window; every other key goes on as usual.
class HidScannerFilter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)

public:
    explicit HidScannerFilter(QObject *parent = nullptr);
    ~HidScannerFilter() override;

    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    void windowChanged();
    void enabledChanged();
    // A code read by the scanner, trimmed.
    void scanned(const QString &code);

private:
    bool focusInTextField() const;

    QPointer<QQuickWindow> m_window;
    bool m_enabled = true;
    HidScanDetector m_detector;
    QElapsedTimer m_clock;
};

} // namespace pos
