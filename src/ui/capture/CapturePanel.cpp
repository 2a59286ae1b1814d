#include "ui/capture/CapturePanel.h"

#include "model/Text.h"
#include "platform/CaptureKey.h"
#include "platform/X11.h"
#include "platform/Session.h"
#include "platform/X11KeyHold.h"
#include "ui/kit/FieldKeyHold.h"
#include "ui/capture/PanelTrace.h"
#include "ui/capture/PanelWatches.h"
#include "ui/text/PendingEdits.h"
#include "ui/capture/StrayKeys.h"
#include "store/Store.h"
#include "ui/capture/BurstGuard.h"
#include "ui/capture/CaptureField.h"
#include "ui/capture/CaptureSheet.h"
#include "ui/capture/CaptureWindows.h"
#include "ui/kit/FloatingWindow.h"
#include "ui/kit/Motion.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QSet>
#include <QWindow>

#include <algorithm>


namespace varno::capture {

CapturePanel::CapturePanel(Store &store, QObject *parent) : QObject(parent), m_store(store), m_model(&store)
{
    m_inAppHold = &kit::FieldKeyHold::shared();
    m_stray = new StrayKeys(this);
    desktopBringsKey = platform::session().wayland;
    QPointer<CapturePanel> self(this);
    m_stray->window = [self]() -> QWidget * { return self && self->inAppWindow ? self->inAppWindow() : nullptr; };
    m_stray->holdAfterChord = [self] { return self && self->desktopBringsKey && !self->m_inApp; };
    // Read as a plain widget: the filter also hears the panel's own deactivation while it is being
    // destroyed, when it is no longer a CaptureWindow.
    m_stray->panel = [self]() -> QWidget * {
        QWidget *p = self ? self->m_panelWidget.data() : nullptr;
        return p && p->isVisible() ? p : nullptr;
    };
    m_stray->keyFromDesktop = [self] { return self && self->desktopBringsKey; };
    m_stray->chordText = [] {
        // KDE's portal key where the person chose no other; elsewhere none is known.
        const QString chord = platform::desktopCaptureChord();
        return chord.isEmpty() && platform::session().kde() ? QStringLiteral("Alt+Space") : chord;
    };
    watchChordInWindow();
    // Lines typed and not filed live only here: a quit hands them over before the last save.
    text::PendingEdits::watch(this, [self] {
        if (self)
            self->keepUnfiled();
    });
    m_model.onSave = [self] {
        if (self)
            self->save();
    };
    m_model.onClose = [self] {
        if (self)
            self->dismiss();
    };
    m_model.onAside = [self] {
        if (self)
            self->hide();
    };
    // The folder list follows the destination one turn later.
    connect(&m_model, &CaptureModel::changed, this, [this](CaptureModel::Field f) {
        if (f != CaptureModel::Field::target)
            return;
        const Store::CaptureTarget target = m_model.target();
        QTimer::singleShot(0, this, [this, target] { m_model.setFolders(m_store.captureFolders(target)); });
    });
    m_dimLate.setSingleShot(true);
    connect(&m_dimLate, &QTimer::timeout, this, [this] { showDim(); });
    m_closeAtPause.setInterval(40);
    connect(&m_closeAtPause, &QTimer::timeout, this, [this] {
        if (!panelVisible() || m_inApp)
            m_closeAtPause.stop();
        else if (!m_burst || !m_burst->typingOn())
            closeByKey();
    });
    m_keyboardWatch.setSingleShot(true);
    connect(&m_keyboardWatch, &QTimer::timeout, this, [this] { checkKeyboard(); });
    m_addedTimer.setSingleShot(true);
    connect(&m_addedTimer, &QTimer::timeout, this, [this] {
        m_model.setAdded(std::nullopt);
        m_model.setFailure(std::nullopt);
    });
    // A flight in the air at quit still lands, while the tray item is there to count it.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { m_fly.land(); });
}

CapturePanel::~CapturePanel()
{
    m_fly.land();
    delete m_panel;
    delete m_dim;
}

QWidget *CapturePanel::panelWindow() const
{
    return m_panel;
}

QWidget *CapturePanel::dimWindow() const
{
    return m_dim;
}

bool CapturePanel::panelVisible() const
{
    return m_panel && m_panel->isVisible();
}

QRect CapturePanel::inputRect() const
{
    const QRect r = m_model.inputFrame;
    QWidget *w = m_inApp ? (inAppWindow ? inAppWindow() : nullptr) : m_panel.data();
    if (!w || r.isNull())
        return {};
    return r.translated(w->mapToGlobal(QPoint(0, 0)));
}

void CapturePanel::build()
{
    if (m_panel)
        return;
    QPointer<CapturePanel> self(this);
    m_panel = new CaptureWindow;
    m_panelWidget = m_panel.data();
    const bool composited = !m_panel->opaque();
    m_sheet = new CaptureSheet(m_model, false, m_panel);
    if (composited) {
        m_sheet->setMargins(QMargins(PanelStyle::padSide, PanelStyle::padTop, PanelStyle::padSide, PanelStyle::padBottom));
        m_sheet->setShadow(true);
    }
    m_panel->resize(m_sheet->sizeHint());
    m_sheet->setGeometry(m_panel->rect());
    if (!composited) {
        // No translucency: the window shows exactly the card, the open menu and the tour's
        // prompt above the card (room the mask hides otherwise), and grows to hold them.
        m_sheet->setMargins(QMargins(0, PanelStyle::bareTop, 0, 0));
        m_panel->resize(m_sheet->sizeHint());
        m_sheet->setGeometry(m_panel->rect());
        auto shape = [self] {
            if (!self || !self->m_sheet)
                return;
            const QRegion r = self->m_sheet->shape();
            const QRect need = r.boundingRect();
            const QSize have = self->m_panel->size();
            const QSize want(qMax(have.width(), need.right() + 1), qMax(have.height(), need.bottom() + 1));
            if (want != have) {
                self->m_panel->resize(want);
                self->m_sheet->setGeometry(self->m_panel->rect());
            }
            if (self->m_panel->mask() != r) // every keystroke re-renders; the shape rarely changes
                self->m_panel->setMask(r);
        };
        connect(m_sheet, &CaptureSheet::shapeChanged, m_panel, shape);
        shape();
    }
    // The open menu may hang below the card: the opaque window grows to hold it.
    // A click beside the card closes the panel as a click into another program does (with a
    // compositor it lands on the dim, without one on the program): the typed line is kept.
    connect(m_sheet, &CaptureSheet::outsideClicked, this, [this] { hide(); });
    m_panel->onResign = [self] {
        if (self)
            self->hide();
    };
    m_panel->onEscape = [self] {
        if (!self)
            return;
        if (self->m_model.menuOpen())
            self->m_model.setMenuOpen(false);
        else
            self->dismiss();
    };
    m_panel->onOutside = [self] {
        if (self)
            self->hide();
    };

    // The panel has the keyboard while the window's menu bar has not: the quit key is its own.
    auto *quit = new QAction(m_panel);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::WindowShortcut);
    connect(quit, &QAction::triggered, this, [] {
        // The application menu's own quit, so that this key quits as the menu does.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *menuQuit = w->findChild<QAction *>(QStringLiteral("menuQuit"))) {
                menuQuit->trigger();
                return;
            }
        }
        QCoreApplication::exit(0);
    });
    m_panel->addAction(quit);

    if (composited) {
        m_dim = new DimWindow;
        m_dim->onClick = [self] {
            if (self)
                self->hide();
        };
    }
    // A burst of typing meant for the program in front that the panel got the end of is no line.
    m_burst = new BurstFilter(m_panel);
    m_burst->now = [] {
        static QElapsedTimer clock;
        if (!clock.isValid())
            clock.start();
        return clock.elapsed();
    };
    m_burst->onBroken = [self] {
        platform::traceCapture("burst: a line begun in another program");
        if (self)
            self->m_lineGuarded = true;
    };
    m_burst->onRefused = [self] {
        if (self)
            self->refusedReturn();
    };
    // The dim waits until the panel has the keyboard: on X11 until the window manager has made
    // it active, the screen-wide repaint being no work for the X server before that.
    const bool dimOnMark = platform::x11::connection() && !platform::session().wayland;
    m_burst->onActive = [self, dimOnMark] {
        platform::traceCapture("panel active");
        if (self && !dimOnMark)
            self->showDim();
    };
    m_burst->field = m_sheet->field();
    m_sheet->field()->installEventFilter(m_burst);
    m_panel->installEventFilter(m_burst);
    auto *closingKey = new ClosingKeyWatch(m_panel, [self] {
        platform::X11KeyHold *hold = platform::X11KeyHold::started();
        if (hold && self && self->panelVisible())
            hold->keyDone();
    });
    m_sheet->field()->installEventFilter(closingKey);
    m_panel->installEventFilter(closingKey);
    if (platform::x11::connection()) {
        m_burst->serverClock = true;
        m_burst->lastKeyTime = [] { return qint64(platform::x11::lastKeyPressTime()); };
        auto *made = new ActivationWatch(m_panel, m_burst);
        if (dimOnMark)
            made->onMarked = [self] {
                if (self)
                    self->showDim();
            };
        m_watch = made;
        QPointer<ActivationWatch> watch(made);
        m_burst->wentDownHere = [watch](quint32 code) { return watch && watch->wentDown(code); };
        m_burst->firstKeyTime = [watch] { return watch ? qint64(watch->firstDown()) : 0; };
        m_burst->keysTogether = [watch] { return watch && watch->lastTogether(); };
    }

    // Created and laid out now, so the hot key only moves and shows it.
    m_panel->winId();
    m_sheet->ensurePolished();
    tracePanel(m_panel, m_sheet);
    // On X11 the panel waits mapped with nothing to show, so that the key only moves it and asks
    // for the keyboard, as the window manager activates a window it has. Once closed it waits so
    // again when the keys typed behind the closing key have found the keyboard's window.
    if (!platform::session().wayland) {
        const auto settled = [] {
            const platform::X11KeyHold *hold = platform::X11KeyHold::started();
            return !hold || !hold->leaving();
        };
        m_panel->keepReady(settled);
    }
    // Keys the holder hands back come to a line whichever way capture was opened, the floating
    // panel never shown included.
    listenToHolder();
}

