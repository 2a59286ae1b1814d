#pragma once
// The segment row of the works list: the folder chips in a hugging scroll strip (drag a chip to
// reorder folders live), the dots that open the folder order sheet, and the folder menu button.
#include "ui/parts/PlainButton.h"
#include "ui/workspace/WorksModel.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QMimeData;

namespace varno::parts {
class SegChip;
class DotsH;
class HugHScroll;
} // namespace varno::parts

namespace varno::parts {
struct ScreenEnv;
}
namespace varno::workspace {


// The menu button of the selected folder: three dots in a 28 × 28 square.
class SegMenuButton : public parts::PlainButton
{
    Q_OBJECT
public:
    SegMenuButton(std::function<void()> action, QWidget *parent = nullptr);
    void setOpen(bool open);
    bool isOpen() const { return m_open; }
    QSize sizeHint() const override { return QSize(28, 28); }

protected:
    void paintEvent(QPaintEvent *) override;
    void hoverChanged(bool) override { update(); }

private:
    bool m_open = false;
};

class WorksSegRow : public QWidget
{
    Q_OBJECT
public:
    // The mime type of a chip drag; drops of anything else are refused.
    static const QString kMime;

    WorksSegRow(parts::ScreenEnv &env, QWidget *parent = nullptr);

    // Brings chips, counts, selection and the menu button in line with the state.
    void sync();
    QWidget *strip() const { return m_strip; }
    SegMenuButton *menuButton() const { return m_menu; }
    parts::DotsH *dots() const { return m_dots; }
    parts::HugHScroll *scroll() const { return m_scroll; }
    parts::SegChip *chip(const QString &name) const;
    QStringList chipOrder() const;
    const workspace::ChipDrag &drag() const { return m_drag; }

    // A chip drag, also driven directly by tests: start on a chip, cross chips, end.
    bool dragStart(const QString &name);
    void dragOver(const std::optional<QString> &chip);
    void dragEnd();
    // A drag that did not start in our chips is never ours.
    bool ownDrag(const QMimeData *mime, QObject *source) const;

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void pick(const std::optional<QString> &name);
    std::optional<QString> chipAt(const QPoint &contentPos) const;
    void beginDrag(parts::SegChip *chip);
    void setDimmed(const QString &name, bool dim);
    int stripWidth() const;
    void placeFade();
    // Scrolls the strip so the picked chip shows whole.
    void revealSelected();

    parts::ScreenEnv &m_env;
    QWidget *m_strip;           // the rounded background holding the scroll strip
    parts::HugHScroll *m_scroll;
    QWidget *m_content;
    QHBoxLayout *m_chips;
    QWidget *m_fade;
    parts::SegChip *m_all;
    parts::DotsH *m_dots;
    SegMenuButton *m_menu;
    QHash<QString, parts::SegChip *> m_byName;
    QStringList m_order;
    std::optional<QString> m_shownSeg{QString()}; // never a folder: the first sync reveals
    workspace::ChipDrag m_drag;
    QPoint m_press{-1, -1};
    QPointer<parts::SegChip> m_pressed;
};

} // namespace varno::workspace
