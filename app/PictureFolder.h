#pragma once

#include "core/Outcome.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Saving finished pictures into the storage folder. Names follow the local
// time of saving, "Screenshot_2026-03-01_14-05-09.png"; a second picture in
// the same second becomes "…-09-2.png", then "-3", so that no picture ever
// replaces another (nor any other file that happens to have the name).
namespace PictureFolder {

QString fileName(const QDateTime &when, int number = 1);

// Creates the folder with its missing parents and writes the picture under
// the first free name; the path written, or failed with the system's reason.
// The file appears whole or not at all.
Outcome<QString> save(const QString &folder, const QByteArray &png, const QDateTime &when);

} // namespace PictureFolder
