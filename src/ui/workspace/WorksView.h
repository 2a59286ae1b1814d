#pragma once
// The works pane: every personal card by folder in one painted list (the folder hint, the
// segment row, the sections and the empty hints scroll with it), the folder menu, import
// popover and order sheet over it, and the open card's document panel beside it.
#include "ui/parts/ScreenEnv.h"
#include "ui/workspace/WorksIntents.h"
#include "ui/workspace/WorksModel.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace varno::kit {
class PaintedList;
class Refresh;
struct RowContext;
} // namespace varno::kit
namespace varno::parts {
class EmptyCenter;
class WrapText;
} // namespace varno::parts

namespace varno::doc {
struct DocActions;
class DocHost;
}
namespace varno::workspace {


class WorksSegRow;
class FolderMenu;
class ImportPopover;
class FolderOrderSheet;

class WorksList : public QWidget
{
    Q_OBJECT
public:
    WorksList(parts::ScreenEnv &env, QWidget *parent = nullptr);
    ~WorksList() override;

    kit::PaintedList *list() const { return m_list; }
    WorksSegRow *segRow() const { return m_seg; }
    const std::vector<workspace::Item> &items() const { return m_items; }
    FolderMenu *folderMenu() const;
    ImportPopover *importPopover() const;
    FolderOrderSheet *orderSheet() const;
    parts::EmptyCenter *emptyHint() const { return m_empty; }
    QWidget *folderHint() const;
    // Recomputes now (the view does this once per event-loop turn after a change).
    void refreshNow();
    // The row of a card in viewport coordinates (empty when it is not listed).
    QRect cardRect(const QUuid &id) const;

protected:
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void refresh();
    bool refreshInPlace(const AppState &s);
    void rebuild();
    void measure();
    // The hints wrap for their width: whether their rows need other heights at the width now.
    bool hintsMeasureOtherwise() const;
    void placeHosted();
    void syncOverlays();
    void syncEmpty(const workspace::Item *item);
    void paintRow(const kit::RowContext &c);
    QRect column(const QRect &row) const;

    parts::ScreenEnv &m_env;
    kit::PaintedList *m_list;
    kit::Refresh *m_refresh;
    parts::WrapText *m_hint;
    WorksSegRow *m_seg;
    parts::EmptyCenter *m_empty = nullptr;
    QString m_emptyKey;
    workspace::Heights m_heights;
    int m_measuredFor = -1;
    std::vector<workspace::Item> m_items;
    std::vector<int> m_hostedAt; // items that place a widget: few, however many cards there are
    AppState m_snap; // the state the items were built from (shares the store's lists)
    QPointer<FolderMenu> m_menu;
    QPointer<ImportPopover> m_import;
    QPointer<FolderOrderSheet> m_sheet;
    std::optional<QString> m_builtSeg, m_builtPick; // what the items were built for
    int m_builtWidth = -1;
};

class WorksView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int reflowMs = 160;
    WorksView(parts::ScreenEnv env, QWidget *parent = nullptr);
    ~WorksView() override;
    WorksList *list() const { return m_list; }
    QWidget *panel() const;
    int panelTargetWidth() const;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void syncPanel();
    void layoutNow();

    parts::ScreenEnv m_env;
    WorksIntents m_intents;
    WorksList *m_list;
    doc::DocHost *m_doc; // the open card's panel beside the list
};

// The works pane's factory for the workspace.
QWidget *makeWorksPane(parts::ScreenEnv &env, QWidget *parent);

} // namespace varno::workspace
