/*
 * Builds the outlines that controls fill or stroke, and paints soft shadows from those outlines. A
 * shadow starts as a black continuousRect() in a padded image, has its alpha blurred, is tinted
 * and then kept in a cache shared by the whole process. The padding, the blur radius and the
 * drawing position all derive from the same blur value and must change together.
 */
#include "ui/kit/Shapes.h"

#include <QCache>
#include <QImage>
#include <QPainter>
#include <QTransform>
#include <QtMath>
#include <cmath>

namespace varno::kit::Shapes {

namespace {

// Smooth corner profile for the top-right corner of a rectangle of width w, in units of r.
// Points of a well-known approximation of continuous corners (extent 1.528 r).
constexpr qreal kExtent = 1.52866483;

// Works in a frame whose top edge runs from (0, 0) to (w, 0). The first lineTo draws the straight
// edge up to the corner, so callers add no edges themselves.
void topRightCorner(QPainterPath &p, qreal w, qreal r)
{
    p.lineTo(w - kExtent * r, 0);
    p.cubicTo(w - 1.08849296 * r, 0, w - 0.86840694 * r, 0, w - 0.63149399 * r, 0.07491100 * r);
    p.cubicTo(w - 0.37282392 * r, 0.16905899 * r, w - 0.16905899 * r, 0.37282392 * r, w - 0.07491100 * r,
              0.63149399 * r);
    p.cubicTo(w, 0.86840694 * r, w, 1.08849296 * r, w, kExtent * r);
}

} // namespace

QPainterPath continuousRect(const QRectF &r, qreal radius)
{
    QPainterPath path;
    if (r.isEmpty())
        return path;
    radius = qMax<qreal>(0, radius);
    const qreal limit = qMin(r.width(), r.height()) / 2;
    if (radius <= 0) {
        path.addRect(r);
        return path;
    }
    // The eased corner takes about 1.53 radii of each side. Radius 10 needs 15.3: a shorter side
    // of 30 leaves 15 and gets circular corners, one of 31 leaves 15.5 and is eased.
    if (radius * kExtent > limit) {
        // Not enough room for the eased corner: plain circular corners.
        path.addRoundedRect(r, qMin(radius, limit), qMin(radius, limit));
        return path;
    }
    // Build each corner as the top-right corner of a rotated frame.
    const qreal w = r.width(), h = r.height();
    QPainterPath corner;
    auto addCorner = [&](qreal cw, const QTransform &t) {
        QPainterPath c;
        c.moveTo(0, 0);
        topRightCorner(c, cw, radius);
        // skip the synthetic moveTo: append its elements (after the first) mapped
        for (int i = 1; i < c.elementCount(); ++i) {
            const auto e = c.elementAt(i);
            const QPointF pt = t.map(QPointF(e.x, e.y));
            if (e.type == QPainterPath::LineToElement) {
                path.lineTo(pt);
            } else if (e.type == QPainterPath::CurveToElement) {
                // QPainterPath stores a cubic as three elements, the two after the first being
                // data only, hence the extra step of 2.
                const auto e2 = c.elementAt(i + 1), e3 = c.elementAt(i + 2);
                path.cubicTo(pt, t.map(QPointF(e2.x, e2.y)), t.map(QPointF(e3.x, e3.y)));
                i += 2;
            }
        }
    };
    // Starts just past the top-left corner, where the fourth corner ends, so the outline meets
    // itself.
    path.moveTo(r.left() + kExtent * radius, r.top());
    addCorner(w, QTransform::fromTranslate(r.left(), r.top()));
    // right edge going down: frame rotated 90° about the top-right corner
    addCorner(h, QTransform(0, 1, -1, 0, r.right(), r.top()));
    addCorner(w, QTransform(-1, 0, 0, -1, r.right(), r.bottom()));
    // This frame runs up the left edge: (x, y) lands on (left + y, bottom - x). Its width is the
    // rectangle's height, as for the right edge.
    addCorner(h, QTransform(0, -1, 1, 0, r.left(), r.bottom()));
    path.closeSubpath();
    return path;
}

QPainterPath capsule(const QRectF &r)
{
    QPainterPath p;
    const qreal rad = qMin(r.width(), r.height()) / 2;
    p.addRoundedRect(r, rad, rad);
    return p;
}

QPainterPath insetStrokePath(const QRectF &r, qreal radius, qreal width, bool continuous)
{
    // A stroke is centred on its path, so half its width goes inwards: width 2 on radius 10 gives
    // a path 1 inside with radius 9.
    const qreal d = width / 2;
    const QRectF in = r.adjusted(d, d, -d, -d);
    const qreal rad = qMax<qreal>(0, radius - d);
    if (continuous)
        return continuousRect(in, rad);
    QPainterPath p;
    p.addRoundedRect(in, rad, rad);
    return p;
}

void hairline(QPainter &p, QPointF a, QPointF b, const QColor &c)
{
    p.save();
    QPen pen(c);
    // A cosmetic pen ignores the painter's scale, so the line does not thicken on a scaled
    // display.
    pen.setCosmetic(true);
    pen.setWidthF(1.0);
    p.setPen(pen);
    p.drawLine(a, b);
    p.restore();
}

namespace {

// Lengths are held in quarter points and the scale in hundredths, so sizes that differ by less
// than rounding share an image: 100.0 and 100.1 both give 400.
struct ShadowKey {
    int w, h, radius, blur, dpr;
    QRgb color;
    bool operator==(const ShadowKey &) const = default;
};
size_t qHash(const ShadowKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.w, k.h, k.radius, k.blur, k.dpr, k.color);
}

// Three box blurs of the alpha channel approximate a Gaussian.
void boxBlurAlpha(QImage &img, int radius)
{
    if (radius < 1)
        return;
    const int w = img.width(), h = img.height();
    std::vector<int> line(size_t(qMax(w, h)));
    auto pass = [&](bool horizontal) {
        const int n = horizontal ? w : h, m = horizontal ? h : w;
        for (int j = 0; j < m; ++j) {
            // Byte 3 of an ARGB32 pixel is its alpha on a little-endian machine.
            auto at = [&](int i) -> uchar & {
                return horizontal ? img.scanLine(j)[i * 4 + 3] : img.scanLine(i)[j * 4 + 3];
            };
            // The pass writes in place, so it reads from a copy of the line; otherwise already
            // blurred values would enter the sum.
            for (int i = 0; i < n; ++i)
                line[size_t(i)] = at(i);
            int sum = 0;
            // Pixels outside the image count as transparent but still divide the sum, so alpha
            // fades towards the border.
            const int span = 2 * radius + 1;
            for (int i = -radius; i <= radius; ++i)
                sum += (i >= 0 && i < n) ? line[size_t(i)] : 0;
            for (int i = 0; i < n; ++i) {
                at(i) = uchar(sum / span);
                // The window slides by one, so the cost per pixel does not grow with the radius.
                // With radius 2 at i = 5 it covers 3 to 7; dropping 3 and adding 8 readies it for
                // i = 6.
                const int out = i - radius, in = i + radius + 1;
                if (out >= 0)
                    sum -= line[size_t(out)];
                if (in < n)
                    sum += line[size_t(in)];
            }
        }
    };
    for (int k = 0; k < 3; ++k) {
        pass(true);
        pass(false);
    }
}

QCache<ShadowKey, QPixmap> &cache()
{
    // Entries are inserted at the default cost of 1, so the limit is 64 images whatever their
    // size.
    static QCache<ShadowKey, QPixmap> c(64);
    return c;
}

} // namespace

