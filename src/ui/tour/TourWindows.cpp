#include "ui/tour/TourWindows.h"

#include "ui/kit/ControlRects.h"
#include "ui/kit/OverlayLayer.h"
#include "ui/text/Caret.h"
#include "ui/tour/TourCoach.h"
#include "ui/tour/TourPlacement.h"
#include "ui/tour/views/CardBits.h"
#include "ui/tour/views/CoachCard.h"
#include "ui/tour/views/JoinCards.h"
#include "ui/tour/views/MateScreen.h"
#include "ui/tour/views/WelcomeCard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace varno::tour {

namespace {

namespace shadow = tourviews::Shadows;
using Kind = kit::FloatingWindow::Kind;

struct Style {
    static constexpr int toastWidth = 300;
    static constexpr int flyMs = 800; // the flight ends at 620; its window goes a little later
    static kit::Shapes::Shadow mate() { return {QColor(0x1E, 0x1C, 0x18, 61), 20, {0, 18}}; }
};

TourPanel::Style panelStyle(const char *name, Kind kind, bool keyable, kit::Shapes::Shadow shadow)
{
    TourPanel::Style s;
    s.name = QString::fromLatin1(name);
    s.kind = kind;
    s.keyable = keyable;
    s.shadow = shadow;
    s.radius = 14;
    return s;
}

QPoint rounded(const QPointF &p)
{
    return QPoint(int(std::lround(p.x())), int(std::lround(p.y())));
}

// Stands in for a join sheet when no builder was handed in (views tested alone).
QWidget *placeholderSheet(const QString &text, int width)
{
    auto *w = new QWidget;
    w->setFixedWidth(width);
    auto *l = new QVBoxLayout(w);
    auto *label = new QLabel(text, w);
    label->setTextFormat(Qt::PlainText);
    l->addWidget(label);
    return w;
}

} // namespace

struct TourWindows::Geo {
    QRectF visible;
    QRectF frame;
    double flip = 0;
    std::optional<QRectF> item;
    std::optional<QRectF> window;
};

TourWindows::TourWindows(Deps deps, QObject *parent)
    : QObject(parent), d_(std::move(deps)),
      welcome_(std::make_unique<TourPanel>(panelStyle("welcome", Kind::Utility, true, shadow::paper()))),
      coach_(std::make_unique<TourPanel>(panelStyle("coach", Kind::Utility, false, shadow::coach()))),
      join_(std::make_unique<TourPanel>(panelStyle("join", Kind::Dialog, true, shadow::paper()))),
      mate_(std::make_unique<TourPanel>(panelStyle("mate", Kind::Utility, false, Style::mate()))),
      toast_(std::make_unique<TourPanel>(panelStyle("toast", Kind::Notification, false, shadow::toast())))
{
    Q_ASSERT(d_.controller && d_.store && d_.status && d_.team);
    QPointer<TourWindows> self = this;
    d_.controller->onRender = [self] {
        if (self)
            self->render();
    };
    d_.controller->hotKeyHeld = d_.hotKeyHeld;
    d_.controller->onFlyAway = [self] {
        if (self)
            self->flyAway();
    };
    // A press on the join card while it stood aside brings it and the dim back.
    join_->setOnPress([self] {
        if (self && self->aside_)
            self->setAside(false);
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        const Tour &t = d_.controller->tour();
        if (!t.active())
            return;
        if (state == Qt::ApplicationActive && aside_)
            setAside(false);
        else if (state != Qt::ApplicationActive && join_->visible() && !aside_)
            setAside(true);
    });
    qApp->installEventFilter(this);
}

TourWindows::~TourWindows()
{
    if (qApp)
        qApp->removeEventFilter(this);
    if (escapeOn_)
        kit::OverlayLayer::releaseEscape(escapeOn_, this);
    if (d_.controller) {
        d_.controller->onRender = nullptr;
        d_.controller->onFlyAway = nullptr;
    }
    delete dim_;
    delete fly_;
}

// ---- geometry

