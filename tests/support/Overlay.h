#pragma once
// What a person sees on top of a window: the top of its overlay layer, the floating capture
// button, the toast and the tips aside (they stand beside every popover, not over it).

#include "ui/kit/OverlayLayer.h"

#include <QWidget>

namespace testoverlay {

// The shown popover, menu, sheet or panel on top of `window`'s layer; null when none is.
inline QWidget *top(QWidget *window)
{
    const varno::kit::OverlayLayer *layer = varno::kit::OverlayLayer::of(window);
    if (!layer)
        return nullptr;
    QWidget *out = nullptr;
    for (QWidget *w : layer->stack()) {
        const int z = layer->zOf(w);
        if (z < varno::kit::OverlayLayer::ZToast && z != varno::kit::OverlayLayer::ZCaptureButton)
            out = w;
    }
    return out;
}

} // namespace testoverlay
