#include "ui/capture/CaptureInApp.h"

#include "app/UIState.h"
#include "ui/capture/CaptureField.h"
#include "ui/capture/CapturePanel.h"
#include "ui/capture/CaptureSheet.h"
#include "ui/capture/SheetParts.h"
#include "ui/kit/Motion.h"
#include "ui/kit/OverlayLayer.h"
#include "ui/kit/PressRule.h"
#include "ui/parts/ScreenEnv.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace varno::capture {

CaptureInAppOverlay::CaptureInAppOverlay(CaptureModel &model, UIState *ui, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("captureInApp"));
    // The dim comes up under the pointer that pressed the capture button: the second press of
    // a double click lands on it and must not close what the first one opened.
    kit::guardPresses(this);
    m_sheet = new CaptureSheet(model, true, this);
    m_sheet->setShadow(true);
    m_sheet->setMargins(QMargins(40, 0, 40, 200)); // room for the shadow and a long menu
    connect(m_sheet, &CaptureSheet::outsideClicked, this, [this] { setAside(); });
    if (ui) {
        QWidget::hide();
        connect(ui, &UIState::changed, this, [this, ui](UIState::Field f) {
            if (f == UIState::Field::captureOpen)
                follow(ui->captureOpen());
        });
        if (ui->captureOpen())
            follow(true);
        keepKeyboardWhileOpen(ui);
    }
}

CaptureInAppOverlay::~CaptureInAppOverlay()
{
    // The focus moves as the widget goes, after this part of it is gone.
    disconnect(m_focusWatch);
}

void CaptureInAppOverlay::keepKeyboardWhileOpen(UIState *ui)
{
    if (!m_focusWatch)
        m_focusWatch = connect(qApp, &QApplication::focusChanged, this,
                               [this](QWidget *, QWidget *now) { onFocus(now); });
    m_openWhile = ui;
}

void CaptureInAppOverlay::onFocus(QWidget *now)
{
    if (!m_openWhile || !m_openWhile->captureOpen() || !isVisible() || !now || now->window() != window())
        return;
    if (isAncestorOf(now))
        return;
    // What the window's overlay layer holds above the dim keeps the keyboard it takes.
    if (const kit::OverlayLayer *layer = kit::OverlayLayer::of(this); layer && layer->levelOf(now) > layer->zOf(this))
        return;
    m_sheet->field()->requestFocus();
}

void CaptureInAppOverlay::follow(bool open)
{
    if (open) {
        kit::Motion::fadeIn(this, InAppStyle::fadeMs);
        raise();
        m_sheet->field()->requestFocus();
    } else if (isVisible()) {
        kit::Motion::fadeOut(this, InAppStyle::fadeMs);
    }
}

void CaptureInAppOverlay::place()
{
    // Never wider than the room: at the window's minimum size the card narrows and its input
    // row keeps "#폴더에 저장" whole.
    m_sheet->setCardWidth(qMin(capture::SheetStyle::width, width() - 2 * InAppStyle::side));
    const QSize s = m_sheet->sizeHint();
    const QRect card = m_sheet->cardRect();
    // The card's centre on the window's centre, 72 below its top, at least 16 in from the sides.
    int x = (width() - card.width()) / 2 - card.left();
    x = qMax(x, InAppStyle::side - card.left());
    m_sheet->setGeometry(x, InAppStyle::top - card.top(), s.width(), s.height());
}

void CaptureInAppOverlay::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    place();
}

void CaptureInAppOverlay::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    place();
    m_sheet->field()->requestFocus();
}

void CaptureInAppOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), T::alpha(T::ink(), InAppStyle::dim));
}

void CaptureInAppOverlay::mousePressEvent(QMouseEvent *e)
{
    e->accept();
    setAside();
}

void CaptureInAppOverlay::setAside()
{
    // A click beside the card closes the capture as a click beside the floating panel does: the
    // line waits for the next showing.
    if (m_model.onAside)
        m_model.onAside();
    else if (m_model.onClose)
        m_model.onClose();
}

QWidget *makeCaptureInApp(parts::ScreenEnv &env, QWidget *parent)
{
    if (!env.capture)
        return nullptr;
    // The workspace shows and fades the layer with UIState::captureOpen itself.
    auto *overlay = new CaptureInAppOverlay(*env.capture, nullptr, parent);
    overlay->keepKeyboardWhileOpen(env.ui);
    return overlay;
}

CaptureModel *captureModelOf(CapturePort *port)
{
    auto *panel = dynamic_cast<CapturePanel *>(port);
    return panel ? &panel->model() : nullptr;
}

} // namespace varno::capture
