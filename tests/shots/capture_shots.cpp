// The quick-capture sheet in its states, on a desk-coloured backdrop with the panel's margins.
#include "shots/ShotRegistry.h"
#include "ui/capture/CaptureField.h"
#include "ui/capture/CaptureInApp.h"
#include "ui/capture/CaptureModel.h"
#include "ui/capture/CapturePanel.h"
#include "ui/capture/CaptureSheet.h"
#include "ui/theme/Theme.h"

#include "store/Store.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

using namespace varno;
using namespace varno::capture;

// Renders the capture sheet in a run of states and saves each one as a picture. A Scene holds a
// store in a temporary folder and a CaptureModel over it; shoot wraps a new sheet around that
// model, shows it, saves it and deletes it. The state lives in the model and not in the sheet, so
// whatever one step sets is still there for the next picture until it is cleared. That makes the
// order of calls inside a block matter. Members are declared folder, store, model so that they are
// destroyed in reverse, the model before the store it points to.
struct Scene {
    QTemporaryDir dir;
    std::unique_ptr<Store> store;
    std::unique_ptr<CaptureModel> model;
    QUuid team;
    Scene(bool withTeam)
    {
        Store::Options o;
        o.folder = dir.path();
        o.saveDelay = 3600;
        store = std::make_unique<Store>(o);
        // This is a copy: the edits below reach the store only through setS.
        AppState s = store->s();
        s.folderOrder = {QStringLiteral("회사"), QStringLiteral("회의 메모"), QStringLiteral("디자인"),
                         QStringLiteral("읽을거리")};
        Team t = Team::create(QStringLiteral("브랜드팀"));
        t.folders = {TeamFolder{QStringLiteral("기본"), {}}, TeamFolder{QStringLiteral("스프린트"), {}}};
        s.teams = {t};
        // The team is put in the state either way; only this flag and the target list below depend
        // on withTeam.
        s.teamEnabled = withTeam;
        store->setS(s);
        team = t.id;
        model = std::make_unique<CaptureModel>(store.get());
        QList<CaptureModel::Target> targets{{QStringLiteral("me"), QStringLiteral("내 작업"), Store::CaptureTarget::me()}};
        if (withTeam)
            targets.append({team.toString(QUuid::WithoutBraces).toUpper(), t.name, Store::CaptureTarget::team(team)});
        model->setTargets(targets);
        // The folder list is handed over for one target and does not follow a later setTarget, so
        // a caller that switches target must call setFolders again, as the team scene does.
        model->setFolders(store->captureFolders(Store::CaptureTarget::me()));
    }
};

// The sheet as the floating panel holds it: 60 at the sides, 40 above, room below for the menu.
QWidget *host(CaptureModel &m)
{
    auto *w = new QWidget;
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor(0xD8, 0xD4, 0xCC));
    w->setPalette(p);
    auto *sheet = new CaptureSheet(m, false, w);
    // Margins go in before the size hint is read, because the geometry set below has to include
    // them.
    sheet->setMargins(QMargins(PanelStyle::padSide, PanelStyle::padTop, PanelStyle::padSide, 120));
    sheet->setShadow(true);
    sheet->setGeometry(QRect(QPoint(0, 0), sheet->sizeHint()));
    // The caller only gets a plain QWidget back, so the sheet's size travels with it as a dynamic
    // property that shoot reads.
    w->setProperty("sheetSize", sheet->sizeHint());
    return w;
}

// Each picture gets its own host and sheet. The optional callback runs once the widget is shown
// and before events are processed, so a change it makes can still reach the picture.
void shoot(shots::Context &ctx, CaptureModel &m, const QString &name, const std::function<void()> &after = {})
{
    QWidget *w = host(m);
    const QSize s = w->property("sheetSize").toSize();
    ctx.show(w, s.width(), s.height());
    if (after)
        after();
    // Lets queued layout and paint events run before the picture is taken.
    QApplication::processEvents();
    ctx.save(w, name);
    // The sheet holds the model by reference, so it goes before the caller changes the model again
    // or the Scene ends.
    delete w;
}

} // namespace

