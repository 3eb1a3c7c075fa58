/*
 * Init gives the look fixed field colours and a frame width of 5. It reads ZoomProzent from
 * section Bildschirm of the given ini and falls back to 84 when the entry is missing or not a
 * number.
 */
#include "config/uTovilook.h"

#include "platform/DateTime.h"
#include "platform/Profile.h"

void TTovilook::Init(const QString& aToviIniFilename) {
    fclColorFeldOpen = 11796452;
    fclColorFeldClose = 0xBFFFFF;
    fRanddickeProgramm = 5;
    fZoomProzentConfig = platform::StrToIntDef(
        platform::GetPrivateProfileString(QStringLiteral("Bildschirm"), QStringLiteral("ZoomProzent"),
                                          QStringLiteral("84"), aToviIniFilename)
            .trimmed(),
        84);
}