TourWindows::Geo TourWindows::geo() const
{
    Geo g;
    const QList<QScreen *> screens = QGuiApplication::screens();
    QScreen *primary = QGuiApplication::primaryScreen();
    QList<tourplace::Screen> list;
    int primaryIndex = -1;
    for (int i = 0; i < screens.size(); ++i) {
        list.append({QRectF(screens[i]->geometry()), QRectF(screens[i]->availableGeometry())});
        if (screens[i] == primary)
            primaryIndex = i;
    }
    // Without a tray there is no item to hang the cards under: they take the placement's own
    // stand-in, not the corner the popover opens from.
    const bool noTray = d_.trayShown && !d_.trayShown();
    if (const auto r = d_.status->itemRect(); r && !noTray)
        g.item = QRectF(*r);
    const int i = tourplace::screenFor(list, primaryIndex, g.item);
    if (i < 0) {
        // No screen at all: a nominal one keeps the arithmetic sane until a screen comes.
        g.frame = g.visible = QRectF(0, 0, 1280, 800);
        g.flip = 800;
    } else {
        g.frame = list[i].frame;
        g.visible = list[i].visible;
        const QRectF p = list[primaryIndex >= 0 ? primaryIndex : 0].frame;
        g.flip = p.y() + p.height();
    }
    // A tray panel that reserves no room (trayer's default) lies inside the work area: the cards
    // hung under the item must start below that panel, as they would below a menu bar.
    if (g.item && g.item->intersects(g.visible) && g.item->center().y() < g.visible.center().y()
        && g.item->bottom() > g.visible.top())
        g.visible.setTop(g.item->bottom());
    if (QWidget *w = d_.controller->appWindow(); w && w->isVisible() && !w->isMinimized())
        g.window = QRectF(w->frameGeometry());
    return g;
}

QString TourWindows::teamName() const
{
    return tourrender::teamName(*d_.store, d_.controller->tour().teamID());
}

// ---- the pass

void TourWindows::render()
{
    const Geo g = geo();
    const Tour &t = d_.controller->tour();
    bool cameUp = renderToast(g);
    if (t.active()) {
        // The welcome card and the join cards take the keyboard in turn: the one leaving goes
        // first, so the one coming up is not handed the focus the leaving one gives back.
        if (t.step() == TourStep::welcome) {
            cameUp |= renderJoin(g);
            cameUp |= renderWelcome(g);
        } else {
            cameUp |= renderWelcome(g);
            cameUp |= renderJoin(g);
        }
        cameUp |= renderCoach(g);
        cameUp |= renderMate(g);
    } else {
        welcome_->hide();
        coach_->hide();
        join_->hide();
        mate_->hide();
        hideDim();
    }
    if (cameUp)
        restack();
    holdEscape();
}

void TourWindows::holdEscape()
{
    // Escape puts the creator's card away, whatever in the window has the keyboard, once nothing
    // of the window's own that Escape closes is open (that goes first: the hold's turn comes
    // after everything of the window). The key goes on to the control that has it: a field keeps
    // its own use of Escape.
    QWidget *w = d_.controller->appWindow();
    if (w == escapeOn_)
        return;
    if (escapeOn_)
        kit::OverlayLayer::releaseEscape(escapeOn_, this);
    escapeOn_ = w;
    if (!w)
        return;
    kit::OverlayLayer::EscapeHold how;
    how.level = kit::OverlayLayer::ZPanes - 2;
    how.anyKeys = true;
    how.passOn = true;
    how.tag = this;
    QPointer<TourWindows> self(this);
    how.wants = [self](const QWidget *keys) {
        if (!self)
            return false;
        const Tour &t = self->d_.controller->tour();
        return self->coach_->visible() && t.active() && t.step() == TourStep::invite && !self->windowHasOpen()
            && !text::isComposing(keys);
    };
    kit::OverlayLayer::holdEscape(w, [self] {
        if (self && self->d_.controller->tour().active() && self->d_.controller->tour().step() == TourStep::invite)
            self->d_.controller->skip();
    }, how);
}

// X11 has no window levels: the order comes from raising bottom to top each time one comes up.
void TourWindows::restack()
{
    lastRaise_.clear();
    auto raise = [this](QWidget *w, const QString &name) {
        if (w && w->isVisible()) {
            w->raise();
            lastRaise_.append(name);
        }
    };
    raise(dim_, QStringLiteral("dim"));
    raise(welcome_->window(), QStringLiteral("welcome"));
    raise(coach_->window(), QStringLiteral("coach"));
    raise(mate_->window(), QStringLiteral("mate"));
    if (!join_->aside())
        raise(join_->window(), QStringLiteral("join"));
    raise(toast_->window(), QStringLiteral("toast"));
    raise(flight ? flight() : nullptr, QStringLiteral("flight"));
}