void CapturePanel::prepare()
{
    m_model.setText(QString());
    m_model.setComposing(std::nullopt);
    m_model.setFolder(std::nullopt);
    m_model.setMenuOpen(false);
    m_model.setAdded(std::nullopt);
    m_model.setFailure(std::nullopt);
    m_model.setTour(std::nullopt);
    m_model.setShake(false);
    reloadTargets();
    m_model.setTarget(Store::CaptureTarget::me());
    m_model.setFolders(m_store.captureFolders(Store::CaptureTarget::me()));
    m_cameBack = false;
    m_tourClosed = false;
    m_lineGuarded = false;
    m_headElsewhere = false;
    m_stray->stopCatching();
    m_closeAtPause.stop();
    m_textAtChord.reset();
    m_chordInWindow.stop();
    m_saveAfterChord = false;
}

void CapturePanel::reloadTargets()
{
    QList<CaptureModel::Target> targets;
    const Store::CaptureTarget me = Store::CaptureTarget::me();
    targets.append({QStringLiteral("me"), m_store.captureTargetName(me), me});
    if (m_store.hasTeam())
        for (const Team &t : m_store.s().teams)
            targets.append({t.id.toString(QUuid::WithoutBraces).toUpper(), t.name, Store::CaptureTarget::team(t.id)});
    m_model.setTargets(targets);
}

