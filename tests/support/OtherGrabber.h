#pragma once

// Another X client that holds a key combination for as long as the object
// lives (the program tests/support/GrabKeyProgram.cpp, path given by the build
// as PELKAN_GRAB_KEY).

#include <QProcess>
#include <QString>

#include <cstdint>

class OtherGrabber
{
public:
    // True once the other client holds keycode with exactly the X modifier state.
    bool start(int keycode, uint16_t state)
    {
        m_process.start(QStringLiteral(PELKAN_GRAB_KEY), {QString::number(keycode), QString::number(state)});
        return m_process.waitForReadyRead(5000) && m_process.readLine().trimmed() == "grabbed";
    }
    ~OtherGrabber()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
    }

private:
    QProcess m_process;
};