bool TourWindows::renderToast(const Geo &g)
{
    TourController &c = *d_.controller;
    if (!c.tour().toast()) {
        toast_->hide();
        return false;
    }
    const QString name = c.toastName();
    const QString team = c.toastTeam().value_or(teamName());
    return toast_->show(
        c.toastSignature(), [name, team] { return new tourviews::JoinToastView(name, team); },
        rounded(tourplace::toastOrigin(g.visible, g.flip)));
}

QWidget *TourWindows::welcomeCard()
{
    const Tour &t = d_.controller->tour();
    const tourrender::WelcomeText w = tourrender::welcomeText(t.mode(), teamName());
    QPointer<TourController> c = d_.controller;
    tourviews::WelcomeCard::Callbacks cb;
    cb.start = [c] {
        if (c)
            c->start();
    };
    cb.skip = [c] {
        if (c)
            c->skip();
    };
    cb.submitCode = [c](const QString &code) {
        if (c)
            c->beginInvite(code, false);
    };
    cb.codeEntryChanged = [c](bool open) {
        if (!c)
            return;
        // The error line stays with the typed text: reopening the entry shows both again.
        c->tour().setCodeEntry(open);
    };
    auto *card = new tourviews::WelcomeCard(w.title, w.body, w.button, w.personal, cb);
    card->setCodeEntry(t.codeEntry());
    card->setCodeError(t.codeError());
    return card;
}

void TourWindows::syncWelcome()
{
    auto *card = qobject_cast<tourviews::WelcomeCard *>(welcome_->card());
    if (!card)
        return;
    const Tour &t = d_.controller->tour();
    if (card->codeEntry() != t.codeEntry())
        card->setCodeEntry(t.codeEntry());
    card->setCodeError(t.codeError());
}

bool TourWindows::renderWelcome(const Geo &g)
{
    const Tour &t = d_.controller->tour();
    if (t.step() != TourStep::welcome) {
        welcome_->hide();
        return false;
    }
    const bool up = welcome_->show(
        tourrender::welcomeSignature(t.mode()), [this] { return welcomeCard(); },
        rounded(tourplace::centered(tourviews::WelcomeStyle::width, 0.268, g.window, g.visible, g.flip)));
    syncWelcome();
    return up;
}

void TourWindows::hideDim()
{
    if (dim_)
        dim_->hide();
}

