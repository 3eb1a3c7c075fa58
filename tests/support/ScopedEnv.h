#pragma once
// Sets an environment variable for the lifetime of the object; the previous value, or its
// absence, comes back afterwards.
#include <QByteArray>
#include <QString>

class ScopedEnv {
public:
    ScopedEnv(const char* aName, const QString& aValue);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* fName;
    QByteArray fOld;
    bool fHad;
};
