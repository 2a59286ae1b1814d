#pragma once

// The open dialog behind Store::pickPhoto: one image file, chosen modally.

#include "store/Store.h"

class QFileDialog;

namespace varno {

class PhotoPickerDialog final : public PhotoPicker
{
public:
    // Holds no state: one instance serves every store.
    static PhotoPickerDialog &shared();

    QString chooseImageFile() override;

    // Sets the dialog's texts, file mode and image filter.
    static void configure(QFileDialog &dialog);
    // "(*.png *.jpg …)": every image format this build can read.
    static QString imageFilter();
};

} // namespace varno