bool TourWindows::renderJoin(const Geo &g)
{
    TourController &c = *d_.controller;
    const Tour &t = c.tour();
    tourrender::JoinInput in;
    in.step = t.step();
    in.mode = t.mode();
    in.email = d_.team->email();
    in.preview = t.invitePreview();
    in.error = d_.team->error();
    in.busy = d_.team->busy();
    in.mate = t.mate;
    in.inviteTeam = c.inviteTeam();
    in.inviteCode = c.inviteCode();
    in.teamName = teamName();
    const tourrender::JoinSpec spec = tourrender::joinSpec(in);
    if (spec.card == tourrender::JoinCard::none) {
        hideDim();
        join_->hide();
        return false;
    }
    bool cameUp = false;
    // The tint: not while another application is in front, and never without a compositor.
    if (aside_ || !tourCompositing()) {
        hideDim();
    } else {
        if (!dim_)
            dim_ = new TourDim;
        dim_->showOn(tourplace::dimRect({g.frame, g.visible}).toRect());
        cameUp |= dim_->cameUp();
    }
    QPointer<TourController> cp = &c;
    const JoinSheets &sheets = d_.sheets;
    TourPanel::Builder build;
    switch (spec.card) {
    case tourrender::JoinCard::login:
        build = [cp, &sheets, spec]() -> QWidget * {
            auto back = [cp] {
                if (cp)
                    cp->loginBack();
            };
            return sheets.login ? sheets.login(spec.titleLine, back) : placeholderSheet(spec.title, spec.width);
        };
        break;
    case tourrender::JoinCard::joined: {
        const QString team = teamName();
        build = [cp, spec, team]() -> QWidget * {
            return new tourviews::JoinedCard(
                team, spec.title, spec.body,
                [cp] {
                    if (cp)
                        cp->skip();
                },
                [cp] {
                    if (cp)
                        cp->tourAfterJoin();
                });
        };
        break;
    }
    case tourrender::JoinCard::signIn: {
        const auto preview = t.invitePreview();
        const QString team = c.inviteTeam();
        build = [cp, &sheets, preview, team, spec]() -> QWidget * {
            auto email = [cp] {
                if (cp)
                    cp->loginToJoin();
            };
            auto later = [cp] {
                if (cp)
                    cp->joinLater();
            };
            return sheets.signIn ? sheets.signIn(preview, team, email, later) : placeholderSheet(team, spec.width);
        };
        break;
    }
    case tourrender::JoinCard::confirm:
        build = [cp, &sheets, spec]() -> QWidget * {
            auto decline = [cp] {
                if (cp)
                    cp->joinLater();
            };
            const kit::ItemAct join(spec.confirm.code, [cp](const QString &code) {
                if (cp)
                    cp->confirmJoin(code);
            });
            return sheets.confirm ? sheets.confirm(spec.confirm, decline, join)
                                  : placeholderSheet(spec.confirm.teamName, spec.width);
        };
        break;
    case tourrender::JoinCard::none: break;
    }
    // Centred by what the sheet paints: the account sheets size themselves to their content.
    cameUp |= join_->show(spec.sig, build, [spec, g](int width) {
        return rounded(tourplace::centered(width > 0 ? width : spec.width, spec.frac, g.window, g.visible, g.flip));
    });
    return cameUp;
}

void TourWindows::coachAction(CoachAction action)
{
    TourController &c = *d_.controller;
    switch (action) {
    case CoachAction::none: break;
    case CoachAction::toFolder:
        if (c.tour().step() == TourStep::pinned)
            c.next();
        else
            c.toFolder();
        break;
    case CoachAction::copyInvite: c.copyInvite(); break;
    case CoachAction::openApp: c.openApp(); break;
    case CoachAction::openPick: c.statusClicked(); break;
    }
}

void TourWindows::coachSkip()
{
    TourController &c = *d_.controller;
    // The creator's card ends its tour; the folder card's link jumps to the window's tips.
    if (c.tour().active() && c.tour().step() == TourStep::invite)
        c.skip();
    else
        c.openApp();
}

bool TourWindows::windowBusy() const
{
    if (QApplication::activeModalWidget())
        return true;
    QWidget *w = d_.controller->appWindow();
    const kit::OverlayLayer *layer = w && w->isVisible() ? kit::OverlayLayer::of(w) : nullptr;
    if (!layer)
        return false;
    const auto stack = layer->stack();
    return std::any_of(stack.begin(), stack.end(), [layer](QWidget *item) {
        const int z = layer->zOf(item);
        return z >= kit::OverlayLayer::ZPaneSheets && z < kit::OverlayLayer::ZToast;
    });
}

// Anything of the window's own that Escape would close (a panel, a popover, a sheet).
bool TourWindows::windowHasOpen() const
{
    QWidget *w = d_.controller->appWindow();
    const kit::OverlayLayer *layer = w ? kit::OverlayLayer::of(w) : nullptr;
    if (!layer)
        return false;
    const auto stack = layer->stack();
    return std::any_of(stack.begin(), stack.end(), [layer](QWidget *item) {
        const int z = layer->zOf(item);
        return z >= kit::OverlayLayer::ZSidePanel && z < kit::OverlayLayer::ZToast
            && z != kit::OverlayLayer::ZCaptureButton;
    });
}