VARNO_SHOTS(capture)
{
    {
        Scene sc(false);
        shoot(ctx, *sc.model, QStringLiteral("capture-empty"));
        // The folder typed after the # is not in the Scene's folderOrder; the later text with #회의
        // 메모 names one that is, and one with a space in it.
        sc.model->setText(QStringLiteral("우유랑 달걀 사기 #장보기"));
        shoot(ctx, *sc.model, QStringLiteral("capture-new-folder"));
        sc.model->setText(QStringLiteral("로고 시안 다시 보기"));
        sc.model->setFolder(QStringLiteral("디자인"));
        shoot(ctx, *sc.model, QStringLiteral("capture-chip-selected"));
        // Drops the chip chosen for the last picture, so that only the typed folder is in play.
        sc.model->setFolder(std::nullopt);
        sc.model->setText(QStringLiteral("다음 주 회의 안건 #회의 메모"));
        shoot(ctx, *sc.model, QStringLiteral("capture-typed-folder"));
        sc.model->setText(QString());
        sc.model->setAdded(CaptureModel::Added{QStringLiteral("우유랑 달걀 사기"), QStringLiteral("내 작업 · 장보기")});
        shoot(ctx, *sc.model, QStringLiteral("capture-banner"));
        sc.model->setAdded(std::nullopt);
        // Lines earlier closings left, offered beside the empty field, then one typed over them.
        sc.model->keepDraft({QStringLiteral("발표 자료 마지막 장 다시 손보기"), Store::CaptureTarget::me(), {}});
        // The first draft carries no folder and this one does, so both kinds appear together.
        sc.model->keepDraft({QStringLiteral("월요일 아침 회의 전에 예산표를 팀에 보내고 확인 받기"),
                             Store::CaptureTarget::me(), QStringLiteral("디자인")});
        shoot(ctx, *sc.model, QStringLiteral("capture-drafts"));
        sc.model->setText(QStringLiteral("우유 사기"));
        shoot(ctx, *sc.model, QStringLiteral("capture-drafts-typed"));
        // Empties the draft list before the next picture. The loop counts on each recall taking
        // one draft out of drafts(); the text is cleared each time so the recalled line does not
        // stay in the field.
        while (!sc.model->drafts().isEmpty()) {
            sc.model->recallDraft();
            sc.model->setText(QString());
        }
        sc.model->setFolders({QStringLiteral("모아둔 일")});
        shoot(ctx, *sc.model, QStringLiteral("capture-no-folders"));
    }
    {
        Scene sc(true);
        shoot(ctx, *sc.model, QStringLiteral("capture-team-chip"));
        sc.model->setMenuOpen(true);
        shoot(ctx, *sc.model, QStringLiteral("capture-menu-open"));
        sc.model->setMenuOpen(false);
        sc.model->setTarget(Store::CaptureTarget::team(sc.team));
        // The model still holds the personal folders at this point. #스프린트 in the next text is one
        // of the team's two folders, so the list has to be the team's first.
        sc.model->setFolders(sc.store->captureFolders(sc.model->target()));
        sc.model->setText(QStringLiteral("배너 문구 정리 #스프린트"));
        shoot(ctx, *sc.model, QStringLiteral("capture-team-destination"));
        sc.model->setText(QStringLiteral("팀에 보낼 일"));
        sc.model->setFailure(QStringLiteral("팀을 찾을 수 없어 담지 못했어요 · 내 작업으로 바꿨어요"));
        shoot(ctx, *sc.model, QStringLiteral("capture-failure"));
    }
    {
        // The in-window version over a pane column.
        Scene sc(false);
        auto *w = new QWidget;
        w->setAutoFillBackground(true);
        QPalette p = w->palette();
        p.setColor(QPalette::Window, T::window());
        w->setPalette(p);
        // The overlay is a child of the backdrop, so deleting the backdrop deletes it too, while
        // the Scene's model is still alive.
        auto *overlay = new CaptureInAppOverlay(*sc.model, nullptr, w);
        // No layout manages the overlay, so it is sized by hand to the same 760 × 420 the backdrop
        // is shown at.
        overlay->setGeometry(0, 0, 760, 420);
        ctx.show(w, 760, 420);
        QApplication::processEvents();
        ctx.save(w, QStringLiteral("capture-in-window"));
        delete w;
    }
}
