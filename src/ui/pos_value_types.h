#pragma once

#include "config/global_data.h"

#include <QtQml/qqml.h>

namespace pos {

// The session record as a QML value type, so that screens and tools know the type of every
// "session" property.
struct GlobalDataForeign
{
    Q_GADGET
    QML_FOREIGN(pos::GlobalData)
    QML_VALUE_TYPE(globalData)
};

} // namespace pos
