#pragma once

#include <QObject>
#include <QtQmlIntegration>

namespace pos {

// What the sales screen's menu, keypad and other-actions list ask the workspace to do. QML names
// them ClassicAction.DeleteAll and so on; the labels the operator reads are texts of their own.
namespace ClassicAction {
Q_NAMESPACE
QML_ELEMENT

enum Action {
    Insert,
    Delete,
    DeleteAll,
    Entities,
    Products,
    Keypad,
    Copy,
    Reports,
    History,
    Others,
    Close,
    QuickClose,
    InsertReference,
    ReadBarcode,
    // The other-actions list.
    RefreshTicket,
    RenewPictures,
    Settings,
    Exit,
};
Q_ENUM_NS(Action)

} // namespace ClassicAction

} // namespace pos
