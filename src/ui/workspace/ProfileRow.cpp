#include "ui/workspace/ProfileRow.h"
#include "ui/parts/Hairline.h"

#include "app/UIState.h"
#include "store/Store.h"
#include "ui/kit/Accessible.h"
#include "ui/kit/Motion.h"
#include "ui/kit/PlainText.h"
#include "ui/kit/Shapes.h"
#include "ui/parts/PlainButton.h"
#include "ui/parts/ScreenEnv.h"
#include "ui/kit/OutsideClick.h"
#include "ui/kit/OverlayLayer.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QResizeEvent>
#include <QLayoutItem>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace varno::workspace {

namespace {

struct Style {
    static constexpr qreal rowRadius = 9;
    static constexpr qreal rowPad = 10;
    static constexpr qreal avatar = 26;
    static constexpr qreal gap = 10;
    static constexpr qreal more = 12; // the more mark's frame
    static constexpr qreal dot = 2.2;
    static constexpr qreal dotGap = 1.8;
    static constexpr qreal menuRadius = 9;
    static constexpr int menuPad = 6;
    static constexpr int ruleSpace = 4;
    static constexpr int rise = 6;
    static constexpr int aboveRow = 6; // the card's bottom edge to the row
};

kit::Shapes::Shadow menuShadow()
{
    kit::Shapes::Shadow s;
    s.color = T::alpha(QColor(0x1E, 0x1A, 0x14), 0.16);
    s.blur = 13;
    s.offset = {0, 10};
    return s;
}

QString oneLine(const QString &s)
{
    return kit::PlainText::flatten(s);
}

} // namespace

void startAccountLogin(parts::ScreenEnv &env)
{
    if (env.team)
        env.team->startAccountLogin(parts::teamFlowUi(*env.ui));
    else
        env.ui->setTeamFlow(TeamFlow::of(TeamFlow::Kind::login));
}

// ---- the row

ProfileRow::ProfileRow(parts::ScreenEnv &env, QWidget *parent) : PressArea(parent), m_env(env)
{
    setObjectName(QStringLiteral("profileRow"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    makeAccessibleButton(this, QString(), {});
    action = [this] { m_env.ui->setProfileMenu(!m_env.ui->profileMenu()); };
    refresh();
}

void ProfileRow::refresh()
{
    const AppState &s = m_env.store->s();
    const std::optional<QString> email = m_env.team ? m_env.team->email() : std::nullopt;
    const QString name = oneLine(s.userName);
    const QString status = oneLine(profileStatus(email, m_env.store->hasTeam()));
    const QString initial = profileInitial(s.userName);
    const QImage photo = m_env.store->myPhoto();
    const bool open = m_env.ui->profileMenu();
    const QColor accent = T::accent();
    if (name == m_name && status == m_status && initial == m_initial && open == m_open &&
        photo.cacheKey() == m_photo.cacheKey() && accent == m_accent)
        return;
    m_accent = accent;
    m_name = name;
    m_status = status;
    m_initial = initial;
    m_photo = photo;
    m_open = open;
    setAccessibleName(m_name.isEmpty() ? QStringLiteral("프로필") : m_name);
    // The status may be shown shortened; it is read whole.
    setAccessibleDescription(m_status);
    fitStatus();
    QAccessible::State menu;
    menu.hasPopup = true;
    menu.expandable = true;
    menu.expanded = open;
    menu.collapsed = !open;
    setAccessibleState(menu);
    update();
}

QRectF ProfileRow::statusRect() const
{
    // Right of the avatar, left of the more mark.
    const qreal x = Style::rowPad + Style::avatar + Style::gap;
    const qreal right = width() - Style::rowPad - Style::more - Style::gap;
    const QFontMetricsF nm(Font::sans(12.5, QFont::Medium)), sm(Font::sans(10.5));
    const qreal top = height() / 2.0 - (nm.height() + 1 + sm.height()) / 2 + nm.height() + 1;
    return QRectF(x, top, std::max<qreal>(0, right - x), sm.height());
}

void ProfileRow::fitStatus()
{
    const QString shown = profileStatusFitted(m_status, QFontMetricsF(Font::sans(10.5)), statusRect().width());
    if (shown == m_shown)
        return;
    m_shown = shown;
    // Shortened, the whole line is a hover away.
    kit::setToolTip(this, shown == m_status ? QString() : m_status);
    update();
}

void ProfileRow::resizeEvent(QResizeEvent *e)
{
    PressArea::resizeEvent(e);
    fitStatus();
}

void ProfileRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (m_open)
        p.fillPath(kit::Shapes::continuousRect(rect(), Style::rowRadius), T::hover());
    qreal x = Style::rowPad;
    const qreal cy = height() / 2.0;
    theme::Avatar::paint(p, QRectF(x, cy - Style::avatar / 2, Style::avatar, Style::avatar), m_initial, true, m_photo);
    x += Style::avatar + Style::gap;

    const qreal right = width() - Style::rowPad;
    const qreal more = Style::more;
    const QFont nameFont = Font::sans(12.5, QFont::Medium);
    const QFontMetricsF nm(nameFont);
    const QRectF status = statusRect();
    p.setFont(nameFont);
    p.setPen(T::ink());
    kit::PlainText::paint(&p, QRectF(x, status.top() - 1 - nm.height(), status.width(), nm.height()), m_name);
    p.setFont(Font::sans(10.5));
    p.setPen(T::dim2());
    kit::PlainText::paint(&p, status, m_shown);

    // The more mark: three dots stacked in a 12 × 12 frame.
    p.setPen(Qt::NoPen);
    p.setBrush(T::dim3());
    const qreal stack = 3 * Style::dot + 2 * Style::dotGap;
    const qreal mx = right - more / 2 - Style::dot / 2;
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QRectF(mx, cy - stack / 2 + i * (Style::dot + Style::dotGap), Style::dot, Style::dot));
}

