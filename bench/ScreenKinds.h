#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

// Synthetic screens of the kinds people capture, each made its own way:
//  - desktop: only user interface: a wallpaper and window shadows computed per
//    pixel, windows with gradients, text in several fonts, sizes and
//    antialiasing modes, icons, lists;
//  - photoWindow: the same desktop with a photo viewer showing a photo on a
//    quarter of the screen;
//  - photo: a photo over the whole screen.
// The photo is smooth value noise over several octaves with lighting
// gradients and a fine grain, as camera pictures have. Deterministic, so that
// runs compare.
enum class ScreenKind { desktop, photoWindow, photo };

QString screenKindName(ScreenKind kind);
QList<ScreenKind> allScreenKinds();
QImage drawScreen(ScreenKind kind, QSize size);
