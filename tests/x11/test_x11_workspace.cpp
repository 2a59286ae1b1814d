// The workspace in the real application window on an X server with a window manager: the keys
// reach the shell's menus and key monitor through the real keyboard path.
#include "app/AppFakes.h"
#include "root/CompositionRoot.h"
#include "ui/text/RuledField.h"
#include "ui/text/TitleEditor.h"
#include "ui/workspace/ShortcutsView.h"
#include "ui/workspace/WorkspaceView.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace varno;

// Waits for a condition while the event loop runs; a gtest failure when it never holds.
#define WAIT_FOR(cond, ms) ASSERT_TRUE(QTest::qWaitFor([&] { return bool(cond); }, ms)) << #cond

namespace {

void xdotool(const QStringList &args)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0);
}

// A field that claims every Ctrl chord for itself, as editors bound to line-editing keys do.
class GreedyField final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::ShortcutOverride &&
            static_cast<QKeyEvent *>(e)->modifiers() == Qt::ControlModifier) {
            e->accept();
            return true;
        }
        return QLineEdit::event(e);
    }
};

class WorkspaceX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Focus, activation and stacking as a desktop gives them.
        wm = new QProcess();
        wm->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        ASSERT_TRUE(wm->waitForStarted(5000));
        QTest::qWait(700);
    }
    static void TearDownTestSuite()
    {
        wm->terminate();
        wm->waitForFinished(3000);
        delete wm;
        wm = nullptr;
    }

    void launch()
    {
        QFile state(dir.filePath(QStringLiteral("state.json")));
        ASSERT_TRUE(state.open(QIODevice::WriteOnly));
        state.write(R"({"version":1,"onboarded":true,"userName":"민지"})");
        state.close();

        CompositionRoot root;
        AppDeps d = root.deps();
        d.store.folder = dir.path();
        d.hotKeys = &hotKeys;
        d.idle = &idle;
        d.copies = &copies;
        d.reminderTimer = false;
        d.makeControl = [](Store &) { return std::make_unique<HeadlessControl>(); };
        d.makeTeam = [](Store &) { return std::make_unique<HeadlessTeam>(); };
        d.makeCapture = [this](Store &) {
            auto c = std::make_unique<HeadlessCapture>();
            capture = c.get();
            return c;
        };
        // The real panes and layers, plus a works pane with a field and a capture sheet.
        d.makeContent = [this](AppDelegate &app, QWidget *parent) -> QWidget * {
            WorkspaceFactories f = CompositionRoot::workspaceFactories();
            f.panes[Pane::works] = [this](ScreenEnv &, QWidget *p) {
                auto *w = new QWidget(p);
                auto *col = new QVBoxLayout(w);
                if (fieldKind == 0) {
                    auto *line = new QLineEdit(QStringLiteral("abc"), w);
                    line->setCursorPosition(0);
                    field = line;
                } else if (fieldKind == 1) {
                    auto *title = new text::TitleEditor(17, 24, Qt::black, w);
                    title->setPlainText(QStringLiteral("abc"));
                    field = title;
                } else if (fieldKind == 2) {
                    auto *ruled = new text::RuledField({}, w);
                    ruled->setText(QStringLiteral("abc"));
                    ruled->setCursorPosition(0);
                    field = ruled;
                } else {
                    field = new GreedyField(QStringLiteral("abc"), w);
                }
                col->addWidget(field);
                col->addStretch(1);
                return w;
            };
            f.capture = [](ScreenEnv &, QWidget *p) {
                auto *w = new QWidget(p);
                w->setObjectName(QStringLiteral("captureSheet"));
                return w;
            };
            ScreenEnv env;
            env.store = &app.store();
            env.ui = &app.ui();
            workspace = new WorkspaceView(env, f, parent);
            return workspace;
        };
        delegate = std::make_unique<AppDelegate>(std::move(d));
        delegate->launch();
        ASSERT_TRUE(QTest::qWaitForWindowActive(delegate->window(), 5000));
        ASSERT_NE(workspace, nullptr);
        ASSERT_EQ(delegate->window()->centralWidget(), workspace.data());
        QTest::qWait(200);
    }

    UIState &ui() { return delegate->ui(); }

    inline static QProcess *wm = nullptr;
    QTemporaryDir dir;
    FakeHotKeys hotKeys;
    FakeIdle idle;
    FakeCopies copies;
    HeadlessCapture *capture = nullptr;
    QPointer<WorkspaceView> workspace;
    QPointer<QWidget> field;
    int fieldKind = 0; // a line edit, the title editor, the ruled field, a field claiming Ctrl chords
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(WorkspaceX11, CtrlBackslashFoldsAndUnfoldsTheSidebar)
{
    launch();
    EXPECT_EQ(workspace->sidebarColumnWidth(), 212);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+backslash")});
    WAIT_FOR((workspace->sidebarColumnWidth()) == (0), 3000);
    EXPECT_TRUE(ui().sidebarCollapsed());
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+backslash")});
    WAIT_FOR((workspace->sidebarColumnWidth()) == (212), 3000);
}

TEST_F(WorkspaceX11, PaneKeysSwitchPanes)
{
    launch();
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+slash")});
    WAIT_FOR((ui().pane()) == (Pane::shortcuts), 3000);
    EXPECT_NE(qobject_cast<ShortcutsView *>(workspace->paneWidget()), nullptr);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+3")});
    WAIT_FOR((ui().pane()) == (Pane::archive), 3000);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+comma")});
    WAIT_FOR((ui().pane()) == (Pane::account), 3000);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+1")});
    WAIT_FOR((ui().pane()) == (Pane::now), 3000);
}

TEST_F(WorkspaceX11, CaptureButtonOpensTheInWindowCapture)
{
    launch();
    QWidget *fab = workspace->layer(Layer::fab);
    ASSERT_NE(fab, nullptr);
    WAIT_FOR(fab->isVisible(), 5000);
    const QPoint centre = fab->mapToGlobal(fab->rect().center());
    xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y())});
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    WAIT_FOR(capture->inApp(), 3000);
    EXPECT_TRUE(ui().captureOpen());
    WAIT_FOR(workspace->layer(Layer::capture) != nullptr, 5000);
    EXPECT_EQ(workspace->layer(Layer::capture)->objectName(), QStringLiteral("captureSheet"));
    // The floating button steps aside while capture is open.
    EXPECT_EQ(workspace->layer(Layer::fab), nullptr);
}

TEST_F(WorkspaceX11, CtrlKWinsInsideSingleLineFields)
{
    launch();
    for (int kind : {0, 1, 2, 3}) {
        SCOPED_TRACE(kind);
        fieldKind = kind;
        ui().setPickOpen(false);
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+2")});
        WAIT_FOR((ui().pane()) == (Pane::works), 3000);
        WAIT_FOR(field != nullptr, 5000);
        field->setFocus();
        WAIT_FOR(field->hasFocus(), 5000);
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+k")});
        // The picker opens on the now pane rather than the field deleting to its end.
        WAIT_FOR((ui().pane()) == (Pane::now), 3000);
        WAIT_FOR(ui().pickOpen(), 5000);
    }
}

} // namespace
