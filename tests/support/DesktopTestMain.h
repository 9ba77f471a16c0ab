#pragma once

#include "tests/support/XvfbSession.h"

#include <QApplication>
#include <QTest>

#include <cstdio>

// Like QTEST_MAIN, but the test runs on its own X server with a window
// manager, whatever display or platform the test run sets.
#define PELKAN_DESKTOP_TEST_MAIN(TestObject)                                          \
    int main(int argc, char **argv)                                                  \
    {                                                                                \
        XvfbSession desktop;                                                         \
        if (!desktop.isRunning()) {                                                  \
            std::fputs("Xvfb and openbox are needed (test.sh installs them)\n", stderr); \
            return 1;                                                                \
        }                                                                            \
        qputenv("DISPLAY", desktop.display().toLocal8Bit());                         \
        qputenv("QT_QPA_PLATFORM", "xcb");                                           \
        QApplication app(argc, argv);                                                \
        TestObject test;                                                             \
        return QTest::qExec(&test, argc, argv);                                      \
    }
