#include "app/AppDelegate.h"
#include "app/PhotoPickerDialog.h"

#include "model/Clock.h"
#include "platform/IdleTime.h"
#include "platform/RunningCopies.h"
#include "platform/SystemEvents.h"
#include "store/Scheduler.h"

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
#include <QTextEdit>
#include <QUrl>

#include "ui/text/Caret.h"
#include "ui/text/FormatItems.h"
#include "ui/text/MemoFocus.h"
#include "ui/text/MemoTextView.h"

namespace varno {

namespace {

const QString kInbox = QStringLiteral("모아둔 일");

// Option+Space in the other desktop's numbers.
constexpr quint32 kSpaceKeyCode = 49;
constexpr quint32 kOptionMask = 2048;

bool isTextView(const QWidget *w)
{
    return w && (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w) ||
                 qobject_cast<const QPlainTextEdit *>(w) || w->inherits("text::CaretTextView"));
}

bool isMemoView(const QWidget *w)
{
    return w && w->inherits("text::MemoTextView");
}

// The empty content area shown until the workspace is plugged in.
QWidget *emptyContent(QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QStringLiteral("emptyWorkspace"));
    w->setMinimumSize(MainWindow::kMinimumSize.width(), 0);
    return w;
}

// A standard editing action handed to whatever has the keyboard focus.
void sendToFocus(const char *slot)
{
    if (QWidget *focus = QApplication::focusWidget())
        QMetaObject::invokeMethod(focus, slot);
}

// Undo and Redo go to the editor's own steps where it has them (a memo takes an edit and the
// renumbering it caused together), else to the toolkit's.
void sendStepToFocus(const char *own, const char *plain)
{
    const QWidget *focus = QApplication::focusWidget();
    const bool hasOwn = focus && focus->metaObject()->indexOfMethod(QByteArray(own) + "()") >= 0;
    sendToFocus(hasOwn ? own : plain);
}

} // namespace

// ---- construction

AppDelegate::AppDelegate() : AppDelegate(Deps()) {}

