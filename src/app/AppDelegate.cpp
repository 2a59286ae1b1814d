#include "app/AppDelegate.h"
#include "app/PhotoPickerDialog.h"
#include "app/TextFocus.h"

#include "model/Clock.h"
#include "platform/X11KeyHold.h"
#include "platform/GnomeBinding.h"
#include "platform/IdleTime.h"
#include "platform/RunningCopies.h"
#include "platform/SystemEvents.h"
#include "platform/X11.h"
#include "store/Scheduler.h"
#include "ui/kit/FieldKeyHold.h"
#include "ui/kit/OverlayLayer.h"
#include "ui/kit/Trace.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <utility>

#include "ui/text/Caret.h"
#include "ui/text/FormatItems.h"
#include "ui/text/MemoFocus.h"
#include "ui/text/MemoTextView.h"
#include "ui/text/PendingEdits.h"

namespace varno {

namespace {

const QString kInbox = QStringLiteral("모아둔 일");

} // namespace

// ---- construction

AppDelegate::AppDelegate() : AppDelegate(Deps()) {}

AppDelegate::AppDelegate(Deps deps, QObject *parent) : QObject(parent), m_deps(std::move(deps))
{
    // The kit's field hold traces its steps with the capture key's.
    kit::setTrace(&platform::traceCapture);
    if (m_deps.scheduler) {
        m_scheduler = m_deps.scheduler;
    } else {
        m_ownScheduler = std::make_unique<QtScheduler>();
        m_scheduler = m_ownScheduler.get();
    }
    m_store = std::make_unique<Store>(m_deps.store);
    m_store->photoPicker = &PhotoPickerDialog::shared();
    m_ui = std::make_unique<UIState>();
    if (m_deps.tour) {
        m_tour = std::move(m_deps.tour);
    } else {
        auto none = std::make_unique<HeadlessTour>();
        none->present = false;
        m_tour = std::move(none);
    }
    m_resumeShownAt = QDateTime(); // the distant past
    m_resumeHover = false;
    m_ui->endMemoEditing = [] { text::MemoFocus::shared().reset(); };
    formatHook = [](QWidget *focus, const QString &id) {
        auto *view = qobject_cast<text::MemoTextView *>(focus);
        if (!view)
            return false;
        for (const text::FormatItem &item : text::FormatItem::all()) {
            if (item.id != id)
                continue;
            if (const std::optional<Memo::Kind> kind = item.kind()) {
                view->toggleKind(*kind);
                return true;
            }
            return false;
        }
        return false;
    };
}

AppDelegate::~AppDelegate()
{
    if (qApp) {
        qApp->removeEventFilter(this);
        // Focus changes while the window is torn down must not reach us.
        disconnect(qApp, nullptr, this, nullptr);
    }
    HotKey::setBackend(nullptr);
    m_hotKey.reset();
    // The window is a top-level widget; it goes with the delegate.
    MainWindow *window = m_window.data();
    m_window = nullptr;
    delete window;
}

TeamPort &AppDelegate::team()
{
    if (!m_team)
        m_team = m_deps.makeTeam ? m_deps.makeTeam(*m_store) : std::make_unique<HeadlessTeam>();
    return *m_team;
}

void AppDelegate::after(double seconds, std::function<void(AppDelegate &)> task)
{
    QPointer<AppDelegate> self(this);
    m_scheduler->after(seconds, [self, task = std::move(task)] {
        if (self)
            task(*self);
    });
}

void AppDelegate::stampActive()
{
    if (!sessionLocked())
        m_absence.stamp(*m_store, Clock::now());
}

// ---- launch and stop

namespace {
// Calls `painted` on the turn after the first paint of the widget it watches: by then the
// window's first picture has gone to the screen.
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(std::function<void()> painted) : m_painted(std::move(painted)) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, m_painted);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_painted;
    bool m_seen = false;
};

// A window that is mapped but never exposed (on another desktop, say) still lets the deferred
// work run.
constexpr int kFirstPaintWaitMs = 1500;
} // namespace

