#pragma once
// TSupervisor: the supervisor level (0 or 1) and the test-mode level (0 to 9) kept in
// [GENERAL] of the suite ini. A changed level is written back when the ini file exists.
#include <QString>

class TSupervisor {
public:
    TSupervisor() = default;

    // Stores the suite ini path, reads both levels (a stored supervisor level above 1 is
    // written back as 1) and returns whether the supervisor level is above 0.
    bool Init(const QString& ToviIniPathFileName);

    int Supervisorlevel() const { return fSupervisorlevel; }
    // 0 or less gives 0, above 0 gives 1.
    void SetSupervisorlevel(int Value);
    int Testmoduslevel() const { return fTestmoduslevel; }
    // 0 or less gives 0, above 8 gives 9, 1 to 8 stay.
    void SetTestmoduslevel(int Value);

private:
    void WriteLevel(const QString& aKey, int aValue) const;

    QString fToviIniPathFileName;
    int fTestmoduslevel = 0;
    int fSupervisorlevel = 0;
};
