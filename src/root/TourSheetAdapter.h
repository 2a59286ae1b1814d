#pragma once
// The tour's view of its practice sheet: the line, destination and shake of quick capture's
// model. The folders are the store's own list for that destination, so the tour's save decides
// "new folder or not" on what the store holds now, not on a list a turn old.
#include "ui/tour/TourController.h"

#include <QPointer>

namespace varno::capture {
class CaptureModel;
}
namespace varno {

class TourSheetAdapter final : public tour::TourSheetModel
{
public:
    // `store` may be null: the model's folder list is used then.
    explicit TourSheetAdapter(capture::CaptureModel *model, const Store *store = nullptr);
    QString text() const override;
    QStringList folders() const override;
    Store::CaptureTarget target() const override;
    void setShake(bool on) override;
    void clearLine() override;

private:
    QPointer<capture::CaptureModel> m_model; // capture may close down before the tour
    const Store *m_store;
};

} // namespace varno
