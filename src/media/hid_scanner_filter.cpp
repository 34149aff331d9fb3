#include "media/hid_scanner_filter.h"

#include <QKeyEvent>
#include <QQuickItem>

namespace pos {

void HidScanDetector::character(const QString &text, qint64 timeMs)
{
    if (!m_buffer.isEmpty() && timeMs - m_lastMs > maxGapMs) {
        // Too slow to belong to the burst so far: a new burst may start here.
        m_buffer.clear();
    }
    m_buffer += text;
    m_lastMs = timeMs;
}

std::optional<QString> HidScanDetector::enter(qint64 timeMs)
{
    const QString code = m_buffer.trimmed();
    const bool burst = !m_buffer.isEmpty() && timeMs - m_lastMs <= maxGapMs;
    m_buffer.clear();
    if (!burst || code.size() < minLength) {
        return std::nullopt;
    }
    return code;
}

void HidScanDetector::reset()
{
    m_buffer.clear();
}

HidScannerFilter::HidScannerFilter(QObject *parent)
    : QObject(parent)
{
    m_clock.start();
}

HidScannerFilter::~HidScannerFilter()
{
    if (m_window) {
        m_window->removeEventFilter(this);
    }
}

void HidScannerFilter::setWindow(QQuickWindow *window)
{
    if (window == m_window) {
        return;
    }
    if (m_window) {
        m_window->removeEventFilter(this);
    }
    m_window = window;
    m_detector.reset();
    if (m_window) {
        m_window->installEventFilter(this);
    }
    Q_EMIT windowChanged();
}

void HidScannerFilter::setEnabled(bool enabled)
{
    if (enabled == m_enabled) {
        return;
    }
    m_enabled = enabled;
    m_detector.reset();
    Q_EMIT enabledChanged();
}

bool HidScannerFilter::focusInTextField() const
{
    const QQuickItem *item = m_window ? m_window->activeFocusItem() : nullptr;
    if (!item) {
        return false;
    }
    // TextField, TextArea, TextInput, TextEdit: each keeps its own keys while it is editable.
    if (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) {
        return !item->property("readOnly").toBool();
    }
    return false;
}

bool HidScannerFilter::eventFilter(QObject *watched, QEvent *event)
{
    // The type first: while the window is being destroyed it still sends events (hide, and so on),
    // and it is then no longer a QQuickWindow to compare with.
    if (event->type() != QEvent::KeyPress || watched != m_window) {
        return QObject::eventFilter(watched, event);
    }
    if (!m_enabled || focusInTextField()) {
        m_detector.reset();
        return false;
    }
    const auto *key = static_cast<QKeyEvent *>(event);
    const qint64 now = m_clock.elapsed();
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        if (const std::optional<QString> code = m_detector.enter(now)) {
            Q_EMIT scanned(*code);
            return true;
        }
        return false;
    }
    const QString text = key->text();
    if (!text.isEmpty() && text.at(0).isPrint() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        m_detector.character(text, now);
    } else if (key->key() != Qt::Key_Shift) {
        m_detector.reset();
    }
    return false;
}

} // namespace pos
