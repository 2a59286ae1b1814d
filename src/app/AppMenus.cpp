// The main window and its menus.
#include "app/AppDelegate.h"
#include "app/PhotoPickerDialog.h"
#include "app/TextFocus.h"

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

#include "ui/kit/FieldKeyHold.h"
#include "ui/text/Caret.h"
#include "ui/text/FormatItems.h"
#include "ui/text/MemoFocus.h"
#include "ui/text/MemoTextView.h"

namespace varno {

namespace {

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
    // An open in-window capture owns the window: a command that opens or shows something else
    // closes it first (the typed line waits for the next showing), so what opens lies above
    // and has the keyboard and Escape. Commands that act on the capture's own field (the edit
    // menu) or on capture itself, and quitting, leave it be.
    auto over = [self](std::function<void()> run) {
        return [self, run = std::move(run)] {
            if (self && self->m_capture && self->m_capture->inApp())
                self->m_capture->hide();
            run();
        };
    };

    // The application menu (the other desktop shows it under the application's name).
    QMenu *app = m_menuBar->addMenu(QStringLiteral("varno"));
    add(app, QStringLiteral("varno 정보"), QStringLiteral("menuAbout"), {}, over(mine(&AppDelegate::showAbout)))
        ->setEnabled(true);
    add(app, QStringLiteral("업데이트 확인…"), QStringLiteral("menuCheckUpdates"), {},
        over(mine(&AppDelegate::menuCheckUpdates)));
    app->addSeparator();
    add(app, QStringLiteral("설정…"), QStringLiteral("menuSettings"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
        over(mine(&AppDelegate::menuSettings)));
    app->addSeparator();
    add(app, QStringLiteral("varno 가리기"), QStringLiteral("menuHide"), QKeySequence(Qt::CTRL | Qt::Key_H), over([self] {
        if (self && self->m_window)
            self->m_window->hide();
    }));
    add(app, QStringLiteral("varno 종료"), QStringLiteral("menuQuit"), QKeySequence(Qt::CTRL | Qt::Key_Q),
        [] { QCoreApplication::exit(0); }); // quit() would stop at the main window, which only hides

    QMenu *file = m_menuBar->addMenu(QStringLiteral("파일"));
    add(file, QStringLiteral("담아두기"), QStringLiteral("menuCapture"), QKeySequence(Qt::CTRL | Qt::Key_N),
        mine(&AppDelegate::menuCapture));
    file->addSeparator();
    add(file, QStringLiteral("할 일 고르기"), QStringLiteral("menuPick"), QKeySequence(Qt::CTRL | Qt::Key_K),
        over(mine(&AppDelegate::menuPick)));
    QAction *finish = add(file, QStringLiteral("지금 하는 일 끝내기"), QStringLiteral("menuFinish"),
                          QKeySequence(Qt::CTRL | Qt::Key_Return), mine(&AppDelegate::menuFinish));
    finish->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    add(file, QStringLiteral("창 닫기"), QStringLiteral("menuClose"), QKeySequence(Qt::CTRL | Qt::Key_W), over([] {
        if (QWidget *w = QApplication::activeWindow())
            w->close();
    }));

    QMenu *edit = m_menuBar->addMenu(QStringLiteral("편집"));
    add(edit, QStringLiteral("실행 취소"), QStringLiteral("menuUndo"), QKeySequence(Qt::CTRL | Qt::Key_Z),
        mine(&AppDelegate::menuUndo));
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
    for (const QList<text::FormatItem> &group : text::FormatItem::groups()) {
        QList<FormatRow> rows;
        for (const text::FormatItem &item : group) {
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
                         QKeySequence(Qt::CTRL | row.key), over([self, raw] {
                             if (self)
                                 self->menuGo(raw);
                         }));
        a->setData(raw);
    }
    go->addSeparator();
    add(go, QStringLiteral("사이드바 접기 / 펼치기"), QStringLiteral("menuSidebar"),
        QKeySequence(Qt::CTRL | Qt::Key_Backslash), over(mine(&AppDelegate::menuSidebar)));
    add(go, QStringLiteral("단축키"), QStringLiteral("menuShortcuts"), QKeySequence(Qt::CTRL | Qt::Key_Slash),
        over(mine(&AppDelegate::menuShortcuts)));
    add(go, QStringLiteral("끝난 일 검색"), QStringLiteral("menuSearch"), QKeySequence(Qt::CTRL | Qt::Key_F),
        over(mine(&AppDelegate::menuSearch)));

    QMenu *window = m_menuBar->addMenu(QStringLiteral("윈도우"));
    add(window, QStringLiteral("최소화"), QStringLiteral("menuMinimize"), QKeySequence(Qt::CTRL | Qt::Key_M), over([] {
        if (QWidget *w = QApplication::activeWindow())
            w->showMinimized();
    }));
    add(window, QStringLiteral("varno 열기"), QStringLiteral("menuShow"), {}, over(mine(&AppDelegate::menuShow)));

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
    // The picker's field comes a turn or more later: the keys typed on meanwhile wait for it.
    if (m_window && QApplication::activeWindow() == m_window)
        kit::fieldComing(m_window);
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
    m_store->finishNowWithUndo();
}

void AppDelegate::menuUndo()
{
    // A text field takes back its own typing; elsewhere in the window the step is the last
    // finish, wherever it was pressed (the tray's popover included).
    QWidget *focus = QApplication::focusWidget();
    const bool inWindow = m_window && QApplication::activeWindow() == m_window;
    if (!isTextView(focus) && inWindow && m_store->hasUndoSnapshot()) {
        m_store->undoLast();
        return;
    }
    sendStepToFocus("undoEdit", "undo");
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

} // namespace varno
