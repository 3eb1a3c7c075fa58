#pragma once
// Bringing a window to the front, where the window system lets a program do so; the offscreen
// platform of tests and headless runs has no stacking order and is left alone.
#include <QGuiApplication>
#include <QWidget>

namespace platform {

// Puts a window on top of the others without giving it the keyboard focus.
inline void RaiseWindow(QWidget& aWindow) {
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        aWindow.raise();
}

// Puts a window on top and makes it the active one.
inline void BringToFront(QWidget& aWindow) {
    aWindow.activateWindow();
    RaiseWindow(aWindow);
}

} // namespace platform
