#pragma once
// The screen cursor of a job step (hourglass, application starting); the previous cursor
// returns when the step ends, whatever way it ends.
#include <QGuiApplication>

class JobCursor {
public:
    explicit JobCursor(Qt::CursorShape aShape) { QGuiApplication::setOverrideCursor(aShape); }
    ~JobCursor() { QGuiApplication::restoreOverrideCursor(); }
    JobCursor(const JobCursor&) = delete;
    JobCursor& operator=(const JobCursor&) = delete;
};
