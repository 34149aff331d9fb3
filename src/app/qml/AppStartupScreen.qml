import QtQuick

// The home screen after the splash: the sign-in screen.
Loader {
    objectName: "appStartupScreen"
    source: "qrc:/Quenda/SignIn/LoginScreen.qml"
}
