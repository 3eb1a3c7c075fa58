/*
 * Shows a start-up text as a modal information box titled with the application name, or writes it
 * as one flushed line.
 */
#include "app/PlainMessage.h"

#include "platform/System.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

void ShowPlainMessage(const QString& text) {
    const bool windows = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    if (platform::IsUnattended() || !windows) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
        return;
    }
    QMessageBox::information(nullptr, QCoreApplication::applicationName(), text);
}