void AppDelegate::launch()
{
    if (m_launched)
        return;
    m_launched = true;
    const QDateTime previous = m_store->lastActiveAt(); // before anything stamps a new one

    buildMenu();
    // The key is grabbed before any screen is built: the screens that name it say how capture
    // is reached when another program holds it.
    grabHotKey();
    m_capture = m_deps.makeCapture ? m_deps.makeCapture(*m_store) : std::make_unique<HeadlessCapture>();
    m_update = m_deps.makeUpdate ? m_deps.makeUpdate(*m_store) : std::make_unique<HeadlessUpdate>();
    team();
    makeWindow();
    m_status = m_deps.makeStatus ? m_deps.makeStatus(*m_store, *this, *m_update)
                                 : std::make_unique<HeadlessStatusItem>();

    QPointer<AppDelegate> self(this);
    m_store->onLeaveTeam = [self](const Team &team) {
        if (!self || !team.remote)
            return;
        // Asynchronous on the main thread, like the other team operations.
        QMetaObject::invokeMethod(self, [self, team] { if (self) self->team().leave(team); }, Qt::QueuedConnection);
    };
    m_store->onPhotoChanged = [self] {
        if (self)
            QMetaObject::invokeMethod(self, [self] { if (self) self->team().pushMyPhoto(); }, Qt::QueuedConnection);
    };

    m_control = m_deps.makeControl ? m_deps.makeControl(*m_store) : std::make_unique<HeadlessControl>();
    m_control->start();

    if (!m_deps.arguments.contains(QStringLiteral("--signout")))
        afterFirstPaint([self] {
            if (self)
                self->team().start();
        });

    m_tour->openWorkspace = [self](Pane pane) {
        if (self)
            self->openWorkspace(pane);
    };
    m_tour->appWindow = [self]() -> QWidget * { return self ? self->m_window.data() : nullptr; };

    wireUpdate();

    after(0.5, [](AppDelegate &d) {
        if (!d.m_capture->hasPanel())
            d.m_capture->build();
        d.answersHotKey(); // the other copies are looked for now, not at the first press
    });

    m_ui->onOpenCapture = [self](std::optional<CapturePreset> preset) {
        if (self)
            self->showCapture(preset);
    };

    m_capture->cloudPoint = [self]() -> std::optional<QPoint> {
        return self ? self->m_status->cloudPoint() : std::nullopt;
    };
    m_capture->inAppWindow = [self]() -> QWidget * { return self ? self->m_window.data() : nullptr; };
    if (QAction *opener = m_menuBar ? m_menuBar->findChild<QAction *>(QStringLiteral("menuCapture")) : nullptr)
        m_capture->watchInAppOpener(opener);
    // The other commands that ask for a field in the window: the keys typed on at once wait for it.
    if (QAction *opener = m_menuBar ? m_menuBar->findChild<QAction *>(QStringLiteral("menuPick")) : nullptr)
        kit::watchFieldOpener(opener, [self]() -> QWidget * { return self ? self->m_window.data() : nullptr; });
    m_capture->onInAppChange = [self](bool on) {
        if (self)
            self->m_ui->setCaptureOpen(on);
    };
    m_capture->onLaunch = [self] {
        if (self)
            self->m_status->flightLaunched();
    };
    m_capture->onLanded = [self] {
        if (self)
            self->m_status->landed();
    };

    installKeys();

    m_resume = m_deps.makeResume ? m_deps.makeResume() : std::make_unique<HeadlessResume>();
    m_notify = m_deps.makeCheckIn ? m_deps.makeCheckIn() : std::make_unique<HeadlessCheckIn>();
    wireNotify();
    // Queued: the card's own answers change the store and then its stage in one go.
    connect(m_store.get(), &Store::changed, this, &AppDelegate::checkInFollowsNow, Qt::QueuedConnection);
    // The tour's end is a change of the store: the notice about the capture key waits for it.
    connect(m_store.get(), &Store::changed, this, &AppDelegate::presentHotKeyConflict, Qt::QueuedConnection);

    if (!m_deps.idle) {
        m_ownIdle = platform::createIdleSource();
        m_deps.idle = m_ownIdle.get();
    }
    m_reminder = std::make_unique<ElapsedReminder>(*m_store, m_deps.idle, &m_absence, m_deps.reminderTimer);
    m_reminder->onRemind = [self](const NowItem &item, int minutes) {
        if (self)
            self->showElapsed(item, minutes);
    };
    m_reminder->locked = [self] { return self && self->sessionLocked(); };


    m_store->onStartNow = [self] {
        if (!self)
            return;
        ElapsedReminder &r = *self->m_reminder;
        r.restartClock();
        r.keepStreak = 0;
        r.mutedTitle.reset();
        r.backoffOffered = false;
    };

    // Step 24, the wake observers, is observe(): main hands in the system events.

    if (!onboarded() && !m_tour->available()) {
        // No tour can teach the basics here: the app is simply in use, or capture, the capture
        // button and the check-ins would wait for a tour that never comes.
        m_store->markOnboarded();
    }
    if (onboarded() || !m_tour->available()) {
        // A cold `--capture` opens the floating panel over the program in front, not the window.
        if (!m_deps.arguments.contains(QStringLiteral("--capture")))
            showWindow();
    } else {
        after(0.4, [](AppDelegate &d) {
            if (d.m_tour->active() || d.onboarded())
                return;
            d.m_tour->reset(TourPort::Mode::personal);
            d.m_tour->setStep(TourPort::Step::welcome);
        });
    }

    if (onboarded())
        maybeResume(previous);

    // A plain stamp: the absence before this launch was judged just above.
    m_store->setLastActiveAt(Clock::now());

    if (m_window && m_window->isVisible()) {
        auto watch = std::make_unique<PaintWatch>([self] {
            if (self)
                self->runAfterPaint();
        });
        m_window->installEventFilter(watch.get());
        QTimer::singleShot(kFirstPaintWaitMs, watch.get(), [self] {
            if (self)
                self->runAfterPaint();
        });
        m_paintWatch = std::move(watch);
    } else {
        runAfterPaint();
    }
}

