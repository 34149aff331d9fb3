pragma Singleton
import QtQuick

// The look shared by every screen: fonts, colours and sizes. Screens read these instead of writing
// their own values.
QtObject {
    // Fonts: the ordinary screens use the bundled Roboto; the fixed sales and payment canvases keep
    // the skin's Arial metrics.
    readonly property string font: "Roboto"
    readonly property string canvasFont: "Arial"

    // Brand colours.
    readonly property color brand: "#12324a"
    readonly property color accent: "#e8a33d"
    readonly property color brandText: "white"

    // The sales and payment canvases.
    readonly property color canvas: "#0c141b"
    readonly property color canvasText: "#1b2a36"
    readonly property color canvasMuted: "#5b6670"
    readonly property color panelText: "#1f2d3a"
    readonly property color panelMuted: "#566574"
    readonly property color fieldBorder: "#9aa7b4"
    readonly property color highlight: "#ffd36b"
    readonly property color danger: "#b5483c"

    // Sizes.
    readonly property int barHeight: 48
    readonly property int primaryButtonHeight: 48
    readonly property int primaryButtonRadius: 8
    readonly property int canvasWidth: 970
    readonly property int canvasHeight: 600
    readonly property int snackMs: 3000
}