void CapturePanel::show()
{
    showFloating(std::nullopt);
}

void CapturePanel::showTour(const TourSheetConfig &config)
{
    showFloating(config);
}

void CapturePanel::showFloating(const std::optional<TourSheetConfig> &tour)
{
    // Asked for by the key so long ago (the app stopped or stalled on the way) that it would come
    // over the program the person went on in: nothing opens, nothing already open changes.
    if (platform::showingLate()) {
        platform::traceCapture("the key's showing comes late: nothing opens");
        return;
    }
    // Keys the window held back after the chord, the key's command opening the panel after all.
    const StrayLine held = m_stray->holding() && !tour ? m_stray->take() : StrayLine{};
    std::optional<CaptureModel::Draft> carried;
    const bool fromDraft = m_model.fromDraft();
    if (m_inApp) {
        // The line typed in the window goes on in the panel.
        m_inAppHold->end(this);
        carried = line();
        m_inApp = false;
        if (onInAppChange)
            onInAppChange(false);
    } else if (panelVisible()) {
        carried = line(); // shown again: the line stays
    }
    m_model.setInAppMode(false);
    prepare();
    m_model.setTour(tour);
    // The tour's practice sheet leaves the line as a draft, for the next ordinary showing.
    if (carried && tour)
        m_model.keepDraft(*carried);
    else if (carried)
        carryOn(*carried, fromDraft);
    // The sheet's line kept at its last closing: back in it, the tour going on from there; with
    // the tour over, a draft like any other.
    if (m_tourLine && tour) {
        m_model.setText(*std::exchange(m_tourLine, std::nullopt));
        traceField("tour sheet shown, its kept line back in the field", m_model.text());
    } else if (m_tourLine) {
        m_model.keepDraft(CaptureModel::Draft{*std::exchange(m_tourLine, std::nullopt), Store::CaptureTarget::me(), std::nullopt});
    }
    if (!held.text.isEmpty()) {
        m_model.setText(m_model.text() + held.text);
        m_headElsewhere = held.headElsewhere && !held.waited;
        if (held.waited)
            refusedReturn(held.headElsewhere ? crossedHint() : lateHint()); // its Return came before the key
    }
    platform::traceCapture("sheet prepared");
    build();
    if (!m_panel)
        return;

    // The screen under the pointer; with one screen no need to ask the server where it is.
    const QList<QScreen *> screens = QGuiApplication::screens();
    QScreen *screen = screens.size() == 1 ? screens.front() : QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect g = screen->geometry();
    const QRect card = m_sheet->cardRect();
    m_panel->move(g.center().x() - card.center().x(), g.top() + PanelStyle::top - card.top());
    if (m_dim) {
        // The dim follows once the panel has the keyboard: a screen-wide window mapped first
        // kept the window manager from giving the panel the keyboard for a good 100 ms.
        m_dim->setGeometry(captureDimRect(g, screen->availableGeometry()));
        m_dim->setWindowOpacity(0);
        if (m_dim->isVisible()) {
            m_dim->fadeIn(PanelStyle::dimMs); // shown again over itself
        } else {
            m_dimPending = true;
            m_dimLate.start(PanelStyle::dimLateMs);
        }
    }
    m_panel->wasActive = false;
    // Where the desktop brings the key (a command it runs, a portal), a hand typing on cannot be
    // held as the X key holds it: keys faster than anyone could react to the panel are a burst's.
    // A panel shown again while it holds the keyboard is no new opening.
    const bool holding = m_panel->isVisible() && m_panel->holdsKeyboard();
    m_burst->guard.arm(platform::session().wayland && !holding);
    if (m_watch)
        m_watch->shown();
    // The fade's first frame shows as the window manager takes the panel on, not a frame later
    // (and not behind the dim's screen-wide repaint, which keeps the X server busy for a while).
    const qreal firstFrame = m_dim ? kit::Motion::firstFrame(kit::Motion::panelInMs) : 1.0;
    m_panel->setWindowOpacity(firstFrame);
    platform::traceCapture("panel placed");
    // Kept ready, it asks for the keyboard before anything else the showing does, and the held
    // keys are its from then: the window manager gives it as it activates a window it has.
    const bool asked = m_panel->activateReady(platform::x11::recentUserTime());
    if (asked) {
        platform::traceCapture("panel kept ready: keyboard asked");
        handKeys();
    }
    m_panel->show();
    if (!asked)
        m_panel->raise(); // the window manager raises the window it activates
    platform::traceCapture("panel mapping asked");
    if (!asked) {
        // Past focus-stealing prevention: the request carries the time of the key that asked.
        m_panel->activateFor(platform::x11::recentUserTime());
        handKeys();
    }
    m_sheet->field()->requestFocus();
    if (platform::session().wayland) {
        m_askedAgain = false;
        m_keyboardWatch.start(PanelStyle::keyboardAgainMs);
    }
    if (m_dim)
        m_panel->fadeIn(kit::Motion::panelInMs, firstFrame);
    platform::traceCapture("shown");
}

