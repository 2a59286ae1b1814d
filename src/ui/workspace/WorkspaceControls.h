#pragma once
// The workspace's own small controls: the sidebar's navigation row, a menu entry of the profile
// menu and a one-line elided text. The chrome's buttons are the shared ones.
#include "ui/parts/ChromeButtons.h"
#include "ui/parts/MenuLines.h"
#include "ui/parts/PlainButton.h"

#include <QColor>
#include <QWidget>

#include <functional>

namespace varno::theme {
class HoverFade;
}

namespace varno::workspace {

using parts::CaptureFab;
using parts::IconButton;
using parts::ReviewPill;
using parts::paintSidebarIcon;

// A painted control that runs `action` on click; a button to screen readers, pressable there.
class PressArea : public parts::PlainButton {
    Q_OBJECT
public:
    explicit PressArea(QWidget *parent = nullptr);
    std::function<void()> action;
    // A click, as the pointer or an accessibility press would give it.
    void press() { click(); }

protected:
    void hoverChanged(bool) override { update(); }
};

// Names `w` for screen readers and, where given, sets what its press does.
void makeAccessibleButton(PressArea *w, const QString &name, std::function<void()> press);

// One navigation row: label, optional count, selection band.
class NavRow final : public PressArea {
    Q_OBJECT
public:
    static constexpr int kHeight = 34;
    NavRow(QString label, QWidget *parent = nullptr);
    void set(const QString &count, const QColor &countColor, bool selected);
    QString label() const { return m_label; }
    QString count() const { return m_count; }
    bool selected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void hoverChanged(bool h) override;

private:
    QString m_label;
    QString m_count;
    QColor m_countColor;
    bool m_selected = false;
    theme::HoverFade *m_fade;
};

// An entry of the profile menu: the menus' one line, with an optional trailing note.
using MenuLine = parts::MenuLine;
// The profile menu's look of it: 32 high, body ink, cut at the end.
parts::MenuLine::Look profileMenuLook();

} // namespace varno::workspace
