#pragma once
// TToene: the acknowledgement beeps of the suite, heard only while the user's setting
// [GENERAL] WARNTON of the suite ini is on. A tone pair's pause holds the caller for its
// 100 ms while window events go on being dispatched.
#include <QString>

#include <functional>

class TToene {
public:
    // One sound: a tone of aHz for aMs milliseconds; aHz 0 is the system's default sound and
    // a negative aHz a pause of aMs milliseconds.
    using TSoundOutput = std::function<void(int aHz, int aMs)>;

    TToene();

    // Stores the suite ini path and reads WARNTON and SUPERVISORLEVEL from [GENERAL].
    void Init(const QString& ToviIniPathFileName);

    bool Warnton() const { return fWarnton; }
    // Stores a changed value and writes it to the suite ini when that file exists.
    void SetWarnton(bool Value);

    void BeepOK();
    void BeepKurzOK();
    void BeepNo();
    void BeepKurzNo();
    // Only for a supervisor (level above 0) or when the program runs from the developer folder.
    void BeepOnlyDevelopeurAndSupervisor();
    // Only when the program runs from the developer folder.
    void BeepOnlyDevelopeur();

    // Replaces where the sounds go (tests listen here); an empty function restores the beeper.
    void SetSoundOutput(TSoundOutput aOutput);

private:
    static bool RunsFromDeveloperFolder();
    void Sound(int aHz, int aMs) const;

    QString fToviIniPathFileName;
    bool fWarnton = false;
    int fSupervisorlevel = 0;
    TSoundOutput fOutput;
};