AppDelegate::AppDelegate(Deps deps, QObject *parent) : QObject(parent), m_deps(std::move(deps))
{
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
    m_ui->endMemoEditing = [] { MemoFocus::shared().reset(); };
    formatHook = [](QWidget *focus, const QString &id) {
        auto *view = qobject_cast<text::MemoTextView *>(focus);
        if (!view)
            return false;
        for (const FormatItem &item : FormatItem::all()) {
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

void AppDelegate::launch()
{
    if (m_launched)
        return;
    m_launched = true;
    const QDateTime previous = m_store->lastActiveAt(); // before anything stamps a new one

    buildMenu();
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
        team().start();

    m_tour->openWorkspace = [self](Pane pane) {
        if (self)
            self->openWorkspace(pane);
    };
    m_tour->appWindow = [self]() -> QWidget * { return self ? self->m_window.data() : nullptr; };

    wireUpdate();

    after(0.5, [](AppDelegate &d) {
        if (!d.m_capture->hasPanel())
            d.m_capture->build();
    });

    m_ui->onOpenCapture = [self](std::optional<CapturePreset> preset) {
        if (self)
            self->showCapture(preset);
    };

    m_capture->cloudPoint = [self]() -> std::optional<QPoint> {
        return self ? self->m_status->cloudPoint() : std::nullopt;
    };
    m_capture->inAppWindow = [self]() -> QWidget * { return self ? self->m_window.data() : nullptr; };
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

    if (!m_deps.hotKeys) {
        m_ownHotKeys = platform::createHotKeyBackend();
        m_deps.hotKeys = m_ownHotKeys.get();
    }
    HotKey::setBackend(m_deps.hotKeys);
    m_hotKey = std::make_unique<HotKey>(kSpaceKeyCode, kOptionMask, [self] {
        if (self)
            self->toggleCapture();
    });
    if (m_hotKey->status() == HotKey::Status::conflict)
        tellHotKeyConflict();
    else if (m_hotKey->status() == HotKey::Status::unavailable)
        qInfo().noquote() << "[varno] Alt+Space를 등록할 수 없습니다: 이 화면에서는 전역 단축키를 쓸 수 없습니다";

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
        AppState w = m_store->s();
        w.onboarded = true;
        m_store->setS(std::move(w));
    }
    if (onboarded() || !m_tour->available()) {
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
}

void AppDelegate::tellHotKeyConflict()
{
    qInfo().noquote() << "[varno] Alt+Space 등록 실패: 다른 프로그램이 이미 쓰고 있습니다";
    // Told on the main window once it is up: at launch it is not shown yet.
    m_conflictUntold = true;
    if (m_window && m_window->isVisible())
        presentHotKeyConflict();
}

void AppDelegate::presentHotKeyConflict()
{
    if (!m_conflictUntold || !m_window)
        return;
    m_conflictUntold = false;
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("varno"),
                                QStringLiteral("다른 프로그램이 Alt+Space를 쓰고 있어요."), QMessageBox::Ok, m_window);
    box->setObjectName(QStringLiteral("hotKeyConflict"));
    box->setInformativeText(QStringLiteral(
        "담아두기는 varno 창에서 Ctrl+N이나 파일 메뉴로 열 수 있어요. 어디서든 열려면 데스크톱의 키보드 설정에서 "
        "‘varno --capture’ 명령에 단축키를 지정하세요."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal); // the app keeps working underneath
    box->show();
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
    // A finish asked for a moment ago must reach the file.
    if (m_ui->settleHook)
        m_ui->settleHook();
    m_store->setLastActiveAt(Clock::now());
    if (m_team)
        m_team->stop();
    m_store->saveNowAndWait();
}

// ---- window, reopen, URLs

void AppDelegate::showWindow()
{
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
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
        if (!team().handle(raw))
            m_tour->beginInvite(url.toString(), false);
        return;
    }
}

// ---- main window and menus

void AppDelegate::makeWindow()
{
    auto *window = new MainWindow();
    window->restoreFrame();
    QWidget *content = m_deps.makeContent ? m_deps.makeContent(*this, window) : emptyContent(window);
    window->setCentralWidget(content);
    if (m_menuBar)
        window->setMenuBar(m_menuBar);

    QPointer<AppDelegate> self(this);
    connect(window, &MainWindow::becameKey, this, [self] {
        if (self)
            self->stampActive();
        if (self)
            self->validateMenus();
        if (self)
            self->presentHotKeyConflict();
    });
    connect(window, &MainWindow::closing, this, [self] {
        if (!self)
            return;
        if (self->m_tour->active() && self->m_tour->step() == TourPort::Step::appTips)
            self->m_tour->complete();
    });
    m_window = window;
}

QMenuBar *AppDelegate::menuBar() const
{
    return m_menuBar;
}

QAction *AppDelegate::action(const QString &objectName) const
{
    return m_menuBar ? m_menuBar->findChild<QAction *>(objectName) : nullptr;
}

void AppDelegate::buildMenu()
{
    m_menuBar = new QMenuBar();
    m_menuBar->setObjectName(QStringLiteral("mainMenu"));
    QPointer<AppDelegate> self(this);

    auto add = [&](QMenu *menu, const QString &title, const QString &name, const QKeySequence &key,
                   std::function<void()> run) {
        QAction *a = menu->addAction(title);
        a->setObjectName(name);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
        return a;
    };
    auto mine = [self](void (AppDelegate::*m)()) {
        return [self, m] {
            if (self)
                (self.data()->*m)();
        };
    };

    // The application menu (the other desktop shows it under the application's name).
    QMenu *app = m_menuBar->addMenu(QStringLiteral("varno"));
    add(app, QStringLiteral("varno 정보"), QStringLiteral("menuAbout"), {}, mine(&AppDelegate::showAbout))
        ->setEnabled(true);
    add(app, QStringLiteral("업데이트 확인…"), QStringLiteral("menuCheckUpdates"), {},
        mine(&AppDelegate::menuCheckUpdates));
    app->addSeparator();
    add(app, QStringLiteral("설정…"), QStringLiteral("menuSettings"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
        mine(&AppDelegate::menuSettings));
    app->addSeparator();
    add(app, QStringLiteral("varno 가리기"), QStringLiteral("menuHide"), QKeySequence(Qt::CTRL | Qt::Key_H), [self] {
        if (self && self->m_window)
            self->m_window->hide();
    });
    add(app, QStringLiteral("varno 종료"), QStringLiteral("menuQuit"), QKeySequence(Qt::CTRL | Qt::Key_Q),
        [] { QCoreApplication::exit(0); }); // quit() would stop at the main window, which only hides

    QMenu *file = m_menuBar->addMenu(QStringLiteral("파일"));
    add(file, QStringLiteral("담아두기"), QStringLiteral("menuCapture"), QKeySequence(Qt::CTRL | Qt::Key_N),
        mine(&AppDelegate::menuCapture));
    file->addSeparator();
    add(file, QStringLiteral("할 일 고르기"), QStringLiteral("menuPick"), QKeySequence(Qt::CTRL | Qt::Key_K),
        mine(&AppDelegate::menuPick));
    QAction *finish = add(file, QStringLiteral("지금 하는 일 끝내기"), QStringLiteral("menuFinish"),
                          QKeySequence(Qt::CTRL | Qt::Key_Return), mine(&AppDelegate::menuFinish));
    finish->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    add(file, QStringLiteral("창 닫기"), QStringLiteral("menuClose"), QKeySequence(Qt::CTRL | Qt::Key_W), [] {
        if (QWidget *w = QApplication::activeWindow())
            w->close();
    });

    QMenu *edit = m_menuBar->addMenu(QStringLiteral("편집"));
    add(edit, QStringLiteral("실행 취소"), QStringLiteral("menuUndo"), QKeySequence(Qt::CTRL | Qt::Key_Z),
        [] { sendStepToFocus("undoEdit", "undo"); });
    add(edit, QStringLiteral("실행 복귀"), QStringLiteral("menuRedo"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [] { sendStepToFocus("redoEdit", "redo"); });
    edit->addSeparator();
    add(edit, QStringLiteral("오려두기"), QStringLiteral("menuCut"), QKeySequence(Qt::CTRL | Qt::Key_X),
        [] { sendToFocus("cut"); });
    add(edit, QStringLiteral("복사"), QStringLiteral("menuCopy"), QKeySequence(Qt::CTRL | Qt::Key_C),
        [] { sendToFocus("copy"); });
    add(edit, QStringLiteral("붙여넣기"), QStringLiteral("menuPaste"), QKeySequence(Qt::CTRL | Qt::Key_V),
        [] { sendToFocus("paste"); });
    add(edit, QStringLiteral("전체 선택"), QStringLiteral("menuSelectAll"), QKeySequence(Qt::CTRL | Qt::Key_A),
        [] { sendToFocus("selectAll"); });
    edit->addSeparator();
    // Format: three groups of memo line formats; the third group's only item
    // (the quote) has no menu entry, so the menu ends with a separator.
    QMenu *format = edit->addMenu(QStringLiteral("서식"));
    format->menuAction()->setObjectName(QStringLiteral("menuFormatSubmenu"));
    // Only the line formats get menu entries; a group without any still adds
    // its separator, so the menu ends with one for the quote group.
    const QStringList withEntry = {QStringLiteral("check"), QStringLiteral("bullet"), QStringLiteral("number"),
                                   QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3")};
    struct FormatRow {
        QString id;
        QString title;
        QKeySequence key;
    };
    QList<QList<FormatRow>> formatGroups;
    for (const QList<FormatItem> &group : FormatItem::groups()) {
        QList<FormatRow> rows;
        for (const FormatItem &item : group) {
            QKeySequence key;
            if (!item.key.isEmpty())
                key = QKeySequence(QKeyCombination(item.modifiers, Qt::Key(item.key.at(0).toUpper().unicode())));
            rows.append({item.id, item.label, key});
        }
        formatGroups.append(rows);
    }
    for (qsizetype g = 0; g < formatGroups.size(); ++g) {
        if (g > 0)
            format->addSeparator();
        for (const FormatRow &row : std::as_const(formatGroups.at(g))) {
            if (!withEntry.contains(row.id))
                continue;
            const QString id = row.id;
            QAction *a = add(format, row.title, QStringLiteral("menuFormat.") + id, row.key, [self, id] {
                if (self)
                    self->menuFormat(id);
            });
            a->setData(id);
        }
    }

    QMenu *go = m_menuBar->addMenu(QStringLiteral("이동"));
    const struct {
        const char16_t *title;
        Pane pane;
        Qt::Key key;
    } panes[] = {
        {u"지금 하는 일", Pane::now, Qt::Key_1},   {u"할 일", Pane::works, Qt::Key_2},
        {u"끝난 일", Pane::archive, Qt::Key_3},    {u"팀 현황", Pane::team, Qt::Key_4},
        {u"팀 작업들", Pane::teamhome, Qt::Key_5},
    };
    for (const auto &row : panes) {
        const QString raw = paneRaw(row.pane);
        QAction *a = add(go, QString::fromUtf16(row.title), QStringLiteral("menuGo.") + raw,
                         QKeySequence(Qt::CTRL | row.key), [self, raw] {
                             if (self)
                                 self->menuGo(raw);
                         });
        a->setData(raw);
    }
    go->addSeparator();
    add(go, QStringLiteral("사이드바 접기 / 펼치기"), QStringLiteral("menuSidebar"),
        QKeySequence(Qt::CTRL | Qt::Key_Backslash), mine(&AppDelegate::menuSidebar));
    add(go, QStringLiteral("단축키"), QStringLiteral("menuShortcuts"), QKeySequence(Qt::CTRL | Qt::Key_Slash),
        mine(&AppDelegate::menuShortcuts));
    add(go, QStringLiteral("끝난 일 검색"), QStringLiteral("menuSearch"), QKeySequence(Qt::CTRL | Qt::Key_F),
        mine(&AppDelegate::menuSearch));

    QMenu *window = m_menuBar->addMenu(QStringLiteral("윈도우"));
    add(window, QStringLiteral("최소화"), QStringLiteral("menuMinimize"), QKeySequence(Qt::CTRL | Qt::Key_M), [] {
        if (QWidget *w = QApplication::activeWindow())
            w->showMinimized();
    });
    add(window, QStringLiteral("varno 열기"), QStringLiteral("menuShow"), {}, mine(&AppDelegate::menuShow));

    // Qt has no validation hook: enabled states are refreshed when a menu opens
    // and when the focus or the state they read changes.
    for (QMenu *menu : m_menuBar->findChildren<QMenu *>())
        connect(menu, &QMenu::aboutToShow, this, &AppDelegate::validateMenus);
    connect(qApp, &QApplication::focusChanged, this, &AppDelegate::validateMenus);
    connect(m_store.get(), &Store::changed, this, &AppDelegate::validateMenus);
    connect(m_ui.get(), &UIState::changed, this, [this](UIState::Field f) {
        if (f == UIState::Field::captureOpen)
            validateMenus();
    });
}

void AppDelegate::validateMenus()
{
    if (!m_menuBar)
        return;
    QWidget *focus = QApplication::focusWidget();
    const bool keyIsMain = m_window && QApplication::activeWindow() == m_window;
    const bool memoFocused = QApplication::activeWindow() && isMemoView(focus);
    for (QAction *a : m_menuBar->findChildren<QAction *>()) {
        const QString name = a->objectName();
        if (name.startsWith(QLatin1String("menuFormat.")))
            a->setEnabled(memoFocused);
        else if (name == QLatin1String("menuFinish"))
            a->setEnabled(m_capture && !m_capture->inApp() && !m_capture->panelVisible());
        else if (name == QLatin1String("menuCapture"))
            a->setEnabled(!(keyIsMain && focus && focus->window() == m_window && isTextView(focus)));
        else if (name == QLatin1String("menuGo.team") || name == QLatin1String("menuGo.teamhome"))
            a->setEnabled(m_store->hasTeam());
    }
}

void AppDelegate::menuGo(const QString &raw)
{
    if (!onboarded())
        return;
    const std::optional<Pane> pane = paneFromRaw(raw);
    if (!pane)
        return;
    if ((*pane == Pane::team || *pane == Pane::teamhome) && !m_store->hasTeam())
        return;
    m_ui->go(*pane);
    showWindow();
}

void AppDelegate::menuSidebar()
{
    if (onboarded())
        m_ui->setSidebarCollapsed(!m_ui->sidebarCollapsed());
}

void AppDelegate::menuShortcuts()
{
    if (!onboarded())
        return;
    m_ui->go(Pane::shortcuts);
    showWindow();
}

void AppDelegate::menuSearch()
{
    if (!onboarded())
        return;
    m_ui->go(Pane::archive);
    showWindow();
}

void AppDelegate::menuSettings()
{
    if (!onboarded())
        return;
    m_ui->go(Pane::account);
    showWindow();
}

void AppDelegate::menuPick()
{
    if (!onboarded())
        return;
    m_ui->go(Pane::now);
    m_ui->setNowDetail(false);
    showWindow();
    // Once the now pane has been laid out.
    QPointer<AppDelegate> self(this);
    QMetaObject::invokeMethod(
        this, [self] { if (self) self->m_ui->setPickOpen(true); }, Qt::QueuedConnection);
}

void AppDelegate::takeUndo()
{
    m_store->takeUndoSnapshot();
}

void AppDelegate::menuFinish()
{
    if (!onboarded() || !m_store->s().now)
        return;
    if (m_ui->finishHook && m_ui->pane() == Pane::now && m_window && QApplication::activeWindow() == m_window) {
        m_ui->finishHook();
        return;
    }
    takeUndo();
    m_store->finishNow();
}

void AppDelegate::menuShow()
{
    showWindow();
}

void AppDelegate::menuCapture()
{
    toggleCapture();
}

void AppDelegate::menuFormat(const QString &formatID)
{
    QWidget *focus = QApplication::activeWindow() ? QApplication::focusWidget() : nullptr;
    if (!isMemoView(focus) || !formatHook)
        return;
    formatHook(focus, formatID);
}

void AppDelegate::menuCheckUpdates()
{
    m_update->setFailed(false);
    m_update->checkForUpdates();
}

// ---- key monitor

void AppDelegate::installKeys()
{
    if (m_keysInstalled)
        return;
    m_keysInstalled = true;
    qApp->installEventFilter(this);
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
    // Keys that finish a syllable belong to the input method, not to the panels.
    if (text::isComposing(focus))
        return false;

    if (event->key() == Qt::Key_Backslash && mods == Qt::ControlModifier) {
        if (!onboarded())
            return false;
        menuSidebar();
        return true;
    }
    if (event->key() != Qt::Key_Escape)
        return false;

    // The team overlay closes first and alone; panels behind it stay as they are.
    if (m_ui->teamFlow()) {
        m_ui->setTeamFlow(std::nullopt);
        return true;
    }

    const bool textFocus = isTextView(focus);
    if (m_ui->worksMenu() || m_ui->pickFor() || m_ui->folderSheet()) {
        if (!textFocus) {
            m_ui->setWorksMenu(false);
            m_ui->setWorksMenuAsk(false);
            m_ui->setPickFor(std::nullopt);
            m_ui->setFolderSheet(false);
            return true;
        }
    }
    if (m_ui->anyPanel() || m_ui->profileMenu()) {
        if ((!textFocus || isMemoView(focus)) && !m_ui->teamFlow()) {
            m_ui->closePanels();
            m_ui->setProfileMenu(false);
            return true;
        }
    }
    return false;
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
    return decideAnswersHotKey(selfActive, copies->selfLaunchedAt(), copies->others());
}

bool AppDelegate::mainWindowFrontmost() const
{
    return m_window && m_window->isVisible() && QApplication::activeWindow() == m_window &&
           QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void AppDelegate::toggleCapture()
{
    if (!answersHotKey())
        return;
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
    if (mainWindowFrontmost()) {
        if (m_capture->inApp()) {
            m_capture->hide();
        } else {
            m_capture->showInApp();
            if (const std::optional<CapturePreset> preset = screenPreset())
                m_capture->preset(*preset);
        }
        return;
    }
    if (m_capture->panelVisible())
        m_capture->hide();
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

// ---- check-in card

QString checkInSinceLabel(int minutes)
{
    if (minutes < 1)
        return QStringLiteral("방금 시작");
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral("분째");
    return QString::number(minutes / 60) + QStringLiteral("시간째");
}

void AppDelegate::showElapsed(const NowItem &item, int minutes)
{
    wireNotify();
    m_notify->setTitle(item.title);
    m_notify->setSince(checkInSinceLabel(minutes));
    m_notify->setPressedKeep(false);
    const bool backoff = m_reminder->keepStreak >= 2 && !m_reminder->backoffOffered;
    m_notify->setShowBackoff(backoff);
    if (backoff)
        m_reminder->backoffOffered = true;
    // Drop an older undo; dropping moves the token on, so a stale undo link
    // elsewhere stops offering what can no longer be undone.
    m_store->dropUndoSnapshot();
    m_notify->go(CheckInPort::Stage::ask);
    m_notify->show();
}

void AppDelegate::refreshAsk()
{
    const std::optional<NowItem> &now = m_store->s().now;
    if (!now)
        return;
    m_notify->setTitle(now->title);
    const qint64 minutes = now->at.secsTo(Clock::now()) / 60;
    m_notify->setSince(checkInSinceLabel(int(minutes)));
}

void AppDelegate::loadPicks(int limit)
{
    QList<CheckInPort::Pick> picks;
    for (const Store::Candidate &c : m_store->recentCandidates(limit))
        picks.append({c.card.id, c.card.text, c.folder});
    m_notify->setPicks(picks);
}

void AppDelegate::wireNotify()
{
    using Stage = CheckInPort::Stage;
    QPointer<AppDelegate> self(this);
    auto guard = [self](std::function<void(AppDelegate &)> f) {
        return [self, f = std::move(f)] {
            if (self)
                f(*self);
        };
    };
    CheckInPort::Callbacks cb;
    cb.onKeep = guard([](AppDelegate &d) {
        if (d.m_notify->pressedKeep())
            return;
        d.m_reminder->restartClock();
        d.m_reminder->keepStreak += 1;
        d.m_notify->setPressedKeep(true);
        d.after(0.4, [](AppDelegate &d2) { d2.m_notify->dismissUpward(); });
    });
    cb.onStopToday = guard([](AppDelegate &d) {
        d.m_reminder->muteCurrentToday();
        d.m_notify->setShowBackoff(false);
        d.m_notify->dismissUpward();
    });
    cb.onSwitch = guard([](AppDelegate &d) {
        d.m_notify->setPressedSwitch(true);
        d.after(0.18, [](AppDelegate &d2) {
            d2.m_notify->setPressedSwitch(false);
            d2.loadPicks(5);
            d2.m_notify->go(Stage::picking);
        });
    });
    cb.onCancel = guard([](AppDelegate &d) {
        if (d.m_notify->stage() == Stage::picking) {
            d.refreshAsk();
            d.m_notify->go(Stage::ask);
        } else {
            d.m_notify->hide();
        }
    });
    cb.onFinish = guard([](AppDelegate &d) {
        if (!d.m_store->s().now)
            return;
        d.takeUndo();
        d.m_store->finishNow();
        d.m_notify->setDoneOrdinal(int(d.m_store->doneToday()));
        d.m_notify->go(Stage::done);
        d.after(1.6, [](AppDelegate &d2) {
            if (d2.m_notify->stage() != Stage::done)
                return;
            d2.loadPicks(3);
            d2.m_notify->go(Stage::next);
        });
    });
    cb.onChoose = [self](int i) {
        if (!self)
            return;
        AppDelegate &d = *self;
        const QList<CheckInPort::Pick> picks = d.m_notify->picks();
        if (i < 0 || i >= picks.size())
            return;
        const bool ownSnapshot = d.m_notify->stage() == Stage::picking;
        const QUuid id = picks.at(i).id;
        const std::optional<QString> place = d.m_store->locate(id);
        const std::optional<Card> card = d.m_store->card(id);
        // A card that went away meanwhile starts nothing and must not replace the undo at hand.
        if (!place || !card)
            return;
        if (ownSnapshot)
            d.takeUndo();
        const auto start = [&] {
            d.m_store->startNow(card->text, *place, card->note, card->id, false, std::nullopt, std::nullopt);
        };
        // Chosen right after a finish: the finish's undo also takes back this pick.
        if (ownSnapshot)
            start();
        else
            d.m_store->joinUndo(start);
        d.m_notify->setTitle(card->text);
        d.m_notify->go(Stage::started);
        d.after(2.6, [](AppDelegate &d2) {
            if (d2.m_notify->stage() == Stage::started)
                d2.m_notify->hide();
        });
    };
    cb.onUndo = guard([](AppDelegate &d) {
        d.m_store->undoLast();
        d.refreshAsk();
        d.m_notify->go(Stage::ask);
    });
    cb.onRest = guard([](AppDelegate &d) {
        AppState s = d.m_store->s();
        s.resting = true;
        d.m_store->setS(std::move(s));
        d.m_notify->go(Stage::resting);
    });
    cb.onPickAgain = guard([](AppDelegate &d) {
        d.loadPicks(3);
        d.m_notify->go(Stage::next);
    });
    cb.onOpenAll = guard([](AppDelegate &d) {
        d.m_notify->hide();
        d.m_ui->go(Pane::now);
        d.m_ui->setNowDetail(false);
        d.m_ui->setPickOpen(true);
        d.showWindow();
    });
    m_notify->setCallbacks(cb);
}

// ---- resume prompt

void AppDelegate::observe(platform::SystemEvents *events)
{
    if (!events)
        return;
    QPointer<platform::SystemEvents> watched(events);
    m_sessionLocked = [watched] { return watched && watched->locked(); };
    auto later = [this] {
        QPointer<AppDelegate> self(this);
        QMetaObject::invokeMethod(
            this, [self] { if (self) self->maybeResume(std::nullopt); }, Qt::QueuedConnection);
    };
    connect(events, &platform::SystemEvents::woke, this, later);
    connect(events, &platform::SystemEvents::unlocked, this, later);
    connect(events, &platform::SystemEvents::sessionActivated, this, later);
}

void AppDelegate::maybeResume(const std::optional<QDateTime> &since)
{
    const QDateTime now = Clock::now();
    // A stamp made just before this wake or unlock was handled must not hide
    // the absence it ended.
    std::optional<QDateTime> ended = m_absence.takeRecent(now); // consumed by every evaluation
    if (since)
        ended.reset();
    const AppState &s = m_store->s();
    if (!s.onboarded || !s.now)
        return;
    QDateTime last = since ? *since : m_store->lastActiveAt();
    if (ended && (!last.isValid() || *ended < last))
        last = *ended;
    if (!last.isValid() || last.msecsTo(now) < qint64(AbsenceMemo::kLongAbsence * 1000))
        return;
    if (m_resumeShownAt.isValid() && m_resumeShownAt.msecsTo(now) <= 60000)
        return;
    if (m_notify->visible() || m_updateCard->visible())
        return;
    m_resumeShownAt = now;
    m_resumeHover = false;

    const NowItem item = *s.now;
    QPointer<AppDelegate> self(this);
    ResumePrompt prompt;
    prompt.folder = item.folderLabel();
    prompt.title = item.title;
    prompt.context = item.context;
    prompt.lastActive = last;
    prompt.resume = [self] {
        if (!self)
            return;
        self->m_resume->hide(true);
        self->m_ui->go(Pane::now);
        self->m_ui->setNowDetail(false);
        self->showWindow();
    };
    prompt.switchTask = [self] {
        if (!self)
            return;
        self->m_resume->hide(true);
        self->wireNotify();
        self->refreshAsk();
        self->loadPicks(5);
        self->m_notify->show();
        self->m_notify->go(CheckInPort::Stage::picking);
    };
    prompt.close = [self] {
        if (self)
            self->m_resume->hide(true);
    };
    prompt.hover = [self](bool inside) {
        if (self)
            self->m_resumeHover = inside;
    };
    m_resume->show(prompt);
    scheduleResumeFade(m_resumeShownAt, 20);
}

void AppDelegate::scheduleResumeFade(const QDateTime &shownAt, double seconds)
{
    after(seconds, [shownAt](AppDelegate &d) {
        if (d.m_resumeShownAt != shownAt || !d.m_resume->visible())
            return;
        if (!d.m_resumeHover)
            d.m_resume->hide(true);
        else
            d.scheduleResumeFade(shownAt, 5);
    });
}

// ---- update card

void AppDelegate::wireUpdate()
{
    m_updateCard = m_deps.makeUpdateCard ? m_deps.makeUpdateCard(*m_update) : std::make_unique<HeadlessUpdateCard>();
    QPointer<AppDelegate> self(this);
    m_update->onFound = [self] {
        if (self)
            self->showUpdateCard(true);
    };
    m_update->onProgress = [self] {
        if (self)
            self->m_updateCard->show();
    };
    m_update->start();
}

void AppDelegate::showUpdateCard(bool retry)
{
    const bool otherUp = (m_notify && m_notify->visible()) || (m_resume && m_resume->visible());
    if (!otherUp) {
        m_updateCard->show();
        return;
    }
    if (retry)
        after(300, [](AppDelegate &d) { d.showUpdateCard(false); });
}

} // namespace varno
