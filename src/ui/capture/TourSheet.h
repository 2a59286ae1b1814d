#pragma once
// The guided tour's practice sheet: a look-alike of the capture card that teaches. It offers
// example lines, folder chips that write the "#folder" tail, a hint line and, in a team tour,
// the destination to switch to. It renders the shared capture model and changes only the
// model; saving and closing go to the model's callbacks, which the tour answers.
#include "app/Ports.h"
#include "ui/capture/CaptureModel.h"
#include "ui/capture/CaptureSheet.h"
#include "ui/kit/PlainText.h"
#include "ui/text/Caret.h"

#include <QMargins>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace varno::kit {
class Refresh;
}
namespace varno::parts {
class OneLine;
}

namespace varno::capture::toursheet {
class ChipRow;
class HintBar;
class PromptBubble;
class PulseHalo;
class SaveButton;
class TagPill;
class TourCard;
class TourDestChip;
}
namespace varno::capture {

class CaptureField;


// What the practice sheet shows, from the line as shown, the destination and the config.
struct TourSheetView {
    enum class Trailing { placeholder, pill, none };
    bool destChip = false; // while the destination is known: in team tours, and wherever it is a team
    QString destName;
    bool destTeam = false;
    bool prompt = false;      // the orange ring asking for the team destination
    bool promptPulse = false; // its pulse and bubble, while the menu is closed
    Trailing trailing = Trailing::placeholder;
    QString pill;                   // the folder the tail names exactly
    std::optional<QString> partial; // the half-typed name after a "#"
    QString folderCaption;
    QStringList folderChips; // names, without the "#"
    QStringList examples;
    kit::PlainText::Sentence hint; // a team name in it gives way
    bool hintStrong = false;
    bool canSave = false;
    bool shake = false;
    bool menu = false;
    QList<SheetView::Row> rows;
    bool operator==(const TourSheetView &) const = default;
};

namespace toursheet {
// Folder names offered as chips (see tourSheetView).
QStringList folderList(const QString &text, const QStringList &folders, bool folderStep);
// The line after a click on the chip of `name`: the half-typed name after the last "#" is
// replaced, or " #name" is appended to the line without its trailing whitespace.
QString pickFolder(const QString &text, const QStringList &folders, const QString &name);
// The example lines for a configuration and destination.
QStringList examples(const TourSheetConfig &cfg, bool personal);
} // namespace toursheet

TourSheetView tourSheetView(const CaptureModel &m, const TourSheetConfig &cfg);

class TourCaptureSheet : public QWidget
{
    Q_OBJECT
public:
    TourCaptureSheet(CaptureModel &model, const TourSheetConfig &cfg, const QColor &brown, QWidget *parent = nullptr);
    ~TourCaptureSheet() override;

    const TourSheetConfig &config() const { return m_cfg; }
    // Room around the card for its shadow, the menu and the prompt bubble.
    void setMargins(const QMargins &m);
    void setShadow(bool on);
    QRect cardRect() const;
    QRect menuRect() const;   // while the menu is open, else empty
    QRect bubbleRect() const; // while the prompt bubble shows, else empty
    QSize sizeHint() const override;
    CaptureField *field() const { return m_field; }
    // What is shown now (a refresh still waiting for this turn runs first).
    const TourSheetView &shown();

    // Chip clicks, as the chips do them.
    void pickFolder(const QString &name);
    void pickExample(const QString &text);

Q_SIGNALS:
    void shapeChanged();

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void refresh();
    void apply(const TourSheetView &v, bool animate);
    void relayout();
    void rebuildMenu(const QList<SheetView::Row> &rows);
    void placeOverlays();
    // Runs `act` once no syllable is being composed in the input (see the .cpp).
    void whenSettled(std::function<void()> act);
    void runSettled();
    int cardHeight() const;

    CaptureModel &m_model;
    TourSheetConfig m_cfg;
    QColor m_brown;
    kit::Refresh *m_refresh;
    QMargins m_margins;
    bool m_shadow = false;
    TourSheetView m_view;
    bool m_applied = false;

    toursheet::TourCard *m_card;
    QWidget *m_inputRow;
    toursheet::PulseHalo *m_destHalo;
    toursheet::TourDestChip *m_dest;
    QWidget *m_cloud;
    CaptureField *m_field;
    toursheet::TagPill *m_pill;
    parts::OneLine *m_placeholder;
    toursheet::ChipRow *m_folderRow;
    toursheet::ChipRow *m_exampleRow;
    toursheet::HintBar *m_hintBar;
    parts::OneLine *m_hint;
    toursheet::PulseHalo *m_saveHalo;
    toursheet::SaveButton *m_save;
    QWidget *m_menu;
    toursheet::PromptBubble *m_bubble;
    std::function<void()> m_settled;
    QString m_settling;      // the syllable the input method was asked to finish
    text::ImeResend m_late;  // that syllable, put back here after the engine cleared it unsent
    bool m_puttingBack = false;
    QTimer m_settleTimer;
};

} // namespace varno::capture