void CapturePanel::showDim()
{
    m_dimLate.stop();
    if (!std::exchange(m_dimPending, false) || !m_dim || !panelVisible())
        return;
    m_dim->show();
    m_dim->fadeIn(PanelStyle::dimMs);
    m_panel->raise(); // mapped later, the dim would lie over the panel
    platform::traceCapture("dim shown");
}

void CapturePanel::checkKeyboard()
{
    // The window manager's word: on these desktops the keys follow its active window, whatever
    // the toolkit last heard.
    if (!panelVisible() || platform::x11::activeWindow() == uint32_t(m_panel->winId()))
        return;
    if (!std::exchange(m_askedAgain, true)) {
        // A window manager refuses a request older than the person's last key in the program in
        // front, and a hand that typed on after the key made it so. Asked again as of now (time 0).
        platform::traceCapture("panel without the keyboard: asked again");
        platform::x11::activateWindow(uint32_t(m_panel->winId()), 0);
        m_keyboardWatch.start(PanelStyle::keyboardGiveUpMs - PanelStyle::keyboardAgainMs);
        return;
    }
    // The keys go where they went; the line typed in the panel so far waits for the next showing.
    platform::traceCapture("panel closed: the desktop gave it no keyboard");
    hide();
}

void CapturePanel::showInApp()
{
    if (m_inApp)
        return;
    std::optional<CaptureModel::Draft> carried;
    const bool fromDraft = m_model.fromDraft();
    if (panelVisible()) {
        // The line typed in the panel goes on in the window.
        carried = line();
        m_model.setText(QString());
        hide();
    }
    prepare();
    if (carried)
        carryOn(*carried, fromDraft);
    QWidget *win = inAppWindow ? inAppWindow() : nullptr;
    m_restoreTo = m_inAppHold->keyboardBefore(win); // the hold may have the keyboard already
    m_model.setInAppMode(true);
    m_inApp = true;
    listenToHolder(); // keys typed on after a taken menu's choice come back to this line
    // The field takes the keyboard a turn later; keys typed on at once wait for it.
    m_inAppHold->begin(win, [](QWidget *w) { return qobject_cast<CaptureField *>(w) != nullptr; }, this);
    if (onInAppChange)
        onInAppChange(true);
}

