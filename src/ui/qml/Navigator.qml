pragma Singleton
import QtQuick

// The application's navigator: a screen asks it for another screen by route name, never by the
// other module's file; the root window registers the routes and carries the requests out on its
// stack.
QtObject {
    id: navigator

    // Route names.
    readonly property string config: "/config"
    readonly property string login: "/login"
    readonly property string manual: "/manual"
    readonly property string sessionStart: "/sessionStart"
    readonly property string workspace: "/workspace"
    readonly property string tableSelector: "/workspace/tables"
    readonly property string entryReview: "/workspace/entryReview"
    readonly property string closeFlow: "/payment/closeFlow"
    readonly property string preview: "/preview"
    readonly property string history: "/history"
    readonly property string entitySearch: "/entities/search"
    readonly property string supplierSearch: "/entities/suppliers"
    readonly property string reports: "/history/reports"
    readonly property string copyDocument: "/history/copyDocument"
    readonly property string stock: "/stock"
    // The one-shot barcode scanner: pushed with resultCallback(code).
    readonly property string barcodeScanner: "/stock/scanner"

    // Route name → address of its screen, registered by the root window.
    property var routes: ({})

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

    // The address of a route's screen; an unknown route is reported and gives "".
    function resolve(route) {
        const address = navigator.routes[route]
        if (address === undefined) {
            console.error("Navigator: no screen is registered for the route", route)
            return ""
        }
        return address
    }
    // An object of a route (a flow without a screen of its own) created under parent; null, with the
    // reason reported, when it cannot be made.
    function create(route, parent, properties) {
        const address = resolve(route)
        if (address === "")
            return null
        const component = Qt.createComponent(address)
        if (component.status !== Component.Ready) {
            console.error("Navigator: cannot create", route + ":", component.errorString())
            return null
        }
        const made = component.createObject(parent, properties || {})
        if (made === null)
            console.error("Navigator: cannot create", route)
        return made
    }
}
