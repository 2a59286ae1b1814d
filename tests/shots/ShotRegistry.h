#pragma once

// Screen states rendered to PNG files for looking at, not for asserting. Each screen library
// adds a <name>_shots.cpp in this folder with one VARNO_SHOTS block.
#include <QString>
#include <QWidget>

#include <functional>

namespace shots {

struct Context {
    QString out;
    // Grabs the widget (its whole window area) into <out>/<name>.png.
    void save(QWidget *w, const QString &name) const;
    // Shows a top-level widget at the given size and waits until it is exposed.
    void show(QWidget *w, int width, int height) const;
};

using Group = std::function<void(Context &)>;
int add(const char *name, Group group);

} // namespace shots

#define VARNO_SHOTS_CAT2(a, b) a##b
#define VARNO_SHOTS_CAT(a, b) VARNO_SHOTS_CAT2(a, b)
#define VARNO_SHOTS(name)                                                                                  \
    static void VARNO_SHOTS_CAT(shots_group_, name)(shots::Context &);                                      \
    [[maybe_unused]] static const int VARNO_SHOTS_CAT(shots_reg_, name) =                                   \
        shots::add(#name, VARNO_SHOTS_CAT(shots_group_, name));                                            \
    static void VARNO_SHOTS_CAT(shots_group_, name)(shots::Context & ctx)