void CapturePanel::watchInAppOpener(QAction *opener)
{
    QPointer<CapturePanel> self(this);
    m_inAppHold->watchOpener(opener, [self]() -> QWidget * {
        return self && self->inAppWindow ? self->inAppWindow() : nullptr;
    });
}

void CapturePanel::closeFloating()
{
    if (!m_panel || !m_panel->isVisible())
        return;
    m_panel->onResign = nullptr; // losing the keyboard while closing is no second closing
    if (platform::X11KeyHold *hold = platform::X11KeyHold::started())
        hold->targetGone();
    m_dimPending = false;
    m_dimLate.stop();
    m_keyboardWatch.stop();
    // The kit's rule: the keys go back to the window the person was in when the panel came,
    // another program's or ours; the panel takes them again when it is next shown.
    m_panel->setTakesFocus(false);
    m_panel->hide();
    m_panel->setTakesFocus(true);
    if (m_dim)
        m_dim->hide();
    QPointer<CapturePanel> self(this);
    m_panel->onResign = [self] {
        if (self)
            self->hide();
    };
    if (m_model.tour()) {
        m_model.setTour(std::nullopt);
        if (onTourClose)
            onTourClose();
    }
}

void CapturePanel::hide()
{
    m_addedTimer.stop();
    if (m_inApp) {
        // Not a dismissal: what was typed waits for the next showing, in either mode.
        traceField("capture in the window closed, field kept", m_model.text());
        keepLine();
        m_inApp = false;
        if (onInAppChange)
            onInAppChange(false);
        QWidget *win = inAppWindow ? inAppWindow() : nullptr;
        if (win) {
            if (m_restoreTo && m_restoreTo->window() == win && m_restoreTo->isVisible())
                m_restoreTo->setFocus(Qt::OtherFocusReason);
            else if (QWidget *f = win->focusWidget())
                f->clearFocus();
        }
        m_restoreTo = nullptr;
        m_inAppHold->end(this); // keys typed before the field had the keyboard go where it is now
        return;
    }
    if (!panelVisible())
        return;
    traceField("panel closed, field kept", m_model.text());
    // Not a dismissal: what was typed waits for the next showing.
    keepLine();
    keepTourLine();
    m_tourClosed = m_model.tour().has_value();
    closeFloating();
}

