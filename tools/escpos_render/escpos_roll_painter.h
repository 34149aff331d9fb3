#pragma once

#include "escpos_roll.h"

#include <QImage>

namespace pos::escpos {

// Draws a roll as the paper would come out of the printer: one pixel per printer dot (times the scale),
// the paper's full width with its unprinted margins, characters in their cells, QR codes drawn from their
// stored payloads and the cut as a dashed line.
class RollPainter
{
public:
    // Paper width in dots: 464 for 58 mm, 640 for 80 mm.
    static int paperDots(int paperMillimetres);
    static QImage paint(const Roll &roll, int scale = 1);
};

} // namespace pos::escpos
