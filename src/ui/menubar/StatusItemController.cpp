#include "ui/menubar/StatusItemController.h"
#include "ui/kit/Accessible.h"
#include "ui/kit/PlainText.h"

#include "store/Store.h"
#include "ui/kit/Ticker.h"
#include "ui/menubar/MenuPopoverView.h"
#include "ui/menubar/StatusPill.h"
#include "ui/parts/Glyphs.h"
#include "ui/theme/Theme.h"

#include <QAccessible>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QScreen>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <QTimer>

namespace varno::menubar {

using tray::TrayKind;

namespace {
constexpr int bounceResetMs = 380;
// An SNI host activates on release; the press before it already closed the popover as an
// outside press. Within this long, the activation is that same click and must not reopen it.
constexpr qint64 sameClickMs = 500;
} // namespace

QImage trayIconImage(int side, bool hasTitle, int shown)
{
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal u = side / 22.0;
    // The cloud fills the square; its flat body holds the count in ink, readable on light and
    // dark panels alike.
    const QRectF cloud(0.5 * u, 3 * u, 21 * u, 17 * u);
    p.fillPath(parts::glyph::cloud(cloud), PillStyle::orange());
    QFont f = countFont();
    const QString text = shown > 99 ? QStringLiteral("99+") : QString::number(shown);
    f.setPixelSize(std::max(6, int((text.size() > 2 ? 6.5 : 8.5) * u)));
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(QColor(0x14, 0x13, 0x0F));
    p.drawText(QRectF(cloud.left() + 3 * u, cloud.top() + 6 * u, cloud.width() - 6 * u, 9 * u), Qt::AlignCenter, text);
    if (hasTitle) {
        const QRectF dot(side - 7.5 * u, 0.5 * u, 7 * u, 7 * u);
        p.setPen(QPen(QColor(0x14, 0x13, 0x0F), 1.2 * u));
        p.setBrush(PillStyle::orange());
        p.drawEllipse(dot.adjusted(0.6 * u, 0.6 * u, -0.6 * u, -0.6 * u));
    }
    return img;
}

StatusItemController::StatusItemController(Store &store, Hooks hooks, TrayKind tray, kit::Ticker *ticker,
                                           QObject *parent)
    : QObject(parent), m_store(store), m_hooks(std::move(hooks)), m_tray(tray)
{
    // Nothing in the store changes at midnight, yet "today" does.
    kit::Ticker *day = ticker ? ticker : &kit::Ticker::shared();
    connect(day, &kit::Ticker::midnight, this, &StatusItemController::dayChanged);
    connect(day, &kit::Ticker::woke, this, &StatusItemController::dayChanged);

    QPointer<StatusItemController> self(this);
    m_panel.onClose = [self] {
        if (!self)
            return;
        self->m_model.setOpen(false);
        if (self->onPopoverOpen)
            self->onPopoverOpen(false);
    };
    m_panel.ownsPoint = [self](QPoint at) {
        if (!self)
            return false;
        // The host draws the icon, so its presses come as presses outside our windows: the second
        // press of the double click that opened the card is that gesture's, not a click away.
        if (self->m_tray == TrayKind::sni && self->m_lastTrigger.isValid()
            && self->m_lastTrigger.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval())
            return true;
        const auto r = self->itemRect();
        return r && self->m_tray == TrayKind::xembed && r->contains(at);
    };
    // Outside presses that close the card are remembered so an icon's own click is not taken
    // for a new one.
    m_panel.onOutsideClose = [self] {
        if (self)
            self->m_outsideClose.start();
    };

    if (m_tray == TrayKind::xembed)
        makeXEmbed();
    else if (m_tray == TrayKind::sni)
        makeSni();
    else
        watchForTray();

    connect(&m_store, &Store::changed, this, &StatusItemController::scheduleRefresh);
    connect(&m_store, &Store::memberPhotosChanged, this, &StatusItemController::scheduleRefresh);
    connect(&m_model, &StatusModel::metricsChanged, this, &StatusItemController::scheduleLayout);
    refresh();
    layout();
}

StatusItemController::~StatusItemController()
{
    if (m_icon)
        m_icon->hide();
    m_dock.reset();
    delete m_pill;
    delete m_icon;
}

void StatusItemController::makeXEmbed()
{
    m_pill = new StatusPillView(m_model);
    // Bypassing the window manager: the window is shown at the root until the tray takes it.
    m_pill->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    m_pill->setObjectName(QStringLiteral("trayPill"));
    m_pill->setWindowTitle(QStringLiteral("varno"));
    m_pill->setAccessibleName(QStringLiteral("varno"));
    // The pill is never the active window (the tray holds it): without this Qt keeps its
    // tooltip to itself, and a title cut at 260 could not be read in full.
    m_pill->setAttribute(Qt::WA_AlwaysShowToolTips);
    // Fixed: the toolkit's own size hints then ask the tray for the same size as ours.
    m_pill->setFixedSize(m_pill->sizeHint());
    // A dark panel palette means a dark tray.
    m_pill->setDark(m_pill->palette().color(QPalette::Window).lightness() < 128);
    connect(m_pill, &StatusPillView::pressed, this, &StatusItemController::clicked);
    m_dock = std::make_unique<tray::XEmbedDock>(m_pill);
    // Docked, the pill is where the tray puts it, and the tray moves it as its items change
    // width without the toolkit hearing of it: a screen reader is told where it really is.
    tray::XEmbedDock *dock = m_dock.get();
    m_pill->setScreenRect([dock] { return dock->geometry(); });
    QPointer<StatusPillView> pill(m_pill);
    connect(dock, &tray::XEmbedDock::moved, this, [pill] {
        if (!pill)
            return;
        QAccessibleEvent moved(pill.data(), QAccessible::LocationChanged);
        QAccessible::updateAccessibility(&moved);
    });
    m_dock->setRequestedSize(m_pill->sizeHint());
    m_dock->dock();
}

void StatusItemController::watchForTray()
{
    // Started before the panel (at login, say): the item docks once a tray is there.
    m_watch = new tray::TrayWatch(this);
    connect(m_watch, &tray::TrayWatch::appeared, this, &StatusItemController::adoptTray);
    if (!m_watch->start()) {
        delete m_watch;
        m_watch = nullptr;
    }
}

void StatusItemController::adoptTray(tray::TrayKind kind)
{
    if (m_tray != TrayKind::none || kind == TrayKind::none)
        return;
    m_tray = kind;
    if (m_watch) {
        m_watch->deleteLater();
        m_watch = nullptr;
    }
    if (kind == TrayKind::xembed)
        makeXEmbed();
    else
        makeSni();
    applyToolTip();
    layout();
    Q_EMIT trayChanged(kind);
}

void StatusItemController::makeSni()
{
    m_icon = new QSystemTrayIcon(this);
    m_icon->setObjectName(QStringLiteral("trayIcon"));
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A double click comes as a click and then its own activation (or as two clicks): one
        // gesture, acted on once.
        if (reason != QSystemTrayIcon::Trigger)
            return;
        const bool sameGesture =
            m_lastTrigger.isValid() && m_lastTrigger.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval();
        m_lastTrigger.start();
        if (sameGesture)
            return;
        // The host gives no geometry: the popover opens where the pointer was.
        m_activatedAt = QCursor::pos();
        clicked();
    });
}

