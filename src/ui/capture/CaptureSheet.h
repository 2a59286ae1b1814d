#pragma once
// The quick-capture card: the input line with the destination chip on its left and the picked
// folder on its right, the strip of folder chips under it (or the banner of the last capture),
// and the destination menu that drops from the chip. It renders the shared model and changes
// only the model; saving and closing go through the model's callbacks.
#include "ui/capture/CaptureModel.h"

#include <QMargins>
#include <QRegion>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>

class QLabel;
class QHBoxLayout;
class QScrollArea;

namespace varno::kit {
class Refresh;
}

namespace varno::capture {

class CaptureField;
class TourCaptureSheet;

class DestChip;
class DraftChip;
class KeyHint;
class PickedPill;
class NewFolderPill;
class FolderLabel;
class FolderTag;
class Banner;
class MenuRow;

// What the sheet shows, computed from the model alone.
// The destination menu's row `index` chosen: that target, no folder, the menu shut.
void chooseTargetAt(CaptureModel &model, int index);

struct SheetView {
    struct Row {
        QString name;
        bool team = false;
        bool chosen = false;
        bool operator==(const Row &) const = default;
    };
    bool chip = false; // the destination chip and its key hint
    QString chipName;
    bool chipTeam = false;
    std::optional<QString> picked; // the pill at the end of the input row
    bool placeholder = false;      // "#폴더에 저장"
    std::optional<CaptureModel::Added> banner;
    std::optional<QString> failure; // in the banner's place
    QStringList chips;
    std::optional<QString> onChip;
    std::optional<QString> newTag;
    std::optional<QString> emptyHint;
    std::optional<QString> draft; // the newest line a closing left, offered beside the field
    int olderDrafts = 0;
    bool tabHint = false;
    bool menu = false;
    QList<Row> rows;
    bool operator==(const SheetView &) const = default;
};

SheetView sheetView(const CaptureModel &m);

class CaptureSheet : public QWidget
{
    Q_OBJECT
public:
    CaptureSheet(CaptureModel &model, bool inApp, QWidget *parent = nullptr);
    ~CaptureSheet() override;

    // Room around the card (for its shadow and the menu); the card sits inside.
    void setMargins(const QMargins &m);
    // The card's width: 560, narrower only where the window has less room (the in-window
    // overlay of a window at its minimum size).
    void setCardWidth(int width);
    int cardWidth() const { return m_cardWidth; }
    void setShadow(bool on);
    QRect cardRect() const;
    // The menu's panel while it is open (sheet coordinates), else empty.
    QRect menuRect() const;
    QSize sizeHint() const override;
    // The live input: the tour's practice sheet's while it stands in for the card.
    CaptureField *field() const;
    // What a window without translucency shows: the card, the open menu and the tour's bubble.
    QRegion shape() const;
    // What is shown now (a refresh still waiting for this turn runs first).
    const SheetView &shown();
    bool inApp() const { return m_inApp; }

    // Shift+Tab: the next destination, wrapping; drops the picked folder.
    void cycleTarget();

    // The folder strip and what it holds (for tests).
    QScrollArea *strip() const { return m_stripScroll; }
    QWidget *chipWidget(const QString &name) const;
    QWidget *newFolderPill() const;
    QWidget *draftChip() const;

    // The guided tour's practice sheet, standing in for the card of the floating sheet while the
    // model carries a tour configuration; none otherwise.
    TourCaptureSheet *tourSheet() const;

Q_SIGNALS:
    void shapeChanged();   // the card or the menu moved or changed size
    void outsideClicked(); // a press in the margin, outside the card and the menu

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void refresh();
    void apply(const SheetView &v, bool animate);
    void relayout();
    void recordInputFrame();
    QWidget *stripFocus() const;
    void queueReveal();
    void revealInStrip();
    void rebuildChips(const QStringList &chips);
    void rebuildMenu(const QList<SheetView::Row> &rows);
    void syncTourSheet();
    int inputRowHeight() const;
    int lowerHeight() const;

    CaptureModel &m_model;
    kit::Refresh *m_refresh;
    bool m_inApp;
    QMargins m_margins;
    int m_cardWidth;
    bool m_shadow = false;
    SheetView m_view;
    bool m_applied = false;
    bool m_revealQueued = false;

    QWidget *m_card;
    QWidget *m_inputRow;
    QWidget *m_destBox;
    capture::DestChip *m_dest;
    capture::KeyHint *m_hint;
    CaptureField *m_field;
    capture::PickedPill *m_picked;
    QLabel *m_placeholder;
    QScrollArea *m_stripScroll;
    QWidget *m_strip;
    QHBoxLayout *m_stripLayout;
    capture::DraftChip *m_draft;
    capture::FolderLabel *m_folderLabel;
    std::vector<capture::FolderTag *> m_chips;
    capture::NewFolderPill *m_newFolder;
    QLabel *m_emptyHint;
    capture::Banner *m_banner;
    QWidget *m_menu;
    QPointer<QWidget> m_tourSheet; // a TourCaptureSheet
};

} // namespace varno::capture
