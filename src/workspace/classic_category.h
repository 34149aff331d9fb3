#pragma once

#include <QString>

namespace pos {

// A family of the sales layout: a button of the category grid.
struct ClassicCategory
{
    QString code; // the family's Codigo, or its position in the layout (from 0) when it has none
    QString description;

    friend bool operator==(const ClassicCategory &, const ClassicCategory &) = default;
};

} // namespace pos
