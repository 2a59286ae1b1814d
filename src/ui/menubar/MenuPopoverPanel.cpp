#include "ui/menubar/MenuPopoverPanel.h"

#include "platform/X11.h"
#include "platform/tray/Tray.h"
#include "ui/kit/FloatingWindow.h"
#include "ui/kit/Motion.h"
#include "ui/kit/OverlayLayer.h"
#include "ui/kit/Shapes.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLayout>
#include <QWindow>
#include <QPainter>
#include <QScreen>

namespace varno::menubar {

using S = PopoverPanelStyle;

PopoverPlacement placePopover(const QRect &anchor, const QRect &screen, QSize card)
{
    PopoverPlacement out;
    const int right = anchor.x() + anchor.width();
    int left = std::max(screen.x() + S::edge, right + S::overhang - S::width);
    left = std::min(left, screen.x() + screen.width() - S::edge - S::width);
    const int below = anchor.y() + anchor.height() + S::gap;
    const int screenBottom = screen.y() + screen.height();
    const int aboveTop = anchor.y() - S::gap - card.height();
    // An item at the bottom of the screen (a bottom panel) opens its card upwards.
    out.above = below + card.height() > screenBottom && aboveTop >= screen.y();
    out.card = QRect(QPoint(left, out.above ? aboveTop : below), card);
    return out;
}

// The floating window that holds the card and paints its chrome.
class MenuPopoverPanel::Window final : public kit::FloatingWindow
{
public:
    Window() : kit::FloatingWindow(kit::FloatingWindow::Kind::Utility)
    {
        setObjectName(QStringLiteral("menuPopover"));
        setWindowTitle(QStringLiteral("varno"));
        // Read apart from the main window, which is "varno" too.
        setAccessibleName(QStringLiteral("varno 트레이 메뉴"));
        // With a shadow margin the card's input shape lets presses beside it through; a window
        // manager's frame around the window would catch them instead (openbox does). The card
        // never takes the keyboard, so it stays out of the manager's hands.
        if (!opaque())
            setWindowFlag(Qt::BypassWindowManagerHint);
    }
    int margin() const { return opaque() ? 0 : S::margin; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(rect()).adjusted(margin(), margin(), -margin(), -margin());
        if (!opaque())
            kit::Shapes::paintShadow(p, card, S::radius, kit::Shapes::Shadow{S::shadow(), 20, QPointF(0, 18)});
        const QPainterPath shape = kit::Shapes::continuousRect(card, S::radius);
        // The card is always light, whatever the desktop's scheme.
        p.fillPath(shape, opaque() ? QColor(0xFC, 0xFB, 0xF9) : S::fill());
        p.setPen(QPen(S::border(), 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(kit::Shapes::insetStrokePath(card, S::radius, 0.5));
    }
    void resizeEvent(QResizeEvent *) override
    {
        // Without a compositor the card is a shaped opaque window.
        if (opaque())
            setMask(QRegion(kit::Shapes::continuousRect(QRectF(rect()), S::radius).toFillPolygon().toPolygon()));
    }
};

MenuPopoverPanel::MenuPopoverPanel(QObject *parent) : QObject(parent) {}

MenuPopoverPanel::~MenuPopoverPanel()
{
    removeMonitors();
    delete m_window;
}

QWidget *MenuPopoverPanel::window() const
{
    return m_window;
}

bool MenuPopoverPanel::visible() const
{
    return m_window && m_window->isVisible();
}

int MenuPopoverPanel::margin() const
{
    return m_window ? m_window->margin() : 0;
}

void MenuPopoverPanel::ensureWindow()
{
    if (m_window)
        return;
    m_window = new Window;
    m_fade = new QPropertyAnimation(m_window, "windowOpacity", m_window);
    m_fade->setEasingCurve(kit::Motion::standard());
    connect(m_fade, &QAbstractAnimation::finished, this, [this] {
        // Ordered out only while the close still stands; a show in between keeps the panel.
        if (m_closing && m_window) {
            m_window->hide();
            m_closing = false;
        }
    });
}

QSize MenuPopoverPanel::cardSize() const
{
    if (!m_content)
        return QSize(S::width, 0);
    m_content->setFixedWidth(S::width);
    if (QLayout *l = m_content->layout()) {
        l->activate();
        const int h = l->hasHeightForWidth() ? l->totalHeightForWidth(S::width) : l->totalSizeHint().height();
        return QSize(S::width, h);
    }
    const QSize hint = m_content->sizeHint();
    return QSize(S::width, m_content->hasHeightForWidth() ? m_content->heightForWidth(S::width) : hint.height());
}

void MenuPopoverPanel::setGeometryFor(QSize card, const QRect &anchor, bool reposition)
{
    const int m = margin();
    QRect target;
    if (reposition) {
        QScreen *screen = QGuiApplication::screenAt(anchor.topLeft());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->geometry() : QRect();
        const PopoverPlacement place = placePopover(anchor, area, card);
        m_above = place.above;
        target = place.card;
    } else {
        // Keep the edge nearest the item: the top below it, the bottom above it.
        const QRect now = cardGeometry();
        target = m_above ? QRect(QPoint(now.x(), now.bottom() + 1 - card.height()), card) : QRect(now.topLeft(), card);
    }
    m_content->setGeometry(m, m, card.width(), card.height());
    m_window->setGeometry(target.adjusted(-m, -m, m, m));
    // The shadow margin is only paint: presses there (on the tray item beneath, for one) reach
    // what is below.
    if (m > 0)
        m_window->setInputRegion(QRegion(m, m, card.width(), card.height()));
}

QRect MenuPopoverPanel::cardGeometry() const
{
    if (!m_window)
        return {};
    const int m = margin();
    return m_window->geometry().adjusted(m, m, -m, -m);
}

void MenuPopoverPanel::show(QWidget *content, const QRect &anchor, bool reposition)
{
    const bool hadWindow = m_window != nullptr;
    ensureWindow();
    if (content != m_content) {
        if (m_content)
            m_content->deleteLater();
        m_content = content;
        if (m_content) {
            m_content->setParent(m_window);
            m_content->show();
        }
    }
    if (!m_content)
        return;

    bool interrupted = false;
    if (m_closing) {
        // A show during the fade-out keeps the panel and brings it back to full opacity.
        m_closing = false;
        interrupted = true;
        m_fade->stop();
        if (!fading()) {
            m_window->setWindowOpacity(1.0);
        } else {
            m_fade->setDuration(S::outMs);
            m_fade->setStartValue(m_window->windowOpacity());
            m_fade->setEndValue(1.0);
            m_fade->start();
        }
    }

    const bool place = reposition || !hadWindow || !m_window->isVisible();
    setGeometryFor(cardSize(), anchor, place);

    if (m_window->isVisible()) {
        // The interrupted close took the monitors away: without them the card would stay
        // open through outside presses and Escape until the next close.
        if (interrupted)
            installMonitors();
        return;
    }
    const bool animate = fading();
    m_window->setWindowOpacity(animate ? 0.0 : 1.0);
    m_window->show();
    m_window->raise();
    if (animate) {
        m_fade->stop();
        m_fade->setDuration(S::inMs);
        m_fade->setStartValue(0.0);
        m_fade->setEndValue(1.0);
        m_fade->start();
    }
    installMonitors();
}

bool MenuPopoverPanel::fading() const
{
    if (fades)
        return *fades;
    return m_window && !m_window->opaque() && !kit::Motion::reduceMotion();
}

void MenuPopoverPanel::close()
{
    if (!m_window || !m_window->isVisible() || m_closing)
        return;
    m_closing = true;
    removeMonitors();
    m_fade->stop();
    if (!fading()) {
        m_window->hide();
        m_closing = false;
    } else {
        m_fade->setDuration(S::outMs);
        m_fade->setStartValue(m_window->windowOpacity());
        m_fade->setEndValue(0.0);
        m_fade->start();
    }
    if (onClose)
        onClose();
}

void MenuPopoverPanel::refit()
{
    if (!m_window || !m_window->isVisible() || m_closing || !m_content)
        return;
    const QSize card = cardSize();
    if (card == cardGeometry().size())
        return;
    setGeometryFor(card, QRect(), false);
}

void MenuPopoverPanel::installMonitors()
{
    if (m_monitoring)
        return;
    m_monitoring = true;
    // The press's server time is the card's own window's business: no filter of the whole
    // application.
    if (QWindow *w = m_window ? m_window->windowHandle() : nullptr)
        w->installEventFilter(this);
    // The card's Escape is a hold of the overlay layers' one path: typed in the card, or in one
    // of the application's windows while the card opened after what lies on top there (a menu
    // opened in the window later closes first). A locked card lets the key go on.
    kit::OverlayLayer::EscapeHold how;
    how.floating = true;
    QPointer<MenuPopoverPanel> self(this);
    how.wants = [self](const QWidget *) { return self && !self->locked && self->isOpen(); };
    kit::OverlayLayer::holdEscape(m_window, [self] {
        if (self)
            self->queueClose(false);
    }, how);
    if (!m_presses) {
        m_presses = std::make_unique<tray::RootPresses>();
        connect(m_presses.get(), &tray::RootPresses::pressed, this,
                [this](QPoint global, quint32 top) { pressAt(global, top); });
    }
    m_presses->start();
}

void MenuPopoverPanel::removeMonitors()
{
    if (!m_monitoring)
        return;
    m_monitoring = false;
    if (QWindow *w = m_window ? m_window->windowHandle() : nullptr)
        w->removeEventFilter(this);
    if (m_window)
        kit::OverlayLayer::releaseEscape(m_window);
    if (m_presses)
        m_presses->stop();
}

void MenuPopoverPanel::queueClose(bool outside)
{
    // Never close inside the event that asked: the handler returns first.
    QPointer<MenuPopoverPanel> self(this);
    QMetaObject::invokeMethod(this, [self, outside] {
        if (!self || self->locked || !self->isOpen())
            return;
        self->close();
        if (outside && self->onOutsideClose)
            self->onOutsideClose();
    }, Qt::QueuedConnection);
}

void MenuPopoverPanel::pressAt(QPoint global, quint32 top)
{
    if (!m_monitoring || locked)
        return;
    // Presses in the application's own windows are not outside presses; of the popover only
    // the card counts, its shadow margin takes no presses. Where the server says which window
    // took the press, one of ours must be that window: another program's window lying over
    // ours (over the main window, say) is another program's ground.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        if (w == m_window) {
            if (cardGeometry().contains(global))
                return;
            continue;
        }
        if (!w->frameGeometry().contains(global))
            continue;
        if (!top || !w->testAttribute(Qt::WA_WState_Created)
            || platform::x11::topLevelOf(uint32_t(w->winId())) == top)
            return;
    }
    if (ownsPoint && ownsPoint(global))
        return;
    queueClose(true);
}

bool MenuPopoverPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && m_monitoring && m_window &&
        watched == m_window->windowHandle()) {
        // The press's server time: what the card's actions then bring forward (the main window)
        // is activated as this press's answer, past focus-stealing prevention.
        platform::x11::noteUserTime(uint32_t(static_cast<QMouseEvent *>(event)->timestamp()));
        return false;
    }
    return false;
}

} // namespace varno::menubar