bool TourWindows::renderCoach(const Geo &g)
{
    const Tour &t = d_.controller->tour();
    // Never over the popover, and out of the way of a sheet or a dialog of the window: the card
    // stays on top of everything, so whatever they ask would lie under it.
    if (d_.status->popoverOpen() || windowBusy()) {
        coach_->hide();
        return false;
    }
    CoachInput in;
    in.step = t.step();
    in.mode = t.mode();
    in.copied = t.copied();
    in.mateIn = t.mateIn();
    in.last = t.last();
    in.savedTeam = t.savedTeam();
    in.refused = t.refused();
    in.teamName = teamName();
    in.mate = t.mate;
    in.noTray = d_.trayShown && !d_.trayShown();
    in.noHotKey = d_.hotKeyHeld && d_.hotKeyHeld();
    const auto spec = coachSpec(in);
    if (!spec) {
        coach_->hide();
        return false;
    }
    QPointF origin;
    switch (spec->place.kind) {
    case CoachPlace::Kind::centered:
        origin = tourplace::centered(spec->place.width, spec->place.frac, g.window, g.visible, g.flip);
        break;
    case CoachPlace::Kind::underItem:
        origin = tourplace::underItem(spec->place.width, g.item, g.visible, g.flip);
        break;
    case CoachPlace::Kind::besideMate: origin = tourplace::besideMate(g.item, g.visible, g.flip); break;
    }
    QPointer<TourWindows> self = this;
    const Tour::Progress progress = t.progress();
    const CoachSpec s = *spec;
    // Placed by the rules, then moved clear of the window's controls: the card stays on top of
    // everything, so a control under it could be neither seen nor clicked.
    const auto place = [this, origin, g](int width) {
        QWidget *card = coach_->card();
        const int rim = coach_->window() ? coach_->window()->rim() : 0;
        const QSizeF size(width, card ? card->height() - 2 * rim : 0);
        return rounded(clearOfWindow(QRectF(origin, size), g));
    };
    return coach_->show(
        coachSignature(in),
        [self, s, progress]() -> QWidget * {
            tourviews::CoachCard::Callbacks cb;
            const CoachAction action = s.action;
            cb.action = [self, action] {
                if (self)
                    self->coachAction(action);
            };
            cb.openSheet = [self] {
                if (self)
                    self->d_.controller->openSheet();
            };
            cb.onSkip = [self] {
                if (self)
                    self->coachSkip();
            };
            return new tourviews::CoachCard(s.content, {progress.total, progress.on}, cb);
        },
        place);
}

// The card's place once it covers none of the window's controls (nor the team-mate's screen).
QPointF TourWindows::clearOfWindow(const QRectF &card, const Geo &g)
{
    QWidget *w = d_.controller->appWindow();
    coachOverWindow_ = g.window && card.intersects(*g.window);
    if (!coachOverWindow_ || !w)
        return card.topLeft();
    std::vector<QRectF> avoid;
    for (const QRect &r : kit::controlRects(w))
        avoid.emplace_back(r);
    if (mate_->visible() && mate_->card())
        avoid.emplace_back(QRectF(mate_->card()->mapToGlobal(QPoint(0, 0)), mate_->card()->size()));
    const QRectF bounds = g.visible.adjusted(12, 12, -12, -12);
    // The same question asked again on every pass while nothing moves: the last answer holds.
    if (clearCache_ && clearCache_->card == card && clearCache_->bounds == bounds && clearCache_->avoid == avoid)
        return clearCache_->at;
    const QPointF at = tourplace::clearOf(card, avoid, bounds);
    clearCache_ = ClearCache{card, bounds, std::move(avoid), at};
    return at;
}

bool TourWindows::renderMate(const Geo &g)
{
    const Tour &t = d_.controller->tour();
    if (!mateWanted(t.step(), t.mode(), t.mateIn(), d_.status->popoverOpen()) || windowBusy()) {
        mate_->hide();
        return false;
    }
    const QString team = teamName();
    const QString notice = mateNotice(t.step(), t.last(), d_.store->s().userName, team);
    const tourviews::MateValue value = tourrender::mateValue(*d_.store, t, team, notice);
    const bool up = mate_->show(
        tourrender::mateSignature(notice, t.mate), [value] { return new tourviews::MateScreen(value); },
        rounded(tourplace::mateOrigin(g.item, g.visible, g.flip)));
    // The card follows the store and the tour between rebuilds.
    if (auto *screen = qobject_cast<tourviews::MateScreen *>(mate_->card()); screen && !(screen->value() == value))
        screen->setValue(value);
    return up;
}

// ---- aside

void TourWindows::setAside(bool aside)
{
    if (aside_ == aside)
        return;
    aside_ = aside;
    join_->setAside(aside);
    if (aside)
        hideDim();
    d_.controller->setNeedsRender();
}

