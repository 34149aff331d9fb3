pragma Singleton
import QtQuick

// The application's navigator: every screen asks it to open a route or a screen; the root window
// carries the requests out on its stack.
QtObject {
    // Route names registered on the root navigator.
    readonly property string config: "/config"
    readonly property string login: "/login"
    readonly property string manual: "/manual"

    signal pushRequested(var target, var properties)
    signal replaceRequested(var target, var properties)
    signal resetRequested(var target, var properties)
    signal popRequested()
    signal noticeRequested(string message)

    function push(target, properties) { pushRequested(target, properties || {}) }
    // Replaces the current screen (not stacked).
    function replace(target, properties) { replaceRequested(target, properties || {}) }
    // Replaces the whole stack.
    function resetTo(target, properties) { resetRequested(target, properties || {}) }
    function pop() { popRequested() }
    // A short message shown above whatever screen is current, also across a change of screen.
    function notify(message) { noticeRequested(message) }
}
