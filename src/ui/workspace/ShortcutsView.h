#pragma once
// The read-only page of keyboard shortcuts, five groups of rows with drawn key caps.
#include <QScrollArea>
#include "ui/kit/ScrollAnchor.h"

namespace varno::workspace {

// One drawn key: its label on a light cap with a thin lower edge.
class KeyCap final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 22;
    explicit KeyCap(QString k, QWidget *parent = nullptr);
    QString text() const { return m_k; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_k;
};

class ShortcutsView final : public kit::ScrollArea {
    Q_OBJECT
public:
    static constexpr int kMaxColumn = 560;
    explicit ShortcutsView(QWidget *parent = nullptr);
    QWidget *column() const { return m_column; }

private:
    QWidget *m_column;
};

} // namespace varno::workspace
