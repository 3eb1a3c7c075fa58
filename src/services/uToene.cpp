/*
 * Plays the suite's short acknowledgement tone sequences through a replaceable sound output, which
 * by default is the system beeper with each tone's length kept as a wait. Init reads the WARNTON
 * switch and the supervisor level from the suite ini. Every beep method returns silently while
 * WARNTON is off, and two of them also need a supervisor level above 0 or the developer folder.
 * SetWarnton writes a changed switch back only when the ini file exists.
 */
#include "services/uToene.h"

#include "platform/Profile.h"
#include "platform/System.h"
#include "platform/SysUtils.h"

namespace {

const QString kSection = QStringLiteral("GENERAL");

// Switch values of the suite ini: ON, YES, 1 are true; OFF, NO, 0 false; else the default.
bool ReadSwitch(const QString& file, const QString& key, bool def) {
    const QString value = platform::GetPrivateProfileString(kSection, key, QString(), file).toUpper();
    if (value == QLatin1String("ON") || value == QLatin1String("YES") || value == QLatin1String("1"))
        return true;
    if (value == QLatin1String("OFF") || value == QLatin1String("NO") || value == QLatin1String("0"))
        return false;
    return def;
}

// The beeper has one pitch; the tone keeps its length so that sequences keep their rhythm.
void PlayOnBeeper(int aHz, int aMs) {
    // Any tone, including 0 (the default sound), gives one beep and the pitch is not used; so
    // Sound(0, 0) beeps without waiting and Sound(-1, 100) only waits 100 ms.
    if (aHz >= 0)
        platform::Beep();
    if (aHz != 0 && aMs > 0)
        platform::ProcessMessagesFor(aMs);
}

} // namespace

TToene::TToene() : fOutput(PlayOnBeeper) {}

void TToene::Init(const QString& ToviIniPathFileName) {
    fToviIniPathFileName = ToviIniPathFileName;
    fWarnton = ReadSwitch(fToviIniPathFileName, QStringLiteral("WARNTON"), false);
    // Taken as stored, without the 0-or-1 clamping of TSupervisor, so any stored value above 0
    // counts as supervisor in BeepOnlyDevelopeurAndSupervisor.
    fSupervisorlevel =
        platform::StrToIntDef(platform::GetPrivateProfileString(kSection, QStringLiteral("SUPERVISORLEVEL"),
                                                                QString(), fToviIniPathFileName),
                              0);
}

void TToene::SetWarnton(bool Value) {
    if (Value == fWarnton)
        return;
    fWarnton = Value;
    if (!fToviIniPathFileName.isEmpty() && platform::FileExists(fToviIniPathFileName))
        platform::WritePrivateProfileString(kSection, QStringLiteral("WARNTON"),
                                            Value ? QStringLiteral("1") : QStringLiteral("0"),
                                            fToviIniPathFileName);
}

void TToene::SetSoundOutput(TSoundOutput aOutput) {
    fOutput = aOutput ? std::move(aOutput) : PlayOnBeeper;
}

bool TToene::RunsFromDeveloperFolder() {
    return platform::AppExename().toUpper().contains(QLatin1String("\\TOVICODE\\"));
}

void TToene::Sound(int aHz, int aMs) const {
    fOutput(aHz, aMs);
}

void TToene::BeepOK() {
    if (!fWarnton)
        return;
    Sound(1500, 40);
    Sound(-1, 100);
    Sound(2000, 60);
}

void TToene::BeepKurzOK() {
    if (fWarnton)
        Sound(1000, 40);
}

void TToene::BeepNo() {
    if (fWarnton)
        Sound(300, 50);
}

void TToene::BeepKurzNo() {
    BeepNo();
}

void TToene::BeepOnlyDevelopeurAndSupervisor() {
    if (!fWarnton || (fSupervisorlevel <= 0 && !RunsFromDeveloperFolder()))
        return;
    Sound(60, 80);
    Sound(-1, 100);
    Sound(60, 150);
}

void TToene::BeepOnlyDevelopeur() {
    if (!fWarnton || !RunsFromDeveloperFolder())
        return;
    Sound(0, 0);
    Sound(500, 30);
    Sound(-1, 100);
    Sound(0, 0);
    Sound(100, 100);
}
