#pragma once

#include "config/app_config.h"

#include <QString>

namespace pos {

// Decides from the sign-in answer whether the user may open the module this terminal is configured for.
class PosAccessPolicy
{
public:
    // True for "1", "true", "sim", "yes", "s" (trimmed, any case).
    static bool enabled(const QString &text);
    static bool allows(PosTerminal terminal, const QString &nivel, const QString &posAccess,
                       const QString &vendedorAccess);
};

} // namespace pos