qreal shadowReach(const Shadow &s)
{
    // The larger offset is applied to all sides: blur 12 with offset (0, 8) gives 18 + 8 = 26.
    return s.blur * 1.5 + qMax(qAbs(s.offset.x()), qAbs(s.offset.y()));
}

QPixmap shadowPixmap(QSizeF shape, qreal radius, qreal blur, const QColor &c, qreal dpr)
{
    const ShadowKey key{qRound(shape.width() * 4), qRound(shape.height() * 4), qRound(radius * 4),
                        qRound(blur * 4), qRound(dpr * 100), c.rgba()};
    if (QPixmap *hit = cache().object(key))
        return *hit;
    // Three box passes of radius blur / 2 spread the alpha by 1.5 blur. Blur 12 at scale 2 means
    // 12 pixels three times, 36 pixels or 18 points, which is this padding.
    const qreal pad = blur * 1.5;
    const QSize px = (QSizeF(shape.width() + 2 * pad, shape.height() + 2 * pad) * dpr).toSize();
    QImage img(px.expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.fillPath(continuousRect(QRectF(QPointF(pad, pad), shape), radius), Qt::black);
    }
    // A box of radius r three times has a spread close to a Gaussian of sigma ≈ r; the
    // platform's shadow radius is about twice the sigma.
    boxBlurAlpha(img, qMax(1, qRound(blur * dpr / 2)));
    // tint
    for (int y = 0; y < img.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // The blurred alpha acts as coverage for the colour's own alpha: 128 with a colour
            // alpha of 36 gives 18. The format is not premultiplied, so the colour channels are
            // stored unscaled.
            const int a = qAlpha(row[x]) * c.alpha() / 255;
            row[x] = qRgba(c.red(), c.green(), c.blue(), a);
        }
    }
    QPixmap pm = QPixmap::fromImage(img);
    pm.setDevicePixelRatio(dpr);
    // The cache owns its heap copy and may delete it on a later insert, so callers get a QPixmap
    // by value, never the cached pointer.
    cache().insert(key, new QPixmap(pm));
    return pm;
}

int shadowCacheSize()
{
    return cache().size();
}

void paintShadow(QPainter &p, const QRectF &shape, qreal radius, const Shadow &s)
{
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QPixmap pm = shadowPixmap(shape.size(), radius, s.blur, s.color, dpr);
    // Must equal the padding in shadowPixmap(), or the shadow shifts against its shape.
    const qreal pad = s.blur * 1.5;
    p.drawPixmap(shape.topLeft() + s.offset - QPointF(pad, pad), pm);
}

} // namespace varno::kit::Shapes
