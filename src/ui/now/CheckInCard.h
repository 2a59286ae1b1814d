#pragma once
// The check-in card: one face per stage of the model, with the card's texts, answers and rows.
// It only calls the model's callbacks; the stage machine lives with the delegate and the panel.
#include "ui/now/CheckInModel.h"
#include "ui/parts/NotifyTone.h"
#include "ui/parts/PlainButton.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;
class QVariantAnimation;

namespace varno::parts {
class HighlightWord;
class NotifyAnswer;
class PulseDot;
} // namespace varno::parts

namespace varno::now {

class CheckInRow;

class CheckInCard : public QWidget
{
    Q_OBJECT
public:
    CheckInCard(CheckInModel &model, parts::NotifyTone tone, QWidget *parent = nullptr);
    // Applies the model: a new stage builds its face; flags and the selection update in place.
    void sync();
    Stage shownStage() const { return m_shown; }
    QWidget *face() const { return m_face; }
    // The row widgets of the list faces, in order (tests).
    QList<CheckInRow *> rows() const { return m_rows; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void contentChanged(); // the face's height may have changed
    void folding();        // a frame of the question folding or unfolding: the card follows it

private:
    QWidget *build(Stage s);
    QWidget *askView();
    QWidget *pickingView();
    QWidget *startedView();
    QWidget *doneView();
    QWidget *nextView();
    QWidget *restingView();
    QWidget *rowsBlock(const QString &caption);
    QWidget *tray(const QString &main, const QString &side, const QString &hint);
    void foldQuestion(bool folded, bool animated);

    CheckInModel &m_model;
    parts::NotifyTone m_tone;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_face;
    Stage m_shown = Stage::ask;
    bool m_built = false;
    QList<Pick> m_shownPicks;
    QString m_shownItem, m_shownTitle; // what the ask face was built for
    // The ask face's live parts.
    QPointer<parts::PulseDot> m_askDot;
    QPointer<QWidget> m_question;
    QPointer<parts::HighlightWord> m_keep;
    QPointer<parts::NotifyAnswer> m_switch, m_finish;
    QPointer<QWidget> m_backoff;
    QPointer<QWidget> m_since;
    QVariantAnimation *m_fold = nullptr;
    bool m_folded = false;
    QList<CheckInRow *> m_rows;
};

// One offered card: name, folder and the Return mark when selected.
class CheckInRow : public parts::PlainButton
{
    Q_OBJECT
public:
    CheckInRow(Pick pick, bool selected, parts::NotifyTone tone, std::function<void()> action, QWidget *parent = nullptr);
    void setSelected(bool on);
    bool selected() const { return m_selected; }
    const Pick &pick() const { return m_pick; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {60, sizeHint().height()}; }
    // The name as drawn at the current width.
    QString shownName() const;
    QString shownFolder() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QAccessible::State readerState() const;
    Pick m_pick;
    bool m_selected;
    parts::NotifyTone m_tone;
};

} // namespace varno::now
