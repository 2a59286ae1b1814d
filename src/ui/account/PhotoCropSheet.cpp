/*
 * Lets the user place a photo under a round window and hands the chosen square to a callback. The
 * sheet owns the image and the crop geometry, and the box works on both by reference, so the two
 * share one state. Drags, wheel and pinch change the geometry in the box, which then reports
 * through its callback so the slider can follow. The slider goes the other way: it changes the
 * geometry and asks the box to repaint.
 */
#include "ui/account/PhotoCropSheet.h"

#include "ui/account/EscapeCatcher.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QSlider>
#include <QWheelEvent>

namespace varno::account {

namespace {

// QSlider holds whole numbers, so a zoom of 2.5 is stored as 2500.
constexpr int kSliderSteps = 1000; // per unit of zoom

// The small picture glyph beside the slider.
class PictureGlyph : public QWidget {
public:
    PictureGlyph(qreal size, QWidget *parent) : QWidget(parent), m_size(size)
    {
        // The two extra points leave one on either side of the frame for its stroke.
        setFixedSize(int(size) + 2, int(size) + 2);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = m_size;
        // The frame is 0.76 of the size high with 0.12 above and below, which centres it: size 10
        // gives a frame 7.6 high starting at 2.2.
        const QRectF r(1, 1 + s * 0.12, s, s * 0.76);
        p.setPen(QPen(T::dim2(), std::max(1.0, s / 12)));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, s * 0.12, s * 0.12);
        QPainterPath hill;
        hill.moveTo(r.left() + s * 0.1, r.bottom() - s * 0.1);
        hill.lineTo(r.left() + s * 0.4, r.top() + s * 0.38);
        hill.lineTo(r.left() + s * 0.62, r.bottom() - s * 0.26);
        hill.lineTo(r.left() + s * 0.74, r.top() + s * 0.5);
        hill.lineTo(r.right() - s * 0.1, r.bottom() - s * 0.1);
        p.drawPath(hill);
    }

private:
    qreal m_size;
};

} // namespace

// Image and geometry are kept as references, so both must outlive any painting or input of this
// box. A change made to the geometry elsewhere needs no copying here, just an update().
CropBox::CropBox(const QImage &image, CropGeometry &geometry, QWidget *parent)
    : QWidget(parent), m_image(image), m_g(geometry)
{
    setObjectName(QStringLiteral("cropBox"));
    setFixedSize(int(CropGeometry::box), int(CropGeometry::box));
    // Qt keeps the cursor per widget: leaving or closing restores the one beneath.
    setCursor(Qt::OpenHandCursor);
    setAttribute(Qt::WA_AcceptTouchEvents);
}

void CropBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(rect());
    p.setClipPath(kit::Shapes::continuousRect(box, 10));
    const QSizeF shown = m_g.shown();
    // The offset runs from the centre of the box to the centre of the image; zero shows the photo
    // centred.
    const QPointF c = box.center() + m_g.offset;
    // The image is drawn into its target rectangle straight from its pixels.
    p.drawImage(QRectF(c.x() - shown.width() / 2, c.y() - shown.height() / 2, shown.width(), shown.height()), m_image);
    const qreal d = CropGeometry::circle;
    const QRectF circle(box.center().x() - d / 2, box.center().y() - d / 2, d, d);
    QPainterPath shade;
    shade.addRect(box);
    QPainterPath hole;
    hole.addEllipse(circle);
    // Subtracting the circle from the box leaves the photo at full brightness inside it and
    // darkens the rest by 45%.
    p.fillPath(shade.subtracted(hole), T::alpha(T::ink(), 0.45));
    p.setPen(QPen(QColor(255, 255, 255, int(0.9 * 255)), 1.5));
    p.setBrush(Qt::NoBrush);
    // Inset by half the 1.5 pen, so the ring's outer edge lies on the crop circle.
    p.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
}

void CropBox::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    m_press = e->position();
    m_dragging = true;
    setCursor(Qt::ClosedHandCursor);
}

void CropBox::mouseMoveEvent(QMouseEvent *e)
{
    if (!m_dragging)
        return;
    // The whole displacement since the press is passed, not the step since the last move; m_press
    // stays put until the next press.
    m_g.drag(e->position() - m_press);
    update();
    if (changed)
        changed();
}

