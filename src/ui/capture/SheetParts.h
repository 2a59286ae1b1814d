#pragma once
// The small painted controls of the capture sheet: the destination chip, a folder chip, the
// picked-folder pill, the new-folder pill, the folder label, a destination menu row and the
// confirmation banner. Each is a plain button or view with an accessible name; texts are plain.
#include "ui/kit/PlainText.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

namespace varno::capture {

// Sizes, colours and durations of the sheet, by role.
struct SheetStyle {
    static constexpr int width = 560;
    static constexpr int radius = 16;
    static constexpr int rowTop = 18, rowLead = 22, rowBottom = 16, rowTrail = 22, rowGap = 12;
    static constexpr int stripTop = 10, stripLead = 22, stripBottom = 11, stripTrail = 22, stripGap = 2;
    static constexpr int fieldHeight = 32;
    static constexpr int chipHeight = 24;
    static constexpr int destHeight = 30;
    // The widest a name shows in the input row's chip and pill: the field keeps the rest.
    static constexpr int destNameMax = 120, pickedNameMax = 120;
    static constexpr int pickedHeight = 26;
    static constexpr int menuX = 22, menuY = 54, menuWidth = 200, menuPad = 6, menuRowMin = 40;
    static constexpr int menuMs = 140, bannerMs = 160, menuSlide = 6;
    static QColor brown() { return QColor(0x8A, 0x54, 0x26); }
    static QColor paper() { return QColor(0xFA, 0xF8, 0xF3); }
    static QColor ink(qreal a); // #14130F at an opacity
    static QColor accent(qreal a);
};

// The destination chip: dot, name, chevron on a capsule; team chips are tinted.
class DestChip : public QAbstractButton
{
    Q_OBJECT
public:
    explicit DestChip(QWidget *parent = nullptr);
    void set(const QString &name, bool team);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_name;
    bool m_team = false;
};

// "Shift" over "Tab": the key hint beside the destination chip.
class KeyHint : public QWidget
{
public:
    explicit KeyHint(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
};

// One folder chip: "#name", tinted and semibold when on.
class FolderTag : public QAbstractButton
{
    Q_OBJECT
public:
    FolderTag(const QString &name, QWidget *parent = nullptr);
    const QString &name() const { return m_name; }
    void setOn(bool on);
    bool on() const { return m_on; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    QString m_name;
    bool m_on = false;
    bool m_hover = false;
};

// The newest draft a closing left: "↑ 이전 초안 · line", with "외 N" for older ones; a press
// (or ↑ in an empty field) puts it in the field.
class DraftChip : public QAbstractButton
{
    Q_OBJECT
public:
    explicit DraftChip(QWidget *parent = nullptr);
    void set(const QString &line, int older);
    QString label() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_line;
    int m_older = 0;
};

// The picked folder at the end of the input row: "#name ✕"; a click drops it.
class PickedPill : public QAbstractButton
{
    Q_OBJECT
public:
    explicit PickedPill(QWidget *parent = nullptr);
    void setName(const QString &name);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_name;
};

// "+ #name 새 폴더" in a dashed capsule: announces, does nothing when clicked.
class NewFolderPill : public QWidget
{
public:
    explicit NewFolderPill(QWidget *parent = nullptr);
    void setName(const QString &name);
    QString label() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    kit::PlainText::Sentence labelLine() const; // the name gives way, " 새 폴더" stays
    QString m_name;
};

// The folder icon, "폴더", "Tab" (only with chips) and the separator after them.
class FolderLabel : public QWidget
{
public:
    explicit FolderLabel(QWidget *parent = nullptr);
    void setTab(bool tab);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_tab = true;
};

// A row of the destination menu: dot, name over who sees it, a check on the chosen one.
class MenuRow : public QAbstractButton
{
    Q_OBJECT
public:
    explicit MenuRow(QWidget *parent = nullptr);
    void set(const QString &name, bool team, bool chosen);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_name;
    bool m_team = false;
    bool m_chosen = false;
};

// The destination menu's panel: rows on a rounded, bordered, shadowed window-coloured card,
// with room around it for the shadow.
class MenuPanel : public QWidget
{
public:
    static constexpr int reach = 32;
    explicit MenuPanel(QWidget *parent);
    QRect panel() const { return rect().adjusted(reach, reach, -reach, -reach); }
    // Exactly `count` rows, reusing the ones it has; a click calls `onChoose` with the row's index.
    void setRowCount(int count);
    MenuRow *row(int i) const { return m_rows.at(size_t(i)); }
    std::function<void(int)> onChoose;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    std::vector<MenuRow *> m_rows;
};

// The confirmation banner: check mark, "<where>에 담았어요", the captured text.
class Banner : public QWidget
{
public:
    explicit Banner(QWidget *parent = nullptr);
    void set(const QString &where, const QString &text);
    // A capture that filed nothing: the reason alone, without the check mark.
    void setFailure(const QString &reason);
    QString headline() const;
    // The headline and the saved text as painted at the banner's width.
    std::pair<QString, QString> shown() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QRectF textRow() const;
    void announce();
    QString m_where, m_text, m_failure;
};

// Paints the folder icon and the chevron; small enough to live with the sheet.
void paintFolderIcon(QPainter &p, const QRectF &box, const QColor &c);
void paintCaretDown(QPainter &p, const QRectF &box, const QColor &c, qreal stroke);
// One line of plain text, flattened and elided at whole characters to a width.
QString oneLine(const QString &s, const QFont &f, int width);
// Paints `s` as given (already one line) in `f` and `c`, its baseline centred in `box`, from x.
void centredText(QPainter &p, const QRectF &box, qreal x, const QFont &f, const QColor &c, const QString &s);

} // namespace varno::capture
