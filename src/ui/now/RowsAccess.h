#pragma once
// Accessibility of the painted lists of the now pane: one child per row, with its text, its
// place and a press action, so screen readers (and tests) reach rows that are not widgets.
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>

namespace varno::now {

// What a painted list tells about its rows.
struct RowsSource {
    std::function<int()> count;
    std::function<QString(int)> text;
    std::function<QRect(int)> rect; // in the widget's coordinates
    std::function<void(int)> press; // may be empty for rows that do nothing
};

// Registers the list's rows; the widget exposes them from then on.
void exposeRows(QWidget *list, RowsSource source);

} // namespace varno::now
