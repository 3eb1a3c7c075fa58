/*
 * Supplies a wait that keeps the event loop running and a lookup of installed fonts; constructing
 * the instance also picks the small font of Tovi when Tovi already exists.
 */
#include "services/uToviVcl.h"

#include "app/uTovi_Common.h"
#include "platform/System.h"

#include <QFontDatabase>
#include <QGuiApplication>

TToviVcl* ToviVcl = nullptr;

TToviVcl::TToviVcl() {
    if (Tovi)
        Tovi->SetSchriftnameSmall(SchriftExist(QStringLiteral("Arial Narrow"))
                                      ? QStringLiteral("Arial Narrow")
                                      : QStringLiteral("Arial"));
}

void TToviVcl::Delay(unsigned MiliSec) {
    if (MiliSec == 0)
        return;
    // The wait sleeps in the event loop instead of spinning: timers and repaints still run.
    platform::ProcessMessagesFor(static_cast<int>(qMin<unsigned>(MiliSec, INT_MAX)));
}

bool TToviVcl::SchriftExist(const QString& aSchrift) const {
    // QFontDatabase needs a GUI application; without one every font counts as missing.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    return QFontDatabase::families().contains(aSchrift, Qt::CaseInsensitive);
}