void CapturePanel::dismiss()
{
    // Escape drops the line the sheet shows, nothing else: the drafts stay offered. A line the
    // guard took, all or in part, for the end of one typed in another program may be the
    // person's: it is kept as a draft, never dropped on a guess.
    if (m_lineGuarded && (panelVisible() || m_inApp)) {
        traceField("panel dismissed, guarded line kept", m_model.text());
        hide();
        return;
    }
    // A line brought back from the drafts was kept already: Escape puts it back, as typed on.
    // Emptying the field is how a draft goes.
    if (m_model.fromDraft() && (panelVisible() || m_inApp)) {
        traceField(m_inApp ? "capture in the window dismissed, draft kept" : "panel dismissed, draft kept", m_model.text());
        hide();
        return;
    }
    if (panelVisible() || m_inApp)
        traceField(m_inApp ? "capture in the window dismissed, field dropped" : "panel dismissed, field dropped",
                   m_model.text());
    m_model.setText(QString());
    m_model.setComposing(std::nullopt);
    hide();
}

void CapturePanel::preset(const CapturePreset &p)
{
    // A line that came back goes where it was going; the screen's destination does not move it.
    if (m_cameBack)
        return;
    for (const CaptureModel::Target &t : m_model.targets()) {
        if (t.target == p.target) {
            m_model.setTarget(p.target);
            break;
        }
    }
    m_model.setFolders(m_store.captureFolders(m_model.target()));
    m_model.setFolder(p.folder);
}

void CapturePanel::fail(const QString &reason)
{
    m_model.setAdded(std::nullopt);
    m_model.setFailure(reason);
    m_addedTimer.start(PanelStyle::failureMs);
}

