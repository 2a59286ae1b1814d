#pragma once
// Rows of popover menus: a folder chooser row and the one menu line (with its named looks).
// Each takes clicks over its whole rectangle.
#include "ui/parts/PlainButton.h"

namespace varno::parts {

class FolderPickRow : public PlainButton
{
    Q_OBJECT
public:
    FolderPickRow(QString name, bool suggested, bool current, bool check, std::function<void()> action,
                  QWidget *parent = nullptr);
    void setState(bool suggested, bool current, bool check);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The wash behind the row by the first rule that holds; transparent when none.
    static QColor background(bool h, bool suggested, bool current, bool check);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_suggested, m_current, m_check;
};

// The one line of every in-window menu: a title on a hover wash, optionally after a mark ("+"
// or the trash icon) and before a dim trailing note. Each menu names its look once; the line
// takes clicks over its whole rectangle and reads as a menu item.
class MenuLine : public PlainButton
{
    Q_OBJECT
public:
    enum class Mark { None, Plus, Trash };
    enum class Fit {
        Full,        // drawn whole, left and vertically centred
        ElideEnd,    // one line, cut at the end
        ElideMiddle, // one line (breaks as spaces), cut in the middle
        Wrap,        // wraps inside the row rather than being cut
    };
    struct Look {
        int height = 30;
        qreal inset = 9;            // the title (and mark) from the row's sides
        qreal washX = 0, washY = 0; // the hover wash's inset from the row
        qreal washRadius = 6;
        QColor wash;                // invalid: the shared ink wash
        qreal textSize = 12.5;
        QColor text;                // invalid: ink
        Mark mark = Mark::None;
        qreal markSlot = 0;         // the mark is centred in this width (0: the mark's own)
        Fit fit = Fit::ElideEnd;
        int hintWidth = 0;          // a fixed width hint; 0: as wide as mark and title
        bool fixedHeight = false;   // the row never grows past its height
    };
    MenuLine(QString title, Look look, std::function<void()> action = {}, QWidget *parent = nullptr);
    QString title() const { return labelText(); }
    // A note at the right end in the small dim face (a key, a count); read as the description.
    void setTrailing(const QString &trailing);
    QString trailing() const { return m_trailing; }
    const Look &look() const { return m_look; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    qreal markWidth() const;
    QString shownTitle() const;
    Look m_look;
    QString m_trailing;
};

// The folder menu's lines: "+" before an action, the trash icon before deleting.
class FolderMenuLine : public MenuLine
{
    Q_OBJECT
public:
    // `icon` "trash" (exactly) draws the trash icon; any other name draws "+".
    FolderMenuLine(QString title, QString icon, std::function<void()> action, QWidget *parent = nullptr);
    bool showsTrash() const { return look().mark == Mark::Trash; }
};

// A line with the trash icon whose title wraps rather than being cut.
class MenuIconLine : public MenuLine
{
    Q_OBJECT
public:
    MenuIconLine(QString title, std::function<void()> action, QWidget *parent = nullptr);
};

} // namespace varno::parts
