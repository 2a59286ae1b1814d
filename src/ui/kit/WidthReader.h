#pragma once
// The widget form of "reads available width": calls `perform` with a widget's width whenever
// its width changes (not on height-only changes); nothing is called before the first layout.
#include <QObject>
#include <functional>

class QWidget;

namespace kit {

class WidthReader : public QObject
{
    Q_OBJECT
public:
    WidthReader(QWidget *target, std::function<void(qreal)> perform);
    qreal last() const { return m_last; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    std::function<void(qreal)> m_perform;
    qreal m_last = -1;
};

// Attaches a reader owned by the widget.
WidthReader *readsAvailableWidth(QWidget *w, std::function<void(qreal)> perform);

} // namespace kit