// ---- the flight

QPoint TourWindows::flyTarget(const Geo &g) const
{
    if (const auto p = d_.status->cloudPoint())
        return *p;
    if (g.item)
        return g.item->center().toPoint();
    return QPoint(int(g.visible.right()) - 190, int(g.visible.top()));
}

void TourWindows::flyAway()
{
    if (!welcome_->visible() || !welcome_->card())
        return;
    if (!tourCompositing()) {
        welcome_->hide(); // an opaque slab would cross the screen: the card just goes
        return;
    }
    const Geo g = geo();
    QWidget *shown = welcome_->card();
    const QRect card(welcome_->window()->geometry().topLeft() + welcome_->window()->inset(), shown->size());
    const QRectF frame = g.frame;
    const QPointF origin = QPointF(card.topLeft()) - frame.topLeft();
    const QPointF target = QPointF(flyTarget(g)) - frame.topLeft();

    if (QWidget *old = fly_) {
        old->hide();
        old->deleteLater();
    }
    auto *panel = new kit::FloatingWindow(Kind::Utility);
    panel->setObjectName(QStringLiteral("tour-fly"));
    // Not managed: a window manager's frame around it would take the clicks the panel lets by.
    panel->overrideWindowFlags(panel->windowFlags() | Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint);
    panel->setAttribute(Qt::WA_TransparentForMouseEvents);
    // An empty input region means "the whole window" to the base class: one point off the
    // window leaves nothing to press, so every click reaches what lies beneath.
    panel->setInputRegion(QRegion(-1, -1, 1, 1));
    panel->setGeometry(frame.toRect());
    std::unique_ptr<QWidget> copy(welcomeCard()); // the same card, drawn afresh
    auto *view = new tourviews::FlyAwayView(copy.get(), origin, QSizeF(card.size()), target, panel);
    view->setGeometry(panel->rect());
    fly_ = panel;
    panel->show();
    panel->raise();
    welcome_->hide();
    QPointer<QWidget> p = panel;
    QPointer<TourWindows> self = this;
    QTimer::singleShot(Style::flyMs, panel, [p, self] {
        if (!p)
            return;
        p->hide();
        p->deleteLater();
        if (self && self->fly_ == p)
            self->fly_ = nullptr;
    });
}

// ---- Return on the welcome card

bool TourWindows::isOwn(const QObject *o) const
{
    for (const TourPanel *p : {welcome_.get(), coach_.get(), join_.get(), mate_.get(), toast_.get()})
        if (p->window() && o == p->window())
            return true;
    return o == dim_ || o == fly_;
}

bool TourWindows::eventFilter(QObject *o, QEvent *e)
{
    switch (e->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        if (o->isWidgetType() && d_.controller->tour().active() && !isOwn(o)) {
            const auto *w = static_cast<QWidget *>(o);
            // A sheet of the window's layer or a dialog came or went: the cards may have to yield.
            const bool sheet = (e->type() == QEvent::Show || e->type() == QEvent::Hide)
                            && (w->isWindow() || qobject_cast<const kit::OverlayLayer *>(w->parentWidget()));
            // The window's controls moved under or out from under the coach card: it finds its
            // place again (passes are coalesced, one per turn).
            const bool under = coach_->visible() && coachOverWindow_ && w->window() == d_.controller->appWindow();
            if (sheet || under)
                d_.controller->setNeedsRender();
        }
        break;
    case QEvent::Wheel:
        if (coach_->visible() && coachOverWindow_ && o->isWidgetType()
            && static_cast<QWidget *>(o)->window() == d_.controller->appWindow())
            d_.controller->setNeedsRender(); // painted rows scroll without moving any widget
        break;
    default: break;
    }
    if (e->type() == QEvent::KeyPress && welcome_->visible()) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            QWindow *focus = QGuiApplication::focusWindow();
            const bool mine = focus && welcome_->window() && focus == welcome_->window()->windowHandle();
            const bool composing = text::isComposing(QApplication::focusWidget());
            if (d_.controller->returnPressed(mine, composing))
                return true;
        }
    }
    return QObject::eventFilter(o, e);
}

} // namespace varno::tour
