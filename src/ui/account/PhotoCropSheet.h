#pragma once
// The small card that fits a picked photo into the round avatar: drag to move, slider, wheel
// or pinch to scale; it reports a square in image pixels and stores nothing itself.

#include "ui/account/CropGeometry.h"
#include "ui/account/SheetKit.h"

#include <QImage>

#include <functional>

class QSlider;

namespace varno::account {

class CropBox : public QWidget {
    Q_OBJECT
public:
    CropBox(const QImage &image, CropGeometry &geometry, QWidget *parent = nullptr);
    std::function<void()> changed;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void wheelEvent(QWheelEvent *) override;
    bool event(QEvent *) override;

private:
    const QImage &m_image;
    CropGeometry &m_g;
    QPointF m_press;
    bool m_dragging = false;
};

class PhotoCropSheet : public Paper {
    Q_OBJECT
public:
    PhotoCropSheet(QImage image, std::function<void()> cancel, std::function<void(QRectF)> save,
                   QWidget *parent = nullptr);
    const CropGeometry &crop() const { return m_g; }
    CropGeometry &crop() { return m_g; }
    QRectF cropRect() const { return m_g.rect(); }
    void save();

private:
    void sync();
    QImage m_image;
    CropGeometry m_g;
    std::function<void()> m_cancel;
    std::function<void(QRectF)> m_save;
    CropBox *m_box;
    QSlider *m_slider;
};

} // namespace varno::account