void AppDelegate::afterFirstPaint(std::function<void()> task)
{
    if (m_painted) {
        task();
        return;
    }
    m_afterPaint.push_back(std::move(task));
}

void AppDelegate::runAfterPaint()
{
    m_painted = true;
    m_paintWatch.reset();
    if (m_terminated) {
        m_afterPaint.clear(); // nothing starts on the way out
        return;
    }
    // A task may queue another, which then runs at once.
    for (std::function<void()> &task : std::exchange(m_afterPaint, {}))
        task();
}

void AppDelegate::showAbout()
{
    if (!m_about) {
        auto *box = new QMessageBox(m_window);
        box->setObjectName(QStringLiteral("aboutVarno"));
        box->setWindowTitle(QStringLiteral("varno 정보"));
        box->setText(QStringLiteral("<b>varno</b>"));
        box->setInformativeText(QStringLiteral("버전 ") + QStringLiteral(VARNO_VERSION));
        box->setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
        box->setStandardButtons(QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        m_about = box;
    }
    // Asked again: the same panel comes to the front.
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
}

void AppDelegate::terminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    if (m_control)
        m_control->stop();
    if (m_window)
        m_window->saveFrame();
    handOver();
    if (m_team)
        m_team->stop();
    m_store->saveNowAndWait();
}

void AppDelegate::saveEverything()
{
    handOver();
    m_store->saveNowAndWait();
}

void AppDelegate::handOver()
{
    // What the user typed and has not handed over yet (a title still being edited, a syllable
    // still composing) goes to the store first.
    text::PendingEdits::flushAll();
    // A finish asked for a moment ago must reach the file.
    if (m_ui->settleHook)
        m_ui->settleHook();
    m_store->setLastActiveAt(Clock::now());
}

// ---- window, reopen, URLs

void AppDelegate::showWindow()
{
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    // Brought forward by a press Qt did not see as ours (the hot key, the tray's card): the
    // request carries that press's time, or the window manager may leave the window behind.
    if (const uint32_t time = platform::x11::recentUserTime())
        platform::x11::activateWindow(uint32_t(m_window->winId()), time);
    stampActive();
    presentHotKeyConflict();
}

void AppDelegate::openWorkspace(Pane pane)
{
    if (pane == Pane::team || pane == Pane::teamhome) {
        if (const std::optional<Team> team = m_store->activeTeam())
            m_ui->goTeam(team->id, pane, *m_store);
        else
            m_ui->go(pane);
    } else if (pane == Pane::now) {
        m_ui->go(Pane::now);
        m_ui->setNowDetail(false);
    } else {
        m_ui->go(pane);
    }
    showWindow();
}

