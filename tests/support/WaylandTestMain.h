#pragma once

#include "tests/support/WaylandSession.h"

#include <QApplication>
#include <QTest>

#include <cstdio>

// Like QTEST_MAIN, but the test program runs as a native Wayland client of
// its own headless desktop, shared by all its test functions; TestObject is
// constructed with that WaylandSession.
#define PELKAN_WAYLAND_TEST_MAIN(TestObject)                                                     \
    int main(int argc, char **argv)                                                             \
    {                                                                                           \
        WaylandSession desktop;                                                                 \
        if (!desktop.start()) {                                                                 \
            std::fprintf(stderr, "headless Wayland desktop: %s\n", qPrintable(desktop.failure())); \
            return 1;                                                                           \
        }                                                                                       \
        desktop.enter();                                                                        \
        int result = 1;                                                                         \
        {                                                                                       \
            QApplication app(argc, argv);                                                        \
            {                                                                                   \
                TestObject test(desktop);                                                       \
                result = QTest::qExec(&test, argc, argv);                                       \
            }                                                                                   \
            desktop.endActivatedServices();                                                     \
        } /* the client leaves before its compositor goes */                                    \
        desktop.stop();                                                                         \
        return result;                                                                          \
    }
