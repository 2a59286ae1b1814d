/*
 * Declares two bar widgets of the same fixed height that take a BarModel through apply() and keep
 * a copy of it. Callers hand over a whole model each time and read the shown texts back through
 * the accessors.
 */
#pragma once
// The bar at the top of the pane column: the collapsed chrome while the sidebar is folded, the
// pane bar (title, hint, review pill) otherwise.
#include "ui/workspace/WorkspaceControls.h"
#include "ui/workspace/WorkspaceModel.h"

#include <QWidget>

class QLabel;

namespace varno::parts {
class OneLine;
}

namespace varno::parts {
struct ScreenEnv;
}
namespace varno::workspace {


class CollapsedChrome final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 46;
    explicit CollapsedChrome(parts::ScreenEnv &env, QWidget *parent = nullptr);
    // Does nothing when the model equals the last one applied.
    void apply(const BarModel &m);
    IconButton *expandButton() const { return m_expand; }
    IconButton *captureButton() const { return m_capture; }
    QString titleText() const;
    // Empty while the label is hidden, even if the label still holds a text; dateText() works the
    // same way.
    QString stageText() const;
    QString dateText() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    // The last applied model; paintEvent takes from it whether to draw the bottom rule.
    BarModel m_model;
    IconButton *m_expand;
    IconButton *m_capture;
    QLabel *m_title;
    QLabel *m_stage;
    QLabel *m_date;
};

class PaneBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 46;
    explicit PaneBar(parts::ScreenEnv &env, QWidget *parent = nullptr);
    void apply(const BarModel &m);
    QString titleText() const;
    QString hintText() const;
    ReviewPill *reviewPill() const { return m_pill; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    BarModel m_model;
    QLabel *m_title;
    parts::OneLine *m_hint;
    ReviewPill *m_pill;
};

} // namespace varno::workspace
