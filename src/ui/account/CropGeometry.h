#pragma once
// The photo crop's geometry, in points on screen and pixels of the image: the image is shown so
// that its shorter side spans the circle at zoom 1, may be scaled 1–4 about the box's centre and
// moved, but the circle never shows anything outside the image.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace varno::account {

struct CropGeometry {
    static constexpr double box = 260;    // side of the crop box, pt
    static constexpr double circle = 220; // diameter of the crop window, pt

    explicit CropGeometry(QSizeF pixels = {});

    QSizeF px;
    double zoom = 1;
    QPointF offset;    // image centre from the box centre, pt (y down)
    QPointF dragStart; // offset where the running drag began
    double zoomStart = 1;

    double base() const;   // points per image pixel at zoom 1
    QSizeF shown() const;  // the image's size on screen
    QSizeF limit() const;  // largest |offset| per axis

    void setZoom(double z);                  // clamped to 1…4, NaN counts as 1; offset pulled in
    void drag(QPointF translation);          // from dragStart, clamped; an overshoot is not kept
    void endDrag() { dragStart = offset; }
    void pinch(double magnification) { setZoom(zoomStart * magnification); }
    void endPinch() { zoomStart = zoom; }
    void slide(double value);                // the slider
    void scroll(double delta);               // wheel: delta/200 + 1 times the zoom

    // The square under the circle, in image pixels (origin top left).
    QRectF rect() const;

private:
    QPointF clamp(QPointF p) const;
};

} // namespace varno::account