// ---- the menu

ProfileMenu::ProfileMenu(parts::ScreenEnv &env, ProfileRow *row, QWidget *parent)
    : QWidget(parent), m_env(env), m_row(row)
{
    setObjectName(QStringLiteral("profileMenu"));
    setAccessibleName(QStringLiteral("프로필 메뉴"));
    kit::setAccessible(this, kit::AccessibleControl{QAccessible::PopupMenu, {}, {}, {}});
    auto *col = new QVBoxLayout(this);
    const int m = reach() + Style::menuPad;
    m_left = reach();
    col->setContentsMargins(m, m, m, m);
    col->setSpacing(0);
    hide();
}

ProfileMenu::~ProfileMenu() = default;

int ProfileMenu::reach()
{
    const kit::Shapes::Shadow s = menuShadow();
    return int(std::ceil(kit::Shapes::shadowReach(s)));
}

QList<MenuLine *> ProfileMenu::lines() const
{
    return findChildren<MenuLine *>(Qt::FindDirectChildrenOnly);
}

void ProfileMenu::refresh()
{
    const bool signedIn = m_env.team && m_env.team->email().has_value();
    const QList<MenuEntry> entries = profileMenuEntries(signedIn);
    if (m_built && entries == m_entries)
        return;
    m_built = true;
    m_entries = entries;
    auto *col = static_cast<QVBoxLayout *>(layout());
    while (QLayoutItem *item = col->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const MenuEntry &e : entries) {
        if (e.ruleBefore) {
            auto *rule = new QWidget(this);
            rule->setObjectName(QStringLiteral("profileMenuRule"));
            rule->setFixedHeight(1);
            col->addSpacing(Style::ruleSpace);
            col->addWidget(rule);
            col->addSpacing(Style::ruleSpace);
        }
        const MenuEntry::Act act = e.act;
        auto *line = new MenuLine(e.title, profileMenuLook(), [this, act] { run(act); }, this);
        line->setTrailing(e.trailing);
        line->setAccessibleName(e.title);
        line->setCursor(Qt::PointingHandCursor);
        col->addWidget(line);
    }
    adjustSize();
}

