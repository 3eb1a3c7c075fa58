#pragma once
// The screen cursor of a job step (hourglass, application starting); the previous cursor
// returns when the step ends, whatever way it ends. Without a window system (a job run against
// a recording view) there is no cursor to change.
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

class JobCursor {
public:
    explicit JobCursor(Qt::CursorShape aShape)
        : fAktiv(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (fAktiv)
            QGuiApplication::setOverrideCursor(QCursor(aShape));
    }
    ~JobCursor() {
        if (fAktiv)
            QGuiApplication::restoreOverrideCursor();
    }
    JobCursor(const JobCursor&) = delete;
    JobCursor& operator=(const JobCursor&) = delete;

private:
    bool fAktiv;
};
