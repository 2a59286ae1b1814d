#pragma once
// Rows of popover menus: a folder chooser row, a menu line with a "+" or trash icon, and a
// line with the trash icon. Each is 30 high and takes clicks over its whole rectangle.
#include "ui/parts/PlainButton.h"

namespace parts {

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

class FolderMenuLine : public PlainButton
{
    Q_OBJECT
public:
    // `icon` "trash" (exactly) draws the trash icon; any other name draws "+".
    FolderMenuLine(QString title, QString icon, std::function<void()> action, QWidget *parent = nullptr);
    bool showsTrash() const { return m_trash; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_trash;
};

class MenuIconLine : public PlainButton
{
    Q_OBJECT
public:
    MenuIconLine(QString title, std::function<void()> action, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
};

} // namespace parts