void ProfileMenu::run(MenuEntry::Act act)
{
    UIState &ui = *m_env.ui;
    switch (act) {
    case MenuEntry::Act::shortcuts:
        ui.go(Pane::shortcuts);
        break;
    case MenuEntry::Act::account:
        ui.go(Pane::account);
        break;
    case MenuEntry::Act::create:
        ui.setProfileMenu(false);
        ui.setTeamFlow(TeamFlow::of(TeamFlow::Kind::create));
        break;
    case MenuEntry::Act::join:
        ui.setProfileMenu(false);
        ui.setTeamFlow(TeamFlow::of(TeamFlow::Kind::joinCode));
        break;
    case MenuEntry::Act::login:
        ui.setProfileMenu(false);
        startAccountLogin(m_env);
        break;
    case MenuEntry::Act::logout:
        ui.setProfileMenu(false);
        if (m_env.team)
            m_env.team->logout(parts::teamFlowUi(ui));
        else
            ui.setTeamFlow(TeamFlow::of(TeamFlow::Kind::logout));
        break;
    }
}

void ProfileMenu::follow(bool open)
{
    if (open == isVisible())
        return;
    if (open) {
        refresh();
        // Above the row, in the window's layer; a click outside it (not on the row) closes it, and
        // Escape as the top of the window's layers (a card panel under it stays open).
        fitWidth();
        QPointer<UIState> ui(m_env.ui);
        kit::OverlayLayer::Popover how;
        how.edge = kit::OverlayLayer::Edge::Above;
        how.offset = offset();
        // The card's shadow lies over the row's upper half: a press there is the row's.
        pressOnCardOnly();
        how.onClose = [ui] {
            if (ui)
                ui->setProfileMenu(false);
        };
        kit::OverlayLayer::openPopover(this, m_row, how);
        // A click opens it with the row's short fade; everything else closes it at once. Before
        // the window is up its place is not known yet, so it simply appears.
        if (window()->isVisible())
            kit::Motion::fadeIn(this, kit::Motion::hoverMs, QPoint(0, -Style::rise));
        else
            show();
    } else {
        hide();
    }
}

void ProfileMenu::fitWidth()
{
    // As wide as the row, plus the shadow's reach on both sides. On the left the window's edge
    // comes first: a margin wider than the room there would be pushed back into the window by
    // the layer, and the card with it, off its row and over the sidebar's divider.
    const int r = reach();
    const int room = m_row->mapTo(m_row->window(), QPoint(0, 0)).x();
    const int left = std::clamp(room, 0, r);
    const bool moved = left != m_left;
    if (moved) {
        m_left = left;
        layout()->setContentsMargins(left + Style::menuPad, r + Style::menuPad, r + Style::menuPad, r + Style::menuPad);
        pressOnCardOnly();
        update();
    }
    const int w = m_row->width() + left + r;
    if (width() != w || minimumWidth() != w)
        setFixedWidth(w);
    // Opened before the window had its layout, the menu follows the row's settled place.
    if (moved && !isHidden())
        if (kit::OverlayLayer *layer = kit::OverlayLayer::of(this))
            layer->placeAt(this, m_row, kit::OverlayLayer::Edge::Above, kit::OverlayLayer::Align::Start, offset());
}

void ProfileMenu::pressOnCardOnly()
{
    const int r = reach();
    kit::setPressMargins(this, QMargins(m_left, r, r, r));
}

QPoint ProfileMenu::offset() const
{
    // The card's left edge on the row's, its bottom edge a little above the row.
    return QPoint(-m_left, reach() - Style::aboveRow);
}

QRectF ProfileMenu::card() const
{
    const qreal r = reach();
    return QRectF(rect()).adjusted(m_left, r, -r, -r);
}

void ProfileMenu::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = this->card();
    kit::Shapes::paintShadow(p, card, Style::menuRadius, menuShadow());
    p.fillPath(kit::Shapes::continuousRect(card, Style::menuRadius), T::window());
    p.setPen(QPen(T::alpha(T::ink(), 0.14), 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(kit::Shapes::insetStrokePath(card, Style::menuRadius, 0.5));
    if (QWidget *rule = findChild<QWidget *>(QStringLiteral("profileMenuRule")))
        parts::fillHairline(p, QRectF(rule->x(), rule->y(), rule->width(), 0.5), T::alpha(T::ink(), 0.10));
}

} // namespace varno::workspace
