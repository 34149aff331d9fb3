import QtQuick

// A picture sign drawn from plain shapes on a 24-unit grid: a framed landscape with a sun, crossed out
// when the picture cannot be shown.
Item {
    id: icon

    property bool crossed: false
    property color color: "#90a4ae"
    // The colour behind the icon, used to cut the cross line free from the drawing.
    property color backgroundColor: "white"

    readonly property real unit: Math.min(width, height) / 24

    implicitWidth: 48
    implicitHeight: 48

    Item {
        anchors.centerIn: parent
        width: 24 * icon.unit
        height: 24 * icon.unit

        Rectangle {
            x: 3 * icon.unit
            y: 3 * icon.unit
            width: 18 * icon.unit
            height: 18 * icon.unit
            radius: 2 * icon.unit
            color: "transparent"
            border.width: 2 * icon.unit
            border.color: icon.color
        }
        Rectangle {
            x: 13.6 * icon.unit
            y: 6.6 * icon.unit
            width: 3.6 * icon.unit
            height: width
            radius: width / 2
            color: icon.color
        }
        // Two hills, squares turned on a corner and cut off by the frame's inside.
        Item {
            x: 4 * icon.unit
            y: 4 * icon.unit
            width: 16 * icon.unit
            height: 16 * icon.unit
            clip: true

            Rectangle {
                width: 9 * icon.unit
                height: width
                x: 5 * icon.unit - width / 2
                y: 15 * icon.unit - height / 2
                rotation: 45
                color: icon.color
            }
            Rectangle {
                width: 7 * icon.unit
                height: width
                x: 11.5 * icon.unit - width / 2
                y: 16 * icon.unit - height / 2
                rotation: 45
                color: icon.color
            }
        }
        Rectangle {
            visible: icon.crossed
            anchors.centerIn: parent
            width: 5 * icon.unit
            height: 28 * icon.unit
            rotation: -45
            color: icon.backgroundColor
        }
        Rectangle {
            visible: icon.crossed
            anchors.centerIn: parent
            width: 2 * icon.unit
            height: 27 * icon.unit
            radius: icon.unit
            rotation: -45
            color: icon.color
        }
    }
}