void AppDelegate::reopen()
{
    if (m_tour->ownsDesktop() && !onboarded())
        return;
    showWindow();
}

void AppDelegate::openUrls(const QStringList &urls)
{
    // The scheme is compared exactly, before QUrl would fold its case.
    for (const QString &raw : urls) {
        const qsizetype colon = raw.indexOf(QLatin1Char(':'));
        if (colon <= 0 || raw.left(colon) != QLatin1String("varno"))
            continue;
        const QUrl url(raw);
        // Only scheme and host: the rest may carry sign-in secrets.
        qInfo().noquote() << "[varno] 주소 받음: varno://" + url.host();
        if (!m_painted)
            runAfterPaint(); // the team's start comes before an address it handles
        if (!team().handle(raw))
            m_tour->beginInvite(url.toString(), false);
        return;
    }
}
// ---- key monitor

void AppDelegate::installKeys()
{
    if (m_keysInstalled)
        return;
    m_keysInstalled = true;
    qApp->installEventFilter(this);
    connect(m_ui.get(), &UIState::changed, this, [this] { holdWindowEscape(); });
    holdWindowEscape();
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->window() == m_window) {
        // Ctrl+K works anywhere in the window: a field may claim it for its own line editing
        // ("delete to end of line" on X11), so such a claim is refused and the menu's shortcut runs.
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_K && mods == Qt::ControlModifier && !text::isComposing(QApplication::focusWidget())) {
            event->ignore();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        // Each key press reaches the filter once per widget up the chain; act on
        // the first delivery, which is to the focus widget or the window.
        if (w == QApplication::focusWidget() || (!QApplication::focusWidget() && w->isWindow())) {
            if (w->window() == m_window && handleKey(static_cast<QKeyEvent *>(event)))
                return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool AppDelegate::handleKey(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    QWidget *focus = QApplication::focusWidget();
    const bool inMain = focus ? focus->window() == m_window : true;
    if (!inMain)
        return false;
    // Keys that finish a syllable belong to the input method, not to the window's own keys.
    if (text::isComposing(focus))
        return false;

    if (event->key() == Qt::Key_Backslash && mods == Qt::ControlModifier) {
        if (!onboarded())
            return false;
        menuSidebar();
        return true;
    }
    return false;
}

namespace {

// What the window's own rule closes on Escape, once nothing above it took the key.
enum class WindowEscape { none, popovers, panels };

WindowEscape windowEscape(const UIState &ui, const QWidget *focus)
{
    // Keys that finish a syllable belong to the input method, not to the panels.
    if (text::isComposing(focus))
        return WindowEscape::none;
    const bool textFocus = isTextView(focus);
    if ((ui.worksMenu() || ui.pickFor() || ui.folderSheet()) && !textFocus)
        return WindowEscape::popovers;
    // A title field keeps its Escape (it abandons the edit); a memo being edited does not. The
    // team flow's overlay owns the Escape that closes it, and the panels behind it stay.
    if ((ui.anyPanel() || ui.profileMenu()) && (!textFocus || isMemoView(focus)) && !ui.teamFlow())
        return WindowEscape::panels;
    return WindowEscape::none;
}

} // namespace

void AppDelegate::holdWindowEscape()
{
    // The window's rule is a hold on the layer's one path, after everything of the panes and
    // wherever in the window the keyboard is; made anew whenever something it closes opens, so
    // that a floating card opened before that comes after it.
    UIState &ui = *m_ui;
    const bool open = ui.worksMenu() || ui.pickFor() || ui.folderSheet() || ui.anyPanel() || ui.profileMenu();
    if (!m_window || open == m_windowEscapeHeld)
        return;
    m_windowEscapeHeld = open;
    if (!open) {
        kit::OverlayLayer::releaseEscape(m_window, &m_windowEscapeHeld);
        return;
    }
    kit::OverlayLayer::EscapeHold how;
    how.level = kit::OverlayLayer::ZPanes - 1;
    how.anyKeys = true;
    how.tag = &m_windowEscapeHeld;
    // What the key asked for, done on the next turn.
    auto act = std::make_shared<WindowEscape>(WindowEscape::none);
    how.wants = [&ui, act](const QWidget *keys) { return (*act = windowEscape(ui, keys)) != WindowEscape::none; };
    kit::OverlayLayer::holdEscape(m_window, [&ui, act] {
        switch (std::exchange(*act, WindowEscape::none)) {
        case WindowEscape::popovers:
            ui.setWorksMenu(false);
            ui.setWorksMenuAsk(false);
            ui.setPickFor(std::nullopt);
            ui.setFolderSheet(false);
            break;
        case WindowEscape::panels:
            ui.closePanels();
            ui.setProfileMenu(false);
            break;
        case WindowEscape::none: break;
        }
    }, how);
}

// ---- hot key and capture routing

bool AppDelegate::answersHotKey()
{
    platform::RunningCopies *copies = m_deps.copies;
    if (!copies) {
        m_ownCopies = std::make_unique<platform::ProcRunningCopies>();
        copies = m_deps.copies = m_ownCopies.get();
    }
    const bool selfActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
    return decideAnswersHotKey(selfActive, copies->selfLaunchedAt(), copies->rivals());
}

bool AppDelegate::mainWindowFrontmost() const
{
    if (!m_window || !m_window->isVisible() || m_window->isMinimized() || !m_window->windowHandle())
        return false;
    // The toolkit learns that its window lost the keyboard only a moment later (it waits out a
    // focus move between its own windows), so a key pressed right after the person switched to
    // another program would still find the window in front and open capture in it, behind that
    // program. The window manager's word, where there is one, is current.
    if (const uint32_t active = platform::x11::activeWindow())
        return active == uint32_t(m_window->windowHandle()->winId());
    return QApplication::activeWindow() == m_window && QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void AppDelegate::toggleCapture()
{
    platform::traceCapture("toggle");
    if (!answersHotKey())
        return;
    platform::traceCapture("answers");
    if (m_tour->ownsDesktop()) {
        if (m_tour->step() == TourPort::Step::sheet)
            m_capture->hide();
        else
            m_tour->openSheet();
        return;
    }
    if (!onboarded()) {
        showWindow();
        return;
    }
    const bool frontmost = mainWindowFrontmost();
    platform::traceCapture("frontmost asked");
    if (frontmost) {
        if (m_capture->inApp()) {
            m_capture->hideByKey();
        } else {
            m_capture->showInAppByKey();
            if (const std::optional<CapturePreset> preset = screenPreset())
                m_capture->preset(*preset);
        }
        return;
    }
    if (m_capture->panelVisible())
        m_capture->hideByKey();
    else
        m_capture->show();
}

void AppDelegate::showCapture(const std::optional<CapturePreset> &preset)
{
    if (m_tour->ownsDesktop()) {
        m_tour->openSheet();
        return;
    }
    if (!onboarded()) {
        showWindow();
        return;
    }
    if (mainWindowFrontmost())
        m_capture->showInApp();
    else
        m_capture->show();
    std::optional<CapturePreset> chosen = preset;
    if (!chosen && mainWindowFrontmost())
        chosen = screenPreset();
    if (chosen)
        m_capture->preset(*chosen);
}

std::optional<CapturePreset> AppDelegate::screenPreset() const
{
    const Pane pane = m_ui->pane();
    if (pane == Pane::team || pane == Pane::teamhome) {
        const std::optional<Team> team = m_store->activeTeam();
        if (!team)
            return std::nullopt;
        std::optional<QString> folder;
        if (pane == Pane::teamhome && m_ui->teamSeg()) {
            for (const TeamFolder &f : team->folders) {
                if (f.name == *m_ui->teamSeg())
                    folder = f.name;
            }
        }
        return CapturePreset{Store::CaptureTarget::team(team->id), folder};
    }
    if (pane == Pane::works) {
        const std::optional<QString> seg = m_ui->worksSeg();
        if (seg && *seg != kInbox && m_store->s().folderOrder.contains(*seg))
            return CapturePreset{Store::CaptureTarget::me(), seg};
    }
    return std::nullopt;
}

} // namespace varno