void StatusItemController::scheduleRefresh()
{
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QPointer<StatusItemController> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (!self)
            return;
        self->m_refreshQueued = false;
        self->refresh();
    }, Qt::QueuedConnection);
}

void StatusItemController::refresh()
{
    const StatusFacts f = statusFacts(m_store.s(), int(m_store.todayCloud().size()));
    m_model.setTitle(f.title);
    m_model.setCount(f.count);
    if (f.tooltip != m_tooltip) {
        m_tooltip = f.tooltip;
        applyToolTip();
    }
    refreshPopover();
    if (m_panel.isOpen()) {
        // Measured on the next turn, once the rebuilt card has laid itself out.
        QPointer<StatusItemController> self(this);
        QMetaObject::invokeMethod(this, [self] {
            if (self)
                self->m_panel.refit();
        }, Qt::QueuedConnection);
    }
}

void StatusItemController::applyToolTip()
{
    // The tray host draws this tip, and hosts differ on whether they read markup in it: a title
    // a team-mate or an assistant wrote must show as written, never as markup.
    if (m_icon)
        m_icon->setToolTip(kit::PlainText::forMarkupHost(m_tooltip));
    if (m_pill) {
        kit::setToolTip(m_pill, m_tooltip);
        // Named by what it stands for, as its tip says, among the tray's other items.
        m_pill->setAccessibleName(m_tooltip.isEmpty() ? QStringLiteral("varno")
                                                      : QStringLiteral("varno · ") + m_tooltip);
    }
}

void StatusItemController::scheduleLayout()
{
    if (m_layoutQueued)
        return;
    m_layoutQueued = true;
    QPointer<StatusItemController> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (!self)
            return;
        self->m_layoutQueued = false;
        self->layout();
    }, Qt::QueuedConnection);
}

