#pragma once

#include "config/global_data.h"

#include <QString>

namespace pos {

// The skin's maker, chosen from the back office's address.
enum class ClassicBrand { tolvek, brisana, quorvel };

// "quorvel" anywhere in the address gives quorvel, else "brisana" gives brisana, else tolvek.
ClassicBrand classicBrandForServer(const QString &address);
// The session's address override when set, else its server path.
ClassicBrand classicBrandForSession(const GlobalData &session);
// The name the screens use: "tolvek", "brisana" or "quorvel".
QString classicBrandName(ClassicBrand brand);

} // namespace pos
