#pragma once

#include "media/barcode_scanner_state.h"

#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQmlIntegration>

namespace pos {

// Draws the latest camera frame of a scanner, filling the item (cropped, centred).
class CameraPreviewItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(CameraPreview)
    Q_PROPERTY(pos::BarcodeScannerState *scanner READ scanner WRITE setScanner NOTIFY scannerChanged)

public:
    explicit CameraPreviewItem(QQuickItem *parent = nullptr);

    BarcodeScannerState *scanner() const { return m_scanner; }
    void setScanner(BarcodeScannerState *scanner);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void scannerChanged();

private:
    QPointer<BarcodeScannerState> m_scanner;
    QMetaObject::Connection m_connection;
};

} // namespace pos