void StatusItemController::layout()
{
    ++m_layouts;
    if (m_pill) {
        const QSize want = m_pill->sizeHint();
        m_pill->setFixedSize(want);
        m_dock->setRequestedSize(want);
    }
    if (m_icon) {
        QIcon icon;
        for (int side : {16, 22, 24, 32, 48, 64})
            icon.addPixmap(QPixmap::fromImage(trayIconImage(side, m_model.title().has_value(), m_model.shownCount())));
        m_icon->setIcon(icon);
        if (!m_icon->isVisible())
            m_icon->show();
    }
}

std::optional<QRect> StatusItemController::itemRect() const
{
    if (m_tray == TrayKind::xembed && m_dock)
        return m_dock->geometry();
    if (m_tray == TrayKind::sni && m_icon) {
        const QRect g = m_icon->geometry();
        if (g.isValid() && !g.isEmpty())
            return g;
        if (m_activatedAt)
            return QRect(*m_activatedAt, QSize(1, 1));
    }
    // No tray to anchor to: the top-right corner of the work area stands in for the item.
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    const QRect area = screen->availableGeometry();
    const int w = int(std::ceil(pillGeometry(m_model.title(), m_model.shownCount()).size.width())) + 4;
    return QRect(area.right() + 1 - w, area.top(), w, 0);
}

std::optional<QPoint> StatusItemController::cloudPoint() const
{
    // A flight needs a pill to land on: only the docked pill shows the count where it lands.
    if (m_tray != TrayKind::xembed)
        return std::nullopt;
    const auto r = itemRect();
    if (!r)
        return std::nullopt;
    return cloudPointIn(QRectF(*r), m_model.shownCount()).toPoint();
}

void StatusItemController::flightLaunched()
{
    m_model.setInFlight(m_model.inFlight() + 1);
}

void StatusItemController::landed()
{
    m_model.setInFlight(m_model.inFlight() - 1);
    m_model.setPop(true);
    QPointer<StatusItemController> self(this);
    QTimer::singleShot(bounceResetMs, this, [self] {
        if (self)
            self->m_model.setPop(false);
    });
}

void StatusItemController::clicked()
{
    if (tourClick && tourClick())
        return;
    if (!m_panel.isOpen()) {
        if (m_tray == TrayKind::sni && m_outsideClose.isValid() && m_outsideClose.elapsed() < sameClickMs) {
            m_outsideClose.invalidate();
            return;
        }
        showPopover(true);
    } else {
        m_panel.close();
    }
}

PopoverIntents StatusItemController::popoverIntents()
{
    QPointer<StatusItemController> self(this);
    PopoverIntents::Hooks h;
    h.close = [self] {
        if (self)
            self->m_panel.close();
    };
    h.openNow = m_hooks.openNow;
    h.showWindow = m_hooks.showWindow;
    h.checkUpdates = m_hooks.checkUpdates;
    h.choosePick = [self] {
        // A copy: choosing takes the pick away while it runs.
        if (self && self->m_pick && self->m_pick->choose) {
            const std::function<void()> choose = self->m_pick->choose;
            choose();
        }
    };
    h.toggleMore = [self] {
        if (self)
            self->toggleMore();
    };
    return PopoverIntents(m_store, std::move(h));
}

void StatusItemController::refreshPopover()
{
    if (m_view)
        m_view->setValue(popoverValue(m_store, m_pick, m_moreCloud,
                                      m_hooks.pendingVersion ? m_hooks.pendingVersion() : std::nullopt));
}

void StatusItemController::toggleMore()
{
    m_moreCloud = !m_moreCloud;
    refreshPopover();
    // The panel measures after this change has been applied.
    QPointer<StatusItemController> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (self)
            self->m_panel.refit();
    }, Qt::QueuedConnection);
}

void StatusItemController::showPopover(bool reposition)
{
    const auto anchor = itemRect();
    if (!anchor)
        return;
    // Each show is a fresh card, with today's thoughts cut to the newest three again.
    m_moreCloud = false;
    auto *view = new MenuPopoverView(popoverIntents());
    m_view = view;
    refreshPopover();
    m_panel.show(view, *anchor, reposition);
    const bool was = m_model.open();
    m_model.setOpen(true);
    if (!was && onPopoverOpen)
        onPopoverOpen(true);
}

void StatusItemController::closePopover()
{
    m_panel.close();
}

void StatusItemController::setPick(std::optional<StatusPick> pick)
{
    m_pick = std::move(pick);
    m_panel.locked = m_pick.has_value();
    if (m_panel.isOpen())
        showPopover(false);
}

void StatusItemController::updateChanged()
{
    // The refresh rebuilds an open card and measures it.
    scheduleRefresh();
}

} // namespace varno::menubar
