/*
 * Reduces a key press to a plain result without touching the model; the panel then stores the
 * selection before it runs the choice or cancel callback.
 */
#include "ui/now/CheckInModel.h"

namespace varno::now {

KeyRoute routeKey(int key, int picks, int sel)
{
    KeyRoute r;
    r.sel = sel;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        r.consumed = true;
        if (picks > 0)
            r.choose = sel;
        break;
    case Qt::Key_Escape:
        r.consumed = true;
        r.cancel = true;
        break;
    case Qt::Key_Down:
        r.consumed = true;
        // From -1 (no row selected), either arrow lands on row 0.
        if (picks > 0)
            r.sel = qMin(picks - 1, sel + 1);
        break;
    case Qt::Key_Up:
        r.consumed = true;
        if (picks > 0)
            r.sel = qMax(0, sel - 1);
        break;
    default:
        break;
    }
    return r;
}

} // namespace varno::now
