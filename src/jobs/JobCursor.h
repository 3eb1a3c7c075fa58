#pragma once
// The screen cursor of a job step (hourglass, application starting); the previous cursor
// returns when the step ends, whatever way it ends.
#include <QGuiApplication>
#include <QWidget>

class JobCursor {
public:
    explicit JobCursor(Qt::CursorShape aShape) { QGuiApplication::setOverrideCursor(aShape); }
    ~JobCursor() { QGuiApplication::restoreOverrideCursor(); }
    JobCursor(const JobCursor&) = delete;
    JobCursor& operator=(const JobCursor&) = delete;
};

// Brings the job window to the front once a job ends (where the window system can).
inline void BringToFront(QWidget& aWindow) {
    aWindow.activateWindow();
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        aWindow.raise();
}
