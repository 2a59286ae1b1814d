// The shared machinery on screen: a painted list with headers, hover and selection, an
// elided long title, and overlay items (a popover at its anchor, a toast) above a pane.
#include "shots/ShotRegistry.h"
#include "ui/kit/OverlayLayer.h"
#include "ui/kit/PaintedList.h"
#include "ui/kit/PlainText.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>

using namespace varno;

namespace {

// Draws two pictures: a long painted list, and cards floating above a pane. The list's rows come
// from here as plain data (key, kind, height and a flag that is false for headers), and
// paintSample draws one row at a time from the context it is given. The two share a convention
// that must change together: kind 1 is a header, and a header stands at every sixth index from 0.
// The second picture places three labels through one OverlayLayer, each with its own options.
std::vector<kit::PaintedRow> sampleRows(int n)
{
    std::vector<kit::PaintedRow> out;
    for (int i = 0; i < n; ++i) {
        const bool header = i % 6 == 0;
        out.push_back({QStringLiteral("k%1").arg(i), header ? 1 : 0, header ? 30 : 46, !header});
    }
    return out;
}

void paintSample(const kit::RowContext &c)
{
    QPainter &p = *c.painter;
    // Headers return early, so they never get a selection or hover fill. The number comes from the
    // six-row grouping: index 0 gives 1, index 6 gives 2, index 12 gives 3.
    if (c.row.kind == 1) {
        p.setPen(T::sub());
        QFont f = Font::sans(11, QFont::DemiBold);
        p.setFont(f);
        kit::PlainText::paint(&p, QRectF(c.rect).adjusted(16, 8, -16, 0),
                              QStringLiteral("폴더 %1").arg(c.index / 6 + 1));
        return;
    }
    // Selection is tested first, so a row that is both selected and hovered gets the selection
    // colour.
    if (c.selected)
        p.fillRect(c.rect.adjusted(8, 2, -8, -2), T::hover());
    else if (c.hovered)
        p.fillRect(c.rect.adjusted(8, 2, -8, -2), T::column());
    p.setPen(T::ink());
    p.setFont(Font::sans(13, QFont::Normal));
    // Row 2 carries the hard case: a line break, more text than a 320-wide list can hold, and an
    // emoji built from several joined code points.
    const QString title = c.index == 2
        ? QStringLiteral("아주 긴 제목이\n두 줄로 들어와도 한 줄로 펴지고 끝은 말줄임표로 잘립니다 👨‍👩‍👧")
        : QStringLiteral("할 일 %1").arg(c.index);
    kit::PlainText::paint(&p, QRectF(c.rect).adjusted(20, 0, -20, 0), title);
}

} // namespace

VARNO_SHOTS(kit)
{
    // A list of 10,000 rows with one hovered and one selected row.
    auto *list = new kit::PaintedList;
    list->setRowPainter(paintSample);
    list->setItems(sampleRows(10000));
    list->setAutoFillBackground(true);
    QPalette pal = list->palette();
    pal.setColor(QPalette::Base, T::window());
    list->setPalette(pal);
    ctx.show(list, 320, 360);
    // Keys are "k" plus the index. Row 4 is an ordinary row, since 4 % 6 is not 0, and it sits
    // right below the hovered row 3 so the two fills can be compared.
    list->setSelectedKey(QStringLiteral("k4"));
    // Hover is produced by a made-up mouse move with no button held. It is built after the list is
    // shown at its size, because it needs row 3's rectangle. By the row heights alone that row
    // spans 122 to 168 (30 + 46 + 46, then 46 more), well inside the 360 shown.
    QMouseEvent move(QEvent::MouseMove, QPointF(list->rowRect(3).center()), list->viewport()->mapToGlobal(QPointF(list->rowRect(3).center())),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // Sent to the viewport, where a scroll area gets its mouse events. sendEvent delivers at once
    // and does not take ownership, so an event on the stack is fine and the hover is handled
    // before the save.
    QApplication::sendEvent(list->viewport(), &move);
    ctx.save(list, QStringLiteral("kit_list"));

    // Overlay items over a pane: a menu below its anchor, a toast at the bottom, and the
    // capture button in the pane column's corner.
    auto *host = new QWidget;
    host->setAutoFillBackground(true);
    QPalette hp = host->palette();
    hp.setColor(QPalette::Window, T::window());
    host->setPalette(hp);
    auto *anchor = new QPushButton(QStringLiteral("메뉴"), host);
    anchor->setGeometry(40, 40, 80, 28);
    auto *layer = new kit::OverlayLayer(host);
    auto card = [](const QString &text, QSize size) {
        auto *l = new QLabel(text);
        // Keeps the label from reading its text as rich text.
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignCenter);
        l->setFixedSize(size);
        l->setStyleSheet(QStringLiteral("background:#FFFFFF;border:1px solid #D9D3C7;border-radius:8px;"));
        return l;
    };
    QWidget *menu = card(QStringLiteral("메뉴 (anchor 아래)"), {160, 90});
    kit::OverlayLayer::Options menuOptions;
    menuOptions.outsideClick = true;
    menuOptions.escape = true;
    layer->add(menu, menuOptions);
    // The button ends at y = 68 (40 + 28), so the offset of 6 starts the menu at 74, level with
    // the button's left edge.
    layer->placeAt(menu, anchor, kit::OverlayLayer::Edge::Below, kit::OverlayLayer::Align::Start, {0, 6});
    QWidget *toast = card(QStringLiteral("토스트 (z 60)"), {200, 36});
    kit::OverlayLayer::Options toastOptions;
    toastOptions.z = kit::OverlayLayer::ZToast;
    layer->add(toast, toastOptions);
    // Of the four margins only the bottom one is set: a 36-high toast kept 20 from the bottom of a
    // 320-high host has its top at 264.
    layer->placeIn(toast, nullptr, Qt::AlignHCenter | Qt::AlignBottom, {0, 0, 0, 20});
    QWidget *fab = card(QStringLiteral("+"), {44, 44});
    kit::OverlayLayer::Options fabOptions;
    fabOptions.z = kit::OverlayLayer::ZCaptureButton;
    layer->add(fab, fabOptions);
    layer->placeIn(fab, nullptr, Qt::AlignRight | Qt::AlignBottom, {22, 22, 22, 22});
    ctx.show(host, 480, 320);
    // Each card is shown explicitly, without relying on the layer for it, and pending events run
    // before the picture is taken.
    for (QWidget *w : {menu, toast, fab})
        w->show();
    QApplication::processEvents();
    ctx.save(host, QStringLiteral("kit_overlay"));
}