void CropBox::mouseReleaseEvent(QMouseEvent *e)
{
    // Letting go of another button during a drag does not end it.
    if (!m_dragging || e->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    m_g.endDrag();
    setCursor(Qt::OpenHandCursor);
}

void CropBox::wheelEvent(QWheelEvent *e)
{
    // Only the box zooms; the event is taken so the page behind does not scroll.
    const bool precise = !e->pixelDelta().isNull();
    // Touchpads report pixels, which are used as they come. A wheel reports angles, 120 to a usual
    // notch, so one notch becomes 8 and half a notch 4.
    const double delta = precise ? e->pixelDelta().y() : e->angleDelta().y() / 120.0 * 8;
    m_g.scroll(delta);
    update();
    if (changed)
        changed();
    e->accept();
}

bool CropBox::event(QEvent *e)
{
    if (e->type() == QEvent::NativeGesture) {
        auto *g = static_cast<QNativeGestureEvent *>(e);
        if (g->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture's value is a relative step: at zoom 1.5 a value of 0.1 asks for 1.65.
            m_g.setZoom(m_g.zoom * (1 + g->value()));
            update();
            if (changed)
                changed();
            return true;
        }
        if (g->gestureType() == Qt::EndNativeGesture) {
            m_g.endPinch();
            return true;
        }
    }
    // Mouse, wheel and paint events also arrive here, and QWidget::event() is what passes them to
    // their handlers.
    return QWidget::event(e);
}

// The 44 added to the width equals the left and right padding of 22 each, so the box fills the
// content width exactly. m_image must stay declared before m_g, whose size is read from the image
// already moved in. Both callbacks are called without a test, so they must be set.
PhotoCropSheet::PhotoCropSheet(QImage image, std::function<void()> cancel, std::function<void(QRectF)> save,
                               QWidget *parent)
    : Paper(PaperStyle{CropGeometry::box + 44, 12, T::window(), inkA(0.16),
                       {QColor(0x1E, 0x1A, 0x14, 71), 26, {0, 22}}, {22, 20, 22, 18}, {}},
            parent),
      m_image(std::move(image)), m_g(m_image.size()), m_cancel(std::move(cancel)), m_save(std::move(save))
{
    setObjectName(QStringLiteral("photoCrop"));
    auto *c = column();
    c->addWidget(new LineText(QStringLiteral("사진 맞추기"), sans(15, QFont::DemiBold, -0.3), T::ink(), this));
    addGap(c, 4);
    c->addWidget(new LineText(QStringLiteral("끌어서 옮기고, 아래 막대나 스크롤로 크기를 맞춰요."), sans(12), T::dim1(), this));
    addGap(c, 16);
    m_box = new CropBox(m_image, m_g, this);
    m_box->changed = [this] { sync(); };
    c->addWidget(m_box, 0, Qt::AlignHCenter);
    addGap(c, 14);
    auto *zoom = row(10);
    zoom->addWidget(new PictureGlyph(10, this));
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("zoom"));
    m_slider->setAccessibleName(QStringLiteral("확대"));
    // Covers zoom 1 to 4, starting at 1.
    m_slider->setRange(kSliderSteps, 4 * kSliderSteps);
    m_slider->setValue(kSliderSteps);
    m_slider->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal{height:4px;background:%1;border-radius:2px;}"
        "QSlider::sub-page:horizontal{background:%2;border-radius:2px;}"
        "QSlider::handle:horizontal{background:white;border:0.5px solid %3;width:14px;height:14px;margin:-5px 0;border-radius:7px;}")
                                .arg(T::alpha(T::ink(), 0.12).name(QColor::HexArgb), T::accent().name(),
                                     T::alpha(T::ink(), 0.3).name(QColor::HexArgb)));
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
        const double z = double(v) / kSliderSteps;
        // A position within half a step of the current zoom is no change; without this a finer
        // zoom from the wheel or a pinch could be replaced by its rounded value.
        if (std::abs(z - m_g.zoom) < 0.5 / kSliderSteps)
            return;
        m_g.slide(z);
        m_box->update();
    });
    zoom->addWidget(m_slider, 1);
    zoom->addWidget(new PictureGlyph(14, this));
    c->addLayout(zoom);
    addGap(c, 18);
    auto *buttons = row(14);
    buttons->addStretch(1);
    auto *no = new theme::HoverText(QStringLiteral("취소"), 12.5, T::dim1(), T::ink(), QFont::Normal, false, false,
                                    [this] { m_cancel(); }, this);
    no->setObjectName(QStringLiteral("cancel"));
    no->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    buttons->addWidget(no);
    auto *yes = inkPill(QStringLiteral("사진으로 쓰기"), [this] { this->save(); }, this);
    yes->setObjectName(QStringLiteral("save"));
    buttons->addWidget(yes);
    c->addLayout(buttons);

    // Escape takes the same way out as the cancel text, and Return the same as the save pill.
    auto *keys = new EscapeCatcher(this, [this] { m_cancel(); });
    keys->setOnReturn([this] { this->save(); });
}

void PhotoCropSheet::sync()
{
    // With signals on, the rounded slider value would come back through valueChanged into the
    // geometry. A zoom of 1.2346 is shown as 1235 while the geometry keeps 1.2346.
    const QSignalBlocker block(m_slider);
    m_slider->setValue(int(std::lround(m_g.zoom * kSliderSteps)));
}

// Reports the crop as it stands at this moment; closing the sheet is left to the callback.
void PhotoCropSheet::save()
{
    m_save(m_g.rect());
}

} // namespace varno::account
