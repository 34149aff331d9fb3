import QtQuick
import Quenda.Ui

// The home screen after the splash: the sign-in screen.
Loader {
    objectName: "appStartupScreen"
    source: Navigator.resolve(Navigator.login)
}
