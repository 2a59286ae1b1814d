#pragma once
// The font configuration and the bundled faces, read on a thread of their own while the toolkit
// starts: on a desktop with many fonts, reading the configuration and its caches is a large
// part of the time to the first paint, and none of it needs the toolkit.

#include <QString>
#include <QStringList>

#include <optional>

using FcConfig = struct _FcConfig;

namespace varno::Brand {

// The folders searched for the bundled faces, first found wins: $VARNO_FONTS_DIR, a "fonts" or
// "build/fonts" folder next to or above `appDir`, then $VARNO_SOURCE_DIR/build/fonts.
QStringList fontDirs(const QString &appDir);

// What the thread found: a font configuration of its own that already holds the bundled faces.
struct PreloadedFaces {
    FcConfig *config = nullptr; // one reference, for the taker
    QStringList files;          // the bundled faces added to it
    QStringList families;       // their family names
};

class FontPreload {
public:
    // Starts reading; at most one preload runs, and it ends with the object.
    FontPreload();
    ~FontPreload(); // waits for a read still running, and releases a result nobody took
    FontPreload(const FontPreload &) = delete;
    FontPreload &operator=(const FontPreload &) = delete;

    // The preload, once, waiting for it if needed; nothing when none was started.
    static std::optional<PreloadedFaces> take();
};

} // namespace varno::Brand
