#pragma once

#include <QString>

// The one folder of local files: GenericDataLocation + "/varno"
// (~/.local/share/varno). Its first use moves the former folder "Ormyn" there
// when only that one exists, then creates the folder with its parents. Worked
// out once per process; later calls return the same path without touching the
// file system. Callers append "state.json", "avatar.png", "team-photos",
// "team-sync.json", "control.sock".
class AppPaths
{
public:
    static QString dir();

    // The first-use steps under a given parent folder; returns parent + "/varno".
    static QString prepare(const QString &parent);

    // Tests: the next dir() works out the folder again under `parent`
    // (an empty parent goes back to the platform's folder).
    static void setParentForTesting(const QString &parent);
};
