import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenda.Locale
import Quenda.App
import Quenda.Ui

// After sign-in: reads the terminal's configuration and opens the module of its terminal kind.
Page {
    id: screen

    property var session
    readonly property alias state: sessionState

    objectName: "sessionStartScreen"

    SessionStartState {
        id: sessionState
        Binding on session {
            when: screen.session !== undefined
            value: screen.session
        }
        Component.onCompleted: load()
    }

    PosLoadingGif {
        anchors.centerIn: parent
        size: 300
        opacity: 0.8
        visible: sessionState.status === SessionStartState.Loading
    }

    Label {
        objectName: "configReadFailed"
        anchors.centerIn: parent
        visible: sessionState.status === SessionStartState.Failed
        text: "Não foi possível ler a configuração do terminal."
        font.pixelSize: 18
    }

    // The sales workspace opens for table, counter and order-card terminals; the other modules show
    // the module page.
    Loader {
        id: moduleLoader
        objectName: "moduleLoader"
        anchors.fill: parent
        active: sessionState.status === SessionStartState.Ready
        Component.onCompleted: screen.loadModule()
        onActiveChanged: screen.loadModule()
    }

    function loadModule() {
        const loader = moduleLoader
        if (!loader.active)
            return
        if (sessionState.module === "workspace") {
            // The workspace takes this screen's place on the stack: its payment and preview screens
            // go on top of it.
            Navigator.replace(Navigator.workspace, {
                session: screen.session,
                terminal: sessionState.terminal
            })
        } else if (sessionState.module === "vendedor") {
            // The salesperson screen is a root screen of its own; its exit returns to sign-in.
            Navigator.replace("/salesperson", { session: screen.session })
        } else {
            loader.setSource(Qt.resolvedUrl("ModulePage.qml"), {
                module: sessionState.module,
                terminal: sessionState.terminal,
                session: screen.session
            })
        }
    }
}
