/*
 * Holds two access levels read from the suite ini at Init and keeps them in range: the supervisor
 * level as 0 or 1, the test-mode level as 0 to 9. Init must run first, because it stores the ini
 * path that each later setter writes through. A setter writes only a changed level, and only while
 * that file exists.
 */
#include "services/uSupervisor.h"

#include "platform/DateTime.h"
#include "platform/Profile.h"
#include "platform/SysUtils.h"

namespace {

const QString kReadSection = QStringLiteral("GENERAL");
const QString kWriteSection = QStringLiteral("General");
const QString kSupervisorKey = QStringLiteral("SUPERVISORLEVEL");
const QString kTestmodusKey = QStringLiteral("TESTMODUSLEVEL");

int ReadLevel(const QString& file, const QString& key) {
    return platform::StrToIntDef(platform::GetPrivateProfileString(kReadSection, key, QString(), file), 0);
}

int TestmodusRange(int value) {
    // Examples: -3 gives 0, 5 stays 5, 12 gives 9.
    return value <= 0 ? 0 : (value > 8 ? 9 : value);
}

} // namespace

bool TSupervisor::Init(const QString& ToviIniPathFileName) {
    fToviIniPathFileName = ToviIniPathFileName;
    // Goes through the setter, so the stored value is clamped; starting from 0, any stored value
    // above 0 (1 as well as 5) differs and is written back as 1.
    SetSupervisorlevel(ReadLevel(fToviIniPathFileName, kSupervisorKey));
    fTestmoduslevel = TestmodusRange(ReadLevel(fToviIniPathFileName, kTestmodusKey));
    return fSupervisorlevel > 0;
}

void TSupervisor::SetSupervisorlevel(int Value) {
    const int level = Value <= 0 ? 0 : 1;
    if (level == fSupervisorlevel)
        return;
    fSupervisorlevel = level;
    WriteLevel(kSupervisorKey, level);
}

void TSupervisor::SetTestmoduslevel(int Value) {
    const int level = TestmodusRange(Value);
    if (level == fTestmoduslevel)
        return;
    fTestmoduslevel = level;
    WriteLevel(kTestmodusKey, level);
}

void TSupervisor::WriteLevel(const QString& aKey, int aValue) const {
    if (!fToviIniPathFileName.isEmpty() && platform::FileExists(fToviIniPathFileName))
        platform::WritePrivateProfileString(kWriteSection, aKey, QString::number(aValue),
                                            fToviIniPathFileName);
}