void CapturePanel::save()
{
    if (m_closeAtPause.isActive()) {
        closeByKey(); // typed on after the key again: the Return was meant where the line goes on
        return;
    }
    if (heldForTheCommand())
        return;
    if (std::exchange(m_headElsewhere, false)) {
        // The line began in a field of the window, which kept its start: not filed on a guess.
        refusedReturn(crossedHint());
        return;
    }
    if (m_model.tour() && !m_inApp) {
        if (onTourSave)
            onTourSave();
        return;
    }
    const Store::CaptureTarget target = m_model.target();
    // The team may have gone while the panel was open (left, removed by a team-mate): nothing
    // is filed, the line stays, and the next Return goes to the user's own cards.
    if (!target.isMe() && !m_store.team(target.teamID)) {
        reloadTargets();
        m_model.setTarget(Store::CaptureTarget::me());
        m_model.setFolder(std::nullopt);
        m_model.setFolders(m_store.captureFolders(Store::CaptureTarget::me()));
        fail(QStringLiteral("팀을 찾을 수 없어 담지 못했어요 · 내 작업으로 바꿨어요"));
        return;
    }

    CaptureModel::Resolved r = m_model.resolve();
    if (r.text.isEmpty())
        return;
    bool made = false;
    if (r.created && r.folder) {
        made = target.isMe() ? m_store.addFolder(*r.folder, QString(), false)
                             : m_store.addTeamFolder(*target.teamID, *r.folder);
        if (made) {
            m_model.setFolders(m_store.captureFolders(target));
        } else {
            r.text = Text::trimSpacesAndNewlines(m_model.text());
            r.folder.reset();
        }
    }
    const std::optional<QString> where = m_store.captureV3(r.text, target, r.folder);
    if (!where) {
        // Nothing filed: a folder made only for this line goes again.
        if (made && r.folder) {
            if (target.isMe()) {
                m_store.removeFolder(*r.folder);
            } else if (target.teamID) {
                m_store.removeEmptyTeamFolder(*target.teamID, *r.folder);
            }
            m_model.setFolders(m_store.captureFolders(target));
        }
        if (!target.isMe() && !m_store.team(target.teamID)) {
            reloadTargets();
            m_model.setTarget(Store::CaptureTarget::me());
            m_model.setFolder(std::nullopt);
            m_model.setFolders(m_store.captureFolders(Store::CaptureTarget::me()));
            fail(QStringLiteral("팀을 찾을 수 없어 담지 못했어요 · 내 작업으로 바꿨어요"));
        } else {
            fail(QStringLiteral("담지 못했어요 · 다시 눌러 주세요"));
        }
        return;
    }
    launchFly();
    m_lineGuarded = false; // filed: the next line in the open capture is a new one
    m_model.setText(QString());
    m_model.setFolder(std::nullopt);
    m_model.setFailure(std::nullopt);
    m_model.setAdded(CaptureModel::Added{r.text, *where});
    m_addedTimer.start(PanelStyle::addedMs);
}

void CapturePanel::launchFly()
{
    QWidget *win = m_inApp ? (inAppWindow ? inAppWindow() : nullptr) : m_panel.data();
    if (!win)
        return;
    const std::optional<QPoint> target = cloudPoint ? cloudPoint() : std::nullopt;
    if (!target)
        return;
    const QRect r = m_model.inputFrame;
    const QPoint origin = win->mapToGlobal(QPoint(0, 0));
    const QPointF from(origin.x() + r.x() + 40, origin.y() + r.y() + 4);
    const QPointF to(target->x() - 18, target->y() - 1);
    if (onLaunch)
        onLaunch();
    QPointer<CapturePanel> self(this);
    m_fly.fly(from, to, [self] {
        if (self && self->onLanded)
            self->onLanded();
    });
}

QRect captureDimRect(const QRect &screen, const QRect &available)
{
    // Only a top panel counts: the work area may also shrink for side and bottom panels.
    const bool topPanel = available.isValid() && available.top() > screen.top() && available.top() <= screen.bottom() &&
                          available.left() < screen.right() && available.right() > screen.left();
    QRect r = screen;
    if (topPanel)
        r.setTop(available.top());
    return r;
}

std::unique_ptr<CapturePort> makeCapturePanel(Store &store)
{
    return std::make_unique<CapturePanel>(store);
}

} // namespace varno::capture
